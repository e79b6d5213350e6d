/*
 * Tests how TTask keeps a calendar event in step with its due date, reminder, completion state and
 * place in a card. The helpers encode and decode turn an object into an archive dictionary and
 * back. The fixture installs a fresh fake event store, a defaults file in a temporary folder, a
 * manual scheduler and a diagnostics capture as process-wide state before each test and removes
 * them afterwards. The tests drive cards and tasks through those globals and then check the
 * store's records, the archive dictionaries and the logged messages. The last test swaps in a
 * folder-backed store to check the written calendar files.
 */
#include "foundation/Archiver.h"
#include "foundation/NotificationCenter.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/Task.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/EKEventStore.h"
#include "platform/calendar/FakeEventStore.h"
#include "platform/calendar/VdirEventStore.h"
#include "utilities/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Archives the object and returns the dictionary form; the archiver from CopyArchive is released
// before returning, so the caller keeps only the map.
QVariantMap encode(TObject* object) {
    TArchiver* archiver = object->CopyArchive();
    const QVariantMap dictionary = archiver->CFType();
    archiver->Release();
    return dictionary;
}

// Rebuilds an object from a dictionary. The object from AllocateFromArchive is adopted, not
// retained, so the returned Ref holds its one reference. The static_cast relies on the caller
// naming the archived class.
template <class T> Ref<T> decode(const QVariantMap& dictionary) {
    TArchiver* archiver = TArchiver::CreateWithDictionary(dictionary);
    TObject* object = AllocateFromArchive(archiver, nullptr);
    archiver->Release();
    return Ref<T>::adopt(static_cast<T*>(object));
}

// Each test gets its own defaults file, fake store, manual scheduler and diagnostics capture.
// SetUp installs them as globals and TearDown clears them, so no store or defaults leak into the
// next test.
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        SetEventStore(store);
        // The missing-event list lives on TTask, not on an instance. It is cleared on both sides
        // of each test so identifiers from one test never show up in another test's MissingEvents.
        TTask::ClearMissingEvents();
    }
    void TearDown() override {
        SetEventStore(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
        TTask::ClearMissingEvents();
    }
    // A card with one task whose event is saved with a due date.
    Ref<TJobslate> cardWithTask(TTask** task) {
        // The card is adopted, so the returned Ref owns it. The task pointer written to *task is
        // borrowed and stays valid only while the card's tree holds the task.
        Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
        *task = TTask::Create(QStringLiteral("File taxes"));
        // AddChild comes before Release, so the tree's reference keeps the task alive once the
        // creation reference is dropped.
        card->GetRoot()->AddChild(*task);
        (*task)->Release();
        (*task)->SetDueDate(clock.scheduler.now().addDays(2));
        EXPECT_TRUE((*task)->SaveEvent());
        return card;
    }
    ScopedManualScheduler clock;
    // dir is declared before defaults because defaults is built from dir.filePath; reordering
    // these members would read an unbuilt QTemporaryDir.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    // Records diagnostic messages so tests can count exact log lines with capture.count.
    Diagnostics::Capture capture;
};

// Choices 1 to 10 must round-trip through their alarm offsets. Choice 0 gives an interval of -1.0,
// no alarm reads as 0, and an offset that matches no choice or an absolute-date alarm reads as -1.
TEST(TaskTables, RemindersBothWaysAndTexts) {
    for (qint32 choice = 1; choice <= 10; ++choice)
        EXPECT_EQ(ReminderForEventAlarm(EKAlarm::alarmWithRelativeOffset(TimeIntervalForReminder(choice))),
                  choice);
    EXPECT_EQ(TimeIntervalForReminder(0), -1.0);
    EXPECT_EQ(TimeIntervalForReminder(8), -18000);
    EXPECT_EQ(ReminderForEventAlarm(std::nullopt), 0);
    // -18000.7 seconds is truncated to -18000, which is choice 8's offset, so it still maps to 8.
    EXPECT_EQ(ReminderForEventAlarm(EKAlarm::alarmWithRelativeOffset(-18000.7)), 8); // truncated
    EXPECT_EQ(ReminderForEventAlarm(EKAlarm::alarmWithRelativeOffset(-2700)), -1);
    EXPECT_EQ(ReminderForEventAlarm(EKAlarm::alarmWithAbsoluteDate(QDateTime::currentDateTimeUtc())), -1);

    // Offsets of whole minutes, hours or days get text, and others read Unknown. For example,
    // -3570 s is 59.5 minutes and 3541 s is 59 minutes 1 second. 3e9 s is a whole number of
    // minutes, yet it must still read Unknown.
    const std::pair<double, const char*> texts[] = {
        {-2700, "45 Minutes Before"}, {-3570, "Unknown"},     {-3600, "1 Hour Before"}, {-86399, "Unknown"},
        {-172800, "2 Days Before"},   {-59, "Unknown"},       {60, "1 Minute After"},   {3541, "Unknown"},
        {82800, "23 Hours After"},    {86400, "1 Day After"}, {3e9, "Unknown"},         {-3e9, "Unknown"}};
    for (const auto& [offset, text] : texts)
        EXPECT_EQ(CustomReminderStringForAlarm(EKAlarm::alarmWithRelativeOffset(offset)),
                  QString::fromLatin1(text))
            << offset;
    // An absolute-date alarm has no relative offset, but it must still yield some text.
    EXPECT_FALSE(
        CustomReminderStringForAlarm(EKAlarm::alarmWithAbsoluteDate(QDateTime::currentDateTime())).isEmpty());
}

