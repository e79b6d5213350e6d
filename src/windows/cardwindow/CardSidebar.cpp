/*
 * Shows a card window's card tree as a Qt item model and an outline view. At the top level, row 0
 * is the window's card and rows 1 to n are its children. Deeper levels map rows straight to child
 * indices, and each index's internal pointer is the TCard. The view paints the theme's selection
 * and disclosure images. It moves drag positions so nothing lands on or above row 0, and it keeps
 * its own drop action around Qt's handling. Drops reach the controller with a child index from
 * SidebarDropIndex. CardRowController reaches its window controller only while that controller
 * still exists.
 */
#include "CardSidebar.h"

#include "CardWindowController.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/Themes.h"
#include "platform/Diagnostics.h"
#include "toolkit/NSDraggingInfo.h"
#include "toolkit/TypedKeys.h"
#include "utilities/CocoaUtilities.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

// The model is a child of the controller and goes with it; every method uses m_controller without
// a null check.
CardListModel::CardListModel(TCardWindowController* controller)
    : QAbstractItemModel(controller), m_controller(controller) {}

// Read on each call, so a different window card shows after the next reset.
TCard* CardListModel::root() const {
    return m_controller->card();
}

// A full reset: Qt drops every index and asks again, so indexes kept across reload are no longer
// valid.
void CardListModel::reload() {
    beginResetModel();
    endResetModel();
}

TCard* CardListModel::cardAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TCard*>(index.internalPointer()) : nullptr;
}

// A direct child of the root sits one row below its child index, because row 0 is the root itself.
// The root's third child (GetIndex 2) is row 3, while a grandchild with index 0 is row 0 under its
// parent.
QModelIndex CardListModel::indexOfCard(const TCard* card) const {
    TCard* top = root();
    if (!card || !top) return {};
    if (card == top) return createIndex(0, 0, const_cast<TCard*>(card));
    // Cards outside this window's tree get no index.
    if (!top->ContainsCard(card)) return {};
    const qint64 row = card->GetIndex() + (card->GetParent() == top ? 1 : 0);
    return createIndex(static_cast<int>(row), 0, const_cast<TCard*>(card));
}

QModelIndex CardListModel::index(int row, int column, const QModelIndex& parent) const {
    TCard* top = root();
    if (!top || column != 0 || row < 0) return {};
    // Row 0 is the root and row r is the root's child r - 1. With two children, rows 1 and 2 give
    // them, and row 3 gives no index.
    if (!parent.isValid()) {
        if (row == 0) return createIndex(0, 0, top);
        TTreeNode* child = top->GetChild(row - 1);
        return child ? createIndex(row, 0, static_cast<TCard*>(child)) : QModelIndex();
    }
    TCard* card = cardAt(parent);
    // The root's row has no children in the model; its children sit beside it at the top level.
    if (card == top) return {};
    TTreeNode* child = card->GetChild(row);
    return child ? createIndex(row, 0, static_cast<TCard*>(child)) : QModelIndex();
}

QModelIndex CardListModel::parent(const QModelIndex& child) const {
    TCard* card = cardAt(child);
    TCard* top = root();
    // The root and its direct children are top-level rows, so their parent is the invalid index.
    if (!card || card == top || card->GetParent() == top) return {};
    return indexOfCard(static_cast<TCard*>(card->GetParent()));
}

int CardListModel::rowCount(const QModelIndex& parent) const {
    TCard* top = root();
    if (!top) return 0;
    // One extra row for the root itself; a root with no children gives 1.
    if (!parent.isValid()) return static_cast<int>(top->ChildCount() + 1);
    TCard* card = cardAt(parent);
    return card == top ? 0 : static_cast<int>(card->ChildCount());
}

int CardListModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool CardListModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    TCard* card = cardAt(index);
    if (!card) return {};
    // The title is answered before the row controller is looked up, so a row without one still
    // shows and edits its title.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return card->GetTitle();
    // The remaining roles come from the card's row controller and are empty without one.
    auto* row = static_cast<CardRowController*>(card->GetListRepresentation());
    if (!row) return {};
    switch (role) {
    case CaptionRole:
        return row->captionHidden() ? QVariant() : QVariant(row->captionText());
    case Qt::DecorationRole:
        return row->icon().isNull() ? QVariant() : QVariant(row->icon());
    case Qt::FontRole:
        return row->titleFont();
    case Qt::ForegroundRole:
        return row->titleColor();
    case Qt::SizeHintRole:
        // Width -1 leaves the width to the view; only the height comes from the row.
        return QSize(-1, row->rowHeight());
    default:
        return {};
    }
}

