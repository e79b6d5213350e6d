#pragma once

#include "utilities/ColorUtilities.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

// How well a ring shown over a view stands out: the stronger contrast of its two lines against what
// the view showed there without it, at the middle of the ring's left side.
inline double ringContrast(QWidget* view, QWidget* ring) {
    const auto opaque = [](const QImage& shot) {
        QImage flat(shot.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, shot);
        return flat;
    };
    ring->hide();
    const QImage before = opaque(view->grab().toImage());
    ring->show();
    const QImage after = opaque(view->grab().toImage());
    const QPoint left = ring->mapTo(view, QPoint(0, ring->height() / 2));
    double best = 1;
    for (const int inset : {1, 3}) {
        const QPoint at = left + QPoint(inset, 0);
        best = std::max(best, ColorUtilities::contrastRatio(after.pixelColor(at), before.pixelColor(at)));
    }
    return best;
}
