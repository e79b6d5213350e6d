#include "windows/WindowLevel.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class HideCounter : public QObject {
public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++hides;
        return false;
    }
};

TEST(WindowLevel, AShownWindowChangesLevelWithoutBeingHidden) {
    // Hiding the active window for a moment deactivates the program, which dashboard mode answers by
    // stepping aside.
    QWidget window;
    window.show();
    QWindow* handle = window.windowHandle();
    HideCounter counter;
    window.installEventFilter(&counter);

    struct Step {
        qint32 level;
        bool onTop, onBottom;
    } const steps[] = {{WindowLevel::kFloatingLevel, true, false},
                       {WindowLevel::kDesktopLevel, false, true},
                       {WindowLevel::kNormalLevel, false, false}};
    for (const Step& step : steps) {
        WindowLevel::setLevel(&window, step.level);
        EXPECT_EQ(WindowLevel::level(&window), step.level);
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), step.onTop) << step.level;
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnBottomHint), step.onBottom) << step.level;
        EXPECT_EQ(handle->flags().testFlag(Qt::WindowStaysOnTopHint), step.onTop) << step.level;
        EXPECT_EQ(handle->flags().testFlag(Qt::WindowStaysOnBottomHint), step.onBottom) << step.level;
    }
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowHandle(), handle);
}

TEST(WindowLevel, AHiddenWindowTakesItsLevelWhenShown) {
    QWidget window;
    WindowLevel::setLevel(&window, WindowLevel::kFloatingLevel);
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(WindowLevel, AToolWindowOnEveryDesktopIsAWindowOfItsOwn) {
    // Shown as a tool window, it would be a transient of the program's other windows, which window
    // managers keep on those windows' desktop.
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    WindowLevel::showOnAllDesktops(&window);
    window.show();
    EXPECT_EQ(window.windowHandle()->type(), Qt::Window);
    EXPECT_TRUE(window.windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    // Closing it is not closing the program's last window.
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose));
}

} // namespace
