/*
 * Wires the shell's windows (sheet browser, dashboard, dock badge, dock and desktop windows,
 * preferences, update portal, welcome window) into the AppController's hooks. It also holds back
 * badge counting, spell-checker loading and the browser until the card windows have drawn their
 * first frame. install() fills the hooks, launched() starts the badge and follows application
 * state and window focus, and finishLaunchWhenCardsDrawn() defers finishLaunch() until that first
 * frame. m_launching is the shared gate: it blocks the badge timer hook and tells the destructor
 * whether spelling is still held. The later methods serve dashboard mode as its host, giving card
 * windows back to front, the desktop window, window levels, hiding and lowering.
 */
#include "ShellWindows.h"

#include "AfterFirstFrame.h"
#include "AppController.h"
#include "DockMenu.h"
#include "PreferencesWindowController.h"
#include "UpdatePortal.h"
#include "WelcomeWindowController.h"

#include "model/Card.h"
#include "model/CardStacking.h"
#include "model/Globals.h"
#include "model/ModelContracts.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/DesktopNotifier.h"
#include "platform/hotkeys/HotKeyBackend.h"
#include "windows/WindowLevel.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/cardwindow/GenericCardWindow.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/richtext/TextSpellChecker.h"
#include "windows/rows/LinkURL.h"
#include "windows/sheetbrowser/DashboardViewController.h"
#include "windows/sheetbrowser/SheetBrowserWindowController.h"
#include "windows/side/DesktopWindowController.h"
#include "windows/side/DockWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>

namespace {

// A start without a desktop session (tests, scripted first starts) names the welcome window's
// location here ("Default", "Custom", ...) and the window is answered without being shown.
const char* const kWelcomeChoice = "JOBSLATE_WELCOME_CHOICE";

// With the variable unset, the modal session runs. Otherwise the window is driven without being
// shown: the row whose title equals the choice is selected, and with duplicate titles the last one
// wins because the loop does not stop. next() is called even if no title matched.
void runWelcome() {
    const QString choice = qEnvironmentVariable(kWelcomeChoice);
    if (choice.isEmpty()) {
        TWelcomeWindowController::beginModalSession();
        return;
    }
    auto* welcome = new TWelcomeWindowController;
    // A QPointer, because next() may destroy the window, and close() must then be skipped.
    QPointer<QWidget> window = welcome->window();
    for (int row = 0; row < welcome->locations().size(); ++row)
        if (welcome->locations()[row].title == choice) welcome->selectRow(row);
    welcome->next();
    if (window) window->close();
}

// Null when the sheet manager has no controller for the card or it is not a TCardWindowController.
TCardWindowController* cardController(TCard* card) {
    return dynamic_cast<TCardWindowController*>(TSheetManager::SharedManager()->GetController(card));
}

} // namespace

ShellWindows::ShellWindows(AppController& controller, QObject* parent)
    : QObject(parent), m_controller(controller) {}

// The static handlers are cleared before m_badge and m_dashboardMode are reset, since the
// deactivate handler holds a raw pointer to the mode.
ShellWindows::~ShellWindows() {
    // Gone before the cards drew: spelling is not left held for the rest of the process.
    if (m_launching) TTextSpellChecker::setLoadingHeld(false);
    TDesktopImageView::setDeactivateHandler({});
    LinkURL::setOwnLinkHandler({});
    HotKeyBackend::setNotice({});
    // The effects controller's delegate is dropped only while it is still this dashboard mode, so
    // a delegate set by someone else is left alone.
    if (TEffectsWindowController* effects = TEffectsWindowController::sharedController();
        effects->delegate() == m_dashboardMode.get())
        effects->setDelegate(nullptr);
    m_badge.reset();
    m_dashboardMode.reset();
    if (m_browser) {
        // The browser outlives this object, so its handler and the notifier pointer, which belongs
        // to m_notifier, are taken back.
        m_browser->setNewSheetHandler({});
        m_browser->setNotifier(nullptr);
        if (m_dashboard) m_dashboard->setSheetBrowser(nullptr);
    }
    TDockController::destroyShared();
    TDesktopWindowController::destroyShared();
}

