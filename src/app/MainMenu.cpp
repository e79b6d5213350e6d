/*
 * Builds the program's single command menu and sends each chosen command to one of three places:
 * the front card window, the focused text widget, or the app controller. Every item is made
 * through add(), which tags it with its target and, when it has keys, puts it in the list of
 * shortcut actions copied onto each non-modal top-level window. Menus re-check their items each
 * time they open through isEnabled(), and trigger() checks again before running, since keys fire
 * without a menu opening. An application-wide event filter keeps keys tied to the current state,
 * adds shortcuts to windows as they show and re-pins the browser's foot button. Undo can also
 * bring back a just-deleted card while the snapshots taken by rememberDeletion() show nothing has
 * changed since.
 */
#include "MainMenu.h"

#include "AboutWindow.h"
#include "AppController.h"
#include "DockMenu.h"
#include "KeyboardAccess.h"
#include "Launcher.h"
#include "ShellWindows.h"

#include "model/Globals.h"
#include "model/SheetManager.h"
#include "model/SheetNotifications.h"
#include "model/Themes.h"
#include "model/ui/ModelWidgets.h"
#include "platform/NotificationCenter.h"
#include "utilities/widgets/ViewUtilities.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/cardwindow/MainMenuButton.h"
#include "windows/richtext/MemoleafViewController.h"
#include "windows/sheetbrowser/SheetBrowserViews.h"
#include "windows/sheetbrowser/SheetBrowserWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

// The menu the constructor publishes, read through shared(); the destructor clears it only while
// it still points at that instance.
MainMenu* s_shared = nullptr;

// After the start's first windows are drawn.
constexpr int kGlobalMenuProbeDelayMs = 1000;

// Dynamic property on each command action holding its Target as an int; isEnabled and trigger read
// it back, and validateCommands treats its presence as the sign of a command item.
const char* const kTarget = "menuTarget";
// A submenu whose items are commands validated with its menu.
const char* const kGroup = "menuGroup";

// Card commands whose items show a check mark.
const QSet<QString>& markedCommands() {
    // A function-local static, built on the first call and then shared by add() and the colour
    // items. An action is made checkable only when its command name is in this set, so
    // card-validated check marks are shown just for these.
    static const QSet<QString> names{
        QStringLiteral("toggleFloating"),      QStringLiteral("showTasks"),
        QStringLiteral("showForecast"),        QStringLiteral("showImportant"),
        QStringLiteral("changeTheme"),         QStringLiteral("changeBackgroundColor"),
        QStringLiteral("rowNumberingChanged"), QStringLiteral("defaultItemChanged"),
        QStringLiteral("toggleTaskCompleted")};
    return names;
}

// The focused text field or editor (the one focused when the open menu opened); null when the focus is
// elsewhere.
QWidget* focusedText() {
    // Starts from the widget ViewUtilities reports for commands, which the root menu's aboutToShow
    // records with keepCommandFocus.
    QWidget* focus = ViewUtilities::commandFocusWidget();
    // An editable box takes the focus for its field.
    if (auto* box = qobject_cast<QComboBox*>(focus); box && box->lineEdit()) return box->lineEdit();
    // Only these three kinds count as text. Any other focused widget gives null, which makes copy
    // and paste go to the card's rows instead (see edit and isEnabled).
    if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QLineEdit*>(focus))
        return focus;
    return nullptr;
}

// Asks the widget's own undo state: rich and plain editors through their document, a line edit
// directly. Any other widget, null included, gives false.
bool textCanUndo(QWidget* text, bool redo) {
    if (auto* edit = qobject_cast<QTextEdit*>(text))
        return redo ? edit->document()->isRedoAvailable() : edit->document()->isUndoAvailable();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(text))
        return redo ? edit->document()->isRedoAvailable() : edit->document()->isUndoAvailable();
    if (auto* line = qobject_cast<QLineEdit*>(text))
        return redo ? line->isRedoAvailable() : line->isUndoAvailable();
    return false;
}

// The same three kinds; any other widget, null included, counts as not editable, which keeps Cut
// disabled when no text has the focus.
bool textIsEditable(QWidget* text) {
    if (auto* edit = qobject_cast<QTextEdit*>(text)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(text)) return !edit->isReadOnly();
    if (auto* line = qobject_cast<QLineEdit*>(text)) return !line->isReadOnly();
    return false;
}

// The undo steps of the active card window (the outline's edits); null without one.
QUndoStack* windowUndoStack(TCardWindowController* front) {
    // Only a stack that is a direct child of the controller is found; a stack deeper in its tree
    // is not.
    return front ? front->findChild<QUndoStack*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The character after a single '&' (lower case); null without one.
QChar mnemonicOf(const QString& text) {
    // Walks pairs of characters; "&&" is an escaped ampersand, so i steps past its second half.
    // Example: in "Save && &Quit" the pair at 5 and 6 is skipped, the '&' at 8 is followed by 'Q',
    // and 'q' is returned. A '&' in the last position is never looked at, because i + 1 must stay
    // below the size.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
            ++i;
        }
    return {};
}

