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

const QString kOpeningContext = QStringLiteral("([{<\u201C\u2018");
const QString kLeadingPunctuation = QStringLiteral("([<\"'\u201C\u2018");
const QString kTrailingPunctuation = QStringLiteral(".,;:!?)]>\"'\u201D\u2019");

bool quotesOn(const QTextEdit* view) {
    return !view->isReadOnly() && view->property("automaticQuoteSubstitutionEnabled").toBool();
}

bool linksOn(const QTextEdit* view) {
    return !view->isReadOnly() && view->acceptRichText() &&
           view->property("automaticLinkDetectionEnabled").toBool();
}

// The character before the position in its paragraph; null at the paragraph's start.
QChar characterBefore(const QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    const int offset = position - block.position();
    return offset > 0 ? block.text().at(offset - 1) : QChar();
}

// Replaces the typed characters in their own format, as one edit of its own.
void replace(QTextEdit* view, int from, int to, const QString& text) {
    QTextCursor cursor(view->document());
    cursor.setPosition(to);
    const QTextCharFormat typed = cursor.charFormat();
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
    if (link.isEmpty() || !QUrl(link, QUrl::StrictMode).isValid()) return {};
    return Address{block.position() + start, block.position() + end, link};
}

bool containsLink(const QTextDocument* document, int start, int end) {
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
        if (!m_view) return;
        const QTextCursor kept = m_view->textCursor();
        const int anchor = kept.anchor();
        const int position = kept.position();
        auto moved = std::make_shared<QMetaObject::Connection>();
        *moved = QObject::connect(m_view, &QTextEdit::cursorPositionChanged, m_view,
                                  [view = m_view.data(), anchor, position, moved] {
                                      QObject::disconnect(*moved);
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
                                      if (removed == added) return;
                                      QObject::disconnect(*moved);
                                      QObject::disconnect(*typed);
                                  });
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
    if (!address || containsLink(document, address->start, address->end)) return;
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(address->link);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(address->start);
    cursor.setPosition(address->end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(link);
    document->appendUndoItem(new KeepCaret(view));
    cursor.endEditBlock();
    // Typing on at the caret right after the link is no link.
    if (!view->textCursor().hasSelection() && view->textCursor().position() == address->end) {
        QTextCharFormat typing = view->currentCharFormat();
        typing.setAnchor(false);
        typing.clearProperty(QTextFormat::AnchorHref);
        view->setCurrentCharFormat(typing);
    }
}

} // namespace

void typeKey(QTextEdit* view, const QKeyEvent& event, const std::function<void()>& handleKey) {
    QTextDocument* document = view->document();
    QList<int> insertedEnds;
    const QMetaObject::Connection watch =
        QObject::connect(document, &QTextDocument::contentsChange, [&insertedEnds](int at, int, int added) {
            if (added > 0) insertedEnds.append(at + added);
        });
    handleKey();
    QObject::disconnect(watch);

    const QString typed = event.text();
    const QTextCursor caret = view->textCursor();
    const int position = caret.position();
    if (typed.size() != 1 || caret.hasSelection() || !insertedEnds.contains(position)) return;
    const QChar key = typed.at(0);
    const QChar inserted = characterBefore(document, position);
    if ((key == u' ' || key == u'\t' || key == u'\r' || key == u'\n') && linksOn(view)) {
        // A Return leaves the caret at the start of a new paragraph.
        if (inserted.isNull() || inserted.isSpace()) linkAddressEndingAt(view, position - 1);
        return;
    }
    if (!quotesOn(view) || inserted != key) return;
    const QChar before = characterBefore(document, position - 1);
    if (key == u'"' || key == u'\'') {
        const bool opening = before.isNull() || before.isSpace() || kOpeningContext.contains(before);
        const char16_t curly =
            key == u'"' ? (opening ? u'\u201C' : u'\u201D') : (opening ? u'\u2018' : u'\u2019');
        replace(view, position - 1, position, QString(QChar(curly)));
    } else if (key == u'-' && before == u'-') {
        replace(view, position - 2, position, QStringLiteral("\u2014"));
    }
}

void wordEnded(QTextEdit* view, int position) {
    if (!view || !linksOn(view)) return;
    linkAddressEndingAt(view, position < 0 ? view->textCursor().position() : position);
}

bool endsEditing(const QFocusEvent& event) {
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
