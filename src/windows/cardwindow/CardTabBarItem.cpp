/*
 * Builds the card window's tabs. Each TCardTabBarItem gets a TCardTabItemViewController as its
 * content; that controller retains the card for its whole life and releases it when destroyed. The
 * item takes its title font from the user defaults, and its title colour from the window's active
 * state, its own selection and the darkness of the card's root. The controller copies that colour
 * onto its label and replaces the close button's icon with the theme's image. The CardTabs
 * functions let the window make, restyle, refont and retitle tabs without naming these classes;
 * every change of title or font ends in refit.
 */
#include "CardTabBarItem.h"

#include "CardTabs.h"
#include "CardWindowController.h"
#include "model/Preferences.h"
#include "platform/UserDefaults.h"
#include "toolkit/NSTabItemCloseButtonCell.h"
#include "toolkit/NSTabbedBar.h"
#include "utilities/ImageUtilities.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// The content is reloaded first and the width fitted afterwards, so the width is measured against
// the current title and font. The constructor, refont and retitle all end here.
void refit(NSTabbedBarItem* tab) {
    tab->reloadViewController();
    tab->adjustWidth();
}

} // namespace

TCardTabItemViewController::TCardTabItemViewController(TCard* card) : m_card(card) {
    // Balanced by the release in the destructor, so the card outlives any removal from the tree
    // while the tab exists. A null card is passed on, and retainCard and releaseCard skip it.
    CardTabs::retainCard(m_card);
}

TCardTabItemViewController::~TCardTabItemViewController() {
    CardTabs::releaseCard(m_card);
}

void TCardTabItemViewController::setup() {
    NSTabItemViewController::setup();
    // Every receiver the base connected to the button's clicked signal is dropped. A click then
    // runs only closeTab, not closeTab plus the base's own handling.
    disconnect(closeButton(), &QAbstractButton::clicked, nullptr, nullptr);
    connect(closeButton(), &QAbstractButton::clicked, this, [this] { closeTab(); });
    setAutoHideButtons(true);
    // Runs after the base setup, which creates the close button and the label this writes to.
    updateStyle();
}

void TCardTabItemViewController::updateStyle() {
    if (!m_card) return;
    // A theme without a close image, or no theme at all, leaves the icon the base set.
    if (QImage image = CardTabs::closeImage(m_card); !image.isNull()) {
        auto* controller =
            qobject_cast<TCardWindowController*>(TGenericCardWindowController::controllerOfWidget(view()));
        // The image is inverted only under a TCardWindowController whose window is dark. With
        // another controller or none, it stays as the theme draws it.
        if (controller && controller->isDarkStyle()) image = ImageUtilities::invertedImage(image);
        closeButton()->setIcon(QPixmap::fromImage(image));
    }
    // The label takes the item's textColor, which depends on the active, selected and dark state.
    // Each change of these needs another updateStyle, as CardTabs::updateStyles does for the whole
    // bar.
    if (item()) {
        QPalette palette = labelField()->palette();
        palette.setColor(QPalette::WindowText, item()->textColor());
        labelField()->setPalette(palette);
    }
}

void TCardTabItemViewController::closeTab() {
    auto* controller =
        qobject_cast<TCardWindowController*>(TGenericCardWindowController::controllerOfWidget(view()));
    // With no card window controller above the view, or no card, the click does nothing.
    if (controller && m_card) controller->closeTab(m_card);
}

// Title and identifier are read from the card before the content controller exists. A null card
// gives empty strings for both.
TCardTabBarItem::TCardTabBarItem(TCard* card)
    : NSTabbedBarItem(CardTabs::title(card), CardTabs::identifier(card),
                      new TCardTabItemViewController(card)) {
    // The base filled the label before this tab's font and colours were in place: a tab made at
    // opening would stay in the plain font, narrower than the same tab once renamed.
    refit(this);
}

TCard* TCardTabBarItem::card() const {
    // Null when the content is not a card tab controller.
    auto* controller = qobject_cast<TCardTabItemViewController*>(contentViewController());
    return controller ? controller->card() : nullptr;
}

