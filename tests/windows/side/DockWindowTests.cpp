/*
 * Tests for the dock, a strip of tabs for miniaturised cards along the top of the main screen.
 * They cover tab widths, fading, placement beside the sheet browser and within the free screen
 * area, and the window mask. They also cover restoring cards by click, keys, double click or drag,
 * reordering, the minimise flight, and where the focus goes after minimising. The fixture opens
 * one sheet in the shared sheet manager, with WindowMaker as its delegate, and binds the shared
 * dock controller to it. Cards added with addCard show as tabs only after dock->reload(). TearDown
 * advances the scheduler and flushes deferred deletions before closing and unregistering the
 * sheets.
 */
#include "../FocusRingCheck.h"
#include "model/Card.h"
#include "model/Memoleaf.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "model/Themes.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "toolkit/NSBarItem.h"
#include "toolkit/NSDraggingSession.h"
#include "toolkit/NSSlideWindowController.h"
#include "toolkit/ScreenProvider.h"
#include "windows/Compositor.h"
#include "windows/cardwindow/CardMinimising.h"
#include "windows/cardwindow/CardWindow.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/side/DockWindowController.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Makes card windows for the sheet manager, or refuses to; like the program's, never for a
// miniaturised card.
class WindowMaker : public TSheetManagerDelegate {
public:
    // With refuse set, a test can act out a card whose window cannot be made. Returning nullptr
    // for miniaturised cards means opening a sheet leaves them with no controller, so the dock has
    // to make one.
    TCardControllerProtocol* makeControllerForCard(TCard* card) override {
        return refuse || card->IsMiniaturized() ? nullptr : new TCardWindowController(card);
    }
    bool removeController(TCardControllerProtocol*) override { return true; }
    void activeSheetWillChange(TSheet*) override {}
    void activeSheetDidChange(TSheet*) override {}
    QImage previewForController(TCardControllerProtocol*, QRectF*) override { return {}; }
    bool refuse = false;
};

// Returns the first top-level card transition window, the snapshot that flies into the dock, or
// nullptr once it has been deleted.
TCardTransitionWindow* transitionWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TCardTransitionWindow*>(widget)) return window;
    return nullptr;
}

class DockTest : public ::testing::Test {
protected:
    // The delegate is set before the sheet is registered and opened, so Open asks maker for card
    // windows.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        LoadStandardThemes(TCardTheme::StaticClass());
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->SetDelegate(&maker);
        sheet = manager->RegisterSheet(dir.filePath(QStringLiteral("Home.qxsheet")));
        manager->Open(sheet);
        dock = TDockController::sharedController();
        dock->setSheet(sheet);
    }
    void TearDown() override {
        TDockController::destroyShared();
        scheduler.scheduler.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TSheetManager::SharedManager()->Close();
        TSheetManager::SharedManager()->UnregisterAllSheets();
        TSheetManager::SharedManager()->SetDelegate(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
        Compositor::clearForced();
        // A card window a test brought out of the dock would take the keys from the next test's windows.
        for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
    }
    // Every card gets the same 300x200 frame at (100,100). Release after AddCard leaves the card
    // held by the sheet; the returned pointer is used while the sheet still holds it.
    TCard* addCard(const QString& title, bool minimised) {
        TCard* card = TJobslate::Create(title);
        card->SetFrame(QRectF(100, 100, 300, 200));
        card->SetMiniaturized(minimised);
        sheet->AddCard(card);
        card->Release();
        return card;
    }
    // Lists titles in the sheet's own order of miniaturised cards, which reordering and restoring
    // change.
    QStringList minimisedTitles() const {
        QStringList titles;
        for (TObject* card : *sheet->GetMiniaturizedCards()) titles << static_cast<TCard*>(card)->GetTitle();
        return titles;
    }
    NSBarItem* tab(qint64 index) const { return dock->itemBar()->itemAtIndex(index); }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler scheduler;
    ScopedScriptedAlertPresenter alerts;
    FixedScreenProvider screens{QRect(0, 0, 1440, 900)};
    Diagnostics::Capture capture;
    WindowMaker maker;
    TSheet* sheet = nullptr;
    TDockController* dock = nullptr;
};

