#include "foundation/Archiver.h"
#include "model/ModelFakes.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/PlistCodec.h"
#include "platform/Questions.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "utilities/StringPathUtilities.h"
#include "windows/sheetbrowser/SheetFolderWatcher.h"
#include "windows/sheetbrowser/SheetItemsFile.h"
#include "windows/sheetbrowser/SheetTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

class RecordingHost : public SheetTreeHost {
public:
    void nextSheet() override { calls << QStringLiteral("nextSheet"); }
    void setPreviewImage(TSheetManagerItem*, const QImage&) override { calls << QStringLiteral("preview"); }
    void notify(const QString& title, const QString& body) override { calls << title + ": " + body; }
    void directoryChanged() override { calls << QStringLiteral("directoryChanged"); }
    void reloadedInBackground() override { calls << QStringLiteral("reloaded"); }
    QStringList calls;
};

QStringList names(const TSheetManagerItem* parent) {
    QStringList result;
    for (qint64 i = 0; i < parent->ChildCount(); ++i) {
        auto* child = static_cast<TSheetManagerItem*>(parent->GetChild(i));
        result << (MemberOfClass(child, TSheetManagerSeperatorItem::StaticClass())
                       ? QStringLiteral("---")
                       : QFileInfo(child->GetPath()).fileName());
    }
    return result;
}

// Answers as scripted, first running m_during once inside the question's event loop.
class ActingPresenter : public ScriptedAlertPresenter {
public:
    int runModal(const Alert& alert, QObject* window) override {
        if (auto during = std::exchange(m_during, {})) during();
        return ScriptedAlertPresenter::runModal(alert, window);
    }
    std::function<void()> m_during;
};

class SheetTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        defaults.setBoolForKey(true, kPreferenceKeyShowGroupRowsInBrowser);
        Workspace::setShared(&workspace);
        manager()->SetDelegate(&app);
        folder = dir.filePath("Sheets");
        QDir().mkpath(folder);
        QDir().mkpath(dir.filePath("Trash"));
        workspace.trashFolder = dir.filePath("Trash");
        tree.setSheetFolderPath(folder);
    }
    void TearDown() override {
        manager()->Close();
        manager()->UnregisterAllSheets();
        clock.scheduler.advance(1); // retired windows go
        manager()->SetDelegate(nullptr);
        Workspace::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    static TSheetManager* manager() { return TSheetManager::SharedManager(); }
    // A sheet bundle made as another copy of the program would, then forgotten here.
    QString makeSheet(const QString& relative) {
        const QString path = folder + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        TSheet* sheet = manager()->RegisterSheet(path);
        manager()->UnregisterSheet(sheet);
        return path;
    }
    // The sheet made at relative, read by the tree and open, with card "Mine" saved.
    TSheet* openWithCard(const QString& relative, Ref<TCard>* card) {
        const QString path = makeSheet(relative);
        tree.reload();
        TSheet* sheet = tree.root()->FindItem(path, false)->GetSheet();
        manager()->Open(sheet);
        *card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Mine")));
        manager()->AddCard(card->get());
        manager()->Save();
        return sheet;
    }
    // A bundle whose info.plist is not a property list.
    void makeBroken(const QString& relative) {
        QDir().mkpath(folder + "/" + relative);
        QFile info(folder + "/" + relative + "/info.plist");
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("not a property list");
    }
    // Moves the folder's date on, as a change by another device does.
    void touch(const QString& path) {
        const QDateTime later = TSheet::FolderDate(path).addSecs(30);
        ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
            path, StringPathUtilities::kNSFileModificationDate, later));
    }
    ScopedManualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    RecordingWorkspace workspace;
    ScopedScriptedAlertPresenter alerts;
    RecordingAppController app;
    Diagnostics::Capture capture;
    RecordingHost host;
    QString folder;
    SheetTree tree{&host};
};