// Spelling is held and m_launching set before any hook exists. installBrowser() runs before the
// dock is set up because the dock is handed m_browser, which may still be null.
void ShellWindows::install() {
    ShellHooks& hooks = m_controller.hooks;
    AppController* controller = &m_controller;
    m_launching = true;
    TTextSpellChecker::setLoadingHeld(true);
    installBrowser();

    TDockController* dock = TDockController::sharedController();
    dock->setSheetBrowser(m_browser);
    hooks.repositionDock = [] { TDockController::sharedController()->reposition(); };
    hooks.repositionDesktop = [] { TDesktopWindowController::sharedController()->reposition(); };

    m_dashboardMode = std::make_unique<DashboardMode>(this, TEffectsWindowController::sharedController());
    DashboardMode* mode = m_dashboardMode.get();
    // Hooks capture the raw mode pointer; they are valid only while m_dashboardMode lives.
    hooks.setDashboardModeEnabled = [mode](bool enabled) { mode->setDashboardModeEnabled(enabled); };
    TDesktopImageView::setDeactivateHandler([mode] { mode->deactivate(); });

    hooks.showPreferences = [] { TPreferenceWindowController::sharedController()->showWindow(); };
    hooks.showUpdatePortal = [] { TWebPortalWindowController::showUpdatePortal(); };
    hooks.runWelcome = runWelcome;

    m_badge = std::make_unique<TDockBadge>(controller);
    TDockBadge* badge = m_badge.get();
    badge->setActivationHandler([this] { reopen(); });
    // Counting reads every sheet's cards: at launch, once the cards are drawn.
    hooks.taskManagerTimerFired = [this, badge] {
        // Skipped while launching; finishLaunch() makes the first count itself.
        if (!m_launching) badge->taskManagerTimerFired();
    };

    // Links of the program's own scheme, clicked in rows and cards, come back here.
    LinkURL::setOwnLinkHandler([controller](const QUrl& url) { controller->processURL(url); });
    m_notifier = std::make_unique<DBusDesktopNotifier>();
    // The browser gets the notifier only when there is a browser.
    if (m_browser) m_browser->setNotifier(m_notifier.get());
    // Where to set a hot key the desktop did not take is told once, not at every start.
    HotKeyBackend::setNotice([notifier = m_notifier.get()](const QString& summary, const QString& body) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // The flag is stored before notifying, so the notice is attempted once even if showing it
        // fails.
        if (defaults.boolForKey(kPreferenceKeyHotKeyNoticeShown)) return;
        defaults.setBoolForKey(true, kPreferenceKeyHotKeyNoticeShown);
        notifier->notify(summary, body);
    });

    hooks.focusItem = [](TCard* card, TCardItem* item) {
        TCardWindowController* owner = cardController(card);
        if (!owner) return;
        // Only outline content can focus an item; other content types ignore the request.
        if (auto* outline = dynamic_cast<TOutlineViewController*>(owner->contentControllerFor(card)))
            outline->focusItem(item);
    };
}

void ShellWindows::installBrowser() {
    // Its window shows once the cards are drawn.
    m_browser = SheetBrowserWindowController::sharedController(true);
    // With no browser, the browser hooks stay unset, and the destructor and the other methods
    // check m_browser.
    if (!m_browser) return; // the small edition has none
    ShellHooks& hooks = m_controller.hooks;
    SheetBrowserWindowController* browser = m_browser;
    AppController* controller = &m_controller;
    browser->setNewSheetHandler([controller] { controller->perform(QStringLiteral("newSheet")); });
    hooks.browserAvailable = [browser] { return browser->isAvailable(); };
    hooks.nextSheet = [browser] { browser->nextSheet(); };
    hooks.previousSheet = [browser] { browser->previousSheet(); };
    hooks.addGroup = [browser] { browser->addGroup(); };
    hooks.deleteSheet = [browser] { browser->deleteSheet(); };
    hooks.revealSheetInFinder = [browser] { browser->revealSheetInFinder(); };
    hooks.repositionBrowser = [browser] { browser->reposition(); };
    hooks.showBrowser = [browser] { browser->showWindow(); };

    // The dashboard lies in the browser's window, below the tree.
    m_dashboard = new TDashboardViewController(browser);
    m_dashboard->setSheetBrowser(browser);
    browser->setDashboard(m_dashboard->browser());
    // WhenAsked defers the first rows; finishLaunch() reloads the dashboard once the cards are
    // drawn.
    m_dashboard->awakeFromNib(TDashboardViewController::FirstRows::WhenAsked);
}