// An empty title gives the base of 40. A 200-character title is capped at 150. A short title falls
// between the two.
TEST(DockTabs, WidthIsTheTitlePlusFortyAtMostOneHundredFifty) {
    EXPECT_EQ(TDockItemViewController::widthForTitle(QString()), 40);
    EXPECT_EQ(TDockItemViewController::widthForTitle(QString(200, QLatin1Char('W'))), 150);
    const int shortWidth = TDockItemViewController::widthForTitle(QStringLiteral("Jobs"));
    EXPECT_GT(shortWidth, 40);
    EXPECT_LT(shortWidth, 150);
}

// The dock stays hidden while the sheet has no miniaturised card. One tab appears after reload,
// with the width widthForTitle gives its title.
TEST_F(DockTest, FadesOutWithoutMiniaturisedCardsAndInWithTheFirst) {
    EXPECT_FALSE(dock->window()->isVisible());
    addCard(QStringLiteral("Plans"), true);
    dock->reload();
    EXPECT_TRUE(dock->window()->isVisible());
    ASSERT_EQ(dock->itemBar()->count(), 1);
    auto* controller = qobject_cast<TDockItemViewController*>(tab(0)->viewController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->titleField()->text(), QStringLiteral("Plans"));
    EXPECT_EQ(controller->view()->width(), TDockItemViewController::widthForTitle(QStringLiteral("Plans")));
    // The strip lies along the top of the main screen.
    EXPECT_EQ(dock->window()->geometry(), QRect(0, 0, 1440, TDockController::kHeight));
}

// A title wider than its tab shortens (with an ellipsis) rather than being cut at the tab's edge.
TEST_F(DockTest, ALongTitleFitsItsTab) {
    // Sixty W's need more than the 150 cap allows. The title field's minimum size hint is below
    // 150, so the field can shrink to fit.
    addCard(QString(60, QLatin1Char('W')), true);
    dock->reload();
    ASSERT_EQ(dock->itemBar()->count(), 1);
    auto* controller = qobject_cast<TDockItemViewController*>(tab(0)->viewController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->view()->width(), 150);
    EXPECT_LT(controller->titleField()->minimumSizeHint().width(), 150);
}

// Right after reload the opacity is below 1. Advancing the manual scheduler by twice the fade
// duration finishes the fade at full opacity.
TEST_F(DockTest, FadesOnlyWithACompositorAndTheAnimationPreference) {
    Compositor::setForced(true);
    defaults.setBoolForKey(true, kPreferenceKeyDockAnimation);
    addCard(QStringLiteral("Plans"), true);
    dock->reload();
    EXPECT_LT(dock->window()->windowOpacity(), 1.0);
    scheduler.scheduler.advance(TDockController::kFadeDuration * 2);
    EXPECT_TRUE(dock->window()->isVisible());
    EXPECT_DOUBLE_EQ(dock->window()->windowOpacity(), 1.0);

    // In dashboard mode a fade asked without animation shows at once.
    defaults.setBoolForKey(true, kPreferenceKeyDashboardMode);
    dock->fadeOut(false);
    EXPECT_FALSE(dock->window()->isVisible());
}

// The browser is 233 wide at the left edge, so the dock starts at 213, 20 short of its right edge.
// Auto-hide or a right slide edge gives 0. Moving the browser to x -100 gives 233 - 100 - 20 =
// 113.
TEST_F(DockTest, StartsClearOfTheSheetBrowserAtTheLeftEdge) {
    NSSlideWindowController browser;
    browser.window()->setGeometry(0, 100, 233, 600);
    EXPECT_EQ(dock->positionForSheetBrowser(&browser), 0); // not visible
    browser.window()->show();
    struct Case {
        qint32 edge;
        bool autoHide;
        double x;
    } const cases[] = {
        {SlideGeometry::Left, false, 213}, {SlideGeometry::Left, true, 0}, {SlideGeometry::Right, false, 0}};
    for (const Case& c : cases) {
        browser.setSlideEdge(c.edge);
        defaults.setBoolForKey(c.autoHide, kPreferenceKeyAutoHideSheetBrowser);
        EXPECT_EQ(dock->positionForSheetBrowser(&browser), c.x) << c.edge << " " << c.autoHide;
    }
    browser.setSlideEdge(SlideGeometry::Left);
    defaults.setBoolForKey(false, kPreferenceKeyAutoHideSheetBrowser);
    dock->setSheetBrowser(&browser);
    dock->reposition();
    EXPECT_EQ(dock->window()->x(), 213);
    // The dock follows the browser as it moves.
    browser.window()->move(-100, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->window()->x(), 113);
    dock->setSheetBrowser(nullptr);
}

