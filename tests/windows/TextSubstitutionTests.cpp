#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/ui/ModelWidgets.h"
#include "platform/UserDefaults.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/richtext/MemoleafViewController.h"
#include "windows/rows/CardTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <tuple>

namespace {

struct Link {
    int start;
    int end;
    QString href;
    bool operator==(const Link& other) const {
        return std::tie(start, end, href) == std::tie(other.start, other.end, other.href);
    }
};

std::ostream& operator<<(std::ostream& out, const Link& link) {
    return out << "[" << link.start << ", " << link.end << ") " << link.href.toStdString();
}

// The document's links, each run of one address as one range.
std::vector<Link> linksOf(const QTextDocument* document) {
    std::vector<Link> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href =
                fragment.charFormat().isAnchor() ? fragment.charFormat().anchorHref() : QString();
            if (href.isEmpty()) continue;
            if (!links.empty() && links.back().end == fragment.position() && links.back().href == href)
                links.back().end += fragment.length();
            else
                links.push_back({fragment.position(), fragment.position() + fragment.length(), href});
        }
    }
    return links;
}

// Types the characters one key each; Tab and a line end are the Tab and Return keys.
void type(QWidget* view, const QString& keys) {
    for (const QChar c : keys) {
        if (c == u'\t')
            QTest::keyClick(view, Qt::Key_Tab);
        else if (c == u'\n')
            QTest::keyClick(view, Qt::Key_Return);
        else
            QTest::keyClicks(view, QString(c));
    }
}

class TextSubstitutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandardUserDefaults(&defaults);
        PopulateDefaultPreferences();
        note->setAcceptRichText(true);
        for (QTextEdit* view : views()) {
            view->resize(400, 200);
            view->show();
        }
    }
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }

    std::vector<QTextEdit*> views() const { return {row.get(), note.get()}; }
    void setQuoteSubstitution(bool on) { setSwitch(kPreferenceKeyAutomaticQuoteSubstitutionEnabled, on); }
    void setSwitch(const QString& key, bool on) {
        defaults.setBoolForKey(on, key);
        for (QTextEdit* view : views()) ModelWidgets::UpdateTextViewPreferences(view);
    }
    static void typeInto(QTextEdit* view, const QString& keys) {
        view->clear();
        QApplication::setActiveWindow(view);
        view->setFocus();
        type(view, keys);
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<TCardTextView> row = std::make_unique<TCardTextView>();
    std::unique_ptr<TNoteTextView> note = std::make_unique<TNoteTextView>();
};

} // namespace

TEST_F(TextSubstitutionTest, TypedQuotesDashesAndAddressesInRowsAndNotes) {
    struct Case {
        const char* typed;
        const char* text;     // in a row, and in a note unless noteText says otherwise
        const char* noteText; // a note takes Tab and Return into its text; a row does not
        std::vector<Link> links;
    };
    const Case cases[] = {
        {"see www.example.com ", "see www.example.com ", nullptr, {{4, 19, "http://www.example.com"}}},
        {"(http://a.org/x). ", "(http://a.org/x). ", nullptr, {{1, 15, "http://a.org/x"}}},
        {"mailto:me@x.org, ", "mailto:me@x.org, ", nullptr, {{0, 15, "mailto:me@x.org"}}},
        {"https://x.io/a?b=1!\t",
         "https://x.io/a?b=1!",
         "https://x.io/a?b=1!\t",
         {{0, 18, "https://x.io/a?b=1"}}},
        {"ftp://files.net\n", "ftp://files.net", "ftp://files.net\n", {{0, 15, "ftp://files.net"}}},
        {"WWW.A.COM ", "WWW.A.COM ", nullptr, {{0, 9, "http://WWW.A.COM"}}},
        {"\"www.a.com\" ", "\u201Cwww.a.com\u201D ", nullptr, {{1, 10, "http://www.a.com"}}},
        {"www.example.com", "www.example.com", nullptr, {}}, // the word has not ended
        {"http:// www. mailto: ", "http:// www. mailto: ", nullptr, {}},
        {"wwwexample.com ", "wwwexample.com ", nullptr, {}},
        {"\"Hi,\" she said 'it's' -- ok",
         "\u201CHi,\u201D she said \u2018it\u2019s\u2019 \u2014 ok",
         nullptr,
         {}},
        {"(\"a\") [\"b\"]", "(\u201Ca\u201D) [\u201Cb\u201D]", nullptr, {}},
        {"\"'x'\"", "\u201C\u2018x\u2019\u201D", nullptr, {}},
        {"a--b---", "a\u2014b\u2014-", nullptr, {}},
        {"don't", "don\u2019t", nullptr, {}},
    };
    setQuoteSubstitution(true);
    setSwitch(kPreferenceKeyAutomaticTextReplacementEnabled, true);
    for (QTextEdit* view : views()) {
        const bool isNote = view == note.get();
        for (const Case& c : cases) {
            const QString typed = QString::fromUtf8(c.typed);
            typeInto(view, typed);
            const char* expected = isNote && c.noteText ? c.noteText : c.text;
            EXPECT_EQ(view->toPlainText(), QString::fromUtf8(expected))
                << (isNote ? "note: " : "row: ") << c.typed;
            EXPECT_EQ(linksOf(view->document()), c.links) << (isNote ? "note: " : "row: ") << c.typed;
            // The caret stays after what was typed.
            EXPECT_EQ(view->textCursor().position(), view->document()->characterCount() - 1) << c.typed;
        }
    }
}

