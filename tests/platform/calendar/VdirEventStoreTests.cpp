/*
 * Tests a store that keeps each calendar as a subfolder of a temporary root and each event as an
 * iCalendar file inside it. Writes are checked by parsing the file with libical, and reads by
 * opening a second store on the same folder. The fixture gives each test a fresh folder and a
 * manual scheduler that runs deferred work only when advanced. The cases cover round trips,
 * refused saves that leave files untouched, other programs' files whose unknown content must
 * survive edits, moves between calendars, leftovers of interrupted saves, and change notices for
 * outside writes.
 */
#include "CalendarTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/Scheduler.h"
#include "platform/calendar/VdirEventStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <libical/ical.h>

namespace {

// Parses a whole file once and points at its first VEVENT. root is null when parsing fails and
// event is null when there is no VEVENT, so callers assert both before reading properties. event
// belongs to root's tree, so only root is freed.
struct IcalFile {
    // The QByteArray from readFile is a temporary that lives until the end of the full expression,
    // which covers the parse that reads its bytes.
    explicit IcalFile(const QString& path) : root(icalparser_parse_string(readFile(path).constData())) {
        if (root) event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    }
    ~IcalFile() {
        if (root) icalcomponent_free(root);
    }
    // Gives the value of the first property of that kind, or an empty array when it is absent. For
    // a DTSTART carrying a TZID, the value is the bare local time, such as 20260701T083000, and
    // the zone sits in the parameter.
    QByteArray property(icalproperty_kind kind) const {
        icalproperty* p = icalcomponent_get_first_property(event, kind);
        return p ? QByteArray(icalproperty_get_value_as_string(p)) : QByteArray();
    }
    // Reads one parameter of the first property of the given kind. It uses the parameter's string
    // value when libical holds one, else the parameter's full text, and gives an empty array when
    // the property or parameter is missing.
    QByteArray parameter(icalproperty_kind kind, icalparameter_kind param) const {
        icalproperty* p = icalcomponent_get_first_property(event, kind);
        icalparameter* a = p ? icalproperty_get_first_parameter(p, param) : nullptr;
        return a ? QByteArray(icalparameter_get_xvalue(a) ? icalparameter_get_xvalue(a)
                                                          : icalparameter_as_ical_string(a))
                 : QByteArray();
    }
    icalcomponent* root;
    icalcomponent* event = nullptr;
};

class VdirEventStoreTest : public ::testing::Test {
protected:
    QString root() const { return dir.path(); }
    // A one-off event on 1 March 2026, saved in the default calendar.
    static std::shared_ptr<EKEvent> saveNewEvent(EKEventStore& store, const QString& title) {
        auto event = store.newEvent();
        event->setTitle(title);
        event->setCalendar(store.defaultCalendarForNewEvents());
        event->setStartDate(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        event->setEndDate(event->startDate());
        EXPECT_TRUE(store.saveEvent(event, EKSpanFutureEvents, true));
        return event;
    }
    // Deferred work such as rescans runs only when a test calls clock.scheduler.advance, so notice
    // counts are checked at known points.
    ScopedManualScheduler clock;
    QTemporaryDir dir;
};

TEST_F(VdirEventStoreTest, WritesOneICalendarFilePerEvent) {
    auto store = VdirEventStore::create(root());
    auto calendar = store->defaultCalendarForNewEvents();
    ASSERT_TRUE(calendar);
    // Once the default calendar is asked for, its folder holds a displayname file with a trailing
    // newline and a colour file starting with '#'.
    EXPECT_EQ(readFile(root() + "/default/displayname"), "Jobslate\n");
    EXPECT_TRUE(readFile(root() + "/default/color").startsWith('#'));
    EXPECT_EQ(calendar->title(), "Jobslate");
    EXPECT_TRUE(calendar->allowsContentModifications());

    auto event = store->newEvent();
    event->setTitle("Dentist");
    event->setNotes("Bring the card");
    event->setCalendar(calendar);
    // A zoned local time should be written as a local DTSTART with a TZID parameter plus a
    // VTIMEZONE block, which is checked further down.
    event->setStartDate(QDateTime(QDate(2026, 7, 1), QTime(8, 30), berlin()));
    event->setEndDate(QDateTime(QDate(2026, 7, 1), QTime(9, 0), berlin()));
    // -900 seconds is 15 minutes before the start, so the trigger is expected as -PT15M.
    event->addAlarm(EKAlarm::alarmWithRelativeOffset(-900));
    event->addRecurrenceRule(EKRecurrenceRule(EKRecurrenceFrequencyWeekly, 2));
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true));

