/*
 * A small form edits one task: its event (due date, calendar, reminder, repeat), whether it is
 * important, and its notes. The constructor builds the widgets and calls awakeFromNib to fill them
 * from the task before any change signal is connected, and m_filling makes the handlers skip
 * changes made by the code itself. Each event handler writes to the task's event and saves it, but
 * does nothing when the task has no event or the event cannot be edited. Two helper objects watch
 * the date picker: one puts the selection on the clicked part, and one keeps an accessible
 * description of the current part. The destructor notifies the task so its row can update.
 */
#include "TaskInfoPopover.h"

#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/Task.h"
#include "model/ui/ModelWidgets.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/calendar/EKEventStore.h"
#include "utilities/Clock.h"
#include "utilities/DateUtilities.h"
#include "utilities/widgets/ControlUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <utility>

namespace {

// Titles indexed by reminder tag. The constructor adds tags 0 through 10 in this order, each item
// carrying its tag as data.
const char* const kReminderTitles[] = {
    "None",
    "At time of event",
    "5 minutes before",
    "10 minutes before",
    "15 minutes before",
    "30 minutes before",
    "1 hour before",
    "2 hours before",
    "5 hours before",
    "1 day before",
    "2 days before",
};
// Indexed by repeat tag, from kRepeatNone through kRepeatYearly; the titles are translated where
// they are used.
const char* const kRepeatTitles[] = {"None", "Every Day", "Every Week", "Every Month", "Every Year"};

// The pop-up's row that carries the tag; -1 without one.
int rowOfTag(const QComboBox* button, int tag) {
    // Matches the item data, not the row position.
    return button->findData(tag);
}

void setRowShown(QComboBox* button, int row, bool shown, bool enabled) {
    // Acts only when the view is a QListView and the model a QStandardItemModel, as QComboBox uses
    // by default. A disabled row shows but cannot be chosen.
    if (auto* list = qobject_cast<QListView*>(button->view())) list->setRowHidden(row, !shown);
    if (auto* model = qobject_cast<QStandardItemModel*>(button->model()))
        if (QStandardItem* item = model->item(row)) item->setEnabled(enabled);
}

// Selects the part of the date (the day, the hour, ...) at the character position, or the nearest.
void selectDateSectionAt(QDateTimeEdit* field, int position) {
    // The date text is edited in a QLineEdit inside the QDateTimeEdit.
    auto* line = field->findChild<QLineEdit*>();
    if (!line) return;
    QDateTimeEdit::Section nearest = QDateTimeEdit::NoSection;
    int distance = INT_MAX;
    // Selects each part in turn and reads its span from the line edit's selection. The distance is
    // 0 inside a span. Example: a click at 7 is 2 away from a part spanning 3 to 5 and 0 from one
    // spanning 6 to 8, so the second part wins.
    for (int i = 0; i < field->sectionCount(); ++i) {
        const QDateTimeEdit::Section section = field->sectionAt(i);
        field->setSelectedSection(section);
        const int start = line->selectionStart();
        const int end = start + int(line->selectedText().size());
        const int away = position < start ? start - position : position > end ? position - end : 0;
        if (away < distance) {
            distance = away;
            nearest = section;
        }
    }
    field->setCurrentSection(nearest);
    field->setSelectedSection(nearest);
}

// A click on a part of the date selects that part, also where the popover's window taking the keys
// with that click put the field's selection elsewhere.
class DateSectionClick : public QObject {
public:
    explicit DateSectionClick(QDateTimeEdit* field) : QObject(field), m_field(field) {
        // The filter object is a child of the field, so it is deleted with it.
        if (auto* line = field->findChild<QLineEdit*>()) line->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Always returns false, so the line edit still handles every event as usual.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const int position = static_cast<QLineEdit*>(watched)->cursorPositionAt(mouse->position().toPoint());
        // Queued so it runs after the click has been fully handled, replacing whatever selection
        // that left. Because the field is the context, the call is dropped if the field is deleted
        // first.
        QTimer::singleShot(0, m_field, [field = m_field, position] { selectDateSectionAt(field, position); });
        return false;
    }

private:
    QDateTimeEdit* m_field;
};

// The part of the date the caret is in (the day, the month, ...) and its value as the field's
// description, which a screen reader says when it changes: at each step from part to part and each
// change of a part's value. Told once the field has settled (a click tries every part first).
class DatePartDescription : public QObject {
public:
    explicit DatePartDescription(QDateTimeEdit* field) : QObject(field), m_field(field) {
        const auto settle = [this] {
            // The many signals from one change lead to a single queued describe: std::exchange
            // returns the old flag, so only the first call queues it.
            if (std::exchange(m_pending, true)) return;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                describe();
            });
        };
        if (auto* line = field->findChild<QLineEdit*>()) {
            connect(line, &QLineEdit::cursorPositionChanged, this, settle);
            connect(line, &QLineEdit::selectionChanged, this, settle);
        }
        connect(field, &QDateTimeEdit::dateTimeChanged, this, settle);
        // Gives the field a description from the start, before any change.
        describe();
    }

