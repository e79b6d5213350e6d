// Saving a card through its sheet after a keystroke (one row's text one character longer or shorter),
// in a card of 10 rows and in one of 5,000, so that the ratio shows what the save costs per row left
// unchanged; the edit alone; the save after every row changed, which encodes the whole card; and the
// heap a card read from its file holds once saved.
#include "model/ListCard.h"
#include "model/Sheet.h"
#include "platform/AutoreleasePool.h"

#include "ModelBench.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>

namespace {

std::map<int, QString> g_sheets; // rows -> sheet folder

// Rows of short styled texts, in groups: one row under the root with four rows under it.
QString makeSheet(const QString& folder, int rows) {
    const QString path = folder + QStringLiteral("/Rows %1.qxsheet").arg(rows);
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
    Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("Benchmark")));
    TTreeNode* group = card->GetRoot();
    for (int i = 0; i < rows; ++i) {
        const Ref<TListItem> row = styledRow(i);
        if (i % 5 == 0) {
            card->GetRoot()->AddChild(row.get());
            group = row.get();
        } else {
            group->AddChild(row.get());
        }
    }
    sheet->AddCard(card.get());
    sheet->Save();
    return path;
}

// A row in the middle of the card, below the root's rows.
TListItem* middleRow(TListCard* card) {
    TTreeNode* group = card->GetRoot()->GetChild(card->GetRoot()->ChildCount() / 2);
    return static_cast<TListItem*>(group->HasChildren() ? group->GetChild(0) : group);
}

// One character typed at the end of the row's text, or taken away again.
void typeInto(TListItem* row, int n) {
    AttributedString text = row->GetText();
    if (n % 2 == 0)
        text.append(QStringLiteral("x"), text.attributesAt(text.length() - 1));
    else
        text = text.mid(0, text.length() - 1);
    row->SetText(text);
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_SaveAfterKeystroke(benchmark::State& state) {
    AutoreleasePool pool;
    const size_t before = heapInUse();
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(g_sheets.at(int(state.range(0)))));
    sheet->LoadCards();
    auto* card = static_cast<TListCard*>(sheet->GetCards()->GetObjectValue(0));
    TListItem* row = middleRow(card);
    // The first save after reading the file (not measured), and the heap the card holds after it.
    typeInto(row, 0);
    sheet->Save();
    state.counters["heap_bytes"] = static_cast<double>(heapInUse()) - static_cast<double>(before);
    int n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        typeInto(row, n++);
        state.ResumeTiming();
        if (!sheet->Save()) state.SkipWithError("the save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(sheet->GetCardPath(card->GetUUID())).size());
}
BENCHMARK(BM_SaveAfterKeystroke)->Arg(10)->Arg(5000)->Unit(benchmark::kMillisecond)->Apply(fastestOf<5>);

// What the edit itself costs the model, without the save: a row's text set, its card marked.
void BM_Keystroke(benchmark::State& state) {
    AutoreleasePool pool;
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(g_sheets.at(int(state.range(0)))));
    sheet->LoadCards();
    TListItem* row = middleRow(static_cast<TListCard*>(sheet->GetCards()->GetObjectValue(0)));
    int n = 0;
    for (auto _ : state) typeInto(row, n++);
}
BENCHMARK(BM_Keystroke)->Arg(5000)->Unit(benchmark::kMicrosecond)->Apply(fastestOf<5>);

// Every row changed before each save: nothing written before can be used again.
void BM_SaveAfterEveryRowChanged(benchmark::State& state) {
    AutoreleasePool pool;
    Ref<TSheet> sheet = Ref<TSheet>::retain(TSheet::SheetFromPath(g_sheets.at(int(state.range(0)))));
    sheet->LoadCards();
    auto* card = static_cast<TListCard*>(sheet->GetCards()->GetObjectValue(0));
    Ref<TObjectArray> rows = Ref<TObjectArray>::retain(card->GetAllItems());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        for (TObject* row : *rows) typeInto(static_cast<TListItem*>(row), n);
        state.ResumeTiming();
        if (!sheet->Save()) state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_SaveAfterEveryRowChanged)->Arg(5000)->Unit(benchmark::kMillisecond)->Apply(fastestOf<3>);

} // namespace

int main(int argc, char** argv) {
    return runModelBenchmarks(argc, argv,
                              [](const QTemporaryDir& dir) {
                                  for (int rows : {10, 5000}) g_sheets[rows] = makeSheet(dir.path(), rows);
                              },
                              {{"save after a keystroke, 5,000 / 10 rows (goal <= 2)",
                                "BM_SaveAfterKeystroke/5000", "BM_SaveAfterKeystroke/10"},
                               {"heap held by the 5,000-row card read and saved (bytes)",
                                "BM_SaveAfterKeystroke/5000", "", "heap_bytes"}});
}