TEST_F(TextSubstitutionTest, SwitchesOffChangeNothing) {
    // Quote substitution is off by default.
    const QString typed = QStringLiteral("\"a\" it's -- see www.a.com ");
    for (QTextEdit* view : views()) {
        ModelWidgets::UpdateTextViewPreferences(view);
        EXPECT_FALSE(view->property("automaticQuoteSubstitutionEnabled").toBool());
        typeInto(view, typed);
        EXPECT_EQ(view->toPlainText(), typed);
        EXPECT_EQ(linksOf(view->document()).size(), 1u);

        view->setProperty("automaticLinkDetectionEnabled", false);
        typeInto(view, typed);
        EXPECT_EQ(view->toPlainText(), typed);
        EXPECT_TRUE(linksOf(view->document()).empty());
    }
    // A plain-text note holds no links; its quotes still turn.
    setQuoteSubstitution(true);
    note->setAcceptRichText(false);
    typeInto(note.get(), QStringLiteral("\"www.a.com\" "));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("\u201Cwww.a.com\u201D "));
    EXPECT_TRUE(linksOf(note->document()).empty());
    // A view that can't be edited changes nothing.
    for (QTextEdit* view : views()) {
        typeInto(view, QStringLiteral("x "));
        view->setReadOnly(true);
        ModelWidgets::UpdateTextViewPreferences(view);
        type(view, QStringLiteral("\"www.a.com "));
        EXPECT_EQ(view->toPlainText(), QStringLiteral("x "));
    }
}

TEST_F(TextSubstitutionTest, PastedTextIsNotChanged) {
    setQuoteSubstitution(true);
    const QString pasted = QStringLiteral("\"a\" -- www.a.com ");
    QMimeData data;
    data.setText(pasted);
    typeInto(row.get(), {});
    row->readSelectionFromPasteboard(data);
    typeInto(note.get(), {});
    note->pasteFromMimeData(&data);
    for (QTextEdit* view : views()) {
        EXPECT_EQ(view->toPlainText(), pasted);
        EXPECT_TRUE(linksOf(view->document()).empty());
    }
}

