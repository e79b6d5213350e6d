/*
 * Tests that drive a TMemoleafViewController built on one TMemoleaf card through its editor, style
 * bar, menu validation and commands, and check what reaches the card's stored text and what the
 * editor shows. The fixture points the user defaults at a temporary directory, loads preferences
 * and themes, installs a recording workspace and registers the controller maker, then creates a
 * rich-text note with a light colour. Each test calls make() to build the controller; TearDown
 * deletes it and undoes the global registrations. editorText() reads the editor's document back as
 * an AttributedString, so a test can compare what is shown with what the card stores. The
 * spell-check tests poll spellMarks() because the dictionary is read on a worker thread.
 */
#include "model/Card.h"
#include "model/Globals.h"
#include "model/Memoleaf.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/Sheet.h"
#include "model/SheetManager.h"
#include "model/Themes.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/text/RTFCodec.h"
#include "platform/text/TextDocumentConverter.h"
#include "toolkit/ScreenProvider.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/richtext/MemoleafViewController.h"
#include "windows/richtext/TextSpellChecker.h"
#include "windows/richtext/TextStylePanelController.h"
#include "windows/rows/LinkURL.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds attributes with only a font set, from the family, size and bold flag, the fourth font
// field left false; every other attribute keeps its default.
TextAttributes fontAttributes(const QString& family, double size, bool bold = false) {
    TextAttributes a;
    a.font = TextFont{family, size, bold, false};
    return a;
}

// Takes the first installed family, so the tests need no particular font.
QString anyFamily() {
    return QFontDatabase::families().value(0);
}

// Start and length of each word marked as misspelt.
QList<QPair<int, int>> spellMarks(const QTextBlock& block) {
    // Gathers the ranges drawn with the spell-check underline from the block's layout formats;
    // other format ranges are ignored.
    QList<QPair<int, int>> marks;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            marks.append({range.start, range.length});
    }
    // Sorting orders by start, then length, so comparisons with expected lists don't depend on the
    // order in which the layout holds its formats.
    std::sort(marks.begin(), marks.end());
    return marks;
}

// Fixture shared by every TEST_F here; members are built in declaration order and destroyed in
// reverse.
class MemoleafViewTest : public ::testing::Test {
protected:
    // Defaults are installed before PopulateDefaultPreferences so the preferences are written into
    // this test's own defaults file, not a shared one.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        PopulateDefaultPreferences();
        LoadStandardThemes(TCardTheme::StaticClass());
        Workspace::setShared(&workspace);
        TMemoleafViewController::registerForMemoleafCards();
        // adopt takes over the reference Create returns, so the Ref releases the note when the
        // fixture goes.
        note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
        note->SetColor(QColor(250, 240, 150));
        note->SetRichText(true);
    }
    // Undoes SetUp's global state so no shared pointer outlives the fixture members it points at;
    // deleting a null viewController does nothing.
    void TearDown() override {
        delete viewController;
        // Advances the manual scheduler one step, so work posted while the controller went runs
        // while the sheet manager and defaults are still in place.
        scheduler.scheduler.advance(1);
        TSheetManager::SharedManager()->Close();
        TSheetManager::SharedManager()->UnregisterAllSheets();
        CardViewControllers::unregisterMaker(TMemoleaf::StaticClass());
        LinkURL::setOwnLinkHandler({});
        Workspace::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // The controller is kept in viewController so TearDown deletes it; a test that builds a second
    // one must delete the first and, if it doesn't call make() right away, set the pointer to
    // null.
    TMemoleafViewController* make() {
        viewController = new TMemoleafViewController(note.get());
        // Gives the view a fixed size so layout and cursor geometry have real values.
        viewController->view()->resize(500, 300);
        return viewController;
    }
    AttributedString editorText() {
        // Converts the editor's own document, not the card's text, so tests see exactly what is
        // shown.
        return TextDocumentConverter::fromDocument(*viewController->editor()->document());
    }
    // Puts the anchor at start and the position at end; start equal to end leaves a caret with no
    // selection.
    void select(int start, int end) {
        QTextCursor cursor = viewController->editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the moved cursor only takes effect once it is set back
        // on the editor.
        viewController->editor()->setTextCursor(cursor);
    }

    // Declared first so it exists when defaults takes a path inside it, and is destroyed after
    // everything that writes there.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler scheduler;
    ScopedScriptedAlertPresenter alerts;
    FixedScreenProvider screens{QRect(0, 0, 1440, 900)};
    Diagnostics::Capture capture;
    RecordingWorkspace workspace;
    Ref<TMemoleaf> note;
    // Owned by the fixture through make() and deleted in TearDown.
    TMemoleafViewController* viewController = nullptr;
};

TEST_F(MemoleafViewTest, TypingReachesTheCardFileWithTheSameRuns) {
    // The sheet lives in the temporary directory, so saving and rereading touch no real files.
    const QString sheetPath = dir.filePath(QStringLiteral("Test.qxsheet"));
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(nullptr);
    TSheet* sheet = manager->RegisterSheet(sheetPath);
    manager->Open(sheet);
    note->SetText(AttributedString(QStringLiteral("Start"), fontAttributes(anyFamily(), 13)));
    sheet->AddCard(note.get());
    ASSERT_TRUE(sheet->Save());
    make();
    // Building the view must not mark the card, or a sheet would count as edited just by being
    // opened.
    ASSERT_FALSE(note->IsModified()); // showing the text changes nothing

    TNoteTextView* editor = viewController->editor();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" here"));
    EXPECT_TRUE(note->IsModified());
    EXPECT_EQ(note->GetPlainText(), QStringLiteral("Start here"));
    // Selects "Start", the first five characters; style segment 0 toggles bold on the selection.
    select(0, 5);
    viewController->stylePanelController()->modifyTextStyle(0);
    EXPECT_TRUE(note->GetText().attributesAt(0).font.bold);
    // Index 6 is the "h" of "here", outside the bolded range.
    EXPECT_FALSE(note->GetText().attributesAt(6).font.bold);
    const AttributedString shown = note->GetText();

    ASSERT_TRUE(sheet->Save());
    EXPECT_FALSE(note->IsModified());
    AutoreleasePool pool;
    // Reads the saved file back as a second sheet, so the runs compared below come from disk
    // rather than the in-memory note.
    TSheet* reread = TSheet::SheetFromPath(sheetPath);
    ASSERT_NE(reread, nullptr);
    reread->LoadCards();
    auto* stored = dynamic_cast<TMemoleaf*>(reread->FindCardWithUUID(note->GetUUID()));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetText().string(), shown.string());
    ASSERT_EQ(stored->GetText().runs().size(), shown.runs().size());
    // Run starts and bold flags are compared pairwise, so a change in how runs are split between
    // editor and file shows up here.
    for (qsizetype i = 0; i < shown.runs().size(); ++i) {
        EXPECT_EQ(stored->GetText().runs()[i].start, shown.runs()[i].start);
        EXPECT_EQ(stored->GetText().runs()[i].attributes.font.bold, shown.runs()[i].attributes.font.bold);
    }
}

