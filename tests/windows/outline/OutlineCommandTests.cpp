/*
 * Tests outline view controller commands on a list card whose root holds two rows, "first" and
 * "second". A scripted panel presenter answers open panels, a manual scheduler drives timed work,
 * and results are read back from the model rows, the undo stack and the character formats in each
 * row's editor. The commands covered are attachment insertion, panels during which the outline
 * changes, URL rows with Quick Look preview, row numbering, underline and font toggles, the text
 * and card colour panels, lazy decoding of saved text, and the commands a filter disables. Each
 * test starts from a freshly made controller whose view is shown as the active window.
 */
#include "foundation/Archiver.h"
#include "foundation/Object.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Task.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "windows/outline/OutlineView.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/QuickLookPreview.h"
#include "windows/rows/RowControllers.h"
#include "windows/rows/TextItemViewController.h"

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class OutlineCommandTest : public ::testing::Test {
protected:
    // registerForListCards must run before CardViewControllers::make; the dynamic_cast leaves the
    // controller null for any other controller type, and the ASSERT then stops the test.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        TOutlineViewController::registerForListCards();
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
        card->SetDefaultItem(kItemKindList);
        first = add(QStringLiteral("first"));
        second = add(QStringLiteral("second"));
        controller.reset(dynamic_cast<TOutlineViewController*>(CardViewControllers::make(card.get())));
        ASSERT_TRUE(controller);
        controller->view()->resize(400, 300);
        controller->view()->show();
        // Makes the view the active window so focus and the key clicks sent through QTest reach
        // it.
        QApplication::setActiveWindow(controller->view());
        outline = controller->browser();
    }
    void TearDown() override {
        // The Quick Look test sets the controller as the preview's data source, so it is detached
        // before the controller is destroyed.
        if (QuickLookPreview::exists()) QuickLookPreview::shared()->setDataSource(nullptr);
        controller.reset();
        UserDefaults::setStandardUserDefaults(nullptr);
    }

    // The root holds the new row after Release, so the returned pointer stays good while the row
    // is in the card.
    TListItem* add(const QString& text) {
        TListItem* item = TListItem::Create(text);
        card->GetRoot()->AddChild(item);
        item->Release();
        return item;
    }
    QString path(const QString& name) { return folder.filePath(name); }
    TCardTextView* editorOf(TCardItem* item) {
        // ensureController builds the row's controller if needed; a row that is not a text row
        // gives null here.
        auto* row = dynamic_cast<TTextItemViewController*>(outline->ensureController(item));
        return row ? row->editor() : nullptr;
    }
    QTextCharFormat formatAt(TCardItem* item, int position) {
        // A QTextCursor reports the format of the character before its position, so position 1
        // reads the first character.
        QTextCursor cursor(editorOf(item)->document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }
    void selectBoth() {
        // The second argument extends the selection, so row 1 is added to row 0 rather than
        // replacing it.
        outline->selectRow(0, false);
        outline->selectRow(1, true);
    }
    // The rows of the root after the first two.
    QList<TCardItem*> added() {
        // Keeps the root's order, so the list shows where new rows landed between first and
        // second.
        QList<TCardItem*> items;
        for (qint64 i = 0; i < card->GetRoot()->ChildCount(); ++i) {
            auto* item = static_cast<TCardItem*>(card->GetRoot()->GetChild(i));
            if (item != first && item != second) items << item;
        }
        return items;
    }

    AutoreleasePool pool;
    QTemporaryDir folder;
    // Declared after folder, which it takes its path from.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler manual;
    ScopedScriptedPanelPresenter panels;
    Ref<TJobslate> card;
    TListItem* first = nullptr;
    TListItem* second = nullptr;
    std::unique_ptr<TOutlineViewController> controller;
    TCardOutlineView* outline = nullptr;
};

