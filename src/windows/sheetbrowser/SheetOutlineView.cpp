/*
 * Shows the sheet browser's tree as a flat column of row widgets. reloadData walks the expanded
 * part of the browser's root into m_items and builds one TSheetTableRowView per item in
 * m_rowViews, index for index. layoutRows then stacks those rows top to bottom. The view keeps
 * only row state (selected, clicked, pressed and drop rows). Expanding, collapsing, selecting,
 * title editing, menus and drops are all asked of the SheetBrowserWindowController. Mouse presses
 * and drag starts reach the view through an event filter on every row widget. Keys move the marked
 * row, and drops resolve either onto a row or to an index between rows.
 */
#include "SheetOutlineView.h"

#include "SheetBrowserRows.h"
#include "SheetBrowserWindowController.h"
#include "model/SheetManager.h"
#include "utilities/widgets/FocusRing.h"
#include "windows/rows/DisclosureButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>

namespace {

// Pre-order walk: each child comes before its descendants, and the items of collapsed groups are
// left out, so the list matches the rows from top to bottom.
void appendVisible(const TSheetManagerItem* parent, QList<TSheetManagerItem*>& into) {
    for (qint64 i = 0; i < parent->ChildCount(); ++i) {
        auto* child = static_cast<TSheetManagerItem*>(parent->GetChild(i));
        into.append(child);
        if (child->IsExpanded() && child->HasChildren()) appendVisible(child, into);
    }
}

// Only parents that have a parent themselves are counted, so the root does not count. A child of
// the root is depth 0, and its child is depth 1.
int depthOf(const TSheetManagerItem* item) {
    int depth = 0;
    for (const TTreeNode* node = item->GetParent(); node && node->GetParent(); node = node->GetParent())
        ++depth;
    return depth;
}

// findChildren is recursive, so every descendant that exists now is filtered. Widgets added later
// are not.
void filterAll(QWidget* widget, QObject* filter) {
    widget->installEventFilter(filter);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(filter);
}

} // namespace

