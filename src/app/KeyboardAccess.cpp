/*
 * An application-wide event filter that turns keys into menu and focus navigation. F10 or a lone
 * Alt opens the main menu, Shift+F10 or a context-menu request opens a row menu, F6 toggles
 * between the sheet browser and a card window, and Shift+F6 focuses the dock. m_altAlone records
 * whether Alt has been pressed and released with nothing in between; other keys, shortcuts, clicks
 * and deactivation clear it. Row menus are built on each request from MainMenu's row commands and,
 * for row text, its standard context menu, and are deleted when hidden. m_beforeBrowser remembers
 * where the focus was so the next F6 can return to it.
 */
#include "KeyboardAccess.h"

#include "MainMenu.h"

#include "model/ModelContracts.h"
#include "model/SheetManager.h"
#include "utilities/widgets/ViewUtilities.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/outline/OutlineView.h"
#include "windows/rows/CardTextView.h"
#include "windows/sheetbrowser/SheetBrowserViews.h"
#include "windows/sheetbrowser/SheetBrowserWindowController.h"
#include "windows/sheetbrowser/SheetOutlineView.h"
#include "windows/side/DockWindowController.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QWindow>

namespace {

// The row commands a row's menu offers after its text's.
const char* const kRowCommands[] = {"toggleTaskCompleted", "indentRowRight", "indentRowLeft", "moveRowUp",
                                    "moveRowDown",         "expandRow",      "collapseRow",   "showInfo",
                                    "showInCalendar",      "copyLinkAddress"};

// Walks up from the focus widget, so focus anywhere inside a QKeySequenceEdit counts.
bool recordingKeys() {
    for (QWidget* each = QApplication::focusWidget(); each; each = each->parentWidget())
        if (qobject_cast<QKeySequenceEdit*>(each)) return true;
    return false;
}

// A menu or a pop-over has the keys: they are its own.
bool popupOpen() {
    QWidget* active = QApplication::activeWindow();
    // A window whose class inherits "NSPopover" counts as a popup here too.
    return QApplication::activePopupWidget() || (active && active->inherits("NSPopover"));
}

bool isKey(const QKeyEvent* key, Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The keypad bit is ignored, but the other modifiers must match exactly. Ctrl+F10, for
    // example, does not match F10 alone.
    return key->key() == code && (key->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

// The outline a row's text or the outline itself stands in; null elsewhere.
TCardOutlineView* outlineOf(QWidget* widget) {
    // The walk starts at the widget itself, so the outline itself is found too.
    for (QWidget* each = widget; each; each = each->parentWidget())
        if (auto* outline = qobject_cast<TCardOutlineView*>(each)) return outline;
    return nullptr;
}

// The commands keep the focus the person had while a menu they opened is shown.
void keepFocusWhileShown(QMenu* menu, QWidget* focus) {
    // The focus is held before the menu pops up and released when it hides. The connection is made
    // with the menu as context, so it goes away with the menu.
    ViewUtilities::keepCommandFocus(focus);
    QObject::connect(menu, &QMenu::aboutToHide, menu, [] { ViewUtilities::releaseCommandFocus(); });
}

} // namespace

// The menu is the parent, so this object is destroyed with it. A filter on the application sees
// the events of every object.
KeyboardAccess::KeyboardAccess(MainMenu& menu) : QObject(&menu), m_menu(menu) {
    qApp->installEventFilter(this);
}

KeyboardAccess::~KeyboardAccess() {
    qApp->removeEventFilter(this);
}

void KeyboardAccess::openMainMenu() {
    QWidget* window = QApplication::activeWindow();
    QMenu* root = m_menu.menu();
    if (!window || !root || popupOpen()) return;
    QToolButton* button = nullptr;
    // If several buttons named "menuButton" are visible, the last one found wins.
    for (QToolButton* each : window->findChildren<QToolButton*>(QStringLiteral("menuButton")))
        if (each->isVisible()) button = each;
    const QPoint at =
        button ? button->mapToGlobal(QPoint(0, button->height())) : window->mapToGlobal(QPoint());
    root->popup(at);
    // As the first Down key would: the first item active, its submenu not yet open.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The Down key is sent synchronously right after popup, so the first item is already active
    // when the menu shows.
    QCoreApplication::sendEvent(root, &down);
}

// Returns null when the target is not inside an outline, so callers let the event go on.
QMenu* KeyboardAccess::openRowMenu(QWidget* target, bool fromKeyboard, const QPoint& click) {
    TCardOutlineView* outline = outlineOf(target);
    if (!outline) return nullptr;
    auto* text = qobject_cast<TCardTextView*>(target);
    QMenu* menu = nullptr;
    QPoint at;
    QList<QAction*> rowCommands;
    // Commands MainMenu lacks are skipped, and the rest keep the order of kRowCommands.
    for (const char* name : kRowCommands)
        if (QAction* action = m_menu.action(QString::fromLatin1(name))) rowCommands << action;
    // The row's commands first, then those of its text.
    if (text) {
        at = text->viewport()->mapToGlobal(text->cursorRect().bottomLeft());
        // Its link and selection items for the place clicked, or for the caret.
        const QPoint place =
            fromKeyboard ? text->cursorRect().center() : text->viewport()->mapFromGlobal(click);
        // The standard menu takes a document position, so the viewport point is shifted by the
        // scroll offsets. A click at viewport (10,20) with vertical scroll 300 gives (10,320).
        menu = text->createStandardContextMenu(
            place + QPoint(text->horizontalScrollBar()->value(), text->verticalScrollBar()->value()));
        // Undo and Redo of the card, not of the text alone (whose own undo is off): the program's.
        for (QAction* standard : menu->actions())
            for (const QString& name : {QStringLiteral("undo"), QStringLiteral("redo")})
                if (standard->objectName() == QLatin1String("edit-") + name)
                    if (QAction* command = m_menu.action(name)) {
                        // Inserting before the standard action and then removing it puts the
                        // program's command in the same place.
                        menu->insertAction(standard, command);
                        menu->removeAction(standard);
                    }
        // The row commands and a separator go before the text's first item. If the menu is empty,
        // first is null and they are appended.
        QAction* first = menu->actions().value(0);
        menu->insertActions(first, rowCommands);
        menu->insertSeparator(first);
    } else {
        // Without a text view the menu opens a quarter of the way into the outline, and the
        // outline owns it.
        at = outline->mapToGlobal(QPoint(outline->width() / 4, outline->height() / 4));
        menu = new QMenu(outline);
        menu->addActions(rowCommands);
        menu->addSeparator();
        if (QAction* copy = m_menu.action(QStringLiteral("copy"))) menu->addAction(copy);
    }
    if (!fromKeyboard) at = click;
    // A chosen item hides the menu without closing it.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->setObjectName(QStringLiteral("rowMenu"));
    keepFocusWhileShown(menu, text ? static_cast<QWidget*>(text) : outline);
    m_menu.validateCommands(menu);
    menu->popup(at);
    // Only a keyboard-opened menu gets its first item activated.
    if (fromKeyboard) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &down);
    }
    return menu;
}

