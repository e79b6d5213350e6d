/*
 * GoogleTest suite that drives the outline of a list card through its controller's commands,
 * simulated keys, mouse and wheel events and the controller's undo stack, then checks the card's
 * tree of items, the focused row, row geometry, calendar events and saved files. The fixture
 * registers the model classes, points the standard user defaults at a plist in a per-test
 * temporary folder and makes a fresh card. open() builds the controller with
 * CardViewControllers::make, shows and activates its view and caches the outline widget. Tests
 * build rows with add(), act, and compare with textOf, childTexts or treeShape. Tests using tasks
 * install a FakeEventStore and, at the end, release the controller and the card before unsetting
 * the store.
 */
#include "foundation/Archiver.h"
#include "foundation/Object.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/Sheet.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/AutoreleasePool.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "platform/text/AttributedString.h"
#include "toolkit/NSPopover.h"
#include "utilities/widgets/NSColoredScroller.h"
#include "windows/outline/OutlineView.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/rows/CardItemRowViewController.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/RowControllers.h"
#include "windows/rows/TaskInfoPopover.h"
#include "windows/rows/TaskRowViewController.h"
#include "windows/rows/TextItemViewController.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUndoStack>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Reads a node's text through TTextItem; any other kind of node, and a null node (dynamic_cast of
// null yields null), gives an empty string, which treeShape shows as "_".
QString textOf(TTreeNode* node) {
    auto* item = dynamic_cast<TTextItem*>(node);
    return item ? item->GetText().string() : QString();
}

// The rows under the node, each after a '>' per level below the top; "_" for a row without text.
QString treeShape(TTreeNode* node, int level = 0) {
    QStringList rows;
    for (qint64 i = 0; i < node->ChildCount(); ++i) {
        TTreeNode* child = node->GetChild(i);
        const QString text = textOf(child);
        // One '>' per level below the top: for a root holding a (with child a1) and b, the entries
        // come out as a, >a1, b.
        rows << QString(level, QLatin1Char('>')) + (text.isEmpty() ? QStringLiteral("_") : text);
        // Depth-first: a row's descendants follow it before its next sibling, giving "a|>a1|b". A
        // childless node returns an empty string, which the next line skips so no empty entry or
        // doubled '|' appears.
        const QString below = treeShape(child, level + 1);
        if (!below.isEmpty()) rows << below;
    }
    return rows.join(QLatin1Char('|'));
}

// Direct children only, in order; grandchildren are not visited, and a child that is not a text
// item contributes an empty string.
QStringList childTexts(TTreeNode* parent) {
    QStringList texts;
    for (qint64 i = 0; i < parent->ChildCount(); ++i) texts << textOf(parent->GetChild(i));
    return texts;
}

// Members are built in declaration order, so the pool and folder exist before defaults opens its
// plist inside the folder; each test gets a new fixture, hence a new folder, defaults file and
// card.
class OutlineViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Model classes are registered and the temporary defaults made the standard ones before
        // any card or controller exists; registerForListCards is what lets
        // CardViewControllers::make in open() return an outline controller for this list card.
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        TOutlineViewController::registerForListCards();
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
        // Sets the kind of row the card makes by itself, such as the one Return creates; the
        // task-based tests switch it to kItemKindTask.
        card->SetDefaultItem(kItemKindList);
    }
    void TearDown() override {
        // The controller is destroyed first, while the temporary defaults are still the standard
        // ones; only then are they unset.
        controller.reset();
        UserDefaults::setStandardUserDefaults(nullptr);
    }

    // Makes a list row and hands it to the tree: Release drops the creation reference after
    // AddChild, so the returned pointer is borrowed and stays valid while the row remains in the
    // tree.
    TListItem* add(TTreeNode* parent, const QString& text) {
        TListItem* item = TListItem::Create(text);
        parent->AddChild(item);
        item->Release();
        return item;
    }
    // Opens the card in a shown, active outline.
    void open() {
        // Resetting destroys any earlier controller, so loop tests that call open() again get a
        // new outline. A fatal ASSERT inside this helper returns from open(), not from the calling
        // test.
        controller.reset(dynamic_cast<TOutlineViewController*>(CardViewControllers::make(card.get())));
        ASSERT_TRUE(controller);
        QWidget* view = controller->view();
        // This 400x300 size is the wide size that RowsWrapAgainWhenTheCardWidthChanges resizes
        // back to.
        view->resize(400, 300);
        view->show();
        // Activating the window lets focus land in row editors, which focusedItem reads through
        // QApplication::focusWidget.
        QApplication::setActiveWindow(view);
        outline = controller->browser();
    }
    // Null when the item has no live row controller (its row is out of view or not shown) or its
    // row is not a text row; callers that dereference the result rely on the row being in view.
    TCardTextView* editorOf(TCardItem* item) {
        auto* row = dynamic_cast<TTextItemViewController*>(outline->controllerForItem(item));
        return row ? row->editor() : nullptr;
    }
    // The item whose row editor holds application focus; null when focus is on the outline itself,
    // as after Escape, or on any widget that is not a TCardTextView.
    TCardItem* focusedItem() {
        auto* text = qobject_cast<TCardTextView*>(QApplication::focusWidget());
        return text ? text->cardItem() : nullptr;
    }
    QUndoStack* undo() { return controller->undoStack(); }

    AutoreleasePool pool;
    QTemporaryDir folder;
    // Preferences set by the tests (paste style, auto-hide info button, quote substitution) go to
    // this plist in the per-test folder.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    // A hand-driven clock: tests take due dates from its now() and move time with advance(), as
    // the info-button test does.
    ScopedManualScheduler manual;
    Ref<TJobslate> card;
    std::unique_ptr<TOutlineViewController> controller;
    // Set by open(); null until then.
    TCardOutlineView* outline = nullptr;
};

TEST_F(OutlineViewTest, ListCardsGetTheOutlineAndItShowsTheExpandedTree) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    add(a, QStringLiteral("a1"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("b"));
    add(b, QStringLiteral("b1"));
    // Only b is opened, so a's child stays hidden: the rows are a, b, b1, with b1 at row 2, one
    // level in.
    b->SetExpanded(true);
    open();
    ASSERT_EQ(outline->numberOfRows(), 3);
    EXPECT_EQ(textOf(outline->itemAtRow(2)), QStringLiteral("b1"));
    EXPECT_EQ(outline->levelForRow(2), 1);
    // Opening a through the outline inserts a1 right after it, pushing b1 to row 3 and giving four
    // rows.
    outline->expandItem(a);
    EXPECT_EQ(outline->numberOfRows(), 4);
    EXPECT_EQ(textOf(outline->itemAtRow(1)), QStringLiteral("a1"));
}

// As a rich-text card and the side bar do: the theme's flat scroller, no arrows.
TEST_F(OutlineViewTest, TheOutlineScrollsWithTheThemesScroller) {
    // Checked first so a missing theme is reported as such rather than as a plain scroller.
    ASSERT_NE(card->GetTheme(), nullptr);
    open();
    EXPECT_NE(qobject_cast<NSColoredScroller*>(outline->verticalScrollBar()), nullptr);
}

TEST_F(OutlineViewTest, SeveralRowsInsertedAtOneIndexKeepTheirOrderAndUndoAsOneStep) {
    struct Case {
        qint64 index;
        QStringList expected;
    };
    // Index 1 puts the new rows between the two existing ones, -1 after the last and 0 before the
    // first; in each case A, B, C keep their order.
    const Case cases[] = {
        {1, {"first", "A", "B", "C", "second"}},
        {-1, {"first", "second", "A", "B", "C"}},
        {0, {"A", "B", "C", "first", "second"}},
    };
    for (const Case& c : cases) {
        // Each case starts from the same two rows and a freshly opened controller, so its own undo
        // step is checked alone.
        card->GetRoot()->RemoveAllChildren();
        add(card->GetRoot(), QStringLiteral("first"));
        add(card->GetRoot(), QStringLiteral("second"));
        open();
        QList<Ref<TCardItem>> made;
        QList<TCardItem*> items;
        for (const char* text : {"A", "B", "C"}) {
            // made holds a reference to each new row, so the rows stay alive after undo takes them
            // out of the tree.
            made << Ref<TCardItem>::adopt(TListItem::Create(QString::fromLatin1(text)));
            items << made.last().get();
        }
        // A null parent places the rows under the card's root, as the expected lists show.
        controller->insertItems(items, nullptr, c.index);
        EXPECT_EQ(childTexts(card->GetRoot()), c.expected) << c.index;
        EXPECT_EQ(undo()->undoText(), QStringLiteral("Add Item"));
        // The caret ends in the last inserted row, C.
        EXPECT_EQ(focusedItem(), items.last()) << c.index;
        undo()->undo();
        EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"first", "second"})) << c.index;
        undo()->redo();
        EXPECT_EQ(childTexts(card->GetRoot()), c.expected) << c.index;
        // The two old rows plus the three new ones give five rows after redo.
        EXPECT_EQ(outline->numberOfRows(), 5);
    }
}