// A mnemonic for each item that has none: the first free initial of a word, else any free letter.
void assignMnemonics(QMenu* menu) {
    // The first pass collects the mnemonics titles already carry, so the ones chosen below never
    // repeat them. Everything is compared in lower case.
    QSet<QChar> used;
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        if (const QChar taken = mnemonicOf(action->text()); !taken.isNull()) used.insert(taken);
    for (QAction* action : actions) {
        const QString text = action->text();
        // Separators, untitled items and items that already have a mnemonic are left alone, so
        // running this again on each show changes nothing already set.
        if (action->isSeparator() || text.isEmpty() || !mnemonicOf(text).isNull()) continue;
        qsizetype at = -1;
        // Two passes: first only word initials (index 0, or right after a non-alphanumeric
        // character), then any free letter or digit. Example: with 'n' and 'f' taken, "New Folder"
        // finds no initial, and the second pass takes 'e' at index 1, giving "N&ew Folder".
        for (const bool initials : {true, false}) {
            for (qsizetype i = 0; i < text.size() && at < 0; ++i) {
                const QChar c = text[i];
                if (!c.isLetterOrNumber() || c == QLatin1Char('&') || used.contains(c.toLower())) continue;
                if (initials && i > 0 && text[i - 1].isLetterOrNumber()) continue;
                at = i;
            }
            if (at >= 0) break;
        }
        // No free character at all: the item stays without a mnemonic.
        if (at < 0) continue;
        used.insert(text[at].toLower());
        // The '&' is inserted before the character, so its case in the title is kept; its
        // lower-case form is marked taken for the items that follow.
        action->setText(text.left(at) + QLatin1Char('&') + text.mid(at));
    }
}

// A box of a bar (the style bar's font and size boxes) or its field.
bool isBarField(const QWidget* widget) {
    // True for a combo box itself or for a widget whose parent is one, such as the box's line
    // edit; null gives false.
    return widget &&
           (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QComboBox*>(widget->parentWidget()));
}

// The text Undo and Redo act on: the focused text while it has its own step to take (in a box of a bar,
// digits typed and not yet given); else the front card's note, whose formatting from its style bar is a
// step of its own even with the focus there. None while the window's own step came last.
QWidget* undoText(TCardWindowController* front, bool redo) {
    // While the card window's own step is the newest, Undo belongs to that window, so no text is
    // returned; Redo skips this check.
    if (!redo && front && front->undoStepIsNewest()) return nullptr;
    // The focused text wins only while it has a step in the asked direction; otherwise the front
    // window's note views are searched.
    QWidget* text = focusedText();
    if (text && textCanUndo(text, redo)) return text;
    // The first visible note view, in findChildren order, that has a step in the asked direction
    // is returned.
    if (front && front->window())
        for (TNoteTextView* note : static_cast<QWidget*>(front->window())->findChildren<TNoteTextView*>())
            if (note->isVisible() && textCanUndo(note, redo)) return note;
    return nullptr;
}

// The sheet browser's menu button sits at the foot of its content.
const char* const kAtFoot = "mainMenuAtFoot";

// Pins the button 4 pixels from the left and bottom of its parent, which it needs to have; raise()
// keeps it above siblings. The event filter calls this again on every resize of the content.
void placeAtFoot(QToolButton* button) {
    const QWidget* content = button->parentWidget();
    button->move(4, content->height() - button->sizeHint().height() - 4);
    button->raise();
}

} // namespace

// Null before a menu is constructed and after its destructor.
MainMenu* MainMenu::shared() {
    return s_shared;
}

