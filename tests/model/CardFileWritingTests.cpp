#include "foundation/Archiver.h"
#include "model/CardFileWriting.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Sheet.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "utilities/Clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where two files' bytes first differ, with a few bytes of each from there; empty when they are the same.
std::string difference(const QByteArray& file, const QByteArray& expected) {
    if (file == expected) return {};
    qsizetype at = 0;
    while (at < file.size() && at < expected.size() && file[at] == expected[at]) ++at;
    return QStringLiteral("at %1 of %2 and %3 bytes: \"%4\" where \"%5\" was expected")
        .arg(at)
        .arg(file.size())
        .arg(expected.size())
        .arg(QString::fromUtf8(file.mid(std::max<qsizetype>(0, at - 40), 120)),
             QString::fromUtf8(expected.mid(std::max<qsizetype>(0, at - 40), 120)))
        .toStdString();
}

// The card's file as a whole encoding writes it.
QByteArray wholeEncoding(TCard* card) {
    TArchiver* archiver = card->CopyArchive();
    const QByteArray bytes = archiver->CopyXMLData();
    archiver->Release();
    return bytes;
}

template <class T> T* rowAt(TTreeNode* parent, qint64 index) {
    return static_cast<T*>(parent->GetChild(index));
}

// How many rows the saves in a scope encoded and copied.
struct RowWork {
    quint64 encoded = CardFileWriting::RowsEncoded();
    quint64 copied = CardFileWriting::RowsCopied();
    quint64 encodedSince() const { return CardFileWriting::RowsEncoded() - encoded; }
    quint64 copiedSince() const { return CardFileWriting::RowsCopied() - copied; }
};

class CardFileWritingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
    }
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }

    QString sheetPath() const { return dir.filePath("Rows.qxsheet"); }
    TListItem* add(TTreeNode* parent, const QString& text) {
        TListItem* item = TListItem::Create(text);
        parent->AddChild(item);
        item->Release();
        return item;
    }
    TTask* addTask(TTreeNode* parent, const QString& text) {
        TTask* task = TTask::Create(text);
        parent->AddChild(task);
        task->Release();
        return task;
    }
    // Three groups under the root, each of two rows, the first of them with a row of its own:
    // "g1" > "c1a" > "d1", "c1b".
    void addGroups(TListCard* card) {
        for (int g = 0; g < 3; ++g) {
            TListItem* group = add(card->GetRoot(), QStringLiteral("g%1").arg(g));
            add(add(group, QStringLiteral("c%1a").arg(g)), QStringLiteral("d%1").arg(g));
            add(group, QStringLiteral("c%1b").arg(g));
        }
    }
    // The sheet read anew from its folder, as after a restart.
    Ref<TSheet> reread() {
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(sheetPath()));
        sheet->LoadCards();
        return sheet;
    }
    static TListCard* firstCard(TSheet* sheet) {
        return static_cast<TListCard*>(sheet->GetCards()->GetObjectValue(0));
    }

    AutoreleasePool pool;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
};

TEST_F(CardFileWritingTest, ASaveAfterAKeystrokeEncodesOnlyTheRowAndTheRowsAboveIt) {
    // GIVEN a card of rows in three levels, saved
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
    Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create("Rows"));
    addGroups(card.get());
    sheet->AddCard(card.get());
    ASSERT_TRUE(sheet->Save());
    TTreeNode* group = card->GetRoot()->GetChild(1);
    auto* deepest = rowAt<TListItem>(group->GetChild(0), 0);

    // WHEN a character is typed in the deepest row of the middle group and the card saved
    RowWork work;
    AttributedString text = deepest->GetText();
    text.append("x", text.attributesAt(0));
    deepest->SetText(text);
    ASSERT_TRUE(sheet->Save());

    // THEN the row, its parent, its group and the root are encoded, the other rows copied
    EXPECT_EQ(work.encodedSince(), 4u);
    EXPECT_EQ(work.copiedSince(), 3u) << "the two other groups and the row beside the row's parent";
    EXPECT_EQ(difference(fileBytes(sheet->GetCardPath(card->GetUUID())), wholeEncoding(card.get())), "");

    // AND after a restart the first save encodes every row: where they were written is not known
    Ref<TSheet> again = reread();
    TListCard* read = firstCard(again.get());
    rowAt<TListItem>(read->GetRoot(), 0)->SetText(QStringLiteral("g0 changed"));
    RowWork first;
    ASSERT_TRUE(again->Save());
    EXPECT_EQ(first.encodedSince(), 1u + 12u);
    EXPECT_EQ(first.copiedSince(), 0u);
    RowWork second;
    rowAt<TListItem>(read->GetRoot(), 2)->SetText(QStringLiteral("g2 changed"));
    ASSERT_TRUE(again->Save());
    EXPECT_EQ(second.encodedSince(), 2u);
    EXPECT_EQ(difference(fileBytes(again->GetCardPath(read->GetUUID())), wholeEncoding(read)), "");
}

