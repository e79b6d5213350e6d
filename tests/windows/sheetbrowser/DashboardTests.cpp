/*
 * Exercises the sheet browser's dashboard with gtest: each test registers sheets or makes folders
 * under a temporary sheet folder, builds a TDashboardViewController and checks the groups, rows
 * and cells it produces, which notifications and folder changes rebuild which groups, and how cell
 * actions reach the workspace, the alert presenter and the shared sheet manager. The DashboardTest
 * fixture installs its own user defaults, event store, workspace, scripted alerts, fixed clock and
 * manual scheduler, so deferred rebuilds run only where a test calls advance. start() must run
 * before any group lookup, and TearDown drops the dashboard before it closes and empties the
 * shared manager.
 */
#include "../SchemeContrast.h"

#include "foundation/NSObjectWrapper.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/calendar/FakeEventStore.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/NSItemBar.h"
#include "utilities/Clock.h"
#include "utilities/PasteboardUtilities.h"
#include "windows/sheetbrowser/DashboardCells.h"
#include "windows/sheetbrowser/DashboardViewController.h"
#include "windows/sheetbrowser/SheetFolderWatcher.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the temporary dir exists before the defaults file
// placed in it, and the fakes exist before SetUp installs them.
class DashboardTest : public ::testing::Test {
protected:
    // The preference is written last, after the folder exists on disk, so the dashboard finds a
    // real folder path when start() runs.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        SetEventStore(store);
        Workspace::setShared(&workspace);
        folder = dir.filePath(QStringLiteral("Sheets"));
        QDir().mkpath(folder);
        defaults.setObjectForKey(folder, kPreferenceKeySheetFolder);
    }
    // The dashboard goes first and the scheduler then runs any work its teardown queued, while the
    // fakes are still installed; the fakes are removed in the reverse of SetUp's order.
    void TearDown() override {
        dashboard.reset();
        scheduler.scheduler.advance(1);
        TSheetManager::SharedManager()->Close();
        // The sheet manager is shared across tests, so every sheet registered here is unregistered
        // to keep the next test from seeing it.
        TSheetManager::SharedManager()->UnregisterAllSheets();
        Workspace::setShared(nullptr);
        SetEventStore(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // The path is relative to the sheet folder, so "Work/Plans.qxsheet" lands one folder down; the
    // returned pointer is the manager's registered sheet.
    TSheet* makeSheet(const QString& relative) {
        return TSheetManager::SharedManager()->RegisterSheet(QDir(folder).filePath(relative));
    }
    // The tester is created before awakeFromNib so it watches the model from its first inserts;
    // Warning mode reports a broken model contract as a warning rather than ending the test.
    void start() {
        dashboard = std::make_unique<TDashboardViewController>();
        tester = std::make_unique<QAbstractItemModelTester>(
            dashboard->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        // With the default argument the groups exist once this returns, which every test that
        // calls group() right after start() relies on.
        dashboard->awakeFromNib();
    }
    // Yields nullptr when no group has that title, as the lazy-launch test checks before reload.
    TDashboardGroupRowItem* group(const QString& name) const { return dashboard->findGroup(name); }
    // The static_cast is unchecked: callers must only pass parents whose children are dashboard
    // rows.
    static TDashboardRowItem* row(TTreeNode* parent, qint64 index) {
        return static_cast<TDashboardRowItem*>(parent->GetChild(index));
    }
    // qobject_cast yields nullptr when the row holds another cell type, which lets callers tell
    // folder rows from sheet or filter rows.
    template <class T> static T* cell(TTreeNode* parent, qint64 index) {
        return qobject_cast<T*>(row(parent, index)->GetViewRepresentation());
    }
    // Keeps the children's order and reports only the last path component, so sheet rows and other
    // cells are skipped rather than listed.
    QStringList folderNames(TTreeNode* parent) const {
        QStringList names;
        for (qint64 i = 0; i < parent->ChildCount(); ++i)
            if (auto* folderCell = cell<TDashboardFolderCellViewController>(parent, i))
                names << QFileInfo(folderCell->path()).fileName();
        return names;
    }

    ScopedManualScheduler scheduler;
    // The clock is fixed at 09:00 UTC, so a task due one day later reads "Due Tomorrow" and one
    // due three hours later reads "Due Today".
    ScopedManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC), QTimeZone::utc()};
    // Removed with everything in it when the fixture is destroyed, so each test starts with a
    // fresh sheet folder and defaults file.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    RecordingWorkspace workspace;
    ScopedScriptedAlertPresenter alerts;
    // Collects the diagnostic lines the tests count, such as the "reload dashboard" entries.
    Diagnostics::Capture capture;
    QString folder;
    std::unique_ptr<TDashboardViewController> dashboard;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Declared last, so it is built after the fakes and destroyed before them.
    AutoreleasePool pool;
};

