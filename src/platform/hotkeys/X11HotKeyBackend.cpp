/*
 * Grabs hot keys on the X server's root window over a connection of its own, and turns grabbed
 * presses into HotKeyPressEvents posted to each registration's target. create opens the connection
 * and finds the default screen's root. A socket notifier on that connection drives readEvents,
 * which hands each queued event to handleEvent. registerHotKey maps the key to a keysym, then to
 * every keycode that produces it, and grabs each keycode with the modifiers in every Caps Lock and
 * Num Lock combination. Grabs stay in m_grabs until unregistered; the destructor's disconnect
 * releases those left.
 */
#include "X11HotKeyBackend.h"

#include <QChar>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <X11/keysym.h>
#include <cstdlib>
#include <memory>

namespace {

// The eight core modifier bits of a key event's state; the pointer button bits above them are
// dropped when a press is matched.
constexpr quint16 kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                  XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                  XCB_MOD_MASK_5;

// xcb allocates its replies and events with malloc, so they are released with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

// Null when no display answers or the display lists no screen of the default's number; no backend
// is made then.
X11HotKeyBackend* X11HotKeyBackend::create(QObject* parent) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen xcb_connect reported as the default (display ":0.1" gives 1); it.rem
    // runs out when the setup lists fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return new X11HotKeyBackend(connection, it.data->root, parent);
}

X11HotKeyBackend::X11HotKeyBackend(xcb_connection_t* connection, xcb_window_t root, QObject* parent)
    : QObject(parent), m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection)) {
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKeyBackend::readEvents);
}

X11HotKeyBackend::~X11HotKeyBackend() {
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // that descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    // Closing the connection releases every grab it holds.
    if (m_symbols) xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

// Latin-1 keys map by code point, lowered because Qt's letter keys are the upper-case codes:
// Qt::Key_J (0x4a) gives 0x6a, XK_j. F keys map by offset: Qt::Key_F5 is Key_F1 + 4, giving XK_F1
// + 4, XK_F5. Any other key not listed gives 0, which registration refuses.
quint32 X11HotKeyBackend::keysymForKey(quint32 key) {
    if (key >= 0x20 && key <= 0xff) return QChar(static_cast<char16_t>(key)).toLower().unicode();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backtab:
        return XK_ISO_Left_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Print:
        return XK_Print;
    case Qt::Key_SysReq:
        return XK_Sys_Req;
    case Qt::Key_Clear:
        return XK_Clear;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Menu:
        return XK_Menu;
    case Qt::Key_Help:
        return XK_Help;
    default:
        return 0;
    }
}

// cmdKey becomes Control, optionKey Mod1 and controlKey Mod4; cmdKey|shiftKey gives Shift|Control.
// Other bits are ignored.
quint16 X11HotKeyBackend::modifierMaskFor(quint32 modifiers) {
    quint16 mask = 0;
    if (modifiers & HotKeyModifiers::shiftKey) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKeyModifiers::cmdKey) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKeyModifiers::optionKey) mask |= XCB_MOD_MASK_1;
    if (modifiers & HotKeyModifiers::controlKey) mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit Num Lock sets in this keyboard mapping; 0 when it sets none.
quint16 X11HotKeyBackend::numLockMask() {
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    XcbReply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(m_symbols, XK_Num_Lock));
    // Without a mapping reply or a keycode for Num Lock, only Caps Lock is treated as a lock.
    if (!reply || !numLock) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The mapping holds 8 rows of keycodes_per_modifier keycodes each. With 2 per row and Num
    // Lock's keycode at index 9 (row 4), the result is 1 << 4, Mod2.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == XCB_NO_SYMBOL) continue;
            for (const xcb_keycode_t* n = numLock.get(); *n != XCB_NO_SYMBOL; ++n)
                if (*n == code) return static_cast<quint16>(1u << modifier);
        }
    return 0;
}