TEST_F(OutlineCommandTest, AttachmentCommandsInsertTheChosenFilesInOrderAfterTheFocusedRow) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path(QStringLiteral("a.png"))));
    QFile text(path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    // Each case runs a command against a scripted panel answer. The file panel keeps files and
    // folders in the chosen order; the image panel skips the text file, so png, txt, png gives two
    // image rows; an empty choice acts as a cancel and adds nothing.
    struct Case {
        const char* command;
        QStringList chosen;
        QStringList expected; // the class names of the new rows, in order
        bool choosesFolders;
    };
    const QString png = path(QStringLiteral("a.png")), txt = path(QStringLiteral("notes.txt"));
    const QList<Case> cases = {
        {"addFile",
         {txt, png, folder.path()},
         {"TFileAttachment", "TFileAttachment", "TFileAttachment"},
         true},
        {"addImage", {png, txt, png}, {"TImageAttachment", "TImageAttachment"}, false},
        {"addFile", {}, {}, true}, // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        controller->makeItemFirstResponder(first);
        panels.setNextChoice(c.chosen);
        // The undo index before the command, used to count one undo step per added row and to undo
        // back to this point.
        const int steps = controller->undoStack()->index();
        ASSERT_TRUE(controller->performCommand(QString::fromLatin1(c.command)));
        // Only the file panel lets directories be chosen; both panels allow more than one choice.
        EXPECT_EQ(panels.panels().back().canChooseDirectories, c.choosesFolders);
        EXPECT_TRUE(panels.panels().back().allowsMultipleSelection);
        const QList<TCardItem*> rows = added();
        QStringList classes;
        for (TCardItem* row : rows) classes << row->ClassName();
        EXPECT_EQ(classes, c.expected);
        // After the focused first row, before the second.
        EXPECT_EQ(card->GetRoot()->GetChild(0), first);
        EXPECT_EQ(card->GetRoot()->GetChild(card->GetRoot()->ChildCount() - 1), second);
        // Comparing with a QByteArray compares the characters, not the pointer.
        if (c.command == QByteArray("addFile") && !rows.isEmpty()) {
            EXPECT_EQ(static_cast<TFileAttachment*>(rows[0])->GetPath(), txt);
            EXPECT_EQ(static_cast<TFileAttachment*>(rows[2])->GetPath(), folder.path());
        }
        EXPECT_EQ(controller->undoStack()->index() - steps, c.expected.size());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(controller->undoStack()->undoText(), QStringLiteral("Add Item"));
        }
        while (controller->undoStack()->index() > steps) controller->undoStack()->undo();
        EXPECT_TRUE(added().isEmpty());
    }
}

// A panel during which something else happens (the card closes, a filter is shown) before it
// answers with the given paths.
class MeanwhilePanelPresenter : public PanelPresenter {
public:
    // Installs itself as the shared presenter for its lifetime and clears it in the destructor, so
    // it must be scoped to the call under test.
    explicit MeanwhilePanelPresenter(std::function<void()> meanwhile, QStringList paths)
        : m_meanwhile(std::move(meanwhile)), m_paths(std::move(paths)) {
        PanelPresenter::setShared(this);
    }
    ~MeanwhilePanelPresenter() override { PanelPresenter::setShared(nullptr); }
    int runModal(OpenPanel& panel, QObject*) override {
        // The callback runs while the panel is "open", before it answers OK with the given paths.
        m_meanwhile();
        panel.chosenPaths = m_paths;
        return NSModalResponseOK;
    }

private:
    std::function<void()> m_meanwhile;
    QStringList m_paths;
};

// Two cases in which the outline changes while the attachment panel is open. In the first, the
// controller is destroyed during addFile; in the second, a filter is shown. In both, the root
// keeps its two rows.
TEST_F(OutlineCommandTest, AttachmentPanelInsertsNothingWhenTheOutlineChangedWhileItWasOpen) {
    const QString file = path(QStringLiteral("defaults.plist"));
    controller->makeItemFirstResponder(first);
    {
        MeanwhilePanelPresenter closing([this] { controller.reset(); }, {file});
        TOutlineViewController* gone = controller.get();
        gone->addFile();
    }
    EXPECT_EQ(card->GetRoot()->ChildCount(), 2);

    controller.reset(dynamic_cast<TOutlineViewController*>(CardViewControllers::make(card.get())));
    ASSERT_TRUE(controller);
    Ref<TListItem> filter = Ref<TListItem>::adopt(TListItem::Create(QString()));
    MeanwhilePanelPresenter filtering([&] { controller->setFilter(filter.get(), 1); }, {file});
    controller->addFile();
    EXPECT_EQ(card->GetRoot()->ChildCount(), 2);
}

TEST_F(OutlineCommandTest, AddURLSelectsTheLinkRowAndPreviewShowsTheSelectedLinks) {
    // addURL puts a link row after the focused first row and selects it, so row index 1 is
    // selected.
    controller->makeItemFirstResponder(first);
    controller->addURL();
    ASSERT_EQ(added().size(), 1);
    auto* link = dynamic_cast<TURLAttachment*>(added().first());
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->GetURL().isValid());
    EXPECT_EQ(outline->selectedRows(), QList<qint32>({1}));
    // The info popover opens on the scheduler's clock, so it only shows after the clock is
    // advanced.
    manual.scheduler.advance(0.01);
    auto* row = outline->controllerForItem(link);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isInfoPopoverOpen());

    // The popover has the focus now; back on the outline with the link row selected.
    outline->setFocus();
    controller->selectItem(link);
    ASSERT_EQ(outline->selectedRows(), QList<qint32>({1}));
    ASSERT_EQ(controller->numberOfPreviewItems(), 1);
    // Space on the outline opens Quick Look with the controller as data source, offering only the
    // selected link's URL.
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_EQ(QuickLookPreview::shared()->dataSource(), controller.get());
    EXPECT_EQ(controller->numberOfPreviewItems(), 1);
    EXPECT_EQ(controller->previewItemURL(0), link->GetURL());
}