// Builds every menu first, then publishes itself as shared, installs the default About hook only
// if none is set, hands the root to MainMenuButton, attaches to the shell and creates
// KeyboardAccess.
MainMenu::MainMenu(AppController& controller, ShellWindows* shell, QObject* parent)
    : QObject(parent), m_controller(controller) {
    // Each card deletion snapshots the undo stacks and text documents, so a later Undo can tell
    // whether anything changed since.
    NotificationCenter::defaultCenter().addObserver(this, kCardDeletedNotification, nullptr,
                                                    [this](const Notification&) { rememberDeletion(); });
    // Tracks where the person goes after a deletion: the first other window to become front is
    // remembered as the deletion place, and reaching yet another window forgets the deleted card.
    // A front window showing the deleted card itself is ignored.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (!TSheetManager::SharedManager()->GetDeletedCard()) return;
        TCardWindowController* front = m_controller.frontController();
        if (!front || front->card() == TSheetManager::SharedManager()->GetDeletedCard()) return;
        if (!m_deletionPlace) {
            m_deletionPlace = front;
        } else if (m_deletionPlace != front) {
            TSheetManager::SharedManager()->ForgetDeletedCard();
            forgetDeletion();
        }
    });
    // The root has no parent and is deleted in the destructor; its top-level submenus are the ones
    // the badge, the menu button and the global bar show.
    m_root = new QMenu(NSBundleName());
    // Commands act where the person was when the menu opened, whatever the menu did with the focus.
    connect(m_root, &QMenu::aboutToShow, this, [this] {
        // With a popup already active, the opening comes from inside the menus, and the focus
        // recorded at the first opening stays.
        if (!QApplication::activePopupWidget()) ViewUtilities::keepCommandFocus(QApplication::focusWidget());
        assignMnemonics(m_root);
    });
    // The chosen command runs right after the menu hides.
    connect(m_root, &QMenu::aboutToHide, this, [] { ViewUtilities::releaseCommandFocus(); });
    // When isMini() holds, sheet-level commands (New Sheet, Import, the Sheet menu, the browser
    // items) are left out.
    const bool mini = isMini();

    // Items added here without a target argument take add()'s default target.
    QMenu* app = m_root->addMenu(NSBundleName());
    add(app, QStringLiteral("About %1").arg(NSBundleName()), QStringLiteral("about"));
    add(app, QStringLiteral("Check For Updates..."), QStringLiteral("checkForUpdates"));
    app->addSeparator();
    add(app, QStringLiteral("Preferences..."), QStringLiteral("preferences"),
        QKeySequence(QStringLiteral("Ctrl+,")));
    app->addSeparator();
    // Quit is routed in trigger() to Launcher::quitOnSignal, not to the controller's perform, and
    // isEnabled leaves it enabled whatever the controller would say.
    add(app, QStringLiteral("Quit %1").arg(NSBundleName()), QStringLiteral("terminate"),
        QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* file = m_root->addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("New Card"), QStringLiteral("newDocument"),
        QKeySequence(QStringLiteral("Ctrl+N")));
    add(file, QStringLiteral("New Task Card"), QStringLiteral("newJobslate"));
    add(file, QStringLiteral("New List Card"), QStringLiteral("newListCard"));
    add(file, QStringLiteral("New Rich-Text Card"), QStringLiteral("newMemoleaf"));
    add(file, QStringLiteral("New Tab"), QStringLiteral("newTab"), QKeySequence(QStringLiteral("Ctrl+T")),
        Target::Card);
    if (!mini)
        add(file, QStringLiteral("New Sheet"), QStringLiteral("newSheet"),
            QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    file->addSeparator();
    add(file, QStringLiteral("Open Sheet..."), QStringLiteral("openDocument"),
        QKeySequence(QStringLiteral("Ctrl+O")));
    if (!mini) {
        QMenu* import = file->addMenu(QStringLiteral("Import"));
        add(import, QStringLiteral("Text as Tasks..."), QStringLiteral("importDocumentAsTasks"));
        add(import, QStringLiteral("Text as List..."), QStringLiteral("importDocumentAsList"));
        add(import, QStringLiteral("Text as Note..."), QStringLiteral("importDocumentAsNote"));
        // Import has no group property, so File's validation skips it; it validates its own items
        // when it opens.
        connect(import, &QMenu::aboutToShow, this, [this, import] { validate(import); });
    }
    add(file, QStringLiteral("Convert Legacy Sheets..."), QStringLiteral("convertLegacySheets"));
    file->addSeparator();
    add(file, QStringLiteral("Close"), QStringLiteral("performClose"), QKeySequence(QStringLiteral("Ctrl+W")),
        Target::Card);
    add(file, QStringLiteral("Save"), QStringLiteral("saveDocument"), QKeySequence(QStringLiteral("Ctrl+S")),
        Target::Card);
    add(file, QStringLiteral("Save As..."), QStringLiteral("saveDocumentAs"),
        QKeySequence(QStringLiteral("Ctrl+Shift+S")), Target::Card);
    add(file, QStringLiteral("Export..."), QStringLiteral("exportDocumentAs"),
        QKeySequence(QStringLiteral("Ctrl+Shift+E")), Target::Card);
    // Rebuilt on each show instead of being validated.
    QMenu* sharing = file->addMenu(QStringLiteral("Share"));
    connect(sharing, &QMenu::aboutToShow, this, [this, sharing] { fillSharing(sharing); });

    QMenu* edit = m_root->addMenu(QStringLiteral("Edit"));
    // Edit-target items are judged from the focused text and the undo stacks in isEnabled and run
    // by edit().
    add(edit, QStringLiteral("Undo"), QStringLiteral("undo"), QKeySequence(QStringLiteral("Ctrl+Z")),
        Target::Edit);
    // Redo answers both keys desktop programs use for it.
    add(edit, QStringLiteral("Redo"), QStringLiteral("redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
        Target::Edit)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    edit->addSeparator();
    add(edit, QStringLiteral("Cut"), QStringLiteral("cut"), QKeySequence(QStringLiteral("Ctrl+X")),
        Target::Edit);
    add(edit, QStringLiteral("Copy"), QStringLiteral("copy"), QKeySequence(QStringLiteral("Ctrl+C")),
        Target::Edit);
    add(edit, QStringLiteral("Paste"), QStringLiteral("paste"), QKeySequence(QStringLiteral("Ctrl+V")),
        Target::Edit);
    // Paste as Rows goes to the card even while a text field has the focus.
    add(edit, QStringLiteral("Paste as Rows"), QStringLiteral("pasteAsItems"),
        QKeySequence(QStringLiteral("Ctrl+Shift+V")), Target::Card);
    add(edit, QStringLiteral("Select All"), QStringLiteral("selectAll"),
        QKeySequence(QStringLiteral("Ctrl+A")), Target::Edit);
    edit->addSeparator();
    add(edit, QStringLiteral("Copy Link"), QStringLiteral("copyLinkAddress"),
        QKeySequence(QStringLiteral("Ctrl+Shift+C")), Target::Card);
    add(edit, QStringLiteral("Find..."), QStringLiteral("performFindPanelAction"),
        QKeySequence(QStringLiteral("Ctrl+F")), Target::Card);
    add(edit, QStringLiteral("Always Paste and Match Style"), QStringLiteral("togglePasteAndMatchStyle"));

    QMenu* card = m_root->addMenu(QStringLiteral("Card"));
    // Card commands are built in buildCardMenu, all targeted at the front card window.
    buildCardMenu(card);

    // Stays null when mini; the loop that connects validation skips null menus.
    QMenu* sheet = nullptr;
    if (!mini) {
        sheet = m_root->addMenu(QStringLiteral("Sheet"));
        QMenu* sheets = sheet->addMenu(QStringLiteral("Sheets"));
        sheets->menuAction()->setObjectName(QStringLiteral("sheetsMenu"));
        // Refilled from the sheet manager each time it opens.
        connect(sheets, &QMenu::aboutToShow, this, [this, sheets] { fillSheets(sheets); });
        add(sheet, QStringLiteral("Next Sheet"), QStringLiteral("nextSheet"),
            QKeySequence(QStringLiteral("Ctrl+]")));
        add(sheet, QStringLiteral("Previous Sheet"), QStringLiteral("previousSheet"),
            QKeySequence(QStringLiteral("Ctrl+[")));
        sheet->addSeparator();
        add(sheet, QStringLiteral("New Sheet Group"), QStringLiteral("addSheetGroup"));
        add(sheet, QStringLiteral("Add Sheet as Stack"), QStringLiteral("addSheetAsStack"));
        add(sheet, QStringLiteral("Delete Sheet"), QStringLiteral("deleteSheet"));
        add(sheet, QStringLiteral("Show Sheet in File Manager"), QStringLiteral("revealSheetInFinder"));
        add(sheet, QStringLiteral("Open Sheet Folder"), QStringLiteral("openSheetFolder"));
    }

    QMenu* view = m_root->addMenu(QStringLiteral("View"));
    if (!mini) {
        add(view, QStringLiteral("Show Sheet Browser"), QStringLiteral("toggleSheetBrowser"),
            QKeySequence(QStringLiteral("Ctrl+Shift+B")));
        add(view, QStringLiteral("Auto-Hide Sheet Browser"), QStringLiteral("autoHideSheetBrowser"));
        add(view, QStringLiteral("Show Sheets as Drawer"), QStringLiteral("showSheetsAsDrawer"));
        add(view, QStringLiteral("Show Sheets as List"), QStringLiteral("showSheetsAsList"));
        add(view, QStringLiteral("Show Group Rows"), QStringLiteral("showGroupRowsInBrowser"));
        QMenu* side = view->addMenu(QStringLiteral("Sheet Browser Side"));
        // Both choices share one command name; the data value 0 or 1 tells them apart in the
        // controller's validation and perform calls. This submenu validates itself, having no
        // group property.
        add(side, QStringLiteral("Left"), QStringLiteral("sheetBrowserSideChanged"))->setData(0);
        add(side, QStringLiteral("Right"), QStringLiteral("sheetBrowserSideChanged"))->setData(1);
        connect(side, &QMenu::aboutToShow, this, [this, side] { validate(side); });
        view->addSeparator();
    }
    add(view, QStringLiteral("Hide Side Bar"), QStringLiteral("toggleSideBar"),
        QKeySequence(QStringLiteral("Ctrl+Alt+S")), Target::Card);
    add(view, QStringLiteral("Hide Bottom Bar"), QStringLiteral("toggleBottomBar"),
        QKeySequence(QStringLiteral("Ctrl+Alt+B")), Target::Card);
    view->addSeparator();
    add(view, QStringLiteral("All Rows"), QStringLiteral("showTasks"), QKeySequence(QStringLiteral("Ctrl+1")),
        Target::Card);
    add(view, QStringLiteral("Forecast"), QStringLiteral("showForecast"),
        QKeySequence(QStringLiteral("Ctrl+2")), Target::Card);
    add(view, QStringLiteral("Important"), QStringLiteral("showImportant"),
        QKeySequence(QStringLiteral("Ctrl+3")), Target::Card);
    view->addSeparator();
    add(view, QStringLiteral("Full Screen"), QStringLiteral("toggleFullScreen"),
        QKeySequence(QStringLiteral("F11")), Target::Card);
    add(view, QStringLiteral("Enable Dashboard Mode"), QStringLiteral("toggleDashboardMode"));

    QMenu* window = m_root->addMenu(QStringLiteral("Window"));
    add(window, QStringLiteral("Minimize"), QStringLiteral("performMiniaturize"),
        QKeySequence(QStringLiteral("Ctrl+M")), Target::Card);
    add(window, QStringLiteral("Float"), QStringLiteral("toggleFloating"),
        QKeySequence(QStringLiteral("Ctrl+Alt+F")), Target::Card);
    window->addSeparator();
    add(window, QStringLiteral("Next Tab"), QStringLiteral("nextCard"),
        QKeySequence(QStringLiteral("Ctrl+PgDown")), Target::Card);
    add(window, QStringLiteral("Previous Tab"), QStringLiteral("previousCard"),
        QKeySequence(QStringLiteral("Ctrl+PgUp")), Target::Card);

    QMenu* help = m_root->addMenu(QStringLiteral("Help"));
    add(help, QStringLiteral("Online Support"), QStringLiteral("onlineSupport"));

    // Each top-level menu validates its items when it opens; submenus marked as groups are
    // validated inside that call, the rest connect their own.
    for (QMenu* menu : {app, file, edit, card, sheet, view, window, help})
        if (menu) connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(menu); });
    // Published only once the whole tree exists.
    s_shared = this;

    // A hook already set by the controller's owner is kept.
    if (!m_controller.hooks.showAbout) m_controller.hooks.showAbout = [] { AboutWindow::showAbout(); };
    MainMenuButton::setMenu(m_root);
    attach(shell);
    new KeyboardAccess(*this);
}

