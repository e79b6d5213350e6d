#pragma once

class QMenu;
class QToolButton;
class QWidget;

// The button that opens the program's main menu, drawn in the card windows' title strip and in the
// sheet browser. The application sets the menu once (not owned); until then a button opens
// nothing. Main thread only.
namespace MainMenuButton {

void setMenu(QMenu* menu);
QMenu* menu();
// A new button (owned by parent) that opens the menu below itself.
QToolButton* make(QWidget* parent);
// Draws the button's glyph in black or white, whichever reads better on what its parent draws behind
// it, now and whenever the button moves or changes size. Again after the parent's look changes.
void readOnParent(QToolButton* button);

} // namespace MainMenuButton
