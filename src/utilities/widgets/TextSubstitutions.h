#pragma once

#include <functional>

class QFocusEvent;
class QKeyEvent;
class QTextEdit;

// What a text view changes in what the person types: smart quotes while the view's property
// "automaticQuoteSubstitutionEnabled" is true, dashes and symbols ("(c)", "(r)", "(tm)") while
// "automaticTextReplacementEnabled" is, web addresses made links (the anchor format the views use for
// links) while "automaticLinkDetectionEnabled" is; and, while "smartInsertDeleteEnabled" is, the spaces
// around words pasted or deleted. Editable views only; links
// in rich text only. Only typed keys are changed, never pasted text. Each change is an edit block of
// its own after the typed character, so a note's undo takes it back alone; a row's undo step takes
// a quote or dash back with the typing it belongs to, a link alone, the caret staying where it is.
// Main thread only.
namespace TextSubstitutions {

// Runs the view's own handling of the key, then changes what it typed: a quote becomes curly (opening
// after the start, a space or an opening bracket, else closing), a second hyphen makes an em dash
// with the first, a closing bracket after "(c", "(r" or "(tm" makes the symbol, and a space, Tab or
// Return after a web address makes the address a link. A key that deletes the selection (Backspace,
// Delete, Cut) deletes it smartly.
void typeKey(QTextEdit* view, const QKeyEvent& event, const std::function<void()>& handleKey);

// Runs insert (a paste or drop at the selection) and, smartly, puts a space between the inserted words
// and a word just before or after them (not when they went into a word). One undo step.
void insertSmartly(QTextEdit* view, const std::function<void()>& insert);
// Runs remove (what deletes the selection) and, smartly, when whole words went, takes away the space
// left doubled, or left before punctuation or a paragraph's end. One undo step.
void deleteSmartly(QTextEdit* view, const std::function<void()>& remove);

// The word ending at the position (-1: at the caret) has ended without a character typed (the key
// went elsewhere, or editing ended): a web address there becomes a link.
void wordEnded(QTextEdit* view, int position = -1);

// Whether the view loses the focus because the person went elsewhere (a click, Tab, a shortcut):
// editing ends. Not for a menu or another window borrowing the focus, nor for a focus the program
// moves, which may happen inside an undo step.
bool endsEditing(const QFocusEvent& event);

} // namespace TextSubstitutions