TSheetOutlineView::TSheetOutlineView(SheetBrowserWindowController* browser, QWidget* parent)
    : QScrollArea(parent), m_browser(browser), m_container(new QWidget),
      m_focusRing(new FocusRingView(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The container is not resized by the scroll area; layoutRows sets its size.
    setWidgetResizable(false);
    setWidget(m_container);
    // The rows stand where this view puts them, the full width of the list in either direction (a scroll
    // area laid out right to left shifted them out of it); what is inside them follows the program's.
    setLayoutDirection(Qt::LeftToRight);
    m_container->setLayoutDirection(QGuiApplication::layoutDirection());
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_container->setAutoFillBackground(false);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Sheets"));
    m_focusRing->setObjectName(QStringLiteral("sheetsFocusRing"));
    // Present but invisible.
    verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { background: transparent; width: 0px; }"));
}

TSheetOutlineView::~TSheetOutlineView() {
    // Content widgets are handed back to their controllers before the rows are deleted.
    clearRows();
}

TSheetManagerItem* TSheetOutlineView::itemAtRow(qint64 row) const {
    return row >= 0 && row < m_items.size() ? m_items[row] : nullptr;
}

qint64 TSheetOutlineView::rowForItem(const TSheetManagerItem* item) const {
    return m_items.indexOf(const_cast<TSheetManagerItem*>(item));
}

TSheetTableRowView* TSheetOutlineView::rowViewAtRow(qint64 row) const {
    return row >= 0 && row < m_rowViews.size() ? m_rowViews[row] : nullptr;
}

qint64 TSheetOutlineView::rowAtPoint(const QPoint& point) const {
    // Row geometries are in container coordinates, so the point is mapped first and the scroll
    // offset is taken into account.
    const QPoint inContainer = m_container->mapFrom(viewport(), point);
    for (qint64 row = 0; row < m_rowViews.size(); ++row)
        if (m_rowViews[row]->geometry().contains(inContainer)) return row;
    return -1;
}

double TSheetOutlineView::totalRowHeight() const {
    double total = 0;
    for (TSheetTableRowView* view : m_rowViews) total += view->height();
    return total;
}

// The controllers' views go back to their controllers before the row views go.
void TSheetOutlineView::clearRows() {
    for (TSheetTableRowView* view : m_rowViews) {
        // The content belongs to the row controller. Detaching it keeps the row's deferred
        // deletion from taking the content with it.
        if (QWidget* content = view->content()) {
            content->hide();
            content->setParent(nullptr);
        }
        // The row may be the one whose click is being handled.
        view->removeEventFilter(this);
        view->hide();
        view->deleteLater();
    }
    m_rowViews.clear();
    // Both lists are cleared together so that row indices keep matching.
    m_items.clear();
}

void TSheetOutlineView::reloadData() {
    // The selection is remembered by item, not by row. After the rebuild, markRow finds the item's
    // new row, or -1 when the item is no longer visible.
    TSheetManagerItem* selected = itemAtRow(m_selectedRow);
    clearRows();
    m_dropRow = -1;
    m_clickedRow = -1;
    // With no browser or no root, m_items stays empty, so the loop below never reaches m_browser.
    if (m_browser && m_browser->root()) appendVisible(m_browser->root(), m_items);
    for (TSheetManagerItem* item : m_items) {
        TSheetTableRowView* view = TSheetTableRowView::viewWithMode(
            m_browser->isList() ? TSheetTableRowView::List : TSheetTableRowView::Cells, m_container);
        const double height = m_browser->heightOfRowByItem(item);
        view->setContent(m_browser->rowControllerForItem(item)->view());
        view->resize(view->width(), int(height));
        view->setIndentation(indentationOf(item));
        if (m_browser->isItemExpandable(item)) {
            DisclosureButton* arrow = view->makeDisclosureButton(item->IsExpanded());
            // The arrow's click alone opens or closes the group, once.
            connect(arrow, &QAbstractButton::clicked, this, [this, arrow, item] {
                // The toggle may rebuild the rows; the QPointer lets the arrow be updated only if
                // it still exists.
                const QPointer<DisclosureButton> guard = arrow;
                if (item->IsExpanded())
                    collapseItem(item);
                else
                    expandItem(item);
                // A group that keeps the open sheet stays open.
                if (guard) guard->setChecked(item->IsExpanded());
            });
        }
        filterAll(view, this);
        m_rowViews.append(view);
    }
    // markRow, not selectRow: a rebuild does not report a selection change to the browser.
    markRow(selected ? rowForItem(selected) : -1);
    layoutRows();
    if (m_browser) m_browser->rowViewsChanged();
}

// Each level stands in by a step after the column the arrows take. Preview cells of the top level
// keep the whole width.
int TSheetOutlineView::indentationOf(const TSheetManagerItem* item) const {
    const int step = TSheetTableRowView::kIndentationPerLevel;
    const int depth = depthOf(item);
    // With step S: a top-level sheet in cell mode gets 0, a top-level group or any top-level item
    // in list mode gets S, and any depth-1 item gets 2S.
    const bool arrowColumn = depth > 0 || (m_browser && m_browser->isList()) ||
                             MemberOfClass(item, TSheetManagerGroupItem::StaticClass());
    return depth * step + (arrowColumn ? step : 0);
}

void TSheetOutlineView::layoutRows() {
    // Every row takes the viewport's width, and the container's height is the sum of the row
    // heights, which sets the scroll range.
    const int width = viewport()->width();
    int y = 0;
    for (qint64 row = 0; row < m_rowViews.size(); ++row) {
        m_rowViews[row]->setGeometry(0, y, width, m_rowViews[row]->height());
        m_rowViews[row]->show();
        y += m_rowViews[row]->height();
    }
    m_container->resize(width, y);
}

// Rows made before the view had its width take the width it gets.
void TSheetOutlineView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    m_focusRing->setGeometry(viewport()->geometry());
    layoutRows();
}

void TSheetOutlineView::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    m_focusRing->setGeometry(viewport()->geometry());
    m_focusRing->raise();
    m_focusRing->show();
}

void TSheetOutlineView::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    m_focusRing->hide();
    // Left without opening the sheet the arrows went to: the open sheet's row is marked again.
    if (event->reason() == Qt::PopupFocusReason || !m_browser) return;
    const TSheetManagerItem* item = itemAtRow(m_selectedRow);
    TSheet* active = TSheetManager::SharedManager()->GetActiveSheet();
    // Rows marked by the arrow keys do not open their sheet, so leaving the view marks the active
    // sheet's row again.
    if (active && (!item || item->GetSheet() != active)) m_browser->selectRowForSheet(active);
}

void TSheetOutlineView::selectRow(qint64 row) {
    // Any out-of-range row means no selection (-1).
    if (row < -1 || row >= m_items.size()) row = -1;
    if (row != m_selectedRow) {
        markRow(row);
        if (m_browser) m_browser->outlineViewSelectionDidChange();
    }
    // Its sheet may have opened meanwhile.
    announceSelection();
}

void TSheetOutlineView::markRow(qint64 row) {
    m_selectedRow = row;
    for (qint64 r = 0; r < m_rowViews.size(); ++r) m_rowViews[r]->setSelected(r == row);
    announceSelection();
}

