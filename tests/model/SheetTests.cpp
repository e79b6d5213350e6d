#include "ModelFakes.h"
#include "foundation/Archiver.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/ModelContracts.h"
#include "model/SheetConverter.h"
#include "model/SheetFolderRecord.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/PlistCodec.h"
#include "platform/Questions.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/text/RTFDCodec.h"
#include "utilities/StringPathUtilities.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList listedCards(const QString& sheetPath) {
    return PlistCodec::decode(readAll(sheetPath + "/info.plist")).toMap()["cards"].toStringList();
}

// Rewrites one key of a property-list file (removes it for an invalid value), as another program would.
void rewriteKey(const QString& path, const QString& key, const QVariant& value) {
    QVariantMap map = PlistCodec::decode(readAll(path)).toMap();
    if (value.isValid())
        map[key] = value;
    else
        map.remove(key);
    QByteArray bytes;
    ASSERT_TRUE(PlistCodec::encode(map, &bytes));
    writeAll(path, bytes);
}

QString storedKey(const QString& path, const QString& key) {
    return PlistCodec::decode(readAll(path)).toMap().value(key).toString();
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        Workspace::setShared(&workspace);
    }
    void TearDown() override {
        Workspace::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    QString sheetPath() const { return dir.filePath("Plans.qxsheet"); }
    // A saved sheet with two cards, read back from disk with its cards loaded.
    Ref<TSheet> savedSheet() {
        {
            Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
            for (const char* title : {"One", "Two"}) {
                Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QString::fromLatin1(title)));
                sheet->AddCard(card.get());
            }
            EXPECT_TRUE(sheet->Save());
        }
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        sheet->LoadCards();
        return sheet;
    }
    // An empty stand-in Trash the workspace moves files into.
    QString emptyTrash() {
        const QString trash = dir.filePath("Trash");
        QDir(trash).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(trash));
        workspace.trashFolder = trash;
        return trash;
    }
    // savedSheet() made anew, with an empty Trash.
    Ref<TSheet> freshSavedSheet() {
        QDir(sheetPath()).removeRecursively();
        emptyTrash();
        return savedSheet();
    }
    // A sync program's conflict over the card: this device's version goes to the copy, and the other
    // device's, titled "Theirs", takes its place.
    // The sheet's first card is the one; its uuid is returned.
    QString ownVersionToSyncCopy(TSheet* sheet) {
        const QString uuid = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID();
        const QString file = sheet->GetCardPath(uuid);
        EXPECT_TRUE(QFile::rename(file, syncCopy(uuid)));
        EXPECT_TRUE(QFile::copy(syncCopy(uuid), file));
        EXPECT_TRUE(retitleCardFile(file, "Theirs"));
        return uuid;
    }
    // What another device's program does to the sheet's folder: its own copy of the sheet, changed
    // and saved.
    void changeElsewhere(const std::function<void(TSheet*)>& change) {
        Ref<TSheet> elsewhere = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        elsewhere->LoadCards();
        change(elsewhere.get());
        EXPECT_TRUE(elsewhere->Save());
    }
    void addCardElsewhere(const QString& title) {
        changeElsewhere([&](TSheet* sheet) {
            Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(title));
            sheet->AddCard(card.get());
        });
    }
    // The name a sync program gives its conflict copy of the card's file.
    QString syncCopy(const QString& uuid) const {
        return sheetPath() + "/" + uuid + ".sync-conflict-20261212-065015-C7N4X3U.qxcard";
    }
    // The sheet open in the shared manager, with one card "One" saved.
    TSheet* openSavedSheet(RecordingAppController* app, Ref<TCard>* card) {
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->SetDelegate(app);
        TSheet* sheet = manager->RegisterSheet(sheetPath());
        manager->Open(sheet);
        *card = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("One")));
        manager->AddCard(card->get());
        manager->Save();
        return sheet;
    }
    ScopedManualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    RecordingWorkspace workspace;
    ScopedScriptedAlertPresenter alerts;
    Diagnostics::Capture capture;
};

TEST_F(SheetTest, SavesWriteOnlyWhatChanged) {
    Ref<TSheet> sheet = savedSheet();
    ASSERT_EQ(sheet->GetCards()->Count(), 2);
    EXPECT_TRUE(QFileInfo::exists(sheetPath() + "/info.plist"));
    EXPECT_FALSE(sheet->IsModified());
    const QString one =
        sheet->GetCardPath(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID());
    const QDateTime written = QFileInfo(one).lastModified();
    const QByteArray info = readAll(sheetPath() + "/info.plist");
    clock.scheduler.advance(5);
    EXPECT_TRUE(sheet->Save());
    EXPECT_EQ(QFileInfo(one).lastModified(), written);
    EXPECT_EQ(readAll(sheetPath() + "/info.plist"), info);

    // Deleted elsewhere, not changed here, still listed: held for the wait (a sync program may be
    // moving the folder), then the card leaves, unlisted.
    QFile::remove(one);
    EXPECT_FALSE(sheet->Save());
    EXPECT_EQ(sheet->GetCards()->Count(), 2);
    EXPECT_EQ(listedCards(sheetPath()).size(), 2);
    clock.scheduler.advance(TSheet::kFolderWaitSeconds + 1);
    EXPECT_TRUE(sheet->Save());
    EXPECT_FALSE(QFileInfo::exists(one));
    ASSERT_EQ(sheet->GetCards()->Count(), 1);
    EXPECT_EQ(listedCards(sheetPath()).size(), 1);

    static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->SetTitle("Changed");
    EXPECT_TRUE(sheet->IsModified());
    EXPECT_TRUE(sheet->Save());
    EXPECT_FALSE(sheet->IsModified());
    Ref<TSheet> again = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    again->LoadCards();
    EXPECT_EQ(static_cast<TCard*>(again->GetCards()->GetObjectValue(0))->GetTitle(), "Changed");
}

// Reading a sheet again keeps the versions seen in its folder as they are; a version new to it is added.
TEST_F(SheetTest, ReadingASheetAgainWritesTheVersionsSeenOnlyWhenOneIsNew) {
    Ref<TSheet> sheet = savedSheet();
    const QString versions = ApplicationInfo::dataFolder() + "/Versions Seen/" + sheet->GetUUID() + ".plist";
    const AtomicFile::FileStamp kept = AtomicFile::stampOf(versions);
    ASSERT_FALSE(kept.isNull());
    const auto readAgain = [&] {
        Ref<TSheet> again = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        again->LoadCards();
        return again;
    };
    readAgain();
    EXPECT_EQ(AtomicFile::stampOf(versions), kept);
    // A card written here (as at an exit) is a version of its own, kept as it is written; read at the
    // next start, it is no news.
    static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1))->SetTitle("Edited here");
    ASSERT_TRUE(sheet->Save());
    const AtomicFile::FileStamp written = AtomicFile::stampOf(versions);
    readAgain();
    EXPECT_EQ(AtomicFile::stampOf(versions), written);

    const QString one =
        sheet->GetCardPath(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID());
    ASSERT_TRUE(retitleCardFile(one, "Changed elsewhere"));
    readAgain();
    EXPECT_NE(AtomicFile::stampOf(versions), kept);
    // Both versions are known from then on.
    const QVariantMap seen = PlistCodec::decode(readAll(versions)).toMap();
    EXPECT_EQ(seen.value(QFileInfo(one).fileName()).toMap().value("seen").toList().size(), 2)
        << qPrintable(QString::fromUtf8(PlistCodec::toXml(seen)));
}

TEST_F(SheetTest, FailedWritesKeepTheFlags) {
    Ref<TSheet> sheet = savedSheet();
    auto* card = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    const QString path = sheet->GetCardPath(card->GetUUID());
    const QByteArray before = readAll(path);
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    card->SetTitle("Unsaved");
    EXPECT_FALSE(sheet->Save());
    AtomicFile::setBeforeRenameHook({});
    EXPECT_TRUE(card->IsModified());
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(sheet->Save());
    EXPECT_FALSE(card->IsModified());

    // A card whose file can't be made (a property list holds no NUL) is named, the folder is not blamed.
    card->SetTitle(QStringLiteral("Bad") + QChar(0));
    const QByteArray saved = readAll(path);
    EXPECT_FALSE(sheet->Save());
    EXPECT_TRUE(card->IsModified());
    EXPECT_EQ(readAll(path), saved);
    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(QStringLiteral("can't be archived")))
        << qPrintable(alerts.questions().back().alert.informativeText);
}

TEST_F(SheetTest, UnreadableMissingAndLateCardFilesSurviveASave) {
    QStringList uuids;
    {
        Ref<TSheet> sheet = savedSheet();
        for (TObject* card : *sheet->GetCards()) uuids << static_cast<TCard*>(card)->GetUUID();
    }
    const QString broken = sheetPath() + "/" + uuids[0] + ".qxcard";
    writeAll(broken, "garbage");
    QFile::remove(sheetPath() + "/" + uuids[1] + ".qxcard"); // a sync still under way
    const QString stray = sheetPath() + "/ABANDONED.qxcard";
    writeAll(stray, "old");

    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    EXPECT_EQ(sheet->GetCards()->Count(), 0);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Error Loading Sheet");
    const QString late = sheetPath() + "/LATE.qxcard";
    writeAll(late, "from another device");

    Ref<TCard> added = Ref<TCard>::adopt(TCard::Create(QStringLiteral("New")));
    sheet->AddCard(added.get());
    EXPECT_TRUE(sheet->Save());
    // The late file came from elsewhere: kept and listed without a question, though it can't be read.
    EXPECT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(listedCards(sheetPath()), (QStringList{uuids[0], uuids[1], added->GetUUID(), "LATE"}));
    EXPECT_EQ(readAll(broken), "garbage");
    EXPECT_TRUE(QFileInfo::exists(late));
    // Not listed yet, not removed here: it may be a card whose listing has not arrived.
    EXPECT_TRUE(QFileInfo::exists(stray));
    EXPECT_TRUE(workspace.requests.isEmpty());
}

TEST_F(SheetTest, MissingInfoPlistIsAnErrorNotAnException) {
    QDir().mkpath(dir.filePath("Empty.qxsheet"));
    EXPECT_EQ(TSheet::SheetFromPath(dir.filePath("Empty.qxsheet")), nullptr);
    EXPECT_EQ(TSheetManager::SharedManager()->RegisterSheet(dir.filePath("Empty.qxsheet")), nullptr);
}

TEST_F(SheetTest, ConflictsAskForTheCardAndYesTakesItInItsWindowOnce) {
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    TSheet* sheet = manager->RegisterSheet(sheetPath());
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Mine")));
    manager->Open(sheet);
    manager->AddCard(card.get());
    manager->Save();

    // Another device rewrites the card; "No" keeps this version.
    const QString file = sheet->GetCardPath(card->GetUUID());
    const auto rewrite = [&](const QString& title) {
        ASSERT_TRUE(retitleCardFile(file, title));
        clock.scheduler.advance(2);
    };
    rewrite("Theirs");
    card->SetTitle("Mine, changed");
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    manager->Save();
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Resolve Conflict");
    EXPECT_FALSE(card->IsModified());

    EXPECT_TRUE(alerts.questions()[0].alert.informativeText.contains("\"Mine, changed\""));

    // "Yes" takes the other version into the card's window at once; it is not asked about again.
    rewrite("Theirs again");
    card->SetTitle("Discarded");
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    app.calls.clear();
    manager->Save();
    EXPECT_EQ(alerts.questions().size(), 4u);
    EXPECT_EQ(manager->GetActiveSheet(), sheet);
    auto* taken = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    EXPECT_EQ(taken->GetTitle(), "Theirs again");
    EXPECT_EQ(app.calls, QStringList({"makeControllerForCard", "removeController"}));
    EXPECT_EQ(manager->GetController(card.get()), nullptr);
    EXPECT_NE(manager->GetController(taken), nullptr);
    manager->Save();
    EXPECT_EQ(alerts.questions().size(), 4u);
    manager->Close();
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

TEST_F(SheetTest, YesAfterATabCardChangedTakesTheOtherVersionOnce) {
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    TSheet* sheet = manager->RegisterSheet(sheetPath());
    Ref<TCard> top = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Top")));
    Ref<TCard> tab = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Tab")));
    top->AddChild(tab.get());
    manager->Open(sheet);
    manager->AddCard(top.get());
    manager->Save();
    const QString file = sheet->GetCardPath(top->GetUUID());

    // Another device rewrites the card; meanwhile only the tab card changes here.
    rewriteKey(file, "title", "Theirs");
    ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
        sheetPath(), StringPathUtilities::kNSFileModificationDate,
        TSheet::FolderDate(sheetPath()).addSecs(30)));
    tab->SetTitle("Mine");
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    manager->Save();
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[1].alert.messageText, "This device's version was moved to the Trash.");
    EXPECT_EQ(storedKey(file, "title"), "Theirs");
    ASSERT_NE(manager->GetActiveSheet(), nullptr);
    EXPECT_EQ(static_cast<TCard*>(manager->GetActiveSheet()->GetCards()->GetObjectValue(0))->GetTitle(),
              "Theirs");
    manager->Close();
    EXPECT_EQ(alerts.questions().size(), 2u);
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