TEST_F(OutlineViewTest, ReturnTabShiftTabAndBackspaceEditTheTree) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    open();
    controller->makeItemFirstResponder(a);
    ASSERT_EQ(focusedItem(), a);

    // WHEN Return in the row: a new row after it, focused.
    QTest::keyClick(editorOf(a), Qt::Key_Return);
    ASSERT_EQ(card->GetRoot()->ChildCount(), 2);
    // Return at the end of a makes the new row b at index 1 of the root.
    auto* b = static_cast<TCardItem*>(card->GetRoot()->GetChild(1));
    EXPECT_EQ(focusedItem(), b);
    EXPECT_TRUE(card->IsModified());
    QTest::keyClicks(editorOf(b), QStringLiteral("b"));
    EXPECT_EQ(textOf(b), QStringLiteral("b"));

    // Tab: the row becomes the last child of the row above.
    QTest::keyClick(editorOf(b), Qt::Key_Tab);
    // b becomes the child of a, the row that was above it.
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(undo()->undoText(), QStringLiteral("Move Item"));
    EXPECT_EQ(focusedItem(), b);

    // Shift-Tab: back out, just after its former parent.
    QTest::keyClick(editorOf(b), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(b->GetParent(), card->GetRoot());
    // Out again, b sits right after a, at index 1.
    EXPECT_EQ(b->GetIndex(), 1);

    // Tab on the first row beeps and changes nothing.
    const int steps = undo()->count();
    // Row 0 has no row above to go into, so the undo count stays the same.
    controller->indentRow(0);
    EXPECT_EQ(undo()->count(), steps);

    // Backspace in an empty row removes it and puts the caret at the end of the row above.
    QTest::keyClick(editorOf(b), Qt::Key_Return);
    // Return in b adds c at index 2, giving an empty row to delete.
    auto* c = static_cast<TCardItem*>(card->GetRoot()->GetChild(2));
    ASSERT_EQ(focusedItem(), c);
    QTest::keyClick(editorOf(c), Qt::Key_Backspace);
    EXPECT_EQ(card->GetRoot()->ChildCount(), 2);
    EXPECT_EQ(focusedItem(), b);
    // Position 1 is the end of b's one-character text.
    EXPECT_EQ(editorOf(b)->textCursor().position(), 1);
    EXPECT_EQ(undo()->undoText(), QStringLiteral("Remove Item"));

    // Undo puts the row back at its place, focused.
    undo()->undo();
    // Undo restores the same object at index 2, compared by pointer.
    EXPECT_EQ(card->GetRoot()->GetChild(2), c);
    EXPECT_EQ(focusedItem(), c);
}

TEST_F(OutlineViewTest, MovesIntoTheRowItselfOrItsDescendantsAreRefused) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    TListItem* child = add(a, QStringLiteral("a1"));
    TListItem* grandchild = add(child, QStringLiteral("a11"));
    open();
    for (TCardItem* target :
         {static_cast<TCardItem*>(a), static_cast<TCardItem*>(child), static_cast<TCardItem*>(grandchild)}) {
        // Moving a into itself, its child or its grandchild would detach it from the root; each
        // move is refused, a stays under the root and no undo step is recorded.
        EXPECT_FALSE(controller->moveItem(a, target, -1)) << textOf(target).toStdString();
        EXPECT_EQ(a->GetParent(), card->GetRoot());
    }
    EXPECT_EQ(undo()->count(), 0);
}

TEST_F(OutlineViewTest, MovingFirstRowUpPutsItLastAndUndoReturnsIt) {
    add(card->GetRoot(), QStringLiteral("a"));
    add(card->GetRoot(), QStringLiteral("b"));
    TListItem* c = add(card->GetRoot(), QStringLiteral("c"));
    open();
    auto* a = static_cast<TCardItem*>(card->GetRoot()->GetChild(0));
    controller->selectItem(a);
    // Moving the first row up wraps it to the end: a, b, c becomes b, c, a.
    controller->moveRowUp();
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"b", "c", "a"}));
    undo()->undo();
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"a", "b", "c"}));
    controller->selectItem(c);
    // Moving the last row down leaves the order a, b, c as it is.
    controller->moveRowDown();
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"a", "b", "c"}));
}

TEST_F(OutlineViewTest, IndentingAndOutdentingATaskKeepsItsCalendarEvent) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    add(card->GetRoot(), QStringLiteral("above"));
    TTask* task = TTask::Create(QStringLiteral("task"));
    card->GetRoot()->AddChild(task);
    task->Release();
    // A due date one day ahead on the manual clock gives the task an event to save in the fake
    // store.
    task->SetDueDate(manual.scheduler.now().addDays(1));
    ASSERT_TRUE(task->SaveEvent());
    // The identifier is kept to show that the moves keep the same event rather than making a new
    // one.
    const QString identifier = task->GetEventIdenfitier();
    open();
    // Row 1 is the task; indenting makes it the child of "above", whose index is 0.
    controller->indentRow(1);
    EXPECT_EQ(task->GetParent()->GetIndex(), 0);
    EXPECT_TRUE(task->HasEvent());
    controller->outdentRow(1);
    EXPECT_EQ(task->GetParent(), card->GetRoot());
    EXPECT_TRUE(task->HasEvent());
    EXPECT_EQ(task->GetEventIdenfitier(), identifier);
    // The controller and the card go before the store is unset, so the task is released while its
    // store is still installed.
    controller.reset();
    card = Ref<TJobslate>();
    SetEventStore(nullptr);
}

TEST_F(OutlineViewTest, UndoingTheRemovalOfATaskBringsBackItsDueDateAndReminder) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    add(card->GetRoot(), QStringLiteral("above"));
    TTask* task = TTask::Create(QStringLiteral("task"));
    card->GetRoot()->AddChild(task);
    task->Release();
    const QDateTime due = manual.scheduler.now().addDays(2);
    task->SetDueDate(due);
    // One alarm with an offset of -600, checked to come back unchanged after undo.
    task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(-600)});
    ASSERT_TRUE(task->SaveEvent());
    open();
    // Removing the task deletes its event from the store.
    controller->removeItemFromParent(task);
    EXPECT_FALSE(task->HasEvent()) << "a removed task's event is deleted";
    // Undo rebuilds the event from the task: same due date, same alarm, and saved so it has no
    // pending changes.
    undo()->undo();
    ASSERT_TRUE(task->HasEvent());
    EXPECT_EQ(task->GetDueDate(), due);
    ASSERT_TRUE(task->GetFirstAlarm().has_value());
    EXPECT_EQ(task->GetFirstAlarm()->relativeOffset(), -600);
    EXPECT_FALSE(task->GetEvent()->hasChanges()) << "saved to the store";
    controller.reset();
    card = Ref<TJobslate>();
    SetEventStore(nullptr);
}

TEST_F(OutlineViewTest, PasteOfThreeLinesMakesRowsInOrder) {
    add(card->GetRoot(), QStringLiteral("top"));
    open();
    // An empty line between the first two lines and spaces around "two": the empty line makes no
    // row and the spaces are trimmed. The rows land before "top", in clipboard order.
    QApplication::clipboard()->setText(QStringLiteral("one\n\n  two  \nthree"));
    controller->pasteAsItems();
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"one", "two", "three", "top"}));
}

