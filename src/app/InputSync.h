#pragma once

// For the journeys, which drive the program through the X server: a number set in the root window's
// property _JOBSLATE_INPUT_SYNC is answered by the developer line "input handled up to <number>" once
// every key press and click the server sent the program before it has been handled. A journey sets it
// after its input and waits for the line instead of waiting a while. Only while the program's
// developer lines are on, and only on X11. Main thread only.
namespace InputSync {

void install();

} // namespace InputSync