// Another device (or program) changes the folder under the open sheet. Only a card changed on both
// sides is asked about; whichever path saves next and whatever the answer, both versions are left
// where a person finds them (the folder or the Trash), and the person is told.
TEST_F(SheetTest, OutsideChangesKeepBothVersionsOnEverySavePath) {
    enum class Path { Autosave, CardWindow, Close, Watcher };
    struct Case {
        const char* name;
        std::function<void(const QString& sheet, const QString& one, const QString& two)> elsewhere;
        bool editHere; // card One retitled "Mine"
        Path path;
        int answer; // noQuestion: nothing is asked
        QStringList onDisk;
        QStringList inTrash;
        QString told;                          // the message after the answer; empty: none
        QString mine = QStringLiteral("Mine"); // the title card One gets here
    };
    // 100 characters of three UTF-8 bytes each: cut short in the name kept aside.
    const QString longTitle = QString(100, QChar(0x65E5));
    const auto addCard = [](const QString& sheet, const QString&, const QString&) {
        Ref<TCard> added = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("Added")));
        TArchiver* archiver = added->CopyArchive();
        ASSERT_EQ(archiver->Save(sheet + "/" + added->GetUUID() + ".qxcard"), 0);
        archiver->Release();
        rewriteKey(sheet + "/info.plist", "cards", listedCards(sheet) << added->GetUUID());
    };
    const auto editOne = [](const QString&, const QString& one, const QString&) {
        ASSERT_TRUE(retitleCardFile(one, "Theirs"));
    };
    const auto removeTwo = [](const QString&, const QString&, const QString& two) {
        ASSERT_TRUE(QFile::remove(two));
    };
    // As the device that deletes it does: its file goes, and the list no longer names it.
    const auto removeOne = [](const QString& sheet, const QString& one, const QString&) {
        ASSERT_TRUE(QFile::remove(one));
        QStringList cards = listedCards(sheet);
        cards.removeAll(QFileInfo(one).completeBaseName());
        rewriteKey(sheet + "/info.plist", "cards", cards);
    };
    const int noQuestion = -2;
    const QString kept = "The other device's version was moved to the Trash.";
    const QString given = "This device's version was moved to the Trash.";
    const Case cases[] = {
        {"card window Save, edited elsewhere, No",
         editOne,
         true,
         Path::CardWindow,
         NSAlertFirstButtonReturn,
         {"Mine", "Two"},
         {"Theirs"},
         kept},
        {"card window Save, a card added elsewhere",
         addCard,
         true,
         Path::CardWindow,
         noQuestion,
         {"Added", "Mine", "Two"},
         {},
         {}},
        {"edited elsewhere only, seen by the folder watcher",
         editOne,
         false,
         Path::Watcher,
         noQuestion,
         {"Theirs", "Two"},
         {},
         {}},
        {"nothing edited, deleted elsewhere, Close",
         removeTwo,
         false,
         Path::Close,
         noQuestion,
         {"One"},
         {},
         {}},
        {"edited here, deleted elsewhere, autosave",
         removeOne,
         true,
         Path::Autosave,
         noQuestion,
         {"Mine", "Two"},
         {},
         "The card \"Mine\" was deleted on another device after it was changed here; it was kept."},
        {"changed in place, autosave, Yes",
         editOne,
         true,
         Path::Autosave,
         NSAlertSecondButtonReturn,
         {"Theirs", "Two"},
         {"Mine"},
         given},
        {"changed in place, a long title in a multi-byte script, autosave, Yes",
         editOne,
         true,
         Path::Autosave,
         NSAlertSecondButtonReturn,
         {"Theirs", "Two"},
         {longTitle},
         given,
         longTitle},
        {"quit with a card added and one edited elsewhere, No",
         [&](const QString& sheet, const QString& one, const QString& two) {
             addCard(sheet, one, two);
             editOne(sheet, one, two);
         },
         true,
         Path::Autosave,
         NSAlertFirstButtonReturn,
         {"Added", "Mine", "Two"},
         {"Theirs"},
         kept},
        {"the question closed unanswered",
         editOne,
         true,
         Path::Autosave,
         0,
         {"Theirs", "Two"},
         {"Mine"},
         given},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("Case %1.qxsheet").arg(++n));
        const QString trash = dir.filePath(QStringLiteral("Trash %1").arg(n));
        ASSERT_TRUE(QDir().mkpath(trash));
        workspace.trashFolder = trash;
        RecordingAppController app;
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->SetDelegate(&app);
        TSheet* sheet = manager->RegisterSheet(path);
        manager->Open(sheet);
        Ref<TCard> one = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("One")));
        Ref<TCard> two = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("Two")));
        manager->AddCard(one.get());
        manager->AddCard(two.get());
        manager->Save();
        const QDateTime folderDate = TSheet::FolderDate(path);
        clock.scheduler.advance(5);
        c.elsewhere(path, sheet->GetCardPath(one->GetUUID()), sheet->GetCardPath(two->GetUUID()));
        // However the folder's date moved, the files decide.
        ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
            path, StringPathUtilities::kNSFileModificationDate, folderDate));
        if (c.editHere) one->SetTitle(c.mine);
        const size_t before = alerts.questions().size();
        if (c.answer != noQuestion) alerts.setNextAnswer(c.answer);
        app.calls.clear();
        switch (c.path) {
        case Path::Autosave:
            manager->Save();
            break;
        case Path::CardWindow:
            manager->SaveCard(one.get());
            break;
        case Path::Close:
            manager->Close();
            break;
        case Path::Watcher:
            sheet->ResolveOutsideChanges();
            manager->ShowArrivedCards();
            break;
        }

        const size_t asked = c.answer == noQuestion ? 0 : 1;
        if (asked) {
            ASSERT_GT(alerts.questions().size(), before);
            EXPECT_EQ(alerts.questions()[before].alert.messageText, "Resolve Conflict");
        }
        EXPECT_EQ(alerts.questions().size(), before + asked + (c.told.isEmpty() ? 0 : 1));
        if (!c.told.isEmpty()) {
            EXPECT_EQ(alerts.questions().back().alert.messageText, c.told);
        }
        QStringList onDisk = storedCardTitles(path);
        QStringList inTrash = storedCardTitles(trash);
        onDisk.sort();
        inTrash.sort();
        EXPECT_EQ(onDisk, c.onDisk);
        EXPECT_EQ(inTrash, c.inTrash);
        EXPECT_GE(listedCards(path).size(), c.onDisk.size()); // a card deleted elsewhere may stay listed
        if (c.onDisk.contains("Added") || c.path == Path::Watcher) {
            EXPECT_TRUE(app.calls.contains("makeControllerForCard")); // shown with the sheet's cards
        }
        if (c.answer == NSAlertFirstButtonReturn || c.answer == NSAlertSecondButtonReturn) {
            // Named by whose version it is: the other device's after No, this device's after Yes.
            const QString label =
                c.answer == NSAlertFirstButtonReturn ? "(other version, " : "(this device's version, ";
            const QStringList names = QDir(trash).entryList(QDir::Files);
            EXPECT_FALSE(names.isEmpty());
            for (const QString& name : names) EXPECT_TRUE(name.contains(label)) << name.toStdString();
        }
        if (c.answer == 0) {
            // Labelled as this device's; the next saves (an edit, the save at quit) ask nothing again.
            const QStringList names = QDir(trash).entryList(QDir::Files);
            ASSERT_EQ(names.size(), 1);
            EXPECT_TRUE(names[0].startsWith("Mine (this device's version, ")) << names[0].toStdString();
            const size_t asked = alerts.questions().size();
            manager->Save();
            ASSERT_NE(manager->GetActiveSheet(), nullptr);
            auto* shown = static_cast<TCard*>(manager->GetActiveSheet()->GetCards()->GetObjectValue(0));
            EXPECT_EQ(shown->GetTitle(), "Theirs");
            shown->SetTitle("Mine again");
            manager->Save();
            EXPECT_EQ(alerts.questions().size(), asked);
            EXPECT_EQ(QDir(trash).entryList(QDir::Files), names);
            onDisk = storedCardTitles(path);
            onDisk.sort();
            EXPECT_EQ(onDisk, QStringList({"Mine again", "Two"}));
        }
        if (TSheet* active = manager->GetActiveSheet()) {
            EXPECT_FALSE(active->IsModified());
            active->SetAllModified(false);
        }
        manager->Close();
        manager->UnregisterAllSheets();
        manager->SetDelegate(nullptr);
        clock.scheduler.advance(1);
    }
}

// A sync tool goes on while the question is open: a card file it changes then is not overwritten
// after "No"; the person is asked again, and every version given up is kept.
// A card edited here whose file goes while info.plist still lists it (a sync program moving the
// folder, or a deletion whose list has not come yet) is held without a word; its file coming back
// is saved over as usual (a card taken from elsewhere by that save shows in its window), and a later
// absence waits as long. Gone for good, it is written back with the notice once the wait is over.
TEST_F(SheetTest, AnEditedCardWhoseFileIsAwayButListedIsHeldWithoutANotice) {
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "comes back" : "gone for good");
        QDir(sheetPath()).removeRecursively();
        RecordingAppController app;
        TSheetManager* manager = TSheetManager::SharedManager();
        Ref<TCard> one;
        TSheet* sheet = openSavedSheet(&app, &one);
        Ref<TCard> two = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("Two")));
        manager->AddCard(two.get());
        manager->Save();
        const QString file = sheet->GetCardPath(one->GetUUID());
        const QByteArray saved = readAll(file);
        ASSERT_TRUE(QFile::remove(file));
        one->SetTitle("Mine");
        const size_t before = alerts.questions().size();
        manager->Save();
        sheet->ResolveOutsideChanges();

        EXPECT_EQ(alerts.questions().size(), before);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(sheet->FindCardWithUUID(one->GetUUID()), one.get());
        EXPECT_TRUE(one->IsModified());
        if (comesBack) {
            writeAll(file, saved);
            // The wait's own save, with no notice: a card changed elsewhere meanwhile shows in its window.
            ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(two->GetUUID()), "Theirs"));
            clock.scheduler.advance(TSheet::kFolderWaitSeconds + 1);
            EXPECT_EQ(alerts.questions().size(), before);
            EXPECT_EQ(storedKey(file, "title"), "Mine");
            TCard* taken = sheet->FindCardWithUUID(two->GetUUID());
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ(taken->GetTitle(), "Theirs");
            EXPECT_NE(manager->GetController(taken), nullptr);
            clock.scheduler.advance(3600);
            ASSERT_TRUE(QFile::remove(file));
            one->SetTitle("Mine, later");
            manager->Save();
            EXPECT_EQ(alerts.questions().size(), before);
            EXPECT_FALSE(QFileInfo::exists(file));
            writeAll(file, saved);
            manager->Save();
            EXPECT_EQ(storedKey(file, "title"), "Mine, later");
        } else {
            clock.scheduler.advance(TSheet::kFolderWaitSeconds + 1);
            ASSERT_EQ(alerts.questions().size(), before + 1);
            EXPECT_EQ(
                alerts.questions().back().alert.messageText,
                "The card \"Mine\" was deleted on another device after it was changed here; it was kept.");
            EXPECT_EQ(storedKey(file, "title"), "Mine");
        }
        EXPECT_FALSE(one->IsModified());
        manager->Close();
        manager->UnregisterAllSheets();
        manager->SetDelegate(nullptr);
        clock.scheduler.advance(1);
    }
}

// A card held for its file away, then deleted here: nothing waits for it any more.
TEST_F(SheetTest, ACardDeletedHereWhileItsFileIsAwayIsWaitedForNoMore) {
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    Ref<TCard> one;
    TSheet* sheet = openSavedSheet(&app, &one);
    ASSERT_TRUE(QFile::remove(sheet->GetCardPath(one->GetUUID())));
    one->SetTitle("Mine");
    manager->Save();
    ASSERT_TRUE(sheet->HasCardsAway());
    sheet->RemoveCard(one.get(), true);
    manager->Save();
    EXPECT_FALSE(sheet->HasCardsAway());
    manager->Close();
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

// Closing the sheet, as quitting, does not wait for a card whose file is away: the edit is written back.
TEST_F(SheetTest, ClosingWritesBackAnEditedCardWhoseFileIsAway) {
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    Ref<TCard> one;
    TSheet* sheet = openSavedSheet(&app, &one);
    const QString file = sheet->GetCardPath(one->GetUUID());
    ASSERT_TRUE(QFile::remove(file));
    one->SetTitle("Mine");
    manager->Close();

    EXPECT_EQ(storedKey(file, "title"), "Mine");
    for (const auto& question : alerts.questions())
        EXPECT_FALSE(question.alert.messageText.contains("could not be saved"))
            << question.alert.messageText.toStdString();
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

TEST_F(SheetTest, ACardFileChangedWhileAskingIsNotOverwritten) {
    const QString trash = emptyTrash();
    Ref<TSheet> sheet = savedSheet();
    auto* one = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    auto* two = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1));
    clock.scheduler.advance(2);
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(one->GetUUID()), "Theirs"));
    one->SetTitle("Mine");
    two->SetTitle("Mine too");
    alerts.whileAsking(
        [&] { ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(two->GetUUID()), "Theirs too")); });
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // No: keep this version
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // told
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // No again
    EXPECT_TRUE(sheet->Save());

    QStringList questions;
    for (const auto& question : alerts.questions()) questions.append(question.alert.messageText);
    EXPECT_EQ(questions.count("Resolve Conflict"), 2);
    QStringList onDisk = storedCardTitles(sheetPath());
    QStringList inTrash = storedCardTitles(trash);
    onDisk.sort();
    inTrash.sort();
    EXPECT_EQ(onDisk, QStringList({"Mine", "Mine too"}));
    EXPECT_EQ(inTrash, QStringList({"Theirs", "Theirs too"}));
}

// A sync tool replaces the file after the pass compared it, while this version is being written.
TEST_F(SheetTest, ACardFileReplacedWhileItIsWrittenIsNotOverwritten) {
    const QString trash = emptyTrash();
    Ref<TSheet> sheet = savedSheet();
    auto* one = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    clock.scheduler.advance(2);
    one->SetTitle("Mine");
    bool replaced = false;
    AtomicFile::setBeforeRenameHook([&](const QString&) {
        if (!replaced) replaced = retitleCardFile(sheet->GetCardPath(one->GetUUID()), "Theirs");
        return true;
    });
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // No: keep this version
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // told
    const bool saved = sheet->Save();
    AtomicFile::setBeforeRenameHook(nullptr);

    ASSERT_TRUE(replaced);
    EXPECT_TRUE(saved);
    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Resolve Conflict");
    QStringList onDisk = storedCardTitles(sheetPath());
    onDisk.sort();
    EXPECT_EQ(onDisk, QStringList({"Mine", "Two"}));
    EXPECT_EQ(storedCardTitles(trash), QStringList({"Theirs"}));
}

// A card deleted here whose file another device edited since it was read: that version is kept in the
// Trash and the person told; a file nobody else touched is only deleted.
// A minimised card taken from elsewhere: the dock's tabs are made again from the sheet, so none names
// the card let go.
TEST_F(SheetTest, TheDockIsMadeAgainWhenAMinimisedCardIsTakenFromElsewhere) {
    struct RecordingDock : TDockWindowController {
        QList<TSheet*> sheets;
        void setSheet(TSheet* sheet) override { sheets.append(sheet); }
    } dock;
    ModelContracts::setDockWindow(&dock);
    const auto unset = qScopeGuard([] { ModelContracts::setDockWindow(nullptr); });
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    TSheet* sheet = manager->RegisterSheet(dir.filePath(QStringLiteral("Docked.qxsheet")));
    manager->Open(sheet);
    Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("Mine")));
    manager->AddCard(card.get());
    card->SetMiniaturized(true);
    manager->Save();
    clock.scheduler.advance(5);
    const QString file = sheet->GetCardPath(card->GetUUID());
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray elsewhere = bytes.readAll().replace("Mine", "Theirs");
    bytes.close();
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bytes.write(elsewhere);
    bytes.close();

    dock.sheets.clear();
    sheet->ResolveOutsideChanges();
    manager->ShowArrivedCards();

    EXPECT_EQ(dock.sheets, QList<TSheet*>{sheet});
    auto* shown = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    EXPECT_EQ(shown->GetTitle(), QStringLiteral("Theirs"));
    EXPECT_TRUE(shown->IsMiniaturized());
    manager->Close();
    clock.scheduler.advance(1);
    manager->SetDelegate(nullptr);
    manager->UnregisterAllSheets();
}

