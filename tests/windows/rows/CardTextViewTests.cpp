/*
 * Checks how TCardTextView, the editor inside a row, turns keys, focus changes and pastes into
 * outline work and text. Each test drives the view with simulated keys, focus moves or pasteboard
 * contents, then reads back the commands the keyboard delegate logged, the plain text and the
 * character formats. The fixture puts the view and a second line edit in one shown, active window
 * and points the standard user defaults at a file in a temporary folder. It also makes a
 * RecordingRow the view's delegate, so a test can play a neighbouring row that takes or refuses
 * the caret.
 */
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/UserDefaults.h"
#include "platform/text/AttributedString.h"
#include "utilities/PasteboardUtilities.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/ItemViewKeyboardProtocol.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// A row controller that records the commands its text view sends.
class RecordingRow : public TItemViewKeyboardProtocol {
public:
    // No card item comes from this delegate, so these tests reach only the view's keyboard command
    // path.
    TCardItem* cardItem() const override { return nullptr; }
    void indentRow(QObject*) override { calls << "indentRow"; }
    void insertRow(QObject*) override { calls << "insertRow"; }
    void insertRowInside(QObject*) override { calls << "insertRowInside"; }
    void insertRowOutside(QObject*) override { calls << "insertRowOutside"; }
    void deleteRow(QObject*) override { calls << "deleteRow"; }
    // Arrow requests answer whether the row took the key; the shared record helper decides that
    // from takesArrows.
    bool moveInsertionUp(QObject*) override { return record("moveInsertionUp"); }
    bool moveInsertionDown(QObject*) override { return record("moveInsertionDown"); }
    bool moveInsertionRight(QObject*) override { return record("moveInsertionRight"); }
    bool moveInsertionLeft(QObject*) override { return record("moveInsertionLeft"); }

    QStringList calls;
    // Per test: false refuses every arrow request, so the text view has to move its own caret.
    bool takesArrows = false;
    QWidget* caretGoesTo = nullptr; // the row an arrow taken moves the caret to; none at the edge

private:
    // Logs the call and moves the focus to caretGoesTo only when the arrow is taken and a target
    // is set. With takesArrows true and caretGoesTo null the key counts as taken but the focus
    // stays in this view, as at the outline's edge.
    bool record(const QString& call) {
        calls << call;
        if (takesArrows && caretGoesTo) caretGoesTo->setFocus();
        return takesArrows;
    }
};

