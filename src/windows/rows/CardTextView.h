#pragma once

#include <QTextEdit>

class TCardItem;
class TItemViewKeyboardProtocol;
class TextCaret;

// The text view of a text-bearing outline row. Return asks the row for a new row, Tab to indent it,
// Backspace in an empty row to remove it (none of them changes the text); plain arrow keys first
// offer the caret to the neighbouring rows. Leaving the row collapses the selection to its start. A
// rich paste from the clipboard (RTF, RTFD or HTML) loses its background colour and paragraph
// style, and with "alwaysPasteAndMatchStyle" on takes the row's own text style; a pasted or dropped
// file becomes its file name linking to the file, and a program link ("card.linkname") its name
// linking to the link. Typed quotes, dashes and web addresses are changed by the text-editing
// switches (TextSubstitutions), as are the spaces around pasted and deleted words; the caret takes
// the chosen colour (TextCaret). Return, Tab, an arrow to another row and leaving the row end a word.
// Links, however they came in, are drawn underlined in the link colour; the text keeps no such style.
// Owned by its parent widget (the row); main thread only.
class TCardTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit TCardTextView(QWidget* parent = nullptr);

    // The row controller (not owned; it outlives the text view or clears itself).
    void setKeyboardDelegate(TItemViewKeyboardProtocol* delegate) { m_keyboardDelegate = delegate; }
    TItemViewKeyboardProtocol* keyboardDelegate() const { return m_keyboardDelegate; }
    TCardItem* cardItem() const;

    // The colour links are drawn in (the palette's link colour until set).
    void setLinkColor(const QColor& color);
    QColor linkColor() const { return m_linkColor; }

    // Inserts what the data offers at the selection: a file as a link to it, a program link as its
    // name linking to it, else the data's rich or plain text. True when something was inserted.
    bool readSelectionFromPasteboard(const QMimeData& data);

public slots:
    // Cuts the selection; whole words leave no doubled space behind while smart delete is on.
    void cut();

protected:
    // Undo and Redo go on to the card window's steps (the rows added, moved, removed) once the
    // text has none of its own left.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the delegate took the arrow key.
    bool offerArrowKey(int key);
    void insertLink(const QString& text, const QUrl& url);
    void pasteRichText(const QMimeData& source);
    // Draws the links of the paragraphs between the positions as links, over their own style.
    void showLinksBetween(int from, int to);
    // Whether the paragraphs between the positions keep their shaped text after a layout, for the
    // caret's places and the drawing, rather than shaping it again for each.
    void keepShapes(int from, int to, bool keep);

    TItemViewKeyboardProtocol* m_keyboardDelegate = nullptr;
    TextCaret* m_caret;
    QColor m_linkColor;
};