// A panel frees only y 30 onward, and the strip is 22 high. A start of 208 leaves 1280 - 208 =
// 1072 of width. A start of -50 is raised to 0. A start of 5000 is lowered to 1280 - 22 = 1258,
// leaving one tab-high square. A 228-wide browser gives a start of 208; after moving 100 left it
// gives 108 and a width of 1172.
TEST_F(DockTest, TheStripFitsTheFreeAreaOfTheMainScreen) {
    // A panel takes the top 30 points.
    screens.setMainScreen(QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770));
    struct Case {
        double start;
        QRect frame;
    } const cases[] = {
        {0, QRect(0, 30, 1280, 22)},
        {208, QRect(208, 30, 1072, 22)},
        {-50, QRect(0, 30, 1280, 22)},   // a browser sliding out past the left edge
        {5000, QRect(1258, 30, 22, 22)}, // never off the right edge
    };
    for (const Case& c : cases) EXPECT_EQ(TDockController::frameForStart(c.start), c.frame) << c.start;

    NSSlideWindowController browser;
    browser.window()->setGeometry(0, 100, 228, 600);
    browser.window()->show();
    dock->setSheetBrowser(&browser);
    addCard(QStringLiteral("Plans"), true);
    dock->reload();
    EXPECT_EQ(dock->window()->geometry(), QRect(208, 30, 1072, 22));
    browser.window()->move(-100, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->window()->geometry(), QRect(108, 30, 1172, 22));
    dock->setSheetBrowser(nullptr);
}

// Without a compositor the window is masked to the single tab's rectangle. With one, the mask is
// empty and the whole strip shows.
TEST_F(DockTest, WithoutACompositorOnlyTheTabsShow) {
    Compositor::setForced(false);
    addCard(QStringLiteral("Plans"), true);
    dock->reload();
    EXPECT_EQ(dock->window()->mask(), QRegion(tab(0)->geometry()));
    Compositor::setForced(true);
    dock->reload();
    EXPECT_TRUE(dock->window()->mask().isEmpty());
}