// A font stored under the tab font key in the standard defaults wins; without one, the base's font
// is used.
QFont TCardTabBarItem::textFont() const {
    return UserDefaultsUtilities::fontForKey(UserDefaults::standardUserDefaults(), kPreferenceKeyTabFont)
        .value_or(NSTabbedBarItem::textFont());
}

bool TCardTabBarItem::isDarkStyle() const {
    // Reads the style of the card's tree root, not of the card itself. A null card, or a card with
    // no root, counts as light.
    return CardTabs::rootIsDark(card());
}

// Traced cases. Active and selected gives white. Active and unselected gives white at 0.75 when
// dark, black when light. Inactive and selected gives white at 0.75 whether dark or not. Inactive
// and unselected gives white at 0.4 when dark, black at 0.5 when light.
QColor TCardTabBarItem::textColorFor(bool active, bool selected, bool dark) {
    if (active) {
        if (selected) return Qt::white;
        return dark ? QColor::fromRgbF(1, 1, 1, 0.75f) : QColor(Qt::black);
    }
    if (selected) return QColor::fromRgbF(1, 1, 1, 0.75f);
    return dark ? QColor::fromRgbF(1, 1, 1, 0.4f) : QColor::fromRgbF(0, 0, 0, 0.5f);
}

QColor TCardTabBarItem::textColor() const {
    return textColorFor(isActive(), isSelected(), isDarkStyle());
}

void TCardTabBarItem::drawSelection(QPainter& painter) {
    const bool selected = isSelected();
    const bool active = isActive();
    double fill;
    // The opacity of the black fill depends on state. A selected tab in an active window is at
    // 0.4, rising to 0.6 while a drag is tracked. An unselected tab in an inactive window is at
    // 0.05, or 0.25 during a drag.
    if (selected)
        fill = active ? (isTrackingDrag() ? 0.6 : 0.4) : (isTrackingDrag() ? 0.4 : 0.2);
    else
        fill = active ? (isTrackingDrag() ? 0.35 : 0.15) : (isTrackingDrag() ? 0.25 : 0.05);
    const double inner = selected ? (active ? 0.5 : 0.25) : (active ? 0.2 : 0.1);
    QRectF bounds = QRectF(rect());
    // The shape runs 8 past the bottom, so its lower rounded corners fall outside the tab and only
    // the top corners show as rounded.
    bounds.setHeight(bounds.height() + 8);
    QPainterPath path;
    path.addRoundedRect(bounds, 8, 8);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(fill)));
    // Clipping to the rounded shape keeps the top line inside the corners. The half-pixel offset
    // on the line centres the 1-pixel pen on the top row of pixels.
    painter.setClipPath(path);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, static_cast<float>(inner)), 1));
    painter.drawLine(bounds.topLeft() + QPointF(0, 0.5), bounds.topRight() + QPointF(0, 0.5));
    painter.restore();
}

namespace CardTabs {

NSBarItem* makeTab(TCard* card) {
    // The caller owns the item until it is added to a bar.
    return new TCardTabBarItem(card);
}

TCard* cardOfTab(const NSBarItem* item) {
    // Any other kind of bar item gives null.
    auto* tab = qobject_cast<const TCardTabBarItem*>(item);
    return tab ? tab->card() : nullptr;
}

void updateStyles(NSTabbedBar* bar) {
    // Items that are not card tabs, or whose content is not a card tab controller, are skipped.
    for (NSBarItem* item : bar->items())
        if (auto* tab = qobject_cast<TCardTabBarItem*>(item))
            if (auto* controller = qobject_cast<TCardTabItemViewController*>(tab->contentViewController()))
                controller->updateStyle();
}

void refont(NSTabbedBar* bar) {
    for (NSBarItem* item : bar->items())
        if (auto* tab = qobject_cast<TCardTabBarItem*>(item)) refit(tab);
}

bool retitle(NSTabbedBar* bar, const QString& identifier, const QString& title) {
    // The identifier is the card's uuid, as the tab's constructor set it.
    NSTabbedBarItem* tab = bar->itemWithIdentifier(identifier);
    if (!tab) return false;
    tab->setText(title);
    refit(tab);
    return true;
}

} // namespace CardTabs
