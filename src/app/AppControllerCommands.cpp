/*
 * Carries out the application's menu commands by action name, mostly ones that create, open,
 * convert or import sheets and cards. perform sends each action to a preference toggle, an
 * optional hook or one of the command methods. validateMenuItem collects sheet-manager and
 * platform state into a context for MenuValidation to judge. New cards, stacks and imported files
 * all reach the active sheet through addCardForEntry. Imports first make sure a sheet is active,
 * and read files through a size-capped reader before decoding them as text or RTF.
 */
#include "AppController.h"

#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Preferences.h"
#include "model/SheetConverter.h"
#include "model/SheetManager.h"
#include "model/Stack.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/Diagnostics.h"
#include "platform/DisplaySession.h"
#include "platform/PanelPresenter.h"
#include "platform/RegularFile.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/text/RTFCodec.h"
#include "platform/text/RTFDCodec.h"
#include "platform/text/TextDocumentConverter.h"
#include "utilities/FileCreationUtilities.h"
#include "utilities/FileObjectUtilities.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/cardwindow/CardWindowController.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace {

// Reads the current value and writes its negation, so two calls in a row leave the preference as
// it was.
void flip(const QString& key) {
    NSPrefs().setBoolForKey(!NSPrefs().boolForKey(key), key);
}

// An empty result means no sheet folder is set; browserAvailable treats it that way.
QString sheetFolder() {
    return NSPrefs().stringForKey(kPreferenceKeySheetFolder);
}

// The most an import reads: a file that never ends (a device behind a link) is not read whole.
constexpr qint64 kMaxImportBytes = qint64(64) << 20;

// The bytes of a file to import; nothing, and a reason, for anything but a regular file and for
// one larger than an import reads.
std::optional<QByteArray> readImport(const QString& path, QString* error) {
    // The cap is 64 << 20 = 67,108,864 bytes (64 MiB), and RegularFile::read fills error when it
    // refuses a file.
    return RegularFile::read(path, kMaxImportBytes, error);
}

// The file's text: a byte-order mark or valid UTF-8 says the encoding, anything else is read as
// Latin 1. Nothing when the file can't be read.
std::optional<QString> readText(const QString& path, QString* error) {
    const std::optional<QByteArray> read = readImport(path, error);
    if (!read) return std::nullopt;
    const QByteArray& bytes = *read;
    // With no expected first character, Qt recognises only a byte-order mark here, and the
    // decoder's default flags drop that mark from the text.
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return QString(decoder(bytes));
    }
    // Stateless, so the one call decodes everything and hasError reports any invalid sequence; a
    // lone byte 0xE9, for example, is invalid UTF-8 and falls through to Latin 1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    // Latin 1 maps every byte to a character, so this last step cannot fail.
    return QString::fromLatin1(bytes);
}

void reportUnopened(const QString& error) {
    AlertPresenter::shared().runModal(
        {QStringLiteral("The file could not be opened."), error, {}, Alert::Style::Warning});
}

// suffix() is the text after the last dot, compared case-sensitively: "a.tar.qxsheet" matches
// "qxsheet", but "Sheet.QXSHEET" does not.
bool hasExtension(const QString& path, const char* extension) {
    return QFileInfo(path).suffix() == QLatin1String(extension);
}

} // namespace

bool AppController::browserAvailable() const {
    // A hook, when set, decides alone; otherwise the app must not be in mini mode and the sheet
    // folder must be set and exist as a directory.
    if (hooks.browserAvailable) return hooks.browserAvailable();
    const QString folder = sheetFolder();
    return !isMini() && !folder.isEmpty() && QFileInfo(folder).isDir();
}

MenuValidation::Result AppController::validateMenuItem(const MenuValidation::Item& item) const {
    MenuValidation::Context context;
    TSheetManager* manager = TSheetManager::SharedManager();
    context.browserAvailable = browserAvailable();
    context.windowPlacesKnown = DisplaySession::windowPlacesKnown();
    // A null sheet list counts as zero sheets.
    context.sheetCount = manager->GetSheets() ? manager->GetSheets()->Count() : 0;
    if (TSheet* active = manager->GetActiveSheet()) context.activeSheetUUID = active->GetUUID();
    context.sandboxed = ApplicationInfo::isSandboxed();
    return MenuValidation::validate(item, context);
}

