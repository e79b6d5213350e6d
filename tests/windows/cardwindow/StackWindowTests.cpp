/*
 * Tests the stack window controller, its image view's drag handling and the transition window's
 * animated resize. The fixture registers two sheets: a home sheet that is opened, and a pile sheet
 * whose UUID a stack card on the home sheet refers to. Tests add coloured cards to the pile, open
 * the controller's window and read the colour of its centre pixel to tell which picture is on top.
 * TearDown deletes the controller, advances the manual scheduler, then closes and unregisters the
 * sheets, in that order.
 */
#include "model/Globals.h"
#include "model/Memoleaf.h"
#include "model/ModelObject.h"
#include "model/Sheet.h"
#include "model/SheetManager.h"
#include "model/Stack.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "toolkit/ScreenProvider.h"
#include "utilities/PasteboardUtilities.h"
#include "windows/cardwindow/StackImageView.h"
#include "windows/cardwindow/StackTransitionWindow.h"
#include "windows/cardwindow/StackWindow.h"
#include "windows/cardwindow/StackWindowController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 64 by 64 one-colour preview, so that a sampled pixel of the stack picture names the card drawn
// there.
QImage solid(const QColor& color) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

class StackWindowTest : public ::testing::Test {
protected:
    // The stack's frame is 400 by 300 at (200, 300), but the controller reports (200, 300, 128,
    // 128): the origin is kept and the size becomes a 128 square.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        TSheetManager* manager = TSheetManager::SharedManager();
        manager->SetDelegate(nullptr);
        home = manager->RegisterSheet(dir.filePath(QStringLiteral("Home.qxsheet")));
        manager->Open(home);
        pile = manager->RegisterSheet(dir.filePath(QStringLiteral("Pile.qxsheet")));
        stack = Ref<TStack>::adopt(TStack::Create(pile->GetUUID(), QStringLiteral("Pile")));
        stack->SetFrame(QRectF(200, 300, 400, 300));
        home->AddCard(stack.get());
    }
    // The scheduler is advanced by one unit after the controller is deleted and before the manager
    // closes, so work it left on the manual clock runs while the sheets are still registered.
    void TearDown() override {
        delete controller;
        scheduler.scheduler.advance(1);
        TSheetManager::SharedManager()->Close();
        TSheetManager::SharedManager()->UnregisterAllSheets();
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // Releases the creation reference, so the pile holds the card and the returned pointer is only
    // good while the pile keeps it.
    TCard* addToPile(const QColor& color) {
        TCard* card = TMemoleaf::Create(color.name());
        card->SetPreviewImage(solid(color));
        pile->AddCard(card);
        card->Release();
        return card;
    }
    QImage open() {
        controller = new TStackWindowController(stack.get());
        controller->showWindow();
        return controller->window()->grab().toImage();
    }
    // Grabs the window again on each call, so it reflects any change made since open().
    QColor centre() const {
        const QImage image = controller->window()->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Must be declared before defaults, because members are built in declaration order and
    // defaults takes its path from dir.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    // Time only moves when a test calls advance on it.
    ScopedManualScheduler scheduler;
    ScopedScriptedAlertPresenter alerts;
    // A single fixed 1440 by 900 screen, which gives screen-relative frames a known size.
    FixedScreenProvider screens{QRect(0, 0, 1440, 900)};
    Diagnostics::Capture capture;
    TSheet* home = nullptr;
    TSheet* pile = nullptr;
    Ref<TStack> stack;
    TStackWindowController* controller = nullptr;
};

TEST_F(StackWindowTest, ShowsItsSheetsCardsPiledInASquareAtTheCardsPlace) {
    addToPile(Qt::blue);
    addToPile(Qt::green);
    open();
    EXPECT_EQ(controller->stack(), stack.get());
    EXPECT_EQ(controller->storedFrame(), QRectF(200, 300, 128, 128));
    EXPECT_FALSE(controller->imageView()->stackImage().isNull());
    EXPECT_EQ(centre(), QColor(Qt::blue)); // the first card lies on top
    // Asked for a controller of its own stack card, the stack controller returns null.
    EXPECT_EQ(controller->controllerForCard(stack.get()), nullptr);
}

TEST_F(StackWindowTest, AddingACardMakesThePictureAgain) {
    open();
    EXPECT_TRUE(controller->imageView()->stackImage().isNull()); // no cards, no picture
    TCard* card = addToPile(Qt::green);
    static_cast<TStackControllerProtocol*>(controller)->addCard(card);
    EXPECT_EQ(centre(), QColor(Qt::green));
    EXPECT_FALSE(controller->imageView()->stackImage().isNull());
}

TEST_F(StackWindowTest, MovesAreStoredAndComeBackAtTheSamePlace) {
    open();
    // Storing the frame on a move makes it screen-relative: 360 / 1440 on the fixed screen gives
    // the 0.25 checked below.
    controller->setStoredFrame(QRectF(360, 450, 128, 128));
    controller->windowDidMove();
    EXPECT_TRUE(stack->IsFrameScreenRelative());
    EXPECT_DOUBLE_EQ(stack->GetFrame().x(), 0.25);
    delete controller;
    // A fresh controller turns the relative frame back into the same absolute rectangle.
    controller = new TStackWindowController(stack.get());
    EXPECT_EQ(controller->storedFrame(), QRectF(360, 450, 128, 128));
}

// Both the menu close and the window manager's close only hide the window: no question is asked,
// the stack card stays on the home sheet, and deleting the controller logs dealloc exactly once.
TEST_F(StackWindowTest, ClosingNeverAsksAndDeletesNothing) {
    open();
    controller->window()->performClose();
    EXPECT_FALSE(controller->window()->isVisible());
    controller->showWindow();
    controller->window()->close(); // as the window manager's close button does
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(home->GetCards()->Count(), 1);
    EXPECT_TRUE(controller->window()->validateMenuItem(QStringLiteral("performClose")));
    delete controller;
    controller = nullptr;
    EXPECT_EQ(capture.count(QStringLiteral("TStackWindowController.dealloc")), 1);
}

// A delegate that accepts every drag as a copy and reports every drop as performed.
class OfferingDelegate : public TStackImageViewDelegate {
public:
    NSDragOperation stackImageViewDraggingEntered(TStackImageView*, const NSDraggingInfo&) override {
        return NSDragOperationCopy;
    }
    bool stackImageViewPerformDragOperation(TStackImageView*, const NSDraggingInfo&) override { return true; }
};

// With no delegate, a card drag is refused and the picture is not highlighted; once a delegate
// offers a copy, the centre colour changes until the drag exits.
TEST_F(StackWindowTest, CardDragsAreRefusedAndHighlightOnlyWhileOffered) {
    addToPile(Qt::blue);
    open();
    TStackImageView* view = controller->imageView();
    QMimeData data;
    PasteboardUtilities::setDataForType(data, QByteArray("card"), NSPasteboardTypeCardWrapper);
    const NSDraggingInfo info{&data, QPointF(64, 64)};

    EXPECT_EQ(view->draggingEntered(info), NSDragOperationNone);
    EXPECT_EQ(centre(), QColor(Qt::blue));
    EXPECT_FALSE(view->performDragOperation(info));

    OfferingDelegate offering;
    view->setDelegate(&offering);
    EXPECT_EQ(view->draggingEntered(info), NSDragOperationCopy);
    EXPECT_EQ(view->draggingUpdated(info), NSDragOperationCopy);
    EXPECT_NE(centre(), QColor(Qt::blue));
    view->draggingExited();
    EXPECT_EQ(view->dragOperation(), NSDragOperationNone);
    EXPECT_EQ(centre(), QColor(Qt::blue));
    // Points the view back at the controller before the local delegate is destroyed at the end of
    // the test.
    view->setDelegate(controller);
}

// An animated setFrame keeps the old geometry until the scheduler's clock moves. Half the resize
// time lands between the start and the target, and one more unit ends the animation at the target.
TEST(StackTransitionWindow, ResizesInStepsOnTheSchedulersClock) {
    ScopedManualScheduler scheduler;
    TStackTransitionWindow window;
    window.setFrame(QRect(0, 0, 100, 100), false);
    EXPECT_EQ(window.geometry(), QRect(0, 0, 100, 100));
    window.setFrame(QRect(100, 100, 300, 300), true);
    EXPECT_TRUE(window.isAnimating());
    EXPECT_EQ(window.geometry(), QRect(0, 0, 100, 100));
    scheduler.scheduler.advance(TStackTransitionWindow::animationResizeTime() / 2);
    const QRect midway = window.geometry();
    EXPECT_GT(midway.x(), 0);
    EXPECT_LT(midway.width(), 300);
    scheduler.scheduler.advance(1);
    EXPECT_FALSE(window.isAnimating());
    EXPECT_EQ(window.geometry(), QRect(100, 100, 300, 300));
}

} // namespace
