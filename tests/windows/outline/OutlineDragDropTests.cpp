/*
 * Exercises the OutlineDragDrop functions against a real card model with no outline view:
 * validateDrop, writeItems with draggedItems, acceptDrop, and writeCopiedItems with copiedItems.
 * FakeDropHost implements OutlineDropHost by inserting straight into the tree and recording step
 * names, reloads and cleared histories, so each test checks both the resulting tree and the host
 * calls acceptDrop made. The fixture registers model classes, installs temporary user defaults and
 * a fake event store, and builds two cards, "Here" and "There", so drags between cards can be
 * tried. Queued alert answers decide the Move/Hyperlink/Cancel and Attachment questions that
 * cross-card drops ask.
 */
#include "foundation/NSObjectWrapper.h"
#include "foundation/NotificationCenter.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ModelObject.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "utilities/PasteboardUtilities.h"
#include "windows/outline/OutlineDragDrop.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace OutlineDragDrop;

// An outline stand-in: edits the model straight and records the undo steps it was asked for.
class FakeDropHost : public OutlineDropHost {
public:
    // The card pointer is not owned; the fixture's Ref members keep the cards alive, and a test
    // may repoint it while a drop is in progress.
    explicit FakeDropHost(TJobslate* card) : card(card) {}
    TListCard* dropCard() const override { return card; }
    bool isFiltered() const override { return filtered; }
    // Records the name the undo step would carry, then inserts with no undo stack, so tests
    // compare steps to tell an add from a move.
    void insertDroppedItem(TCardItem* item, TTreeNode* parent, qint64 index) override {
        steps << QStringLiteral("Add Item");
        parent->InsertChild(item, index);
    }
    // Inserts exactly as an add does; only the recorded step name differs, which is how the copy
    // test tells it apart from a move.
    void moveDroppedItem(TCardItem* item, TTreeNode* parent, qint64 index) override {
        steps << QStringLiteral("Move Item");
        parent->InsertChild(item, index);
    }
    QString dropItemClass() const override { return QStringLiteral("TListItem"); }
    // Counted rather than acted on, so a test can check that a cross-card move reloads once and an
    // abandoned drop never does.
    void reloadAfterDrop() override { ++reloads; }
    // May record the same card more than once, so tests check membership with contains rather than
    // a count.
    void clearUndoHistory(TCard* cleared) override { clearedHistory << cleared; }

    TJobslate* card;
    bool filtered = false;
    // Step names are kept in call order, one per inserted or moved row.
    QStringList steps;
    QList<TCard*> clearedHistory;
    int reloads = 0;
};