// Moving a task keeps its event, completing a task deletes it, and removing a task from its card
// deletes it.
TEST_F(TaskTest, CompletingAndDeletingRemoveTheEventMovingKeepsIt) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    ASSERT_TRUE(task->HasEvent());
    EXPECT_EQ(store->records().size(), 1);
    EXPECT_EQ(card->GetEvents(), QList<TTask*>{task});

    // Moved under another row: the event stays.
    Ref<TTask> other = Ref<TTask>::adopt(TTask::Create(QStringLiteral("Other")));
    // other joins the same card first, so moving task under it keeps the task inside this card.
    card->GetRoot()->AddChild(other.get());
    other->AddChild(task); // the tree moves it straight to its new parent
    EXPECT_EQ(task->GetParent(), other.get());
    EXPECT_TRUE(task->HasEvent());
    EXPECT_EQ(store->records().size(), 1);

    // Completing deletes the stored event. Uncompleting at the next check does not make it again.
    task->SetCompleted(true);
    EXPECT_FALSE(task->HasEvent());
    EXPECT_TRUE(store->records().isEmpty());
    task->SetCompleted(false);
    EXPECT_FALSE(task->HasEvent());

    TTask* second = nullptr;
    Ref<TJobslate> another = cardWithTask(&second);
    // The card's tree held the only reference. Retaining first keeps second alive through
    // RemoveFromParent and the HasEvent check, and Release at the end balances it.
    second->Retain();
    second->RemoveFromParent();
    EXPECT_FALSE(second->HasEvent());
    EXPECT_TRUE(store->records().isEmpty());
    second->Release();
}

// A card copy gives each task a separate event with the same due date and alarm. Closing the
// original removes its events.
TEST_F(TaskTest, CopiesGetTheirOwnEventsAndCloseRemovesAll) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    // A -900 s alarm reads back as reminder choice 4 in the check on the copy.
    task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(-900)});
    ASSERT_TRUE(task->SaveEvent());
    // Copy's result is adopted so the Ref owns the copied card.
    Ref<TJobslate> copy = Ref<TJobslate>::adopt(static_cast<TJobslate*>(card->Copy()));
    auto* copied = static_cast<TTask*>(copy->GetRoot()->GetChild(0));
    ASSERT_TRUE(copied->HasEvent());
    EXPECT_NE(copied->GetEvent(), task->GetEvent());
    EXPECT_EQ(copied->GetDueDate(), task->GetDueDate());
    EXPECT_EQ(ReminderForEventAlarm(copied->GetFirstAlarm()), 4);
    const QVariantMap saved = encode(copy.get()); // saving the copy stores its event
    EXPECT_EQ(store->records().size(), 2);
    // Once the copy is archived, its event has its own stored identifier, so the two identifiers
    // differ.
    EXPECT_NE(copied->GetEventIdenfitier(), task->GetEventIdenfitier());
    // The path root, children, system.objects, first row, eventIdentifier is where a row's stored
    // event identifier sits in a card archive.
    EXPECT_EQ(
        saved["root"].toMap()["children"].toMap()["system.objects"].toList()[0].toMap()["eventIdentifier"],
        copied->GetEventIdenfitier());

    // Completing the copy deletes only the copy's event. The original's event stays until its card
    // closes.
    copied->SetCompleted(true);
    EXPECT_TRUE(task->HasEvent()); // the original keeps its due date
    // Closing the card deletes its task's event, leaving the store empty, since the copy's event
    // was already deleted.
    card->PerformClose();
    EXPECT_FALSE(task->HasEvent());
    EXPECT_TRUE(store->records().isEmpty());
}

