/*
 * Shows a card's rows, or a filter's rows, as a scrolling outline that makes widgets only for the
 * rows in view. rebuildRows() flattens the tree, or OutlineFilter::rows(), into m_rows with the
 * reverse map m_rowOfItem; rebuildTops() turns measured or estimated heights into the running sums
 * in m_tops used for hit testing and scrolling. layoutRows() makes a row view and a delegate-made
 * controller live for each visible row, places it, and drops the rest, except a focused row and
 * the m_spared row a caller is working with. Tree callbacks, expansion and scrolling all lead back
 * to structureChanged() or layoutRows(); the selection is kept as items and reported to the
 * delegate and to screen readers through the accessible name.
 */
#include "OutlineView.h"

#include "OutlineFilter.h"
#include "foundation/TreeNode.h"
#include "model/CardItems.h"
#include "model/Task.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "toolkit/TypedKeys.h"
#include "utilities/widgets/FocusRing.h"
#include "windows/rows/CardItemRowViewController.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/DisclosureButton.h"
#include "windows/rows/TextItemViewController.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

TCardItemTableRowView::TCardItemTableRowView(TCardItem* item, QWidget* parent)
    : TThemeTableRowView(parent), m_item(item) {}

TCardOutlineView::TCardOutlineView(TCardOutlineViewDelegate* delegate, QWidget* parent)
    : TThemeOutlineView(parent), m_delegate(delegate) {
    setAccessibleName(QStringLiteral("Rows"));
    // A tick undone or redone, or made in another view, is said as one made here is.
    NotificationCenter::defaultCenter().addObserver(
        this, kTaskChangedNotification, nullptr, [this](const Notification& notification) {
            auto* task = m_selection.isEmpty() ? nullptr : dynamic_cast<TTask*>(m_selection.last());
            if (task && notification.object == task->GetCocoaObject().get()) announceSelection();
        });
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // m_tops always holds one more entry than m_rows, so with no rows it holds the single 0 that
    // totalHeight() reads.
    m_tops.push_back(0.0);
}

TCardOutlineView::~TCardOutlineView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    Scheduler::shared().cancelAll(this);
    // Deletes each live row directly, without the delegate's outlineDidRemoveRow call that
    // dropLive makes.
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        delete it->controller;
        delete it->rowView;
    }
    m_live.clear();
}

void TCardOutlineView::reloadData() {
    TCardItem* root = m_delegate->outlineRoot();
    // The observer moves only when the delegate returns a different root, so the same root is
    // never registered twice.
    if (root != m_observedRoot) {
        if (m_observedRoot) m_observedRoot->RemoveObserver(this);
        m_observedRoot = root;
        if (root) root->AddObserver(this);
    }
    structureChanged();
}

void TCardOutlineView::appendRows(TCardItem* parent, qint32 level) {
    const qint64 count = parent->ChildCount();
    for (qint64 i = 0; i < count; ++i) {
        auto* child = static_cast<TCardItem*>(parent->GetChild(i));
        // The row index is recorded before recursing, so a parent comes before its shown children:
        // children A (expanded, with A1 and A2) and B give A=0, A1=1, A2=2, B=3 at levels 0, 1, 1,
        // 0.
        m_rowOfItem.insert(child, qint32(m_rows.size()));
        m_rows.push_back({child, level});
        // An item flagged expanded that the delegate reports as not expandable shows no children.
        if (child->IsExpanded() && m_delegate->isItemExpandable(child)) appendRows(child, level + 1);
    }
}

void TCardOutlineView::rebuildRows() {
    m_rows.clear();
    m_rowOfItem.clear();
    // With a filter, its rows replace the card's tree entirely, levels included.
    if (const OutlineFilter* filter = m_delegate->outlineFilter()) {
        for (const OutlineFilter::Row& row : filter->rows()) {
            m_rowOfItem.insert(row.item, qint32(m_rows.size()));
            m_rows.push_back({row.item, row.level});
        }
    } else if (m_observedRoot) {
        appendRows(m_observedRoot, 0);
    }
    // Keeps the selection's order and drops only items no longer shown, so selectedRows() returns
    // no -1 right after a rebuild.
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [this](TCardItem* item) { return !m_rowOfItem.contains(item); }),
                      m_selection.end());
    rebuildTops();
}

