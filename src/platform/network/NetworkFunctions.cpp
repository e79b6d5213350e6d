// The network module (libjobslate-network): what the program asks of the network library, behind the
// entry points of platform/NetworkModule.h. It links the network library and Qt Core only.
#include "platform/NetworkModule.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

using NetworkModule::Reply;

void* beginSession() {
    return new QNetworkAccessManager;
}

void endSession(void* session) {
    auto* manager = static_cast<QNetworkAccessManager*>(session);
    // Replies still running end unanswered.
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
        reply->disconnect();
        reply->abort();
    }
    // Later: a session may end from within one of its replies' signals.
    manager->deleteLater();
}

void get(void* session, const QUrl& url, int timeoutMs, qint64 limit,
         std::function<void(const Reply&)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = static_cast<QNetworkAccessManager*>(session)->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, limit, done = std::move(done)] {
        reply->deleteLater();
        Reply answer;
        answer.url = reply->url();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.failed = reply->error() != QNetworkReply::NoError;
        if (answer.failed) answer.error = reply->errorString();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // A reply aborted (timed out, cut at its limit) is closed and has no body to read.
        if (reply->isOpen()) answer.body = reply->read(limit + 1);
        done(answer);
    });
}

QNetworkInformation* information() {
    static bool tried = false;
    if (!tried) {
        tried = true;
        // The platform's own backend only: asking by feature loads every backend there is (the glib
        // one brings GIO and a thread of its own) for a check made a few times a day.
        QNetworkInformation::loadDefaultBackend();
    }
    return QNetworkInformation::instance();
}

std::optional<NetworkModule::Reachability> reachability() {
    QNetworkInformation* info = information();
    if (!info) return std::nullopt;
    return NetworkModule::Reachability(int(info->reachability()));
}

QMetaObject::Connection g_watching;

void unwatch() {
    QObject::disconnect(g_watching);
}

void watch(std::function<void()> changed) {
    unwatch();
    if (QNetworkInformation* info = information())
        g_watching = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                                      [changed = std::move(changed)] { changed(); });
}

const NetworkModule::Functions kFunctions{
    NetworkModule::kVersion, beginSession, endSession, get, reachability, watch, unwatch};

static_assert(int(QNetworkInformation::Reachability::Online) == int(NetworkModule::Reachability::Online) &&
              int(QNetworkInformation::Reachability::Site) == int(NetworkModule::Reachability::Site));

} // namespace

extern "C" Q_DECL_EXPORT const NetworkModule::Functions* jobslate_network_functions() {
    return &kFunctions;
}