class OutlineDragDropTest : public ::testing::Test {
protected:
    // Model classes are registered and the defaults and event store installed before either card
    // is created; TearDown unhooks the store and the defaults in reverse order.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        SetEventStore(store);
        // Create hands back an owned reference that adopt takes over, matching the Release that
        // add performs after AddChild.
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Here")));
        other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("There")));
    }
    void TearDown() override {
        SetEventStore(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // Create gives one reference and the parent keeps the row once added, so after Release the
    // tree is the row's only owner and the returned pointer stays valid only while the row is in
    // the tree.
    template <class T = TListItem> T* add(TTreeNode* parent, const QString& text) {
        T* item = T::Create(text);
        parent->AddChild(item);
        item->Release();
        return item;
    }
    // Joins the plain text of each direct child with spaces, so children A, B, C give "A B C"; the
    // cast assumes every child is a text item.
    static QString texts(TTreeNode* parent) {
        QStringList result;
        for (qint64 i = 0; i < parent->ChildCount(); ++i)
            result << static_cast<TTextItem*>(parent->GetChild(i))->GetPlainText();
        return result.join(QLatin1Char(' '));
    }
    // Writes an unfiltered row drag; if writeItems refuses, the EXPECT fails the test but the
    // empty data is still returned.
    static std::unique_ptr<QMimeData> rowDrag(const QList<TCardItem*>& rows) {
        auto data = std::make_unique<QMimeData>();
        EXPECT_TRUE(writeItems(rows, false, *data));
        return data;
    }

    // Members are built in declaration order and destroyed in reverse, so the cards are released
    // before the event store, defaults and folder go, and the pool drains last.
    AutoreleasePool pool;
    ScopedManualScheduler scheduler;
    ScopedScriptedAlertPresenter alerts;
    QTemporaryDir folder;
    // defaults is declared after folder because its initializer reads folder's path.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    Ref<TJobslate> card;
    Ref<TJobslate> other;
    // Built with no card; each test that drops declares its own host over its card.
    FakeDropHost host{nullptr};
};

TEST_F(OutlineDragDropTest, DropValidationTable) {
    TListItem* root = card->GetRoot();
    TListItem* row = add(root, QStringLiteral("row"));
    TListItem* child = add(row, QStringLiteral("child"));
    // A separator is made by hand because add needs a Create that takes text.
    auto* separator = TSeperatorItem::Create();
    root->AddChild(separator);
    separator->Release();
    auto* link = add<TURLAttachment>(root, QStringLiteral("link"));
    // The drag is written once and resolved by validateDrop for each case, so every row case sees
    // the same payload.
    const auto drag = rowDrag({row});
    QMimeData text;
    text.setText(QStringLiteral("words"));

    struct Case {
        const char* name;
        const QMimeData* data;
        const TCardItem* parent;
        bool filtered;
        bool alt;
        DragOperation expected;
    };
    // A null parent means the root; a move into the dragged row or any descendant is refused,
    // while Alt turns the same drop into an allowed copy.
    const Case cases[] = {
        {"text onto the root", &text, nullptr, false, false, kDragOperationGeneric},
        {"text onto a row", &text, child, false, false, kDragOperationGeneric},
        {"text with Alt", &text, child, false, true, kDragOperationCopy},
        {"onto a separator", &text, separator, false, false, kDragOperationNone},
        {"onto an attachment", &text, link, false, false, kDragOperationNone},
        {"while filtered", &text, nullptr, true, false, kDragOperationNone},
        {"row into itself", drag.get(), row, false, false, kDragOperationNone},
        {"row into its child", drag.get(), child, false, false, kDragOperationNone},
        {"row copied into itself", drag.get(), row, false, true, kDragOperationCopy},
        {"row between rows of the root", drag.get(), nullptr, false, false, kDragOperationGeneric},
    };
    // Each case's name is streamed into the failure message so a failing row of the table can be
    // identified.
    for (const Case& c : cases)
        EXPECT_EQ(validateDrop(*c.data, c.parent, c.filtered, c.alt), c.expected) << c.name;
}

TEST_F(OutlineDragDropTest, RowDragsCarryReferencesThatGoStaleAndALink) {
    TListItem* row = add(card->GetRoot(), QStringLiteral("row"));
    QMimeData data;
    // With filtered set, writeItems returns false and leaves the data without any format.
    EXPECT_FALSE(writeItems({row}, true, data)); // nothing is dragged out of a filter
    EXPECT_TRUE(data.formats().isEmpty());
    ASSERT_TRUE(writeItems({row}, false, data));
    // The plain-text flavour is the row's item link, so a drop outside the outline still gets a
    // usable reference.
    EXPECT_EQ(data.text(), ItemLink(row->GetUUID()));
    EXPECT_EQ(draggedItems(data), QList<TCardItem*>({row}));

    // A removed row can't be dropped, nor can a payload naming a row that is gone.
    row->Retain();
    row->RemoveFromParent();
    EXPECT_TRUE(draggedItems(data).isEmpty());
    row->Release();
    EXPECT_TRUE(draggedItems(data).isEmpty());
    // A payload whose rows no longer resolve is refused already at validation.
    EXPECT_EQ(validateDrop(data, nullptr, false, false), kDragOperationNone);
}

TEST_F(OutlineDragDropTest, SeveralRowsDroppedAtOneIndexKeepTheirOrder) {
    // GIVEN
    FakeDropHost host(card.get());
    TListItem* root = card->GetRoot();
    QList<TCardItem*> rows;
    for (const char* text : {"A", "B", "C", "D", "E"}) rows << add(root, QString::fromLatin1(text));

    // WHEN A and B are dropped between D and E, THEN they land there in order.
    EXPECT_TRUE(acceptDrop(host, *rowDrag({rows[0], rows[1]}), nullptr, 4, false));
    EXPECT_EQ(texts(root), "C D A B E");
    EXPECT_EQ(host.steps, QStringList({"Move Item", "Move Item"}));

    // E and C dropped at the top keep the drag's order.
    EXPECT_TRUE(acceptDrop(host, *rowDrag({rows[4], rows[2]}), nullptr, 0, false));
    EXPECT_EQ(texts(root), "E C D A B");

    // Into a row, at -1: appended in order; a row dragged with its parent moves with it.
    TListItem* child = add(rows[0], QStringLiteral("a1"));
    EXPECT_TRUE(
        acceptDrop(host, *rowDrag({rows[0], child, rows[1]}), static_cast<TCardItem*>(rows[3]), -1, false));
    EXPECT_EQ(texts(rows[3]), "A B");
    EXPECT_EQ(child->GetParent(), rows[0]);

    // Text lines dropped at one index keep their order too.
    QMimeData first, second;
    first.setText(QStringLiteral("one"));
    second.setText(QStringLiteral("two"));
    QMimeData lines;
    // writeObjects packs the two texts as separate items of one drag, and each becomes its own
    // row; root is now E C D, so index 1 gives E one two C D.
    PasteboardUtilities::writeObjects(lines, {&first, &second});
    EXPECT_TRUE(acceptDrop(host, lines, nullptr, 1, false));
    EXPECT_EQ(texts(root), "E one two C D");
}

TEST_F(OutlineDragDropTest, ARowDroppedIntoItselfOrBelowItStaysWhereItIs) {
    FakeDropHost host(card.get());
    TListItem* row = add(card->GetRoot(), QStringLiteral("row"));
    TListItem* child = add(row, QStringLiteral("child"));
    // Neither call's return value is checked; the tree and the empty step list show that neither
    // drop changed anything.
    acceptDrop(host, *rowDrag({row}), row, 0, false);
    acceptDrop(host, *rowDrag({row}), child, -1, false);
    EXPECT_EQ(row->GetParent(), card->GetRoot());
    EXPECT_EQ(child->GetParent(), row);
    EXPECT_TRUE(host.steps.isEmpty());
}

TEST_F(OutlineDragDropTest, ACopyWithinTheOutlineLeavesTheRowAndAddsADeepCopy) {
    FakeDropHost host(card.get());
    TListItem* root = card->GetRoot();
    TListItem* row = add(root, QStringLiteral("row"));
    add(row, QStringLiteral("child"));
    add(root, QStringLiteral("last"));
    // With alt set, index 2 of "row last" is after last; the row stays and a copy with its child
    // and a fresh UUID is appended, recorded as a single add.
    EXPECT_TRUE(acceptDrop(host, *rowDrag({row}), nullptr, 2, true));
    EXPECT_EQ(texts(root), "row last row");
    EXPECT_EQ(texts(root->GetChild(2)), "child");
    EXPECT_NE(static_cast<TCardItem*>(root->GetChild(2))->GetUUID(), row->GetUUID());
    EXPECT_EQ(host.steps, QStringList({"Add Item"})); // undone by removing the copy
}

TEST_F(OutlineDragDropTest, ATaskMovedFromAnotherCardKeepsItsEventAndBothHistoriesAreCleared) {
    // GIVEN
    FakeDropHost host(card.get());
    TTask* task = add<TTask>(other->GetRoot(), QStringLiteral("task"));
    // A due date one day ahead of the manual scheduler's now, so SaveEvent writes a calendar item
    // to the fake store.
    task->SetDueDate(scheduler.scheduler.now().addDays(1));
    ASSERT_TRUE(task->SaveEvent());
    const QString event = task->GetEventIdenfitier();
    // Queued for the next question; the buttons are Move, Hyperlink, Cancel, so the first button
    // means Move.
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Move"

    // WHEN
    EXPECT_TRUE(acceptDrop(host, *rowDrag({task}), nullptr, -1, false));

    // THEN
    ASSERT_EQ(alerts.questions().size(), 1u);
    // The question names the destination card by its title.
    EXPECT_EQ(alerts.questions()[0].alert.messageText,
              "Would you like to move the item to \"Here\" or add it as a hyperlink?");
    EXPECT_EQ(alerts.questions()[0].alert.buttons, QStringList({"Move", "Hyperlink", "Cancel"}));
    EXPECT_EQ(task->GetParent(), card->GetRoot());
    EXPECT_EQ(other->GetRoot()->ChildCount(), 0);
    EXPECT_TRUE(task->HasEvent());
    EXPECT_EQ(task->GetEventIdenfitier(), event);
    // The move keeps the single calendar item rather than creating a second event for the task.
    EXPECT_EQ(store->calendarItemsWithExternalIdentifier(event).size(), 1);
    EXPECT_TRUE(host.clearedHistory.contains(card.get()));
    EXPECT_TRUE(host.clearedHistory.contains(other.get()));
    // A cross-card move records no undo step; both cards' histories are cleared and the outline
    // reloads once instead.
    EXPECT_TRUE(host.steps.isEmpty());
    EXPECT_EQ(host.reloads, 1);
}

TEST_F(OutlineDragDropTest, ARowOfAnotherCardBecomesALinkOrIsLeftAlone) {
    FakeDropHost host(card.get());
    TListItem* row = add(other->GetRoot(), QStringLiteral("far row"));
    alerts.setNextAnswer(NSAlertSecondButtonReturn); // "Hyperlink"
    // Answering Hyperlink adds a URL row carrying the far row's item link and text, and the far
    // row stays in its own card.
    EXPECT_TRUE(acceptDrop(host, *rowDrag({row}), nullptr, -1, false));
    ASSERT_EQ(card->GetRoot()->ChildCount(), 1);
    auto* link = dynamic_cast<TURLAttachment*>(card->GetRoot()->GetChild(0));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetURL(), QUrl(ItemLink(row->GetUUID())));
    EXPECT_EQ(link->GetPlainText(), "far row");
    EXPECT_EQ(row->GetParent(), other->GetRoot());

    alerts.setNextAnswer(NSAlertThirdButtonReturn); // "Cancel"
    // The return value after Cancel is not checked; only the unchanged trees are.
    acceptDrop(host, *rowDrag({row}), nullptr, -1, false);
    EXPECT_EQ(card->GetRoot()->ChildCount(), 1);
    EXPECT_EQ(row->GetParent(), other->GetRoot());
}

