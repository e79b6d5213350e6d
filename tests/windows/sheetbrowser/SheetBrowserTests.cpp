/*
 * Google Test cases drive the sheet browser window controller against a temporary sheet folder,
 * checking its tree of sheet and group items, the outline view's rows, selection and keyboard
 * walking, opening, deleting and renaming sheets, drag and drop, preferences and window placement.
 * Before each test the fixture installs recording fakes for user defaults, the workspace, alerts,
 * the app delegate and a manual scheduler, and points the sheet folder preference at a fresh
 * "Sheets" directory. open() then builds the controller, which reads that folder. Most checks look
 * items up by full path and read the shared TSheetManager, whose active sheet shows what a
 * selection opened. TearDown undoes the setup so the shared manager and globals carry nothing into
 * the next test.
 */
#include "../FocusRingCheck.h"
#include "foundation/NSObjectWrapper.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/ModelFakes.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/DisplaySession.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "toolkit/NSLabelField.h"
#include "toolkit/ScreenProvider.h"
#include "windows/rows/DisclosureButton.h"
#include "windows/sheetbrowser/DashboardCells.h"
#include "windows/sheetbrowser/DashboardViewController.h"
#include "windows/sheetbrowser/SheetBrowserRows.h"
#include "windows/sheetbrowser/SheetBrowserViews.h"
#include "windows/sheetbrowser/SheetBrowserWindowController.h"
#include "windows/sheetbrowser/SheetItemsFile.h"
#include "windows/sheetbrowser/SheetOutlineView.h"
#include "windows/sheetbrowser/SheetTree.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lists the file names, not the full paths, of a tree item's direct children in their stored
// order. Groups appear as bare folder names and sheets keep their .qxsheet extension, so
// expectations read like "A.qxsheet" and "Group". The cast assumes each child is a
// TSheetManagerItem.
QStringList names(const TSheetManagerItem* parent) {
    QStringList result;
    for (qint64 i = 0; i < parent->ChildCount(); ++i)
        result << QFileInfo(static_cast<TSheetManagerItem*>(parent->GetChild(i))->GetPath()).fileName();
    return result;
}

class SheetBrowserTest : public ::testing::Test {
protected:
    // The defaults object is installed as the standard defaults before any key is set and before
    // any controller exists, because open() builds a controller that reads these preferences:
    // group rows shown, sheets as list rows, the browser preference off. The sheet folder
    // preference is set only after the folder has been made.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        defaults.setBoolForKey(true, kPreferenceKeyShowGroupRowsInBrowser);
        defaults.setBoolForKey(true, kPreferenceKeyShowSheetsAsList);
        defaults.setBoolForKey(false, kPreferenceKeyShowSheetBrowser);
        Workspace::setShared(&workspace);
        // The recording app controller takes the manager's delegate calls; TearDown clears it
        // again, since the manager is shared by every test.
        manager()->SetDelegate(&app);
        folder = dir.filePath("Sheets");
        QDir().mkpath(folder);
        defaults.setObjectForKey(folder, kPreferenceKeySheetFolder);
    }
    // The controller goes first so it no longer reacts to the manager. Open sheets are then closed
    // and unregistered, the manual scheduler is advanced one step so pending timed work runs, and
    // posted deferred deletions are flushed. Only then are the delegate, workspace and defaults
    // globals cleared, so no code running during cleanup finds them missing.
    void TearDown() override {
        browser.reset();
        manager()->Close();
        manager()->UnregisterAllSheets();
        clock.scheduler.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager()->SetDelegate(nullptr);
        Workspace::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    static TSheetManager* manager() { return TSheetManager::SharedManager(); }
    // Returns the full path of a sheet bundle under the sheet folder, first making parent folders
    // for paths such as "Group/B.qxsheet". Registering makes the bundle on disk, which later
    // checks of info.plist and isDir rely on; unregistering at once leaves the bundle with no
    // sheet held by the manager, so the browser finds it as a plain file when it reads the folder.
    QString makeSheet(const QString& relative) {
        const QString path = folder + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        TSheet* sheet = manager()->RegisterSheet(path);
        manager()->UnregisterSheet(sheet);
        return path;
    }
    // Replaces any earlier controller, so a test may call open() again after changing a
    // preference. The activity test reads the fixture's active flag on each call, so a test can
    // act as if the program had gone to the background.
    SheetBrowserWindowController& open() {
        browser = std::make_unique<SheetBrowserWindowController>();
        browser->setApplicationActiveTest([this] { return active; });
        return *browser;
    }
    // Searches from the root with the true flag, which the tests use for items at any depth, while
    // direct-child lookups elsewhere pass false. It returns null once an item has gone, which the
    // delete and rename tests check.
    TSheetManagerItem* item(const QString& path) const { return browser->root()->FindItem(path, true); }
    TSheetOutlineView* outline() const { return browser->browser(); }
    // An empty string when nothing is selected, so a test can compare with a name without checking
    // for null.
    QString selectedName() const {
        TSheetManagerItem* selected = browser->selectedItem();
        return selected ? QFileInfo(selected->GetPath()).fileName() : QString();
    }

    AutoreleasePool pool;
    // Timed work in the code under test runs only when a test or TearDown advances this scheduler.
    ScopedManualScheduler clock;
    // Holds the sheet folder and the defaults file. It is declared before defaults, which is built
    // from its path, because members are initialised in declaration order.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    // A single screen 1280 wide and 800 high; the placement tests measure against these numbers.
    FixedScreenProvider screens{QRect(0, 0, 1280, 800)};
    // Records requests such as moveToTrash and openFiles. trashResult sets what a trash request
    // reports, and trashFolder names where trashed items may go.
    RecordingWorkspace workspace;
    // questions() keeps every alert shown, setNextAnswer chooses the button pressed, and
    // whileAsking runs a callback during the next alert, so the Save() call that follows it is
    // what raises that alert.
    ScopedScriptedAlertPresenter alerts;
    RecordingAppController app;
    // Collects diagnostic lines such as "open sheet file A.qxsheet".
    Diagnostics::Capture capture;
    QString folder;
    // Read by the controller's activity test; false makes folder changes wait for a later reload.
    bool active = true;
    std::unique_ptr<SheetBrowserWindowController> browser;
};

// No shared controller is handed out under the application name set here. The old name is restored
// afterwards so later tests see the usual one.
TEST_F(SheetBrowserTest, TheSmallEditionHasNoBrowser) {
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Jobslate Mini");
    EXPECT_EQ(SheetBrowserWindowController::sharedController(), nullptr);
    QCoreApplication::setApplicationName(name);
}

