#include "CardFrame.h"

#include "toolkit/WindowPlacement.h"

#include <QLineF>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace CardFrame {

QRectF toQt(const QRectF& stored, const QRectF& mainScreen) {
    const double top = mainScreen.top() + mainScreen.height() - (stored.y() + stored.height());
    return {mainScreen.left() + stored.x(), top, stored.width(), stored.height()};
}

QRectF fromQt(const QRectF& geometry, const QRectF& mainScreen) {
    const double y = mainScreen.top() + mainScreen.height() - geometry.bottom();
    return {geometry.x() - mainScreen.left(), y, geometry.width(), geometry.height()};
}

QRectF screenRelative(const QRectF& frame, const QRectF& screen) {
    if (screen.width() <= 0 || screen.height() <= 0) return frame;
    return {(frame.x() - screen.x()) / screen.width(), (frame.y() - screen.y()) / screen.height(),
            frame.width(), frame.height()};
}

QRectF fromScreenRelative(const QRectF& relative, const QRectF& screen) {
    return {screen.x() + relative.x() * screen.width(), screen.y() + relative.y() * screen.height(),
            relative.width(), relative.height()};
}

namespace {

// The main screen first, the others left to right, then top to bottom; empty ones left out.
QList<QRectF> ordered(const QList<QRectF>& screens) {
    QList<QRectF> result;
    for (const QRectF& screen : screens)
        if (!screen.isEmpty()) result << screen;
    if (result.size() > 2)
        std::stable_sort(result.begin() + 1, result.end(), [](const QRectF& a, const QRectF& b) {
            return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
        });
    return result;
}

} // namespace

QRectF screenRelative(const QRectF& frame, const QList<QRectF>& screens) {
    const QList<QRectF> all = ordered(screens);
    if (all.isEmpty()) return frame;
    qsizetype index = -1;
    double best = std::numeric_limits<double>::max();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].contains(frame.center())) {
            index = i;
            break;
        }
        const double distance = QLineF(all[i].center(), frame.center()).length();
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    QRectF relative = screenRelative(frame, all[index]);
    if (index > 0) relative.moveLeft(double(index) + std::clamp(relative.x(), 0.0, std::nextafter(1.0, 0.0)));
    return relative;
}

QRectF fromScreenRelative(const QRectF& relative, const QList<QRectF>& screens) {
    const QList<QRectF> all = ordered(screens);
    if (all.isEmpty()) return relative;
    const double whole = std::floor(relative.x());
    if (whole >= 1 && whole < double(all.size())) {
        QRectF fraction = relative;
        fraction.moveLeft(relative.x() - whole);
        return fromScreenRelative(fraction, all[qsizetype(whole)]);
    }
    return fromScreenRelative(relative, all.first());
}

double snap(double value) {
    return 8.0 * std::nearbyint(value / 8.0); // the default rounding mode breaks ties to even
}

QRectF snapRect(const QRectF& frame) {
    return {snap(frame.x()), snap(frame.y()), snap(frame.width()), snap(frame.height())};
}

QSizeF snapSize(const QSizeF& size) {
    return {snap(size.width()), snap(size.height())};
}

QRectF placeOnVisibleScreen(const QRectF& frame, const QList<QRectF>& screens) {
    const QRectF strip(frame.x(), frame.y(), frame.width(), std::min(frame.height(), 24.0));
    const QRectF* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const QRectF& screen : screens) {
        if (screen.isEmpty()) continue;
        if (screen.intersects(strip) && screen.intersected(strip).width() >= std::min(frame.width(), 40.0))
            return frame;
        const double distance = QLineF(screen.center(), frame.center()).length();
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    if (!nearest) return frame;
    QRectF fitted = frame;
    fitted.setSize(frame.size().boundedTo(nearest->size()));
    return WindowPlacement::constrainFrame(fitted, *nearest);
}

bool isUsable(const QRectF& frame) {
    constexpr double kLimit = 1e6;
    for (const double value : {frame.x(), frame.y(), frame.width(), frame.height()})
        if (!std::isfinite(value) || std::abs(value) > kLimit) return false;
    return frame.width() > 0 && frame.height() > 0;
}

QRectF constrainOrigin(const QRectF& frame) {
    QRectF result = frame;
    if (result.x() < 0) result.moveLeft(0);
    if (result.y() < 0) result.moveTop(0);
    return result;
}

