#include "NetworkReachability.h"

#include "platform/Diagnostics.h"
#include "platform/NetworkModule.h"
#include "platform/NotificationCenter.h"

#include <utility>

namespace NetworkReachability {

namespace {

// The system's network information, through the network module. Unknown reachability, or no module
// or backend at all, counts as reachable; a network that reaches only the local net or the site does
// not reach the internet.
class SystemReachabilitySource : public ReachabilitySource {
public:
    std::optional<quint32> flags() override {
        using NetworkModule::Reachability;
        switch (reachability().value_or(Reachability::Unknown)) {
        case Reachability::Unknown:
        case Reachability::Online:
            return kFlagReachable;
        case Reachability::Disconnected:
        case Reachability::Local:
        case Reachability::Site:
            return 0u;
        }
        return kFlagReachable;
    }
    void watch(std::function<void()> changed) override {
        if (const NetworkModule::Functions* module = NetworkModule::functions())
            module->watch(std::move(changed));
    }
    void unwatch() override {
        if (const NetworkModule::Functions* module = NetworkModule::functions()) module->unwatch();
    }

private:
    static std::optional<NetworkModule::Reachability> reachability() {
        const NetworkModule::Functions* module = NetworkModule::functions();
        std::optional<NetworkModule::Reachability> found = module ? module->reachability() : std::nullopt;
        static bool said = false;
        if (!found && !std::exchange(said, true))
            Diagnostics::line(QStringLiteral("No network information: the network counts as reachable."));
        return found;
    }
};

ReachabilitySource* g_installed = nullptr;
bool g_monitoring = false;
qint32 g_postedStatus = kNotReachable;

ReachabilitySource& source() {
    if (g_installed) return *g_installed;
    static SystemReachabilitySource system;
    return system;
}

void postChange() {
    if (!g_monitoring) return;
    g_postedStatus = GetNetworkReachability();
    NotificationCenter::defaultCenter().post(SCNetworkReachabilityChangedNotification, &g_postedStatus);
}

} // namespace

ReachabilitySource::~ReachabilitySource() {
    if (g_installed != this) return;
    g_installed = nullptr;
    g_monitoring = false;
}

void ManualReachabilitySource::setFlags(std::optional<quint32> flags) {
    const bool changed = flags != m_flags;
    m_flags = flags;
    if (changed && m_changed) m_changed();
}

void setSource(ReachabilitySource* installed) {
    if (g_monitoring) {
        source().unwatch();
        g_monitoring = false;
    }
    g_installed = installed;
}

qint32 GetNetworkReachability() {
    return GetReachabilityStatus(source().flags());
}

qint32 GetNetworkReachabilityWithHostName(const QString& host) {
    return host.isEmpty() ? kNotReachable : GetNetworkReachability();
}

qint32 GetReachabilityStatus(std::optional<quint32> flags) {
    return flags ? GetReachabilityStatus(*flags) : kNotReachable;
}

qint32 GetReachabilityStatus(quint32 flags) {
    if (!(flags & kFlagReachable)) return kNotReachable;
    qint32 status = kNotReachable;
    if (!(flags & kFlagConnectionRequired)) status = kReachable;
    if ((flags & (kFlagConnectionOnDemand | kFlagConnectionOnTraffic)) &&
        !(flags & kFlagInterventionRequired))
        status = kReachable;
    if (flags & kFlagIsDirect) status = kReachableDirectly;
    return status;
}

void StartMonitoringNetworkReachability() {
    if (g_monitoring) {
        Diagnostics::line(QStringLiteral("Already monitoring!"));
        return;
    }
    g_monitoring = true;
    source().watch(postChange);
}

void StopMonitoringNetworkReachability() {
    if (!g_monitoring) {
        Diagnostics::line(QStringLiteral("Network reachability is not being monitored."));
        return;
    }
    source().unwatch();
    g_monitoring = false;
}

bool IsMonitoringNetworkReachability() {
    return g_monitoring;
}

} // namespace NetworkReachability