TEST_F(SheetTreeTest, ReconcilesStoredOrderWithTheFolder) {
    makeSheet("A.qxsheet");
    makeSheet("B.qxsheet");
    makeSheet("Sub/Inner/C.qxsheet");
    QDir().mkpath(folder + "/notasheet.QXSHEET");
    {
        // Stored: b (case differs), a separator, a bundle since removed, a stray path.
        Ref<TSheetManagerItem> root = Ref<TSheetManagerItem>::adopt(TSheetManagerItem::Create(nullptr));
        for (const char* name :
             std::initializer_list<const char*>{"b.qxsheet", nullptr, "Gone.qxsheet", "../../B.qxsheet"}) {
            TSheetManagerItem* item =
                name ? TSheetManagerItem::Create(nullptr)
                     : static_cast<TSheetManagerItem*>(TSheetManagerSeperatorItem::Create());
            if (name) item->SetPath(QString::fromLatin1(name));
            root->AddChild(item);
            item->Release();
        }
        ASSERT_TRUE(SheetItemsFile::write(folder, root.get()));
    }
    const QByteArray stored = [&] {
        QFile file(SheetItemsFile::path(folder));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(stored.contains("TSheetManagerSeperatorItem"));
    EXPECT_FALSE(stored.contains(dir.path().toUtf8()));

    tree.reload();
    TSheetManagerItem* root = tree.root();
    ASSERT_NE(root, nullptr);
    // The stray name stands for B in this folder and claims it before the case-insensitive b.
    EXPECT_EQ(names(root), (QStringList{"---", "B.qxsheet", "A.qxsheet", "Sub"}));
    auto* sub = static_cast<TSheetManagerItem*>(root->GetChild(3));
    EXPECT_TRUE(MemberOfClass(sub, TSheetManagerGroupItem::StaticClass()));
    ASSERT_EQ(names(sub), QStringList{"Inner"});
    EXPECT_EQ(names(static_cast<TSheetManagerItem*>(sub->GetChild(0))), QStringList{"C.qxsheet"});
    for (int i : {1, 2}) {
        auto* item = static_cast<TSheetManagerItem*>(root->GetChild(i));
        ASSERT_NE(item->GetSheet(), nullptr);
        EXPECT_EQ(item->GetPath(), folder + "/" + names(root)[i]);
        EXPECT_TRUE(tree.containsSheet(item->GetSheet()));
    }
    EXPECT_TRUE(tree.sheetItemsModifiedDate().isValid());

    // Read back from the file as a fresh browser would: the same tree.
    SheetTree again(&host);
    again.setSheetFolderPath(folder);
    again.reload();
    EXPECT_EQ(names(again.root()), names(root));

    // Without group rows every sheet lands at the top level.
    defaults.setBoolForKey(false, kPreferenceKeyShowGroupRowsInBrowser);
    tree.reload();
    EXPECT_EQ(names(tree.root()), (QStringList{"A.qxsheet", "B.qxsheet", "C.qxsheet"}));

    // A renamed folder: the old group goes, the new one comes last.
    defaults.setBoolForKey(true, kPreferenceKeyShowGroupRowsInBrowser);
    tree.reload();
    ASSERT_TRUE(QDir(folder).rename("Sub", "Renamed"));
    tree.reload();
    EXPECT_EQ(names(tree.root()).last(), "Renamed");
    EXPECT_FALSE(names(tree.root()).contains("Sub"));
    EXPECT_TRUE(capture.lines().contains("- " + folder + "/Sub was removed from "));
}

// Stored names that no sheet bundle or plain folder of their kind stands for leave the tree, so no
// item ever points at the sheet folder, its parent, a hidden entry or a plain file.
TEST_F(SheetTreeTest, StoredNamesOutsideTheFolderOrOfAnotherKindLeaveTheTree) {
    makeSheet("A.qxsheet");
    QDir().mkpath(folder + "/.hidden");
    QDir().mkpath(folder + "/Notes");
    QFile plain(folder + "/readme.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    {
        Ref<TSheetManagerItem> root = Ref<TSheetManagerItem>::adopt(TSheetManagerItem::Create(nullptr));
        const auto add = [&](const char* name, bool group) {
            TSheetManagerItem* item = group ? TSheetManagerGroupItem::Create(QString::fromLatin1(name))
                                            : TSheetManagerItem::Create(nullptr);
            item->SetPath(QString::fromLatin1(name));
            root->AddChild(item);
            item->Release();
        };
        add("..", true);
        add(".", true);
        add(".hidden", true);
        add("readme.txt", true);
        add("A.qxsheet", false);
        add("A.qxsheet", false);
        add("Notes", false);    // a sheet item named like a plain folder
        add("A.qxsheet", true); // a group item named like a sheet bundle
        ASSERT_TRUE(SheetItemsFile::write(folder, root.get()));
    }
    tree.reload();
    TSheetManagerItem* root = tree.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(names(root), (QStringList{"A.qxsheet", "Notes"}));
    ASSERT_NE(static_cast<TSheetManagerItem*>(root->GetChild(0))->GetSheet(), nullptr);
    EXPECT_TRUE(MemberOfClass(root->GetChild(1), TSheetManagerGroupItem::StaticClass()));
    for (TSheetManagerItem* item : SheetTree::descendants(root))
        EXPECT_TRUE(item->GetPath().startsWith(folder + "/") && !item->GetPath().contains("/."))
            << item->GetPath().toStdString();
}

// A link back up to the sheet folder is neither a group nor walked, with or without group rows.
TEST_F(SheetTreeTest, ALinkBackUpIsNotWalked) {
    makeSheet("A.qxsheet");
    makeSheet("Sub/B.qxsheet");
    ASSERT_TRUE(QFile::link("..", folder + "/Sub/up"));
    ASSERT_TRUE(QFile::link(folder, folder + "/Sub/top"));
    tree.reload();
    ASSERT_EQ(names(tree.root()), (QStringList{"A.qxsheet", "Sub"}));
    EXPECT_EQ(names(static_cast<TSheetManagerItem*>(tree.root()->GetChild(1))), QStringList{"B.qxsheet"});
    defaults.setBoolForKey(false, kPreferenceKeyShowGroupRowsInBrowser);
    tree.reload();
    EXPECT_EQ(names(tree.root()), (QStringList{"A.qxsheet", "B.qxsheet"}));
}

// A bundle reached through a link and by its own path is one registered sheet, reload after reload.
TEST_F(SheetTreeTest, ABundleReachedTwiceIsOneSheet) {
    makeSheet("Sub/A.qxsheet");
    ASSERT_TRUE(QFile::link(folder + "/Sub", folder + "/Linked"));
    ASSERT_TRUE(QFile::link(folder + "/Sub/A.qxsheet", folder + "/Alias.qxsheet"));
    for (int pass = 0; pass < 2; ++pass) {
        tree.reload();
        ASSERT_EQ(names(tree.root()), (QStringList{"Alias.qxsheet", "Linked", "Sub"})) << pass;
        const auto* linked = static_cast<TSheetManagerItem*>(tree.root()->GetChild(1));
        const auto* sub = static_cast<TSheetManagerItem*>(tree.root()->GetChild(2));
        ASSERT_EQ(linked->ChildCount(), 1);
        ASSERT_EQ(sub->ChildCount(), 1);
        TSheet* sheet = static_cast<TSheetManagerItem*>(sub->GetChild(0))->GetSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_EQ(static_cast<TSheetManagerItem*>(linked->GetChild(0))->GetSheet(), sheet);
        EXPECT_EQ(static_cast<TSheetManagerItem*>(tree.root()->GetChild(0))->GetSheet(), sheet);
        EXPECT_EQ(manager()->GetSheets()->Count(), 1);
    }
}

TEST_F(SheetTreeTest, AnUnreadableBundleIsReportedOnceAndLeftOut) {
    makeSheet("Good.qxsheet");
    makeBroken("Broken.qxsheet");
    tree.reload();
    tree.reload();
    EXPECT_EQ(names(tree.root()), QStringList{"Good.qxsheet"});
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText,
              "The sheet \"Broken.qxsheet\" could not be unarchived due to an error.");
}