void TSheetOutlineView::announceSelection() {
    // Read by its name, said again when it changes: the sheet the keys are on, and whether it is open.
    const TSheetManagerItem* item = itemAtRow(m_selectedRow);
    QString name = item ? item->GetTitle() : QStringLiteral("Sheets");
    if (item && item->GetSheet() && item->GetSheet() == TSheetManager::SharedManager()->GetActiveSheet())
        name += QStringLiteral(", open");
    if (accessibleName() != name) setAccessibleName(name);
}

void TSheetOutlineView::openMenuAtSelectedRow() {
    TSheetTableRowView* view = rowViewAtRow(m_selectedRow);
    if (!view || !m_browser || !m_browser->contextMenu()) return;
    m_clickedRow = m_selectedRow;
    m_browser->contextMenu()->exec(view->mapToGlobal(view->rect().center()));
    m_clickedRow = -1;
}

void TSheetOutlineView::keyPressEvent(QKeyEvent* event) {
    const qint64 rows = m_items.size();
    qint64 row = m_selectedRow;
    // Plain means no modifier other than the keypad one, so for example Shift+Return falls through
    // to the base class.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Up:
        // With 5 rows and nothing marked, Up gives row 4 and Down gives row 0. Up at row 0 and
        // Down at row 4 stay where they are.
        row = row < 0 ? rows - 1 : std::max<qint64>(0, row - 1);
        break;
    case Qt::Key_Down:
        row = row < 0 ? 0 : std::min(rows - 1, row + 1);
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = rows - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        // Left and Right return at once: the marked row stays, and the browser decides whether the
        // group changes.
        if (TSheetManagerItem* item = itemAtRow(row)) {
            if (event->key() == Qt::Key_Right)
                expandItem(item);
            else
                collapseItem(item);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The sheet the keys are on opens.
        if (plain && m_browser) {
            m_browser->outlineViewSelectionDidChange();
            announceSelection();
            return;
        }
        QScrollArea::keyPressEvent(event);
        return;
    case Qt::Key_F2:
        if (plain && m_browser && itemAtRow(row)) {
            // The row is held as the clicked row only while editTitle runs, as with the context
            // menu.
            m_clickedRow = row;
            m_browser->editTitle();
            m_clickedRow = -1;
            return;
        }
        QScrollArea::keyPressEvent(event);
        return;
    case Qt::Key_F10:
        if (event->modifiers() == Qt::ShiftModifier) {
            openMenuAtSelectedRow();
            return;
        }
        QScrollArea::keyPressEvent(event);
        return;
    default:
        QScrollArea::keyPressEvent(event);
        return;
    }
    // The arrows walk the sheets; Return or Space opens the one they are on.
    if (rows == 0) return;
    if (row >= 0 && row < rows) markRow(row);
    scrollRowToVisible(row);
}

bool TSheetOutlineView::isItemExpanded(const TSheetManagerItem* item) const {
    return item && item->IsExpanded();
}

void TSheetOutlineView::expandItem(TSheetManagerItem* item) {
    if (!item || item->IsExpanded() || !m_browser) return;
    m_browser->itemDidExpand(item);
}

void TSheetOutlineView::collapseItem(TSheetManagerItem* item) {
    // The browser may refuse the collapse; a group that holds the open sheet stays open.
    if (!item || !item->IsExpanded() || !m_browser || !m_browser->shouldCollapseItem(item)) return;
    m_browser->itemDidCollapse(item);
}

void TSheetOutlineView::scrollRowToVisible(qint64 row) {
    if (TSheetTableRowView* view = rowViewAtRow(row)) ensureWidgetVisible(view, 0, 0);
}

void TSheetOutlineView::mousePressEvent(QMouseEvent* event) {
    QScrollArea::mousePressEvent(event);
}

void TSheetOutlineView::mouseMoveEvent(QMouseEvent* event) {
    QScrollArea::mouseMoveEvent(event);
}

