/*
 * Turns mouse and drag events on the outline's viewport into drags out of the outline and drops
 * into it. The event filter records a left press and starts a QDrag once the pointer has moved the
 * start-drag distance. It answers drag and drop events by mapping the pointer to a parent and
 * index with dropTargetAt and leaving the decision to OutlineDragDrop. The host methods let
 * OutlineDragDrop change the card through the controller's undoable insert and move, or clear undo
 * stacks after changes made outside them.
 */
#include "OutlineDragController.h"

#include "OutlineView.h"
#include "OutlineViewController.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/ListCard.h"
#include "toolkit/NSDraggingInfo.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUndoStack>

OutlineDragController::OutlineDragController(TOutlineViewController* controller, TCardOutlineView* outline)
    : QObject(outline), m_controller(controller), m_outline(outline) {
    // Drops arrive at the viewport, not at the outline, so the viewport is where drops are
    // accepted and events filtered.
    outline->viewport()->setAcceptDrops(true);
    outline->viewport()->installEventFilter(this);
}

OutlineDragController::DropTarget OutlineDragController::dropTargetAt(const QPoint& viewportPoint) const {
    const qint64 row = m_outline->rowAtPoint(viewportPoint);
    TCardItem* item = row >= 0 ? m_outline->itemAtRow(qint32(row)) : nullptr;
    if (!item) return {};
    const QRectF rect = m_outline->rectOfRow(qint32(row));
    // rectOfRow is compared in content coordinates here, so the vertical scroll offset is added to
    // the pointer.
    const double y = viewportPoint.y() + m_outline->verticalScrollBar()->value();
    // Example: for a 20-point row with its top at 100, a pointer at 103 gives 0.15, before the
    // row; at 110, 0.5, onto it; at 118, 0.9, after it, or before its first child when it is open
    // with children. A zero-height row counts as a drop onto it.
    const double fraction = rect.height() > 0 ? (y - rect.top()) / rect.height() : 0.5;
    if (fraction < 0.25) return {m_outline->parentForItem(item), item->GetIndex()};
    if (fraction <= 0.75) return {item, -1};
    if (m_outline->isItemExpanded(item) && item->HasChildren()) return {item, 0};
    return {m_outline->parentForItem(item), item->GetIndex() + 1};
}

TListCard* OutlineDragController::dropCard() const {
    return dynamic_cast<TListCard*>(m_controller->card());
}

bool OutlineDragController::isFiltered() const {
    return !m_controller->isBrowserEditable();
}

void OutlineDragController::insertDroppedItem(TCardItem* item, TTreeNode* parent, qint64 index) {
    m_controller->insertItem(item, dynamic_cast<TCardItem*>(parent), index);
}

void OutlineDragController::moveDroppedItem(TCardItem* item, TTreeNode* parent, qint64 index) {
    m_controller->moveItem(item, dynamic_cast<TCardItem*>(parent), index);
}

QString OutlineDragController::dropItemClass() const {
    return m_controller->defaultItemClass();
}

void OutlineDragController::reloadAfterDrop() {
    m_outline->reloadData();
}

void OutlineDragController::clearUndoHistory(TCard* card) {
    if (!card) return;
    // This card's stack is cleared directly; another card's stack is cleared only when its view
    // representation is an outline controller.
    if (card == m_controller->card()) {
        m_controller->undoStack()->clear();
    } else if (auto* other = dynamic_cast<TOutlineViewController*>(card->GetViewRepresentation())) {
        other->undoStack()->clear();
    }
}

QObject* OutlineDragController::alertWindow() const {
    return m_outline->window();
}

void OutlineDragController::startDrag() {
    // m_pressRow is reset first, so one press starts at most one drag.
    TCardItem* pressed = m_outline->itemAtRow(qint32(m_pressRow));
    m_pressRow = -1;
    if (!pressed) return;
    QList<TCardItem*> items;
    // Pressing on a selected row drags the whole selection; pressing on an unselected row drags
    // only that row.
    if (m_outline->isRowSelected(m_outline->rowForItem(pressed)))
        for (qint32 row : m_outline->selectedRows()) items << m_outline->itemAtRow(row);
    else
        items << pressed;
    auto* data = new QMimeData;
    if (!OutlineDragDrop::writeItems(items, isFiltered(), *data)) {
        delete data;
        return;
    }
    auto* drag = new QDrag(m_outline->viewport());
    drag->setMimeData(data);
    // exec blocks until the drag ends; move is the default and copy is offered too.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

bool OutlineDragController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressPoint = mouse->position().toPoint();
        // Only a left press on a row can start a drag; another button or empty space leaves -1.
        m_pressRow = mouse->button() == Qt::LeftButton ? m_outline->rowAtPoint(m_pressPoint) : -1;
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressRow >= 0 && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - m_pressPoint).manhattanLength() >=
                QApplication::startDragDistance()) {
            startDrag();
            // Returning true keeps this move from reaching the outline itself.
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const DropTarget target = dropTargetAt(drag->position().toPoint());
        // Holding Alt asks for a copy.
        const auto operation = OutlineDragDrop::validateDrop(*drag->mimeData(), target.parent, isFiltered(),
                                                             drag->modifiers() & Qt::AltModifier);
        if (operation == OutlineDragDrop::kDragOperationNone) {
            drag->ignore();
        } else {
            drag->setDropAction(operation == OutlineDragDrop::kDragOperationCopy ? Qt::CopyAction
                                                                                 : Qt::MoveAction);
            drag->accept();
        }
        // Drag events are consumed here whether accepted or not.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const DropTarget target = dropTargetAt(drop->position().toPoint());
        const bool copy = NSDropActionOf(*drop) == Qt::CopyAction;
        if (OutlineDragDrop::acceptDrop(*this, *drop->mimeData(), target.parent, target.index, copy)) {
            drop->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