// A stored width of 9999 is far wider than any screen, yet the window comes out 228 wide, so the
// stored width is limited. On the left edge the content starts at 0 and the shadow at 208; on the
// right edge the shadow starts at 0 and the content at 20, and 228 less 208 leaves that 20.
TEST_F(SheetBrowserTest, TheWindowStandsAtTheChosenEdgeWithItsShadowInside) {
    defaults.setIntegerForKey(9999, kPreferenceKeySheetBrowserWidth);
    open();
    struct Case {
        int side;
        int shadowX;
        int contentX;
        SlideGeometry::Edge edge;
    } const cases[] = {{0, 208, 0, SlideGeometry::Left}, {1, 0, 20, SlideGeometry::Right}};
    // The side preference changes on the same controller, so slideEdge and the geometry follow it
    // without reopening.
    for (const Case& c : cases) {
        defaults.setIntegerForKey(c.side, kPreferenceKeySheetBrowserSide);
        EXPECT_EQ(browser->slideEdge(), c.edge) << c.side;
        EXPECT_EQ(browser->windowSize(), QSizeF(228, 800 - 22)) << c.side;
        EXPECT_EQ(browser->shadowView()->x(), c.shadowX) << c.side;
        EXPECT_EQ(browser->contentView()->x(), c.contentX) << c.side;
    }
}

// The window must be taller than half the screen and still leave kCompositorFrame pixels free:
// with 800 high, any height from 401 to 760 passes.
TEST_F(SheetBrowserTest, WhereTheCompositorPlacesWindowsTheBrowserLeavesRoomForItsFrame) {
    // Natively on Wayland the compositor adds a title bar and frame (KWin's: 37 pixels high) that the
    // program is not told of, and the screen's available geometry still holds the panels.
    DisplaySession::forceWindowPlacesKnown(false);
    // The guard clears the forced placement mode even when an assertion returns early, so later
    // tests run in the normal mode.
    const auto known = qScopeGuard([] { DisplaySession::clearForced(); });
    constexpr int kCompositorFrame = 40;
    open();
    browser->showWindow();
    QWidget* window = browser->window();
    EXPECT_GT(window->height(), 800 / 2);
    EXPECT_LE(window->height() + kCompositorFrame, 800);
    // The views take the window's height: nothing hangs below it.
    EXPECT_EQ(browser->contentView()->height(), window->height());
    EXPECT_EQ(browser->shadowView()->height(), window->height());
}

// Both rows are made before the window is ever shown. Showing it must stretch every row view to
// the viewport's width, 208 here.
TEST_F(SheetBrowserTest, RowsMadeWhileTheWindowIsHiddenSpanTheWholeListOnceShown) {
    makeSheet("Personal.qxsheet");
    makeSheet("Work.qxsheet");
    open();
    ASSERT_EQ(outline()->numberOfRows(), 2);
    browser->window()->show();
    for (qint64 row = 0; row < outline()->numberOfRows(); ++row)
        EXPECT_EQ(outline()->rowViewAtRow(row)->width(), outline()->viewport()->width()) << row;
    EXPECT_EQ(outline()->viewport()->width(), 208);
    // Hidden again so the next test does not begin with a visible window.
    browser->window()->hide();
}

// Selecting a sheet row opens that sheet in the manager and writes a diagnostic line. Selecting a
// group row leaves the active sheet unchanged, and shouldSelectItem refuses the group.
TEST_F(SheetBrowserTest, SelectingASheetRowOpensItsSheetAndAGroupRowOpensNothing) {
    const QString a = makeSheet("A.qxsheet");
    makeSheet("Group/B.qxsheet");
    open();
    ASSERT_EQ(names(browser->root()), (QStringList{"A.qxsheet", "Group"}));
    outline()->selectRow(outline()->rowForItem(item(a)));
    ASSERT_NE(manager()->GetActiveSheet(), nullptr);
    EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), a);
    EXPECT_TRUE(capture.lines().contains("open sheet file A.qxsheet"));

    // Kept so the check below shows that selecting the group neither changed nor closed the open
    // sheet.
    TSheet* before = manager()->GetActiveSheet();
    outline()->selectRow(outline()->rowForItem(item(folder + "/Group")));
    EXPECT_EQ(manager()->GetActiveSheet(), before);
    EXPECT_FALSE(browser->shouldSelectItem(item(folder + "/Group")));
}

// Another sheet chosen while the open sheet's save asks "Resolve Conflict": the switch waits for the
// answer, and a sheet stays open.
TEST_F(SheetBrowserTest, ASheetChosenWhileASaveAsksOpensOnceTheSaveEnds) {
    workspace.trashFolder = dir.filePath("Trash");
    ASSERT_TRUE(QDir().mkpath(workspace.trashFolder));
    // GIVEN sheet A open, its card changed here and on another device
    const QString a = makeSheet("A.qxsheet");
    const QString b = makeSheet("B.qxsheet");
    open();
    outline()->selectRow(outline()->rowForItem(item(a)));
    TSheet* sheet = manager()->GetActiveSheet();
    ASSERT_NE(sheet, nullptr);
    // The card is saved once; then its file on disk is retitled and the card in memory is changed,
    // so the next save finds both versions changed.
    const Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create("Mine"));
    manager()->AddCard(card.get());
    manager()->Save();
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(card->GetUUID()), "Theirs"));
    card->SetTitle("Mine, changed");

    // WHEN B is chosen while the save's question is open
    alerts.whileAsking([&] { outline()->selectRow(outline()->rowForItem(item(b))); });
    // This save raises the conflict question, and the scripted callback selects B while it is
    // open.
    manager()->Save();

    // THEN B is open once the question is answered, and A kept this device's version
    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Resolve Conflict");
    ASSERT_NE(manager()->GetActiveSheet(), nullptr);
    EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), b);
    EXPECT_EQ(storedCardTitles(a), QStringList{"Mine, changed"});
}

