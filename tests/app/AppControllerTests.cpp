#include "AppTestSupport.h"
#include "model/ModelFakes.h"

#include "foundation/Archiver.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/ModelContracts.h"
#include "model/Task.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/PanelPresenter.h"
#include "platform/PlistCodec.h"
#include "platform/calendar/FakeEventStore.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/cardwindow/StackWindowController.h"

#include <QAction>
#include <QCoreApplication>
#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSave = QStringLiteral("saveActiveSheet");

bool fileHas(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
}

// Files dated a day back, to tell which a save writes.
const QDateTime kPast = QDateTime::currentDateTimeUtc().addDays(-1);

void datePast(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(kPast, QFileDevice::FileModificationTime));
}

// As a choice in the sheet browser does.
void switchTo(TSheet* sheet) {
    TSheetManager::SharedManager()->Close();
    TSheetManager::SharedManager()->Open(sheet);
}

bool writtenSinceDated(const QString& path) {
    return QFileInfo(path).lastModified().toUTC() != kPast;
}

// Gives the list card one task and saves it in sheet; answers the task (the card holds it).
TTask* saveWithATask(TSheet* sheet, TJobslate* card) {
    TTask* task = TTask::Create(QStringLiteral("Call the plumber"));
    card->GetRoot()->AddChild(task);
    task->Release();
    sheet->AddCard(card);
    sheet->Save();
    return task;
}

TEST_F(AppControllerTest, TenEditsWithinTwoSecondsSaveOnceTwoSecondsAfterTheLast) {
    // GIVEN a saved card
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("First")));
    manager()->AddCard(card.get());
    manager()->Save();
    const QString file = home->FindCard(card->GetUUID());

    // WHEN it is edited ten times, 0.15 s apart, each edit announced
    for (int i = 0; i < 10; ++i) {
        card->SetTitle(QStringLiteral("Edit %1").arg(i));
        NotificationCenter::defaultCenter().post(kCardModifiedNotification);
        scheduler.scheduler.advance(0.15);
    }

    // THEN nothing is written until two seconds after the last edit, then everything at once
    scheduler.scheduler.advance(1.8);
    EXPECT_FALSE(fileHas(file, QStringLiteral("Edit 9")));
    EXPECT_TRUE(home->IsModified());
    scheduler.scheduler.advance(0.1);
    EXPECT_TRUE(fileHas(file, QStringLiteral("Edit 9")));
    EXPECT_FALSE(card->IsModified());
    EXPECT_FALSE(scheduler.scheduler.isPending(controller.get(), kSave));
}

TEST_F(AppControllerTest, SavingWritesOnlyWhatChangedAndThePreviewWhenTheSheetCloses) {
    // GIVEN a saved sheet whose info file is dated in the past
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("First")));
    manager()->AddCard(card.get());
    controller->saveActiveSheet();
    const QString info = home->GetInfoPath();
    datePast(info);

    // WHEN it is saved twice unchanged, as a stop signal and the end of the program do
    controller->saveActiveSheet();
    controller->saveActiveSheet();
    // THEN nothing is written
    EXPECT_FALSE(writtenSinceDated(info));

    // WHEN a card changes, its preview with it, and the sheet is saved
    card->SetTitle(QStringLiteral("Second"));
    NotificationCenter::defaultCenter().post(kCardModifiedNotification);
    QImage preview(96, 64, QImage::Format_ARGB32);
    preview.fill(Qt::red);
    home->SetPreviewImage(preview);
    controller->saveActiveSheet();
    // THEN the card is written and info.plist is not: another device editing the sheet meanwhile
    // finds no new info.plist of this one to clash with
    EXPECT_TRUE(fileHas(home->FindCard(card->GetUUID()), QStringLiteral("Second")));
    EXPECT_FALSE(writtenSinceDated(info));
    EXPECT_FALSE(home->IsModified());

    // WHEN the sheet closes
    manager()->Close();
    // THEN the new preview is written
    EXPECT_TRUE(writtenSinceDated(info));
}

TEST_F(AppControllerTest, AnEditedSheetLeftWithinTwoSecondsIsSavedAndTheNextStaysUnwritten) {
    // GIVEN two saved sheets with a card each, the first open
    const Ref<TSheet> first = Ref<TSheet>::retain(home);
    const Ref<TSheet> second =
        Ref<TSheet>::retain(manager()->RegisterSheet(folder + QStringLiteral("/Office.qxsheet")));
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("First")));
    manager()->AddCard(card.get());
    controller->saveActiveSheet();
    switchTo(second.get());
    const Ref<TMemoleaf> other = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Other")));
    manager()->AddCard(other.get());
    controller->saveActiveSheet();
    switchTo(first.get());
    ASSERT_EQ(manager()->GetActiveSheet(), first.get());
    datePast(first->GetInfoPath());
    datePast(second->GetInfoPath());

    // WHEN a card of the first changes and the second is opened before the save is due
    card->SetTitle(QStringLiteral("Changed"));
    NotificationCenter::defaultCenter().post(kCardModifiedNotification);
    scheduler.scheduler.advance(0.5);
    switchTo(second.get());
    // THEN the first went with its change; its preview looks the same, so info.plist stays
    EXPECT_TRUE(fileHas(first->FindCard(card->GetUUID()), QStringLiteral("Changed")));
    EXPECT_FALSE(writtenSinceDated(first->GetInfoPath()));
    EXPECT_FALSE(first->IsModified());

    // WHEN the program ends with the second unchanged
    scheduler.scheduler.advance(3);
    controller->applicationWillTerminate();
    // THEN nothing of it is written
    EXPECT_FALSE(writtenSinceDated(second->GetInfoPath()));
}