// Another version this build cannot read (a newer program's card, a file caught mid-write) is never
// taken for this sheet's own: an edit here asks, and the version given up is kept.
TEST_F(SheetTest, AnOtherVersionThatCantBeReadIsNeverWrittenOver) {
    const QString trash = dir.filePath(QStringLiteral("Trash"));
    ASSERT_TRUE(QDir().mkpath(trash));
    workspace.trashFolder = trash;
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    TSheet* sheet = manager->RegisterSheet(dir.filePath(QStringLiteral("Unreadable.qxsheet")));
    manager->Open(sheet);
    Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QStringLiteral("Mine")));
    manager->AddCard(card.get());
    manager->Save();
    clock.scheduler.advance(5);
    const QByteArray unreadable("<?xml version=\"1.0\"?><plist><dict><key>$top</key>");
    {
        QFile file(sheet->GetCardPath(card->GetUUID()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(unreadable);
    }

    sheet->ResolveOutsideChanges();
    manager->ShowArrivedCards();
    auto* shown = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    shown->SetTitle(QStringLiteral("Mine, changed"));
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // keep this version
    manager->Save();

    QByteArrayList kept;
    for (const QFileInfo& file : QDir(trash).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        if (in.open(QIODevice::ReadOnly)) kept.append(in.readAll());
    }
    QFile onDisk(sheet->GetCardPath(card->GetUUID()));
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_TRUE(onDisk.readAll() == unreadable || kept.contains(unreadable));
    manager->Close();
    clock.scheduler.advance(1);
    manager->SetDelegate(nullptr);
    manager->UnregisterAllSheets();
}

TEST_F(SheetTest, DeletingACardPutsItsFileInTheTrashAndKeepsTheOtherVersionOfOneEditedElsewhere) {
    struct Case {
        const char* name;
        std::function<void(const QString& file)> elsewhere;
        QStringList inTrash;
        bool told;
    };
    const Case cases[] = {
        {"untouched", [](const QString&) {}, {"One"}, false},
        {"edited elsewhere",
         [](const QString& file) { ASSERT_TRUE(retitleCardFile(file, "Theirs")); },
         {"Theirs"},
         true},
        {"deleted elsewhere", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(sheetPath()).removeRecursively();
        const QString trash = emptyTrash();
        Ref<TSheet> sheet = savedSheet();
        auto* one = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
        const QString file = sheet->GetCardPath(one->GetUUID());
        c.elsewhere(file);
        const size_t asked = alerts.questions().size();
        sheet->RemoveCard(one, true);

        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(storedCardTitles(trash), c.inTrash);
        EXPECT_EQ(alerts.questions().size() - asked, c.told ? 1u : 0u);
        if (c.told) {
            const QStringList names = QDir(trash).entryList(QDir::Files);
            ASSERT_EQ(names.size(), 1);
            EXPECT_TRUE(names[0].startsWith("One (other version, ")) << names[0].toStdString();
            EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(names[0]));
        }
        EXPECT_TRUE(sheet->Save());
        EXPECT_EQ(storedCardTitles(sheetPath()), QStringList{"Two"});
        EXPECT_EQ(storedCardTitles(trash), c.inTrash);
    }
}

// A question's event loop may run the folder watcher or a quit, which close, reload or forget the sheet:
// the sheet and the card being saved stay alive, and the close or reload waits until the save ends.
TEST_F(SheetTest, ACloseOrReloadAskedForDuringASaveWaitsForIt) {
    struct Case {
        const char* name;
        bool cardWindow; // the card window's Save, else the whole sheet's
        bool reload;     // else a close
    };
    const Case cases[] = {{"reload during a save", false, true}, {"close during a card's save", true, false}};
    emptyTrash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(sheetPath()).removeRecursively();
        RecordingAppController app;
        TSheetManager* manager = TSheetManager::SharedManager();
        Ref<TCard> kept;
        TSheet* sheet = openSavedSheet(&app, &kept);
        TCard* card = kept.get();
        const QString file = sheet->GetCardPath(card->GetUUID());
        kept = {};
        clock.scheduler.advance(2);
        ASSERT_TRUE(retitleCardFile(file, "Theirs"));
        card->SetTitle("Mine");
        alerts.whileAsking([&] {
            if (c.reload) {
                EXPECT_EQ(manager->Reload(sheet), sheet);
            } else {
                manager->Close();
                manager->UnregisterSheet(sheet);
            }
        });
        alerts.setNextAnswer(NSAlertFirstButtonReturn); // No: keep this version
        const size_t before = alerts.questions().size();
        if (c.cardWindow)
            manager->SaveCard(card);
        else
            manager->Save();

        EXPECT_EQ(alerts.questions().size(), before + 2); // asked, then told: nothing kept for recovery
        EXPECT_EQ(storedCardTitles(sheetPath()), QStringList{"Mine"});
        TSheet* active = manager->GetActiveSheet();
        if (c.reload) {
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(static_cast<TCard*>(active->GetCards()->GetObjectValue(0))->GetTitle(), "Mine");
        } else {
            EXPECT_EQ(active, nullptr);
        }
        manager->Close();
        manager->UnregisterAllSheets();
        manager->SetDelegate(nullptr);
        clock.scheduler.advance(1);
    }
}

// While the version given up is put aside and the person is told, the card's file stays in the folder
// (a sync program seeing it gone would delete the card on the other device).
TEST_F(SheetTest, TheCardFileStaysInTheFolderWhileTheOtherVersionIsPutAside) {
    struct WatchedWorkspace : RecordingWorkspace {
        bool moveToTrash(const QString& path, QString* trashedPath) override {
            if (beforeTrash) beforeTrash();
            return RecordingWorkspace::moveToTrash(path, trashedPath);
        }
        std::function<void()> beforeTrash;
    } watched;
    watched.trashFolder = dir.filePath("Trash");
    ASSERT_TRUE(QDir().mkpath(watched.trashFolder));
    Workspace::setShared(&watched);
    Ref<TSheet> sheet = savedSheet();
    auto* one = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    const QString file = sheet->GetCardPath(one->GetUUID());
    clock.scheduler.advance(2);
    ASSERT_TRUE(retitleCardFile(file, "Theirs"));
    one->SetTitle("Mine");
    QStringList seen;
    const auto look = [&] { seen.append(QFileInfo::exists(file) ? storedKey(file, "title") : "(none)"); };
    watched.beforeTrash = look;
    alerts.whileAsking([] {}); // the question
    alerts.whileAsking(look);  // the message naming the version put aside
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    EXPECT_TRUE(sheet->Save());
    Workspace::setShared(&workspace);

    EXPECT_EQ(seen, QStringList({"Theirs", "Theirs"}));
    EXPECT_EQ(storedKey(file, "title"), "Mine");
    EXPECT_EQ(storedCardTitles(watched.trashFolder), QStringList{"Theirs"});
}

// Sync programs keep the version they could not merge as a conflict copy next to the file: it is the
// other version of its card, asked about as a conflict, never a card of its own, and leaves the folder
// only once its content is kept.
TEST_F(SheetTest, SyncConflictCopiesAreTheOtherVersionOfTheirCard) {
    const std::pair<const char*, const char*> names[] = {
        {"C1.sync-conflict-20261212-065015-C7N4X3U.qxcard", "C1"},
        {"C1 (conflicted copy 2026-12-12 065015).qxcard", "C1"},
        {"C1 (Ann's conflicted copy 2026-12-12).qxcard", "C1"},
        {"C1.qxcard", ""},
        {"C1 (copy).qxcard", ""},
        {"C1.sync-conflict-2026.qxcard", ""},
        {"C1.sync-conflict-20261212-065015-C7N4X3U.plist", ""},
    };
    for (const auto& [name, card] : names) EXPECT_EQ(TSheet::ConflictCopyOf(name), card) << name;

    struct Case {
        const char* name;
        int answer;
        QStringList onDisk;
        QStringList inTrash;
        bool goneWhileAsked = false; // the other device took the copy, and the sync program removed it here
    };
    const Case cases[] = {
        {"No keeps this version", NSAlertFirstButtonReturn, {"One", "Two"}, {"Theirs"}},
        {"Yes takes the copy", NSAlertSecondButtonReturn, {"Theirs", "Two"}, {"One"}},
        {"No after the copy went", NSAlertFirstButtonReturn, {"One", "Two"}, {"Theirs"}, true},
        {"Yes after the copy went", NSAlertSecondButtonReturn, {"Theirs", "Two"}, {"One"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TSheet> sheet = freshSavedSheet();
        const QString trash = dir.filePath("Trash");
        const QString uuid = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID();
        const QString copy = syncCopy(uuid);
        ASSERT_TRUE(QFile::copy(sheet->GetCardPath(uuid), copy));
        ASSERT_TRUE(retitleCardFile(copy, "Theirs"));
        const QStringList listed = listedCards(sheetPath());
        const size_t before = alerts.questions().size();
        if (c.goneWhileAsked) alerts.whileAsking([&] { ASSERT_TRUE(QFile::remove(copy)); });
        alerts.setNextAnswer(c.answer);
        sheet->ResolveOutsideChanges();

        ASSERT_EQ(alerts.questions().size(), before + 2);
        EXPECT_EQ(alerts.questions()[before].alert.messageText, "Resolve Conflict");
        EXPECT_EQ(sheet->GetCards()->Count(), 2);
        EXPECT_EQ(listedCards(sheetPath()), listed);
        EXPECT_FALSE(QFileInfo::exists(copy));
        QStringList onDisk = storedCardTitles(sheetPath());
        onDisk.sort();
        EXPECT_EQ(onDisk, c.onDisk);
        EXPECT_EQ(storedCardTitles(trash), c.inTrash);
        EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetTitle(), c.onDisk[0]);
        sheet->ResolveOutsideChanges();
        EXPECT_TRUE(sheet->Save());
        EXPECT_EQ(alerts.questions().size(), before + 2);
    }
}

// A sync program renamed this device's version to its conflict copy and put the other device's in the
// card's file (taken at once, as a change made only elsewhere): the copy is this device's own, asked
// about as a conflict, and whatever the answer the version given up is in the Trash under its owner.
TEST_F(SheetTest, ASyncCopyOfThisDevicesOwnVersionIsKeptAsItsOwn) {
    struct Case {
        const char* name;
        int answer;
        const char* kept;
        const char* inTrash;
        const char* told;
        bool goneWhileAsked = false; // the other device kept the copy's version, and the copy went
        bool restarted = false;      // the sync program made the copy while the program was not running
    };
    const Case cases[] = {
        {"No keeps this device's version", NSAlertFirstButtonReturn, "One", "Theirs (other version",
         "The other device's version was moved to the Trash."},
        {"Yes keeps the other", NSAlertSecondButtonReturn, "Theirs", "One (this device's version",
         "This device's version was moved to the Trash."},
        {"No after the copy went", NSAlertFirstButtonReturn, "One", "Theirs (other version",
         "The other device's version was moved to the Trash.", true},
        {"No after a restart", NSAlertFirstButtonReturn, "One", "Theirs (other version",
         "The other device's version was moved to the Trash.", false, true},
        {"Yes after a restart", NSAlertSecondButtonReturn, "Theirs", "One (this device's version",
         "This device's version was moved to the Trash.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TSheet> sheet = freshSavedSheet();
        const QString uuid = ownVersionToSyncCopy(sheet.get());
        if (c.restarted) {
            sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
            sheet->LoadCards();
        }
        const QString file = sheet->GetCardPath(uuid), copy = syncCopy(uuid), trash = dir.filePath("Trash");
        const size_t before = alerts.questions().size();
        if (c.goneWhileAsked) {
            alerts.whileAsking([&] { ASSERT_TRUE(QFile::remove(copy)); });
            // The version is taken from what was read: the copy is not made again for it.
            alerts.whileAsking([&] { EXPECT_FALSE(QFileInfo::exists(copy)); });
        }
        alerts.setNextAnswer(c.answer);
        sheet->ResolveOutsideChanges();

        ASSERT_EQ(alerts.questions().size(), before + 2);
        EXPECT_EQ(alerts.questions()[before].alert.messageText, "Resolve Conflict");
        EXPECT_EQ(alerts.questions()[before + 1].alert.messageText, c.told);
        EXPECT_TRUE(alerts.questions()[before + 1].alert.informativeText.contains(c.inTrash))
            << alerts.questions()[before + 1].alert.informativeText.toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(storedKey(file, "title"), c.kept);
        EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetTitle(), c.kept);
        const QStringList trashed = QDir(trash).entryList(QDir::Files);
        ASSERT_EQ(trashed.size(), 1);
        EXPECT_TRUE(trashed[0].startsWith(c.inTrash)) << trashed[0].toStdString();
        EXPECT_EQ(storedCardTitles(trash), QStringList{QString(c.inTrash).section(" (", 0, 0)});
        sheet->ResolveOutsideChanges();
        EXPECT_TRUE(sheet->Save());
        EXPECT_EQ(alerts.questions().size(), before + 2);
    }

    // A copy of a version the card went on from here is no conflict: it goes to the Trash.
    Ref<TSheet> sheet = freshSavedSheet();
    auto* card = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    const QString copy = syncCopy(card->GetUUID());
    ASSERT_TRUE(QFile::copy(sheet->GetCardPath(card->GetUUID()), copy));
    card->SetTitle("One, typed on");
    const size_t before = alerts.questions().size();
    EXPECT_TRUE(sheet->Save());
    EXPECT_EQ(alerts.questions().size(), before);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(storedKey(sheet->GetCardPath(card->GetUUID()), "title"), "One, typed on");
    EXPECT_EQ(storedCardTitles(dir.filePath("Trash")), QStringList{"One"});
}

// While the question about this device's own copy waits, the person types into the card: "No" keeps
// what was typed in the Trash, named by it. A quit while it waits leaves the copy where it is.
TEST_F(SheetTest, TheOwnCopyQuestionKeepsWhatIsTypedMeanwhileAndAQuitLeavesTheCopy) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "No");
        Ref<TSheet> sheet = freshSavedSheet();
        const QString uuid = ownVersionToSyncCopy(sheet.get());
        const QString file = sheet->GetCardPath(uuid), copy = syncCopy(uuid), trash = dir.filePath("Trash");
        alerts.whileAsking([&] {
            sheet->FindCardWithUUID(uuid)->SetTitle("Theirs, typed meanwhile");
            if (quit) Questions::requestQuit();
        });
        alerts.setNextAnswer(NSAlertFirstButtonReturn);
        sheet->ResolveOutsideChanges();
        if (quit) {
            Questions::reset();
            EXPECT_TRUE(QFileInfo::exists(copy));
            EXPECT_EQ(storedKey(copy, "title"), "One");
            EXPECT_TRUE(storedCardTitles(trash).isEmpty());
            continue;
        }
        EXPECT_TRUE(sheet->Save());
        EXPECT_EQ(storedKey(file, "title"), "One");
        const QStringList trashed = QDir(trash).entryList(QDir::Files);
        ASSERT_EQ(trashed.size(), 1);
        EXPECT_TRUE(trashed[0].startsWith("Theirs, typed meanwhile (this device's version"))
            << trashed[0].toStdString();
        EXPECT_EQ(storedCardTitles(trash), QStringList{"Theirs, typed meanwhile"});
    }
}