// An undone delete: the events closing removed come back once, as they were; a second reopen adds none.
TEST_F(TaskTest, ReopeningAClosedCardMakesItsEventsAgainOnce) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    // A task with no due date should get no event on reopen.
    TTask* plain = TTask::Create(QStringLiteral("No date"));
    card->GetRoot()->AddChild(plain);
    plain->Release();
    task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(-900)});
    ASSERT_TRUE(task->SaveEvent());
    const QDateTime due = task->GetDueDate();

    // Close deletes the one stored event. Reopen must make it again with the same due date and the
    // -900 s alarm, which reads as choice 4.
    card->PerformClose();
    ASSERT_TRUE(store->records().isEmpty());
    card->PerformReopen();
    ASSERT_TRUE(task->HasEvent());
    EXPECT_FALSE(plain->HasEvent());
    EXPECT_EQ(task->GetDueDate(), due);
    EXPECT_EQ(ReminderForEventAlarm(task->GetFirstAlarm()), 4);
    EXPECT_EQ(store->records().size(), 1);
    // A second reopen must not add a duplicate record.
    card->PerformReopen();
    EXPECT_EQ(store->records().size(), 1);
}

// An identifier the store does not know survives load and save, is listed once however often it is
// loaded, and is logged once per decode.
TEST_F(TaskTest, MissingEventsAreKeptListedOnceAndWrittenBack) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    QVariantMap archive = encode(card.get());
    QVariantMap root = archive["root"].toMap();
    QVariantMap children = root["children"].toMap();
    QVariantList rows = children["system.objects"].toList();
    QVariantMap row = rows[0].toMap();
    // Replaces the row's identifier with one the fake store has no record for.
    row["eventIdentifier"] = QStringLiteral("from-another-mac@example.org");
    rows[0] = row;
    children["system.objects"] = rows;
    root["children"] = children;
    archive["root"] = root;

    // The archive is decoded twice. This checks that MissingEvents holds no duplicate while the
    // log line appears twice.
    for (int i = 0; i < 2; ++i) {
        Ref<TJobslate> loaded = decode<TJobslate>(archive);
        auto* missing = static_cast<TTask*>(loaded->GetRoot()->GetChild(0));
        EXPECT_FALSE(missing->HasEvent());
        EXPECT_EQ(missing->GetEventIdenfitier(), "from-another-mac@example.org");
        // Reading the identifier must not make an event as a side effect.
        EXPECT_FALSE(missing->HasEvent()) << "asking for the identifier makes no event";
        // Marks the card edited so the save below writes the row again; the unknown identifier
        // must still be written back.
        missing->SetText(QStringLiteral("Edited"));
        const QVariantMap saved = encode(loaded.get());
        EXPECT_EQ(saved["root"]
                      .toMap()["children"]
                      .toMap()["system.objects"]
                      .toList()[0]
                      .toMap()["eventIdentifier"],
                  "from-another-mac@example.org");
    }
    EXPECT_EQ(TTask::MissingEvents(), QStringList{"from-another-mac@example.org"});
    EXPECT_EQ(capture.count("The event from-another-mac@example.org can not be decoded."), 2);
}

