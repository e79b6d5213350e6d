#include "WindowBuffers.h"

#include "platform/ProcessMemory.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowBuffers::WindowBuffers(QObject* parent) : QObject(parent) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietTime);
    connect(&m_quiet, &QTimer::timeout, this, &WindowBuffers::releaseInactive);
    qApp->installEventFilter(this);
}

WindowBuffers::~WindowBuffers() {
    if (qApp) qApp->removeEventFilter(this);
}

bool WindowBuffers::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest:
        // A window other than the active one about to draw (Qt asks its platform window, or the widget).
        if (watched->isWindowType()) {
            if (!static_cast<QWindow*>(watched)->isActive()) m_quiet.start();
        } else if (watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->isActiveWindow()) m_quiet.start();
        }
        break;
    case QEvent::WindowDeactivate:
        // Sent to every widget of the window too; the window's own is enough.
        if (watched->isWindowType() ||
            (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()))
            m_quiet.start();
        break;
    case QEvent::Expose:
        // Qt shows an exposed window from its buffer unless something in it changed; without a buffer,
        // all of it has.
        if (watched->isWindowType()) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->windowHandle() == watched && !holdsBuffer(window)) window->update();
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowBuffers::releaseInactive() {
    bool released = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isActiveWindow() || !holdsBuffer(window)) continue;
        // Empty but valid: an invalid size would have the platform make an image 65,535 pixels wide.
        window->backingStore()->resize(QSize(0, 0));
        released = true;
    }
    if (released) ProcessMemory::releaseFreedWhenIdle();
}

bool WindowBuffers::holdsBuffer(const QWidget* window) {
    const QBackingStore* store = window->backingStore();
    return store && !store->size().isEmpty();
}