bool TSheetOutlineView::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_browser) return false;
    // Filters sit on rows and on their descendants, so the row is the one that is or contains the
    // widget.
    const auto rowOf = [&] {
        for (qint64 row = 0; row < m_rowViews.size(); ++row)
            if (m_rowViews[row] == widget || m_rowViews[row]->isAncestorOf(widget)) return row;
        return qint64(-1);
    };
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons pass through, so the context menu event still arrives.
        if (mouse->button() != Qt::LeftButton) return false;
        const qint64 row = rowOf();
        TSheetManagerItem* item = itemAtRow(row);
        if (!item) return false;
        // The arrow takes its own click.
        if (qobject_cast<DisclosureButton*>(widget)) return false;
        m_pressedRow = row;
        m_pressPosition = mouse->globalPosition().toPoint();
        // A group's row opens and closes; other rows are chosen.
        if (MemberOfClass(item, TSheetManagerGroupItem::StaticClass())) {
            if (item->HasChildren()) {
                if (item->IsExpanded())
                    collapseItem(item);
                else
                    expandItem(item);
            }
            // The press is consumed, so a group row is never selected. A group without children
            // swallows the press as well.
            return true;
        }
        if (m_browser->shouldSelectItem(item)) selectRow(row);
        // The press continues to the widget under the pointer after selecting.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_pressedRow = -1;
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        TSheetManagerItem* item = itemAtRow(m_pressedRow);
        // A drag starts only after a left press on an item row, followed by a move of at least
        // startDragDistance. Clearing m_pressedRow means one press starts at most one drag.
        if (!item || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->globalPosition().toPoint() - m_pressPosition).manhattanLength() <
                QApplication::startDragDistance())
            return false;
        m_pressedRow = -1;
        auto* drag = new QDrag(this);
        drag->setMimeData(m_browser->writeItems({item}));
        if (TSheetTableRowView* view = rowViewAtRow(rowForItem(item))) drag->setPixmap(view->grab());
        drag->exec(Qt::MoveAction);
        return true;
    }
    return false;
}

void TSheetOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_browser || !m_browser->contextMenu()) return;
    // From the keyboard, the menu of the sheet the keys are on.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        openMenuAtSelectedRow();
        return;
    }
    // While the menu runs, the clicked row is the row under the pointer, or -1 on empty space.
    // exec blocks, so the reset follows the menu.
    m_clickedRow = rowAtPoint(viewport()->mapFromGlobal(event->globalPos()));
    m_browser->contextMenu()->exec(event->globalPos());
    m_clickedRow = -1;
}

TSheetOutlineView::Proposal TSheetOutlineView::proposalAt(const QPoint& viewportPoint) const {
    Proposal proposal;
    const qint64 row = rowAtPoint(viewportPoint);
    TSheetManagerItem* item = itemAtRow(row);
    if (!item) {
        // Below the last row, the item goes to the end of the root: index is the root's child
        // count, or -1 with no root.
        proposal.index = m_browser && m_browser->root() ? m_browser->root()->ChildCount() : -1;
        return proposal;
    }
    const QRect bounds = m_rowViews[row]->geometry();
    const double y = m_container->mapFrom(viewport(), viewportPoint).y() - bounds.top();
    auto* parent = static_cast<TSheetManagerItem*>(item->GetParent());
    const TSheetManagerItem* top = m_browser ? m_browser->root() : nullptr;
    // A null item means the top level.
    proposal.item = parent == top ? nullptr : parent;
    // For a row 40 high, y=25 gives index+1 (after the item), while y=20, exactly half, gives the
    // item's own index (before it).
    proposal.index = item->GetIndex() + (y > bounds.height() / 2.0 ? 1 : 0);
    proposal.row = -1;
    return proposal;
}

void TSheetOutlineView::setDropRow(qint64 row) {
    if (TSheetTableRowView* old = rowViewAtRow(m_dropRow)) old->setDropTarget(false);
    m_dropRow = row;
    if (TSheetTableRowView* now = rowViewAtRow(row)) now->setDropTarget(true);
}

void TSheetOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void TSheetOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_browser) return event->ignore();
    const QPoint point = event->position().toPoint();
    const qint64 row = rowAtPoint(point);
    // Onto the row's item when that is allowed, else between rows.
    if (TSheetManagerItem* item = itemAtRow(row);
        item && m_browser->validateDrop(event->mimeData(), item) !=
                    SheetBrowserWindowController::NSDragOperationNone) {
        setDropRow(row);
        return event->acceptProposedAction();
    }
    setDropRow(-1);
    const Proposal proposal = proposalAt(point);
    if (m_browser->validateDrop(event->mimeData(), proposal.item) !=
        SheetBrowserWindowController::NSDragOperationNone)
        return event->acceptProposedAction();
    event->ignore();
}

void TSheetOutlineView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropRow(-1);
}

void TSheetOutlineView::dropEvent(QDropEvent* event) {
    // The target is read before setDropRow(-1) clears m_dropRow.
    const qint64 target = m_dropRow;
    setDropRow(-1);
    if (!m_browser) return;
    const QMimeData* data = event->mimeData();
    bool accepted;
    if (TSheetManagerItem* item = itemAtRow(target)) {
        // Index -1 means onto the item itself rather than between rows.
        accepted = m_browser->acceptDrop(data, item, -1);
    } else {
        const Proposal proposal = proposalAt(event->position().toPoint());
        // The position between rows is checked again at drop time, because it was not stored
        // during the move.
        accepted = m_browser->validateDrop(data, proposal.item) !=
                       SheetBrowserWindowController::NSDragOperationNone &&
                   m_browser->acceptDrop(data, proposal.item, proposal.index);
    }
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}
