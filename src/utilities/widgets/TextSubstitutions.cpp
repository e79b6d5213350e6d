/*
 * Changes what is typed, pasted or deleted in a QTextEdit, with each feature switched on by a
 * dynamic property of an editable view. typeKey records where the document received text while the
 * view handles the key. It looks at the typed character only when the caret sits at one of those
 * insertion ends, then rewrites it through replace or links the word before it. insertSmartly and
 * deleteSmartly wrap the caller's edit and their own space fixes in one edit block. A link is a
 * merged anchor format plus a KeepCaret undo item, which holds the caret in place across undo and
 * redo.
 */
#include "TextSubstitutions.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace TextSubstitutions {

namespace {

// A straight quote opens after these characters. The next two sets are stripped from an address's
// ends, and the trailing set also decides whether a space before a deleted word goes.
const QString kOpeningContext = QStringLiteral("([{<\u201C\u2018");
const QString kLeadingPunctuation = QStringLiteral("([<\"'\u201C\u2018");
const QString kTrailingPunctuation = QStringLiteral(".,;:!?)]>\"'\u201D\u2019");

// An unset property converts to false, so each feature is off until the view sets it.
bool quotesOn(const QTextEdit* view) {
    return !view->isReadOnly() && view->property("automaticQuoteSubstitutionEnabled").toBool();
}

bool replacementsOn(const QTextEdit* view) {
    return !view->isReadOnly() && view->property("automaticTextReplacementEnabled").toBool();
}

bool smartOn(const QTextEdit* view) {
    return !view->isReadOnly() && view->property("smartInsertDeleteEnabled").toBool();
}

bool linksOn(const QTextEdit* view) {
    // Links also need rich text, since a link is an anchor character format.
    return !view->isReadOnly() && view->acceptRichText() &&
           view->property("automaticLinkDetectionEnabled").toBool();
}

// The character before the position in its paragraph; null at the paragraph's start.
QChar characterBefore(const QTextDocument* document, int position) {
    // The offset is relative to the paragraph. At a paragraph's start it is 0, so the result is
    // null rather than the previous paragraph's separator.
    const QTextBlock block = document->findBlock(position);
    const int offset = position - block.position();
    return offset > 0 ? block.text().at(offset - 1) : QChar();
}

// The character at the position in its paragraph; null at the paragraph's end.
QChar characterAt(const QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    const int offset = position - block.position();
    // An offset equal to the text's size is the paragraph separator, which block.text() leaves
    // out, so it also gives null.
    return offset >= 0 && offset < block.text().size() ? block.text().at(offset) : QChar();
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Symbols typed as letters in brackets, replaced when the bracket closes.
const std::pair<QLatin1String, QString> kSymbols[] = {{QLatin1String("(c)"), QStringLiteral("\u00A9")},
                                                      {QLatin1String("(r)"), QStringLiteral("\u00AE")},
                                                      {QLatin1String("(tm)"), QStringLiteral("\u2122")}};

// Replaces the typed characters in their own format, as one edit of its own.
void replace(QTextEdit* view, int from, int to, const QString& text) {
    // QTextCursor::charFormat gives the format of the character before the cursor. At `to`, that
    // is the last typed character, so the replacement keeps its format.
    QTextCursor cursor(view->document());
    cursor.setPosition(to);
    const QTextCharFormat typed = cursor.charFormat();
    // The edit block makes removal and insertion one undo step.
    cursor.beginEditBlock();
    cursor.setPosition(from, QTextCursor::KeepAnchor);
    cursor.insertText(text, typed);
    cursor.endEditBlock();
}

struct Address {
    int start = 0;
    int end = 0;
    QString link;
};

// The web address of the word ending at the position, without the punctuation around it.
std::optional<Address> addressEndingAt(const QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid()) return {};
    const QString text = block.text();
    const int wordEnd = position - block.position();
    // The position must end a word: at least one character before it, and whitespace or the
    // paragraph end after it.
    if (wordEnd <= 0 || wordEnd > text.size() || (wordEnd < text.size() && !text.at(wordEnd).isSpace()))
        return {};
    int start = wordEnd;
    while (start > 0 && !text.at(start - 1).isSpace()) --start;
    int end = wordEnd;
    while (end > start && kTrailingPunctuation.contains(text.at(end - 1))) --end;
    while (start < end && kLeadingPunctuation.contains(text.at(start))) ++start;
    const QString word = text.mid(start, end - start);

    QString link;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://"),
                                       QLatin1String("ftp://"), QLatin1String("mailto:")})
        if (word.size() > scheme.size() && word.startsWith(scheme, Qt::CaseInsensitive)) link = word;
    const QLatin1String web("www.");
    if (word.size() > web.size() && word.startsWith(web, Qt::CaseInsensitive))
        link = QStringLiteral("http://") + word;
    // Strict parsing turns away malformed addresses.
    if (link.isEmpty() || !QUrl(link, QUrl::StrictMode).isValid()) return {};
    // Offsets within the paragraph become document positions.
    return Address{block.position() + start, block.position() + end, link};
}