// Checks run in this order: the toggle table, then the hook table, then the named actions; an
// action that matches none does nothing. representedObject is used only by openSheet and tag only
// by sheetBrowserSideChanged.
void AppController::perform(const QString& action, const QVariant& representedObject, qint64 tag) {
    // Settings the windows follow as they change.
    static const QMap<QString, QString> toggles{
        {QStringLiteral("autoHideSheetBrowser"), kPreferenceKeyAutoHideSheetBrowser},
        {QStringLiteral("showSheetsAsList"), kPreferenceKeyShowSheetsAsList},
        {QStringLiteral("showGroupRowsInBrowser"), kPreferenceKeyShowGroupRowsInBrowser},
        {QStringLiteral("togglePasteAndMatchStyle"), kPreferenceKeyAlwaysPasteAndMatchStyle}};
    // Built on each call, so it holds copies of the hooks as they are now; a static table would
    // keep the copies from the first call. An entry whose hook is empty does nothing.
    const std::map<QString, std::function<void()>> hooked{
        {QStringLiteral("nextSheet"), hooks.nextSheet},
        {QStringLiteral("previousSheet"), hooks.previousSheet},
        {QStringLiteral("addSheetGroup"), hooks.addGroup},
        {QStringLiteral("deleteSheet"), hooks.deleteSheet},
        {QStringLiteral("revealSheetInFinder"), hooks.revealSheetInFinder},
        {QStringLiteral("preferences"), hooks.showPreferences},
        {QStringLiteral("about"), hooks.showAbout}};
    if (toggles.contains(action)) {
        flip(toggles.value(action));
    } else if (auto hook = hooked.find(action); hook != hooked.end()) {
        if (hook->second) hook->second();
    } else if (action == QLatin1String("toggleSheetBrowser")) {
        flip(kPreferenceKeyShowSheetBrowser);
        // Repositioned after the flip, so the hook sees the new setting.
        if (hooks.repositionBrowser) hooks.repositionBrowser();
    } else if (action == QLatin1String("showSheetsAsDrawer")) {
        flip(kPreferenceKeyShowSheetsAsDrawer);
        // Turning the drawer off also turns off the list view; turning the drawer on leaves the
        // list setting alone.
        if (!NSPrefs().boolForKey(kPreferenceKeyShowSheetsAsDrawer))
            NSPrefs().setBoolForKey(false, kPreferenceKeyShowSheetsAsList);
    } else if (action == QLatin1String("sheetBrowserSideChanged")) {
        // The tag is stored as given, with no range check here.
        NSPrefs().setIntegerForKey(tag, kPreferenceKeySheetBrowserSide);
    } else if (action == QLatin1String("openSheetFolder")) {
        Workspace::shared().openFile(sheetFolder());
    } else if (action == QLatin1String("openSheet")) {
        // A uuid that matches no sheet does nothing.
        if (TSheet* sheet = TSheetManager::SharedManager()->FindSheetWithUUID(representedObject.toString()))
            OpenSheetAsFile(sheet->GetPath());
    } else if (action == QLatin1String("openDocument")) {
        OpenPanel panel;
        // A sheet is a folder here: a panel of files would only go into it.
        panel.canChooseFiles = false;
        panel.canChooseDirectories = true;
        panel.title = QStringLiteral("Open Sheet");
        panel.prompt = QStringLiteral("Open");
        panel.directory = sheetFolder();
        if (PanelPresenter::shared().runModal(panel) == NSModalResponseOK) {
            QStringList sheets;
            QStringList others;
            for (const QString& path : panel.chosenPaths)
                (hasExtension(path, "qxsheet") ? sheets : others).append(path);
            if (!sheets.isEmpty()) Workspace::shared().openFilesWithThisApplication(sheets);
            for (const QString& path : others)
                AlertPresenter::shared().runModal(
                    {QStringLiteral("\"%1\" is not a sheet.").arg(QFileInfo(path).fileName()),
                     QStringLiteral("A sheet is a folder whose name ends in \".qxsheet\"."),
                     {},
                     Alert::Style::Warning});
        }
    } else if (action == QLatin1String("newSheet")) {
        newSheet();
    } else if (action == QLatin1String("newDocument")) {
        // newCard reads the kind: 2 makes a Memoleaf, 1 and 3 make Jobslates with a default item,
        // and any other value makes a plain Jobslate.
        newCard(NSPrefs().integerForKey(kPreferenceKeyDefaultNewCardKind));
    } else if (action == QLatin1String("newJobslate")) {
        newCard(3);
    } else if (action == QLatin1String("newListCard")) {
        newCard(1);
    } else if (action == QLatin1String("newMemoleaf")) {
        newCard(2);
    } else if (action == QLatin1String("addSheetAsStack")) {
        addSheetAsStack();
    } else if (action == QLatin1String("convertLegacySheets")) {
        convertLegacySheets();
    } else if (action.startsWith(QLatin1String("importDocumentAs"))) {
        OpenPanel panel;
        panel.allowsMultipleSelection = true;
        panel.allowedMimeTypes = {QStringLiteral("text/plain"), QStringLiteral("text/rtf")};
        // Cancelling the panel leaves the whole command without importing anything.
        if (PanelPresenter::shared().runModal(panel) != NSModalResponseOK) return;
        for (const QString& path : panel.chosenPaths) {
            if (action == QLatin1String("importDocumentAsNote"))
                importText(path);
            else
                importList(path, action == QLatin1String("importDocumentAsTasks"));
        }
    } else if (action == QLatin1String("toggleDashboardMode")) {
        flip(kPreferenceKeyDashboardMode);
        // The hook receives the value after the flip.
        if (hooks.setDashboardModeEnabled)
            hooks.setDashboardModeEnabled(NSPrefs().boolForKey(kPreferenceKeyDashboardMode));
    } else if (action == QLatin1String("onlineSupport")) {
        Workspace::shared().openURL(QUrl(websiteURL()));
    } else if (action == QLatin1String("checkForUpdates")) {
        // Update news arrive on their own; the command says so rather than doing nothing.
        Alert alert;
        alert.messageText = QStringLiteral("%1 %2").arg(NSBundleName(), ApplicationInfo::version());
        alert.informativeText = QStringLiteral("News of updates is shown when it arrives, while \"Updates\" "
                                               "is ticked in the Preferences.");
        alert.style = Alert::Style::Informational;
        AlertPresenter::shared().beginSheet(alert, nullptr, {});
    }
}

