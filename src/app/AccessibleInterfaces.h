#pragma once

// What assistive tools are told where Qt's own answer shuts a person out: a top-level window of the
// program's own kind is a window (Qt reports a plain top-level widget as a filler), a popover a
// dialog, and a combo box given a name is read by that name with its choice as its value (Qt reads
// every combo box by its choice alone). Qt's own kinds of window (dialogs, menus, main windows) keep their
// roles. Installed once, before windows are made.
namespace AccessibleInterfaces {

void install();

} // namespace AccessibleInterfaces
