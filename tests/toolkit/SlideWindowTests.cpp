/*
 * Tests the slide-window controller on a fixed 1000 x 800 screen with a 20-high panel at the top.
 * A manual scheduler runs each animation step only when a test advances the clock. The fixture
 * builds controllers with a 4-pixel exposed strip and a recording delegate. Tests drive slideOut,
 * slideIn, expand and collapse, then check window geometry, content position and the order of
 * delegate notices. Other tests cover reversal, disabling, release after collapse, deletion from
 * inside a notice, the pointer-driven background view, and displays where window places are
 * unknown.
 */
#include "ToolkitTestSupport.h"
#include "platform/DisplaySession.h"
#include "platform/Scheduler.h"
#include "toolkit/NSSlideWindowController.h"
#include "toolkit/ScreenProvider.h"

#include <QPointer>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

const QRect kScreen(0, 0, 1000, 800);
// The available area runs from y 20 down to the screen's bottom at 800. So the Left, Right and Top
// strips begin at y 20, while the Bottom strip sits at 796.
const QRect kAvailable(0, 20, 1000, 780); // a panel of 20 at the top

// Logs each notice by name so tests can compare the exact order; shouldClose is returned as set,
// letting a test hold the window out.
class RecordingSlideDelegate : public NSSlideWindowDelegate {
public:
    void slideWindowWillExpand(QWidget*) override { calls << "willExpand"; }
    void slideWindowDidExpand(QWidget*) override { calls << "didExpand"; }
    void slideWindowWillCollapse(QWidget*) override { calls << "willCollapse"; }
    void slideWindowDidCollapse(QWidget*) override { calls << "didCollapse"; }
    bool slideWindowShouldClose(QWidget*) override { return shouldClose; }
    QStringList calls;
    bool shouldClose = true;
};

// One edge's expected layout: collapsed is the 4-pixel strip, expanded is the whole window against
// the edge, and contentCollapsed tells which part of the content stays in the strip.
struct EdgeCase {
    qint32 edge;
    QSize size;
    QRect collapsed;
    QRect expanded;
    QPoint contentCollapsed; // the content's place in the collapsed window
};

// With a 4 exposed edge, Left content sits at 4 - 200 = -196, so only its last four columns show.
// Right keeps content at 0 in a window at 1000 - 4 = 996 and expands to 1000 - 200 = 800. Top and
// Bottom follow with 150: -146, 796 and 650.
const EdgeCase kEdges[] = {
    {SlideGeometry::Left, {200, 780}, {0, 20, 4, 780}, {0, 20, 200, 780}, {-196, 0}},
    {SlideGeometry::Right, {200, 780}, {996, 20, 4, 780}, {800, 20, 200, 780}, {0, 0}},
    {SlideGeometry::Top, {1000, 150}, {0, 20, 1000, 4}, {0, 20, 1000, 150}, {0, -146}},
    {SlideGeometry::Bottom, {1000, 150}, {0, 796, 1000, 4}, {0, 650, 1000, 150}, {0, 0}},
};

class SlideWindowTest : public ::testing::Test {
protected:
    // Every controller starts collapsed with a 4-pixel strip and reports to the fixture's
    // delegate; only the edge and window size come from the case.
    std::unique_ptr<NSSlideWindowController> make(const EdgeCase& c) {
        auto controller = std::make_unique<NSSlideWindowController>();
        controller->setSlideEdge(c.edge);
        controller->setExposedEdge(4);
        controller->setContentView(new QWidget);
        controller->setWindowSize(c.size);
        controller->setDelegate(&delegate);
        return controller;
    }
    // Edges ordered at or before Right are measured by width, the others by height, giving the
    // extent that grows while the window slides out.
    double extentOf(const EdgeCase& c, const QWidget* window) {
        return c.edge <= SlideGeometry::Right ? window->width() : window->height();
    }

    // Queued steps run only inside advance, so each test decides exactly when animation time
    // passes.
    ScopedManualScheduler clock;
    FixedScreenProvider screens{kScreen, kAvailable};
    RecordingSlideDelegate delegate;
};

