#include "../SchemeContrast.h"

#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/ModelFakes.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/Sheet.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "model/Themes.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/DisplaySession.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/calendar/FakeEventStore.h"
#include "toolkit/NSBarItem.h"
#include "toolkit/NSDraggingSession.h"
#include "toolkit/NSStandardWindowButton.h"
#include "toolkit/ScreenProvider.h"
#include "utilities/ColorUtilities.h"
#include "utilities/UserDefaultsUtilities.h"
#include "utilities/widgets/NSColoredScroller.h"
#include "windows/Compositor.h"
#include "windows/cardwindow/CardFrame.h"
#include "windows/cardwindow/CardSidebar.h"
#include "windows/cardwindow/CardSplitView.h"
#include "windows/cardwindow/CardTabs.h"
#include "windows/cardwindow/CardThemedView.h"
#include "windows/cardwindow/CardWindow.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/cardwindow/ChoiceDialogs.h"
#include "windows/cardwindow/GenericCardWindow.h"
#include "windows/cardwindow/SavePanelPresenter.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/rows/LinkURL.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QExposeEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegion>
#include <QScopeGuard>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(CardFrame, StoredFramesFlipAgainstTheMainScreen) {
    const QRectF main(0, 0, 1440, 900);
    struct Case {
        QRectF stored;
        QRectF qt;
    } const cases[] = {
        {{0, 0, 400, 300}, {0, 600, 400, 300}},
        {{100, 500, 200, 100}, {100, 300, 200, 100}},
        {{1500, 100, 400, 300}, {1500, 500, 400, 300}}, // a second screen to the right
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardFrame::toQt(c.stored, main), c.qt) << c.stored.x() << "," << c.stored.y();
        EXPECT_EQ(CardFrame::fromQt(c.qt, main), c.stored) << c.stored.x() << "," << c.stored.y();
    }
}

TEST(CardFrame, ScreenRelativeFramesCountFromTheScreensOwnOrigin) {
    const QRectF second(1440, 0, 1920, 1080);
    const QRectF frame(1920, 270, 400, 300);
    const QRectF relative = CardFrame::screenRelative(frame, second);
    EXPECT_DOUBLE_EQ(relative.x(), 0.25);
    EXPECT_DOUBLE_EQ(relative.y(), 0.25);
    EXPECT_EQ(relative.size(), frame.size());
    EXPECT_EQ(CardFrame::fromScreenRelative(relative, second), frame);
    EXPECT_EQ(CardFrame::fromScreenRelative(QRectF(0.25, 0.5, 400, 300), QRectF(0, 0, 1440, 900)),
              QRectF(360, 450, 400, 300));
}

TEST(CardFrame, ScreenRelativeFramesNameTheirScreen) {
    // Stored coordinates: a second screen to the right of the main one, taller and lower.
    const QList<QRectF> screens{QRectF(0, 0, 1440, 900), QRectF(1440, -180, 1920, 1080)};
    struct Case {
        QRectF frame, relative;
    } const cases[] = {
        {{360, 450, 400, 300}, {0.25, 0.5, 400, 300}},         // the main screen as before
        {{-40, 450, 400, 300}, {-40.0 / 1440, 0.5, 400, 300}}, // partly left of the main screen
        {{1920, 90, 400, 300}, {1.25, 0.25, 400, 300}},        // the second screen
        {{1440, -180, 400, 300}, {1.0, 0.0, 400, 300}},        // its origin
    };
    for (const Case& c : cases) {
        const QRectF relative = CardFrame::screenRelative(c.frame, screens);
        EXPECT_NEAR(relative.x(), c.relative.x(), 1e-9) << c.frame.x();
        EXPECT_NEAR(relative.y(), c.relative.y(), 1e-9) << c.frame.x();
        EXPECT_EQ(relative.size(), c.frame.size());
        const QRectF back = CardFrame::fromScreenRelative(relative, screens);
        EXPECT_NEAR(back.x(), c.frame.x(), 1e-6) << c.frame.x();
        EXPECT_NEAR(back.y(), c.frame.y(), 1e-6) << c.frame.x();
    }
    // Without the second screen its frames, and values beyond the screens, read on the main one.
    const QList<QRectF> mainOnly{screens.first()};
    EXPECT_EQ(CardFrame::fromScreenRelative(QRectF(1.25, 0.25, 400, 300), mainOnly),
              QRectF(1800, 225, 400, 300));
    EXPECT_EQ(CardFrame::fromScreenRelative(QRectF(3.5, 0.5, 400, 300), screens),
              QRectF(5040, 450, 400, 300));
}

TEST(CardFrame, SnapRoundsToTheGridWithTiesToEven) {
    struct Case {
        double value, snapped;
    } const cases[] = {{13, 16}, {12, 16}, {20, 16}, {4, 0}, {28, 32}, {0, 0}, {-12, -16}, {17, 16}};
    for (const Case& c : cases) EXPECT_EQ(CardFrame::snap(c.value), c.snapped) << c.value;
}

TEST(CardFrame, FramesOffEveryScreenComeBackOntoOne) {
    const QList<QRectF> screens{QRectF(0, 0, 1440, 900)};
    EXPECT_EQ(CardFrame::placeOnVisibleScreen(QRectF(100, 100, 400, 300), screens),
              QRectF(100, 100, 400, 300));
    const QRectF moved = CardFrame::placeOnVisibleScreen(QRectF(5000, 3000, 400, 300), screens);
    EXPECT_TRUE(QRectF(0, 0, 1440, 900).contains(moved)) << moved.x() << "," << moved.y();
    EXPECT_EQ(CardFrame::constrainOrigin(QRectF(-5, -3, 10, 10)), QRectF(0, 0, 10, 10));
}

// A window opening new hides no other and nothing that stays above it hides it.
TEST(CardFrame, NewWindowsAreSteppedClearOfOthersAndOfWhatStaysAbove) {
    const QRect screen(0, 0, 1440, 900);
    const QRect browser(0, 0, 250, 900);
    const QRect small(600, 400, 100, 100);
    const struct {
        const char* name;
        QRect proposed;
        QList<QRect> clear, others;
    } cases[] = {
        {"nothing in the way", {500, 300, 400, 300}, {browser}, {}},
        {"exactly over another", {500, 300, 400, 300}, {}, {{500, 300, 400, 300}}},
        {"covering a smaller one whole", {500, 300, 400, 300}, {}, {small}},
        {"under the browser", {100, 300, 400, 300}, {browser}, {}},
        {"off the screen's edge", {1300, 800, 400, 300}, {}, {}},
        {"under the browser and over another", {100, 300, 400, 300}, {browser}, {{271, 300, 400, 300}}},
        {"a step away from another", {522, 322, 400, 300}, {}, {{500, 300, 400, 300}}},
    };
    const auto coversMost = [](const QRect& rect, const QRect& other) {
        const QRect covered = rect.intersected(other);
        return 2 * covered.width() * covered.height() > other.width() * other.height();
    };
    for (const auto& c : cases) {
        const QRect placed = CardFrame::placeClear(c.proposed, screen, c.clear, c.others);
        EXPECT_EQ(placed.size(), c.proposed.size()) << c.name;
        EXPECT_TRUE(screen.contains(placed)) << c.name;
        for (const QRect& above : c.clear) EXPECT_FALSE(above.intersects(placed)) << c.name;
        for (const QRect& other : c.others) {
            EXPECT_NE(placed.topLeft(), other.topLeft()) << c.name;
            EXPECT_FALSE(coversMost(placed, other)) << c.name;
        }
    }
    // Where nothing is in the way the window opens where it was meant to.
    EXPECT_EQ(CardFrame::placeClear({500, 300, 400, 300}, screen, {browser}, {}), QRect(500, 300, 400, 300));
}

// New cards one after another at the same place, each over those before, on an empty screen and on a
// smaller one that shows two cards already: every card stays mostly in view under those after it.
TEST(CardFrame, NewCardsOneAfterAnotherLeaveEveryCardMostlyInView) {
    const struct {
        const char* name;
        QRect screen, proposed;
        QList<QRect> clear, opened;
        int count;
    } cases[] = {
        {"empty", {0, 0, 1440, 900}, {500, 300, 400, 300}, {{0, 0, 250, 900}}, {}, 7},
        {"fuller",
         {0, 0, 1280, 800},
         {440, 250, 400, 300},
         {{0, 0, 208, 800}, {212, 0, 113, 22}},
         {{680, 120, 320, 300}, {280, 420, 360, 300}},
         5},
    };
    for (const auto& c : cases) {
        QList<QRect> opened = c.opened;
        for (int i = 0; i < c.count; ++i) {
            const QRect placed = CardFrame::placeClear(c.proposed, c.screen, c.clear, opened);
            EXPECT_TRUE(c.screen.contains(placed)) << c.name << i;
            for (const QRect& above : c.clear) EXPECT_FALSE(above.intersects(placed)) << c.name << i;
            opened.append(placed);
        }
        for (qsizetype i = 0; i < opened.size(); ++i) {
            QRegion hidden;
            for (qsizetype above = i + 1; above < opened.size(); ++above)
                hidden += opened[above].intersected(opened[i]);
            qint64 hiddenArea = 0;
            for (const QRect& part : hidden) hiddenArea += qint64(part.width()) * part.height();
            EXPECT_LT(2 * hiddenArea, qint64(opened[i].width()) * opened[i].height())
                << c.name << i << ": " << opened[i].x() << "," << opened[i].y();
        }
    }
}

// A screen so full that every place covers some card (those buried under others included): a new card
// still opens on no other's place and leaves the newest card in view.
TEST(CardFrame, OnACrowdedScreenANewCardOpensOnNoOthersPlace) {
    const QRect screen(0, 0, 1280, 800);
    for (const int count : {20, 30}) {
        QList<QRect> opened;
        for (int i = 0; i < count; ++i) opened.append(QRect((i * 137) % 880, (i * 89) % 500, 400, 300));
        const QRect newest(500, 300, 400, 300);
        opened.append(newest);
        const QRect placed = CardFrame::placeClear(newest, screen, {}, opened);
        EXPECT_TRUE(screen.contains(placed)) << count;
        for (const QRect& other : opened)
            EXPECT_GE((placed.topLeft() - other.topLeft()).manhattanLength(), 4)
                << count << ": " << placed.x() << "," << placed.y();
        EXPECT_FALSE(placed.contains(newest)) << count;
    }
}