// A damaged list is kept beside the new one and named to the person; the sheets are listed all the same.
TEST_F(SheetTreeTest, AnUnreadableListIsKeptAsideAndReported) {
    makeSheet("A.qxsheet");
    makeSheet("B.qxsheet");
    const QByteArray notATree = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    QList<QByteArray> damaged{"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>sys", "", notATree};
    const QString file = SheetItemsFile::path(folder);
    // Trees of sheet items holding a plain node, at the top and in a group.
    for (bool nested : {false, true}) {
        Ref<TSheetManagerItem> root = Ref<TSheetManagerItem>::adopt(TSheetManagerItem::Create());
        Ref<TSheetManagerGroupItem> group =
            Ref<TSheetManagerGroupItem>::adopt(TSheetManagerGroupItem::Create("G"));
        Ref<TTreeNode> plain = Ref<TTreeNode>::adopt(TTreeNode::Create());
        root->AddChild(group.get());
        (nested ? static_cast<TTreeNode*>(group.get()) : root.get())->AddChild(plain.get());
        ASSERT_TRUE(SheetItemsFile::write(folder, root.get()));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        damaged << written.readAll();
    }
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged[i]);
        out.close();
        SheetTree fresh(&host);
        fresh.setSheetFolderPath(folder);
        fresh.reload();

        EXPECT_EQ(names(fresh.root()), (QStringList{"A.qxsheet", "B.qxsheet"}));
        const QString kept =
            folder + (i == 0 ? QStringLiteral("/SheetItems (unreadable).plist")
                             : QStringLiteral("/SheetItems (unreadable %1).plist").arg(i + 1));
        QFile copy(kept);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << kept.toStdString();
        EXPECT_EQ(copy.readAll(), damaged[i]);
        ASSERT_EQ(alerts.questions().size(), size_t(i + 1));
        EXPECT_EQ(alerts.questions().back().alert.messageText,
                  QStringLiteral("The sheet list \"%1\" could not be read.").arg(file));
        EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(QFileInfo(kept).fileName()));
        // The new list is whole and read back without a question.
        Ref<TSheetManagerItem> stored = Ref<TSheetManagerItem>::adopt(SheetItemsFile::read(folder));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->ChildCount(), 2);
    }
}

// The question comes after the pass: a sheet reloaded while it is up (an autosave taking another
// device's version) is not found again, freed, by a later bundle of the same pass.
TEST_F(SheetTreeTest, ASheetReloadedDuringTheUnreadableQuestionIsNotReusedFreed) {
    ActingPresenter presenter;
    AlertPresenter::setShared(&presenter);
    const QString path = makeSheet("B.qxsheet");
    tree.reload();
    makeBroken("A broken.qxsheet");
    presenter.m_during = [&] {
        TSheetManagerItem* item = tree.root()->FindItem(path, false);
        item->SetSheet(manager()->Reload(item->GetSheet()));
    };
    tree.reload();
    AlertPresenter::setShared(&alerts);
    ASSERT_EQ(presenter.questions().size(), 1u);
    TSheet* sheet = tree.root()->FindItem(path, false)->GetSheet();
    ASSERT_TRUE(manager()->ContainsSheet(sheet));
    EXPECT_EQ(sheet->GetPath(), path);
    EXPECT_EQ(manager()->GetSheets()->Count(), 1);
}

TEST_F(SheetTreeTest, AFailedWriteOfTheListIsReported) {
    makeSheet("A.qxsheet");
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    tree.reload();
    AtomicFile::setBeforeRenameHook({});
    EXPECT_FALSE(QFileInfo::exists(SheetItemsFile::path(folder)));
    EXPECT_FALSE(tree.sheetItemsModifiedDate().isValid());
    EXPECT_TRUE(capture.lines().join('\n').contains("Warning: The sheet list could not be written"));
}

TEST_F(SheetTreeTest, AnExternalChangeToTheActiveSheetKeepsBothVersions) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    const QString file = sheet->GetCardPath(card->GetUUID());

    // Only the folder's date moved: no file this sheet read or wrote changed, so nothing is asked.
    clock.scheduler.advance(5);
    touch(path);
    tree.reload();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(TSheet::FolderDate(path), sheet->GetModifiedDate());

    // "No": this version is written over the other device's, which goes to the Trash first.
    clock.scheduler.advance(5);
    ASSERT_TRUE(retitleCardFile(file, "Theirs"));
    touch(path);
    card->SetTitle("Mine, changed");
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    tree.reload();
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Resolve Conflict");
    EXPECT_EQ(alerts.questions()[1].alert.messageText, "The other device's version was moved to the Trash.");
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(TSheet::FolderDate(path), sheet->GetModifiedDate());
    EXPECT_EQ(storedCardTitles(path), QStringList{"Mine, changed"});
    EXPECT_EQ(storedCardTitles(dir.filePath("Trash")), QStringList{"Theirs"});

    // "Yes": the card takes the other device's version in place; the unsaved edit goes to the Trash.
    clock.scheduler.advance(5);
    ASSERT_TRUE(retitleCardFile(file, "Theirs again"));
    touch(path);
    card->SetTitle("Edited here");
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(tree.root()->FindItem(path, false)->GetSheet(), sheet);
    EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetTitle(), "Theirs again");
    EXPECT_EQ(storedCardTitles(path), QStringList{"Theirs again"});
    QStringList trashed = storedCardTitles(dir.filePath("Trash"));
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList{"Edited here", "Theirs"}));
}

// A card another device added, seen by the folder watcher: shown with the sheet's cards at once,
// without a question, and its file stays.
TEST_F(SheetTreeTest, ACardAddedElsewhereIsShownWhenTheWatcherSeesIt) {
    const QString path = makeSheet("Plans.qxsheet");
    tree.reload();
    TSheet* sheet = tree.root()->FindItem(path, false)->GetSheet();
    manager()->Open(sheet);
    Ref<TCard> mine = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Mine")));
    manager()->AddCard(mine.get());
    manager()->Save();

    clock.scheduler.advance(5);
    Ref<TCard> added = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Added")));
    TArchiver* archiver = added->CopyArchive();
    ASSERT_EQ(archiver->Save(path + "/" + added->GetUUID() + ".qxcard"), 0);
    archiver->Release();
    touch(path);
    mine->SetTitle("Mine, changed");
    app.calls.clear();
    tree.reload();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    ASSERT_NE(sheet->FindCardWithUUID(added->GetUUID()), nullptr);
    EXPECT_NE(manager()->GetController(sheet->FindCardWithUUID(added->GetUUID())), nullptr);
    EXPECT_TRUE(app.calls.contains("makeControllerForCard"));
    QStringList stored = storedCardTitles(path);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Added", "Mine, changed"}));
    EXPECT_TRUE(sheet->GetCardIdentifiers().contains(added->GetUUID()));
}