// With "alwaysPasteAndMatchStyle" on, rows pasted from text take the font of the row they follow
// (the card's own, as a row typed there has it); with it off, the font of new rows.
TEST_F(OutlineViewTest, PasteAsRowsMatchesTheStyleOfTheRowItFollows) {
    TextAttributes cardStyle;
    // The card row's own style: a 21-point font and a background colour; the loop checks which of
    // these the pasted rows carry.
    cardStyle.font = TextFont{QStringLiteral("Helvetica"), 21, false, false};
    cardStyle.backgroundColor = ATSURGBAlphaColor{1, 1, 0, 1};
    for (bool match : {true, false}) {
        SCOPED_TRACE(match ? "matching" : "not matching");
        card->GetRoot()->RemoveAllChildren();
        TListItem* top = add(card->GetRoot(), QString());
        top->SetText(AttributedString(QStringLiteral("Bread"), cardStyle));
        // Written before open(), so the controller made there sees this round's value.
        defaults.setBoolForKey(match, kPreferenceKeyAlwaysPasteAndMatchStyle);
        open();
        // The caret in "Bread" makes it the row the pasted rows follow.
        controller->makeItemFirstResponder(top);
        QApplication::clipboard()->setText(QStringLiteral("Milk\nEggs"));
        controller->pasteAsItems();
        ASSERT_EQ(childTexts(card->GetRoot()), QStringList({"Bread", "Milk", "Eggs"}));
        for (qint64 i : {1, 2}) {
            const TextAttributes pasted =
                static_cast<TTextItem*>(card->GetRoot()->GetChild(i))->GetText().attributesAt(0);
            // Only with matching on do the new rows take the 21-point font of "Bread"; in neither
            // round do they get its background colour.
            EXPECT_EQ(pasted.font.pointSize == 21, match) << pasted.font.pointSize;
            EXPECT_FALSE(pasted.backgroundColor);
        }
    }
}

TEST_F(OutlineViewTest, ExpandColourAndFontAreUndoableSteps) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    add(a, QStringLiteral("a1"));
    open();
    // Expanding through the controller records an undo step; undoing it closes a again and removes
    // a1's row.
    controller->expandItem(a);
    EXPECT_EQ(undo()->undoText(), QStringLiteral("Expand Item"));
    EXPECT_EQ(outline->numberOfRows(), 2);
    undo()->undo();
    EXPECT_EQ(outline->numberOfRows(), 1);
    EXPECT_FALSE(a->IsExpanded());

    controller->changeColor(Qt::red, a);
    EXPECT_EQ(undo()->undoText(), QStringLiteral("Change Color"));
    QTextCursor cursor(editorOf(a)->document());
    // A QTextCursor's charFormat is the format of the character before it, so position 1 reads the
    // format of "a" itself.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(Qt::red));
    undo()->undo();
    cursor = QTextCursor(editorOf(a)->document());
    cursor.setPosition(1);
    EXPECT_NE(cursor.charFormat().foreground().color(), QColor(Qt::red));

    QFont font = editorOf(a)->currentFont();
    font.setPointSize(30);
    controller->changeFont(font, a);
    EXPECT_EQ(undo()->undoText(), QStringLiteral("Change Font"));
    // The 30-point font makes row 0 taller; the height is kept to show that undo shrinks the row
    // back.
    const double tall = outline->rectOfRow(0).height();
    undo()->undo();
    EXPECT_LT(outline->rectOfRow(0).height(), tall);
}

TEST_F(OutlineViewTest, CaretMovesDownAndUpAcrossRowsByColumn) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("abcdefghij"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("abcdefghijklmnop"));
    open();
    controller->makeItemFirstResponder(a);
    // The caret starts at the end of a, position 10.
    editorOf(a)->moveCursor(QTextCursor::End);
    QTest::keyClick(editorOf(a), Qt::Key_Down);
    ASSERT_EQ(focusedItem(), b);
    // The caret lands near the column it left (the end of the shorter row above).
    const int down = editorOf(b)->textCursor().position();
    // The caret is placed by horizontal position rather than by character count, so it may land a
    // character or two either side of 10; 8 to 12 allows that.
    EXPECT_GE(down, 8);
    EXPECT_LE(down, 12);
    editorOf(b)->moveCursor(QTextCursor::End);
    // From the end of b, position 16, moving up lands at a's end, position 10, because a is
    // shorter.
    QTest::keyClick(editorOf(b), Qt::Key_Up);
    ASSERT_EQ(focusedItem(), a);
    EXPECT_EQ(editorOf(a)->textCursor().position(), 10);
}

TEST_F(OutlineViewTest, ACardOfTenThousandRowsOpensWithFewLiveRows) {
    for (int i = 0; i < 10000; ++i) add(card->GetRoot(), QStringLiteral("row %1").arg(i));
    open();
    EXPECT_EQ(outline->numberOfRows(), 10000);
    // Only rows in view get row controllers, so a 300-pixel-high view of 10000 rows keeps the
    // count under 40.
    EXPECT_LT(outline->liveRowCount(), 40);
    // Focusing the last row brings it into view; the live count stays under 40 because rows near
    // the top lose their controllers.
    controller->makeItemAtRowFirstResponder(9999);
    EXPECT_EQ(textOf(focusedItem()), QStringLiteral("row 9999"));
    EXPECT_LT(outline->liveRowCount(), 40);
    // The focused row keeps its widgets when it scrolls out of view.
    outline->scrollRowToVisible(0);
    EXPECT_NE(outline->controllerForItem(outline->itemAtRow(9999)), nullptr);
    // One more is allowed: the focused row keeps its controller out of view, on top of those for
    // the rows now shown.
    EXPECT_LT(outline->liveRowCount(), 41);
}

TEST_F(OutlineViewTest, TabIntoAClosedRowAboveOpensItAndKeepsTyping) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    add(a, QStringLiteral("a1"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("b"));
    open();
    controller->makeItemFirstResponder(b);
    // a is closed and holds a1, so Tab makes b the last child of a, after a1, and opens a so b
    // stays in view with the caret.
    QTest::keyClick(editorOf(b), Qt::Key_Tab);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_TRUE(a->IsExpanded());
    EXPECT_EQ(focusedItem(), b);
    QTest::keyClicks(editorOf(b), QStringLiteral("x"));
    // The caret stays at the end of b's text, so the typed x follows it.
    EXPECT_EQ(textOf(b), QStringLiteral("bx"));
}

TEST_F(OutlineViewTest, TypedTextIsKeptWhenItsRowScrollsOutAndBack) {
    for (int i = 0; i < 200; ++i) add(card->GetRoot(), QStringLiteral("row %1").arg(i));
    open();
    auto* first = static_cast<TCardItem*>(card->GetRoot()->GetChild(0));
    controller->makeItemFirstResponder(first);
    editorOf(first)->moveCursor(QTextCursor::End);
    // The caret is at the end of row 0's text, so Zq is appended.
    QTest::keyClicks(editorOf(first), QStringLiteral("Zq"));
    EXPECT_EQ(textOf(first), QStringLiteral("row 0Zq"));
    controller->makeItemAtRowFirstResponder(199);
    outline->scrollRowToVisible(199);
    // With row 199 focused and shown, row 0 has no controller and no editor left; its text is held
    // by the model item.
    EXPECT_EQ(outline->controllerForItem(first), nullptr);
    controller->makeItemFirstResponder(first);
    // Focusing row 0 again makes a new editor, which has to show the typed text taken from the
    // model.
    EXPECT_TRUE(textOf(first).contains(QLatin1Char('Z')));
    EXPECT_TRUE(editorOf(first)->toPlainText().contains(QLatin1Char('Z')));
}

TEST_F(OutlineViewTest, RemovingASelectedParentWithItsChildUndoesAndRedoes) {
    TListItem* p = add(card->GetRoot(), QStringLiteral("p"));
    TListItem* c = add(p, QStringLiteral("c"));
    add(p, QStringLiteral("d"));
    // p is open, so the rows are p, c, d, q at rows 0 to 3.
    p->SetExpanded(true);
    add(card->GetRoot(), QStringLiteral("q"));
    open();
    outline->selectRow(1, false);
    // Row 1 (c) and then row 0 (p) are selected; removing p already takes c with it, so the
    // removal must cope with a selected row inside another selected row.
    outline->selectRow(0, true);
    controller->removeSelectedRows();
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"q"}));
    while (undo()->canUndo()) undo()->undo();
    // After every step is undone, p and q are back at the top level.
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"p", "q"}));
    // c and d come back inside p, in their order.
    EXPECT_EQ(childTexts(p), QStringList({"c", "d"}));
    EXPECT_EQ(c->GetParent(), p);
    while (undo()->canRedo()) undo()->redo();
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"q"}));
}

// Undo of a colour change reaches a row whose parent was closed (by its disclosure button) since.
TEST_F(OutlineViewTest, ColourUndoReachesARowClosedSince) {
    TListItem* p = add(card->GetRoot(), QStringLiteral("p"));
    TListItem* c = add(p, QStringLiteral("child"));
    p->SetExpanded(true);
    open();
    controller->changeColor(Qt::red, c);
    const AttributedString red = c->GetText();
    // Closing p hides c's row, so the undo that follows has to reach the model item c without its
    // row's editor.
    outline->collapseItem(p);
    undo()->undo();
    // Compared with the red text taken right after the change, c's text differs once the change is
    // undone.
    EXPECT_FALSE(c->GetText() == red);
}