TEST_F(MemoleafViewTest, EachEditMarksTheCardOnceAndShowingMarksNothing) {
    note->SetText(AttributedString(QStringLiteral("abc")));
    // Clears the flag set by SetText so the check below measures only what showing and typing do.
    note->SetModified(false);
    make();
    EXPECT_FALSE(note->IsModified());
    int stores = 0;
    // Counts textChanged signals: one key press must produce one change, not a second one from
    // writing the text back to the card.
    QObject::connect(viewController->editor(), &QTextEdit::textChanged, [&stores] { ++stores; });
    viewController->editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(viewController->editor(), Qt::Key_D);
    EXPECT_EQ(stores, 1);
    EXPECT_TRUE(note->IsModified());
    EXPECT_EQ(note->GetPlainText(), QStringLiteral("abcd"));
    // Undo must also reach the card, not just the editor.
    QTest::keyClick(viewController->editor(), Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(note->GetPlainText(), QStringLiteral("abc"));
}

TEST_F(MemoleafViewTest, PasteRule) {
    // The pasted text carries a font size, foreground and background colours and centred
    // alignment, each of which the paste rule treats differently.
    AttributedString pasted;
    TextAttributes red = fontAttributes(anyFamily(), 20);
    red.foregroundColor = ATSURGBAlphaColor{1, 0, 0, 1};
    red.backgroundColor = ATSURGBAlphaColor{1, 1, 0, 1};
    red.paragraphStyle.alignment = TextAlignment::Center;
    pasted.append(QStringLiteral("Red"), red);
    const QByteArray rtf = RTFCodec::write(pasted);

    struct Case {
        const char* name;
        bool withRTF;
        bool matchStyle;
    } const cases[] = {{"rich, match style", true, true}, {"rich", true, false}, {"plain", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass restarts from "ab" in 13 pt, so the pasted word lands between its two
        // letters.
        note->SetText(AttributedString(QStringLiteral("ab"), fontAttributes(anyFamily(), 13)));
        defaults.setBoolForKey(c.matchStyle, kPreferenceKeyAlwaysPasteAndMatchStyle);
        make();
        TNoteTextView* editor = viewController->editor();
        select(1, 1);
        // The typing format at the caret is captured before pasting; matched or plain pastes must
        // take its size.
        const QTextCharFormat typing = editor->currentCharFormat();
        QMimeData data;
        if (c.withRTF) data.setData(QStringLiteral("text/rtf"), rtf);
        data.setText(QStringLiteral("Red"));
        // pasteFromMimeData prefers the RTF payload when present; without it only the plain text
        // "Red" arrives.
        editor->pasteFromMimeData(&data);
        const AttributedString text = editorText();
        ASSERT_EQ(text.string(), QStringLiteral("aRedb"));
        // Index 2 is the "e" of the pasted word in "aRedb".
        const TextAttributes& at = text.attributesAt(2);
        // In every case the background colour and paragraph style are dropped, so a paste never
        // recolours or realigns the paragraph it goes into.
        EXPECT_FALSE(at.backgroundColor.has_value());
        EXPECT_EQ(at.paragraphStyle, ParagraphStyle());
        // Only a rich paste without match style keeps the source size, 20, and its red colour.
        if (c.withRTF && !c.matchStyle) {
            EXPECT_EQ(at.font.pointSize, 20);
            ASSERT_TRUE(at.foregroundColor.has_value());
            EXPECT_FLOAT_EQ(at.foregroundColor->red, 1);
            EXPECT_FLOAT_EQ(at.foregroundColor->green, 0);
        } else {
            EXPECT_EQ(at.font.pointSize, typing.font().pointSizeF());
            EXPECT_NE(at.foregroundColor, red.foregroundColor);
        }
        EXPECT_EQ(note->GetPlainText(), QStringLiteral("aRedb"));
        // Deleted and cleared each pass so make() builds a fresh controller and TearDown finds
        // nothing to delete twice.
        delete viewController;
        viewController = nullptr;
    }
}

TEST_F(MemoleafViewTest, FileAndCardLinksAreInsertedAsLinks) {
    make();
    QMimeData file;
    // A local file URL; the link text becomes the file's name.
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Report.pdf"))});
    EXPECT_TRUE(viewController->editor()->readSelectionFromPasteboard(&file));
    QMimeData card; // as Copy Link writes it
    // Written the same way the Copy Link command writes it, with a title for the link text.
    LinkURL::writeLink(card, CardLink(QStringLiteral("ABC")), QStringLiteral("Other card"));
    EXPECT_TRUE(viewController->editor()->readSelectionFromPasteboard(&card));
    QMimeData plain;
    plain.setText(QStringLiteral("x"));
    // Plain text is not taken as a link, returns false and inserts nothing, as the final string
    // shows.
    EXPECT_FALSE(viewController->editor()->readSelectionFromPasteboard(&plain));
    const AttributedString text = editorText();
    // "Report.pdf" covers indexes 0 to 9 and "Other card" starts at 10, so index 12 lies inside
    // the card link.
    EXPECT_EQ(text.string(), QStringLiteral("Report.pdfOther card"));
    EXPECT_EQ(text.attributesAt(0).link, QStringLiteral("file:///tmp/Report.pdf"));
    EXPECT_EQ(text.attributesAt(12).link, CardLink(QStringLiteral("ABC")));
}

TEST_F(MemoleafViewTest, APastedPictureBecomesAnAttachmentOfARichNoteOnly) {
    make();
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The clipboard holds only an image, so canPaste depends on the editor taking pictures.
    QApplication::clipboard()->setImage(picture);
    TNoteTextView* editor = viewController->editor();
    EXPECT_TRUE(editor->canPaste());
    editor->paste();
    const QList<TextAttachment> attachments = editorText().attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_TRUE(attachments.first().fileName.endsWith(QStringLiteral(".png")));
    // The attachment stores the picture as PNG bytes; decoding them must give back the 4 by 3 red
    // image.
    const QImage stored = QImage::fromData(attachments.first().data, "PNG");
    EXPECT_EQ(stored.size(), picture.size());
    EXPECT_EQ(stored.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(note->GetText().attachments().size(), 1) << "the picture reaches the card";

    // With rich text off an image-only clipboard offers nothing to paste.
    editor->setAcceptRichText(false); // a plain note takes no picture
    EXPECT_FALSE(editor->canPaste());
}

TEST_F(MemoleafViewTest, RichToPlainToRichKeepsTheText) {
    // "One " is 24 pt bold and "two" 13 pt blue, so both the font and the colour differences can
    // be checked after each switch.
    AttributedString text(QStringLiteral("One "), fontAttributes(anyFamily(), 24, true));
    TextAttributes coloured = fontAttributes(anyFamily(), 13);
    coloured.foregroundColor = ATSURGBAlphaColor{0, 0, 1, 1};
    text.append(QStringLiteral("two"), coloured);
    note->SetText(text);
    make();
    // Menu items are validated by action name; validation also rewrites the title to name the
    // opposite mode.
    MenuItemState item{QStringLiteral("toggleTextMode:"), false, QString(), QVariant()};
    EXPECT_TRUE(viewController->validateMenuItem(item));
    EXPECT_EQ(item.title, QStringLiteral("Make Plain Text"));

    // Dropping the formatting asks nothing: Ctrl+Z takes it back whole, and Ctrl+Shift+Z again.
    viewController->toggleTextMode();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_FALSE(note->IsRichText());
    // The card takes the plain text at once, not on a later save.
    EXPECT_EQ(note->GetPlainText(), QStringLiteral("One two")); // stored at once
    const QFont plainFont = *UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyPlainTextFont);
    // Index 5 is inside "two"; plain text takes the plain-text font preference.
    EXPECT_EQ(note->GetText().attributesAt(5).font.name, plainFont.family());
    EXPECT_TRUE(viewController->validateMenuItem(item));
    EXPECT_EQ(item.title, QStringLiteral("Make Rich Text"));
    // The font popup is disabled while the note is plain text.
    EXPECT_FALSE(viewController->stylePanelController()->fontPopupButton()->isEnabled());
    const AttributedString plain = note->GetText();
    // One Ctrl+Z restores the whole rich text, equal to the original, not just part of it.
    QTest::keyClick(viewController->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(note->IsRichText());
    EXPECT_EQ(note->GetText(), text);
    EXPECT_TRUE(viewController->stylePanelController()->fontPopupButton()->isEnabled());
    // Ctrl+Shift+Z redoes the switch to plain text.
    QTest::keyClick(viewController->editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(note->IsRichText());
    EXPECT_EQ(note->GetText(), plain);
    // Undo takes back only the change, never the text before it.
    viewController->editor()->undo();
    // The second undo has nothing earlier to take back, since the text was set on the card rather
    // than edited, so the rich text stays.
    viewController->editor()->undo();
    EXPECT_EQ(note->GetText(), text);
    // Switching plain and back again; going rich from plain starts from the note font with no bold
    // or colour.
    viewController->toggleTextMode();

    viewController->toggleTextMode();
    EXPECT_TRUE(note->IsRichText());
    EXPECT_EQ(note->GetPlainText(), QStringLiteral("One two"));
    // Each run of the new rich text is compared with the note-font preference, since none of the
    // earlier styling survives.
    const QFont noteFont = *UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyNoteFont);
    for (const AttributeRun& run : note->GetText().runs()) {
        EXPECT_EQ(run.attributes.font.name, noteFont.family());
        EXPECT_FALSE(run.attributes.font.bold);
        EXPECT_FALSE(run.attributes.foregroundColor.has_value());
    }
    EXPECT_TRUE(viewController->stylePanelController()->fontPopupButton()->isEnabled());
}

// Plain text drops the fonts (colours, links and alignment stay), rich text again drops everything else;
// each is one undo step that brings the text back as it was, in its mode.
TEST_F(MemoleafViewTest, MakePlainAndRichTextAreEachUndoneWhole) {
    // The note-font preference, in the model's font type, is the base font of every case.
    const QFont noteFont = *UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyNoteFont);
    const TextFont own = TextDocumentConverter::textFont(noteFont);
    // Builds attributes on the base font and applies one change, so each case differs from plain
    // text in one property only.
    const auto with = [&own](const std::function<void(TextAttributes&)>& change) {
        TextAttributes a;
        a.font = own;
        change(a);
        return a;
    };
    const ATSURGBAlphaColor blue{0, 0, 1, 1};
    // Eleven points above the base size, so it can never equal the base size.
    const double size = own.pointSize + 11;
    const QString link = QStringLiteral("https://example.org");
    // Each case names a property, a check that finds it, and whether plain text keeps it.
    const struct {
        const char* name;
        TextAttributes attributes;
        std::function<bool(const TextAttributes&)> carries;
        bool keptInPlainText;
    } cases[] = {
        {"a colour", with([&](TextAttributes& a) { a.foregroundColor = blue; }),
         [&](const TextAttributes& a) { return a.foregroundColor == blue; }, true},
        {"another size", with([&](TextAttributes& a) { a.font.pointSize = size; }),
         [&](const TextAttributes& a) { return a.font.pointSize == size; }, false},
        {"bold", with([](TextAttributes& a) { a.font.bold = true; }),
         [](const TextAttributes& a) { return a.font.bold; }, false},
        {"centred", with([](TextAttributes& a) { a.paragraphStyle.alignment = TextAlignment::Center; }),
         [](const TextAttributes& a) { return a.paragraphStyle.alignment == TextAlignment::Center; }, true},
        {"a link", with([&](TextAttributes& a) { a.link = link; }),
         [&](const TextAttributes& a) { return a.link == link; }, true},
    };
    // Whether any character of the editor's text and of the card's carries the formatting.
    const auto anyCarries = [this](const auto& carries) {
        for (const AttributedString& text : {editorText(), note->GetText()})
            for (qsizetype at = 0; at < text.length(); ++at)
                if (carries(text.attributesAt(at))) return true;
        return false;
    };
    // Plain text keeps colour, alignment and links but drops font size and bold; going rich again
    // drops all five.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        note->SetRichText(true);
        // The newline puts the formatted words into a second paragraph, so alignment applies to a
        // paragraph of its own.
        AttributedString text(QStringLiteral("Plain "), with([](TextAttributes&) {}));
        text.append(QStringLiteral("Words\nmore"), c.attributes);
        note->SetText(text);
        make();
        const AttributedString shown = editorText();
        // The last character carries the property, proving the editor showed it before any switch.
        ASSERT_TRUE(c.carries(shown.attributesAt(shown.length() - 1)));
        viewController->toggleTextMode();
        EXPECT_FALSE(note->IsRichText());
        EXPECT_EQ(anyCarries(c.carries), c.keptInPlainText);
        // Kept to compare the plain state restored by the first undo.
        const AttributedString plain = editorText();
        viewController->toggleTextMode();
        EXPECT_TRUE(note->IsRichText());
        EXPECT_FALSE(anyCarries(c.carries));
        // Undone step by step: plain as it was, then rich as it was.
        viewController->editor()->undo();
        EXPECT_FALSE(note->IsRichText());
        // The first undo restores the plain text exactly, in the editor and in the card.
        EXPECT_EQ(editorText(), plain);
        EXPECT_EQ(note->GetText(), plain);
        viewController->editor()->undo();
        EXPECT_TRUE(note->IsRichText());
        // The second undo brings back rich mode in the editor too, not only in the card's flag.
        EXPECT_TRUE(viewController->editor()->acceptRichText());
        EXPECT_EQ(editorText(), shown);
        EXPECT_EQ(note->GetText(), shown);
        delete viewController;
        viewController = nullptr;
    }
    // None of the switches in any case asked a question.
    EXPECT_TRUE(alerts.questions().empty());
}

TEST_F(MemoleafViewTest, ADarkCardKeepsItsLightTextWhenMadeRich) {
    // A dark card colour: rich text made from plain must get a light foreground so it stays
    // readable.
    note->SetColor(QColor(20, 20, 40));
    note->SetRichText(false);
    note->SetText(AttributedString(QStringLiteral("dark")));
    make();
    viewController->toggleTextMode();
    const std::optional<ATSURGBAlphaColor> colour = note->GetText().attributesAt(0).foregroundColor;
    ASSERT_TRUE(colour.has_value());
    // Red and blue at full strength show the new foreground is light.
    EXPECT_FLOAT_EQ(colour->red, 1);
    EXPECT_FLOAT_EQ(colour->blue, 1);
    viewController->toggleTextMode();
    EXPECT_FALSE(note->IsRichText());
}

TEST_F(MemoleafViewTest, PlainTextFontFollowsThePreferencesNoteFontDoesNot) {
    // The text has its own 13 pt size, which a later change of preference must not override.
    note->SetText(AttributedString(QStringLiteral("text"), fontAttributes(anyFamily(), 13)));
    make();
    QFont changed(anyFamily(), 31);
    UserDefaultsUtilities::setFontForKey(defaults, changed, kPreferenceKeyNoteFont);
    // Changing the note-font preference leaves an open rich editor as it is.
    EXPECT_EQ(editorText().attributesAt(0).font.pointSize, 13); // a rich editor keeps its fonts
    viewController->toggleTextMode();
    UserDefaultsUtilities::setFontForKey(defaults, changed, kPreferenceKeyPlainTextFont);
    // A plain editor follows the plain-text font preference at once, in the editor and in the
    // card.
    EXPECT_EQ(editorText().attributesAt(0).font.pointSize, 31);
    EXPECT_EQ(note->GetText().attributesAt(0).font.pointSize, 31);
}

TEST_F(MemoleafViewTest, OwnLinksGoToTheApplicationOthersToTheDesktop) {
    QList<QUrl> handled;
    // Records the application's own links instead of opening them.
    LinkURL::setOwnLinkHandler([&handled](const QUrl& url) { handled.append(url); });
    AttributedString text(QStringLiteral("site"));
    text.modifyAttributes(0, 4, [](TextAttributes& a) { a.link = QStringLiteral("https://example.org/"); });
    note->SetText(text);
    make();
    viewController->view()->show();

    // The scheme is upper-cased, so this checks own links are recognised whatever the case of the
    // scheme.
    const QUrl own(URISchemeBundle().toUpper() + QStringLiteral("://goto?card=ABC"));
    // An own link goes to the handler and not to the workspace.
    EXPECT_FALSE(viewController->clickedOnLink(own));
    ASSERT_EQ(handled.size(), 1);
    EXPECT_TRUE(workspace.requests.isEmpty());

    // A click on the link in the text.
    TNoteTextView* editor = viewController->editor();
    // Position 2 is inside "site"; the centre of the cursor rectangle there is a point on the
    // link.
    QTextCursor cursor(editor->document());
    cursor.setPosition(2);
    const QPoint inside = editor->cursorRect(cursor).center();
    // The view was shown so the editor has real geometry for the click.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, inside);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests[0].kind, QStringLiteral("openURL"));
    EXPECT_EQ(workspace.requests[0].arguments.value(0), QStringLiteral("https://example.org/"));
    // The web link is opened through the workspace, and the own-link handler is not called again.
    EXPECT_EQ(handled.size(), 1);
}

TEST_F(MemoleafViewTest, FindBarFindsFromTheTopAgain) {
    note->SetText(AttributedString(QStringLiteral("alpha beta alpha")));
    make();
    TNoteTextView* editor = viewController->editor();
    // Opening the find bar is a handled command.
    EXPECT_TRUE(viewController->performCommand(QStringLiteral("performFindPanelAction:")));
    // The caret at 6, past the first "alpha", makes the next match the second one at 11.
    select(6, 6);
    EXPECT_TRUE(editor->findNext(QStringLiteral("alpha")));
    EXPECT_EQ(editor->textCursor().selectionStart(), 11);
    EXPECT_TRUE(editor->findNext(QStringLiteral("alpha")));
    // Searching again wraps to the top and finds the first "alpha" at 0.
    EXPECT_EQ(editor->textCursor().selectionStart(), 0);
    // A word not in the text returns false.
    EXPECT_FALSE(editor->findNext(QStringLiteral("gamma")));
}

TEST_F(MemoleafViewTest, MisspeltWordsAreMarkedAndSuggested) {
    if (!TTextSpellChecker::isAvailable()) GTEST_SKIP() << "no dictionary installed";
    // Releasing first makes the dictionary load anew for this test.
    TTextSpellChecker::releaseDictionary();
    defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    note->SetText(AttributedString(QStringLiteral("This is wrng")));
    make();
    // The dictionary is read on a worker; the text is marked once it is in.
    const QTextDocument* document = viewController->editor()->document();
    // Waits up to ten seconds for the worker to read the dictionary and the text to be marked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spellMarks(document->firstBlock()).isEmpty(); }, 10000));
    // Only "wrng", four characters from index 8, is marked.
    EXPECT_EQ(spellMarks(document->firstBlock()), (QList<QPair<int, int>>{{8, 4}}));
    EXPECT_TRUE(TTextSpellChecker::suggestions(QStringLiteral("wrng")).contains(QStringLiteral("wrong")));
    // Switching the preference off clears the marks.
    defaults.setBoolForKey(false, kPreferenceKeyContinuousSpellCheckingEnabled);
    // Turning the preference off clears every format range of the block at once, without waiting.
    EXPECT_TRUE(document->firstBlock().layout()->formats().isEmpty());
}

TEST_F(MemoleafViewTest, WordsOfScriptsTheDictionaryDoesNotCoverAreLeftAlone) {
    if (!TTextSpellChecker::isAvailable()) GTEST_SKIP() << "no dictionary installed";
    defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    // Arabic, Hebrew, Chinese, Japanese and Russian words around a misspelt English one.
    const QString words = QStringLiteral("مرحبا שלום 你好 こんにちは привет wrng");
    note->SetText(AttributedString(words));
    make();
    const QTextDocument* document = viewController->editor()->document();
    const QList<QPair<int, int>> marks{{int(words.size()) - 4, 4}};
    // Waiting for exactly one mark means no word of the other scripts is ever marked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spellMarks(document->firstBlock()) == marks; }, 10000))
        << spellMarks(document->firstBlock()).size();
    for (const QString& word : words.split(QLatin1Char(' ')))
        EXPECT_EQ(TTextSpellChecker::isMisspelled(word), word == QLatin1String("wrng")) << qPrintable(word);
}

TEST_F(MemoleafViewTest, AWordRunsThroughItsApostrophesAndLettersOutsideTheBasicPlane) {
    if (!TTextSpellChecker::isAvailable()) GTEST_SKIP() << "no dictionary installed";
    defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    // A trailing apostrophe is no part of the word marked; a mathematical letter (two UTF-16 units) is.
    const QString words = QStringLiteral("don't wrng' fine \U0001D465wrng");
    note->SetText(AttributedString(words));
    make();
    const QTextDocument* document = viewController->editor()->document();
    // "wrng" starts at 6 and stops before its apostrophe; the second mark starts at 17 and covers
    // the two units of the mathematical letter plus four letters, six in all.
    const QList<QPair<int, int>> marks{{6, 4}, {17, 6}};
    QList<QPair<int, int>> shown;
    // The lambda keeps the last marks seen, so the vector comparison below can print them if the
    // wait times out.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (shown = spellMarks(document->firstBlock())) == marks; }, 10000));
    EXPECT_EQ(std::vector(shown.begin(), shown.end()), std::vector(marks.begin(), marks.end()));
}

TEST_F(MemoleafViewTest, AnEditAfterTheDictionaryWasLetGoKeepsTheMarksUntilItIsBack) {
    if (!TTextSpellChecker::isAvailable()) GTEST_SKIP() << "no dictionary installed";
    defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    note->SetText(AttributedString(QStringLiteral("Teh first wrng")));
    make();
    QTextDocument* document = viewController->editor()->document();
    // "Teh" is at 0 for three characters and "wrng" at 10 for four.
    const QList<QPair<int, int>> before{{0, 3}, {10, 4}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return spellMarks(document->firstBlock()) == before; }, 10000));

    TTextSpellChecker::releaseDictionary();
    // The dictionary is gone, so edits can't be checked until it is read again.
    EXPECT_FALSE(TTextSpellChecker::isLoaded());
    // Typing in front of the marks: they move with their words while the dictionary comes back.
    QTextCursor cursor(document);
    // Inserting four characters at the start shifts both marks by four, to 4 and 14.
    cursor.insertText(QStringLiteral("The "));
    cursor.movePosition(QTextCursor::End);
    // " speling" is appended after "wrng", which ends at 18, so the new word starts at 19 and is
    // seven characters long.
    cursor.insertText(QStringLiteral(" speling"));
    EXPECT_EQ(spellMarks(document->firstBlock()), (QList<QPair<int, int>>{{4, 3}, {14, 4}}));
    const QList<QPair<int, int>> after{{4, 3}, {14, 4}, {19, 7}};
    // Once the dictionary is back the appended word is marked as well, alongside the two that
    // moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spellMarks(document->firstBlock()) == after; }, 10000));
    EXPECT_TRUE(TTextSpellChecker::isLoaded());
}