double TCardOutlineView::heightOf(TCardItem* item) const {
    // A row not measured yet counts as kEstimatedRowHeight, so the scroll range and positions are
    // estimates until placeRow records the real height.
    return m_heights.value(item, kEstimatedRowHeight);
}

void TCardOutlineView::rebuildTops() {
    m_tops.assign(m_rows.size() + 1, 0.0);
    // Running sums: heights 20, 30 and 25 give tops 0, 20, 50, 75; row i spans m_tops[i] to
    // m_tops[i+1], and the total height is 75.
    for (size_t i = 0; i < m_rows.size(); ++i) m_tops[i + 1] = m_tops[i] + heightOf(m_rows[i].item);
}

double TCardOutlineView::totalHeight() const {
    return m_tops.back();
}

void TCardOutlineView::structureChanged() {
    rebuildRows();
    // Rows no longer shown lose their widgets, unless they hold the focus.
    const QList<TCardItem*> live = m_live.keys();
    for (TCardItem* item : live)
        if (!m_rowOfItem.contains(item)) dropLive(item);
    // Before its first size the outline has a stand-in one: its rows are measured once it has its own.
    if (m_hasSize)
        layoutRows();
    else
        m_needsLayout = true;
    // A selected row moved in or out says its new level.
    announceSelection();
    emit rowsChanged();
}

TCardItem* TCardOutlineView::itemAtRow(qint32 row) const {
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)].item : nullptr;
}

qint32 TCardOutlineView::rowForItem(TCardItem* item) const {
    return m_rowOfItem.value(item, -1);
}

qint32 TCardOutlineView::levelForRow(qint32 row) const {
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)].level : -1;
}

TCardItem* TCardOutlineView::parentForItem(TCardItem* item) const {
    if (const OutlineFilter* filter = m_delegate->outlineFilter())
        return filter->groupOfTask(dynamic_cast<TTask*>(item));
    // Top-level items report no parent, so the observed root never appears as a row.
    if (!item || item->GetParent() == m_observedRoot) return nullptr;
    return static_cast<TCardItem*>(item->GetParent());
}

bool TCardOutlineView::isItemExpanded(TCardItem* item) const {
    // Needs both the stored flag and expandability, so a flag left set on an item that cannot open
    // reads as collapsed.
    return item && item->IsExpanded() && m_delegate->isItemExpandable(item);
}

void TCardOutlineView::expandItem(TCardItem* item) {
    // Does nothing for an item that cannot open or is already open; the rows are rebuilt through
    // DidChangeExpanded, not here.
    if (!item || !m_delegate->isItemExpandable(item) || isItemExpanded(item)) return;
    m_delegate->outlineItemWillExpand(item);
    item->SetExpanded(true);
}

void TCardOutlineView::collapseItem(TCardItem* item) {
    // Expandability is not checked, so a flag left set can be cleared on an item that cannot open.
    if (!item || !item->IsExpanded()) return;
    m_delegate->outlineItemWillCollapse(item);
    item->SetExpanded(false);
}

QRectF TCardOutlineView::rectOfRow(qint32 row) const {
    if (row < 0 || row >= numberOfRows()) return {};
    // In content coordinates: the y is the row's top in m_tops, not offset by the scroll position.
    return QRectF(0, m_tops[size_t(row)], viewport()->width(), m_tops[size_t(row) + 1] - m_tops[size_t(row)]);
}