// X matches a grab's modifiers exactly, so each lock state needs its own grab. Num Lock on Mod2
// gives {0, Lock, Mod2, Mod2|Lock}; Num Lock on no bit, or on Lock itself, gives just two.
std::vector<quint16> X11HotKeyBackend::lockVariants(quint16 numLock) const {
    std::vector<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock && numLock != XCB_MOD_MASK_LOCK) {
        variants.push_back(numLock);
        variants.push_back(static_cast<quint16>(numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

qint32 X11HotKeyBackend::registerHotKey(quint32 keyCode, quint32 modifiers, EventHotKeyID id, QObject* target,
                                        EventHotKeyRef* ref) {
    // Cleared first so no failure leaves a reference in the caller's variable.
    if (ref) *ref = 0;
    if (!target || !ref) return HotKeyStatus::paramErr;
    const quint32 keysym = keysymForKey(keyCode);
    if (!keysym) return HotKeyStatus::eventHotKeyInvalidErr;

    // Num Lock's bit is read once and kept with the grab, so its ungrab and press matching use the
    // same variants after a remapping.
    Grab grab{0, {}, modifierMaskFor(modifiers), numLockMask(), id, target};
    if (XcbReply<xcb_keycode_t> codes{xcb_key_symbols_get_keycode(m_symbols, keysym)})
        for (const xcb_keycode_t* c = codes.get(); *c != XCB_NO_SYMBOL; ++c) grab.keycodes.push_back(*c);
    if (grab.keycodes.empty()) return HotKeyStatus::eventHotKeyInvalidErr;
    // Identical modifiers on a shared keycode would make the two registrations' presses
    // indistinguishable, so the second is refused.
    for (const Grab& other : m_grabs)
        if (other.modifiers == grab.modifiers)
            for (xcb_keycode_t code : grab.keycodes)
                for (xcb_keycode_t taken : other.keycodes)
                    if (code == taken) return HotKeyStatus::eventHotKeyExistsErr;

    // Grab every lock variant, then check each grab: one held elsewhere fails the whole key.
    std::vector<xcb_void_cookie_t> cookies;
    // One checked grab per keycode and lock variant (2 keycodes with 4 variants make 8), all sent
    // before any is checked, so the checks wait on the server once.
    for (xcb_keycode_t code : grab.keycodes)
        for (quint16 locks : lockVariants(grab.numLock))
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root,
                                                   static_cast<quint16>(grab.modifiers | locks), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // An error reply to any request, such as another client already holding that combination,
    // refuses the whole key.
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies)
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(m_connection, cookie)}) refused = true;
    // The checks' round trips may have queued events the socket will not announce again.
    readEventsLater();
    if (refused) {
        // Releases the variants that did succeed; the X server ignores an ungrab of a combination
        // not held.
        ungrab(grab);
        return HotKeyStatus::eventHotKeyExistsErr;
    }
    // References start at 1 and only grow, so 0 stays the failure value.
    grab.ref = m_next++;
    *ref = grab.ref;
    m_grabs.push_back(std::move(grab));
    return HotKeyStatus::noErr;
}

// Repeats the registration loop with the stored Num Lock bit; the flush sends the ungrabs now, as
// no reply is waited for.
void X11HotKeyBackend::ungrab(const Grab& grab) {
    for (xcb_keycode_t code : grab.keycodes)
        for (quint16 locks : lockVariants(grab.numLock))
            xcb_ungrab_key(m_connection, code, m_root, static_cast<quint16>(grab.modifiers | locks));
    xcb_flush(m_connection);
}

// A reference not found, 0 included, returns eventHotKeyInvalidErr.
qint32 X11HotKeyBackend::unregisterHotKey(EventHotKeyRef ref) {
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        if (it->ref != ref) continue;
        ungrab(*it);
        m_grabs.erase(it);
        return HotKeyStatus::noErr;
    }
    return HotKeyStatus::eventHotKeyInvalidErr;
}

// Round trips may leave events queued that the socket will not announce again.
void X11HotKeyBackend::readEventsLater() {
    QMetaObject::invokeMethod(this, &X11HotKeyBackend::readEvents, Qt::QueuedConnection);
}

void X11HotKeyBackend::readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    // On a broken connection the socket would keep reporting readable; disabling the notifier
    // stops readEvents from being called again.
    if (xcb_connection_has_error(m_connection) && m_notifier) m_notifier->setEnabled(false);
}

void X11HotKeyBackend::handleEvent(const xcb_generic_event_t* event) {
    // The top bit marks an event sent by another client; it is masked so such events dispatch too.
    switch (event->response_type & 0x7f) {
    case XCB_MAPPING_NOTIFY:
        // Keeps keycode lookups current for later registrations; grabs already made keep their
        // keycodes.
        xcb_refresh_keyboard_mapping(m_symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(
                                                    const_cast<xcb_generic_event_t*>(event)));
        break;
    case XCB_KEY_RELEASE: {
        const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
        // Remembered so the autorepeat press that follows can be recognised.
        m_releasedKey = key->detail;
        m_releaseTime = key->time;
        break;
    }
    case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // An autorepeat press comes with the time of the release just before it.
        const bool repeat = key->detail == m_releasedKey && key->time == m_releaseTime;
        m_releasedKey = 0;
        if (repeat) break;
        for (const Grab& grab : m_grabs) {
            // Caps Lock and this grab's Num Lock bit are dropped from the state: Control|Mod2 with
            // Num Lock on Mod2 matches a grab of Control alone.
            const quint16 state = key->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | grab.numLock);
            if (state != grab.modifiers || !grab.target) continue;
            for (xcb_keycode_t code : grab.keycodes)
                if (code == key->detail) {
                    // The press's server time goes with the event, and the activation token stays
                    // empty. The first matching grab takes the press, so each press posts at most
                    // one event.
                    QCoreApplication::postEvent(grab.target, new HotKeyPressEvent(grab.id, {key->time, {}}));
                    return;
                }
        }
        break;
    }
    default:
        break;
    }
}