class CardTextViewTest : public ::testing::Test {
protected:
    // The defaults go in first, so preference reads during a test, such as the
    // paste-and-match-style flag, use the temporary file. The window is shown and made active so
    // that setFocus gives the view real keyboard focus, which the arrow test depends on.
    void SetUp() override {
        UserDefaults::setStandardUserDefaults(&defaults);
        text = new TCardTextView(&window);
        other = new QLineEdit(&window);
        // Both widgets start at the window's origin; moving the line edit down keeps it from
        // covering the text view.
        other->move(0, 120);
        text->setKeyboardDelegate(&row);
        window.show();
        QApplication::setActiveWindow(&window);
        text->setFocus();
    }
    void TearDown() override {
        // Clearing the clipboard keeps one test's paste data out of the next; the defaults pointer
        // is dropped because the fixture's defaults object dies with the fixture.
        QGuiApplication::clipboard()->clear();
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // The row's text in its own style, the caret at the end.
    void setRowText(const QString& plain) {
        // The format is set after clear, so the inserted text and any later typing carry rowStyle.
        text->clear();
        text->setCurrentCharFormat(rowStyle());
        text->insertPlainText(plain);
    }
    // 21 pt blue differs from the 9 pt red of the pasted samples, so a test can tell which style a
    // character took.
    static QTextCharFormat rowStyle() {
        QTextCharFormat format;
        format.setFontPointSize(21);
        format.setForeground(QColor(Qt::blue));
        return format;
    }
    // QTextCursor::charFormat reports the character before the cursor, hence position + 1:
    // formatAt(0) puts the cursor at 1 and reads the first character.
    QTextCharFormat formatAt(int position) const {
        QTextCursor cursor(text->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    QTemporaryDir folder;
    // The folder is declared first, so it exists before the defaults file path is taken from it.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    QWidget window;
    TCardTextView* text = nullptr;
    QLineEdit* other = nullptr;
    RecordingRow row;
};

} // namespace

// Each case starts from fresh text with the caret at the end, clears the log and presses one key.
// Return, Shift+Return and keypad Enter ask for a new row and leave the text alone. Ctrl+Return
// and Ctrl+Tab do nothing at all. Backspace deletes the row only when the row is empty; on "ab" it
// just removes the "b".
TEST_F(CardTextViewTest, EditingKeysBecomeOutlineCommands) {
    struct Case {
        const char* text;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call; // "" for none
        const char* after;
    };
    const Case cases[] = {
        {"ab", Qt::Key_Return, {}, "insertRow", "ab"},
        {"ab", Qt::Key_Enter, Qt::KeypadModifier, "insertRow", "ab"},
        {"ab", Qt::Key_Return, Qt::ShiftModifier, "insertRow", "ab"},
        {"ab", Qt::Key_Return, Qt::ControlModifier, "", "ab"}, // never a line break
        {"ab", Qt::Key_Tab, {}, "indentRow", "ab"},
        {"ab", Qt::Key_Tab, Qt::ControlModifier, "", "ab"}, // never a tab character
        {"", Qt::Key_Backspace, {}, "deleteRow", ""},
        {"ab", Qt::Key_Backspace, {}, "", "a"},
        {"ab", Qt::Key_A, {}, "", "aba"},
    };
    for (const Case& c : cases) {
        setRowText(QString::fromUtf8(c.text));
        row.calls.clear();
        QTest::keyClick(text, c.key, c.modifiers);
        // An empty call string means no command is expected; *c.call is false only for "".
        const QStringList expected = *c.call ? QStringList{c.call} : QStringList{};
        EXPECT_EQ(row.calls, expected) << c.text << " key " << c.key;
        EXPECT_EQ(text->toPlainText(), QString::fromUtf8(c.after)) << c.text << " key " << c.key;
    }
}

TEST_F(CardTextViewTest, PlainArrowKeysOfferTheCaretToTheNeighbouringRows) {
    setRowText("one\ntwo");
    // After setRowText the caret is at the end: position 7 for "one\ntwo".
    const int end = text->textCursor().position();
    row.takesArrows = true;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) QTest::keyClick(text, key);
    EXPECT_EQ(row.calls, (QStringList{"moveInsertionUp", "moveInsertionDown", "moveInsertionLeft",
                                      "moveInsertionRight"}));
    // All four keys were taken by the rows, so the caret is still at 7.
    EXPECT_EQ(text->textCursor().position(), end); // the rows took the keys

    // Refused: the text view moves its caret itself.
    row.takesArrows = false;
    row.calls.clear();
    QTest::keyClick(text, Qt::Key_Left);
    EXPECT_EQ(row.calls, QStringList{"moveInsertionLeft"});
    // Refused, the Left key moves the view's own caret from 7 to 6.
    EXPECT_EQ(text->textCursor().position(), end - 1);

    // With Shift the selection grows as usual and no row is asked.
    row.calls.clear();
    QTest::keyClick(text, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(row.calls.isEmpty());
    EXPECT_TRUE(text->textCursor().hasSelection());

    // Without the focus the rows are not asked either.
    other->setFocus();
    // takesArrows is true, so any request would be taken; an empty log therefore shows the view
    // did not ask while unfocused.
    row.takesArrows = true;
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_TRUE(row.calls.isEmpty());
}

// A word ends where the caret leaves the row for another: an address there becomes a link; a caret
// that stays in the row ends no word.
TEST_F(CardTextViewTest, AnArrowToAnotherRowEndsTheWord) {
    // Link detection is switched on through a dynamic property before any text goes in.
    text->setProperty("automaticLinkDetectionEnabled", true);
    const auto linkAt = [this](int position) { return formatAt(position).anchorHref(); };
    setRowText("www.a.com");
    row.takesArrows = false;
    // The refused Right arrow at the end of the text leaves the caret in the row, so no word ends
    // and no link appears.
    QTest::keyClick(text, Qt::Key_Right);
    EXPECT_TRUE(linkAt(0).isEmpty());
    // At the outline's edge the arrow is taken but the caret stays: the word goes on.
    row.takesArrows = true;
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_TRUE(linkAt(0).isEmpty());
    row.caretGoesTo = other;
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_EQ(row.calls.last(), QStringLiteral("moveInsertionDown"));
    EXPECT_EQ(linkAt(0), QStringLiteral("http://www.a.com"));
    EXPECT_EQ(linkAt(8), QStringLiteral("http://www.a.com"));
}

TEST_F(CardTextViewTest, LeavingTheRowDropsItsSelection) {
    setRowText("hello");
    text->selectAll();
    // A menu only borrows the focus.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    // A focus-out for a popup, as a context menu sends, must keep the selection.
    QApplication::sendEvent(text, &popup);
    EXPECT_TRUE(text->textCursor().hasSelection());

    // A real focus move clears the selection and puts the caret back at 0.
    other->setFocus();
    EXPECT_FALSE(text->hasFocus());
    EXPECT_FALSE(text->textCursor().hasSelection());
    EXPECT_EQ(text->textCursor().position(), 0);
}

TEST_F(CardTextViewTest, RichPastesLoseTheirBackgroundAndTakeTheRowStyleWhenAsked) {
    // Both sources carry the same look: a yellow background, 9 pt and red text. The RTF one sets
    // colour components in the 0 to 1 range.
    auto html = [] {
        auto data = std::make_unique<QMimeData>();
        data->setHtml("<span style=\"background-color:#ffff00; font-size:9pt; color:#ff0000\">Pasted</span>");
        data->setText("Pasted");
        return data;
    };
    auto rtf = [] {
        auto data = std::make_unique<QMimeData>();
        TextAttributes attributes;
        attributes.backgroundColor = ATSURGBAlphaColor{1, 1, 0, 1};
        attributes.foregroundColor = ATSURGBAlphaColor{1, 0, 0, 1};
        attributes.font.pointSize = 9;
        PasteboardCommonTypes::setAttributedStringType(*data, AttributedString("Pasted", attributes));
        PasteboardCommonTypes::setStringType(*data, "Pasted");
        return data;
    };
    // Every combination of the match-style preference and the two pasted formats is tried, four
    // pastes in all.
    for (bool matchStyle : {true, false}) {
        for (const auto& [kind, make] :
             {std::pair{"html", std::function(html)}, std::pair{"rtf", std::function(rtf)}}) {
            defaults.setBoolForKey(matchStyle, kPreferenceKeyAlwaysPasteAndMatchStyle);
            setRowText("Row");
            // make() builds fresh data each time, because the pasteboard takes ownership of the
            // unique_ptr.
            PasteboardUtilities::setGeneralPasteboard(make());
            text->paste();
            ASSERT_EQ(text->toPlainText(), "RowPasted") << kind << matchStyle;
            // Positions 3 to 8 are the six characters of "Pasted" after "Row".
            for (int i = 3; i < 9; ++i) {
                const QTextCharFormat format = formatAt(i);
                EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush)) << kind << matchStyle << i;
                // With match style the pasted text takes the row's 21 pt blue; without it, it
                // keeps its own 9 pt red. The background is dropped either way.
                EXPECT_EQ(format.fontPointSize(), matchStyle ? 21 : 9) << kind << matchStyle << i;
                EXPECT_EQ(format.foreground().color(), matchStyle ? QColor(Qt::blue) : QColor(Qt::red))
                    << kind << matchStyle << i;
            }
            // The typing format left after the paste must not carry the background on to later
            // typing.
            EXPECT_FALSE(text->currentCharFormat().hasProperty(QTextFormat::BackgroundBrush));
            // The HTML must not bring in a paragraph break: the row stays a single block.
            EXPECT_EQ(text->document()->blockCount(), 1);
            // The paste is one undo step.
            text->undo();
            // One undo removes the whole paste, styling included, back to "Row".
            EXPECT_EQ(text->toPlainText(), "Row") << kind << matchStyle;
        }
    }
}