bool CardListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TCard* card = cardAt(index);
    // An empty title is refused, so the edit ends with the old title kept.
    if (!card || role != Qt::EditRole || value.toString().isEmpty()) return false;
    // With a row controller the rename goes through it; without one the card is renamed directly
    // and the window redraws it.
    if (auto* row = static_cast<CardRowController*>(card->GetListRepresentation())) {
        row->titleChanged(value.toString());
    } else {
        card->SetTitle(value.toString());
        m_controller->updateCardApperance(card);
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags CardListModel::flags(const QModelIndex& index) const {
    // The empty area below the rows takes drops, which then land at the root level.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

QStringList CardListModel::mimeTypes() const {
    return {NSPasteboardTypeCardWrapper};
}

// Only the first of the indexes is written to the payload.
QMimeData* CardListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    TCardWindowController::writeCardToPasteboard(cardAt(indexes.first()), data);
    return data;
}

// Traced: row -1 gives -1 at any level. At the root level row 0 (above the window's row) gives -2,
// and row 3 gives 2 because row 0 is not a child. Inside a card the row is already a child index.
qint64 SidebarDropIndex(bool rootLevel, qint64 row) {
    if (row < 0) return -1;
    if (!rootLevel) return row;
    return row == 0 ? -2 : row - 1;
}

bool CardListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) const {
    TCard* card = TCardWindowController::cardFromPasteboard(data);
    if (!card || !m_controller->canReceiveCard(card)) return false;
    TCard* target = parent.isValid() ? cardAt(parent) : nullptr;
    if (target == root()) return false; // into or onto the window's own row
    // Dropping a card onto itself or onto a card it contains would put it inside its own subtree.
    if (target && (target == card || card->ContainsCard(target))) return false;
    // Only the gap above the window's own row is refused here.
    return SidebarDropIndex(!parent.isValid(), row) != -2;
}

bool CardListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    // Computed as in canDropMimeData; any action other than a copy is passed on as a move.
    const qint64 index = SidebarDropIndex(!parent.isValid(), row);
    return m_controller->acceptSidebarDrop(data, parent.isValid() ? cardAt(parent) : nullptr, index,
                                           action == Qt::CopyAction);
}

void CardRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // initStyleOption fills text, font, colour and icon from data(), so the painting follows the
    // row controller's values.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The row controller's frames are relative to the row and are moved by its top-left corner.
    const QPoint origin = option.rect.topLeft();
    const int width = option.rect.width();
    painter->save();
    // The view draws the theme's selection behind the row.
    if (!item.icon.isNull())
        item.icon.paint(painter, TSidebarRowViewController::iconFrame().translated(origin));
    const QColor colour = item.palette.color(QPalette::Text);
    const QRect title = TSidebarRowViewController::titleFrame(width).translated(origin);
    painter->setFont(item.font);
    painter->setPen(colour);
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(item.font).elidedText(item.text, Qt::ElideRight, title.width()));
    // A hidden caption comes back as a null variant and an empty string, which skips the second
    // line.
    const QString caption = index.data(CardListModel::CaptionRole).toString();
    if (!caption.isEmpty()) {
        const QFont font = TSidebarRowViewController::captionFont(item.font);
        const QRect line = TSidebarRowViewController::captionFrame(width).translated(origin);
        painter->setFont(font);
        painter->setPen(TSidebarRowViewController::captionColor(colour));
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(caption, Qt::ElideRight, line.width()));
    }
    painter->restore();
}

void CardRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
    // The editor covers only the title's frame, so the icon and the caption stay in view.
    editor->setGeometry(
        TSidebarRowViewController::titleFrame(option.rect.width()).translated(option.rect.topLeft()));
}

