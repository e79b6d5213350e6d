// Decoding and encoding a card of 10,000 rows with short styled texts, against the archiver alone;
// decoding the same rows side by side (depth 1) and nested 160 deep, in time and in memory.
#include "model/Card.h"
#include "foundation/Archiver.h"
#include "model/ListCard.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"

#include "ModelBench.h"
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int kRows = 10000;
constexpr int kNestedRows = 3200;

// A card of rows in chains depth rows deep (depth 1: every row under the root).
QByteArray makeCardFile(int rows, int depth) {
    // Each row either starts a new chain under the root (when i is a multiple of depth) or goes
    // under the row added just before it; at depth 160 rows 0, 160, 320 and so on hang from the
    // root, and row 1 sits under row 0, row 2 under row 1, so 3,200 rows make 20 chains of 160; at
    // depth 1 every i is a multiple, so every row sits under the root.
    Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("Benchmark")));
    TTreeNode* parent = card->GetRoot();
    for (int i = 0; i < rows; ++i) {
        const Ref<TListItem> row = styledRow(i);
        if (i % depth == 0) parent = card->GetRoot();
        parent->AddChild(row.get());
        parent = row.get();
    }
    // Only the encoded XML bytes leave this function; the archiver is released here and the card
    // when its Ref goes out of scope.
    TArchiver* archiver = card->CopyArchive();
    const QByteArray bytes = archiver->CopyXMLData();
    archiver->Release();
    return bytes;
}

// The flat 10,000-row card that the decode, encode and archiver-only benchmarks all share.
QByteArray makeCardFile() {
    return makeCardFile(kRows, 1);
}

const QByteArray& nestedCardFile(int depth) {
    // Both files are built once, on the first call; any depth other than 1 gets the 160-deep file.
    static const QByteArray flat = makeCardFile(kNestedRows, 1);
    static const QByteArray deep = makeCardFile(kNestedRows, 160);
    return depth == 1 ? flat : deep;
}

const QByteArray& cardFile() {
    static const QByteArray bytes = makeCardFile();
    return bytes;
}

// The caller owns the returned object and must release it, as each benchmark does with Release or
// Ref::adopt.
TObject* decode(const QByteArray& bytes) {
    TArchiver* archiver = TArchiver::CreateWithXMLData(bytes);
    TObject* card = AllocateFromArchive(archiver, nullptr);
    archiver->Release();
    return card;
}

void BM_ArchiverOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The archiver only parses the XML and builds no model objects; it is the denominator of
        // the decode-card ratio.
        TArchiver* archiver = TArchiver::CreateWithXMLData(cardFile());
        benchmark::DoNotOptimize(archiver->CFType().size());
        archiver->Release();
    }
}
BENCHMARK(BM_ArchiverOnly)->Unit(benchmark::kMillisecond)->Apply(fastestOf<5>);

void BM_DecodeCard(benchmark::State& state) {
    for (auto _ : state) {
        TObject* card = decode(cardFile());
        benchmark::DoNotOptimize(card);
        card->Release();
    }
}
BENCHMARK(BM_DecodeCard)->Unit(benchmark::kMillisecond)->Apply(fastestOf<5>);

void BM_EncodeCard(benchmark::State& state) {
    // The card is decoded once, outside the timing, so each iteration encodes the same card.
    Ref<TObject> card = Ref<TObject>::adopt(decode(cardFile()));
    for (auto _ : state) {
        TArchiver* archiver = card->CopyArchive();
        benchmark::DoNotOptimize(archiver->CopyXMLData().size());
        archiver->Release();
    }
}
BENCHMARK(BM_EncodeCard)->Unit(benchmark::kMillisecond);

void BM_EncodeEditedCard(benchmark::State& state) {
    // The cast relies on makeCardFile having written a TListCard.
    Ref<TListCard> card = Ref<TListCard>::adopt(static_cast<TListCard*>(decode(cardFile())));
    for (auto _ : state) {
        // In the flat file all 10,000 rows are children of the root, so this loop sets every row's
        // text before each timed encode.
        state.PauseTiming();
        for (qint64 i = 0; i < card->GetRoot()->ChildCount(); ++i)
            static_cast<TListItem*>(card->GetRoot()->GetChild(i))->SetText(QStringLiteral("Edited"));
        state.ResumeTiming();
        TArchiver* archiver = card->CopyArchive();
        benchmark::DoNotOptimize(archiver->CopyXMLData().size());
        archiver->Release();
    }
}
BENCHMARK(BM_EncodeEditedCard)->Unit(benchmark::kMillisecond);

// The same rows at depth 1 and 160: the time to decode, and the heap the decoded card holds.
void BM_DecodeAtDepth(benchmark::State& state) {
    // The benchmark's argument, 1 or 160, picks the flat or the deep file, both of 3,200 rows.
    const QByteArray& bytes = nestedCardFile(static_cast<int>(state.range(0)));
    // The heap is measured once, outside the timed runs.
    const size_t before = mallinfo2().uordblks;
    TObject* held = decode(bytes);
    // The difference is taken while the decoded card is still alive, so it counts what that card
    // holds; glibc's uordblks counts bytes in chunks taken from the main arena and leaves out
    // mmapped blocks.
    state.counters["heap_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
    held->Release();
    for (auto _ : state) {
        TObject* card = decode(bytes);
        benchmark::DoNotOptimize(card);
        card->Release();
    }
}
BENCHMARK(BM_DecodeAtDepth)->Arg(1)->Arg(160)->Unit(benchmark::kMillisecond)->Apply(fastestOf<5>);

// The archiver alone on the same bytes: deeper rows are written with longer indents.
void BM_ArchiverAtDepth(benchmark::State& state) {
    const QByteArray& bytes = nestedCardFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TArchiver* archiver = TArchiver::CreateWithXMLData(bytes);
        benchmark::DoNotOptimize(archiver->Count());
        archiver->Release();
    }
    // The counter is set once, after the runs; the file-size ratio in main reads it.
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ArchiverAtDepth)->Arg(1)->Arg(160)->Unit(benchmark::kMillisecond)->Apply(fastestOf<5>);

} // namespace

int main(int argc, char** argv) {
    return runModelBenchmarks(
        argc, argv,
        [](const QTemporaryDir&) {
            // The three files are built here, before benchmark::Initialize, so building them is
            // not charged to any benchmark's first run.
            cardFile();
            nestedCardFile(1);
            nestedCardFile(160);
        },
        {{"decode card / archiver decode (goal <= 1.5)", "BM_DecodeCard", "BM_ArchiverOnly"},
         {"depth 160 / depth 1, time, whole (goal <= 1.3)", "BM_DecodeAtDepth/160", "BM_DecodeAtDepth/1"},
         {"depth 160 / depth 1, memory (goal <= 1.3)", "BM_DecodeAtDepth/160", "BM_DecodeAtDepth/1",
          "heap_bytes"},
         {"depth 160 / depth 1, archiver alone, time", "BM_ArchiverAtDepth/160", "BM_ArchiverAtDepth/1"},
         {"depth 160 / depth 1, file size", "BM_ArchiverAtDepth/160", "BM_ArchiverAtDepth/1", "file_bytes"},
         {"depth 160 / depth 1, time, the model's share (beyond the archiver)", "BM_DecodeAtDepth/160",
          "BM_DecodeAtDepth/1", "", "BM_ArchiverAtDepth/160", "BM_ArchiverAtDepth/1"}});
}