TEST_F(AppControllerTest, TheExitsSheetPreviewShowsTheCardsAsTheyAreNow) {
    // GIVEN a shown card whose preview was taken
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Seen")));
    auto* window = dynamic_cast<TCardWindowController*>(manager()->AddCard(card.get()));
    ASSERT_NE(window, nullptr);
    window->showWindow();
    window->updatePreviewImage();
    ASSERT_TRUE(card->HasPreviewImage());
    const QSize before = window->window()->size();

    // WHEN its window changes and the program ends before the card's preview is due again
    window->window()->resize(before + QSize(40, 30));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->uiNeedsDisplay());
    controller->applicationWillTerminate();

    // THEN the preview the sheet's was made from is the window as it is now
    EXPECT_EQ(card->GetPreviewImage().size(), window->window()->size());
    EXPECT_FALSE(home->IsModified());
}

// An end no quit request came before (the session ending, the event loop left): the preview taken
// since the last save is written all the same, so the sheet browser shows no stale one.
TEST_F(AppControllerTest, AnEndNotAskedForWritesThePreviewTakenSince) {
    manager()->Save();
    datePast(home->GetInfoPath());
    QImage preview(8, 8, QImage::Format_ARGB32);
    preview.fill(Qt::red);
    home->SetPreviewImage(preview);
    ASSERT_FALSE(home->IsModified());
    controller->applicationWillTerminate();
    EXPECT_TRUE(writtenSinceDated(home->GetInfoPath()));
    EXPECT_FALSE(home->IsModified());
}

TEST_F(AppControllerTest, ClosingTheSheetDropsThePendingSaveAndForgetsTheActiveSheet) {
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyActiveSheet), home->GetPath());
    controller->cardModifiedNotification();
    ASSERT_TRUE(scheduler.scheduler.isPending(controller.get(), kSave));
    manager()->Close();
    EXPECT_FALSE(scheduler.scheduler.isPending(controller.get(), kSave));
    EXPECT_TRUE(defaults.stringForKey(kPreferenceKeyActiveSheet).isEmpty());
}

TEST_F(AppControllerTest, ARenamedActiveSheetIsReopenedFromItsNewFolder) {
    const QString renamed = QFileInfo(home->GetPath()).path() + QStringLiteral("/Office.qxsheet");
    ASSERT_TRUE(QDir().rename(home->GetPath(), renamed));
    home->SetPath(renamed);
    controller->saveActiveSheet();
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyActiveSheet), renamed);
}

TEST_F(AppControllerTest, TheDockFollowsTheActiveSheetAlsoWhenNoneIsLeft) {
    // The dock must not keep showing the cards of a closed sheet, which may be gone.
    struct Dock : TDockWindowController {
        void setSheet(TSheet* sheet) override { sheets.append(sheet); }
        QList<TSheet*> sheets;
    } dock;
    ModelContracts::setDockWindow(&dock);
    const Ref<TSheet> keep = Ref<TSheet>::retain(home); // closing unregisters it
    manager()->Close();
    manager()->Open(home);
    ModelContracts::setDockWindow(nullptr);
    EXPECT_EQ(dock.sheets, (QList<TSheet*>{nullptr, home}));
}

TEST_F(AppControllerTest, MiniaturisedCardsGetNoWindowAndPreviewsWaitOutFullScreen) {
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Small")));
    card->SetMiniaturized(true);
    EXPECT_EQ(controller->makeControllerForCard(card.get()), nullptr);

    // A card window going full screen, back, and closed in full screen: previews wait while it is.
    const Ref<TMemoleaf> shown = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Big")));
    auto* window = dynamic_cast<TCardWindowController*>(manager()->AddCard(shown.get()));
    ASSERT_NE(window, nullptr);
    window->showWindow();
    const auto previewPending = [&] {
        controller->updateSheetPreviewAfterDelay();
        const bool pending =
            scheduler.scheduler.isPending(controller.get(), QStringLiteral("updateSheetPreview"));
        scheduler.scheduler.cancelAll(controller.get());
        return pending;
    };
    EXPECT_TRUE(previewPending());
    window->toggleFullScreen();
    ASSERT_TRUE(window->window()->isFullScreen());
    EXPECT_FALSE(previewPending());
    window->toggleFullScreen();
    ASSERT_FALSE(window->window()->isFullScreen());
    EXPECT_TRUE(previewPending());
    window->toggleFullScreen();
    EXPECT_FALSE(previewPending());
    window->windowWillClose();
    EXPECT_TRUE(previewPending());
}

// A card filling the screen would fill the sheet's preview: neither a save nor a direct request takes
// one then, and one is taken once the card is back in its place.
TEST_F(AppControllerTest, TheSheetPreviewWaitsUntilNoCardFillsTheScreen) {
    const Ref<TMemoleaf> shown = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Welcome")));
    auto* window = dynamic_cast<TCardWindowController*>(manager()->AddCard(shown.get()));
    ASSERT_NE(window, nullptr);
    window->showWindow();
    QImage held(96, 64, QImage::Format_ARGB32);
    held.fill(Qt::red);
    const auto previewIsTheHeldOne = [&] {
        const QImage preview = home->GetPreviewImage();
        return !preview.isNull() && preview.pixelColor(preview.rect().center()) == QColor(Qt::red);
    };

    window->toggleFullScreen();
    ASSERT_TRUE(window->window()->isFullScreen());
    home->SetPreviewImage(held);
    shown->SetTitle(QStringLiteral("Edited"));
    NotificationCenter::defaultCenter().post(kCardModifiedNotification);
    scheduler.scheduler.advance(2.5); // the save after the edit
    EXPECT_FALSE(home->IsModified());
    controller->updateSheetPreview();
    EXPECT_TRUE(previewIsTheHeldOne());

    window->toggleFullScreen();
    ASSERT_FALSE(window->window()->isFullScreen());
    scheduler.scheduler.advance(1.5);
    EXPECT_FALSE(previewIsTheHeldOne());
}