TEST_F(MemoleafViewTest, AHeldBackDictionaryIsReadForTheWaitingTextOnceLetGo) {
    if (!TTextSpellChecker::isAvailable()) GTEST_SKIP() << "no dictionary installed";
    TTextSpellChecker::releaseDictionary();
    // While held, the dictionary is not read; the destructor lets go, so a failed assertion still
    // leaves loading free for later tests.
    struct Held {
        Held() { TTextSpellChecker::setLoadingHeld(true); }
        ~Held() { TTextSpellChecker::setLoadingHeld(false); }
    };
    // A unique_ptr lets the test let go at a chosen point with reset().
    auto held = std::make_unique<Held>();
    defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    note->SetText(AttributedString(QStringLiteral("This is wrng")));
    make();
    const QTextDocument* document = viewController->editor()->document();
    // Gives queued work a chance to run, showing the hold, not timing, keeps the dictionary
    // unread.
    QCoreApplication::processEvents();
    EXPECT_FALSE(TTextSpellChecker::isLoaded());
    EXPECT_TRUE(spellMarks(document->firstBlock()).isEmpty());
    // Let go, the text that asked is marked without being touched again.
    held.reset();
    // No further edit happens: the text that asked while the dictionary was held is marked once it
    // loads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spellMarks(document->firstBlock()).isEmpty(); }, 10000));
    EXPECT_EQ(spellMarks(document->firstBlock()), (QList<QPair<int, int>>{{8, 4}}));
}

