#include "WindowBuffers.h"

#include "platform/Diagnostics.h"
#include "platform/ProcessMemory.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowBuffers::WindowBuffers(QObject* parent) : QObject(parent) {
    for (QTimer* timer : {&m_quiet, &m_activeQuiet}) {
        timer->setSingleShot(true);
        timer->setInterval(kQuietTime);
    }
    connect(&m_quiet, &QTimer::timeout, this, &WindowBuffers::releaseInactive);
    connect(&m_activeQuiet, &QTimer::timeout, this, &WindowBuffers::releaseActive);
    qApp->installEventFilter(this);
}

WindowBuffers::~WindowBuffers() {
    if (qApp) qApp->removeEventFilter(this);
}

namespace {

// Whether an event's receiver is a whole window: Qt sends a window's events to its platform window or
// to the top-level widget, and some to every widget in it too.
bool isWindow(const QObject* receiver) {
    return receiver->isWindowType() ||
           (receiver->isWidgetType() && static_cast<const QWidget*>(receiver)->isWindow());
}

bool isActive(const QObject* window) {
    return window->isWindowType() ? static_cast<const QWindow*>(window)->isActive()
                                  : static_cast<const QWidget*>(window)->isActiveWindow();
}

// A window as the developer lines name it: its title, or else its class.
QString nameOf(const QWidget* window) {
    return window->windowTitle().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                           : window->windowTitle();
}

void noteDrawingAnew(const QWidget* window) {
    Diagnostics::line(QStringLiteral("Window buffers: %1 draws anew").arg(nameOf(window)));
}

} // namespace

bool WindowBuffers::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest:
        // A window about to draw.
        if (isWindow(watched)) (isActive(watched) ? m_activeQuiet : m_quiet).start();
        if (watched->isWidgetType() && isWindow(watched) && !holdsBuffer(static_cast<QWidget*>(watched)))
            noteDrawingAnew(static_cast<QWidget*>(watched));
        break;
    case QEvent::WindowDeactivate:
        if (isWindow(watched)) m_quiet.start();
        break;
    case QEvent::WindowActivate:
        if (isWindow(watched)) m_activeQuiet.start();
        break;
    case QEvent::Expose:
    case QEvent::Paint:
        // Qt shows an exposed window from its buffer unless something in it changed; without a buffer,
        // all of it has. A window already shown hears a paint event instead (a menu closed over it).
        if (watched->isWindowType()) {
            QWidget* window = QWidget::find(static_cast<QWindow*>(watched)->winId());
            if (window && !holdsBuffer(window)) {
                window->update();
                noteDrawingAnew(window);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

namespace {

void release(bool active) {
    QStringList released;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isActiveWindow() != active || !WindowBuffers::holdsBuffer(window)) continue;
        // Empty but valid: an invalid size would have the platform make an image 65,535 pixels wide.
        window->backingStore()->resize(QSize(0, 0));
        released << nameOf(window);
    }
    if (released.isEmpty()) return;
    Diagnostics::line(
        QStringLiteral("Window buffers: let go of %1").arg(released.join(QStringLiteral(", "))));
    ProcessMemory::releaseFreedWhenIdle();
}

} // namespace

void WindowBuffers::releaseInactive() {
    release(false);
}

void WindowBuffers::releaseActive() {
    release(true);
}

bool WindowBuffers::holdsBuffer(const QWidget* window) {
    const QBackingStore* store = window->backingStore();
    return store && !store->size().isEmpty();
}