// The tray menu's sheets show their previews, as the main menu's do; the active one is checked.
TEST_F(AppControllerTest, TraySheetItemsShowTheSheetsPreviews) {
    TSheet* other = manager()->RegisterSheet(folder + QStringLiteral("/Other.qxsheet"));
    ASSERT_NE(other, nullptr);
    QImage preview(96, 64, QImage::Format_ARGB32);
    preview.fill(Qt::red);
    home->SetPreviewImage(preview);
    QObject parent;
    const QList<QAction*> items = controller->sheetsMenuItems(&parent);
    ASSERT_EQ(items.size(), 2);
    // A sheet without a preview shows the unknown-file icon, as its preview.
    for (QAction* item : items) {
        const bool isHome = item->text() == home->GetTitle();
        EXPECT_EQ(item->isChecked(), isHome) << item->text().toStdString();
        ASSERT_FALSE(item->icon().isNull()) << item->text().toStdString();
        const QImage shown = item->icon().pixmap(48, 32).toImage();
        EXPECT_EQ(shown.pixelColor(shown.rect().center()) == QColor(Qt::red), isHome)
            << item->text().toStdString();
    }
}

// A stack card is shown in a stack window, at once and when the sheet opens again: without one, the
// stack Add Sheet as Stack made could be neither seen nor removed.
TEST_F(AppControllerTest, StackCardsGetAStackWindow) {
    const auto stackWindows = [] {
        int count = 0;
        for (TCardControllerProtocol* shown : manager()->GetControllers())
            if (dynamic_cast<TStackWindowController*>(shown)) ++count;
        return count;
    };
    controller->addSheetAsStack();
    EXPECT_EQ(stackWindows(), 1);
    manager()->Save();
    const Ref<TSheet> keep = Ref<TSheet>::retain(home); // closing unregisters it
    manager()->Close();
    manager()->Open(home);
    EXPECT_EQ(stackWindows(), 1);
}

// The sheet's preview is made again only when a card looks otherwise, another card is shown, or the
// sheet holds a preview this program did not make (one taken from another device).
TEST_F(AppControllerTest, TheSheetPreviewIsMadeAgainOnlyWhenItsCardsOrItsHeldPreviewChanged) {
    // Counts the cards drawn into sheet previews.
    struct CountingDelegate : TSheetManagerDelegate {
        AppController* app = nullptr;
        int drawn = 0;
        TCardControllerProtocol* makeControllerForCard(TCard* card) override {
            return app->makeControllerForCard(card);
        }
        bool removeController(TCardControllerProtocol* shown) override {
            return app->removeController(shown);
        }
        void activeSheetWillChange(TSheet* sheet) override { app->activeSheetWillChange(sheet); }
        void activeSheetDidChange(TSheet* sheet) override { app->activeSheetDidChange(sheet); }
        QImage previewForController(TCardControllerProtocol* shown, QRectF* frame) override {
            ++drawn;
            return app->previewForController(shown, frame);
        }
    } counting;
    counting.app = controller.get();
    manager()->SetDelegate(&counting);
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("First")));
    manager()->AddCard(card.get());
    const Ref<TMemoleaf> other = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Other")));
    controller->updateSheetPreview();
    const auto solid = [](Qt::GlobalColor color) {
        QImage image(96, 64, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        bool madeAgain;
    } cases[] = {
        {"nothing changed", [] {}, false},
        {"a card's preview", [&] { card->SetPreviewImage(solid(Qt::blue)); }, true},
        {"the same again", [] {}, false},
        {"another card", [&] { manager()->AddCard(other.get()); }, true},
        {"the sheet's preview replaced", [&] { home->SetPreviewImage(solid(Qt::red)); }, true},
        {"nothing since", [] {}, false},
        // What it was made of is let go with the sheet.
        {"another sheet was to come", [&] { controller->activeSheetWillChange(nullptr); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        counting.drawn = 0;
        controller->updateSheetPreview();
        EXPECT_EQ(counting.drawn > 0, c.madeAgain);
        const QImage shown = home->GetPreviewImage();
        EXPECT_NE(shown.pixelColor(shown.rect().center()), QColor(Qt::red));
    }
    manager()->SetDelegate(controller.get());
}

TEST_F(AppControllerTest, PreviewsAreTakenOnlyForCardsWithoutAStoredOne) {
    for (const bool stored : {false, true}) {
        const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Seen")));
        if (stored) card->SetPreviewImage(QImage(8, 8, QImage::Format_ARGB32));
        RecordingCardController window(card.get());
        window.frame = QRectF(10, 20, 300, 200);
        QRectF frame;
        controller->previewForController(&window, &frame);
        EXPECT_EQ(window.calls.contains(QStringLiteral("updatePreviewImage")), !stored) << stored;
        EXPECT_EQ(frame, window.frame);
    }
}

TEST_F(AppControllerTest, MissingEventsAreCountedOnOutputWhenNoticesAreOff) {
    defaults.setBoolForKey(false, kPreferenceKeyEventMissingNotifications);
    controller->displayMissingEventsNotice();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(TTask::MissingEvents().isEmpty());
}

TEST_F(AppControllerTest, SheetsReadTogetherTellTheirMissingEventsInOneNoticeByTheTasksText) {
    // GIVEN sheets whose tasks name events another device's store holds, and this one does not
    defaults.setBoolForKey(true, kPreferenceKeyEventMissingNotifications);
    const auto writeSheet = [&](const QString& name, const QStringList& tasks) {
        const QString path = folder + u'/' + name + QStringLiteral(".qxsheet");
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
        Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(name));
        for (const QString& text : tasks) {
            TTask* task = TTask::Create(text);
            card->GetRoot()->AddChild(task);
            task->Release();
            task->SetDueDate(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
            EXPECT_TRUE(task->SaveEvent());
        }
        sheet->AddCard(card.get());
        EXPECT_TRUE(sheet->Save());
        return path;
    };
    SetEventStore(FakeEventStore::create());
    const QString one = writeSheet(QStringLiteral("One"), {QStringLiteral("Dentist")});
    const QString two =
        writeSheet(QStringLiteral("Two"), {QStringLiteral("Pay rent"), QStringLiteral("Call")});
    SetEventStore(FakeEventStore::create());
    TTask::ClearMissingEvents();

    struct Case {
        QStringList sheets;
        QString message, text;
    };
    const Case cases[] = {
        {{one}, QStringLiteral("Missing Calendar Event"), QStringLiteral("\"Dentist\"")},
        {{one, two}, QStringLiteral("Missing Calendar Events"), QStringLiteral("There are 3 ")},
    };
    for (const Case& c : cases) {
        // WHEN the sheets are read at once
        const size_t asked = alerts.questions().size();
        QList<Ref<TSheet>> sheets;
        for (const QString& path : c.sheets) {
            sheets.append(Ref<TSheet>::retain(TSheet::SheetFromPath(path)));
            sheets.last()->LoadCards();
        }
        scheduler.scheduler.advance(2);

        // THEN one notice tells them, by the tasks' text
        ASSERT_EQ(alerts.questions().size(), asked + 1) << c.message.toStdString();
        EXPECT_EQ(alerts.questions().back().alert.messageText, c.message);
        EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(c.text))
            << alerts.questions().back().alert.informativeText.toStdString();
    }
    SetEventStore(nullptr);
}

TEST_F(AppControllerTest, ImportedListsHaveOneRowPerNonEmptyLineWhateverTheLineEnds) {
    const QString path = write(QStringLiteral("Errands.txt"), "milk\r\neggs\rbread\n\n\r\ntea\n");
    controller->importList(path, true);
    TCard* card = nullptr;
    for (TObject* object : *home->GetCards())
        if (static_cast<TCard*>(object)->GetTitle() == QLatin1String("Errands"))
            card = static_cast<TCard*>(object);
    ASSERT_NE(card, nullptr);
    QStringList rows;
    for (TObject* row : *static_cast<TListCard*>(card)->GetRoot()->GetChildren()) {
        EXPECT_TRUE(row->IsMember(TTask::StaticClass()));
        rows.append(static_cast<TTextItem*>(row)->GetPlainText());
    }
    EXPECT_EQ(rows, (QStringList{"milk", "eggs", "bread", "tea"}));
}

TEST_F(AppControllerTest, OpenedFilesAreSortedByKind) {
    const QString text = write(QStringLiteral("Letter.txt"), "Dear reader");
    const QString other = write(QStringLiteral("picture.bin"), QByteArray(16, '\0'));
    controller->openFiles({text, other});
    ASSERT_EQ(home->GetCards()->Count(), 1);
    auto* card = static_cast<TCard*>(home->GetCards()->GetObjectValue(0));
    ASSERT_TRUE(card->IsMember(TMemoleaf::StaticClass()));
    EXPECT_EQ(card->GetTitle(), QStringLiteral("Letter"));
    EXPECT_EQ(static_cast<TMemoleaf*>(card)->GetPlainText(), QStringLiteral("Dear reader"));
}

// Runs work and says whether it returned by itself within a minute. After that the file at path,
// when work waits on it as a named pipe, gets a writer that closes at once, so the wait ends.
bool returnsWithoutWaitingOn(const QString& path, const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool waited = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::minutes(1), [&] { return finished; })) return;
        waited = true;
        lock.unlock();
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });
    work();
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    return !waited;
}

