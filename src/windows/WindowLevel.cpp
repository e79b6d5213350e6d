#include "WindowLevel.h"

#include "platform/hotkeys/X11Requests.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace WindowLevel {
namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// The window's desktop property (read when it is mapped) and the request to the window manager
// (for a window it already manages).
void putOnAllDesktops(QWidget* window) {
    xcb_connection_t* connection = X11Requests::connection();
    if (!connection || !window->windowHandle()) return;
    const xcb_atom_t desktop = X11Requests::atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE) return;
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    // From a pager-like source: taken at once.
    X11Requests::sendToWindowManager(connection, id, desktop, {kAllDesktops, 2, 0, 0, 0});
    xcb_flush(connection);
}

class AllDesktopsFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) putOnAllDesktops(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void setLevel(QWidget* window, qint32 level) {
    if (!window) return;
    window->setProperty("windowLevel", level);
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, level > kNormalLevel);
    flags.setFlag(Qt::WindowStaysOnBottomHint, level < kNormalLevel);
    if (flags == window->windowFlags()) return;
    if (window->isVisible() && window->windowHandle()) {
        // A shown window keeps its mapping: re-creating it would take the focus from the program for a
        // moment, which the window manager and dashboard mode take for the program's deactivation.
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
        return;
    }
    window->setWindowFlags(flags);
}

qint32 level(const QWidget* window) {
    return window ? window->property("windowLevel").toInt() : kNormalLevel;
}

void showOnAllDesktops(QWidget* window) {
    if (!window || window->property("allDesktops").toBool()) return;
    window->setProperty("allDesktops", true);
    window->installEventFilter(new AllDesktopsFilter(window));
    if (window->isVisible()) putOnAllDesktops(window);
}

} // namespace WindowLevel