TEST_F(OutlineViewTest, EveryCommandAndKeyOnAnEmptyCardIsSafe) {
    open();
    // The test has no expectations: it passes when each command, its menu validation, the keys and
    // a full undo and redo all run through on a card with no rows.
    for (const char* name :
         {"addRow", "addRowInside", "addRowOutside", "addSeperator", "indentRowRight", "indentRowLeft",
          "moveRowUp", "moveRowDown", "groupRows", "expandRow", "collapseRow", "expandAllRows",
          "collapseAllRows", "selectActiveRow", "deselectActiveRow", "removeCompletedTasks",
          "copyLinkAddress", "pasteAsItems"}) {
        // A command such as addRow may leave a row behind, so the card is emptied again before
        // each one.
        card->GetRoot()->RemoveAllChildren();
        // Focus on the outline itself, not on a row editor, so no row is the one being typed in.
        outline->setFocus();
        controller->performCommand(QString::fromLatin1(name));
        MenuItemState state;
        state.action = QString::fromLatin1(name);
        controller->validateMenuItem(state);
    }
    card->GetRoot()->RemoveAllChildren();
    QTest::keyClick(outline, Qt::Key_Return);
    QTest::keyClick(outline, Qt::Key_Up);
    QTest::keyClick(outline, Qt::Key_Backspace);
    while (undo()->canUndo()) undo()->undo();
    while (undo()->canRedo()) undo()->redo();
}

// Group Rows puts the selected rows, in their order, into a new row where the first one stood, opens
// it and leaves the caret in it; Undo takes it all back.
TEST_F(OutlineViewTest, GroupRowsPutsTheSelectedRowsIntoANewRowWhereTheFirstStood) {
    for (const char* text : {"a", "b", "c", "d"}) add(card->GetRoot(), QString::fromLatin1(text));
    open();
    // Rows b and d are selected, with c between them left out.
    outline->selectRow(1, false);
    outline->selectRow(3, true);
    controller->performCommand(QStringLiteral("groupRows"));
    // A new empty row takes b's place at index 1 and holds b then d; c follows, as "a|_|>b|>d|c"
    // shows.
    EXPECT_EQ(treeShape(card->GetRoot()), QStringLiteral("a|_|>b|>d|c"));
    TCardItem* group = static_cast<TCardItem*>(card->GetRoot()->GetChild(1));
    EXPECT_TRUE(outline->isItemExpanded(group));
    // a, the group, b, d and c make five shown rows, because the group is open.
    EXPECT_EQ(outline->numberOfRows(), 5);
    EXPECT_EQ(focusedItem(), group);
    while (undo()->canUndo()) undo()->undo();
    EXPECT_EQ(treeShape(card->GetRoot()), QStringLiteral("a|b|c|d"));
}

// Remove Completed Tasks takes out the ticked tasks with the rows inside them, nothing else; Undo
// brings them back where they were.
TEST_F(OutlineViewTest, RemoveCompletedTasksTakesOutTheTickedTasksWithTheirRows) {
    // Makes a task under parent, hands it to the tree and then sets its completed state.
    const auto task = [](TTreeNode* parent, const QString& text, bool completed) {
        TTask* made = TTask::Create(text);
        parent->AddChild(made);
        made->Release();
        made->SetCompleted(completed);
        return made;
    };
    // The tree: Call (ticked) holding Number (not ticked), Mail, the list row Notes, and Pay
    // holding Rent (ticked).
    TTask* call = task(card->GetRoot(), QStringLiteral("Call"), true);
    task(call, QStringLiteral("Number"), false);
    task(card->GetRoot(), QStringLiteral("Mail"), false);
    add(card->GetRoot(), QStringLiteral("Notes"));
    TTask* pay = task(card->GetRoot(), QStringLiteral("Pay"), false);
    task(pay, QStringLiteral("Rent"), true);
    open();
    // The command is validated before it runs; with ticked tasks present the validation returns
    // true.
    MenuItemState state{QStringLiteral("removeCompletedTasks"), false, {}, {}};
    EXPECT_TRUE(controller->validateMenuItem(state));
    controller->performCommand(QStringLiteral("removeCompletedTasks"));
    // Call goes together with Number, though Number is not ticked; Rent goes from inside Pay,
    // which stays.
    EXPECT_EQ(treeShape(card->GetRoot()), QStringLiteral("Mail|Notes|Pay"));
    while (undo()->canUndo()) undo()->undo();
    // Undo puts Call back at index 0 with Number inside, and Rent back inside Pay.
    EXPECT_EQ(treeShape(card->GetRoot()), QStringLiteral("Call|>Number|Mail|Notes|Pay|>Rent"));
}

// Expand All opens every row with rows inside, at every level, and Collapse All closes them all, as
// the card stores it.
TEST_F(OutlineViewTest, ExpandAllAndCollapseAllOpenAndCloseEveryLevel) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    TListItem* a1 = add(a, QStringLiteral("a1"));
    add(a1, QStringLiteral("a2"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("b"));
    add(b, QStringLiteral("b1"));
    add(card->GetRoot(), QStringLiteral("c"));
    open();
    // Nothing is open yet, so only a, b and c show.
    ASSERT_EQ(outline->numberOfRows(), 3);
    controller->performCommand(QStringLiteral("expandAllRows"));
    // All six rows show: a, a1, a2, b, b1, c.
    EXPECT_EQ(outline->numberOfRows(), 6);
    // IsExpanded reads each item's own state, including a1, which sits a level down.
    for (TListItem* parent : {a, a1, b}) EXPECT_TRUE(parent->IsExpanded()) << qPrintable(textOf(parent));
    controller->performCommand(QStringLiteral("collapseAllRows"));
    EXPECT_EQ(outline->numberOfRows(), 3);
    for (TListItem* parent : {a, a1, b}) EXPECT_FALSE(parent->IsExpanded()) << qPrintable(textOf(parent));
}

// Add Row Inside puts a new row last among the rows inside the row typed in; Add Row Outside puts one
// after that row's parent, a level up. Either takes the caret.
TEST_F(OutlineViewTest, AddRowInsideAndOutsideGoALevelInAndALevelOut) {
    struct Case {
        const char* command;
        int typedIn; // 0 the parent, 1 its row inside
        const char* shape;
    };
    // In the shapes "_" is the new empty row: inside a it follows a1 at level one; inside a1 it
    // becomes a1's first child at level two; outside a1 it follows a at the top level.
    const Case cases[] = {
        {"addRowInside", 0, "a|>a1|>_|b"},
        {"addRowInside", 1, "a|>a1|>>_|b"},
        {"addRowOutside", 1, "a|>a1|_|b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        card->GetRoot()->RemoveAllChildren();
        TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
        TListItem* a1 = add(a, QStringLiteral("a1"));
        // a is opened so a1 has a row that can take the caret.
        a->SetExpanded(true);
        add(card->GetRoot(), QStringLiteral("b"));
        open();
        controller->makeItemFirstResponder(c.typedIn == 0 ? static_cast<TCardItem*>(a) : a1);
        controller->performCommand(QString::fromLatin1(c.command));
        EXPECT_EQ(treeShape(card->GetRoot()), QString::fromLatin1(c.shape));
        TCardItem* focused = focusedItem();
        ASSERT_NE(focused, nullptr);
        // The focused row is the new, empty one.
        EXPECT_TRUE(textOf(focused).isEmpty());
        undo()->undo();
        // One undo removes the new row, whichever command made it.
        EXPECT_EQ(treeShape(card->GetRoot()), QStringLiteral("a|>a1|b"));
    }
}

// The text giving up the focus must not clear the selection the command makes.
TEST_F(OutlineViewTest, SelectActiveRowKeepsTheRowSelected) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("abc"));
    add(card->GetRoot(), QStringLiteral("def"));
    open();
    controller->makeItemFirstResponder(a);
    // With the caret still at the end of the first row's text, the command selects that row, row
    // 0.
    editorOf(a)->moveCursor(QTextCursor::End);
    controller->performCommand(QStringLiteral("selectActiveRow"));
    EXPECT_EQ(outline->selectedRows(), QList<qint32>({0}));
}