bool containsLink(const QTextDocument* document, int start, int end) {
    // Only the starting position's paragraph is walked. An address lies in one paragraph, and any
    // fragment overlapping [start, end) with an anchor counts.
    for (QTextBlock::iterator it = document->findBlock(start).begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() >= end || fragment.position() + fragment.length() <= start) continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isAnchor() || !format.anchorHref().isEmpty()) return true;
    }
    return false;
}

// Undo and redo of a link leave the caret where it is: the document would put it elsewhere.
class KeepCaret : public QAbstractUndoItem {
public:
    explicit KeepCaret(QTextEdit* view) : m_view(view) {}
    void undo() override { keep(); }
    void redo() override { keep(); }

private:
    // Called inside the step, before the view moves its caret; puts it back once it has.
    void keep() {
        // The QPointer reads null once the view is destroyed, and then nothing happens.
        if (!m_view) return;
        // The caret is read before the undo or redo has moved it.
        const QTextCursor kept = m_view->textCursor();
        const int anchor = kept.anchor();
        const int position = kept.position();
        // The connection lives in a shared pointer so the lambda can disconnect itself on its
        // first call, restoring the caret only once.
        auto moved = std::make_shared<QMetaObject::Connection>();
        *moved = QObject::connect(m_view, &QTextEdit::cursorPositionChanged, m_view,
                                  [view = m_view.data(), anchor, position, moved] {
                                      QObject::disconnect(*moved);
                                      // The last valid position is characterCount() - 1. Clamping
                                      // keeps setPosition inside a document that may have become
                                      // shorter.
                                      const int last = view->document()->characterCount() - 1;
                                      QTextCursor caret = view->textCursor();
                                      caret.setPosition(std::min(anchor, last));
                                      caret.setPosition(std::min(position, last), QTextCursor::KeepAnchor);
                                      view->setTextCursor(caret);
                                  });
        // Only the step's own move: not one of typing, nor any after it.
        auto typed = std::make_shared<QMetaObject::Connection>();
        *typed = QObject::connect(m_view->document(), &QTextDocument::contentsChange, m_view,
                                  [moved, typed](int, int removed, int added) {
                                      // A format-only change reports equal removed and added
                                      // counts, as the link's undo does. A length change means
                                      // typing, so the watch ends there.
                                      if (removed == added) return;
                                      QObject::disconnect(*moved);
                                      QObject::disconnect(*typed);
                                  });
        // After the current event-loop turn both connections go, so a later caret move is never
        // pulled back.
        QTimer::singleShot(0, m_view, [moved, typed] {
            QObject::disconnect(*moved);
            QObject::disconnect(*typed);
        });
    }

    QPointer<QTextEdit> m_view;
};

