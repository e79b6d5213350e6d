#pragma once

// What assistive tools are told where Qt's own answer shuts a person out: a top-level window of the
// program's own kind is a window (Qt reports a plain top-level widget as a filler), told activated once
// the focus has moved to it and never again as the focus leaves it; a popover is a dialog, and a combo
// box given a name is read by that name with its choice as its value (Qt reads every combo box by its
// choice alone). A card's outline is a list whose rows are its items, read by their text and state, and
// the hot-key recorder a text field read with its key. Qt's own kinds of window (dialogs, menus, main
// windows) keep their roles. Installed once, before windows are made.
namespace AccessibleInterfaces {

void install();

} // namespace AccessibleInterfaces