// A sync program that sets the folder's date back to the other device's hides nothing: the open
// sheet's card files are compared at every rescan, and a card changed only elsewhere is taken.
TEST_F(SheetTreeTest, AChangeUnderTheOpenSheetIsSeenWhateverTheFolderDate) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QDateTime date = TSheet::FolderDate(sheet->GetPath());
    const QString file = sheet->GetCardPath(card->GetUUID());
    EXPECT_TRUE(SheetTree::isOwnSheetChange(folder, file));
    clock.scheduler.advance(5);
    ASSERT_TRUE(retitleCardFile(file, "Theirs"));
    ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
        sheet->GetPath(), StringPathUtilities::kNSFileModificationDate, date));
    EXPECT_FALSE(SheetTree::isOwnSheetChange(folder, file)); // the watcher reports it
    tree.reload();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetTitle(), "Theirs");
    EXPECT_EQ(manager()->GetController(card.get()), nullptr);
}

// A reload asked for while the conflict question is up (the folder watcher firing inside the
// question's event loop) waits for the running one: one question, no items freed under it.
TEST_F(SheetTreeTest, AReloadAskedForDuringAQuestionRunsAfterIt) {
    ActingPresenter presenter;
    AlertPresenter::setShared(&presenter);
    const QString path = makeSheet("Plans.qxsheet");
    makeSheet("Other.qxsheet");
    tree.reload();
    TSheet* sheet = tree.root()->FindItem(path, false)->GetSheet();
    manager()->Open(sheet);
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Mine")));
    manager()->AddCard(card.get());
    manager()->Save();
    clock.scheduler.advance(5);
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(card->GetUUID()), "Theirs"));
    touch(path);
    card->SetTitle("Mine, changed");
    presenter.setNextAnswer(NSAlertSecondButtonReturn);
    presenter.setNextAnswer(NSAlertSecondButtonReturn);
    presenter.m_during = [&] {
        // Another writer changed the list too: a reload now would drop the tree being walked.
        ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
            SheetItemsFile::path(folder), StringPathUtilities::kNSFileModificationDate,
            tree.sheetItemsModifiedDate().addSecs(30)));
        tree.reload();
    };
    tree.reload();
    AlertPresenter::setShared(&alerts);
    EXPECT_EQ(presenter.questions()[0].alert.messageText, "Resolve Conflict");
    EXPECT_EQ(
        std::count_if(presenter.questions().begin(), presenter.questions().end(),
                      [](const auto& question) { return question.alert.messageText == "Resolve Conflict"; }),
        1);
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(tree.root()->FindItem(path, false)->GetSheet(), sheet);
    EXPECT_EQ(names(tree.root()), (QStringList{"Other.qxsheet", "Plans.qxsheet"}));
}

// The open sheet's folder renamed elsewhere: the sheet follows it by the folder's identity, with its
// unsaved edit and its windows; a folder of another sheet on the same identity is not taken for it.
TEST_F(SheetTreeTest, TheOpenSheetFollowsItsFolderRenamedElsewhere) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    card->SetTitle("Unsaved");
    const QString renamed = folder + "/Renamed.qxsheet";
    ASSERT_TRUE(QDir().rename(path, renamed));
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), renamed);
    EXPECT_EQ(names(tree.root()), QStringList{"Renamed.qxsheet"});
    EXPECT_FALSE(host.calls.contains("nextSheet"));
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    manager()->Save();
    EXPECT_EQ(storedCardTitles(renamed), QStringList{"Unsaved"});

    // Renamed by a sync program: made anew under the new name, then the old folder deleted; the
    // sheet knows it by its uuid.
    const QString synced = folder + "/Synced.qxsheet";
    ASSERT_TRUE(QDir().mkdir(synced));
    for (const QString& name : QDir(renamed).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(renamed + "/" + name, synced + "/" + name));
    ASSERT_TRUE(QDir(renamed).removeRecursively());
    card->SetTitle("Unsaved again");
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), synced);
    EXPECT_EQ(names(tree.root()), QStringList{"Synced.qxsheet"});
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    manager()->Save();
    EXPECT_EQ(storedCardTitles(synced), QStringList{"Unsaved again"});

    // Renamed here while a sync program brings another device's edit to the old name: the folder it
    // makes there (no info.plist) is not this sheet, which follows its own folder.
    const QString here = folder + "/Here.qxsheet";
    ASSERT_TRUE(QDir().rename(synced, here));
    ASSERT_TRUE(QDir().mkdir(synced));
    const QString cardName = QFileInfo(sheet->GetCardPath(card->GetUUID())).fileName();
    ASSERT_TRUE(QFile::copy(here + "/" + cardName, synced + "/" + cardName));
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), here);
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    EXPECT_FALSE(host.calls.contains("nextSheet"));
    ASSERT_TRUE(QDir(synced).removeRecursively());
    tree.reload();
    EXPECT_EQ(sheet->GetPath(), here);
    EXPECT_EQ(names(tree.root()), QStringList{"Here.qxsheet"});

    // Renamed again, and its info.plist names another sheet: a folder that is not this sheet.
    const QString other = folder + "/Other.qxsheet";
    ASSERT_TRUE(QDir().rename(here, other));
    {
        QFile file(other + "/info.plist");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QVariantMap info = PlistCodec::decode(file.readAll()).toMap();
        file.close();
        info["uuid"] = "ANOTHER";
        QByteArray bytes;
        ASSERT_TRUE(PlistCodec::encode(info, &bytes));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    tree.reload();
    EXPECT_NE(tree.root()->FindItem(other, false)->GetSheet(), sheet);
}

