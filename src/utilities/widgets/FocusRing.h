#pragma once

#include <QWidget>

class QPainter;

// The keyboard's place drawn the same everywhere: a dark outer and a light inner line, so one of the
// two stands out at least 3:1 against any card colour or background.
namespace FocusRing {

// Draws the ring just inside the rectangle.
void draw(QPainter& painter, const QRectF& rect);

} // namespace FocusRing

// A ring over other views (rows, bar items) that would cover one drawn by their parent: placed and
// shown by its owner, it lets the pointer through. Owned by its parent. Main thread only.
class FocusRingView : public QWidget {
public:
    explicit FocusRingView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