qint64 TCardOutlineView::rowAtPoint(const QPoint& viewportPoint) const {
    // Content y is the viewport y plus the scroll offset.
    const double y = viewportPoint.y() + verticalScrollBar()->value();
    if (y < 0 || y >= totalHeight()) return -1;
    // With tops 0, 20, 50, 75 and y = 20, upper_bound points at 50 (index 2), so the row is 1; y
    // below 0 or at the total height gives -1 above.
    const auto found = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return qint64(found - m_tops.begin()) - 1;
}

QList<qint32> TCardOutlineView::selectedRows() const {
    QList<qint32> rows;
    // In selection order, not row order: the last entry is the row chosen last, as
    // announceSelection uses it.
    for (TCardItem* item : m_selection) rows << rowForItem(item);
    return rows;
}

qint32 TCardOutlineView::selectedRow() const {
    // -1 when nothing or more than one row is selected.
    return m_selection.size() == 1 ? rowForItem(m_selection.first()) : -1;
}

bool TCardOutlineView::isRowSelected(qint64 row) const {
    TCardItem* item = itemAtRow(qint32(row));
    return item && m_selection.contains(item);
}

void TCardOutlineView::selectRow(qint32 row, bool extend) {
    TCardItem* item = itemAtRow(row);
    if (!item) return;
    if (!extend) m_selection.clear();
    // An already selected item is not moved to the end, so extending onto it leaves the last
    // chosen row as it was.
    if (!m_selection.contains(item)) m_selection << item;
    // Only live rows have views to update; a row made live later takes its selected state in
    // makeLive.
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        it->rowView->setSelected(m_selection.contains(it.key()));
    announceSelection();
    m_delegate->outlineSelectionDidChange();
}

QString TCardOutlineView::spokenRow(TCardItem* item) const {
    auto* text = dynamic_cast<TTextItem*>(item);
    if (!text) return {};
    QString spoken = text->GetPlainText();
    if (spoken.isEmpty()) spoken = QStringLiteral("Empty row");
    // Both states are said, so that a tick taken back is heard as such.
    if (auto* task = dynamic_cast<TTask*>(text))
        spoken += task->IsCompleted() ? QStringLiteral(", completed") : QStringLiteral(", not completed");
    // Levels are said one-based and only below the top: a row at level 1 is said as "level 2",
    // top-level rows say no level.
    if (const qint32 level = levelForRow(rowForItem(text)); level > 0)
        spoken += QStringLiteral(", level %1").arg(level + 1);
    return spoken;
}

void TCardOutlineView::announceSelection() {
    // A screen reader reads the outline by its name, and says it again when it changes: the row chosen
    // last, and how many are chosen (a selection of every row of a big card decodes one row, not all).
    QString name = m_selection.isEmpty() ? QString() : spokenRow(m_selection.last());
    if (name.isEmpty()) name = QStringLiteral("Rows");
    // For example: "Buy milk, not completed (3 rows selected)".
    if (m_selection.size() > 1) name += QStringLiteral(" (%1 rows selected)").arg(m_selection.size());
    // Set only when it differs, so repeated calls do not make a screen reader say the name again.
    if (accessibleName() != name) setAccessibleName(name);
}

void TCardOutlineView::deselectRow(qint32 row) {
    TCardItem* item = itemAtRow(row);
    // removeOne answers false for an item not selected: nothing changes and the delegate is not
    // told.
    if (!item || !m_selection.removeOne(item)) return;
    if (m_live.contains(item)) m_live[item].rowView->setSelected(false);
    announceSelection();
    m_delegate->outlineSelectionDidChange();
}

void TCardOutlineView::deselectAll() {
    // Returns early so the delegate hears of no change that did not happen.
    if (m_selection.isEmpty()) return;
    m_selection.clear();
    for (auto it = m_live.begin(); it != m_live.end(); ++it) it->rowView->setSelected(false);
    announceSelection();
    m_delegate->outlineSelectionDidChange();
}

TCardItemRowViewController* TCardOutlineView::controllerForItem(TCardItem* item) const {
    const auto found = m_live.constFind(item);
    return found == m_live.constEnd() ? nullptr : found->controller;
}

