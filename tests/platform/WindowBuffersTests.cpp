#include "platform/app/WindowBuffers.h"

#include <QApplication>
#include <QExposeEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WindowBuffersTest, InactiveWindowsLetGoOfTheirBufferAndDrawAgainWhenChanged) {
    WindowBuffers buffers;
    QWidget active, other;
    for (QWidget* window : {&active, &other}) {
        window->resize(120, 80);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    active.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    other.repaint();
    ASSERT_TRUE(WindowBuffers::holdsBuffer(&other));

    WindowBuffers::releaseInactive();
    EXPECT_TRUE(WindowBuffers::holdsBuffer(&active));
    EXPECT_FALSE(WindowBuffers::holdsBuffer(&other));

    // Exposed with nothing changed, it draws itself anew instead of showing an empty buffer.
    QExposeEvent expose(QRegion(other.rect()));
    QCoreApplication::sendEvent(other.windowHandle(), &expose);
    EXPECT_EQ(other.screen()->grabWindow(other.winId()).size(), QSize(120, 80));
    EXPECT_TRUE(WindowBuffers::holdsBuffer(&other));

    WindowBuffers::releaseInactive();
    ASSERT_FALSE(WindowBuffers::holdsBuffer(&other));
    // A change draws the whole window into a new buffer.
    QPalette palette = other.palette();
    palette.setColor(QPalette::Window, Qt::red);
    other.setPalette(palette);
    other.setAutoFillBackground(true);
    other.update(QRect(0, 0, 1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowBuffers::holdsBuffer(&other); }, 5000));
    // The offscreen platform reads a window's picture from its buffer.
    const QImage image = other.screen()->grabWindow(other.winId()).toImage();
    ASSERT_EQ(image.size(), QSize(120, 80));
    EXPECT_EQ(image.pixelColor(100, 60), QColor(Qt::red));

    // A menu closed over the window while it rests: the window, shown all along, hears a paint event for
    // the part the menu covered, and draws all of itself, not an empty buffer there.
    WindowBuffers::releaseInactive();
    ASSERT_FALSE(WindowBuffers::holdsBuffer(&other));
    QPaintEvent paint(QRegion(90, 50, 20, 20));
    QCoreApplication::sendEvent(other.windowHandle(), &paint);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return other.screen()->grabWindow(other.winId()).toImage().pixelColor(100, 60) == QColor(Qt::red);
        },
        5000));
}

// The window with the keys lets go of its buffer too, once it rests; a change of a corner of it then
// draws all of it anew, not that corner over an empty picture.
TEST(WindowBuffersTest, TheActiveWindowLetsGoOfItsBufferAndDrawsAllOfItselfWhenChanged) {
    WindowBuffers buffers;
    QWidget active;
    QPalette palette = active.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    active.setPalette(palette);
    active.setAutoFillBackground(true);
    active.resize(120, 80);
    active.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&active));
    active.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    active.repaint();
    ASSERT_TRUE(WindowBuffers::holdsBuffer(&active));

    WindowBuffers::releaseInactive();
    EXPECT_TRUE(WindowBuffers::holdsBuffer(&active));
    WindowBuffers::releaseActive();
    ASSERT_FALSE(WindowBuffers::holdsBuffer(&active));

    active.update(QRect(0, 0, 1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowBuffers::holdsBuffer(&active); }, 5000));
    const QImage image = active.screen()->grabWindow(active.winId()).toImage();
    ASSERT_EQ(image.size(), QSize(120, 80));
    EXPECT_EQ(image.pixelColor(100, 60), QColor(Qt::blue));
}