TEST_F(OutlineDragDropTest, DroppedCardsAttachOrLinkButNeverIntoThemselves) {
    FakeDropHost host(card.get());
    QMimeData own;
    // The card's own encoded object under the card pointer type, as a dragged card arrives.
    own.setData(NSPasteboardTypeCardWrapper, card->GetCocoaObject()->encode());
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Attachment"
    EXPECT_FALSE(acceptDrop(host, own, nullptr, -1, false));
    // The first question asks attach or link; the second is the error shown when a card would be
    // attached to itself.
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[1].alert.messageText, "Error Attaching Card");
    EXPECT_EQ(alerts.questions()[1].alert.informativeText, "The card can not be attached to itself.");
    EXPECT_EQ(card->GetRoot()->ChildCount(), 0);

    QMimeData far;
    far.setData(NSPasteboardTypeCardWrapper, other->GetCocoaObject()->encode());
    alerts.setNextAnswer(NSAlertSecondButtonReturn); // "Hyperlink"
    // Hyperlink gives a URL row with the card link and the card's title; Attachment then adds a
    // card attachment after it and clears this card's history.
    EXPECT_TRUE(acceptDrop(host, far, nullptr, -1, false));
    auto* link = dynamic_cast<TURLAttachment*>(card->GetRoot()->GetChild(0));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetURL(), QUrl(CardLink(other->GetUUID())));
    EXPECT_EQ(link->GetPlainText(), "There");

    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Attachment"
    EXPECT_TRUE(acceptDrop(host, far, nullptr, -1, false));
    auto* attachment = dynamic_cast<TCardAttachment*>(card->GetRoot()->GetChild(1));
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->GetCard(), other.get());
    EXPECT_TRUE(host.clearedHistory.contains(card.get()));
}

