#pragma once

#include "GlobalShortcutsPortal.h"
#include "HotKeyBackend.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

// Hot keys as the desktop portal's global shortcuts, for Wayland sessions, where no program may grab
// keys for the whole desktop (through XWayland neither). Every registration is a shortcut with its
// combination as the preferred trigger; the desktop may let the person confirm or change it. The
// portal binds a session's shortcuts once, so each change of the registrations closes the session
// and binds them all in a new one, once per turn of the event loop. An activation posts a
// HotKeyPressEvent to the shortcut's target.
//
// Nothing waits on the portal. When it fails (missing, an error, a refusal) or opens no session
// within kSessionWait seconds, the backend falls back for good: every registration, then and later,
// goes to the fallback backend (the X11 grab), and a late session is closed. Failures are diagnostic
// warnings. A portal that answers the binding without a shortcut asked for has not bound it (some
// register only what the session was opened with): the backend falls back too, but keeps the session
// for the activations it may still send, and tells the person once where to set the key.
class PortalHotKeyBackend : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    static constexpr double kSessionWait = 10.0;

    // Gives the backend to fall back on, or null for none; asked once, at the fall-back.
    using Fallback = std::function<HotKeyBackend*()>;
    // Shows the person a notice that asks for nothing (a desktop notification).
    using Notice = std::function<void(const QString& summary, const QString& body)>;

    // The portal is owned by the backend from here; the parent owns the backend.
    PortalHotKeyBackend(GlobalShortcutsPortal* portal, Fallback fallback = {}, QObject* parent = nullptr,
                        Notice notice = {});
    ~PortalHotKeyBackend() override;

    qint32 registerHotKey(quint32 keyCode, quint32 modifiers, EventHotKeyID id, QObject* target,
                          EventHotKeyRef* ref) override;
    qint32 unregisterHotKey(EventHotKeyRef ref) override;

    // Whether registrations have gone to the fallback backend.
    bool fellBack() const { return m_fallback != nullptr; }
    // The fallback grabs keys through XWayland, which sees them only while a window of ours has the
    // keyboard.
    bool reachesHiddenProgram() const override { return !fellBack(); }

    // The combination in the desktop's shortcut notation ("CTRL+SHIFT+j", "LOGO+F5"); empty for a
    // key that notation has no name for.
    static QString triggerFor(quint32 keyCode, quint32 modifiers);

private:
    using Registration = HotKeyRegistration;

    static QString shortcutId(EventHotKeyID id);
    void rebindLater();
    void rebind();
    QList<GlobalShortcutsPortal::Shortcut> shortcuts() const;
    void sessionCreated(const QString& session);
    void bound(const QString& session, const QStringList& ids);
    void activated(const QString& session, const QString& shortcutId, const QString& activationToken);
    enum class Session { Close, Keep };
    void fallBack(const QString& reason, Session session = Session::Close);

    GlobalShortcutsPortal* m_portal;
    Fallback m_makeFallback;
    Notice m_notice;
    HotKeyBackend* m_fallback = nullptr;
    NoHotKeyBackend m_none;
    std::vector<Registration> m_registrations;
    // The fallback's reference of each registration (0: the fallback refused it).
    std::map<EventHotKeyRef, EventHotKeyRef> m_fallbackRefs;
    EventHotKeyRef m_next = 1;
    QString m_session;
    bool m_creating = false;
    bool m_rebindPending = false;
};