// The card came before its calendar event (synced later): the task finds the event at the store's
// change notice, shows it without writing the card, and makes no second event.
TEST_F(TaskTest, AnEventArrivingAfterItsCardIsFoundAtTheStoresNotice) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    const QVariantMap archive = encode(card.get());
    // The record is copied before it is erased so it can be put back after loading, as if it
    // arrived late.
    const QList<EKEventRecord> records = store->records();
    ASSERT_EQ(records.size(), 1);
    store->eraseRecord(task->GetEvent()->eventIdentifier());
    // Drops the original card so only the loaded card's task can claim the event.
    card = {};

    Ref<TJobslate> loaded = decode<TJobslate>(archive);
    auto* late = static_cast<TTask*>(loaded->GetRoot()->GetChild(0));
    ASSERT_FALSE(late->HasEvent());
    EXPECT_EQ(TTask::MissingEvents().size(), 1);
    // Clears the modified flags so IsModified afterwards shows that the store's notice did not
    // mark the card changed.
    loaded->ClearModifiedForAll();
    int changed = 0;
    NotificationCenter::defaultCenter().addObserver(this, kTaskChangedNotification, nullptr,
                                                    [&](const Notification&) { ++changed; });
    store->putRecord(records[0]);
    // The write count is taken after putRecord, so only writes caused by the notice would change
    // it.
    const int writes = store->writeCount();
    NotificationCenter::defaultCenter().post(EKEventStoreChangedNotification, store.get());
    // The observer's lambda captures the local counter by reference. It is removed before the
    // checks so no later post touches that counter after the test ends.
    NotificationCenter::defaultCenter().removeObserver(this);

    EXPECT_TRUE(late->HasEvent());
    EXPECT_EQ(late->GetDueDate(), clock.scheduler.now().addDays(2));
    EXPECT_TRUE(TTask::MissingEvents().isEmpty());
    // Exactly one task-changed notice: finding the event counts as one change.
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(loaded->IsModified());
    EXPECT_EQ(store->records().size(), 1);
    EXPECT_EQ(store->writeCount(), writes);
}

TEST_F(TaskTest, StoreChangesReachTasksUnlessTheStoreIsHalfRead) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    int changed = 0;
    NotificationCenter::defaultCenter().addObserver(this, kTaskChangedNotification, nullptr,
                                                    [&](const Notification&) { ++changed; });
    const QString identifier = task->GetEvent()->eventIdentifier();
    store->eraseRecord(identifier);
    // While the store reports itself incomplete, a notice must not drop the task's event, even
    // though its record is gone.
    store->setComplete(false);
    NotificationCenter::defaultCenter().post(EKEventStoreChangedNotification, store.get());
    EXPECT_TRUE(task->HasEvent()) << "a store read in part drops nothing";
    store->setComplete(true);
    NotificationCenter::defaultCenter().post(EKEventStoreChangedNotification, store.get());
    // Once the store is complete, the same notice drops the event. The counter shows only this
    // second notice changed the task.
    EXPECT_FALSE(task->HasEvent());
    EXPECT_EQ(changed, 1);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(TaskTest, FailedSavesKeepTheDueDate) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    const QDateTime later = task->GetDueDate().addDays(5);
    task->SetDueDate(later);
    // With the store failing, SaveEvent returns false, but the new due date stays in memory and
    // the error is logged once.
    store->setFailure(QStringLiteral("disk full"));
    EXPECT_FALSE(task->SaveEvent());
    EXPECT_EQ(task->GetDueDate(), later);
    EXPECT_EQ(capture.count("error saving event: disk full"), 1);
    store->setFailure(QString());
    EXPECT_TRUE(task->SaveEvent());
}

TEST_F(TaskTest, OnlyStoredEventsAreNamedInTheFile) {
    // Lists each row's eventIdentifier in order. A row with no identifier gives an empty string,
    // because value() of a missing key converts to an empty QString.
    const auto named = [](const QVariantMap& card) {
        const QVariantList rows = card["root"].toMap()["children"].toMap()["system.objects"].toList();
        QStringList identifiers;
        for (const QVariant& row : rows) identifiers << row.toMap().value("eventIdentifier").toString();
        return identifiers;
    };
    Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
    Ref<TTask> untouched = Ref<TTask>::adopt(TTask::Create(QStringLiteral("Event asked for, never saved")));
    Ref<TTask> failed = Ref<TTask>::adopt(TTask::Create(QStringLiteral("Save failed")));
    card->GetRoot()->AddChild(untouched.get());
    card->GetRoot()->AddChild(failed.get());
    // GetEvent makes an event in memory only, which is never saved, so the archive must not name
    // it.
    ASSERT_TRUE(untouched->GetEvent());
    failed->SetDueDate(clock.scheduler.now().addDays(1));
    store->setFailure(QStringLiteral("disk full"));
    const QVariantMap saved = encode(card.get());
    // Both rows are empty: untouched was never saved, and failed's save fails because of the store
    // failure.
    EXPECT_EQ(named(saved), (QStringList{QString(), QString()}));
    EXPECT_EQ(failed->GetDueDate(), clock.scheduler.now().addDays(1)); // still in memory
    // Empty identifiers must not be treated as missing events when the archive is decoded.
    decode<TJobslate>(saved);
    EXPECT_TRUE(TTask::MissingEvents().isEmpty());

    // A kept identifier stays until an event of this store is saved in its place.
    QVariantMap kept = saved;
    QVariantMap root = kept["root"].toMap(), children = root["children"].toMap();
    QVariantList rows = children["system.objects"].toList();
    QVariantMap row = rows[0].toMap();
    row["eventIdentifier"] = QStringLiteral("from-another-mac@example.org");
    rows[0] = row;
    children["system.objects"] = rows;
    root["children"] = children;
    kept["root"] = root;
    // The first row now names an unknown identifier, and the store is still failing.
    Ref<TJobslate> loaded = decode<TJobslate>(kept);
    auto* task = static_cast<TTask*>(loaded->GetRoot()->GetChild(0));
    task->SetDueDate(clock.scheduler.now().addDays(3));
    // With saving still failing, encoding writes back the loaded identifier rather than an empty
    // one.
    EXPECT_EQ(named(encode(loaded.get()))[0], "from-another-mac@example.org");
    store->setFailure(QString());
    ASSERT_TRUE(task->SaveEvent());
    // After a successful save, the row names the new event's external identifier in place of the
    // kept one.
    EXPECT_EQ(named(encode(loaded.get()))[0], task->GetEvent()->calendarItemExternalIdentifier());
}