TEST(CardSidebar, DropIndicesAtEveryLevel) {
    struct Case {
        bool rootLevel;
        qint64 row, index;
    } const cases[] = {
        {true, 0, -2},                                                 // above the window's own row
        {true, 1, 0},  {true, 2, 1},    {true, -1, -1}, {false, 0, 0}, // the first place under a card
        {false, 2, 2}, {false, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarDropIndex(c.rootLevel, c.row), c.index) << c.rootLevel << " " << c.row;
}

class DraggedSplitView : public TCardSplitView {
public:
    using QSplitter::moveSplitter; // as the divider's drag does
    using TCardSplitView::TCardSplitView;
};

TEST(CardSplitView, TheSidebarStaysWithinItsLimitsOrCollapses) {
    DraggedSplitView split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.resize(600, 300);
    split.show();
    struct Case {
        int dragTo;
        int width;
    };
    // The widest sidebar is 216 less the divider's thickness; below 100 it collapses.
    for (const Case& c :
         {Case{300, 215}, Case{150, 150}, Case{216, 215}, Case{100, 100}, Case{20, 0}, Case{120, 120}}) {
        split.moveSplitter(c.dragTo, 1);
        EXPECT_EQ(split.sliderPosition(), c.width) << c.dragTo;
    }
    for (const Case& c : {Case{500, 215}, Case{60, 100}, Case{180, 180}, Case{0, 0}}) {
        split.setSliderPosition(c.dragTo);
        EXPECT_EQ(split.sliderPosition(), c.width) << c.dragTo;
    }
    // Hidden, then dragged out: the limits hold again.
    for (const Case& c : {Case{68, 100}, Case{300, 215}, Case{70, 100}, Case{20, 0}, Case{140, 140}}) {
        split.moveSplitter(c.dragTo, 1);
        EXPECT_EQ(split.sliderPosition(), c.width) << "hidden, dragged to " << c.dragTo;
    }
}

class CardWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        LoadStandardThemes(TCardTheme::StaticClass());
        sheetPath = dir.filePath(QStringLiteral("Test.qxsheet"));
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->SetDelegate(nullptr);
        TSheet* sheet = manager->RegisterSheet(sheetPath);
        manager->Open(sheet);
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Home")));
        card->SetColor(QColor(200, 40, 40));
        sheet->AddCard(card.get());
    }
    void TearDown() override {
        delete controller;
        scheduler.scheduler.advance(1);
        TSheetManager::SharedManager()->Close();
        TSheetManager::SharedManager()->UnregisterAllSheets();
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    TCard* addChild(const QString& title) {
        TCard* child = TMemoleaf::Create(title);
        card->AddChild(child);
        child->Release();
        card->AddTabIdentifier(child->GetUUID());
        return child;
    }
    TCardWindowController* open() {
        controller = new TCardWindowController(card.get());
        controller->window()->show();
        return controller;
    }
    // The window opened with its sidebar 160 wide.
    TCardWindowController* openWithSidebar() {
        card->SetFrame(QRectF(100, 100, 500, 300));
        card->SetSplitViewPosition(160);
        return open();
    }
    // The card is shown as an outline, with one task row ("First"), while the guard lives.
    auto showAsOutlineWithARow() {
        TOutlineViewController::registerForListCards();
        TTask* first = TTask::Create(QStringLiteral("First"));
        card->GetRoot()->AddChild(first);
        first->Release();
        return qScopeGuard([] { CardViewControllers::unregisterMaker(TListCard::StaticClass()); });
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler scheduler;
    ScopedScriptedAlertPresenter alerts;
    FixedScreenProvider screens{QRect(0, 0, 1440, 900)};
    Diagnostics::Capture capture;
    QString sheetPath;
    Ref<TJobslate> card;
    TCardWindowController* controller = nullptr;
};

TEST_F(CardWindowTest, ScreenRelativeFrameOpensOnTheScreenAndMovesAreStored) {
    card->SetScreenRelativeFrame(true);
    card->SetFrame(QRectF(0.25, 0.5, 400, 300));
    open();
    EXPECT_EQ(controller->storedFrame(), QRectF(360, 450, 400, 300));
    EXPECT_TRUE(controller->frameDidRestore());
    controller->window()->move(100, 100);
    controller->windowDidMove();
    EXPECT_TRUE(card->IsFrameScreenRelative());
    EXPECT_EQ(card->GetFrame().size(), QSizeF(400, 300));
    EXPECT_DOUBLE_EQ(card->GetFrame().x(), 100.0 / 1440);
}

TEST_F(CardWindowTest, WhereWindowPlacesAreUnknownTheStoredPlaceStaysAsReadAndAResizeKeepsTheTopEdge) {
    DisplaySession::forceWindowPlacesKnown(false);
    const auto known = qScopeGuard([] { DisplaySession::clearForced(); });
    struct Case {
        const char* what;
        bool screenRelative;
        QRectF stored;
    };
    const Case cases[] = {
        {"on the screen", true, QRectF(0.25, 0.5, 400, 300)},
        {"off every screen", false, QRectF(5000, -3000, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card->SetScreenRelativeFrame(c.screenRelative);
        card->SetFrame(c.stored);
        open();
        // WHEN the window reports a place of the compositor's
        controller->window()->move(0, 0);
        controller->windowDidMove();
        // THEN the stored frame is untouched
        EXPECT_EQ(card->GetFrame(), c.stored);
        // WHEN the person resizes it
        controller->window()->resize(480, 360);
        controller->windowDidResize();
        // THEN the size is stored and the stored top edge stays where it was
        const double screenHeight = ScreenProvider::shared().mainScreenGeometry().height();
        const double rise = c.screenRelative ? -60 / screenHeight : -60;
        EXPECT_EQ(card->GetFrame().size(), QSizeF(480, 360));
        EXPECT_EQ(card->GetFrame().x(), c.stored.x());
        EXPECT_DOUBLE_EQ(card->GetFrame().y(), c.stored.y() + rise);
        EXPECT_EQ(card->IsFrameScreenRelative(), c.screenRelative);
        delete std::exchange(controller, nullptr);
    }
}

TEST_F(CardWindowTest, ASecondNewCardIsPlacedBesideTheFirstNotOverIt) {
    // Only this test's cards take the screen's free space: windows an earlier test left shown are put away.
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible()) shown->hide();
    open();
    controller->prepareForEntry(false);
    const Ref<TJobslate> second = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Second")));
    TSheetManager::SharedManager()->GetActiveSheet()->AddCard(second.get());
    auto* other = new TCardWindowController(second.get());
    other->prepareForEntry(false);
    EXPECT_NE(other->window()->pos(), controller->window()->pos());
    const QRect screen = controller->window()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(other->window()->frameGeometry().topLeft()));
    delete other;
}

TEST_F(CardWindowTest, AResizedWindowSnapsToTheGridOnceTheResizeRests) {
    card->SetFrame(QRectF(96, 96, 400, 304));
    defaults.setBoolForKey(true, kPreferenceKeySnapToGrid);
    open();
    QWidget* window = controller->window();
    EXPECT_EQ(window->sizeIncrement(), QSize(8, 8));
    struct Case {
        QSize resized, snapped;
    };
    for (const Case& c :
         {Case{{333, 251}, {336, 248}}, Case{{420, 300}, {416, 304}}, Case{{432, 304}, {432, 304}}}) {
        const QPoint corner = window->pos();
        window->resize(c.resized);
        controller->windowDidResize();
        scheduler.scheduler.advance(TGenericCardWindowController::kResizeSnapDelay);
        EXPECT_EQ(window->size(), c.snapped) << c.resized.width();
        EXPECT_EQ(window->pos(), corner);
        EXPECT_EQ(card->GetFrame().size(), QSizeF(c.snapped));
    }

    defaults.setBoolForKey(false, kPreferenceKeySnapToGrid);
    EXPECT_EQ(window->sizeIncrement(), QSize(0, 0));
    window->resize(333, 251);
    controller->windowDidResize();
    scheduler.scheduler.advance(1);
    EXPECT_EQ(window->size(), QSize(333, 251));
}

TEST_F(CardWindowTest, TheSidebarScrollsWithTheThemesScroller) {
    open();
    EXPECT_NE(qobject_cast<NSColoredScroller*>(controller->outlineView()->verticalScrollBar()), nullptr);
}

// The zoom button takes the window to full screen and back; close and minimise wait meanwhile, and
// the window tells whoever listens both ways.
TEST_F(CardWindowTest, FullScreenLocksCloseAndMinimiseAndIsAnnounced) {
    open();
    QStringList told;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : {kWindowWillEnterFullScreenNotification, kWindowDidExitFullScreenNotification})
        center.addObserver(this, name, controller, [&told, name](const Notification&) { told << name; });
    const struct {
        bool fullScreen;
        const QString& notice;
    } steps[] = {{true, kWindowWillEnterFullScreenNotification},
                 {false, kWindowDidExitFullScreenNotification}};
    for (const auto& step : steps) {
        controller->zoomButton()->click();
        EXPECT_EQ(controller->window()->isFullScreen(), step.fullScreen);
        EXPECT_EQ(controller->closeButton()->isEnabled(), !step.fullScreen);
        EXPECT_EQ(controller->miniaturizeButton()->isEnabled(), !step.fullScreen);
        EXPECT_TRUE(controller->zoomButton()->isEnabled());
        EXPECT_EQ(told.value(told.size() - 1), step.notice);
    }
    EXPECT_EQ(told.size(), 2);
    center.removeObserver(this);
}

TEST_F(CardWindowTest, TheSidebarDrawsTheThemesTrianglesAndEditsOnAClickOnTheSelectedTitle) {
    Ref<TMemoleaf> grandchild = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Grandchild")));
    addChild(QStringLiteral("Child"))->AddChild(grandchild.get());
    open();
    CardSidebarView* sidebar = controller->outlineView();
    ASSERT_NE(card->GetTheme(), nullptr);
    EXPECT_FALSE(sidebar->disclosureImage(false).isNull());
    EXPECT_FALSE(sidebar->disclosureImage(true).isNull());
    EXPECT_EQ(sidebar->palette().color(QPalette::Active, QPalette::Highlight).alpha(), 0);
    EXPECT_TRUE(sidebar->editTriggers().testFlag(QAbstractItemView::SelectedClicked));
    EXPECT_TRUE(sidebar->editTriggers().testFlag(QAbstractItemView::EditKeyPressed));
    EXPECT_FALSE(sidebar->editTriggers().testFlag(QAbstractItemView::DoubleClicked));
}

TEST_F(CardWindowTest, ANewCardNamedInItsSidebarGivesTheWholeWidthBackToItsContent) {
    card->SetFrame(QRectF(100, 100, 400, 300));
    card->SetSplitViewPosition(0);
    controller = new TCardWindowController(card.get());
    controller->prepareForEntry(true);
    scheduler.scheduler.advance(0.1);
    QApplication::processEvents();
    controller->sidebarEditingEnded();
    scheduler.scheduler.advance(0.1);
    QApplication::processEvents();
    EXPECT_EQ(controller->splitView()->sizes().value(0), 0);
    EXPECT_GE(controller->cardContainer()->width(), controller->splitView()->width() - 2);
}

TEST_F(CardWindowTest, AWindowOnASecondScreenComesBackThere) {
    screens.addScreen(QRect(1440, 0, 1920, 1080));
    card->SetFrame(QRectF(100, 100, 400, 300));
    open();
    controller->window()->move(1900, 300);
    controller->windowDidMove();
    ASSERT_TRUE(card->IsFrameScreenRelative());
    EXPECT_GE(card->GetFrame().x(), 1.0);
    const QRectF frame = controller->storedFrame();
    delete controller;
    open();
    EXPECT_EQ(controller->storedFrame(), frame);
    EXPECT_EQ(controller->window()->geometry().topLeft(), QPoint(1900, 300));
    delete controller;
    controller = nullptr;
    // The second screen is gone: the window opens on the main screen.
    FixedScreenProvider mainOnly{QRect(0, 0, 1440, 900)};
    open();
    EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(controller->window()->geometry()))
        << controller->window()->geometry().x() << "," << controller->window()->geometry().y();
}

