/*
 * Small blocking helpers on Qt's own X connection: atom lookup, reading a window's 32-bit
 * properties, sending a client message to the root window, and running work once a window is
 * exposed. Each lookup waits on a round trip to the server.
 */
#include "X11Requests.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace X11Requests {

xcb_connection_t* connection() {
    // The native interface is asked for only under Qt's xcb platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // only_if_exists is 0, so the server makes the atom when it has none of that name.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void sendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::array<quint32, 5>& data) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    // Propagation off, with the substructure masks of the root window, which a window manager
    // selects.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

std::vector<quint32> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type) {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes; each format-32 value takes 4.
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

namespace {

class MappedWatcher : public QObject {
public:
    // Parented to the window, so it goes with the window if the window is destroyed first.
    MappedWatcher(QWindow* window, std::function<void()> work) : QObject(window), m_work(std::move(work)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        const bool hidden = event->type() == QEvent::Hide;
        // Waits for an Expose that leaves the window exposed; a Hide first drops the work. Either
        // way the filter removes itself and uses deleteLater, not delete, from inside its own
        // eventFilter call; every event is passed on.
        if (!hidden && (event->type() != QEvent::Expose || !window->isExposed())) return false;
        window->removeEventFilter(this);
        deleteLater();
        if (!hidden) m_work();
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void whenMapped(QWindow* window, std::function<void()> work) {
    // The watcher belongs to the window; a null window runs nothing.
    if (window) new MappedWatcher(window, std::move(work));
}

} // namespace X11Requests