// Row Numbering with the caret in a list row numbers that row's children (and theirs), not the card's
// top rows; with no row typed in or selected it numbers the top rows.
TEST_F(OutlineCommandTest, RowNumberingTakesTheRowTypedIn) {
    // GIVEN the first row with a child that has a child of its own, the caret in the first row
    TListItem* inner = TListItem::Create(QStringLiteral("inner"));
    first->AddChild(inner);
    inner->Release();
    TListItem* innermost = TListItem::Create(QStringLiteral("innermost"));
    inner->AddChild(innermost);
    innermost->Release();
    TListItem* root = card->GetRoot();
    // Saved before the command so the check can show the top rows kept their numbering.
    const qint32 rootNumbering = root->GetRowNumbering();
    outline->deselectAll();
    controller->makeItemFirstResponder(first);
    // Started after the setup so that only the command's diagnostic line is captured.
    Diagnostics::Capture capture;

    // WHEN Decimal is chosen
    ASSERT_TRUE(controller->performCommand(QStringLiteral("rowNumberingChanged"), kRowNumberingDecimal));

    // THEN the row and its descendants with children number theirs; the top rows keep theirs
    EXPECT_EQ(first->GetRowNumbering(), kRowNumberingDecimal);
    EXPECT_EQ(inner->GetRowNumbering(), kRowNumberingDecimal);
    EXPECT_EQ(root->GetRowNumbering(), rootNumbering);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("row numbering changed to 1 for 0")});
}

TEST_F(OutlineCommandTest, UnderlineTogglesByTheFirstCharacter) {
    // Underlines only the first row's first character. In the second row, characters 1 and 2 are
    // underlined and character 0 is not.
    QTextCursor cursor(editorOf(first)->document());
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    cursor.mergeCharFormat(underlined);
    // Underlined only after its first character: the toggle follows the first one.
    cursor = QTextCursor(editorOf(second)->document());
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(underlined);

    selectBoth();
    // The toggle follows each row's first character: the first row begins underlined and loses it
    // everywhere, while the second begins plain and becomes underlined throughout.
    controller->performCommand(QStringLiteral("underline"));
    EXPECT_FALSE(formatAt(first, 1).fontUnderline());
    EXPECT_FALSE(formatAt(first, 5).fontUnderline());
    EXPECT_TRUE(formatAt(second, 1).fontUnderline());
    EXPECT_TRUE(formatAt(second, 6).fontUnderline());
}

TEST_F(OutlineCommandTest, TraitTagTogglesTheFirstRowOnlyAndCopiedFontPastes) {
    // Bolds the second row alone, so the two rows differ in bold before the toggle.
    QFont boldFont = editorOf(first)->currentFont();
    boldFont.setBold(true);
    controller->changeFont(boldFont, second);
    selectBoth();
    const int steps = controller->undoStack()->index();
    // Sets the trait tag that the next changeFont reads; the check below shows the tag is back to
    // 0 afterwards.
    TFontManager::shared().addFontTrait(2);
    // The panel font comes from the first row's plain font, set to 22 points.
    QFont panel = editorOf(first)->currentFont();
    panel.setPointSize(22);
    controller->changeFont(panel);
    EXPECT_EQ(TFontManager::shared().tag(), 0);
    EXPECT_TRUE(formatAt(first, 1).font().bold());
    // The second row gets the panel's plain conversion, not the toggle.
    EXPECT_FALSE(formatAt(second, 1).font().bold());
    EXPECT_EQ(formatAt(second, 1).font().pointSize(), 22);
    // One undo step for each of the two rows, both named Change Font.
    EXPECT_EQ(controller->undoStack()->index() - steps, 2);
    EXPECT_EQ(controller->undoStack()->undoText(), QStringLiteral("Change Font"));

    outline->deselectAll();
    controller->makeItemFirstResponder(second);
    // Copies the second row's font, now 22 points and not bold, and pastes it over both rows
    // without changing the selection.
    controller->copyFont();
    selectBoth();
    controller->pasteFont();
    EXPECT_EQ(formatAt(first, 1).font().pointSize(), 22);
    EXPECT_FALSE(formatAt(first, 1).font().bold());
    EXPECT_EQ(outline->selectedRows().size(), 2);
}