TEST_F(OutlineViewTest, TheFirstClickInARowsTextPutsTheCaretThere) {
    add(card->GetRoot(), QStringLiteral("first row"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("abcdefghij"));
    open();
    // Row 1 is not selected before the click, so the one click has to both activate the row and
    // place the caret.
    ASSERT_FALSE(outline->isRowSelected(1));
    TCardTextView* editor = editorOf(b);
    ASSERT_NE(editor, nullptr);
    QTextCursor start(editor->document());
    // A point on the first line, the width of "abcd" to the right of the text's start, inside the
    // ten-character text.
    const QPoint at = editor->cursorRect(start).center() +
                      QPoint(editor->fontMetrics().horizontalAdvance(QStringLiteral("abcd")), 0);
    // The editor's own mapping of that point is the expectation, so the check does not depend on
    // exact font metrics; it must be past 0 for the check to mean anything.
    const int expected = editor->cursorForPosition(at).position();
    ASSERT_GT(expected, 0);
    // A single click, with no earlier click selecting the row.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(focusedItem(), b);
    EXPECT_EQ(editor->textCursor().position(), expected);

    // Text that can be neither edited nor selected leaves the click to the outline; a wheel never
    // moves the focus.
    struct Case {
        const char* text;
        bool readOnly;
        Qt::TextInteractionFlags flags;
        bool takesFocus;
    } const cases[] = {
        {"editable", false, Qt::TextEditorInteraction, true},
        {"selectable", true, Qt::TextSelectableByMouse, true},
        {"neither", true, Qt::NoTextInteraction, false},
    };
    const QPointF global = editor->viewport()->mapToGlobal(QPointF(at));
    const QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                            {});
    // Each case is a plain QTextEdit set up as editable, read-only but selectable, or neither; of
    // the three, just the last leaves the mouse press to the outline.
    for (const Case& c : cases) {
        QTextEdit text;
        text.setReadOnly(c.readOnly);
        text.setTextInteractionFlags(c.flags);
        EXPECT_EQ(outline->validateProposedFirstResponder(&text, &press), c.takesFocus) << c.text;
    }
    const QWheelEvent wheel(QPointF(at), global, {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                            false);
    // A wheel event over the row's own editor gives false: scrolling does not take the focus.
    EXPECT_FALSE(outline->validateProposedFirstResponder(editor, &wheel));
}

} // namespace

// Every shown text row is as high as its text at the row's present width: no line hidden, no
// height left over from another width.
void expectRowsFitTheirText(TCardOutlineView* outline, const char* when) {
    // Rows with no controller, or whose controller is not a text row controller, are skipped.
    for (qint32 row = 0; row < outline->numberOfRows(); ++row) {
        auto* text =
            dynamic_cast<TTextItemViewController*>(outline->controllerForItem(outline->itemAtRow(row)));
        if (!text) continue;
        TCardTextView* editor = text->editor();
        // The height the text needs: the laid-out document height, but not less than
        // kMinimumTextHeight, so an empty or short row still gets that minimum.
        const double needed = std::max(editor->document()->documentLayout()->documentSize().height(),
                                       TTextItemViewController::kMinimumTextHeight);
        SCOPED_TRACE(::testing::Message()
                     << when << ", row " << row << ": " << textOf(outline->itemAtRow(row)).toStdString());
        // The document wraps at the viewport's present width, not at a width kept from an earlier
        // layout.
        EXPECT_EQ(editor->document()->textWidth(), editor->viewport()->width());
        // Within a pixel, to allow for rounding of the fractional document height.
        EXPECT_NEAR(editor->height(), needed, 1.0);
        EXPECT_LE(editor->geometry().bottom(), text->view()->height());
        // A task row adds its checkbox line's margin only.
        EXPECT_LE(text->view()->height(), needed + 12.0 + 1.0);
        // The outline's rectangle for the row equals the row view's height, so rows neither
        // overlap nor leave gaps.
        EXPECT_EQ(outline->rectOfRow(row).height(), text->view()->height());
    }
}

TEST_F(OutlineViewTest, RowsWrapAgainWhenTheCardWidthChanges) {
    const QString words = QStringLiteral("Lists can be numbered and rows wrap at word boundaries");
    TListItem* numbered = add(card->GetRoot(), words);
    // Numbered and open, so its two child rows show with numbers; the task row checks the task
    // layout at the same widths.
    numbered->SetRowNumbering(1);
    numbered->SetExpanded(true);
    add(numbered, QStringLiteral("First point of a numbered list"));
    add(numbered, QStringLiteral("Second point"));
    TTask* task = TTask::Create(words);
    card->GetRoot()->AddChild(task);
    task->Release();
    open();
    // Lets the outline finish laying out the shown rows before they are measured.
    QApplication::processEvents();
    const auto heightOf = [this](TCardItem* item) {
        return outline->rectOfRow(outline->rowForItem(item)).height();
    };
    expectRowsFitTheirText(outline, "wide");
    const double wideList = heightOf(numbered);
    const double wideTask = heightOf(task);

    // At 180 pixels the long texts wrap onto more lines, so both rows grow.
    controller->view()->resize(180, 300);
    QApplication::processEvents();
    expectRowsFitTheirText(outline, "narrow");
    EXPECT_GT(heightOf(numbered), wideList);
    EXPECT_GT(heightOf(task), wideTask);

    controller->view()->resize(400, 300);
    QApplication::processEvents();
    expectRowsFitTheirText(outline, "wide again");
    // Back at 400, the heights equal those first measured, exactly.
    EXPECT_EQ(heightOf(numbered), wideList);
    EXPECT_EQ(heightOf(task), wideTask);
    controller.reset();
}

// Rows are measured at the outline's own size, not at the stand-in size of a widget not yet shown, and a
// scroll bar they turn out to need comes in the same pass: nothing wraps again once the card is drawn.
TEST_F(OutlineViewTest, RowsAreMeasuredAtTheWidthTheyShowAtBeforeTheCardIsDrawn) {
    const QString words = QStringLiteral("A long row wraps at word boundaries and needs the scroll bar. ");
    TTask* task = TTask::Create(words.repeated(12));
    card->GetRoot()->AddChild(task);
    task->Release();
    // The controller is made without open(), so the view is sized before it is ever shown.
    controller.reset(dynamic_cast<TOutlineViewController*>(CardViewControllers::make(card.get())));
    ASSERT_TRUE(controller);
    QWidget* view = controller->view();
    outline = controller->browser();
    view->resize(300, 150);
    // Before the view is shown, no row has widgets.
    EXPECT_EQ(outline->liveRowCount(), 0);
    view->show();
    // Before the event loop turns: the bar is in, and the row wraps at the width it leaves.
    EXPECT_TRUE(outline->verticalScrollBar()->isVisibleTo(outline));
    TCardItemRowViewController* row = outline->controllerForItem(task);
    ASSERT_NE(row, nullptr);
    // A top-level row is as wide as the viewport minus one indentation step, measured after the
    // bar has taken its width.
    EXPECT_EQ(row->view()->width(), outline->viewport()->width() - TCardOutlineView::kIndentation);
    expectRowsFitTheirText(outline, "shown");
    const double height = outline->rectOfRow(0).height();
    QApplication::processEvents();
    // After the event loop runs, the same controller is in place and the height is unchanged:
    // there was no second layout at another width.
    EXPECT_EQ(outline->controllerForItem(task), row);
    EXPECT_EQ(row->view()->width(), outline->viewport()->width() - TCardOutlineView::kIndentation);
    EXPECT_EQ(outline->rectOfRow(0).height(), height);
    controller.reset();
}

TEST_F(OutlineViewTest, TypingIntoAnEmptyCardStartsItsFirstRow) {
    open();
    outline->setFocus();
    // With the outline focused on an empty card, a key that types a character makes the first row
    // and puts the character in it.
    QTest::keyClick(outline, 'M');
    ASSERT_EQ(card->GetRoot()->ChildCount(), 1);
    TCardItem* first = outline->itemAtRow(0);
    ASSERT_EQ(focusedItem(), first);
    // The rest of the word goes to whatever now has focus, the new row's editor.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ilk"));
    EXPECT_EQ(textOf(first), QStringLiteral("Milk"));

    // Command keys and keys that type nothing start no row.
    card->GetRoot()->RemoveAllChildren();
    outline->setFocus();
    // Ctrl-C, Up and Escape type no character, so none of them adds a row.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_C, Qt::ControlModifier}, std::pair{Qt::Key_Up, Qt::NoModifier},
          std::pair{Qt::Key_Escape, Qt::NoModifier}})
        QTest::keyClick(outline, key, modifiers);
    EXPECT_EQ(card->GetRoot()->ChildCount(), 0);
    // Where rows are, no row's text taking the keys, typing starts a row after the last: it shows.
    add(card->GetRoot(), QStringLiteral("row"));
    outline->setFocus();
    // QTest sends Key_A without Shift as the text "a", so the new row's text is lowercase.
    QTest::keyClick(outline, Qt::Key_A);
    ASSERT_EQ(card->GetRoot()->ChildCount(), 2);
    // The new row is row 1, after the existing row.
    EXPECT_EQ(textOf(outline->itemAtRow(1)), QStringLiteral("a"));
}