TEST_F(AppControllerTest, FilesAreImportedOnlyWhenRegularAndAtMost64MBAndAnAlertSaysWhyNot) {
    // GIVEN named pipes, a link to a device that never ends, files a byte over 64 MB, and a link
    // to a text file
    auto fifo = [&](const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    };
    auto large = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize((qint64(64) << 20) + 1));
        return file.fileName();
    };
    const QString zero = dir.filePath(QStringLiteral("Zero.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString linked = dir.filePath(QStringLiteral("Linked.txt"));
    ASSERT_TRUE(QFile::link(write(QStringLiteral("Letter.txt"), "Dear reader"), linked));
    struct Case {
        QString path;
        QString reason; // empty: imported
    };
    const Case cases[] = {
        {fifo(QStringLiteral("Pipe.txt")), QStringLiteral("\"Pipe.txt\" is a named pipe, not a file.")},
        {fifo(QStringLiteral("Pipe.rtf")), QStringLiteral("\"Pipe.rtf\" is a named pipe, not a file.")},
        {zero, QStringLiteral("\"Zero.txt\" is a device, not a file.")},
        {large(QStringLiteral("Large.txt")), QStringLiteral("\"Large.txt\" is larger than 64 MB")},
        {large(QStringLiteral("Large.rtf")), QStringLiteral("\"Large.rtf\" is larger than 64 MB")},
        {linked, {}},
    };
    for (const Case& c : cases) {
        const std::string name = QFileInfo(c.path).fileName().toStdString();
        const size_t asked = alerts.questions().size();
        const qint64 cards = home->GetCards()->Count();
        // WHEN another start hands it over as a file to open
        EXPECT_TRUE(returnsWithoutWaitingOn(c.path, [&] {
            controller->handleArguments({c.path}, dir.path());
        })) << name;
        if (c.reason.isEmpty()) {
            // THEN a file is imported, through a link too
            EXPECT_EQ(home->GetCards()->Count(), cards + 1) << name;
            EXPECT_EQ(alerts.questions().size(), asked) << name;
            continue;
        }
        // THEN nothing else is, and one alert says why
        EXPECT_EQ(home->GetCards()->Count(), cards) << name;
        ASSERT_EQ(alerts.questions().size(), asked + 1) << name;
        EXPECT_EQ(alerts.questions().back().alert.messageText,
                  QStringLiteral("The file could not be opened."));
        EXPECT_TRUE(alerts.questions().back().alert.informativeText.startsWith(c.reason))
            << alerts.questions().back().alert.informativeText.toStdString();
    }
}

TEST_F(AppControllerTest, ABurstOfLinksToNothingIsToldOnce) {
    const QString absent = QStringLiteral("jobslate://goto?card=absent");
    // WHEN one start hands over 10,000 links to a card no sheet holds
    controller->handleArguments(QStringList(10'000, absent), dir.path());
    // THEN one alert tells it
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions().back().alert.messageText,
              QStringLiteral("The card could not be found in any sheets."));
    EXPECT_TRUE(alerts.questions().back().alert.informativeText.contains(QStringLiteral("10000")));

    // WHEN 10,000 starts hand over one each, all but the first while its alert is open
    alerts.whileAsking([&] {
        for (int i = 1; i < 10'000; ++i) controller->handleArguments({absent}, dir.path());
    });
    controller->handleArguments({absent}, dir.path());
    // THEN that one alert tells it, and a link after it gets its own
    EXPECT_EQ(alerts.questions().size(), 2u);
    controller->handleArguments({absent}, dir.path());
    EXPECT_EQ(alerts.questions().size(), 3u);
}

TEST_F(AppControllerTest, ACardFileMovedIntoTheSheetIsTrashedOnlyOnceTheSheetHoldsIt) {
    // GIVEN a loose card file (the sheet "Home" leaves the manager when another opens)
    const QString homePath = home->GetPath();
    const Ref<TMemoleaf> loose = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Loose")));
    const QString path = write(QStringLiteral("Loose.qxcard"), loose->GetArchivedData());

    // WHEN "No" keeps it out of the active sheet
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    controller->openCardFile(path);

    // THEN it is shown from the scratch sheet and the file stays
    ASSERT_NE(manager()->GetActiveSheet(), nullptr);
    EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), AppController::scratchSheetPath());
    EXPECT_TRUE(workspace.requests.isEmpty());
    EXPECT_EQ(alerts.questions().front().alert.messageText,
              QStringLiteral("Move the card \"Loose\" into the sheet \"Home\"?"));

    // WHEN it is opened again, THEN the scratch sheet's card comes forward, nothing asked
    const size_t asked = alerts.questions().size();
    controller->openCardFile(path);
    EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), AppController::scratchSheetPath());
    EXPECT_EQ(alerts.questions().size(), asked);
    EXPECT_TRUE(workspace.requests.isEmpty());

    // WHEN it is opened after a restart (the scratch sheet no longer registered), THEN the same
    for (bool restarted : {false, true}) {
        manager()->Close();
        if (restarted) manager()->UnregisterSheet(manager()->FindSheet(AppController::scratchSheetPath()));
        const Ref<TSheet> homeSheet = Ref<TSheet>::retain(manager()->RegisterSheet(homePath));
        manager()->Open(homeSheet.get());
        controller->openCardFile(path);
        EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), AppController::scratchSheetPath());
        EXPECT_EQ(alerts.questions().size(), asked);
        EXPECT_EQ(homeSheet->FindCardWithUUID(loose->GetUUID()), nullptr);
    }

    // WHEN "Yes" moves a card no sheet holds into a sheet
    const Ref<TMemoleaf> fresh = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Fresh")));
    const QString freshPath = write(QStringLiteral("Fresh.qxcard"), fresh->GetArchivedData());
    manager()->Close();
    manager()->Open(manager()->RegisterSheet(homePath));
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    controller->openCardFile(freshPath);
    TSheet* sheet = manager()->GetActiveSheet();
    EXPECT_FALSE(sheet->FindCard(fresh->GetUUID()).isEmpty());
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first(),
              (RecordingWorkspace::Request{QStringLiteral("moveToTrash"), {freshPath}}));
}

