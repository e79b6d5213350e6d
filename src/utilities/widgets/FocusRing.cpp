/*
 * Paints the focus ring as two nested rectangles and wraps it in an overlay widget. The widget's
 * paint event draws the ring over its whole rectangle; it starts hidden and lets mouse events
 * through.
 */
#include "FocusRing.h"

#include <QPainter>

namespace FocusRing {

void draw(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(ring);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(ring.adjusted(2, 2, -2, -2));
    painter.restore();
}

} // namespace FocusRing

FocusRingView::FocusRingView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FocusRing::draw(painter, QRectF(rect()));
}