TEST_F(OutlineViewTest, EscapeLeavesTheRowsTextAndTheMoveCommandsMoveIt) {
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("b"));
    add(card->GetRoot(), QStringLiteral("c"));
    open();
    controller->makeItemFirstResponder(b);
    ASSERT_EQ(focusedItem(), b);
    // Escape moves focus from b's editor to the outline and selects b's row, row 1.
    QTest::keyClick(editorOf(b), Qt::Key_Escape);
    EXPECT_TRUE(outline->hasFocus());
    EXPECT_EQ(outline->selectedRows(), QList<qint32>({1}));

    // A selected row and a row being edited move alike, and stay the row the commands act on.
    controller->performCommand(QStringLiteral("moveRowDown"));
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"a", "c", "b"}));
    // b, moved while only selected, is still the row the commands act on.
    EXPECT_EQ(controller->itemForFirstResponder(), b);
    controller->makeItemFirstResponder(a);
    // a, moved while being edited, moves the same way and stays the active row.
    controller->performCommand(QStringLiteral("moveRowDown"));
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"c", "a", "b"}));
    EXPECT_EQ(controller->itemForFirstResponder(), a);
    controller->performCommand(QStringLiteral("moveRowUp"));
    EXPECT_EQ(childTexts(card->GetRoot()), QStringList({"a", "c", "b"}));
}

// Any run of row keys, moves and undo on a card of task rows keeps every live row's controller on a
// row the outline shows, and crashes nowhere (the sanitizer build finds a controller used after it
// was deleted).
TEST_F(OutlineViewTest, RowKeysMovesAndUndoInAnyOrderKeepTheRowsControllersConsistent) {
    // Eleven steps; the walk picks among them by a value mod 11, so the enumerator order fixes
    // which number means which step.
    enum Step { Return, MoveUp, MoveDown, Indent, Outdent, Escape, Delete, Undo, Redo, Type, Up };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Named short sequences, each ending with Return so a row is made after the tree has been
    // changed by moves, deletes or undo.
    std::vector<Case> cases = {
        {"return, move up, escape, delete, return", {Return, MoveUp, Escape, Delete, Return}},
        {"return, move up, undo, undo, return", {Return, MoveUp, Undo, Undo, Return}},
        {"return, move down, escape, delete, undo, return", {Return, MoveDown, Escape, Delete, Undo, Return}},
        {"return, indent, move up, undo, undo, undo, return",
         {Return, Indent, MoveUp, Undo, Undo, Undo, Return}},
    };
    // And a long walk through every step, the same each run.
    Case walk{"walk", {}};
    // A linear congruential generator with a fixed seed, so the walk is the same each run; quint32
    // arithmetic wraps modulo 2^32, and the upper bits are used because the low bits of such a
    // generator repeat with short periods. First value: 54 * 1664525 + 1013904223 = 1103788573,
    // shifted right 16 is 16842, and 16842 % 11 = 1, so the walk starts with MoveUp.
    quint32 seed = 54;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        walk.steps.push_back(Step((seed >> 16) % 11));
    }
    cases.push_back(walk);

    for (const Case& c : cases) {
        // Each case gets its own card with tasks as the default row kind; the previous case's
        // controller was reset at the end of its loop, before this assignment replaces the card it
        // showed.
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
        card->SetDefaultItem(kItemKindTask);
        // More rows than the card shows: a row added at the end opens out of view.
        for (int i = 0; i < 30; ++i) {
            TTask* task =
                TTask::Create(QStringLiteral("task %1 with a text long enough to wrap in the card").arg(i));
            card->GetRoot()->AddChild(task);
            task->Release();
        }
        auto* first = static_cast<TCardItem*>(card->GetRoot()->GetChild(0));
        open();
        controller->makeItemFirstResponder(first);
        int index = 0;
        for (Step step : c.steps) {
            // Keys go to the focused widget, or to the outline when nothing has focus.
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : outline;
            switch (step) {
            case Return:
                QTest::keyClick(focus, Qt::Key_Return);
                break;
            case MoveUp:
                controller->performCommand(QStringLiteral("moveRowUp"));
                break;
            case MoveDown:
                controller->performCommand(QStringLiteral("moveRowDown"));
                break;
            case Indent:
                controller->performCommand(QStringLiteral("indentRowRight"));
                break;
            case Outdent:
                controller->performCommand(QStringLiteral("indentRowLeft"));
                break;
            case Escape:
                QTest::keyClick(focus, Qt::Key_Escape);
                break;
            case Delete:
                QTest::keyClick(focus, Qt::Key_Delete);
                break;
            case Undo:
                undo()->undo();
                break;
            case Redo:
                undo()->redo();
                break;
            case Type:
                QTest::keyClicks(focus, QStringLiteral("x"));
                break;
            case Up:
                QTest::keyClick(focus, Qt::Key_Up);
                break;
            }
            // Lets posted events run, so the checks below see the state after the event loop has
            // turned.
            QApplication::processEvents();
            for (qint32 row = 0; row < outline->numberOfRows(); ++row) {
                TCardItem* item = outline->itemAtRow(row);
                // Every shown row belongs to this card's tree: an item taken out of the tree would
                // report another root.
                ASSERT_EQ(item->GetRoot(), card->GetRoot()) << c.name << ", step " << index;
                if (TCardItemRowViewController* live = outline->controllerForItem(item)) {
                    // A live controller must show exactly the item of its row, not another item.
                    ASSERT_EQ(live->cardItem(), item) << c.name << ", step " << index;
                }
            }
            if (TCardItem* focused = focusedItem()) {
                // The focused item must still have a row in the outline, a row number of at least
                // 0.
                EXPECT_GE(outline->rowForItem(focused), 0) << c.name << ", step " << index;
            }
            ++index;
        }
        controller.reset();
    }
}

// A tick is one undo step of its own: Undo right after unticks that row and changes no other.
TEST_F(OutlineViewTest, UndoAfterATickUnticksThatRowAndTouchesNoOther) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    card->SetDefaultItem(kItemKindTask);
    TTask* typed = TTask::Create(QStringLiteral("typed"));
    card->GetRoot()->AddChild(typed);
    typed->Release();
    TTask* ticked = TTask::Create(QStringLiteral("ticked"));
    card->GetRoot()->AddChild(ticked);
    ticked->Release();
    // Only ticked has a due date, and so an event in the fake store.
    ticked->SetDueDate(manual.scheduler.now().addDays(1));
    ASSERT_TRUE(ticked->SaveEvent());
    const QDateTime due = ticked->GetDueDate();
    open();
    controller->makeItemFirstResponder(typed);
    // The typing comes first, so its undo step sits below the tick.
    QTest::keyClicks(editorOf(typed), QStringLiteral(" more"));
    ASSERT_EQ(textOf(typed), QStringLiteral("typed more"));

    auto* row = dynamic_cast<TTaskViewController*>(outline->controllerForItem(ticked));
    ASSERT_TRUE(row);
    // Clicking the row's checkbox ticks the task as a person would.
    row->completedButton()->click();
    ASSERT_TRUE(ticked->IsCompleted());
    EXPECT_FALSE(ticked->HasEvent()); // completing takes the event away

    undo()->undo();
    // One undo takes back the tick alone: the checkbox follows, the due date comes back with the
    // event, and typed keeps its typing.
    EXPECT_FALSE(ticked->IsCompleted());
    EXPECT_FALSE(row->completedButton()->isChecked());
    EXPECT_EQ(ticked->GetDueDate(), due); // and undo brings it back
    EXPECT_EQ(textOf(typed), QStringLiteral("typed more"));
    undo()->redo();
    EXPECT_TRUE(ticked->IsCompleted());
    EXPECT_TRUE(row->completedButton()->isChecked());
    EXPECT_EQ(textOf(typed), QStringLiteral("typed more"));
    // Two undos: the tick, then the typing.
    undo()->undo();
    undo()->undo(); // then the typing
    EXPECT_EQ(textOf(typed), QStringLiteral("typed"));
    EXPECT_FALSE(ticked->IsCompleted());
    // Same teardown order as the other event-store tests: controller, card, then the store.
    controller.reset();
    card = Ref<TJobslate>();
    SetEventStore(nullptr);
}