// Groups start collapsed. From no selection, nextSheet goes to the first sheet, and stepping into
// a collapsed group expands it and selects its first sheet. Past the last sheet the walk wraps to
// A, which also becomes the active sheet, titled without its extension.
TEST_F(SheetBrowserTest, NextAndPreviousWrapOpenGroupsAndNeverSelectAGroup) {
    makeSheet("A.qxsheet");
    makeSheet("Group/B.qxsheet");
    makeSheet("Group/C.qxsheet");
    makeSheet("Z.qxsheet");
    open();
    ASSERT_EQ(names(browser->root()), (QStringList{"A.qxsheet", "Group", "Z.qxsheet"}));
    ASSERT_FALSE(item(folder + "/Group")->IsExpanded());

    browser->nextSheet();
    EXPECT_EQ(selectedName(), "A.qxsheet");
    browser->nextSheet();
    EXPECT_EQ(selectedName(), "B.qxsheet");
    EXPECT_TRUE(item(folder + "/Group")->IsExpanded());
    // Two steps: C, then Z.
    browser->nextSheet();
    browser->nextSheet();
    EXPECT_EQ(selectedName(), "Z.qxsheet");
    browser->nextSheet();
    EXPECT_EQ(selectedName(), "A.qxsheet");
    EXPECT_EQ(manager()->GetActiveSheet()->GetTitle(), "A");

    // Backwards from the first sheet: the last one; a collapsed group is opened to its last sheet.
    browser->previousSheet();
    EXPECT_EQ(selectedName(), "Z.qxsheet");
    // Collapsed again, so previousSheet must reopen the group; from Z it lands on C, the group's
    // last sheet, never on the group itself.
    outline()->collapseItem(item(folder + "/Group"));
    browser->previousSheet();
    EXPECT_EQ(selectedName(), "C.qxsheet");
}

// Groups with no sheet in them, nested ones included, offer nothing to select: both directions
// leave the selection and the active sheet empty.
TEST_F(SheetBrowserTest, NextAndPreviousStopOnATreeWithoutSheets) {
    QDir().mkpath(folder + "/One/Inner");
    QDir().mkpath(folder + "/Two");
    open();
    ASSERT_EQ(names(browser->root()), (QStringList{"One", "Two"}));
    browser->nextSheet();
    EXPECT_EQ(browser->selectedItem(), nullptr);
    browser->previousSheet();
    EXPECT_EQ(browser->selectedItem(), nullptr);
    EXPECT_EQ(manager()->GetActiveSheet(), nullptr);

    // And on an empty folder.
    QDir(folder + "/One").removeRecursively();
    QDir(folder + "/Two").removeRecursively();
    // update() rereads the now empty folder before the steps, so they run on a root with no
    // children.
    browser->update();
    browser->nextSheet();
    browser->previousSheet();
    EXPECT_EQ(browser->selectedItem(), nullptr);
}

// The dashboard's folder watch passes over sheets this program writes: a sheet it makes reaches the
// dashboard's "Sheets" group through the browser, as it reaches the browser's own list.
TEST_F(SheetBrowserTest, ASheetMadeHereShowsInTheDashboardsSheetsGroup) {
    makeSheet("Home.qxsheet");
    open();
    // The dashboard is given the browser before awakeFromNib, so the groups it builds there draw
    // on that browser's sheets.
    TDashboardViewController dashboard;
    dashboard.setSheetBrowser(browser.get());
    dashboard.awakeFromNib();
    // Collects the titles of the sheet cells under the kSheets group, skipping children whose view
    // is some other kind, and sorts them so the dashboard's own order does not matter. A missing
    // group gives an empty list.
    const auto sheetTitles = [&] {
        QStringList titles;
        TTreeNode* sheets = dashboard.findGroup(TDashboardViewController::kSheets);
        for (qint64 i = 0; sheets && i < sheets->ChildCount(); ++i)
            if (auto* cell = qobject_cast<TDashboardSheetCellViewController*>(
                    static_cast<TDashboardRowItem*>(sheets->GetChild(i))->GetViewRepresentation()))
                titles << cell->sheet()->GetTitle();
        titles.sort();
        return titles;
    };
    ASSERT_EQ(sheetTitles(), QStringList{"Home"});

    // As New Sheet does: the sheet is made and registered, then the browser is brought up to date.
    ASSERT_NE(manager()->RegisterSheet(folder + "/Untitled.qxsheet"), nullptr);
    browser->update();
    EXPECT_EQ(sheetTitles(), (QStringList{"Home", "Untitled"}));
}

// A sheet whose save is asking about a conflict is not deleted under that save: nothing goes, and
// the person is told to try again.
TEST_F(SheetBrowserTest, TheSheetBeingSavedIsNotDeleted) {
    const QString a = makeSheet("A.qxsheet");
    open();
    outline()->selectRow(outline()->rowForItem(item(a)));
    TSheet* sheet = manager()->GetActiveSheet();
    ASSERT_NE(sheet, nullptr);
    const Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Mine")));
    manager()->AddCard(card.get());
    manager()->Save();
    // The first save happens before the conflict is set up; the scheduler is advanced past it
    // before the card file is retitled.
    clock.scheduler.advance(2);
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(card->GetUUID()), QStringLiteral("Theirs")));
    card->SetTitle(QStringLiteral("Mine, changed"));

    // Starts true, so the check below shows that trashSheets itself returned false.
    bool deleted = true;
    // trashSheets is called while the conflict question raised by the Save below is open.
    alerts.whileAsking([&] { deleted = SheetBrowserWindowController::trashSheets(a, "A", {sheet}); });
    manager()->Save();

    EXPECT_FALSE(deleted);
    EXPECT_TRUE(QFileInfo::exists(a));
    // No trash request for the bundle was made at all, the same sheet is still active, and its
    // item is still in the tree.
    EXPECT_FALSE(
        workspace.requests.contains(RecordingWorkspace::Request{QStringLiteral("moveToTrash"), {a}}));
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_NE(item(a), nullptr);
    // Every alert text is gathered because the conflict question comes first and the refusal may
    // stand at any index; the joined list is printed on failure.
    QStringList told;
    for (const auto& question : alerts.questions()) told << question.alert.messageText;
    EXPECT_TRUE(told.contains("\"A\" could not be moved to the trash.")) << told.join(" | ").toStdString();
}

