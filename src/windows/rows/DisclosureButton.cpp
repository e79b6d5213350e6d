/*
 * Draws a row's open/closed triangle as a checkable button that never takes focus. setImages
 * stores both images, then asks for a new layout and a repaint; sizeHint follows the image's size
 * in points. paintEvent picks the image by checked state, or falls back to the style's branch
 * indicator when there is no image.
 */
#include "DisclosureButton.h"

#include <QPainter>
#include <QStyleOption>

DisclosureButton::DisclosureButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

void DisclosureButton::setImages(const QImage& image, const QImage& alternateImage) {
    m_image = image;
    m_alternateImage = alternateImage;
    updateGeometry();
    update();
}

QSize DisclosureButton::sizeHint() const {
    // Size in points, not pixels: a 32×32 image at ratio 2 gives 16×16. Without an image the hint
    // is 16×16.
    if (!m_image.isNull()) return (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
    return {16, 16};
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // When the button is checked but has no alternate image, it still shows the closed image.
    const QImage& shown = isChecked() && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (!shown.isNull()) {
        QRectF target(QPointF(), QSizeF(shown.size()) / shown.devicePixelRatio());
        target.moveCenter(QRectF(rect()).center());
        // A 2x image on a 1x screen is scaled down, not sampled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shown);
        return;
    }
    // With no image to show, the style draws its branch indicator. State_Children asks it for an
    // expand triangle, and State_Open turns that triangle to its open form.
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_Children;
    if (isChecked()) option.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, this);
}
