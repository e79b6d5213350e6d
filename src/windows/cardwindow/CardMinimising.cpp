/*
 * Moves a card window into the dock. A transition window painted with the window's snapshot is
 * first set exactly over the window and shown. The window is then hidden, and the transition
 * window animates to the dock's drop frame; a scheduled callback closes it, and WA_DeleteOnClose
 * frees it. miniaturize points the dock at the active sheet and hands the focus on, then runs the
 * flight. It marks the card miniaturised with the snapshot as its preview, puts the card last in
 * the sheet's order and reloads the dock. cardWindowDidShow clears the flag when the window
 * reappears.
 */
#include "CardMinimising.h"

#include "CardWindowController.h"
#include "model/SheetManager.h"
#include "platform/Scheduler.h"
#include "toolkit/NSSlideWindowController.h"
#include "windows/Compositor.h"
#include "windows/WindowLevel.h"
#include "windows/side/DockWindowController.h"

#include <QPainter>

TCardTransitionWindow::TCardTransitionWindow(const QImage& image)
    : TStackTransitionWindow(animationResizeTime(), nullptr), m_image(image) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a compositor nothing could blend transparent pixels, so the window keeps an opaque
    // background.
    if (Compositor::isRunning()) setAttribute(Qt::WA_TranslucentBackground);
    WindowLevel::setLevel(this, WindowLevel::kFloatingLevel);
}

void TCardTransitionWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_image);
}

namespace CardMinimising {

QImage animateTransitionToRect(TGenericCardWindowController* controller, const QRect& rect) {
    QWidget* cardWindow = controller ? controller->window() : nullptr;
    if (!cardWindow) return {};
    const QImage snapshot = controller->capturePreviewImage();
    auto* transition = new TCardTransitionWindow(snapshot);
    // The unanimated frame change comes before show, so the snapshot appears exactly where the
    // window is.
    transition->setFrame(cardWindow->geometry(), false);
    transition->show();
    transition->raise();
    // The window is hidden only after the snapshot is raised over it, so its spot is never left
    // empty.
    cardWindow->hide();
    transition->setFrame(rect, true);
    // The close fires 0.05 s after the 0.25 s animation, 0.3 s after it starts, once the flight
    // has ended.
    Scheduler::shared().performAfterDelay(transition, QStringLiteral("closeTransition"),
                                          TCardTransitionWindow::animationResizeTime() + 0.05,
                                          [transition] { transition->close(); });
    return snapshot;
}

QWidget* windowTakingFocus(const TCardWindowController* leaving, const TDockController* dock) {
    QWidget* next = nullptr;
    for (TCardControllerProtocol* other : TSheetManager::SharedManager()->GetControllers()) {
        auto* generic = dynamic_cast<TGenericCardWindowController*>(other);
        QWidget* window = generic && generic != leaving ? generic->window() : nullptr;
        // next is overwritten on each match, so the last shown, unminimised window in the
        // manager's order wins.
        if (window && window->isVisible() && !window->isMinimized()) next = window;
    }
    if (next) return next;
    QWidget* browser = dock->sheetBrowser() ? dock->sheetBrowser()->window() : nullptr;
    return browser && browser->isVisible() ? browser : nullptr;
}

void miniaturize(TCardWindowController* controller) {
    TCard* card = controller ? controller->card() : nullptr;
    if (!card) return;
    TDockController* dock = TDockController::sharedController();
    TSheet* sheet = TSheetManager::SharedManager()->GetActiveSheet();
    // The dock must show the sheet the card goes into, or the card would vanish from sight.
    if (sheet && dock->sheet() != sheet) dock->setSheet(sheet);
    // The program stays active once the window is gone, so the dock and the browser stay shown; with
    // nothing left to take the focus the dock stays all the same, as the way back to the card.
    if (QWidget* next = windowTakingFocus(controller, dock))
        next->activateWindow();
    else
        dock->keepShownWhileInactive();
    // The drop frame is read before the card is marked and the dock reloaded, so it is the slot
    // the card is about to fill.
    const QImage snapshot = animateTransitionToRect(controller, dock->frameForProposedDrop());
    card->SetMiniaturized(true);
    // A null snapshot (no window) leaves the card's earlier preview in place.
    if (!snapshot.isNull()) card->SetPreviewImage(snapshot);
    // The largest int as the index puts the card after every other card in the sheet's order.
    if (sheet) sheet->ReorderCard(card, 2147483647);
    dock->reload();
}

void cardWindowDidShow(TCardWindowController* controller) {
    TCard* card = controller ? controller->card() : nullptr;
    // Ordinary shows of cards not in the dock return here, so the dock is reloaded only when a
    // card leaves it.
    if (!card || !card->IsMiniaturized()) return;
    card->SetMiniaturized(false);
    TDockController::sharedController()->reload();
}

} // namespace CardMinimising