// A pass runs between a sync program's two renames (this device's version to the copy, then the
// other's into place): the card goes, comes back as the other's, and the copy of this device's
// version is asked about, never removed unkept.
TEST_F(SheetTest, ThisDevicesVersionInACopyIsAskedAboutAfterItsCardWasDropped) {
    Ref<TSheet> sheet = freshSavedSheet();
    const QString trash = dir.filePath("Trash");
    const QString uuid = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID();
    const QString file = sheet->GetCardPath(uuid);
    const QString copy = syncCopy(uuid);
    const QByteArray mine = readAll(file);
    ASSERT_TRUE(QFile::rename(file, copy));
    sheet->ResolveOutsideChanges();
    // Still listed: dropped once the wait for its file is over.
    ASSERT_TRUE(sheet->FindCardWithUUID(uuid));
    clock.scheduler.advance(TSheet::kFolderWaitSeconds + 1);
    sheet->ResolveOutsideChanges();
    ASSERT_FALSE(sheet->FindCardWithUUID(uuid));
    writeAll(file, mine);
    ASSERT_TRUE(retitleCardFile(file, "Theirs"));
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    sheet->ResolveOutsideChanges();
    sheet->ResolveOutsideChanges();
    EXPECT_TRUE(sheet->Save());

    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Resolve Conflict");
    EXPECT_EQ(storedKey(file, "title"), "Theirs");
    EXPECT_EQ(storedCardTitles(trash), QStringList{"One"});
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// Both devices answer "No" to the same sync conflict. The device whose version the sync program kept
// then gets the other's version written over it: the version chosen here goes to the Trash, and the
// person is told.
TEST_F(SheetTest, AVersionChosenHereIsKeptWhenAnotherDeviceReplacesItLater) {
    Ref<TSheet> here = freshSavedSheet();
    const QString trash = dir.filePath("Trash");
    const QString folder = dir.filePath("B/Plans.qxsheet");
    QDir(dir.filePath("B")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : QDir(sheetPath()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(sheetPath() + "/" + name, folder + "/" + name));
    Ref<TSheet> there = Ref<TSheet>::retain(TSheet::SheetFromPath(folder));
    there->LoadCards();
    const QString uuid = static_cast<TCard*>(here->GetCards()->GetObjectValue(0))->GetUUID();
    const QString name = uuid + ".qxcard";
    const QString copyName = uuid + ".sync-conflict-20261212-065015-BBBBBBB.qxcard";
    here->FindCardWithUUID(uuid)->SetTitle("Typed here");
    ASSERT_TRUE(here->Save());
    there->FindCardWithUUID(uuid)->SetTitle("Typed there");
    ASSERT_TRUE(there->Save());
    // The sync program keeps this device's version; the other's becomes the copy, on both devices.
    ASSERT_TRUE(QFile::rename(folder + "/" + name, folder + "/" + copyName));
    ASSERT_TRUE(QFile::copy(sheetPath() + "/" + name, folder + "/" + name));
    ASSERT_TRUE(QFile::copy(folder + "/" + copyName, sheetPath() + "/" + copyName));
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    here->ResolveOutsideChanges();
    EXPECT_EQ(storedCardTitles(trash), QStringList{"Typed there"});
    EXPECT_TRUE(QDir(trash).entryList(QDir::Files).value(0).startsWith("Typed there (other version"));
    emptyTrash();
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    there->ResolveOutsideChanges();
    ASSERT_EQ(there->FindCardWithUUID(uuid)->GetTitle(), "Typed there");
    emptyTrash();
    // The other device's write arrives here.
    QFile::remove(sheetPath() + "/" + name);
    ASSERT_TRUE(QFile::copy(folder + "/" + name, sheetPath() + "/" + name));
    const size_t before = alerts.questions().size();
    here->ResolveOutsideChanges();
    EXPECT_TRUE(here->Save());

    EXPECT_EQ(here->FindCardWithUUID(uuid)->GetTitle(), "Typed there");
    EXPECT_EQ(storedCardTitles(trash), QStringList{"Typed here"});
    ASSERT_EQ(alerts.questions().size(), before + 1);
    EXPECT_EQ(alerts.questions()[before].alert.messageText, "This device's version was moved to the Trash.");
}

// While the question about one card waits, another card taken from elsewhere in the same pass already
// shows in its window (behind the person's): what is typed there is saved. The card asked about may be
// deleted meanwhile; its other version is then kept.
TEST_F(SheetTest, WhileACardIsAskedAboutTheCardsTakenShowAndTheAskedOneIsHeld) {
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    const QString trash = emptyTrash();
    TSheet* sheet = manager->RegisterSheet(sheetPath());
    manager->Open(sheet);
    QStringList uuids;
    for (const char* title : {"One", "Two"}) {
        Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QString::fromLatin1(title)));
        manager->AddCard(card.get());
        uuids << card->GetUUID();
    }
    manager->Save();
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(uuids[0]), "One, theirs"));
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(uuids[1]), "Two, theirs"));
    sheet->FindCardWithUUID(uuids[1])->SetTitle("Two, mine");
    app.calls.clear();
    alerts.whileAsking([&] {
        TCardControllerProtocol* shown = nullptr;
        for (TCardControllerProtocol* controller : manager->GetControllers())
            if (controller->card()->GetUUID() == uuids[0]) shown = controller;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->card(), sheet->FindCardWithUUID(uuids[0]));
        EXPECT_EQ(shown->card()->GetTitle(), "One, theirs");
        EXPECT_EQ(static_cast<RecordingCardController*>(shown)->calls, QStringList{"showWindowWithoutFocus"});
        shown->card()->SetTitle("One, typed meanwhile");
        // The card asked about is deleted here meanwhile.
        manager->CloseCard(sheet->FindCardWithUUID(uuids[1]), true);
    });
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    manager->Save();

    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Resolve Conflict");
    EXPECT_EQ(sheet->GetCards()->Count(), 1);
    EXPECT_EQ(storedKey(sheet->GetCardPath(uuids[0]), "title"), "One, typed meanwhile");
    EXPECT_FALSE(QFileInfo::exists(sheet->GetCardPath(uuids[1])));
    EXPECT_EQ(storedCardTitles(trash), QStringList{"Two, theirs"});
    EXPECT_EQ(listedCards(sheetPath()), QStringList{uuids[0]});
    manager->Close();
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

// Another device adds and deletes cards (their files and info.plist): they appear and go here, a card
// deleted there and brought back appears again, and info.plist is written here only for a card it
// does not list.
TEST_F(SheetTest, CardsAddedOrDeletedElsewhereComeAndGoWithoutWritingTheList) {
    emptyTrash();
    Ref<TSheet> sheet = savedSheet();
    const QString info = sheet->GetInfoPath();
    const AtomicFile::FileStamp written = AtomicFile::stampOf(info);
    const QString one = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID();
    const QByteArray oneBytes = readAll(sheet->GetCardPath(one));
    const QByteArray listingBoth = readAll(info);
    const auto titles = [&] {
        QStringList list;
        for (TObject* card : *sheet->GetCards()) list << static_cast<TCard*>(card)->GetTitle();
        return list;
    };

    // Deleted there.
    changeElsewhere(
        [&](TSheet* elsewhere) { elsewhere->RemoveCard(elsewhere->FindCardWithUUID(one), true); });
    const AtomicFile::FileStamp listingTwo = AtomicFile::stampOf(info);
    sheet->ResolveOutsideChanges();
    EXPECT_EQ(titles(), QStringList{"Two"});
    EXPECT_EQ(AtomicFile::stampOf(info), listingTwo);

    // Brought back there (an undo, a restore).
    writeAll(sheet->GetCardPath(one), oneBytes);
    writeAll(info, listingBoth);
    const AtomicFile::FileStamp listingBack = AtomicFile::stampOf(info);
    sheet->ResolveOutsideChanges();
    EXPECT_EQ(titles(), (QStringList{"Two", "One"}));
    EXPECT_EQ(AtomicFile::stampOf(info), listingBack);

    // Added there.
    addCardElsewhere("Three");
    const AtomicFile::FileStamp listingThree = AtomicFile::stampOf(info);
    sheet->ResolveOutsideChanges();
    EXPECT_EQ(titles(), (QStringList{"Two", "One", "Three"}));
    EXPECT_EQ(AtomicFile::stampOf(info), listingThree);
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_NE(written, listingThree);

    // One whose file comes before the list naming it (or whose list lost to another): listed here.
    const QByteArray listingOfThree = readAll(info);
    addCardElsewhere("Four");
    writeAll(info, listingOfThree);
    sheet->ResolveOutsideChanges();
    EXPECT_EQ(titles(), (QStringList{"Two", "One", "Three", "Four"}));
    EXPECT_EQ(listedCards(sheetPath()).size(), 4);
}

// A sync program kept the other device's info.plist and renamed this one's to its conflict copy: the
// card only the copy lists (its file here since before the sheet was read) comes into the sheet and
// the list, and the copy, which then holds nothing more, goes once info.plist is written.
TEST_F(SheetTest, ACardListedOnlyInASyncCopyOfInfoPlistIsListedAgain) {
    const QString trash = emptyTrash();
    savedSheet();
    const QString info = sheetPath() + "/info.plist";
    const QByteArray listingTwo = readAll(info);
    addCardElsewhere("Three");
    const QString copy = sheetPath() + "/info.sync-conflict-20261212-065015-C7N4X3U.plist";
    const QString empty = sheetPath() + "/info (conflicted copy 2026-12-12 065015).plist";
    ASSERT_TRUE(QFile::rename(info, copy));
    writeAll(info, listingTwo);
    writeAll(empty, listingTwo);
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    ASSERT_EQ(sheet->GetCards()->Count(), 2);

    sheet->ResolveOutsideChanges();
    EXPECT_EQ(sheet->GetCards()->Count(), 3);
    EXPECT_EQ(listedCards(sheetPath()).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(QDir(trash).entryList({"*.plist"}, QDir::Files).isEmpty());
}

// The sync program keeps the other device's info.plist, which lacks a card added here, and renames this
// device's: info.plist is written again with the card, and the copy, which then holds nothing more, goes.
TEST_F(SheetTest, AnInfoPlistCopyOfThisDevicesListIsWrittenAgainAndGoes) {
    Ref<TSheet> sheet = freshSavedSheet();
    const QString info = sheetPath() + "/info.plist";
    const QString two = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1))->GetUUID();
    const QString copy = sheetPath() + "/info.sync-conflict-20261212-065015-C7N4X3U.plist";
    ASSERT_TRUE(QFile::copy(info, copy));
    QStringList onlyOne = listedCards(sheetPath());
    onlyOne.removeAll(two);
    rewriteKey(info, "cards", onlyOne);

    sheet->ResolveOutsideChanges();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(listedCards(sheetPath()).size(), 2);
    EXPECT_TRUE(QDir(dir.filePath("Trash")).isEmpty());
    Ref<TSheet> again = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    again->LoadCards();
    EXPECT_EQ(again->GetCards()->Count(), 2);
}

// The versions kept between runs stay few: the last 16 of each file still there or given up, and what
// a damaged record holds that is no version is ignored.
// A version is known by the same hash in every run, or each start takes the files for new versions.
TEST(SheetFolderRecordTest, TheHashOfAVersionIsTheSameInEveryRun) {
    // Hashes earlier runs stored: no bytes, whole 8-byte words, and words with a tail.
    const struct {
        QByteArray bytes;
        const char* hash;
    } cases[] = {
        {"A card's bytes, as a run before this one read them.", "e1b55a2db7ff527e4988bd6f107491d6"},
        {"", "3a73e6f1ce9dd6848c69c74e5f1eff18"},
        {"8 bytes!", "cae6ae1b22133c6ac42d7ba5e552b481"},
        {"<plist>\n<plist>\n<plist>\nx", "65535cc8c095b809d2b59ff167903d8c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetFolderRecord::hashOf(c.bytes).toHex(), c.hash) << c.bytes.data();

    // A file written is hashed as it is read back, a piece at a time: the same hash as of its bytes.
    QTemporaryDir dir;
    SheetFolderRecord record;
    for (const qsizetype size : {0, 13, 256 * 1024, 600 * 1024 + 5}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) bytes[i] = char(i * 31 % 251);
        ASSERT_TRUE(record.write(dir.path(), "card.qxcard", bytes)) << size;
        EXPECT_EQ(record.recordedHash("card.qxcard"), SheetFolderRecord::hashOf(bytes)) << size;
    }
}

TEST(SheetFolderRecordTest, TheVersionsKeptBetweenRunsStayFew) {
    QTemporaryDir dir;
    SheetFolderRecord record;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(record.write(dir.path(), "kept", QByteArray::number(i)));
        ASSERT_TRUE(record.write(dir.path(), "forgotten", QByteArray::number(i)));
        ASSERT_TRUE(record.write(dir.path(), "given up", QByteArray::number(i)));
    }
    record.forget("forgotten");
    record.giveUp("given up");
    record.forget("given up");
    const QVariantMap versions = record.versions();
    EXPECT_EQ(versions.keys(), QStringList({"given up", "kept"}));
    EXPECT_EQ(versions["kept"].toMap()["seen"].toList().size(), 16);
    EXPECT_EQ(versions["given up"].toMap()["givenUp"].toList().size(), 1);

    SheetFolderRecord again;
    ASSERT_TRUE(again.read(dir.path(), "kept"));
    QVariantMap stored = versions;
    QVariantMap kept = stored["kept"].toMap();
    kept["seen"] = QVariantList{"no hash", 7} + kept["seen"].toList();
    stored["kept"] = kept;
    stored["damaged"] = "no versions";
    again.takeVersions(stored);
    EXPECT_TRUE(again.hadVersion("kept", "4"));
    EXPECT_FALSE(again.hadVersion("kept", "3"));
    EXPECT_EQ(again.versions()["kept"].toMap()["seen"].toList().size(), 16);
    EXPECT_FALSE(again.gaveUp("kept", "19")); // the version read is the one last seen
}

// The versions kept between runs name only files the folder holds, or offers in a sync copy: a card
// deleted elsewhere is not kept for.
TEST_F(SheetTest, TheVersionsKeptBetweenRunsNameNoFileGone) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    Ref<TSheet> sheet = freshSavedSheet();
    const QString gone = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID();
    const QString offered = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1))->GetUUID();
    const QString versionsFile =
        ApplicationInfo::dataFolder() + "/Versions Seen/" + sheet->GetUUID() + ".plist";
    const auto stored = [&] { return PlistCodec::decode(readAll(versionsFile)).toMap().keys(); };
    ASSERT_TRUE(stored().contains(gone + ".qxcard"));
    // Both deleted elsewhere, one with a sync program's copy of it left in the folder.
    ASSERT_TRUE(QFile::copy(sheet->GetCardPath(offered), syncCopy(offered)));
    changeElsewhere([&](TSheet* elsewhere) {
        elsewhere->RemoveCard(elsewhere->FindCardWithUUID(gone), true);
        elsewhere->RemoveCard(elsewhere->FindCardWithUUID(offered), true);
    });
    sheet->ResolveOutsideChanges();
    ASSERT_EQ(sheet->GetCards()->Count(), 0);
    EXPECT_FALSE(stored().contains(gone + ".qxcard"));
    EXPECT_TRUE(stored().contains(offered + ".qxcard"));
    qputenv("XDG_DATA_HOME", oldData);
}

// Another program rewrites a card file in place with the same length and puts its old times back: the
// file's status time still tells the change, and the card takes that version.
TEST_F(SheetTest, ARewriteInPlaceWithItsOldTimesRestoredIsNoticed) {
    Ref<TSheet> sheet = savedSheet();
    const QString file =
        sheet->GetCardPath(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID());
    const QByteArray path = QFile::encodeName(file);
    struct stat before;
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // past the clock's grain
    const QByteArray bytes = readAll(file);
    ASSERT_TRUE(retitleCardFile(file, "Six"));
    ASSERT_EQ(readAll(file).size(), bytes.size());
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

    sheet->ResolveOutsideChanges();
    EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetTitle(), "Six");
    EXPECT_TRUE(alerts.questions().empty());
}

// Deleted here while another device edited it: the sync brings that version back, and the card comes
// back with it, told. A version this device had that comes back stays deleted, kept in the Trash under
// its owner's name.
TEST_F(SheetTest, ACardDeletedHereComesBackWithAnEditMadeElsewhere) {
    struct Case {
        const char* name;
        const char* comesBack; // the file's title, when it comes back with it
        const char* inTrashAs;
    };
    const Case cases[] = {
        {"edited elsewhere", "Theirs", nullptr},
        {"this device's version", nullptr, "One (this device's version, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TSheet> sheet = freshSavedSheet();
        const QString trash = dir.filePath("Trash");
        auto* one = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
        const QString uuid = one->GetUUID();
        const QString two = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1))->GetUUID();
        const QString file = sheet->GetCardPath(uuid);
        const QByteArray bytes = readAll(file);
        sheet->RemoveCard(one, true);
        writeAll(file, bytes);
        if (c.comesBack) {
            ASSERT_TRUE(retitleCardFile(file, c.comesBack));
        }
        const size_t asked = alerts.questions().size();
        EXPECT_TRUE(sheet->Save());

        ASSERT_EQ(alerts.questions().size(), asked + 1);
        const Alert& told = alerts.questions().back().alert;
        QStringList inTrash = storedCardTitles(trash);
        inTrash.sort();
        if (c.comesBack) {
            EXPECT_TRUE(told.messageText.contains("brought back")) << told.messageText.toStdString();
            EXPECT_EQ(storedKey(file, "title"), c.comesBack);
            ASSERT_NE(sheet->FindCardWithUUID(uuid), nullptr);
            EXPECT_EQ(sheet->FindCardWithUUID(uuid)->GetTitle(), c.comesBack);
            EXPECT_EQ(listedCards(sheetPath()), (QStringList{two, uuid}));
            EXPECT_EQ(inTrash, QStringList{"One"});
            continue;
        }
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(listedCards(sheetPath()), QStringList{two});
        EXPECT_EQ(inTrash, QStringList({"One", "One"}));
        const QStringList named = QDir(trash).entryList({QString(c.inTrashAs) + "*"}, QDir::Files);
        ASSERT_EQ(named.size(), 1);
        EXPECT_TRUE(told.informativeText.contains(named[0]));
    }
}