TEST_F(OutlineDragDropTest, LinksTextAndFilesBecomeRowsOfTheirKind) {
    FakeDropHost host(card.get());
    TListItem* root = card->GetRoot();
    const struct {
        QUrl url;
        const char* title;
        const char* className;
        const char* text;
    } links[] = {{QUrl(QStringLiteral("https://example.org/page")), "A page", "TURLAttachment", "A page"},
                 {QUrl(QStringLiteral("message:%3Cid@example.org%3E")), "", "TMailAttachment", nullptr}};
    for (const auto& l : links) {
        QMimeData data;
        PasteboardCommonTypes::setURLType(data, l.url);
        // Only the first entry sets the title type; the mail link has none and its text is not
        // checked.
        if (*l.title)
            PasteboardUtilities::setDataForType(data, QByteArray(l.title), QStringLiteral("public.url-name"));
        ASSERT_TRUE(acceptDrop(host, data, nullptr, -1, false)) << l.className;
        // Drops at -1 append, so the newest row is the root's last child.
        auto* row = static_cast<TCardItem*>(root->GetChild(root->ChildCount() - 1));
        EXPECT_EQ(row->ClassName(), QString::fromLatin1(l.className));
        EXPECT_EQ(static_cast<TURLAttachment*>(row)->GetURL(), l.url);
        if (l.text) {
            EXPECT_EQ(static_cast<TTextItem*>(row)->GetPlainText(), QString::fromLatin1(l.text));
        }
    }

    // A text file is inserted as a file without asking; a picture file asks.
    const QString textFile = folder.filePath(QStringLiteral("notes.txt"));
    // Opening for write creates the empty file so the file URL points at something on disk.
    QFile(textFile).open(QIODevice::WriteOnly);
    QMimeData fileDrop;
    PasteboardCommonTypes::setFileURLType(fileDrop, QUrl::fromLocalFile(textFile));
    EXPECT_TRUE(acceptDrop(host, fileDrop, nullptr, -1, false));
    // Two link rows come first, so the file row is child 2 and the picture row child 3.
    EXPECT_EQ(root->GetChild(2)->ClassName(), "TFileAttachment");
    // No question was asked in this test so far: links and a text file are inserted without one.
    EXPECT_TRUE(alerts.questions().empty());

    const QString picture = folder.filePath(QStringLiteral("dot.png"));
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(picture));
    QMimeData pictureDrop;
    PasteboardCommonTypes::setFileURLType(pictureDrop, QUrl::fromLocalFile(picture));
    // A picture file asks Image, File or Cancel; the first button makes an image attachment.
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Image"
    EXPECT_TRUE(acceptDrop(host, pictureDrop, nullptr, -1, false));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.buttons, QStringList({"Image", "File", "Cancel"}));
    EXPECT_EQ(root->GetChild(3)->ClassName(), "TImageAttachment");
}