private:
    static QString partName(QDateTimeEdit::Section section) {
        static const std::pair<QDateTimeEdit::Section, const char*> kParts[] = {
            {QDateTimeEdit::DaySection, "day"},       {QDateTimeEdit::MonthSection, "month"},
            {QDateTimeEdit::YearSection, "year"},     {QDateTimeEdit::HourSection, "hour"},
            {QDateTimeEdit::MinuteSection, "minute"}, {QDateTimeEdit::SecondSection, "second"},
            {QDateTimeEdit::AmPmSection, "AM or PM"}};
        for (const auto& [each, name] : kParts)
            if (each == section) return TTaskInfoViewController::tr(name);
        return {};
    }

    void describe() {
        const QDateTimeEdit::Section section = m_field->currentSection();
        const QString part = partName(section);
        // Example: the minute part showing 30 gives "minute 30"; a part with no name gives an
        // empty description.
        const QString said = part.isEmpty() ? QString() : part + u' ' + m_field->sectionText(section);
        // Only a changed text is set, so signals that repeat the same part and value leave the
        // description untouched.
        if (m_field->accessibleDescription() != said) m_field->setAccessibleDescription(said);
    }

    QDateTimeEdit* m_field;
    bool m_pending = false;
};

} // namespace

QString TTaskInfoViewController::dueDateFormat(const QLocale& locale) {
    // Due dates are set to the minute: the locale's short date and time without the seconds.
    return locale.dateFormat(QLocale::ShortFormat) + u' ' + DateUtilities::shortTimeFormat(locale);
}

QString TTaskInfoViewController::reminderTitle(const EKAlarm& alarm) {
    // Tags above kReminderNone that fall inside the table get the table's title; any other alarm
    // is described by CustomReminderStringForAlarm.
    const qint32 choice = ReminderForEventAlarm(alarm);
    if (choice > kReminderNone && choice < qint32(std::size(kReminderTitles)))
        return tr(kReminderTitles[choice]);
    return CustomReminderStringForAlarm(alarm);
}