// ----------------------------------------------------------------------------------------------
// The style bar

TEST_F(MemoleafViewTest, StyleBarTogglesTraitsByTheFirstCharacterAndKeepsOtherProperties) {
    // "Bold" is 12 pt bold and " plain" 24 pt, so toggling can be checked against two runs of
    // different sizes.
    AttributedString text(QStringLiteral("Bold"), fontAttributes(anyFamily(), 12, true));
    text.append(QStringLiteral(" plain"), fontAttributes(anyFamily(), 24));
    note->SetText(text);
    make();
    TTextStylePanelController* panel = viewController->stylePanelController();

    // Selecting all ten characters; the toggle decides from the first character, which is bold, so
    // bold goes from the whole selection.
    select(0, 10); // first character bold: the whole selection loses bold
    panel->modifyTextStyle(0);
    for (const AttributeRun& run : note->GetText().runs()) EXPECT_FALSE(run.attributes.font.bold);
    // After the first toggle the first character is plain, so the second one makes everything
    // bold; the two runs stay because their sizes still differ.
    panel->modifyTextStyle(0); // now plain: all bold, each run keeps its size
    ASSERT_EQ(note->GetText().runs().size(), 2);
    EXPECT_TRUE(note->GetText().attributesAt(0).font.bold);
    EXPECT_TRUE(note->GetText().attributesAt(6).font.bold);
    EXPECT_EQ(note->GetText().attributesAt(0).font.pointSize, 12);
    EXPECT_EQ(note->GetText().attributesAt(6).font.pointSize, 24);
    EXPECT_TRUE(panel->styleSegmentControl()->isSelectedForSegment(0));

    // Takes the second installed family, or the first when only one exists.
    const QString otherFamily = QFontDatabase::families().value(1, anyFamily());
    panel->fontPopupButton()->setCurrentIndex(panel->fontPopupButton()->findText(otherFamily));
    panel->fontChanged();
    // Changing the family touches only the family; each run keeps its own size.
    EXPECT_EQ(note->GetText().attributesAt(0).font.name, otherFamily);
    EXPECT_EQ(note->GetText().attributesAt(6).font.name, otherFamily);
    EXPECT_EQ(note->GetText().attributesAt(0).font.pointSize, 12);
    EXPECT_EQ(note->GetText().attributesAt(6).font.pointSize, 24);

    panel->fontSizeBox()->setEditText(QStringLiteral("92"));
    panel->fontSizeChanged();
    // A size typed in the size box applies to every run of the selection.
    for (const AttributeRun& run : note->GetText().runs()) EXPECT_EQ(run.attributes.font.pointSize, 92);
    // 92 is at index 11 of the size list.
    EXPECT_EQ(panel->fontSizeBox()->findText(QStringLiteral("92")), 11);

    // Segment 3 toggles strikethrough; index 5 is inside " plain".
    panel->modifyTextStyle(3); // strikethrough on, then off
    EXPECT_TRUE(note->GetText().attributesAt(5).strikethrough);
    panel->modifyTextStyle(3);
    EXPECT_FALSE(note->GetText().attributesAt(5).strikethrough);
}

