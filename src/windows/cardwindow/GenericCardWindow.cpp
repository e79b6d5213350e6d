#include "GenericCardWindow.h"

#include "GenericCardWindowController.h"
#include "utilities/CocoaUtilities.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

// After a card window's close, for a Return meant for the window that left (or the question a close
// used to ask): a Return within half a second is dropped, and the card window that takes over shows no
// caret until the person goes on. A bare Return then still edits nothing; any other key gives the field
// its focus back and goes to it (a shortcut runs with the field focused), Tab only gives the focus back,
// and a click goes where it lands. Main thread.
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
            if (watched != m_pressFor) m_pressFor = nullptr;
            return false;
        case QEvent::MouseButtonPress:
            m_since.invalidate();
            m_takeover.invalidate();
            m_pressFor = nullptr;
            // Before the click: a click on another field moves the focus on from there.
            if (QPointer<QWidget> field = std::exchange(m_held, nullptr))
                field->setFocus(Qt::MouseFocusReason);
            return false;
        case QEvent::ShortcutOverride:
            return shortcutOverride(static_cast<QKeyEvent*>(event));
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent*>(event));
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

    static bool isBareReturn(const QKeyEvent* key) {
        return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
               (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    // A modifier alone waits for the key it goes with.
    static bool isModifier(const QKeyEvent* key) {
        return key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt ||
               key->key() == Qt::Key_Meta || key->key() == Qt::Key_AltGr;
    }

    // The field the key gives the focus back to: the held one, while its window is the active one.
    QWidget* giveFocusBack(const QKeyEvent* key) {
        if (!m_held || isModifier(key) || isBareReturn(key)) return nullptr;
        const QPointer<QWidget> field = std::exchange(m_held, nullptr);
        if (!field->isActiveWindow()) return nullptr;
        field->setFocus(Qt::OtherFocusReason);
        return field;
    }

    // A shortcut comes before its key press: the field gets the focus first, so a command acts on the
    // field the person sees as focused, and the field keeps the keys it takes for itself (Undo in a text).
    bool shortcutOverride(QKeyEvent* key) {
        m_takeover.invalidate();
        QWidget* field = giveFocusBack(key);
        if (!field) return false; // the field's own override (sent below) comes here too
        m_pressFor = field;
        // A shortcut that takes the key sends no key press: the field is forgotten once this key is done.
        QTimer::singleShot(0, this, [this, field = m_pressFor] {
            if (m_pressFor == field) m_pressFor = nullptr;
        });
        const std::unique_ptr<QEvent> resent(key->clone());
        resent->ignore();
        QApplication::sendEvent(m_pressFor, resent.get());
        key->setAccepted(resent->isAccepted());
        return resent->isAccepted();
    }

    bool keyPress(QObject* watched, QKeyEvent* key) {
        m_takeover.invalidate();
        const bool early = m_since.isValid() && m_since.elapsed() < 500;
        m_since.invalidate();
        if (isBareReturn(key) && (early || m_held)) return true;
        QPointer<QWidget> field = std::exchange(m_pressFor, nullptr);
        // A key sent to another window (a popup menu) is that window's.
        if (field && field->window() != static_cast<QWidget*>(watched)->window()) field = nullptr;
        if (!field || !field->hasFocus()) field = giveFocusBack(key);
        if (!field) return false;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return true;
        if (watched == field) return false; // on its way there already
        const std::unique_ptr<QEvent> resent(key->clone());
        if (field) QApplication::sendEvent(field, resent.get());
        return true;
    }

    QElapsedTimer m_since;
    QElapsedTimer m_takeover;
    QPointer<QWidget> m_held;     // the field whose focus is held back
    QPointer<QWidget> m_pressFor; // the field given the focus by the key whose press comes next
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