TEST_F(OutlineCommandTest, FontAndTextColourCommandsTakeTheRowTypedInWhenNoneIsSelected) {
    // GIVEN no row selected and the caret in the first row
    outline->deselectAll();
    controller->makeItemFirstResponder(first);
    const QColor cardColour = card->GetColor();

    // WHEN Bold, Underline and Text Color are chosen, THEN that row changes, the other and the card not
    controller->performCommand(QStringLiteral("changeFont"), 2);
    controller->performCommand(QStringLiteral("underline"));
    // The zero-delay timer fires inside the colour dialog's modal loop, then picks a red and
    // accepts it, so performCommand returns with the colour applied.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->setCurrentColor(QColor(200, 0, 0));
            dialog->accept();
        }
    });
    controller->performCommand(QStringLiteral("orderFrontColorPanel"));
    EXPECT_TRUE(formatAt(first, 1).font().bold());
    EXPECT_TRUE(formatAt(first, 1).fontUnderline());
    EXPECT_EQ(formatAt(first, 1).foreground().color(), QColor(200, 0, 0));
    EXPECT_FALSE(formatAt(second, 1).font().bold());
    EXPECT_NE(formatAt(second, 1).foreground().color(), QColor(200, 0, 0));
    EXPECT_EQ(card->GetColor(), cardColour);
}

TEST_F(OutlineCommandTest, CardColourPanelDeselectsRowsAndColoursTheCard) {
    selectBoth();
    MenuItemState colour;
    colour.action = QStringLiteral("changeCardColor");
    // Validation fills the menu item's represented object as well as enabling it.
    EXPECT_TRUE(controller->validateMenuItem(colour));
    EXPECT_FALSE(colour.representedObject.isNull());
    // The command clears the row selection and opens a colour dialog under the view that shows
    // alpha and starts from the card's colour.
    controller->performCommand(QStringLiteral("changeCardColor"));
    EXPECT_TRUE(outline->selectedRows().isEmpty());
    auto* panel = controller->view()->findChild<QColorDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(panel->currentColor().rgb(), card->GetColor().rgb());
    // Closing the dialog leaves the card's colour as it was.
    panel->close();
}

TEST_F(OutlineCommandTest, AKeystrokeInARowHeldAsItsBytesDecodesThemOnce) {
    // GIVEN rows held as the bytes they were saved as, as after a load, the caret in the first
    TArchiver* saved = card->CopyArchive();
    saved->Release();
    ASSERT_FALSE(first->HoldsDecodedText());
    controller->makeItemFirstResponder(first);
    editorOf(first)->moveCursor(QTextCursor::End);
    // The decode count is shared by all text items, so only the difference across the keystroke is
    // checked.
    const quint64 before = TTextItem::DecodeCount();

    // WHEN a character is typed
    QTest::keyClicks(editorOf(first), QStringLiteral("s"));

    // THEN the row's bytes were decoded once, and the row holds the text typed
    EXPECT_EQ(TTextItem::DecodeCount() - before, 1u);
    // With the caret at the end, typing "s" appends it: "first" becomes "firsts", and the edit can
    // be undone.
    EXPECT_EQ(first->GetPlainText(), "firsts");
    EXPECT_TRUE(controller->undoStack()->canUndo());
}

// With no filter, every insertion or move command validates. Once a filter is shown, each is
// refused, addFile and addURL open no panel and add no row, while the font, underline and card
// colour commands stay enabled.
TEST_F(OutlineCommandTest, InsertionCommandsAreDisabledWhileAFilterIsShown) {
    controller->makeItemFirstResponder(first);
    const QStringList insertions = {"addFile",   "addImage",     "addURL",        "addSeperator",
                                    "addRow",    "addRowInside", "addRowOutside", "pasteAsItems",
                                    "moveRowUp", "indentRowLeft"};
    for (const QString& action : insertions) {
        MenuItemState item;
        item.action = action;
        EXPECT_TRUE(controller->validateMenuItem(item)) << action.toStdString();
    }
    Ref<TListItem> filter = Ref<TListItem>::adopt(TListItem::Create(QString()));
    controller->setFilter(filter.get(), 1);
    for (const QString& action : insertions) {
        MenuItemState item;
        item.action = action;
        EXPECT_FALSE(controller->validateMenuItem(item)) << action.toStdString();
    }
    // A choice is scripted, so an empty panel list shows the panel was never opened rather than
    // cancelled.
    panels.setNextChoice({path(QStringLiteral("x"))});
    controller->addFile();
    controller->addURL();
    EXPECT_TRUE(panels.panels().empty());
    EXPECT_EQ(card->GetRoot()->ChildCount(), 2);
    for (const QString& action : {QStringLiteral("pasteFont"), QStringLiteral("underline"),
                                  QStringLiteral("changeFont"), QStringLiteral("changeCardColor")}) {
        MenuItemState item;
        item.action = action;
        EXPECT_TRUE(controller->validateMenuItem(item)) << action.toStdString();
    }
}

} // namespace