// A sync program renames the open sheet's folder by deleting it and, a little later, making it under
// the new name: the sheet waits for it with its windows and edits, asks nothing, and follows it there.
// A folder that never comes back: the edits are kept for recovery, and the person told.
TEST_F(SheetTreeTest, TheOpenSheetWaitsForItsFolderAwayDuringASyncRename) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    QTemporaryDir copy;
    for (const QString& name : QDir(path).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(path + "/" + name, copy.filePath(name)));
    ASSERT_TRUE(QDir(path).removeRecursively());
    card->SetTitle("Typed while away");
    tree.reload();
    manager()->Save();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    EXPECT_EQ(names(tree.root()), QStringList{"Plans.qxsheet"});
    EXPECT_TRUE(card->IsModified());

    clock.scheduler.advance(20);
    const QString synced = folder + "/Synced.qxsheet";
    ASSERT_TRUE(QDir().mkdir(synced));
    for (const QString& name : QDir(copy.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(copy.filePath(name), synced + "/" + name));
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), synced);
    EXPECT_EQ(names(tree.root()), QStringList{"Synced.qxsheet"});
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    EXPECT_EQ(storedCardTitles(synced), QStringList{"Typed while away"});
    EXPECT_FALSE(card->IsModified());
    EXPECT_FALSE(host.calls.contains("nextSheet"));
    EXPECT_TRUE(alerts.questions().empty());

    // Gone for good: once the wait is over the sheet closes, its edit kept in Recovered/.
    ASSERT_TRUE(QDir(synced).removeRecursively());
    card->SetTitle("Typed before it went");
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    clock.scheduler.advance(TSheet::kFolderWaitSeconds + 1);
    tree.waitForBackgroundReload();
    EXPECT_EQ(manager()->GetActiveSheet(), nullptr);
    EXPECT_TRUE(host.calls.contains("nextSheet"));
    const QString recovered = dir.filePath("data/") + ApplicationInfo::name() + "/Recovered";
    const QStringList kept = QDir(recovered).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(storedCardTitles(recovered + "/" + kept[0]), QStringList{"Typed before it went"});
    // One notice: no report of the failed save before it.
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(kept[0]));
    EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(synced));
    EXPECT_TRUE(alerts.questions().back().alert.unprompted);
    qputenv("XDG_DATA_HOME", oldData);
}

static bool copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkdir(to)) return false;
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + "/" + name, to + "/" + name)) return false;
    return true;
}

// A sync program makes the renamed folder before it removes the old one: for a moment both are there,
// and the new one is read as a sheet of its own. Once the old one goes, the open sheet follows the new
// one with its windows and edits, and no second sheet is left.
TEST_F(SheetTreeTest, TheOpenSheetFollowsAFolderMadeBeforeItsOldOneWent) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    const QString synced = folder + "/Synced.qxsheet";
    ASSERT_TRUE(copyFolder(path, synced));
    tree.reload();
    card->SetTitle("Typed while both were there");
    ASSERT_TRUE(QDir(path).removeRecursively());
    tree.reload();

    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), synced);
    EXPECT_EQ(names(tree.root()), QStringList{"Synced.qxsheet"});
    EXPECT_EQ(tree.root()->FindItem(synced, false)->GetSheet(), sheet);
    EXPECT_EQ(manager()->GetSheets()->Count(), 1);
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    manager()->Save();
    EXPECT_EQ(storedCardTitles(synced), QStringList{"Typed while both were there"});
    EXPECT_TRUE(alerts.questions().empty());
}

// A sync program moves the open sheet's files into the renamed folder one by one, info.plist among
// them, then removes the old folder; info.plist may come last, with no change to the sheet folder's
// listing. The sheet holds its cards meanwhile, writes nothing into the old folder nor makes it
// again, and follows the new one with its windows and edits, asking nothing.
TEST_F(SheetTreeTest, TheOpenSheetFollowsAFolderASyncProgramMovesFileByFile) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    Ref<TCard> other = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Other")));
    manager()->AddCard(other.get());
    manager()->Save();
    const QString path = sheet->GetPath();
    const QString synced = folder + "/Synced.qxsheet";
    const QString inTransit = dir.filePath("info.plist");
    const auto move = [&](const QString& from, const QString& to) { ASSERT_TRUE(QFile::rename(from, to)); };
    const QString mine = QFileInfo(sheet->GetCardPath(card->GetUUID())).fileName();
    const QString others = QFileInfo(sheet->GetCardPath(other->GetUUID())).fileName();
    ASSERT_TRUE(QDir().mkdir(synced));
    tree.reload();
    card->SetTitle("Typed during the move");
    move(path + "/" + others, synced + "/" + others);
    tree.reload();
    EXPECT_EQ(sheet->FindCardWithUUID(other->GetUUID()), other.get());
    move(path + "/" + mine, synced + "/" + mine);
    tree.reload();
    move(path + "/info.plist", inTransit);
    tree.reload();
    manager()->Save();
    EXPECT_FALSE(QFileInfo::exists(path + "/info.plist"));
    EXPECT_TRUE(QDir(path).isEmpty());
    ASSERT_TRUE(QDir().rmdir(path));
    tree.reload();
    manager()->Save();
    EXPECT_FALSE(QFileInfo::exists(path));
    move(inTransit, synced + "/info.plist");
    clock.scheduler.advance(3);
    tree.waitForBackgroundReload();

    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), synced);
    EXPECT_EQ(names(tree.root()), QStringList{"Synced.qxsheet"});
    EXPECT_EQ(sheet->FindCardWithUUID(other->GetUUID()), other.get());
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    EXPECT_NE(manager()->GetController(other.get()), nullptr);
    QStringList titles = storedCardTitles(synced);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Other", "Typed during the move"}));
    EXPECT_FALSE(card->IsModified());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(host.calls.contains("nextSheet"));
    EXPECT_TRUE(alerts.questions().empty());
}

// The open sheet saved an edit just before another device renamed its folder: the sync program
// makes the new folder with the card's older version and keeps the edited file at the old place, with
// no info.plist. The sheet follows, writes its edit there again, and the old folder goes.
TEST_F(SheetTreeTest, AnEditSavedJustBeforeARenameElsewhereIsWrittenIntoTheNewFolder) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    const QString synced = folder + "/Synced.qxsheet";
    ASSERT_TRUE(copyFolder(path, synced));
    card->SetTitle("Saved just before the move");
    manager()->Save();
    ASSERT_TRUE(QFile::remove(path + "/info.plist"));
    tree.reload();

    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_EQ(sheet->GetPath(), synced);
    EXPECT_EQ(sheet->FindCardWithUUID(card->GetUUID()), card.get());
    EXPECT_NE(manager()->GetController(card.get()), nullptr);
    EXPECT_EQ(storedCardTitles(synced), QStringList{"Saved just before the move"});
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(alerts.questions().empty());
}