TEST_F(MemoleafViewTest, FontMenuCommandsActOnRichTextOnly) {
    note->SetText(AttributedString(QStringLiteral("Some words"), fontAttributes(anyFamily(), 14)));
    make();
    // Builds a fresh menu item for an action name and asks the controller whether it is enabled.
    const auto enabled = [this](const char* action) {
        MenuItemState item{QString::fromLatin1(action), false, QString(), QVariant()};
        return viewController->validateMenuItem(item);
    };
    EXPECT_TRUE(enabled("changeFont"));
    EXPECT_TRUE(enabled("underline"));
    // pasteFont stays disabled until a font has been copied.
    EXPECT_FALSE(enabled("pasteFont")) << "nothing copied yet";

    select(0, 4);
    // The numbers passed with changeFont pick the trait: 2 for bold, 1 for italic.
    viewController->performCommand(QStringLiteral("changeFont"), 2); // Bold
    viewController->performCommand(QStringLiteral("changeFont"), 1); // Italic
    viewController->performCommand(QStringLiteral("underline"));
    EXPECT_TRUE(note->GetText().attributesAt(0).font.bold);
    EXPECT_TRUE(note->GetText().attributesAt(0).font.italic);
    EXPECT_NE(note->GetText().attributesAt(3).underline, UnderlineStyle::None);
    // Index 6 is in "words", outside the four-character selection, and keeps the plain style.
    EXPECT_FALSE(note->GetText().attributesAt(6).font.bold);
    EXPECT_EQ(note->GetText().attributesAt(6).underline, UnderlineStyle::None);

    viewController->performCommand(QStringLiteral("copyFont"));
    EXPECT_TRUE(enabled("pasteFont"));
    select(5, 10);
    viewController->performCommand(QStringLiteral("pasteFont"));
    // The copied bold italic font is pasted onto "words"; index 7 lies inside it, and the size
    // stays 14.
    EXPECT_TRUE(note->GetText().attributesAt(7).font.bold);
    EXPECT_TRUE(note->GetText().attributesAt(7).font.italic);
    EXPECT_EQ(note->GetText().attributesAt(7).font.pointSize, 14);

    select(0, 4); // Ctrl+I is the text's own key
    QTest::keyClick(viewController->editor(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(note->GetText().attributesAt(0).font.italic);

    // After switching to plain text every font command is disabled.
    viewController->toggleTextMode(); // plain text has no fonts of its own
    for (const char* action : {"changeFont", "underline", "copyFont", "pasteFont", "orderFrontFontPanel"})
        EXPECT_FALSE(enabled(action)) << action;
}

TEST_F(MemoleafViewTest, TheFontAndColourDialogsOutliveNothingTheyWereOpenedFor) {
    note->SetText(AttributedString(QStringLiteral("Some words"), fontAttributes(anyFamily(), 14)));
    // The same scenario runs once for each of the two dialog commands.
    for (const char* command : {"orderFrontColorPanel", "orderFrontFontPanel"}) {
        SCOPED_TRACE(command);
        make();
        select(0, 4);
        // WHEN the card's view goes while the dialog is open (its sheet closed meanwhile) and the
        // dialog is then accepted
        QTimer::singleShot(0, [this] {
            // The QPointer turns null if the dialog goes with the view, so accept() is called only
            // on a dialog that still exists.
            QPointer<QWidget> dialog = QApplication::activeModalWidget();
            delete viewController;
            viewController = nullptr;
            if (dialog) static_cast<QDialog*>(dialog.data())->accept();
        });
        // THEN the command ends without touching what went, and the text is as it was
        TMemoleafViewController* made = viewController;
        made->performCommand(QString::fromLatin1(command));
        EXPECT_EQ(viewController, nullptr);
        // No modal dialog is left open after the command returns.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(note->GetText().string(), QStringLiteral("Some words"));
    }
}

TEST_F(MemoleafViewTest, StyleBarWithoutSelectionChangesOnlyTheTypingStyle) {
    note->SetText(AttributedString(QStringLiteral("text"), fontAttributes(anyFamily(), 13)));
    make();
    TTextStylePanelController* panel = viewController->stylePanelController();
    // A caret at the end, with nothing selected.
    select(4, 4);
    note->SetModified(false);
    // Segment 2 is underline; with no selection it sets only the typing style, so the card is not
    // marked modified.
    panel->modifyTextStyle(2);
    EXPECT_FALSE(note->IsModified());
    EXPECT_EQ(note->GetText().attributesAt(0).underline, UnderlineStyle::None);
    EXPECT_TRUE(panel->styleSegmentControl()->isSelectedForSegment(2));
    QTest::keyClicks(viewController->editor(), QStringLiteral("x"));
    // The typed "x" at index 4 comes out underlined; the "t" before it does not.
    EXPECT_EQ(note->GetText().attributesAt(4).underline, UnderlineStyle::Single);
    EXPECT_EQ(note->GetText().attributesAt(3).underline, UnderlineStyle::None);
}

TEST_F(MemoleafViewTest, AlignmentChangesWholeParagraphs) {
    note->SetText(AttributedString(QStringLiteral("first\nsecond")));
    make();
    TTextStylePanelController* panel = viewController->stylePanelController();
    // Natural alignment shows as the left segment.
    EXPECT_TRUE(panel->alignmentSegmentControl()->isSelectedForSegment(0)); // natural shows as left
    // Position 8 is inside "second", whose paragraph runs from index 6.
    select(8, 8);
    panel->modifyTextAlignment(1);
    EXPECT_EQ(note->GetText().attributesAt(8).paragraphStyle.alignment, TextAlignment::Center);
    // The whole second paragraph is centred from its first character at 6, while the first
    // paragraph keeps natural alignment.
    EXPECT_EQ(note->GetText().attributesAt(6).paragraphStyle.alignment, TextAlignment::Center);
    EXPECT_EQ(note->GetText().attributesAt(0).paragraphStyle.alignment, TextAlignment::Natural);
    EXPECT_TRUE(panel->alignmentSegmentControl()->isSelectedForSegment(1));
    EXPECT_FALSE(panel->alignmentSegmentControl()->isSelectedForSegment(0));

    // make() reassigns the pointer right away, so it needs no clearing here.
    delete viewController;
    note->SetText(AttributedString());
    make();
    note->SetModified(false);
    // Aligning an empty text leaves the card unmodified.
    viewController->stylePanelController()->modifyTextAlignment(3);
    EXPECT_FALSE(note->IsModified());
}

TEST_F(MemoleafViewTest, StyleBarControlsAndFeatures) {
    note->SetText(AttributedString(QStringLiteral("word"), fontAttributes(anyFamily(), 13)));
    make();
    TTextStylePanelController* panel = viewController->stylePanelController();
    // 92 is the largest size offered.
    EXPECT_EQ(TTextStylePanelController::fontSizes().last(), 92);
    // The popup lists every installed family.
    EXPECT_EQ(panel->fontPopupButton()->count(), QFontDatabase::families().size());
    for (const char* name : {"bold", "align_right", "table", "link"}) {
        // Each button image exists for both values of the flag.
        EXPECT_FALSE(TTextStylePanelController::buttonImage(QString::fromLatin1(name), false).isNull())
            << name;
        EXPECT_FALSE(TTextStylePanelController::buttonImage(QString::fromLatin1(name), true).isNull())
            << name;
    }
    select(0, 4);
    panel->addLink(QStringLiteral("https://example.org/"));
    EXPECT_EQ(note->GetText().attributesAt(3).link, QStringLiteral("https://example.org/"));
    select(4, 4);
    // Two rows of three empty cells, which the card's plain text shows as two lines of two tabs
    // each.
    panel->insertTable(2, 3);
    EXPECT_EQ(note->GetPlainText(), QStringLiteral("word\n\t\t\n\t\t"));
    select(0, 0);
    // A decimal list at the start makes the plain text begin with a tab, the number "1." and a tab
    // before "word".
    panel->insertList(QStringLiteral("{decimal}."));
    EXPECT_TRUE(note->GetPlainText().startsWith(QStringLiteral("\t1.\tword")));

    // A plain editor disables the whole bar, and its buttons show faded.
    viewController->toggleTextMode();
    // In plain mode every control of the bar is disabled.
    for (QWidget* control : {static_cast<QWidget*>(panel->styleSegmentControl()),
                             static_cast<QWidget*>(panel->alignmentSegmentControl()),
                             static_cast<QWidget*>(panel->featuresSegmentControl()),
                             static_cast<QWidget*>(panel->fontSizeBox())})
        EXPECT_FALSE(control->isEnabled());
    const QIcon bold = panel->styleSegmentControl()->button(0)->icon();
    // Finds the highest alpha of any pixel in the image, to tell a faded icon from a full one.
    const auto opaquest = [](const QImage& image) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) most = qMax(most, qAlpha(image.pixel(x, y)));
        return most;
    };
    const QSize size(22, 22);
    // The normal icon is nearly opaque, the disabled one clearly faded.
    EXPECT_GT(opaquest(bold.pixmap(size, QIcon::Normal).toImage()), 200);
    EXPECT_LT(opaquest(bold.pixmap(size, QIcon::Disabled).toImage()), 100);
}