// Deleting a sheet with an unsaved change must not save it first, so the files in the bundle are
// compared by name and contents before and after.
TEST_F(SheetBrowserTest, DeletingClosesTheSheetUnsavedAndTrashesBeforeDroppingIt) {
    const QString a = makeSheet("A.qxsheet");
    makeSheet("B.qxsheet");
    open();
    outline()->selectRow(outline()->rowForItem(item(a)));
    TSheet* sheet = manager()->GetActiveSheet();
    ASSERT_NE(sheet, nullptr);
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Unsaved")));
    manager()->AddCard(card.get());
    manager()->Save();
    // Each plain file in the bundle as its name followed by its contents, or by nothing if it
    // cannot be read.
    const auto contents = [&] {
        QStringList all;
        for (const QString& name : QDir(a).entryList(QDir::Files)) {
            QFile file(a + "/" + name);
            all << name + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
        }
        return all;
    };
    // Taken after the save but before the unsaved title change, so any later write into the bundle
    // would show as a difference.
    const QStringList filesBefore = contents();
    card->SetTitle("Changed, not saved");
    ASSERT_TRUE(sheet->IsModified());

    // The Trash refuses: an alert, and the sheet is back as it was.
    workspace.trashResult = false;
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    browser->deleteSheet();
    // Exactly two alerts: the confirmation, then the report that the move failed.
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Delete the sheet \"A\"?");
    EXPECT_EQ(alerts.questions()[1].alert.messageText, "\"A\" could not be moved to the trash.");
    EXPECT_NE(item(a), nullptr);
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_TRUE(sheet->IsModified());
    EXPECT_EQ(contents(), filesBefore);

    // Cancel: nothing.
    workspace.trashResult = true;
    // The second button cancels, and the item stays.
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    browser->deleteSheet();
    EXPECT_NE(item(a), nullptr);

    // The Trash takes it: nothing was written into the bundle on the way, the item and the sheet
    // are gone, and the next sheet opens.
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    browser->deleteSheet();
    // Still the earlier files: the unsaved title was never written on the way to the trash.
    EXPECT_EQ(contents(), filesBefore);
    EXPECT_EQ(workspace.requests.last(), (RecordingWorkspace::Request{"moveToTrash", {a}}));
    EXPECT_EQ(item(a), nullptr);
    // The sheet has left the manager, and B, the only other sheet, is now active.
    EXPECT_FALSE(manager()->ContainsSheet(sheet));
    ASSERT_NE(manager()->GetActiveSheet(), nullptr);
    EXPECT_EQ(manager()->GetActiveSheet()->GetTitle(), "B");
}

// Selecting the inner sheet's row opens it. The clicked row, not the selection, makes the group
// the target of the delete.
TEST_F(SheetBrowserTest, DeletingAGroupDropsEverySheetInsideOnlyAfterTheTrash) {
    const QString inner = makeSheet("Group/Deep/In.qxsheet");
    makeSheet("Other.qxsheet");
    open();
    browser->selectRowForSheet(manager()->RegisterSheet(inner));
    outline()->selectRow(outline()->rowForItem(item(inner)));
    ASSERT_EQ(manager()->GetActiveSheet()->GetPath(), inner);
    TSheet* sheet = manager()->GetActiveSheet();
    outline()->setClickedRow(outline()->rowForItem(item(folder + "/Group")));

    // With the trash refusing, the group's sheet stays registered and active: sheets are dropped
    // only after the move succeeds.
    workspace.trashResult = false;
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    browser->deleteSheet();
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Delete the group \"Group\" and all sheets inside?");
    EXPECT_TRUE(manager()->ContainsSheet(sheet));
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);

    workspace.trashResult = true;
    // Set again so the second delete targets the group as well.
    outline()->setClickedRow(outline()->rowForItem(item(folder + "/Group")));
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    browser->deleteSheet();
    EXPECT_FALSE(manager()->ContainsSheet(sheet));
    EXPECT_EQ(names(browser->root()), QStringList{"Other.qxsheet"});
    EXPECT_EQ(manager()->GetActiveSheet()->GetTitle(), "Other");
}

// Each refused name, whether empty, blank, a dot name, one holding a slash or a NUL, one with a
// leading dot, or an existing sheet's name, must bring exactly one alert, put "Plans" back in the
// label and leave the bundle where it was.
TEST_F(SheetBrowserTest, RenamingRefusesUnusableNamesAndGivesTheOldTitleBack) {
    const QString a = makeSheet("Plans.qxsheet");
    makeSheet("Taken.qxsheet");
    open();
    auto* controller = browser->rowControllerForItem(item(a));
    // view() is called so the controller's label field exists before titleChanged reads it.
    controller->view();
    const QString refused[] = {"",        "   ",  ".", "..", "a/b", QString("x") + QChar(0) + "y",
                               ".hidden", "Taken"};
    for (const QString& name : refused) {
        // Counted per name, so each refused name must add exactly one alert.
        const size_t asked = alerts.questions().size();
        controller->labelField()->setText(name);
        controller->titleChanged();
        EXPECT_EQ(controller->labelField()->text(), "Plans") << name.toStdString();
        EXPECT_EQ(alerts.questions().size(), asked + 1) << name.toStdString();
        EXPECT_TRUE(QFileInfo(a).isDir()) << name.toStdString();
    }
    // The existing Taken sheet still has its info.plist, so the clash did not overwrite it.
    EXPECT_TRUE(QFileInfo(folder + "/Taken.qxsheet/info.plist").exists());

    // A good name moves the bundle and keeps its extension.
    ASSERT_TRUE(browser->renameItem(item(a), "Ideas"));
    EXPECT_TRUE(QFileInfo(folder + "/Ideas.qxsheet").isDir());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_NE(item(folder + "/Ideas.qxsheet"), nullptr);
}