// A card file read at start, when encoding the card gives its bytes, is copied from at the first save
// after an edit; a file written otherwise (another program's spacing) is encoded whole, and the card
// keeps every row either way.
TEST_F(CardFileWritingTest, AFileReadIsCopiedFromOnlyWhenEncodingTheCardGivesItsBytes) {
    const struct {
        const char* name;
        QByteArray (*rewrite)(QByteArray);
        quint64 encoded; // by the save after the edit
    } cases[] = {
        {"written here", [](QByteArray bytes) { return bytes; }, 2},
        {"written elsewhere", [](QByteArray bytes) { return bytes.replace("</array>", "</array>\n"); },
         1 + 12},
    };
    for (const auto& c : cases) {
        // GIVEN a saved card whose file is rewritten as the case says, read after a restart
        QTemporaryDir folder;
        const QString path = folder.filePath("Rows.qxsheet");
        QString cardPath;
        {
            Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
            Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create("Rows"));
            addGroups(card.get());
            sheet->AddCard(card.get());
            ASSERT_TRUE(sheet->Save());
            cardPath = sheet->GetCardPath(card->GetUUID());
        }
        QFile file(cardPath);
        const QByteArray rewritten = c.rewrite(fileBytes(cardPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(rewritten) == rewritten.size());
        file.close();
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(path));
        sheet->LoadCards();
        TListCard* card = firstCard(sheet.get());
        ASSERT_TRUE(card) << c.name;

        // WHEN the sheet has rested, then a row is edited and the card saved
        sheet->AdoptCardFiles(0);
        rowAt<TListItem>(card->GetRoot(), 2)->SetText(QStringLiteral("g2 changed"));
        RowWork work;
        ASSERT_TRUE(sheet->Save());

        // THEN only the file written here was copied from, and the file is the card's whole encoding
        EXPECT_EQ(work.encodedSince(), c.encoded) << c.name;
        EXPECT_EQ(difference(fileBytes(cardPath), wholeEncoding(card)), "") << c.name;
    }
}

