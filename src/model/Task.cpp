/*
 * Tasks are list rows that can carry a calendar event from the platform event store, which holds
 * their due date, reminder and repetition. A task finds its event by an external identifier read
 * from the archive, makes a new one on demand in GetEvent, and saves it to the store when the row
 * is encoded. Identifiers that match no event are kept in a process-wide list, with the title of
 * the task that named each, and the task watches the store's change notifications in case the
 * event turns up later. HoldEvent and DropEvent switch that watch and mark the row unwritten, so
 * the identifier it is written with stays current. TJobslate is a list card that stores a default
 * item kind; on close it removes every task's event and remembers the event data, and on reopen it
 * restores it.
 */
#include "Task.h"

#include "Globals.h"
#include "Preferences.h"
#include "TaskTitles.h"
#include "foundation/Archiver.h"
#include "foundation/NSObjectWrapper.h"
#include "foundation/NotificationCenter.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/EKEventStore.h"
#include "utilities/Clock.h"
#include "utilities/DateUtilities.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QFontDatabase>
#include <QLocale>
#include <cmath>

namespace {

// Archive keys; only the event identifier, completed and important flags are added to the key set,
// though notes are also written.
const QString kEventIdentifier = QStringLiteral("eventIdentifier");
const QString kNotes = QStringLiteral("notes");
const QString kCompleted = QStringLiteral("completed");
const QString kImportant = QStringLiteral("important");
const QString kDefaultItem = QStringLiteral("defaultItem");

// Seconds before the due date of reminder choices 1 to 10.
constexpr double kReminderOffsets[] = {0, -300, -600, -900, -1800, -3600, -7200, -18000, -86400, -172800};

// Identifiers of missing events, each once, and the text of the task that named each.
struct MissingList {
    QStringList identifiers;
    QStringList titles;
};

// A function-local static, so the one list is shared by every task in the process.
MissingList& missingEvents() {
    static MissingList missing;
    return missing;
}

// The two lists stay index-aligned: a duplicate identifier adds nothing, so the first task's title
// is the one kept.
void addMissing(const QString& identifier, const QString& title) {
    if (missingEvents().identifiers.contains(identifier)) return;
    missingEvents().identifiers.append(identifier);
    missingEvents().titles.append(title);
}

// Removes the identifier and its title at the same index to keep the lists aligned.
void removeMissing(const QString& identifier) {
    const qsizetype index = missingEvents().identifiers.indexOf(identifier);
    if (index < 0) return;
    missingEvents().identifiers.removeAt(index);
    missingEvents().titles.removeAt(index);
}

} // namespace

double TimeIntervalForReminder(qint32 choice) {
    // kReminderNone is checked first and gives -1; any other choice outside 1 to 10 gives 0, the
    // same offset as choice 1.
    if (choice == kReminderNone) return -1.0;
    if (choice >= 1 && choice <= 10) return kReminderOffsets[choice - 1];
    return 0.0;
}

qint32 ReminderForEventAlarm(const std::optional<EKAlarm>& alarm) {
    if (!alarm) return kReminderNone;
    // An alarm at a fixed date has no offset to match, so it counts as custom.
    if (alarm->hasAbsoluteDate()) return kReminderCustom;
    // The offset is truncated before the exact comparison, so -3600.4 matches -3600, the entry at
    // index 5, and gives choice 6.
    const double offset = std::trunc(alarm->relativeOffset());
    for (int i = 0; i < 10; ++i)
        if (kReminderOffsets[i] == offset) return i + 1;
    return kReminderCustom;
}

QString RepeatStringForEvent(const EKEvent* event) {
    if (!event || !event->hasRecurrenceRules()) return {};
    // Only the first recurrence rule's frequency is shown; any frequency not listed falls through
    // to an empty string.
    switch (event->recurrenceRules().first().frequency()) {
    case EKRecurrenceFrequencyDaily:
        return QStringLiteral("Repeats Daily");
    case EKRecurrenceFrequencyWeekly:
        return QStringLiteral("Repeats Weekly");
    case EKRecurrenceFrequencyMonthly:
        return QStringLiteral("Repeats Monthly");
    case EKRecurrenceFrequencyYearly:
        return QStringLiteral("Repeats Yearly");
    }
    return {};
}