    // The file name is the event's external identifier plus .ics, and the UID inside the file is
    // the same string.
    const QString path = root() + "/default/" + event->calendarItemExternalIdentifier() + ".ics";
    IcalFile file(path);
    ASSERT_TRUE(file.root && file.event);
    EXPECT_EQ(icalcomponent_count_errors(file.root), 0);
    EXPECT_EQ(file.property(ICAL_UID_PROPERTY), event->calendarItemExternalIdentifier().toUtf8());
    EXPECT_EQ(file.property(ICAL_SUMMARY_PROPERTY), "Dentist");
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_description(file.event)), "Bring the card");
    EXPECT_EQ(file.property(ICAL_DTSTART_PROPERTY), "20260701T083000");
    EXPECT_EQ(file.parameter(ICAL_DTSTART_PROPERTY, ICAL_TZID_PARAMETER), "Europe/Berlin");
    EXPECT_EQ(file.property(ICAL_DTEND_PROPERTY), "20260701T090000");
    EXPECT_EQ(file.property(ICAL_RRULE_PROPERTY), "FREQ=WEEKLY;INTERVAL=2");
    EXPECT_TRUE(icalcomponent_get_first_component(file.root, ICAL_VTIMEZONE_COMPONENT));
    icalcomponent* alarm = icalcomponent_get_first_component(file.event, ICAL_VALARM_COMPONENT);
    ASSERT_TRUE(alarm);
    EXPECT_EQ(QByteArray(icalproperty_get_value_as_string(
                  icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))),
              "-PT15M");

    // Saving the same event again rewrites the same path rather than adding a file.
    event->setTitle("Dentist at nine");
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true));
    EXPECT_TRUE(readFile(path).contains("DESCRIPTION:Dentist at nine"))
        << "the alarm's text follows the title";

    // A second store on the same folder reads the same event back.
    auto reopened = VdirEventStore::create(root());
    auto found = reopened->eventWithIdentifier(event->eventIdentifier());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->startDate(), event->startDate());
    // The zone survives the round trip, so the time is not read back as UTC.
    EXPECT_EQ(found->startDate().timeZone().id(), "Europe/Berlin");
    EXPECT_EQ(found->alarms(), event->alarms());
    EXPECT_EQ(found->recurrenceRules(), event->recurrenceRules());
}

TEST_F(VdirEventStoreTest, AllDayEventsAndAbsoluteAlarmsRoundTrip) {
    auto store = VdirEventStore::create(root());
    auto event = store->newEvent();
    event->setCalendar(store->defaultCalendarForNewEvents());
    event->setAllDay(true);
    // All-day times are given as local midnight to 23:59:59, with an inclusive end on 5 May.
    event->setStartDate(QDateTime(QDate(2026, 5, 4), QTime(0, 0)));
    event->setEndDate(QDateTime(QDate(2026, 5, 5), QTime(23, 59, 59)));
    const QDateTime at(QDate(2026, 5, 3), QTime(18, 0), Qt::UTC);
    event->addAlarm(EKAlarm::alarmWithAbsoluteDate(at));
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true));

    IcalFile file(root() + "/default/" + event->calendarItemExternalIdentifier() + ".ics");
    EXPECT_EQ(file.property(ICAL_DTSTART_PROPERTY), "20260504");
    // The inclusive end on 5 May becomes 20260506 in the file, one day later, and reading back
    // turns it into 5 May again.
    EXPECT_EQ(file.property(ICAL_DTEND_PROPERTY), "20260506") << "the end date of the file is exclusive";
    auto found = VdirEventStore::create(root())->eventWithIdentifier(event->eventIdentifier());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isAllDay());
    EXPECT_EQ(found->startDate().date(), QDate(2026, 5, 4));
    EXPECT_EQ(found->endDate().date(), QDate(2026, 5, 5));
    ASSERT_EQ(found->alarms().size(), 1);
    EXPECT_EQ(found->alarms().first().absoluteDate(), at);
}

