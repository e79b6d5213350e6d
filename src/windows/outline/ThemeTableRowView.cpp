/*
 * Keeps a row's selection, drop-target and active flags, repainting after each change, and paints
 * the theme's highlights behind the row's child widgets. At construction and on every parent
 * change the row finds its nearest enclosing scroll area and moves its event filter onto that
 * area's viewport. After that, a viewport resize and the row's own moves and resizes all bring the
 * row back to the viewport's width. The area is held through a QPointer, so the row holds no
 * dangling pointer if the area is deleted first.
 */
#include "ThemeTableRowView.h"

#include "model/Themes.h"
#include "utilities/widgets/WindowUtilities.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QPainter>

TThemeTableRowView::TThemeTableRowView(QWidget* parent) : QWidget(parent) {
    // Both conditions must hold, so a row in the front window of an inactive application starts
    // inactive.
    m_activeState = isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
    // When a parent is passed to the constructor, the scroll area can already be found here, so
    // the width is set before the first show.
    followScrollArea();
}

void TThemeTableRowView::setTheme(TCardTheme* theme) {
    m_theme = theme;
    update();
}

void TThemeTableRowView::setActiveState(bool active) {
    m_activeState = active;
    update();
}

void TThemeTableRowView::setSelected(bool selected) {
    m_selected = selected;
    update();
}

void TThemeTableRowView::setTargetForDropOperation(bool target) {
    m_dropTarget = target;
    update();
}

void TThemeTableRowView::drawSelectionInRect(QPainter& painter, const QRectF& rect) {
    TCardTheme::DrawSelection(painter, rect, m_activeState, 0);
}

void TThemeTableRowView::drawDraggingDestinationFeedbackInRect(QPainter& painter, const QRectF& rect) {
    TCardTheme::DrawDraggingDestinationFeedback(painter, rect, m_activeState);
}

bool TThemeTableRowView::event(QEvent* event) {
    // Only the row's own window passes its activation on to it; a hidden row catches up when shown.
    if (const auto active = WindowUtilities::activeStateForEvent(*this, *event)) setActiveState(*active);
    switch (event->type()) {
    case QEvent::ParentChange:
        followScrollArea();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Any width set from outside is put back to the viewport's width; the same height is kept.
        spanScrollArea();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TThemeTableRowView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && m_scrollArea && watched == m_scrollArea->viewport())
        spanScrollArea();
    return QWidget::eventFilter(watched, event);
}

void TThemeTableRowView::paintEvent(QPaintEvent*) {
    // With neither flag set, nothing is drawn and the row's child widgets show alone.
    if (!m_selected && !m_dropTarget) return;
    QPainter painter(this);
    const QRectF bounds(rect());
    if (m_selected) drawSelectionInRect(painter, bounds);
    // The drop highlight is drawn after the selection, so it lies on top where both are set.
    if (m_dropTarget) drawDraggingDestinationFeedbackInRect(painter, bounds);
}

void TThemeTableRowView::followScrollArea() {
    QAbstractScrollArea* area = nullptr;
    // The walk starts at the parent and stops at the first match, so the nearest enclosing area
    // wins.
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    // Staying in the same area leaves the filter installed once rather than adding it again.
    if (area == m_scrollArea) return;
    if (m_scrollArea) m_scrollArea->viewport()->removeEventFilter(this);
    m_scrollArea = area;
    if (area) {
        area->viewport()->installEventFilter(this);
        spanScrollArea();
    }
}

// Rows span the visible width of their scroll area.
void TThemeTableRowView::spanScrollArea() {
    if (!m_scrollArea) return;
    const int width = m_scrollArea->viewport()->width();
    // Resizing only on a width change keeps the Resize event that this causes from resizing again.
    if (width != this->width()) resize(width, height());
}