// Two devices' copies of one sheet, each with a Trash of its own, and the step a sync program takes
// between their folders: a file changed on one side only goes to the other (a deletion too), a file
// deleted on one side and changed on the other comes back, and of a file changed on both, the first
// device's version keeps the name and the second's becomes a conflict copy on both sides.
class TwoDevicesTest : public SheetTest {
protected:
    struct Device {
        QString folder, trash;
        Ref<TSheet> sheet;
    };
    void SetUp() override {
        SheetTest::SetUp();
        start();
    }
    // Both devices anew, in step, with the sheet's two cards "One" and "Two".
    void start() {
        synced.clear();
        for (Device* device : {&a, &b}) {
            const QString name = device == &a ? "A" : "B";
            ASSERT_TRUE(QDir(dir.filePath(name)).removeRecursively());
            *device = {dir.filePath(name + "/Plans.qxsheet"), dir.filePath(name + "/Trash"), {}};
            ASSERT_TRUE(QDir().mkpath(device->trash));
        }
        {
            Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(a.folder));
            for (const char* title : {"One", "Two"}) {
                Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QString::fromLatin1(title)));
                sheet->AddCard(card.get());
            }
            ASSERT_TRUE(sheet->Save());
        }
        ASSERT_TRUE(QDir().mkpath(b.folder));
        sync();
        for (Device* device : {&a, &b}) {
            device->sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(device->folder));
            device->sheet->LoadCards();
        }
    }
    // The device's sheet, with its Trash the one files go to.
    TSheet* on(Device& device) {
        workspace.trashFolder = device.trash;
        return device.sheet.get();
    }
    TCard* card(Device& device, const QString& uuid) { return device.sheet->FindCardWithUUID(uuid); }
    QString firstUUID() { return static_cast<TCard*>(a.sheet->GetCards()->GetObjectValue(0))->GetUUID(); }
    void sync() {
        const auto files = [](const QString& folder) {
            QHash<QString, QByteArray> map;
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                map.insert(name, readAll(folder + "/" + name));
            return map;
        };
        const QHash<QString, QByteArray> inA = files(a.folder), inB = files(b.folder);
        QSet<QString> names;
        for (const QHash<QString, QByteArray>* map : {&inA, &inB, &std::as_const(synced)})
            for (auto it = map->keyBegin(); it != map->keyEnd(); ++it) names.insert(*it);
        for (const QString& name : names) {
            const auto at = [&](const QHash<QString, QByteArray>& map) {
                return map.contains(name) ? std::optional(map[name]) : std::nullopt;
            };
            const std::optional<QByteArray> base = at(synced), fromA = at(inA), fromB = at(inB);
            if (fromA == fromB) continue;
            if (fromB == base) {
                put(b.folder, name, fromA);
            } else if (fromA == base || !fromA) {
                put(a.folder, name, fromB);
            } else if (!fromB) {
                put(b.folder, name, fromA);
            } else {
                const QFileInfo info(name);
                const QString copy =
                    info.completeBaseName() + ".sync-conflict-20261212-065015-C7N4X3U." + info.suffix();
                put(a.folder, copy, fromB);
                put(b.folder, copy, fromB);
                put(b.folder, name, fromA);
            }
        }
        synced = files(a.folder);
        EXPECT_EQ(synced, files(b.folder));
    }
    // Replaced whole, as a sync program does; removed for nothing.
    static void put(const QString& folder, const QString& name, const std::optional<QByteArray>& bytes) {
        const QString path = folder + "/" + name;
        if (!bytes) {
            QFile::remove(path);
            return;
        }
        writeAll(folder + "/.syncing", *bytes);
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(folder + "/.syncing", path));
    }
    Device a, b;
    QHash<QString, QByteArray> synced;
};

// Deleted on A while B edits it: the edit wins. The card comes back on A, which is told, and stays on B,
// which is asked nothing; A's version deleted is in A's Trash.
TEST_F(TwoDevicesTest, AnEditOnOneDeviceWinsOverADeleteOnTheOther) {
    const QString uuid = firstUUID();
    on(a)->RemoveCard(card(a, uuid), true);
    EXPECT_TRUE(on(a)->Save());
    card(b, uuid)->SetTitle("One, edited");
    EXPECT_TRUE(on(b)->Save());
    sync();
    on(b)->ResolveOutsideChanges();
    on(a)->ResolveOutsideChanges();
    // A's list is written again (a card added there), B takes it.
    Ref<TCard> three = Ref<TCard>::adopt(TListCard::Create("Three"));
    on(a)->AddCard(three.get());
    EXPECT_TRUE(on(a)->Save());
    sync();
    on(b)->ResolveOutsideChanges();
    EXPECT_TRUE(on(b)->Save());
    sync();

    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].alert.messageText.contains("\"One, edited\" deleted here"))
        << alerts.questions()[0].alert.messageText.toStdString();
    for (Device* device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "A" : "B");
        ASSERT_NE(card(*device, uuid), nullptr);
        EXPECT_EQ(card(*device, uuid)->GetTitle(), "One, edited");
        EXPECT_EQ(storedKey(device->sheet->GetCardPath(uuid), "title"), "One, edited");
        EXPECT_EQ(listedCards(device->folder).size(), 3);
        EXPECT_EQ(device->sheet->GetCards()->Count(), 3);
    }
    EXPECT_EQ(storedCardTitles(a.trash), QStringList{"One"});
    EXPECT_TRUE(QDir(b.trash).isEmpty());
}

// Both devices edit one card offline, and the sync program makes a conflict of it, A's version keeping
// the name. A answers first; its file names the version it gave up. B, still holding that version,
// takes A's answer unasked, keeps its own version in its Trash and is told; B typed in the card since
// holds another version, and is asked.
TEST_F(TwoDevicesTest, AConflictAnsweredOnOneDeviceIsNotAskedAgainOnTheOther) {
    struct Case {
        const char* name;
        int answerOnA;
        const char* typedOnB; // a title typed on B before A's answer arrives
        const char* live;     // on both devices at the end
        const char* inBsTrash;
        size_t askedOnB;
    };
    const Case cases[] = {
        {"A keeps its own", NSAlertFirstButtonReturn, nullptr, "One, A's",
         "One, B's (this device's version, ", 0},
        {"A takes B's", NSAlertSecondButtonReturn, nullptr, "One, B's", nullptr, 0},
        {"B typed since", NSAlertFirstButtonReturn, "One, B's again", "One, A's",
         "One, B's again (this device's version, ", 1},
    };
    const auto conflictQuestions = [&](size_t from) {
        return size_t(std::count_if(alerts.questions().begin() + qsizetype(from), alerts.questions().end(),
                                    [](const auto& q) { return q.alert.messageText == "Resolve Conflict"; }));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const QString uuid = firstUUID();
        for (Device* device : {&a, &b}) {
            card(*device, uuid)->SetTitle(device == &a ? "One, A's" : "One, B's");
            EXPECT_TRUE(on(*device)->Save());
        }
        sync();
        const size_t beforeA = alerts.questions().size();
        alerts.setNextAnswer(c.answerOnA);
        on(a)->ResolveOutsideChanges();
        ASSERT_EQ(conflictQuestions(beforeA), 1u);
        if (c.typedOnB) card(b, uuid)->SetTitle(c.typedOnB);
        sync();
        const size_t beforeB = alerts.questions().size();
        // Asked, B takes the other version.
        if (c.askedOnB) alerts.setNextAnswer(NSAlertSecondButtonReturn);
        on(b)->ResolveOutsideChanges();
        EXPECT_EQ(conflictQuestions(beforeB), c.askedOnB);
        const size_t afterB = alerts.questions().size();
        sync();
        on(a)->ResolveOutsideChanges();
        sync();

        EXPECT_EQ(conflictQuestions(beforeB), c.askedOnB);
        for (Device* device : {&a, &b}) {
            SCOPED_TRACE(device == &a ? "A" : "B");
            ASSERT_NE(card(*device, uuid), nullptr);
            EXPECT_EQ(card(*device, uuid)->GetTitle(), c.live);
            EXPECT_EQ(storedKey(device->sheet->GetCardPath(uuid), "title"), c.live);
        }
        if (!c.inBsTrash) {
            EXPECT_TRUE(QDir(b.trash).isEmpty()) << QDir(b.trash).entryList().join(", ").toStdString();
            continue;
        }
        const QStringList named = QDir(b.trash).entryList({QString(c.inBsTrash) + "*"}, QDir::Files);
        ASSERT_EQ(named.size(), 1) << QDir(b.trash).entryList().join(", ").toStdString();
        ASSERT_GT(afterB, beforeB);
        EXPECT_TRUE(alerts.questions()[afterB - 1].alert.informativeText.contains(named[0]));
    }
}

// The other device's file names B's version as given up, but its rows are no list of rows: it is not
// taken, and B's version goes to the Trash with a notice once, not at every save.
TEST_F(TwoDevicesTest, AnAnswerFromTheOtherDeviceThatCannotBeReadIsNotTakenAtEverySave) {
    const QString uuid = firstUUID();
    card(b, uuid)->SetTitle("One, B's");
    ASSERT_TRUE(on(b)->Save());
    const QString path = b.sheet->GetCardPath(uuid);
    const QByteArray given = SheetFolderRecord::hashOf(readAll(path));
    sync();
    const QString theirs = a.sheet->GetCardPath(uuid);
    rewriteKey(theirs, "title", "One, A's");
    rewriteKey(theirs, "versionsGivenUp", QVariantList{given});
    rewriteKey(theirs, "children", QVariantList{"not a row"});
    sync();

    for (int pass = 0; pass < 3; ++pass) on(b)->ResolveOutsideChanges();

    const auto notices =
        std::count_if(alerts.questions().begin(), alerts.questions().end(),
                      [](const auto& q) { return q.alert.messageText != "Resolve Conflict"; });
    EXPECT_LE(notices, 1);
    EXPECT_LE(QDir(b.trash).entryList(QDir::Files).size(), 1)
        << QDir(b.trash).entryList().join(", ").toStdString();
    EXPECT_EQ(card(b, uuid)->GetTitle(), "One, B's");
    EXPECT_TRUE(storedKey(path, "title") == "One, B's" || storedCardTitles(b.trash).contains("One, B's"));
}

// Both devices add a card at once: the sync program keeps one info.plist and makes a copy of the other.
// The lists merge without a difference, on both devices, round after round: nothing goes to the Trash.
TEST_F(TwoDevicesTest, SheetListsThatMergeWithoutADifferenceLeaveNothingInTheTrash) {
    for (Device* device : {&a, &b}) {
        Ref<TCard> added = Ref<TCard>::adopt(TListCard::Create(device == &a ? "Three" : "Four"));
        on(*device)->AddCard(added.get());
        EXPECT_TRUE(on(*device)->Save());
    }
    for (int round = 0; round < 3; ++round) {
        sync();
        for (Device* device : {&a, &b}) on(*device)->ResolveOutsideChanges();
    }
    sync();

    for (Device* device : {&a, &b}) {
        SCOPED_TRACE(device == &a ? "A" : "B");
        EXPECT_EQ(device->sheet->GetCards()->Count(), 4);
        EXPECT_EQ(listedCards(device->folder).size(), 4);
        EXPECT_TRUE(QDir(device->folder).entryList({"*sync-conflict*"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(device->trash).isEmpty())
            << QDir(device->trash).entryList().join(", ").toStdString();
    }
    EXPECT_TRUE(alerts.questions().empty());
}

// Card files from a Mac may be binary lists: an edit saved here keeps a file in the form it was read
// in, and a date it did not change exactly as stored (a binary date holds microseconds).
TEST_F(SheetTest, CardFilesKeepTheirFormAndExactDates) {
    struct Case {
        const char* fixture;
        const char* uuid;
        bool binary;
    };
    const Case cases[] = {
        {"binary.qxcard", "5D1B7C1E-0000-4000-8000-0000000000C4", true},
        {"outline.qxcard", "5D1B7C1E-0000-4000-8000-0000000000C0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QDir(sheetPath()).removeRecursively();
        const QByteArray original = readAll(QStringLiteral(JOBSLATE_FIXTURES "/model/") + c.fixture);
        ASSERT_EQ(original.startsWith("bplist"), c.binary);
        const QVariantMap stored = PlistCodec::decode(original).toMap();
        ASSERT_TRUE(QDir().mkpath(sheetPath()));
        const QString file = sheetPath() + "/" + c.uuid + ".qxcard";
        writeAll(file, original);
        QByteArray info;
        ASSERT_TRUE(PlistCodec::encode(
            QVariantMap{{"system.class", "TSheet"}, {"uuid", "S"}, {"cards", QStringList{c.uuid}}}, &info));
        writeAll(sheetPath() + "/info.plist", info);

        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        ASSERT_NE(sheet.get(), nullptr);
        sheet->LoadCards();
        ASSERT_EQ(sheet->GetCards()->Count(), 1);
        auto* card = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
        card->SetTitle("Edited");
        ASSERT_TRUE(sheet->Save());

        const QByteArray saved = readAll(file);
        EXPECT_EQ(saved.startsWith("bplist"), c.binary);
        const QVariantMap written = PlistCodec::decode(saved).toMap();
        EXPECT_EQ(written["title"].toString(), "Edited");
        const QVariant created = written["createdDate"];
        if (c.binary) {
            ASSERT_EQ(created.metaType(), QMetaType::fromType<PlistCodec::ExactDate>());
            EXPECT_EQ(created.value<PlistCodec::ExactDate>(),
                      stored["createdDate"].value<PlistCodec::ExactDate>());
        } else {
            EXPECT_EQ(created, stored["createdDate"]);
        }
        // Edited here: the new date, to the millisecond in a binary list.
        EXPECT_EQ(written["modifiedDate"].toDateTime(),
                  c.binary ? card->GetModifiedDate()
                           : card->GetModifiedDate().addMSecs(-card->GetModifiedDate().time().msec()));
        // Read again and saved with nothing changed in it: the same dates.
        Ref<TSheet> again = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        again->LoadCards();
        again->SetAllModified(true);
        ASSERT_TRUE(again->Save());
        const QVariantMap rewritten = PlistCodec::decode(readAll(file)).toMap();
        EXPECT_EQ(rewritten["createdDate"].toDateTime(), created.toDateTime());
        EXPECT_EQ(rewritten["createdDate"].metaType(), created.metaType());
    }
}

// Rows' texts of every form are written back as they were read, however the rows hold them, and a
// card read and saved again unchanged is written byte for byte as before.
TEST_F(SheetTest, RowTextsAreWrittenBackByteForByte) {
    const QByteArray head =
        "{\\rtf1\\ansi\\ansicpg1252\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\pardirnatural\n\n\\f0\\fs26 \\cf0 ";
    RTFCodec::AttachmentFiles files;
    files.insert(QStringLiteral("a.txt"), RTFCodec::PackageFile(QByteArray("words")));
    const QList<QByteArray> texts = {
        RTFDCodec::serialise({head + "Row 1: a line}", {}}),
        RTFDCodec::serialise({head + "Row 2: a longer line of some words}", {}}),
        RTFDCodec::serialise({head + "\\b bold\\b0  first}", {}}),
        RTFDCodec::serialise({head + "}", {}}),
        RTFDCodec::serialise({head + "with a file}", files}),
        RTFDCodec::write(AttributedString(QStringLiteral("written here"))),
        QByteArray("rtfd but not really"),
    };
    const QString uuid = QStringLiteral("5D1B7C1E-0000-4000-8000-0000000000C0");
    QVariantMap stored =
        PlistCodec::decode(readAll(QStringLiteral(JOBSLATE_FIXTURES "/model/outline.qxcard"))).toMap();
    QVariantMap root = stored["root"].toMap();
    QVariantMap children = root["children"].toMap();
    const QVariantMap model = children["system.objects"].toList()[0].toMap();
    QVariantList rows;
    for (qsizetype n = 0; n < texts.size(); ++n) {
        QVariantMap row = model;
        row["uuid"] = QStringLiteral("5D1B7C1E-0000-4000-8000-0000000001%1").arg(n, 2, 10, QLatin1Char('0'));
        row["text"] = texts[n];
        rows.append(row);
    }
    children["system.objects"] = rows;
    root["children"] = children;
    stored["root"] = root;
    QByteArray original;
    ASSERT_TRUE(PlistCodec::encode(stored, &original, PlistCodec::Format::Binary));
    ASSERT_TRUE(QDir().mkpath(sheetPath()));
    const QString file = sheetPath() + "/" + uuid + ".qxcard";
    writeAll(file, original);
    QByteArray info;
    ASSERT_TRUE(PlistCodec::encode(
        QVariantMap{{"system.class", "TSheet"}, {"uuid", "S"}, {"cards", QStringList{uuid}}}, &info));
    writeAll(sheetPath() + "/info.plist", info);

    QByteArray saved;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        ASSERT_NE(sheet.get(), nullptr);
        sheet->LoadCards();
        ASSERT_EQ(sheet->GetCards()->Count(), 1);
        auto* card = static_cast<TListCard*>(sheet->GetCards()->GetObjectValue(0));
        // Read as a person reads them, and saved with nothing changed.
        for (qint64 n = 0; n < card->GetRoot()->ChildCount(); ++n)
            static_cast<TTextItem*>(card->GetRoot()->GetChild(n))->GetPlainText();
        sheet->SetAllModified(true);
        ASSERT_TRUE(sheet->Save());
        const QByteArray written = readAll(file);
        const QVariantList writtenRows = PlistCodec::decode(written)
                                             .toMap()["root"]
                                             .toMap()["children"]
                                             .toMap()["system.objects"]
                                             .toList();
        ASSERT_EQ(writtenRows.size(), texts.size());
        for (qsizetype n = 0; n < texts.size(); ++n)
            EXPECT_EQ(writtenRows[n].toMap()["text"].toByteArray(), texts[n]) << n;
        if (round == 1) {
            EXPECT_EQ(written, saved);
        }
        saved = written;
    }
}

// A sheet whose save fails when it closes (at a switch or quit): its changed cards are kept in a
// recovery folder, and the person is told where.
TEST_F(SheetTest, ClosingAfterAFailedSaveKeepsTheChangesForRecovery) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    Ref<TCard> card;
    TSheet* sheet = openSavedSheet(&app, &card);
    ASSERT_TRUE(QDir().rename(sheetPath(), dir.filePath("Gone.qxsheet")));
    card->SetTitle("Changed");
    manager->Close();

    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_EQ(alerts.questions().back().alert.messageText,
              QStringLiteral("The changes to the sheet \"%1\" could not be saved.").arg(sheet->GetTitle()));
    const QString recovered = dir.filePath("data/") + ApplicationInfo::name() + "/Recovered";
    const QStringList folders = QDir(recovered).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(folders[0]));
    EXPECT_EQ(storedCardTitles(recovered + "/" + folders[0]), QStringList({"Changed"}));
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1); // the closed card's window goes
    qputenv("XDG_DATA_HOME", oldData);
}

