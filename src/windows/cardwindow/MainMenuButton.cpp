/*
 * Keeps one main menu for the whole program and makes tool buttons that pop it up under
 * themselves. The menu is held through a QPointer, so once it is deleted every button finds null
 * and opens nothing. readOnParent gives a button an event filter that recolours its glyph from the
 * colour behind it on every move or resize.
 */
#include "MainMenuButton.h"

#include "CardThemedView.h"
#include "utilities/ColorUtilities.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace MainMenuButton {

namespace {
QPointer<QMenu>& shared() {
    static QPointer<QMenu> menu;
    return menu;
}

void matchBackground(QToolButton* button) {
    QWidget* parent = button->parentWidget();
    if (!parent) return;
    auto* themed = qobject_cast<CardThemedView*>(parent);
    // A themed parent reports the colour it draws under the button's rectangle; any other parent
    // gives its palette's background colour.
    const QColor behind =
        themed ? themed->drawnColor(button->geometry()) : parent->palette().color(parent->backgroundRole());
    const QColor glyph = ColorUtilities::readableTextColor(behind);
    // Leaves the palette alone when the glyph already has that colour.
    if (button->palette().color(QPalette::ButtonText) == glyph) return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, glyph);
    button->setPalette(palette);
}

class FollowsBackground : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            matchBackground(static_cast<QToolButton*>(watched));
        // Returns false so the button still handles its own move and resize.
        return false;
    }
};
} // namespace

void readOnParent(QToolButton* button) {
    if (!button) return;
    // The property marks a followed button, so a second call after a look change only recolours
    // instead of stacking filters; the filter is parented to the button and is deleted with it.
    if (!button->property("followsBackground").toBool()) {
        button->installEventFilter(new FollowsBackground(button));
        button->setProperty("followsBackground", true);
    }
    matchBackground(button);
}

void setMenu(QMenu* menu) {
    shared() = menu;
}

QMenu* menu() {
    return shared();
}

QToolButton* make(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("menuButton"));
    button->setAccessibleName(QStringLiteral("Menu"));
    button->setToolTip(QStringLiteral("Menu"));
    button->setText(QStringLiteral("\u2630"));
    button->setAutoRaise(true);
    // The focus stays where the commands act.
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, button, [button] {
        if (QMenu* main = menu()) main->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

} // namespace MainMenuButton
