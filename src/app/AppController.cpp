/*
 * Runs the application delegate's launch, quit and deferred work. Launch fills in the settings,
 * makes sure there is a sheet folder, registers this object with the sheet manager and the
 * open-files handler, and reopens the last sheet. Card edits then mark the active sheet as needing
 * a preview and schedule a save two seconds later. Before that save writes, activeSheetWillSave
 * rebuilds the preview, and updateSheetPreview skips the rebuild when a digest of its sources
 * matches the last one. Every delayed job is a Scheduler entry owned by this object under a fixed
 * name, so cancelPrevious and cancelAll can reach it, and the destructor removes each registration
 * that still points here.
 */
#include "AppController.h"

#include "model/Card.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/SheetFolderRecord.h"
#include "model/SheetManager.h"
#include "model/Stack.h"
#include "model/Task.h"
#include "model/Themes.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/calendar/EKEventStore.h"
#include "utilities/SandboxUtilities.h"
#include "utilities/widgets/ViewUtilities.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/cardwindow/GenericCardWindow.h"
#include "windows/cardwindow/StackWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>

namespace {

// Names of the delayed jobs this object owns on the shared Scheduler; cancelPrevious and cancelAll
// find pending jobs by owner and name.
const QString kSave = QStringLiteral("saveActiveSheet");
const QString kPreview = QStringLiteral("updateSheetPreview");
const QString kPortal = QStringLiteral("showUpdatePortal");
// The repeating timer has its own name, so cancelling the three-second one-shot by its name leaves
// the timer running.
const QString kPortalTimer = QStringLiteral("showUpdatePortal.timer");

// Any ShellHooks member may be left empty, for example by a test, so every optional hook goes
// through here and an empty one does nothing.
void call(const std::function<void()>& hook) {
    if (hook) hook();
}

} // namespace

// Registers as the model's application delegate from construction, before launch runs, so model
// code can reach it at any point after that.
AppController::AppController(QObject* parent) : QObject(parent) {
    ModelContracts::setApplicationDelegate(this);
}

// Cancels pending jobs whose lambdas capture this. Each delegate slot is cleared only while it
// still points here, so a newer controller that took the slot keeps it. The open-files handler is
// cleared only if launch installed it.
AppController::~AppController() {
    Scheduler::shared().cancelAll(this);
    NotificationCenter::defaultCenter().removeObserver(this);
    if (TSheetManager::SharedManager()->GetDelegate() == this)
        TSheetManager::SharedManager()->SetDelegate(nullptr);
    if (ModelContracts::applicationDelegate() == this) ModelContracts::setApplicationDelegate(nullptr);
    if (m_launched) Workspace::setOpenFilesHandler({});
}

QString AppController::websiteURL() {
    return QStringLiteral("https://jobslate.example/redirect.php?where=home&sender=memoleaf");
}

QString AppController::defaultSheetFolder() {
    return ApplicationInfo::dataFolder() + QStringLiteral("/Sheets");
}

// Runs only when the command line asked for a reset: it clears every stored setting and then sets
// the reset flag from an empty argument list.
void AppController::applicationWillFinishLaunching() {
    if (!ResetPreferences()) return;
    Diagnostics::line(QStringLiteral("Resetting preferences ") + NSBundleName());
    NSPrefs().removePersistentDomain();
    SetResetPreferencesFromArguments({});
}

// QDir::mkpath also succeeds when the folder already exists, so a second call only stores the path
// again. error may be null.
bool AppController::makeDefaultSheetFolder(QString* error) {
    const QString folder = defaultSheetFolder();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("The sheet folder %1 could not be created.").arg(folder);
        return false;
    }
    Diagnostics::line(folder);
    NSPrefs().setObjectForKey(folder, kPreferenceKeySheetFolder);
    return true;
}