// Renaming a group updates the path of a sheet already registered below it, and after update() the
// manager still finds that same object at the new path.
TEST_F(SheetBrowserTest, RenamingAGroupMovesEveryPathBelowIt) {
    makeSheet("Group/Inner/Deep.qxsheet");
    open();
    TSheet* sheet = manager()->FindSheet(folder + "/Group/Inner/Deep.qxsheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(browser->renameItem(item(folder + "/Group"), "Renamed"));
    EXPECT_EQ(sheet->GetPath(), folder + "/Renamed/Inner/Deep.qxsheet");
    browser->update();
    EXPECT_EQ(manager()->FindSheet(folder + "/Renamed/Inner/Deep.qxsheet"), sheet);
}

// Each case starts from the order the previous case left. An index counts positions before the
// dragged rows are taken out: A at 3, between C and D, gives B C A D; A at 0 restores A B C D; D
// at 1 gives A D B C; A and B at 4 give D C A B; C at -1 goes last, giving D A B C.
TEST_F(SheetBrowserTest, DroppingRowsPutsThemWhereTheyWereDropped) {
    for (const char* name : {"A", "B", "C", "D"}) makeSheet(QString(name) + ".qxsheet");
    open();
    ASSERT_EQ(names(browser->root()), (QStringList{"A.qxsheet", "B.qxsheet", "C.qxsheet", "D.qxsheet"}));
    struct Case {
        QStringList dragged;
        qint64 index;
        QStringList expected;
    } const cases[] = {
        {{"A"}, 3, {"B", "C", "A", "D"}}, // down: between C and D
        {{"A"}, 0, {"A", "B", "C", "D"}}, // up to the top
        {{"D"}, 1, {"A", "D", "B", "C"}},  {{"A", "B"}, 4, {"D", "C", "A", "B"}},
        {{"C"}, -1, {"D", "A", "B", "C"}}, // onto the top level: last
    };
    for (const Case& c : cases) {
        QList<TSheetManagerItem*> dragged;
        for (const QString& name : c.dragged) dragged << item(folder + "/" + name + ".qxsheet");
        // writeItems makes the drag payload, and the unique_ptr deletes it at the end of each
        // case.
        std::unique_ptr<QMimeData> data(browser->writeItems(dragged));
        // A null parent drops at the top level.
        ASSERT_TRUE(browser->acceptDrop(data.get(), nullptr, c.index));
        QStringList expected;
        for (const QString& name : c.expected) expected << name + ".qxsheet";
        EXPECT_EQ(names(browser->root()), expected) << c.dragged.join(",").toStdString() << " at " << c.index;
    }
    // Stored as shown.
    SheetTree again(nullptr);
    again.setSheetFolderPath(folder);
    again.reload();
    EXPECT_EQ(names(again.root()), names(browser->root()));
}

// Group/B takes B's name, so A moves into the group first and then B fails. validateDrop still
// allows the drop, but acceptDrop returns false with a single alert; A's move stays, both in the
// tree and on disk.
TEST_F(SheetBrowserTest, AMoveFailingPartWaySavesAndShowsWhatMovedBeforeReporting) {
    makeSheet("A.qxsheet");
    makeSheet("B.qxsheet");
    makeSheet("Group/B.qxsheet"); // takes B's name in the group
    open();
    TSheetManagerItem* group = item(folder + "/Group");
    std::unique_ptr<QMimeData> data(
        browser->writeItems({item(folder + "/A.qxsheet"), item(folder + "/B.qxsheet")}));
    EXPECT_EQ(browser->validateDrop(data.get(), group), SheetBrowserWindowController::NSDragOperationGeneric);
    EXPECT_FALSE(browser->acceptDrop(data.get(), group, -1));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText,
              "There sheet \"B\" can't be moved into the group \"Group\".");
    EXPECT_TRUE(QFileInfo(folder + "/Group/A.qxsheet").isDir());
    EXPECT_NE(group->FindItem(folder + "/Group/A.qxsheet", false), nullptr);
    // What moved is stored: a fresh read shows A in the group.
    SheetTree again(nullptr);
    again.setSheetFolderPath(folder);
    again.reload();
    TSheetManagerItem* stored = again.root()->FindItem(folder + "/Group", false);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(names(stored).contains("A.qxsheet"));
    // B's row is still shown at the top level, at an index of 0 or more.
    EXPECT_EQ(outline()->rowForItem(item(folder + "/B.qxsheet")) >= 0, true);
}

// A bundle the tree already shows, dropped from a file manager, moves as its row: its sheet keeps
// saving where the bundle now is, and the tree shows it once.
TEST_F(SheetBrowserTest, AShownBundleDroppedAsAFileMovesWithItsSheet) {
    const QString a = makeSheet("A.qxsheet");
    QDir().mkpath(folder + "/Group");
    open();
    TSheet* sheet = manager()->FindSheet(a);
    ASSERT_NE(sheet, nullptr);
    // A file manager drop carries only a file URL and no row payload; the URL matches a bundle the
    // tree already shows.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(a)});
    ASSERT_TRUE(browser->acceptDrop(&files, item(folder + "/Group"), -1));
    const QString moved = folder + "/Group/A.qxsheet";
    EXPECT_TRUE(QFileInfo(moved).isDir());
    EXPECT_EQ(sheet->GetPath(), moved);
    // After update() the tree lists the bundle once, inside the group, and nothing at the top
    // level but Group.
    browser->update();
    EXPECT_EQ(manager()->FindSheet(moved), sheet);
    EXPECT_EQ(names(browser->root()), QStringList{"Group"});
    EXPECT_EQ(names(item(folder + "/Group")), QStringList{"A.qxsheet"});
}

// The open sheet's bundle, from outside the sheet folder, dropped in: the sheet follows its folder,
// so its next save lands there.
TEST_F(SheetBrowserTest, AnOpenBundleFromOutsideDroppedInKeepsSaving) {
    QDir().mkpath(folder + "/Group");
    open();
    const QString outside = dir.filePath("Outside.qxsheet");
    // Registering a path outside the sheet folder makes the bundle there. The Ref keeps a hold on
    // the sheet so the pointer stays good across the Close and Open below.
    TSheet* sheet = manager()->RegisterSheet(outside);
    ASSERT_NE(sheet, nullptr);
    const Ref<TSheet> keep = Ref<TSheet>::retain(sheet);
    manager()->Close();
    manager()->Open(sheet);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(outside)});
    ASSERT_TRUE(browser->acceptDrop(&files, item(folder + "/Group"), -1));
    const QString moved = folder + "/Group/Outside.qxsheet";
    EXPECT_EQ(sheet->GetPath(), moved);
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Written")));
    manager()->AddCard(card.get());
    // The save must write the new card as its UUID plus ".qxcard" under the moved path and clear
    // its modified mark, with no alert.
    manager()->Save();
    EXPECT_TRUE(QFileInfo::exists(moved + "/" + card->GetUUID() + ".qxcard"));
    EXPECT_FALSE(card->IsModified());
    EXPECT_TRUE(alerts.questions().empty());
}