TTaskInfoViewController::TTaskInfoViewController(TTask* task, QWidget* parent)
    : QWidget(parent), m_task(Ref<TTask>::retain(task)) {
    m_eventButton = new QCheckBox(tr("&Due Date"), this);
    m_eventBox = new QGroupBox(this);
    m_dueDatePicker = new QDateTimeEdit(m_eventBox);
    m_dueDatePicker->setCalendarPopup(true);
    m_dueDatePicker->setDisplayFormat(dueDateFormat(QLocale()));
    EventUtilities::acceptDigitsOfAnyScript(m_dueDatePicker);
    // Both helpers are children of the picker and are deleted with it.
    new DateSectionClick(m_dueDatePicker);
    new DatePartDescription(m_dueDatePicker);
    m_calendarButton = new QComboBox(m_eventBox);
    m_remindButton = new QComboBox(m_eventBox);
    for (int tag = 0; tag <= 10; ++tag) m_remindButton->addItem(tr(kReminderTitles[tag]), tag);
    // The custom row comes last with an empty title; awakeFromNib gives it a text and shows it
    // only for an alarm that matches no choice.
    m_remindButton->addItem(QString(), int(kReminderCustom));
    m_repeatButton = new QComboBox(m_eventBox);
    // Each item carries its tag as data, so the handlers read tags rather than row numbers.
    for (int tag = kRepeatNone; tag <= kRepeatYearly; ++tag)
        m_repeatButton->addItem(tr(kRepeatTitles[tag]), tag);
    m_importantButton = new QCheckBox(tr("&Important"), this);
    m_notesTextView = new QPlainTextEdit(this);
    m_notesTextView->setPlaceholderText(tr("Notes"));
    // Named as their labels read: a combo box is otherwise read by its value.
    m_notesTextView->setAccessibleName(tr("Notes"));
    m_dueDatePicker->setAccessibleName(tr("Date"));
    m_calendarButton->setAccessibleName(tr("Calendar"));
    m_remindButton->setAccessibleName(tr("Reminder"));
    m_repeatButton->setAccessibleName(tr("Repeat"));
    // A compact pop-up beside the row: a few lines of notes, choices no wider than they need.
    m_notesTextView->setFixedHeight(m_notesTextView->fontMetrics().lineSpacing() * 5 + 12);
    for (QComboBox* box : {m_calendarButton, m_remindButton, m_repeatButton}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Each pop-up is at least 14 characters wide, whatever its current value.
        box->setMinimumContentsLength(14);
    }

    // Alt and the underlined letter reach each control at once.
    auto* form = new QFormLayout(m_eventBox);
    form->addRow(tr("D&ate:"), m_dueDatePicker);
    form->addRow(tr("&Calendar:"), m_calendarButton);
    form->addRow(tr("&Reminder:"), m_remindButton);
    form->addRow(tr("Re&peat:"), m_repeatButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_eventButton);
    layout->addWidget(m_eventBox);
    layout->addWidget(m_importantButton);
    layout->addWidget(m_notesTextView);

    // Runs before the connections below are made, so filling the widgets here writes nothing to
    // the task.
    awakeFromNib();

    connect(m_eventButton, &QCheckBox::toggled, this, [this] { eventChanged(); });
    connect(m_dueDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_filling) dueDateChanged();
    });
    connect(m_calendarButton, &QComboBox::activated, this, [this] { calendarChanged(); });
    connect(m_remindButton, &QComboBox::activated, this, [this] { remindChanged(); });
    connect(m_repeatButton, &QComboBox::activated, this, [this] { repeatChanged(); });
    connect(m_importantButton, &QCheckBox::toggled, this, [this] { importantChanged(); });
    connect(m_notesTextView, &QPlainTextEdit::textChanged, this, [this] { notesChanged(); });
}

TTaskInfoViewController::~TTaskInfoViewController() {
    // The row renews its badges.
    if (m_task) m_task->NotifyChanged();
}

bool TTaskInfoViewController::isEventEditable() const {
    // A missing event or a completed task counts as editable here; otherwise the event is editable
    // only when it has no attendees.
    if (!m_task->HasEvent() || m_task->IsCompleted()) return true;
    return !m_task->GetEvent()->hasAttendees();
}

void TTaskInfoViewController::selectCalendar(const QString& identifier) {
    const int row = m_calendarButton->findData(identifier);
    // An identifier that is not in the list leaves the current selection as it is.
    if (row >= 0) m_calendarButton->setCurrentIndex(row);
}

