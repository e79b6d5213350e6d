// The outline editor over a card of 10,000 rows: opening it (decode, then the first painted frame),
// scrolling to the end and inserting a row in the middle, against decoding the card alone.
#include "foundation/Archiver.h"
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Task.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "windows/outline/OutlineView.h"
#include "windows/outline/OutlineViewController.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// This count also sets the insertion index, kRows / 2 = 5,000.
constexpr int kRows = 10000;

// Unlike the card benchmarks, the rows are plain text and all sit directly under the root.
QByteArray makeCardFile() {
    Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Benchmark")));
    for (int i = 0; i < kRows; ++i) {
        Ref<TListItem> row = Ref<TListItem>::adopt(TListItem::Create(QStringLiteral("Row %1 to do").arg(i)));
        card->GetRoot()->AddChild(row.get());
    }
    TArchiver* archiver = card->CopyArchive();
    const QByteArray bytes = archiver->CopyXMLData();
    archiver->Release();
    return bytes;
}

const QByteArray& cardFile() {
    static const QByteArray bytes = makeCardFile();
    return bytes;
}

// The cast relies on the file's root object being the card makeCardFile wrote; the Ref adopts it.
Ref<TCard> decode() {
    TArchiver* archiver = TArchiver::CreateWithXMLData(cardFile());
    TObject* card = AllocateFromArchive(archiver, nullptr);
    archiver->Release();
    return Ref<TCard>::adopt(static_cast<TCard*>(card));
}

// The view is sized and shown, then rendered once into an offscreen image, which counts as the
// first painted frame.
std::unique_ptr<TOutlineViewController> openPainted(TCard* card) {
    std::unique_ptr<TOutlineViewController> controller(new TOutlineViewController(card));
    QWidget* view = controller->view();
    view->resize(480, 640);
    view->show();
    QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&frame);
    return controller;
}

void BM_DecodeCardOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The pool is scoped to one iteration, so what it gathers during a decode ends with that
        // iteration.
        AutoreleasePool pool;
        benchmark::DoNotOptimize(decode().get());
    }
}
BENCHMARK(BM_DecodeCardOnly)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        AutoreleasePool pool;
        Ref<TCard> card = decode();
        // The returned controller is a temporary, so it is destroyed at the end of this statement,
        // inside the timing, and always before the card it shows.
        benchmark::DoNotOptimize(openPainted(card.get()).get());
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ScrollToEnd(benchmark::State& state) {
    // Decoding, opening and painting happen once, outside the loop, so only the scrolling is
    // timed.
    AutoreleasePool pool;
    Ref<TCard> card = decode();
    std::unique_ptr<TOutlineViewController> controller = openPainted(card.get());
    QScrollBar* bar = controller->browser()->verticalScrollBar();
    for (auto _ : state) {
        // Each run jumps to the end and back to the top, so every run starts from the same
        // position.
        bar->setValue(bar->maximum());
        bar->setValue(0);
    }
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond);

void BM_InsertRowInTheMiddle(benchmark::State& state) {
    AutoreleasePool pool;
    Ref<TCard> card = decode();
    std::unique_ptr<TOutlineViewController> controller = openPainted(card.get());
    for (auto _ : state) {
        Ref<TCardItem> row = Ref<TCardItem>::adopt(TListItem::Create(QStringLiteral("new")));
        // The row goes in at index 5,000, the middle of the card.
        controller->insertItem(row.get(), nullptr, kRows / 2);
        state.PauseTiming();
        // Undoing outside the timing takes the card back to 10,000 rows, so each insert lands in
        // the same middle.
        controller->undoStack()->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertRowInTheMiddle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // This uses QApplication, since widgets are made, and runs plainly without ratios instead of
    // calling runModelBenchmarks.
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    // The defaults are cleared before returning, while the object they point to is still alive.
    UserDefaults::setStandardUserDefaults(&defaults);
    Diagnostics::Capture quiet;
    RegisterModelClasses();
    TOutlineViewController::registerForListCards();
    // The file is built before the runs, so no benchmark's first run pays for it.
    cardFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UserDefaults::setStandardUserDefaults(nullptr);
    return 0;
}