void KeyboardAccess::toggleBrowserFocus(QWidget* from) {
    SheetBrowserWindowController* browser = SheetBrowserWindowController::sharedController();
    if (!browser || !browser->isAvailable()) {
        QApplication::beep();
        return;
    }
    QWidget* window = browser->browserWindow();
    // The key came to the browser or the browser is active, so the focus goes back to a card.
    if (from == window || QApplication::activeWindow() == window) {
        // Back to the card the keys came from, or to one of the sheet shown now.
        QWidget* back = m_beforeBrowser && m_beforeBrowser->isVisible() ? m_beforeBrowser->window() : nullptr;
        // Falls back to the last visible card window among the controllers. If none is visible,
        // nothing happens and no beep sounds.
        if (!back)
            for (TCardControllerProtocol* each : TSheetManager::SharedManager()->GetControllers())
                if (auto* card = dynamic_cast<TCardWindowController*>(each);
                    card && static_cast<QWidget*>(card->window())->isVisible())
                    back = static_cast<QWidget*>(card->window());
        if (!back) return;
        back->activateWindow();
        back->raise();
        // The focus is restored only when the remembered widget lies in the window returned to.
        if (m_beforeBrowser && back->isAncestorOf(m_beforeBrowser))
            m_beforeBrowser->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus is recorded before the browser takes it; it may be null.
    m_beforeBrowser = QApplication::focusWidget();
    if (!window->isVisible()) browser->showWindow();
    window->activateWindow();
    TSheetOutlineView* sheets = browser->browser();
    sheets->setFocus(Qt::OtherFocusReason);
    // A selected row of -1 means there is no selection, so there is nothing to scroll to.
    if (sheets->selectedRow() >= 0) sheets->scrollRowToVisible(sheets->selectedRow());
}

void KeyboardAccess::focusDock() {
    auto* dock = dynamic_cast<TDockController*>(ModelContracts::dockWindow());
    if (!dock || !dock->beginKeyboardNavigation()) QApplication::beep();
}

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Set on every key press: true only for a non-repeating Alt with no other modifier. Alt
        // then D clears it, so releasing Alt does not open the menu.
        m_altAlone =
            key->key() == Qt::Key_Alt && !(key->modifiers() & ~Qt::AltModifier) && !key->isAutoRepeat();
        // Nor while a key recorder takes every key as it is.
        if (popupOpen() || QApplication::activeModalWidget() || QWidget::keyboardGrabber() || recordingKeys())
            break;
        if (isKey(key, Qt::Key_F10)) {
            openMainMenu();
            return true;
        }
        if (isKey(key, Qt::Key_F10, Qt::ShiftModifier)) {
            // The key is consumed only when a row menu opened; otherwise it goes on to the focused
            // widget.
            return openRowMenu(QApplication::focusWidget(), true) != nullptr;
        }
        if (isKey(key, Qt::Key_F6)) {
            // The window the key came to, which the desktop may not have reported active.
            QWidget* from = QApplication::activeWindow();
            // The key may reach the filter on a QWindow rather than a widget. In that case the
            // top-level widget with that window handle is used.
            if (watched->isWidgetType())
                from = static_cast<QWidget*>(watched)->window();
            else if (auto* handle = qobject_cast<QWindow*>(watched))
                for (QWidget* each : QApplication::topLevelWidgets())
                    if (each->windowHandle() == handle) from = each;
            toggleBrowserFocus(from);
            return true;
        }
        if (isKey(key, Qt::Key_F6, Qt::ShiftModifier)) {
            focusDock();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The release opens the menu only under the same conditions the press checks. Clearing the
        // flag first makes it open once.
        if (key->key() == Qt::Key_Alt && m_altAlone && !popupOpen() && !QApplication::activeModalWidget() &&
            !QWidget::keyboardGrabber() && !recordingKeys()) {
            m_altAlone = false;
            openMainMenu();
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride:
        // A key that a shortcut takes (a mnemonic, Alt+D) never comes as a key press.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) m_altAlone = false;
        break;
    case QEvent::MouseButtonPress:
    // Alt+click, switching windows or a change of application state must not leave a lone Alt
    // pending.
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
        m_altAlone = false;
        break;
    case QEvent::ContextMenu:
        // While a popup is open, its own context menu handling is left alone.
        if (watched->isWidgetType() && !QApplication::activePopupWidget()) {
            // A scroll area's menu comes to its viewport first.
            auto* widget = static_cast<QWidget*>(watched);
            auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
            // An event that comes to a viewport is redirected to the scroll area, so the text-view
            // cast below can match.
            if (area && area->viewport() == widget) widget = area;
            const auto* request = static_cast<QContextMenuEvent*>(event);
            // Any reason other than a mouse click, such as the Menu key, is treated as keyboard:
            // the menu opens at the caret with its first item active.
            const bool keyboard = request->reason() != QContextMenuEvent::Mouse;
            if ((qobject_cast<TCardTextView*>(widget) || qobject_cast<TCardOutlineView*>(widget)) &&
                openRowMenu(widget, keyboard, request->globalPos()))
                return true;
        }
        break;
    default:
        break;
    }
    // Everything not consumed above passes through to the base filter.
    return QObject::eventFilter(watched, event);
}