void TTaskInfoViewController::awakeFromNib() {
    // Every handler that checks m_filling ignores the changes made while it is set.
    m_filling = true;
    TTask* task = m_task.get();
    // A completed task's checkbox is not set here; further down it is unchecked and disabled.
    if (!task->IsCompleted()) m_eventButton->setChecked(task->HasEvent());

    // Writable calendars, the preselected one first.
    const QString preselected = DefaultCardCalendarIdentifier();
    const QList<QAction*> calendars = ModelWidgets::AvailableCalendarsForEvent();
    for (QAction* action : calendars) {
        // The preselected calendar goes in at row 0 and every other one is appended, so it comes
        // first.
        const int at = action->data().toString() == preselected ? 0 : m_calendarButton->count();
        m_calendarButton->insertItem(at, action->icon(), action->text(), action->data());
    }
    // The actions are deleted once their icon, text and data have been copied.
    qDeleteAll(calendars);
    // The preselected calendar is chosen first; an existing event's own calendar replaces it
    // below.
    selectCalendar(preselected);

    if (task->HasEvent()) {
        std::shared_ptr<EKEvent> event = task->GetEvent();
        if (std::shared_ptr<EKCalendar> calendar = event->calendar())
            selectCalendar(calendar->calendarIdentifier());
        m_dueDatePicker->setDateTime(task->GetDueDate());
        if (event->hasRecurrenceRules())
            m_repeatButton->setCurrentIndex(
                rowOfTag(m_repeatButton, int(event->recurrenceRules().first().frequency()) + 1));
        const int custom = rowOfTag(m_remindButton, kReminderCustom);
        // The custom row is hidden and disabled by default. It is shown only for an alarm that
        // matches no choice, and even then stays disabled, so it cannot be picked.
        setRowShown(m_remindButton, custom, false, false);
        const std::optional<EKAlarm> alarm = task->GetFirstAlarm();
        const qint32 choice = ReminderForEventAlarm(alarm);
        if (alarm && choice == kReminderCustom) {
            m_remindButton->setItemText(custom, CustomReminderStringForAlarm(*alarm));
            setRowShown(m_remindButton, custom, true, false);
            m_remindButton->setCurrentIndex(custom);
        } else {
            // No alarm selects the None row.
            m_remindButton->setCurrentIndex(rowOfTag(m_remindButton, alarm ? choice : kReminderNone));
        }
    } else {
        setRowShown(m_remindButton, rowOfTag(m_remindButton, kReminderCustom), false, false);
        // A task without an event starts the picker at the current time.
        m_dueDatePicker->setDateTime(Clock::shared().now());
    }

    // A completed task or an event with attendees locks the whole event section.
    if (task->IsCompleted() || !isEventEditable()) {
        m_eventButton->setChecked(false);
        m_eventButton->setEnabled(false);
        m_eventBox->setEnabled(false);
    }
    m_filling = false;
    // Runs once with the filled state, as a toggle of the checkbox would. It sets whether the
    // event box is enabled and writes the checkbox's state to the task.
    eventChanged();

    m_filling = true;
    m_importantButton->setChecked(task->IsImportant());
    // Empty notes leave the box empty, so its placeholder shows.
    if (!task->GetNotes().isEmpty()) m_notesTextView->setPlainText(task->GetNotes());
    m_filling = false;
}

void TTaskInfoViewController::eventChanged() {
    if (m_filling) return;
    const bool checked = m_eventButton->isChecked();
    // The event box is enabled only while the checkbox is both checked and enabled.
    m_eventBox->setEnabled(checked && m_eventButton->isEnabled());
    if (!isEventEditable()) return;
    TTask* task = m_task.get();
    if (checked) {
        if (!task->HasEvent()) {
            // Stops if no event or store is returned. The new event gets the calendar chosen in
            // the pop-up, or the store's default when that one cannot be found.
            std::shared_ptr<EKEvent> event = task->GetEvent();
            std::shared_ptr<EKEventStore> store = EventStore();
            if (!event || !store) return;
            std::shared_ptr<EKCalendar> calendar =
                store->calendarWithIdentifier(m_calendarButton->currentData().toString());
            event->setCalendar(calendar ? calendar : store->defaultCalendarForNewEvents());
        }
        // A task without a valid due date starts one hour from now. m_filling keeps the picker's
        // signal from writing that date back right away.
        if (!task->GetDueDate().isValid()) {
            m_filling = true;
            m_dueDatePicker->setDateTime(Clock::shared().now().addSecs(3600));
            m_filling = false;
        }
        // Sets the due date and saves the event.
        dueDateChanged();
    } else {
        // Unchecking resets the picker to the current time without a write and removes the event.
        m_filling = true;
        m_dueDatePicker->setDateTime(Clock::shared().now());
        m_filling = false;
        task->RemoveEvent();
    }
}