TEST_F(AppControllerTest, LinksJumpAcrossSheetsAndReportWhatNoSheetHolds) {
    TSheet* other = manager()->RegisterSheet(folder + QStringLiteral("/Other.qxsheet"));
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Far")));
    other->AddCard(card.get());
    other->Save();

    controller->processURL(QUrl(QStringLiteral("jobslate://goto?card=") + card->GetUUID()));
    EXPECT_EQ(manager()->GetActiveSheet(), other);
    EXPECT_TRUE(alerts.questions().empty());

    controller->processURL(QUrl(QStringLiteral("jobslate://goto?card=none&item")));
    EXPECT_EQ(alertMessages(), (QStringList{"The card could not be found in any sheets.",
                                            "The item could not be found in any sheets."}));
    controller->processURL(QUrl(QStringLiteral("jobslate://delete?card=none")));
    EXPECT_EQ(alerts.questions().size(), 2u);
}

// A link to another sheet's card or row while the open sheet's save asks "Resolve Conflict": the
// whole switch waits for the answer, so a sheet stays open and the link's card shows.
// Each link in a fixture of its own (false: a card's link, true: a row's).
class LinkDuringQuestionTest : public AppControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkDuringQuestionTest, ALinkOpenedWhileASaveAsksSwitchesSheetsOnceTheSaveEnds) {
    // Held here: the switch lets go of the sheet it leaves.
    const Ref<TSheet> keepHome = Ref<TSheet>::retain(home);
    TSheet* other = manager()->RegisterSheet(folder + QStringLiteral("/Personal.qxsheet"));
    const Ref<TJobslate> far = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Far")));
    const TTask* task = saveWithATask(other, far.get());
    TCardItem* focused = nullptr;
    controller->hooks.focusItem = [&](TCard*, TCardItem* item) { focused = item; };
    workspace.trashFolder = dir.filePath(QStringLiteral("Trash"));
    ASSERT_TRUE(QDir().mkpath(workspace.trashFolder));
    const struct {
        const char* name;
        QString link;
    } cases[] = {
        {"a card's link", QStringLiteral("jobslate://goto?card=") + far->GetUUID()},
        {"a row's link", QStringLiteral("jobslate://goto?item=") + task->GetUUID()},
    };
    {
        const auto& c = cases[GetParam() ? 1 : 0];
        SCOPED_TRACE(c.name);
        focused = nullptr;
        // GIVEN the open sheet's card changed here and on another device
        if (manager()->GetActiveSheet() != home) {
            manager()->Close();
            manager()->Open(home);
        }
        const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Mine")));
        manager()->AddCard(card.get());
        controller->saveActiveSheet();
        const QString mine = home->GetCardPath(card->GetUUID());
        ASSERT_TRUE(retitleCardFile(mine, QStringLiteral("Theirs")));
        card->SetTitle(QStringLiteral("Mine, changed"));
        const size_t asked = alerts.questions().size();

        // WHEN the link comes while the save's question is open
        alerts.whileAsking([&] { controller->processURL(QUrl(c.link)); });
        controller->saveActiveSheet();

        // THEN once answered the link's sheet is open, its card shown (its row focused)
        ASSERT_GT(alerts.questions().size(), asked);
        EXPECT_EQ(alerts.questions()[asked].alert.messageText, QStringLiteral("Resolve Conflict"));
        EXPECT_EQ(manager()->GetActiveSheet(), other);
        TCard* shown = manager()->FindCard(far->GetUUID());
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(manager()->GetController(shown), nullptr);
        if (QString(c.name) == QLatin1String("a row's link")) {
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->GetUUID(), task->GetUUID());
        }
        EXPECT_TRUE(fileHas(mine, QStringLiteral("Mine, changed")));
    }
}
INSTANTIATE_TEST_SUITE_P(Links, LinkDuringQuestionTest, ::testing::Bool());