TCardItemRowViewController* TCardOutlineView::ensureController(TCardItem* item) {
    const qint32 row = rowForItem(item);
    if (row < 0) return nullptr;
    // Scrolls first, so the row's position and the visible range are current before it is made
    // live.
    scrollRowToVisible(row);
    if (!m_live.contains(item)) {
        // As in a layout pass: the new row's controller measuring itself lays out no other row meanwhile.
        const bool nested = m_inLayout;
        m_inLayout = true;
        makeLive(item);
        // The row is looked up again because making the controller calls into the delegate;
        // placeRow ignores a row that no longer names the item.
        placeRow(rowForItem(item), item);
        m_inLayout = nested;
        if (!nested && m_needsLayout) {
            // Asked for to take the keys or to be measured: the row stays live through the pass, also
            // where the scroll to it has yet to show it.
            const TCardItem* spared = std::exchange(m_spared, item);
            layoutRows();
            m_spared = spared;
        }
    }
    return m_live.value(item).controller;
}

TListKeyboardProtocol* TCardOutlineView::keyboardDelegate() const {
    return m_delegate->outlineKeyboard();
}

void TCardOutlineView::noteHeightOfRowChanged(qint32 row) {
    TCardItem* item = itemAtRow(row);
    if (!item || !m_live.contains(item)) return;
    // The height comes from the controller's view; an unchanged height returns early, so a
    // measurement that changes nothing starts no pass.
    const double height = m_live[item].controller->view()->height();
    if (m_heights.value(item, -1.0) == height) return;
    m_heights.insert(item, height);
    rebuildTops();
    // The row's controller is measuring itself: its row stays live through this pass.
    const TCardItem* spared = m_spared;
    m_spared = item;
    layoutRows();
    m_spared = spared;
}

void TCardOutlineView::scrollRowToVisible(qint32 row) {
    if (row < 0 || row >= numberOfRows()) return;
    // Refreshes the range first, so setValue below is not clamped to an old range.
    updateScrollBar();
    QScrollBar* bar = verticalScrollBar();
    const double top = m_tops[size_t(row)];
    const double bottom = m_tops[size_t(row) + 1];
    const int height = viewport()->height();
    // The row scrolled to stays live through the scroll's passes: its controller may be the caller.
    const TCardItem* spared = std::exchange(m_spared, itemAtRow(row));
    // Scrolls only as far as needed: a row above is aligned to the top, one below to the bottom;
    // with a 300-high viewport at 0, a row spanning 280 to 330 scrolls to 30.
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + height)
        bar->setValue(int(std::ceil(bottom)) - height);
    layoutRows();
    m_spared = spared;
}

void TCardOutlineView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(int(kEstimatedRowHeight));
    // The maximum is the content height less the viewport, never below 0: content of 1000 in a
    // 300-high viewport scrolls 0 to 700.
    bar->setRange(0, std::max(0, int(std::ceil(totalHeight())) - viewport()->height()));
}

// The scroll area shows or hides its bar a turn of the event loop after its range changed, and the
// rows would wrap at the new width only then, after they were drawn: the bar comes or goes at once,
// and the rows are laid out again at their new width in the same pass. Whether the width changed.
bool TCardOutlineView::showScrollBarAsNeeded() {
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded) return false;
    QScrollBar* bar = verticalScrollBar();
    // Nothing to do when the bar's visibility already matches whether there is anything to scroll.
    if ((bar->maximum() > bar->minimum()) == bar->isVisibleTo(this)) return false;
    const int width = viewport()->width();
    setViewportMargins(viewportMargins()); // lays out the bar and the viewport now
    // An unchanged width means the rows need no new layout.
    if (viewport()->width() == width) return false;
    m_needsLayout = true;
    return true;
}

bool TCardOutlineView::holdsFocus(const LiveRow& live) const {
    QWidget* focus = QApplication::focusWidget();
    // Focus anywhere inside the row's view, such as its text editor, counts.
    return focus && live.rowView->isAncestorOf(focus);
}