// A plain-text paste takes the typing format unchanged, yellow background included, even with
// match style on. Stripping the background applies only to rich pastes.
TEST_F(CardTextViewTest, PlainPastesAreNotAltered) {
    defaults.setBoolForKey(true, kPreferenceKeyAlwaysPasteAndMatchStyle);
    text->clear();
    QTextCharFormat marked = rowStyle();
    marked.setBackground(QColor(Qt::yellow));
    text->setCurrentCharFormat(marked);
    QGuiApplication::clipboard()->setText("plain");
    text->paste();
    EXPECT_EQ(text->toPlainText(), "plain");
    // Position 2 is the "a" of "plain".
    EXPECT_EQ(formatAt(2).background().color(), QColor(Qt::yellow));
}

TEST_F(CardTextViewTest, FilesAndProgramLinksArriveAsLinkedNames) {
    setRowText("See ");
    const QUrl file = QUrl::fromLocalFile("/home/someone/Reports/Summary.pdf");
    // A file URL is inserted as its last path component, "Summary.pdf", linked to the file's URL;
    // the call reports true.
    EXPECT_TRUE(text->readSelectionFromPasteboard(*PasteboardItemCommonTypes::itemWithFileURL(file)));
    text->insertPlainText(" and ");
    EXPECT_EQ(text->toPlainText(), "See Summary.pdf and ");
    // "See " takes positions 0 to 3, so the name runs from 4 to 14; position 16 is the "a" of "
    // and ".
    EXPECT_EQ(formatAt(4).anchorHref(), file.toString());
    EXPECT_EQ(formatAt(14).anchorHref(), file.toString());
    EXPECT_FALSE(formatAt(16).isAnchor());      // typing after the link is no link
    // The linked name takes the row's 21 pt typing style, not a style of its own.
    EXPECT_EQ(formatAt(4).fontPointSize(), 21); // in the typing style

    // A folder gives its own name; pasted from the clipboard alike.
    PasteboardUtilities::setGeneralPasteboard(
        PasteboardItemCommonTypes::itemWithFileURL(QUrl::fromLocalFile("/home/someone/Reports/")));
    // A folder URL with a trailing slash still gives its own name, "Reports".
    text->paste();
    EXPECT_EQ(text->toPlainText(), "See Summary.pdf and Reports");

    // A program link arrives as a link name stored under NSPasteboardTypeLinkName plus the URL as
    // the plain string. The name becomes the text and the URL its anchor.
    const QString link = URISchemeProtocol() + "goto?item=0F3C2D1E";
    auto data = std::make_unique<QMimeData>();
    PasteboardUtilities::setDataForType(*data, "Shopping", NSPasteboardTypeLinkName);
    PasteboardCommonTypes::setStringType(*data, link);
    // Clears the row so the inserted name starts at position 0.
    setRowText("");
    EXPECT_TRUE(text->readSelectionFromPasteboard(*data));
    EXPECT_EQ(text->toPlainText(), "Shopping");
    EXPECT_EQ(formatAt(0).anchorHref(), link);
}