void linkAddressEndingAt(QTextEdit* view, int position) {
    QTextDocument* document = view->document();
    const std::optional<Address> address = addressEndingAt(document, position);
    // Nothing happens without an address, or when part of it is already a link.
    if (!address || containsLink(document, address->start, address->end)) return;
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(address->link);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(address->start);
    cursor.setPosition(address->end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(link);
    // Appended inside the edit block, KeepCaret joins the same undo step as the format change.
    document->appendUndoItem(new KeepCaret(view));
    cursor.endEditBlock();
    // Typing on at the caret right after the link is no link.
    if (!view->textCursor().hasSelection() && view->textCursor().position() == address->end) {
        QTextCharFormat typing = view->currentCharFormat();
        typing.setAnchor(false);
        typing.clearProperty(QTextFormat::AnchorHref);
        // Without this, the view's current format would carry the anchor on from the character
        // before.
        view->setCurrentCharFormat(typing);
    }
}

} // namespace

void typeKey(QTextEdit* view, const QKeyEvent& event, const std::function<void()>& handleKey) {
    QTextDocument* document = view->document();
    QList<int> insertedEnds;
    // Each insertion made while the view handles the key records its end: typing "a" at 5 records
    // 6. The list is captured by reference, so the connection is dropped before it goes out of
    // scope.
    const QMetaObject::Connection watch =
        QObject::connect(document, &QTextDocument::contentsChange, [&insertedEnds](int at, int, int added) {
            if (added > 0) insertedEnds.append(at + added);
        });
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete || event.matches(QKeySequence::Cut))
        deleteSmartly(view, handleKey);
    else
        handleKey();
    QObject::disconnect(watch);

    const QString typed = event.text();
    const QTextCursor caret = view->textCursor();
    const int position = caret.position();
    // Only a single-character key with no selection afterwards qualifies, and the caret must be at
    // an insertion end. A key that inserted nothing, or whose text the view moved away from, is
    // left as it is.
    if (typed.size() != 1 || caret.hasSelection() || !insertedEnds.contains(position)) return;
    const QChar key = typed.at(0);
    const QChar inserted = characterBefore(document, position);
    // Whitespace keys never reach the replacements below. After a space or Tab, position - 1 is
    // the end of the word just typed.
    if ((key == u' ' || key == u'\t' || key == u'\r' || key == u'\n') && linksOn(view)) {
        // A Return leaves the caret at the start of a new paragraph.
        if (inserted.isNull() || inserted.isSpace()) linkAddressEndingAt(view, position - 1);
        return;
    }
    // The character before the caret must be the key itself; anything an input method put there
    // instead is left.
    if (inserted != key) return;
    const QChar before = characterBefore(document, position - 1);
    if (key == u'"' || key == u'\'') {
        if (!quotesOn(view)) return;
        // After "(" or a space, a typed " becomes “; after "a" it becomes ”.
        const bool opening = before.isNull() || before.isSpace() || kOpeningContext.contains(before);
        const char16_t curly =
            key == u'"' ? (opening ? u'\u201C' : u'\u201D') : (opening ? u'\u2018' : u'\u2019');
        replace(view, position - 1, position, QString(QChar(curly)));
    } else if (key == u'-' && before == u'-' && replacementsOn(view)) {
        // The second hyphen replaces both hyphens, from position - 2, with one em dash.
        replace(view, position - 2, position, QStringLiteral("\u2014"));
    } else if (key == u')' && replacementsOn(view)) {
        const QTextBlock block = document->findBlock(position);
        // This is the paragraph's text up to the caret, ending with the typed ")". Typing "(TM)"
        // matches case-insensitively and replaces 4 characters with ™.
        const QString typedSoFar = block.text().left(position - block.position());
        for (const auto& [letters, symbol] : kSymbols)
            if (typedSoFar.endsWith(letters, Qt::CaseInsensitive)) {
                replace(view, position - int(letters.size()), position, symbol);
                return;
            }
    }
}

