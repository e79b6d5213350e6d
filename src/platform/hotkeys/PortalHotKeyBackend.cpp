/*
 * Implements HotKeyBackend on top of GlobalShortcutsPortal. Registrations are kept here, and while
 * there is no fallback each change queues one rebind. A rebind closes the current session and asks
 * for a new one, which sessionCreated then binds with every registration. Activations of the
 * current session become HotKeyPressEvents for the matching targets. A portal failure, a session
 * that does not arrive within kSessionWait, or a bind that lacks shortcuts switches for good to
 * the fallback backend, or to m_none. Every registration is then grabbed there, and later
 * registrations go straight to it.
 */
#include "PortalHotKeyBackend.h"

#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace {

// The session timeout is scheduled under this key, so sessionCreated can cancel it by name.
const QString kSessionWaitKey = QStringLiteral("sessionWait");

// Key names of the notation (the X keysym names) for the printable keys that have one of their own.
QString punctuationName(char16_t key) {
    // Indexed by key minus 0x20; the null entries fall on the digits, which keyName names before
    // calling this.
    static const char* const names[] = {
        "space",      "exclam",    "quotedbl",   "numbersign", "dollar", "percent", "ampersand",
        "apostrophe", "parenleft", "parenright", "asterisk",   "plus",   "comma",   "minus",
        "period",     "slash",     nullptr,      nullptr,      nullptr,  nullptr,   nullptr,
        nullptr,      nullptr,     nullptr,      nullptr,      nullptr,  "colon",   "semicolon",
        "less",       "equal",     "greater",    "question",   "at"};
    // Example: '+' is 0x2B, index 11, giving "plus"; a null entry falls through to the switch and
    // then to an empty name.
    if (key >= 0x20 && key < 0x20 + std::size(names) && names[key - 0x20])
        return QString::fromLatin1(names[key - 0x20]);
    // Characters past the table; anything not listed here, such as lowercase letters, gets an
    // empty name.
    switch (key) {
    case '[':
        return QStringLiteral("bracketleft");
    case '\\':
        return QStringLiteral("backslash");
    case ']':
        return QStringLiteral("bracketright");
    case '^':
        return QStringLiteral("asciicircum");
    case '_':
        return QStringLiteral("underscore");
    case '`':
        return QStringLiteral("grave");
    case '{':
        return QStringLiteral("braceleft");
    case '|':
        return QStringLiteral("bar");
    case '}':
        return QStringLiteral("braceright");
    case '~':
        return QStringLiteral("asciitilde");
    }
    return {};
}

QString keyName(quint32 key) {
    // Qt::Key codes for letters and digits equal their uppercase ASCII codes, and the notation
    // wants them lowercase: Qt::Key_J gives "j".
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return QString(QChar(char16_t(key))).toLower();
    if (key >= 0x20 && key < 0x7f) return punctuationName(char16_t(key));
    // Example: Qt::Key_F5 gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("BackSpace");
    case Qt::Key_Return:
        return QStringLiteral("Return");
    case Qt::Key_Enter:
        return QStringLiteral("KP_Enter");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Pause:
        return QStringLiteral("Pause");
    case Qt::Key_Print:
        return QStringLiteral("Print");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_Left:
        return QStringLiteral("Left");
    case Qt::Key_Up:
        return QStringLiteral("Up");
    case Qt::Key_Right:
        return QStringLiteral("Right");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    case Qt::Key_PageUp:
        return QStringLiteral("Page_Up");
    case Qt::Key_PageDown:
        return QStringLiteral("Page_Down");
    }
    // An empty name means the key has no trigger, which registerHotKey treats as an invalid key.
    return {};
}

} // namespace

PortalHotKeyBackend::PortalHotKeyBackend(GlobalShortcutsPortal* portal, Fallback fallback, QObject* parent,
                                         Notice notice)
    : QObject(parent), m_portal(portal), m_makeFallback(std::move(fallback)), m_notice(std::move(notice)) {
    // The backend takes ownership of the portal. Every failure the portal reports goes to
    // fallBack, which by default closes the session.
    m_portal->setParent(this);
    connect(m_portal, &GlobalShortcutsPortal::sessionCreated, this, &PortalHotKeyBackend::sessionCreated);
    connect(m_portal, &GlobalShortcutsPortal::bound, this, &PortalHotKeyBackend::bound);
    connect(m_portal, &GlobalShortcutsPortal::activated, this, &PortalHotKeyBackend::activated);
    connect(m_portal, &GlobalShortcutsPortal::failed, this,
            [this](const QString& reason) { fallBack(reason); });
}

