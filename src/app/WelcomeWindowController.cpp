/*
 * Runs the first-launch choice of where sheets are kept. The constructor builds one list row per
 * entry of availableLocations. next turns the chosen row into a folder path, settles an existing
 * folder through an alert and possibly a save panel, then hands it to setUpFolder. setUpFolder
 * makes or replaces the folder, copies the bundled samples into it and stores the folder and the
 * demo sheet in the user defaults. beginModalSession runs its own event loop until the window is
 * destroyed and judges success by whether the sheet-folder preference ended up non-empty; quit
 * clears those preferences instead.
 */
#include "WelcomeWindowController.h"

#include "app/AppController.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "utilities/SandboxUtilities.h"
#include "utilities/StringPathUtilities.h"
#include "windows/cardwindow/SavePanelPresenter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>

namespace {

// The exit setUpFolder calls when the folder can't be made; setExitHandler swaps it.
std::function<void(int)> g_exit = [](int code) { std::exit(code); };

// The sheet setUpFolder stores as the active sheet, joined to the chosen folder whether or not its
// copy succeeded.
const QString kSampleSheet = QStringLiteral("demo.qxsheet");

// Copies a file or a folder with everything in it; the error text when something could not be copied.
QString copyItem(const QString& source, const QString& target) {
    // QFile::copy does not overwrite an existing target, so callers skip names already present
    // before copying.
    if (!QFileInfo(source).isDir())
        return QFile::copy(source, target) ? QString() : QStringLiteral("can't copy ") + source;
    // mkdir fails when the target exists or its parent is missing. Copying stops at the first
    // error and returns its text, leaving whatever was already copied in place.
    if (!QDir().mkdir(target)) return QStringLiteral("can't make ") + target;
    const QDir folder(source);
    // Hidden entries are included so dot-files inside a sample folder come along; each subfolder
    // recurses one level deeper.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString error = copyItem(folder.filePath(name), target + QLatin1Char('/') + name);
        if (!error.isEmpty()) return error;
    }
    return {};
}

// Only family, size and weight are set; a missing family falls to the toolkit's font matching.
QFont welcomeFont(int points, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"), points);
    font.setWeight(weight);
    return font;
}

} // namespace

void TWelcomeWindowController::setExitHandler(std::function<void(int)> handler) {
    // An empty handler would throw when called, so it falls back to plain std::exit.
    g_exit = handler ? std::move(handler) : [](int code) { std::exit(code); };
}

QList<WelcomeLocation> TWelcomeWindowController::availableLocations() {
    QStyle* style = QApplication::style();
    QList<WelcomeLocation> locations;
    // Fields in declaration order: icon, title, description, where, available, isDefault, url.
    // Only this entry is the default, which next maps to the application's own sheet folder rather
    // than a subfolder of its path.
    locations.append({style->standardIcon(QStyle::SP_DriveHDIcon),
                      QStringLiteral("Default"),
                      QStringLiteral("Files are stored in the data folder."),
                      ApplicationInfo::dataFolder(),
                      true,
                      true,
                      {}});
    locations.append({style->standardIcon(QStyle::SP_DirIcon),
                      QStringLiteral("Custom"),
                      QStringLiteral("Choose a custom location on your computer."),
                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                      true,
                      false,
                      {}});
    // Kept with its tilde for the tooltip and expanded again in next; offered only when the folder
    // exists.
    const QString dropbox = QStringLiteral("~/Dropbox");
    if (QFileInfo(StringPathUtilities::stringByExpandingTildeInPath(dropbox)).isDir())
        locations.append({style->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Dropbox"),
                          QStringLiteral("Files are synched on Dropbox."), dropbox, true, false,
                          QStringLiteral("https://www.dropbox.com/")});
    return locations;
}

