/*
 * Closes a stack's window without asking: both its own close and the window manager's close end by
 * closing at once.
 */
#include "StackWindow.h"

#include "windows/Compositor.h"

#include <QCloseEvent>

TStackWindow::TStackWindow(TGenericCardWindowController* controller, QWidget* parent)
    : TGenericCardWindow(controller, parent) {
    // Translucency is asked for only while Compositor::isRunning() reports a compositor.
    setAttribute(Qt::WA_TranslucentBackground, Compositor::isRunning());
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::red);
    setPalette(background);
    setAutoFillBackground(true);
}

void TStackWindow::performClose() {
    closeWithoutAsking();
}

void TStackWindow::closeEvent(QCloseEvent* event) {
    event->accept();
}