// Once its only tab is gone, the dock hides along with it.
TEST_F(DockTest, AClickOnATabRestoresTheCard) {
    TCard* card = addCard(QStringLiteral("Plans"), true);
    dock->reload();
    ASSERT_EQ(dock->itemBar()->count(), 1);
    QTest::mouseClick(tab(0), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_FALSE(card->IsMiniaturized());
    auto* controller =
        dynamic_cast<TCardWindowController*>(TSheetManager::SharedManager()->GetController(card));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(dock->itemBar()->count(), 0);
    EXPECT_FALSE(dock->window()->isVisible());
}

// With no tabs, keyboard navigation refuses to begin and takes no keys.
TEST_F(DockTest, TheKeysChooseATabAndReturnRestoresItsCard) {
    EXPECT_FALSE(dock->beginKeyboardNavigation()); // no tab to go to
    addCard(QStringLiteral("Plans"), true);
    TCard* second = addCard(QStringLiteral("Notes"), true);
    addCard(QStringLiteral("Ideas"), true);
    dock->reload();
    ASSERT_EQ(dock->itemBar()->count(), 3);

    // Keys the strip takes while it has them; the chosen tab stays within the strip.
    ASSERT_TRUE(dock->beginKeyboardNavigation());
    EXPECT_EQ(QWidget::keyboardGrabber(), dock->itemBar());
    // Left at the first tab and Right at the last stay put. End and Home jump to the ends. So the
    // sequence runs 0, 1, 2, 2, 0, 1.
    const struct {
        Qt::Key key;
        qint32 index;
    } moves[] = {{Qt::Key_Left, 0},  {Qt::Key_Right, 1}, {Qt::Key_End, 2},
                 {Qt::Key_Right, 2}, {Qt::Key_Home, 0},  {Qt::Key_Right, 1}};
    const QStringList titles{QStringLiteral("Plans"), QStringLiteral("Notes"), QStringLiteral("Ideas")};
    for (const auto& move : moves) {
        QTest::keyClick(dock->itemBar(), move.key);
        EXPECT_EQ(dock->keyboardIndex(), move.index) << QKeySequence(move.key).toString().toStdString();
        // A screen reader hears the chosen card.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(dock->itemBar())->text(QAccessible::Name),
                  titles[move.index]);
    }
    // The ring is a child of the bar named dockKeyRing, placed over the chosen tab.
    QWidget* ring = dock->itemBar()->findChild<QWidget*>(QStringLiteral("dockKeyRing"));
    ASSERT_TRUE(ring && ring->isVisible());
    EXPECT_EQ(ring->geometry(), tab(1)->geometry());
    // It stands out on a light tab and on a dark one alike.
    for (const QColor colour : {QColor(255, 250, 200), QColor(20, 30, 60)}) {
        second->SetColor(colour);
        dock->reload();
        QTest::keyClick(dock->itemBar(), Qt::Key_Right);
        QTest::keyClick(dock->itemBar(), Qt::Key_Left);
        ASSERT_EQ(dock->keyboardIndex(), 1);
        EXPECT_GE(ringContrast(dock->itemBar(), ring), 3.0) << qPrintable(colour.name());
    }

    // Return restores the chosen card and gives the keys back.
    QTest::keyClick(dock->itemBar(), Qt::Key_Return);
    EXPECT_FALSE(second->IsMiniaturized());
    // Only Notes leaves the dock; the other two keep their order.
    EXPECT_EQ(minimisedTitles(), (QStringList{QStringLiteral("Plans"), QStringLiteral("Ideas")}));
    EXPECT_EQ(dock->keyboardIndex(), -1);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);

    // Escape gives them back and restores nothing.
    ASSERT_TRUE(dock->beginKeyboardNavigation());
    QTest::keyClick(dock->itemBar(), Qt::Key_Escape);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(minimisedTitles().size(), 2);

    // A click elsewhere gives them back; so does a letter, which goes on to where the focus is.
    QLineEdit field;
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    ASSERT_TRUE(dock->beginKeyboardNavigation());
    QTest::mouseClick(&field, Qt::LeftButton);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    ASSERT_TRUE(dock->beginKeyboardNavigation());
    // The letter ends navigation and reaches the field, which then holds "a"; no card is restored.
    QTest::keyClick(dock->itemBar(), Qt::Key_A);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(field.text(), QStringLiteral("a"));
    EXPECT_EQ(minimisedTitles().size(), 2);
}

// Only the three miniaturised cards become tabs; the open card between them does not.
TEST_F(DockTest, DraggingATabAlongTheStripReordersTheMiniaturisedCards) {
    addCard(QStringLiteral("a"), true);
    addCard(QStringLiteral("open"), false);
    addCard(QStringLiteral("b"), true);
    addCard(QStringLiteral("c"), true);
    dock->reload();
    ASSERT_EQ(dock->itemBar()->count(), 3);
    // Each move starts from the order the previous one left. From a,b,c: 0->2 gives b,c,a; 2->0
    // gives a,b,c; 0->1 gives b,a,c. Reload after each move keeps tab indices in step with the new
    // order.
    struct Case {
        qint64 from, to;
        QStringList order;
    } const cases[] = {
        {0, 2, {"b", "c", "a"}}, // down, past the others
        {2, 0, {"a", "b", "c"}}, // back up to the front
        {0, 1, {"b", "a", "c"}},
    };
    for (const Case& c : cases) {
        dock->willMoveItemToIndex(dock->itemBar(), tab(c.from), c.to);
        EXPECT_EQ(minimisedTitles(), c.order) << c.from << "->" << c.to;
        dock->reload();
    }
}

