/*
 * Slides a frameless, stay-on-top tool window out of a screen edge and back. The controller keeps
 * an extent, meaning how much of the window's full size along the slide axis is on screen, and
 * setExtent turns it into the window frame and the content view's offset through the SlideGeometry
 * helpers. A slide is a repeating Scheduler task under the slide key; each tick moves the extent
 * by part of the exposed amount until it reaches the full size (slide out) or the start location
 * (slide in). NSSlideWindowBackgroundView, as the content view, watches the pointer and drags, and
 * after a repeating delay asks its controller to slide out or in.
 */
#include "NSSlideWindowController.h"

#include "platform/Diagnostics.h"
#include "platform/DisplaySession.h"
#include "platform/Scheduler.h"
#include "toolkit/ScreenProvider.h"
#include "toolkit/WindowCloseWatcher.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace {

// Scheduler keys: cancelling by object and key stops only that one kind of task, slide or mouse.
const QString kSlideKey = QStringLiteral("slide");
const QString kMouseKey = QStringLiteral("mouse");

bool alongX(qint32 edge) {
    return edge == SlideGeometry::Left || edge == SlideGeometry::Right;
}

} // namespace

namespace SlideGeometry {

// The window's full size along the slide axis: the width for Left and Right, the height for Top
// and Bottom.
double fullExtent(qint32 edge, const QSizeF& size) {
    return alongX(edge) ? size.width() : size.height();
}

// The extent is clamped to the available area. Along X the window keeps its height, capped to the
// area, and sits at the area's bottom. Example: area 0,0 1000x800, Right, size 300x500, extent
// 120: e=120, h=500, x=880, so the frame is 880,300 120x500.
QRectF windowFrame(const QRectF& available, qint32 edge, const QSizeF& size, double extent) {
    const double e = std::clamp(extent, 0.0, alongX(edge) ? available.width() : available.height());
    if (alongX(edge)) {
        const double h = std::min(size.height(), available.height());
        const double x = edge == Left ? available.left() : available.left() + available.width() - e;
        return {x, available.top() + available.height() - h, e, h};
    }
    const double w = std::min(size.width(), available.width());
    // Across Y the window spans from the area's left with its capped width, and starts at the top
    // edge or ends at the bottom edge.
    const double y = edge == Top ? available.top() : available.top() + available.height() - e;
    return {available.left(), y, w, e};
}

// Places the full-size content inside the partly shown window so the content's side facing the
// middle of the screen is the part that shows. Example: Left, width 300, extent 120 gives x=-180,
// showing the right 120 pixels. For Right, shown equals extent unless clamped, so the offset is 0.
QPointF contentOffset(qint32 edge, const QSizeF& size, double extent, double shown) {
    switch (edge) {
    case Left:
        return {extent - size.width(), 0};
    case Right:
        return {shown - extent, 0};
    case Top:
        return {0, extent - size.height()};
    default:
        return {0, shown - extent};
    }
}

// The minimum keeps each step from shrinking toward nothing when little is exposed. Example:
// exposed 60, ratio 6, minimum 20 gives max(10, 20) = 20.
double stepAmount(double exposed, double ratio, double minimum) {
    return std::max(exposed / ratio, minimum);
}

} // namespace SlideGeometry