namespace {

// The rectangle moved (not resized, unless larger than the screen) to lie on the screen.
QRect onScreen(QRect rect, const QRect& screen) {
    rect.setSize(rect.size().boundedTo(screen.size()));
    rect.moveLeft(std::clamp(rect.left(), screen.left(), screen.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), screen.top(), screen.bottom() - rect.height() + 1));
    return rect;
}

qint64 area(const QRegion& region) {
    qint64 sum = 0;
    for (const QRect& rect : region) sum += qint64(rect.width()) * rect.height();
    return sum;
}

// Another window still partly in view, and what the windows after it already hide of it.
struct Shown {
    QRect rect;
    QRegion hidden;
    qint64 area;
};

// The others, each under those after it in the list, less those the windows above hide whole.
QList<Shown> partlyInView(const QList<QRect>& others) {
    QList<Shown> shown;
    for (qsizetype i = 0; i < others.size(); ++i) {
        const QRect& other = others[i];
        if (other.isEmpty()) continue;
        QRegion hidden;
        for (qsizetype above = i + 1; above < others.size(); ++above)
            hidden += others[above].intersected(other);
        const qint64 whole = qint64(other.width()) * other.height();
        if (area(hidden) < whole) shown.append({other, hidden, whole});
    }
    return shown;
}

// The least share of any other window left in view with the rectangle over them all; 1 when the
// rectangle covers none, -1 (below every share) when it sits on another's place.
double leastInView(const QRect& rect, const QList<QRect>& others, const QList<Shown>& shown) {
    for (const QRect& other : others)
        if (!other.isEmpty() && (rect.topLeft() - other.topLeft()).manhattanLength() < 4) return -1;
    double least = 1;
    for (const Shown& other : shown) {
        if (!rect.intersects(other.rect)) continue;
        const qint64 hidden = area(other.hidden + rect.intersected(other.rect));
        // Covering any part counts below covering nothing.
        least = std::min(least, std::min(0.99, 1 - double(hidden) / other.area));
    }
    return least;
}

} // namespace

QRect placeClear(const QRect& proposed, const QRect& screen, const QList<QRect>& clear,
                 const QList<QRect>& others) {
    if (screen.isEmpty()) return proposed;
    // Starting places: the proposed one, and beside each window to stay clear of (right, left, below, above).
    QList<QPoint> starts{proposed.topLeft()};
    // Free space beside the other windows too.
    for (const QRect& other : others)
        starts << QPoint(other.right() + 1 + kStep / 2, other.top())
               << QPoint(other.left(), other.bottom() + 1 + kStep / 2);
    for (const QRect& above : clear) {
        starts << QPoint(above.right() + 1 + kStep / 2, proposed.top())
               << QPoint(above.left() - proposed.width() - kStep / 2, proposed.top())
               << QPoint(proposed.left(), above.bottom() + 1 + kStep / 2)
               << QPoint(proposed.left(), above.top() - proposed.height() - kStep / 2);
    }
    const auto isClear = [&](const QRect& rect) {
        return std::none_of(clear.begin(), clear.end(),
                            [&](const QRect& above) { return above.intersects(rect); });
    };
    // The first of those places that covers no other window; else, of them and of the places anywhere on
    // the screen, the one that leaves most of the most hidden other in view, the nearest such.
    std::optional<QRect> best;
    double bestInView = -1;
    const QList<Shown> shown = partlyInView(others);
    const auto consider = [&](const QRect& rect) {
        if (!isClear(rect)) return false;
        const double inView = leastInView(rect, others, shown);
        const auto distance = [&proposed](const QRect& r) {
            return (r.topLeft() - proposed.topLeft()).manhattanLength();
        };
        if (!best || inView > bestInView || (inView == bestInView && distance(rect) < distance(*best))) {
            best = rect;
            bestInView = inView;
        }
        return inView >= 1;
    };
    for (const QPoint& start : starts) {
        for (int step = 0; step < 40; ++step) {
            QRect rect = onScreen(QRect(start + QPoint(step, step) * kStep, proposed.size()), screen);
            // Stepped into the screen's far corner: on from its top left instead.
            if (step > 0 && rect.topLeft() != start + QPoint(step, step) * kStep)
                rect = onScreen(
                    QRect(screen.topLeft() + QPoint(step % 20, step % 20) * kStep, proposed.size()), screen);
            if (consider(rect)) return rect;
        }
    }
    for (int y = screen.top(); y + proposed.height() <= screen.bottom() + 1; y += kStep)
        for (int x = screen.left(); x + proposed.width() <= screen.right() + 1; x += kStep)
            consider(QRect(QPoint(x, y), proposed.size()));
    return best.value_or(onScreen(proposed, screen));
}

} // namespace CardFrame
