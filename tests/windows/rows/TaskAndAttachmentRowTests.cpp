/*
 * Exercises the card rows that RowControllers::make builds for tasks and attachments, together
 * with their info pop-overs, status badges, due-date text and link handling. The TaskRowTest
 * fixture gives each test a temporary defaults file installed as the standard user defaults, a
 * fake event store holding two calendars with the work one preferred, a manual scheduler that the
 * tests advance by hand, and a new card whose root takes the items. Rows are kept in the fixture's
 * vector and cleared in TearDown before the card is dropped and the store and defaults are unset.
 * Several layout tests compare a row after typing or resizing with a row freshly built for the
 * same text and width, so a row's incremental layout must agree with a full one.
 */
#include "foundation/CarbonUtilities.h"
#include "foundation/Object.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/calendar/FakeEventStore.h"
#include "platform/calendar/VdirEventStore.h"
#include "toolkit/NSPopover.h"
#include "toolkit/NSPopoverController.h"
#include "utilities/Clock.h"
#include "utilities/DateUtilities.h"
#include "utilities/ImageUtilities.h"
#include "windows/cardwindow/SidebarRowView.h"
#include "windows/rows/AttachmentRowViewControllers.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/LinkInfoPopovers.h"
#include "windows/rows/LinkURL.h"
#include "windows/rows/RowControllers.h"
#include "windows/rows/TaskInfoPopover.h"
#include "windows/rows/TaskRowViewController.h"

#include "RowTyping.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TaskRowTest : public ::testing::Test {
protected:
    // The preferred calendar is written after both calendars exist, so the pop-overs in these
    // tests find the work calendar and preselect it.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        SetEventStore(store);
        store->addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        store->addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        defaults.setObjectForKey(QStringLiteral("work"), kPreferenceKeyDefaultCardCalendar);
        RowControllers::registerItemRows();
        // adopt keeps the reference that Create hands back rather than taking another, so
        // resetting card in TearDown lets it go.
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
    }
    // Rows are destroyed first, while their items and card still exist; then the card goes, and
    // only then are the shared store and defaults unset.
    void TearDown() override {
        controllers.clear();
        card = Ref<TJobslate>();
        SetEventStore(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }

    // The creation reference is released once the parent holds the child, and the returned pointer
    // is then used while the task stays in the tree.
    TTask* addTask(TTreeNode* parent, const QString& text) {
        TTask* task = TTask::Create(text);
        parent->AddChild(task);
        task->Release();
        return task;
    }
    // Builds the row through the registry, fails the test if it is not a task row, keeps it for
    // TearDown, and lays it out at 400 wide with its own height so every check sees settled
    // geometry.
    TTaskViewController* host(TCardItem* item) {
        auto* controller = dynamic_cast<TTaskViewController*>(RowControllers::make(item, card.get()));
        EXPECT_NE(controller, nullptr);
        controllers.emplace_back(controller);
        controller->view()->resize(400, controller->view()->height());
        controller->recalculateRow();
        return controller;
    }
    // The info pop-over of a task due on 12 May 2026 at 9:30, shown as the active window.
    std::unique_ptr<TTaskInfoViewController> showPopoverOfDueTask() {
        TTask* task = addTask(card->GetRoot(), QStringLiteral("Call"));
        task->SetDueDate(QDateTime(QDate(2026, 5, 12), QTime(9, 30)));
        // The pop-over is expected to open on a stored event, so the save has to succeed first.
        EXPECT_TRUE(task->SaveEvent());
        auto popover = std::make_unique<TTaskInfoViewController>(task);
        popover->show();
        // Keyboard and focus checks on the pop-over only reach it while it is the active window.
        QApplication::setActiveWindow(popover.get());
        return popover;
    }
    // Fails the test unless the store holds exactly one record; on an empty store it still returns
    // a default record so callers can read fields without crashing.
    EKEventRecord onlyRecord() {
        const QList<EKEventRecord> records = store->records();
        EXPECT_EQ(records.size(), 1);
        return records.isEmpty() ? EKEventRecord() : records.first();
    }

    AutoreleasePool pool;
    QTemporaryDir folder;
    // Members are built in declaration order, so folder exists before its path is used for the
    // defaults file here.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler manual;
    Diagnostics::Capture capture;
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    Ref<TJobslate> card;
    // Owns each row hosted in a test, through the common row controller base, until TearDown
    // clears it.
    std::vector<std::unique_ptr<TCardItemRowViewController>> controllers;
};

TEST_F(TaskRowTest, PopoverSavesDueDateReminderAndRepetitionInTheChosenCalendar) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("File taxes"));
    TTaskViewController* row = host(task);
    // The registry reports the class it chose for a task by name.
    EXPECT_EQ(RowControllers::controllerClassFor(task), "TTaskViewController");
    // A new task has no due date, importance or notes, so it has no badges and the bar stays
    // hidden.
    EXPECT_TRUE(row->statusBar()->isHidden());

    {
        // Scoped so the pop-over is destroyed before the row's badges are checked below.
        TTaskInfoViewController popover(task);
        // Writable calendars, the preselected one first and chosen.
        EXPECT_EQ(popover.calendarButton()->itemData(0).toString(), "work");
        EXPECT_EQ(popover.calendarButton()->currentData().toString(), "work");
        // The event settings stay disabled until the event box is ticked.
        EXPECT_FALSE(popover.eventBox()->isEnabled());

        popover.eventButton()->setChecked(true); // no due date yet: one hour from now
        EXPECT_TRUE(popover.eventBox()->isEnabled());
        // The scheduler's clock does not move on its own, so the expected start is exact: with now
        // at 9:00, the event starts at 10:00.
        EXPECT_EQ(onlyRecord().data.startDate, manual.scheduler.now().addSecs(3600));
        EXPECT_EQ(onlyRecord().data.calendarIdentifier, "work");

        // Three days ahead of the manual clock, a value the checks below compare exactly.
        const QDateTime due = manual.scheduler.now().addDays(3);
        popover.dueDatePicker()->setDateTime(due);
        popover.remindButton()->setCurrentIndex(popover.remindButton()->findData(6)); // 1 hour before
        // Each pop-up change is followed by a direct call of its handler, which writes the change
        // into the stored event.
        popover.remindChanged();
        popover.repeatButton()->setCurrentIndex(popover.repeatButton()->findData(2)); // weekly
        popover.repeatChanged();
        popover.calendarButton()->setCurrentIndex(popover.calendarButton()->findData(QStringLiteral("home")));
        // Returns true when the event moved to the newly chosen calendar.
        EXPECT_TRUE(popover.calendarChanged());

        const EKEventRecord record = onlyRecord();
        EXPECT_EQ(record.data.startDate, due);
        // End equals start: the task's event is given no duration here.
        EXPECT_EQ(record.data.endDate, due);
        // Choice 6 becomes one alarm 3600 seconds before the start, that is one hour.
        EXPECT_EQ(record.data.alarms, QList<EKAlarm>{EKAlarm::alarmWithRelativeOffset(-3600)});
        EXPECT_EQ(record.data.recurrenceRules,
                  QList<EKRecurrenceRule>{EKRecurrenceRule(EKRecurrenceFrequencyWeekly, 1)});
        EXPECT_EQ(record.data.calendarIdentifier, "home");
        EXPECT_EQ(record.data.title, "File taxes");

        // A calendar gone meanwhile: refused, the event stays where it is.
        popover.calendarButton()->setCurrentIndex(popover.calendarButton()->findData(QStringLiteral("work")));
        store->removeCalendar(QStringLiteral("work"));
        EXPECT_FALSE(popover.calendarChanged());
        EXPECT_EQ(onlyRecord().data.calendarIdentifier, "home");

        // Choice 0 removes every alarm.
        popover.remindButton()->setCurrentIndex(popover.remindButton()->findData(0));
        popover.remindChanged();
        EXPECT_TRUE(onlyRecord().data.alarms.isEmpty());
    }
    // Closing the popover renews the row's badges, the date within the bar.
    EXPECT_FALSE(row->statusBar()->isHidden());
    ASSERT_NE(row->dueDateLabel(), nullptr);
    EXPECT_FALSE(row->dueDateLabel()->isHidden());
    // The label's geometry is in bar coordinates, so its right edge must not pass the bar's width.
    EXPECT_LE(row->dueDateLabel()->geometry().right(), row->statusBar()->width());
    QStringList images;
    for (const TaskStatusBadge& badge : row->badges()) images << badge.image;
    // With the alarm gone and a repetition set, the repeat badge is the only one left; the due
    // date shows in its label, not as a badge.
    EXPECT_EQ(images, QStringList{QStringLiteral("StatusRepeat")});

    // Unticking removes the event.
    TTaskInfoViewController popover(task);
    // A pop-up that fits beside a card, not over half the screen.
    EXPECT_LE(popover.sizeHint().width(), 420);
    // Bounds that keep the pop-over smaller than the row's usual window.
    EXPECT_LE(popover.sizeHint().height(), 360);
    {
        auto* content = new TTaskInfoViewController(task);
        NSPopoverController controller(content);
        // The pop-over controller sizes its pop-over to the content's size hint, rounded to whole
        // pixels.
        EXPECT_EQ(controller.popover()->contentSize().toSize(), content->sizeHint());
    }
    EXPECT_TRUE(popover.eventButton()->isChecked());
    // Unticking deletes the event from the task and from the store at once.
    popover.eventButton()->setChecked(false);
    EXPECT_FALSE(task->HasEvent());
    EXPECT_TRUE(store->records().isEmpty());
}

