/*
 * Runs the base controller of every outline row and the background view that feeds it pointer
 * events. The view forwards enter, move and leave to the controller, which schedules the info
 * button to show half a second after the pointer rests, only in the active window and only with
 * the auto-hide preference on. Showing the button first posts "hideInfoButtons" so other rows drop
 * theirs. A click asks the row kind for popover content and opens it, and closing the popover
 * hides the button unless the pointer is over it. Row editing keys are passed to the outline's
 * keyboard delegate, found through the view's ancestors.
 */
#include "CardItemRowViewController.h"

#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "windows/cardwindow/GenericCardWindow.h"
#include "windows/cardwindow/GenericCardWindowController.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <cmath>

namespace {

// Scheduler key of the delayed show: cancelPrevious with it drops a pending show, so each new
// enter or move restarts the wait.
const QString kShowInfoButton = QStringLiteral("showInfoButton");
const QString kHideInfoButtons = QStringLiteral("hideInfoButtons");
// In points: a 16 by 16 button placed 6 points in from the row's right edge, at its top.
constexpr double kInfoButtonSize = 16.0;
constexpr double kInfoButtonInset = 6.0;

// The info button. Its focus proxy, when it has one, is the row's text: the proxy's focus is no
// focus of the button's own, so no focus frame is drawn around it.
class RowInfoButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        // With the focus bit cleared, the style draws no focus frame, even while the proxy holds
        // the focus.
        option->state &= ~QStyle::State_HasFocus;
    }
};

// The info image: an "i" in a ring, black (drawn in the text colour) or white on a dark card.
QIcon drawInfoImage(bool dark) {
    // Drawn at twice the 16-point button size.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = dark ? QColor(Qt::white) : QColor(Qt::black);
    painter.setPen(QPen(color, 2.5));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("i"));
    painter.end();
    return QIcon(pixmap);
}

// Drawn once for the process: every row's info button shares it (kept to the end, as pixmaps must
// not outlive the application object).
const QIcon& infoImage(bool dark) {
    static const auto* light = new QIcon(drawInfoImage(false));
    static const auto* darkIcon = new QIcon(drawInfoImage(true));
    return dark ? *darkIcon : *light;
}

QRectF truncated(const QRectF& rect) {
    // Each value is cut toward zero before toRect, which would round instead: (278.7, 0, 16, 16)
    // becomes (278, 0, 16, 16).
    return QRectF(std::trunc(rect.x()), std::trunc(rect.y()), std::trunc(rect.width()),
                  std::trunc(rect.height()));
}

} // namespace

void TCardItemBackgroundView::setController(TCardItemRowViewController* controller) {
    m_controller = controller;
    // Tracking is on only with a controller, so move events arrive without a pressed button only
    // when someone listens.
    setMouseTracking(controller != nullptr);
}

void TCardItemBackgroundView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // scenePosition is in window coordinates, the space mouseEntered and currentMouseLocation
    // compare in.
    if (m_controller) m_controller->mouseEntered(event->scenePosition());
}

void TCardItemBackgroundView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (m_controller) m_controller->mouseMoved(event->scenePosition());
}

void TCardItemBackgroundView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_controller) m_controller->mouseExited();
}

TCardItemRowViewController::TCardItemRowViewController(TCardItem* item, TCard* card)
    : m_cardItem(Ref<TCardItem>::retain(item)), m_card(Ref<TCard>::retain(card)) {}

TCardItemRowViewController::~TCardItemRowViewController() {
    // Pending delayed shows call back into this controller; cancelling them keeps them from
    // running after it is gone.
    Scheduler::shared().cancelAll(this);
    NotificationCenter::defaultCenter().removeObserver(this);
    // Cleared only while the item still names this controller, so a newer controller for the same
    // item stays registered.
    if (m_cardItem && m_cardItem->GetViewRepresentation() == this) m_cardItem->SetViewRepresentation(nullptr);
    // The row's view goes with its controller, also while the outline shows it.
    if (isViewLoaded()) delete view();
}

void TCardItemRowViewController::load() {
    QWidget* root = view();
    // Pointer reports need the root to be a background view, which loadView makes.
    if (auto* background = qobject_cast<TCardItemBackgroundView*>(root)) background->setController(this);
    m_loading = true;
    awakeFromNib();
    m_loading = false;
}

