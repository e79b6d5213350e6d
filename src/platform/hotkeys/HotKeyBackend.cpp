/*
 * Picks the process's hot key backend and implements the two simple backends. shared() returns an
 * installed backend first. Otherwise, once in a GUI application on a Wayland session, it makes a
 * portal backend whose fallback factory is x11Backend and whose notices go to whatever setNotice
 * installed. Failing that it returns the X11 backend under xcb, and last a NoHotKeyBackend.
 * RecordingHotKeyBackend keeps registrations in a list and posts presses on demand.
 */
#include "HotKeyBackend.h"

#include "PortalHotKeyBackend.h"
#include "X11HotKeyBackend.h"
#include "platform/Diagnostics.h"
#include "platform/DisplaySession.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {
// Set by setShared, not owned, and checked first on every call to shared().
HotKeyBackend* g_installed = nullptr;
// Read only when a notice is sent, not when the portal backend is made, so setNotice may be called
// later.
std::function<void(const QString&, const QString&)> g_notice;
} // namespace

QEvent::Type HotKeyPressEvent::eventType() {
    // Registered on the first call and then reused, so every event and every type check agree.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

// Key grabs on the X11 display, made on first use; null off the xcb platform.
HotKeyBackend* x11Backend() {
    // The QPointer turns null if the backend is deleted, and a null result from create is retried
    // on the next call.
    static QPointer<X11HotKeyBackend> x11;
    if (!x11 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() == QLatin1String("xcb"))
        x11 = X11HotKeyBackend::create(QCoreApplication::instance());
    return x11;
}

} // namespace

HotKeyBackend& HotKeyBackend::shared() {
    if (g_installed) return *g_installed;
    static QPointer<PortalHotKeyBackend> portal;
    // madePortal allows only one attempt at the portal. If that backend is deleted later, portal
    // becomes null and shared falls through to X11 or none.
    static bool madePortal = false;
    static NoHotKeyBackend none;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // On a Wayland session no program may grab keys for the whole desktop, through XWayland neither;
    // the portal's backend grabs on X11 itself when the portal fails.
    if (!madePortal && gui && DisplaySession::isWaylandSession()) {
        madePortal = true;
        portal =
            new PortalHotKeyBackend(new DBusGlobalShortcutsPortal, x11Backend, QCoreApplication::instance(),
                                    [](const QString& summary, const QString& body) {
                                        if (g_notice) g_notice(summary, body);
                                    });
    }
    if (portal) return *portal;
    if (HotKeyBackend* x11 = x11Backend()) return *x11;
    return none;
}

void HotKeyBackend::setShared(HotKeyBackend* backend) {
    g_installed = backend;
}

void HotKeyBackend::setNotice(std::function<void(const QString&, const QString&)> notice) {
    g_notice = std::move(notice);
}

// --- NoHotKeyBackend -------------------------------------------------------------------------------

qint32 NoHotKeyBackend::registerHotKey(quint32, quint32, EventHotKeyID, QObject*, EventHotKeyRef* ref) {
    // The reference is zeroed for every call, but only the first call logs.
    if (ref) *ref = 0;
    if (!m_reported) {
        m_reported = true;
        const QString platform =
            QCoreApplication::instance() ? QGuiApplication::platformName() : QStringLiteral("none");
        Diagnostics::warning(
            QStringLiteral(
                "global hot keys need an X11 display or the desktop's shortcut portal (platform \"") +
            platform + QStringLiteral("\"); no hot key is registered."));
    }
    return HotKeyStatus::unimpErr;
}

qint32 NoHotKeyBackend::unregisterHotKey(EventHotKeyRef) {
    return HotKeyStatus::eventHotKeyInvalidErr;
}

// --- RecordingHotKeyBackend ------------------------------------------------------------------------

qint32 RecordingHotKeyBackend::registerHotKey(quint32 keyCode, quint32 modifiers, EventHotKeyID id,
                                              QObject* target, EventHotKeyRef* ref) {
    if (ref) *ref = 0;
    // Modifiers are compared exactly as given, Caps Lock bit included.
    if (!target || !ref || keyCode == 0) return HotKeyStatus::paramErr;
    for (const Registration& r : m_registrations)
        if (r.keyCode == keyCode && r.modifiers == modifiers) return HotKeyStatus::eventHotKeyExistsErr;
    *ref = m_next++;
    m_registrations.append({*ref, keyCode, modifiers, id, target});
    return HotKeyStatus::noErr;
}

qint32 RecordingHotKeyBackend::unregisterHotKey(EventHotKeyRef ref) {
    for (qsizetype i = 0; i < m_registrations.size(); ++i) {
        if (m_registrations[i].ref != ref) continue;
        m_registrations.removeAt(i);
        return HotKeyStatus::noErr;
    }
    return HotKeyStatus::eventHotKeyInvalidErr;
}

bool RecordingHotKeyBackend::press(quint32 keyCode, quint32 modifiers, const HotKeyPress& press) {
    for (const Registration& r : m_registrations) {
        if (r.keyCode != keyCode || r.modifiers != modifiers || !r.target) continue;
        // Only the first matching target is posted to; registration refuses duplicates, so at most
        // one live entry matches.
        QCoreApplication::postEvent(r.target, new HotKeyPressEvent(r.id, press));
        return true;
    }
    return false;
}
