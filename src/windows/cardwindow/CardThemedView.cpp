/*
 * Paints one part of a card theme into a widget and measures the colour that painting gives.
 * setTheme stores the theme and the input map, then schedules a repaint. paintEvent and drawnColor
 * pass the same part, bounds and input to the theme's Draw, so the measured colour matches the
 * screen. Without a theme, nothing is painted.
 */
#include "CardThemedView.h"

#include "model/Themes.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

CardThemedView::CardThemedView(qint32 part, QWidget* parent) : QWidget(parent), m_part(part) {}

void CardThemedView::setTheme(TCardTheme* theme, const QVariantMap& input) {
    m_theme = theme;
    m_input = input;
    update();
}

void CardThemedView::paintEvent(QPaintEvent* event) {
    if (!m_theme) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only what is to be drawn again, which the theme may draw the simpler for it.
    painter.setClipRect(event->rect());
    m_theme->Draw(painter, QRectF(rect()), m_part, m_input);
}

QColor CardThemedView::drawnColor(const QRect& area) const {
    const QRect inside = area & rect();
    if (!m_theme || inside.isEmpty()) return palette().color(backgroundRole());
    // The offscreen image covers only the area. Translating by its top-left corner lets the theme
    // draw in view coordinates, as it does in paintEvent, while only the area's pixels are kept.
    QImage image(inside.size(), QImage::Format_RGB32);
    image.fill(palette().color(backgroundRole()));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-inside.topLeft());
    m_theme->Draw(painter, QRectF(rect()), m_part, m_input);
    painter.end();
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    // The count is never zero, since an empty area returned earlier. A 10 by 4 area averages the
    // channels over 40 pixels.
    const qint64 count = qint64(image.width()) * image.height();
    return QColor(int(red / count), int(green / count), int(blue / count));
}
