#include "app/AccessibleInterfaces.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// What a screen reader hears as the focus moves between windows, as "activated <title>": the bridge
// to assistive tools tells a window's activation twice, once from the window's own activation state,
// read as the window gets its focus event (the application may still name the window left active),
// and once from the activation events the application sends when it names the new active window.
class HeardActivations : public QObject {
public:
    HeardActivations() { qApp->installEventFilter(this); }
    ~HeardActivations() override { qApp->removeEventFilter(this); }

    QStringList heard;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && watched->isWindowType()) {
            for (QWidget* each : QApplication::topLevelWidgets())
                if (each->windowHandle() == watched) tell(each, QAccessible::queryAccessibleInterface(each));
        } else if ((type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) &&
                   event->spontaneous() && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            heard << (type == QEvent::WindowActivate ? QStringLiteral("activated ")
                                                     : QStringLiteral("deactivated ")) +
                         window->windowTitle();
        }
        return false;
    }

private:
    void tell(QWidget* window, QAccessibleInterface* face) {
        if (!face || face->role() != QAccessible::Window) return;
        heard << (face->state().active ? QStringLiteral("activated ") : QStringLiteral("deactivated ")) +
                     window->windowTitle();
    }
};

// Moving from one window to another (F6, a click, the window manager), a screen reader hears once that
// the window reached is activated and once that the window left is deactivated, and nothing else.
TEST(AccessibleInterfaces, AMoveToAnotherWindowIsHeardOnce) {
    AccessibleInterfaces::install();
    QWidget left;
    left.setWindowTitle(QStringLiteral("Left"));
    QWidget reached;
    reached.setWindowTitle(QStringLiteral("Reached"));
    left.show();
    reached.show();
    for (const bool back : {false, true}) {
        QWidget* from = back ? &reached : &left;
        QWidget* to = back ? &left : &reached;
        SCOPED_TRACE(to->windowTitle().toStdString());
        from->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(from));
        const HeardActivations heard;
        to->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(to));
        EXPECT_EQ(heard.heard, QStringList({QStringLiteral("activated ") + to->windowTitle(),
                                            QStringLiteral("deactivated ") + from->windowTitle()}))
            << qPrintable(heard.heard.join(QStringLiteral(", ")));
        // A window once the focus is handed over.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(from)->role(), QAccessible::Window);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(to)->role(), QAccessible::Window);
    }
}

} // namespace