// A sheet folder without info.plist is a sync program still bringing it: nothing is said while it
// may come. One that stays so is told of; when it holds card files, without advice to remove it.
TEST_F(SheetTreeTest, ASheetFolderWithoutItsInfoPlistIsWaitedForAndNeverToldToBeRemoved) {
    const QString late = makeSheet("Late.qxsheet");
    const QString inTransit = dir.filePath("info.plist");
    ASSERT_TRUE(QFile::rename(late + "/info.plist", inTransit));
    QDir().mkpath(folder + "/Empty.qxsheet");
    const QString arriving = folder + "/Arriving.qxsheet";
    QDir().mkpath(arriving);
    {
        QFile cardFile(arriving + "/DE30DE30-0000-4000-8000-000000000001.qxcard");
        ASSERT_TRUE(cardFile.open(QIODevice::WriteOnly));
        cardFile.write("a card");
    }
    tree.reload();
    clock.scheduler.advance(30);
    ASSERT_TRUE(QFile::rename(inTransit, late + "/info.plist"));
    tree.reload();
    EXPECT_EQ(names(tree.root()), QStringList{"Late.qxsheet"});
    EXPECT_TRUE(alerts.questions().empty());

    clock.scheduler.advance(TSheet::kFolderWaitSeconds);
    tree.waitForBackgroundReload();
    QStringList messages;
    for (const auto& question : alerts.questions()) {
        messages << question.alert.messageText;
        if (question.alert.messageText.contains("Arriving")) {
            EXPECT_FALSE(question.alert.informativeText.contains("removed"));
        }
    }
    messages.sort();
    EXPECT_EQ(messages,
              (QStringList{
                  "The folder \"Arriving.qxsheet\" holds cards but no sheet information (info.plist).",
                  "The sheet \"Empty.qxsheet\" could not be unarchived due to an error.",
              }));
    EXPECT_EQ(QDir(arriving).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(names(tree.root()), QStringList{"Late.qxsheet"});
    // Met by a reload in the background: neither answered by a key nor in front of typing.
    for (const auto& question : alerts.questions()) EXPECT_TRUE(question.alert.unprompted);
}

// A copy of the folder keeps its uuid: one made long before the open folder went is another sheet.
TEST_F(SheetTreeTest, AnOldCopyOfTheOpenSheetsFolderIsNotFollowed) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    const QString copyPath = folder + "/Plans copy.qxsheet";
    ASSERT_TRUE(copyFolder(path, copyPath));
    tree.reload();
    clock.scheduler.advance(3600);
    tree.reload();
    card->SetTitle("Typed here");
    ASSERT_TRUE(QDir(path).removeRecursively());
    tree.reload();
    EXPECT_EQ(sheet->GetPath(), path);
    EXPECT_NE(tree.root()->FindItem(copyPath, false)->GetSheet(), sheet);
}

TEST_F(SheetTreeTest, AnInactiveSheetChangedElsewhereReloadsAndNotifiesWhenAsked) {
    const QString path = makeSheet("Plans.qxsheet");
    tree.reload();
    defaults.setBoolForKey(true, kPreferenceKeySheetChangeNotifications);
    touch(path);
    tree.reload();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(
        host.calls.contains("Sheet Modified: The sheet \"Plans\" has been updated to reflect changes."));
    TSheet* now = tree.root()->FindItem(path, false)->GetSheet();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(manager()->ContainsSheet(now));
}

TEST_F(SheetTreeTest, TheWatcherSeesOtherProcessesAndIgnoresOwnWrites) {
    makeSheet("A.qxsheet");
    tree.reload();
    SheetFolderWatcher* watcher = tree.directoryMonitor();
    ASSERT_NE(watcher, nullptr);
    EXPECT_TRUE(watcher->watchedFolders().contains(folder));

    // Our own save of the list and of a sheet: nothing to report.
    tree.saveState();
    watcher->pathChanged(folder);
    clock.scheduler.advance(SheetFolderWatcher::kLatency);
    watcher->waitForRescan();
    clock.scheduler.advance(0);
    EXPECT_FALSE(host.calls.contains("directoryChanged"));

    // A bundle copied in by another process, then the latency and one pass.
    const QString source = dir.filePath("Elsewhere/New.qxsheet");
    QDir().mkpath(QFileInfo(source).path());
    {
        TSheet* sheet = manager()->RegisterSheet(source);
        manager()->UnregisterSheet(sheet);
    }
    ASSERT_EQ(QProcess::execute("cp", {"-r", source, folder + "/New.qxsheet"}), 0);
    watcher->pathChanged(folder);
    clock.scheduler.advance(SheetFolderWatcher::kLatency - 0.5);
    EXPECT_FALSE(host.calls.contains("directoryChanged"));
    clock.scheduler.advance(0.5);
    // Read on a worker: nothing is reported before the read is compared.
    EXPECT_TRUE(watcher->isRescanning());
    clock.scheduler.advance(0);
    EXPECT_FALSE(host.calls.contains("directoryChanged"));
    watcher->waitForRescan();
    clock.scheduler.advance(0);
    EXPECT_EQ(host.calls.count("directoryChanged"), 1);
    EXPECT_TRUE(watcher->watchedFolders().contains(folder + "/New.qxsheet"));
    tree.reload();
    EXPECT_EQ(names(tree.root()), (QStringList{"A.qxsheet", "New.qxsheet"}));

    // A new sheet folder: the watcher follows it.
    const QString other = dir.filePath("Other");
    QDir().mkpath(other);
    tree.setSheetFolderPath(other);
    EXPECT_EQ(watcher->watchedFolders(), QStringList{other});
    EXPECT_EQ(tree.root(), nullptr);
}