TEST_F(MemoleafViewTest, AFamilyThatIsNoFontChangesNothing) {
    note->SetText(AttributedString(QStringLiteral("word"), fontAttributes(anyFamily(), 13)));
    make();
    TTextStylePanelController* panel = viewController->stylePanelController();
    select(0, 4);
    note->SetModified(false);
    // A name no installed font has; picking it must not touch the card.
    panel->fontPopupButton()->addItem(QStringLiteral("No Such Family 123"));
    panel->fontPopupButton()->setCurrentIndex(panel->fontPopupButton()->count() - 1);
    panel->fontChanged();
    EXPECT_FALSE(note->IsModified());
}

} // namespace

// Unlike the others, this test lies outside the anonymous namespace, though it uses the same
// fixture.
TEST_F(MemoleafViewTest, StyleBarShowsTheTextsSizeAndFitsANarrowCard) {
    // Text without a size of its own is shown in the editor's font: the size box says that size.
    AttributedString plain;
    // Empty attributes carry no size of their own, so the editor's default font decides what is
    // shown.
    plain.append(QStringLiteral("plain words"), TextAttributes{});
    note->SetText(plain);
    make();
    viewController->view()->show();
    TTextStylePanelController* panel = viewController->stylePanelController();
    QTextEdit* editor = viewController->editor();
    select(1, 4);
    // The size box shows the editor's default point size, cut to a whole number.
    EXPECT_EQ(panel->fontSizeBox()->currentText(),
              QString::number(int(editor->document()->defaultFont().pointSizeF())));
    // Text of a size of its own shows that size, the caret at its start or its end.
    AttributedString sized;
    sized.append(QStringLiteral("large words"), fontAttributes(anyFamily(), 20));
    note->SetText(sized);
    // Deleted before make() reassigns the pointer; the new text is read when the view is built.
    delete viewController;
    make();
    viewController->view()->show();
    panel = viewController->stylePanelController();
    editor = viewController->editor();
    for (const QTextCursor::MoveOperation where : {QTextCursor::Start, QTextCursor::End}) {
        editor->moveCursor(where);
        // At the start and at the end of the text the caret touches the 20 pt run, so the box
        // shows 20.
        EXPECT_EQ(panel->fontSizeBox()->currentText(), QStringLiteral("20")) << int(where);
    }

    // In a narrow card the buttons flow onto further rows; the font boxes keep room for a name and a size.
    for (const int width : {600, 260, 180, 600}) {
        viewController->view()->resize(width, 300);
        QApplication::processEvents();
        SCOPED_TRACE(width);
        for (QWidget* box :
             {static_cast<QWidget*>(panel->fontPopupButton()), static_cast<QWidget*>(panel->fontSizeBox())})
            EXPECT_GE(box->width(), box->minimumSizeHint().width());
        // The style buttons count as on the font popup's row when their top lies above the popup's
        // bottom edge.
        const bool oneRow = panel->styleSegmentControl()->y() < panel->fontPopupButton()->geometry().bottom();
        EXPECT_EQ(oneRow, width == 600);
        QWidget* card = viewController->view();
        for (QWidget* control : {static_cast<QWidget*>(panel->fontSizeBox()),
                                 static_cast<QWidget*>(panel->styleSegmentControl()),
                                 static_cast<QWidget*>(panel->alignmentSegmentControl()),
                                 static_cast<QWidget*>(panel->featuresSegmentControl())})
            EXPECT_LE(control->mapTo(card, QPoint(control->width(), 0)).x(), card->width())
                << "cut at the card's edge";
    }
}