void TCardOutlineView::makeLive(TCardItem* item) {
    LiveRow live;
    // The row view is a child of the viewport and the controller's view is moved into it, so
    // dropLive deletes the controller before the row view.
    live.rowView = new TCardItemTableRowView(item, viewport());
    live.rowView->setTheme(theme());
    live.rowView->setSelected(m_selection.contains(item));
    // Made at the row's content width, so its first measure matches the width it is placed at.
    live.controller = m_delegate->makeRowController(item, contentWidth(rowForItem(item)));
    QWidget* content = live.controller->view();
    content->setParent(live.rowView);
    if (auto* text = dynamic_cast<TTextItemViewController*>(live.controller)) {
        guardFirstResponder(text->editor());
        // Routes the editor's key presses through eventFilter for Shift+Tab and Escape.
        text->editor()->installEventFilter(this);
        // After the row has taken its new height.
        QTextEdit* editor = text->editor();
        connect(editor, &QTextEdit::cursorPositionChanged, this,
                [this, editor = QPointer<QTextEdit>(editor)] {
                    QTimer::singleShot(0, this, [this, editor] { scrollToCaret(editor); });
                });
    }
    live.rowView->show();
    content->show();
    m_live.insert(item, live);
    // The delegate is told after the row is in m_live, so controllerForItem finds it during the
    // call.
    m_delegate->outlineDidAddRow(item);
}

void TCardOutlineView::dropLive(TCardItem* item) {
    const auto found = m_live.find(item);
    if (found == m_live.end()) return;
    // The entry is copied and erased before the delegate call and the deletes, so a layout started
    // meanwhile does not see a half-removed row.
    const LiveRow live = *found;
    m_live.erase(found);
    m_delegate->outlineDidRemoveRow(item);
    delete live.controller;
    delete live.rowView;
}

void TCardOutlineView::placeRow(qint32 row, TCardItem* item) {
    // Ignores stale requests: the row must still name this item and the item must be live.
    if (row < 0 || row >= numberOfRows() || m_rows[size_t(row)].item != item || !m_live.contains(item))
        return;
    // One kIndentation column is kept for the disclosure button: a level 2 row's content starts at
    // 3*kIndentation, its button at 2*kIndentation.
    const int indent = (m_rows[size_t(row)].level + 1) * kIndentation;
    const int width = viewport()->width();
    QWidget* content = m_live.value(item).controller->view();
    // Measures again only when the width changed or the row was never measured; otherwise the
    // content is only moved.
    if (content->width() != width - indent || !m_heights.contains(item)) {
        content->setGeometry(indent, 0, contentWidth(row), content->height());
        m_live.value(item).controller->recalculateRow();
        // The row's controller may have changed the rows while it measured itself: the live rows are
        // looked up again, never held across its calls.
        if (!m_live.contains(item) || rowForItem(item) != row) return;
    } else {
        content->move(indent, 0);
    }
    LiveRow& live = m_live[item];
    const double height = content->height();
    // A new height moves every row below it, so the tops are rebuilt and another pass is asked
    // for.
    if (m_heights.value(item, -1.0) != height) {
        m_heights.insert(item, height);
        rebuildTops();
        m_needsLayout = true;
    }
    const bool expandable = m_delegate->isItemExpandable(item);
    // The disclosure button is made once, on first need, and later only shown or hidden.
    if (expandable && !live.disclosure) {
        live.disclosure = makeDisclosureButton(live.rowView);
        connect(live.disclosure, &QAbstractButton::clicked, this, [this, item](bool open) {
            if (open)
                expandItem(item);
            else
                collapseItem(item);
        });
    }
    if (auto* text = dynamic_cast<TTextItemViewController*>(live.controller))
        text->setOutlineLevel(m_rows[size_t(row)].level);
    if (live.disclosure) {
        live.disclosure->setVisible(expandable);
        live.disclosure->setChecked(isItemExpanded(item));
        // The button's height is the row's height, capped at 20.
        live.disclosure->setGeometry(indent - kIndentation, 0, kIndentation, std::min(int(height), 20));
    }
    // In viewport coordinates: the row's content top less the scroll position.
    const int top = int(std::round(m_tops[size_t(row)])) - verticalScrollBar()->value();
    live.rowView->setGeometry(0, top, width, int(std::ceil(height)));
}

