#include "ModelFakes.h"
#include "model/CardStacking.h"
#include "model/ListCard.h"
#include "model/SheetManager.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Makes controllers that note, in one list, the titles of the cards whose windows they show, and in
// another those they activate.
class ShowingAppController : public RecordingAppController {
public:
    TCardControllerProtocol* makeControllerForCard(TCard* card) override {
        struct Showing : RecordingCardController {
            Showing(TCard* card, QStringList* shown, QStringList* activated)
                : RecordingCardController(card), shown(shown), activated(activated) {}
            void showWindowWithoutFocus() override { shown->append(card()->GetTitle()); }
            void showWindow() override { activated->append(card()->GetTitle()); }
            QStringList* shown;
            QStringList* activated;
        };
        return new Showing(card, &shown, &activated);
    }
    QStringList shown;
    QStringList activated;
};

class CardStackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        CardStacking::reset();
        UserDefaults::setStandardUserDefaults(defaults.get());
    }
    void TearDown() override {
        CardStacking::reset();
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // The program started again: its settings read from the file anew.
    void restart() {
        CardStacking::save();
        CardStacking::reset();
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.plist"));
        UserDefaults::setStandardUserDefaults(defaults.get());
    }

    ScopedManualScheduler clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.plist"));
    Diagnostics::Capture capture;
};

// The windows of a sheet show back first as they were stacked before the restart; a card never brought
// to the front (a card from another device) goes behind them, and the card last in front is shown last.
TEST_F(CardStackingTest, TheCardsShowInTheOrderTheyWereStackedBeforeARestart) {
    const QString path = dir.filePath(QStringLiteral("Plans.qxsheet"));
    QMap<QString, QString> uuids;
    {
        Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
        for (const char* title : {"One", "Two", "Three", "Four"}) {
            Ref<TCard> card = Ref<TCard>::adopt(TListCard::Create(QString::fromLatin1(title)));
            sheet->AddCard(card.get());
            uuids[card->GetTitle()] = card->GetUUID();
        }
        ASSERT_TRUE(sheet->Save());
    }
    for (const char* title : {"Three", "One", "Four", "Three"}) CardStacking::bringToFront(uuids[title]);
    EXPECT_EQ(CardStacking::order(), (QStringList{uuids["One"], uuids["Four"], uuids["Three"]}));
    restart();

    ShowingAppController app;
    TSheetManager* manager = TSheetManager::SharedManager();
    manager->SetDelegate(&app);
    manager->Open(manager->RegisterSheet(path));
    EXPECT_EQ(app.shown, (QStringList{"Two", "One", "Four", "Three"}));
    // Only the front one is activated.
    EXPECT_EQ(app.activated, QStringList{"Three"});
    manager->Close();
    clock.scheduler.advance(1);
    manager->SetDelegate(nullptr);
    manager->UnregisterAllSheets();
}

} // namespace