TEST_F(TaskRowTest, TheDueDateStaysInTheRowAndClearOfTheInfoButton) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Call"));
    task->SetDueDate(manual.scheduler.now().addDays(3));
    ASSERT_TRUE(task->SaveEvent());
    TTaskViewController* row = host(task);
    ASSERT_NE(row->dueDateLabel(), nullptr);
    // 400 leaves room for the whole date, 90 forces it shorter, and 160 sits between, where either
    // form is accepted.
    for (const int width : {400, 160, 90}) {
        row->view()->resize(width, row->view()->height());
        row->recalculateRow();
        SCOPED_TRACE(width);
        // The label's place in row coordinates, so it can be compared with the row width and the
        // info button's frame.
        const QRect date(row->dueDateLabel()->mapTo(row->view(), QPoint()), row->dueDateLabel()->size());
        EXPECT_GE(date.left(), 0) << "the date starts inside the row";
        EXPECT_LE(date.right(), width) << "the date ends inside the row";
        // The whole date where it fits, shortened where not.
        if (width != 160) {
            // The tooltip holds the whole date, so text equal to tooltip means nothing was cut;
            // that is expected at 400 and not at 90.
            EXPECT_EQ(row->dueDateLabel()->text() == row->dueDateLabel()->toolTip(), width == 400);
        }
        // A screen reader hears the whole date at any width.
        EXPECT_EQ(row->dueDateLabel()->accessibleName(), row->dueDateLabel()->toolTip());
        // The frame is rounded outward to whole pixels, so a touch by a fraction of a pixel still
        // counts as an overlap.
        EXPECT_FALSE(date.intersects(row->infoButtonFrame().toAlignedRect()))
            << "the info button covers the date";
        // The button sits at the frame's y, cut to a whole number.
        EXPECT_EQ(row->infoButton()->y(), int(row->infoButtonFrame().y()));
    }
}

// A short task's badges stand on its line just after its text, in a narrow card as in a full-screen
// one; a long task's bar stands below, ending a few points clear of the info button.
TEST_F(TaskRowTest, BadgesStandOnTheTextsLineJustAfterItAndClearOfTheInfoButton) {
    // Importance and notes give two badges and no due date, so the bar holds only short badges.
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Milk"));
    task->SetImportant(true);
    task->SetNotes(QStringLiteral("Oat"));
    TTaskViewController* row = host(task);
    ASSERT_FALSE(row->statusBar()->isHidden());
    for (const int width : {400, 1600}) {
        SCOPED_TRACE(width);
        row->view()->resize(width, row->view()->height());
        row->recalculateRow();
        // Short text leaves room on its line, so the bar stands beside it.
        EXPECT_FALSE(row->statusBarOnBottom());
        const QRect bar = row->statusBar()->geometry();
        const QRect text = row->editor()->geometry();
        // Where the text ends: the editor's x plus the document's ideal width, the width of its
        // longest laid-out line.
        const double textEnd = text.x() + row->editor()->document()->idealWidth();
        EXPECT_GE(bar.left(), textEnd) << "the bar covers the text";
        // The gap between the text and the bar may be up to 12 points.
        EXPECT_LE(bar.left(), textEnd + 12) << "the bar stands away from the text";
        const int line = row->editor()->fontMetrics().height();
        EXPECT_GE(bar.top(), text.top());
        // The bar must end within the first line, whose height is the larger of the font's line
        // and the bar, with one pixel allowed for rounding.
        EXPECT_LE(bar.bottom(), text.top() + std::max(line, bar.height()) + 1) << "the bar is below the line";
        // A bar below would add at least its own height plus 12 points of spacing, so a shorter
        // row shows the bar shares the text's line.
        EXPECT_LT(row->view()->height(), text.height() + bar.height() + 12)
            << "the bar takes a line of its own";
    }

    // Fifty unbroken letters and more words wrap at 400 wide, leaving no room for the bar on the
    // text's line.
    task->SetText(QString(50, QLatin1Char('w')) + QStringLiteral(" and more text that wraps"));
    task->SetDueDate(manual.scheduler.now().addSecs(3600));
    ASSERT_TRUE(task->SaveEvent());
    row->update();
    // The row reads the new text first, then rebuilds its badges for the new due date.
    row->updateStatus();
    row->view()->resize(400, row->view()->height());
    row->recalculateRow();
    EXPECT_TRUE(row->statusBarOnBottom());
    const QRect bar = row->statusBar()->geometry();
    // QRect's right edge is inclusive, hence the +1, and 6 more points of gap must remain: with
    // the button at 370, the bar may end no further right than 363.
    EXPECT_LE(bar.right() + 1 + 6, int(row->infoButtonFrame().left())) << "the bar touches the info button";
}

