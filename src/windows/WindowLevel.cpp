#include "WindowLevel.h"

#include "platform/hotkeys/X11Requests.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>
#include <xcb/xcb.h>

namespace WindowLevel {
namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;
constexpr quint32 kAddState = 1;
// From a pager-like source: taken at once.
constexpr quint32 kFromPager = 2;

const char* const kUtilityProperty = "utilityWindow";

// Puts the atom first in the window's list property, when the list lacks it.
void addAtom(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t list, xcb_atom_t atom) {
    if (list == XCB_ATOM_NONE || atom == XCB_ATOM_NONE) return;
    std::vector<quint32> atoms = X11Requests::property(connection, window, list, XCB_ATOM_ATOM);
    if (std::find(atoms.begin(), atoms.end(), atom) != atoms.end()) return;
    atoms.insert(atoms.begin(), atom);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, list, XCB_ATOM_ATOM, 32,
                        quint32(atoms.size()), atoms.data());
}

// The desktop, type and states are read by the window manager when it maps the window: set on the
// window before that, and asked of the window manager for a window it already manages. Qt keeps the
// type and states it finds on the window beside its own.
void putOnAllDesktops(QWidget* window) {
    xcb_connection_t* connection = X11Requests::connection();
    if (!connection || !window->windowHandle()) return;
    const xcb_atom_t desktop = X11Requests::atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = X11Requests::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = X11Requests::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = X11Requests::atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (desktop == XCB_ATOM_NONE) return;
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    if (window->property(kUtilityProperty).toBool())
        addAtom(connection, id, X11Requests::atom(connection, "_NET_WM_WINDOW_TYPE"),
                X11Requests::atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY"));
    addAtom(connection, id, state, skipTaskbar);
    addAtom(connection, id, state, skipPager);
    X11Requests::sendToWindowManager(connection, id, desktop, {kAllDesktops, kFromPager, 0, 0, 0});
    X11Requests::sendToWindowManager(connection, id, state,
                                     {kAddState, skipTaskbar, skipPager, kFromPager, 0});
    xcb_flush(connection);
}

// A tool window becomes a window of its own that keeps the tool window's type (utility). Qt makes a
// tool window a transient of the program's other windows when it maps it, and window managers keep a
// transient on the desktop of the windows it belongs to, whatever desktop it asks for.
void makeStandalone(QWidget* window) {
    if (window->windowType() != Qt::Tool || window->isVisible()) return;
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowFlags(Qt::WindowType_Mask)) | Qt::Window);
    window->setProperty(kUtilityProperty, true);
    // As a tool window: closing it is not closing the program's last window.
    window->setAttribute(Qt::WA_QuitOnClose, false);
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
    makeStandalone(window);
    window->installEventFilter(new AllDesktopsFilter(window));
    if (window->isVisible()) putOnAllDesktops(window);
}

} // namespace WindowLevel