TEST_F(VdirEventStoreTest, AnEventThatCannotBeWrittenReadablyIsRefusedAndLeavesTheFile) {
    auto store = VdirEventStore::create(root());
    auto saved = saveNewEvent(*store, "Kept");
    const QString path = root() + "/default/" + saved->calendarItemExternalIdentifier() + ".ics";
    const QByteArray before = readFile(path);

    // The year 10000 has five digits, but the iCalendar date form holds only four, so any event or
    // alarm using it must be refused.
    const QDateTime farAway(QDate(10000, 1, 1), QTime(9, 0), Qt::UTC);
    struct Case {
        const char* what;
        bool existing;
        std::function<void(EKEvent&)> edit;
    };
    // The first case puts both times out of range on a new event. The second keeps valid times but
    // adds an out-of-range alarm. The third changes only the end of the saved event.
    const std::vector<Case> cases = {
        {"new, start", false,
         [&](EKEvent& e) {
             e.setStartDate(farAway);
             e.setEndDate(farAway);
         }},
        {"new, alarm", false, [&](EKEvent& e) { e.addAlarm(EKAlarm::alarmWithAbsoluteDate(farAway)); }},
        {"existing, end", true, [&](EKEvent& e) { e.setEndDate(farAway); }},
    };
    for (const Case& c : cases) {
        // The existing case takes a fresh object for the saved event, and each new case starts
        // from the saved event's valid times before its one bad edit.
        auto event = c.existing ? store->eventWithIdentifier(saved->eventIdentifier()) : store->newEvent();
        if (!c.existing) {
            event->setCalendar(store->defaultCalendarForNewEvents());
            event->setStartDate(saved->startDate());
            event->setEndDate(saved->startDate());
        }
        c.edit(*event);
        QString error;
        // Each refusal must give a non-empty error and leave exactly one .ics file, so no file is
        // made for a refused new event, and the saved file's bytes must be unchanged.
        EXPECT_FALSE(store->saveEvent(event, EKSpanFutureEvents, true, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(QDir(root() + "/default").entryList({"*.ics"}, QDir::Files).size(), 1) << c.what;
        EXPECT_EQ(readFile(path), before) << c.what;
    }
    // A fresh store still reads the original title, so nothing in memory or on disk took the
    // refused edits.
    EXPECT_EQ(VdirEventStore::create(root())->eventWithIdentifier(saved->eventIdentifier())->title(), "Kept");
}

TEST_F(VdirEventStoreTest, ReadsAnotherProgramsFilesAndKeepsWhatItDoesNotUse) {
    copyFixtureCalendar("work", root());
    WarningCapture warnings;
    auto store = VdirEventStore::create(root());
    // Asking for the default creates it if needed, so two calendars are listed: the default first,
    // then the fixture's Work.
    store->defaultCalendarForNewEvents();

    const auto calendars = store->calendarsForEntityType(EKEntityTypeEvent);
    ASSERT_EQ(calendars.size(), 2);
    EXPECT_EQ(calendars[0]->title(), "Jobslate");
    EXPECT_EQ(calendars[1]->title(), "Work");
    EXPECT_EQ(calendars[1]->color(), (ATSURGBAlphaColor{1.0f, 128 / 255.0f, 0.0f, 1.0f}));

    const auto found = store->calendarItemsWithExternalIdentifier("standup-2026@example.org");
    ASSERT_EQ(found.size(), 1);
    auto event = found.first();
    EXPECT_EQ(event->eventIdentifier(), "work/standup");
    EXPECT_EQ(event->title(), "Stand-up");
    EXPECT_EQ(event->location(), "Room 4");
    EXPECT_EQ(event->URL(), QUrl("https://example.org/standup"));
    EXPECT_TRUE(event->hasAttendees());
    EXPECT_EQ(event->startDate(), QDateTime(QDate(2026, 1, 5), QTime(9, 30), berlin()));
    ASSERT_EQ(event->alarms().size(), 1);
    // The trigger counts 20 minutes back from the end of an event 15 minutes long: 900 - 1200 =
    // -300 seconds from the start.
    EXPECT_EQ(event->alarms().first().relativeOffset(), -300)
        << "20 minutes before the end of a 15-minute event";
    ASSERT_EQ(event->recurrenceRules().size(), 1);
    EXPECT_EQ(event->recurrenceRules().first().frequency(), EKRecurrenceFrequencyWeekly);

    // The broken file is skipped with one line, and stays as it was, also after a rescan.
    const QByteArray broken = readFile(root() + "/work/broken.ics");
    // Opening the store warns once, naming the file that fails to parse, and a rescan of the
    // unchanged file adds no second warning.
    ASSERT_EQ(warnings.messages().size(), 1);
    EXPECT_TRUE(warnings.messages().first().contains("broken.ics"));
    store->rescan();
    EXPECT_EQ(warnings.messages().size(), 1);
    EXPECT_TRUE(store->calendarItemsWithExternalIdentifier("broken@example.org").isEmpty());

    // Changing the title keeps the days, exceptions, attendees and unknown properties.
    event->setTitle("Daily stand-up");
    QString error;
    // The save rewrites the foreign file. The expected text below shows the zone id, exception
    // dates, attendees, unknown X- properties and the end-related trigger kept as written.
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true, &error)) << error.toStdString();
    const QByteArray text = readFile(root() + "/work/standup.ics");
    for (const char* kept :
         {"SUMMARY:Daily stand-up", "FREQ=WEEKLY;BYDAY=MO,TH", "EXDATE;TZID=/example.org/2005/Europe/Berlin",
          "X-EXAMPLE-COLOUR:teal", "ATTENDEE;CN=Ann:mailto:ann@example.org", "RELATED=END:-PT20M"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.constData();

    // Removing an event whose file no longer reads leaves the file alone.
    auto other = store->eventWithIdentifier("work/standup");
    // The file is replaced with unparsable bytes after the event was read, so removal must fail
    // rather than delete or rewrite a file it cannot read.
    writeFile(root() + "/work/standup.ics", broken);
    EXPECT_FALSE(store->removeEvent(other, EKSpanFutureEvents, true, &error));
    EXPECT_EQ(readFile(root() + "/work/standup.ics"), broken);
    EXPECT_EQ(readFile(root() + "/work/broken.ics"), broken);
}

TEST_F(VdirEventStoreTest, EventFilesAreReadWhateverTheCaseOfTheirEnding) {
    copyFixtureCalendar("work", root());
    // Only the ending's case differs, so the file must still be found. The broken file gets
    // another ending, so it is not read and raises no warning.
    ASSERT_TRUE(QFile::rename(root() + "/work/standup.ics", root() + "/work/standup.ICS"));
    ASSERT_TRUE(QFile::rename(root() + "/work/broken.ics", root() + "/work/broken.ics.txt"));
    WarningCapture warnings;
    auto store = VdirEventStore::create(root());
    const auto found = store->calendarItemsWithExternalIdentifier("standup-2026@example.org");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->eventIdentifier(), "work/standup");
    EXPECT_TRUE(warnings.messages().isEmpty()) << "a file of another ending is not read";
}

TEST_F(VdirEventStoreTest, EveryCaseLoadsAndTakesAnEditThroughTheStore) {
    copyFixtureCalendar("cases", root());
    WarningCapture warnings;
    auto store = VdirEventStore::create(root());
    const QStringList files = QDir(root() + "/cases").entryList({"*.ics"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        // chopped(4) drops ".ics", giving identifiers such as cases/<name>.
        const QString id = "cases/" + file.chopped(4);
        auto event = store->eventWithIdentifier(id);
        ASSERT_TRUE(event) << id.toStdString();
        event->setTitle(event->title() + " (edited)");
        QString error;
        EXPECT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true, &error))
            << id.toStdString() << ": " << error.toStdString();
        // A fresh store reading the edited title shows each fixture file survives a rewrite
        // through the store.
        EXPECT_EQ(VdirEventStore::create(root())->eventWithIdentifier(id)->title(), event->title());
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}

TEST_F(VdirEventStoreTest, ChangingAlarmsKeepsWhatTheOtherAlarmsOfTheFileHold) {
    // Two alarms: an email alarm with an attendee and an X- property, and an audio alarm counted
    // from the end with repeats.
    writeFile(root() + "/shared/meeting.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
              "BEGIN:VEVENT\r\nUID:meeting-1\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Meeting\r\n"
              "DTSTART:20260301T100000Z\r\nDTEND:20260301T110000Z\r\n"
              "BEGIN:VALARM\r\nACTION:EMAIL\r\nSUMMARY:Mail\r\nDESCRIPTION:Soon\r\n"
              "ATTENDEE:mailto:ann@example.org\r\nX-TEST-ALARM:one\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n"
              "BEGIN:VALARM\r\nACTION:AUDIO\r\nREPEAT:2\r\nDURATION:PT5M\r\n"
              "TRIGGER;RELATED=END:-PT10M\r\nEND:VALARM\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
    auto store = VdirEventStore::create(root());
    const QString path = root() + "/shared/meeting.ics";
    auto event = store->eventWithIdentifier("shared/meeting");
    ASSERT_TRUE(event);
    ASSERT_EQ(event->alarms().size(), 2);
    // A copy of the email alarm is kept so it can be removed by value later.
    const EKAlarm mail = event->alarms()[0];

    // -60 seconds is written as -PT1M in a third VALARM, while the two existing alarms keep all
    // their lines.
    event->addAlarm(EKAlarm::alarmWithRelativeOffset(-60));
    QString error;
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true, &error)) << error.toStdString();
    QByteArray text = readFile(path);
    EXPECT_EQ(text.count("BEGIN:VALARM"), 3) << text.constData();
    for (const char* kept : {"ACTION:EMAIL", "ATTENDEE:mailto:ann@example.org", "X-TEST-ALARM:one",
                             "ACTION:AUDIO", "REPEAT:2", "TRIGGER:-PT1M"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.constData();

    // A longer event: the alarm counting from the end stays where it was, and keeps its repeats.
    const QList<EKAlarm> before = event->alarms();
    // Adds 1800 seconds, so the event ends at 11:30 instead of 11:00.
    event->setEndDate(event->endDate().addSecs(1800));
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true, &error)) << error.toStdString();
    EXPECT_EQ(event->alarms(), before);
    text = readFile(path);
    EXPECT_TRUE(text.contains("REPEAT:2")) << text.constData();
    EXPECT_TRUE(text.contains("ATTENDEE:mailto:ann@example.org")) << text.constData();

    // Removing the email alarm drops its whole VALARM, attendee included. The audio alarm and the
    // one-minute alarm remain.
    event->removeAlarm(mail);
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true, &error)) << error.toStdString();
    text = readFile(path);
    EXPECT_EQ(text.count("BEGIN:VALARM"), 2) << text.constData();
    EXPECT_FALSE(text.contains("ATTENDEE:mailto:ann@example.org")) << text.constData();
    EXPECT_TRUE(text.contains("REPEAT:2")) << text.constData();
    EXPECT_EQ(VdirEventStore::create(root())->eventWithIdentifier("shared/meeting")->alarms(),
              event->alarms());
}