TEST_F(OutlineDragDropTest, NothingIsDroppedWhileAFilterIsShown) {
    FakeDropHost host(card.get());
    host.filtered = true;
    TListItem* row = add(card->GetRoot(), QStringLiteral("row"));
    add(card->GetRoot(), QStringLiteral("other"));
    QMimeData text;
    text.setText(QStringLiteral("words"));
    // With the host reporting a filter, both a text drop and a row drop are refused and the tree
    // stays as it was.
    EXPECT_FALSE(acceptDrop(host, text, nullptr, -1, false));
    EXPECT_FALSE(acceptDrop(host, *rowDrag({row}), nullptr, 2, false));
    EXPECT_EQ(texts(card->GetRoot()), "row other");
}

TEST_F(OutlineDragDropTest, NoRowOrCardGoesIntoACardAttachedBelowIt) {
    // GIVEN: "Here" is attached to a row of "There"
    FakeDropHost host(card.get());
    // "Here" is attached under holder in "There", so moving holder into "Here" would put the card
    // inside itself.
    TListItem* holder = add(other->GetRoot(), QStringLiteral("holder"));
    auto* attachment = TCardAttachment::Create(card.get());
    holder->AddChild(attachment);
    attachment->Release();
    TListItem* row = add(card->GetRoot(), QStringLiteral("row"));
    const auto drag = rowDrag({holder});
    QMimeData far;
    far.setData(NSPasteboardTypeCardWrapper, other->GetCocoaObject()->encode());

    // THEN the row holding the attachment is refused, before and at the drop
    EXPECT_EQ(validateDrop(*drag, row, false, false), kDragOperationNone);
    // Queued in case a move question is asked; the tree checks show holder stays in "There"
    // whichever call runs.
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Move"
    acceptDrop(host, *drag, row, -1, false);
    acceptDrop(host, *drag, nullptr, -1, false);
    EXPECT_EQ(holder->GetParent(), other->GetRoot());
    EXPECT_EQ(row->ChildCount(), 0);
    EXPECT_EQ(texts(card->GetRoot()), "row");

    // AND the card holding this one is not attached into it
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Attachment"
    // Attaching "There" into "Here" fails with the nested-card error, since "Here" already sits
    // inside "There".
    EXPECT_FALSE(acceptDrop(host, far, nullptr, -1, false));
    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_EQ(alerts.questions().back().alert.informativeText,
              "The card can not be attached to card which is nested inside itself.");
    EXPECT_EQ(texts(card->GetRoot()), "row");

    // AND a copy may go anywhere
    EXPECT_TRUE(acceptDrop(host, *drag, row, -1, true));
    EXPECT_EQ(row->ChildCount(), 1);
    EXPECT_EQ(holder->GetParent(), other->GetRoot());
}

} // namespace