// A sheet whose folder went away mid-session: told once, naming the folder, edits kept, and saved
// into another folder when the person asks.
TEST_F(SheetTest, AFailedSaveIsToldOnceAndCanGoElsewhere) {
    ScopedScriptedPanelPresenter panels;
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    Ref<TCard> card;
    TSheet* sheet = openSavedSheet(&app, &card);
    const QString renamed = dir.filePath("Renamed.qxsheet");
    ASSERT_TRUE(QDir().rename(sheetPath(), renamed));

    // Told only once the folder stayed away for the wait (a sync program renaming it comes back).
    card->SetTitle("Mine");
    manager->Save();
    EXPECT_TRUE(alerts.questions().empty());
    clock.scheduler.advance(TSheet::kFolderWaitSeconds);
    manager->Save();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].alert.messageText.contains(sheetPath()));
    EXPECT_EQ(alerts.questions()[0].alert.buttons, (QStringList{"OK", "Save Elsewhere…"}));
    EXPECT_TRUE(card->IsModified());
    card->SetTitle("Mine again");
    manager->Save();
    EXPECT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(card->IsModified());

    // "Save Elsewhere…": the whole sheet goes into a new folder; the old one stays as it was.
    ASSERT_TRUE(QDir().rename(renamed, sheetPath()));
    manager->Save();
    EXPECT_FALSE(card->IsModified());
    ASSERT_TRUE(QDir().rename(sheetPath(), renamed));
    card->SetTitle("Saved elsewhere");
    manager->Save();
    clock.scheduler.advance(TSheet::kFolderWaitSeconds);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Elsewhere")));
    panels.setNextChoice({dir.filePath("Elsewhere")});
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    app.calls.clear();
    manager->Save();
    EXPECT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(sheet->GetPath(), dir.filePath("Elsewhere/Plans.qxsheet"));
    EXPECT_EQ(storedCardTitles(sheet->GetPath()), QStringList{"Saved elsewhere"});
    EXPECT_EQ(storedCardTitles(renamed), QStringList{"Mine again"});
    EXPECT_EQ(listedCards(sheet->GetPath()), QStringList{card->GetUUID()});
    EXPECT_FALSE(card->IsModified());
    EXPECT_TRUE(app.calls.contains("activeSheetDidChange"));
    manager->Close();
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

// Links planted in the folder after the cards were read: a save never writes through one that leads
// out of the folder, nowhere, or to another card's file; it says so and keeps the edits.
TEST_F(SheetTest, LinkedCardNamesAreRefusedNotFollowed) {
    Ref<TSheet> sheet = savedSheet();
    for (const char* title : {"Three", "Four"}) {
        Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QString::fromLatin1(title)));
        sheet->AddCard(card.get());
    }
    ASSERT_TRUE(sheet->Save());
    QList<TCard*> cards;
    for (TObject* card : *sheet->GetCards()) cards << static_cast<TCard*>(card);
    const auto file = [&](int i) { return sheet->GetCardPath(cards[i]->GetUUID()); };
    writeAll(dir.filePath("Outside.qxcard"), "outside");
    const QByteArray four = readAll(file(3));
    for (int i : {0, 1, 2}) ASSERT_TRUE(QFile::remove(file(i)));
    ASSERT_TRUE(QFile::link(dir.filePath("Outside.qxcard"), file(0)));
    ASSERT_TRUE(QFile::link(dir.filePath("Nowhere.qxcard"), file(1)));
    ASSERT_TRUE(QFile::link(file(3), file(2)));
    for (TCard* card : cards.mid(0, 3)) card->SetTitle(card->GetTitle() + " edited");

    EXPECT_FALSE(sheet->Save());
    EXPECT_EQ(readAll(dir.filePath("Outside.qxcard")), "outside");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Nowhere.qxcard")));
    EXPECT_EQ(readAll(file(3)), four);
    for (int i : {0, 1, 2}) {
        EXPECT_TRUE(QFileInfo(file(i)).isSymLink());
        EXPECT_TRUE(cards[i]->IsModified());
    }
    ASSERT_EQ(alerts.questions().size(), 1u);
    const QString told = alerts.questions()[0].alert.informativeText;
    for (int i : {0, 1, 2}) EXPECT_TRUE(told.contains(QFileInfo(file(i)).fileName())) << i;
    EXPECT_TRUE(told.contains("another card's file"));
}

TEST_F(SheetTest, CardsAreKnownByTheirFileNames) {
    QStringList uuids;
    {
        Ref<TSheet> sheet = savedSheet();
        for (TObject* card : *sheet->GetCards()) uuids << static_cast<TCard*>(card)->GetUUID();
    }
    // One file lost its uuid, the other holds a foreign one; "cards" names one twice and one outside.
    rewriteKey(sheetPath() + "/" + uuids[0] + ".qxcard", "uuid", QVariant());
    rewriteKey(sheetPath() + "/" + uuids[1] + ".qxcard", "uuid", "FOREIGN");
    QFile::copy(sheetPath() + "/" + uuids[1] + ".qxcard", dir.filePath("Outside.qxcard"));
    const QByteArray outside = readAll(dir.filePath("Outside.qxcard"));
    rewriteKey(sheetPath() + "/info.plist", "cards", QStringList{uuids[0], uuids[1], uuids[0], "../Outside"});

    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    ASSERT_EQ(sheet->GetCards()->Count(), 2);
    auto* second = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1));
    EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID(), uuids[0]);
    EXPECT_EQ(second->GetUUID(), uuids[1]);
    sheet->ReorderCard(second, 0);
    EXPECT_TRUE(sheet->Save());
    EXPECT_EQ(listedCards(sheetPath()), (QStringList{uuids[1], uuids[0], "../Outside"}));
    EXPECT_EQ(storedKey(sheetPath() + "/" + uuids[0] + ".qxcard", "uuid"), uuids[0]);
    EXPECT_EQ(storedKey(sheetPath() + "/" + uuids[1] + ".qxcard", "uuid"), uuids[1]);
    EXPECT_FALSE(QFileInfo::exists(sheetPath() + "/FOREIGN.qxcard"));
    EXPECT_EQ(readAll(dir.filePath("Outside.qxcard")), outside);
    EXPECT_TRUE(workspace.requests.isEmpty());
}

TEST_F(SheetTest, LinksPipesAndHugeFilesAreNeitherReadNorWritten) {
    QStringList uuids;
    {
        Ref<TSheet> sheet = savedSheet();
        for (TObject* card : *sheet->GetCards()) uuids << static_cast<TCard*>(card)->GetUUID();
        Ref<TCard> third = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Three")));
        sheet->AddCard(third.get());
        ASSERT_TRUE(sheet->Save());
        uuids << third->GetUUID();
    }
    const auto cardFile = [&](int i) { return sheetPath() + "/" + uuids[i] + ".qxcard"; };
    // A link leaving the folder, a pipe, and a file far larger than any card.
    ASSERT_TRUE(QFile::rename(cardFile(0), dir.filePath("Elsewhere.qxcard")));
    const QByteArray elsewhere = readAll(dir.filePath("Elsewhere.qxcard"));
    ASSERT_TRUE(QFile::link(dir.filePath("Elsewhere.qxcard"), cardFile(0)));
    ASSERT_TRUE(QFile::remove(cardFile(1)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cardFile(1)).constData(), 0600), 0);
    {
        QFile huge(cardFile(2));
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(qint64(300) * 1024 * 1024));
    }

    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    EXPECT_EQ(sheet->GetCards()->Count(), 0);
    EXPECT_EQ(alerts.questions().size(), 3u);
    Ref<TCard> added = Ref<TCard>::adopt(TCard::Create(QStringLiteral("New")));
    sheet->AddCard(added.get());
    EXPECT_TRUE(sheet->Save());
    EXPECT_EQ(listedCards(sheetPath()), (QStringList{uuids[0], uuids[1], uuids[2], added->GetUUID()}));
    EXPECT_EQ(readAll(dir.filePath("Elsewhere.qxcard")), elsewhere);
    EXPECT_TRUE(QFileInfo(cardFile(0)).isSymLink());
    EXPECT_EQ(QFileInfo(cardFile(2)).size(), qint64(300) * 1024 * 1024);
    EXPECT_TRUE(workspace.requests.isEmpty());

    // An info.plist that is a link leaving the folder is not read.
    ASSERT_TRUE(QFile::rename(sheetPath() + "/info.plist", dir.filePath("info.plist")));
    ASSERT_TRUE(QFile::link(dir.filePath("info.plist"), sheetPath() + "/info.plist"));
    EXPECT_EQ(TSheet::SheetFromPath(sheetPath()), nullptr);
}