// A card file or a sheet file opened while the open sheet's save asks "Resolve Conflict": the switch
// waits for the answer, so a sheet stays open, and a card kept out of the open sheet never lands in it.
TEST_F(AppControllerTest, AFileOpenedWhileASaveAsksSwitchesSheetsOnceTheSaveEnds) {
    const Ref<TSheet> keepHome = Ref<TSheet>::retain(home);
    TSheet* other = manager()->RegisterSheet(folder + QStringLiteral("/Personal.qxsheet"));
    const Ref<TMemoleaf> far = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Far")));
    other->AddCard(far.get());
    other->Save();
    const Ref<TMemoleaf> loose = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Loose")));
    const QString cardFile = write(QStringLiteral("Loose.qxcard"), loose->GetArchivedData());
    const struct {
        const char* name;
        QString file;
        QString opened; // the sheet open once the question is answered
    } cases[] = {
        {"a card file kept out of the sheet", cardFile, AppController::scratchSheetPath()},
        {"a sheet file", other->GetPath(), other->GetPath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN the open sheet's card changed here and on another device
        manager()->SwitchTo(home);
        const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Mine")));
        manager()->AddCard(card.get());
        controller->saveActiveSheet();
        ASSERT_TRUE(retitleCardFile(home->GetCardPath(card->GetUUID()), QStringLiteral("Theirs")));
        card->SetTitle(QStringLiteral("Mine, changed"));

        // WHEN the file is opened while the save's question is open ("No": not into the open sheet)
        alerts.setNextAnswer(NSAlertSecondButtonReturn);
        alerts.whileAsking([&] { controller->openFiles({c.file}); });
        controller->saveActiveSheet();

        // THEN once answered its sheet is open, and the open sheet's list does not name the card
        ASSERT_NE(manager()->GetActiveSheet(), nullptr);
        EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), c.opened);
        QFile info(home->GetInfoPath());
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        EXPECT_FALSE(PlistCodec::decode(info.readAll())
                         .toMap()
                         .value(QStringLiteral("cards"))
                         .toStringList()
                         .contains(loose->GetUUID()));
        EXPECT_EQ(home->FindCardWithUUID(loose->GetUUID()), nullptr);
        if (c.file == cardFile) {
            EXPECT_NE(manager()->GetActiveSheet()->FindCardWithUUID(loose->GetUUID()), nullptr);
        }
    }
    EXPECT_NE(manager()->FindCard(far->GetUUID()), nullptr);
}

// "Yes" to moving an opened card into the sheet while the sheet's save asks about a conflict: once the
// save ends the card is in the sheet's file and its opened file is in the Trash, not left behind.
TEST_F(AppControllerTest, ACardMovedInWhileASaveAsksLeavesNoFileBehind) {
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Mine")));
    manager()->AddCard(card.get());
    controller->saveActiveSheet();
    ASSERT_TRUE(retitleCardFile(home->GetCardPath(card->GetUUID()), QStringLiteral("Theirs")));
    card->SetTitle(QStringLiteral("Mine, changed"));
    const Ref<TMemoleaf> loose = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Loose")));
    const QString cardFile = write(QStringLiteral("Loose.qxcard"), loose->GetArchivedData());

    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Yes", move it in
    alerts.whileAsking([&] { controller->openFiles({cardFile}); });
    controller->saveActiveSheet();

    EXPECT_EQ(manager()->GetActiveSheet(), home);
    EXPECT_FALSE(home->FindCard(loose->GetUUID()).isEmpty());
    EXPECT_TRUE(QFile::exists(home->GetCardPath(loose->GetUUID())));
    EXPECT_FALSE(home->IsModified());
    EXPECT_TRUE(
        workspace.requests.contains(RecordingWorkspace::Request{QStringLiteral("moveToTrash"), {cardFile}}));
}

