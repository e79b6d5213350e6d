#include "NSStandardWindowButton.h"

#include "utilities/widgets/WindowUtilities.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace {

// The disc with its rim. A 2-point line clipped to the oval leaves a 1-point rim inside its edge.
void drawDisc(QPainter& painter, const QRectF& disc, const QColor& fill) {
    QPainterPath oval;
    oval.addEllipse(disc);
    painter.fillPath(oval, fill);
    painter.save();
    painter.setClipPath(oval);
    painter.setPen(QPen(NSStandardWindowButton::rimColor(fill), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
    painter.restore();
}

// Drawn once per colour, size and pixel ratio for every button of the program, as every card window
// shows three and draws them again at each change of its activation (kept to the end, as pixmaps must
// not outlive the application object).
const QPixmap& discPicture(const QColor& fill, const QSize& size, double ratio) {
    static auto* pictures = new QHash<QString, QPixmap>;
    const QString key =
        QStringLiteral("%1 %2x%3 %4").arg(fill.rgba64()).arg(size.width()).arg(size.height()).arg(ratio);
    auto found = pictures->find(key);
    if (found == pictures->end()) {
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        drawDisc(painter, QRectF(QPointF(), QSizeF(size)), fill);
        painter.end();
        found = pictures->insert(key, picture);
    }
    return *found;
}

} // namespace

NSStandardWindowButton::NSStandardWindowButton(qint64 kind, QWidget* parent)
    : QAbstractButton(parent), m_windowButton(kind) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(kind == CloseButton         ? QStringLiteral("Close")
                      : kind == MiniaturizeButton ? QStringLiteral("Minimize")
                                                  : QStringLiteral("Full Screen"));
    setAttribute(Qt::WA_Hover);
    // Connected first, so the hover look is gone before anyone else hears the click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_mouseInside = false;
        update();
    });
    setActiveState(isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void NSStandardWindowButton::setWindowButton(qint64 kind) {
    m_windowButton = kind;
    update();
}

void NSStandardWindowButton::setActiveState(bool active) {
    m_activeState = active;
    update();
}

void NSStandardWindowButton::setImage(const QImage& glyph) {
    m_image = glyph;
    update();
}

QColor NSStandardWindowButton::fillColor(qint64 kind, bool enabled, bool active, bool mouseInside) {
    if ((!enabled || !active) && !mouseInside) return QColor::fromRgbF(0, 0, 0, 0.1f);
    switch (kind) {
    case CloseButton:
        return QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.55f);
    case MiniaturizeButton:
        return QColor::fromRgbF(1.0f, 0.6f, 0.0f, 0.55f);
    case ZoomButton:
        return QColor::fromRgbF(0.0f, 0.7f, 0.0f, 0.55f);
    default:
        return QColor::fromRgbF(0, 0, 0, 0.1f);
    }
}

QColor NSStandardWindowButton::rimColor(const QColor& fill) {
    auto less = [](float component) { return std::max(0.0f, component - 0.1f); };
    return QColor::fromRgbF(less(fill.redF()), less(fill.greenF()), less(fill.blueF()), fill.alphaF());
}

void NSStandardWindowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect());
    const QColor fill = fillColor(m_windowButton, isEnabled(), m_activeState, m_mouseInside);
    painter.drawPixmap(QPointF(), discPicture(fill, size(), devicePixelRatioF()));
    if (m_mouseInside && !m_image.isNull()) {
        QSizeF size = QSizeF(m_image.size()).scaled(disc.size(), Qt::KeepAspectRatio);
        if (m_image.width() <= disc.width() && m_image.height() <= disc.height()) size = m_image.size();
        QRectF target(QPointF(), size);
        target.moveCenter(disc.center());
        painter.drawImage(target, m_image);
    }
    if (isDown()) {
        QPainterPath oval;
        oval.addEllipse(disc);
        painter.fillPath(oval, QColor::fromRgbF(0, 0, 0, 0.15f));
    }
}

void NSStandardWindowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (!isEnabled()) return;
    m_mouseInside = true;
    update();
}

void NSStandardWindowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_mouseInside = false;
    update();
}

bool NSStandardWindowButton::event(QEvent* event) {
    // Only the button's own window passes its activation on to it; a hidden button catches up
    // when shown.
    if (const auto active = WindowUtilities::activeStateForEvent(*this, *event)) setActiveState(*active);
    return QAbstractButton::event(event);
}
