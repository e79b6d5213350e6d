/*
 * Keeps the card-window stacking order in memory. order() reads it from the settings on first use,
 * and bringToFront() changes it. Each change restarts a one-second single-shot timer parented to
 * the application, which calls save() when it fires and again at quit. reset() drops both the held
 * list and any pending write.
 */
#include "CardStacking.h"

#include "Preferences.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace CardStacking {
namespace {

// The cards longest in the back are forgotten beyond this many.
constexpr qsizetype kKept = 500;

// An empty optional means the settings have not been read yet, which is different from an empty
// order being held.
std::optional<QStringList>& held() {
    static std::optional<QStringList> order;
    return order;
}

// Owned by the application: made again for another one.
QPointer<QTimer>& saveTimerHeld() {
    static QPointer<QTimer> timer;
    return timer;
}

// Made on first use. The QPointer goes null once the application deletes the timer, so a later
// application gets a new one. Both connections are made with the timer as context, so they end
// with it.
QTimer& saveTimer() {
    QPointer<QTimer>& timer = saveTimerHeld();
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, timer, [] { save(); });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, timer, [] { save(); });
    }
    return *timer;
}

} // namespace

QStringList order() {
    if (!held())
        held() = UserDefaults::standardUserDefaults().stringArrayForKey(kPreferenceKeyCardStackingOrder);
    return *held();
}

void bringToFront(const QString& uuid) {
    QStringList stacked = order();
    // Nothing changes when the card is already in front, so no write is scheduled.
    if (uuid.isEmpty() || (!stacked.isEmpty() && stacked.last() == uuid)) return;
    stacked.removeAll(uuid);
    stacked.append(uuid);
    // With 501 entries, the first one is dropped: the card that has been in the back the longest.
    if (stacked.size() > kKept) stacked.remove(0, stacked.size() - kKept);
    held() = stacked;
    // Without an application there is no timer, and the order stays in memory until save() is
    // called.
    if (QCoreApplication::instance()) saveTimer().start();
}

void save() {
    if (!held()) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Comparing with the stored list first means an unchanged order is never written again.
    if (defaults.stringArrayForKey(kPreferenceKeyCardStackingOrder) != *held())
        defaults.setObjectForKey(*held(), kPreferenceKeyCardStackingOrder);
}

void reset() {
    held().reset();
    if (QTimer* timer = saveTimerHeld()) timer->stop();
}

} // namespace CardStacking
