#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// Web requests and the system's network information, from a module of their own (libjobslate-network)
// that is loaded on first use: the network library and what it brings (Kerberos, proxies) stay out of
// a program that sends nothing. Main thread only. The module is looked for beside the program, in the
// installed library folder and in the build tree; without it, nothing is sent and the network counts as
// reachable (Diagnostics::line says why, once).
namespace NetworkModule {

// A finished request: failed with the reason when no complete answer came (an error, a timeout, an
// answer cut at its limit). status is the HTTP status, 0 when none came.
struct Reply {
    QUrl url;
    int status = 0;
    bool failed = false;
    QString error;
    QString contentType;
    QByteArray body; // at most the limit's bytes and one more
};

// The system's reachability: unknown, disconnected, local, site, online (QNetworkInformation's values).
enum class Reachability { Unknown = 0, Disconnected = 1, Local = 2, Site = 3, Online = 4 };

// The module's entry points, as the module hands them out. The session is the module's; replies are
// handed to done from the event loop, never after the session ended.
struct Functions {
    int version;
    void* (*beginSession)();
    void (*endSession)(void* session);
    void (*get)(void* session, const QUrl& url, int timeoutMs, qint64 limit,
                std::function<void(const Reply&)> done);
    // The system's reachability; null without a backend for it. watch calls changed after each change
    // until unwatch.
    std::optional<Reachability> (*reachability)();
    void (*watch)(std::function<void()> changed);
    void (*unwatch)();
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "jobslate_network_functions";

// The module's functions, loaded at the first call; null when it can't be loaded.
const Functions* functions();

// A set of requests, ended with the session: requests still running end unanswered.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A GET that gives up after timeoutMs without progress and fails once more than limit bytes come.
    // False, with nothing sent, without the module.
    bool get(const QUrl& url, int timeoutMs, qint64 limit, std::function<void(const Reply&)> done);

private:
    const Functions* m_functions = nullptr;
    void* m_session = nullptr;
};

} // namespace NetworkModule