// Typing in a task lays its text out once a keystroke where the text as it stands tells where the bar
// goes; key by key, the text and the bar stand where they stand in a row made afresh for the same text,
// from beside the text to below it.
TEST_F(TaskRowTest, AKeystrokeLaysTheTaskOutOnceAndLeavesItAsAFreshRowShowsIt) {
    // Without badges there is no bar to place beside or below; the marked task has two.
    TTask* plain = addTask(card->GetRoot(), QStringLiteral("Milk"));
    TTask* marked = addTask(card->GetRoot(), QStringLiteral("Oat"));
    marked->SetImportant(true);
    marked->SetNotes(QStringLiteral("Oat"));
    for (TTask* task : {plain, marked}) {
        TTaskViewController* row = host(task);
        row->view()->show();
        QApplication::setActiveWindow(row->view());
        // Gives the editor the keys with the caret at the end, and counts document layouts from
        // here on.
        TypingInRow typing(row);
        bool below = false;
        // Up to 80 keys, stopping as soon as the bar has moved below the text.
        for (int key = 0; key < 80 && !below; ++key) {
            SCOPED_TRACE(task->GetPlainText().toStdString());
            // Reset before each key, so each count covers a single keystroke.
            typing.layouts = 0;
            QTest::keyClick(row->editor(), 'w');
            below = row->statusBarOnBottom();
            if (task == plain) {
                // Only the plain row is held to one layout per key; the marked row may need more
                // while it chooses where the bar goes.
                EXPECT_EQ(typing.layouts, 1);
            }
            // A twin with the same text, importance and notes, hosted fresh at 400 wide, gives the
            // layout the typed row should match.
            TTask* twin = addTask(card->GetRoot(), task->GetPlainText());
            twin->SetImportant(task->IsImportant());
            twin->SetNotes(task->GetNotes());
            TTaskViewController* fresh = host(twin);
            EXPECT_EQ(row->statusBarOnBottom(), fresh->statusBarOnBottom());
            EXPECT_EQ(row->editor()->geometry(), fresh->editor()->geometry());
            EXPECT_EQ(row->statusBar()->geometry(), fresh->statusBar()->geometry());
            EXPECT_EQ(row->view()->height(), fresh->view()->height());
            // Three keys are enough for the plain row, which never has a bar to move.
            if (task == plain && key == 2) break;
        }
        // The marked row must reach the bar-below layout within 80 keys; the plain row never does.
        EXPECT_EQ(below, task == marked);
    }
}

// Taking keys back from a task whose text stands above the bar, and widening and narrowing the row,
// leave the text and the bar where a fresh row puts them.
TEST_F(TaskRowTest, BackspacesAndWidthsLeaveTheTaskAsAFreshRowShowsIt) {
    TTask* task =
        addTask(card->GetRoot(), QStringLiteral("Oat milk and eggs and bread and butter and jam www"));
    task->SetImportant(true);
    task->SetNotes(QStringLiteral("Oat"));
    TTaskViewController* row = host(task);
    row->view()->show();
    QApplication::setActiveWindow(row->view());
    TypingInRow typing(row);
    // Like host, but the twin takes the typed row's current width rather than 400, so it also
    // serves after the resizes below. ASSERT_NE inside the lambda only leaves the lambda.
    const auto compare = [&](const std::string& step) {
        TTask* twin = addTask(card->GetRoot(), task->GetPlainText());
        twin->SetImportant(true);
        twin->SetNotes(task->GetNotes());
        auto* fresh = dynamic_cast<TTaskViewController*>(RowControllers::make(twin, card.get()));
        ASSERT_NE(fresh, nullptr);
        controllers.emplace_back(fresh);
        fresh->view()->resize(row->view()->width(), fresh->view()->height());
        fresh->recalculateRow();
        EXPECT_EQ(row->statusBarOnBottom(), fresh->statusBarOnBottom()) << step;
        EXPECT_EQ(row->editor()->geometry(), fresh->editor()->geometry()) << step;
        EXPECT_EQ(row->statusBar()->geometry(), fresh->statusBar()->geometry()) << step;
        EXPECT_EQ(row->view()->height(), fresh->view()->height()) << step;
    };
    bool wasBelow = row->statusBarOnBottom();
    bool sawBeside = false;
    // Deletes from the end until two characters remain, comparing with a fresh row after every
    // key.
    while (task->GetPlainText().size() > 2) {
        QTest::keyClick(row->editor(), Qt::Key_Backspace);
        sawBeside = sawBeside || !row->statusBarOnBottom();
        compare("len " + std::to_string(task->GetPlainText().size()));
        // Stops at the first mismatch, so one fault does not repeat its failure for every shorter
        // length.
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(wasBelow);
    // Somewhere while shortening, the text left room for the bar on its line.
    EXPECT_TRUE(sawBeside);
    // Widths out of order, so both widening and narrowing are checked against fresh rows.
    for (int width : {900, 200, 600, 330, 1200}) {
        row->view()->resize(width, row->view()->height());
        row->recalculateRow();
        compare("width " + std::to_string(width));
    }
    // Sixty more letters make the text long again before the same widths are repeated.
    QTest::keyClicks(row->editor(),
                     QStringLiteral("wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"));
    for (int width : {900, 200, 600, 330, 1200}) {
        row->view()->resize(width, row->view()->height());
        row->recalculateRow();
        compare("long width " + std::to_string(width));
    }
}

TEST_F(TaskRowTest, TheDueDateFollowsTheRowsCurrentWidthFromItsFirstLayout) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Call"));
    task->SetDueDate(manual.scheduler.now().addSecs(3600));
    ASSERT_TRUE(task->SaveEvent());
    // Laid out first before the row has a width, as in a window still being built.
    auto* row = dynamic_cast<TTaskViewController*>(RowControllers::make(task, card.get()));
    ASSERT_NE(row, nullptr);
    controllers.emplace_back(row);
    // Width zero: any date shown now has no room at all.
    row->view()->resize(0, row->view()->height());
    row->recalculateRow();
    QLabel* date = row->dueDateLabel();
    ASSERT_NE(date, nullptr);
    // The tooltip keeps the whole date whatever the label shows.
    const QString whole = date->toolTip();
    // The single ellipsis character, which the label appends when it shortens the date.
    const QString ellipsis(QChar(0x2026));
    const int ellipsisWidth = date->fontMetrics().horizontalAdvance(ellipsis);
    struct Case {
        int width;
        bool wholeDate;
        bool fullPass; // the whole row recalculated, else the status bar alone arranged
    };
    // Full passes and bar-only passes alternate, so a bar-only pass must also read the current
    // width: 400 after 0, with only the bar arranged, must bring back the whole date.
    const Case cases[] = {{400, true, true}, {0, false, false},   {400, true, false}, {60, false, true},
                          {1, false, false}, {120, false, false}, {400, true, true},  {90, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.fullPass ? " recalculated" : " arranged"));
        row->view()->resize(c.width, row->view()->height());
        if (c.fullPass)
            row->recalculateRow();
        else
            row->arrangeStatusBar();
        const QString shown = date->text();
        EXPECT_EQ(shown == whole, c.wholeDate) << shown.toStdString();
        // Shortened, the date is the start of the whole one and an ellipsis.
        if (!c.wholeDate && !shown.isEmpty()) {
            EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
            // chopped(1) drops the ellipsis; the rest must be the start of the whole date.
            EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        }
        const int room = c.width - int(TTaskViewController::kTextX) - 4; // less the bar's inset
        // Only where the room fits at least an ellipsis must something show; narrower rows may
        // leave the label empty.
        if (room >= ellipsisWidth) {
            EXPECT_FALSE(shown.isEmpty());
        }
        // The label is always sized to its size hint, so the bar's layout follows the text
        // actually shown.
        EXPECT_EQ(date->width(), date->sizeHint().width()) << "the bar is fitted to the shown date";
    }
}