// m_locations is filled before the rows are built, so row n of the list is m_locations[n], which
// next, selectRow and moreInfo rely on.
TWelcomeWindowController::TWelcomeWindowController() : m_locations(availableLocations()) {
    QWidget* window = this->window();
    window->setWindowTitle(NSBundleName());
    // The selector matches only the object named "welcome", so the white background stays on the
    // window and is not inherited by its children.
    window->setStyleSheet(QStringLiteral("QWidget#welcome { background: white; }"));
    window->setObjectName(QStringLiteral("welcome"));
    m_welcomeTextField = new QLabel(QStringLiteral("Welcome to ") + NSBundleName(), window);
    m_welcomeTextField->setFont(welcomeFont(24, QFont::Light));
    auto* prompt = new QLabel(QStringLiteral("Where should your sheets be kept?"), window);
    m_browser = new QListWidget(window);
    // A screen reader says the question with the list.
    m_browser->setAccessibleName(prompt->text());
    m_browser->setIconSize(QSize(32, 32));
    for (int row = 0; row < m_locations.size(); ++row) {
        const WelcomeLocation& location = m_locations[row];
        auto* item =
            new QListWidgetItem(location.image, location.title + QLatin1Char('\n') + location.description);
        item->setFont(welcomeFont(13, QFont::Normal));
        item->setToolTip(StringPathUtilities::stringByAbbreviatingWithTildeInPath(location.where));
        // An unavailable place stays listed but can't be selected, and selectRow refuses it too.
        if (!location.available) item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        m_browser->addItem(item);
    }
    // Row 0 is Default, so Next works without a click.
    selectRow(0);
    auto* quitButton = new QPushButton(QStringLiteral("Quit"), window);
    auto* nextButton = new QPushButton(QStringLiteral("Next"), window);
    nextButton->setDefault(true);
    connect(quitButton, &QPushButton::clicked, this, &TWelcomeWindowController::quit);
    connect(nextButton, &QPushButton::clicked, this, &TWelcomeWindowController::next);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(quitButton);
    buttons->addStretch();
    buttons->addWidget(nextButton);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(m_welcomeTextField);
    layout->addWidget(prompt);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    window->resize(480, 360);
    m_nextButton = nextButton;
    window->installEventFilter(this);
}