// With FirstRows::WhenAsked nothing is built on its own: even 60 seconds of scheduler time leave
// the Sheets group absent until reload() is called.
TEST_F(DashboardTest, AtLaunchTheRowsAreBuiltWhenAskedFor) {
    makeSheet(QStringLiteral("Home.qxsheet"));
    dashboard = std::make_unique<TDashboardViewController>();
    dashboard->awakeFromNib(TDashboardViewController::FirstRows::WhenAsked);
    scheduler.scheduler.advance(60);
    EXPECT_EQ(group("Sheets"), nullptr);
    dashboard->reload();
    ASSERT_NE(group("Sheets"), nullptr);
    EXPECT_EQ(group("Sheets")->ChildCount(), 1);
}

// A task change before any rows exist builds all six groups, not just the overview, in the same
// order as a normal launch; the loop guards root() because it may still be null.
TEST_F(DashboardTest, ATaskChangeBeforeTheFirstRowsBuildsEveryGroupInItsOrder) {
    makeSheet(QStringLiteral("Home.qxsheet"));
    dashboard = std::make_unique<TDashboardViewController>();
    dashboard->awakeFromNib(TDashboardViewController::FirstRows::WhenAsked);
    NotificationCenter::defaultCenter().post(kTaskChangedNotification);
    scheduler.scheduler.advance(0.1);
    QStringList titles;
    for (qint64 i = 0; dashboard->root() && i < dashboard->root()->ChildCount(); ++i)
        titles << static_cast<TDashboardGroupRowItem*>(dashboard->root()->GetChild(i))->GetTitle();
    EXPECT_EQ(titles,
              QStringList({"Favorites", "Sheets", "Archive", "Overview", "Attachments", "Important"}));
}