// A group row may go to the top level but not into another group; a sheet row may go into a group
// but not onto a sheet.
TEST_F(SheetBrowserTest, DropsAreValidatedByWhatTheyCarry) {
    const QString a = makeSheet("A.qxsheet");
    QDir().mkpath(folder + "/G1");
    QDir().mkpath(folder + "/G2");
    open();
    TSheetManagerItem* g1 = item(folder + "/G1");
    std::unique_ptr<QMimeData> group(browser->writeItems({item(folder + "/G2")}));
    std::unique_ptr<QMimeData> sheet(browser->writeItems({item(a)}));
    EXPECT_EQ(browser->validateDrop(group.get(), g1), SheetBrowserWindowController::NSDragOperationNone);
    EXPECT_EQ(browser->validateDrop(group.get(), nullptr),
              SheetBrowserWindowController::NSDragOperationGeneric);
    EXPECT_EQ(browser->validateDrop(sheet.get(), g1), SheetBrowserWindowController::NSDragOperationGeneric);
    EXPECT_EQ(browser->validateDrop(sheet.get(), item(a)), SheetBrowserWindowController::NSDragOperationNone);

    // The row payload names no address and means nothing to another browser's tree.
    EXPECT_FALSE(sheet->data(sheet->formats().first()).contains(QByteArray::number(quintptr(item(a)), 16)));

    // Files: only an exact sheet bundle extension counts.
    QMimeData files;
    // Of three URLs only z.qxsheet counts: the upper-case extension and the .txt file are both
    // refused, so the extension match is case-sensitive.
    files.setUrls({QUrl::fromLocalFile(dir.filePath("x.QXSHEET")), QUrl::fromLocalFile(dir.filePath("y.txt")),
                   QUrl::fromLocalFile(dir.filePath("z.qxsheet"))});
    const auto items = browser->itemsForPasteboard(&files);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->GetPath(), dir.filePath("z.qxsheet"));

    // Cards go onto sheets only.
    QMimeData card;
    // The payload's bytes are never decoded for validation here; its type and the target alone
    // decide the answer.
    card.setData(NSPasteboardTypeCardWrapper, QByteArray("x"));
    EXPECT_EQ(browser->validateDrop(&card, item(a)), SheetBrowserWindowController::NSDragOperationGeneric);
    EXPECT_EQ(browser->validateDrop(&card, g1), SheetBrowserWindowController::NSDragOperationNone);
    EXPECT_EQ(browser->validateDrop(&card, nullptr), SheetBrowserWindowController::NSDragOperationNone);
}

// A drop onto the card's own sheet is refused. Onto B, the card moves into B's sheet, its card
// window is told removeCard, and the workspace is asked to open B.
TEST_F(SheetBrowserTest, ACardDroppedOnASheetMovesIntoItAndOpensIt) {
    const QString a = makeSheet("A.qxsheet");
    const QString b = makeSheet("B.qxsheet");
    open();
    outline()->selectRow(outline()->rowForItem(item(a)));
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Travelling")));
    manager()->AddCard(card.get());
    auto* window = static_cast<RecordingCardController*>(manager()->GetController(card.get()));
    ASSERT_NE(window, nullptr);
    QMimeData data;
    // The payload wraps the live card object, and the drop resolves it back to that same object,
    // as the pointer comparison below checks.
    data.setData(NSPasteboardTypeCardWrapper, NSObjectWrapper::wrapperWithObject(card.get())->encode());

    EXPECT_FALSE(browser->acceptDrop(&data, item(a), -1)); // its own sheet
    ASSERT_TRUE(browser->acceptDrop(&data, item(b), -1));
    TSheet* target = item(b)->GetSheet();
    EXPECT_EQ(target->FindCardWithUUID(card->GetUUID()), card.get());
    EXPECT_TRUE(window->calls.contains("removeCard"));
    EXPECT_EQ(workspace.requests.last(), (RecordingWorkspace::Request{"openFiles", {b}}));
}

// Edit Title, Delete and Show in File Manager need a clicked row, while Add Sheet and Add Group do
// not. The clicked row goes back to -1 before addGroup runs.
TEST_F(SheetBrowserTest, MenuCommandsWantAClickedRowAndAddGroupRefusesASecondUntitled) {
    makeSheet("A.qxsheet");
    open();
    for (const char* title : {"Edit Title", "Delete", "Show in File Manager"})
        EXPECT_FALSE(browser->validateMenuItem(title));
    for (const char* title : {"Add Sheet", "Add Group"}) EXPECT_TRUE(browser->validateMenuItem(title));
    outline()->setClickedRow(0);
    EXPECT_TRUE(browser->validateMenuItem("Delete"));
    outline()->setClickedRow(-1);

    browser->addGroup();
    EXPECT_TRUE(QFileInfo(folder + "/Untitled").isDir());
    EXPECT_EQ(names(browser->root()).last(), "Untitled");
    EXPECT_TRUE(alerts.questions().empty());
    // A second Untitled would clash: one alert, and still a single Untitled group.
    browser->addGroup();
    EXPECT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(names(browser->root()).count("Untitled"), 1);
}

// While the program is inactive, a folder change is read in the background but only marks the data
// as needing a reload, so one row stays shown. Once the program is active, reloadDataIfNeeded
// brings the second row in.
TEST_F(SheetBrowserTest, FolderChangesWaitForTheProgramToBeActive) {
    makeSheet("A.qxsheet");
    open();
    active = false;
    makeSheet("B.qxsheet");
    browser->directoryChanged();
    // Waited on so the background read has finished before the flag is checked.
    browser->tree().waitForBackgroundReload();
    EXPECT_TRUE(browser->needsReloadData());
    EXPECT_EQ(outline()->numberOfRows(), 1);
    active = true;
    browser->reloadDataIfNeeded();
    EXPECT_FALSE(browser->needsReloadData());
    EXPECT_EQ(outline()->numberOfRows(), 2);
}

// The list preference picks the nib of the row controller handed out on the next request, with no
// reopen.
TEST_F(SheetBrowserTest, PreferencesChangeTheRowsAndTheSliding) {
    makeSheet("A.qxsheet");
    open();
    auto* list = browser->rowControllerForItem(browser->root()->FindItem(folder + "/A.qxsheet", false));
    EXPECT_EQ(list->nibName(), "SheetListView");
    defaults.setBoolForKey(false, kPreferenceKeyShowSheetsAsList);
    auto* cell = browser->rowControllerForItem(browser->root()->FindItem(folder + "/A.qxsheet", false));
    EXPECT_EQ(cell->nibName(), "SheetCellView");

    // The value the slide controller already has: a reload instead.
    const bool sliding = browser->isSlidingEnabled();
    // Setting the value already in force must leave sliding as it is; only the opposite value
    // switches it.
    defaults.setBoolForKey(sliding, kPreferenceKeyAutoHideSheetBrowser);
    EXPECT_EQ(browser->isSlidingEnabled(), sliding);
    defaults.setBoolForKey(!sliding, kPreferenceKeyAutoHideSheetBrowser);
    EXPECT_EQ(browser->isSlidingEnabled(), !sliding);
}