QWidget* TCardItemRowViewController::loadView() {
    return new TCardItemBackgroundView;
}

void TCardItemRowViewController::awakeFromNib() {
    auto* button = new RowInfoButton(rowView());
    button->setIcon(infoImage(m_card && m_card->IsDarkStyle()));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(QStringLiteral("Info"));
    button->setGeometry(0, 0, int(kInfoButtonSize), int(kInfoButtonSize));
    button->setIconSize(QSize(int(kInfoButtonSize), int(kInfoButtonSize)));
    button->hide();
    connect(button, &QToolButton::clicked, this, [this] { showInfo(); });
    m_infoButton = button;
    // Runs after the button exists, so a kind's update can use it.
    update();
    NotificationCenter::defaultCenter().addObserver(
        this, kHideInfoButtons, nullptr, [this](const Notification&) { hideInfoButtonNotification(); });
}

TRowBrowser* TCardItemRowViewController::browser() const {
    auto* self = const_cast<TCardItemRowViewController*>(this);
    if (!self->isViewLoaded()) return nullptr;
    // The nearest ancestor that is a TRowBrowser; null when the view is not loaded or sits in no
    // outline.
    for (QWidget* widget = self->view()->parentWidget(); widget; widget = widget->parentWidget())
        if (auto* browser = dynamic_cast<TRowBrowser*>(widget)) return browser;
    return nullptr;
}

qint32 TCardItemRowViewController::rowIndex() const {
    TRowBrowser* outline = browser();
    return outline ? outline->rowForItem(cardItem()) : -1;
}

TListKeyboardProtocol* TCardItemRowViewController::keyboardDelegate() const {
    TRowBrowser* outline = browser();
    return outline ? outline->keyboardDelegate() : nullptr;
}

TCardControllerProtocol* TCardItemRowViewController::owner() const {
    auto* self = const_cast<TCardItemRowViewController*>(this);
    // A view with no parent is in no window yet, so there is no window controller to find.
    if (!self->isViewLoaded() || !self->view()->parentWidget()) return nullptr;
    return TGenericCardWindowController::controllerOfWidget(self->view());
}

void TCardItemRowViewController::setUINeedsDisplay() {
    if (TCardControllerProtocol* controller = owner()) controller->setUINeedsDisplay();
}

void TCardItemRowViewController::update() {
    setUINeedsDisplay();
}

void TCardItemRowViewController::makeFirstResponder() {
    if (TRowBrowser* outline = browser()) outline->scrollRowToVisible(rowIndex());
}

void TCardItemRowViewController::recalculateRow() {
    if (m_infoButton) m_infoButton->setGeometry(truncated(infoButtonFrame()).toRect());
}

QRectF TCardItemRowViewController::infoButtonFrame() const {
    if (!m_infoButton) return {};
    const QSizeF size = m_infoButton->size();
    const double width = m_infoButton->parentWidget()->width();
    // Example: a row 300 wide and a 16-wide button give x = 300 − 16 − 6 = 278, y = 0.
    return QRectF(QPointF(width - size.width() - kInfoButtonInset, 0), size);
}

void TCardItemRowViewController::indentRow(QObject*) {
    if (TListKeyboardProtocol* delegate = keyboardDelegate()) delegate->indentRow(rowIndex());
}

void TCardItemRowViewController::insertRow(QObject*) {
    if (TListKeyboardProtocol* delegate = keyboardDelegate()) delegate->insertItemAtRow(rowIndex());
}

void TCardItemRowViewController::insertRowInside(QObject*) {
    if (TListKeyboardProtocol* delegate = keyboardDelegate()) delegate->insertItemInside(cardItem());
}

void TCardItemRowViewController::insertRowOutside(QObject*) {
    if (TListKeyboardProtocol* delegate = keyboardDelegate()) delegate->insertItemOutside(cardItem());
}

void TCardItemRowViewController::deleteRow(QObject*) {
    if (TListKeyboardProtocol* delegate = keyboardDelegate()) delegate->removeItemAtRow(rowIndex());
}

void TCardItemRowViewController::itemDidAddRow(TCardItem*) {
    // Only the first add lays the row out; itemDidRemoveRow clears the flag so adding it again
    // lays it out again.
    if (m_didAddRow) return;
    recalculateRow();
    m_didAddRow = true;
}

void TCardItemRowViewController::itemDidRemoveRow(TCardItem*) {
    m_didAddRow = false;
}

