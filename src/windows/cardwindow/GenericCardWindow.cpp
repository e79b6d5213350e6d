#include "GenericCardWindow.h"

#include "GenericCardWindowController.h"
#include "utilities/CocoaUtilities.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <memory>
#include <utility>

namespace {

// After a card window's close, for a Return meant for the window that left (or the question a close
// used to ask): a Return within half a second is dropped, and the card window that takes over shows no
// caret until the person goes on. A bare Return then still edits nothing; any other key gives the field
// its focus back and goes to it, Tab only gives the focus back, and a click goes where it lands. Main
// thread.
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
        m_held = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            if (m_takeover.isValid()) return takeOver(watched, event);
            m_held = nullptr; // the focus went elsewhere
            return false;
        case QEvent::MouseButtonPress:
            m_since.invalidate();
            m_takeover.invalidate();
            // Before the click: a click on another field moves the focus on from there.
            if (QPointer<QWidget> field = std::exchange(m_held, nullptr))
                field->setFocus(Qt::MouseFocusReason);
            return false;
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    // The focus a card window gets back as it becomes active is held back: the window keeps the keys.
    bool takeOver(QObject* watched, QEvent* event) {
        auto* widget = static_cast<QWidget*>(watched);
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason ||
            !qobject_cast<TGenericCardWindow*>(widget->window()))
            return false;
        const bool soon = m_takeover.elapsed() < 2000;
        m_takeover.invalidate();
        if (!soon) return false;
        widget->clearFocus();
        m_held = widget;
        return true;
    }

    bool keyPress(QKeyEvent* key) {
        m_takeover.invalidate();
        const bool bareReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool early = m_since.isValid() && m_since.elapsed() < 500;
        m_since.invalidate();
        if (bareReturn && (early || m_held)) return true;
        // A modifier alone waits for the key it goes with.
        if (!m_held || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
            key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta || key->key() == Qt::Key_AltGr)
            return false;
        const QPointer<QWidget> field = std::exchange(m_held, nullptr);
        if (!field->isActiveWindow()) return false;
        field->setFocus(Qt::OtherFocusReason);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return true;
        const std::unique_ptr<QEvent> resent(key->clone());
        if (field) QApplication::sendEvent(field, resent.get());
        return true;
    }

    QElapsedTimer m_since;
    QElapsedTimer m_takeover;
    QPointer<QWidget> m_held; // the field whose focus is held back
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
