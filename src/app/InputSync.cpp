#include "InputSync.h"

#include "platform/Diagnostics.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace InputSync {
namespace {

constexpr char kProperty[] = "_JOBSLATE_INPUT_SYNC";

// The server sends the property's change after the input sent before it, on the same connection. The
// toolkit takes events off the connection in order but hands input to the widgets from a queue of its
// own, in a later turn of the event loop: the line waits two turns, so it comes after that input.
void answerAfterQueuedInput(quint32 number, int turns) {
    QMetaObject::invokeMethod(
        qApp,
        [number, turns] {
            if (turns > 1)
                answerAfterQueuedInput(number, turns - 1);
            else
                Diagnostics::line(QStringLiteral("input handled up to %1").arg(number));
        },
        Qt::QueuedConnection);
}

class RootPropertyWatch : public QAbstractNativeEventFilter {
public:
    RootPropertyWatch(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property)
        : m_connection(connection), m_root(root), m_property(property) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window != m_root || change->atom != m_property || change->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_property, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            answerAfterQueuedInput(*static_cast<const quint32*>(xcb_get_property_value(reply)), 2);
        std::free(reply);
        return false;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_property;
};

} // namespace

void install() {
    if (!Diagnostics::categoryFor(__FILE__).isInfoEnabled()) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kProperty - 1, kProperty), nullptr);
    if (!screen || !atom) {
        std::free(atom);
        return;
    }
    // The toolkit already watches the root window's properties; asked again, keeping what it asked.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, screen->root), nullptr);
    const quint32 mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    // Lives as long as the program: the toolkit calls it until it ends.
    static RootPropertyWatch* watch = nullptr;
    if (!watch) {
        watch = new RootPropertyWatch(connection, screen->root, atom->atom);
        QCoreApplication::instance()->installNativeEventFilter(watch);
    }
    std::free(atom);
}

} // namespace InputSync