TEST_F(TaskTest, TitlesDueDaysAndKinds) {
    TTask* task = nullptr;
    Ref<TJobslate> card = cardWithTask(&task);
    task->SetText(QString(200, QLatin1Char('x')));
    ASSERT_TRUE(task->SaveEvent());
    // A 200-character text gives an event title capped at 127 characters. GetTitle keeps 100
    // characters and adds three dots.
    EXPECT_EQ(task->GetEvent()->title().size(), 127);
    EXPECT_EQ(task->GetTitle(), QString(100, QLatin1Char('x')) + "...");
    EXPECT_FALSE(task->IsOverdue());
    // Days until due count the parts of a day: hours ahead or behind make a fraction.
    const struct {
        qint64 seconds;
        double days;
    } dues[] = {{2 * 86400, 2.0}, {2 * 86400 + 43200, 2.5}, {6 * 3600, 0.25}, {-6 * 3600, -0.25}};
    // For example, 2*86400+43200 = 216000 s, divided by 86400, is 2.5 days. -6*3600 = -21600 s
    // gives -0.25, so past due dates go negative.
    for (const auto& due : dues) {
        task->SetDueDate(clock.scheduler.now().addSecs(due.seconds));
        EXPECT_NEAR(task->GetDaysUntilDue(), due.days, 0.001) << due.seconds;
    }
    // One day before now is overdue, and the card's overdue list holds just this task.
    task->SetDueDate(clock.scheduler.now().addDays(-1));
    EXPECT_TRUE(task->IsOverdue());
    EXPECT_EQ(card->GetOverdueTasks(), QList<TTask*>{task});

    Ref<TTask> plain = Ref<TTask>::adopt(TTask::Create(QStringLiteral("No date")));
    // A task without a due date counts 0 days and is never overdue.
    EXPECT_EQ(plain->GetDaysUntilDue(), 0);
    EXPECT_FALSE(plain->IsOverdue());
    plain->SetCompleted(true);
    // A completed task's exported text starts with the square-root sign and a space.
    EXPECT_EQ(plain->ExportText()->plainText(), QString::fromUtf8("\u221A No date"));

    EXPECT_EQ(card->GetDefaultItem(), kItemKindPreference);
    EXPECT_FALSE(card->IsRowNumberingAvailable());
    // Setting the kind the card already has must not mark it modified. A different kind must, so
    // the next save writes it.
    card->SetModified(false);
    card->SetDefaultItem(kItemKindPreference);
    EXPECT_FALSE(card->IsModified());
    card->SetDefaultItem(kItemKindList);
    EXPECT_TRUE(card->IsModified()) << "the card's next save writes the kind";
    EXPECT_TRUE(card->IsRowNumberingAvailable());
    // With the card's kind set to follow the preference, the kind is resolved from the defaults
    // key.
    defaults.setIntegerForKey(kItemKindTask, kPreferenceKeyDefaultNewItemKind);
    card->SetDefaultItem(kItemKindPreference);
    EXPECT_EQ(card->ResolvedItemKind(), kItemKindTask);

    // A new task's event goes to the preferred calendar.
    store->addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    // A task created after the preferred calendar is set puts its event in that calendar once it
    // has a due date.
    defaults.setObjectForKey(QStringLiteral("work"), kPreferenceKeyDefaultCardCalendar);
    Ref<TTask> next = Ref<TTask>::adopt(TTask::Create(QStringLiteral("Next")));
    next->SetDueDate(clock.scheduler.now());
    EXPECT_EQ(next->GetEvent()->calendar()->calendarIdentifier(), "work");
}

