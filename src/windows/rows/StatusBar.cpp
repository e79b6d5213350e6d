/*
 * Paints the item bar as usual, then fills the whole widget with a rounded rectangle (4 px radius)
 * in black at 10 percent opacity, an alpha of 26, drawn over the items.
 */
#include "StatusBar.h"

#include <QPainter>
#include <QPainterPath>

void TStatusBar::paintEvent(QPaintEvent* event) {
    NSItemBar::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4.0, 4.0);
    painter.fillPath(path, QColor(0, 0, 0, qRound(0.1 * 255)));
}