QString CustomReminderStringForAlarm(const EKAlarm& alarm) {
    if (alarm.hasAbsoluteDate())
        return DateUtilities::dateString(alarm.absoluteDate(), DateUtilities::kShortStyle,
                                         DateUtilities::kShortStyle, false);
    const double raw = std::trunc(alarm.relativeOffset());
    // NaN, infinity and offsets beyond the 32-bit range are reported as unknown before the integer
    // conversion.
    if (!std::isfinite(raw) || raw < -2147483647.0 || raw > 2147483647.0) return QStringLiteral("Unknown");
    const qint64 o = static_cast<qint64>(raw);
    // "1 Hour Before", "2 Hours Before": the unit in the singular for one.
    const auto text = [](const char* unit, qint64 value, const char* side) {
        // Fills value, unit, plural suffix and side; for example, value 2, unit Hour and side
        // Before give "2 Hours Before".
        return QStringLiteral("%1 %2%3 %4")
            .arg(value)
            .arg(QLatin1String(unit), value == 1 ? QString() : QStringLiteral("s"), QLatin1String(side));
    };
    // Integer division truncates, so -90000 gives 1 Day Before and -5400 gives 1 Hour Before.
    if (o <= -86400) return text("Day", -o / 86400, "Before");
    if (o <= -82801) return QStringLiteral("Unknown");
    if (o <= -3600) return text("Hour", -o / 3600, "Before");
    if (o <= -3541) return QStringLiteral("Unknown");
    if (o <= -60) return text("Minute", -o / 60, "Before");
    // Offsets from -59 to 59 seconds, including zero, have no wording and read as unknown.
    if (o <= 59) return QStringLiteral("Unknown");
    if (o <= 3540) return text("Minute", o / 60, "After");
    if (o <= 3599) return QStringLiteral("Unknown");
    if (o <= 82800) return text("Hour", o / 3600, "After");
    if (o <= 86399) return QStringLiteral("Unknown");
    return text("Day", o / 86400, "After");
}

// TTask

void TTask::Initialize() {
    TListItem::Initialize();
    // Null notes become an empty string, so later reads of the notes never see null.
    if (TCardItem::GetNotes().isNull()) TCardItem::SetNotes(QStringLiteral(""));
}

void TTask::Deallocate() {
    // Every observer registration is dropped before the event is released, so no store
    // notification reaches this object after it is gone.
    TNotificationCenter::DefaultCenter()->RemoveEveryObserver(this);
    m_event.reset();
    TListItem::Deallocate();
}

void TTask::CopyInstanceVariables(TObject* source) {
    TListItem::CopyInstanceVariables(source);
    // The source must be a TTask; the cast is unchecked.
    const auto* task = static_cast<const TTask*>(source);
    m_completed = task->m_completed;
    m_important = task->m_important;
    // A copy gets an event of its own with the same due date, reminder and repetition, stored when it
    // is first saved; two rows never share one event.
    if (task->m_event) {
        if (std::shared_ptr<EKEventStore> store = EventStore()) {
            // The new event is not in the store yet; EventWaitsToBeSaved lets EncodeData save it
            // on first write.
            std::shared_ptr<EKEvent> event = store->newEvent();
            const EKEventData& data = task->m_event->data();
            event->setTitle(data.title);
            event->setNotes(data.notes);
            event->setStartDate(data.startDate);
            event->setEndDate(data.endDate);
            event->setAllDay(data.allDay);
            event->setAlarms(data.alarms);
            event->setRecurrenceRules(data.recurrenceRules);
            event->setCalendar(task->m_event->calendar());
            HoldEvent(event);
        }
    }
}

void TTask::AddArchiveKeys(QSet<QString>& keys) const {
    TListItem::AddArchiveKeys(keys);
    // The notes key is not added here, though EncodeData writes it.
    keys.unite({kEventIdentifier, kCompleted, kImportant});
}