// Whether the file is adopted before an edit or after it (when it is not), the saves after it write the
// card's whole encoding: tasks with events, a card embedded in a row, a tab, rows moved.
TEST_F(CardFileWritingTest, SavesAfterAFileIsAdoptedWriteTheWholeEncoding) {
    ScopedScriptedAlertPresenter alerts;
    auto store = FakeEventStore::create();
    SetEventStore(store);
    QString uuid;
    {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
        Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create("Jobs"));
        addGroups(card.get());
        TTask* task = addTask(rowAt<TTreeNode>(card->GetRoot(), 2), QStringLiteral("task"));
        task->SetDueDate(Clock::shared().now().addDays(3));
        addTask(card->GetRoot(), QStringLiteral("plain task"));
        Ref<TJobslate> embedded = Ref<TJobslate>::adopt(TJobslate::Create("Embedded"));
        addGroups(embedded.get());
        addTask(embedded->GetRoot(), QStringLiteral("inner task"));
        Ref<TCardAttachment> holder = Ref<TCardAttachment>::adopt(TCardAttachment::Create(embedded.get()));
        rowAt<TTreeNode>(card->GetRoot(), 1)->AddChild(holder.get());
        Ref<TListCard> tab = Ref<TListCard>::adopt(TListCard::Create("Tab"));
        addGroups(tab.get());
        card->AddChild(tab.get());
        sheet->AddCard(card.get());
        ASSERT_TRUE(sheet->Save());
        uuid = card->GetUUID();
    }
    // As a sheet that read the card writes it (the first save of the card made here lists one uuid fewer).
    QString cardPath;
    {
        Ref<TSheet> sheet = reread();
        firstCard(sheet.get())->SetModified(true);
        ASSERT_TRUE(sheet->Save());
        cardPath = sheet->GetCardPath(uuid);
    }
    const QByteArray original = fileBytes(cardPath);
    const auto taskIn = [](TJobslate* card) { return rowAt<TTask>(card->GetRoot()->GetChild(2), 2); };
    const auto embeddedIn = [](TJobslate* card) {
        return static_cast<TJobslate*>(rowAt<TCardAttachment>(card->GetRoot()->GetChild(1), 2)->GetCard());
    };
    const QDateTime now = Clock::shared().now();
    const struct {
        const char* name;
        std::function<void(TJobslate*)> change;
    } steps[] = {
        {"text",
         [](TJobslate* c) { rowAt<TListItem>(c->GetRoot()->GetChild(0), 1)->SetText(QStringLiteral("x")); }},
        {"expanded", [](TJobslate* c) { rowAt<TListItem>(c->GetRoot(), 0)->SetExpanded(true); }},
        {"due date", [&](TJobslate* c) { taskIn(c)->SetDueDate(now.addDays(9)); }},
        {"completed", [&](TJobslate* c) { taskIn(c)->SetCompleted(true); }},
        {"a due date for a plain task",
         [&](TJobslate* c) { rowAt<TTask>(c->GetRoot(), 3)->SetDueDate(now.addDays(2)); }},
        {"event gone from the store, then text",
         [&](TJobslate* c) {
             store->eraseRecord(taskIn(c)->GetEvent()->eventIdentifier());
             rowAt<TListItem>(c->GetRoot(), 0)->SetText(QStringLiteral("y"));
         }},
        {"embedded row",
         [&](TJobslate* c) { rowAt<TListItem>(embeddedIn(c)->GetRoot(), 1)->SetText(QStringLiteral("e")); }},
        {"embedded task's due date",
         [&](TJobslate* c) { rowAt<TTask>(embeddedIn(c)->GetRoot(), 3)->SetDueDate(now.addDays(4)); }},
        {"tab row",
         [](TJobslate* c) {
             rowAt<TListItem>(static_cast<TListCard*>(c->GetChild(0))->GetRoot(), 1)
                 ->SetText(QStringLiteral("t"));
         }},
        {"row moved deeper",
         [](TJobslate* c) { c->GetRoot()->GetChild(0)->AddChild(c->GetRoot()->GetChild(1)); }},
        {"title", [](TJobslate* c) { c->SetTitle(QStringLiteral("renamed")); }},
    };
    for (const auto& step : steps)
        for (const bool adoptAfterEdit : {false, true}) {
            QFile file(cardPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(original) == original.size());
            file.close();
            Ref<TSheet> sheet = reread();
            auto* card = static_cast<TJobslate*>(firstCard(sheet.get()));
            ASSERT_TRUE(card);
            if (!adoptAfterEdit) sheet->AdoptCardFiles(0);
            step.change(card);
            if (adoptAfterEdit) sheet->AdoptCardFiles(0);
            RowWork work;
            ASSERT_TRUE(sheet->Save()) << step.name;
            EXPECT_EQ(difference(fileBytes(cardPath), wholeEncoding(card)), "")
                << step.name << adoptAfterEdit;
            EXPECT_EQ(work.copiedSince() > 0, !adoptAfterEdit) << step.name << adoptAfterEdit;
            rowAt<TListItem>(card->GetRoot(), 2)->SetText(QStringLiteral("again"));
            ASSERT_TRUE(sheet->Save()) << step.name;
            EXPECT_EQ(difference(fileBytes(cardPath), wholeEncoding(card)), "") << step.name << " again";
        }
    SetEventStore(nullptr);
}