// A save's alert (a full disk) stays open past the next autosave: that save runs once the alert is
// closed, so what was typed reaches the file without another keystroke.
TEST_F(AppControllerTest, AnAutosaveDueWhileASavesAlertIsOpenRunsWhenItCloses) {
    // GIVEN a saved card typed into while its file can't be written
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Before")));
    manager()->AddCard(card.get());
    controller->saveActiveSheet();
    const QString file = home->GetCardPath(card->GetUUID());
    AtomicFile::setBeforeRenameHook([](const QString&) { return false; });
    const auto restore = qScopeGuard([] { AtomicFile::setBeforeRenameHook({}); });
    card->SetTitle(QStringLiteral("Typed"));

    // WHEN the save's alert is open when the next autosave comes due, and room is made meanwhile
    alerts.whileAsking([this] {
        AtomicFile::setBeforeRenameHook({});
        scheduler.scheduler.advance(2);
    });
    scheduler.scheduler.advance(2);

    // THEN the save that came due wrote the card once the alert was closed
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].alert.messageText.contains(QStringLiteral("could not be saved")));
    EXPECT_FALSE(card->IsModified());
    EXPECT_TRUE(fileHas(file, QStringLiteral("Typed")));
}

TEST_F(AppControllerTest, ALinkToAMinimisedCardBringsItBackThroughTheDock) {
    struct Dock : TDockWindowController {
        void setSheet(TSheet*) override {}
        void restoreMiniaturizedCard(TCard* card) override {
            restored.append(card);
            card->SetMiniaturized(false);
        }
        QList<TCard*> restored;
    } dock;
    ModelContracts::setDockWindow(&dock);
    const Ref<TMemoleaf> open = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Open")));
    const Ref<TMemoleaf> minimised = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Small")));
    minimised->SetMiniaturized(true);
    home->AddCard(open.get());
    home->AddCard(minimised.get());

    for (TMemoleaf* card : {open.get(), minimised.get()})
        controller->processURL(QUrl(QStringLiteral("jobslate://goto?card=") + card->GetUUID()));
    ModelContracts::setDockWindow(nullptr);
    EXPECT_EQ(dock.restored, QList<TCard*>{minimised.get()});
    EXPECT_TRUE(alerts.questions().empty());
}

TEST_F(AppControllerTest, SheetBundlesOpenAfterTheMoveOfferUnlessRegistered) {
    TSheet* other = manager()->RegisterSheet(folder + QStringLiteral("/Other.qxsheet"));
    EXPECT_TRUE(controller->openSheetFile(other->GetPath()));
    EXPECT_EQ(manager()->GetActiveSheet(), other);
    EXPECT_TRUE(alerts.questions().empty());

    const QString outside = dir.filePath(QStringLiteral("Away.qxsheet"));
    manager()->RegisterSheet(outside)->Save();
    manager()->UnregisterSheet(manager()->FindSheet(outside));
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    EXPECT_TRUE(controller->openSheetFile(outside));
    EXPECT_EQ(alertMessages(), QStringList{"Move the sheet \"Away.qxsheet\" into the sheet folder?"});
    EXPECT_EQ(manager()->GetActiveSheet()->GetPath(), outside);
}

TEST_F(AppControllerTest, NewCardKindsFollowTheSetting) {
    struct Case {
        qint64 kind;
        TObjectClass cardClass;
    };
    const Case cases[] = {{1, TJobslate::StaticClass()},
                          {2, TMemoleaf::StaticClass()},
                          {3, TJobslate::StaticClass()},
                          {0, TJobslate::StaticClass()},
                          {7, TJobslate::StaticClass()}};
    for (const Case& c : cases) {
        defaults.setIntegerForKey(c.kind, kPreferenceKeyDefaultNewCardKind);
        const qint64 before = home->GetCards()->Count();
        controller->perform(QStringLiteral("newDocument"));
        ASSERT_EQ(home->GetCards()->Count(), before + 1) << c.kind;
        auto* card = static_cast<TCard*>(home->GetCards()->GetObjectValue(before));
        EXPECT_TRUE(card->IsMember(c.cardClass)) << c.kind;
        EXPECT_EQ(card->GetTitle(), QStringLiteral("Untitled")) << c.kind;
    }
}

TEST_F(AppControllerTest, NewSheetTakesAFreeNameAndGetsAFirstCard) {
    QDir().mkpath(folder + QStringLiteral("/Untitled.qxsheet"));
    controller->perform(QStringLiteral("newSheet"));
    TSheet* sheet = manager()->GetActiveSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet, home);
    EXPECT_EQ(QFileInfo(sheet->GetPath()).dir().path(), folder);
    EXPECT_NE(QFileInfo(sheet->GetPath()).fileName(), QStringLiteral("Untitled.qxsheet"));
    EXPECT_EQ(sheet->GetCards()->Count(), 1);
}

TEST_F(AppControllerTest, ConvertOffersOnlyLegacySheetsAndConvertsNoOtherFile) {
    ScopedScriptedPanelPresenter panels;
    // A property list that would convert into an empty sheet were its kind not looked at.
    const QString other =
        write(QStringLiteral("Notes.plist"), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    panels.setNextChoice({other});
    controller->perform(QStringLiteral("convertLegacySheets"));
    ASSERT_EQ(panels.panels().size(), 1u);
    EXPECT_EQ(panels.panels()[0].allowedExtensions, (QStringList{"qxproj", "mzsheet"}));
    EXPECT_TRUE(alertMessages().contains(QStringLiteral("Some sheets could not be converted.")));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*Converted*")}, QDir::AllEntries), QStringList());
}

TEST_F(AppControllerTest, CheckForUpdatesAnswersWithTheVersion) {
    controller->perform(QStringLiteral("checkForUpdates"));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].alert.messageText.contains(ApplicationInfo::version()));
}

