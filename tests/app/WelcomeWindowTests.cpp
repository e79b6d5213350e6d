/*
 * Tests the first-start window that asks where sheets are kept, makes the chosen folder and copies
 * the sample sheets into it. The fixture points HOME and XDG_DATA_HOME into a temporary folder,
 * installs test defaults, a recording workspace and scripted alerts and save panels, and records
 * exit codes instead of quitting; TearDown restores the environment. The tests cover the offered
 * locations, confirming with the keyboard, the default and custom folders, existing folders,
 * failures and quitting.
 */
#include "app/WelcomeWindowController.h"
#include "model/Globals.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/Sheet.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/calendar/FakeEventStore.h"
#include "windows/cardwindow/SavePanelPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class WelcomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        QCoreApplication::setApplicationName(QStringLiteral("Jobslate"));
        m_home = qgetenv("HOME");
        m_data = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.filePath("home").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        QDir().mkpath(dir.filePath("home/Documents"));
        QDir().mkpath(dir.filePath("data"));
        UserDefaults::setStandardUserDefaults(&defaults);
        Workspace::setShared(&workspace);
        // Exit requests are only recorded, so a test never ends the test process.
        TWelcomeWindowController::setExitHandler([this](int code) { exitCodes << code; });
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TWelcomeWindowController::setExitHandler(nullptr);
        Workspace::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
        qputenv("HOME", m_home);
        qputenv("XDG_DATA_HOME", m_data);
    }
    // The default sheet folder: the data folder, then the application name, then Sheets.
    QString defaultFolder() const { return dir.filePath("data/Jobslate/Sheets"); }

    // Declared before defaults, whose file lives in it.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    RecordingWorkspace workspace;
    ScopedScriptedAlertPresenter alerts;
    ScriptedSavePanelPresenter panels;
    Diagnostics::Capture capture;
    QList<int> exitCodes;

private:
    // Environment values saved in SetUp and restored in TearDown.
    QByteArray m_home, m_data;
};

// Titles only, for comparing the offered locations in order.
QStringList titles(const QList<WelcomeLocation>& locations) {
    QStringList out;
    for (const WelcomeLocation& location : locations) out << location.title;
    return out;
}

TEST_F(WelcomeWindowTest, LocationsOfThisSystem) {
    EXPECT_EQ(titles(TWelcomeWindowController::availableLocations()), (QStringList{"Default", "Custom"}));
    // A Dropbox folder in home adds a third location after the two fixed ones.
    QDir().mkpath(dir.filePath("home/Dropbox"));
    const QList<WelcomeLocation> locations = TWelcomeWindowController::availableLocations();
    EXPECT_EQ(titles(locations), (QStringList{"Default", "Custom", "Dropbox"}));
    EXPECT_EQ(locations[0].where, dir.filePath("data/Jobslate"));
    EXPECT_EQ(locations[1].where, dir.filePath("home/Documents"));
    EXPECT_TRUE(locations[0].isDefault);
}

TEST_F(WelcomeWindowTest, ReturnOrEnterPressesNext) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Each round starts with no stored folder and no default folder, so the key press has to
        // make them again.
        defaults.removeObjectForKey(kPreferenceKeySheetFolder);
        QDir(defaultFolder()).removeRecursively();
        auto* controller = new TWelcomeWindowController;
        QPointer<QWidget> window = controller->window();
        EXPECT_EQ(controller->browser()->accessibleName(), "Where should your sheets be kept?");
        // The key in the list acts as Next: the folder is stored and the window is deleted later.
        QTest::keyClick(controller->browser(), key);
        EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), defaultFolder()) << key;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << key;
        // Deleting a null QPointer does nothing; this only cleans up a window that survived.
        delete window;
    }
}

TEST_F(WelcomeWindowTest, DefaultMakesTheFolderAndCopiesTheSamples) {
    auto* controller = new TWelcomeWindowController;
    QPointer<QWidget> window = controller->window();
    // Row 0, the default location, is selected at start.
    EXPECT_EQ(controller->browser()->currentRow(), 0);
    controller->next();
    // The default choice asks nothing: no save panel and no alert.
    EXPECT_TRUE(panels.panels().empty());
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), defaultFolder());
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyActiveSheet), defaultFolder() + "/demo.qxsheet");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // The samples read as sheets; the demo holds a task card, a list and a note.
    AutoreleasePool pool;
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    // A fake event store is installed for loading the sheets and removed at the end.
    SetEventStore(store);
    for (const QString& name : QDir(defaultFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        SCOPED_TRACE(name.toStdString());
        TSheet* sheet = TSheet::SheetFromPath(defaultFolder() + "/" + name);
        ASSERT_NE(sheet, nullptr);
        Ref<TSheet> held = Ref<TSheet>::retain(sheet);
        sheet->LoadCards();
        EXPECT_GT(sheet->GetCards()->Count(), 0);
        // Every card listed by identifier was loaded.
        EXPECT_EQ(sheet->GetCards()->Count(), sheet->GetCardIdentifiers().size());
    }
    Ref<TSheet> demo = Ref<TSheet>::retain(TSheet::SheetFromPath(defaultFolder() + "/demo.qxsheet"));
    ASSERT_TRUE(demo);
    demo->LoadCards();
    QStringList classes;
    for (qint64 i = 0; i < demo->GetCards()->Count(); ++i)
        classes << demo->GetCards()->GetObjectValue(i)->ClassName();
    EXPECT_EQ(classes, (QStringList{"TJobslate", "TListCard", "TMemoleaf"}));
    SetEventStore(nullptr);
}

