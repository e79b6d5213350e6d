#include "GlobalShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut as the portal reads it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap options;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

// Signals are taken from any sender: the paths name our requests and sessions. Matching the portal's
// name instead loses the activations once a request's answer has been disconnected (Qt 6.4 stops
// following the name's owner then).
const QString kAnySender;

// Waits for the portal's one answer on a request object, then goes.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(const QString& path, std::function<void(uint, const QVariantMap&)> done, QObject* parent)
        : QObject(parent), m_path(path), m_done(std::move(done)) {
        bus().connect(kAnySender, m_path, QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    }

public slots:
    void response(uint code, const QVariantMap& results) {
        bus().disconnect(kAnySender, m_path, QStringLiteral("org.freedesktop.portal.Request"),
                         QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        if (m_done) std::exchange(m_done, nullptr)(code, results);
        deleteLater();
    }

private:
    QString m_path;
    std::function<void(uint, const QVariantMap&)> m_done;
};

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

DBusGlobalShortcutsPortal::DBusGlobalShortcutsPortal(QObject* parent) : GlobalShortcutsPortal(parent) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    bus().connect(kAnySender, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(portalActivated(QDBusMessage)));
}

bool DBusGlobalShortcutsPortal::isAvailable() {
    if (!bus().isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus().call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void DBusGlobalShortcutsPortal::request(const QString& method, QList<QVariant> arguments,
                                        std::function<void(uint, const QVariantMap&)> done) {
    const QString token = QStringLiteral("jobslate%1").arg(m_nextToken++);
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    // The portal names the request object after our bus name and the token; listening starts before
    // the call, so an answer cannot come first.
    QString sender = bus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto* pending = new PortalRequest(path, std::move(done), this);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, pending, method](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (!w->isError()) return;
                pending->deleteLater();
                emit failed(method + QStringLiteral(": ") + w->error().message());
            });
}

void DBusGlobalShortcutsPortal::createSession() {
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), QStringLiteral("jobslate%1").arg(m_nextToken++)}};
    request(QStringLiteral("CreateSession"), {options}, [this](uint code, const QVariantMap& results) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // Older portals answer with a string, newer ones with an object path.
        const QString session = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                    ? handle.value<QDBusObjectPath>().path()
                                    : handle.toString();
        if (code != 0 || session.isEmpty())
            emit failed(QStringLiteral("no shortcut session (answer %1)").arg(code));
        else
            emit sessionCreated(session);
    });
}

void DBusGlobalShortcutsPortal::bindShortcuts(const QString& session, const QList<Shortcut>& shortcuts) {
    QList<PortalShortcut> list;
    for (const Shortcut& s : shortcuts)
        list.append({s.id,
                     {{QStringLiteral("description"), s.description},
                      {QStringLiteral("preferred_trigger"), s.preferredTrigger}}});
    request(
        QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(list), QString(), QVariantMap()},
        [this](uint code, const QVariantMap&) {
            // 1: the person declined the shortcuts.
            if (code != 0) emit failed(QStringLiteral("shortcuts not bound (answer %1)").arg(code));
        });
}

void DBusGlobalShortcutsPortal::closeSession(const QString& session) {
    bus().asyncCall(QDBusMessage::createMethodCall(
        kService, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

// The whole message, read by hand: matching typed arguments missed the portal's signals.
void DBusGlobalShortcutsPortal::portalActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    emit activated(arguments[0].value<QDBusObjectPath>().path(), arguments[1].toString());
}

#include "GlobalShortcutsPortal.moc"