PortalHotKeyBackend::~PortalHotKeyBackend() {
    // Cancelling the timeout keeps it from firing on a destroyed object; closing the session
    // removes its shortcuts from the desktop.
    Scheduler::shared().cancelAll(this);
    if (!m_session.isEmpty()) m_portal->closeSession(m_session);
}

// Modifiers appear in the order CTRL, ALT, SHIFT, LOGO. Example: Key_J with cmdKey|optionKey gives
// "CTRL+ALT+j". A key without a name gives an empty string whatever the modifiers.
QString PortalHotKeyBackend::triggerFor(quint32 keyCode, quint32 modifiers) {
    const QString key = keyName(keyCode);
    if (key.isEmpty()) return {};
    QStringList parts;
    if (modifiers & HotKeyModifiers::cmdKey) parts << QStringLiteral("CTRL");
    if (modifiers & HotKeyModifiers::optionKey) parts << QStringLiteral("ALT");
    if (modifiers & HotKeyModifiers::shiftKey) parts << QStringLiteral("SHIFT");
    if (modifiers & HotKeyModifiers::controlKey) parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString PortalHotKeyBackend::shortcutId(EventHotKeyID id) {
    // Example: signature 1 and id 2 give "hotkey-1-2". Equal ids would share a shortcut, which is
    // why registerHotKey refuses a repeated id in portal mode.
    return QStringLiteral("hotkey-%1-%2").arg(id.signature).arg(id.id);
}

qint32 PortalHotKeyBackend::registerHotKey(quint32 keyCode, quint32 modifiers, EventHotKeyID id,
                                           QObject* target, EventHotKeyRef* ref) {
    if (ref) *ref = 0;
    if (!target || !ref || keyCode == 0) return HotKeyStatus::paramErr;
    EventHotKeyRef fallbackRef = 0;
    // Once fallen back, the fallback's status decides; before that, only keys the trigger notation
    // can name are accepted.
    if (m_fallback) {
        const qint32 status = m_fallback->registerHotKey(keyCode, modifiers, id, target, &fallbackRef);
        if (status != HotKeyStatus::noErr) return status;
    } else if (triggerFor(keyCode, modifiers).isEmpty()) {
        return HotKeyStatus::eventHotKeyInvalidErr;
    }
    // Caps Lock is dropped, so a combination with and without it counts as one registration.
    const quint32 lockless = modifiers & ~quint32(HotKeyModifiers::alphaLock);
    // Duplicates are checked here only in portal mode; the fallback checks its own.
    if (!m_fallback)
        for (const Registration& r : m_registrations)
            if ((r.keyCode == keyCode && r.modifiers == lockless) || r.id == id)
                return HotKeyStatus::eventHotKeyExistsErr;
    *ref = m_next++;
    m_registrations.push_back({*ref, keyCode, lockless, id, target});
    // In fallback mode the fallback's reference is stored under ours; in portal mode the change
    // waits for the queued rebind.
    if (m_fallback)
        m_fallbackRefs[*ref] = fallbackRef;
    else
        rebindLater();
    return HotKeyStatus::noErr;
}

qint32 PortalHotKeyBackend::unregisterHotKey(EventHotKeyRef ref) {
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        if (it->ref != ref) continue;
        m_registrations.erase(it);
        if (m_fallback) {
            // operator[] gives 0 for a missing entry, and a zero reference, from a grab that
            // failed, is not released.
            if (const EventHotKeyRef grabbed = m_fallbackRefs[ref]) m_fallback->unregisterHotKey(grabbed);
            m_fallbackRefs.erase(ref);
        } else {
            rebindLater();
        }
        return HotKeyStatus::noErr;
    }
    return HotKeyStatus::eventHotKeyInvalidErr;
}

// Changes come in pairs (a new key replaces the old one): they go to the portal together.
void PortalHotKeyBackend::rebindLater() {
    // Any number of changes in one event-loop turn lead to a single rebind.
    if (m_rebindPending) return;
    m_rebindPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebindPending = false;
            rebind();
        },
        Qt::QueuedConnection);
}

void PortalHotKeyBackend::rebind() {
    if (m_fallback) return;
    // The old session is closed even when no registration is left, so removing the last hot key
    // also releases it.
    if (!m_session.isEmpty()) m_portal->closeSession(std::exchange(m_session, QString()));
    // A session on its way binds what is registered when it arrives.
    if (m_registrations.empty() || m_creating) return;
    m_creating = true;
    // The timeout starts before the request goes out and is cancelled by sessionCreated or
    // fallBack.
    Scheduler::shared().performAfterDelay(this, kSessionWaitKey, kSessionWait, [this] {
        fallBack(QStringLiteral("no shortcut session after %1 s").arg(kSessionWait));
    });
    m_portal->createSession(shortcuts());
}