TEST_F(WelcomeWindowTest, DefaultSheetsStayApartFromTheCalendars) {
    // The calendar store lives in the data folder; the sheets must not take it in, nor offer to
    // replace it.
    QDir().mkpath(dir.filePath("data/Jobslate/calendars"));
    auto* controller = new TWelcomeWindowController;
    controller->next();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(workspace.requests.isEmpty());
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), defaultFolder());
    // The calendars folder is not taken into the sheets folder and stays where it was.
    EXPECT_FALSE(QFileInfo::exists(defaultFolder() + "/calendars"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("data/Jobslate/calendars")));
}

TEST_F(WelcomeWindowTest, ExistingFolderIsUsedAsItIs) {
    QDir().mkpath(defaultFolder() + "/Mine.qxsheet");
    auto* controller = new TWelcomeWindowController;
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Use Folder"
    controller->next();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Existing Folder");
    EXPECT_EQ(alerts.questions()[0].alert.buttons, (QStringList{"Use Folder", "Choose New", "Replace"}));
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), defaultFolder());
    // When an existing folder is kept, no demo is copied and no active sheet is chosen.
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeyActiveSheet).isValid());
    EXPECT_FALSE(QFileInfo::exists(defaultFolder() + "/demo.qxsheet"));
}

TEST_F(WelcomeWindowTest, ReplaceStopsWhenTheOldFolderStays) {
    QDir().mkpath(defaultFolder() + "/Mine.qxsheet");
    // The workspace reports that moving the old folder to the trash failed.
    workspace.trashResult = false;
    auto* controller = new TWelcomeWindowController;
    QPointer<QWidget> window = controller->window();
    alerts.setNextAnswer(NSAlertThirdButtonReturn); // "Replace"
    controller->next();
    // First the Replace question, then an error alert.
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[1].alert.messageText, "Error");
    EXPECT_FALSE(QFileInfo::exists(defaultFolder() + "/demo.qxsheet"));
    // Nothing is stored and the window stays open without an exit, so another choice can be made.
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeySheetFolder).isValid());
    EXPECT_FALSE(window.isNull());
    EXPECT_TRUE(exitCodes.isEmpty());
    window->close();
}

TEST_F(WelcomeWindowTest, AFolderThatCannotBeMadeEndsWithAnError) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // XDG_DATA_HOME now points at a plain file, so no folder can be made under it.
    qputenv("XDG_DATA_HOME", dir.filePath("blocker").toUtf8());
    auto* controller = new TWelcomeWindowController;
    QPointer<QWidget> window = controller->window();
    controller->next();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Error");
    // The failure ends the program through the exit handler with code 1.
    EXPECT_EQ(exitCodes, QList<int>{1});
    if (window) window->close();
}

TEST_F(WelcomeWindowTest, CustomAsksForTheFolderAndQuitForgetsEverything) {
    auto* controller = new TWelcomeWindowController;
    controller->selectRow(1);
    panels.setNextChoice(""); // cancelled: the window stays
    controller->next();
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeySheetFolder).isValid());
    panels.setNextChoice(dir.filePath("home/Documents/Sheets"));
    controller->next();
    EXPECT_EQ(panels.panels().back().title, "Choose Sheet Folder");
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), dir.filePath("home/Documents/Sheets"));
    // The custom folder receives the demo sheet, with its info.plist.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("home/Documents/Sheets/demo.qxsheet/info.plist")));

    defaults.setBoolForKey(true, kPreferenceKeyLaunchedFirstTime);
    auto* again = new TWelcomeWindowController;
    // Quitting from a second window removes the stored folder, the active sheet and the
    // first-launch flag.
    again->quit();
    for (const QString& key :
         {kPreferenceKeySheetFolder, kPreferenceKeyActiveSheet, kPreferenceKeyLaunchedFirstTime})
        EXPECT_FALSE(defaults.objectForKey(key).isValid());
}

} // namespace