// A due date changed in the row's info is one undo step of the card; undo gives the event its former date.
TEST_F(OutlineViewTest, ADueDateChangedInTheRowsInfoIsOneUndoStep) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    card->SetDefaultItem(kItemKindTask);
    TTask* task = TTask::Create(QStringLiteral("dated"));
    card->GetRoot()->AddChild(task);
    task->Release();
    // Subtracting the current second sets the seconds of the due date's time to zero.
    task->SetDueDate(manual.scheduler.now().addDays(1).addSecs(-manual.scheduler.now().time().second()));
    ASSERT_TRUE(task->SaveEvent());
    const QDateTime due = task->GetDueDate();
    open();
    auto* row = dynamic_cast<TTaskViewController*>(outline->controllerForItem(task));
    ASSERT_TRUE(row);
    // Step count before the popover edit; the edit must add exactly one.
    const int steps = undo()->count();
    {
        // The info widget is owned here and destroyed at the end of the block, after the row is
        // told its popover closes.
        std::unique_ptr<QWidget> info(row->infoController());
        auto* popover = dynamic_cast<TTaskInfoViewController*>(info.get());
        ASSERT_TRUE(popover);
        // Setting the picker changes the task's due date at once, before the popover closes.
        popover->dueDatePicker()->setDateTime(due.addDays(2));
        ASSERT_EQ(task->GetDueDate(), due.addDays(2));
        // The row is told its popover is closing, as when a person dismisses it; the undo count is
        // checked after that.
        row->popoverControllerWillClose(nullptr);
    }
    EXPECT_EQ(undo()->count(), steps + 1);
    undo()->undo();
    EXPECT_EQ(task->GetDueDate(), due);
    // After undo the fake store still holds one record: the existing event was given its former
    // date, not joined by a second one.
    EXPECT_EQ(store->records().size(), 1);
    undo()->redo();
    EXPECT_EQ(task->GetDueDate(), due.addDays(2));
    controller.reset();
    card = Ref<TJobslate>();
    SetEventStore(nullptr);
}

// A click on the info button of a row being typed in opens the row's popover at once and keeps the text:
// the click reaches the button as a person's click does, through the window.
TEST_F(OutlineViewTest, TheFirstClickOnTheInfoButtonOfARowBeingTypedInOpensItsPopover) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    // With auto-hide on, the test brings the info button up by telling the row the pointer entered
    // and advancing the manual clock half a second, then checks it is not hidden.
    defaults.setBoolForKey(true, kPreferenceKeyAutoHideInfoButton);
    card->SetDefaultItem(kItemKindTask);
    TTask* task = TTask::Create(QString());
    card->GetRoot()->AddChild(task);
    task->Release();
    open();
    auto* row = dynamic_cast<TTaskViewController*>(outline->controllerForItem(task));
    ASSERT_TRUE(row);
    controller->makeItemFirstResponder(task);
    // Text containing a web address, typed into the row before the click, which must keep it
    // unchanged.
    const QString typed = QStringLiteral("see https://example.org/page for details");
    QTest::keyClicks(editorOf(task), typed);
    row->mouseEntered(QPointF(10, 10));
    manual.scheduler.advance(0.5);
    QAbstractButton* button = row->infoButton();
    ASSERT_FALSE(button->isHidden());

    // Each popover that shows (another test's windows may take the program's activation from it after).
    struct ShownPopovers : QObject {
        // QPointer entries become null if a popover is deleted, which the close below checks for.
        QList<QPointer<NSPopover>> shown;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (auto* popover = qobject_cast<NSPopover*>(watched); popover && event->type() == QEvent::Show)
                shown << popover;
            return false;
        }
    } popovers;
    // Installed on the application, the filter sees the Show events of every object, so it catches
    // the popover whatever its parent.
    qApp->installEventFilter(&popovers);
    QWidget* window = outline->window();
    const QPoint at = button->mapTo(window, button->rect().center());
    // The click goes to the window's QWindow at the button's position in window coordinates, so Qt
    // delivers it as a real click arrives rather than straight to the button.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    qApp->removeEventFilter(&popovers);
    // Exactly one popover showed, on the first click.
    ASSERT_EQ(popovers.shown.size(), 1);
    EXPECT_EQ(task->GetText().string(), typed);
    if (NSPopover* popover = popovers.shown.first(); popover && popover->isVisible()) popover->performClose();
    // Runs pending deleteLater calls so the closed popover is gone before the row's state is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row->isInfoPopoverOpen());
    controller.reset();
    card = Ref<TJobslate>();
    SetEventStore(nullptr);
}

// Copy Link of a row, pasted into another row, inserts a link named after the row.
TEST_F(OutlineViewTest, CopyLinkPastedIntoARowInsertsTheLink) {
    TListItem* target = add(card->GetRoot(), QStringLiteral("Shopping"));
    TListItem* into = add(card->GetRoot(), QString());
    open();
    controller->makeItemFirstResponder(target);
    // The link to Shopping goes to the clipboard; the empty row then receives it through its
    // editor's paste.
    controller->copyLinkAddress();
    controller->makeItemFirstResponder(into);
    editorOf(into)->paste();
    EXPECT_EQ(editorOf(into)->toPlainText(), QStringLiteral("Shopping"));
    QTextCursor first(editorOf(into)->document());
    // Position 1 reads the format of the first character, which carries the href.
    first.setPosition(1);
    // The href is the program's URI scheme followed by goto?item= and the target row's UUID.
    EXPECT_EQ(first.charFormat().anchorHref(), URISchemeProtocol() + "goto?item=" + target->GetUUID());
}