TEST_F(TaskRowTest, EveryBadgeIsDrawnAndNamed) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Call the bank"));
    task->SetImportant(true);
    task->SetNotes(QStringLiteral("Before noon"));
    task->SetDueDate(manual.scheduler.now().addDays(-1));
    // An alarm 600 seconds before, ten minutes, added straight to the event the due date created.
    task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(-600)});
    TTaskViewController* row = host(task);
    const QList<QToolButton*> buttons = row->statusBar()->findChildren<QToolButton*>();
    // These four settings are expected to give four buttons in the bar.
    ASSERT_EQ(buttons.size(), 4);
    for (QToolButton* button : buttons) {
        // The object name in the message tells which badge failed.
        EXPECT_FALSE(button->icon().pixmap(16).isNull()) << button->objectName().toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    }
}

// A badge follows the icon theme chosen while the program runs: a theme's own icon where it has one,
// else the drawn sign.
// The reminder badge's tip reads as the reminder pop-up does.
TEST_F(TaskRowTest, TheReminderBadgeNamesTheReminderAsThePopUpDoes) {
    struct Case {
        double offset;
        const char* help;
    };
    // Offsets in seconds: 0, 5 minutes, 1 day, and 20 minutes. The last has no ready choice in the
    // pop-up, so its text is the custom item's wording, as the test further on sees it in the
    // pop-up.
    const Case cases[] = {{0, "At time of event"},
                          {-300, "5 minutes before"},
                          {-86400, "1 day before"},
                          {-1200, "20 Minutes Before"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TTask* task = addTask(card->GetRoot(), QStringLiteral("Call"));
        task->SetDueDate(manual.scheduler.now().addDays(2));
        task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(c.offset)});
        QString help;
        // Badges are built from the task alone, with no row, and the reminder's help is picked out
        // by its image name.
        for (const TaskStatusBadge& badge : StatusBadgesForTask(task))
            if (badge.image == QLatin1String("StatusRemind")) help = badge.help;
        EXPECT_EQ(help, QString::fromLatin1(c.help));
    }
}

TEST_F(TaskRowTest, BadgesFollowTheIconThemeOfTheMoment) {
    // Two throwaway icon themes: Green holds a green important-badge image, Bare holds none.
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    for (const QString& theme : {QStringLiteral("Green"), QStringLiteral("Bare")}) {
        QDir folder(themes.path());
        ASSERT_TRUE(folder.mkpath(theme + QStringLiteral("/16x16/status")));
        QFile index(folder.filePath(theme + QStringLiteral("/index.theme")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // Each theme declares a single fixed-size 16 pixel folder, enough for a 16 pixel badge
        // lookup.
        index.write("[Icon Theme]\nName=" + theme.toUtf8() +
                    "\nDirectories=16x16/status\n\n[16x16/status]\nSize=16\nType=Fixed\n");
    }
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(themes.filePath(QStringLiteral("Green/16x16/status/emblem-important.png"))));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    // The throwaway themes are searched first; the original paths and theme are put back at the
    // end.
    QIcon::setThemeSearchPaths(QStringList{themes.path()} + searchPaths);
    // Makes a new row each time, so the badge's icon is looked up under the theme of that moment.
    // An invalid colour means the button or its picture was missing.
    const auto badgeCentre = [&] {
        TTask* task = addTask(card->GetRoot(), QStringLiteral("Call the bank"));
        task->SetImportant(true);
        TTaskViewController* row = host(task);
        QToolButton* button = row->statusBar()->findChild<QToolButton*>(QStringLiteral("StatusImportant"));
        if (!button) return QColor();
        const QImage shown = button->icon().pixmap(16).toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.rect().center());
    };
    const struct {
        const char* theme;
        bool themed;
    } cases[] = {{"Bare", false}, {"Green", true}, {"Bare", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        QIcon::setThemeName(QString::fromLatin1(c.theme));
        const QColor centre = badgeCentre();
        ASSERT_TRUE(centre.isValid());
        EXPECT_EQ(centre == QColor(Qt::green), c.themed);
        // Bare has no such icon, so its badge must still show the program's own drawing.
        EXPECT_GT(centre.alpha(), 0) << "a badge with no picture";
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST_F(TaskRowTest, CustomAlarmShowsOnItsOwnItemAndAttendeesLockTheEvent) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Meet"));
    task->SetDueDate(manual.scheduler.now().addDays(1));
    task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(-1200)});
    ASSERT_TRUE(task->SaveEvent());
    {
        TTaskInfoViewController popover(task);
        // Data -1 is the custom item that shows an alarm the pop-up's fixed choices lack.
        EXPECT_EQ(popover.remindButton()->currentData().toInt(), -1);
        EXPECT_EQ(popover.remindButton()->currentText(), "20 Minutes Before");
        EXPECT_TRUE(popover.isEventEditable());
    }
    EKEventRecord record = onlyRecord();
    // An attendee is added directly in the store, as another program would.
    record.data.attendees = {QStringLiteral("ann@example.org")};
    store->putRecord(record);
    // Advancing the manual clock delivers the store's change to the task.
    manual.scheduler.advance(0.1);
    TTaskInfoViewController popover(task);
    EXPECT_FALSE(popover.isEventEditable());
    EXPECT_FALSE(popover.eventBox()->isEnabled());
    EXPECT_FALSE(popover.eventButton()->isEnabled());
    // The write count before the change, so any attempted save would show.
    const int writes = store->writeCount();
    popover.repeatButton()->setCurrentIndex(popover.repeatButton()->findData(1));
    popover.repeatChanged();
    // An event with attendees is locked: the repeat change writes nothing.
    EXPECT_EQ(store->writeCount(), writes);
}

TEST_F(TaskRowTest, CompletingDrawsTheStyleRemovesTheEventAndCompletesChildren) {
    // Style 3, which these tests check as a strike-out, and completion passed down to children.
    defaults.setIntegerForKey(3, kPreferenceKeyCompletedTaskStyle);
    defaults.setBoolForKey(true, kPreferenceKeyCompletionAffectsChildren);
    TTask* parent = addTask(card->GetRoot(), QStringLiteral("Move house"));
    parent->SetDueDate(manual.scheduler.now().addDays(5));
    ASSERT_TRUE(parent->SaveEvent());
    // The parent gets a row, as does its first child; the second child and its own child get none.
    TTask* shown = addTask(parent, QStringLiteral("Pack"));
    TTask* unshown = addTask(parent, QStringLiteral("Clean"));
    TTask* grandchild = addTask(unshown, QStringLiteral("Windows"));
    TTaskViewController* row = host(parent);
    TTaskViewController* child = host(shown);
    // Kept to show the drawn style never reaches the stored text.
    const AttributedString stored = parent->GetText();

    // Completing also removes the task's event from the task and the store.
    row->completedButton()->click();
    EXPECT_TRUE(parent->IsCompleted());
    EXPECT_FALSE(parent->HasEvent());
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_TRUE(row->editor()->isReadOnly());
    // The format of the first fragment of the first block, which shows how the row draws the start
    // of the text.
    const QTextCharFormat drawn = row->editor()->document()->begin().begin().fragment().charFormat();
    EXPECT_TRUE(drawn.fontStrikeOut());
    // Drawn over the text, never stored into it.
    EXPECT_EQ(parent->GetText(), stored);

    EXPECT_TRUE(shown->IsCompleted());
    // The child's row follows the completion of its task.
    EXPECT_TRUE(child->completedButton()->isChecked());
    EXPECT_TRUE(unshown->IsCompleted());
    EXPECT_FALSE(grandchild->IsCompleted()); // no row: its own children stay

    row->completedButton()->click();
    EXPECT_FALSE(parent->IsCompleted());
    EXPECT_FALSE(row->editor()->isReadOnly());
    EXPECT_FALSE(row->editor()->document()->begin().begin().fragment().charFormat().fontStrikeOut());
    EXPECT_TRUE(shown->IsCompleted()); // unchecking never un-completes children
}

