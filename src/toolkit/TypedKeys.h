#pragma once

class QKeyEvent;
class QWidget;

// Keys that type text, and handing such a key on to the widget that shows it. Main thread only.
namespace TypedKeys {

// A key that types a character (no command modifier).
bool typesText(const QKeyEvent* event);
// Sends a copy of the key to the widget.
void resend(const QKeyEvent* event, QWidget* target);

} // namespace TypedKeys