TEST_F(VdirEventStoreTest, RemovingAnEventKeepsWhatElseItsFileHolds) {
    const QByteArray removed = "BEGIN:VEVENT\r\nUID:removed\r\nDTSTAMP:20260101T000000Z\r\n"
                               "DTSTART:20260301T100000Z\r\nSUMMARY:Removed\r\nEND:VEVENT\r\n";
    struct Case {
        const char* what;
        QByteArray other;
        const char* otherUid;
        bool otherIsEvent;
    };
    // In both cases the event to remove comes first in the file. The second component is either
    // another event, which must stay findable, or a task, which is kept in the file but is not an
    // event.
    const std::vector<Case> cases = {
        {"another event",
         "BEGIN:VEVENT\r\nUID:other\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260302T100000Z\r\n"
         "SUMMARY:Other\r\nEND:VEVENT\r\n",
         "UID:other", true},
        {"a task", "BEGIN:VTODO\r\nUID:task\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Task\r\nEND:VTODO\r\n",
         "UID:task", false},
    };
    for (const Case& c : cases) {
        const QString path = root() + "/shared/mixed.ics";
        writeFile(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + removed + c.other +
                            "END:VCALENDAR\r\n");
        // A new store each time, so the freshly written file is read. The identifier comes from
        // the file name, and its first event is the one titled Removed.
        auto store = VdirEventStore::create(root());
        auto event = store->eventWithIdentifier("shared/mixed");
        ASSERT_TRUE(event) << c.what;
        ASSERT_EQ(event->title(), "Removed") << c.what;
        QString error;
        ASSERT_TRUE(store->removeEvent(event, EKSpanFutureEvents, true, &error))
            << c.what << error.toStdString();
        const QByteArray text = readFile(path);
        EXPECT_FALSE(text.contains("UID:removed")) << c.what;
        EXPECT_TRUE(text.contains(c.otherUid)) << c.what << "\n" << text.constData();
        EXPECT_TRUE(store->calendarItemsWithExternalIdentifier("removed").isEmpty()) << c.what;
        EXPECT_EQ(store->calendarItemsWithExternalIdentifier("other").size(), c.otherIsEvent ? 1 : 0)
            << c.what;
        // Deleting the file lets the next case start from its own content.
        QFile::remove(path);
    }
}

