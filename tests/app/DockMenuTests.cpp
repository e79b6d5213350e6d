/*
 * Tests the dock badge and menu: overdue tasks counted over every registered sheet, the menu built
 * from those counts, a recount timed to the next moment a task falls overdue, and bursts of change
 * notifications merged into one count. The fixture runs a manual clock in UTC on the scheduler's
 * time, keeps its defaults in a temporary directory and installs a fake event store. writeSheet
 * saves sheets whose due tasks are stored as events, and registerSheets adds sheets a and b to the
 * shared manager. The host records the calls the menu makes.
 */
#include "app/DockMenu.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/ModelObject.h"
#include "model/SheetManager.h"
#include "model/SheetNotifications.h"
#include "model/Task.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/EKEventStore.h"
#include "platform/calendar/FakeEventStore.h"
#include "utilities/Clock.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingDockHost : public DockMenuHost {
public:
    void newDocument() override { calls << QStringLiteral("newDocument"); }
    // One fixed entry, parented to the object given, stands in for the sheets list in menu
    // layouts.
    QList<QAction*> sheetsMenuItems(QObject* parent) override {
        return {new QAction(QStringLiteral("Sheet A"), parent)};
    }
    void gotoEvent(const QString& identifier) override { calls << QStringLiteral("gotoEvent ") + identifier; }
    QStringList calls;
};

// Separators become "-", so a whole menu layout compares as one string list.
QStringList titles(const QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

class DockMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        Clock::setShared(&clock);
        UserDefaults::setStandardUserDefaults(&defaults);
        // The clock, defaults and event store are installed before any test writes a sheet,
        // because writeSheet saves events.
        SetEventStore(store);
    }
    void TearDown() override {
        TSheetManager::SharedManager()->UnregisterAllSheets();
        SetEventStore(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
        Clock::setShared(nullptr);
    }
    // A sheet on disk with one task card; each task is due at its date (none: no event).
    void writeSheet(const QString& name, const QList<std::pair<QString, QDateTime>>& tasks) {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(dir.filePath(name + ".qxsheet")));
        TJobslate* card = TJobslate::Create(name);
        for (const auto& [text, due] : tasks) {
            TTask* task = TTask::Create(text);
            card->GetRoot()->AddChild(task);
            task->Release();
            // An invalid date means no due date and no saved event.
            if (due.isValid()) {
                task->SetDueDate(due);
                // A fatal assertion in a helper returns only from the helper; the test goes on.
                ASSERT_TRUE(task->SaveEvent());
            }
        }
        sheet->AddCard(card);
        card->Release();
        ASSERT_TRUE(sheet->Save()); // the manager reads the folder again
    }
    void registerSheets() {
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")})
            ASSERT_NE(TSheetManager::SharedManager()->RegisterSheet(dir.filePath(name + ".qxsheet")),
                      nullptr);
    }
    // 2026-01-01 09:00 UTC. A task due earlier today is overdue.
    ScopedManualScheduler scheduler;
    // Starts at the scheduler's current time in UTC. Later tests compute due times from it.
    ManualClock clock{scheduler.scheduler.now(), QTimeZone::utc()};
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    RecordingDockHost host;
    Diagnostics::Capture capture;
};