namespace {

// Qt's view takes the action the platform proposes (a copy for Ctrl, else the source's default); the
// sidebar's own rule decides it, before Qt's handling looks at the event and after it answered.
template <class Event, class Handle> void withOwnDropAction(Event* event, Handle handle) {
    // The action is decided once from the event, before Qt's handler sees it.
    const Qt::DropAction action = NSDropActionOf(*event);
    event->setDropAction(action);
    handle();
    if (event->isAccepted()) event->setDropAction(action);
}

// Qt's view handles the event as if it happened at the point; its answer goes back to the event.
template <class Event, class Handle> void handledAt(Event* event, const QPoint& at, Handle handle) {
    // At the same point the event goes straight through, with no copy.
    if (at == event->position().toPoint()) return handle(event);
    // The copy differs only in position; its drop action and acceptance are written back so the
    // drag source sees the view's answer.
    Event moved(at, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
    moved.setDropAction(event->dropAction());
    handle(&moved);
    event->setDropAction(moved.dropAction());
    event->setAccepted(moved.isAccepted());
}

} // namespace

CardSidebarView::CardSidebarView(QWidget* parent) : NSKeyboardDeletableOutlineView(parent) {
    setHeaderHidden(true);
    setItemDelegate(new CardRowDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A row's drag proposes a move (the drop decides, Alt copies).
    setDefaultDropAction(Qt::MoveAction);
    // Double clicks are not a trigger here; mouseDoubleClickEvent opens the editor itself.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Cards"));
    // The viewport and the view are left transparent so the window's theme background shows
    // through.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Expansion is written back to the card so restoreExpandedState can apply it again after a
    // reload.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (auto* model = qobject_cast<CardListModel*>(this->model()))
            if (TCard* card = model->cardAt(index)) card->SetExpanded(true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (auto* model = qobject_cast<CardListModel*>(this->model()))
            if (TCard* card = model->cardAt(index)) card->SetExpanded(false);
    });
}

void CardSidebarView::setTheme(TCardTheme* theme) {
    // Both images are cleared first, so a theme without the property falls back to the style's
    // branches, since drawBranches checks the closed image.
    m_closedImage = m_openImage = QImage();
    const QString off = QStringLiteral("disclosureButtonImageOff");
    if (theme && theme->ContainsProperty(off)) {
        try {
            m_closedImage = theme->GetImage(off);
            m_openImage = theme->GetImage(QStringLiteral("disclosureButtonImageOn"));
        } catch (const CocoaUtilities::Exception& error) {
            Diagnostics::warning(QString::fromUtf8(error.what()));
            // On failure both images are cleared, so a half-loaded pair never mixes with the
            // style.
            m_closedImage = m_openImage = QImage();
        }
    }
    // The theme draws the selection: the style's highlight is left clear.
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, Qt::transparent);
        // Selected text keeps the normal text colour, since the highlight is transparent over the
        // theme's selection.
        colours.setColor(group, QPalette::HighlightedText, colours.color(group, QPalette::Text));
    }
    setPalette(colours);
    viewport()->update();
}

void CardSidebarView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The selection spans the whole viewport width from x 0, not just the indented row. It is
    // drawn before the base class paints the row's content over it.
    if (selectionModel() && selectionModel()->isSelected(index))
        TCardTheme::DrawSelection(*painter,
                                  QRectF(0, option.rect.y(), viewport()->width(), option.rect.height()),
                                  isActiveWindow(), 1);
    NSKeyboardDeletableOutlineView::drawRow(painter, option, index);
}

void CardSidebarView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    // Rows without children, or a theme without images, get the style's branch drawing.
    if (m_closedImage.isNull() || !model()->hasChildren(index))
        return NSKeyboardDeletableOutlineView::drawBranches(painter, rect, index);
    // The triangle stands in the last indentation step, before the row's own content.
    const QImage& image = isExpanded(index) ? m_openImage : m_closedImage;
    // The cell is the last indentation-wide column of rect: with rect.right() 59 and indentation
    // 20, it covers x 40 to 59.
    const QRect cell(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
    QSizeF size = image.deviceIndependentSize();
    // Only an image wider than the cell is scaled down, keeping its aspect ratio; it is then
    // centred in the cell.
    if (size.width() > cell.width()) size.scale(cell.size(), Qt::KeepAspectRatio);
    const QRectF target(cell.x() + (cell.width() - size.width()) / 2,
                        cell.y() + (cell.height() - size.height()) / 2, size.width(), size.height());
    painter->drawImage(target, image);
}