TEST_F(CardWindowTest, AWindowMadeWithoutAScreenStoresMovesOnceOneAppears) {
    screens.setMainScreen(QRect());
    card->SetScreenRelativeFrame(true);
    card->SetFrame(QRectF(0.25, 0.5, 400, 300));
    open();
    EXPECT_FALSE(controller->frameDidRestore());
    EXPECT_EQ(capture.count(QStringLiteral("no screen available to restore frame")), 1);
    controller->windowDidMove();
    EXPECT_EQ(card->GetFrame(), QRectF(0.25, 0.5, 400, 300));
    screens.setMainScreen(QRect(0, 0, 1440, 900));
    EXPECT_TRUE(controller->frameDidRestore());
    EXPECT_EQ(controller->storedFrame(), QRectF(360, 450, 400, 300));
    controller->window()->move(100, 100);
    controller->windowDidMove();
    EXPECT_DOUBLE_EQ(card->GetFrame().x(), 100.0 / 1440);
}

TEST_F(CardWindowTest, OldScreenRelativeValuesOpenOnAVisibleScreen) {
    card->SetScreenRelativeFrame(true);
    card->SetFrame(QRectF(1.6, -0.4, 400, 300)); // global x over the width of a second screen
    open();
    EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(controller->window()->geometry()))
        << controller->window()->geometry().x() << "," << controller->window()->geometry().y();
}

TEST_F(CardWindowTest, WindowIsPaintedWithTheThemeAndTheCardColour) {
    card->SetFrame(QRectF(100, 100, 400, 300));
    open();
    const QImage image = controller->window()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The bottom-right corner lies in the background part, inside the rounded shape.
    const QColor pixel = image.pixelColor(image.width() - 12, image.height() - 8);
    EXPECT_GT(pixel.red(), 150) << pixel.name().toStdString();
    EXPECT_LT(pixel.green(), 90) << pixel.name().toStdString();
}

// Whatever the desktop's colour scheme, the window's own parts read on the card: the ☰ button and a
// list row's marker as text (4.5:1), the bottom bar's toggles that are off as controls (3:1).
TEST_F(CardWindowTest, TheMenuButtonMarkersAndOffTogglesReadOnTheCardInEveryScheme) {
    const auto rows = showAsOutlineWithARow();
    TListItem* listed = TListItem::Create(QStringLiteral("Milk"));
    card->GetRoot()->AddChild(listed);
    listed->Release();
    const QPalette desktop = QApplication::palette();
    const auto restore = qScopeGuard([desktop] { QApplication::setPalette(desktop); });
    const QPalette dark = darkSchemePalette(desktop);
    card->SetDefaultItem(kItemKindTask); // with the bar's filters
    card->SetBottomBarHidden(false);
    card->SetFrame(QRectF(100, 100, 500, 300));
    for (const bool darkScheme : {false, true}) {
        QApplication::setPalette(darkScheme ? dark : desktop);
        for (const QColor& colour : {QColor(255, 250, 160), QColor(190, 225, 255), QColor(200, 40, 40)}) {
            SCOPED_TRACE(qPrintable(
                (darkScheme ? QLatin1String("dark scheme, ") : QLatin1String("default, ")) + colour.name()));
            card->SetColor(colour);
            delete controller;
            open();
            QWidget* window = controller->window();
            const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const auto box = [window](QWidget* part) {
                return QRect(part->mapTo(window, QPoint(0, 0)), part->size());
            };
            auto* menu = window->findChild<QToolButton*>(QStringLiteral("menuButton"));
            ASSERT_TRUE(menu);
            EXPECT_GE(drawnContrast(image, box(menu)), 4.5) << "the menu button";
            QLabel* marker = nullptr;
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == listed->GetMarkerString()) marker = label;
            ASSERT_TRUE(marker);
            EXPECT_GE(drawnContrast(image, box(marker)), 4.5) << "the marker";
            for (QToolButton* toggle : {controller->toggleSideBarButton(), controller->toggleForecastButton(),
                                        controller->toggleImportantButton()}) {
                ASSERT_TRUE(toggle->isVisible() && !toggle->isChecked());
                EXPECT_GE(drawnContrast(image, box(toggle)), 3.0) << qPrintable(toggle->objectName());
            }
        }
    }
}

// Shown, a card window is drawn once: the requests to draw its parts that showing it posts are part of
// its first drawing, not a second one after it.
TEST_F(CardWindowTest, AShownWindowIsDrawnOnce) {
    class PaintCount : public QObject {
    public:
        QHash<QObject*, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints[watched];
            return false;
        }
    } count;
    card->SetFrame(QRectF(100, 100, 400, 300));
    controller = new TCardWindowController(card.get());
    const QList<CardThemedView*> parts = controller->window()->findChildren<CardThemedView*>();
    ASSERT_FALSE(parts.isEmpty());
    for (CardThemedView* part : parts) part->installEventFilter(&count);
    controller->showWindow();
    // Mapped by the window manager before the event loop turns, as X11 does.
    QExposeEvent expose(QRegion(controller->window()->rect()));
    QCoreApplication::sendEvent(controller->window()->windowHandle(), &expose);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();
    // The background under all of it once; a part that other parts cover wholly is not drawn at all.
    for (CardThemedView* part : parts) {
        EXPECT_TRUE(part->part() != TCardTheme::Background || count.paints.value(part) == 1);
        EXPECT_LE(count.paints.value(part), 1) << part->part();
    }
}

// A card asked for again comes forward with the keys at once, also from being minimised, where no
// expose comes to wait for.
TEST_F(CardWindowTest, AMinimisedCardAskedForComesForwardWithTheKeys) {
    controller = new TCardWindowController(card.get());
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    QWidget other;
    other.show();
    other.activateWindow();
    controller->window()->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));

    controller->showWindow();
    EXPECT_FALSE(controller->window()->isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == controller->window(); }, 5000));
}

// The bottom bar's focus ring is a style sheet, made when a button of the bar first has the keyboard
// and readable on the card's colour from then on.
TEST_F(CardWindowTest, TheBottomBarsFocusRingComesWithTheKeyboardAndFollowsTheColour) {
    open();
    QWidget* bar = controller->bottomView();
    EXPECT_TRUE(bar->styleSheet().isEmpty());
    QApplication::setActiveWindow(controller->window());
    auto* button = bar->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    const QString ring = bar->styleSheet();
    EXPECT_TRUE(ring.contains(QStringLiteral("QToolButton:focus"))) << ring.toStdString();
    // The fixture's red takes a light ring; a pale card a dark one.
    card->SetColor(QColor(250, 250, 210));
    controller->updateApperance();
    EXPECT_NE(bar->styleSheet(), ring) << ring.toStdString();
}

TEST_F(CardWindowTest, CloseWithSeveralTabsRemovesOnlyTheSelectedOtherCard) {
    TCard* first = addChild(QStringLiteral("One"));
    TCard* second = addChild(QStringLiteral("Two"));
    card->SetSelectedTabIdentifier(first->GetUUID());
    open();
    ASSERT_EQ(controller->tabBar()->count(), 3);
    EXPECT_EQ(controller->selectedCard(), first);
    EXPECT_FALSE(controller->windowShouldClose());
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(card->GetTabIdentifiers(), (QStringList{card->GetUUID(), second->GetUUID()}));
    EXPECT_EQ(controller->selectedCard(), card.get());
    EXPECT_EQ(card->ChildCount(), 2); // the card stays in the tree
    // With the window's own card selected, closing asks to delete.
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    EXPECT_FALSE(controller->windowShouldClose());
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, QStringLiteral("Delete the card \"Home\"?"));
    EXPECT_EQ(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->Count(), 1);
}

TEST_F(CardWindowTest, TheMenusCloseTakesTheSelectedTabOrPutsTheCardIntoTheDockWithoutAQuestion) {
    TCard* first = addChild(QStringLiteral("One"));
    card->SetSelectedTabIdentifier(first->GetUUID());
    open();
    const QStringList tabs = card->GetTabIdentifiers();
    first->SetTitle(QStringLiteral("Typed"));
    // The menu's Close (its key too) closes only the selected tab, without a question, after what
    // was typed in it is written; undo opens the tab again.
    EXPECT_TRUE(controller->performMenuCommand(QStringLiteral("performClose")));
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_FALSE(first->IsModified());
    EXPECT_EQ(card->GetTabIdentifiers(), QStringList{card->GetUUID()});
    EXPECT_EQ(controller->selectedCard(), card.get());
    ASSERT_TRUE(controller->undoStack()->canUndo());
    controller->undoStack()->undo();
    EXPECT_EQ(card->GetTabIdentifiers(), tabs);
    EXPECT_EQ(controller->selectedCard(), first);
    controller->tabBar()->selectItemWithIdentifier(card->GetUUID());
    // With the window's own card selected the card goes into the dock, as minimising puts it.
    controller->performMenuCommand(QStringLiteral("performClose"));
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(card->IsMiniaturized());
    EXPECT_EQ(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->Count(), 1);
    // A Return pressed right after goes nowhere (it was meant for the window that left); the next one counts.
    QLineEdit focused;
    int returns = 0;
    QObject::connect(&focused, &QLineEdit::returnPressed, [&returns] { ++returns; });
    QTest::keyClick(&focused, Qt::Key_Return);
    EXPECT_EQ(returns, 0);
    QTest::keyClick(&focused, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
}

// Keys left on the sidebar (a card brought in front by the keyboard) go on to the card: typing shows in a
// new row after the last.
TEST_F(CardWindowTest, TypingOnTheSidebarShowsInANewRowOfTheCard) {
    const auto unregister = showAsOutlineWithARow();
    open();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    controller->outlineView()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(controller->outlineView(), Qt::Key_S);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tartup typing"));
    ASSERT_EQ(card->GetRoot()->ChildCount(), 2);
    EXPECT_EQ(static_cast<TTextItem*>(card->GetRoot()->GetChild(0))->GetText().plainText(), "First");
    EXPECT_EQ(static_cast<TTextItem*>(card->GetRoot()->GetChild(1))->GetText().plainText(), "startup typing");
}

// Typing on the outline of a long card just opened: the first key starts a row below the rows in view,
// and that row's text takes the keys at once, so each key after it lands there and starts no other row.
TEST_F(CardWindowTest, TypingOnALongCardsOutlineGoesWholeIntoOneNewRow) {
    const auto unregister = showAsOutlineWithARow();
    for (int i = 0; i < 40; ++i) {
        TTask* task = TTask::Create(QStringLiteral("Row %1").arg(i));
        card->GetRoot()->AddChild(task);
        task->Release();
    }
    open();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    controller->outlineView()->setFocus(Qt::OtherFocusReason);
    for (const QChar c : QStringLiteral("hello")) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    ASSERT_EQ(card->GetRoot()->ChildCount(), 42);
    EXPECT_EQ(static_cast<TTextItem*>(card->GetRoot()->GetChild(41))->GetText().plainText(), "hello");
}

// A double click on a sidebar row's title opens its field with the keys: what is typed names the card,
// and no row of the card gets it.
TEST_F(CardWindowTest, ADoubleClickOnASidebarTitleTakesTheTypingIntoTheTitle) {
    const auto unregister = showAsOutlineWithARow();
    TCard* child = addChild(QStringLiteral("Child"));
    openWithSidebar();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    CardSidebarView* sidebar = controller->outlineView();
    const struct {
        const char* what;
        TCard* renamed;
        const char* typed;
    } cases[] = {{"the window's own row", card.get(), "Q"}, {"a child's row", child, "R"}};
    for (const auto& c : cases) {
        controller->makeSelectedCardFirstResponder(); // typing went into the card before
        const QRect row = sidebar->visualRect(controller->listModel()->indexOfCard(c.renamed));
        QTest::mouseDClick(sidebar->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.what;
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The field gives its text when the key is handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.renamed->GetTitle() == QString::fromLatin1(c.typed); }))
            << c.what << " " << c.renamed->GetTitle().toStdString();
        EXPECT_EQ(card->GetRoot()->ChildCount(), 1) << c.what;
    }
}