TEST_F(DockMenuTest, OverdueAndDueSoonOverEverySheetLoadedOnce) {
    const QDateTime now = clock.now();
    writeSheet("a", {{"Late one", now.addDays(-2)},
                     {"Late three", now.addDays(-1)},
                     {"Earlier today", now.addSecs(-3600)},
                     {"Later today", now.addSecs(3600)},
                     {"In two days", now.addDays(2)}});
    writeSheet("b", {{"Late two", now.addDays(-1)}, {"Tomorrow", now.addDays(1)}, {"No date", {}}});
    registerSheets();

    TDockBadge badge(&host);
    badge.taskManagerTimerFired();
    // Sheet a has three tasks past due (two days, one day and one hour back) and b has one, so the
    // badge reads 4.
    EXPECT_EQ(badge.badgeLabel(), "4");

    auto* sheet = static_cast<TSheet*>(TSheetManager::SharedManager()->GetSheets()->GetObjectValue(1));
    EXPECT_TRUE(sheet->IsLoaded());
    TObject* firstCard = sheet->GetCards()->GetObjectValue(0);
    const DockMenu::TaskLists lists = DockMenu::CollectTasks();
    // The same first-card pointer shows that collecting tasks reused the loaded sheet instead of
    // reading it again.
    EXPECT_EQ(sheet->GetCards()->GetObjectValue(0), firstCard); // not read again

    QStringList overdue, soon;
    for (TTask* task : lists.overdue) overdue << task->GetTitle();
    for (TTask* task : lists.dueSoon) soon << task->GetTitle();
    // The list is grouped by sheet: "Late two" (a day back) comes after "Earlier today" (an hour
    // back) because it is in sheet b.
    EXPECT_EQ(overdue, (QStringList{"Late one", "Late three", "Earlier today", "Late two"}));
    // Tasks due in two days and tasks with no date appear in neither list.
    EXPECT_EQ(soon, (QStringList{"Later today", "Tomorrow"}));

    TSheetManager::SharedManager()->Open(sheet); // New Card goes into it
    std::unique_ptr<QMenu> menu(badge.applicationDockMenu());
    EXPECT_EQ(titles(menu.get()),
              (QStringList{"New Card...", "-", "Sheet A", "-", "Overdue (4)", "Due Soon (2)"}));
    QMenu* dueSoon = menu->actions().last()->menu();
    ASSERT_NE(dueSoon, nullptr);
    EXPECT_TRUE(dueSoon->actions().first()->text().startsWith("Later today (Today "));
    EXPECT_TRUE(dueSoon->actions().last()->text().startsWith("Tomorrow (Tomorrow "));
    // A due-soon entry passes its task's event identifier to the host's gotoEvent, and New Card
    // calls newDocument.
    dueSoon->actions().first()->trigger();
    menu->actions().first()->trigger();
    EXPECT_EQ(host.calls,
              (QStringList{"gotoEvent " + lists.dueSoon.first()->GetEventIdenfitier(), "newDocument"}));
    TSheetManager::SharedManager()->Close();
}

TEST_F(DockMenuTest, NothingOverdueShowsNoCountAndNoOverdueMenu) {
    writeSheet("a", {{"In two days", clock.now().addDays(2)}});
    writeSheet("b", {});
    registerSheets();
    TDockBadge badge(&host);
    badge.start();
    badge.taskManagerTimerFired();
    EXPECT_EQ(badge.badgeLabel(), "");
    std::unique_ptr<QMenu> menu(badge.applicationDockMenu());
    // With nothing overdue and only a task two days out, neither the Overdue nor the Due Soon
    // submenu is shown.
    EXPECT_EQ(titles(menu.get()), (QStringList{"New Card...", "-", "Sheet A", "-"}));
    // New Card goes into the active sheet: offered only while there is one.
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    TSheetManager::SharedManager()->Open(
        TSheetManager::SharedManager()->FindSheet(dir.filePath("a.qxsheet")));
    // The menu is built again because the entry's enabled state is set when the menu is built.
    menu.reset(badge.applicationDockMenu());
    EXPECT_TRUE(menu->actions().first()->isEnabled());
    TSheetManager::SharedManager()->Close();
}

// The real clock's time, in UTC: the count and the scheduler see one time.
class SchedulerClock : public Clock {
public:
    // Reads the scheduler's time, so advancing the scheduler moves the time the badge sees; the
    // fixture's clock stays at the start.
    QDateTime now() const override { return Scheduler::shared().now(); }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
};

TEST_F(DockMenuTest, TheCountFollowsATaskThatFallsOverdueWithoutCountingInBetween) {
    SchedulerClock following;
    Clock::setShared(&following);
    const QDateTime due = clock.now().addDays(2); // 2026-01-03 09:00
    writeSheet("a", {{"In two days", due}});
    writeSheet("b", {});
    registerSheets();
    TDockBadge badge(&host);
    badge.start();
    badge.taskManagerTimerFired();
    EXPECT_EQ(badge.badgeLabel(), "");
    const QString recount = QStringLiteral("taskManagerTimerFired");
    EXPECT_TRUE(scheduler.scheduler.isPending(&badge, recount)); // the moment it may fall overdue

    // With the task due in two days, secsTo gives 172800, so this stops at 172799, one second
    // short of its time.
    scheduler.scheduler.advance(clock.now().secsTo(due) - 1);
    EXPECT_EQ(badge.badgeLabel(), "");
    // Overdue from its time or from the end of its day: by the next morning at the latest.
    scheduler.scheduler.advance(24 * 3600);
    // A day later the task is past both its time and the end of its day, so it is counted.
    EXPECT_EQ(badge.badgeLabel(), "1");
    EXPECT_FALSE(scheduler.scheduler.isPending(&badge, recount)); // no other task to wait for
}

