/*
 * Tests how list rows work out and show their markers. It checks ListMarker's outline numbers,
 * that showing a row leaves the card unmodified while a renumbering marks it, and that the marker
 * view takes its font from the row's text but not its underline or strike-out. The fixture
 * registers the model classes and the row controllers, installs temporary defaults and a manual
 * scheduler, and makes a fresh list card. A row is shown by making its controller with
 * RowControllers::make, parenting its view and calling recalculateRow.
 */
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "platform/AutoreleasePool.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/text/AttributedString.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/rows/ListItemRowViewController.h"
#include "windows/rows/RowControllers.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ListMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        RowControllers::registerItemRows();
        // The card comes with the reference from Create; adopt takes it over so Ref releases the
        // card when the fixture goes.
        card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("List")));
    }
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }
    // Appends count rows under parent and returns the last, or null when count is 0. Each row's
    // own reference from Create is released once AddChild has it.
    TListItem* add(TTreeNode* parent, int count) {
        TListItem* last = nullptr;
        for (int i = 0; i < count; ++i) {
            last = TListItem::Create(QStringLiteral("row"));
            parent->AddChild(last);
            last->Release();
        }
        return last;
    }

    // Declared first, so the pool outlives every other member and is emptied last.
    AutoreleasePool pool;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler manual;
    Ref<TListCard> card;
};

TEST_F(ListMarkerTest, OutlineNumbersAreEachRowsFullNumber) {
    // The rows nest like this: "third" is the third root row, "second" the second of two under it,
    // "first" the only row under that, and "deepest" the fourth under "first".
    TListItem* third = add(card->GetRoot(), 3);
    TListItem* second = add(third, 2);
    TListItem* first = add(second, 1);
    TListItem* deepest = add(first, 4);
    for (TListItem* numbered : {card->GetRoot(), third, second, first})
        numbered->SetRowNumbering(kRowNumberingOutline);
    const struct {
        TListItem* item;
        const char* marker;
    } cases[] = {{third, "3)"}, {second, "3.2)"}, {first, "3.2.1)"}, {deepest, "3.2.1.4)"}};
    for (const auto& c : cases)
        EXPECT_EQ(ListMarker(c.item, "-", ")"), QString::fromLatin1(c.marker)) << c.marker;
}

TEST_F(ListMarkerTest, ShowingMarkersLeavesTheCardUnmodified) {
    // GIVEN a saved card whose root numbers its rows
    TListItem* row = add(card->GetRoot(), 2);
    card->GetRoot()->SetRowNumbering(kRowNumberingDecimal);
    // Marks the card as saved, so any later modification is seen.
    card->SetModified(false);

    // WHEN its row is shown
    QWidget outline;
    std::unique_ptr<TCardItemRowViewController> controller(RowControllers::make(row, card.get()));
    controller->view()->setParent(&outline);
    controller->recalculateRow();

    // THEN the row shows and keeps its marker, and the card has nothing to save
    EXPECT_EQ(static_cast<TListItemRowViewController*>(controller.get())->markerString(), "2");
    EXPECT_EQ(row->GetMarkerString(), "2");
    EXPECT_FALSE(card->IsModified());

    // A renumbering still marks it.
    static_cast<TListItemRowViewController*>(controller.get())->rowNumberingChanged(kRowNumberingDecimal);
    EXPECT_TRUE(card->IsModified());
}