TEST_F(SheetTest, ACardThatDoesNotReadWholeIsRefusedAndLeftByteForByte) {
    // GIVEN a saved card of three rows
    QString uuid;
    {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
        Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("Rows")));
        for (const char* text : {"first", "second", "third"}) {
            TListItem* row = TListItem::Create(QString::fromLatin1(text));
            card->GetRoot()->AddChild(row);
            row->Release();
        }
        sheet->AddCard(card.get());
        ASSERT_TRUE(sheet->Save());
        uuid = card->GetUUID();
    }
    const QString path = sheetPath() + "/" + uuid + ".qxcard";
    const QVariantMap stored = PlistCodec::decode(readAll(path)).toMap();
    ASSERT_EQ(stored["root"].toMap()["children"].toMap()["system.objects"].toList().size(), 3);

    // Changes the root's "children", or its rows through change.
    using Map = QVariantMap;
    const auto children = [](const std::function<void(Map&)>& change) {
        return [change](Map& card) {
            Map root = card["root"].toMap();
            Map list = root["children"].toMap();
            change(list);
            root["children"] = list;
            card["root"] = root;
        };
    };
    const auto firstRow = [&](const std::function<void(Map&)>& change) {
        return children([change](Map& list) {
            QVariantList rows = list["system.objects"].toList();
            Map row = rows[0].toMap();
            change(row);
            rows[0] = row;
            list["system.objects"] = rows;
        });
    };
    const auto ofClass = [&](const char* name) {
        return firstRow([name](Map& row) { row["system.class"] = QString::fromLatin1(name); });
    };
    struct Case {
        const char* what;
        std::function<void(Map&)> damage;
    };
    const Case cases[] = {
        {"the root's children a plain list",
         [](Map& card) {
             Map root = card["root"].toMap();
             root["children"] = root["children"].toMap()["system.objects"];
             card["root"] = root;
         }},
        {"the rows a dictionary", children([](Map& list) {
             list["system.objects"] = Map{{"0", list["system.objects"].toList()[0]}};
         })},
        {"a row that is no archive", children([](Map& list) {
             QVariantList rows = list["system.objects"].toList();
             rows[0] = QStringLiteral("first");
             list["system.objects"] = rows;
         })},
        {"a row that is a card", ofClass("TListCard")},
        {"a row that is a sheet-manager item", ofClass("TSheetManagerItem")},
        {"a row that is an object list", ofClass("TObjectArray")},
        {"a row whose text is a plain string",
         firstRow([](Map& row) { row["text"] = QStringLiteral("first"); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map damaged = stored;
        c.damage(damaged);
        QByteArray bytes;
        ASSERT_TRUE(PlistCodec::encode(damaged, &bytes));
        writeAll(path, bytes);
        const size_t asked = alerts.questions().size();

        // WHEN the sheet is read, a card is added, and the sheet is saved
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        sheet->LoadCards();
        Ref<TCard> added = Ref<TCard>::adopt(TCard::Create(QStringLiteral("New")));
        sheet->AddCard(added.get());
        ASSERT_TRUE(sheet->Save());

        // THEN the card is refused as an unreadable one is, and its file is as it was
        EXPECT_EQ(sheet->FindCardWithUUID(uuid), nullptr);
        ASSERT_EQ(alerts.questions().size(), asked + 1);
        EXPECT_EQ(alerts.questions().back().alert.messageText, "Error Loading Sheet");
        EXPECT_EQ(readAll(path), bytes);
        EXPECT_TRUE(listedCards(sheetPath()).contains(uuid));
    }

    // The card as it was saved still reads.
    QByteArray whole;
    ASSERT_TRUE(PlistCodec::encode(stored, &whole));
    writeAll(path, whole);
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    ASSERT_NE(sheet->FindCardWithUUID(uuid), nullptr);
    EXPECT_EQ(static_cast<TListCard*>(sheet->FindCardWithUUID(uuid))->GetAllItems()->Count(), 3);
}

TEST_F(SheetTest, EveryFixtureAndShippedCardReadsWhole) {
    QStringList files;
    for (const QString& folder : {QStringLiteral(JOBSLATE_FIXTURES "/model"),
                                  QStringLiteral(JOBSLATE_FIXTURES "/../../resources/Sheets")})
        for (QDirIterator it(folder, {QStringLiteral("*.qxcard")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            files.append(it.next());
    ASSERT_GE(files.size(), 10);
    for (const QString& file : files) {
        const TArchiveLosses losses;
        const Ref<TObject> card = Ref<TObject>::adopt(AllocateFromArchive(FSRef{file}));
        ASSERT_NE(card.get(), nullptr) << file.toStdString();
        EXPECT_EQ(losses.Count(), 0) << file.toStdString();
    }
}

TEST_F(SheetTest, DamagedCardListKeepsEveryCardFile) {
    QStringList uuids;
    {
        Ref<TSheet> sheet = savedSheet();
        for (TObject* card : *sheet->GetCards()) uuids << static_cast<TCard*>(card)->GetUUID();
    }
    rewriteKey(sheetPath() + "/info.plist", "cards", "not a list");
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    EXPECT_EQ(sheet->GetCards()->Count(), 2);
    EXPECT_TRUE(sheet->Save());
    uuids.sort();
    EXPECT_EQ(listedCards(sheetPath()), uuids);
    EXPECT_TRUE(workspace.requests.isEmpty());
}

TEST_F(SheetTest, UnsavedWorkSurvivesLoadingAndAFailedFirstWrite) {
    // A new sheet whose info.plist could not be written writes it at the next save.
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    Ref<TSheet> fresh = Ref<TSheet>::adopt(TSheet::Create(dir.filePath("Fresh.qxsheet")));
    AtomicFile::setBeforeRenameHook({});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Fresh.qxsheet/info.plist")));
    EXPECT_TRUE(fresh->IsModified());
    EXPECT_TRUE(fresh->Save());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Fresh.qxsheet/info.plist")));

    // A card added to a sheet before its files are read stays.
    savedSheet();
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    Ref<TCard> early = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Early")));
    sheet->AddCard(early.get());
    sheet->LoadCards();
    EXPECT_EQ(sheet->GetCards()->Count(), 3);
    EXPECT_EQ(sheet->FindCardWithUUID(early->GetUUID()), early.get());
}

TEST_F(SheetTest, FavouriteMarkReachesTheFileAndLeavesTheRestAsItWas) {
    struct Case {
        const char* name;
        bool open, editedBefore, changedElsewhere, unreadableInfo;
        bool modifiedAfter, inFileAfter;
    };
    const Case cases[] = {
        // A sheet that is not open has no next save: its file takes the mark at once.
        {"closed", false, false, false, false, false, true},
        {"closed, with an unsaved edit", false, true, false, false, true, true},
        {"closed, changed elsewhere", false, false, true, false, false, true},
        {"closed, info.plist unreadable", false, false, false, true, true, false},
        // The open sheet's next save writes it.
        {"open", true, false, false, false, true, false},
    };
    TSheetManager* manager = TSheetManager::SharedManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(sheetPath()).removeRecursively();
        Ref<TSheet> sheet = savedSheet();
        auto* card = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
        if (c.open) manager->SetActiveSheet(sheet.get());
        if (c.editedBefore) card->SetTitle("Edited");
        if (c.changedElsewhere) {
            ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
                sheetPath(), StringPathUtilities::kNSFileModificationDate,
                TSheet::FolderDate(sheetPath()).addSecs(30)));
        }
        const QString info = sheetPath() + "/info.plist";
        // The test's own changes to the folder are no other device's.
        const QDateTime seen = TSheet::FolderDate(sheetPath());
        const auto keepDate = [&] {
            ASSERT_TRUE(StringPathUtilities::setFileAttributeObjectValueError(
                sheetPath(), StringPathUtilities::kNSFileModificationDate, seen));
        };
        if (c.unreadableInfo) {
            ASSERT_TRUE(QFile::remove(info));
            ASSERT_TRUE(QDir().mkdir(info));
            keepDate();
        }
        const size_t asked = alerts.questions().size();

        sheet->SetFavorite(true);
        EXPECT_TRUE(sheet->IsFavorite());
        EXPECT_EQ(sheet->IsModified(), c.modifiedAfter);
        EXPECT_EQ(PlistCodec::decode(readAll(info)).toMap()["favorite"].toBool(), c.inFileAfter);
        EXPECT_EQ(PlistCodec::decode(readAll(info)).toMap()["cards"].toStringList().size(),
                  c.unreadableInfo ? 0 : 2)
            << "the rest of the file is kept";

        // A newer folder date alone asks nothing (no card file differs); the favourite is never lost.
        if (c.unreadableInfo) {
            ASSERT_TRUE(QDir().rmdir(info));
            keepDate();
        }
        card->SetTitle("Later");
        alerts.setNextAnswer(NSAlertFirstButtonReturn);
        EXPECT_TRUE(sheet->Save());
        EXPECT_EQ(alerts.questions().size() - asked, 0u);
        EXPECT_FALSE(sheet->IsModified());
        EXPECT_TRUE(Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()))->IsFavorite());
        sheet->SetFavorite(true);
        EXPECT_FALSE(sheet->IsModified()) << "the same mark again is no change";
        if (c.open) manager->SetActiveSheet(nullptr);
    }
}

// Another device changes the sheet's info.plist while it is open here: what only one side changed is
// merged, and where both changed the card order differently (or the file can't be read) this side's
// version is written and the other one is kept in the Trash.
TEST_F(SheetTest, InfoChangedElsewhereIsMergedOrKept) {
    struct Case {
        const char* name;
        std::function<void(QVariantMap& info, const QStringList& uuids)> elsewhere; // uuids: A, B, C
        std::function<void(TSheet* sheet)> here;
        QStringList listed; // titles, in the order written ("Elsewhere": a card listed there, no file yet)
        bool favorite;
        QString extra;    // the "note" key written
        bool keptInTrash; // the other info.plist was put aside
    };
    const auto reorderHere = [](TSheet* sheet) {
        sheet->ReorderCard(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(2)), 0); // C A B
    };
    const auto retitleHere = [](TSheet* sheet) {
        static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->SetTitle("A");
        sheet->SetModified(true);
    };
    const auto reverseThere = [](QVariantMap& info, const QStringList& uuids) {
        info["cards"] = QStringList{uuids[2], uuids[1], uuids[0]};
    };
    const Case cases[] = {
        {"reordered elsewhere, a card edited here",
         reverseThere,
         retitleHere,
         {"C", "B", "A"},
         false,
         {},
         false},
        {"marked a favourite and a key added elsewhere, reordered here",
         [](QVariantMap& info, const QStringList&) {
             info["favorite"] = true;
             info["note"] = "theirs";
         },
         reorderHere,
         {"C", "A", "B"},
         true,
         "theirs",
         false},
        {"a card listed elsewhere, one removed here",
         [](QVariantMap& info, const QStringList&) {
             info["cards"] = info["cards"].toStringList() << "ELSEWHERE";
         },
         [](TSheet* sheet) {
             sheet->RemoveCard(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1)), true);
         },
         {"A", "C", "Elsewhere"},
         false,
         {},
         false},
        {"a card removed elsewhere and here",
         [](QVariantMap& info, const QStringList& uuids) {
             info["cards"] = QStringList{uuids[0], uuids[2]};
         },
         [](TSheet* sheet) {
             sheet->RemoveCard(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1)), true);
         },
         {"A", "C"},
         false,
         {},
         false},
        {"reordered differently on both sides", reverseThere, reorderHere, {"C", "A", "B"}, false, {}, true},
        {"damaged elsewhere",
         [](QVariantMap& info, const QStringList&) { info.clear(); },
         retitleHere,
         {"A", "B", "C"},
         false,
         {},
         true},
    };
    const QString trash = emptyTrash();
    const QString info = sheetPath() + "/info.plist";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(sheetPath()).removeRecursively();
        QDir(trash).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(trash));
        QStringList uuids;
        {
            Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
            for (const char* title : {"A", "B", "C"}) {
                Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QString::fromLatin1(title)));
                sheet->AddCard(card.get());
                uuids << card->GetUUID();
            }
            ASSERT_TRUE(sheet->Save());
        }
        QHash<QString, QString> titles{
            {uuids[0], "A"}, {uuids[1], "B"}, {uuids[2], "C"}, {"ELSEWHERE", "Elsewhere"}};
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        sheet->LoadCards();

        QVariantMap map = PlistCodec::decode(readAll(info)).toMap();
        c.elsewhere(map, uuids);
        QByteArray bytes = "not a property list";
        if (!map.isEmpty()) {
            ASSERT_TRUE(PlistCodec::encode(map, &bytes));
        }
        writeAll(info, bytes);
        // A new modification time, as a sync tool gives, whatever the clock's granularity.
        QFile file(info);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        c.here(sheet.get());
        const size_t asked = alerts.questions().size();
        EXPECT_TRUE(sheet->Save());

        const QVariantMap written = PlistCodec::decode(readAll(info)).toMap();
        QStringList listed;
        for (const QString& uuid : written["cards"].toStringList()) listed << titles.value(uuid, uuid);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(written["favorite"].toBool(), c.favorite);
        EXPECT_EQ(sheet->IsFavorite(), c.favorite);
        EXPECT_EQ(written.value("note").toString(), c.extra);
        EXPECT_EQ(written.value("uuid").toString(), sheet->GetUUID());
        // The cards in memory follow the list written.
        QStringList shown;
        for (TObject* card : *sheet->GetCards()) shown << static_cast<TCard*>(card)->GetTitle();
        QStringList loaded = c.listed;
        loaded.removeAll("Elsewhere");
        EXPECT_EQ(shown, loaded);
        // The other version of the list (a card removed here has its own file in the Trash).
        const QStringList kept = QDir(trash).entryList({QStringLiteral("*.plist")}, QDir::Files);
        EXPECT_EQ(kept.size(), c.keptInTrash ? 1 : 0);
        EXPECT_EQ(alerts.questions().size() - asked, c.keptInTrash ? 1u : 0u);
        if (c.keptInTrash && !kept.isEmpty()) {
            EXPECT_TRUE(kept[0].startsWith("Plans (other version, ") && kept[0].endsWith(".plist"))
                << kept[0].toStdString();
            EXPECT_EQ(readAll(trash + "/" + kept[0]), bytes);
            EXPECT_EQ(alerts.questions().back().alert.messageText,
                      "The other device's version of the sheet's properties was moved to the Trash.");
        }
        // Merged once: the next save has nothing from elsewhere to take or keep.
        sheet->SetModified(true);
        EXPECT_TRUE(sheet->Save());
        EXPECT_EQ(QDir(trash).entryList({QStringLiteral("*.plist")}, QDir::Files).size(), kept.size());
        EXPECT_EQ(PlistCodec::decode(readAll(info)).toMap()["cards"], written["cards"]);
    }
}

// The version given up can't be put aside (a full disk): the person is told once, not again by the save
// asked for while the question was open, and nothing is overwritten.
TEST_F(SheetTest, AVersionThatCannotBePutAsideIsToldOnceUntilASaveSucceeds) {
    emptyTrash();
    Ref<TSheet> sheet = savedSheet();
    auto* card = static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0));
    const QString file = sheet->GetCardPath(card->GetUUID());
    ASSERT_TRUE(retitleCardFile(file, "Theirs"));
    card->SetTitle("Mine");
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    const auto restore = qScopeGuard([] { AtomicFile::setBeforeRenameHook({}); });

    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    alerts.whileAsking([&] { sheet->Save(); });
    EXPECT_FALSE(sheet->Save());

    const auto notSaved =
        std::count_if(alerts.questions().begin(), alerts.questions().end(),
                      [](const auto& q) { return q.alert.messageText.contains("was not saved"); });
    EXPECT_EQ(notSaved, 1);
    EXPECT_EQ(card->GetTitle(), "Mine");
    EXPECT_EQ(storedKey(file, "title"), "Theirs");
}

// A sync tool replaces info.plist after the save compared it, while this side's version is being
// written: the other version is merged in, not overwritten.
// The other info.plist could not be put aside (a full disk): the next save merges it again and keeps it
// aside then, rather than overwrite it.
TEST_F(SheetTest, InfoThatCouldNotBePutAsideIsMergedAgainNotOverwritten) {
    const QString trash = emptyTrash();
    Ref<TSheet> sheet = savedSheet();
    const QByteArray damaged = "written elsewhere, unreadable here";
    writeAll(sheetPath() + "/info.plist", damaged);
    static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->SetTitle("Mine");
    sheet->SetModified(true);
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    EXPECT_FALSE(sheet->Save());
    AtomicFile::setBeforeRenameHook({});
    EXPECT_EQ(readAll(sheetPath() + "/info.plist"), damaged);
    EXPECT_TRUE(QDir(trash).isEmpty());

    EXPECT_TRUE(sheet->Save());
    const QStringList aside = QDir(trash).entryList({"*.plist"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(trash + "/" + aside[0]), damaged);
    EXPECT_EQ(listedCards(sheetPath()).size(), 2);
}

TEST_F(SheetTest, InfoReplacedWhileItIsWrittenIsMergedNotOverwritten) {
    const QString trash = emptyTrash();
    Ref<TSheet> sheet = savedSheet();
    const QString info = sheetPath() + "/info.plist";
    sheet->ReorderCard(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1)), 0);
    bool replaced = false;
    AtomicFile::setBeforeRenameHook([&](const QString&) {
        if (replaced) return true;
        QVariantMap map = PlistCodec::decode(readAll(info)).toMap();
        map["note"] = "theirs";
        QByteArray bytes;
        replaced = PlistCodec::encode(map, &bytes);
        writeAll(info, bytes);
        return true;
    });
    const bool saved = sheet->Save();
    AtomicFile::setBeforeRenameHook(nullptr);

    ASSERT_TRUE(replaced);
    EXPECT_TRUE(saved);
    const QVariantMap written = PlistCodec::decode(readAll(info)).toMap();
    EXPECT_EQ(written.value("note").toString(), "theirs");
    EXPECT_EQ(written.value("cards").toStringList().value(0),
              static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID());
    EXPECT_TRUE(QDir(trash).entryList(QDir::Files).isEmpty());
}

// A sheet's info.plist written as a binary list (on a Mac) stays one, with its exact dates.
TEST_F(SheetTest, BinaryInfoKeepsItsFormAndExactDates) {
    savedSheet();
    const QString info = sheetPath() + "/info.plist";
    QVariantMap map = PlistCodec::decode(readAll(info)).toMap();
    const PlistCodec::ExactDate opened{800000000.123456};
    map["opened"] = QVariant::fromValue(opened);
    QByteArray bytes;
    ASSERT_TRUE(PlistCodec::encode(map, &bytes, PlistCodec::Format::Binary));
    writeAll(info, bytes);
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
    sheet->LoadCards();
    sheet->ReorderCard(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(1)), 0);
    ASSERT_TRUE(sheet->Save());

    const QByteArray saved = readAll(info);
    EXPECT_TRUE(saved.startsWith("bplist"));
    const QVariantMap written = PlistCodec::decode(saved).toMap();
    EXPECT_EQ(written.value("opened").value<PlistCodec::ExactDate>(), opened);
    EXPECT_EQ(written.value("cards").toStringList().value(0),
              static_cast<TCard*>(sheet->GetCards()->GetObjectValue(0))->GetUUID());
}