TEST_F(TaskRowTest, TheCompletedStyleNeverReachesTheStoredText) {
    defaults.setIntegerForKey(3, kPreferenceKeyCompletedTaskStyle);
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Water plants"));
    TTaskViewController* row = host(task);
    // True if any run of stored text carries a strike-through.
    const auto struck = [](const AttributedString& text) {
        for (const AttributeRun& run : text.runs())
            if (run.attributes.strikethrough) return true;
        return false;
    };
    row->completedButton()->click();
    ASSERT_TRUE(row->editor()->document()->begin().begin().fragment().charFormat().fontStrikeOut());
    // Undo and redo of the editor while completed leave the stored text as it was.
    row->editor()->undo();
    row->editor()->redo();
    EXPECT_FALSE(struck(task->GetText()));

    // A new style reaches the rows ticked before it: switched off, the ticked row loses its line at
    // once, and unchecking leaves no drawn style before the text can be edited again.
    defaults.setIntegerForKey(0, kPreferenceKeyCompletedTaskStyle);
    EXPECT_FALSE(row->editor()->document()->begin().begin().fragment().charFormat().fontStrikeOut());
    defaults.setIntegerForKey(3, kPreferenceKeyCompletedTaskStyle);
    EXPECT_TRUE(row->editor()->document()->begin().begin().fragment().charFormat().fontStrikeOut());
    defaults.setIntegerForKey(0, kPreferenceKeyCompletedTaskStyle);
    // Unticking with style 0: the editor is writable again and shows no strike-out.
    row->completedButton()->click();
    EXPECT_FALSE(row->editor()->isReadOnly());
    EXPECT_FALSE(row->editor()->document()->begin().begin().fragment().charFormat().fontStrikeOut());
    row->editor()->moveCursor(QTextCursor::End);
    // A new edit saves the text without any strike-through carried along.
    row->editor()->insertPlainText(QStringLiteral("!"));
    EXPECT_EQ(task->GetPlainText(), "Water plants!");
    EXPECT_FALSE(struck(task->GetText()));
}

TEST_F(TaskRowTest, ChangesElsewhereReachTheRowAndTypingSavesOnce) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Call"));
    task->SetDueDate(manual.scheduler.now().addDays(2));
    ASSERT_TRUE(task->SaveEvent());
    TTaskViewController* row = host(task);
    QStringList images;
    for (const TaskStatusBadge& badge : row->badges()) images << badge.image;
    // A due date with nothing else gives the event badge alone.
    EXPECT_EQ(images, QStringList{QStringLiteral("StatusEvent")});

    EKEventRecord record = onlyRecord();
    record.data.location = QStringLiteral("Office");
    // A location set in the store by another hand replaces the event badge with a location badge
    // whose help is the place.
    store->putRecord(record);
    manual.scheduler.advance(0.1);
    ASSERT_EQ(row->badges().size(), 1);
    EXPECT_EQ(row->badges().first().image, "StatusLocation");
    EXPECT_EQ(row->badges().first().help, "Office");

    const int writes = store->writeCount();
    row->editor()->setFocus();
    row->editor()->insertPlainText(QStringLiteral(" Bob"));
    // Edits at 0 and 0.6 seconds, then checks at 1.2 and 1.7. No write at 1.2, which is 0.6 after
    // the last edit; one write at 1.7, 1.1 after it. Each edit restarts the wait, and both edits
    // go out in one save.
    manual.scheduler.advance(0.6);
    row->editor()->insertPlainText(QStringLiteral("!"));
    manual.scheduler.advance(0.6);
    EXPECT_EQ(store->writeCount(), writes);
    manual.scheduler.advance(0.5);
    EXPECT_EQ(store->writeCount(), writes + 1);
    EXPECT_EQ(onlyRecord().data.title, "Call Bob!");
}

TEST_F(TaskRowTest, LongTextPutsTheBarBelowAndShowInCalendarOpensTheEventFile) {
    TTask* task = addTask(card->GetRoot(), QStringLiteral("Short"));
    task->SetDueDate(manual.scheduler.now().addDays(2));
    ASSERT_TRUE(task->SaveEvent());
    TTaskViewController* row = host(task);
    EXPECT_FALSE(row->statusBarOnBottom());
    const int shortHeight = row->view()->height();
    // At 400 wide the bar ends at least 24 points before the row's right edge.
    EXPECT_LE(row->statusBar()->geometry().right() + 1, 400 - 24);

    // Sixty unbroken letters and more words wrap at 400 wide, so the bar moves below.
    task->SetText(QString(60, QLatin1Char('w')) + QStringLiteral(" and much more text that wraps"));
    row->update();
    row->recalculateRow();
    EXPECT_TRUE(row->statusBarOnBottom());
    // Below the text the bar adds its own height plus at least 12 points.
    EXPECT_GE(row->view()->height(), shortHeight + row->statusBar()->height() + 12);
    // The bar's bottom is inclusive, hence the +1; it ends 4 points above the row's bottom.
    EXPECT_EQ(row->statusBar()->geometry().bottom() + 1, row->view()->height() - 4);

    // Not a store with event files: an alert, and nothing opened.
    RecordingWorkspace workspace;
    Workspace::setShared(&workspace);
    ScopedScriptedAlertPresenter alerts;
    row->showInCalendar();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions().front().alert.informativeText,
              "The event could not be shown in the calendar due to an error.");
    EXPECT_TRUE(workspace.requests.isEmpty());

    // A store that keeps each event as a file in the temporary folder.
    auto vdir = VdirEventStore::create(folder.filePath(QStringLiteral("calendars")));
    SetEventStore(vdir);
    TTask* filed = addTask(card->GetRoot(), QStringLiteral("Filed"));
    filed->SetDueDate(manual.scheduler.now().addDays(1));
    // Saving writes the event's file, which the open request below points at.
    ASSERT_TRUE(filed->SaveEvent());
    TTaskViewController* filedRow = host(filed);
    filedRow->showInCalendar();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().kind, "openURL");
    // The opened address is the event's calendar file, and it exists on disk.
    EXPECT_TRUE(workspace.requests.first().arguments.first().endsWith(QStringLiteral(".ics")));
    EXPECT_TRUE(QFileInfo::exists(QUrl(workspace.requests.first().arguments.first()).toLocalFile()));
    Workspace::setShared(nullptr);
    // The rows are cleared before the filed task's event is removed.
    controllers.clear();
    filed->RemoveEvent();
}