// The order matters: mandatory settings come before anything reads them, the sheet folder is
// settled before sandbox access is requested for it, and the delegates are installed before a
// sheet is opened. A false return after the sandbox check leaves no handlers installed.
bool AppController::applicationDidFinishLaunching(QString* error) {
    UserDefaults& prefs = NSPrefs();
    Diagnostics::line(ApplicationInfo::isSandboxed() ? QStringLiteral("Launched in sandbox")
                                                     : QStringLiteral("Not launched in sandbox"));
    Diagnostics::line(QStringLiteral("Qt Version: ") + QString::fromLatin1(qVersion()));
    Diagnostics::line(QStringLiteral("Bundle version: ") + ApplicationInfo::version());
    LoadStandardThemes(TCardTheme::StaticClass());
    SandboxUtilities::StartAccessingBookmarks();
    prefs.setObjectForKey(NSBundleName(), kPreferenceKeyBundleName);
    prefs.setObjectForKey(ApplicationInfo::version(), kPreferenceKeyBundleVersion);
    prefs.setObjectForKey(websiteURL(), kPreferenceKeyWebsiteURL);
    PopulateMandatoryPreferences();
    // The first-launch flag is set only after the defaults are written, so later launches keep
    // whatever the person changed.
    if (!prefs.boolForKey(kPreferenceKeyLaunchedFirstTime)) {
        Diagnostics::line(QStringLiteral("Launched first time."));
        PopulateDefaultPreferences();
        prefs.setBoolForKey(true, kPreferenceKeyLaunchedFirstTime);
    }
    // A full build needs a sheet folder. The welcome hook may let the person pick one; without the
    // hook, the default folder is made. The check runs again because the welcome can end with
    // nothing chosen.
    if (!isMini() && prefs.stringForKey(kPreferenceKeySheetFolder).isEmpty()) {
        if (hooks.runWelcome)
            hooks.runWelcome();
        else if (!makeDefaultSheetFolder(error))
            return false;
        if (prefs.stringForKey(kPreferenceKeySheetFolder).isEmpty()) {
            if (error) *error = QStringLiteral("No sheet folder was chosen.");
            return false;
        }
    }
    // This variant forces card kind 2 (rich text) on every launch, overwriting any stored choice.
    if (isMemoleaf()) prefs.setIntegerForKey(2, kPreferenceKeyDefaultNewCardKind);
    Scheduler& scheduler = Scheduler::shared();
    // The update portal is shown 3 seconds after launch and then every 28800 seconds, which is
    // every 8 hours.
    scheduler.performAfterDelay(this, kPortal, 3.0, [this] { call(hooks.showUpdatePortal); });
    scheduler.scheduleRepeating(this, kPortalTimer, 28800, [this] { call(hooks.showUpdatePortal); });
    // Calendar access is requested outside this variant. A missing event store only shows a
    // warning, and launch goes on.
    if (!isMemoleaf()) {
        RequestEventStoreAccess();
        if (!EventStore())
            AlertPresenter::shared().runModal(
                {QStringLiteral("Error"),
                 NSBundleName() +
                     QStringLiteral(" does not have access to your calendar so tasks will not be able "
                                    "to use events for due dates."),
                 {},
                 Alert::Style::Warning});
    }
    // A sandboxed start that cannot reach the sheet folder shows the alert and then stops the
    // launch with the same text as its error.
    if (ApplicationInfo::isSandboxed() && !SandboxUtilities::RequestDirectoryAccessOutsideContainer(
                                              prefs.stringForKey(kPreferenceKeySheetFolder))) {
        const QString text =
            NSBundleName() +
            QStringLiteral(" does not have access to your sheet folder so it can not launch.");
        AlertPresenter::shared().runModal({QStringLiteral("Error"), text, {}, Alert::Style::Warning});
        if (error) *error = text;
        return false;
    }
    // An empty stored dictionary means no activation hot key is registered.
    const QVariantMap hotKey = prefs.dictionaryForKey(kPreferenceKeyActivationHotKey);
    if (!hotKey.isEmpty())
        TGlobalHotKey::SharedHandler()->UpdateGlobalHotKey(TGlobalHotKey::kActivationHotKey, hotKey);
    // Installed before the sheet is reopened, so the manager can ask this object for card windows
    // while OpenSheetAsFile runs. m_launched tells the destructor to remove the handler.
    TSheetManager::SharedManager()->SetDelegate(this);
    Workspace::setOpenFilesHandler([this](const QStringList& paths) { openFiles(paths); });
    m_launched = true;
    // Only a stored sheet that is still there is reopened; the flag is cleared when that fails.
    const QString activeSheet = prefs.stringForKey(kPreferenceKeyActiveSheet);
    // m_restoringPreviousSheet stays true after a successful reopen and is read through
    // restoringPreviousSheet().
    if (!activeSheet.isEmpty() && QFileInfo(activeSheet).isDir()) {
        m_restoringPreviousSheet = true;
        if (!OpenSheetAsFile(activeSheet)) m_restoringPreviousSheet = false;
    }
    if (hooks.setDashboardModeEnabled)
        hooks.setDashboardModeEnabled(prefs.boolForKey(kPreferenceKeyDashboardMode));
    // A full build shows the sheet browser. The mini build instead opens its one fixed sheet, and
    // an error string that is still empty means success.
    if (!isMini()) {
        call(hooks.repositionBrowser);
        call(hooks.showBrowser);
    } else {
        QString setupError;
        setupSheets(&setupError);
        if (!setupError.isEmpty()) {
            if (error) *error = setupError;
            return false;
        }
    }
    // Counted again on changes and when a task falls overdue (the badge knows when), not on a timer.
    call(hooks.taskManagerTimerFired);
    // Observers and screen signals come last, so no notification reaches a half-launched
    // controller. Any added, removed or changed primary screen triggers the same repositioning.
    observeNotifications();
    auto screensChanged = [this](QScreen*) { applicationDidChangeScreenParameters(); };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, screensChanged);
    return true;
}