bool TWelcomeWindowController::eventFilter(QObject* watched, QEvent* event) {
    // A plain window has no default button of its own: Return and Enter left unused by the focused
    // widget press the focused button, else Next.
    if (watched != window() || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    (focused && focused->window() == window() ? focused : m_nextButton.data())->click();
    return true;
}

void TWelcomeWindowController::selectRow(int row) {
    if (row >= 0 && row < m_locations.size() && m_locations[row].available) m_browser->setCurrentRow(row);
}

bool TWelcomeWindowController::beginModalSession() {
    auto* controller = new TWelcomeWindowController;
    QPointer<QWidget> window = controller->window();
    QEventLoop loop;
    // The loop ends when the window object is destroyed, not merely hidden. The QPointer check
    // keeps exec from starting for a window already gone after showWindow.
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->setWindowModality(Qt::ApplicationModal);
    controller->showWindow();
    if (window) loop.exec();
    // next and setUpFolder set this key and quit removes it, so it alone tells whether a folder
    // was chosen.
    return !UserDefaults::standardUserDefaults().stringForKey(kPreferenceKeySheetFolder).isEmpty();
}

void TWelcomeWindowController::moreInfo(int row) {
    if (row >= 0 && row < m_locations.size() && !m_locations[row].url.isEmpty())
        Workspace::shared().openURL(QUrl(m_locations[row].url));
}

void TWelcomeWindowController::next() {
    const int row = m_browser->currentRow();
    if (row < 0 || row >= m_locations.size()) return;
    const WelcomeLocation& location = m_locations[row];
    // Example: Custom gives where = the Documents path and folder = Documents/<bundle name>;
    // Default ignores where.
    const QString where = StringPathUtilities::stringByExpandingTildeInPath(location.where);
    // The data folder also holds the calendars, so the default sheets get a folder of their own.
    QString folder =
        location.isDefault ? AppController::defaultSheetFolder() : QDir(where).filePath(NSBundleName());
    bool forcePanel = false, replace = false;
    if (QFileInfo::exists(folder)) {
        Alert alert;
        alert.style = Alert::Style::Informational;
        alert.messageText = QStringLiteral("Existing Folder");
        alert.informativeText =
            QStringLiteral("There is already a folder at this location named \"") + NSBundleName() +
            QStringLiteral("\" which may contain sheets. Do you want to use this folder, replace "
                           "it or choose a new one?");
        alert.buttons = {QStringLiteral("Use Folder"), QStringLiteral("Choose New"),
                         QStringLiteral("Replace")};
        const int answer = AlertPresenter::shared().runModal(alert, window());
        // Abort dismisses the alert without a choice and leaves the window open.
        if (answer == NSModalResponseAbort) return;
        if (answer == NSAlertFirstButtonReturn) {
            // "Use Folder" keeps the folder as it is: no samples are copied and no active sheet is
            // set.
            if (!SandboxUtilities::RequestDirectoryAccessOutsideContainer(folder)) {
                Diagnostics::line(QStringLiteral("failed to get access"));
                return;
            }
            UserDefaults::standardUserDefaults().setObjectForKey(folder, kPreferenceKeySheetFolder);
            window()->close();
            return;
        }
        if (answer == NSAlertSecondButtonReturn) forcePanel = true;
        if (answer == NSAlertThirdButtonReturn) {
            // Refused access returns quietly with the window still open.
            if (!SandboxUtilities::RequestDirectoryAccessOutsideContainer(folder)) return;
            replace = true;
        }
    }
    // The panel always runs for Custom and Dropbox, and for Default only after "Choose New".
    // Replace skips it, so replacing always works on the computed folder.
    if ((!location.isDefault || forcePanel) && !replace) {
        SavePanel panel;
        panel.title = QStringLiteral("Choose Sheet Folder");
        panel.canCreateDirectories = true;
        // The full computed path is offered as the starting name; cancelling or an empty choice
        // changes nothing.
        panel.nameFieldStringValue = folder;
        if (SavePanelPresenter::shared().runModal(panel, window()) != NSModalResponseOK ||
            panel.chosenPath.isEmpty())
            return;
        folder = panel.chosenPath;
    }
    if (setUpFolder(folder, replace)) window()->close();
}

bool TWelcomeWindowController::setUpFolder(const QString& folder, bool replace) {
    Diagnostics::line(folder);
    // The old folder must go before anything is written; if the trash move fails, the window stays
    // open for another choice.
    if (replace && QFileInfo::exists(folder) && !Workspace::shared().moveToTrash(folder)) {
        // Filling the old folder would mix the samples into the user's sheets.
        Alert alert;
        alert.messageText = QStringLiteral("Error");
        alert.informativeText = QStringLiteral("The folder \"") + folder +
                                QStringLiteral("\" could not be moved to the Trash. Nothing was changed.");
        AlertPresenter::shared().runModal(alert, window());
        return false;
    }
    // mkpath also makes missing parents. After g_exit the false return is reached only when an
    // installed handler returns.
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        Alert alert;
        alert.messageText = QStringLiteral("Error");
        alert.informativeText =
            QStringLiteral("There was an error creating the default sheet folder (%1). Please try "
                           "again after relaunching.")
                .arg(QStringLiteral("can't make ") + folder);
        AlertPresenter::shared().runModal(alert, window());
        g_exit(1);
        return false;
    }
    // Existing names are skipped, so a reused folder keeps the user's files while a replaced one
    // gets every sample.
    copySampleSheets(folder);
    // The sandbox bookmark is started before the folder is stored as the sheet folder.
    SandboxUtilities::StartAccessingBookmark(folder);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(folder, kPreferenceKeySheetFolder);
    defaults.setObjectForKey(QDir(folder).filePath(kSampleSheet), kPreferenceKeyActiveSheet);
    return true;
}

void TWelcomeWindowController::copySampleSheets(const QString& folder) {
    const QDir samples(ApplicationInfo::resourcePath(QStringLiteral("Sheets")));
    for (const QString& name : samples.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = QDir(folder).filePath(name);
        // A sample whose name already exists in the folder is left untouched, file or folder
        // alike.
        if (QFileInfo::exists(target)) continue;
        Diagnostics::line(target);
        const QString error = copyItem(samples.filePath(name), target);
        // A failed copy is only logged; setup still succeeds and the window closes.
        if (!error.isEmpty()) Diagnostics::line(error);
    }
}

void TWelcomeWindowController::quit() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kPreferenceKeySheetFolder);
    defaults.removeObjectForKey(kPreferenceKeyActiveSheet);
    // With all three keys gone, beginModalSession answers false and no half-made choice stays
    // stored.
    defaults.removeObjectForKey(kPreferenceKeyLaunchedFirstTime);
    window()->close();
    // main turns off quitting on the last closed window, so closing this one alone would leave the
    // program running.
    QCoreApplication::quit();
}
