#pragma once

#include <QtGlobal>
#include <array>
#include <functional>
#include <vector>
#include <xcb/xcb.h>

class QWindow;

// Requests to the X11 window manager on Qt's own display connection (the window manager's hints of
// the extended window manager conventions). Main thread only.
namespace X11Requests {

// Qt's connection under the xcb platform; null on any other.
xcb_connection_t* connection();
// The atom of the name, made when missing; XCB_ATOM_NONE when the display does not answer.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);
// Sends the window manager a client message of the type about the window, as the conventions ask:
// to the root window, for those that redirect and watch its children.
void sendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::array<quint32, 5>& data);
// The 32-bit values of the window's property of the type; empty when it has none.
std::vector<quint32> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type);
// Runs the work once the window is first shown on the screen (the window manager has mapped it by
// then); dropped when the window is hidden again before that.
void whenMapped(QWindow* window, std::function<void()> work);

} // namespace X11Requests
