#include "WindowActivation.h"

#include "X11Requests.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace WindowActivation {
namespace {

// A pager's source indication: the request is the person's own (their hot key), not the program's.
constexpr quint32 kFromPager = 2;

// The 32-bit values of a window's property of the type; empty when it has none.
std::vector<quint32> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type) {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// Sets the window's user time and asks the window manager; false when it knows no such request.
bool askWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_timestamp_t time) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t activeWindow = X11Requests::atom(connection, "_NET_ACTIVE_WINDOW");
    const std::vector<quint32> supported =
        property(connection, root, X11Requests::atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (activeWindow == XCB_ATOM_NONE ||
        std::find(supported.begin(), supported.end(), activeWindow) == supported.end())
        return false;
    if (time != XCB_CURRENT_TIME) {
        // Qt keeps the user time on a window of its own when the window manager reads it there.
        const std::vector<quint32> userTimeWindow = property(
            connection, window, X11Requests::atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, userTimeWindow.empty() ? window : userTimeWindow.front(),
            X11Requests::atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    const std::vector<quint32> current = property(connection, root, activeWindow, XCB_ATOM_WINDOW);
    X11Requests::sendToWindowManager(
        connection, window, activeWindow,
        {kFromPager, time, current.empty() ? xcb_window_t(XCB_WINDOW_NONE) : current.front(), 0, 0});
    xcb_flush(connection);
    return true;
}

// Asks for the window once it is mapped: the window manager takes no request for a window it has
// yet to manage.
class AskWhenMapped : public QObject {
public:
    AskWhenMapped(QWindow* window, xcb_timestamp_t time) : QObject(window), m_time(time) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Hide) {
            // Hidden again before it was mapped: the press is over.
            window->removeEventFilter(this);
            deleteLater();
            return false;
        }
        if (event->type() != QEvent::Expose || !window->isExposed()) return false;
        xcb_connection_t* connection = X11Requests::connection();
        if (!connection || !askWindowManager(connection, xcb_window_t(window->winId()), m_time))
            window->requestActivate();
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    xcb_timestamp_t m_time;
};

} // namespace

void activate(QWindow* window, const HotKeyPress& press) {
    if (!window) return;
    if (xcb_connection_t* connection = X11Requests::connection()) {
        if (!window->isExposed()) {
            new AskWhenMapped(window, press.serverTime);
            return;
        }
        if (askWindowManager(connection, xcb_window_t(window->winId()), press.serverTime)) return;
        window->requestActivate();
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

} // namespace WindowActivation
