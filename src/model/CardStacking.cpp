#include "CardStacking.h"

#include "Preferences.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTimer>
#include <optional>

namespace CardStacking {
namespace {

// The cards longest in the back are forgotten beyond this many.
constexpr qsizetype kKept = 500;

std::optional<QStringList>& held() {
    static std::optional<QStringList> order;
    return order;
}

QTimer& saveTimer() {
    static QTimer* timer = [] {
        auto* made = new QTimer(QCoreApplication::instance());
        made->setSingleShot(true);
        made->setInterval(1000);
        QObject::connect(made, &QTimer::timeout, made, [] { save(); });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, made, [] { save(); });
        return made;
    }();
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
    if (uuid.isEmpty() || (!stacked.isEmpty() && stacked.last() == uuid)) return;
    stacked.removeAll(uuid);
    stacked.append(uuid);
    if (stacked.size() > kKept) stacked.remove(0, stacked.size() - kKept);
    held() = stacked;
    if (QCoreApplication::instance()) saveTimer().start();
}

void save() {
    if (!held()) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.stringArrayForKey(kPreferenceKeyCardStackingOrder) != *held())
        defaults.setObjectForKey(*held(), kPreferenceKeyCardStackingOrder);
}

void reset() {
    held().reset();
}

} // namespace CardStacking