int TCardOutlineView::contentWidth(qint32 row) const {
    const qint32 level = levelForRow(row);
    // Never below 1 for a shown row; a row not shown (level -1) gives 0.
    return level < 0 ? 0 : std::max(1, viewport()->width() - (level + 1) * kIndentation);
}

void TCardOutlineView::layoutRows() {
    // A call made during a pass only asks for another pass of the running one.
    if (m_inLayout) {
        m_needsLayout = true;
        return;
    }
    m_inLayout = true;
    // A pass the position moved under is done again without counting: the position moves when a row
    // measured at a new width came out shorter, which happens once a row.
    int passes = 0;
    int moves = 0;
    bool moved = false;
    do {
        m_needsLayout = false;
        moved = false;
        updateScrollBar();
        showScrollBarAsNeeded();
        const int scroll = verticalScrollBar()->value();
        const double top = scroll;
        const double bottom = scroll + std::max(1, viewport()->height());
        // The first row whose span holds the scroll position, clamped to 0.
        qint32 first = qint32(std::upper_bound(m_tops.begin(), m_tops.end(), top) - m_tops.begin()) - 1;
        first = std::max(first, 0);
        QSet<TCardItem*> wanted;
        // Rows whose top lies above the viewport's bottom: with tops 0, 20, 50, 75, scroll 10 and
        // height 30, rows 0 and 1 are wanted and row 2 (top 50) is not.
        for (qint32 row = first; row < numberOfRows() && m_tops[size_t(row)] < bottom; ++row)
            wanted.insert(m_rows[size_t(row)].item);
        const QList<TCardItem*> live = m_live.keys();
        for (TCardItem* item : live)
            if (!wanted.contains(item) && item != m_spared && !holdsFocus(m_live[item])) dropLive(item);
        for (qint32 row = first; row < numberOfRows() && m_tops[size_t(row)] < bottom; ++row) {
            TCardItem* item = m_rows[size_t(row)].item;
            if (!m_live.contains(item)) makeLive(item);
            placeRow(row, item);
            // The rows after this one are made at the width the bar leaves them, and from where the
            // shortened range leaves the position.
            updateScrollBar();
            // The bar came or went and changed the width: the pass stops, and
            // showScrollBarAsNeeded has asked for another one at the new width.
            if (showScrollBarAsNeeded()) break;
            // A shrunken range clamped the position, so the visible rows differ from those
            // computed above.
            if (verticalScrollBar()->value() != scroll) {
                moved = true;
                break;
            }
        }
        // A focused row out of view keeps its widgets, placed where the row is; a row no longer shown
        // loses them.
        const QList<TCardItem*> kept = m_live.keys();
        for (TCardItem* item : kept) {
            if (wanted.contains(item) || item == m_spared) continue;
            if (rowForItem(item) < 0)
                dropLive(item);
            else
                placeRow(rowForItem(item), item);
        }
    } while (m_needsLayout && (moved ? ++moves <= numberOfRows() : ++passes < 4));
    m_inLayout = false;
    // Repaints so the focus ring and the rows' new places show.
    viewport()->update();
}

void TCardOutlineView::forgetSubtree(TCardItem* item) {
    // Clears every row from the item down out of the live rows, heights and selection while they
    // can still be reached through the tree.
    for (TObject* object : *item->GetAllChildrenIncludingSelf()) {
        auto* each = static_cast<TCardItem*>(object);
        dropLive(each);
        m_heights.remove(each);
        m_selection.removeAll(each);
    }
}

