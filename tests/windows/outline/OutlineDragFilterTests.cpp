/*
 * Drives a real outline view controller for a card through Qt drag and drop events and through the
 * outline filters. open builds the controller with CardViewControllers::make, shows it at 400 by
 * 300 and looks up the outline's OutlineDragController child, so drops go through the view's
 * geometry: pointInRow turns a row and a fraction of its height into a viewport point, and drop
 * sends a drag-enter then a drop event there. A manual clock fixed in UTC keeps forecast grouping
 * steady, and the fake event store holds the events that dated tasks save.
 */
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ModelObject.h"
#include "model/Task.h"
#include "platform/AutoreleasePool.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "utilities/Clock.h"
#include "windows/CardViewController.h"
#include "windows/outline/OutlineDragController.h"
#include "windows/outline/OutlineDragDrop.h"
#include "windows/outline/OutlineFilter.h"
#include "windows/outline/OutlineView.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/rows/CardItemRowViewController.h"
#include "windows/rows/TaskRowViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Yields an empty string for nodes that are not text items, so shownRows works for any row.
QString textOf(TTreeNode* node) {
    auto* item = dynamic_cast<TTextItem*>(node);
    return item ? item->GetPlainText() : QString();
}

// The outline of a card with its drag controller and filters.
class OutlineDragFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        SetEventStore(store);
        // Registered before make is called, so make returns an outline controller for a list card;
        // open checks this with the cast.
        TOutlineViewController::registerForListCards();
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
        card->SetDefaultItem(kItemKindTask);
    }
    void TearDown() override {
        // The controller goes first, while the event store and defaults it may use are still
        // installed.
        controller.reset();
        SetEventStore(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    TTask* add(TTreeNode* parent, const QString& text) {
        TTask* item = TTask::Create(text);
        parent->AddChild(item);
        item->Release();
        return item;
    }
    // Its ASSERTs return only from open, so a failure here shows up as a fatal failure but the
    // test body still runs on.
    void open() {
        controller.reset(dynamic_cast<TOutlineViewController*>(CardViewControllers::make(card.get())));
        ASSERT_TRUE(controller);
        controller->view()->resize(400, 300);
        controller->view()->show();
        outline = controller->browser();
        drags = outline->findChild<OutlineDragController*>();
        ASSERT_TRUE(drags);
    }
    // One entry per visible row, indented one space per level, so a level-one task "nested" reads
    // " nested".
    QStringList shownRows() const {
        QStringList rows;
        for (qint32 row = 0; row < outline->numberOfRows(); ++row)
            rows << QString(outline->levelForRow(row), QLatin1Char(' ')) + textOf(outline->itemAtRow(row));
        return rows;
    }
    // Drags the data into the outline's viewport and drops it at the point; answers whether it was taken.
    bool drop(const QMimeData& data, const QPoint& point,
              Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction) {
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &enter);
        QDropEvent event(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &event);
        return event.isAccepted();
    }
    // Converts to viewport coordinates by subtracting the scroll offset; x is fixed at 40 inside
    // the row. A row at y 20 with height 20 and fraction 0.9 gives y 38.
    QPoint pointInRow(qint32 row, double fraction) const {
        const QRectF rect = outline->rectOfRow(row);
        return QPoint(40, int(rect.top() + rect.height() * fraction) - outline->verticalScrollBar()->value());
    }

    AutoreleasePool pool;
    ScopedManualScheduler manual;
    ScopedManualClock clock{QDateTime(QDate(2026, 3, 18), QTime(15, 0), QTimeZone::utc()), QTimeZone::utc()};
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    Ref<TJobslate> card;
    std::unique_ptr<TOutlineViewController> controller;
    TCardOutlineView* outline = nullptr;
    OutlineDragController* drags = nullptr;
};

TEST_F(OutlineDragFilterTest, DropPositionsFollowThePointerWithinARow) {
    TTask* a = add(card->GetRoot(), QStringLiteral("a"));
    add(a, QStringLiteral("a1"));
    TTask* b = add(card->GetRoot(), QStringLiteral("b"));
    open();
    // a is collapsed, so a1 is not shown and only a and b form rows.
    ASSERT_EQ(outline->numberOfRows(), 2);
    const struct {
        qint32 row;
        double fraction;
        TCardItem* parent;
        qint64 index;
    } cases[] = {{0, 0.1, nullptr, 0}, {0, 0.5, a, -1}, {1, 0.9, nullptr, 2}, {1, 0.1, nullptr, 1}};
    for (const auto& c : cases) {
        const auto target = drags->dropTargetAt(pointInRow(c.row, c.fraction));
        EXPECT_EQ(target.parent, c.parent) << c.row << " " << c.fraction;
        EXPECT_EQ(target.index, c.index) << c.row << " " << c.fraction;
    }
    // A point below every row targets the end of the root, index -1.
    EXPECT_EQ(drags->dropTargetAt(QPoint(40, 290)).parent, nullptr); // below the rows: the root's end
    EXPECT_EQ(drags->dropTargetAt(QPoint(40, 290)).index, -1);
    (void)b;
}