NSSlideWindowController::NSSlideWindowController(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window ? window : new QWidget) {
    m_window->setWindowFlags(
        DisplaySession::sideWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    // The full size is kept apart from the widget's own size, because a partly slid window's frame
    // is smaller than it.
    m_windowSize = m_window->size();
    new WindowCloseWatcher(m_window, [this] { windowWillClose(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &NSSlideWindowController::applicationStateChanged);
    // The first setup leaves the window collapsed at its start location, or whole when sliding
    // cannot be enabled.
    setup();
}

NSSlideWindowController::~NSSlideWindowController() {
    // Pending slide ticks are cancelled first, so none runs on a destroyed controller.
    Scheduler::shared().cancelAll(this);
    delete m_window;
}

void NSSlideWindowController::setup() {
    // Defaults are applied once. Later calls from setContentView only hand the controller to a
    // background view.
    if (!m_didSetup) {
        m_slideRatio = 6.0;
        setAnimationDuration(0.5);
        // display is false, so no collapse or expand runs here; the state is set directly below.
        setSlidingEnabled(true, false, false);
        m_collapsed = true;
        m_expanded = false;
        reposition();
        m_didSetup = true;
    }
    if (auto* background = qobject_cast<NSSlideWindowBackgroundView*>(m_contentView.data()))
        background->setSlideWindow(this);
}

void NSSlideWindowController::setContentView(QWidget* view) {
    // The old view is deleted only when a different one replaces it; setting the same view again
    // keeps it.
    if (m_contentView && m_contentView != view) delete m_contentView;
    m_contentView = view;
    if (view) {
        view->setParent(m_window);
        view->show();
    }
    setup();
    // Lays the new view out at the current extent.
    setExtent(m_extent);
}

void NSSlideWindowController::setWindowSize(const QSizeF& size) {
    m_windowSize = size;
    reposition();
}

void NSSlideWindowController::setScreenProvider(ScreenProvider* provider) {
    m_screens = provider;
    reposition();
}

bool NSSlideWindowController::isAnimating() const {
    return Scheduler::shared().isPending(this, kSlideKey);
}

void NSSlideWindowController::setSlidingEnabled(bool enabled, bool display, bool) {
    // A window the compositor places anywhere cannot slide out of an edge: it stays whole.
    enabled = enabled && DisplaySession::windowPlacesKnown();
    const bool changed = enabled != m_slidingEnabled;
    m_slidingEnabled = enabled;
    // Without display only the flag changes; the window moves at the next reposition or slide.
    if (!display || !changed) return;
    if (enabled)
        collapse();
    else
        expand();
}

// During a slide-out m_expanded is still false, so toggle calls slideOut, which returns while that
// slide runs.
void NSSlideWindowController::toggle() {
    if (m_expanded)
        slideIn();
    else
        slideOut();
}

void NSSlideWindowController::expand() {
    placeAtOnce(true);
}

void NSSlideWindowController::collapse() {
    placeAtOnce(false);
}

void NSSlideWindowController::placeAtOnce(bool expanded) {
    // Cancels any slide and clears both sliding flags, so a later slide in either direction may
    // start.
    Diagnostics::line(expanded ? QStringLiteral("expand") : QStringLiteral("collapse"));
    invalidateTimer();
    m_slidingIn = m_slidingOut = false;
    m_expanded = expanded;
    m_collapsed = !expanded;
    reposition();
}

void NSSlideWindowController::slideOut() {
    // A second slideOut during a slide-out is ignored; one during a slide-in turns it around.
    if (m_slidingOut || !m_slidingEnabled) return;
    startSlide(true);
}

void NSSlideWindowController::slideIn() {
    if (m_slidingIn || !m_slidingEnabled) return;
    startSlide(false);
}

void NSSlideWindowController::startSlide(bool out) {
    // A zero or negative duration places the window at once instead of scheduling ticks.
    const bool animated = m_animationDuration > 0;
    // The opposite slide, when this one interrupts it, is over.
    m_slidingOut = out && animated;
    m_slidingIn = !out && animated;
    if (m_delegate) {
        // A delegate may drop the controller from its notice.
        const QPointer<NSSlideWindowController> self(this);
        if (out)
            m_delegate->slideWindowWillExpand(m_window);
        else
            m_delegate->slideWindowWillCollapse(m_window);
        if (!self) return;
    }
    // A running slide's task is cancelled before the new one takes the same key. Before the very
    // first slide the window is first put at its resting place, so the slide starts from there.
    if (isAnimating())
        invalidateTimer();
    else if (!m_didSlideFirstTime)
        reposition();
    if (animated) {
        Scheduler::shared().scheduleRepeating(this, kSlideKey, m_animationDuration, [this, out] {
            if (out)
                slideOutAnimation();
            else
                slideInAnimation();
        });
    } else if (out) {
        // Without animation, sliding out goes straight to the full extent.
        setExtent(destinationLocation());
        m_expanded = true;
        m_collapsed = false;
    } else {
        m_expanded = false;
        m_collapsed = true;
        // Collapsed is set first, so reposition puts the window at its start location.
        reposition();
    }
    m_didSlideFirstTime = true;
}

void NSSlideWindowController::slideOutAnimation() {
    // Example: destination 300, extent 100, step 50 gives next 150, which is set, and the task
    // ticks again. Once next reaches 300 or beyond, the extent is pinned to 300 and the slide
    // ends.
    const double step = SlideGeometry::stepAmount(exposedAmount(), m_slideRatio, minimumSlideAmount());
    m_collapsed = false;
    const double next = m_extent + step;
    if (destinationLocation() > next) {
        setExtent(next);
        return;
    }
    m_expanded = true;
    m_slidingOut = false;
    setExtent(destinationLocation());
    invalidateTimer();
    // The delegate hears of it only after the state, the extent and the timer are final.
    if (m_delegate) m_delegate->slideWindowDidExpand(m_window);
}

void NSSlideWindowController::slideInAnimation() {
    const double step = SlideGeometry::stepAmount(exposedAmount(), m_slideRatio, minimumSlideAmount());
    m_expanded = false;
    const double next = m_extent - step;
    // Moves down by the same steps; once next would reach the start location, the extent is pinned
    // there.
    if (startLocation() < next) {
        setExtent(next);
        return;
    }
    m_collapsed = true;
    m_slidingIn = false;
    setExtent(startLocation());
    invalidateTimer();
    if (m_delegate) {
        // Guarded because close() below still uses the controller.
        const QPointer<NSSlideWindowController> self(this);
        m_delegate->slideWindowDidCollapse(m_window);
        if (!self) return;
    }
    // Closing the window leads, through windowWillClose, to the controller deleting itself.
    if (m_releaseWhenCollapsed) close();
}

void NSSlideWindowController::invalidateTimer() {
    Scheduler::shared().cancelPrevious(this, kSlideKey);
}

void NSSlideWindowController::reposition() {
    // With sliding disabled the window always rests whole.
    if (!m_slidingEnabled) {
        m_expanded = true;
        m_collapsed = false;
    }
    setExtent(m_collapsed ? startLocation() : destinationLocation());
}

bool NSSlideWindowController::shouldClose() {
    // False while sliding is disabled, so the background view starts no exit timer for a window
    // that cannot slide in. Without a delegate it is true.
    if (!m_slidingEnabled) return false;
    return !m_delegate || m_delegate->slideWindowShouldClose(m_window);
}

void NSSlideWindowController::close() {
    if (m_window) m_window->close();
}

void NSSlideWindowController::windowWillClose() {
    // deleteLater lets the close finish before the controller and, through its destructor, the
    // window are deleted.
    if (m_releaseWhenCollapsed) deleteLater();
}

double NSSlideWindowController::startLocation() const {
    // Capped at the full size. Example: exposed edge 5 and full size 300 give 5.
    return std::min(m_exposedEdge, destinationLocation());
}

double NSSlideWindowController::destinationLocation() const {
    return SlideGeometry::fullExtent(m_slideEdge, m_windowSize);
}

double NSSlideWindowController::minimumSlideAmount() const {
    // Each step covers at least a fifteenth of the full size, so a slide across it takes at most
    // 15 ticks.
    return destinationLocation() / 15.0;
}

void NSSlideWindowController::setExtent(double extent) {
    // The extent is stored even without a window, so a later setContentView can reuse it.
    m_extent = extent;
    if (!m_window) return;
    ScreenProvider& screens = m_screens ? *m_screens : ScreenProvider::shared();
    // The frame comes from the available geometry of the screen the window is on.
    const QRectF frame = SlideGeometry::windowFrame(QRectF(screens.availableGeometry(m_window)), m_slideEdge,
                                                    m_windowSize, extent);
    m_window->setGeometry(frame.toRect());
    if (m_contentView) {
        const bool alongWidth = m_slideEdge == SlideGeometry::Left || m_slideEdge == SlideGeometry::Right;
        // The content keeps its full size along the slide axis, and takes the frame's size across
        // it.
        const QSizeF content = alongWidth ? QSizeF(m_windowSize.width(), frame.height())
                                          : QSizeF(frame.width(), m_windowSize.height());
        // shown is the frame's size along the axis; it differs from the extent only when
        // windowFrame clamped it.
        const QPointF offset = SlideGeometry::contentOffset(m_slideEdge, content, extent,
                                                            alongWidth ? frame.width() : frame.height());
        m_contentView->setGeometry(QRectF(offset, content).toRect());
    }
}

void NSSlideWindowController::applicationStateChanged(Qt::ApplicationState state) {
    if (!m_window) return;
    if (state == Qt::ApplicationActive) {
        // Only a window this controller hid is shown again; m_hiddenWhileInactive records that.
        if (m_hiddenWhileInactive) m_window->show();
        m_hiddenWhileInactive = false;
    } else if (m_window->isVisible() && hidesWhileInactive() && DisplaySession::windowPlacesKnown()) {
        m_hiddenWhileInactive = true;
        m_window->hide();
    }
}

// Drops are accepted so drags over the view produce enter, leave and drop events.
NSSlideWindowBackgroundView::NSSlideWindowBackgroundView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setMouseTracking(true);
}

NSSlideWindowBackgroundView::~NSSlideWindowBackgroundView() {
    // Stops a pending mouse timer, so no tick calls into a destroyed view.
    Scheduler::shared().cancelAll(this);
}

qint32 NSSlideWindowBackgroundView::edge() const {
    // Left is used until a controller is attached.
    return m_slideWindow ? m_slideWindow->slideEdge() : SlideGeometry::Left;
}

bool NSSlideWindowBackgroundView::isTimerPending() const {
    return Scheduler::shared().isPending(this, kMouseKey);
}

void NSSlideWindowBackgroundView::startMouseTimer(double seconds,
                                                  void (NSSlideWindowBackgroundView::*tick)()) {
    Scheduler::shared().scheduleRepeating(this, kMouseKey, seconds, [this, tick] { (this->*tick)(); });
}

void NSSlideWindowBackgroundView::stopMouseTimer() {
    Scheduler::shared().cancelPrevious(this, kMouseKey);
}

QPoint NSSlideWindowBackgroundView::pointerLocation() const {
    return QCursor::pos();
}

void NSSlideWindowBackgroundView::mouseEntered() {
    // The timer repeats, so mouseEnteredAfterDelay keeps checking until the pointer rests.
    startMouseTimer(mouseEnteredDelay(), &NSSlideWindowBackgroundView::mouseEnteredAfterDelay);
}

void NSSlideWindowBackgroundView::mouseEnteredAfterDelay() {
    const QPoint location = pointerLocation();
    // It slides out only when the pointer is at the same place on two ticks in a row; a moving
    // pointer just updates the stored location.
    if (location != m_mouseLocation) {
        m_mouseLocation = location;
        return;
    }
    stopMouseTimer();
    if (m_slideWindow) m_slideWindow->slideOut();
}

void NSSlideWindowBackgroundView::mouseExited() {
    // No exit timer starts when the controller would refuse to close at the moment of leaving.
    if (!m_slideWindow || !m_slideWindow->shouldClose()) return;
    startMouseTimer(mouseExitedDelay(), &NSSlideWindowBackgroundView::mouseExitedAfterDelay);
}

void NSSlideWindowBackgroundView::mouseExitedAfterDelay() {
    // The pointer is back inside the window's frame, so the timer keeps ticking.
    if (window()->frameGeometry().contains(pointerLocation())) return;
    // Held out for now (a menu of the window is open): asked again at the next tick.
    if (m_slideWindow && m_slideWindow->isSlidingEnabled() && !m_slideWindow->shouldClose()) return;
    stopMouseTimer();
    if (m_slideWindow) m_slideWindow->slideIn();
}

void NSSlideWindowBackgroundView::draggingEntered() {
    // While dragging, the pointer must rest a full second before the window slides out.
    startMouseTimer(1.0, &NSSlideWindowBackgroundView::mouseEnteredAfterDelay);
}

void NSSlideWindowBackgroundView::draggingExited() {
    if (!m_slideWindow || !m_slideWindow->shouldClose()) return;
    startMouseTimer(1.0, &NSSlideWindowBackgroundView::mouseExitedAfterDelay);
}

void NSSlideWindowBackgroundView::draggingEnded() {
    // When a drag ends, the window slides in whatever the pointer's position.
    stopMouseTimer();
    if (m_slideWindow) m_slideWindow->slideIn();
}

void NSSlideWindowBackgroundView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void NSSlideWindowBackgroundView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseExited();
}

void NSSlideWindowBackgroundView::dragEnterEvent(QDragEnterEvent* event) {
    draggingEntered();
    // The proposed action is accepted so that leave and drop events keep arriving for this drag.
    event->acceptProposedAction();
}

void NSSlideWindowBackgroundView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    draggingExited();
}

void NSSlideWindowBackgroundView::dropEvent(QDropEvent* event) {
    // The view takes no drops of its own; the drag is over.
    event->ignore();
    draggingEnded();
}
