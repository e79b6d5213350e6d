#pragma once

#include "HotKeyBackend.h"

class QWindow;

// Bringing a window forward for a hot key's press, so that the desktop takes it for the person's own
// request and not for a program pushing in front of their work.
//
// Under X11 (XWayland too) the window manager is asked as a pager asks, with the press's time: the
// window's user time (_NET_WM_USER_TIME, on its user-time window when it has one) becomes the time of
// the key, and _NET_ACTIVE_WINDOW goes to the root window with source 2 and that time (the current
// time when the press brought none). A window not mapped yet is asked for once it is. On Qt's
// Wayland platform the desktop's activation token goes with Qt's request (XDG_ACTIVATION_TOKEN, which
// Qt takes once). Elsewhere, and under a window manager that knows no _NET_ACTIVE_WINDOW, Qt's own
// activation does it. Main thread only.
namespace WindowActivation {

// Brings the window forward for the press.
void activate(QWindow* window, const HotKeyPress& press);

// For a window just shown without taking the focus (its user time 0, as the conventions ask): some
// window managers take that for an activation they refused and flag the window as demanding attention,
// which task bars show until it is clicked. Once the window is mapped the flag is taken back. Only
// under X11; elsewhere nothing.
void shownWithoutActivation(QWindow* window);

} // namespace WindowActivation
