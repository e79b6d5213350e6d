#include "GenericCardWindow.h"

#include "GenericCardWindowController.h"
#include "utilities/CocoaUtilities.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// After a card window's close, for a Return meant for the window that left (or the question a close
// used to ask): a Return within half a second is dropped, and the card window that takes over shows no
// caret, so a later Return edits nothing; Tab or a click goes into it. Main thread.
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
    void arm() {
        m_since.start();
        m_takeover.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        if (event->type() == QEvent::FocusIn && m_takeover.isValid()) return takeOver(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            m_since.invalidate();
            m_takeover.invalidate();
        }
        if (event->type() != QEvent::KeyPress) return false;
        // Any key ends both holds; one Return is dropped.
        m_takeover.invalidate();
        if (!m_since.isValid()) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool bareReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool drop = bareReturn && m_since.elapsed() < 500;
        m_since.invalidate();
        return drop;
    }

private:
    // The focus a card window gets back as it becomes active is let go: the window keeps the keys.
    bool takeOver(QObject* watched, QEvent* event) {
        auto* widget = static_cast<QWidget*>(watched);
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason ||
            !qobject_cast<TGenericCardWindow*>(widget->window()))
            return false;
        const bool soon = m_takeover.elapsed() < 2000;
        m_takeover.invalidate();
        if (!soon) return false;
        widget->clearFocus();
        return true;
    }

    QElapsedTimer m_since;
    QElapsedTimer m_takeover;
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
