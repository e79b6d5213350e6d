#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts on the session bus),
// as the hot keys use them: a session is opened with its shortcuts, they are bound once with a
// preferred trigger each, the portal tells which of them it bound and which shortcut of which session
// was activated. Answers arrive as signals on the main thread. DBusGlobalShortcutsPortal talks to the
// portal; tests record.
class GlobalShortcutsPortal : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;
        QString description;
        QString preferredTrigger; // "CTRL+ALT+j", as the desktop's shortcut notation writes it
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };

    using QObject::QObject;

    // Opens a session for the shortcuts (some desktops register only the shortcuts named here):
    // sessionCreated with its handle follows, or failed.
    virtual void createSession(const QList<Shortcut>& shortcuts) = 0;
    // Binds the shortcuts in the session (once per session): bound follows with the ids the portal
    // bound, or failed when it refuses.
    virtual void bindShortcuts(const QString& session, const QList<Shortcut>& shortcuts) = 0;
    // Closes the session and with it its shortcuts.
    virtual void closeSession(const QString& session) = 0;

signals:
    void sessionCreated(const QString& session);
    void bound(const QString& session, const QStringList& shortcutIds);
    // The token, when the desktop sends one, lets the program bring itself forward (xdg-activation).
    void activated(const QString& session, const QString& shortcutId, const QString& activationToken);
    // What failed, as a lowercase phrase.
    void failed(const QString& reason);
};

// The portal on the session bus. Nothing waits on the bus: a portal that is missing or fails a call
// says so through failed. Requests carry a token of ours, and their answers are read from the request
// objects the portal names after it; each request is the portal's child until its one answer.
// Answers and activations are taken only from the portal's unique bus name, asked before each session
// is opened and followed when the name changes owner: another program on the bus can neither press a
// hot key nor answer a request of ours.
class DBusGlobalShortcutsPortal : public GlobalShortcutsPortal {
    Q_OBJECT
public:
    explicit DBusGlobalShortcutsPortal(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                       QObject* parent = nullptr);

    void createSession(const QList<Shortcut>& shortcuts) override;
    void bindShortcuts(const QString& session, const QList<Shortcut>& shortcuts) override;
    void closeSession(const QString& session) override;

private slots:
    void portalActivated(const QDBusMessage& message);
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);

private:
    // Calls the method with the handle token added to its options (the last argument) and hands the
    // request's answer to done: the response code and its results.
    // A request made for a session: once the session is closed, its failures are no one's.
    void request(const QString& method, QList<QVariant> arguments,
                 std::function<void(uint, const QVariantMap&)> done, const QString& session = {});
    // Calls a method of the bus itself; done gets the reply or the error.
    void busCall(const QString& method, const QList<QVariant>& arguments,
                 std::function<void(const QDBusMessage&)> done);
    void findPortal(const QList<Shortcut>& shortcuts, bool mayStart);
    void openSession(const QList<Shortcut>& shortcuts);
    bool closed(const QString& session) const { return !session.isEmpty() && m_closed.contains(session); }
    // Whether the message comes from the portal's owner as last known; a diagnostic line when not.
    bool fromPortal(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    QString m_owner;
    quint32 m_nextToken = 1;
    QSet<QString> m_closed;
};