// Points the sheet folder at the Documents location and always opens Default.qxsheet there. error
// must not be null. Only the top-level files of the shipped sheet are copied, because QDir::Files
// skips subfolders. Without a shipped sheet nothing is created, and RegisterSheet decides what a
// missing path gives.
void AppController::setupSheets(QString* error) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    Diagnostics::line(QStringLiteral("Jobslate Mini Sheet Directory: ") + folder);
    NSPrefs().setObjectForKey(folder, kPreferenceKeySheetFolder);
    const QString target = folder + QStringLiteral("/Default.qxsheet");
    if (!QFileInfo::exists(target)) {
        // The shipped sample when there is one, else a new empty sheet.
        const QString resource = ApplicationInfo::resourcePath(QStringLiteral("Sheets/Default.qxsheet"));
        if (!resource.isEmpty() && QFileInfo(resource).isDir()) {
            QDir().mkpath(target);
            for (const QFileInfo& entry : QDir(resource).entryInfoList(QDir::Files))
                QFile::copy(entry.filePath(), target + QLatin1Char('/') + entry.fileName());
            Diagnostics::line(QStringLiteral("Copied default sheet."));
        }
    }
    TSheetManager* manager = TSheetManager::SharedManager();
    TSheet* sheet = manager->RegisterSheet(target);
    if (!sheet) {
        *error = QStringLiteral("The sheet %1 could not be opened.").arg(target);
        return;
    }
    // Whatever sheet is open is closed first. The stored active sheet is then removed because this
    // build never reopens from it.
    manager->Close();
    manager->Open(sheet);
    NSPrefs().removeObjectForKey(kPreferenceKeyActiveSheet);
}