TEST_F(CardWindowTest, TheWindowManagersCloseDocksTheCardAndTheCloseButtonsQuestionKeepsItOnReturn) {
    open();
    // Alt+F4 and the window manager's button: into the dock, nothing asked.
    controller->window()->close();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(card->IsMiniaturized());
    EXPECT_EQ(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->Count(), 1);

    // The card's own close button asks; its default answer (Return) is Cancel, and the card stays.
    controller->performClose();
    ASSERT_EQ(alerts.questions().size(), 1u);
    const Alert& asked = alerts.questions()[0].alert;
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Delete Card"), QStringLiteral("Cancel")}));
    EXPECT_EQ(asked.buttons.value(asked.defaultButton), QStringLiteral("Cancel"));
    EXPECT_EQ(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->Count(), 1);
}

TEST_F(CardWindowTest, NextAndPreviousWrapAround) {
    addChild(QStringLiteral("One"));
    addChild(QStringLiteral("Two"));
    open();
    NSTabbedBar* bar = controller->tabBar();
    bar->selectItemAtIndex(2);
    controller->nextCard();
    EXPECT_EQ(bar->indexOfSelectedItem(), 0);
    controller->previousCard();
    EXPECT_EQ(bar->indexOfSelectedItem(), 2);
    controller->previousCard();
    EXPECT_EQ(bar->indexOfSelectedItem(), 1);
}

TEST_F(CardWindowTest, TabChangesPushTheContentSidewaysWhereACompositorRuns) {
    TCard* one = addChild(QStringLiteral("One"));
    TCard* two = addChild(QStringLiteral("Two"));
    defaults.setBoolForKey(true, kPreferenceKeyAnimateCardTransitions);
    card->SetFrame(QRectF(100, 100, 400, 300));
    open();
    NSTabbedBar* bar = controller->tabBar();
    QWidget* container = controller->cardContainer();
    QWidget* home = controller->contentControllerFor(card.get())->view();
    QWidget* last = controller->contentControllerFor(two)->view();

    // No compositor: the content changes at once (from the first tab to the last: from the left).
    bar->selectItemAtIndex(2);
    EXPECT_EQ(controller->lastTransition(), -1);
    EXPECT_EQ(controller->contentTransition(), nullptr);
    EXPECT_EQ(last->parentWidget(), container);
    EXPECT_EQ(home->parentWidget(), nullptr);

    Compositor::setForced(true);
    struct Step {
        qint64 index;
        TCard* card;
        int direction;
    } const steps[] = {{0, card.get(), 1}, {1, one, 1}, {0, card.get(), -1}, {2, two, -1}};
    for (const Step& step : steps) {
        QWidget* outgoing = controller->contentControllerFor(controller->selectedCard())->view();
        bar->selectItemAtIndex(step.index);
        QWidget* incoming = controller->contentControllerFor(step.card)->view();
        ASSERT_NE(controller->contentTransition(), nullptr) << step.index;
        EXPECT_EQ(controller->lastTransition(), step.direction) << step.index;
        // The new view starts beside the old one, on the side it comes from.
        EXPECT_EQ(incoming->x(), step.direction * container->width()) << step.index;
        EXPECT_EQ(outgoing->parentWidget(), container);
        controller->contentTransition()->setCurrentTime(controller->contentTransition()->duration());
        EXPECT_EQ(controller->contentTransition(), nullptr);
        EXPECT_EQ(incoming->geometry(), container->rect()) << step.index;
        EXPECT_EQ(outgoing->parentWidget(), nullptr) << step.index;
    }
    // A switch while a push runs finishes it first: one view stays.
    bar->selectItemAtIndex(1);
    bar->selectItemAtIndex(2);
    controller->contentTransition()->setCurrentTime(controller->contentTransition()->duration());
    EXPECT_EQ(container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(last->parentWidget(), container);
    Compositor::clearForced();
}

TEST_F(CardWindowTest, ANarrowWindowShowsItsTabFromTheStartAndFoldsOnlyATabTooLongForIt) {
    struct Case {
        QString title;
        bool fits;
    } const cases[] = {{QStringLiteral("Weekly shop"), true},
                       {QStringLiteral("Everything for the weekly shop and more"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        card->SetTitle(c.title);
        card->SetFrame(QRectF(100, 100, 280, 300));
        open();
        NSTabbedBar* bar = controller->tabBar();
        ASSERT_EQ(bar->count(), 1);
        NSBarItem* tab = bar->items().at(0);
        // Wider than the bar before the window took its size; fitting the bar at 280, or not.
        EXPECT_GT(tab->width(), 100);
        ASSERT_EQ(tab->width() <= bar->width(), c.fits) << tab->width() << " in " << bar->width();
        EXPECT_EQ(tab->isClipped(), !c.fits);
        EXPECT_EQ(tab->isHidden(), !c.fits);
        EXPECT_EQ(bar->overflowButton() && !bar->overflowButton()->isHidden(), !c.fits);
        delete controller;
        controller = nullptr;
    }
}

// A side-bar or tab font chosen in Preferences shows at once in an open window, in its face.
TEST_F(CardWindowTest, AnOpenWindowsSidebarAndTabsTakeAChangedFontAtOnce) {
    const QString family = QStringLiteral("DejaVu Sans");
    if (!QFontDatabase::styles(family).contains(QStringLiteral("Bold")))
        GTEST_SKIP() << "no DejaVu Sans Bold";
    addChild(QStringLiteral("Shopping"));
    open();
    QFont bold = QFontDatabase::font(family, QStringLiteral("Bold"), 12);
    bold.setPointSizeF(15);

    QAbstractItemModel* sidebar = controller->outlineView()->model();
    const QModelIndex row = sidebar->index(0, 0);
    const QFont before = sidebar->data(row, Qt::FontRole).value<QFont>();
    UserDefaultsUtilities::setFontForKey(defaults, bold, kPreferenceKeySideBarFont);
    const QFont sideBar = sidebar->data(sidebar->index(0, 0), Qt::FontRole).value<QFont>();
    EXPECT_NE(sideBar, before);
    EXPECT_EQ(sideBar.pointSizeF(), 15.0);
    EXPECT_TRUE(QFontInfo(sideBar).bold());

    NSBarItem* tab = controller->tabBar()->items().at(0);
    const int narrow = tab->width();
    UserDefaultsUtilities::setFontForKey(defaults, bold, kPreferenceKeyTabFont);
    const QList<QLabel*> labels = tab->findChildren<QLabel*>();
    const auto title =
        std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return !l->text().isEmpty(); });
    ASSERT_NE(title, labels.end());
    const QFont label = (*title)->font();
    EXPECT_EQ(label.pointSizeF(), 15.0);
    EXPECT_TRUE(QFontInfo(label).bold());
    EXPECT_GT(tab->width(), narrow);
}

// Tabs made as the window opens are drawn in the tab font, as wide as after a rename: the bar shows
// after a restart what it showed before.
TEST_F(CardWindowTest, TabsMadeAtOpeningTakeTheTabFont) {
    QFont chosen = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    chosen.setPointSizeF(17);
    UserDefaultsUtilities::setFontForKey(defaults, chosen, kPreferenceKeyTabFont);
    addChild(QStringLiteral("Shopping"));
    open();

    ASSERT_FALSE(controller->tabBar()->items().isEmpty());
    for (NSBarItem* tab : controller->tabBar()->items()) {
        const QList<QLabel*> labels = tab->findChildren<QLabel*>();
        const auto title =
            std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return !l->text().isEmpty(); });
        ASSERT_NE(title, labels.end());
        EXPECT_EQ((*title)->font().pointSizeF(), 17.0) << (*title)->text().toStdString();
        const int opened = tab->width();
        CardTabs::retitle(controller->tabBar(), CardTabs::identifier(CardTabs::cardOfTab(tab)),
                          (*title)->text());
        EXPECT_EQ(tab->width(), opened) << (*title)->text().toStdString();
    }
}

// Show Fonts opens its dialog on the screen, clear of a card that floats above the others, and above
// the cards.
TEST_F(CardWindowTest, TheFontDialogOpensOnTheScreenAboveTheCards) {
    card->SetFrame(QRectF(1000, 40, 400, 300)); // near the screen's bottom right in Cocoa's y-up frame
    open();
    QWidget floating;
    floating.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    floating.setGeometry(controller->window()->geometry().adjusted(-40, -40, 40, 40));
    floating.show();
    QRect shown;
    bool above = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        shown = dialog->frameGeometry();
        above = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(ChoiceDialogs::chooseFont(QFont(), controller->window()));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(above);
    EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(shown)) << shown.x() << "," << shown.y();
    EXPECT_FALSE(shown.intersects(floating.geometry()));
}

TEST_F(CardWindowTest, TabsThatNoLongerResolveAreSkippedAndKept) {
    card->AddTabIdentifier(QStringLiteral("GONE"));
    open();
    EXPECT_EQ(controller->tabBar()->count(), 1);
    EXPECT_TRUE(card->GetTabIdentifiers().contains(QStringLiteral("GONE")));
    EXPECT_EQ(capture.count(QStringLiteral("Warning: no associated card found for tab #1")), 1);
}

TEST_F(CardWindowTest, OpeningALinkAppendsATabOnlyOnce) {
    TCard* child = TMemoleaf::Create(QStringLiteral("Child"));
    card->AddChild(child);
    child->Release();
    open();
    controller->openCardWithUUID(child->GetUUID());
    controller->openCardWithUUID(child->GetUUID());
    EXPECT_EQ(card->GetTabIdentifiers(), (QStringList{card->GetUUID(), child->GetUUID()}));
    EXPECT_EQ(controller->selectedCard(), child);
}

TEST_F(CardWindowTest, MenuValidation) {
    TCard* child = addChild(QStringLiteral("One"));
    card->SetDefaultItem(2);
    open();
    struct Case {
        const char* action;
        bool answer;
        bool checked;
        const char* title;
    } const cases[] = {
        {"nextCard", true, false, ""},
        {"toggleFloating", true, false, ""},
        {"showTasks", true, true, ""},
        {"showForecast", true, false, ""},
        {"removeSelectedCard", true, false, ""}, // the window's own card: its delete asks
        {"detachCard", false, false, ""},
        {"contextualMenuDuplicate", false, false, ""},
        {"toggleBottomBar", true, false, "Show Bottom Bar"}, // new cards start without it
        {"toggleSideBar", true, false, "Show Side Bar"},
    };
    for (const Case& c : cases) {
        MenuItemState item{QString::fromLatin1(c.action), false, QString(), QVariant()};
        EXPECT_EQ(controller->validateMenuItem(item), c.answer) << c.action;
        EXPECT_EQ(item.checked, c.checked) << c.action;
        if (*c.title) {
            EXPECT_EQ(item.title, QString::fromLatin1(c.title)) << c.action;
        }
    }
    controller->openCardWithUUID(child->GetUUID());
    MenuItemState remove{QStringLiteral("removeSelectedCard"), false, QString(), QVariant()};
    EXPECT_TRUE(controller->validateMenuItem(remove));
    MenuItemState filters{QStringLiteral("showTasks"), false, QString(), QVariant()};
    EXPECT_FALSE(controller->validateMenuItem(filters)); // a rich-text card has no filters
}