// Every item here targets the front card window, which validates and performs it by command name
// and data.
void MainMenu::buildCardMenu(QMenu* card) {
    const auto cardItem = [this, card](const QString& title, const QString& name,
                                       const QKeySequence& keys = {}) {
        return add(card, title, name, keys, Target::Card);
    };
    cardItem(QStringLiteral("Add Row"), QStringLiteral("addRow"));
    cardItem(QStringLiteral("Add Row Inside"), QStringLiteral("addRowInside"));
    cardItem(QStringLiteral("Add Row Outside"), QStringLiteral("addRowOutside"));
    cardItem(QStringLiteral("Add Separator"), QStringLiteral("addSeperator"));
    cardItem(QStringLiteral("Add File..."), QStringLiteral("addFile"));
    cardItem(QStringLiteral("Add Picture..."), QStringLiteral("addImage"));
    cardItem(QStringLiteral("Add Link"), QStringLiteral("addURL"), QKeySequence(QStringLiteral("Ctrl+K")));
    card->addSeparator();
    cardItem(QStringLiteral("Indent Row"), QStringLiteral("indentRowRight"),
             QKeySequence(QStringLiteral("Alt+Right")));
    cardItem(QStringLiteral("Outdent Row"), QStringLiteral("indentRowLeft"),
             QKeySequence(QStringLiteral("Alt+Left")));
    cardItem(QStringLiteral("Move Row Up"), QStringLiteral("moveRowUp"),
             QKeySequence(QStringLiteral("Ctrl+Shift+Up")));
    cardItem(QStringLiteral("Move Row Down"), QStringLiteral("moveRowDown"),
             QKeySequence(QStringLiteral("Ctrl+Shift+Down")));
    cardItem(QStringLiteral("Group Rows"), QStringLiteral("groupRows"),
             QKeySequence(QStringLiteral("Ctrl+G")));
    cardItem(QStringLiteral("Expand Row"), QStringLiteral("expandRow"));
    cardItem(QStringLiteral("Collapse Row"), QStringLiteral("collapseRow"));
    cardItem(QStringLiteral("Expand All Rows"), QStringLiteral("expandAllRows"));
    cardItem(QStringLiteral("Collapse All Rows"), QStringLiteral("collapseAllRows"));
    cardItem(QStringLiteral("Select Row"), QStringLiteral("selectActiveRow"),
             QKeySequence(QStringLiteral("Ctrl+L")));
    cardItem(QStringLiteral("Edit Row"), QStringLiteral("deselectActiveRow"));
    cardItem(QStringLiteral("Task Completed"), QStringLiteral("toggleTaskCompleted"));
    cardItem(QStringLiteral("Remove Completed Tasks"), QStringLiteral("removeCompletedTasks"));
    // The choices share one command name, each with its tag as data; the name is in the marked
    // set, so the card window decides which choice shows the check.
    addChoices(card, QStringLiteral("Row Numbering"), QStringLiteral("rowNumberingChanged"),
               {{QStringLiteral("None"), 0},
                {QStringLiteral("1, 2, 3"), 1},
                {QStringLiteral("A, B, C"), 2},
                {QStringLiteral("a, b, c"), 3},
                {QStringLiteral("I, II, III"), 4},
                {QStringLiteral("i, ii, iii"), 5},
                {QStringLiteral("Outline"), 6}});
    addChoices(card, QStringLiteral("New Rows"), QStringLiteral("defaultItemChanged"),
               {{QStringLiteral("List Rows"), 1},
                {QStringLiteral("Task Rows"), 2},
                {QStringLiteral("As in Preferences"), 3}});
    cardItem(QStringLiteral("Show in Calendar"), QStringLiteral("showInCalendar"));
    cardItem(QStringLiteral("Show Info"), QStringLiteral("showInfo"), QKeySequence(QStringLiteral("Ctrl+I")));
    card->addSeparator();

    QMenu* font = card->addMenu(QStringLiteral("Font"));
    // The group flag makes the Card menu's validation descend into Font and enable the Font item
    // only while one of its commands is enabled.
    font->setProperty(kGroup, true);
    add(font, QStringLiteral("Show Fonts..."), QStringLiteral("orderFrontFontPanel"),
        QKeySequence(QStringLiteral("Ctrl+Shift+T")), Target::Card);
    add(font, QStringLiteral("Bold"), QStringLiteral("changeFont"), QKeySequence(QStringLiteral("Ctrl+B")),
        Target::Card)
        ->setData(2);
    add(font, QStringLiteral("Italic"), QStringLiteral("changeFont"), {}, Target::Card)->setData(1);
    add(font, QStringLiteral("Underline"), QStringLiteral("underline"),
        QKeySequence(QStringLiteral("Ctrl+U")), Target::Card);
    font->addSeparator();
    add(font, QStringLiteral("Copy Font"), QStringLiteral("copyFont"), {}, Target::Card);
    add(font, QStringLiteral("Paste Font"), QStringLiteral("pasteFont"), {}, Target::Card);
    font->addSeparator();
    add(font, QStringLiteral("Text Color..."), QStringLiteral("orderFrontColorPanel"), {}, Target::Card);
    connect(font, &QMenu::aboutToShow, this, [this, font] { validate(font); });
    cardItem(QStringLiteral("Make Plain Text"), QStringLiteral("toggleTextMode"),
             QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    card->addSeparator();

    // The colour menu comes ready-made; each item carries its command in an "action" property, and
    // stripping colons turns a value such as "changeBackgroundColor:" into the object name that
    // routes it like add()'s items, here also making it checkable.
    QMenu* colours = ModelWidgets::CardColorMenu(QStringLiteral("changeBackgroundColor"));
    colours->setTitle(QStringLiteral("Color"));
    // Reparented under the Card menu, keeping its window flags, so it is deleted with the tree and
    // action() finds its items.
    colours->setParent(card, colours->windowFlags());
    card->addMenu(colours);
    for (QAction* item : colours->actions()) {
        if (item->isSeparator()) continue;
        item->setObjectName(item->property("action").toString().remove(QLatin1Char(':')));
        item->setProperty(kTarget, int(Target::Card));
        if (markedCommands().contains(item->objectName())) item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
    }
    connect(colours, &QMenu::aboutToShow, this, [this, colours] { validate(colours); });
    // Filled once, on the first show, by fillThemes.
    QMenu* themes = card->addMenu(QStringLiteral("Theme"));
    connect(themes, &QMenu::aboutToShow, this, [this, themes] { fillThemes(themes); });
    card->addSeparator();
    cardItem(QStringLiteral("Duplicate"), QStringLiteral("duplicate"),
             QKeySequence(QStringLiteral("Ctrl+D")));
    cardItem(QStringLiteral("Detach"), QStringLiteral("detachCard"));
    cardItem(QStringLiteral("Remove Card..."), QStringLiteral("removeSelectedCard"));
}

// Undoes each global hook only where it still points at this menu. The bar only shows the root's
// submenus, so it goes first, then the root with the submenus and actions under it.
MainMenu::~MainMenu() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (s_shared == this) s_shared = nullptr;
    if (MainMenuButton::menu() == m_root) MainMenuButton::setMenu(nullptr);
    qApp->removeEventFilter(this);
    delete m_menuBar;
    delete m_root;
}