void CardSidebarView::startDrag(Qt::DropActions supportedActions) {
    // Held by QPointer because the drag loop blocks here, and the controller may be deleted before
    // it returns; the end is reported only if it still exists.
    QPointer<TCardWindowController> controller =
        dynamic_cast<TCardWindowController*>(TGenericCardWindowController::controllerOfWidget(this));
    if (controller) controller->sourceDragBegan();
    NSKeyboardDeletableOutlineView::startDrag(supportedActions);
    if (controller) controller->sourceDragEnded();
}

void CardSidebarView::dragEnterEvent(QDragEnterEvent* event) {
    withOwnDropAction(event, [&] { NSKeyboardDeletableOutlineView::dragEnterEvent(event); });
}

QPoint CardSidebarView::dropPoint(const QPoint& at) const {
    // Row 0's rectangle; without a model or a shown row 0 the point is used unchanged.
    const QRect own = model() ? visualRect(model()->index(0, 0)) : QRect();
    if (own.isEmpty() || at.y() > own.bottom()) return at;
    // If row 0 spans y 0 to 39 and the pointer is at y 12, the point moves to y 39. The drop then
    // falls between row 0 and row 1.
    return QPoint(at.x(), own.bottom()); // the row's lower edge: below it
}

void CardSidebarView::dragMoveEvent(QDragMoveEvent* event) {
    withOwnDropAction(event, [&] {
        handledAt(event, dropPoint(event->position().toPoint()),
                  [this](QDragMoveEvent* at) { NSKeyboardDeletableOutlineView::dragMoveEvent(at); });
    });
}

void CardSidebarView::dropEvent(QDropEvent* event) {
    withOwnDropAction(event, [&] {
        handledAt(event, dropPoint(event->position().toPoint()),
                  [this](QDropEvent* at) { NSKeyboardDeletableOutlineView::dropEvent(at); });
    });
}

void CardSidebarView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // On the row's own part (not its triangle); the field opens at once, with the keys.
    if (event->button() != Qt::LeftButton || !index.isValid() || !visualRect(index).contains(point) ||
        state() == EditingState)
        return NSKeyboardDeletableOutlineView::mouseDoubleClickEvent(event);
    // Made current first, so the editor opens on the clicked row.
    setCurrentIndex(index);
    // As a double click: ends the edit the first click's release may have put off (it is no trigger here).
    edit(index, DoubleClicked, event);
    // This overload opens the editor whatever the edit triggers are, so the field opens at once.
    edit(index);
}

void CardSidebarView::keyPressEvent(QKeyEvent* event) {
    auto* controller =
        dynamic_cast<TCardWindowController*>(TGenericCardWindowController::controllerOfWidget(this));
    // Only while no title is being edited. If the focus then moved to a widget outside the list,
    // the key is sent on there. Otherwise the list handles it as usual, for example arrows and
    // Delete.
    if (controller && state() != EditingState && TypedKeys::typesText(event)) {
        controller->makeSelectedCardFirstResponder();
        QWidget* target = window()->focusWidget();
        if (target && target != this && !isAncestorOf(target)) {
            TypedKeys::resend(event, target);
            return;
        }
    }
    NSKeyboardDeletableOutlineView::keyPressEvent(event);
}

void CardSidebarView::restoreExpandedState() {
    auto* list = qobject_cast<CardListModel*>(model());
    if (!list) return;
    // A breadth-first walk that queues children only under expanded cards, so collapsed subtrees
    // are never visited.
    QList<QModelIndex> pending;
    for (int row = 0; row < list->rowCount(); ++row) pending << list->index(row, 0);
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeFirst();
        TCard* card = list->cardAt(index);
        if (!card || !card->IsExpanded()) continue;
        // The card's flag is only read here; the expanded signal then writes the same true back.
        if (!isExpanded(index)) expand(index);
        for (int row = 0; row < list->rowCount(index); ++row) pending << list->index(row, 0, index);
    }
}

CardRowController::CardRowController(TCard* card, TCardWindowController* owner)
    : TSidebarRowViewController(card), m_ownerObject(owner), m_owner(owner) {}

TCardControllerProtocol* CardRowController::owner() const {
    // Null once the window controller is destroyed, so rows never reach a deleted owner.
    return m_ownerObject ? m_owner : nullptr;
}

void CardRowController::makeSelectedCardFirstResponder() {
    if (m_ownerObject) m_owner->makeSelectedCardFirstResponder();
}
