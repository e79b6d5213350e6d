/*
 * Builds a stack's window, fills it with the stack's picture, and places it at the card's stored
 * place at a fixed square size. restoreFrame runs when the controller is made and again when
 * screens appear, and does nothing while there is no card or no screen. Cards added to or removed
 * from the stack only redraw the picture, and drags onto the picture are refused.
 */
#include "StackWindowController.h"

#include "StackWindow.h"
#include "model/Stack.h"
#include "platform/Diagnostics.h"

#include <QVBoxLayout>

namespace {
// The side, in points, of the square every stack window gets, whatever size the card stored.
constexpr double kStackSide = 128;
}

TStackWindowController::TStackWindowController(TStack* stack) {
    // The card is set before the window is made and the frame restored, since restoreFrame reads
    // card().
    setCard(stack);
    auto* window = new TStackWindow(this);
    setWindow(window);
    if (stack) window->setWindowTitle(stack->GetTitle());

    m_imageView = new TStackImageView(stack, window);
    m_imageView->setDelegate(this);
    connect(m_imageView, &TStackImageView::doubleClicked, this, &TStackWindowController::expand);
    auto* layout = new QVBoxLayout(window);
    // No margins, so the picture fills the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_imageView);

    restoreFrame();
}

TStackWindowController::~TStackWindowController() {
    Diagnostics::line(QStringLiteral("TStackWindowController.dealloc"));
}

TStack* TStackWindowController::stack() const {
    // The dynamic_cast gives null when there is no card or the card is not a stack.
    return dynamic_cast<TStack*>(card());
}

TStackWindow* TStackWindowController::stackWindow() const {
    return static_cast<TStackWindow*>(window());
}

void TStackWindowController::restoreFrame() {
    if (!card() || !hasScreen()) {
        Diagnostics::line(QStringLiteral("no screen available to restore frame"));
        return;
    }
    // The card's place (screen-relative frames on the screen they name, always on a visible one);
    // the size is the stack's own.
    const QRectF frame = restoredFrame(card());
    setStoredFrame(QRectF(frame.topLeft(), QSizeF(kStackSide, kStackSide)));
    setFrameDidRestore(true);
}

void TStackWindowController::screensAppeared() {
    restoreFrame();
}

TCardControllerProtocol* TStackWindowController::controllerForCard(const TCard* card) const {
    for (TCardControllerProtocol* controller : m_controllers)
        if (controller->card() == card) return controller;
    return nullptr;
}

void TStackWindowController::addCard(TCard* /*card*/) {
    m_imageView->reloadImage();
}

void TStackWindowController::removeCard(TCard* /*card*/) {
    m_imageView->reloadImage();
}

NSDragOperation TStackWindowController::stackImageViewDraggingEntered(TStackImageView* /*view*/,
                                                                      const NSDraggingInfo& /*info*/) {
    return NSDragOperationNone;
}

bool TStackWindowController::stackImageViewPerformDragOperation(TStackImageView* /*view*/,
                                                                const NSDraggingInfo& /*info*/) {
    return false;
}