void insertSmartly(QTextEdit* view, const std::function<void()>& insert) {
    // With the switch off, insert runs alone with no edit block.
    if (!smartOn(view)) {
        insert();
        return;
    }
    QTextDocument* document = view->document();
    const QTextCursor selection = view->textCursor();
    const int start = selection.selectionStart();
    const int count = document->characterCount();
    // kept counts the characters outside the selection, so after the insert, end marks where the
    // new text stops. With count 21 and selection 5 to 8, kept is 18. Pasting "word" makes count
    // 22, so end = 5 + 22 - 18 = 9.
    const int kept = count - (selection.selectionEnd() - start);
    // Over a selection the count alone can't tell whether anything came in.
    const QString was = selection.hasSelection() ? document->toRawText() : QString();
    QTextCursor step(document);
    // The document-wide edit block joins the caller's insert and the spaces added here into one
    // undo step.
    step.beginEditBlock();
    insert();
    const bool inserted =
        document->characterCount() != count || (selection.hasSelection() && document->toRawText() != was);
    const int end = start + document->characterCount() - kept;
    const QChar first = characterAt(document, start);
    const QChar last = characterBefore(document, end);
    const QChar before = characterBefore(document, start);
    const QChar after = characterAt(document, end);
    const bool oneParagraph = document->findBlock(start) == document->findBlock(end);
    // Words pasted between words (not into one) keep a space on each side.
    if (inserted && end > start && oneParagraph && isWordCharacter(first) && isWordCharacter(last) &&
        !(isWordCharacter(before) && isWordCharacter(after))) {
        QTextCursor space(document);
        // The space after the text goes in first, so start still points at the right place for the
        // space before.
        if (isWordCharacter(after)) {
            space.setPosition(end);
            space.insertText(QStringLiteral(" "));
        }
        if (isWordCharacter(before)) {
            space.setPosition(start);
            space.insertText(QStringLiteral(" "));
        }
        QTextCursor caret = view->textCursor();
        // The caret lands after the inserted words, one further when a space went in before them.
        // With start 3, end 6 and a word before, it lands at 7.
        caret.setPosition(end + (isWordCharacter(before) ? 1 : 0));
        view->setTextCursor(caret);
    }
    step.endEditBlock();
}

void deleteSmartly(QTextEdit* view, const std::function<void()>& remove) {
    const QTextCursor selection = view->textCursor();
    // A plain Backspace or Delete without a selection is never adjusted.
    if (!smartOn(view) || !selection.hasSelection()) {
        remove();
        return;
    }
    QTextDocument* document = view->document();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    // Whole words: a word character at each end of the selection, none just outside it.
    const bool words =
        isWordCharacter(characterAt(document, start)) && isWordCharacter(characterBefore(document, end)) &&
        !isWordCharacter(characterBefore(document, start)) && !isWordCharacter(characterAt(document, end));
    const int count = document->characterCount();
    QTextCursor step(document);
    step.beginEditBlock();
    remove();
    // Adjustment happens only when exactly the selected characters were removed.
    if (words && document->characterCount() == count - (end - start)) {
        // After removal, start is where the words were, with before and after the characters that
        // now meet there.
        const QChar before = characterBefore(document, start);
        const QChar after = characterAt(document, start);
        QTextCursor space(document);
        // One space stays between the words around, none before punctuation or the paragraph's end.
        if (before == u' ' && (after == u' ' || after.isNull() || kTrailingPunctuation.contains(after))) {
            // Deleting "big" from "a big dog" leaves two spaces, and this removes one. In "the
            // end." deleting "end" leaves "the ." and the space goes.
            space.setPosition(start - 1);
            space.deleteChar();
        } else if (before.isNull() && after == u' ') {
            space.setPosition(start);
            space.deleteChar();
        }
    }
    step.endEditBlock();
}

void wordEnded(QTextEdit* view, int position) {
    if (!view || !linksOn(view)) return;
    // A position of -1 means the caret's position.
    linkAddressEndingAt(view, position < 0 ? view->textCursor().position() : position);
}

bool endsEditing(const QFocusEvent& event) {
    // Only mouse, Tab, Backtab and shortcut reasons count. A pop-up, window activation or any
    // other reason gives false.
    switch (event.reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    default:
        return false;
    }
}

} // namespace TextSubstitutions
