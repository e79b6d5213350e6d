#pragma once

#include "utilities/ColorUtilities.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <algorithm>

// How a part of a drawn window reads: the contrast of its ink, the colour farthest in luminance from
// the part's most common colour among those of two pixels or more, against that most common colour.
inline double drawnContrast(const QImage& image, const QRect& box) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background)) background = it.key();
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= 2)
            best = std::max(best, ColorUtilities::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

// A dark scheme's colours over the desktop's palette, as Qt reads KDE's Breeze Dark: the roles the
// scheme names, the rest (the placeholder text's grey among them) left as they were.
inline QPalette darkSchemePalette(const QPalette& desktop) {
    QPalette dark = desktop;
    dark.setColor(QPalette::Window, QColor(32, 35, 38));
    dark.setColor(QPalette::Button, QColor(41, 44, 48));
    dark.setColor(QPalette::Base, QColor(20, 22, 24));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(252, 252, 252));
    dark.setColor(QPalette::Link, QColor(29, 153, 243));
    return dark;
}
