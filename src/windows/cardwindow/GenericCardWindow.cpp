#include "GenericCardWindow.h"

#include "GenericCardWindowController.h"
#include "utilities/CocoaUtilities.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>

namespace {

// Drops a Return pressed within half a second of a card window's close: it was meant for the window
// that left (or the question a close used to ask), not for the one that took the focus. Main thread.
class ReturnAfterClose : public QObject {
public:
    static ReturnAfterClose& shared() {
        static auto* guard = [] {
            auto* made = new ReturnAfterClose;
            made->setParent(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *guard;
    }
    void arm() { m_since.start(); }

protected:
    // One Return is dropped; any other key or a click first ends the hold.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_since.isValid() || !watched->isWidgetType()) return false;
        if (event->type() == QEvent::MouseButtonPress) m_since.invalidate();
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool bareReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool drop = bareReturn && m_since.elapsed() < 500;
        m_since.invalidate();
        return drop;
    }

private:
    QElapsedTimer m_since;
};

} // namespace

void TGenericCardWindow::holdReturnAfterClose() {
    ReturnAfterClose::shared().arm();
}

TGenericCardWindow::TGenericCardWindow(TGenericCardWindowController* controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_controller(controller) {}

TCard* TGenericCardWindow::card() const {
    TCard* card = m_controller ? m_controller->card() : nullptr;
    if (!card) CocoaUtilities::Fatal(QStringLiteral("Card window controller is invalid."));
    return card;
}

void TGenericCardWindow::performClose() {
    if (m_controller && !m_controller->windowShouldClose()) return;
    if (m_controller)
        m_controller->performClose();
    else
        closeWithoutAsking();
}

bool TGenericCardWindow::validateMenuItem(const QString& action) const {
    return action == QLatin1String("performClose");
}

void TGenericCardWindow::closeWithoutAsking() {
    m_closing = true;
    close();
    m_closing = false;
}

void TGenericCardWindow::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    event->ignore();
    holdReturnAfterClose();
    closeFromWindowManager();
}