// One favourite sheet at the top, one sheet in a subfolder, one dot-named sheet and one plain file
// cover every kind of entry the Sheets group takes or skips.
TEST_F(DashboardTest, BuildsTheGroupsFromTheSheetFolder) {
    TSheet* home = makeSheet(QStringLiteral("Home.qxsheet"));
    home->SetFavorite(true);
    makeSheet(QStringLiteral("Work/Plans.qxsheet"));
    // The leading dot makes this sheet hidden, so the Sheets group must leave it out.
    makeSheet(QStringLiteral(".Hidden.qxsheet"));
    // A file that is not a sheet, which must not get a row.
    QFile note(QDir(folder).filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();

    // A task due tomorrow, a file, a link and a picture in a card of the sheet (kept in memory).
    TJobslate* card = TJobslate::Create(QStringLiteral("Jobs"));
    home->AddCard(card);
    // The test drops its own creation reference once the sheet has been given the card; the same
    // pattern follows for the task and each attachment.
    card->Release();
    TTask* task = TTask::Create(QStringLiteral("File taxes"));
    card->GetRoot()->AddChild(task);
    task->Release();
    // Due at 09:00 the next day, so the status text starts with "Due Tomorrow" and carries a time
    // with a colon.
    task->SetDueDate(clock.clock.now().addDays(1));
    ASSERT_TRUE(task->SaveEvent());
    // The order here fixes the rows after the filter row: file at 1, link at 2, picture at 3.
    for (TCardItem* item :
         {static_cast<TCardItem*>(TFileAttachment::Create(dir.filePath(QStringLiteral("a.pdf")))),
          static_cast<TCardItem*>(TURLAttachment::Create(QUrl(QStringLiteral("https://x.org")))),
          static_cast<TCardItem*>(TImageAttachment::Create(QImage(4, 4, QImage::Format_RGB32)))}) {
        card->GetRoot()->AddChild(item);
        item->Release();
    }

    start();
    QStringList titles;
    for (qint64 i = 0; i < dashboard->root()->ChildCount(); ++i)
        titles << static_cast<TDashboardGroupRowItem*>(dashboard->root()->GetChild(i))->GetTitle();
    EXPECT_EQ(titles,
              QStringList({"Favorites", "Sheets", "Archive", "Overview", "Attachments", "Important"}));

    ASSERT_EQ(group("Favorites")->ChildCount(), 1);
    EXPECT_EQ(cell<TDashboardSheetCellViewController>(group("Favorites"), 0)->sheet(), home);

    // The sheet folder: the sheet, then the folder with its sheet; hidden sheets and files left out.
    TDashboardGroupRowItem* sheets = group("Sheets");
    // Two rows: Home's sheet row first, then the Work folder row holding Plans.
    ASSERT_EQ(sheets->ChildCount(), 2);
    EXPECT_EQ(cell<TDashboardSheetCellViewController>(sheets, 0)->sheet(), home);
    EXPECT_EQ(folderNames(sheets), QStringList{"Work"});
    TDashboardRowItem* work = row(sheets, 1);
    ASSERT_EQ(work->ChildCount(), 1);
    EXPECT_EQ(cell<TDashboardSheetCellViewController>(work, 0)->sheet()->GetTitle(), QStringLiteral("Plans"));
    // Membership is the title of the nearest group, even for a row two levels below it.
    EXPECT_EQ(row(work, 0)->GetMembership(), QStringLiteral("Sheets"));

    // The overview: the task, in its card, due tomorrow with a time; the card was not read again.
    ASSERT_EQ(group("Overview")->ChildCount(), 1);
    auto* taskCell = cell<TDashboardTaskCellViewController>(group("Overview"), 0);
    ASSERT_NE(taskCell, nullptr);
    EXPECT_EQ(taskCell->task(), task);
    // view() builds the cell's widgets; the status and label fields are read only after it.
    taskCell->view();
    EXPECT_TRUE(taskCell->statusField()->text().startsWith(QStringLiteral("Due Tomorrow")))
        << taskCell->statusField()->text().toStdString();
    EXPECT_TRUE(taskCell->statusField()->text().contains(QLatin1Char(':')));
    EXPECT_EQ(taskCell->labelField()->text(), QStringLiteral("In \"Jobs\""));
    // Still one card: building the overview did not load a second copy of the card into the sheet.
    EXPECT_EQ(home->GetCards()->Count(), 1);

    // The attachments: the search row, then every attachment row; a picture shows no text.
    TDashboardGroupRowItem* attachments = group("Attachments");
    // Four rows: the search row plus one row per attachment added above.
    ASSERT_EQ(attachments->ChildCount(), 4);
    EXPECT_NE(cell<TDashboardFilterCellViewController>(attachments, 0), nullptr);
    auto* picture = cell<TDashboardAttachmentCellViewController>(attachments, 3);
    picture->view();
    EXPECT_TRUE(picture->textField()->text().isEmpty());
    // Nothing is archived or marked important here, so both groups stay empty.
    EXPECT_TRUE(group("Archive")->ChildCount() == 0 && group("Important")->ChildCount() == 0);
}

// The overview row is for the due time: as the row narrows until its lines no longer fit, its
// "Due Today at …" drops words, then cuts the day, never the time, while the card's name is cut.
TEST_F(DashboardTest, ANarrowTaskRowKeepsTheDueTime) {
    TSheet* home = makeSheet(QStringLiteral("Home.qxsheet"));
    TJobslate* card = TJobslate::Create(QStringLiteral("A card whose name is far longer than any row"));
    home->AddCard(card);
    card->Release();
    TTask* task = TTask::Create(QStringLiteral("Call the plumber about the kitchen sink"));
    card->GetRoot()->AddChild(task);
    task->Release();
    // Due at 12:00 the same day, three hours after the fixed clock, so the status starts with "Due
    // Today".
    task->SetDueDate(clock.clock.now().addSecs(3 * 3600));
    ASSERT_TRUE(task->SaveEvent());
    start();

    auto* taskCell = cell<TDashboardTaskCellViewController>(group("Overview"), 0);
    ASSERT_NE(taskCell, nullptr);
    QWidget* view = taskCell->view();
    auto* status = qobject_cast<ElidedLabel*>(taskCell->statusField());
    auto* label = qobject_cast<ElidedLabel*>(taskCell->labelField());
    ASSERT_TRUE(status && label);
    const QString due = status->text();
    ASSERT_TRUE(due.startsWith(QStringLiteral("Due Today"))) << due.toStdString();
    // Takes the last five characters as the time; the loop later checks every shown text still
    // ends with it after a space.
    const QString time = due.right(5);
    // The pixel width of the whole status text; every width below is measured with the same font
    // metrics.
    const int whole = status->fontMetrics().horizontalAdvance(due);
    view->show();
    // The row's button and margins take their part of its width; the lines share the rest.
    view->resize(whole * 4, taskCell->rowHeight());
    view->layout()->activate();
    // Everything in the row that is not the status text; adding it back below gives the status
    // exactly the width under test, which the ASSERT_EQ confirms.
    const int aside = view->width() - status->contentsRect().width();
    const QFontMetrics metrics = status->fontMetrics();
    // Words go before the day is cut, and the time is never cut.
    const struct {
        int width;
        const char* begins; // and the time ends it
    } widths[] = {{whole * 3, "Due Today at "},
                  {whole, "Due Today at "},
                  {metrics.horizontalAdvance(QStringLiteral("Today at ") + time), "Today at "},
                  {metrics.horizontalAdvance(QStringLiteral("Today ") + time), "Today "},
                  {metrics.horizontalAdvance(QStringLiteral("Tod\u2026 ") + time), "T"}};
    for (const auto& row : widths) {
        SCOPED_TRACE(row.width);
        view->resize(aside + row.width, taskCell->rowHeight());
        view->layout()->activate();
        ASSERT_EQ(status->contentsRect().width(), row.width);
        const QString shown = status->shownText();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(row.begins)) &&
                    shown.endsWith(QLatin1Char(' ') + time))
            << shown.toStdString();
    }
    // At the narrowest the day was cut, and the name at its end.
    EXPECT_TRUE(status->shownText().contains(QChar(0x2026))) << status->shownText().toStdString();
    EXPECT_TRUE(label->shownText().startsWith(QStringLiteral("In \"A card")))
        << label->shownText().toStdString();
    // The card's long name did not fit, so the shown label differs from its full text.
    EXPECT_NE(label->shownText(), label->text());
}