TEST_F(SheetTreeTest, AReloadInTheBackgroundAppliesTheNewestReadOnly) {
    makeSheet("A.qxsheet");
    tree.reload();
    makeSheet("B.qxsheet");
    tree.reloadInBackground();
    EXPECT_TRUE(tree.isReloadingInBackground());
    // Nothing changes here before the read is applied.
    EXPECT_EQ(names(tree.root()), (QStringList{"A.qxsheet"}));
    // Asked again while reading: the first read is dropped and the folder read anew.
    makeSheet("C.qxsheet");
    tree.reloadInBackground();
    tree.waitForBackgroundReload();
    EXPECT_FALSE(tree.isReloadingInBackground());
    EXPECT_EQ(names(tree.root()), (QStringList{"A.qxsheet", "B.qxsheet", "C.qxsheet"}));
    EXPECT_EQ(host.calls.count("reloaded"), 1);

    // Through the event loop as in the program.
    makeSheet("D.qxsheet");
    tree.reloadInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isReloadingInBackground(); }, 5000));
    EXPECT_EQ(names(tree.root()).last(), "D.qxsheet");
    EXPECT_EQ(host.calls.count("reloaded"), 2);
}

TEST_F(SheetTreeTest, AReadInTheBackgroundOverTakenByAReloadOrANewFolderIsDropped) {
    makeSheet("A.qxsheet");
    tree.reload();
    const QString other = dir.filePath("Other");
    QDir().mkpath(other);
    for (const auto& overtake : std::vector<std::function<void()>>{[&] { tree.reload(); },
                                                                   [&] { tree.setSheetFolderPath(other); }}) {
        tree.reloadInBackground();
        overtake();
        const QStringList shown = tree.root() ? names(tree.root()) : QStringList{"none"};
        tree.waitForBackgroundReload();
        EXPECT_EQ(tree.root() ? names(tree.root()) : QStringList{"none"}, shown);
    }
    EXPECT_FALSE(host.calls.contains("reloaded"));
}

// A sheet made here after the read took its listing stays: the read is made again, not applied.
TEST_F(SheetTreeTest, ASheetMadeHereDuringAReadInTheBackgroundStays) {
    makeSheet("A.qxsheet");
    tree.reload();
    tree.reloadInBackground();
    // The listing is taken; its result waits for the event loop.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    const QString path = makeSheet("New.qxsheet");
    TSheet* sheet = manager()->RegisterSheet(path);
    TSheetManagerItem* item = TSheetManagerItem::Create(sheet);
    tree.root()->AddChild(item);
    item->Release();
    ASSERT_TRUE(tree.saveState());
    tree.waitForBackgroundReload();
    EXPECT_EQ(names(tree.root()), (QStringList{"A.qxsheet", "New.qxsheet"}));
    EXPECT_TRUE(manager()->ContainsSheet(sheet));
}

TEST_F(SheetTreeTest, ATreeGoneDuringARead) {
    for (int i = 0; i < 20; ++i) makeSheet(QStringLiteral("S%1.qxsheet").arg(i));
    {
        SheetTree gone(&host);
        gone.setSheetFolderPath(folder);
        gone.reloadInBackground();
        gone.directoryMonitor()->rescan();
    }
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.calls.contains("reloaded"));
}

// A bundle removed between the read and its application is gone, not unreadable.
TEST_F(SheetTreeTest, ABundleGoneSinceTheReadIsNoUnreadableSheet) {
    makeSheet("A.qxsheet");
    tree.reload();
    const QString late = makeSheet("Late.qxsheet");
    const SheetFolderScan scan = tree.scanJob()();
    ASSERT_TRUE(QDir(late).removeRecursively());
    tree.apply(scan);
    tree.reload();
    EXPECT_EQ(names(tree.root()), QStringList{"A.qxsheet"});
    EXPECT_TRUE(alerts.questions().empty());
}

TEST_F(SheetTreeTest, ARescanAskedForWhileReadingReadsAgain) {
    tree.reload();
    SheetFolderWatcher* watcher = tree.directoryMonitor();
    watcher->rescan();
    makeSheet("Late.qxsheet");
    watcher->rescan();
    watcher->waitForRescan();
    clock.scheduler.advance(0);
    EXPECT_EQ(host.calls.count("directoryChanged"), 1);
    EXPECT_TRUE(watcher->watchedFolders().contains(folder + "/Late.qxsheet"));
}

} // namespace

// The cards the sheet folder's info.plist lists.
static QVariantList listedCards(const QString& sheetFolder) {
    QFile file(sheetFolder + "/info.plist");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return PlistCodec::decode(file.readAll()).toMap().value("cards").toList();
}

// The open sheet's folder keeps its cards but not its info.plist past the wait (the sheet deleted on
// another device, a sync program stalled): the wait ends. The sheet closes as for a folder gone, its
// edit kept for recovery, nothing written into the folder, and the folder is no longer looked for.
TEST_F(SheetTreeTest, TheWaitForAFolderThatLostItsInfoPlistEnds) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    ASSERT_TRUE(QFile::remove(path + "/info.plist"));
    card->SetTitle("Typed while it waits");
    tree.reload();
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    for (int i = 0; i < 100; ++i) {
        clock.scheduler.advance(3);
        tree.waitForBackgroundReload();
    }
    EXPECT_FALSE(Scheduler::shared().isPending(&tree, QStringLiteral("awayRescan")));
    EXPECT_EQ(manager()->GetActiveSheet(), nullptr);
    EXPECT_TRUE(host.calls.contains("nextSheet"));
    EXPECT_FALSE(QFileInfo::exists(path + "/info.plist"));
    EXPECT_EQ(storedCardTitles(path), QStringList{"Mine"});
    const QString recovered = dir.filePath("data/") + ApplicationInfo::name() + "/Recovered";
    const QStringList kept = QDir(recovered).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(storedCardTitles(recovered + "/" + kept[0]), QStringList{"Typed while it waits"});
    ASSERT_FALSE(alerts.questions().empty());
    for (const auto& question : alerts.questions()) EXPECT_TRUE(question.alert.unprompted);
    qputenv("XDG_DATA_HOME", oldData);
}