// Runs on every kind of end, whether requested or not, with the save passing withPreview as true.
void AppController::applicationWillTerminate() {
    // However the end came, asked for or not: the preview taken since goes with this save.
    saveActiveSheet(true);
    // What the save could not write (its folder away, a full disk) is kept elsewhere before the end.
    if (TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet(); sheet && sheet->IsModified())
        sheet->KeepUnsavedForRecovery();
}

void AppController::saveActiveSheet() {
    saveActiveSheet(false);
}

// Drops the pending delayed save first, so a save made now is not followed two seconds later by a
// redundant one.
void AppController::saveActiveSheet(bool withPreview) {
    Scheduler::shared().cancelPrevious(this, kSave);
    TSheetManager::SharedManager()->Save(withPreview);
    // A sheet renamed or moved in the sheet browser is reopened from where it is now.
    if (TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
        sheet && NSPrefs().stringForKey(kPreferenceKeyActiveSheet) != sheet->GetPath())
        NSPrefs().setObjectForKey(sheet->GetPath(), kPreferenceKeyActiveSheet);
}

// Only saves and logs: the log line is written once the sheet reports it is saved, and nothing is
// logged without an active sheet.
void AppController::saveAfterLaunch() {
    saveActiveSheet();
    TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
    if (!sheet) return;
    // A save already asking a question meanwhile ends first.
    sheet->WhenSaved([path = sheet->GetPath()] {
        Diagnostics::line(QStringLiteral("launched: read and saved once: ") + path);
    });
}

void AppController::reportSaveError(const QString& message) {
    Diagnostics::warning(message);
}

// The sheet manager's delegate.

TCardControllerProtocol* AppController::makeControllerForCard(TCard* card) {
    // Miniaturized or null cards get no window. Stacks get a stack window controller, and every
    // other card gets a plain card window controller.
    if (!card || card->IsMiniaturized()) return nullptr;
    // Stacks get their own window, which shows the stacked sheet's cards. Without it a stack made by
    // Add Sheet as Stack could be neither seen nor removed.
    if (card->IsMember(TStack::StaticClass()))
        return static_cast<TStackControllerProtocol*>(new TStackWindowController(static_cast<TStack*>(card)));
    return new TCardWindowController(card);
}

// Closes the controller's window when there is one, and reports true even for a null controller.
bool AppController::removeController(TCardControllerProtocol* controller) {
    if (controller) controller->close();
    return true;
}

// Refreshes the card's preview if it is due before returning it. screenFrame is optional and
// receives the window's frame.
QImage AppController::previewForController(TCardControllerProtocol* controller, QRectF* screenFrame) {
    if (!controller || !controller->card()) return {};
    takeDuePreview(controller);
    if (screenFrame) *screenFrame = controller->windowFrame();
    return controller->card()->GetPreviewImage();
}

// A card without a preview gets a full update; otherwise the preview is redrawn only if the window
// needs display.
void AppController::takeDuePreview(TCardControllerProtocol* controller) {
    // A preview waiting to be taken after a change is taken now.
    if (!controller->card()->HasPreviewImage())
        controller->updatePreviewImage();
    else
        controller->updatePreviewImageIfNeedsDisplay();
}

// Collecting the sources also refreshes each card's due preview, because the digest should
// describe what the sheet preview will be made from. With no primary screen, the screen stays an
// empty rectangle and the scale stays 1.
AppController::PreviewSources AppController::previewSources(TSheet* sheet) const {
    PreviewSources sources;
    sources.sheet = sheet;
    sources.path = sheet->GetPath();
    sources.held = SheetFolderRecord::hashOf(sheet->GetPreviewData());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        sources.screen = screen->geometry();
        sources.scale = screen->devicePixelRatio();
    }
    for (TCardControllerProtocol* controller : TSheetManager::SharedManager()->GetControllers()) {
        if (!controller || !controller->card()) continue;
        takeDuePreview(controller);
        sources.cards.append(
            {SheetFolderRecord::hashOf(controller->card()->GetPreviewData()), controller->windowFrame()});
    }
    return sources;
}