void TCardOutlineView::WillRemoveChildren(TTreeNode* parent, qint64 first, qint64 last) {
    // Runs before the removal, so the children are still reachable by index.
    for (qint64 i = first; i <= last; ++i) forgetSubtree(static_cast<TCardItem*>(parent->GetChild(i)));
}

void TCardOutlineView::DidInsertChildren(TTreeNode*, qint64, qint64) {
    structureChanged();
}

void TCardOutlineView::DidRemoveChildren(TTreeNode*, qint64, qint64) {
    structureChanged();
}

void TCardOutlineView::DidMoveChild(TTreeNode*, qint64, TTreeNode*, qint64) {
    // The level of the moved rows may change, and with it their width.
    structureChanged();
}

// The expansion of any observed node rebuilds the rows; structureChanged drops the widgets of rows
// a collapse hides.
void TCardOutlineView::DidChangeExpanded(TTreeNode*) {
    structureChanged();
}

void TCardOutlineView::ObservedNodeWillGoAway(TTreeNode* node) {
    if (node != m_observedRoot) return;
    // The root going away empties every row table; the tops shrink back to the single 0 entry.
    m_observedRoot = nullptr;
    const QList<TCardItem*> live = m_live.keys();
    for (TCardItem* item : live) dropLive(item);
    m_rows.clear();
    m_rowOfItem.clear();
    m_selection.clear();
    m_heights.clear();
    rebuildTops();
}

void TCardOutlineView::keyPressEvent(QKeyEvent* event) {
    TListKeyboardProtocol* keyboard = m_delegate->outlineKeyboard();
    // The first item in selection order, not necessarily the topmost selected row.
    const qint32 selected = selectedRows().isEmpty() ? -1 : selectedRows().first();
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!m_selection.isEmpty() && keyboard) {
            keyboard->removeSelectedRows();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (keyboard) {
            // With nothing selected, inserts after the last row (numberOfRows() - 1, -1 when there
            // are no rows).
            keyboard->insertItemAtRow(m_selection.isEmpty() ? numberOfRows() - 1 : selected);
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (alt && selected >= 0 && keyboard) {
            // Alt+Right puts the insertion point at the end of the selected row's text (INT_MAX),
            // Alt+Left at its start.
            keyboard->setInsertion(event->key() == Qt::Key_Right ? INT_MAX : 0, selected);
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (selected >= 0) {
            // Moves from the first selected item; Shift extends the selection instead of replacing
            // it.
            const qint32 row = selected + (event->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0 && row < numberOfRows()) {
                selectRow(row, event->modifiers() & Qt::ShiftModifier);
                scrollRowToVisible(row);
            }
            return;
        }
        break;
    case Qt::Key_Space:
        // Space is always taken, with or without a selection.
        m_delegate->previewSelectedRows();
        return;
    default:
        break;
    }
    if (keyboard && TypedKeys::typesText(event)) {
        // Typing on the outline, no row's text taking it, starts a new row (after the selected one,
        // else the last) with the key typed: what is typed always shows.
        keyboard->insertItemAtRow(m_selection.isEmpty() ? numberOfRows() - 1 : selected);
        QWidget* editor = QApplication::focusWidget();
        // The key is sent again to the new row's editor only if that editor took the focus inside
        // this outline.
        if (editor && editor != this && isAncestorOf(editor)) TypedKeys::resend(event, editor);
        return;
    }
    TThemeOutlineView::keyPressEvent(event);
}

bool TCardOutlineView::validateProposedFirstResponder(QWidget* responder, const QEvent* event) const {
    // A wheel event never moves the focus into a row; events that are not mouse presses always
    // may.
    if (event && event->type() == QEvent::Wheel) return false;
    if (!isMouseDown(event)) return true;
    if (const auto* text = qobject_cast<const QTextEdit*>(responder))
        return !text->isReadOnly() || (text->textInteractionFlags() & Qt::TextSelectableByMouse);
    return true;
}

void TCardOutlineView::mousePressEvent(QMouseEvent* event) {
    TThemeOutlineView::mousePressEvent(event);
}

bool TCardOutlineView::viewportEvent(QEvent* event) {
    // A press on the viewport is handled here and not passed on: Ctrl or Shift extend, a blank
    // area without them clears the selection, and an extending press on a selected row deselects
    // it.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const qint64 row = rowAtPoint(mouse->position().toPoint());
        const bool extend = mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        // Any press on the viewport gives the outline the focus.
        setFocus(Qt::MouseFocusReason);
        if (row < 0) {
            if (!extend) deselectAll();
        } else if (extend && isRowSelected(row)) {
            deselectRow(qint32(row));
        } else {
            selectRow(qint32(row), extend);
        }
        return true;
    }
    return TThemeOutlineView::viewportEvent(event);
}