// The mark written straight to the file of a sheet that was not open, then taken off once it is: the
// next save writes it off, not back on.
TEST_F(SheetTest, FavouriteMarkedClosedAndUnmarkedOpenStaysUnmarked) {
    TSheetManager* manager = TSheetManager::SharedManager();
    Ref<TSheet> sheet = savedSheet();
    sheet->SetFavorite(true);
    ASSERT_TRUE(Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()))->IsFavorite());
    manager->SetActiveSheet(sheet.get());
    sheet->SetFavorite(false);
    EXPECT_TRUE(sheet->Save());
    EXPECT_FALSE(sheet->IsFavorite());
    EXPECT_FALSE(Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()))->IsFavorite());
    manager->SetActiveSheet(nullptr);
}

TEST_F(SheetTest, TheCardDeletedLastComesBackUntilTheSheetChanges) {
    RecordingAppController app;
    Ref<TCard> card;
    TSheet* sheet = openSavedSheet(&app, &card);
    TSheetManager* manager = TSheetManager::SharedManager();
    const QString uuid = card->GetUUID();
    // Closed into the dock or elsewhere: nothing to bring back.
    manager->CloseCard(card.get(), false);
    EXPECT_EQ(manager->GetDeletedCard(), nullptr);
    manager->AddCard(card.get());

    manager->CloseCard(card.get(), true);
    EXPECT_EQ(manager->GetDeletedCard(), card.get());
    EXPECT_EQ(manager->FindCard(uuid), nullptr);
    manager->RestoreDeletedCard();
    EXPECT_EQ(manager->FindCard(uuid), card.get());
    EXPECT_EQ(manager->GetDeletedCard(), nullptr);
    manager->Save();
    EXPECT_TRUE(QFileInfo::exists(sheet->GetCardPath(uuid)));

    // Another sheet opened since: the card stays deleted.
    manager->CloseCard(card.get(), true);
    manager->Close();
    EXPECT_EQ(manager->GetDeletedCard(), nullptr);
    EXPECT_EQ(manager->RestoreDeletedCard(), nullptr);
    clock.scheduler.advance(1); // the windows that left are deleted
    manager->SetDelegate(nullptr);
    manager->UnregisterAllSheets();
}

// Without a Trash a deleted card's file is kept in a folder of the program's own, which the person is told.
TEST_F(SheetTest, ADeletedCardsFileIsKeptWhereThereIsNoTrash) {
    RecordingAppController app;
    Ref<TCard> card;
    TSheet* sheet = openSavedSheet(&app, &card);
    TSheetManager* manager = TSheetManager::SharedManager();
    const QString path = sheet->GetCardPath(card->GetUUID());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    workspace.trashResult = false;

    manager->CloseCard(card.get(), true);
    const QString folder =
        ApplicationInfo::dataFolder() + "/Deleted Cards/" + QFileInfo(path).dir().dirName();
    EXPECT_FALSE(QFileInfo::exists(path));
    QFile kept(folder + "/" + QFileInfo(path).fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(folder));
    manager->Close();
    clock.scheduler.advance(1);
    manager->SetDelegate(nullptr);
    manager->UnregisterAllSheets();
    QDir(folder).removeRecursively();
}

TEST_F(SheetTest, ManagerTellsTheDelegateInOrder) {
    RecordingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    TSheet* first = manager->RegisterSheet(sheetPath());
    EXPECT_EQ(manager->RegisterSheet(sheetPath()), first);
    EXPECT_TRUE(TSheetManager::VerifySheet(sheetPath()));
    Ref<TCard> top = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Top")));
    Ref<TCard> tab = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Tab")));
    top->AddChild(tab.get());
    first->AddCard(top.get());
    TSheet* second = manager->RegisterSheet(dir.filePath("Other.qxsheet"));

    manager->Open(first);
    EXPECT_EQ(app.calls, (QStringList{"activeSheetDidChange", "makeControllerForCard"}));
    ASSERT_EQ(manager->GetControllers().size(), 1);
    EXPECT_EQ(manager->GetController(tab.get()), manager->GetControllers()[0]);
    // Shown without the focus, then activated as the front one.
    EXPECT_EQ(static_cast<RecordingCardController*>(manager->GetControllers()[0])->calls,
              (QStringList{"showWindowWithoutFocus", "showWindow"}));
    app.calls.clear();
    manager->Open(second); // another sheet is open: nothing at all
    EXPECT_TRUE(app.calls.isEmpty());
    EXPECT_EQ(manager->GeneratePreviewImage(QSizeF(1600, 800)).size(), QSize(200, 100));
    // On a screen of twice the scale: twice the pixels, drawn at the same size, so it stays sharp.
    const QImage sharp = manager->GeneratePreviewImage(QSizeF(1600, 800), 2);
    EXPECT_EQ(sharp.size(), QSize(400, 200));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(200, 100));
    // A card's picture throws a soft shadow down and to the right, none up and to the left.
    auto* shown = static_cast<RecordingCardController*>(manager->GetControllers()[0]);
    shown->frame = QRectF(400, 200, 480, 320); // at 1/8: (50, 25) to (110, 65)
    shown->preview = QImage(480, 320, QImage::Format_ARGB32_Premultiplied);
    shown->preview.fill(Qt::white);
    const QImage shadowed = manager->GeneratePreviewImage(QSizeF(1600, 800));
    const auto alphaAt = [&](int x, int y) { return qAlpha(shadowed.pixel(x, y)); };
    EXPECT_EQ(alphaAt(80, 45), 255);
    EXPECT_GT(alphaAt(112, 45), 0);
    EXPECT_GT(alphaAt(112, 45), alphaAt(120, 45)) << "the shadow fades";
    EXPECT_LT(alphaAt(112, 45), 255 * 0.3);
    EXPECT_EQ(alphaAt(30, 45), 0);
    EXPECT_EQ(alphaAt(80, 5), 0);
    shown->preview = {};

    app.calls.clear();
    manager->Close();
    EXPECT_EQ(app.calls, (QStringList{"activeSheetWillChange", "removeController", "activeSheetDidChange"}));
    EXPECT_TRUE(manager->GetControllers().isEmpty());
    EXPECT_TRUE(manager->GeneratePreviewImage(QSizeF(1600, 800)).isNull());
    app.calls.clear();
    manager->Close();
    EXPECT_TRUE(app.calls.isEmpty());

    TSheet* reread = manager->Reload(first); // not active: read again, left closed
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(manager->GetActiveSheet(), nullptr);
    EXPECT_EQ(manager->FindSheetWithUUID(reread->GetUUID()), reread);
    manager->UnregisterAllSheets();
    manager->SetDelegate(nullptr);
    clock.scheduler.advance(1);
}

TEST(SheetConverter, FramesAreClamped) {
    const auto data = [](float value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto frame = [&](float x, float y, float w, float h) {
        return QVariantMap{{"frame.origin.x", data(x)},
                           {"frame.origin.y", data(y)},
                           {"frame.size.width", data(w)},
                           {"frame.size.height", data(h)}};
    };
    EXPECT_EQ(ConvertFrameToRect(frame(10, -10, 100, 50)), QRectF(10, 40, 216, 80));
    EXPECT_EQ(ConvertFrameToRect(frame(-5, 900, 300, 200)), QRectF(-5, 780, 300, 200));
    EXPECT_EQ(ConvertFrameToRect(frame(1, 0, 216, 80)), QRectF(1, 40, 216, 80));
    EXPECT_EQ(ConvertFrameToRect(frame(1, 780, 217, 81)), QRectF(1, 780, 217, 81));
    EXPECT_EQ(ConvertFrameToRect({{"frame.origin.x", QByteArray("\x01", 1)}}), QRectF(0, 40, 400, 300));
}

TEST_F(SheetTest, ConvertsLegacyProjectsAndSheets) {
    const QString legacy = QStringLiteral(JOBSLATE_FIXTURES "/model/legacy/");
    Ref<TSheet> project =
        Ref<TSheet>::adopt(ConvertJobslateSheet(legacy + "project.qxproj", dir.filePath("Project.qxsheet")));
    ASSERT_TRUE(project);
    ASSERT_EQ(project->GetCards()->Count(), 3);
    auto* low = static_cast<TJobslate*>(project->GetCards()->GetObjectValue(0));
    EXPECT_EQ(low->GetTitle(), "Low card");
    EXPECT_EQ(low->GetFrame(), QRectF(10, 40, 216, 80));
    QStringList kinds;
    for (qint64 i = 0; i < low->GetRoot()->ChildCount(); ++i)
        kinds << low->GetRoot()->GetChild(i)->ClassName();
    EXPECT_EQ(kinds, (QStringList{"TTask", "TSeperatorItem", "TURLAttachment", "TFileAttachment",
                                  "TMailAttachment", "TImageAttachment"}));
    auto* parent = static_cast<TTask*>(low->GetRoot()->GetChild(0));
    EXPECT_TRUE(parent->IsExpanded());
    ASSERT_EQ(parent->ChildCount(), 2);
    EXPECT_TRUE(static_cast<TTask*>(parent->GetChild(0))->IsCompleted());
    EXPECT_EQ(static_cast<TTask*>(parent->GetChild(1))->GetPlainText(), "Open child");
    EXPECT_EQ(static_cast<TFileAttachment*>(low->GetRoot()->GetChild(3))->GetPath(),
              QDir::homePath() + "/notes.txt");
    EXPECT_EQ(static_cast<TJobslate*>(project->GetCards()->GetObjectValue(1))->GetFrame(),
              QRectF(20, 780, 300, 200));
    EXPECT_TRUE(project->Save());

    Ref<TSheet> notes =
        Ref<TSheet>::adopt(ConvertMemoleafSheet(legacy + "notes.mzsheet", dir.filePath("Notes.qxsheet")));
    ASSERT_TRUE(notes);
    QStringList titles;
    for (TObject* card : *notes->GetCards()) titles << static_cast<TCard*>(card)->GetTitle();
    EXPECT_EQ(titles, (QStringList{"Book", "First", "Second"})); // the stack dissolved
    auto* book = static_cast<TMemoleaf*>(notes->GetCards()->GetObjectValue(0));
    EXPECT_EQ(book->GetPlainText(), "One");
    ASSERT_EQ(book->ChildCount(), 3);
    EXPECT_EQ(static_cast<TCard*>(book->GetChild(0))->GetTitle(), "Page 2");
    EXPECT_EQ(static_cast<TCard*>(book->GetChild(1))->GetTitle(), "Page 3");
    EXPECT_EQ(static_cast<TMemoleaf*>(book->GetChild(2))->GetPlainText(), "Embedded");
    EXPECT_EQ(book->GetTabIdentifiers().size(), 4);

    QString error;
    EXPECT_EQ(ConvertMemoleafSheet(legacy + "missing.mzsheet", dir.filePath("X.qxsheet"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // Never into something that is there already.
    Ref<TSheet> existing = Ref<TSheet>::adopt(TSheet::Create(dir.filePath("Existing.qxsheet")));
    const QByteArray info = readAll(dir.filePath("Existing.qxsheet/info.plist"));
    error.clear();
    EXPECT_EQ(ConvertJobslateSheet(legacy + "project.qxproj", existing->GetPath(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ConvertMemoleafSheet(legacy + "notes.mzsheet", existing->GetPath()), nullptr);
    EXPECT_EQ(readAll(dir.filePath("Existing.qxsheet/info.plist")), info);
    QDir().mkpath(dir.filePath("project (Converted).qxsheet"));
    EXPECT_EQ(ConvertedSheetPath(legacy + "project.qxproj", dir.path()),
              dir.filePath("project (Converted) 2.qxsheet"));
}

} // namespace

namespace {

TEST_F(SheetTest, APropertyListThatIsNoLegacySheetConvertsIntoNothing) {
    const QVariantMap card{{"title", "A card"}};
    struct Case {
        const char* name;
        QVariant list;
        bool richText;
    };
    const Case cases[] = {
        {"an empty dictionary", QVariantMap(), false},
        {"a sheet's info.plist", QVariantMap{{"system.class", "TSheet"}, {"cards", QStringList{"a"}}}, false},
        {"objects that are no list", QVariantMap{{"system.objects", "text"}}, false},
        {"objects that are no cards",
         QVariantMap{{"system.objects", QVariantList{1, "two", QVariantMap{{"x", 1}}}}}, false},
        {"rich text without cards or stacks",
         QVariantMap{{"system.objects", QVariantList{QVariantMap{{"system.class", "TOther"}}}}}, true},
        {"a project's cards read as rich text", QVariantMap{{"system.objects", QVariantList{card}}}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        QByteArray bytes;
        ASSERT_TRUE(PlistCodec::encode(c.list, &bytes)) << c.name;
        const QString source = dir.filePath(QStringLiteral("source%1.plist").arg(n));
        const QString destination = dir.filePath(QStringLiteral("Converted%1.qxsheet").arg(n++));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QString error;
        TSheet* sheet = c.richText ? ConvertMemoleafSheet(source, destination, &error)
                                   : ConvertJobslateSheet(source, destination, &error);
        EXPECT_EQ(sheet, nullptr) << c.name;
        if (sheet) sheet->Release();
        EXPECT_TRUE(error.contains("not a sheet")) << c.name << " " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination)) << c.name;
    }
    // A legacy sheet without cards is still one.
    QByteArray empty;
    ASSERT_TRUE(PlistCodec::encode(QVariantMap{{"system.objects", QVariantList()}}, &empty));
    QFile file(dir.filePath("empty.qxproj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(empty);
    file.close();
    Ref<TSheet> converted =
        Ref<TSheet>::adopt(ConvertJobslateSheet(file.fileName(), dir.filePath("Empty.qxsheet")));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->GetCards()->Count(), 0);
}

} // namespace

namespace {

// A switch asked for while the close of another switch asks about a conflict is the one that stands; a
// reload of the closing sheet meanwhile leaves the first switch to go on.
TEST_F(SheetTest, ASwitchAskedForWhileAnotherSwitchsSaveAsksIsTheOneThatStands) {
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "the closing sheet reloaded meanwhile" : "another switch meanwhile");
        emptyTrash();
        RecordingAppController app;
        TSheetManager* manager = TSheetManager::SharedManager();
        Ref<TCard> kept;
        TSheet* home = openSavedSheet(&app, &kept);
        const Ref<TSheet> keepHome = Ref<TSheet>::retain(home);
        TSheet* later = manager->RegisterSheet(dir.filePath("Later.qxsheet"));
        TSheet* first = manager->RegisterSheet(dir.filePath("First.qxsheet"));
        ASSERT_TRUE(later && first);
        const QString file = home->GetCardPath(kept->GetUUID());
        clock.scheduler.advance(2);
        ASSERT_TRUE(retitleCardFile(file, "Theirs"));
        kept->SetTitle("Mine");
        int laterDone = 0;
        alerts.whileAsking([&] {
            if (reload)
                manager->Reload(home);
            else
                manager->SwitchTo(later, [&] { ++laterDone; });
        });
        alerts.setNextAnswer(NSAlertFirstButtonReturn);
        bool firstDone = false;
        manager->SwitchTo(first, [&] { firstDone = true; }); // its close saves home, which asks
        EXPECT_EQ(manager->GetActiveSheet(), reload ? first : later);
        EXPECT_EQ(laterDone, reload ? 0 : 1);
        EXPECT_EQ(firstDone, reload);
        manager->Close();
        manager->UnregisterAllSheets();
        manager->SetDelegate(nullptr);
        clock.scheduler.advance(1); // the retired windows go
    }
}

} // namespace