namespace {

// Drives a drop whose question is open while both cards are released and the host is pointed at a
// new card, and checks the drop gives up.
TEST_F(OutlineDragDropTest, ASheetReadAgainDuringTheDropQuestionTakesNothing) {
    // GIVEN two rows dragged from another card
    FakeDropHost host(card.get());
    add(card->GetRoot(), QStringLiteral("anchor"));
    TListItem* first = add(other->GetRoot(), QStringLiteral("first"));
    TListItem* second = add(other->GetRoot(), QStringLiteral("second"));
    const auto drag = rowDrag({first, second});
    // The new card carries the same title as the old one, so the title alone does not reveal the
    // swap.
    const Ref<TJobslate> reread = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Here")));

    // WHEN the sheet is read again while "Move / Hyperlink / Cancel" is open: every card object of
    // it is let go and the outline shows the new one
    alerts.whileAsking([&] {
        other = {};
        host.card = reread.get();
        card = {};
    });
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Move"
    // A second answer is queued for a question that must not come; the single-question check
    // proves it was left unused.
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    const bool taken = acceptDrop(host, *drag, nullptr, 0, false);

    // THEN the drop ends there: nothing freed is touched (ASan), nothing lands in the new card
    EXPECT_FALSE(taken);
    EXPECT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(reread->GetRoot()->ChildCount(), 0);
    EXPECT_EQ(host.reloads, 0);
}

TEST_F(OutlineDragDropTest, ARowPayloadClaimingMoreRowsThanADragCarriesIsRefused) {
    QMimeData forged;
    // A hand-built payload under the row wrapper type; draggedItems yields nothing and
    // validateDrop refuses it.
    PasteboardUtilities::setDataForType(forged, QByteArray("\xff\xff\xff\xff", 4),
                                        NSPasteboardTypeCardItemWrapper);
    EXPECT_TRUE(draggedItems(forged).isEmpty());
    EXPECT_EQ(validateDrop(forged, nullptr, false, false), kDragOperationNone);
}

// Copied rows are kept as they were for the paste; the kept tasks follow no calendar meanwhile, and a
// paste still brings each with an event of its own.
TEST_F(OutlineDragDropTest, CopiedTasksAreKeptWithoutFollowingTheCalendar) {
    // A task with a saved event and a dated child task are copied from the other card.
    TTask* task = add<TTask>(other->GetRoot(), QStringLiteral("task"));
    task->SetDueDate(scheduler.scheduler.now().addDays(1));
    ASSERT_TRUE(task->SaveEvent());
    add<TTask>(task, QStringLiteral("inside"))->SetDueDate(scheduler.scheduler.now().addDays(2));
    // Sampled after setup, so only handlers added by writeCopiedItems would change the count.
    const qint64 observers = TNotificationCenter::DefaultCenter()->HandlerCount();

    QMimeData copied;
    writeCopiedItems({task}, copied);
    EXPECT_EQ(TNotificationCenter::DefaultCenter()->HandlerCount(), observers);

    // copiedItems returns owned references, so the pasted tree lives as long as the list.
    const QList<Ref<TCardItem>> pasted = copiedItems(copied);
    ASSERT_EQ(pasted.size(), 1);
    auto* copy = static_cast<TTask*>(pasted[0].get());
    EXPECT_TRUE(copy->HasEvent());
    // The pasted copy gets an event of its own, distinct from the original's, and its child copy
    // has one too.
    EXPECT_NE(copy->GetEvent(), task->GetEvent());
    ASSERT_EQ(copy->ChildCount(), 1);
    EXPECT_TRUE(static_cast<TTask*>(copy->GetChild(0))->HasEvent());
}

} // namespace