void ShellWindows::finishLaunchWhenCardsDrawn() {
    if (!m_launching) return;
    // A QPointer guard, so nothing runs if this object is deleted before the frame is drawn.
    const QPointer<ShellWindows> self(this);
    AfterFirstFrame::run(cardWindows(), [self] {
        if (self) self->finishLaunch();
    });
}

void ShellWindows::finishLaunch() {
    // std::exchange makes the body run at most once, however many callers reach here.
    if (!std::exchange(m_launching, false)) return;
    if (m_dashboard) m_dashboard->reload();
    // m_badge exists only after install(), which must come first.
    m_badge->taskManagerTimerFired();
    if (m_browser) m_browser->setHeldBack(false);
    TTextSpellChecker::setLoadingHeld(false);
    m_controller.saveAfterLaunch();
}

void ShellWindows::launched() {
    m_badge->start();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ShellWindows::applicationStateChanged);
    // Called once with the current state, so an application that is already active gets its
    // become-active sequence now rather than at the next change.
    applicationStateChanged(QGuiApplication::applicationState());
    m_dashboardMode->followPreference();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused) return;
        // The focused card window moves to the front of the stored stacking order, and dashboard
        // mode is told it became key.
        for (TCardControllerProtocol* controller : TSheetManager::SharedManager()->GetControllers())
            if (auto* cardController = dynamic_cast<TGenericCardWindowController*>(controller);
                cardController && cardController->card() && cardController->window() &&
                static_cast<QWidget*>(cardController->window())->windowHandle() == focused) {
                CardStacking::bringToFront(cardController->card()->GetUUID());
                m_dashboardMode->windowDidBecomeKey(static_cast<QWidget*>(cardController->window()));
            }
    });
}

void ShellWindows::reopen() {
    // Whatever hid the program's windows (dashboard mode, hiding when inactive), all of them come back:
    // every card window of the active sheet (the dock's stay there) and, in dashboard mode, the backdrop
    // under them.
    if (ApplicationActivation* activation = ApplicationActivation::shared()) activation->arrangeInFront();
    // Showing the browser also stores its preference as shown, so it stays visible.
    if (m_browser) {
        UserDefaults::standardUserDefaults().setBoolForKey(true, kPreferenceKeyShowSheetBrowser);
        m_browser->showWindow();
    }
    // In dashboard mode the backdrop is shown at full opacity before the cards are placed above
    // it.
    if (UserDefaults::standardUserDefaults().boolForKey(kPreferenceKeyDashboardMode)) {
        repositionDesktop();
        desktopWindow()->setWindowOpacity(1.0);
        desktopWindow()->show();
        m_dashboardMode->placeWindowsAboveDesktop(true);
    }
    const QList<QPointer<QWidget>> cards = cardWindows();
    for (const QPointer<QWidget>& card : cards) {
        if (!card) continue;
        card->setWindowOpacity(1.0);
        card->show();
        card->raise();
    }
    // The program becomes active through a card window on screen, else the browser, else a card that
    // was minimised, which comes back for it.
    QWidget* front = nullptr;
    // cards runs back to front, so this picks the frontmost card that is not minimised. For
    // example, with [A, B] and B minimised, front is A.
    for (const QPointer<QWidget>& card : cards)
        if (card && !card->isMinimized()) front = card;
    if (!front && m_browser && m_browser->window()->isVisible()) front = m_browser->window();
    // When every card is minimised and the browser is hidden, the front card is restored instead.
    if (!front && !cards.isEmpty() && cards.last()) {
        front = cards.last();
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
    }
    if (!front) return;
    front->show();
    front->raise();
    front->activateWindow();
}