TEST_F(VdirEventStoreTest, MovingAnEventToAnotherCalendarMovesItsFile) {
    copyFixtureCalendar("work", root());
    QFile::remove(root() + "/work/broken.ics");
    auto store = VdirEventStore::create(root());
    auto event = store->newEvent();
    event->setCalendar(store->defaultCalendarForNewEvents());
    event->setStartDate(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    event->setEndDate(event->startDate());
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true));
    // A second object for the same event, used to see whether it follows the move.
    auto copy = store->eventWithIdentifier(event->eventIdentifier());

    // The calendar identifier is its folder name.
    event->setCalendar(store->calendarWithIdentifier("work"));
    ASSERT_TRUE(store->saveEvent(event, EKSpanFutureEvents, true));
    const QString file = event->calendarItemExternalIdentifier() + ".ics";
    EXPECT_FALSE(QFile::exists(root() + "/default/" + file));
    EXPECT_TRUE(QFile::exists(root() + "/work/" + file));
    // The identifier changes with the folder: work/<uid> instead of default/<uid>.
    EXPECT_EQ(event->eventIdentifier(), "work/" + event->calendarItemExternalIdentifier());
    EXPECT_TRUE(copy->refresh()) << "another object of the moved event follows it";
    EXPECT_EQ(copy->calendar()->title(), "Work");
}