// An empty list inserted at the caret is a real numbered list: its item holds the text alone and the
// list draws the marker, in an empty paragraph as after text.
TEST(NoteView, InsertEmptyListStartsANumberedList) {
    // Runs once in an empty editor and once after existing text.
    for (const QString& before : {QString(), QStringLiteral("Shopping")}) {
        QTextEdit editor;
        editor.setPlainText(before);
        editor.moveCursor(QTextCursor::End);
        // Only the marker format, the item text and the editor are used here, whatever the first
        // argument holds.
        NoteView::InsertEmptyList(QStringLiteral("unused"), QStringLiteral("Milk"), &editor);
        const QTextBlock item = editor.document()->lastBlock();
        ASSERT_NE(item.textList(), nullptr) << before.toStdString();
        EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListDecimal);
        // The list draws the number "1" itself; the block's own text holds only "Milk".
        EXPECT_EQ(item.textList()->itemText(item), QStringLiteral("1"));
        EXPECT_EQ(item.text(), QStringLiteral("Milk"));
        // In an empty editor the list takes the existing paragraph; after "Shopping" that text
        // stays in a paragraph of its own.
        EXPECT_EQ(editor.document()->firstBlock().text(), before.isEmpty() ? QStringLiteral("Milk") : before);
        // The caret ends after the four characters of "Milk", inside the new item.
        EXPECT_EQ(editor.textCursor().position(), item.position() + 4);
    }
}
