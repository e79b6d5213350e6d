/*
 * Draws outline rows in the style of a card theme and makes disclosure buttons from the theme's
 * images. It also stops row editors from taking focus on a click unless their row is already
 * selected. guardFirstResponder removes click and wheel focus from a widget and records its old
 * policy in a dynamic property. It then installs this view as the event filter on the widget and
 * its child widgets. eventFilter catches left and right presses on those widgets, and either gives
 * the focus back as the old policy allowed or forwards the click to the viewport so the outline
 * handles it.
 */
#include "ThemeOutlineView.h"

#include "model/Themes.h"
#include "platform/Diagnostics.h"
#include "utilities/CocoaUtilities.h"
#include "windows/rows/DisclosureButton.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

// This dynamic property holds a guarded widget's original focus policy, and its presence marks the
// widget as guarded.
const char* const kGuardedPolicy = "jobslateGuardedFocusPolicy";
// The bit that Qt::WheelFocus adds to Qt::StrongFocus.
constexpr int kWheelBit = int(Qt::WheelFocus) & ~int(Qt::StrongFocus);

} // namespace

// Only left and right presses and double-clicks count. Middle clicks don't.
bool TThemeOutlineView::isMouseDown(const QEvent* event) {
    if (!event || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const auto button = static_cast<const QMouseEvent*>(event)->button();
    return button == Qt::LeftButton || button == Qt::RightButton;
}

TThemeOutlineView::TThemeOutlineView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void TThemeOutlineView::setTheme(TCardTheme* theme) {
    m_theme = theme;
    viewport()->update();
}

DisclosureButton* TThemeOutlineView::makeDisclosureButton(QWidget* parent) {
    auto* button = new DisclosureButton(parent);
    // Checked while the row is open.
    button->setAccessibleName(QStringLiteral("Rows Inside"));
    const QString off = QStringLiteral("disclosureButtonImageOff");
    // Theme images are used only when the theme has the off image. A failure is logged and the
    // button keeps its own images.
    if (m_theme && m_theme->ContainsProperty(off)) {
        try {
            button->setImages(m_theme->GetImage(off),
                              m_theme->GetImage(QStringLiteral("disclosureButtonImageOn")));
        } catch (const CocoaUtilities::Exception& error) {
            Diagnostics::warning(QString::fromUtf8(error.what()));
        }
    }
    return button;
}

bool TThemeOutlineView::validateProposedFirstResponder(QWidget*, const QEvent* event) const {
    if (!event) return true;
    // Wheel events never move the focus. Other events that are not mouse presses always may.
    if (event->type() == QEvent::Wheel) return false;
    if (!isMouseDown(event)) return true;
    const QPointF at = static_cast<const QMouseEvent*>(event)->globalPosition();
    const qint64 row = rowAtPoint(viewport()->mapFromGlobal(at).toPoint());
    // A click may focus an editor only when it lands on a row that is already selected.
    return row >= 0 && isRowSelected(row);
}

void TThemeOutlineView::guardFirstResponder(QWidget* responder) {
    // A widget that is already guarded is left as it is, so its original policy isn't overwritten.
    if (!responder || responder->property(kGuardedPolicy).isValid()) return;
    // A click no longer focuses the widget by itself: the filter decides, for clicks on the widget
    // and on its parts (a text view's viewport).
    const Qt::FocusPolicy policy = responder->focusPolicy();
    responder->setProperty(kGuardedPolicy, int(policy));
    responder->setFocusPolicy(Qt::FocusPolicy(int(policy) & ~(int(Qt::ClickFocus) | kWheelBit)));
    responder->installEventFilter(this);
    for (QWidget* part : responder->findChildren<QWidget*>()) part->installEventFilter(this);
}

bool TThemeOutlineView::eventFilter(QObject* watched, QEvent* event) {
    QWidget* responder = isMouseDown(event) ? qobject_cast<QWidget*>(watched) : nullptr;
    while (responder && !responder->property(kGuardedPolicy).isValid()) responder = responder->parentWidget();
    if (!responder) return QAbstractScrollArea::eventFilter(watched, event);
    // The widget being edited keeps its clicks.
    if (responder->hasFocus()) return false;
    if (validateProposedFirstResponder(responder, event)) {
        const auto policy = Qt::FocusPolicy(responder->property(kGuardedPolicy).toInt());
        // The focus is given only when the original policy allowed click focus.
        if (policy & Qt::ClickFocus) responder->setFocus(Qt::MouseFocusReason);
        return false;
    }
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const QPointF at = viewport()->mapFromGlobal(mouse->globalPosition());
    // The click is remapped to viewport coordinates and sent there. Returning true keeps it from
    // reaching the widget.
    QMouseEvent forwarded(mouse->type(), at, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                          mouse->modifiers(), mouse->pointingDevice());
    QCoreApplication::sendEvent(viewport(), &forwarded);
    return true;
}