// A save stopped part way through (the disk full) leaves the file as it was, and the next save writes
// the whole encoding: nothing the stopped save copied or encoded is taken for what the file holds.
TEST_F(CardFileWritingTest, ASaveStoppedPartWayLeavesNothingToCopyWrongly) {
    ScopedScriptedAlertPresenter alerts;
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
    Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create("Long"));
    for (int i = 0; i < 100; ++i) addGroups(card.get());
    sheet->AddCard(card.get());
    ASSERT_TRUE(sheet->Save());
    const QString path = sheet->GetCardPath(card->GetUUID());
    const QByteArray before = fileBytes(path);
    ASSERT_GT(before.size(), 600 * 1024);

    // Changes that keep every row where it was in the file.
    rowAt<TListItem>(card->GetRoot(), 0)->SetText(QStringLiteral("G0"));
    rowAt<TListItem>(card->GetRoot(), 299)->SetText(QStringLiteral("G2"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 400 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = sheet->Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(path), before);

    rowAt<TListItem>(card->GetRoot(), 150)->SetText(QStringLiteral("middle, changed"));
    ASSERT_TRUE(sheet->Save());
    EXPECT_EQ(difference(fileBytes(path), wholeEncoding(card.get())), "");
}

// An edit inside a card embedded in a row reaches the file, after a restart too, however the rows
// around the embedding row were written before.
TEST_F(CardFileWritingTest, AnEditInsideAnEmbeddedCardIsInTheFileAfterARestart) {
    // GIVEN a card whose middle row embeds a card of rows, saved
    {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
        Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create("Holder"));
        TListItem* top = add(card->GetRoot(), "top");
        Ref<TListCard> embedded = Ref<TListCard>::adopt(TListCard::Create("Embedded"));
        add(add(embedded->GetRoot(), "e0"), "e00");
        add(embedded->GetRoot(), "e1");
        Ref<TCardAttachment> holder = Ref<TCardAttachment>::adopt(TCardAttachment::Create(embedded.get()));
        top->AddChild(holder.get());
        add(top, "after");
        add(card->GetRoot(), "last");
        sheet->AddCard(card.get());
        ASSERT_TRUE(sheet->Save());
    }
    const auto embeddedRow = [](TListCard* card, qint64 index) {
        auto* holder = rowAt<TCardAttachment>(card->GetRoot()->GetChild(0), 0);
        return rowAt<TListItem>(static_cast<TListCard*>(holder->GetCard())->GetRoot(), index);
    };
    const auto embeddedText = [&](const QString& path, qint64 index) {
        Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(path));
        sheet->LoadCards();
        return embeddedRow(firstCard(sheet.get()), index)->GetPlainText();
    };

    // WHEN, after a restart, a row is changed and saved (the rows are written once), then a row
    // inside the embedded card is changed and saved, twice
    Ref<TSheet> sheet = reread();
    TListCard* card = firstCard(sheet.get());
    rowAt<TListItem>(card->GetRoot(), 1)->SetText(QStringLiteral("last, changed"));
    ASSERT_TRUE(sheet->Save());
    for (const char* text : {"e1, changed", "e1, changed again"}) {
        embeddedRow(card, 1)->SetText(QString::fromLatin1(text));
        ASSERT_TRUE(sheet->Save());

        // THEN the file holds the edit, read anew, and is the whole encoding of the card
        EXPECT_EQ(embeddedText(sheetPath(), 1), QString::fromLatin1(text));
        EXPECT_EQ(difference(fileBytes(sheet->GetCardPath(card->GetUUID())), wholeEncoding(card)), "");
    }
    // AND the embedded card's own title too
    auto* holder = rowAt<TCardAttachment>(card->GetRoot()->GetChild(0), 0);
    holder->GetCard()->SetTitle(QStringLiteral("Embedded, renamed"));
    ASSERT_TRUE(sheet->Save());
    EXPECT_EQ(difference(fileBytes(sheet->GetCardPath(card->GetUUID())), wholeEncoding(card)), "");
}

