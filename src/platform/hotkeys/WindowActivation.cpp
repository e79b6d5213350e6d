#include "WindowActivation.h"

#include "X11Requests.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace WindowActivation {
namespace {

// A pager's source indication: the request is the person's own (their hot key), not the program's.
constexpr quint32 kFromPager = 2;
// The program's own request, and the action of a window state change that takes a state off.
constexpr quint32 kFromApplication = 1;
constexpr quint32 kRemoveState = 0;

// Sets the window's user time and asks the window manager; false when it knows no such request.
bool askWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_timestamp_t time) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t activeWindow = X11Requests::atom(connection, "_NET_ACTIVE_WINDOW");
    const std::vector<quint32> supported = X11Requests::property(
        connection, root, X11Requests::atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (activeWindow == XCB_ATOM_NONE ||
        std::find(supported.begin(), supported.end(), activeWindow) == supported.end())
        return false;
    if (time != XCB_CURRENT_TIME) {
        // Qt keeps the user time on a window of its own when the window manager reads it there.
        const std::vector<quint32> userTimeWindow = X11Requests::property(
            connection, window, X11Requests::atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, userTimeWindow.empty() ? window : userTimeWindow.front(),
            X11Requests::atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    const std::vector<quint32> current =
        X11Requests::property(connection, root, activeWindow, XCB_ATOM_WINDOW);
    X11Requests::sendToWindowManager(
        connection, window, activeWindow,
        {kFromPager, time, current.empty() ? xcb_window_t(XCB_WINDOW_NONE) : current.front(), 0, 0});
    xcb_flush(connection);
    return true;
}

} // namespace

void activate(QWindow* window, const HotKeyPress& press) {
    if (!window) return;
    if (X11Requests::connection()) {
        const auto ask = [window, time = press.serverTime] {
            xcb_connection_t* connection = X11Requests::connection();
            if (!connection || !askWindowManager(connection, xcb_window_t(window->winId()), time))
                window->requestActivate();
        };
        // The window manager takes no request for a window it has yet to manage.
        if (window->isExposed())
            ask();
        else
            X11Requests::whenMapped(window, ask);
        return;
    }
    // Qt's Wayland platform takes the token from the environment for its next activation, once.
    const bool token = !press.activationToken.isEmpty() &&
                       QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (token) qputenv("XDG_ACTIVATION_TOKEN", press.activationToken.toUtf8());
    window->requestActivate();
    // Never left for a later activation or a program started from here.
    if (token) qunsetenv("XDG_ACTIVATION_TOKEN");
}

void shownWithoutActivation(QWindow* window) {
    if (!window || !X11Requests::connection()) return;
    X11Requests::whenMapped(window, [window] {
        xcb_connection_t* connection = X11Requests::connection();
        if (!connection || window->isActive()) return;
        const xcb_atom_t state = X11Requests::atom(connection, "_NET_WM_STATE");
        const xcb_atom_t attention = X11Requests::atom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
        if (state == XCB_ATOM_NONE || attention == XCB_ATOM_NONE) return;
        X11Requests::sendToWindowManager(connection, xcb_window_t(window->winId()), state,
                                         {kRemoveState, attention, 0, kFromApplication, 0});
        xcb_flush(connection);
    });
}

} // namespace WindowActivation
