#pragma once

#include "DockMenu.h"
#include "MenuValidation.h"
#include "ShellHooks.h"
#include "UrlCommand.h"

#include "foundation/Object.h"
#include "model/ModelContracts.h"

#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QUrl>

class TCard;
class TCardItem;
class TCardWindowController;
class TSheet;

// The application delegate: launch and quit, the sheet manager's delegate with the coalesced save
// and preview work, open-file requests and links of the program's scheme, and the application-wide
// menu commands with their validation. Made once by the entry point (or a test), which owns it;
// it installs itself as the model's application delegate and the sheet manager's delegate and takes
// both back when destroyed. Main thread only. Diagnostics go to Diagnostics::line.
class AppController : public QObject, public TAppController, public DockMenuHost {
    Q_OBJECT
public:
    explicit AppController(QObject* parent = nullptr);
    ~AppController() override;

    ShellHooks hooks;

    // Launch and quit.
    // Clears the settings when the command line asked for a reset.
    void applicationWillFinishLaunching();
    // The launch sequence; false (the reason in error) when the program can't go on.
    bool applicationDidFinishLaunching(QString* error = nullptr);
    void applicationWillTerminate();
    void saveActiveSheet() override;
    // The same; withPreview: the sheet's preview taken since the last save goes along.
    void saveActiveSheet(bool withPreview);
    // Once the start's windows have drawn: a save pass writes what opening the sheet changed (nothing,
    // for files as this program writes them), then a developer line says the sheet is read and saved.
    void saveAfterLaunch();
    // The folder a first start without a welcome window keeps sheets in.
    static QString defaultSheetFolder();
    static QString websiteURL();

    // The sheet manager's delegate.
    TCardControllerProtocol* makeControllerForCard(TCard* card) override;
    bool removeController(TCardControllerProtocol* controller) override;
    QImage previewForController(TCardControllerProtocol* controller, QRectF* screenFrame) override;
    void activeSheetWillChange(TSheet* sheet) override;
    void activeSheetDidChange(TSheet* sheet) override;
    void activeSheetWillSave(TSheet* sheet) override;

    // Deferred work: each request cancels the same pending one first.
    // Follows card edits and windows going full screen (launch does this; tests may call it alone).
    void observeNotifications();
    void cardModifiedNotification();
    void updateSheetPreviewAfterDelay() override;
    void updateSheetPreview();
    void displayMissingEventsNotice() override;
    void applicationDidChangeScreenParameters();
    void windowWillEnterFullScreen();
    void windowDidExitFullScreen();
    bool fullscreenMode() const { return m_fullscreenMode; }
    // The card of the active card window; null when no card window is active.
    TCard* frontCard() const;
    // The controller of the active card window; null when no card window is active.
    TCardWindowController* frontController() const;
    void advanceFirstResponder() override;

    // Files and links.
    // Command-line arguments of this start or a forwarded one: links of the program's scheme and files
    // (relative paths taken from workingFolder).
    void handleArguments(const QStringList& arguments, const QString& workingFolder);
    void openFiles(const QStringList& paths);
    bool openSheetFile(const QString& path);
    bool openCardFile(const QString& path);
    // A writable copy of the scratch sheet, made from the shipped one on first use.
    static QString scratchSheetPath();
    void processURL(const QUrl& url);
    void processCommand(const QString& command, const UrlCommand::Options& options);
    bool gotoCard(const QString& uuid);
    bool gotoItem(const QString& uuid);
    void gotoEvent(const QString& eventIdentifier) override;
    bool restoringPreviousSheet() const { return m_restoringPreviousSheet; }

    // Menu commands, named by their actions ("newSheet", "toggleSheetBrowser", ...).
    void perform(const QString& action, const QVariant& representedObject = {}, qint64 tag = 0);
    MenuValidation::Result validateMenuItem(const MenuValidation::Item& item) const;
    void newSheet();
    // The tray menu's "New Card..." and its sheets (each opens its sheet).
    void newDocument() override;
    QList<QAction*> sheetsMenuItems(QObject* parent) override;
    // The icon of a sheet's menu item: its preview, made small; none without a preview.
    static QIcon sheetMenuIcon(const TSheet* sheet);
    // kind: the "defaultNewCardKind" values (1 list, 2 rich text, 3 tasks; others: tasks with the
    // row kind of the settings).
    void newCard(qint64 kind);
    void addSheetAsStack() override;
    void convertLegacySheets() override;
    void importList(const QString& path, bool asTasks);
    void importText(const QString& path);
    void reportSaveError(const QString& message) override;

private:
    void addCardForEntry(TCard* card, bool rename);
    bool ensureActiveSheet();
    void setupSheets(QString* error);
    bool makeDefaultSheetFolder(QString* error);
    // The active sheet's card of the same uuid (opening a sheet may read its cards afresh); else card.
    static TCard* cardInActiveSheet(TCard* card);
    // Shows the first row of a card of the class that matches; false when no sheet holds one.
    bool gotoRow(TObjectClass cardClass, const std::function<bool(TCardItem*)>& match);
    void showController(TCard* card);
    bool browserAvailable() const;
    void reportImportError();
    // Links that name nothing are told once per burst: the links of one start, and the links that
    // arrive while that is told.
    void reportMissing(const QString& message);
    void tellMissing();
    int m_linkBursts = 0;          // handleArguments calls running
    QStringList m_missing;         // what the running burst found missing
    bool m_tellingMissing = false; // the alert of a burst is open
    bool m_fullscreenMode = false;
    bool m_restoringPreviousSheet = false;
    bool m_launched = false;
    Ref<TSheet> m_previewDue; // the sheet changed since its preview was made
    // A card's preview is taken now when it has none or its window changed since it was taken.
    static void takeDuePreview(TCardControllerProtocol* controller);
    // What the last sheet preview was made of: the sheet and the preview it holds, the screen, and a
    // digest of each card's preview with its place. Digests only: no card's preview is kept alive.
    struct PreviewSources {
        const TSheet* sheet = nullptr;
        QString path;
        QByteArray held;
        QRect screen;
        double scale = 1;
        QList<std::pair<QByteArray, QRectF>> cards;
        friend bool operator==(const PreviewSources&, const PreviewSources&) = default;
    };
    PreviewSources previewSources(TSheet* sheet) const;
    PreviewSources m_previewMadeOf;
};