// Names the action so action() and validation can find it and tags it with its target. Actions
// with keys get an application-wide context and join the list that addShortcutsTo and the event
// filter use. Every action runs through trigger().
QAction* MainMenu::add(QMenu* menu, const QString& title, const QString& name, const QKeySequence& shortcut,
                       Target target) {
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    action->setProperty(kTarget, int(target));
    if (markedCommands().contains(name)) action->setCheckable(true);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The key works in any window that holds the action, not just while a menu is open.
        action->setShortcutContext(Qt::ApplicationShortcut);
        m_shortcutActions.append(action);
    }
    connect(action, &QAction::triggered, this, [this, action] { trigger(action); });
    return action;
}

// A submenu of items sharing one command, each with its tag as data; the group flag lets the
// parent's validation enable it only while some choice is enabled.
QMenu* MainMenu::addChoices(QMenu* menu, const QString& title, const QString& name,
                            const QList<std::pair<QString, int>>& choices) {
    QMenu* submenu = menu->addMenu(title);
    submenu->setProperty(kGroup, true);
    for (const auto& [text, tag] : choices) add(submenu, text, name, {}, Target::Card)->setData(tag);
    connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validate(submenu); });
    return submenu;
}

// A linear search over every action under the root, first match by name, null when none. For a
// name several items share, whichever findChildren lists first is returned.
QAction* MainMenu::action(const QString& name) const {
    for (QAction* action : m_root->findChildren<QAction*>())
        if (action->objectName() == name) return action;
    return nullptr;
}