TEST_F(VdirEventStoreTest, LeftoversOfInterruptedSavesAreNoEventsAndAreRemoved) {
    auto store = VdirEventStore::create(root());
    auto event = saveNewEvent(*store, "Before");

    // A save killed before its rename leaves a full copy of the new version beside the event's file.
    const QString folder = root() + "/default";
    // A hook that returns false stops the save before its rename, which leaves the temporary copy
    // in place and fails the save.
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    event->setTitle("After");
    const bool saved = store->saveEvent(event, EKSpanFutureEvents, true);
    // The hook is static state, so it is cleared before anything else writes a file.
    AtomicFile::setBeforeRenameHook({});
    EXPECT_FALSE(saved);
    const auto leftovers = [&] {
        // Leftovers are matched by the jobslate-tmp part of their names. QDir::Hidden is needed
        // because names such as .ghost.ics.jobslate-tmp-Abc123 start with a dot.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("jobslate-tmp");
    };
    ASSERT_EQ(leftovers().size(), 1);
    // One of an event that has no file, and one of the alarm state.
    const QByteArray text = readFile(folder + u'/' + leftovers().first());
    const QByteArray uid = event->calendarItemExternalIdentifier().toUtf8();
    // The copy's UID is replaced so it would be an event of its own if leftovers were ever read as
    // events.
    writeFile(folder + "/.ghost.ics.jobslate-tmp-Abc123",
              QByteArray(text).replace("UID:" + uid, "UID:ghost"));
    writeFile(root() + "/..alarm-state.json.jobslate-tmp-Abc123", "{}");

    // Opening a store must keep the old saved version, read no event from a leftover, and delete
    // both kinds of leftover.
    auto reopened = VdirEventStore::create(root());
    EXPECT_EQ(reopened->eventWithIdentifier(event->eventIdentifier())->title(), "Before");
    EXPECT_TRUE(reopened->calendarItemsWithExternalIdentifier("ghost").isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFile::exists(root() + "/..alarm-state.json.jobslate-tmp-Abc123"));
}