TEST_F(CardWindowTest, TheSidebarMenuNeverRemovesTheWindowsOwnCard) {
    TCard* child = addChild(QStringLiteral("One"));
    open();
    QMenu* menu = controller->sidebarMenu();
    const auto enabled = [menu](const char* title) {
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(title)) return action->isEnabled();
        ADD_FAILURE() << "no item " << title;
        return false;
    };
    struct Case {
        const char* row;
        TCard* clicked;
        bool detach, duplicate, remove;
    } const cases[] = {
        {"own row", card.get(), false, true, false},
        {"a tab's row", child, true, true, true},
        {"no row", nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        controller->setClickedCard(c.clicked);
        emit menu->aboutToShow();
        EXPECT_TRUE(enabled("Add List Card")) << c.row;
        EXPECT_EQ(enabled("Detach"), c.detach) << c.row;
        EXPECT_EQ(enabled("Duplicate"), c.duplicate) << c.row;
        EXPECT_EQ(enabled("Remove..."), c.remove) << c.row;
    }

    // Reached anyway on the own row: nothing is asked, the card and its window stay.
    controller->setClickedCard(card.get());
    controller->contextualMenuRemove();
    controller->setClickedCard(nullptr);
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->ContainsValue(
        static_cast<const void*>(card.get())));
    EXPECT_EQ(card->ChildCount(), 1);
}

TEST_F(CardWindowTest, AWindowClosedWhileItsSidebarMenuIsOpenIsNotTouchedAfterwards) {
    open();
    // WHEN the window goes while its sidebar's context menu is open (its sheet closed meanwhile)
    QTimer::singleShot(0, [this] {
        delete controller;
        controller = nullptr;
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    TCardWindowController* shown = controller;
    emit shown->outlineView()->customContextMenuRequested(QPoint(4, 4));
    // THEN the menu's end touches nothing of it
    EXPECT_EQ(controller, nullptr);
}

TEST_F(CardWindowTest, SaveFailureKeepsTheModifiedFlags) {
    open();
    card->SetTitle(QStringLiteral("Renamed"));
    ASSERT_TRUE(card->IsModified());
    QDir(sheetPath).removeRecursively();
    QFile blocker(sheetPath);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder was
    blocker.close();
    EXPECT_FALSE(controller->saveDocument());
    EXPECT_TRUE(card->IsModified());
    EXPECT_FALSE(alerts.questions().empty());
    QFile::remove(sheetPath);
    QDir().mkpath(sheetPath);
    // A folder without its info.plist may be on its way elsewhere: written once the wait is over.
    EXPECT_FALSE(controller->saveDocument());
    EXPECT_TRUE(card->IsModified());
    scheduler.scheduler.advance(TSheet::kFolderWaitSeconds + 1);
    EXPECT_TRUE(controller->saveDocument());
    EXPECT_FALSE(card->IsModified());
}

// Save while the card's file or the sheet's info.plist is away (a sync program moving the folder):
// the person is told the save waits, not that it failed; the edit stays.
TEST_F(CardWindowTest, SaveWhileTheFileIsAwaySaysItWaits) {
    for (const char* away : {"card file", "info.plist"}) {
        SCOPED_TRACE(away);
        TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
        open();
        card->SetTitle(QStringLiteral("Saved"));
        ASSERT_TRUE(controller->saveDocument());
        TSheetManager::SharedManager()->Save(); // listed in info.plist
        const QString file = QString(away) == QLatin1String("info.plist")
                                 ? sheet->GetInfoPath()
                                 : sheet->GetCardPath(card->GetUUID());
        const QString aside = dir.filePath(QStringLiteral("aside"));
        ASSERT_TRUE(QFile::rename(file, aside));
        card->SetTitle(QStringLiteral("Typed while away"));
        const size_t before = alerts.questions().size();
        EXPECT_FALSE(controller->saveDocument());
        ASSERT_EQ(alerts.questions().size(), before + 1);
        EXPECT_EQ(alerts.questions().back().alert.messageText,
                  "The card will be saved when its file is back.");
        EXPECT_TRUE(card->IsModified());
        ASSERT_TRUE(QFile::rename(aside, file));
        EXPECT_TRUE(controller->saveDocument());
        EXPECT_FALSE(card->IsModified());
        delete controller;
        controller = nullptr;
    }
}

TEST_F(CardWindowTest, AWindowRetiredWhileItsFailedSaveAsksIsNotTouchedAfterwards) {
    open();
    card->SetTitle(QStringLiteral("Renamed"));
    QDir(sheetPath).removeRecursively();
    QFile blocker(sheetPath);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder was
    blocker.close();
    // WHEN the window's controller goes while the save's failure is reported (the card was replaced)
    alerts.whileAsking([this] {
        delete controller;
        controller = nullptr;
    });
    TCardWindowController* saving = controller;
    // THEN the save's end touches nothing of it
    EXPECT_FALSE(saving->saveDocument());
    EXPECT_EQ(controller, nullptr);
    EXPECT_TRUE(card->IsModified());
    QFile::remove(sheetPath);
}

// Ctrl+W on a tab typed in, whose card changed on another device: the save asks "Resolve Conflict", and
// the question's event loop retires the window (its card was replaced). The close stops there.
TEST_F(CardWindowTest, ClosingATabWhoseSaveRetiresTheWindowTouchesItNoMore) {
    RecordingWorkspace workspace; // takes the version put aside
    workspace.trashFolder = dir.filePath(QStringLiteral("Trash"));
    ASSERT_TRUE(QDir().mkpath(workspace.trashFolder));
    Workspace::setShared(&workspace);
    const auto restore = qScopeGuard([] { Workspace::setShared(nullptr); });
    // GIVEN a tab typed in, its card's file changed elsewhere
    TCard* tab = addChild(QStringLiteral("One"));
    card->SetSelectedTabIdentifier(tab->GetUUID());
    TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
    ASSERT_TRUE(sheet->Save());
    open();
    ASSERT_TRUE(retitleCardFile(sheet->GetCardPath(card->GetUUID()), QStringLiteral("Theirs")));
    tab->SetTitle(QStringLiteral("Typed"));

    // WHEN the window's controller goes while the question is open
    alerts.whileAsking([this] {
        delete controller;
        controller = nullptr;
    });
    TCardWindowController* closing = controller;
    closing->performMenuCommand(QStringLiteral("performClose"));

    // THEN nothing of it was touched after the save (the sanitizer watches), and the question was asked
    ASSERT_FALSE(alerts.questions().empty());
    EXPECT_EQ(alerts.questions()[0].alert.messageText, QStringLiteral("Resolve Conflict"));
    EXPECT_EQ(controller, nullptr);
}

// Save (Ctrl+S) or Close on a tab (Ctrl+W) while the sheet's save asks "Resolve Conflict": nothing failed,
// so nothing is said; what was typed is written when that save ends.
TEST_F(CardWindowTest, SaveOrCloseWhileTheSheetsSaveAsksSaysNothingAndTheTypingIsWritten) {
    const struct {
        const char* name;
        const char* command;
    } cases[] = {{"Save", "saveDocument"}, {"Close on a tab", "performClose"}};
    RecordingWorkspace workspace; // takes the version put aside
    workspace.trashFolder = dir.filePath(QStringLiteral("Trash"));
    ASSERT_TRUE(QDir().mkpath(workspace.trashFolder));
    Workspace::setShared(&workspace);
    const auto restore = qScopeGuard([] { Workspace::setShared(nullptr); });
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN the window's card changed here and on another device, a tab selected
        TCard* tab = addChild(QStringLiteral("One"));
        card->SetSelectedTabIdentifier(tab->GetUUID());
        TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
        ASSERT_TRUE(sheet->Save());
        open();
        const QString file = sheet->GetCardPath(card->GetUUID());
        ASSERT_TRUE(retitleCardFile(file, QStringLiteral("Theirs")));
        card->SetTitle(QStringLiteral("Mine, before ") + QString::fromLatin1(c.name));
        const size_t asked = alerts.questions().size();

        // WHEN the command comes while the sheet's save asks, after typing into the tab
        alerts.whileAsking([this, tab, &c] {
            tab->SetTitle(QStringLiteral("Typed meanwhile"));
            EXPECT_TRUE(controller->performMenuCommand(QString::fromLatin1(c.command)));
        });
        alerts.setNextAnswer(NSAlertFirstButtonReturn); // No: keep this version
        TSheetManager::SharedManager()->Save();

        // THEN the question and its notice, and no report of a failure
        QStringList messages;
        for (size_t n = asked; n < alerts.questions().size(); ++n)
            messages.append(alerts.questions()[n].alert.messageText);
        EXPECT_EQ(messages,
                  (QStringList{QStringLiteral("Resolve Conflict"),
                               QStringLiteral("The other device's version was moved to the Trash.")}));
        EXPECT_FALSE(tab->IsModified());
        EXPECT_FALSE(card->IsModified());
        EXPECT_TRUE(contents(file).contains("Typed meanwhile"));
        delete controller;
        controller = nullptr;
        tab->RemoveFromParent();
        card->ClearTabs();
    }
}

TEST_F(CardWindowTest, ForeignOrOwnCardsAreRefusedAsDrops) {
    TCard* child = addChild(QStringLiteral("One"));
    open();
    QMimeData own;
    TCardWindowController::writeCardToPasteboard(card.get(), &own);
    EXPECT_FALSE(controller->acceptSidebarDrop(&own, nullptr, -1, false));
    QMimeData intoItself;
    TCardWindowController::writeCardToPasteboard(child, &intoItself);
    EXPECT_FALSE(controller->acceptSidebarDrop(&intoItself, child, -1, false));
    QMimeData foreign;
    foreign.setData(QStringLiteral("TCard.wrapper"), QByteArray("not a payload"));
    EXPECT_FALSE(controller->acceptSidebarDrop(&foreign, nullptr, -1, false));
    EXPECT_EQ(card->ChildCount(), 1);
}

TEST_F(CardWindowTest, DamagedFramesOpenOnTheScreen) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF frame;
        bool relative;
    } const cases[] = {
        {{nan, 100, 400, 300}, false}, {{100, 100, inf, 300}, false},   {{100, 1e300, 400, 300}, false},
        {{100, 100, 0, 300}, false},   {{100, 100, 1e12, 1e12}, false}, {{1e300, 0.5, 400, 300}, true},
        {{0.2, nan, 400, 300}, true},
    };
    for (const Case& c : cases) {
        card->SetScreenRelativeFrame(c.relative);
        card->SetFrame(c.frame);
        open();
        const QRect geometry = controller->window()->geometry();
        EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(geometry))
            << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height()
            << " -> " << geometry.x() << "," << geometry.y() << " " << geometry.width() << "x"
            << geometry.height();
        delete controller;
        controller = nullptr;
    }
}

