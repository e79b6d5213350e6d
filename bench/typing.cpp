// What a keystroke costs in a card window, offscreen and drawn as the window draws it: a key typed at the
// end of the first row of a card of 10 rows and of one of 5,000 (with the layouts of the row's text it
// took), and what a save after an edit adds: the card's preview taken from its window, and the sheet's
// preview made from the cards' previews. Under `valgrind --tool=callgrind
// --toggle-collect='*OpenCard::type*'` the keystroke's instructions count without the noise of a shared
// machine.
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Sheet.h"
#include "model/SheetManager.h"
#include "model/Themes.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/rows/CardTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* g_folder = nullptr;

// The card windows and their previews as the application has them.
class PreviewDelegate : public TSheetManagerDelegate {
public:
    TCardControllerProtocol* makeControllerForCard(TCard* card) override {
        return new TCardWindowController(card);
    }
    bool removeController(TCardControllerProtocol* controller) override {
        controller->close();
        return true;
    }
    void activeSheetWillChange(TSheet*) override {}
    void activeSheetDidChange(TSheet*) override {}
    QImage previewForController(TCardControllerProtocol* controller, QRectF* screenFrame) override {
        if (screenFrame) *screenFrame = controller->windowFrame();
        return controller->card()->GetPreviewImage();
    }
};

// A sheet with one card of the rows open in its window, the keys in the first row's text, at its end.
class OpenCard {
public:
    explicit OpenCard(int rows) {
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->SetDelegate(&m_delegate);
        m_sheet = manager->RegisterSheet(g_folder->filePath(QStringLiteral("Bench%1.qxsheet").arg(rows)));
        manager->Open(m_sheet);
        Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("Long")));
        card->SetFrame(QRectF(100, 100, 420, 560));
        for (int r = 0; r < rows; ++r) {
            Ref<TListItem> row = Ref<TListItem>::adopt(
                TListItem::Create(QStringLiteral("Row %1: a line of some words to lay out").arg(r)));
            card->GetRoot()->AddChild(row.get());
        }
        m_sheet->AddCard(card.get());
        m_controller = static_cast<TCardWindowController*>(manager->AddCard(card.get()));
        QWidget* window = m_controller->window();
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window)) return;
        for (TCardTextView* text : window->findChildren<TCardTextView*>()) {
            if (!text->toPlainText().startsWith(QStringLiteral("Row 0:"))) continue;
            m_text = text;
            text->setFocus(Qt::OtherFocusReason);
            text->moveCursor(QTextCursor::End);
            QObject::connect(text->document()->documentLayout(), &QAbstractTextDocumentLayout::update,
                             [this] { ++m_layouts; });
        }
        for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    }
    ~OpenCard() {
        TSheetManager::SharedManager()->Close();
        TSheetManager::SharedManager()->UnregisterAllSheets();
        TSheetManager::SharedManager()->SetDelegate(nullptr);
    }
    bool ready() const { return m_text && m_text->hasFocus(); }
    // A key pressed and let go, then drawn as the event loop draws it.
    Q_NEVER_INLINE void type(char key) {
        QTest::keyClick(m_text, key);
        QApplication::processEvents();
    }
    int layouts() const { return m_layouts; }
    TCardWindowController* controller() const { return m_controller; }
    TSheet* sheet() const { return m_sheet; }

private:
    PreviewDelegate m_delegate;
    TSheet* m_sheet = nullptr;                     // registered with the sheet manager
    TCardWindowController* m_controller = nullptr; // owned by the sheet manager
    TCardTextView* m_text = nullptr;
    int m_layouts = 0; // of the row's text
};

void BM_Keystroke(benchmark::State& state) {
    AutoreleasePool pool;
    OpenCard card(static_cast<int>(state.range(0)));
    if (!card.ready()) {
        state.SkipWithError("the first row has not the keys");
        return;
    }
    int typed = 0;
    for (auto _ : state) card.type(char('a' + typed++ % 26));
    state.counters["layouts_a_key"] = double(card.layouts()) / typed;
}
BENCHMARK(BM_Keystroke)->Arg(10)->Arg(5000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The card's preview, taken from its window and stored as the card's file stores it.
void BM_CardPreview(benchmark::State& state) {
    AutoreleasePool pool;
    OpenCard card(10);
    for (auto _ : state) card.controller()->updatePreviewImage();
}
BENCHMARK(BM_CardPreview)->Iterations(20)->Unit(benchmark::kMillisecond);

// What a save after an edit makes: the card's preview, then the sheet's from it, stored.
void BM_PreviewsOfASave(benchmark::State& state) {
    AutoreleasePool pool;
    OpenCard card(10);
    for (auto _ : state) {
        card.controller()->updatePreviewImage();
        card.sheet()->SetPreviewImage(
            TSheetManager::SharedManager()->GeneratePreviewImage(QSizeF(1280, 800)));
    }
}
BENCHMARK(BM_PreviewsOfASave)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    UserDefaults::setStandardUserDefaults(&defaults);
    Diagnostics::Capture quiet;
    RegisterModelClasses();
    LoadStandardThemes(TCardTheme::StaticClass());
    TOutlineViewController::registerForListCards();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UserDefaults::setStandardUserDefaults(nullptr);
    return 0;
}