TEST_F(TaskTest, OverdueOnceTheDueTimeHasPassedOrADayLongEventsDayHasEnded) {
    // 17:00 on a day in UTC.
    const QDateTime now(QDate(2026, 3, 10), QTime(17, 0), Qt::UTC);
    // The shared clock is pinned at 17:00 UTC so today and yesterday are fixed for every case.
    ManualClock wall(now, QTimeZone::utc());
    Clock::setShared(&wall);
    struct Case {
        const char* name;
        QDateTime due;
        bool allDay, overdue;
    };
    // A timed due date is overdue only when it is strictly before now, so "now" is not overdue. An
    // all-day date is overdue only after its whole day has passed, so today's is not overdue at
    // 17:00.
    const Case cases[] = {
        {"09:00 today", QDateTime(now.date(), QTime(9, 0), Qt::UTC), false, true},
        {"a minute ago", now.addSecs(-60), false, true},
        {"now", now, false, false},
        {"in a minute", now.addSecs(60), false, false},
        {"yesterday", now.addDays(-1), false, true},
        {"all of today", QDateTime(now.date(), QTime(0, 0), Qt::UTC), true, false},
        {"all of yesterday", QDateTime(now.date().addDays(-1), QTime(0, 0), Qt::UTC), true, true},
        {"no date", {}, false, false},
    };
    for (const Case& c : cases) {
        Ref<TTask> task = Ref<TTask>::adopt(TTask::Create(QStringLiteral("Due")));
        if (c.due.isValid()) {
            task->SetDueDate(c.due);
            // All-day is set on the event after the due date, and only when there is a date, so
            // the "no date" case never gets an event.
            task->GetEvent()->setAllDay(c.allDay);
        }
        EXPECT_EQ(task->IsOverdue(), c.overdue) << c.name;
    }
    // EXPECT_EQ does not leave the test early, so this reset of the shared clock always runs.
    Clock::setShared(nullptr);
}

TEST_F(TaskTest, DueDatesReachTheCalendarFolderAndComeBack) {
    // A folder-backed store under the test's temporary directory, so written calendar files are
    // removed with the directory.
    auto vdir = VdirEventStore::create(dir.filePath("calendars"));
    SetEventStore(vdir);
    Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
    TTask* task = TTask::Create(QStringLiteral("Dentist"));
    card->GetRoot()->AddChild(task);
    task->Release();
    task->SetDueDate(QDateTime(QDate(2026, 2, 3), QTime(14, 0), Qt::UTC));
    task->GetEvent()->setAlarms({EKAlarm::alarmWithRelativeOffset(TimeIntervalForReminder(6))});
    ASSERT_TRUE(task->SaveEvent());

    // The event is written as exactly one .ics file in the store's default calendar folder.
    const QStringList files = QDir(vdir->rootPath() + "/default").entryList({"*.ics"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = vdir->rootPath() + "/default/" + files.first();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // 14:00 UTC is written in UTC basic form, and reminder choice 6 becomes an alarm triggered one
    // hour before.
    for (const char* line : {"SUMMARY:Dentist", "DTSTART:20260203T140000Z", "BEGIN:VALARM", "TRIGGER:-PT1H"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();

    // Another program moves the appointment.
    text.replace("DTSTART:20260203T140000Z", "DTSTART:20260204T090000Z");
    // DTEND is replaced with the same text as DTSTART. If the file's DTEND differs, this replace
    // changes nothing and only the start moves.
    text.replace("DTEND:20260203T140000Z", "DTEND:20260204T090000Z");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // The check comes after a rescan and one step of the manual scheduler, so the changed file
    // reaches the task once the scheduler runs.
    vdir->rescan();
    clock.scheduler.advance(1);
    EXPECT_EQ(task->GetDueDate(), QDateTime(QDate(2026, 2, 4), QTime(9, 0), Qt::UTC));
    // Puts the fake store back before the folder store goes out of scope at the end of the test.
    SetEventStore(store);
}

} // namespace