TEST_F(CardWindowTest, ExportNeverWritesIntoWhatCouldNotBeTrashed) {
    TCard* child = addChild(QStringLiteral("Notes"));
    RecordingWorkspace workspace;
    workspace.trashResult = false;
    Workspace::setShared(&workspace);
    ScriptedSavePanelPresenter panels;
    const QString target = dir.filePath(QStringLiteral("Old.rtfd"));
    ASSERT_TRUE(QDir().mkpath(target));
    QFile old(QDir(target).filePath(QStringLiteral("TXT.rtf")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\\rtf1 earlier}");
    old.close();
    open();
    controller->openCardWithUUID(child->GetUUID());
    panels.setNextChoice(target);
    controller->exportDocumentAs();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("{\\rtf1 earlier}"));
    EXPECT_EQ(alerts.questions().size(), 1u);
    // A new place is written.
    const QString fresh = dir.filePath(QStringLiteral("New.rtfd"));
    panels.setNextChoice(fresh);
    controller->exportDocumentAs();
    EXPECT_TRUE(QFileInfo::exists(QDir(fresh).filePath(QStringLiteral("TXT.rtf"))));
    Workspace::setShared(nullptr);
}

TEST_F(CardWindowTest, SaveAsWritesACopyAndReportsFailures) {
    ScriptedSavePanelPresenter panels;
    open();
    const QString path = dir.filePath(QStringLiteral("Copy.qxcard"));
    panels.setNextChoice(path);
    controller->saveDocumentAs();
    ASSERT_EQ(panels.panels().size(), 1u);
    EXPECT_EQ(panels.panels()[0].nameFieldStringValue, QStringLiteral("Home.qxcard"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(alerts.questions().empty());
    panels.setNextChoice(dir.filePath(QStringLiteral("missing/folder/Copy.qxcard")));
    controller->saveDocumentAs();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText,
              QStringLiteral("There was an error -1 saving the card file."));
}

TEST_F(CardWindowTest, DetachAndRemoveTakeTheCardOutOfTheWindow) {
    TCard* detached = addChild(QStringLiteral("One"));
    TCard* removed = addChild(QStringLiteral("Two"));
    open();
    controller->openCardWithUUID(detached->GetUUID());
    controller->detachCard();
    EXPECT_FALSE(card->ContainsCard(detached));
    EXPECT_EQ(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->Count(), 2);
    EXPECT_EQ(card->GetTabIdentifiers(), (QStringList{card->GetUUID(), removed->GetUUID()}));
    controller->openCardWithUUID(removed->GetUUID());
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    controller->removeSelectedCard();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, QStringLiteral("Remove the card \"Two\"?"));
    // Return keeps the card.
    EXPECT_EQ(alerts.questions()[0].alert.buttons.value(alerts.questions()[0].alert.defaultButton),
              QStringLiteral("Cancel"));
    EXPECT_EQ(alerts.questions()[0].alert.buttons.value(0), QStringLiteral("Remove Card"));
    EXPECT_EQ(card->ChildCount(), 0);
    EXPECT_EQ(card->GetTabIdentifiers(), QStringList{card->GetUUID()});
    EXPECT_EQ(controller->selectedCard(), card.get());
    // The window's own card asks to delete the card, as the Close command does.
    alerts.setNextAnswer(NSAlertSecondButtonReturn);
    controller->removeSelectedCard();
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[1].alert.messageText, QStringLiteral("Delete the card \"Home\"?"));
    EXPECT_EQ(TSheetManager::SharedManager()->GetActiveSheet()->GetCards()->Count(), 2);
}

// After a close, the card window that becomes active shows no caret: a Return meant for the closed
// window, however late, edits nothing. Typing goes on into the field it held (the first key too), Tab
// only gives the field back, a click on the window gives it back; a later activation is as ever.
TEST(CardWindowClose, TheWindowTakingOverHoldsBackOnlyReturn) {
    TGenericCardWindow taking(nullptr);
    taking.resize(300, 200);
    auto* field = new QPlainTextEdit(&taking);
    field->setGeometry(0, 0, 300, 100);
    taking.show();
    QWidget elsewhere;
    elsewhere.show();
    const auto takeOver = [&] {
        QApplication::setActiveWindow(&taking);
        field->setFocus();
        QApplication::setActiveWindow(&elsewhere);
        TGenericCardWindow::holdReturnAfterClose();
        QApplication::setActiveWindow(&taking);
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&taking));

    takeOver();
    EXPECT_EQ(QApplication::activeWindow(), &taking);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(&taking, Qt::Key_Shift); // ends the half second's hold of Return, not the caret's
    QTest::keyClick(&taking, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(&taking, Qt::Key_M); // sent where the focus is not: to the window
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("ilk"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("milk"));

    takeOver();
    QTest::keyClick(&taking, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("milk"));

    takeOver();
    QTest::mouseClick(&taking, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(QApplication::focusWidget(), field);

    QApplication::setActiveWindow(&elsewhere);
    QApplication::setActiveWindow(&taking);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QApplication::setActiveWindow(nullptr);
}

// A command as the first key after a close acts as if the held field had kept its focus: the window's
// command runs with the field focused, a key the field takes for itself (Undo) goes to the field, and a
// key typed after the command into a menu goes to the menu.
TEST(CardWindowClose, AShortcutAsTheFirstKeyActsWithTheHeldFieldFocused) {
    TGenericCardWindow taking(nullptr);
    taking.resize(300, 200);
    auto* field = new QPlainTextEdit(&taking);
    field->setGeometry(0, 0, 300, 100);
    QWidget* focusedAtCommand = nullptr;
    int commands = 0;
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(QKeySequence::Undo)}) {
        auto* command = new QShortcut(keys, &taking);
        QObject::connect(command, &QShortcut::activated, &taking, [&] {
            focusedAtCommand = QApplication::focusWidget();
            ++commands;
        });
    }
    taking.show();
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&taking));
    QApplication::setActiveWindow(&taking);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("milk"));
    const auto takeOver = [&] {
        QApplication::setActiveWindow(&elsewhere);
        TGenericCardWindow::holdReturnAfterClose();
        QApplication::setActiveWindow(&taking);
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
    };

    takeOver();
    QTest::keyClick(&taking, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(focusedAtCommand, field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // A key typed then into a menu that pops up goes to the menu.
    auto* menu = new QMenu(&taking);
    int chosen = 0;
    QObject::connect(menu->addAction(QStringLiteral("First")), &QAction::triggered, [&] { chosen = 1; });
    QObject::connect(menu->addAction(QStringLiteral("Second")), &QAction::triggered, [&] { chosen = 2; });
    menu->popup(taking.mapToGlobal(QPoint(50, 50)));
    QTest::qWait(50);
    menu->setActiveAction(menu->actions().at(1));
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("milk"));
    menu->hide();

    takeOver();
    QTest::keyClick(&taking, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(field->toPlainText(), QString());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The next key goes on as ever.
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(commands, 2);
    QApplication::setActiveWindow(nullptr);
}

// Removing a tab card takes its tasks' events, and undo right after brings the card back where it was
// with its events, once.
TEST_F(CardWindowTest, UndoBringsARemovedTabCardBackWithItsEvents) {
    const std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    SetEventStore(store);
    const auto dropStore = qScopeGuard([] { SetEventStore(nullptr); });
    TCard* first = addChild(QStringLiteral("One"));
    TJobslate* jobs = TJobslate::Create(QStringLiteral("Jobs"));
    card->AddChild(jobs);
    jobs->Release();
    card->AddTabIdentifier(jobs->GetUUID());
    TTask* task = TTask::Create(QStringLiteral("File taxes"));
    jobs->GetRoot()->AddChild(task);
    task->Release();
    task->SetDueDate(QDateTime::currentDateTime().addDays(2));
    ASSERT_TRUE(task->SaveEvent());
    open();
    const QStringList tabs = card->GetTabIdentifiers();
    controller->openCardWithUUID(jobs->GetUUID());
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    controller->removeSelectedCard();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.informativeText,
              QStringLiteral("Undo right after brings it back."));
    ASSERT_EQ(card->ChildCount(), 1);
    EXPECT_TRUE(store->records().isEmpty());

    QUndoStack* stack = controller->undoStack();
    ASSERT_TRUE(stack->canUndo());
    stack->undo();
    ASSERT_EQ(card->ChildCount(), 2);
    EXPECT_EQ(card->GetChild(0), first);
    EXPECT_EQ(card->GetChild(1), jobs);
    EXPECT_EQ(card->GetTabIdentifiers(), tabs);
    EXPECT_EQ(controller->selectedCard(), jobs);
    EXPECT_TRUE(task->HasEvent());
    EXPECT_EQ(store->records().size(), 1);
    // Undone once: no redo removes it again unasked, no second undo makes a second event.
    EXPECT_FALSE(stack->canRedo());
    EXPECT_FALSE(stack->canUndo());
    EXPECT_EQ(store->records().size(), 1);
}

// An embedded card has no tree parent: undo puts back the outline row that holds it, in its place, and
// only its own tab; a tab opened since stays.
TEST_F(CardWindowTest, UndoBringsARemovedEmbeddedCardBackWithItsRow) {
    TTextItem* milk = TTextItem::Create(QStringLiteral("Milk"));
    card->GetRoot()->AddChild(milk);
    milk->Release();
    TCard* embedded = TMemoleaf::Create(QStringLiteral("Embedded"));
    TCardAttachment* row = TCardAttachment::Create(embedded);
    embedded->SetAttachedParent(row);
    embedded->Release();
    card->GetRoot()->InsertChild(row, 0);
    row->Release();
    const QString uuid = embedded->GetUUID();
    card->AddTabIdentifier(uuid);
    open();
    controller->openCardWithUUID(uuid);
    ASSERT_EQ(controller->selectedCard(), embedded);
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    controller->removeSelectedCard();
    ASSERT_EQ(controller->cardForUUID(uuid), nullptr);
    ASSERT_EQ(card->GetRoot()->ChildCount(), 1);
    controller->newTab();
    const QStringList tabsBeforeUndo = card->GetTabIdentifiers();
    ASSERT_EQ(tabsBeforeUndo.size(), 2);

    QUndoStack* stack = controller->undoStack();
    ASSERT_TRUE(stack->canUndo());
    stack->undo();
    ASSERT_EQ(card->GetRoot()->ChildCount(), 2);
    EXPECT_EQ(card->GetRoot()->GetChild(0), row);
    EXPECT_EQ(embedded->GetAttachedParent(), row);
    EXPECT_EQ(controller->cardForUUID(uuid), embedded);
    EXPECT_EQ(controller->selectedCard(), embedded);
    EXPECT_EQ(card->GetTabIdentifiers(), (QStringList{tabsBeforeUndo[0], uuid, tabsBeforeUndo[1]}));
}

