#include "app/AppController.h"
#include "app/Launcher.h"
#include "app/SignalQuit.h"
#include "app/SingleInstance.h"

#include "model/Card.h"
#include "model/Globals.h"
#include "model/Memoleaf.h"
#include "model/ModelContracts.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/Questions.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "platform/text/AttributedString.h"
#include "windows/richtext/TextSpellChecker.h"
#include "windows/sheetbrowser/DashboardViewController.h"
#include "windows/sheetbrowser/SheetBrowserWindowController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An edition of this test process alone: its instance socket is named after it, and runs of the tests
// in other processes share the runtime folder.
QString editionOfThisProcess(const char* name) {
    return QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

bool fileHas(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
}

// An edition of its own (its own instance socket), settings in a scratch folder and a sheet folder
// there, for one test's scope.
struct ScratchEdition {
    explicit ScratchEdition(const QString& edition) {
        QCoreApplication::setApplicationName(editionOfThisProcess(qUtf8Printable(edition)));
        UserDefaults::setStandardUserDefaults(&defaults);
        QDir().mkpath(folder);
        defaults.setObjectForKey(folder, kPreferenceKeySheetFolder);
        defaults.setBoolForKey(true, kPreferenceKeyLaunchedFirstTime);
    }
    ~ScratchEdition() {
        UserDefaults::setStandardUserDefaults(nullptr);
        QCoreApplication::setApplicationName(name);
    }
    const QString name = QCoreApplication::applicationName();
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    const QString folder = dir.filePath(QStringLiteral("Sheets"));
};

// Environment variables set for one test's scope.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const QList<std::pair<const char*, QString>>& values) {
        for (const auto& [name, value] : values) {
            m_before.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, value.toUtf8());
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& saved : m_before)
            saved.set ? qputenv(saved.name, saved.value) : qunsetenv(saved.name);
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_before;
};

// The files under folder, by their path in it, with their bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(QDir(folder).relativeFilePath(file.fileName()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

// The names of the files in either folder that the other lacks or holds other bytes under.
QStringList differingFiles(const QString& one, const QString& other) {
    const QMap<QString, QByteArray> a = filesUnder(one), b = filesUnder(other);
    QStringList names;
    for (const QString& name : a.keys() + b.keys())
        if (a.value(name, "(none)") != b.value(name, "(none)") && !names.contains(name)) names << name;
    return names;
}