TEST_F(SlideWindowTest, EachEdgeCollapsesToAStripAndExpandsAgainstTheEdge) {
    for (const EdgeCase& c : kEdges) {
        delegate.calls.clear();
        auto controller = make(c);
        QWidget* window = controller->window();
        EXPECT_TRUE(controller->isCollapsed()) << c.edge;
        EXPECT_EQ(window->geometry(), c.collapsed) << c.edge;
        EXPECT_EQ(controller->contentView()->pos(), c.contentCollapsed) << c.edge;
        EXPECT_EQ(controller->contentView()->size(), c.size) << c.edge;

        controller->slideOut();
        EXPECT_TRUE(controller->isAnimating()) << c.edge;
        double previous = extentOf(c, window);
        int steps = 0;
        // The 100-step cap keeps a slide that never ends from hanging the test. The check below
        // then asks for at most 16 steps, and no step may shrink the extent.
        while (controller->isAnimating() && steps < 100) {
            clock.scheduler.advance(controller->stepInterval());
            const double now = extentOf(c, window);
            EXPECT_GE(now, previous) << c.edge;
            previous = now;
            ++steps;
        }
        EXPECT_LE(steps, 16) << c.edge;
        EXPECT_EQ(window->geometry(), c.expanded) << c.edge;
        // At rest the exposed amount has reached the destination, and the content sits at the
        // window's origin.
        EXPECT_EQ(controller->exposedAmount(), controller->destinationLocation()) << c.edge;
        EXPECT_EQ(controller->contentView()->pos(), QPoint(0, 0)) << c.edge;
        EXPECT_TRUE(controller->isExpanded() && !controller->isSlidingOut()) << c.edge;

        controller->slideIn();
        // One second is taken as long enough for the whole collapse; afterwards the exposed amount
        // is back to the strip's 4.
        clock.scheduler.advance(1.0);
        EXPECT_FALSE(controller->isAnimating()) << c.edge;
        EXPECT_EQ(window->geometry(), c.collapsed) << c.edge;
        EXPECT_EQ(controller->exposedAmount(), 4.0) << c.edge;
        EXPECT_TRUE(controller->isCollapsed() && !controller->isSlidingIn()) << c.edge;
        EXPECT_EQ(delegate.calls, QStringList({"willExpand", "didExpand", "willCollapse", "didCollapse"}))
            << c.edge;
    }
}

TEST_F(SlideWindowTest, WindowLargerThanTheScreenKeepsItsSideAtTheEdgeInView) {
    // The available area is 1000 x 780; each window is 200 larger along its axis.
    struct LargeCase : EdgeCase {
        QPoint contentExpanded;
    };
    // A Right window 1200 wide is cut to the 1000 available, and its content sits at 1000 - 1200 =
    // -200 so its right side stays at the edge. Collapsed, Left content sits at 4 - 1200 = -1196
    // and Top at 4 - 980 = -976. Expanded Bottom content sits at 780 - 980 = -200.
    const LargeCase large[] = {
        {{SlideGeometry::Left, {1200, 780}, {0, 20, 4, 780}, {0, 20, 1000, 780}, {-1196, 0}}, {0, 0}},
        {{SlideGeometry::Right, {1200, 780}, {996, 20, 4, 780}, {0, 20, 1000, 780}, {0, 0}}, {-200, 0}},
        {{SlideGeometry::Top, {1000, 980}, {0, 20, 1000, 4}, {0, 20, 1000, 780}, {0, -976}}, {0, 0}},
        {{SlideGeometry::Bottom, {1000, 980}, {0, 796, 1000, 4}, {0, 20, 1000, 780}, {0, 0}}, {0, -200}},
    };
    for (const LargeCase& c : large) {
        auto controller = make(c);
        QWidget* content = controller->contentView();
        controller->slideOut();
        QPoint previous = content->mapToGlobal(QPoint(0, 0));
        // Global positions catch a stall once the window stops growing at the available size,
        // since the content must then keep moving inside it.
        while (controller->isAnimating()) {
            clock.scheduler.advance(controller->stepInterval());
            // The content keeps moving the same way until the slide ends.
            const QPoint now = content->mapToGlobal(QPoint(0, 0));
            EXPECT_NE(now, previous) << c.edge;
            previous = now;
        }
        EXPECT_EQ(controller->window()->geometry(), c.expanded) << c.edge;
        EXPECT_EQ(content->pos(), c.contentExpanded) << c.edge;

        // collapse places the strip with no clock advance and restores the collapsed content
        // offset.
        controller->collapse();
        EXPECT_EQ(controller->window()->geometry(), c.collapsed) << c.edge;
        EXPECT_EQ(content->pos(), c.contentCollapsed) << c.edge;
    }
}

TEST_F(SlideWindowTest, ZeroDurationPlacesAtOnceWithoutTimerOrDidNotices) {
    auto controller = make(kEdges[0]);
    controller->setAnimationDuration(0);
    // With a zero duration, slideOut and slideIn place the window synchronously, start no step
    // timer and send only the will notices.
    controller->slideOut();
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_TRUE(controller->isExpanded());
    EXPECT_EQ(controller->window()->geometry(), kEdges[0].expanded);
    controller->slideIn();
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_TRUE(controller->isCollapsed());
    EXPECT_EQ(controller->window()->geometry(), kEdges[0].collapsed);
    EXPECT_EQ(delegate.calls, QStringList({"willExpand", "willCollapse"}));
}