// A card removed from under a tab card that was detached since comes back into the window it was
// removed from, where the undo is.
TEST_F(CardWindowTest, UndoAfterItsParentLeftBringsARemovedCardBackHere) {
    TCard* outer = addChild(QStringLiteral("Outer"));
    TCard* inner = TMemoleaf::Create(QStringLiteral("Inner"));
    outer->AddChild(inner);
    inner->Release();
    open();
    controller->openCardWithUUID(inner->GetUUID());
    ASSERT_EQ(controller->selectedOrClickedCard(), inner);
    alerts.setNextAnswer(NSAlertFirstButtonReturn);
    controller->removeSelectedCard();
    ASSERT_EQ(outer->ChildCount(), 0);
    controller->openCardWithUUID(outer->GetUUID());
    controller->detachCard();
    ASSERT_FALSE(card->ContainsCard(outer));

    controller->undoStack()->undo();
    EXPECT_EQ(outer->ChildCount(), 0);
    EXPECT_TRUE(card->ContainsCard(inner));
    EXPECT_EQ(controller->cardForUUID(inner->GetUUID()), inner);
    EXPECT_EQ(controller->selectedCard(), inner);
}

// The window's commands as the menus send them: new tabs and cards join the window's card and open,
// duplicates go beside their source, colour and theme change the shown card, Copy Link copies its link.
TEST_F(CardWindowTest, NewTabNewCardDuplicateColourThemeAndCopyLink) {
    open();
    // New Tab: a card of the window's own class; New Card: the kind its tag names, none for others.
    ASSERT_TRUE(controller->performMenuCommand(QStringLiteral("newTab")));
    const struct {
        int tag;
        const char* className;
        qint32 defaultItem;
    } kinds[] = {{1, "TJobslate", kItemKindList}, {2, "TMemoleaf", -1}, {3, "TJobslate", kItemKindTask}};
    for (const auto& kind : kinds) {
        ASSERT_TRUE(controller->performMenuCommand(QStringLiteral("newCard"), kind.tag));
        auto* made = static_cast<TCard*>(card->GetChild(card->ChildCount() - 1));
        EXPECT_EQ(made->ClassName(), QString::fromLatin1(kind.className)) << kind.tag;
        EXPECT_EQ(made->GetTitle(), QStringLiteral("Untitled")) << kind.tag;
        EXPECT_EQ(controller->selectedCard(), made) << kind.tag;
        EXPECT_TRUE(controller->tabIdentifiers().contains(made->GetUUID())) << kind.tag;
        if (kind.defaultItem >= 0) {
            EXPECT_EQ(static_cast<TJobslate*>(made)->GetDefaultItem(), kind.defaultItem) << kind.tag;
        }
    }
    ASSERT_EQ(card->ChildCount(), 4);
    EXPECT_EQ(card->GetChild(0)->ClassName(), QStringLiteral("TJobslate"));
    controller->performMenuCommand(QStringLiteral("newCard"), 9);
    EXPECT_EQ(card->ChildCount(), 4);

    // Colour and theme go to the shown card; a colour that is none and an unknown theme change nothing.
    auto* shown = static_cast<TCard*>(card->GetChild(2)); // the rich-text card
    controller->openCardWithUUID(shown->GetUUID());
    ASSERT_EQ(controller->selectedCard(), shown);
    controller->performMenuCommand(QStringLiteral("changeBackgroundColor"), QColor(10, 20, 30));
    controller->performMenuCommand(QStringLiteral("changeBackgroundColor"), QVariant());
    EXPECT_EQ(shown->GetColor(), QColor(10, 20, 30));
    EXPECT_EQ(card->GetColor(), QColor(200, 40, 40));
    TTheme* other = nullptr;
    for (TTheme* theme : TTheme::Standard())
        if (!shown->GetTheme() || theme->GetName() != shown->GetTheme()->GetName()) other = theme;
    ASSERT_NE(other, nullptr);
    controller->performMenuCommand(QStringLiteral("changeTheme"), other->GetName());
    controller->performMenuCommand(QStringLiteral("changeTheme"), QStringLiteral("No such theme"));
    ASSERT_NE(shown->GetTheme(), nullptr);
    EXPECT_EQ(shown->GetTheme()->GetName(), other->GetName());

    // Copy Link: the shown card's link and title.
    controller->performMenuCommand(QStringLiteral("copyLinkAddress"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), CardLink(shown->GetUUID()));
    EXPECT_EQ(LinkURL::linkName(*copied).value_or(QString()), shown->GetTitle());

    // Duplicate: a tab's copy joins the window's card; the window's own card's copy joins the sheet.
    shown->SetTitle(QStringLiteral("Notes"));
    controller->performMenuCommand(QStringLiteral("duplicate"));
    ASSERT_EQ(card->ChildCount(), 5);
    EXPECT_EQ(static_cast<TCard*>(card->GetChild(4))->GetTitle(), QStringLiteral("Notes copy"));
    TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
    const qint64 before = sheet->GetCards()->Count();
    controller->openCardWithUUID(card->GetUUID());
    controller->performMenuCommand(QStringLiteral("duplicate"));
    ASSERT_EQ(sheet->GetCards()->Count(), before + 1);
    EXPECT_EQ(static_cast<TCard*>(sheet->GetCards()->GetObjectValue(before))->GetTitle(),
              QStringLiteral("Home copy"));
}

TEST_F(CardWindowTest, TabDroppedAtIndexOneBecomesTheSecondTabAndChild) {
    Ref<TJobslate> other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Other")));
    TSheetManager::SharedManager()->GetActiveSheet()->AddCard(other.get());
    TCard* moved = TMemoleaf::Create(QStringLiteral("Moved"));
    other->AddChild(moved);
    moved->Release();
    other->AddTabIdentifier(moved->GetUUID());
    auto* otherController = new TCardWindowController(other.get());
    TCard* first = addChild(QStringLiteral("One"));
    open();
    QMimeData data;
    TCardWindowController::writeCardToPasteboard(moved, &data);
    EXPECT_TRUE(controller->insertObjectForPasteboardItem(controller->tabBar(), &data, 1));
    EXPECT_EQ(card->GetTabIdentifiers(), (QStringList{card->GetUUID(), moved->GetUUID(), first->GetUUID()}));
    ASSERT_EQ(card->ChildCount(), 2);
    EXPECT_EQ(card->GetChild(1), moved);
    EXPECT_EQ(other->ChildCount(), 0);
    EXPECT_EQ(other->GetTabIdentifiers(), QStringList{other->GetUUID()});
    controller->tabBar()->reloadData(); // the bar takes the new tab in
    scheduler.scheduler.advance(0);
    EXPECT_EQ(controller->selectedCard(), moved);
    delete otherController;
}

TEST_F(CardWindowTest, SidebarDropsThroughTheListModel) {
    TCard* first = addChild(QStringLiteral("One"));
    TCard* second = addChild(QStringLiteral("Two"));
    open();
    CardListModel* model = controller->listModel();
    QMimeData data;
    TCardWindowController::writeCardToPasteboard(first, &data);
    // Below the last root row: the end of the window's card.
    EXPECT_TRUE(model->dropMimeData(&data, Qt::MoveAction, 3, 0, QModelIndex()));
    EXPECT_EQ(card->GetChild(0), second);
    EXPECT_EQ(card->GetChild(1), first);
    // The first place under a card.
    EXPECT_TRUE(model->dropMimeData(&data, Qt::MoveAction, 0, 0, model->indexOfCard(second)));
    EXPECT_EQ(first->GetParent(), second);
    // Never into the card itself or its own descendants.
    QMimeData parentData;
    TCardWindowController::writeCardToPasteboard(second, &parentData);
    EXPECT_FALSE(model->dropMimeData(&parentData, Qt::MoveAction, 0, 0, model->indexOfCard(first)));
    EXPECT_FALSE(model->dropMimeData(&parentData, Qt::MoveAction, 0, 0, model->indexOfCard(second)));
    EXPECT_EQ(second->GetParent(), card.get());
}

// What a person drags: a row pressed and pulled past the drag distance. The view's drag is caught as
// it is made; on the offscreen platform it ends at once, unanswered, and stays until deferred deletes run.
QDrag* dragRow(QAbstractItemView* view, const QModelIndex& index) {
    struct Catcher : QObject {
        QList<QPointer<QObject>> added;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ChildAdded) added << static_cast<QChildEvent*>(event)->child();
            return false;
        }
    } catcher;
    view->installEventFilter(&catcher);
    const QPoint from = view->visualRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, from, view->viewport()->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    for (const int step : {3, 3 + 2 * QApplication::startDragDistance()}) {
        const QPoint to = from + QPoint(0, step);
        QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    view->removeEventFilter(&catcher);
    for (const QPointer<QObject>& child : catcher.added)
        if (auto* drag = qobject_cast<QDrag*>(child.data())) return drag;
    return nullptr;
}