// The marker is drawn in its row's text's font, not in the list font the preferences give new rows, and
// follows the text when it is restyled.
TEST_F(ListMarkerTest, TheMarkerTakesTheFontOfItsRowsText) {
    // The preference gives new rows 18 pt serif; the row's own text is 11 pt sans, so the two
    // fonts can be told apart.
    UserDefaultsUtilities::setFontForKey(defaults, QFont(QStringLiteral("DejaVu Serif"), 18),
                                         kPreferenceKeyListFont);
    TextAttributes sans;
    sans.font = {QStringLiteral("DejaVu Sans"), 11};
    TListItem* row = add(card->GetRoot(), 1);
    row->SetText(AttributedString(QStringLiteral("Second point"), sans));
    card->GetRoot()->SetRowNumbering(kRowNumberingDecimal);

    QWidget outline;
    std::unique_ptr<TCardItemRowViewController> controller(RowControllers::make(row, card.get()));
    controller->view()->setParent(&outline);
    controller->recalculateRow();
    auto* list = static_cast<TListItemRowViewController*>(controller.get());
    EXPECT_EQ(list->markerView()->font().family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(list->markerView()->font().pointSizeF(), 11.0);

    // The person selects the row's text and makes it bigger.
    QTextCursor all(list->editor()->document());
    all.select(QTextCursor::Document);
    QTextCharFormat big;
    big.setFontPointSize(24);
    // mergeCharFormat sets 24 pt on every character and keeps the family; recalculateRow then
    // brings the marker up to date.
    all.mergeCharFormat(big);
    controller->recalculateRow();
    EXPECT_EQ(list->markerView()->font().pointSizeF(), 24.0);
    // The marker view must grow tall enough for one line of its new, larger font.
    EXPECT_GE(list->markerView()->height(), QFontMetrics(list->markerView()->font()).height());

    // A new row, empty, shows its marker in the list font its typing takes, and keeps to its text.
    TListItem* added = add(card->GetRoot(), 1);
    // With no text to follow, the marker falls back to the list font from the preferences, 18 pt
    // serif.
    added->SetText(AttributedString());
    std::unique_ptr<TCardItemRowViewController> empty(RowControllers::make(added, card.get()));
    empty->view()->setParent(&outline);
    empty->recalculateRow();
    auto* fresh = static_cast<TListItemRowViewController*>(empty.get());
    EXPECT_EQ(fresh->markerView()->font().family().toStdString(), "DejaVu Serif");
    EXPECT_EQ(fresh->markerView()->font().pointSizeF(), 18.0);
    // Typed text takes that same list font, so the marker stays at 18 pt.
    QTest::keyClicks(fresh->editor(), QStringLiteral("Third point"));
    fresh->recalculateRow();
    EXPECT_EQ(fresh->markerView()->font().pointSizeF(), 18.0);
}

// A row whose first word is underlined or struck out keeps a plain marker: the marker is not part of the
// word's emphasis.
TEST_F(ListMarkerTest, TheMarkerTakesNoEmphasisOfTheFirstWord) {
    // Each case styles only the first word; the marker must keep plain 11 pt, with no underline or
    // strike-out.
    const struct {
        const char* name;
        void (*style)(TextAttributes*);
    } cases[] = {
        {"underlined", [](TextAttributes* a) { a->underline = UnderlineStyle::Single; }},
        {"struck out", [](TextAttributes* a) { a->strikethrough = true; }},
    };
    card->GetRoot()->SetRowNumbering(kRowNumberingDecimal);
    QWidget outline;
    for (const auto& c : cases) {
        TextAttributes plain;
        plain.font = {QStringLiteral("DejaVu Sans"), 11};
        TextAttributes marked = plain;
        c.style(&marked);
        AttributedString text(QStringLiteral("Word"), marked);
        text.append(QStringLiteral(" and the rest"), plain);
        // Each case adds a further root row; the one outline widget hosts the controllers of both
        // cases.
        TListItem* row = add(card->GetRoot(), 1);
        row->SetText(text);
        std::unique_ptr<TCardItemRowViewController> controller(RowControllers::make(row, card.get()));
        controller->view()->setParent(&outline);
        controller->recalculateRow();
        const QFont font = static_cast<TListItemRowViewController*>(controller.get())->markerView()->font();
        EXPECT_FALSE(font.underline()) << c.name;
        EXPECT_FALSE(font.strikeOut()) << c.name;
        EXPECT_EQ(font.pointSizeF(), 11.0) << c.name;
    }
}

} // namespace