// The open sheet's folder left empty past the wait: no sync program is moving it, and the sheet is
// written there anew, with its edit, and no longer looked for.
TEST_F(SheetTreeTest, AFolderLeftEmptyPastTheWaitIsWrittenAnew) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    for (const QString& name : QDir(path).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(path + "/" + name));
    card->SetTitle("Typed while it waits");
    tree.reload();
    for (int i = 0; i < 40; ++i) {
        clock.scheduler.advance(3);
        tree.waitForBackgroundReload();
    }
    EXPECT_FALSE(Scheduler::shared().isPending(&tree, QStringLiteral("awayRescan")));
    EXPECT_EQ(manager()->GetActiveSheet(), sheet);
    EXPECT_FALSE(sheet->IsAwayFromFolder());
    EXPECT_TRUE(QFileInfo::exists(path + "/info.plist"));
    EXPECT_EQ(listedCards(path), QVariantList{card->GetUUID()});
    EXPECT_EQ(storedCardTitles(path), QStringList{"Typed while it waits"});
}

// A quit while a sync program moves the open sheet's folder away (its info.plist gone already): the
// save writes nothing there, so the folder does not come back as a second sheet; the edit waits in
// the sheet for the program's end to keep it for recovery.
TEST_F(SheetTreeTest, AQuitDuringAMoveWritesNothingIntoTheFolderLeft) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString path = sheet->GetPath();
    ASSERT_TRUE(QFile::remove(path + "/info.plist"));
    tree.reload();
    card->SetTitle("Typed before the quit");
    Questions::requestQuit();
    manager()->Save();
    Questions::reset();
    EXPECT_FALSE(QFileInfo::exists(path + "/info.plist"));
    EXPECT_EQ(storedCardTitles(path), QStringList{"Mine"});
    EXPECT_TRUE(sheet->IsModified());
}

// Saving one card from its window while another card's file is away saves it; only a card whose
// own file is away (or whose holder's is, for a tab) waits.
TEST_F(SheetTreeTest, SavingACardWhileAnotherCardsFileIsAwaySavesIt) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    Ref<TCard> other = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Other")));
    Ref<TCard> tab = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Tab")));
    other->AddChild(tab.get());
    manager()->AddCard(other.get());
    manager()->Save();
    ASSERT_TRUE(QFile::rename(sheet->GetCardPath(other->GetUUID()), dir.filePath("away.qxcard")));
    card->SetTitle("Edited");
    EXPECT_TRUE(manager()->SaveCard(card.get()));
    EXPECT_FALSE(card->IsModified());
    EXPECT_FALSE(sheet->WaitsToSave(card.get()));
    EXPECT_EQ(storedCardTitles(sheet->GetPath()), QStringList{"Edited"});
    EXPECT_EQ(sheet->FindCardWithUUID(other->GetUUID()), other.get());
    tab->SetTitle("Tab edited");
    EXPECT_FALSE(manager()->SaveCard(other.get()));
    EXPECT_TRUE(sheet->WaitsToSave(other.get()));
    EXPECT_TRUE(sheet->WaitsToSave(tab.get()));
    EXPECT_TRUE(tab->IsModified());
}

// info.plist arrives in the renamed folder first and the sync program stalls past the wait, or the
// program ends meanwhile: the open sheet follows and keeps every card whose file is still in the
// folder it left, and its info.plist there goes on listing them. Once the files come, nothing was
// dropped.
TEST_F(SheetTreeTest, InfoPlistFirstIntoTheRenamedFolderThenAStallDropsNoCard) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "stall");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        tree.reload();
        Ref<TCard> card;
        TSheet* sheet = openWithCard("Plans.qxsheet", &card);
        Ref<TCard> other = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Other")));
        manager()->AddCard(other.get());
        manager()->Save();
        const QString path = sheet->GetPath();
        const QString synced = folder + "/Synced.qxsheet";
        ASSERT_TRUE(QDir().mkdir(synced));
        ASSERT_TRUE(QFile::rename(path + "/info.plist", synced + "/info.plist"));
        tree.reload();
        ASSERT_EQ(sheet->GetPath(), synced);
        if (quit) {
            Questions::requestQuit();
            manager()->Save();
            Questions::reset();
        } else {
            for (int i = 0; i < 50; ++i) {
                clock.scheduler.advance(3);
                tree.waitForBackgroundReload();
            }
            EXPECT_FALSE(Scheduler::shared().isPending(&tree, QStringLiteral("awayRescan")));
        }
        EXPECT_EQ(sheet->GetCards()->Count(), 2);
        EXPECT_EQ(sheet->GetCardIdentifiers().size(), 2);
        EXPECT_EQ(listedCards(synced).size(), 2);
        EXPECT_EQ(QDir(path).entryList(QDir::Files).size(), 2);
        for (const auto& question : alerts.questions()) EXPECT_TRUE(question.alert.unprompted);

        for (const QString& name : QDir(path).entryList(QDir::Files))
            ASSERT_TRUE(QFile::rename(path + "/" + name, synced + "/" + name));
        tree.reload();
        manager()->Save();
        EXPECT_EQ(sheet->FindCardWithUUID(card->GetUUID()), card.get());
        EXPECT_EQ(sheet->FindCardWithUUID(other->GetUUID()), other.get());
        EXPECT_EQ(listedCards(synced).size(), 2);
        manager()->Close();
        manager()->UnregisterAllSheets();
    }
}

// A card's older version comes back from another device (a version restored there) with no folder
// followed: it is taken, not written over with the version this device had last.
TEST_F(SheetTreeTest, AnOlderVersionRestoredElsewhereIsTaken) {
    Ref<TCard> card;
    TSheet* sheet = openWithCard("Plans.qxsheet", &card);
    const QString file = sheet->GetCardPath(card->GetUUID());
    card->SetTitle("First");
    manager()->Save();
    QFile first(file);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray restored = first.readAll();
    first.close();
    card->SetTitle("Second");
    manager()->Save();
    ASSERT_TRUE(AtomicFile::write(file, restored));
    touch(sheet->GetPath());
    tree.reload();
    manager()->Save();
    EXPECT_EQ(sheet->FindCardWithUUID(card->GetUUID())->GetTitle(), "First");
    EXPECT_EQ(storedCardTitles(sheet->GetPath()), QStringList{"First"});
}
