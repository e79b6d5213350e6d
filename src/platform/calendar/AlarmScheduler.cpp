/*
 * Turns the events' alarms into desktop notifications. setEvents stores the list and has
 * Scheduler::shared() run check() at once. check walks each alarm over the time since the last
 * handled instant, notifies what fell due, and books the next check at the earliest trigger ahead.
 * m_handledUntil holds that instant in memory and m_savedUntil holds it as the state file does;
 * the file is read lazily on the first check.
 */
#include "platform/calendar/AlarmScheduler.h"

#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtDebug>

namespace {
const QString kCheckKey = QStringLiteral("check");
const QString kHandledUntilKey = QStringLiteral("alarmsHandledUntil");

struct Due {
    QDateTime trigger;
    QDateTime occurrence;
};

// The latest trigger of the alarm in (from, to] and the first trigger after `to`.
void scanAlarm(const AlarmEvent& event, const EKAlarm& alarm, const QDateTime& from, const QDateTime& to,
               Due* latest, QDateTime* next) {
    // An absolute alarm fires once, for the event's first start; a relative one fires at each
    // occurrence's start plus its offset.
    if (alarm.hasAbsoluteDate()) {
        const QDateTime t = alarm.absoluteDate();
        if (t > from && t <= to)
            *latest = {t, event.startDate};
        else if (t > to)
            *next = t;
        return;
    }
    // The offset is in seconds, made milliseconds: -900.0 gives -900000, so an occurrence at 10:00
    // triggers at 9:45.
    const qint64 offsetMs = qRound64(alarm.relativeOffset() * 1000.0);
    event.occurrences([&](const QDateTime& start) {
        const QDateTime t = start.addMSecs(offsetMs);
        if (t <= from) return true;
        // Triggers rise with the starts, so each later one in the span overwrites latest, and the
        // first one past `to` ends the walk.
        if (t <= to) {
            *latest = {t, start};
            return true;
        }
        *next = t;
        return false;
    });
}

QString describe(const AlarmEvent& event, const QDateTime& occurrence) {
    QLocale locale;
    if (event.allDay) return locale.toString(occurrence.date(), QLocale::ShortFormat);
    return locale.toString(occurrence.toLocalTime(), QLocale::ShortFormat);
}
} // namespace

AlarmScheduler::AlarmScheduler(const QString& statePath, std::shared_ptr<DesktopNotifier> notifier)
    : m_statePath(statePath), m_notifier(std::move(notifier)) {}

AlarmScheduler::~AlarmScheduler() {
    // Queued checks capture this, so they are cancelled before it goes.
    Scheduler::shared().cancelAll(this);
}

void AlarmScheduler::setEvents(std::vector<AlarmEvent> events) {
    m_events = std::move(events);
    Scheduler::shared().performAfterDelay(this, kCheckKey, 0, [this]() { check(); });
}

void AlarmScheduler::loadState() {
    QFile file(m_statePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        m_savedUntil = QDateTime::fromString(state.value(kHandledUntilKey).toString(), Qt::ISODateWithMs);
    }
    // First start (or an unreadable state): nothing before now is owed.
    m_handledUntil = m_savedUntil.isValid() ? m_savedUntil : Scheduler::shared().now();
}

void AlarmScheduler::saveState() {
    QJsonObject state;
    state.insert(kHandledUntilKey, m_handledUntil.toUTC().toString(Qt::ISODateWithMs));
    QString error;
    if (AtomicFile::write(m_statePath, QJsonDocument(state).toJson(), &error)) {
        m_savedUntil = m_handledUntil;
        return;
    }
    // A failed write is reported once per scheduler; m_savedUntil keeps its old value, so the next
    // alarm that passes tries the write again.
    if (!m_reportedWriteFailure) Diagnostics::warning(error);
    m_reportedWriteFailure = true;
}

void AlarmScheduler::check() {
    if (!m_handledUntil.isValid()) loadState();
    const QDateTime now = Scheduler::shared().now();
    const QDateTime from = m_handledUntil;
    // Never before from, so a clock set back neither moves the handled time back nor repeats
    // alarms.
    const QDateTime to = std::max(now, from);
    // Alarms between the time saved and `from` were not shown here (their events came later): the file
    // moves past them too, or the next start would show them.
    const QDateTime scanFrom = m_savedUntil.isValid() ? std::min(m_savedUntil, from) : from;
    bool passed = false;
    QDateTime next;
    for (const AlarmEvent& event : m_events) {
        for (const EKAlarm& alarm : event.alarms) {
            Due due;
            QDateTime alarmNext;
            scanAlarm(event, alarm, scanFrom, to, &due, &alarmNext);
            passed = passed || due.trigger.isValid();
            // Triggers in (scanFrom, from] only mark passed, which moves the file on; only later
            // ones are shown. With the file at 9:00, memory at 10:00 and a new event with a 9:30
            // alarm, nothing is shown, but the file is written up to now.
            if (due.trigger.isValid() && due.trigger > from) {
                const QString title =
                    event.title.isEmpty() ? QCoreApplication::applicationName() : event.title;
                m_notifier->notify(title, describe(event, due.occurrence));
            }
            if (alarmNext.isValid() && (!next.isValid() || alarmNext < next)) next = alarmNext;
        }
    }
    m_handledUntil = to;
    // Time alone passing changes nothing the next start needs: the file stays as it is.
    if (passed || !m_savedUntil.isValid()) saveState();
    // With no trigger ahead, only a later setEvents books a check again.
    if (next.isValid()) Scheduler::shared().performAt(this, kCheckKey, next, [this]() { check(); });
}