// A drop as the platform hands it over with these keys held: just above the target's row.
Qt::DropAction dropAbove(QAbstractItemView* view, const QModelIndex& target, const QMimeData* data,
                         Qt::KeyboardModifiers keys) {
    const QPoint at(view->visualRect(target).center().x(), view->visualRect(target).top() + 1);
    const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(at, offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(CardWindowTest, ASidebarRowDraggedWithNoKeyHeldMovesItsCardAndAltCopiesIt) {
    TCard* a = addChild(QStringLiteral("Tab A"));
    TCard* b = addChild(QStringLiteral("Tab B"));
    const QString uuidA = a->GetUUID(), uuidB = b->GetUUID();
    openWithSidebar();
    CardSidebarView* sidebar = controller->outlineView();
    CardListModel* model = controller->listModel();
    QPointer<QDrag> drag = dragRow(sidebar, model->indexOfCard(b));
    ASSERT_TRUE(drag);
    // What the drag proposes while no key is held.
    EXPECT_EQ(drag->defaultAction(), Qt::MoveAction);
    EXPECT_EQ(drag->supportedActions(), Qt::MoveAction | Qt::CopyAction);

    const auto titles = [this] {
        QStringList shown;
        for (qint64 i = 0; i < card->ChildCount(); ++i)
            shown << static_cast<TCard*>(card->GetChild(i))->GetTitle();
        return shown;
    };
    const struct {
        const char* what;
        TCard* dragged;
        TCard* above;
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
        QStringList titles;
    } steps[] = {
        {"no key", b, a, Qt::NoModifier, Qt::MoveAction, {"Tab B", "Tab A"}},
        {"Ctrl, Qt's own copy key", a, b, Qt::ControlModifier, Qt::MoveAction, {"Tab A", "Tab B"}},
        {"Alt", b, a, Qt::AltModifier, Qt::CopyAction, {"Tab B", "Tab A", "Tab B"}},
    };
    for (const auto& step : steps) {
        QMimeData data;
        TCardWindowController::writeCardToPasteboard(step.dragged, &data);
        EXPECT_EQ(dropAbove(sidebar, model->indexOfCard(step.above), &data, step.keys), step.action)
            << step.what;
        EXPECT_EQ(titles(), step.titles) << step.what;
    }
    // The moves kept both cards as they were; the copy is a card of its own.
    EXPECT_EQ(a->GetUUID(), uuidA);
    EXPECT_EQ(b->GetUUID(), uuidB);
    EXPECT_EQ(card->GetChild(1), a);
    EXPECT_EQ(card->GetChild(2), b);
    EXPECT_NE(static_cast<TCard*>(card->GetChild(0))->GetUUID(), uuidB);
}

// The window's own row takes no drop above it or into it: released there, with the line drawn under
// the row, the dragged card goes to the first place under it.
TEST_F(CardWindowTest, ASidebarRowDroppedOnOrAboveTheWindowsOwnRowGoesFirstUnderIt) {
    TCard* two = addChild(QStringLiteral("T2"));
    TCard* three = addChild(QStringLiteral("T3"));
    openWithSidebar();
    CardSidebarView* sidebar = controller->outlineView();
    const QRect own = sidebar->visualRect(controller->listModel()->index(0, 0));
    ASSERT_FALSE(own.isEmpty());
    const struct {
        const char* where;
        QPoint at;
        TCard* dragged;
        TCard* first;
    } cases[] = {
        {"at the row's top edge", QPoint(own.center().x(), own.top()), three, three},
        {"in the row's middle", own.center(), two, two},
    };
    const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
    for (const auto& c : cases) {
        QMimeData data;
        TCardWindowController::writeCardToPasteboard(c.dragged, &data);
        const QPoint under(own.center().x(), own.bottom());
        QDragEnterEvent enter(under, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar->viewport(), &enter);
        for (const QPoint& at : {under, c.at}) {
            QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(sidebar->viewport(), &move);
            EXPECT_TRUE(move.isAccepted()) << c.where;
        }
        QDropEvent drop(c.at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted()) << c.where;
        EXPECT_EQ(card->GetChild(0), c.first) << c.where;
        EXPECT_EQ(card->ChildCount(), 2) << c.where;
    }
}

TEST_F(CardWindowTest, AMovedSidebarRowComesBackWithOneUndo) {
    TCard* a = addChild(QStringLiteral("Tab A"));
    TCard* b = addChild(QStringLiteral("Tab B"));
    Ref<TMemoleaf> inner = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Inner")));
    a->AddChild(inner.get());
    openWithSidebar();
    CardSidebarView* sidebar = controller->outlineView();
    CardListModel* model = controller->listModel();
    QUndoStack* undo = controller->undoStack();
    const int before = undo->count();
    QMimeData data;
    TCardWindowController::writeCardToPasteboard(b, &data);
    // Before the other card, then into it: each move is one step that takes it back where it was.
    ASSERT_EQ(dropAbove(sidebar, model->indexOfCard(a), &data, Qt::NoModifier), Qt::MoveAction);
    ASSERT_EQ(card->GetChild(0), b);
    EXPECT_EQ(undo->count(), before + 1);
    undo->undo();
    EXPECT_EQ(card->GetChild(0), a);
    EXPECT_EQ(card->GetChild(1), b);
    const int undone = undo->count();
    ASSERT_TRUE(model->dropMimeData(&data, Qt::MoveAction, 0, 0, model->indexOfCard(a)));
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(undo->count(), undone + 1);
    undo->undo();
    EXPECT_EQ(b->GetParent(), card.get());
    EXPECT_EQ(card->GetChild(1), b);
    EXPECT_EQ(a->GetChild(0), inner.get());
    EXPECT_EQ(card->ChildCount(), 2);
}

// Records the text drawn on it, line by line: the pieces drawn on one baseline, joined left to right.
class TextRecorder : public QPaintDevice {
public:
    TextRecorder(QSize size, int dpi) : m_size(size), m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList lines() const {
        QMap<int, QMap<double, QString>> byBaseline;
        for (const auto& [at, text] : m_engine.pieces) byBaseline[qRound(at.y())][at.x()] += text;
        QStringList joined;
        for (const auto& pieces : byBaseline) joined << QStringList(pieces.values()).join(QString());
        return joined;
    }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * m_dpi);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_dpi);
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            pieces.append({painter()->transform().map(at), item.text()});
        }
        Type type() const override { return User; }
        QList<std::pair<QPointF, QString>> pieces;
    };
    mutable Engine m_engine;
    QSize m_size;
    int m_dpi;
};

TEST_F(CardWindowTest, SidebarRowsShowTheWholeTitleWhereItFitsAndTheDateOnALineBelow) {
    const QString longTitle = QStringLiteral("A title far too long for the side bar to show whole");
    TCard* a = addChild(QStringLiteral("Tab A"));
    addChild(longTitle);
    defaults.setBoolForKey(true, kPreferenceKeyShowDatesInSideBar);
    openWithSidebar();
    CardSidebarView* sidebar = controller->outlineView();
    CardListModel* model = controller->listModel();
    const QString caption =
        static_cast<TSidebarRowViewController*>(a->GetListRepresentation())->captionText();
    ASSERT_FALSE(caption.isEmpty());
    const QFont font = model->data(model->indexOfCard(a), Qt::FontRole).value<QFont>();
    const int room =
        TSidebarRowViewController::titleFrame(sidebar->visualRect(model->indexOfCard(a)).width()).width();
    ASSERT_LT(QFontMetrics(font).horizontalAdvance(QStringLiteral("Tab A")), room);
    ASSERT_GT(QFontMetrics(font).horizontalAdvance(longTitle), room);

    for (const bool dates : {true, false}) {
        defaults.setBoolForKey(dates, kPreferenceKeyShowDatesInSideBar);
        controller->showDatesChanged();
        EXPECT_EQ(sidebar->visualRect(model->indexOfCard(a)).height(), dates ? 34 : 22) << dates;
        TextRecorder drawn(sidebar->size(), sidebar->logicalDpiY());
        sidebar->render(&drawn);
        const QStringList lines = drawn.lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("Tab A")))
            << dates << " " << lines.join(u'|').toStdString();
        EXPECT_EQ(lines.contains(caption), dates) << lines.join(u'|').toStdString();
        // The long title is cut at its end, the rest of it shown.
        const auto cut = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.endsWith(QChar(0x2026)) && longTitle.startsWith(line.chopped(1)) && line.size() > 4;
        });
        EXPECT_NE(cut, lines.end()) << dates << " " << lines.join(u'|').toStdString();
    }
}

TEST_F(CardWindowTest, MakingAndShowingTheWindowTakesNoPreview) {
    ASSERT_FALSE(card->HasPreviewImage());
    open();
    scheduler.scheduler.advance(2);
    EXPECT_FALSE(controller->uiNeedsDisplay());
    EXPECT_FALSE(card->HasPreviewImage());
}

TEST_F(CardWindowTest, ABurstOfChangesGivesOneCapture) {
    open();
    scheduler.scheduler.advance(1); // what opening scheduled
    controller->setUINeedsDisplay();
    scheduler.scheduler.advance(0.5);
    controller->setUINeedsDisplay();
    scheduler.scheduler.advance(0.9);
    EXPECT_TRUE(controller->uiNeedsDisplay());
    EXPECT_EQ(scheduler.scheduler.pendingCount(), 1);
    scheduler.scheduler.advance(0.2);
    EXPECT_FALSE(controller->uiNeedsDisplay());
    EXPECT_FALSE(card->GetPreviewImage().isNull());
}

// A save panel during whose event loop something else happens.
class BusySavePanels : public ScriptedSavePanelPresenter {
public:
    int runModal(SavePanel& panel, QObject* window) override {
        if (during) during();
        return ScriptedSavePanelPresenter::runModal(panel, window);
    }
    std::function<void()> during;
};

TEST_F(CardWindowTest, SaveAsAndExportStopWhenTheWindowWentDuringThePanel) {
    for (const bool exporting : {false, true}) {
        TCard* child = addChild(QStringLiteral("Notes"));
        BusySavePanels panels;
        open();
        controller->openCardWithUUID(child->GetUUID());
        panels.during = [&] {
            delete controller;
            controller = nullptr;
            card->RemoveChild(child); // the last reference
        };
        const QString path =
            dir.filePath(exporting ? QStringLiteral("Gone.rtfd") : QStringLiteral("Gone.qxcard"));
        panels.setNextChoice(path);
        TCardWindowController* running = controller;
        if (exporting)
            running->exportDocumentAs();
        else
            running->saveDocumentAs();
        EXPECT_FALSE(QFileInfo::exists(path)) << exporting;
        EXPECT_TRUE(alerts.questions().empty());
    }
}

TEST_F(CardWindowTest, AnotherWindowsOwnCardDroppedInIsShownByThisWindow) {
    Ref<TJobslate> other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Other")));
    TSheetManager::SharedManager()->GetActiveSheet()->AddCard(other.get());
    auto* otherController = new TCardWindowController(other.get());
    open();
    QMimeData data;
    TCardWindowController::writeCardToPasteboard(other.get(), &data);
    EXPECT_TRUE(controller->acceptSidebarDrop(&data, nullptr, -1, false));
    EXPECT_EQ(other->GetParent(), card.get());
    delete otherController;
    EXPECT_EQ(other->GetWindowController(), static_cast<TCardControllerProtocol*>(controller));
    controller->openCardWithUUID(other->GetUUID());
    EXPECT_EQ(controller->selectedCard(), other.get());
    EXPECT_EQ(controller->contentControllerFor(other.get())->owner(),
              static_cast<TCardControllerProtocol*>(controller));
}

TEST_F(CardWindowTest, AWindowWhoseOwnCardIsDraggedAwayGoesOnlyAfterTheDrag) {
    RecordingDraggingSession session;
    Ref<TJobslate> other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Other")));
    auto* otherController = new TCardWindowController(other.get());
    TSheetManager::SharedManager()->AddCard(otherController);
    QPointer<QObject> alive(otherController);
    QPointer<QWidget> otherWindow(otherController->window());
    open();
    ASSERT_EQ(otherController->tabBar()->count(), 1);
    NSBarItem* tab = otherController->tabBar()->items().at(0);
    tab->draggingSessionWillBegin(QPointF(10, 10));
    QMimeData data;
    TCardWindowController::writeCardToPasteboard(other.get(), &data);
    // The drop arrives inside the drag loop of the other window, whose timers still run.
    ASSERT_TRUE(controller->insertObjectForPasteboardItem(controller->tabBar(), &data, 1));
    scheduler.scheduler.advance(0);
    EXPECT_TRUE(alive);
    EXPECT_TRUE(otherWindow);
    EXPECT_FALSE(TSheetManager::SharedManager()->GetControllers().contains(otherController));
    tab->draggingSessionEnded(QPointF(500, 10), NSDragOperationMove);
    EXPECT_TRUE(alive);
    scheduler.scheduler.advance(0);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(otherWindow);
    EXPECT_EQ(other->GetParent(), card.get());
}

TEST_F(CardWindowTest, TheTabOfAnEmbeddedCardOutlivesItsRow) {
    TCard* embedded = TMemoleaf::Create(QStringLiteral("Embedded"));
    TCardAttachment* row = TCardAttachment::Create(embedded);
    embedded->SetAttachedParent(row);
    embedded->Release();
    card->GetRoot()->AddChild(row);
    row->Release();
    const QString uuid = embedded->GetUUID();
    card->AddTabIdentifier(uuid);
    {
        AutoreleasePool pool;
        open();
        ASSERT_EQ(controller->tabBar()->count(), 2);
        row->RemoveFromParent(); // the outline deletes the row, the last holder of the card
    }
    ASSERT_EQ(controller->tabBar()->items().size(), 2);
    TCard* tabCard = CardTabs::cardOfTab(controller->tabBar()->items().at(1));
    ASSERT_NE(tabCard, nullptr);
    EXPECT_EQ(tabCard->GetUUID(), uuid);
    controller->closeTab(tabCard);
    EXPECT_EQ(card->GetTabIdentifiers(), QStringList{card->GetUUID()});
}

} // namespace