// Named items go through isEnabled. Unnamed items whose submenu is a group recurse and are enabled
// while any of its items is; unnamed submenus without the flag are left to validate themselves.
// Mnemonics come last, since validation can change titles.
void MainMenu::validate(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (!action->objectName().isEmpty()) {
            isEnabled(action);
        } else if (QMenu* group = action->menu(); group && group->property(kGroup).toBool()) {
            // A submenu of commands is offered while one of them is.
            validate(group);
            const QList<QAction*> items = group->actions();
            action->setEnabled(std::any_of(items.begin(), items.end(), [](QAction* item) {
                return !item->isSeparator() && item->isEnabled();
            }));
        }
    }
    assignMnemonics(menu);
}

// Only items carrying the target property, without descending into submenus and without assigning
// mnemonics.
void MainMenu::validateCommands(QMenu* menu) {
    for (QAction* action : menu->actions())
        if (action->property(kTarget).isValid()) isEnabled(action);
}

// Three branches by target: the front card window decides card items, the focus and undo stacks
// decide edit items, and the controller decides the rest. The result is also written to the
// action, so the shortcut is disabled with it.
bool MainMenu::isEnabled(QAction* action) {
    const QString name = action->objectName();
    const auto target = Target(action->property(kTarget).toInt());
    bool enabled = true;
    if (target == Target::Card) {
        TCardWindowController* front = m_controller.frontController();
        // The card window may change checked, title and representedObject in this state; they are
        // copied back to the action below.
        MenuItemState item{name, action->isChecked(), QString(), action->data()};
        enabled = front && front->validateMenuItem(item);
        // With no front window a checkable item shows unchecked.
        if (action->isCheckable()) action->setChecked(front && item.checked);
        if (!item.title.isEmpty()) action->setText(item.title);
        // An image handed back becomes the item's icon.
        if (item.representedObject.typeId() == QMetaType::QImage)
            action->setIcon(QIcon(QPixmap::fromImage(item.representedObject.value<QImage>())));
    } else if (target == Target::Edit) {
        QWidget* text = focusedText();
        if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
            const bool redo = name == QLatin1String("redo");
            QUndoStack* stack = windowUndoStack(m_controller.frontController());
            // Undo is offered for a text with a step, the window's stack, or a deleted card that
            // can come back; Redo never restores a card. The card check may itself forget the
            // deletion when things changed.
            enabled = undoText(m_controller.frontController(), redo) ||
                      (stack && (redo ? stack->canRedo() : stack->canUndo())) ||
                      (!redo && undoRestoresDeletedCard());
        } else if (name == QLatin1String("cut") || (name == QLatin1String("paste") && text)) {
            // Cut always lands here; with no text focused textIsEditable(null) is false, so Cut is
            // disabled. Paste with a text needs it editable.
            enabled = textIsEditable(text);
        } else if ((name == QLatin1String("copy") || name == QLatin1String("paste")) && !text) {
            // The rows selected in the card, and rows pasted after them.
            TCardWindowController* front = m_controller.frontController();
            MenuItemState item{name, false, QString(), QVariant()};
            enabled = front && front->validateMenuItem(item);
        } else {
            // Select All, and Copy with a text focused, are enabled whenever a text has the focus.
            enabled = text != nullptr;
        }
    } else if (name != QLatin1String("terminate")) {
        // The controller gets the command name, the data and the data read as an integer; its
        // result can hide, check or retitle the item.
        const MenuValidation::Result result =
            m_controller.validateMenuItem({name, action->data(), action->data().toLongLong()});
        enabled = result.enabled;
        action->setVisible(!result.hidden);
        if (result.checked) {
            action->setCheckable(true);
            action->setChecked(*result.checked);
        }
        if (result.title) action->setText(*result.title);
    }
    action->setEnabled(enabled);
    return enabled;
}

// Routes a chosen or keyed action to the card window, edit(), Launcher's quit or the controller,
// after validating it again.
void MainMenu::trigger(QAction* action) {
    // Shortcuts reach actions whose menu has not been opened since things changed: check again.
    if (!isEnabled(action)) return;
    // Back where the person was when they opened the menu.
    if (QWidget* kept = ViewUtilities::keptCommandFocusWidget();
        kept && kept != QApplication::focusWidget() && kept->isVisible())
        kept->setFocus(Qt::PopupFocusReason);
    const QString name = action->objectName();
    switch (Target(action->property(kTarget).toInt())) {
    case Target::Card:
        if (TCardWindowController* front = m_controller.frontController())
            front->performMenuCommand(name, action->data());
        return;
    case Target::Edit:
        edit(name);
        return;
    case Target::Application:
        break;
    }
    // Quit takes the same path as a stop from outside.
    if (name == QLatin1String("terminate")) {
        // As a stop from outside: an open question ends unanswered, else the sheet is saved first.
        Launcher::quitOnSignal(m_controller);
        return;
    }
    // Other application commands reach the controller with the data and its integer form, as in
    // validation.
    m_controller.perform(name, action->data(), action->data().toLongLong());
}