TEST_F(DockTest, DroppingATabOutsideOpensTheCardWhereItWasLetGo) {
    TCard* card = addCard(QStringLiteral("Plans"), true);
    dock->reload();
    NSBarItem* item = tab(0);
    ASSERT_NE(item, nullptr);
    // The grip is 10,5 inside the tab, and the dock records that as the drag offset.
    const QPoint grip = item->mapToGlobal(QPoint(10, 5));
    dock->draggingItemWillBeginAtPoint(dock->itemBar(), item, &NSDraggingSession::shared(), grip);
    EXPECT_EQ(dock->dragOffset(), QPointF(10, 5));

    // A drop inside the strip only reorders: the bar keeps the tab.
    EXPECT_FALSE(dock->draggingItemEndedAtPoint(dock->itemBar(), item, &NSDraggingSession::shared(), grip,
                                                NSDragOperationMove));
    EXPECT_TRUE(card->IsMiniaturized());

    // A drop outside the strip with no operation restores the card. The dock returns true, taking
    // the tab from the bar. The window goes to the drop point less the grip offset: (600,400) -
    // (10,5) = (590,395).
    EXPECT_TRUE(dock->draggingItemEndedAtPoint(dock->itemBar(), item, &NSDraggingSession::shared(),
                                               QPointF(600, 400), NSDragOperationNone));
    EXPECT_FALSE(card->IsMiniaturized());
    auto* controller =
        dynamic_cast<TCardWindowController*>(TSheetManager::SharedManager()->GetController(card));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->window()->pos(), QPoint(590, 395));
    EXPECT_EQ(dock->itemBar()->count(), 0);
}

// A 1e9 by 1e9 frame must not turn into a drag image larger than 4096 on either side.
TEST_F(DockTest, ADraggedTabOfACardWithADamagedFrameMakesABoundedImage) {
    TCard* card = addCard(QStringLiteral("Plans"), true);
    card->SetFrame(QRectF(0, 0, 1e9, 1e9));
    dock->reload();
    const QImage image = dock->imageForDraggingItem(dock->itemBar(), tab(0));
    EXPECT_LE(image.width(), 4096);
    EXPECT_LE(image.height(), 4096);
}

TEST_F(DockTest, ACardWithoutAWindowStaysInTheDock) {
    TCard* card = addCard(QStringLiteral("Plans"), true);
    dock->reload();
    maker.refuse = true;
    // The delegate refuses a window, so the card stays miniaturised and keeps its tab.
    dock->itemDoubleClicked(dock->itemBar(), tab(0));
    EXPECT_TRUE(card->IsMiniaturized());
    EXPECT_EQ(dock->itemBar()->count(), 1);

    maker.refuse = false;
    dock->itemDoubleClicked(dock->itemBar(), tab(0));
    EXPECT_FALSE(card->IsMiniaturized());
    // A successful restore marks the card modified.
    EXPECT_TRUE(card->IsModified());
    EXPECT_EQ(dock->itemBar()->count(), 0);
}

TEST_F(DockTest, ACardMinimisedBeforeItsSheetOpenedIsRestoredAndStaysRestored) {
    // Opening a sheet makes no window for its miniaturised cards: the dock must make one.
    TCard* card = addCard(QStringLiteral("Plans"), true);
    // Reopening the sheet makes no controller for the miniaturised card, because WindowMaker
    // returns nullptr for it.
    TSheetManager::SharedManager()->Close();
    TSheetManager::SharedManager()->Open(sheet);
    dock->setSheet(sheet);
    ASSERT_EQ(TSheetManager::SharedManager()->GetController(card), nullptr);
    ASSERT_EQ(dock->itemBar()->count(), 1);

    dock->itemDoubleClicked(dock->itemBar(), tab(0));
    EXPECT_FALSE(card->IsMiniaturized());
    EXPECT_NE(TSheetManager::SharedManager()->GetController(card), nullptr);
    EXPECT_EQ(dock->itemBar()->count(), 0);
    // The restored state is saved with the card.
    EXPECT_TRUE(card->IsModified());
}