// Clicks go to the group's label field; the row is looked up first to assert that it exists. With
// the group open there are three rows, Group, In and Top, and two once it is closed.
TEST_F(SheetBrowserTest, ClickingAGroupRowTogglesItUnlessItHoldsTheSelectedSheet) {
    const QString inner = makeSheet("Group/In.qxsheet");
    makeSheet("Top.qxsheet");
    open();
    TSheetManagerItem* group = item(folder + "/Group");
    const auto click = [&] {
        QWidget* row = outline()->rowViewAtRow(outline()->rowForItem(group));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(browser->rowControllerForItem(group)->labelField(), Qt::LeftButton);
    };
    click();
    EXPECT_TRUE(group->IsExpanded());
    EXPECT_EQ(outline()->numberOfRows(), 3);
    click();
    EXPECT_FALSE(group->IsExpanded());
    EXPECT_EQ(outline()->numberOfRows(), 2);

    // Open its sheet: the group stays open.
    click();
    outline()->selectRow(outline()->rowForItem(item(inner)));
    ASSERT_EQ(manager()->GetActiveSheet()->GetPath(), inner);
    click();
    EXPECT_TRUE(group->IsExpanded());
    // The expanded states are stored.
    SheetTree again(nullptr);
    again.setSheetFolderPath(folder);
    again.reload();
    EXPECT_TRUE(again.root()->FindItem(folder + "/Group", false)->IsExpanded());
}

// Groups read as groups, in list rows and preview cells alike: a group with sheets has an arrow that
// shows whether it is open and opens or closes it with one click, and what is inside a group stands
// a step further in than the group's own title, whole within the row.
TEST_F(SheetBrowserTest, AGroupShowsItsArrowAndWhatIsInsideStandsFurtherIn) {
    makeSheet("Top.qxsheet");
    const QString inner = makeSheet("Group/In.qxsheet");
    const QString deep = makeSheet("Group/Inner/Deep.qxsheet");
    QDir().mkpath(folder + "/Empty");
    // The same checks run for list rows and for preview cells, with a fresh controller opened
    // under each preference.
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list rows" : "preview cells");
        defaults.setBoolForKey(list, kPreferenceKeyShowSheetsAsList);
        open();
        browser->window()->show();
        const auto row = [&](const QString& path) {
            return outline()->rowViewAtRow(outline()->rowForItem(item(path)));
        };
        const auto arrow = [&](const QString& path) {
            TSheetTableRowView* view = row(path);
            return view ? view->disclosureButton() : nullptr;
        };
        // Where the row's view starts, as the person sees it.
        const auto left = [&](const QString& path) {
            return row(path)->content()->mapTo(outline(), QPoint()).x();
        };
        const QString group = folder + "/Group", innerGroup = folder + "/Group/Inner";

        // Only a group with something in it has an arrow, closed while the group is.
        EXPECT_EQ(arrow(folder + "/Top.qxsheet"), nullptr);
        EXPECT_EQ(arrow(folder + "/Empty"), nullptr);
        ASSERT_NE(arrow(group), nullptr);
        EXPECT_TRUE(arrow(group)->isVisible());
        EXPECT_FALSE(arrow(group)->isChecked());
        // The arrow ends at or before the left edge of the row's content.
        EXPECT_LE(arrow(group)->geometry().right(), row(group)->content()->geometry().left());

        // One click on the arrow opens the group once, and the arrow shows it open.
        QTest::mouseClick(arrow(group), Qt::LeftButton);
        ASSERT_TRUE(item(group)->IsExpanded());
        ASSERT_NE(arrow(innerGroup), nullptr);
        EXPECT_TRUE(arrow(group)->isChecked());
        QTest::mouseClick(arrow(innerGroup), Qt::LeftButton);
        ASSERT_TRUE(item(innerGroup)->IsExpanded());
        ASSERT_GE(outline()->rowForItem(item(deep)), 0);

        // Each level a step further in than its group, and whole within its row.
        const struct {
            QString path, parent;
        } levels[] = {{inner, group}, {innerGroup, group}, {deep, innerGroup}};
        for (const auto& level : levels) {
            SCOPED_TRACE(level.path.toStdString());
            // At least kIndentationPerLevel further in than the parent row's content.
            EXPECT_GE(left(level.path) - left(level.parent), TSheetTableRowView::kIndentationPerLevel);
            QWidget* view = row(level.path)->content();
            // The right edge of the content, mapped into the outline, must not pass the viewport's
            // width.
            EXPECT_LE(view->mapTo(outline(), QPoint(view->width(), 0)).x(), outline()->viewport()->width());
            auto* controller = browser->rowControllerForItem(item(level.path));
            // The label and the image must each lie inside the content's own rectangle.
            for (QWidget* shown : {static_cast<QWidget*>(controller->labelField()),
                                   static_cast<QWidget*>(controller->imageView())})
                EXPECT_TRUE(view->rect().contains(shown->geometry()))
                    << shown->geometry().x() << "," << shown->geometry().width();
        }

        // A group holding the open sheet stays open, and its arrow says so.
        outline()->selectRow(outline()->rowForItem(item(inner)));
        QTest::mouseClick(arrow(group), Qt::LeftButton);
        EXPECT_TRUE(item(group)->IsExpanded());
        EXPECT_TRUE(arrow(group)->isChecked());
        // Closing the sheet and clearing the selection let the arrows close the groups again.
        manager()->Close();
        outline()->deselectAll();
        // Closed again by their arrows.
        for (const QString& path : {innerGroup, group}) {
            QTest::mouseClick(arrow(path), Qt::LeftButton);
            EXPECT_FALSE(item(path)->IsExpanded());
            EXPECT_FALSE(arrow(path)->isChecked());
        }
        // -1: with the group closed, In has no row.
        EXPECT_EQ(outline()->rowForItem(item(inner)), -1);
        browser->window()->hide();
    }
}

// The browser window refuses key status until a title field enters edit mode, and gives it up
// again once editing ends.
TEST_F(SheetBrowserTest, TheWindowTakesTheKeyboardOnlyWhileATitleIsEdited) {
    const QString a = makeSheet("A.qxsheet");
    open();
    EXPECT_FALSE(browser->browserWindow()->canBecomeKeyWindow());
    outline()->selectRow(outline()->rowForItem(item(a)));
    browser->editTitle();
    NSLabelField* field = browser->rowControllerForItem(item(a))->labelField();
    field->setEditMode(true);
    EXPECT_TRUE(browser->browserWindow()->canBecomeKeyWindow());
    field->setEditMode(false);
    EXPECT_FALSE(browser->browserWindow()->canBecomeKeyWindow());
}