// Undo tries, in order, the deleted card, the text chosen by undoText, then the window's stack;
// only the first that applies runs.
void MainMenu::edit(const QString& name) {
    QWidget* text = focusedText();
    if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        const bool redo = name == QLatin1String("redo");
        if (!redo && undoRestoresDeletedCard()) {
            // The snapshots are dropped before the card comes back, so restoring it doesn't count
            // as a later change.
            forgetDeletion();
            TSheetManager::SharedManager()->RestoreDeletedCard();
        } else if (QWidget* target = undoText(m_controller.frontController(), redo)) {
            // Calls the widget's undo or redo slot by name; the rich, plain and line editors all
            // have one.
            QMetaObject::invokeMethod(target, redo ? "redo" : "undo");
        } else if (QUndoStack* stack = windowUndoStack(m_controller.frontController())) {
            redo ? stack->redo() : stack->undo();
        }
        return;
    }
    // With no text focused only copy and paste go on, to the card's rows; other edit commands do
    // nothing.
    if (!text) {
        if (TCardWindowController* front = m_controller.frontController();
            front && (name == QLatin1String("copy") || name == QLatin1String("paste")))
            front->performMenuCommand(name, {});
        return;
    }
    // The rich-text card's paste rule is its own.
    if (auto* note = qobject_cast<TNoteTextView*>(text); note && name == QLatin1String("paste"))
        note->paste();
    else
        QMetaObject::invokeMethod(text, name.toLatin1().constData());
}

// Undo brings a deleted card back while nothing was done since: where every window's steps and texts
// stood, and which window the person is left in.
void MainMenu::rememberDeletion() {
    // Any earlier snapshot is dropped first, so only the latest deletion counts.
    forgetDeletion();
    for (TCardControllerProtocol* each : TSheetManager::SharedManager()->GetControllers()) {
        auto* window = dynamic_cast<TCardWindowController*>(each);
        // The stack's position at deletion; undoRestoresDeletedCard compares it later.
        if (QUndoStack* stack = windowUndoStack(window)) m_stacksAtDeletion.append({stack, stack->index()});
        if (!window || !window->window()) continue;
        // Any characters removed or added in a watched document set the flag; a change with
        // neither leaves it as it was.
        auto watch = [this](QTextDocument* document) {
            m_textsAtDeletion.append(document);
            connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
                if (removed || added) m_typedSinceDeletion = true;
            });
        };
        const auto* root = static_cast<const QWidget*>(window->window());
        for (QTextEdit* text : root->findChildren<QTextEdit*>()) watch(text->document());
        for (QPlainTextEdit* text : root->findChildren<QPlainTextEdit*>()) watch(text->document());
    }
}

// Disconnects only documents still alive, through the QPointer, then resets every piece of
// deletion state.
void MainMenu::forgetDeletion() {
    m_stacksAtDeletion.clear();
    for (const QPointer<QTextDocument>& document : std::as_const(m_textsAtDeletion))
        if (document) disconnect(document, &QTextDocument::contentsChange, this, nullptr);
    m_textsAtDeletion.clear();
    m_typedSinceDeletion = false;
    m_deletionPlace = nullptr;
}

// Also forgets the deleted card as a side effect once something changed. Example: a front stack at
// index 3 when the card was deleted and at 4 now makes unchanged false, so the card is forgotten
// and a later Undo goes to the text or the stack.
bool MainMenu::undoRestoresDeletedCard() {
    TSheetManager* manager = TSheetManager::SharedManager();
    if (!manager->GetDeletedCard()) return false;
    TCardWindowController* front = m_controller.frontController();
    QUndoStack* stack = windowUndoStack(front);
    // A window's steps that moved since, or a window that has made steps since it opened.
    bool unchanged = !stack || stack->count() == 0;
    for (const auto& [known, index] : std::as_const(m_stacksAtDeletion))
        if (known && known == stack) unchanged = stack->index() == index;
    // Typing since, in a text shown then or in one made since (a row opened for editing).
    QWidget* text = focusedText();
    QTextDocument* document = nullptr;
    if (auto* edit = qobject_cast<QTextEdit*>(text)) document = edit->document();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(text)) document = edit->document();
    // Typing in a watched text, or a text made since (not in the snapshot) that already has a
    // step, both count as change.
    if (m_typedSinceDeletion ||
        (document && textCanUndo(text, false) && !m_textsAtDeletion.contains(document)))
        unchanged = false;
    // Only from where the delete left the person.
    if (front && m_deletionPlace && front != m_deletionPlace) unchanged = false;
    if (!unchanged) {
        manager->ForgetDeletedCard();
        forgetDeletion();
    }
    return unchanged;
}