TEST_F(OutlineDragFilterTest, DroppedRowsMoveUndoablyAndATaskKeepsItsEvent) {
    // GIVEN
    TTask* a = add(card->GetRoot(), QStringLiteral("a"));
    TTask* b = add(card->GetRoot(), QStringLiteral("b"));
    add(card->GetRoot(), QStringLiteral("c"));
    a->SetDueDate(clock.clock.now().addDays(1));
    ASSERT_TRUE(a->SaveEvent());
    open();
    QMimeData data;
    ASSERT_TRUE(OutlineDragDrop::writeItems({a, b}, false, data));

    // WHEN a and b are dropped below c
    EXPECT_TRUE(drop(data, pointInRow(2, 0.9)));

    // THEN they land there in order, each move one undo step, and the task keeps its event
    EXPECT_EQ(textOf(card->GetRoot()->GetChild(0)), "c");
    EXPECT_EQ(textOf(card->GetRoot()->GetChild(1)), "a");
    EXPECT_EQ(textOf(card->GetRoot()->GetChild(2)), "b");
    EXPECT_TRUE(a->HasEvent());
    // Each move is its own undo step, so two undos bring a back to the top.
    EXPECT_EQ(controller->undoStack()->undoText(), "Move Item");
    controller->undoStack()->undo();
    controller->undoStack()->undo();
    EXPECT_EQ(textOf(card->GetRoot()->GetChild(0)), "a");
    EXPECT_TRUE(a->HasEvent());
}

TEST_F(OutlineDragFilterTest, AFilterShowsItsOwnRowsRefusesDropsAndLeavesTheCardAsItWas) {
    // GIVEN
    TTask* top = add(card->GetRoot(), QStringLiteral("top"));
    TTask* nested = add(top, QStringLiteral("nested"));
    top->SetExpanded(true);
    nested->SetDueDate(clock.clock.now().addSecs(3600));
    ASSERT_TRUE(nested->SaveEvent());
    open();

    // WHEN the forecast is shown
    controller->applyFilter(kFilterKindForecast);

    // THEN the outline shows the groups, nothing can be edited or dropped, and the task stays put
    EXPECT_EQ(shownRows(), QStringList({"Due Today", " nested"}));
    EXPECT_EQ(controller->filterKind(), kFilterKindForecast);
    EXPECT_FALSE(controller->isBrowserEditable());
    EXPECT_EQ(textOf(outline->parentForItem(nested)), "Due Today");
    EXPECT_EQ(nested->GetParent(), top);
    QMimeData text;
    text.setText(QStringLiteral("words"));
    // A drop while the filter is shown is refused and leaves the card unchanged.
    EXPECT_FALSE(drop(text, QPoint(40, 5)));
    EXPECT_EQ(top->ChildCount(), 1);
    QMimeData drag;
    // The outline's editability is passed as the filtered flag, so writeItems refuses to drag a
    // row out of the filter.
    EXPECT_FALSE(OutlineDragDrop::writeItems({nested}, !controller->isBrowserEditable(), drag));

    // A task made important elsewhere shows in the important filter at once.
    controller->applyFilter(kFilterKindImportant);
    EXPECT_TRUE(shownRows().isEmpty());
    // The important filter follows the model, so the row shows without reapplying the filter.
    top->SetImportant(true);
    EXPECT_EQ(shownRows(), QStringList({"top"}));

    // Back to the card's rows, as they were.
    controller->applyFilter(kFilterKindNone);
    EXPECT_EQ(shownRows(), QStringList({"top", " nested"}));
    EXPECT_TRUE(controller->isBrowserEditable());
}

TEST_F(OutlineDragFilterTest, CompletingATaskInTheForecastTakesItsRowAwaySafely) {
    // GIVEN a task due today shown in the forecast
    TTask* task = add(card->GetRoot(), QStringLiteral("due"));
    task->SetDueDate(clock.clock.now().addSecs(3600));
    ASSERT_TRUE(task->SaveEvent());
    open();
    controller->applyFilter(kFilterKindForecast);
    ASSERT_EQ(shownRows(), QStringList({"Due Today", " due"}));
    // ensureController yields the row controller for the task; its check box is the completed
    // button of a task row.
    TCardItemRowViewController* row = outline->ensureController(task);
    ASSERT_TRUE(row);
    auto* taskRow = dynamic_cast<TTaskViewController*>(row);
    ASSERT_TRUE(taskRow);
    QAbstractButton* box = taskRow->completedButton();
    ASSERT_TRUE(box);

    // WHEN its row's check box is clicked (completing drops the event)
    box->click();

    // THEN the task is completed and leaves the forecast, its row going after the click
    EXPECT_TRUE(task->IsCompleted());
    EXPECT_TRUE(shownRows().isEmpty());
    // The row controller is deleted later rather than during the click, so deferred deletions are
    // flushed before checking that the task no longer points at a view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(task->GetViewRepresentation(), nullptr);
}

} // namespace