// A controller that is not a TCardWindowController still gets the card added, but no entry
// preparation happens.
void AppController::addCardForEntry(TCard* card, bool rename) {
    TCardControllerProtocol* controller = TSheetManager::SharedManager()->AddCard(card);
    if (auto* cardController = dynamic_cast<TCardWindowController*>(controller))
        cardController->prepareForEntry(rename);
}

void AppController::newCard(qint64 kind) {
    // Without an active sheet nothing is created; unlike the imports, this never calls
    // ensureActiveSheet.
    if (!TSheetManager::SharedManager()->GetActiveSheet()) return;
    const QString title = QStringLiteral("Untitled");
    Ref<TCard> card;
    if (kind == 2) {
        card = Ref<TCard>::adopt(TMemoleaf::Create(title));
    } else {
        TJobslate* jobslate = TJobslate::Create(title);
        // Kind 1 sets default item 1 and kind 3 sets default item 2; other non-2 kinds keep
        // whatever default Create gives.
        if (kind == 1) jobslate->SetDefaultItem(1);
        if (kind == 3) jobslate->SetDefaultItem(2);
        card = Ref<TCard>::adopt(jobslate);
    }
    addCardForEntry(card.get(), true);
}

void AppController::addSheetAsStack() {
    TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
    if (!sheet) return;
    // The stack records the active sheet by its uuid and current title.
    const Ref<TCard> stack = Ref<TCard>::adopt(TStack::Create(sheet->GetUUID(), sheet->GetTitle()));
    addCardForEntry(stack.get(), true);
}

void AppController::newSheet() {
    const QString folder = sheetFolder();
    QString path = folder + QStringLiteral("/Untitled.qxsheet");
    Diagnostics::line(QStringLiteral("new path: ") + path);
    // The plain name is tried first, and the utility is asked for a unique name only when that
    // file already exists.
    if (QFileInfo::exists(path)) {
        path = folder + QLatin1Char('/') +
               FileCreationUtilities::UniqueFileNameForDirectory(FSRef{folder}, QStringLiteral("Untitled"),
                                                                 QStringLiteral("qxsheet"));
        Diagnostics::line(QStringLiteral("new path: ") + path);
    }
    if (QFileInfo::exists(path)) return; // no free name: nothing is overwritten
    TSheetManager* manager = TSheetManager::SharedManager();
    TSheet* sheet = manager->RegisterSheet(path);
    if (!sheet) return;
    // The first card is made in the callback, once the switch has finished, so newCard finds the
    // new sheet active.
    manager->SwitchTo(sheet, [this] {
        newCard(NSPrefs().integerForKey(kPreferenceKeyDefaultNewCardKind));
        if (TSheetBrowserWindowController* browser = ModelContracts::sheetBrowser()) browser->update();
    });
}