void TTask::EncodeData(TArchiver* archiver) {
    // A copy's event is made in the store when the copy is first saved.
    if (EventWaitsToBeSaved()) SaveEvent();
    TListItem::EncodeData(archiver);
    // Only an event the store holds is named: one never saved would read as missing next time.
    const QString identifier =
        m_event && !m_event->isNew() ? m_event->calendarItemExternalIdentifier() : m_eventIdentifier;
    // An empty identifier removes the key, so decoding finds no identifier rather than an empty
    // one.
    if (identifier.isEmpty())
        archiver->Remove(kEventIdentifier);
    else
        archiver->SetValue(kEventIdentifier, identifier);
    // Null notes are written as an empty string.
    archiver->SetValue(kNotes, GetNotes().isNull() ? QStringLiteral("") : GetNotes());
    archiver->SetBooleanValue(kCompleted, m_completed);
    archiver->SetBooleanValue(kImportant, m_important);
}

void TTask::DecodeData(TArchiver* archiver) {
    TListItem::DecodeData(archiver);
    m_completed = archiver->GetBooleanValue(kCompleted);
    m_important = archiver->GetBooleanValue(kImportant);
    // Cleared first, so a row without the key never keeps the identifier from an earlier decode.
    m_eventIdentifier.clear();
    if (!archiver->ContainsKey(kEventIdentifier)) return;
    const QString identifier = archiver->GetStringValue(kEventIdentifier);
    if (identifier.isEmpty()) return;
    // Kept and written back: the event may live in another machine's calendar, or come back.
    m_eventIdentifier = identifier;
    if (FindNamedEvent()) return;
    // The identifier stays in m_eventIdentifier, so EncodeData writes it back unchanged while no
    // event is held.
    Diagnostics::line(QStringLiteral("The event ") + identifier + QStringLiteral(" can not be decoded."));
    addMissing(identifier, GetTitle());
    // It may arrive later (a calendar synced after the card): looked for at the store's changes.
    TNotificationCenter::DefaultCenter()->ObserveNotification(this, EKEventStoreChangedNotification,
                                                              &TTask::HandleEventStoreChanged);
}

// Looks up the kept identifier; an empty identifier or no store counts as not found.
bool TTask::FindNamedEvent() {
    std::shared_ptr<EKEventStore> store = EventStore();
    const QList<std::shared_ptr<EKEvent>> items =
        store && !m_eventIdentifier.isEmpty() ? store->calendarItemsWithExternalIdentifier(m_eventIdentifier)
                                              : QList<std::shared_ptr<EKEvent>>();
    if (items.isEmpty()) return false;
    removeMissing(m_eventIdentifier);
    // The store may return several items for one external identifier; the last one is held.
    // HoldEvent then clears the kept identifier if that event is already stored.
    HoldEvent(items.last());
    return true;
}

void TTask::HandleParentChanged(TTreeNode* oldParent) {
    TListItem::HandleParentChanged(oldParent);
    // Taken out of its outline for good (a move never passes through having no parent).
    if (!GetParent()) RemoveEvent();
}

std::optional<AttributedString> TTask::ExportText() const {
    // A completed task is exported with a check mark and a space before its text.
    if (!m_completed) return GetText();
    AttributedString text(QStringLiteral("\u221A "));
    text.append(GetText());
    return text;
}