void TCardOutlineView::paintEvent(QPaintEvent* event) {
    TThemeOutlineView::paintEvent(event);
    // The ring shows only while the outline itself has the focus; focusInEvent and focusOutEvent
    // repaint to add or remove it.
    if (!hasFocus()) return;
    QPainter painter(viewport());
    FocusRing::draw(painter, QRectF(viewport()->rect()));
}

void TCardOutlineView::focusInEvent(QFocusEvent* event) {
    TThemeOutlineView::focusInEvent(event);
    viewport()->update();
}

void TCardOutlineView::focusOutEvent(QFocusEvent* event) {
    TThemeOutlineView::focusOutEvent(event);
    viewport()->update();
}

void TCardOutlineView::scrollToCaret(QTextEdit* editor) {
    // An editor gone, unfocused or no longer in this viewport is ignored.
    if (!editor || !editor->hasFocus() || !viewport()->isAncestorOf(editor)) return;
    const QRect caret = editor->cursorRect();
    const QPoint top = editor->viewport()->mapTo(viewport(), caret.topLeft());
    // A caret top at -12 scrolls up by 12; in a 300-high viewport, a caret ending at 310 gives
    // below = 10 and scrolls down by 10.
    const int below = top.y() + caret.height() - viewport()->height();
    if (top.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + top.y());
    else if (below > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + below);
}

void TCardOutlineView::resizeEvent(QResizeEvent* event) {
    TThemeOutlineView::resizeEvent(event);
    // From the first real size on, structureChanged lays the rows out at once instead of
    // deferring.
    m_hasSize = true;
    layoutRows();
}

void TCardOutlineView::scrollContentsBy(int, int) {
    layoutRows();
    // When scrolling stops, the hover moves to the row now under a still pointer.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("postScrollingChanges"), 0.1,
                                          [this] { postScrollingChanges(); });
}

void TCardOutlineView::postScrollingChanges() {
    const QList<TCardItem*> live = m_live.keys();
    for (TCardItem* item : live)
        if (m_live.contains(item)) m_live[item].controller->itemDidScroll(item);
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    if (!viewport()->rect().contains(pointer)) return;
    // An empty spot gives row -1 and a null item, which finds no controller, so no row gets the
    // hover.
    if (TCardItemRowViewController* controller = controllerForItem(itemAtRow(qint32(rowAtPoint(pointer)))))
        controller->mouseEntered(window()->mapFromGlobal(QCursor::pos()));
}

bool TCardOutlineView::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in card text views are handled; all else goes to the base class.
    auto* text = qobject_cast<TCardTextView*>(watched);
    if (text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const qint32 row = rowForItem(text->cardItem());
        // Shift+Tab arrives as Key_Backtab and outdents the editor's row.
        if (row >= 0 && key->key() == Qt::Key_Backtab) {
            m_delegate->outdentRow(row);
            return true;
        }
        if (row >= 0 && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Leaves the row's text; the row stays selected, so row commands and keys act on it.
            setFocus(Qt::OtherFocusReason);
            selectRow(row, false);
            scrollRowToVisible(row);
            return true;
        }
    }
    return TThemeOutlineView::eventFilter(watched, event);
}