TEST(TaskRowText, DueDateWordsWithAFixedClock) {
    // A fixed clock in UTC, so the day words relative to now come out the same on every run.
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC), QTimeZone::utc());
    Clock::setShared(&clock);
    const QLocale original;
    // To the minute, in every locale (C's own short form has seconds).
    for (const QLocale& locale : {original, QLocale::c()}) {
        QLocale::setDefault(locale);
        // The same day as the clock's now, and seven days later.
        const QString today = DueDateString(QDateTime(QDate(2026, 3, 10), QTime(15, 30), Qt::UTC));
        const QString nextWeek = DueDateString(QDateTime(QDate(2026, 3, 17), QTime(15, 30), Qt::UTC));
        const QString time = locale.toString(QTime(15, 30), DateUtilities::shortTimeFormat(locale));
        EXPECT_TRUE(today.startsWith(QStringLiteral("Today"))) << today.toStdString();
        EXPECT_TRUE(today.endsWith(time)) << today.toStdString();
        // The C locale's short time would include seconds, as in 15:30:00, which the due date must
        // leave out.
        EXPECT_FALSE(today.contains(QStringLiteral("30:00"))) << today.toStdString();
        // A date a week ahead carries no time of day.
        EXPECT_FALSE(nextWeek.contains(time)) << nextWeek.toStdString();
    }
    // The default locale and the shared clock are put back for the tests that follow.
    QLocale::setDefault(original);
    Clock::setShared(nullptr);
}

TEST(LinkURLs, TypedAddressesAreCheckedStrictly) {
    struct Case {
        const char* typed;
        const char* url; // empty: refused
    };
    const Case cases[] = {
        {"example.com", "http://example.com"},
        {"example.com:8080/a", "http://example.com:8080/a"},
        {"example.com:8080?q=1", "http://example.com:8080?q=1"},
        {"localhost:3000#top", "http://localhost:3000#top"},
        {"~nosuchuser-here/notes.txt", ""},
        {"https://example.com/x?y=1", "https://example.com/x?y=1"},
        {"HTTPS://Example.com", "https://example.com"},
        {"mailto:ann@example.org", "mailto:ann@example.org"},
        {"message:%3Cid@host%3E", "message:%3Cid@host%3E"},
        {"http://", ""},
        {"http://exa mple.com", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<QUrl> url = LinkURL::fromUserText(QString::fromUtf8(c.typed), &error);
        // A non-empty expected address means the text must be accepted and turned into exactly
        // that address.
        if (*c.url) {
            ASSERT_TRUE(url.has_value()) << c.typed << " " << error.toStdString();
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.url)) << c.typed;
        } else {
            EXPECT_FALSE(url.has_value()) << c.typed;
            // A refusal must also give an error text for the user.
            EXPECT_FALSE(error.isEmpty()) << c.typed;
        }
    }
    // A leading ~/ becomes the user's home folder.
    EXPECT_EQ(LinkURL::fromUserText(QStringLiteral("~/notes.txt"))->toLocalFile(),
              QDir::homePath() + QStringLiteral("/notes.txt"));
    const QString scheme = URISchemeBundle();
    // The program's own scheme matches in upper case too.
    EXPECT_TRUE(LinkURL::isOwnScheme(QUrl(scheme.toUpper() + QStringLiteral("://goto?card=1"))));
    EXPECT_FALSE(LinkURL::isOwnScheme(QUrl(QStringLiteral("http://goto"))));
    // A bare host is given the http scheme before opening.
    EXPECT_EQ(LinkURL::openable(QUrl(QStringLiteral("example.com"))).toString(), "http://example.com");
}

class AttachmentRowTest : public TaskRowTest {
protected:
    // Like host, for any row type, at a chosen width.
    template <class T> T* hostRow(TCardItem* item, int width = 400) {
        auto* controller = dynamic_cast<T*>(RowControllers::make(item, card.get()));
        EXPECT_NE(controller, nullptr);
        controllers.emplace_back(controller);
        controller->view()->resize(width, controller->view()->height());
        controller->recalculateRow();
        return controller;
    }
    // Puts the item on the card's root and drops the creation reference, leaving the tree to hold
    // it.
    template <class T> T* add(T* item) {
        card->GetRoot()->AddChild(item);
        item->Release();
        return item;
    }
    // Runs the thumbnails started so far and their hand-backs.
    static void finishThumbnails() {
        // First waits for the background thumbnail jobs, then delivers the results they posted
        // back to the GUI thread.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
};

TEST_F(AttachmentRowTest, LinkPopoverRefusesBadAddressesAndKeepsTheOldLink) {
    TURLAttachment* item = add(TURLAttachment::Create(QUrl(QStringLiteral("https://example.com"))));
    item->SetText(QStringLiteral("Example"));
    auto* row = hostRow<TURLAttachmentViewController>(item);
    EXPECT_TRUE(row->displayInfoButton());

    TURLInfoViewController popover(item);
    EXPECT_EQ(popover.nameField()->text(), "Example");
    EXPECT_EQ(popover.urlField()->text(), "https://example.com");
    popover.urlField()->setText(QStringLiteral("http://exa mple.com"));
    // A refused address leaves the link as it was, shows a message, and puts the old address back
    // into the field.
    EXPECT_FALSE(popover.urlChanged());
    EXPECT_EQ(item->GetURL(), QUrl(QStringLiteral("https://example.com")));
    EXPECT_FALSE(popover.messageLabel()->text().isEmpty());
    EXPECT_EQ(popover.urlField()->text(), "https://example.com");

    popover.urlField()->setText(QStringLiteral("example.org/page"));
    // Accepted with http added; the message is cleared.
    EXPECT_TRUE(popover.urlChanged());
    EXPECT_EQ(item->GetURL(), QUrl(QStringLiteral("http://example.org/page")));
    EXPECT_TRUE(popover.messageLabel()->text().isEmpty());

    popover.nameField()->setText(QStringLiteral("Page"));
    // The name handler is called directly; the row's text and its link target update at once.
    popover.nameChanged();
    EXPECT_EQ(item->GetPlainText(), "Page");
    EXPECT_EQ(row->editor()->toPlainText(), "Page"); // the row shows it at once
    const QString anchor = row->editor()->document()->begin().begin().fragment().charFormat().anchorHref();
    EXPECT_EQ(anchor, "http://example.org/page");
}

TEST_F(AttachmentRowTest, OwnLinksInRowsGoToTheApplicationAndOthersToTheDesktop) {
    RecordingWorkspace workspace;
    Workspace::setShared(&workspace);
    QList<QUrl> handled;
    LinkURL::setOwnLinkHandler([&handled](const QUrl& url) { handled.append(url); });
    TURLAttachmentViewController::setPreviewHandler([](const QUrl&, const QString&) { return true; });
    // Upper case, to check the scheme is matched whatever its case.
    const QUrl own(URISchemeBundle().toUpper() + QStringLiteral("://goto?card=ABC"));

    // A click on the link of a "Hyperlink" row.
    TURLAttachment* item = add(TURLAttachment::Create(own));
    item->SetText(QStringLiteral("Plans"));
    auto* row = hostRow<TURLAttachmentViewController>(item);
    row->view()->show();
    TCardTextView* editor = row->editor();
    QTextCursor inside(editor->document());
    // Position 1 lies inside the link text, and the click goes to the centre of the caret there.
    inside.setPosition(1);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->cursorRect(inside).center());
    EXPECT_EQ(handled, QList<QUrl>{own});
    // Its preview (Space) too: the program's own link is no page to preview.
    EXPECT_FALSE(row->showPreview());
    // The preview gives up and hands the own link over a second time.
    EXPECT_EQ(handled, (QList<QUrl>{own, own}));