TEST_F(AppControllerTest, OpenSheetChoosesASheetFolderAndSaysWhenAFolderIsNone) {
    ScopedScriptedPanelPresenter panels;
    // A sheet is a folder here: the panel chooses folders, which a file panel would only open.
    const QString sheet = folder + QStringLiteral("/Other.qxsheet");
    const QString plain = folder + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(sheet) && QDir().mkpath(plain));
    panels.setNextChoice({sheet});
    controller->perform(QStringLiteral("openDocument"));
    ASSERT_EQ(panels.panels().size(), 1u);
    EXPECT_TRUE(panels.panels()[0].canChooseDirectories);
    EXPECT_FALSE(panels.panels()[0].canChooseFiles);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests[0].arguments, QStringList{sheet});
    EXPECT_TRUE(alertMessages().isEmpty());

    // A folder that is no sheet opens nothing, and the person is told.
    panels.setNextChoice({plain});
    controller->perform(QStringLiteral("openDocument"));
    EXPECT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("\"Photos\" is not a sheet.")});
}

TEST_F(AppControllerTest, DrawerOffAlsoTurnsTheListOff) {
    defaults.setBoolForKey(true, kPreferenceKeyShowSheetsAsDrawer);
    defaults.setBoolForKey(true, kPreferenceKeyShowSheetsAsList);
    controller->perform(QStringLiteral("showSheetsAsDrawer"));
    EXPECT_FALSE(defaults.boolForKey(kPreferenceKeyShowSheetsAsDrawer));
    EXPECT_FALSE(defaults.boolForKey(kPreferenceKeyShowSheetsAsList));
}

} // namespace

namespace {

TEST_F(AppControllerTest, ItemLinksFocusTheRowInItsSheet) {
    TSheet* other = manager()->RegisterSheet(folder + QStringLiteral("/Other.qxsheet"));
    const Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Plans")));
    const TTask* task = saveWithATask(other, card.get());
    TCardItem* focused = nullptr;
    controller->hooks.focusItem = [&](TCard*, TCardItem* item) { focused = item; };

    controller->processURL(QUrl(QStringLiteral("jobslate://goto?item=") + task->GetUUID().toLower()));

    EXPECT_EQ(manager()->GetActiveSheet(), other);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->GetUUID(), task->GetUUID());
    EXPECT_TRUE(alerts.questions().empty());
}

} // namespace

namespace {

TEST_F(AppControllerTest, LaunchOpensTheCalendarStoreAndReopensOnlyAStoredSheetThatExists) {
    // GIVEN a stored active sheet that exists, the program's first launch
    manager()->Close();
    const QString homePath = folder + QStringLiteral("/Home.qxsheet");
    defaults.setObjectForKey(homePath, kPreferenceKeyActiveSheet);
    SetEventStore(nullptr);

    // WHEN it launches
    ASSERT_TRUE(controller->applicationDidFinishLaunching());

    // THEN the store is open, the defaults are written once, and the sheet comes back as an open request
    EXPECT_NE(EventStore(), nullptr);
    EXPECT_TRUE(defaults.boolForKey(kPreferenceKeyLaunchedFirstTime));
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("Launched first time.")));
    EXPECT_TRUE(controller->restoringPreviousSheet());
    EXPECT_TRUE(
        workspace.requests.contains(RecordingWorkspace::Request{QStringLiteral("openFiles"), {homePath}}));

    // WHEN the program launches again with a stored sheet that is gone
    AppController again;
    defaults.setObjectForKey(folder + QStringLiteral("/Gone.qxsheet"), kPreferenceKeyActiveSheet);
    workspace.requests.clear();
    ASSERT_TRUE(again.applicationDidFinishLaunching());
    EXPECT_FALSE(again.restoringPreviousSheet());
    EXPECT_TRUE(workspace.requests.isEmpty());
    manager()->SetDelegate(controller.get());
    ModelContracts::setApplicationDelegate(controller.get());
    SetEventStore(nullptr);
}

} // namespace

namespace {

// A card file as another copy of the program (or someone else) wrote it, with the uuid given.
void writeCardFile(TCard* card, const QString& uuid, const QString& path) {
    TArchiver* archiver = card->CopyArchive();
    archiver->SetValue(QStringLiteral("uuid"), uuid);
    ASSERT_EQ(archiver->Save(path), 0);
    archiver->Release();
}

TEST_F(AppControllerTest, AnOpenedCardFileNeverReplacesACardOfTheSheetNorWritesOutsideIt) {
    // GIVEN a saved card in the active sheet
    const Ref<TMemoleaf> kept = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Kept")));
    manager()->AddCard(kept.get());
    manager()->Save();
    const QString keptFile = home->FindCard(kept->GetUUID());
    ASSERT_FALSE(keptFile.isEmpty());

    // WHEN its own file, and another version with its uuid, are opened
    const Ref<TMemoleaf> other = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Other")));
    const QString otherFile = dir.filePath(QStringLiteral("Other.qxcard"));
    writeCardFile(other.get(), kept->GetUUID(), otherFile);
    for (const QString& path : {keptFile, otherFile}) controller->openCardFile(path);

    // THEN the sheet's own card comes forward each time, nothing asked: nothing is trashed and the sheet
    // keeps one card of that uuid, its own
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(workspace.requests.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(keptFile));
    EXPECT_TRUE(QFileInfo::exists(otherFile));
    manager()->Save();
    EXPECT_TRUE(fileHas(keptFile, QStringLiteral("Kept")));
    EXPECT_FALSE(fileHas(keptFile, QStringLiteral("Other")));
    int copies = 0;
    for (TObject* object : *home->GetCards())
        if (static_cast<TCard*>(object)->GetUUID() == kept->GetUUID()) ++copies;
    EXPECT_EQ(copies, 1);

    // WHEN a card file names a uuid that leads out of the sheet folder
    const QString hostile = dir.filePath(QStringLiteral("Hostile.qxcard"));
    writeCardFile(other.get(), QStringLiteral("../Escaped"), hostile);
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    EXPECT_FALSE(controller->openCardFile(hostile));
    manager()->Save();

    // THEN it is not read: nothing is written beside the sheet and the file stays
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Escaped.qxcard")));
    EXPECT_TRUE(QFileInfo::exists(hostile));
    EXPECT_TRUE(workspace.requests.isEmpty());
}

} // namespace