TEST(Launcher, StartsOnASheetFolderImportsItsArgumentsAndSavesOnSigterm) {
    // GIVEN an edition of its own and a sheet folder
    ScratchEdition scratch(QStringLiteral("Launcher Smoke"));
    const QTemporaryDir& dir = scratch.dir;
    const QString& folder = scratch.folder;
    QFile note(dir.filePath(QStringLiteral("Note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("remember the milk\n");
    note.close();

    {
        // WHEN the program starts with the text file
        Launcher launcher;
        QString error;
        ASSERT_FALSE(launcher.start({QStringLiteral("Note.txt")}, dir.path(), &error).has_value())
            << error.toStdString();

        // THEN the file becomes a card of a new sheet in the folder
        TSheetManager* manager = TSheetManager::SharedManager();
        QTRY_VERIFY_WITH_TIMEOUT(
            manager->GetActiveSheet() && manager->GetActiveSheet()->GetCards()->Count() == 1, 20000);
        TSheet* sheet = manager->GetActiveSheet();
        EXPECT_TRUE(sheet->GetPath().startsWith(folder));
        auto* card = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
        EXPECT_EQ(card->GetTitle(), QStringLiteral("Note"));

        // WHEN the card is edited and the program is stopped before the delayed save
        card->SetTitle(QStringLiteral("Edited before the stop"));
        std::raise(SIGTERM);

        // THEN the edit is in the card's file
        const QString file = sheet->GetCardPath(card->GetUUID());
        QTRY_VERIFY_WITH_TIMEOUT(fileHas(file, QStringLiteral("Edited before the stop")), 20000);
        manager->Close();
        manager->UnregisterAllSheets();
    }
    // The stop ended the event loops for good, as it ends the program; the application's own loop,
    // run once, lets later loops run again.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The stop's watchdog (5 s) starts again while the exit save still writes files: a slow save that works
// is not killed; before a stop nothing is armed.
TEST(SignalQuit, AWriteAfterAStopPushesTheWatchdogBack) {
    SignalQuit::stillWorking();
    EXPECT_EQ(::alarm(0), 0u);
    int stops = 0;
    SignalQuit quit([&](int) { ++stops; });
    ASSERT_TRUE(quit.isInstalled());
    AtomicFile::setWrittenHook(SignalQuit::stillWorking);
    std::raise(SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(stops, 1, 2000);
    QTest::qSleep(1200);
    QTemporaryDir dir;
    ASSERT_TRUE(AtomicFile::write(dir.filePath(QStringLiteral("card")), "written"));
    AtomicFile::setWrittenHook({});
    EXPECT_EQ(::alarm(0), 5u);
}

TEST(Launcher, EveryTaskFindsItsEventAtStart) {
    // GIVEN a sheet, the active one of the last run, whose task's due date is an event of the store
    ScratchEdition scratch(QStringLiteral("Launcher Events"));
    const QString path = scratch.folder + QStringLiteral("/Jobs.qxsheet");
    scratch.defaults.setObjectForKey(path, kPreferenceKeyActiveSheet);
    RegisterModelClasses();
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    const QDateTime due(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    {
        SetEventStore(store);
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
        Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Jobs")));
        TTask* task = TTask::Create(QStringLiteral("Dentist"));
        card->GetRoot()->AddChild(task);
        task->Release();
        task->SetDueDate(due);
        ASSERT_TRUE(task->SaveEvent());
        sheet->AddCard(card.get());
        ASSERT_TRUE(sheet->Save());
        SetEventStore(nullptr);
    }
    TTask::ClearMissingEvents();

    {
        // WHEN the program starts on that store
        Launcher launcher;
        bool cardsReadBeforeTheStore = false;
        launcher.setEventStoreMaker([&] {
            cardsReadBeforeTheStore = !TTask::MissingEvents().isEmpty();
            return store;
        });
        QString error;
        ASSERT_FALSE(launcher.start({}, scratch.dir.path(), &error).has_value()) << error.toStdString();

        // THEN the task holds its event: no card was read before the store was there
        TSheetManager* manager = TSheetManager::SharedManager();
        QTRY_VERIFY_WITH_TIMEOUT(
            manager->GetActiveSheet() && manager->GetActiveSheet()->GetCards()->Count() == 1, 20000);
        auto* card = static_cast<TJobslate*>(manager->GetActiveSheet()->GetCards()->GetObjectValue(0));
        auto* task = static_cast<TTask*>(card->GetRoot()->GetChild(0));
        EXPECT_FALSE(cardsReadBeforeTheStore);
        EXPECT_TRUE(task->HasEvent());
        EXPECT_EQ(task->GetDueDate(), due);
        EXPECT_TRUE(TTask::MissingEvents().isEmpty()) << TTask::MissingEvents().join(' ').toStdString();
        manager->Close();
        manager->UnregisterAllSheets();
        // The closed windows go at the loop's next turn, while their scheduler is still the shared one.
        QCoreApplication::processEvents();
    }
    TTask::ClearMissingEvents();
}

TEST(Launcher, TheCardsAreDrawnBeforeTheDashboardTheSheetBrowserAndTheDictionary) {
    // GIVEN the active sheet of the last run, with a card, and a sheet browser that shows
    ScratchEdition scratch(QStringLiteral("Launcher First Frame"));
    const QString path = scratch.folder + QStringLiteral("/Home.qxsheet");
    scratch.defaults.setObjectForKey(path, kPreferenceKeyActiveSheet);
    scratch.defaults.setBoolForKey(true, kPreferenceKeyShowSheetBrowser);
    scratch.defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    RegisterModelClasses();
    {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
        Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Plans")));
        card->SetText(AttributedString(QStringLiteral("Some wrng words")));
        sheet->AddCard(card.get());
        ASSERT_TRUE(sheet->Save());
    }
    TTextSpellChecker::releaseDictionary();

    // What the start had done when the card's window drew its first frame.
    struct FirstFrame : QObject {
        bool drawn = false, rows = false, browser = false, dictionary = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Paint || drawn || !watched->isWidgetType() ||
                static_cast<QWidget*>(watched)->window()->windowTitle() != QLatin1String("Plans"))
                return false;
            drawn = true;
            TDashboardViewController* dashboard = TDashboardViewController::sharedController();
            rows = dashboard && dashboard->root() && dashboard->root()->ChildCount() > 0;
            QWidget* browserWindow = SheetBrowserWindowController::sharedController()->window();
            browser = browserWindow && browserWindow->isVisible();
            dictionary = TTextSpellChecker::isLoaded();
            return false;
        }
    } firstFrame;
    qApp->installEventFilter(&firstFrame);

    {
        // WHEN the program starts
        Launcher launcher;
        QString error;
        ASSERT_FALSE(launcher.start({}, scratch.dir.path(), &error).has_value()) << error.toStdString();

        // THEN the card is drawn first, with nothing else of the start done yet
        QTRY_VERIFY_WITH_TIMEOUT(firstFrame.drawn, 20000);
        EXPECT_FALSE(firstFrame.rows);
        EXPECT_FALSE(firstFrame.browser);
        EXPECT_FALSE(firstFrame.dictionary);
        // AND the rest comes after it: the dashboard's rows, the browser and the marks of the card's text
        TDashboardViewController* dashboard = TDashboardViewController::sharedController();
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->root() && dashboard->root()->ChildCount() == 6, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(SheetBrowserWindowController::sharedController()->window()->isVisible(),
                                 20000);
        if (TTextSpellChecker::isAvailable()) QTRY_VERIFY_WITH_TIMEOUT(TTextSpellChecker::isLoaded(), 20000);
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->Close();
        manager->UnregisterAllSheets();
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&firstFrame);
}

// A first start copies the demo sheet, opens it, draws its cards, does the rest of the launch (spelling
// marks the note included) and its save pass, then quits: every file stays as shipped, byte for byte,
// so a device that took the copy meanwhile finds nothing changed here.
TEST(Launcher, AFirstStartLeavesTheCopiedSampleSheetAsShipped) {
    // GIVEN a first start in a scratch home that takes the welcome window's "Default", with no sheet
    // browser of an earlier start (its preview would be taken for a change of the cards' looks)
    delete dynamic_cast<SheetBrowserWindowController*>(ModelContracts::sheetBrowser());
    ScratchEdition scratch(QStringLiteral("Launcher First Start"));
    scratch.defaults.removeObjectForKey(kPreferenceKeySheetFolder);
    scratch.defaults.removeObjectForKey(kPreferenceKeyLaunchedFirstTime);
    const ScopedEnvironment environment({{"HOME", scratch.dir.filePath(QStringLiteral("home"))},
                                         {"XDG_DATA_HOME", scratch.dir.filePath(QStringLiteral("data"))},
                                         {"JOBSLATE_WELCOME_CHOICE", QStringLiteral("Default")}});
    QDir().mkpath(scratch.dir.filePath(QStringLiteral("home")));
    TTextSpellChecker::releaseDictionary();
    Diagnostics::Capture capture;
    QString demo;
    {
        // WHEN the program starts, its launch is done and it quits
        Launcher launcher;
        launcher.setEventStoreMaker([] { return FakeEventStore::create(); });
        QString error;
        ASSERT_FALSE(launcher.start({}, scratch.dir.path(), &error).has_value()) << error.toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(
            !capture.lines().filter(QStringLiteral("launched: read and saved once: ")).isEmpty(), 20000);
        if (TTextSpellChecker::isAvailable()) QTRY_VERIFY_WITH_TIMEOUT(TTextSpellChecker::isLoaded(), 20000);
        QCoreApplication::processEvents();
        ASSERT_NE(TSheetManager::SharedManager()->GetActiveSheet(), nullptr);
        demo = TSheetManager::SharedManager()->GetActiveSheet()->GetPath();
        launcher.controller()->applicationWillTerminate();
    }
    QCoreApplication::processEvents();

    // THEN the files of the demo sheet, and of every other sample, are those shipped
    EXPECT_TRUE(demo.endsWith(QStringLiteral("/demo.qxsheet"))) << demo.toStdString();
    const QDir samples(ApplicationInfo::resourcePath(QStringLiteral("Sheets")));
    const QStringList sheets = samples.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_TRUE(sheets.contains(QStringLiteral("demo.qxsheet")));
    for (const QString& sheet : sheets)
        EXPECT_EQ(differingFiles(samples.filePath(sheet), QFileInfo(demo).dir().filePath(sheet)),
                  QStringList())
            << sheet.toStdString();
}

TEST(Launcher, AStartEndedBeforeItsCardsDrewLeavesSpellingWorking) {
    if (!TTextSpellChecker::isAvailable()) GTEST_SKIP() << "no dictionary installed";
    ScratchEdition scratch(QStringLiteral("Launcher Cut Short"));
    {
        Launcher launcher;
        QString error;
        ASSERT_FALSE(launcher.start({}, scratch.dir.path(), &error).has_value()) << error.toStdString();
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->Close();
        manager->UnregisterAllSheets();
    }
    QCoreApplication::processEvents();
    TTextSpellChecker::releaseDictionary();

    // Text marked afterwards in the same process still has its dictionary read.
    QTextEdit text;
    text.setProperty("continuousSpellCheckingEnabled", true);
    TTextSpellChecker checker(&text);
    text.setPlainText(QStringLiteral("Some wrng words"));
    EXPECT_TRUE(QTest::qWaitFor([] { return TTextSpellChecker::isLoaded(); }, 10000));
}

// A stop while an alert of the launch is open (here about a damaged sheet list) ends the program by
// its own quit, once its loop runs, rather than by the signal.
TEST(Launcher, AStopDuringAnAlertOfTheLaunchEndsTheProgramByItsQuit) {
    // GIVEN a sheet folder whose sheet list can't be read, and no sheet browser of an earlier start:
    // the launch makes it and reads the list, as at a program's start
    delete dynamic_cast<SheetBrowserWindowController*>(ModelContracts::sheetBrowser());
    ScratchEdition scratch(QStringLiteral("Launcher Stop In Alert"));
    const QString path = scratch.folder + QStringLiteral("/Home.qxsheet");
    scratch.defaults.setObjectForKey(path, kPreferenceKeyActiveSheet);
    scratch.defaults.setBoolForKey(true, kPreferenceKeyShowSheetBrowser);
    RegisterModelClasses();
    {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
        ASSERT_TRUE(sheet->Save());
    }
    QFile items(scratch.folder + QStringLiteral("/SheetItems.plist"));
    ASSERT_TRUE(items.open(QIODevice::WriteOnly));
    items.write("bplist00 not a list");
    items.close();

    // WHEN the program starts and is stopped while the alert about the list is open
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (stopped || !box || !box->text().contains(QStringLiteral("could not be read"))) return;
        stopped = true;
        std::raise(SIGTERM);
    });
    watch.start(20);
    int quits = 0;
    const QMetaObject::Connection counting =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quits] { ++quits; });
    int code = -1;
    {
        Launcher launcher;
        QString error;
        const std::optional<int> early = launcher.start({}, scratch.dir.path(), &error);
        ASSERT_FALSE(early.has_value()) << error.toStdString();
        // THEN the program's loop, once it runs, ends by itself through the quit
        QTimer never;
        QObject::connect(&never, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        never.start(60000);
        code = QCoreApplication::exec();
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->Close();
        manager->UnregisterAllSheets();
    }
    QObject::disconnect(counting);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(quits, 1);
    Questions::reset();
}

TEST(Launcher, AStartBesideARunningInstanceThatDoesNotAnswerEndsWithAnError) {
    // GIVEN an instance of the edition that holds the socket but is too busy to answer
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(editionOfThisProcess("Launcher Busy"));
    SingleInstance busy(SingleInstance::socketName(URISchemeBundle()));
    ASSERT_TRUE(busy.listen());

    // WHEN the program starts
    std::optional<int> code;
    QString error;
    {
        Launcher launcher;
        code = launcher.start({}, QDir::currentPath(), &error);
    }

    // THEN it does not run beside it, and says why
    EXPECT_EQ(code, std::optional<int>(1));
    EXPECT_FALSE(error.isEmpty());
    QCoreApplication::setApplicationName(name);
}

} // namespace