    // Another link clicked in a row's text goes to the desktop.
    EXPECT_TRUE(row->clickedOnLink(QUrl(QStringLiteral("https://example.org/"))));
    // The handler is not called again; the desktop gets a single open request.
    EXPECT_EQ(handled.size(), 2);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().kind, "openURL");

    // The shared handlers and workspace are reset so later tests start without them.
    TURLAttachmentViewController::setPreviewHandler({});
    LinkURL::setOwnLinkHandler({});
    Workspace::setShared(nullptr);
}

TEST_F(AttachmentRowTest, MissingFileKeepsItsPathAndCanBeLocated) {
    const QString gone = QStringLiteral("/nonexistent/other-machine/report.pdf");
    TFileAttachment* item = add(TFileAttachment::Create(gone));
    auto* row = hostRow<TFileAttachmentViewController>(item);
    // The path points nowhere, so the row counts the file as missing but keeps the path.
    EXPECT_TRUE(row->isFileMissing());
    EXPECT_EQ(item->GetPath(), gone);
    finishThumbnails();
    // Finishing the thumbnail work must not change the path either.
    EXPECT_EQ(item->GetPath(), gone);

    TFileInfoViewController popover(item);
    EXPECT_TRUE(popover.urlField()->isReadOnly());
    EXPECT_EQ(popover.urlLabel()->text(), "Path");
    EXPECT_FALSE(popover.locateButton()->isHidden());
    ScopedScriptedPanelPresenter panels;
    // The scripted panel returns no choice, so locating fails and the path stays.
    EXPECT_FALSE(popover.locateFile()); // cancelled: nothing changes
    EXPECT_EQ(item->GetPath(), gone);

    const QString found = folder.filePath(QStringLiteral("report.pdf"));
    QFile file(found);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The panel now picks a real file, which becomes the item's path.
    panels.setNextChoice({found});
    EXPECT_TRUE(popover.locateFile());
    EXPECT_EQ(item->GetPath(), found);
    EXPECT_FALSE(row->isFileMissing());
    EXPECT_TRUE(popover.locateButton()->isHidden());
}

TEST_F(AttachmentRowTest, ThumbnailReachesALivingRowAndNotAGoneOne) {
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));

    TFileAttachment* item = add(TFileAttachment::Create(path));
    item->SetImageSize(QSizeF(64, 64));
    auto* row = hostRow<TFileAttachmentViewController>(item);
    finishThumbnails();
    // The 200 by 100 picture fits within 64 by 64 keeping its shape: scaled by 64/200 it becomes
    // 64 by 32.
    EXPECT_EQ(row->image().size(), QSize(64, 32));
    EXPECT_EQ(row->image().pixelColor(10, 10), QColor(Qt::red));

    // The row goes before its thumbnail comes back: the hand-back does nothing.
    TFileAttachment* other = add(TFileAttachment::Create(path));
    other->SetImageSize(QSizeF(64, 64));
    auto* gone = RowControllers::make(other, card.get());
    // Deleted before the thumbnail comes back, so its result must find no row.
    delete gone;
    finishThumbnails();
    // The item is left with no view once its row is gone.
    EXPECT_EQ(other->GetViewRepresentation(), nullptr);

    // A small icon makes no thumbnail.
    TFileAttachment* small = add(TFileAttachment::Create(path));
    // At 16 by 16 only the icon is shown; no thumbnail replaces it.
    small->SetImageSize(QSizeF(16, 16));
    auto* plain = hostRow<TFileAttachmentViewController>(small);
    const QImage icon = plain->image();
    finishThumbnails();
    EXPECT_EQ(plain->image(), icon);
}

TEST_F(AttachmentRowTest, ImageRowsFitTheRowWidthAndKindsWithoutPopoverShowNoButton) {
    struct Case {
        QSize image;
        int height;
    };
    // A 400 by 200 picture in a 220 wide row is shown 100 high, half its own height; a 50 by 50
    // picture keeps its 50.
    for (const Case& c : {Case{{400, 200}, 100}, Case{{50, 50}, 50}}) {
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        auto* row = hostRow<TImageAttachmentViewController>(add(TImageAttachment::Create(image)), 220);
        EXPECT_DOUBLE_EQ(row->rowHeight(), c.height) << c.image.width();
        EXPECT_EQ(row->imageView()->height(), c.height);
        // The row holds the picture decoded to its frame, not whole.
        EXPECT_EQ(row->image().height(), c.height * row->imageView()->devicePixelRatioF()) << c.image.width();
        EXPECT_FALSE(row->displayInfoButton());
        // Picture rows hide their text editor and show no info button.
        EXPECT_TRUE(row->editor()->isHidden());
    }
    auto* mail = hostRow<TMailAttachmentViewController>(
        add(TMailAttachment::Create(QUrl(QStringLiteral("message:%3Cid@host%3E")))));
    EXPECT_FALSE(mail->displayInfoButton());
    // A mail row's address keeps its message scheme.
    EXPECT_EQ(mail->urlAttachment()->GetURL().scheme(), "message");
}

// Link rows show a link icon (the program's own for its own links), mail rows a mail icon: from the
// desktop's icon theme, or the program's own drawing where the theme has none.
TEST_F(AttachmentRowTest, LinkAndMailRowsShowTheirIcons) {
    const QImage web = ImageUtilities::imageWithSystemIcon(CarbonUtilities::FCC(QStringLiteral("ilht")));
    const QImage mail = ImageUtilities::imageWithSystemIcon(CarbonUtilities::FCC(QStringLiteral("ilma")));
    const QImage own = ImageUtilities::imageWithResource(QStringLiteral("images/HyperLink.png"));
    // Each expected icon must exist, or equal null images would pass the check.
    for (const QImage& icon : {web, mail, own}) ASSERT_FALSE(icon.isNull());
    const struct {
        TImageAndTextItemViewController* row;
        const QImage& icon;
        const char* kind;
    } cases[] = {
        {hostRow<TURLAttachmentViewController>(
             add(TURLAttachment::Create(QUrl(QStringLiteral("https://x.org"))))),
         web, "web"},
        {hostRow<TURLAttachmentViewController>(
             add(TURLAttachment::Create(QUrl(URISchemeBundle() + QStringLiteral("://goto?card=1"))))),
         own, "own"},
        {hostRow<TMailAttachmentViewController>(
             add(TMailAttachment::Create(QUrl(QStringLiteral("message:%3Cid@host%3E"))))),
         mail, "mail"},
    };
    // Each row shows exactly its kind's icon.
    for (const auto& c : cases) EXPECT_EQ(c.row->image(), c.icon) << c.kind;
}

TEST_F(AttachmentRowTest, ImagePopoverScalesTheItemSize) {
    QImage image(300, 120, QImage::Format_ARGB32);
    image.fill(Qt::green);
    TImageAttachment* item = add(TImageAttachment::Create(image));
    auto* row = hostRow<TImageAttachmentViewController>(item, 220);
    const double height = row->rowHeight();
    TImageInfoViewController popover(item);
    // The slider sets a percentage of the picture's own size: 50 of 300 by 120 gives 150 by 60.
    popover.sizeSlider()->setValue(50);
    EXPECT_EQ(item->GetImageSize(), QSizeF(150, 60));
    // The row's height is taken from the image, not from the item size the slider changed.
    EXPECT_DOUBLE_EQ(row->rowHeight(), height); // sized from the image itself
}