// Only the sheet marked as due gets a new preview; a save of any other sheet leaves its preview as
// it is.
void AppController::activeSheetWillSave(TSheet* sheet) {
    // The preview first, so that one save writes it with the cards; an unchanged sheet writes nothing.
    if (sheet && m_previewDue.get() == sheet) updateSheetPreview();
}

// Clearing m_previewMadeOf makes the next sheet's first preview request always produce a preview.
// A closing sheet that the browser does not list is unregistered.
void AppController::activeSheetWillChange(TSheet* sheet) {
    Scheduler::shared().cancelPrevious(this, kSave);
    // A closing sheet was saved with its preview; one dropped unsaved keeps the preview it has.
    Scheduler::shared().cancelPrevious(this, kPreview);
    if (m_previewDue.get() == sheet) m_previewDue = {};
    m_previewMadeOf = {};
    if (!sheet) return;
    TSheetBrowserWindowController* browser = ModelContracts::sheetBrowser();
    if (!browser || !browser->containsSheet(sheet)) TSheetManager::SharedManager()->UnregisterSheet(sheet);
}

// The dock follows the new sheet. With no sheet, the stored path is removed, so the next launch
// reopens nothing.
void AppController::activeSheetDidChange(TSheet* sheet) {
    if (TDockWindowController* dock = ModelContracts::dockWindow()) dock->setSheet(sheet);
    if (!sheet) {
        NSPrefs().removeObjectForKey(kPreferenceKeyActiveSheet);
        return;
    }
    NSPrefs().setObjectForKey(sheet->GetPath(), kPreferenceKeyActiveSheet);
    if (TSheetBrowserWindowController* browser = ModelContracts::sheetBrowser())
        browser->selectRowForSheet(sheet);
}

// Deferred work.

void AppController::observeNotifications() {
    // Removing first makes repeated calls register each observer only once.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(this, kCardModifiedNotification, nullptr,
                       [this](const Notification&) { cardModifiedNotification(); });
    center.addObserver(this, kWindowWillEnterFullScreenNotification, nullptr,
                       [this](const Notification&) { windowWillEnterFullScreen(); });
    center.addObserver(this, kWindowDidExitFullScreenNotification, nullptr,
                       [this](const Notification&) { windowDidExitFullScreen(); });
}

// Marks the active sheet as due and asks for a save in 2 seconds; because the sheet is due,
// activeSheetWillSave rebuilds the preview before that save writes.
void AppController::cardModifiedNotification() {
    m_previewDue = Ref<TSheet>::retain(TSheetManager::SharedManager()->GetActiveSheet());
    Scheduler::shared().performAfterDelay(this, kSave, 2.0, [this] { saveActiveSheet(); });
}

// While full screen, only the due mark is kept, and windowDidExitFullScreen reschedules the job
// with a 1 second delay.
void AppController::updateSheetPreviewAfterDelay() {
    m_previewDue = Ref<TSheet>::retain(TSheetManager::SharedManager()->GetActiveSheet());
    Scheduler::shared().cancelPrevious(this, kPreview);
    if (!m_fullscreenMode)
        Scheduler::shared().performAfterDelay(this, kPreview, 1.0, [this] { updateSheetPreview(); });
}

// Builds the preview from the current sources, compared field by field through the defaulted
// operator==. For example, a card window moved by 10 pixels changes its frame, so the preview is
// rebuilt.
void AppController::updateSheetPreview() {
    TSheetManager* manager = TSheetManager::SharedManager();
    TSheet* sheet = manager->GetActiveSheet();
    // A card filling the screen would fill the preview: it waits until the window is back.
    if (!sheet || m_fullscreenMode) return;
    if (m_previewDue.get() == sheet) m_previewDue = {};
    // Made again only from cards that look or lie otherwise than when it was last made.
    PreviewSources sources = previewSources(sheet);
    // A preview the sheet took from another device, or a sheet read anew, is made again too.
    if (sources == m_previewMadeOf) return;
    // The digest of the image just stored is saved, so the next comparison fails only if the
    // sheet's preview is replaced from elsewhere.
    m_previewMadeOf = std::move(sources);
    sheet->SetPreviewImage(manager->GeneratePreviewImage());
    m_previewMadeOf.held = SheetFolderRecord::hashOf(sheet->GetPreviewData());
    if (TSheetBrowserWindowController* browser = ModelContracts::sheetBrowser())
        browser->reloadPreview(sheet);
}