// Prefers the active sheet, then the first registered sheet, then a new uniquely named sheet in
// the sheet folder. It returns true only if a sheet is active right after SwitchTo returns.
bool AppController::ensureActiveSheet() {
    TSheetManager* manager = TSheetManager::SharedManager();
    if (manager->GetActiveSheet()) return true;
    TSheet* sheet = nullptr;
    if (manager->GetSheets() && manager->GetSheets()->Count() > 0)
        sheet = static_cast<TSheet*>(manager->GetSheets()->GetObjectValue(0));
    // In mini mode no sheet is ever created here, so with no registered sheets the import stops.
    const QString folder = isMini() ? QString() : sheetFolder();
    if (!sheet && !folder.isEmpty()) {
        const QString name = FileCreationUtilities::UniqueFileNameForDirectory(
            FSRef{folder}, QStringLiteral("Untitled"), QStringLiteral("qxsheet"));
        sheet = manager->RegisterSheet(folder + QLatin1Char('/') + name);
    }
    if (!sheet) return false;
    manager->SwitchTo(sheet);
    return manager->GetActiveSheet() != nullptr;
}

void AppController::convertLegacySheets() {
    OpenPanel panel;
    panel.allowsMultipleSelection = true;
    panel.allowedExtensions = {QStringLiteral("qxproj"), QStringLiteral("mzsheet")};
    panel.message = QStringLiteral(
        "Convert Jobslate 1.x or Memoleaf sheet files (.qxproj/.mzsheet) to Jobslate 2 format.");
    panel.title = QStringLiteral("Convert Legacy Sheets");
    panel.prompt = QStringLiteral("Convert");
    // The notice is shown once, before the first file is converted, and only when the panel is
    // confirmed.
    if (PanelPresenter::shared().runModal(panel) == NSModalResponseOK) {
        AlertPresenter::shared().runModal(
            {QStringLiteral("Converting Sheets"),
             QStringLiteral(
                 "The original sheet file will not be affected and the converted sheet will be saved in the "
                 "sheet folder. Not all features have direct equivalents so some properties may be removed "
                 "or changed."),
             {},
             Alert::Style::Informational});
        QStringList failures;
        for (const QString& source : panel.chosenPaths) {
            // A file of another kind is no legacy sheet, whatever it holds.
            if (!hasExtension(source, "qxproj") && !hasExtension(source, "mzsheet")) {
                failures.append(
                    QStringLiteral("%1: not a legacy sheet file").arg(QFileInfo(source).fileName()));
                continue;
            }
            // Each result goes into a free name, so an earlier conversion is never overwritten.
            const QString destination = ConvertedSheetPath(source, sheetFolder());
            QString error;
            // Only a "qxproj" file takes the Jobslate converter; everything left at this point
            // ends in "mzsheet".
            TSheet* sheet = hasExtension(source, "qxproj")
                                ? ConvertJobslateSheet(source, destination, &error)
                                : ConvertMemoleafSheet(source, destination, &error);
            if (!sheet) {
                failures.append(QStringLiteral("%1: %2").arg(QFileInfo(source).fileName(), error));
                continue;
            }
            // A failed save is recorded, but the sheet is released either way.
            if (!sheet->Save())
                failures.append(QStringLiteral("%1: the converted sheet could not be saved")
                                    .arg(QFileInfo(source).fileName()));
            sheet->Release();
        }
        // All failures go into one alert, one line each, after every file has been tried.
        if (!failures.isEmpty())
            AlertPresenter::shared().runModal({QStringLiteral("Some sheets could not be converted."),
                                               failures.join(QLatin1Char('\n')),
                                               {},
                                               Alert::Style::Warning});
    }
    // The browser is refreshed even when the panel was cancelled.
    if (TSheetBrowserWindowController* browser = ModelContracts::sheetBrowser()) browser->update();
}

void AppController::reportImportError() {
    AlertPresenter::shared().runModal({QStringLiteral("Error Importing"),
                                       QStringLiteral("The file could not be imported due to an error."),
                                       {},
                                       Alert::Style::Warning});
}