TEST_F(TaskRowTest, SidebarRowsShowCreationDatesOnlyWhenAsked) {
    // A fixed clock, so the caption's day word and time are known.
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::UTC), QTimeZone::utc());
    Clock::setShared(&clock);
    Ref<TCard> created = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("Today's")));
    {
        TSidebarRowViewController row(created.get());
        EXPECT_TRUE(row.captionHidden()); // "showDatesInSideBar" off
        // 22 points with the caption hidden, 34 once it is shown.
        EXPECT_EQ(row.rowHeight(), 22);
        EXPECT_TRUE(row.captionText().startsWith(QStringLiteral("Today"))) << row.captionText().toStdString();
        EXPECT_TRUE(row.captionText().contains(
            QLocale().toString(QTime(9, 5), DateUtilities::shortTimeFormat(QLocale()))));
        EXPECT_EQ(row.titleColor(), QColor(Qt::black));
        // An empty title is refused and the old one kept.
        EXPECT_FALSE(row.titleChanged(QString()));
        EXPECT_EQ(created->GetTitle(), "Today's");
        EXPECT_TRUE(row.titleChanged(QStringLiteral("Renamed")));
        EXPECT_EQ(created->GetTitle(), "Renamed");
    }
    defaults.setBoolForKey(true, kPreferenceKeyShowDatesInSideBar);
    // Three days later the caption no longer says Today or Yesterday.
    clock.setNow(clock.now().addDays(3));
    TSidebarRowViewController row(created.get());
    EXPECT_FALSE(row.captionHidden());
    EXPECT_EQ(row.rowHeight(), 34);
    EXPECT_EQ(row.view()->height(), 34);
    EXPECT_FALSE(row.captionText().startsWith(QStringLiteral("Today")));
    EXPECT_FALSE(row.captionText().startsWith(QStringLiteral("Yesterday")));
    Clock::setShared(nullptr);
}

} // namespace

// A click on a section of the due date (the day, the hour, ...) selects that section, in a field that
// had the keys before or not: the arrow keys then step that section and no other.
TEST_F(TaskRowTest, AClickOnASectionOfTheDueDateSelectsThatSection) {
    const std::unique_ptr<TTaskInfoViewController> popover = showPopoverOfDueTask();
    // The keys sit on the event box, so the date field had no focus before the click.
    popover->eventButton()->setFocus();
    QDateTimeEdit* field = popover->dueDatePicker();
    QLineEdit* text = field->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    // Where each section shows: select it and ask the line where its text starts.
    const auto placeOf = [&](QDateTimeEdit::Section section) {
        field->setSelectedSection(section);
        const int start = text->selectionStart();
        const int end = start + text->selectedText().size();
        field->setSelectedSection(QDateTimeEdit::NoSection);
        text->setCursorPosition(start);
        const int left = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        text->setCursorPosition(end);
        return QPoint((left + text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()) / 2,
                      text->height() / 2);
    };
    struct Case {
        QDateTimeEdit::Section section;
        qint64 step; // seconds one Up arrow adds
    };
    // One Up arrow in each section adds an hour, a day or a minute, in seconds.
    const Case cases[] = {{QDateTimeEdit::HourSection, 3600},
                          {QDateTimeEdit::DaySection, 86400},
                          {QDateTimeEdit::MinuteSection, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const QPoint at = placeOf(c.section);
        const QDateTime before = field->dateTime();
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents(); // the selection follows the click on the next turn
        EXPECT_EQ(field->currentSection(), c.section);
        // The selected text is the section's whole text.
        EXPECT_EQ(text->selectedText(), field->sectionText(c.section));
        // A screen reader is told the part picked, once the click has tried every part.
        QCoreApplication::processEvents();
        EXPECT_TRUE(field->accessibleDescription().endsWith(u' ' + field->sectionText(c.section)))
            << field->accessibleDescription().toStdString();
        // Up changes only the section the click chose.
        QTest::keyClick(field, Qt::Key_Up);
        EXPECT_EQ(before.secsTo(field->dateTime()), c.step);
    }
    popover->close();
}

// Each step through the due date (Tab, Shift+Tab, the arrows) and each change of a part tell a screen
// reader the part the caret is in and its value, as the field's description.
TEST_F(TaskRowTest, EachStepThroughTheDueDateTellsThePartAndItsValue) {
    const std::unique_ptr<TTaskInfoViewController> popover = showPopoverOfDueTask();
    QDateTimeEdit* field = popover->dueDatePicker();
    field->setFocus();
    // The caret starts in the first section, whatever the locale puts first.
    field->setCurrentSection(field->sectionAt(0));
    const auto told = [field] {
        QCoreApplication::processEvents(); // once the field has settled
        return field->accessibleDescription();
    };
    const auto said = [field](QDateTimeEdit::Section section) {
        // The spoken name of each section; the AM or PM part appears only in formats that have it.
        const std::pair<QDateTimeEdit::Section, const char*> parts[] = {
            {QDateTimeEdit::DaySection, "day"},       {QDateTimeEdit::MonthSection, "month"},
            {QDateTimeEdit::YearSection, "year"},     {QDateTimeEdit::HourSection, "hour"},
            {QDateTimeEdit::MinuteSection, "minute"}, {QDateTimeEdit::AmPmSection, "AM or PM"}};
        for (const auto& [each, name] : parts)
            if (each == section) return QLatin1String(name) + u' ' + field->sectionText(section);
        // A section outside the list gives an empty description.
        return QString();
    };
    EXPECT_EQ(told(), said(field->sectionAt(0)));
    // Tab moves one section at a time, and each step updates the description.
    for (int i = 1; i < field->sectionCount(); ++i) {
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(told(), said(field->sectionAt(i))) << i;
    }
    QTest::keyClick(field, Qt::Key_Backtab);
    // Shift+Tab from the last section goes back to the one before it.
    const QDateTimeEdit::Section back = field->sectionAt(field->sectionCount() - 2);
    EXPECT_EQ(told(), said(back));
    // A part's new value.
    const QString before = field->sectionText(back);
    QTest::keyClick(field, Qt::Key_Up);
    // Up must change the value, or the next check would not show that changes are told.
    ASSERT_NE(field->sectionText(back), before);
    EXPECT_EQ(told(), said(back));
    // The arrows cross from part to part.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Right);
    // Home goes to the first section; Right moves the caret until it leaves it, trying at most
    // eight more times.
    for (int right = 0; right < 8 && field->currentSection() == field->sectionAt(0); ++right)
        QTest::keyClick(field, Qt::Key_Right);
    ASSERT_EQ(field->currentSection(), field->sectionAt(1));
    EXPECT_EQ(told(), said(field->sectionAt(1)));
    popover->close();
}

TEST(TaskInfoPopover, TheDueDateIsShownToTheMinute) {
    // Locales with different date and time orders and separators, all of which must give a format
    // without seconds.
    for (const char* name : {"C", "en_US", "de_DE", "fi_FI", "ja_JP"}) {
        const QString format = TTaskInfoViewController::dueDateFormat(QLocale(QString::fromLatin1(name)));
        EXPECT_FALSE(format.contains(u's')) << name << " " << format.toStdString();
        EXPECT_TRUE(format.contains(QStringLiteral("mm"))) << name << " " << format.toStdString();
        // No trailing colon or dot is left where a seconds part could have been cut off.
        EXPECT_FALSE(format.endsWith(u':') || format.endsWith(u'.')) << name << " " << format.toStdString();
    }
}
