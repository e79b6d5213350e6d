/*
 * Drives the desktop portal's GlobalShortcuts interface over D-Bus, using only asynchronous calls.
 * createSession first asks the bus who owns the portal's name, starting the portal once if needed,
 * and only then sends CreateSession. That call goes through request, which adds a handle token,
 * listens on the request object path the portal derives from our unique name and that token, and
 * hands the Response to a callback. bindShortcuts uses the same path, and closeSession marks a
 * session closed so late failures for it are dropped. m_owner is set from GetNameOwner and
 * followed through NameOwnerChanged, and fromPortal checks every Response and Activated signal
 * against it.
 */
#include "GlobalShortcutsPortal.h"

#include "platform/Diagnostics.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace {

// Method calls go to the portal's well-known name, but incoming signals are checked against its
// unique owner instead.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut as the portal reads it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap options;
};

// Writes the struct as (sa{sv}), id first and then options; operator>> below must read it back in
// the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

// Used to read back the shortcuts list in the results of BindShortcuts.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

// Signals are matched from any sender and their sender checked by hand: matching the portal's name
// loses the activations once a request's answer has been disconnected (Qt 6.4 stops following the
// name's owner then).
const QString kAnySender;

// The bus daemon itself, which answers GetNameOwner and StartServiceByName and emits
// NameOwnerChanged.
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Each shortcut becomes its id plus an options map holding its description and preferred trigger;
// an empty input gives an empty list.
QList<PortalShortcut> portalShortcuts(const QList<GlobalShortcutsPortal::Shortcut>& shortcuts) {
    QList<PortalShortcut> list;
    for (const GlobalShortcutsPortal::Shortcut& s : shortcuts)
        list.append({s.id,
                     {{QStringLiteral("description"), s.description},
                      {QStringLiteral("preferred_trigger"), s.preferredTrigger}}});
    return list;
}

// Waits for the portal's one answer on a request object, hands it on once, then goes. An error of the
// call that made the request ends it the same way, unless the answer came first.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // Listening starts in the constructor, so the request object must exist before the method call
    // is sent; m_listening starts true to match.
    PortalRequest(const QDBusConnection& bus, const QString& path,
                  std::function<bool(const QDBusMessage&)> fromPortal,
                  std::function<void(uint, const QVariantMap&)> done, QObject* parent)
        : QObject(parent), m_bus(bus), m_path(path), m_fromPortal(std::move(fromPortal)),
          m_done(std::move(done)) {
        m_bus.connect(kAnySender, m_path, kRequestInterface, QStringLiteral("Response"), this,
                      SLOT(response(uint, QVariantMap, QDBusMessage)));
    }
    // Also removes the match when the portal object deletes this request as its child, so no stale
    // connection is left on the bus.
    ~PortalRequest() override { stopListening(); }

    // Whether the answer is still awaited.
    bool isPending() const { return bool(m_done); }

    // Clearing m_done makes isPending false, so any later Response is ignored; deleteLater lets
    // end run inside this object's own slot.
    void end() {
        stopListening();
        m_done = nullptr;
        deleteLater();
    }

public slots:
    // Repeated answers and answers not from the known owner are ignored. The callback is taken
    // out, and the request ended, before it runs, so it cannot run twice. If the call's error
    // reply arrives afterwards, it finds the request no longer pending.
    void response(uint code, const QVariantMap& results, const QDBusMessage& message) {
        if (!m_done || !m_fromPortal(message)) return;
        auto done = std::exchange(m_done, nullptr);
        end();
        done(code, results);
    }

private:
    // Both end and the destructor call this, so the flag makes sure the disconnect happens only
    // once.
    void stopListening() {
        if (!m_listening) return;
        m_listening = false;
        m_bus.disconnect(kAnySender, m_path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap, QDBusMessage)));
    }

    static inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
    QDBusConnection m_bus;
    QString m_path;
    std::function<bool(const QDBusMessage&)> m_fromPortal;
    std::function<void(uint, const QVariantMap&)> m_done;
    bool m_listening = true;
};

} // namespace