void AppController::importList(const QString& path, bool asTasks) {
    if (!ensureActiveSheet()) return;
    QString error;
    const std::optional<QString> text = readText(path, &error);
    if (!text) {
        Diagnostics::line(QStringLiteral("failed to import text from url."));
        Diagnostics::line(error);
        reportImportError();
        return;
    }
    // completeBaseName drops only the last suffix: "notes.backup.txt" gives the title
    // "notes.backup".
    const Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QFileInfo(path).completeBaseName()));
    // "\r\n" is listed first, so a Windows line break counts as one break rather than two.
    static const QRegularExpression newline(QStringLiteral("\r\n|\r|\n"));
    // SkipEmptyParts drops blank lines, so "a\r\n\r\nb" gives two rows, "a" and "b"; a line of
    // spaces is kept as a row.
    for (const QString& line : text->split(newline, Qt::SkipEmptyParts)) {
        TTextItem* row = asTasks ? static_cast<TTextItem*>(TTask::Create(line)) : TListItem::Create(line);
        card->GetRoot()->AddChild(row);
        // Drops the reference that Create gave once the row has been added to the root.
        row->Release();
    }
    addCardForEntry(card.get(), true);
}

void AppController::importText(const QString& path) {
    if (!ensureActiveSheet()) return;
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QFileInfo(path).completeBaseName()));
    QString error;
    // Files are recognised as RTF or RTFD by type identifier. An RTFD is read as a folder;
    // anything else is read as capped bytes and parsed as RTF.
    if (StringFileObjectUtilities::conformsToUTIdentifier(path, QStringLiteral("com.apple.rtfd")) ||
        StringFileObjectUtilities::conformsToUTIdentifier(path, QStringLiteral("public.rtf"))) {
        std::optional<AttributedString> text;
        if (QFileInfo(path).isDir()) {
            text = RTFDCodec::readFolder(path, &error);
        } else if (const std::optional<QByteArray> bytes = readImport(path, &error)) {
            text = RTFCodec::read(*bytes, &error);
        } else {
            // A file that cannot be read gets the "could not be opened" alert with the reader's
            // reason; a file that reads but fails to parse gets the generic import error instead.
            reportUnopened(error);
            return;
        }
        if (!text) {
            reportImportError();
            return;
        }
        card->SetText(*text);
    } else {
        const std::optional<QString> text = readText(path, &error);
        if (!text) {
            reportUnopened(error);
            return;
        }
        // In the notes' font, as typed text would be, not in the text view's bare default.
        TextAttributes attributes;
        if (const std::optional<QFont> font =
                UserDefaultsUtilities::fontForKey(NSPrefs(), kPreferenceKeyNoteFont))
            attributes.font = TextDocumentConverter::textFont(*font);
        card->SetText(AttributedString(*text, attributes));
    }
    addCardForEntry(card.get(), true);
}

void AppController::newDocument() {
    // Goes through perform, so the card kind comes from the default-kind preference.
    perform(QStringLiteral("newDocument"));
}

// A sheet with no preview gets an empty icon. Others are scaled to fit inside 48×48 keeping their
// shape: for example, 200×100 becomes 48×24.
QIcon AppController::sheetMenuIcon(const TSheet* sheet) {
    const QImage preview = sheet->GetPreviewImage();
    if (preview.isNull()) return {};
    return QIcon(QPixmap::fromImage(preview.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QList<QAction*> AppController::sheetsMenuItems(QObject* parent) {
    QList<QAction*> items;
    TSheetManager* manager = TSheetManager::SharedManager();
    TObjectArray* sheets = manager->GetSheets();
    if (!sheets) return items;
    // Each action is owned by parent, and the caller must dispose of the list; the check mark
    // shows which sheet is active now.
    for (TObject* object : *sheets) {
        auto* sheet = static_cast<TSheet*>(object);
        auto* item = new QAction(sheet->GetTitle(), parent);
        item->setCheckable(true);
        item->setChecked(sheet == manager->GetActiveSheet());
        item->setIcon(sheetMenuIcon(sheet));
        // The uuid is captured, not the sheet pointer, so a sheet gone by the time the action
        // fires simply matches nothing in openSheet.
        const QString uuid = sheet->GetUUID();
        connect(item, &QAction::triggered, this,
                [this, uuid] { perform(QStringLiteral("openSheet"), uuid); });
        items.append(item);
    }
    return items;
}