// Three links: "self" points Work at itself, "Deep/up" climbs two levels back to the sheet folder,
// and "Linked" points to a folder outside it.
TEST_F(DashboardTest, LinksBackIntoTheSheetFolderAreNotFollowedAgain) {
    makeSheet(QStringLiteral("Home.qxsheet"));
    const QString work = QDir(folder).filePath(QStringLiteral("Work"));
    QDir().mkpath(work + QStringLiteral("/Deep"));
    ASSERT_TRUE(QFile::link(QStringLiteral("."), work + QStringLiteral("/self")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../.."), work + QStringLiteral("/Deep/up")));
    const QString outside = dir.filePath(QStringLiteral("Outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("Linked"))));
    start();
    TDashboardGroupRowItem* sheets = group("Sheets");
    // A linked folder elsewhere is shown; links to a folder already on the way are left out.
    QStringList top = folderNames(sheets);
    // Sorted because only which folders appear is checked here, not their order.
    top.sort();
    EXPECT_EQ(top, QStringList({"Linked", "Work"}));
    for (qint64 i = 0; i < sheets->ChildCount(); ++i) {
        auto* folderCell = cell<TDashboardFolderCellViewController>(sheets, i);
        if (!folderCell || QFileInfo(folderCell->path()).fileName() != QStringLiteral("Work")) continue;
        // Work shows only Deep, since "self" leads back into Work, and Deep has no children, since
        // "up" leads back to the sheet folder.
        EXPECT_EQ(folderNames(row(sheets, i)), QStringList{"Deep"});
        EXPECT_EQ(row(sheets, i)->GetChild(0)->ChildCount(), 0);
    }
}

// Two posts before the scheduler runs must produce a single overview reload, and the Sheets row
// must be the same object afterwards, so that group was not rebuilt.
TEST_F(DashboardTest, TaskChangesRebuildTheOverviewOnceAndNothingElse) {
    makeSheet(QStringLiteral("Home.qxsheet"));
    start();
    TDashboardRowItem* sheetRow = row(group("Sheets"), 0);
    NotificationCenter::defaultCenter().post(kTaskChangedNotification);
    NotificationCenter::defaultCenter().post(kTaskChangedNotification);
    scheduler.scheduler.advance(0.1);
    EXPECT_EQ(capture.lines().count(QStringLiteral("reload dashboard overview")), 1);
    EXPECT_EQ(row(group("Sheets"), 0), sheetRow);
}

// The favourite button's look changes at once, while the Favorites group fills only after the
// scheduler runs; the Sheets row keeps its identity throughout.
TEST_F(DashboardTest, MarkingAFavouriteRebuildsOnlyTheFavourites) {
    makeSheet(QStringLiteral("Home.qxsheet"));
    start();
    TDashboardRowItem* sheetRow = row(group("Sheets"), 0);
    EXPECT_EQ(group("Favorites")->ChildCount(), 0);
    auto* sheetCell = cell<TDashboardSheetCellViewController>(group("Sheets"), 0);
    sheetCell->view();
    sheetCell->toggleFavorite();
    EXPECT_EQ(sheetCell->favoriteButton()->objectName(), QStringLiteral("FavoriteTemplate"));
    scheduler.scheduler.advance(0.1);
    EXPECT_EQ(group("Favorites")->ChildCount(), 1);
    EXPECT_EQ(row(group("Sheets"), 0), sheetRow);
}

// With no folder preference there is no watcher at all, the Sheets group is empty, and the reason
// is logged.
TEST_F(DashboardTest, WithoutASheetFolderTheSheetsGroupIsEmptyAndNothingIsWatched) {
    defaults.removeObjectForKey(kPreferenceKeySheetFolder);
    start();
    EXPECT_EQ(group("Sheets")->ChildCount(), 0);
    EXPECT_EQ(dashboard->directoryMonitor(), nullptr);
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("sheet folder path is invalid.")));
}

// A row outside any group has an empty membership, while a group's own membership is its title.
TEST_F(DashboardTest, MembershipIsTheNearestGroupsTitle) {
    Ref<TDashboardRowItem> loose =
        Ref<TDashboardRowItem>::adopt(TDashboardRowItem::Create(new TDashboardFilterCellViewController));
    EXPECT_EQ(loose->GetMembership(), QString());
    Ref<TDashboardGroupRowItem> favourites =
        Ref<TDashboardGroupRowItem>::adopt(TDashboardGroupRowItem::Create("Favorites"));
    EXPECT_EQ(favourites->GetMembership(), QStringLiteral("Favorites"));
    // One wrapper stands for a row for its whole life.
    EXPECT_EQ(loose->GetCocoaObject().get(), loose->GetCocoaObject().get());
}

// Three empty folders give the Sheets group rows A, B and C in that order; the same payload, which
// names A, is reused for every check and both moves.
TEST_F(DashboardTest, FolderRowsMoveOnlyWithinTheirGroupAndLandWhereDropped) {
    for (const char* name : {"A", "B", "C"}) QDir(folder).mkdir(QString::fromLatin1(name));
    start();
    TDashboardOutlineModel* model = dashboard->model();
    const QModelIndex sheets = model->indexForItem(group("Sheets"));
    const QModelIndex favourites = model->indexForItem(group("Favorites"));
    const QModelIndex a = model->index(0, 0, sheets);
    // Group rows themselves cannot be dragged; only rows inside a group can.
    EXPECT_FALSE(model->flags(model->indexForItem(group("Sheets"))) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> payload(model->mimeData({a}));
    ASSERT_NE(payload, nullptr);

    // row follows Qt's drop convention: the insertion index among the parent's children, or -1 for
    // a drop onto the parent row itself.
    struct Case {
        QModelIndex parent;
        int row;
        bool accepted;
        const char* what;
    } const cases[] = {
        {sheets, 2, true, "between two rows of its group"},
        {favourites, 1, false, "another group"},
        {sheets, 0, false, "the first place"},
        {sheets, -1, false, "onto a row"},
        {a, 1, false, "into itself"},
        {QModelIndex(), 1, false, "the top level"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model->canDropMimeData(payload.get(), Qt::MoveAction, c.row, 0, c.parent), c.accepted)
            << c.what;

    // Moving down lands before the row it was dropped on.
    ASSERT_TRUE(model->dropMimeData(payload.get(), Qt::MoveAction, 2, 0, sheets));
    EXPECT_EQ(folderNames(group("Sheets")), QStringList({"B", "A", "C"}));
    // The payload still names A after the first move, now at index 1; index 3 is past the end, so
    // A goes last: B, C, A.
    ASSERT_TRUE(model->dropMimeData(payload.get(), Qt::MoveAction, 3, 0, sheets));
    EXPECT_EQ(folderNames(group("Sheets")), QStringList({"B", "C", "A"}));

    // A payload that names no row of this process is refused.
    QMimeData foreign;
    // The payload type is right but its content matches no row the model knows, so the drop must
    // be refused.
    foreign.setData(PasteboardUtilities::mimeTypeForType(TDashboardOutlineModel::kDashboardItemType),
                    "other:1");
    EXPECT_FALSE(model->canDropMimeData(&foreign, Qt::MoveAction, 1, 0, sheets));
}

// Three attempts in turn: a cancelled question does nothing, a refused trash keeps the sheet and
// reports with a critical alert, and an accepted trash unregisters the sheet.
TEST_F(DashboardTest, DeletingASheetTrashesItFirst) {
    TSheet* home = makeSheet(QStringLiteral("Home.qxsheet"));
    const QString path = home->GetPath();
    start();
    auto* sheetCell = cell<TDashboardSheetCellViewController>(group("Sheets"), 0);

    alerts.setNextAnswer(NSAlertSecondButtonReturn); // Cancel
    sheetCell->deleteSheet();
    EXPECT_TRUE(workspace.requests.isEmpty());

    workspace.trashResult = false;
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    sheetCell->deleteSheet();
    EXPECT_TRUE(TSheetManager::SharedManager()->ContainsSheet(home));
    EXPECT_EQ(alerts.questions().back().alert.style, Alert::Style::Critical);

    workspace.trashResult = true;
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    sheetCell->deleteSheet();
    // at(0) is the question asked on the first attempt, the cancelled one; every attempt asks
    // before acting.
    EXPECT_EQ(alerts.questions().at(0).alert.messageText, QStringLiteral("Delete the sheet \"Home\"?"));
    EXPECT_EQ(workspace.requests.back(), (RecordingWorkspace::Request{"moveToTrash", {path}}));
    EXPECT_EQ(TSheetManager::SharedManager()->FindSheet(path), nullptr);
}

// The cell is held by QPointer so the test can see whether the rebuild during the question
// destroyed it.
TEST_F(DashboardTest, ASheetRowRebuiltWhileItsDeleteQuestionIsOpenStillDeletesTheSheet) {
    TSheet* home = makeSheet(QStringLiteral("Home.qxsheet"));
    const QString path = home->GetPath();
    start();
    QPointer<TDashboardSheetCellViewController> sheetCell =
        cell<TDashboardSheetCellViewController>(group("Sheets"), 0);
    // WHEN the rows are built again while "Delete the sheet?" is open (the folder changed meanwhile)
    alerts.whileAsking([this] { dashboard->reload(); });
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    sheetCell->deleteSheet();
    // THEN the answer still counts, for the sheet it was asked about
    EXPECT_TRUE(sheetCell.isNull()) << "the row was not rebuilt";
    EXPECT_EQ(workspace.requests.back(), (RecordingWorkspace::Request{"moveToTrash", {path}}));
    EXPECT_EQ(TSheetManager::SharedManager()->FindSheet(path), nullptr);
}

// The folder watch ignores this program's saves: a save neither rebuilds the rows nor empties the
// search field. Another program's change rebuilds them.
TEST_F(DashboardTest, OwnSavesLeaveTheRowsAndTheSearchAsTheyAre) {
    // GIVEN a saved sheet, the dashboard shown and a search typed
    TSheet* home = makeSheet(QStringLiteral("Home.qxsheet"));
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->Open(home);
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Saved")));
    manager->AddCard(card.get());
    manager->Save();
    start();
    // The watcher exists only because the sheet folder preference is set.
    SheetFolderWatcher* watcher = dashboard->directoryMonitor();
    ASSERT_NE(watcher, nullptr);
    QPointer<TDashboardFilterCellViewController> filter =
        cell<TDashboardFilterCellViewController>(group(QStringLiteral("Attachments")), 0);
    ASSERT_TRUE(filter);
    filter->view();
    filter->searchField()->setText(QStringLiteral("tax"));
    // The clear button comes with the first text.
    EXPECT_TRUE(filter->searchField()->isClearButtonEnabled());
    // A baseline count, since building the dashboard already logged reloads.
    const int reloads = capture.count(QStringLiteral("reload dashboard"));
    // Reports a change at path and runs it through: the watcher's latency passes, its rescan
    // finishes, queued work runs, and deferred deletes go through so a replaced filter cell would
    // leave the QPointer null.
    const auto settle = [&](const QString& path) {
        watcher->pathChanged(path);
        scheduler.scheduler.advance(SheetFolderWatcher::kLatency);
        watcher->waitForRescan();
        scheduler.scheduler.advance(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // WHEN the card is saved and the sheet list written
    card->SetTitle(QStringLiteral("Saved again"));
    manager->Save();
    ASSERT_FALSE(home->IsModified());
    // An empty SheetItems.plist is written into the folder, as saving the sheet list does, so the
    // change below touches both the sheet and the list.
    QFile list(QDir(folder).filePath(QStringLiteral("SheetItems.plist")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.close();
    settle(home->GetPath());
    // THEN nothing is rebuilt
    EXPECT_EQ(capture.count(QStringLiteral("reload dashboard")), reloads);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->searchField()->text(), QStringLiteral("tax"));

    // WHEN another program adds a sheet THEN the rows are rebuilt
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Other.qxsheet")));
    settle(folder);
    // Exactly one more reload for one outside change.
    EXPECT_EQ(capture.count(QStringLiteral("reload dashboard")), reloads + 1);
}

TEST_F(DashboardTest, DeletingTheActiveSheetWritesNothingIntoItsBundle) {
    TSheet* home = makeSheet(QStringLiteral("Home.qxsheet"));
    const QString path = home->GetPath();
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->Open(home);
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Saved")));
    manager->AddCard(card.get());
    manager->Save();
    // Each file's name followed by its bytes, so any write into the bundle changes the result.
    const auto contents = [&] {
        QStringList all;
        for (const QString& name : QDir(path).entryList(QDir::Files)) {
            QFile file(path + "/" + name);
            all << name + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
        }
        return all;
    };
    const QStringList before = contents();
    card->SetTitle(QStringLiteral("Changed, not saved"));
    // The sheet now holds an unsaved change that must never reach the bundle on disk.
    ASSERT_TRUE(home->IsModified());
    start();
    auto* sheetCell = cell<TDashboardSheetCellViewController>(group("Sheets"), 0);

    // The Trash refuses: the sheet is open again with its changes.
    workspace.trashResult = false;
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    sheetCell->deleteSheet();
    // A refused trash leaves the sheet active again with its unsaved change, and the files on disk
    // untouched.
    EXPECT_EQ(manager->GetActiveSheet(), home);
    EXPECT_TRUE(home->IsModified());
    EXPECT_EQ(contents(), before);

    // The Trash takes it: the sheet closes without being written back into the trashed bundle.
    workspace.trashResult = true;
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    sheetCell->deleteSheet();
    EXPECT_EQ(workspace.requests.back(), (RecordingWorkspace::Request{"moveToTrash", {path}}));
    // Once trashed, the active sheet is closed and the bundle's files are as they were before the
    // unsaved change.
    EXPECT_EQ(manager->GetActiveSheet(), nullptr);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(manager->FindSheet(path), nullptr);
}

TEST_F(DashboardTest, RenamingAFolderMovesItAndTheSheetsInside) {
    // The folder's name carries an extension, so the rename below shows that a plain title keeps
    // it.
    TSheet* plans = makeSheet(QStringLiteral("Work.box/Plans.qxsheet"));
    start();
    auto* folderCell = cell<TDashboardFolderCellViewController>(group("Sheets"), 0);
    ASSERT_NE(folderCell, nullptr);
    const QString old = folderCell->path();

    // Renaming to its current name counts as success and logs no move.
    EXPECT_TRUE(folderCell->titleChanged(QStringLiteral("Work.box"))); // its own name: nothing moves
    EXPECT_FALSE(capture.lines().join('\n').contains(QStringLiteral("move ")));
    // Empty, parent-climbing, hidden and slash-containing names are each refused and leave the
    // path unchanged.
    for (const char* unsafe : {"", "../Elsewhere", ".hidden", "a/b"}) {
        EXPECT_FALSE(folderCell->titleChanged(QString::fromLatin1(unsafe))) << unsafe;
        EXPECT_EQ(folderCell->path(), old) << unsafe;
    }

    // "Jobs" becomes Jobs.box on disk, and the sheet inside follows the folder to its new path.
    EXPECT_TRUE(folderCell->titleChanged(QStringLiteral("Jobs")));
    const QString renamed = QDir(folder).filePath(QStringLiteral("Jobs.box"));
    EXPECT_EQ(folderCell->path(), renamed);
    EXPECT_TRUE(QFileInfo(renamed).isDir());
    EXPECT_EQ(plans->GetPath(), renamed + QStringLiteral("/Plans.qxsheet"));
}

// The first add makes "Untitled" without asking anything; once the group rebuilds, a second add
// meets the existing name and raises exactly one alert.
TEST_F(DashboardTest, AddingAFolderTwiceTellsWhy) {
    start();
    auto* groupCell =
        qobject_cast<TDashboardGroupCellViewController*>(group("Sheets")->GetViewRepresentation());
    groupCell->addFolder();
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Untitled"))).isDir());
    EXPECT_TRUE(alerts.questions().empty());
    scheduler.scheduler.advance(0.1);
    EXPECT_EQ(folderNames(group("Sheets")), QStringList{"Untitled"});
    // The group cell is fetched again after the rebuild instead of reusing the earlier pointer.
    groupCell = qobject_cast<TDashboardGroupCellViewController*>(group("Sheets")->GetViewRepresentation());
    groupCell->addFolder();
    ASSERT_EQ(alerts.questions().size(), 1u);
}

// The cells are built on their own, without a dashboard; a file is shown in place and a link is
// opened, in call order.
TEST_F(DashboardTest, AttachmentsRevealFilesAndOpenLinks) {
    Ref<TFileAttachment> file =
        Ref<TFileAttachment>::adopt(TFileAttachment::Create(QStringLiteral("/tmp/a.pdf")));
    Ref<TURLAttachment> link =
        Ref<TURLAttachment>::adopt(TURLAttachment::Create(QUrl(QStringLiteral("https://x.org"))));
    TDashboardAttachmentCellViewController fileCell(file.get());
    TDashboardAttachmentCellViewController linkCell(link.get());
    fileCell.reveal();
    linkCell.reveal();
    EXPECT_EQ(workspace.requests, (QList<RecordingWorkspace::Request>{{"selectFile", {"/tmp/a.pdf"}},
                                                                      {"openURL", {"https://x.org"}}}));
}

// Checks after each kind of rebuild that every cell's widget sits inside the view's index widget
// for its row and that visible rows have the cell's height and the view's geometry.
TEST_F(DashboardTest, RebuildingTheSheetsRowsWhileShownKeepsEveryCellInItsRow) {
    makeSheet(QStringLiteral("Home.qxsheet"));
    makeSheet(QStringLiteral("Work/Plans.qxsheet"));
    start();
    // The caller owns the view browser() returns; here unique_ptr deletes it at the end of the
    // test.
    std::unique_ptr<TDashboardOutlineView> view(dashboard->browser());
    view->resize(300, 600);
    view->show();
    view->expandItem(group("Sheets"));
    view->expandItem(row(group("Sheets"), 1));

    const auto cellsInTheirRows = [&](const char* after) {
        // Widgets the view gave up go now, and the rows are laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        TDashboardOutlineModel* model = dashboard->model();
        // A std::function so the lambda can call itself for each child level.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                TDashboardCellViewController* cell = model->itemForIndex(index)->GetViewRepresentation();
                QPointer<QWidget> cellView = cell->view();
                QWidget* host = view->indexWidget(index);
                ASSERT_NE(host, nullptr) << after << " row " << r;
                EXPECT_EQ(cellView->parentWidget(), host) << after << " row " << r;
                // Screen readers (and journeys) find the row by what it says.
                EXPECT_FALSE(model->data(index, Qt::AccessibleTextRole).toString().isEmpty()) << after;
                // Top-level rows are always laid out; deeper rows only when their parent is
                // expanded.
                if (view->isExpanded(parent) || !parent.isValid()) {
                    EXPECT_TRUE(cellView->isVisible()) << after << " row " << r;
                    EXPECT_EQ(host->geometry(), view->visualRect(index)) << after << " row " << r;
                    EXPECT_EQ(host->height(), cell->rowHeight()) << after << " row " << r;
                }
                walk(index);
            }
        };
        walk({});
    };
    cellsInTheirRows("the first build");
    dashboard->reloadGroup(TDashboardViewController::kSheets);
    // A rebuild of the Sheets group needs the group expanded again before its rows are checked.
    view->expandItem(group("Sheets"));
    cellsInTheirRows("a rebuild of the sheets");
    dashboard->reloadBrowser();
    cellsInTheirRows("a reload of the outline");
    // Reloading the outline alone keeps the group's expanded state.
    EXPECT_TRUE(view->isItemExpanded(group("Sheets")));
    dashboard->reload();
    cellsInTheirRows("a rebuild of every group");
}

// The buttons shown under the pointer: the row the keys are on shows them too, Tab reaches them by name,
// and they stay while the keys are in them.
TEST_F(DashboardTest, TheKeysReachARowsBarOfButtons) {
    start();
    TDashboardOutlineView* view = dashboard->browser();
    view->resize(300, 600);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->setFocus(Qt::OtherFocusReason);
    TDashboardGroupRowItem* sheets = group("Sheets");
    auto* cell = qobject_cast<TDashboardGroupCellViewController*>(sheets->GetViewRepresentation());
    ASSERT_TRUE(cell && cell->itemBar());
    EXPECT_FALSE(cell->itemBar()->isVisible());
    view->setCurrentIndex(dashboard->model()->indexForItem(sheets));
    ASSERT_TRUE(cell->itemBar()->isVisible());
    QTest::keyClick(view, Qt::Key_Tab);
    auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_TRUE(button && cell->itemBar()->isAncestorOf(button));
    EXPECT_EQ(button->accessibleName(), button->toolTip());
    EXPECT_FALSE(button->accessibleName().isEmpty());
    // Focus inside the bar keeps it shown even after the pointer leaves.
    cell->mouseExited();
    EXPECT_TRUE(cell->itemBar()->isVisible());
    // The pointer over another row shows that row's bar; once the keys leave the first, it goes.
    auto* other = qobject_cast<TDashboardCellViewController*>(group("Favorites")->GetViewRepresentation());
    ASSERT_TRUE(other && other->itemBar());
    other->mouseEntered();
    EXPECT_TRUE(other->itemBar()->isVisible());
    // Focus back on the view takes the keys out of the first bar, so it hides while the hovered
    // row's bar stays.
    view->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(cell->itemBar()->isVisible());
    EXPECT_TRUE(other->itemBar()->isVisible());
    delete view;
}

// Collapsing the group through its button turns the button's text from "Hide" to "Show".
TEST_F(DashboardTest, TheGroupsShowHideButtonFollowsItsState) {
    start();
    TDashboardOutlineView* view = dashboard->browser();
    view->resize(300, 600);
    view->show();
    TDashboardGroupRowItem* sheets = group("Sheets");
    view->expandItem(sheets);
    auto* groupCell = qobject_cast<TDashboardGroupCellViewController*>(sheets->GetViewRepresentation());
    EXPECT_EQ(groupCell->toggleButton()->text(), QStringLiteral("Hide"));
    groupCell->toggleState();
    EXPECT_FALSE(view->isItemExpanded(sheets));
    EXPECT_EQ(groupCell->toggleButton()->text(), QStringLiteral("Show"));
    delete view;
}

// The groups' headers, in the placeholder grey, read on the browser at least 4.5:1 in every scheme.
// Qt gives that grey as black at half strength where the desktop's scheme names none.
TEST_F(DashboardTest, TheGroupHeadersReadInEveryScheme) {
    const QPalette desktop = QApplication::palette();
    // The guard puts back the desktop palette even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([desktop] { QApplication::setPalette(desktop); });
    QPalette light = desktop;
    light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkSchemePalette(light) : light);
        // A second start() replaces the first pass's dashboard and model tester, so each scheme
        // gets freshly built cells.
        start();
        TDashboardOutlineView* view = dashboard->browser();
        view->resize(300, 600);
        view->show();
        for (const QString& name : {TDashboardViewController::kFavorites, TDashboardViewController::kSheets,
                                    TDashboardViewController::kOverview}) {
            SCOPED_TRACE(
                qPrintable((dark ? QLatin1String("dark scheme, ") : QLatin1String("default, ")) + name));
            auto* header =
                qobject_cast<TDashboardGroupCellViewController*>(group(name)->GetViewRepresentation());
            ASSERT_TRUE(header);
            QLabel* label = header->textField();
            ASSERT_TRUE(label->isVisible() && !label->text().isEmpty());
            // The label is grabbed as rendered, and drawnContrast measures the contrast across its
            // whole image against the 4.5 floor.
            const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_GE(drawnContrast(image, image.rect()), 4.5);
        }
        delete view;
    }
}

} // namespace