// A web address typed into a row becomes a link that is saved with the card; Undo takes back the
// link alone, and a smart quote with the typing it belongs to.
TEST_F(OutlineViewTest, ATypedAddressBecomesALinkThatUndoesAndIsSaved) {
    defaults.setBoolForKey(true, kPreferenceKeyAutomaticQuoteSubstitutionEnabled);
    const QString sheetPath = folder.filePath(QStringLiteral("Test.qxsheet"));
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(nullptr);
    // A sheet file in the per-test folder, registered and opened, so the card can be saved and
    // read back.
    TSheet* sheet = manager->RegisterSheet(sheetPath);
    manager->Open(sheet);
    TListItem* item = add(card->GetRoot(), QString());
    sheet->AddCard(card.get());
    open();
    controller->makeItemFirstResponder(item);
    const auto linkAt = [item](qint64 position) { return item->GetText().attributesAt(position).link; };

    QTest::keyClicks(editorOf(item), QStringLiteral("see www.a.com "));
    EXPECT_EQ(textOf(item), QStringLiteral("see www.a.com "));
    EXPECT_EQ(linkAt(4), QStringLiteral("http://www.a.com"));
    EXPECT_EQ(linkAt(12), QStringLiteral("http://www.a.com"));
    EXPECT_TRUE(linkAt(13).isEmpty());
    // Undo removes the link and keeps the text, with the caret at 14, the end.
    undo()->undo();
    EXPECT_EQ(textOf(item), QStringLiteral("see www.a.com "));
    EXPECT_TRUE(linkAt(4).isEmpty());
    EXPECT_EQ(editorOf(item)->textCursor().position(), 14);
    undo()->redo();
    EXPECT_EQ(linkAt(4), QStringLiteral("http://www.a.com"));

    // With quote substitution on, the straight quote becomes an opening curly quote, U+201C.
    QTest::keyClicks(editorOf(item), QStringLiteral("\"ok"));
    EXPECT_EQ(textOf(item), QStringLiteral("see www.a.com \u201Cok"));
    // One undo removes the quote and "ok" together and leaves the link in place.
    undo()->undo();
    EXPECT_EQ(textOf(item), QStringLiteral("see www.a.com "));
    EXPECT_EQ(linkAt(4), QStringLiteral("http://www.a.com"));
    undo()->redo();
    EXPECT_EQ(textOf(item), QStringLiteral("see www.a.com \u201Cok"));

    EXPECT_TRUE(card->IsModified());
    ASSERT_TRUE(sheet->Save());
    {
        // The reread sheet is read within its own AutoreleasePool, which ends with this block.
        AutoreleasePool reading;
        TSheet* reread = TSheet::SheetFromPath(sheetPath);
        ASSERT_NE(reread, nullptr);
        reread->LoadCards();
        // The card is found in the file by the UUID of the card in memory.
        auto* stored = dynamic_cast<TListCard*>(reread->FindCardWithUUID(card->GetUUID()));
        ASSERT_NE(stored, nullptr);
        auto* row = dynamic_cast<TTextItem*>(stored->GetRoot()->GetChild(0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetText().string(), QStringLiteral("see www.a.com \u201Cok"));
        // The link came through the save and the read; the space at 13 has none.
        EXPECT_EQ(row->GetText().attributesAt(4).link, QStringLiteral("http://www.a.com"));
        EXPECT_TRUE(row->GetText().attributesAt(13).link.isEmpty());
    }
    controller.reset();
    manager->Close();
    manager->UnregisterAllSheets();
}

// Every row in view has its widgets, at the width the viewport leaves it, and the bar is shown just when
// there is something to scroll.
void expectRowsInViewAreLive(TCardOutlineView* outline, const QString& when) {
    SCOPED_TRACE(when.toStdString());
    QScrollBar* bar = outline->verticalScrollBar();
    // The bar shows exactly when the range has room to scroll.
    EXPECT_EQ(bar->isVisibleTo(outline), bar->maximum() > 0);
    for (qint32 row = 0; row < outline->numberOfRows(); ++row) {
        // Row rectangles are in content coordinates; subtracting the scroll value puts them in
        // viewport coordinates, and rows wholly above or below the viewport are skipped.
        const QRectF rect = outline->rectOfRow(row).translated(0, -bar->value());
        if (rect.top() >= outline->viewport()->height() || rect.bottom() <= 0) continue;
        TCardItemRowViewController* live = outline->controllerForItem(outline->itemAtRow(row));
        ASSERT_NE(live, nullptr) << "row " << row;
        EXPECT_EQ(live->view()->width(), outline->viewport()->width() - TCardOutlineView::kIndentation);
    }
}

// Rows wrapping at a new width change the scroll range while a pass lays them out; a row that scrolls
// in at the top as the range shrinks is made in that same pass.
TEST_F(OutlineViewTest, ResizingALongCardScrolledToItsEndLeavesNoRowInViewBlank) {
    const QString words = QStringLiteral("Some words that wrap when the card is narrow enough. ");
    // Rows of one to four copies of the sentence, so heights differ and change with the width.
    for (int i = 0; i < 40; ++i) add(card->GetRoot(), words.repeated(1 + i % 4));
    open();
    QApplication::processEvents();
    // Sizes taken in turn; each is checked right after the resize, after the event loop turns, and
    // after scrolling to the end.
    const QList<QSize> sizes = {{159, 1200}, {159, 1400}, {172, 800}, {185, 800}, {185, 1000}, {367, 1400}};
    for (const QSize& size : sizes) {
        const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        controller->view()->resize(size);
        expectRowsInViewAreLive(outline, at + QStringLiteral(" resized"));
        QApplication::processEvents();
        expectRowsInViewAreLive(outline, at + QStringLiteral(" after a turn"));
        // Scrolling to the maximum leaves the view at the end of the range for the next size in
        // the list.
        outline->verticalScrollBar()->setValue(outline->verticalScrollBar()->maximum());
        QApplication::processEvents();
        expectRowsInViewAreLive(outline, at + QStringLiteral(" at the end"));
    }
    controller.reset();
}

// What a person does in the outline, undone and redone, reaches the card's file, and each save writes
// the bytes a whole encoding writes, though it copies the rows unchanged since the save before.
TEST_F(OutlineViewTest, EverySaveAfterEditsInTheOutlineWritesTheBytesOfAWholeEncoding) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    // GIVEN a card of rows and a task, in a sheet, saved
    TListItem* a = add(card->GetRoot(), QStringLiteral("a"));
    TListItem* a1 = add(a, QStringLiteral("a1"));
    TListItem* a2 = add(a, QStringLiteral("a2"));
    TListItem* a21 = add(a2, QStringLiteral("a21"));
    TListItem* b = add(card->GetRoot(), QStringLiteral("b"));
    add(b, QStringLiteral("b1"));
    TTask* task = TTask::Create(QStringLiteral("task"));
    card->GetRoot()->AddChild(task);
    task->Release();
    TListItem* c = add(card->GetRoot(), QStringLiteral("c"));
    // a and a2 are open, so a21 is in view and can be typed in.
    a->SetExpanded(true);
    a2->SetExpanded(true);
    // The sheet is saved once before the outline opens, so each later save writes over an existing
    // file.
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(folder.filePath(QStringLiteral("Rows.qxsheet"))));
    sheet->AddCard(card.get());
    ASSERT_TRUE(sheet->Save());
    open();
    // Reads the card's file as saved; an empty array if it cannot be opened, which then differs
    // from any non-empty encoding.
    const auto file = [&] {
        QFile saved(sheet->GetCardPath(card->GetUUID()));
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    // The whole encoding of the card as it is now: the archiver from CopyArchive gives the XML,
    // and its reference is released after.
    const auto whole = [&] {
        TArchiver* archiver = card->CopyArchive();
        const QByteArray bytes = archiver->CopyXMLData();
        archiver->Release();
        return bytes;
    };
    // Looked up each time, since the steps can give the task row a new controller.
    const auto taskRow = [&] { return dynamic_cast<TTaskViewController*>(outline->controllerForItem(task)); };
    // Where the file first differs from the whole encoding; empty when it does not.
    const auto difference = [](const QByteArray& saved, const QByteArray& expected) {
        // Counts the shared prefix: for "abc" and "abd", at becomes 2, and the message shows up to
        // 120 bytes from 40 before that point in each.
        qsizetype at = 0;
        while (at < saved.size() && at < expected.size() && saved[at] == expected[at]) ++at;
        return saved == expected
                   ? std::string()
                   : QStringLiteral("at %1: \"%2\" where \"%3\" was expected")
                         .arg(at)
                         .arg(QString::fromUtf8(saved.mid(std::max<qsizetype>(0, at - 40), 120)),
                              QString::fromUtf8(expected.mid(std::max<qsizetype>(0, at - 40), 120)))
                         .toStdString();
    };

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // The steps run in order on one card, each starting from the state the previous one left, with
    // undo and redo mixed in.
    const Step steps[] = {
        {"typing in a row",
         [&] {
             controller->makeItemFirstResponder(a21);
             QTest::keyClicks(editorOf(a21), QStringLiteral("xy"));
         }},
        {"the typing undone", [&] { undo()->undo(); }},
        {"and redone", [&] { undo()->redo(); }},
        {"a row indented", [&] { controller->indentRow(outline->rowForItem(b)); }},
        {"and outdented", [&] { controller->outdentRow(outline->rowForItem(b)); }},
        {"the outdent undone", [&] { undo()->undo(); }},
        {"a row moved up",
         [&] {
             controller->selectItem(c);
             controller->moveRowUp();
         }},
        {"a row removed with its rows", [&] { controller->removeItemFromParent(a2); }},
        {"the removal undone", [&] { undo()->undo(); }},
        {"rows copied and pasted",
         [&] {
             controller->selectItem(a1);
             controller->copySelectedRows();
             controller->selectItem(c);
             controller->pasteRows();
         }},
        {"a row coloured", [&] { controller->changeColor(Qt::red, a1); }},
        {"a row collapsed", [&] { controller->collapseItem(a); }},
        {"the collapse and the colour undone",
         [&] {
             // Two undos: first the collapse, then the colour.
             undo()->undo();
             undo()->undo();
         }},
        {"a task given a due date",
         [&] {
             ASSERT_TRUE(taskRow());
             std::unique_ptr<QWidget> info(taskRow()->infoController());
             auto* popover = dynamic_cast<TTaskInfoViewController*>(info.get());
             ASSERT_TRUE(popover);
             // A due date two days ahead gives the task an event.
             popover->dueDatePicker()->setDateTime(manual.scheduler.now().addDays(2));
             taskRow()->popoverControllerWillClose(nullptr);
         }},
        {"the task ticked", [&] { taskRow()->completedButton()->click(); }},
        {"the tick undone, its event made again", [&] { undo()->undo(); }},
        {"the task removed and put back with its event",
         [&] {
             controller->removeItemFromParent(task);
             undo()->undo();
         }},
        {"the card renamed and moved",
         [&] {
             // Card properties outside the rows, which the whole encoding also includes.
             card->SetTitle(QStringLiteral("Jobs, renamed"));
             card->SetFrame(QRectF(40, 50, 320, 480));
         }},
        {"everything undone",
         [&] {
             while (undo()->canUndo()) undo()->undo();
         }},
        {"and redone",
         [&] {
             while (undo()->canRedo()) undo()->redo();
         }},
    };
    for (const Step& step : steps) {
        // After each step the card is saved and the file compared byte for byte with a fresh whole
        // encoding; a failure names the step.
        step.act();
        ASSERT_TRUE(sheet->Save()) << step.name;
        EXPECT_EQ(difference(file(), whole()), "") << step.name;
    }
    // Controller, card and sheet are released before the store is unset.
    controller.reset();
    card = Ref<TJobslate>();
    sheet = Ref<TSheet>();
    SetEventStore(nullptr);
}