// Lets QVariant::fromValue and qdbus_cast carry the struct; its D-Bus registration follows in the
// constructor.
Q_DECLARE_METATYPE(PortalShortcut)

DBusGlobalShortcutsPortal::DBusGlobalShortcutsPortal(const QDBusConnection& bus, QObject* parent)
    : GlobalShortcutsPortal(parent), m_bus(bus) {
    // Both the struct and its list must be registered before any call marshals or demarshals them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Activated is taken from any sender, and portalActivated filters it by owner.
    m_bus.connect(kAnySender, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(portalActivated(QDBusMessage)));
    // The bus filters this match on its first argument being the portal's name, so m_owner follows
    // the portal when it restarts.
    m_bus.connect(kAnySender, kBusPath, kBus, QStringLiteral("NameOwnerChanged"), {kService},
                  QStringLiteral("sss"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString, QDBusMessage)));
}

// An empty m_owner, before the owner is known or after the name is released, rejects every
// message. Example: a Response from ":1.42" passes only while m_owner is ":1.42".
bool DBusGlobalShortcutsPortal::fromPortal(const QDBusMessage& message) const {
    if (!m_owner.isEmpty() && message.service() == m_owner) return true;
    Diagnostics::line(QStringLiteral("global shortcuts portal: ") + message.member() +
                      QStringLiteral(" from ") + message.service() + QStringLiteral(" ignored"));
    return false;
}

void DBusGlobalShortcutsPortal::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner,
                                                 const QDBusMessage& message) {
    // Only the bus daemon's own signal may change the owner. newOwner is empty when the portal
    // leaves the bus, which rejects everything until a new owner appears.
    if (message.service() == kBus && name == kService) m_owner = newOwner;
}

void DBusGlobalShortcutsPortal::busCall(const QString& method, const QList<QVariant>& arguments,
                                        std::function<void(const QDBusMessage&)> done) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, method);
    call.setArguments(arguments);
    // The watcher is a child of this object; done receives the reply, whose type is ErrorMessage
    // when the call failed.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                done(w->reply());
            });
}

void DBusGlobalShortcutsPortal::request(const QString& method, QList<QVariant> arguments,
                                        std::function<void(uint, const QVariantMap&)> done,
                                        const QString& session) {
    // Session tokens in openSession come from the same counter, so no two requests of this object
    // share a path.
    const QString token = QStringLiteral("jobslate%1").arg(m_nextToken++);
    // The last argument must be the options map, so every caller passes at least one argument.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    // The portal names the request object after our bus name and the token; listening starts before
    // the call, so an answer cannot come first.
    QString sender = m_bus.baseService().mid(1);
    // Example: the unique name ":1.42" becomes "1_42", giving the path
    // /org/freedesktop/portal/desktop/request/1_42/ followed by the token.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // A QPointer is used because the request deletes itself after its answer, and the error
    // handler below must notice that.
    QPointer<PortalRequest> pending = new PortalRequest(
        m_bus, path, [this](const QDBusMessage& message) { return fromPortal(message); }, std::move(done),
        this);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The method's direct reply is checked only for an error; the real answer comes as the
    // Response on the request object.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, pending, method, session](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // Nothing to do when the call succeeded, when the request is gone, or when its
                // Response has already arrived.
                if (!w->isError() || !pending || !pending->isPending()) return;
                pending->end();
                // Failures of a request whose session was closed in the meantime are dropped
                // without a signal.
                if (closed(session)) return;
                emit failed(method + QStringLiteral(": ") + w->error().message());
            });
}

void DBusGlobalShortcutsPortal::createSession(const QList<Shortcut>& shortcuts) {
    findPortal(shortcuts, true);
}