// Whatever changes a card, row by row or as a whole, reaches its file, and every save writes the bytes
// a whole encoding writes, with the rows unchanged since the save before copied from its file.
TEST_F(CardFileWritingTest, EverySaveWritesTheBytesOfAWholeEncoding) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
    Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create("Jobs"));
    addGroups(card.get());
    TTask* task = addTask(rowAt<TTreeNode>(card->GetRoot(), 2), QStringLiteral("task"));
    Ref<TListCard> tab = Ref<TListCard>::adopt(TListCard::Create("Tab"));
    addGroups(tab.get());
    card->AddChild(tab.get());
    sheet->AddCard(card.get());
    ASSERT_TRUE(sheet->Save());
    TTreeNode* root = card->GetRoot();
    Ref<TCardItem> taken; // a row taken out, to be put back as undo does
    const QDateTime due = Clock::shared().now().addDays(3);
    TaskState beforeTick;

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"text of a row", [&] { rowAt<TListItem>(root->GetChild(1), 1)->SetText(QStringLiteral("c1b +")); }},
        {"a row expanded", [&] { rowAt<TListItem>(root, 0)->SetExpanded(true); }},
        {"notes of a row",
         [&] { rowAt<TListItem>(root->GetChild(0), 1)->SetNotes(QStringLiteral("noted")); }},
        {"a row indented", [&] { root->GetChild(0)->AddChild(root->GetChild(1)); }},
        {"the row outdented again", [&] { root->InsertChild(root->GetChild(0)->GetChild(2), 1); }},
        {"rows reordered", [&] { root->InsertChild(root->GetChild(2), 0); }},
        {"a row and its rows taken out",
         [&] {
             taken = Ref<TCardItem>::retain(rowAt<TCardItem>(root, 1));
             taken->RemoveFromParent();
         }},
        {"the row put back", [&] { root->InsertChild(taken.get(), 1); }},
        {"the row taken out again, put back a level deeper",
         [&] {
             taken->RemoveFromParent();
             root->GetChild(0)->AddChild(taken.get());
         }},
        {"a row numbering", [&] { rowAt<TListItem>(root, 0)->SetRowNumbering(kRowNumberingDecimal); }},
        {"a task's due date",
         [&] {
             task->SetDueDate(due);
             task->SaveEvent();
         }},
        {"the task ticked",
         [&] {
             beforeTick = task->GetState();
             task->SetCompleted(true);
         }},
        {"the tick undone, its event made again", [&] { task->SetState(beforeTick); }},
        {"the task taken out and put back with its event, as undo does",
         [&] {
             TTreeNode* parent = task->GetParent();
             const Ref<TTask> kept = Ref<TTask>::retain(task);
             const EKEventData event = task->GetEvent()->data();
             task->RemoveFromParent();
             parent->AddChild(task);
             task->RestoreEvent(event);
         }},
        {"a task's notes", [&] { task->SetNotes(QStringLiteral("call first")); }},
        {"a row of a tab", [&] { rowAt<TListItem>(tab->GetRoot(), 2)->SetText(QStringLiteral("tab row")); }},
        {"the card's title, colour and frame",
         [&] {
             card->SetTitle(QStringLiteral("Jobs, renamed"));
             card->SetColor(Qt::darkGreen);
             card->SetFrame(QRectF(10, 20, 300, 400));
         }},
        {"every row collapsed",
         [&] {
             for (TObject* row : *card->GetAllItems()) static_cast<TCardItem*>(row)->SetExpanded(false);
         }},
    };
    bool copied = false;
    for (const Step& step : steps) {
        RowWork work;
        step.change();
        ASSERT_TRUE(sheet->Save()) << step.name;
        EXPECT_EQ(difference(fileBytes(sheet->GetCardPath(card->GetUUID())), wholeEncoding(card.get())), "")
            << step.name;
        copied = copied || work.copiedSince() > 0;
    }
    EXPECT_TRUE(copied);
    card = {};
    sheet = {};
    SetEventStore(nullptr);
}

// A task's event the store refused at one save is saved by the next, though the task did not change again.
TEST_F(CardFileWritingTest, AnEventTheStoreRefusedIsSavedAtTheNextSave) {
    auto store = FakeEventStore::create();
    SetEventStore(store);
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(sheetPath()));
    Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create("Jobs"));
    addGroups(card.get());
    TTask* task = addTask(card->GetRoot(), QStringLiteral("task"));
    sheet->AddCard(card.get());
    ASSERT_TRUE(sheet->Save());

    task->SetDueDate(Clock::shared().now().addDays(3));
    store->setFailure(QStringLiteral("disk full"));
    ASSERT_TRUE(sheet->Save());
    EXPECT_EQ(store->records().size(), 0);
    store->setFailure(QString());

    rowAt<TListItem>(card->GetRoot(), 0)->SetText(QStringLiteral("g0 +"));
    ASSERT_TRUE(sheet->Save());
    const QByteArray file = fileBytes(sheet->GetCardPath(card->GetUUID()));
    EXPECT_EQ(store->records().size(), 1) << "the event never reached the store";
    EXPECT_TRUE(file.contains("eventIdentifier")) << "the file names no event";
    card = {};
    sheet = {};
    SetEventStore(nullptr);
}

} // namespace