TEST_F(DockMenuTest, AChangedTaskIsCountedAMomentLater) {
    writeSheet("a", {{"In two days", clock.now().addDays(2)}});
    writeSheet("b", {});
    registerSheets();
    TDockBadge badge(&host);
    badge.start();
    badge.taskManagerTimerFired();
    ASSERT_EQ(badge.badgeLabel(), "");

    auto* sheet = static_cast<TSheet*>(TSheetManager::SharedManager()->GetSheets()->GetObjectValue(0));
    TTask* task = static_cast<TJobslate*>(sheet->GetAllCards()->GetObjectValue(0))->GetEvents().value(0);
    ASSERT_NE(task, nullptr);
    task->SetDueDate(clock.now().addDays(-2));
    // A change does not recount at once; the recount waits for the scheduler.
    EXPECT_EQ(badge.badgeLabel(), "");
    scheduler.scheduler.advance(1);
    EXPECT_EQ(badge.badgeLabel(), "1");
}

TEST_F(DockMenuTest, ASheetRegisteredOrUnregisteredIsCountedAMomentLater) {
    writeSheet("a", {{"Yesterday", clock.now().addDays(-1)}});
    TSheetManager* manager = TSheetManager::SharedManager();
    TDockBadge badge(&host);
    badge.start();
    badge.taskManagerTimerFired();
    // Sheet a is on disk but not registered yet, so its overdue task is not counted.
    ASSERT_EQ(badge.badgeLabel(), "");

    TSheet* sheet = manager->RegisterSheet(dir.filePath("a.qxsheet"));
    ASSERT_NE(sheet, nullptr);
    scheduler.scheduler.advance(1);
    EXPECT_EQ(badge.badgeLabel(), "1");
    // Reload may return a different sheet, so the pointer is replaced before it is unregistered.
    sheet = manager->Reload(sheet);
    ASSERT_NE(sheet, nullptr);
    scheduler.scheduler.advance(1);
    EXPECT_EQ(badge.badgeLabel(), "1");
    manager->UnregisterSheet(sheet);
    scheduler.scheduler.advance(1);
    EXPECT_EQ(badge.badgeLabel(), "");
}

// A calendar change is counted as the others are, and a burst of changes of every kind once.
TEST_F(DockMenuTest, ABurstOfChangesOfEveryKindIsCountedOnce) {
    writeSheet("a", {{"Yesterday", clock.now().addDays(-1)}});
    registerSheets();
    TDockBadge badge(&host);
    badge.start();
    badge.taskManagerTimerFired();
    // Counts diagnostic lines with this text; one exists after the first count.
    const QString counted = QStringLiteral("overdue tasks counted: 1");
    ASSERT_EQ(capture.count(counted), 1);
    for (const QString& name : {EKEventStoreChangedNotification, kTaskChangedNotification,
                                kCardModifiedNotification, kSheetsChangedNotification}) {
        NotificationCenter::defaultCenter().post(name);
        // The four posts land 0.2 seconds apart, within 0.8 seconds in all, and the next five
        // seconds give them time to be handled. Only one more count follows.
        scheduler.scheduler.advance(0.2);
    }
    scheduler.scheduler.advance(5);
    EXPECT_EQ(capture.count(counted), 2);
    NotificationCenter::defaultCenter().post(EKEventStoreChangedNotification);
    scheduler.scheduler.advance(1);
    EXPECT_EQ(capture.count(counted), 3);
}

// Cases: a task due later today becomes overdue one second after its time; one due earlier today
// at the end of its day in the given zone; one due yesterday yields no time, nor does an empty
// date. Several tasks give the earliest: with tasks due in three days, one minute back and one day
// ahead, midnight (15 hours ahead) beats one day plus a second.
TEST(DockMenu, NextOverdueTimeIsTheFirstEdgeAhead) {
    const QDateTime now(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    const QTimeZone plusTen(10 * 3600);
    const QDateTime midnight(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    struct Case {
        const char* what;
        QList<QDateTime> due;
        QTimeZone zone;
        QDateTime next;
    };
    const QList<Case> cases{
        {"no task", {}, QTimeZone::utc(), {}},
        {"no date", {QDateTime()}, QTimeZone::utc(), {}},
        {"later today: a second after its time", {now.addSecs(7200)}, QTimeZone::utc(), now.addSecs(7201)},
        {"earlier today: at the end of its day", {now.addSecs(-3600)}, QTimeZone::utc(), midnight},
        {"yesterday: already overdue", {now.addDays(-1)}, QTimeZone::utc(), {}},
        {"the first of several",
         {now.addDays(3), now.addSecs(-60), now.addDays(1)},
         QTimeZone::utc(),
         midnight},
        // 18:00 at +10 is past; its local day ends at 14:00 UTC.
        {"the day of the zone",
         {now.addSecs(-3600)},
         plusTen,
         QDateTime(QDate(2026, 1, 1), QTime(14, 0), Qt::UTC)},
    };
    // Each case's label is printed when it fails.
    for (const Case& c : cases) EXPECT_EQ(DockMenu::NextOverdueTime(c.due, now, c.zone), c.next) << c.what;
}

} // namespace
