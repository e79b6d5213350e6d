#pragma once

#include <QByteArray>
#include <QRect>
#include <QStringList>
#include <Qt>

// The kind of desktop session the program runs in and what it allows the program's windows. Reads
// the environment and Qt's platform; main thread only.
namespace DisplaySession {

// The platform to ask Qt for before the application is made: "xcb;wayland" (X11, else Wayland) on a
// Wayland session that offers XWayland (WAYLAND_DISPLAY and DISPLAY both set), where the program can
// place its windows as on X11;
// empty (Qt's own choice) elsewhere, and whenever the person chose a platform through QT_QPA_PLATFORM
// or a "-platform" argument (arguments as given, the program's name first).
QByteArray platformToRequest(const QByteArray& qpaPlatform, const QByteArray& waylandDisplay,
                             const QByteArray& display, const QStringList& arguments);
// The same from the process's environment.
QByteArray platformToRequest(const QStringList& arguments);

// Whether the desktop runs a Wayland session, whether the program is on Wayland or on XWayland.
bool isWaylandSession();

// Whether the program can place its windows and learn where they stand: not natively on Wayland,
// where the compositor alone places windows. Tests may force the answer.
bool windowPlacesKnown();
void forceWindowPlacesKnown(bool known);
void clearForced();

// The flags of a window that keeps a place of its own (the sheet browser at the edge, the dock):
// the given ones where window places are known; else those of an ordinary window, listed in the
// task bar and moved by the person, as nothing else would find it there.
Qt::WindowFlags sideWindowFlags(Qt::WindowFlags placed);

// The room a window's contents may take on a screen of the available geometry: all of it where window
// places are known; natively on Wayland less the compositor's title bar and frame, which a client is
// not told of, and the desktop's panels, which Qt does not leave out of the available geometry there.
QRect roomForContents(const QRect& available);

} // namespace DisplaySession