TEST_F(VdirEventStoreTest, ChangesFromOutsidePostTheNotice) {
    auto store = VdirEventStore::create(root());
    auto event = saveNewEvent(*store, "Before");
    // Runs what the save scheduled before the counter exists, so the counter sees only later
    // changes.
    clock.scheduler.advance(1);
    ChangeCounter changes(store.get());

    // Our own write seen by the watcher is no change.
    const QString path = root() + "/default/" + event->calendarItemExternalIdentifier() + ".ics";
    QByteArray text = readFile(path);
    // Writing back the same bytes must not count as a change.
    writeFile(path, text);
    store->rescan();
    clock.scheduler.advance(1);
    EXPECT_EQ(changes.count, 0);

    text.replace("SUMMARY:Before", "SUMMARY:After");
    writeFile(path, text);
    writeFile(root() + "/default/second.ics", QByteArray(text).replace("UID:", "UID:2-"));
    // Waits up to five seconds for the file watcher to schedule the store's rescan, which the
    // advance below then runs. The edited file and the new file together give a single notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Scheduler::shared().isPending(store.get(), "rescan"); }, 5000));
    clock.scheduler.advance(1);
    EXPECT_EQ(changes.count, 1);
    ASSERT_TRUE(event->refresh());
    EXPECT_EQ(event->title(), "After");
    EXPECT_EQ(
        store->calendarItemsWithExternalIdentifier("2-" + event->calendarItemExternalIdentifier()).size(), 1);

    QFile::remove(path);
    store->rescan();
    // advance(0) runs work already due, so the rescan after the removal posts the second notice,
    // and the removed event no longer refreshes.
    clock.scheduler.advance(0);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(event->refresh());
}

} // namespace