// The portal's owner is asked before the session's request goes out, so its answer is known to come
// from the portal; a portal not running is started once (an error when there is none).
void DBusGlobalShortcutsPortal::findPortal(const QList<Shortcut>& shortcuts, bool mayStart) {
    const auto fail = [this](const QDBusMessage& error) {
        emit failed(QStringLiteral("CreateSession: ") + error.errorMessage());
    };
    // The owner is recorded before CreateSession is sent, so the session's Response passes
    // fromPortal.
    busCall(QStringLiteral("GetNameOwner"), {kService}, [=, this](const QDBusMessage& owner) {
        if (owner.type() != QDBusMessage::ErrorMessage) {
            m_owner = owner.arguments().value(0).toString();
            return openSession(shortcuts);
        }
        // The second lookup after a start runs with mayStart false, so a portal that still has no
        // owner fails instead of looping.
        if (!mayStart) return fail(owner);
        // The 0u is StartServiceByName's flags argument.
        busCall(QStringLiteral("StartServiceByName"), {kService, 0u}, [=, this](const QDBusMessage& started) {
            if (started.type() == QDBusMessage::ErrorMessage) return fail(started);
            findPortal(shortcuts, false);
        });
    });
}

void DBusGlobalShortcutsPortal::openSession(const QList<Shortcut>& shortcuts) {
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), QStringLiteral("jobslate%1").arg(m_nextToken++)},
        {QStringLiteral("shortcuts"), QVariant::fromValue(portalShortcuts(shortcuts))}};
    // request adds its own handle token to this options map, alongside the session token set
    // above.
    request(QStringLiteral("CreateSession"), {options}, [this](uint code, const QVariantMap& results) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // Older portals answer with a string, newer ones with an object path.
        const QString session = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                    ? handle.value<QDBusObjectPath>().path()
                                    : handle.toString();
        // A nonzero code or a missing handle both fail. Example: code 1 gives "no shortcut session
        // (answer 1)".
        if (code != 0 || session.isEmpty())
            emit failed(QStringLiteral("no shortcut session (answer %1)").arg(code));
        else
            emit sessionCreated(session);
    });
}

void DBusGlobalShortcutsPortal::bindShortcuts(const QString& session, const QList<Shortcut>& shortcuts) {
    // The arguments are the session handle, the shortcuts, an empty parent window and an empty
    // options map, which request fills with the token. Passing session drops this request's
    // failures once the session is closed.
    request(
        QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(portalShortcuts(shortcuts)),
         QString(), QVariantMap()},
        [this, session](uint code, const QVariantMap& results) {
            // A session closed meanwhile (a rebind) is over.
            if (closed(session)) return;
            // 1: the person declined the shortcuts.
            if (code != 0) return emit failed(QStringLiteral("shortcuts not bound (answer %1)").arg(code));
            // The ids come from the shortcuts listed in the results, which may be fewer than were
            // asked for.
            QStringList ids;
            for (const PortalShortcut& s :
                 qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts"))))
                ids << s.id;
            emit bound(session, ids);
        },
        session);
}

void DBusGlobalShortcutsPortal::closeSession(const QString& session) {
    // The session is marked closed first, so pending answers and errors for it are discarded; the
    // reply to Close is not awaited.
    m_closed.insert(session);
    m_bus.asyncCall(QDBusMessage::createMethodCall(
        kService, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

// The whole message, read by hand: matching typed arguments missed the portal's signals.
void DBusGlobalShortcutsPortal::portalActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The session handle and shortcut id are required. The options map at index 3 is read with
    // value, so a shorter message gives an empty map and an empty activation token.
    if (arguments.size() < 2 || !fromPortal(message)) return;
    const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
    emit activated(arguments[0].value<QDBusObjectPath>().path(), arguments[1].toString(),
                   options.value(QStringLiteral("activation_token")).toString());
}

#include "GlobalShortcutsPortal.moc"