TEST_F(DockTest, MinimisingFliesASnapshotIntoTheDockAndPutsTheCardLast) {
    TCard* card = addCard(QStringLiteral("Plans"), false);
    addCard(QStringLiteral("Other"), false);
    auto* controller =
        dynamic_cast<TCardWindowController*>(TSheetManager::SharedManager()->Instantiate(card, true));
    ASSERT_NE(controller, nullptr);
    controller->showWindow();
    // The slot is read before minimising; the flight must end exactly there.
    const QRect slot = dock->frameForProposedDrop();

    controller->cardWindow()->performMiniaturize();

    // The window is ordered out before the flight; the snapshot flies from the window's place.
    EXPECT_FALSE(controller->window()->isVisible());
    TCardTransitionWindow* flight = transitionWindow();
    ASSERT_NE(flight, nullptr);
    EXPECT_TRUE(flight->isAnimating());
    EXPECT_FALSE(flight->image().isNull());

    EXPECT_TRUE(card->IsMiniaturized());
    EXPECT_TRUE(card->HasPreviewImage());
    // The minimised card is moved to the end of the sheet's card list.
    EXPECT_EQ(sheet->GetCards()->GetObjectValue(sheet->GetCards()->Count() - 1), card);
    ASSERT_EQ(dock->itemBar()->count(), 1);
    EXPECT_EQ(qobject_cast<TDockItemViewController*>(tab(0)->viewController())->card(), card);
    EXPECT_TRUE(dock->window()->isVisible());

    // A quarter of a second later the flight has reached the slot and its window closes.
    scheduler.scheduler.advance(TCardTransitionWindow::animationResizeTime());
    EXPECT_EQ(flight->geometry(), slot);
    // The extra 0.1 and the flushed deferred deletions let the finished flight window be deleted.
    scheduler.scheduler.advance(0.1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(transitionWindow(), nullptr);
}

TEST_F(DockTest, ACardWindowShownAnotherWayLeavesTheDock) {
    // The tray, a link or the window list show the window itself: the card leaves the dock with it.
    TCard* card = addCard(QStringLiteral("Plans"), false);
    auto* controller =
        dynamic_cast<TCardWindowController*>(TSheetManager::SharedManager()->Instantiate(card, true));
    ASSERT_NE(controller, nullptr);
    controller->showWindow();
    controller->cardWindow()->performMiniaturize();
    ASSERT_EQ(dock->itemBar()->count(), 1);
    // The flag is cleared first, so the later IsModified check shows that showing the window
    // marked the card.
    card->SetModified(false);

    controller->window()->show();
    EXPECT_FALSE(card->IsMiniaturized());
    EXPECT_TRUE(card->IsModified());
    EXPECT_EQ(dock->itemBar()->count(), 0);
}

// windowTakingFocus prefers another shown card window, then the shown sheet browser, and otherwise
// gives nullptr.
TEST_F(DockTest, MinimisingHandsTheFocusOnSoTheProgramStaysShown) {
    NSSlideWindowController browser;
    browser.window()->setGeometry(0, 100, 228, 600);
    dock->setSheetBrowser(&browser);
    auto open = [&](const QString& title) {
        auto* controller = dynamic_cast<TCardWindowController*>(
            TSheetManager::SharedManager()->Instantiate(addCard(title, false), true));
        controller->showWindow();
        return controller;
    };

    // Another shown card window first, then the shown sheet browser, then nothing.
    TCardWindowController* first = open(QStringLiteral("First"));
    TCardWindowController* second = open(QStringLiteral("Second"));
    browser.window()->show();
    EXPECT_EQ(CardMinimising::windowTakingFocus(second, dock), first->window());
    second->cardWindow()->performMiniaturize();
    EXPECT_EQ(CardMinimising::windowTakingFocus(first, dock), browser.window());
    browser.window()->hide();
    EXPECT_EQ(CardMinimising::windowTakingFocus(first, dock), nullptr);

    // With nothing left to take the focus, the dock stays shown while the program is inactive,
    // until it is active again.
    first->cardWindow()->performMiniaturize();
    ASSERT_TRUE(dock->window()->isVisible());
    // The first deactivation after the last card is minimised leaves the dock shown. After the
    // program is active again, the next deactivation hides it, and the one after that reactivation
    // shows it again.
    dock->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(dock->window()->isVisible());
    dock->applicationStateChanged(Qt::ApplicationActive);
    dock->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(dock->window()->isVisible());
    dock->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(dock->window()->isVisible());
    dock->setSheetBrowser(nullptr);
}
} // namespace