QFont TTask::GetDefaultFont() const {
    // The font set in the preferences, otherwise the system's general font.
    return UserDefaultsUtilities::fontForKey(NSPrefs(), kPreferenceKeyTaskFont)
        .value_or(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void TTask::Show() const {
    Diagnostics::line(GetTitle() + QStringLiteral(" (") + GetEventIdenfitier() + QStringLiteral(")"));
}

void TTask::SetCompleted(bool completed) {
    m_completed = completed;
    // Completing a task deletes its event, due date and reminder included; clearing the flag does
    // not bring them back.
    if (completed) RemoveEvent();
    NotifyChanged();
}

void TTask::SetImportant(bool important) {
    m_important = important;
    NotifyChanged();
}

void TTask::SetNotes(const QString& notes) {
    TCardItem::SetNotes(notes);
    NotifyChanged();
}

TaskState TTask::GetState() const {
    // The event part is a copy of the event's data, or empty when no event is held.
    TaskState state{m_completed, m_important, TCardItem::GetNotes(), std::nullopt};
    if (m_event) state.event = m_event->data();
    return state;
}

void TTask::SetState(const TaskState& state) {
    m_important = state.important;
    TCardItem::SetNotes(state.notes);
    // Completed is taken as given without removing the event, unlike SetCompleted.
    m_completed = state.completed;
    if (!state.event)
        RemoveEvent();
    else if (!m_event || m_event->data() != *state.event)
        RestoreEvent(*state.event);
    NotifyChanged();
}

void TTask::RestoreEvent(const EKEventData& data) {
    // Finds or creates the event, so restoring onto a row without one makes a new event; with no
    // store nothing happens.
    std::shared_ptr<EKEvent> event = GetEvent();
    if (!event) return;
    event->setTitle(data.title);
    event->setNotes(data.notes);
    event->setLocation(data.location);
    event->setURL(data.url);
    event->setStartDate(data.startDate);
    event->setEndDate(data.endDate);
    event->setAllDay(data.allDay);
    event->setAlarms(data.alarms);
    event->setRecurrenceRules(data.recurrenceRules);
    // The calendar changes only when its identifier still resolves in this store; otherwise the
    // event keeps its current calendar.
    if (std::shared_ptr<EKEventStore> store = EventStore())
        if (std::shared_ptr<EKCalendar> calendar = store->calendarWithIdentifier(data.calendarIdentifier))
            event->setCalendar(calendar);
    // SaveEvent replaces the restored title with one made from the row text whenever that text can
    // be read.
    SaveEvent();
}

void TTask::HoldEvent(const std::shared_ptr<EKEvent>& event) {
    // Removed before re-adding, so holding an event again never registers the observer twice.
    TNotificationCenter::DefaultCenter()->RemoveObserver(this, EKEventStoreChangedNotification);
    m_event = event;
    // A kept identifier is written back until an event of this machine's store stands in for it.
    if (m_event && !m_event->isNew()) m_eventIdentifier.clear();
    if (m_event)
        TNotificationCenter::DefaultCenter()->ObserveNotification(this, EKEventStoreChangedNotification,
                                                                  &TTask::HandleEventStoreChanged);
    // The identifier the row is written with may be another now.
    MarkUnwritten();
}

void TTask::DropEvent() {
    TNotificationCenter::DefaultCenter()->RemoveObserver(this, EKEventStoreChangedNotification);
    m_event.reset();
    m_eventIdentifier.clear();
    MarkUnwritten();
}

std::shared_ptr<EKEvent> TTask::GetEvent() {
    // Order of preference: the held event, then the one the kept identifier names, then a new
    // event.
    if (m_event || FindNamedEvent()) return m_event;
    std::shared_ptr<EKEventStore> store = EventStore();
    if (!store) return nullptr;
    std::shared_ptr<EKEvent> event = store->newEvent();
    // A new task's event goes to the preferred calendar, else the store's default one.
    std::shared_ptr<EKCalendar> calendar = store->calendarWithIdentifier(DefaultCardCalendarIdentifier());
    // The preferred calendar comes from DefaultCardCalendarIdentifier; if it resolves to nothing,
    // the store's default calendar for new events is used.
    event->setCalendar(calendar ? calendar : store->defaultCalendarForNewEvents());
    HoldEvent(event);
    return m_event;
}

QString TTask::GetEventIdenfitier() const {
    return m_event ? m_event->calendarItemExternalIdentifier() : m_eventIdentifier;
}

void TTask::SetDueDate(const QDateTime& date) {
    std::shared_ptr<EKEvent> event = GetEvent();
    if (!event) return;
    // Start and end are the same moment, so the event has no length.
    event->setStartDate(date);
    event->setEndDate(date);
    // Only marks the row modified; no task-changed notification is posted.
    SetModified(true);
}

QDateTime TTask::GetDueDate() const {
    return m_event ? m_event->startDate() : QDateTime();
}

double TTask::GetDaysUntilDue() const {
    const QDateTime due = GetDueDate();
    constexpr double kMsecsPerDay = 86400.0 * 1000.0;
    // Milliseconds divided by 86,400,000: a due date 36 hours ahead gives 1.5 and past dates give
    // negative values. No due date gives 0, the same as due now.
    return due.isValid() ? static_cast<double>(Clock::shared().now().msecsTo(due)) / kMsecsPerDay : 0.0;
}

bool TTask::IsOverdue() const {
    const QDateTime due = GetDueDate();
    if (!due.isValid()) return false;
    // A day-long event is due until its day ends; any other at its time.
    return m_event->isAllDay() ? DateUtilities::daysFromToday(due) < 0 : due < Clock::shared().now();
}

bool TTask::IsRepeating() const {
    return m_event && m_event->hasRecurrenceRules();
}

std::optional<EKAlarm> TTask::GetFirstAlarm() const {
    if (!m_event || !m_event->hasAlarms()) return std::nullopt;
    // Returns the last alarm in the event's list.
    return m_event->alarms().last();
}

QString TTask::GetTitle() const {
    return TaskTitles::rowTitle(GetPlainText());
}

bool TTask::SaveEvent() {
    std::shared_ptr<EKEventStore> store = EventStore();
    if (!m_event || !store) return false;
    // A row whose text can't be read leaves the event's title as it is.
    if (const std::optional<AttributedString> text = ReadText())
        m_event->setTitle(TaskTitles::eventTitle(text->plainText()));
    QString error;
    // Saved for this and future occurrences, with the change committed at once.
    if (!store->saveEvent(m_event, EKSpanFutureEvents, true, &error)) {
        // The due date, reminder and repetition stay in memory for the next try.
        Diagnostics::line(QStringLiteral("error saving event: ") + error);
        return false;
    }
    // Once saved, the event's own identifier is the one written, so the kept one is dropped.
    m_eventIdentifier.clear();
    // Saved for the first time, the event names the row by its own identifier.
    MarkUnwritten();
    return true;
}

void TTask::RemoveEvent() {
    if (!m_event) return;
    Diagnostics::line(QStringLiteral("remove event"));
    std::shared_ptr<EKEvent> event = m_event;
    // The task lets go of the event before the store removal, so it ends up without an event even
    // if that removal fails.
    DropEvent();
    std::shared_ptr<EKEventStore> store = EventStore();
    QString error;
    // A new event was never stored, so there is nothing to remove from the store.
    if (store && !event->isNew() && !store->removeEvent(event, EKSpanFutureEvents, true, &error))
        Diagnostics::line(error);
}

void TTask::NotifyChanged() {
    SetModified(true);
    // Listeners get the wrapped object of this task as the notification's object.
    TNotificationCenter::DefaultCenter()->PostNotification(kTaskChangedNotification, GetCocoaObject().get());
}

void TTask::HandleEventStoreChanged(TNotification*) {
    if (!m_event) {
        // The event the file names arrived: shown, and the file is not written for it.
        if (FindNamedEvent())
            TNotificationCenter::DefaultCenter()->PostNotification(kTaskChangedNotification,
                                                                   GetCocoaObject().get());
        return;
    }
    // A refresh that fails means the event could not be reloaded from the store.
    if (!m_event->refresh()) {
        // Gone from the store: let it go, but only when the store was read whole; a file being
        // replaced right now comes back with the next reading.
        std::shared_ptr<EKEventStore> store = EventStore();
        if (store && !store->isComplete()) return;
        DropEvent();
    }
    // Reached both when the held event was refreshed and when it was dropped, so the row is marked
    // modified either way.
    NotifyChanged();
}

QList<TTask*> TTask::GetAllEvents() const {
    QList<TTask*> tasks;
    // Descendants only: this task itself is left out even if it has an event.
    CollectTasks(this, false, tasks);
    tasks.removeIf([](TTask* task) { return !task->HasEvent(); });
    return tasks;
}

QList<TTask*> TTask::GetOverdueTasks() const {
    QList<TTask*> tasks;
    // Unlike GetAllEvents, this task itself is included.
    CollectTasks(this, true, tasks);
    tasks.removeIf([](TTask* task) { return !task->IsOverdue(); });
    return tasks;
}

QStringList TTask::MissingEvents() {
    return missingEvents().identifiers;
}
QStringList TTask::MissingEventTitles() {
    return missingEvents().titles;
}
void TTask::ClearMissingEvents() {
    // Empties both lists together.
    missingEvents() = {};
}

void CollectTasks(const TTreeNode* node, bool includeSelf, QList<TTask*>& tasks) {
    if (!node) return;
    // includeSelf applies only to the starting node; every child is tested, depth first, and each
    // matching child comes before its own children.
    if (includeSelf && node->IsMember(TTask::StaticClass()))
        tasks.append(const_cast<TTask*>(static_cast<const TTask*>(node)));
    for (qint64 i = 0; i < node->ChildCount(); ++i) CollectTasks(node->GetChild(i), true, tasks);
}

// TJobslate

void TJobslate::Initialize() {
    TListCard::Initialize();
    // Zero counts as unset and becomes the follow-the-preference value.
    if (m_defaultItem == 0) m_defaultItem = kItemKindPreference;
}

void TJobslate::CopyInstanceVariables(TObject* source) {
    TListCard::CopyInstanceVariables(source);
    m_defaultItem = static_cast<const TJobslate*>(source)->m_defaultItem;
}

void TJobslate::AddArchiveKeys(QSet<QString>& keys) const {
    TListCard::AddArchiveKeys(keys);
    keys.insert(kDefaultItem);
}

void TJobslate::EncodeData(TArchiver* archiver) {
    TListCard::EncodeData(archiver);
    archiver->SetIntegerValue(kDefaultItem, m_defaultItem);
}

void TJobslate::DecodeData(TArchiver* archiver) {
    TListCard::DecodeData(archiver);
    m_defaultItem = archiver->GetIntegerValue(kDefaultItem);
}

void TJobslate::SetDefaultItem(qint32 kind) {
    // Setting the same kind again leaves the card unmodified.
    if (kind == m_defaultItem) return;
    m_defaultItem = kind;
    SetModified(true);
}

qint32 TJobslate::ResolvedItemKind() const {
    return m_defaultItem == kItemKindPreference
               ? static_cast<qint32>(NSPrefs().integerForKey(kPreferenceKeyDefaultNewItemKind))
               : m_defaultItem;
}

QList<TTask*> TJobslate::GetEvents() const {
    QList<TTask*> tasks;
    CollectTasks(GetRoot(), false, tasks);
    tasks.removeIf([](TTask* task) { return !task->HasEvent(); });
    return tasks;
}

QList<TTask*> TJobslate::GetOverdueTasks() const {
    QList<TTask*> tasks;
    CollectTasks(GetRoot(), true, tasks);
    tasks.removeIf([](TTask* task) { return !task->IsOverdue(); });
    return tasks;
}

void TJobslate::PerformClose() {
    TListCard::PerformClose();
    QList<TTask*> tasks;
    CollectTasks(GetRoot(), true, tasks);
    // Keyed by task pointer, so only tasks still in the outline at reopen can match.
    m_closedEvents.clear();
    for (TTask* task : tasks) {
        if (const std::optional<EKEventData> event = task->GetState().event)
            m_closedEvents.insert(task, *event);
        // Closing deletes each task's event from the store; its data lives only in m_closedEvents
        // until reopen.
        task->RemoveEvent();
    }
}

void TJobslate::PerformReopen() {
    TListCard::PerformReopen();
    QList<TTask*> tasks;
    CollectTasks(GetRoot(), true, tasks);
    // The map is emptied as it is read, so a second reopen restores nothing.
    const QHash<const TTask*, EKEventData> closed = std::exchange(m_closedEvents, {});
    for (TTask* task : tasks)
        if (const auto found = closed.constFind(task); found != closed.constEnd() && !task->HasEvent())
            task->RestoreEvent(*found);
}