void ShellWindows::applicationStateChanged(Qt::ApplicationState state) {
    // Only real transitions act: a move from inactive to hidden, or between two non-active states,
    // does nothing.
    const bool wasActive = m_state == Qt::ApplicationActive;
    m_state = state;
    if (state == Qt::ApplicationActive && !wasActive) {
        // Order matters: dashboard mode's "will" step, then the desktop window, then its "did"
        // step.
        m_dashboardMode->applicationWillBecomeActive();
        TDesktopWindowController::sharedController()->applicationWillBecomeActive();
        m_dashboardMode->applicationDidBecomeActive();
    } else if (state != Qt::ApplicationActive && wasActive) {
        m_dashboardMode->applicationWillResignActive();
        m_dashboardMode->applicationDidResignActive();
    }
}

// Dashboard host.

QList<QPointer<QWidget>> ShellWindows::cardWindows() const {
    // Cards marked miniaturised and cards without a window are left out.
    QList<TGenericCardWindowController*> shown;
    // A minimised card keeps its window, ordered out; it comes back through the dock only.
    for (TCardControllerProtocol* controller : TSheetManager::SharedManager()->GetControllers())
        if (auto* cardController = dynamic_cast<TGenericCardWindowController*>(controller);
            cardController && cardController->card() && !cardController->card()->IsMiniaturized() &&
            cardController->window())
            shown.append(cardController);
    // Sorted by the stored stacking order, so the last window is the frontmost.
    CardStacking::sortBackToFront<TGenericCardWindowController*>(
        shown, [](TGenericCardWindowController* const& controller) { return controller->card()->GetUUID(); });
    QList<QPointer<QWidget>> windows;
    for (TGenericCardWindowController* controller : std::as_const(shown))
        windows.append(static_cast<QWidget*>(controller->window()));
    return windows;
}

QWidget* ShellWindows::desktopWindow() {
    return TDesktopWindowController::sharedController()->window();
}

void ShellWindows::repositionDesktop() {
    TDesktopWindowController::sharedController()->reposition();
}

// Card windows take their card's floating level. Any other window, including one that matches no
// controller, gets the normal level.
qint32 ShellWindows::floatingLevel(QWidget* window) const {
    for (TCardControllerProtocol* controller : TSheetManager::SharedManager()->GetControllers())
        if (auto* cardController = dynamic_cast<TGenericCardWindowController*>(controller))
            if (static_cast<QWidget*>(cardController->window()) == window)
                return TCardWindowController::GetFloatingWindowLevel(cardController->card());
    return WindowLevel::kNormalLevel;
}

void ShellWindows::hideApplication() {
    if (ApplicationActivation* activation = ApplicationActivation::shared()) activation->hide();
}

bool ShellWindows::hasWayBackWhenHidden() const {
    // False when there is no badge yet or its tray icon is not shown.
    return m_badge && m_badge->isTrayShown();
}

void ShellWindows::lowerApplication() {
    // The front one first: each lowered one goes under those before it, so the cards keep their order.
    const QList<QPointer<QWidget>> cards = cardWindows();
    // Example: with cards [A, B, C] back to front, C is lowered, then B under it, then A, so the
    // stack still reads A, B, C.
    for (auto card = cards.crbegin(); card != cards.crend(); ++card)
        if (*card && (*card)->isVisible()) (*card)->lower();
    // Every other visible top-level window is then lowered beneath all the cards.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !cards.contains(window)) window->lower();
}

void ShellWindows::beep() {
    QApplication::beep();
}

void ShellWindows::saveActiveSheet() {
    m_controller.saveActiveSheet();
}

void ShellWindows::reloadDataIfNeeded() {
    // Each view reloads only if it exists; with no browser there is no dashboard either.
    if (m_browser) m_browser->reloadDataIfNeeded();
    if (m_dashboard) m_dashboard->reloadDataIfNeeded();
}
