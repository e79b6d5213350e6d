/*
 * badgeWithImageNamed builds a borderless tool button. It takes its icon from the named template
 * image, scaled to 16 x 16 and inverted for the dark style, and gets an optional title, a tool tip
 * and a click action. The button is then wrapped in a badge, whose constructor hosts it as the bar
 * item's view and sets the item's frame to the button's size.
 */
#include "StatusBarBadge.h"

#include "utilities/ImageUtilities.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace {
constexpr int kBadgeImageSize = 16;
}

TStatusBarBadge::TStatusBarBadge(QToolButton* button) : m_button(button) {
    const QSizeF size(button->size());
    hostView(button);
    setFrame(QRectF(QPointF(0, 0), size));
    button->setGeometry(rect()); // a hidden item hears of its new size only once shown
}

TStatusBarBadge* TStatusBarBadge::badgeWithImageNamed(const QString& imageName, const QString& title,
                                                      const QString& help, bool darkStyle,
                                                      std::function<void()> action) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    button->setIconSize(QSize(kBadgeImageSize, kBadgeImageSize));
    // Only a start; the size is set again below, once the title is known.
    button->setGeometry(0, 0, kBadgeImageSize, 0);
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });

    QImage image = ImageUtilities::templateNamed(imageName);
    // A missing image leaves a null image, and so an empty icon.
    if (!image.isNull()) {
        image = ImageUtilities::imageByScalingToSize(image, QSizeF(kBadgeImageSize, kBadgeImageSize));
        if (darkStyle) image = ImageUtilities::invertedImage(image);
    }
    button->setIcon(QIcon(QPixmap::fromImage(image)));

    if (!title.isEmpty()) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(title);
        // With a title, the button takes its size hint so the text fits; without one it is exactly
        // 16 x 16.
        button->resize(button->sizeHint());
    } else {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->resize(kBadgeImageSize, kBadgeImageSize);
    }
    if (!help.isEmpty()) button->setToolTip(help);
    return new TStatusBarBadge(button);
}