TEST_F(SlideWindowTest, ReversingMidwayEndsCollapsedAndCanSlideAgain) {
    auto controller = make(kEdges[1]);
    controller->slideOut();
    // Two and a half step intervals leave the Right slide partway, strictly between the 4-pixel
    // strip and the 200 width.
    clock.scheduler.advance(controller->stepInterval() * 2.5);
    const double midway = controller->exposedAmount();
    EXPECT_GT(midway, 4.0);
    EXPECT_LT(midway, 200.0);

    // Reversing turns the running slide around instead of finishing it, so didExpand is never
    // sent, only willCollapse and didCollapse.
    controller->slideIn();
    EXPECT_FALSE(controller->isSlidingOut());
    EXPECT_TRUE(controller->isSlidingIn());
    clock.scheduler.advance(1.0);
    EXPECT_TRUE(controller->isCollapsed());
    EXPECT_EQ(controller->window()->geometry(), kEdges[1].collapsed);
    EXPECT_EQ(delegate.calls, QStringList({"willExpand", "willCollapse", "didCollapse"}));

    // Neither direction is left blocked.
    controller->slideOut();
    // slideOut, slideIn and slideOut with no time between must leave neither direction stuck,
    // ending fully expanded after one second.
    controller->slideIn();
    controller->slideOut();
    clock.scheduler.advance(1.0);
    EXPECT_TRUE(controller->isExpanded());
    EXPECT_EQ(controller->window()->geometry(), kEdges[1].expanded);
}