void TTaskInfoViewController::dueDateChanged() {
    if (!m_task->HasEvent() || !isEventEditable()) return;
    // To the minute the picker shows: no hidden seconds reach the event or its notification.
    QDateTime due = m_dueDatePicker->dateTime();
    // Example: 10:30:45.500 becomes 10:30:00.000.
    due.setTime(QTime(due.time().hour(), due.time().minute()));
    m_task->SetDueDate(due);
    m_task->SaveEvent();
}

bool TTaskInfoViewController::calendarChanged() {
    // Returns true when there is nothing to do and false only when the chosen calendar cannot be
    // found.
    if (!m_task->HasEvent() || !isEventEditable()) return true;
    std::shared_ptr<EKEventStore> store = EventStore();
    std::shared_ptr<EKCalendar> calendar =
        store ? store->calendarWithIdentifier(m_calendarButton->currentData().toString()) : nullptr;
    if (!calendar) {
        // Gone since the pop-up was filled: the event keeps its calendar.
        Alert alert;
        alert.messageText = QStringLiteral("Failed to find calendar");
        alert.informativeText = tr("The calendar is no longer available. The event stays in its calendar.");
        AlertPresenter::shared().runModal(alert, window());
        return false;
    }
    m_task->GetEvent()->setCalendar(calendar);
    m_task->SaveEvent();
    return true;
}

void TTaskInfoViewController::remindChanged() {
    if (!m_task->HasEvent() || !isEventEditable()) return;
    const int choice = m_remindButton->currentData().toInt();
    // The extra item only shows an alarm that is no choice; it keeps that alarm.
    if (choice == kReminderCustom) return;
    std::shared_ptr<EKEvent> event = m_task->GetEvent();
    // A result of -1 clears the alarms; any other value is the offset in seconds of one relative
    // alarm.
    const double seconds = TimeIntervalForReminder(choice);
    if (seconds != -1.0) {
        event->setAlarms({EKAlarm::alarmWithRelativeOffset(seconds)});
        Diagnostics::line(QStringLiteral("alarm: %1 s").arg(seconds));
    } else {
        event->setAlarms({});
    }
    m_task->SaveEvent();
}

void TTaskInfoViewController::repeatChanged() {
    if (!m_task->HasEvent() || !isEventEditable()) return;
    // Tags outside kRepeatNone through kRepeatYearly change nothing and save nothing.
    const int tag = m_repeatButton->currentData().toInt();
    std::shared_ptr<EKEvent> event = m_task->GetEvent();
    if (tag == kRepeatNone)
        event->setRecurrenceRules({});
    else if (tag >= kRepeatDaily && tag <= kRepeatYearly)
        event->setRecurrenceRules({EKRecurrenceRule(EKRecurrenceFrequency(tag - 1), 1)});
    else
        return;
    m_task->SaveEvent();
}

void TTaskInfoViewController::importantChanged() {
    // m_filling keeps the task's own value, set while filling, from being written back.
    if (!m_filling) m_task->SetImportant(m_importantButton->isChecked());
}

void TTaskInfoViewController::notesChanged() {
    // textChanged also fires for setPlainText, which is why m_filling is checked here.
    if (!m_filling) m_task->SetNotes(m_notesTextView->toPlainText());
}