// Reports one missing event by its title and several by their count. When notices are turned off,
// the count is only logged.
void AppController::displayMissingEventsNotice() {
    // Taken before the question: a notice due while it is open has nothing more to tell.
    const QStringList missing = TTask::MissingEventTitles();
    TTask::ClearMissingEvents();
    Diagnostics::line(QStringLiteral("Missing events checked: %1.").arg(missing.size()));
    if (NSPrefs().boolForKey(kPreferenceKeyEventMissingNotifications)) {
        if (missing.size() == 1)
            AlertPresenter::shared().runModal(
                {QStringLiteral("Missing Calendar Event"),
                 QStringLiteral(
                     "The calendar event for \"%1\" can not be found. The event may have been removed in "
                     "the calendar or it does not exist on this device.")
                     .arg(missing.first()),
                 {},
                 Alert::Style::Warning});
        else if (missing.size() > 1)
            AlertPresenter::shared().runModal(
                {QStringLiteral("Missing Calendar Events"),
                 QStringLiteral(
                     "There are %1 calendar events which can not be found. They may have been removed in "
                     "the calendar or they do not exist on this device.")
                     .arg(missing.size()),
                 {},
                 Alert::Style::Warning});
    } else if (!missing.isEmpty()) {
        Diagnostics::line(QString::number(missing.size()) + QStringLiteral(" missing events."));
    }
}

// The desktop is repositioned only in dashboard mode; the dock is repositioned on every screen
// change.
void AppController::applicationDidChangeScreenParameters() {
    if (NSPrefs().boolForKey(kPreferenceKeyDashboardMode)) call(hooks.repositionDesktop);
    call(hooks.repositionDock);
}

// Drops a pending preview, so no preview is taken while a card fills the screen.
void AppController::windowWillEnterFullScreen() {
    Scheduler::shared().cancelPrevious(this, kPreview);
    m_fullscreenMode = true;
}

void AppController::windowDidExitFullScreen() {
    m_fullscreenMode = false;
    // What was left out meanwhile, once the window has its place again.
    updateSheetPreviewAfterDelay();
}

// A menu window's own focus is ignored: a kept focus widget inside a popup does not replace the
// active window. The card window controllers are searched for the one whose window is active, and
// null is returned when none matches.
TCardWindowController* AppController::frontController() const {
    QWidget* active = QApplication::activeWindow();
    // While a menu is open, the window the person was in when they opened it.
    if (QWidget* kept = ViewUtilities::keptCommandFocusWidget();
        kept && kept->window()->windowType() != Qt::Popup)
        active = kept->window();
    if (!active) return nullptr;
    for (TCardControllerProtocol* controller : TSheetManager::SharedManager()->GetControllers())
        if (auto* cardController = dynamic_cast<TCardWindowController*>(controller))
            if (static_cast<QWidget*>(cardController->window()) == active) return cardController;
    return nullptr;
}

TCard* AppController::frontCard() const {
    TCardWindowController* controller = frontController();
    return controller ? controller->card() : nullptr;
}

// Shows the window of the last controller in the manager's list, and does nothing when there are
// no controllers.
void AppController::advanceFirstResponder() {
    const QList<TCardControllerProtocol*> controllers = TSheetManager::SharedManager()->GetControllers();
    if (controllers.isEmpty()) return;
    controllers.last()->showWindow();
}