// Rebuilt on every show from the sheet manager; each item opens its sheet by UUID through the
// controller. With no sheet list the menu stays empty.
void MainMenu::fillSheets(QMenu* menu) {
    menu->menuAction()->setEnabled(true);
    menu->clear();
    TObjectArray* sheets = TSheetManager::SharedManager()->GetSheets();
    if (!sheets) return;
    for (TObject* object : *sheets) {
        auto* sheet = static_cast<TSheet*>(object);
        // A title's '&' is shown, not taken as a mnemonic.
        QAction* item = add(menu, QString(sheet->GetTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")),
                            QStringLiteral("openSheet"));
        item->setData(sheet->GetUUID());
        item->setIcon(AppController::sheetMenuIcon(sheet));
    }
    validate(menu);
}

// Rebuilt on each show with one disabled placeholder item.
void MainMenu::fillSharing(QMenu* menu) {
    // The desktop offers no sharing services to programs; the menu says so.
    menu->clear();
    menu->addAction(QStringLiteral("Nothing"))->setEnabled(false);
}

// Built once from the standard themes, each item carrying its theme name as data; the command is
// in the marked set, so the card window sets the check.
void MainMenu::fillThemes(QMenu* menu) {
    if (menu->isEmpty())
        for (TTheme* theme : TTheme::Standard())
            add(menu, theme->GetName(), QStringLiteral("changeTheme"), {}, Target::Card)
                ->setData(theme->GetName());
    validate(menu);
}

// Hands the menus to the shell's badge and browser, schedules the global-bar check, and starts
// adding shortcuts to windows.
void MainMenu::attach(ShellWindows* shell) {
    // The badge gets the top-level submenus plus the Preferences and Quit actions.
    if (shell && shell->badge())
        shell->badge()->setMainMenu(
            m_root->findChildren<QMenu*>(Qt::FindDirectChildrenOnly),
            {action(QStringLiteral("preferences")), action(QStringLiteral("terminate"))});
    // Without a shell or browser, no foot button is made.
    if (SheetBrowserWindowController* browser = shell ? shell->browser() : nullptr) {
        // At the foot of the browser, below the sheets that hang from its top.
        QWidget* content = browser->contentView();
        QToolButton* button = MainMenuButton::make(content);
        button->setProperty(kAtFoot, true);
        placeAtFoot(button);
        // Made after the browser is shown, so it is shown by hand.
        button->show();
        // The content's resizes reach the event filter, which re-pins the button.
        content->installEventFilter(this);
    }

    // The desktop's global menu bar follows the active window; none where the desktop has no global menu.
    // Asked once the first windows are drawn: the bar made to ask loads the image readers for its icon,
    // so it is made only where a menu registrar runs, which the desktop's global menu needs.
    QTimer::singleShot(kGlobalMenuProbeDelayMs, this, [this] {
        // Without a session bus or the registrar service there is no global bar and nothing is
        // made.
        const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (!bus || !bus->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar"))) return;
        // A temporary bar asks whether the platform shows bars natively; it is destroyed when the
        // if ends.
        if (QMenuBar probe; !probe.isNativeMenuBar()) return;
        // The bar moves to the window that takes the focus, skipping popups and popovers.
        auto follow = [this](QWindow* focus) {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->windowHandle() == focus && window->windowType() != Qt::Popup &&
                    !window->inherits("NSPopover"))
                    showMenuBarIn(window);
        };
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, follow);
        follow(QGuiApplication::focusWindow());
    });

    // Windows already visible get the shortcuts now; later ones get them through Show events in
    // the event filter.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) addShortcutsTo(window);
    // Application-wide, so the filter sees every object's events; the destructor removes it.
    qApp->installEventFilter(this);
}

// One bar, moved into the focused window; the root's submenus are added to it once, when it is
// first made.
void MainMenu::showMenuBarIn(QWidget* window) {
    // A bar goes with the window it is in; the next window makes a new one.
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(window);
        for (QMenu* menu : m_root->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) m_menuBar->addMenu(menu);
    } else if (m_menuBar->parentWidget() != window) {
        m_menuBar->setParent(window);
    }
}

// The list is always added whole, so finding its first action on a window means that window
// already has all of them; an empty list adds nothing.
void MainMenu::addShortcutsTo(QWidget* window) {
    // Never popups or popovers, nor windows that hold the rest of the program back (alerts, panels).
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
        window->inherits("NSPopover") || window->windowModality() != Qt::NonModal ||
        m_shortcutActions.isEmpty() || window->actions().contains(m_shortcutActions.first()))
        return;
    window->addActions(m_shortcutActions);
}

// Handles key overrides for the shortcut actions, Show events for new windows and Resize events
// for the foot button; every event is then passed on.
bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Asked before a shortcut is looked up: the actions of the key follow what is active now, not
        // what was when their menu last opened (a disabled action lets its key go to the focused widget).
        // Each key typed comes here: the commands with keys are looked at once, and only they.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        bool offered = false, undoKey = false, redoKey = false;
        for (QAction* action : std::as_const(m_shortcutActions)) {
            if (!action->shortcuts().contains(pressed)) continue;
            undoKey = undoKey || action->objectName() == QLatin1String("undo");
            redoKey = redoKey || action->objectName() == QLatin1String("redo");
            // Edit commands don't count as offered: the text widget handles those keys itself.
            if (isEnabled(action) && Target(action->property(kTarget).toInt()) != Target::Edit)
                offered = true;
        }
        // Undo and Redo in a box of the style bar take back the card's formatting, not the box's typing.
        if ((undoKey || redoKey) && isBarField(QApplication::focusWidget()))
            for (const bool redo : {false, true}) {
                if ((redo ? redoKey : undoKey) && undoText(m_controller.frontController(), redo)) {
                    // Ignoring the override and filtering it out keeps the field from claiming the
                    // key, so the menu's Undo or Redo shortcut runs.
                    event->ignore();
                    return true;
                }
            }
        // Right after a step of the card window's own (a removed card), Ctrl+Z is the menu's, not the text's.
        if (undoKey)
            if (TCardWindowController* front = m_controller.frontController();
                front && front->undoStepIsNewest()) {
                // The same for Ctrl+Z: the window's newest step is taken back by the menu.
                event->ignore();
                return true;
            }
        // A key the menu shows for a command it offers now is that command's, not the text's own
        // in the text typed in (Alt+Right indents the row); other fields (a key recorder) keep them.
        if (offered && qobject_cast<QTextEdit*>(QApplication::focusWidget())) return true;
    } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Windows that show later get the shortcut actions too.
        if (widget->isWindow()) addShortcutsTo(widget);
    } else if (event->type() == QEvent::Resize && watched->isWidgetType()) {
        // Any watched widget's direct tool-button children marked for the foot are re-pinned.
        for (QToolButton* button : watched->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (button->property(kAtFoot).toBool()) placeAtFoot(button);
    }
    return QObject::eventFilter(watched, event);
}
