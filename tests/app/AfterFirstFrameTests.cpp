/*
 * Tests of AfterFirstFrame::run, which runs work once the windows given have drawn a frame. The
 * work runs at once when none of them is shown, and after kLongestWait when a window never draws.
 * It is held back while a modal question is open and after that question closes, waits at most
 * kLongestQuestionWait for a modeless one, and is dropped when a quit is asked for before it runs.
 */
#include "app/AfterFirstFrame.h"

#include "platform/Questions.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window that counts the frames it drew.
class CountingWindow : public QWidget {
public:
    CountingWindow() { resize(120, 80); }
    int frames = 0;

protected:
    // Each paint counts as one frame, so the tests can check that the work ran after the windows
    // were drawn.
    void paintEvent(QPaintEvent*) override { ++frames; }
};

} // namespace

TEST(AfterFirstFrame, RunsOnceEveryWindowShownHasDrawnItsFirstFrame) {
    CountingWindow first, second;
    first.show();
    second.show();
    QList<int> framesWhenRun;
    AfterFirstFrame::run({&first, &second}, [&] { framesWhenRun = {first.frames, second.frames}; });
    // No manual scheduler here, so real frames must arrive within ten seconds of wall time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !framesWhenRun.isEmpty(); }, 10000));
    EXPECT_GE(framesWhenRun.value(0), 1);
    EXPECT_GE(framesWhenRun.value(1), 1);
}

TEST(AfterFirstFrame, WithoutWindowsToDrawItRunsAtOnce) {
    CountingWindow hidden;
    int runs = 0;
    // A hidden window and a null both count as nothing to wait for, so the work runs before run
    // returns.
    AfterFirstFrame::run({&hidden, nullptr}, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, AWindowThatNeverDrawsIsWaitedForAMomentAtMost) {
    // Time moves only through advance, so the wait ends only when the test says so.
    ScopedManualScheduler scheduler;
    auto window = std::make_unique<CountingWindow>();
    window->show();
    int runs = 0;
    AfterFirstFrame::run({window.get()}, [&] { ++runs; });
    // Gone before it was drawn: no frame ever comes.
    window.reset();
    // The window is deleted before it is drawn, so these events bring it no frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    scheduler.scheduler.advance(AfterFirstFrame::kLongestWait);
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, NeverRunsInsideAQuestion) {
    int runs = 0;
    bool insideAQuestion = false;
    {
        ScopedManualScheduler scheduler;
        Questions::Open question;
        AfterFirstFrame::run({}, [&] {
            ++runs;
            insideAQuestion = Questions::isOpen();
        });
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 0);
        // A modal question is waited for however long it stays.
        scheduler.scheduler.advance(AfterFirstFrame::kLongestQuestionWait * 10);
        EXPECT_EQ(runs, 0);
    }
    // The question closed at the end of the scope, so the real event loop runs the work now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    EXPECT_FALSE(insideAQuestion);
}

TEST(AfterFirstFrame, AModelessQuestionLeftOpenHoldsItBackAMomentAtMost) {
    ScopedManualScheduler scheduler;
    int runs = 0;
    Questions::Open box({}, Questions::Asked::Modeless);
    AfterFirstFrame::run({}, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    scheduler.scheduler.advance(AfterFirstFrame::kLongestQuestionWait);
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, AProgramAskedToEndMeanwhileDropsTheWork) {
    int runs = 0;
    {
        Questions::Open question;
        AfterFirstFrame::run({}, [&] { ++runs; });
        // The quit is asked for while the question is open, so the work is dropped when the
        // question closes.
        Questions::requestQuit();
    }
    QTest::qWait(50);
    // Clears the quit request before the check.
    Questions::reset();
    EXPECT_EQ(runs, 0);
}