void TCardItemRowViewController::itemDidScroll(TCardItem*) {
    // Scrolling moves the row under a still pointer, so the button hides and any pending show is
    // dropped, as on leaving.
    mouseExited();
}

QPointF TCardItemRowViewController::currentMouseLocation() const {
    auto* self = const_cast<TCardItemRowViewController*>(this);
    QWidget* window = self->view()->window();
    // The global cursor mapped into the window, the space mouse locations are stored in.
    return window->mapFromGlobal(QCursor::pos());
}

void TCardItemRowViewController::mouseEntered(const QPointF& windowLocation) {
    if (!displayInfoButton()) return;
    Scheduler::shared().cancelPrevious(this, kShowInfoButton);
    if (m_infoPopoverOpen) return;
    // The starting value of −1e9 matches no real location, so the first entry is never skipped.
    if (windowLocation == m_previousMouseLocation) return; // already shown at this very place
    // Shown in the active window only: the pointer crossing another card wakes nothing.
    if (!isViewLoaded() || !view()->isActiveWindow()) return;
    // Half a second; a pointer that keeps moving keeps restarting this, so the button shows only
    // once it rests.
    Scheduler::shared().performAfterDelay(this, kShowInfoButton, 0.5, [this] { showInfoButton(); });
}

void TCardItemRowViewController::mouseMoved(const QPointF& windowLocation) {
    // Only while hidden, so moves over a shown button schedule nothing.
    if (m_infoButton && m_infoButton->isHidden()) mouseEntered(windowLocation);
}

void TCardItemRowViewController::mouseExited() {
    if (!displayInfoButton()) return;
    Scheduler::shared().cancelPrevious(this, kShowInfoButton);
    if (!m_infoPopoverOpen) hideInfoButton();
}

void TCardItemRowViewController::showInfoButton() {
    // With the preference off the button never shows on hover; showInfo can still show it.
    if (!NSPrefs().boolForKey(kPreferenceKeyAutoHideInfoButton)) return;
    if (!isViewLoaded() || !view()->isActiveWindow()) return;
    // Posted before showing: the hide it triggers is followed here by showing this row's own
    // button.
    NotificationCenter::defaultCenter().post(kHideInfoButtons);
    if (m_infoButton->isHidden()) {
        m_infoButton->setGeometry(truncated(infoButtonFrame()).toRect());
        m_infoButton->show();
    }
    // Above the row's text, which a row being edited may stretch under it: the click is the button's.
    m_infoButton->raise();
    // Kept so a report at this same place does not schedule the button again.
    m_previousMouseLocation = currentMouseLocation();
}

void TCardItemRowViewController::hideInfoButton() {
    if (m_infoButton) m_infoButton->hide();
}

void TCardItemRowViewController::hideInfoButtonNotification() {
    if (!m_infoPopoverOpen) hideInfoButton();
}

void TCardItemRowViewController::showInfo() {
    // Beeps when the row kind has no info button or no popover content.
    if (!displayInfoButton() || !m_infoButton) {
        QApplication::beep();
        return;
    }
    QWidget* content = infoController();
    if (!content) {
        QApplication::beep();
        return;
    }
    if (m_infoButton->isHidden()) {
        // Shown even with the auto-hide preference off, as the popover's anchor.
        m_infoButton->setGeometry(infoButtonFrame().toRect());
        m_infoButton->show();
    }
    // Set before the popover opens, so mouseExited and the hide notification leave the button up
    // while it is open.
    m_infoPopoverOpen = true;
    auto* popover = new NSPopoverController(content);
    popover->setDelegate(this);
    popover->showRelativeToRect(QRectF(m_infoButton->rect()), m_infoButton, NSMaxXEdge);
}

void TCardItemRowViewController::popoverControllerWillClose(NSPopoverController*) {
    bool keep = false;
    // The button stays only with auto-hide on and the pointer over it; with the preference off it
    // is shown only while a popover is open.
    if (NSPrefs().boolForKey(kPreferenceKeyAutoHideInfoButton) && m_infoButton)
        keep = m_infoButton->rect().contains(m_infoButton->mapFromGlobal(QCursor::pos()));
    if (!keep) hideInfoButton();
    // Cleared after the hide decision, so later hover and notifications act on the button again.
    m_infoPopoverOpen = false;
}