TEST_F(TextSubstitutionTest, LeavingTheTextEndsTheWordButAMenuOrAnotherWindowDoesNot) {
    QWidget window;
    auto* text = new TNoteTextView(&window);
    text->setAcceptRichText(true);
    ModelWidgets::UpdateTextViewPreferences(text);
    auto* other = new QTextEdit(&window);
    other->move(0, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    text->setFocus();
    type(text, QStringLiteral("www.a.com"));
    QFocusEvent borrowed(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(text, &borrowed);
    EXPECT_TRUE(linksOf(text->document()).empty());
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(linksOf(text->document()), (std::vector<Link>{{0, 9, "http://www.a.com"}}));
    // Typing on after the link is no link.
    text->setFocus();
    type(text, QStringLiteral("x"));
    EXPECT_EQ(linksOf(text->document()), (std::vector<Link>{{0, 9, "http://www.a.com"}}));
}

TEST_F(TextSubstitutionTest, UndoInANoteTakesBackTheSubstitutionAlone) {
    setQuoteSubstitution(true);
    setSwitch(kPreferenceKeyAutomaticTextReplacementEnabled, true);
    struct Case {
        const char* typed;
        const char* afterUndo;
        bool linked;
    };
    const Case cases[] = {
        {"say \"", "say \"", false},
        {"say it'", "say it'", false},
        {"a--", "a--", false},
        {"see www.a.com ", "see www.a.com ", true},
    };
    for (const Case& c : cases) {
        typeInto(note.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(linksOf(note->document()).size(), c.linked ? 1u : 0u) << c.typed;
        const QString substituted = note->toPlainText();
        QTest::keyClick(note.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(note->toPlainText(), QString::fromUtf8(c.afterUndo)) << c.typed;
        EXPECT_TRUE(linksOf(note->document()).empty()) << c.typed;
        note->redo();
        EXPECT_EQ(note->toPlainText(), substituted) << c.typed;
        EXPECT_EQ(linksOf(note->document()).size(), c.linked ? 1u : 0u) << c.typed;
    }
}

// Quotes follow the quote switch; dashes and symbols the text-replacement switch, each taken back alone
// by one undo in a note.
TEST_F(TextSubstitutionTest, QuotesAndReplacementsFollowTheirOwnSwitches) {
    const QString typed = QStringLiteral("'a' -- (c) (tm) (R) (a)");
    const struct {
        bool quotes;
        bool replacements;
        const char* text;
    } cases[] = {{true, false, "\u2018a\u2019 -- (c) (tm) (R) (a)"},
                 {false, true, "'a' \u2014 \u00A9 \u2122 \u00AE (a)"},
                 {true, true, "\u2018a\u2019 \u2014 \u00A9 \u2122 \u00AE (a)"}};
    for (const auto& c : cases) {
        setQuoteSubstitution(c.quotes);
        setSwitch(kPreferenceKeyAutomaticTextReplacementEnabled, c.replacements);
        for (QTextEdit* view : views()) {
            typeInto(view, typed);
            EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.text)) << c.quotes << c.replacements;
        }
    }
    typeInto(note.get(), QStringLiteral("(c)"));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("\u00A9"));
    note->undo();
    EXPECT_EQ(note->toPlainText(), QStringLiteral("(c)"));
}

// With smart insert and delete on, words pasted beside words keep a space between them, and deleting
// whole words leaves no doubled space; one undo takes each back. Off, the text is as Qt makes it.
TEST_F(TextSubstitutionTest, SmartInsertAndDeleteKeepTheSpacesAroundWords) {
    const struct {
        bool smart;
        const char* text;
        int selectFrom;
        int selectTo;
        const char* action; // "paste" (of "big"), "paste nothing", "backspace", "delete" or "cut"
        const char* result;
    } cases[] = {
        {true, "hello world", 6, 6, "paste", "hello big world"},
        {true, "hello world", 11, 11, "paste", "hello world big"},
        {true, "hello world", 0, 0, "paste", "big hello world"},
        {true, "hello world", 3, 3, "paste", "helbiglo world"}, // into a word
        {true, "hello world", 0, 5, "paste", "big world"},      // over a word
        {false, "hello world", 6, 6, "paste", "hello bigworld"},
        {true, "hello world", 6, 9, "paste nothing", "hello world"}, // an empty clipboard
        {true, "the big house", 4, 7, "backspace", "the house"},
        {true, "the big house.", 8, 13, "delete", "the big."},
        {true, "the big house", 0, 3, "cut", "big house"},
        {true, "the bigger house", 4, 7, "backspace", "the ger house"}, // part of a word
        {false, "the big house", 4, 7, "backspace", "the  house"},
    };
    QApplication::clipboard()->setText(QStringLiteral("big"));
    for (const auto& c : cases) {
        setSwitch(kPreferenceKeySmartInsertDeleteEnabled, c.smart);
        for (QTextEdit* view : views()) {
            const bool isNote = view == note.get();
            typeInto(view, QString::fromUtf8(c.text));
            view->document()->clearUndoRedoStacks();
            QTextCursor selection = view->textCursor();
            selection.setPosition(c.selectFrom);
            selection.setPosition(c.selectTo, QTextCursor::KeepAnchor);
            view->setTextCursor(selection);
            const QString action = QString::fromLatin1(c.action);
            if (action == "paste nothing") {
                QApplication::clipboard()->clear();
                QMetaObject::invokeMethod(view, "paste");
                QApplication::clipboard()->setText(QStringLiteral("big"));
            } else if (action == "paste" || action == "cut") {
                QMetaObject::invokeMethod(view, c.action);
            } else
                QTest::keyClick(view, action == "delete" ? Qt::Key_Delete : Qt::Key_Backspace);
            EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.result))
                << (isNote ? "note: " : "row: ") << c.text << " " << c.action << " " << c.selectFrom;
            view->undo();
            EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.text))
                << (isNote ? "note: " : "row: ") << c.text << " " << c.action << " undone";
        }
    }
}

// The caret is drawn in the chosen colour, not the text's.
TEST_F(TextSubstitutionTest, TheCaretTakesTheChosenColour) {
    UserDefaultsUtilities::setColorForKey(defaults, Qt::red, kPreferenceKeyInsertionPointColor);
    for (QTextEdit* view : views()) {
        ModelWidgets::UpdateTextViewPreferences(view);
        typeInto(view, QStringLiteral("ab"));
        ASSERT_TRUE(view->hasFocus());
        const QPoint caret = view->cursorRect().center();
        const QImage drawn = view->viewport()->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(caret), QColor(Qt::red)) << (view == note.get() ? "note" : "row");
    }
}
