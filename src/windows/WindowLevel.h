#pragma once

#include <QtGlobal>

class QWidget;

// Window levels as the program names them, mapped onto what X11 window managers offer: windows
// above the normal level stay on top, windows below it stay at the bottom. Main thread only.
namespace WindowLevel {

enum : qint32 {
    kDesktopLevel = -1000, // the desktop window of dashboard mode
    kNormalLevel = 0,
    kFloatingLevel = 3,
    kStatusLevel = 25, // side windows above floating cards
};

// The stay-on-top or stay-on-bottom hints for the level; a shown window stays shown and mapped (the
// window manager is told of the new hints). The level is kept in the window's property "windowLevel".
void setLevel(QWidget* window, qint32 level);
qint32 level(const QWidget* window);

// Puts the window on every virtual desktop, now and each time it is shown (the window manager reads
// the desktop when it maps the window), out of the task bar and the pager. A tool window not yet shown
// stops being a transient of the program's other windows (it keeps the tool window's type): window
// managers keep a transient on its main windows' desktop. The desktop and states only on X11.
void showOnAllDesktops(QWidget* window);

} // namespace WindowLevel