TEST_F(SlideWindowTest, RepeatedOrDisabledSlidesDoNothing) {
    auto controller = make(kEdges[0]);
    controller->slideOut();
    // A second slideOut while the first runs sends no further willExpand.
    controller->slideOut();
    EXPECT_EQ(delegate.calls, QStringList({"willExpand"}));

    auto other = make(kEdges[0]);
    delegate.calls.clear();
    // With all three arguments false the controller only clears its flag. It stays collapsed,
    // ignores slideOut and reports that it should not close.
    other->setSlidingEnabled(false, false, false);
    EXPECT_TRUE(other->isCollapsed()); // display NO: only the flag
    other->slideOut();
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_FALSE(other->shouldClose());

    other->setSlidingEnabled(true, false, false);
    // Disabling with the second argument true puts the window at its expanded place at once,
    // without any delegate notice.
    other->setSlidingEnabled(false, true, false);
    EXPECT_TRUE(other->isExpanded());
    EXPECT_EQ(other->window()->geometry(), kEdges[0].expanded);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(SlideWindowTest, ReleaseWhenCollapsedFreesTheControllerAfterAnAnimatedCollapse) {
    // The controller is released from its unique_ptr so that only its own release-when-collapsed
    // deletion can free it. The guarded pointers then show whether both controller and window
    // went.
    auto* controller = make(kEdges[0]).release();
    QPointer<NSSlideWindowController> alive(controller);
    QPointer<QWidget> window(controller->window());
    controller->setReleaseWhenCollapsed(true);
    controller->window()->show();
    controller->slideOut();
    clock.scheduler.advance(1.0);
    controller->slideIn();
    clock.scheduler.advance(1.0);
    // The deletions are run here, so the null checks come after this call.
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(window.isNull());
}

// Drops its controller from the named notice, as an owner that is done with it may.
class DroppingSlideDelegate : public NSSlideWindowDelegate {
public:
    void slideWindowWillExpand(QWidget*) override { drop("willExpand"); }
    void slideWindowWillCollapse(QWidget*) override { drop("willCollapse"); }
    void slideWindowDidCollapse(QWidget*) override { drop("didCollapse"); }
    // Resetting owned deletes the controller while it is still inside the notice call that reached
    // this delegate.
    void drop(const QString& notice) {
        if (notice == when) owned.reset();
    }
    QString when;
    std::unique_ptr<NSSlideWindowController> owned;
};

TEST_F(SlideWindowTest, DelegateMayDeleteTheControllerFromItsNotices) {
    // Drops the controller at the start of expanding, at the start of collapsing and at the end of
    // collapsing.
    for (const QString when : {"willExpand", "willCollapse", "didCollapse"}) {
        DroppingSlideDelegate dropping;
        dropping.when = when;
        dropping.owned = make(kEdges[0]);
        dropping.owned->setDelegate(&dropping);
        dropping.owned->setReleaseWhenCollapsed(true);
        QPointer<NSSlideWindowController> alive(dropping.owned.get());
        alive->slideOut();
        clock.scheduler.advance(1.0);
        // When dropped at willExpand the controller is already gone, so slideIn goes only to a
        // live one.
        if (alive) alive->slideIn();
        clock.scheduler.advance(1.0);
        flushDeletes();
        EXPECT_TRUE(alive.isNull()) << when.toStdString();
        // Whichever notice deleted it, no timer of the controller may stay queued.
        EXPECT_EQ(clock.scheduler.pendingCount(), 0) << when.toStdString();
    }
}

class PointerBackgroundView : public NSSlideWindowBackgroundView {
public:
    QPoint pointer;

protected:
    // Tests set pointer directly, so the view reads that spot instead of the real cursor.
    QPoint pointerLocation() const override { return pointer; }
};

TEST_F(SlideWindowTest, BackgroundViewSlidesOutOnlyOnceThePointerRests) {
    auto controller = make(kEdges[0]);
    auto* view = new PointerBackgroundView;
    controller->setContentView(view);
    EXPECT_EQ(view->slideWindow(), controller.get());

    view->mouseEntered();
    // The pointer moves one pixel down on each 0.2 tick, so it never rests and no slide starts
    // during these five ticks.
    for (int tick = 0; tick < 5; ++tick) {
        view->pointer = QPoint(2, 100 + tick);
        clock.scheduler.advance(0.2);
    }
    EXPECT_TRUE(delegate.calls.isEmpty());
    // The sixth tick finds the pointer still at (2, 104) from the last move, so the view starts
    // the slide and stops its timer.
    clock.scheduler.advance(0.2); // the pointer rested for a whole tick
    EXPECT_EQ(delegate.calls, QStringList({"willExpand"}));
    EXPECT_FALSE(view->isTimerPending());

    clock.scheduler.advance(1.0);
    view->pointer = QPoint(500, 100); // outside the window
    delegate.shouldClose = false;
    // With shouldClose false when the pointer leaves, the view starts no timer and the window
    // stays out.
    view->mouseExited();
    EXPECT_FALSE(view->isTimerPending());
    clock.scheduler.advance(1.0);
    EXPECT_TRUE(controller->isExpanded());

    delegate.shouldClose = true;
    view->mouseExited();
    // With shouldClose true, the collapse has begun within 0.7 seconds of leaving.
    clock.scheduler.advance(0.7);
    EXPECT_TRUE(controller->isSlidingIn());
}

TEST_F(SlideWindowTest, BackgroundViewWaitsWhileTheControllerHoldsTheWindowOut) {
    auto controller = make(kEdges[0]);
    auto* view = new PointerBackgroundView;
    controller->setContentView(view);
    controller->expand();
    view->pointer = QPoint(500, 100); // outside the window
    view->mouseExited();
    // shouldClose turns false only after the exit, so the pending timer keeps polling and the
    // window stays out across 2.1 seconds.
    delegate.shouldClose = false; // a menu of the window opened meanwhile
    clock.scheduler.advance(2.1);
    EXPECT_TRUE(controller->isExpanded());
    EXPECT_TRUE(view->isTimerPending());

    delegate.shouldClose = true;
    // Once the delegate allows closing, the next ticks start the collapse and the timer stops.
    clock.scheduler.advance(0.7);
    EXPECT_TRUE(controller->isSlidingIn());
    EXPECT_FALSE(view->isTimerPending());
}

TEST_F(SlideWindowTest, BackgroundViewDoesNotKeepItsControllerAlive) {
    auto controller = make(kEdges[0]);
    auto* view = new NSSlideWindowBackgroundView;
    QWidget holder;
    // holder owns the view, so the view outlives the controller reset below.
    view->setParent(&holder);
    view->setSlideWindow(controller.get());
    // The view's link does not keep the controller alive, and resetting the controller clears that
    // link to null.
    controller.reset();
    EXPECT_EQ(view->slideWindow(), nullptr);
    view->mouseEntered();
    // Ticks started by mouseEntered with no controller must neither crash nor act.
    clock.scheduler.advance(1.0); // ticks without a controller do nothing
}

} // namespace

TEST_F(SlideWindowTest, WhereWindowPlacesAreUnknownTheWindowIsAnOrdinaryOneThatStaysWhole) {
    // Forces the display session to report window places as unknown. The scope guard clears the
    // forcing on every exit from the test, so later tests see the real session.
    DisplaySession::forceWindowPlacesKnown(false);
    const auto known = qScopeGuard([] { DisplaySession::clearForced(); });
    const std::unique_ptr<NSSlideWindowController> controller = make(kEdges[0]);
    QWidget* window = controller->window();
    // In that mode the window is an ordinary top-level window, neither frameless nor kept on top.
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_FALSE(window->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    // WHEN sliding is asked for
    controller->setSlidingEnabled(true, true, false);
    controller->slideIn();
    // THEN it stays expanded, whole
    EXPECT_FALSE(controller->isSlidingEnabled());
    EXPECT_TRUE(controller->isExpanded());
    EXPECT_EQ(window->size(), kEdges[0].expanded.size());
}
