/*
 * A frameless card window that moves and resizes through the window manager and forwards its card
 * commands to its controller. A left press only records where it landed and which edges lie within
 * 5 pixels. The first move past the drag distance with the button still held starts a system
 * resize on those edges, or a system move when there are none. Hovering sets a cursor that matches
 * the edges under the pointer. Show, window-state and deactivation events go to the controller and
 * the minimising helper before the base class handles them.
 */
#include "CardWindow.h"

#include "CardMinimising.h"
#include "CardWindowController.h"
#include "windows/Compositor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace {
constexpr int kResizeMargin = 5;
}

TCardWindow::TCardWindow(TCardWindowController* controller) : TGenericCardWindow(controller) {
    setMouseTracking(true);
    if (Compositor::isRunning()) setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(216, 80);
}

TCardWindowController* TCardWindow::cardController() const {
    return static_cast<TCardWindowController*>(windowController());
}

void TCardWindow::nextCard() {
    // Each of these card commands does nothing when the window has no controller.
    if (cardController()) cardController()->nextCard();
}

void TCardWindow::previousCard() {
    if (cardController()) cardController()->previousCard();
}

void TCardWindow::detachCard() {
    if (cardController()) cardController()->detachCard();
}

void TCardWindow::performMiniaturize() {
    CardMinimising::miniaturize(cardController());
}

void TCardWindow::performZoom() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// nextCard, previousCard and detachCard go to the controller whenever there is one, as does any
// action the base refuses. Only when neither applies, or there is no controller, does the base's
// answer stand.
bool TCardWindow::validateMenuItem(const QString& action) const {
    static const QStringList forwarded = {QStringLiteral("nextCard"), QStringLiteral("previousCard"),
                                          QStringLiteral("detachCard")};
    const bool own = TGenericCardWindow::validateMenuItem(action);
    if (cardController() && (forwarded.contains(action) || !own)) {
        MenuItemState item{action, false, QString(), QVariant()};
        return cardController()->validateMenuItem(item);
    }
    return own;
}

// For example, in a 300 by 200 window the point (2, 198) has x below 5 and y at least 195, so it
// is on the left and bottom edges. The move handler shows the diagonal cursor for that corner.
Qt::Edges TCardWindow::edgesAt(const QPoint& point) const {
    Qt::Edges edges;
    if (point.x() < kResizeMargin) edges |= Qt::LeftEdge;
    if (point.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
    if (point.y() < kResizeMargin) edges |= Qt::TopEdge;
    if (point.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
    return edges;
}

void TCardWindow::mousePressEvent(QMouseEvent* event) {
    // The move or resize starts once the pointer moves with the button held: a click released at
    // once (before the window manager took the pointer) would leave it moving the window until
    // the next click.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        m_pressedAt = event->position().toPoint();
        // The edges are fixed at the press, so the resize acts on the edges first grabbed even if
        // the pointer drifts off them before the drag starts.
        m_pressedEdges = edgesAt(m_pressedAt);
        m_pressed = true;
        event->accept();
        return;
    }
    TGenericCardWindow::mousePressEvent(event);
}

void TCardWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Ends any pending press, so a later move cannot start a move or resize from it.
    m_pressed = false;
    TGenericCardWindow::mouseReleaseEvent(event);
}

void TCardWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && (event->buttons() & Qt::LeftButton) && windowHandle() &&
        (event->position().toPoint() - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the request, so one press starts at most one move or resize. If the
        // window manager refuses, handling continues as an ordinary move.
        m_pressed = false;
        if (m_pressedEdges ? windowHandle()->startSystemResize(m_pressedEdges)
                           : windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
    }
    // A move with the left button up drops a press whose release never reached this window.
    if (!(event->buttons() & Qt::LeftButton)) m_pressed = false;
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor((edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    TGenericCardWindow::mouseMoveEvent(event);
}

void TCardWindow::showEvent(QShowEvent* event) {
    // The minimising helper hears of the show before the base processes it.
    CardMinimising::cardWindowDidShow(cardController());
    TGenericCardWindow::showEvent(event);
}

void TCardWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && cardController())
        cardController()->windowStateChanged();
    // Only losing activation is reported; gaining it is not.
    if (event->type() == QEvent::ActivationChange && cardController() && !isActiveWindow())
        cardController()->windowDidResignKey();
    TGenericCardWindow::changeEvent(event);
}