// The ring is a named child of the outline, hidden until focus enters. Once shown it must cover
// the viewport, and ringContrast must report 3.0 or more.
TEST_F(SheetBrowserTest, TheKeysInTheRowsShowARingAroundThem) {
    makeSheet("A.qxsheet");
    makeSheet("B.qxsheet");
    open();
    browser->window()->show();
    auto* ring = outline()->findChild<QWidget*>(QStringLiteral("sheetsFocusRing"));
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isVisible());
    // As the window's focus moving into the rows tells them.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(outline(), &in);
    ASSERT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->geometry(), outline()->viewport()->geometry());
    EXPECT_GE(ringContrast(outline(), ring), 3.0);
    // A focus-out hides it again.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(outline(), &out);
    EXPECT_FALSE(ring->isVisible());
    browser->window()->hide();
}

// The arrows walk the sheets and a screen reader hears each; Return or Space opens the one they are on;
// F2 renames it with its name selected, so typing replaces it.
TEST_F(SheetBrowserTest, TheArrowsWalkTheSheetsAndReturnOrSpaceOpensOne) {
    // Arrow keys and Home move the selection without opening; Return and Space open the selected
    // sheet. The accessible name is the selected sheet's title, with ", open" added only when it
    // is the active sheet.
    const QString a = makeSheet("A.qxsheet");
    const QString b = makeSheet("B.qxsheet");
    const QString c = makeSheet("C.qxsheet");
    open();
    browser->window()->show();
    outline()->selectRow(outline()->rowForItem(item(a)));
    ASSERT_EQ(manager()->GetActiveSheet()->GetPath(), a);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(outline());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), "A, open");
    // Each step gives the key, the selected row, the sheet then active, and the name heard.
    struct Step {
        Qt::Key key;
        const char* selected;
        QString active;
        const char* heard;
    } const steps[] = {
        {Qt::Key_Down, "B.qxsheet", a, "B"},         {Qt::Key_Down, "C.qxsheet", a, "C"},
        {Qt::Key_Return, "C.qxsheet", c, "C, open"}, {Qt::Key_Up, "B.qxsheet", c, "B"},
        {Qt::Key_Space, "B.qxsheet", b, "B, open"},  {Qt::Key_Home, "A.qxsheet", b, "A"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.heard);
        QTest::keyClick(outline(), step.key);
        EXPECT_EQ(selectedName(), step.selected);
        EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), step.active);
        EXPECT_EQ(read->text(QAccessible::Name), step.heard);
    }
    // F2 on the sheet the keys are on.
    QTest::keyClick(outline(), Qt::Key_F2);
    NSLabelField* field = browser->rowControllerForItem(item(a))->labelField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->selectedText(), "A");
    browser->window()->hide();
}

// Right to left, each tile stands whole in the list and the list whole in the window, on either edge.
TEST_F(SheetBrowserTest, RightToLeftTheTilesStandWholeInTheWindow) {
    // Preview tiles, laid out right to left, on both edges. The controller is reset each round so
    // the next open() reads the new side.
    defaults.setBoolForKey(false, kPreferenceKeyShowSheetsAsList);
    makeSheet("Personal.qxsheet");
    makeSheet("Work.qxsheet");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        defaults.setIntegerForKey(side, kPreferenceKeySheetBrowserSide);
        open();
        browser->window()->show();
        QWidget* window = browser->window();
        ASSERT_EQ(outline()->numberOfRows(), 2);
        for (qint64 row = 0; row < outline()->numberOfRows(); ++row) {
            QWidget* tile = outline()->rowViewAtRow(row);
            const QRect inWindow(tile->mapTo(window, QPoint(0, 0)), tile->size());
            const QRect list(outline()->viewport()->mapTo(window, QPoint(0, 0)),
                             outline()->viewport()->size());
            EXPECT_TRUE(list.contains(inWindow)) << row;
            EXPECT_TRUE(window->rect().contains(list)) << row;
            NSLabelField* field = browser->rowControllerForItem(outline()->itemAtRow(row))->labelField();
            const QRect title(field->mapTo(window, QPoint(0, 0)), field->size());
            EXPECT_TRUE(list.contains(title)) << row;
        }
        browser->window()->hide();
        browser.reset();
    }
    // The layout direction is global to the application, so it is put back for later tests.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// A 400 by 300 window at 100,50 on a screen 1000 by 620 at x 0, and the same window at 1100,50 on
// a screen at x 1000, give the same rectangle, so the window's position is measured on its own
// screen. Its top left lies 10 and 5 from the image view's global origin, a tenth of 100 and 50.
TEST(SheetCellViewController, APreviewRectangleIsMeasuredOnTheWindowsOwnScreen) {
    Ref<TSheetManagerItem> item = Ref<TSheetManagerItem>::adopt(TSheetManagerItem::Create(nullptr));
    TSheetCellViewController controller(item.get(), nullptr);
    QWidget* view = controller.view();
    const QPoint origin = controller.imageView()->mapToGlobal(QPoint(0, 0));
    const QRectF first = controller.scaledRectForWindow(QRectF(100, 50, 400, 300), QRectF(0, 0, 1000, 620));
    const QRectF second =
        controller.scaledRectForWindow(QRectF(1100, 50, 400, 300), QRectF(1000, 0, 1000, 620));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.topLeft(), QPointF(origin) + QPointF(10, 5));
    delete view;
}

} // namespace

// The close event is marked spontaneous, as one from the window system would be, and sent straight
// through notify. The window accepts it and the show preference is cleared, as the menu command
// clears it; setting the preference again and calling reposition shows the window once more.
TEST_F(SheetBrowserTest, ClosedFromItsTitleBarTheBrowserIsHiddenAsByTheMenu) {
    defaults.setBoolForKey(true, kPreferenceKeyShowSheetBrowser);
    open();
    QWidget* window = browser->window();
    window->show();
    // WHEN the window system closes it (its title bar, where it is an ordinary window)
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(window, &close);
    // THEN it is hidden as "Hide Sheet Browser" hides it, so the menu offers to show it
    EXPECT_TRUE(close.isAccepted());
    EXPECT_FALSE(defaults.boolForKey(kPreferenceKeyShowSheetBrowser));
    // AND the command shows it again
    defaults.setBoolForKey(true, kPreferenceKeyShowSheetBrowser);
    browser->reposition();
    EXPECT_TRUE(window->isVisible());
}
