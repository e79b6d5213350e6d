/*
 * Tells whether a compositing manager runs. A forced answer comes first; otherwise Wayland always
 * says yes. X11 checks who owns the _NET_WM_CM_S selection of the default screen, with the answer
 * kept for one second, and every other platform says no.
 */
#include "Compositor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <optional>
#include <xcb/xcb.h>

namespace Compositor {
namespace {

std::optional<bool> forced;

// Opens a connection of its own to the default display for each question, and disconnects even one
// that reports an error.
bool askX11() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    bool owned = false;
    if (connection && !xcb_connection_has_error(connection)) {
        // Screen 0 gives "_NET_WM_CM_S0".
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        // only_if_exists is 1: an atom nobody defined comes back as none, meaning no compositor,
        // and is not created.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<quint16>(name.size()), name.constData()),
            nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            free(owner);
        }
        free(atom);
    }
    if (connection) xcb_disconnect(connection);
    return owned;
}

// Asked for each window made, by many at a start: the answer of the last second stands.
bool x11CompositorRuns() {
    static QElapsedTimer asked;
    static bool owned = false;
    // Asks again on the first call and whenever more than 1000 ms have passed since the last
    // question.
    if (!asked.isValid() || asked.elapsed() > 1000) {
        owned = askX11();
        asked.start();
    }
    return owned;
}

} // namespace

bool isRunning() {
    if (forced) return *forced;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) return true;
    if (platform == QLatin1String("xcb")) return x11CompositorRuns();
    return false;
}

void setForced(bool running) {
    // Overrides every platform check until clearForced.
    forced = running;
}

void clearForced() {
    forced.reset();
}

} // namespace Compositor
