/*
 * Ties a controller's lifetime to its window: the controller is the window's child, and the window
 * is set to delete itself on close. A close watcher marks the controller closed and calls
 * windowWillClose before that deletion. The two-argument constructor fills the window with a
 * content view through a margin-free layout. showWithoutFocus shows any window without activating
 * it, then clears the attribute's leftover on the native window so later shows can take focus
 * again.
 */
#include "NSManagedWindowController.h"

#include "platform/hotkeys/WindowActivation.h"
#include "toolkit/WindowCloseWatcher.h"

#include <QVBoxLayout>
#include <QWindow>

// With no window given, a new parentless widget becomes the parent, and m_window is read back from
// parent(), so the controller never holds a window it is not a child of.
NSManagedWindowController::NSManagedWindowController(QWidget* window)
    : QObject(window ? window : new QWidget), m_window(static_cast<QWidget*>(parent())) {
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    new WindowCloseWatcher(m_window, [this] {
        // Set before windowWillClose runs, so findController skips this controller while its
        // deletion is still pending.
        m_closed = true;
        windowWillClose();
    });
}

NSManagedWindowController::NSManagedWindowController(QWidget* window, QWidget* contentViewController)
    : NSManagedWindowController(window) {
    m_contentViewController = contentViewController;
    if (!contentViewController) return;
    // A widget holds one layout, so any existing one is deleted before QVBoxLayout installs itself
    // on the window.
    delete m_window->layout();
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(contentViewController);
}

void NSManagedWindowController::showWindow() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void NSManagedWindowController::showWithoutFocus(QWidget* window) {
    if (!window) return;
    const bool was = window->testAttribute(Qt::WA_ShowWithoutActivating);
    // Read before show(), since the show itself may expose the window.
    const bool mapped = window->windowHandle() && window->windowHandle()->isExposed();
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, was);
    // Only a window that was not yet exposed is reported to WindowActivation.
    if (!mapped) WindowActivation::shownWithoutActivation(window->windowHandle());
    // The toolkit passes the attribute on to the native window, where it outlives the attribute: a later
    // show or activation of the window would not take the focus either.
    if (!was && window->windowHandle())
        window->windowHandle()->setProperty("_q_showWithoutActivating", QVariant());
}

NSManagedWindowController* NSManagedWindowController::controllerOfWindow(const QWidget* window) {
    if (!window) return nullptr;
    // Only direct children count, so a controller parented to a widget inside the window is not
    // found.
    return window->findChild<NSManagedWindowController*>(QString(), Qt::FindDirectChildrenOnly);
}

void NSManagedWindowController::windowWillClose() {}