QList<GlobalShortcutsPortal::Shortcut> PortalHotKeyBackend::shortcuts() const {
    QList<GlobalShortcutsPortal::Shortcut> list;
    // registerHotKey accepted only keys with a name, so no trigger here is empty.
    for (const Registration& r : m_registrations)
        list.append({shortcutId(r.id),
                     QCoreApplication::applicationName() + QStringLiteral(" hot key %1").arg(r.id.id),
                     triggerFor(r.keyCode, r.modifiers)});
    return list;
}

void PortalHotKeyBackend::sessionCreated(const QString& session) {
    // A session that arrives after the last registration is gone, or after a fallback, is closed
    // at once.
    m_creating = false;
    Scheduler::shared().cancelPrevious(this, kSessionWaitKey);
    if (m_registrations.empty() || m_fallback) {
        m_portal->closeSession(session);
        return;
    }
    m_session = session;
    // The session is bound with the registrations current now, not those from when it was
    // requested.
    m_portal->bindShortcuts(session, shortcuts());
}

// The answer says what the portal bound; an answer of success that lacks a shortcut asked for is a
// desktop that did not take it.
void PortalHotKeyBackend::bound(const QString& session, const QStringList& ids) {
    // Answers for older sessions, and any answer after a fallback, are ignored.
    if (session != m_session || m_fallback) return;
    QStringList missing;
    for (const GlobalShortcutsPortal::Shortcut& s : shortcuts())
        if (!ids.contains(s.id)) missing << s.preferredTrigger;
    if (missing.isEmpty()) return;
    // Session::Keep leaves the session open, so activations of the shortcuts the desktop did take
    // still arrive.
    fallBack(QStringLiteral("the desktop did not bind ") + missing.join(QStringLiteral(", ")), Session::Keep);
    if (m_notice)
        m_notice(QStringLiteral("Hot key not set by the desktop"),
                 QStringLiteral("The desktop did not take the hot key %1 of %2. Set it in the desktop's "
                                "keyboard shortcut settings, where %2's hot key is listed, or add a custom "
                                "shortcut there that runs \"%3\".")
                     .arg(missing.join(QStringLiteral(", ")), QCoreApplication::applicationName(),
                          QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

void PortalHotKeyBackend::fallBack(const QString& reason, Session session) {
    // The switch happens only once; later failures are just logged.
    if (m_fallback) return Diagnostics::warning(QStringLiteral("global shortcuts portal: ") + reason);
    Scheduler::shared().cancelAll(this);
    m_creating = false;
    m_rebindPending = false;
    if (!m_session.isEmpty() && session == Session::Close)
        m_portal->closeSession(std::exchange(m_session, QString()));
    // A factory that gives null leaves m_none, which refuses every registration.
    HotKeyBackend* fallback = m_makeFallback ? m_makeFallback() : nullptr;
    m_fallback = fallback ? fallback : &m_none;
    // Without a fallback the first registration below says that no hot key is registered.
    Diagnostics::warning(
        QStringLiteral("global shortcuts portal: ") + reason +
        (fallback ? QStringLiteral("; hot keys are grabbed on the display instead") : QString()));
    // Each registration is grabbed on the fallback. A failed grab stores 0, which unregisterHotKey
    // then skips.
    for (const Registration& r : m_registrations) {
        EventHotKeyRef grabbed = 0;
        const qint32 status = m_fallback->registerHotKey(r.keyCode, r.modifiers, r.id, r.target, &grabbed);
        // m_none's refusals are not logged for each key, since its first registration already says
        // why.
        if (status != HotKeyStatus::noErr && m_fallback != &m_none)
            Diagnostics::warning(QStringLiteral("hot key %1 not grabbed: %2").arg(r.id.id).arg(status));
        m_fallbackRefs[r.ref] = grabbed;
    }
}

void PortalHotKeyBackend::activated(const QString& session, const QString& id, const QString& token) {
    Diagnostics::line(QStringLiteral("global shortcut activated: ") + id +
                      (session == m_session ? QString() : QStringLiteral(" (another session)")));
    // Activations from another session, such as one closed by a rebind, are logged but not
    // delivered. The press carries server time 0 and the token as it came.
    if (session != m_session) return;
    for (const Registration& r : m_registrations)
        if (r.target && shortcutId(r.id) == id)
            QCoreApplication::postEvent(r.target, new HotKeyPressEvent(r.id, {0, token}));
}
