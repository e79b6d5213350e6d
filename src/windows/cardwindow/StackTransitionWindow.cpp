/*
 * Runs a frameless top-level window and moves it to a new frame either at once or in ten timed
 * steps on the shared scheduler. setFrame records start and target and schedules repeating steps
 * under one key; each step sets an interpolated geometry, and the tenth sets the exact target and
 * stops the timer.
 */
#include "StackTransitionWindow.h"

#include "platform/Scheduler.h"

namespace {
const QString kResizeKey = QStringLiteral("animateResize");
constexpr int kSteps = 10;

int between(int from, int to, double progress) {
    // Rounded linear blend, for example 100 to 200 at 0.3 gives 130.
    return from + qRound((to - from) * progress);
}
} // namespace

TStackTransitionWindow::TStackTransitionWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

TStackTransitionWindow::TStackTransitionWindow(double resizeTime, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_resizeTime(resizeTime) {}

TStackTransitionWindow::~TStackTransitionWindow() {
    // Stops any scheduled step, whose callback captures this, from running after the window is
    // gone.
    Scheduler::shared().cancelAll(this);
}

void TStackTransitionWindow::setFrame(const QRect& frame, bool animate) {
    // Any running animation stops first, so a new frame always wins over an old one.
    Scheduler::shared().cancelPrevious(this, kResizeKey);
    if (!animate) {
        setGeometry(frame);
        return;
    }
    m_from = geometry();
    m_to = frame;
    m_step = 0;
    // Steps come every tenth of the resize time, for example 0.05 seconds each for 0.5.
    Scheduler::shared().scheduleRepeating(this, kResizeKey, m_resizeTime / kSteps, [this] { step(); });
}

bool TStackTransitionWindow::isAnimating() const {
    return Scheduler::shared().isPending(this, kResizeKey);
}

void TStackTransitionWindow::step() {
    ++m_step;
    // The last step lands on the target exactly instead of interpolating, which avoids rounding
    // drift.
    if (m_step >= kSteps) {
        Scheduler::shared().cancelPrevious(this, kResizeKey);
        setGeometry(m_to);
        return;
    }
    const double progress = double(m_step) / kSteps;
    setGeometry(
        QRect(QPoint(between(m_from.x(), m_to.x(), progress), between(m_from.y(), m_to.y(), progress)),
              QSize(between(m_from.width(), m_to.width(), progress),
                    between(m_from.height(), m_to.height(), progress))));
}
