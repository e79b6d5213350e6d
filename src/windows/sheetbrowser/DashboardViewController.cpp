/*
 * Keeps the dashboard's tree of rows and shows it in a QTreeView through a hand-written item
 * model. TDashboardViewController owns a root TTreeNode whose children are group rows. reloadGroup
 * empties a group and refills it from the sheet manager or the sheet folder, and brackets the
 * change with the model's remove and insert notifications. Each model index carries a
 * TDashboardRowItem pointer, and each row item owns its cell controller. The outline view hosts
 * the controllers' views as index widgets and installs them again after inserts, moves and resets.
 * Drags move rows within one group, while changes to files, tasks and preferences queue reloads;
 * awakeFromNib registers the shared instance the cells look up.
 */
#include "DashboardViewController.h"

#include "DashboardCells.h"
#include "SheetFolderWatcher.h"
#include "SheetItemsFile.h"
#include "SheetTree.h"
#include "model/CardItems.h"
#include "model/ListCard.h"
#include "model/ModelContracts.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "utilities/FileObjectUtilities.h"
#include "utilities/PasteboardUtilities.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Set by awakeFromNib and cleared only by the same instance's destructor; it is null before the
// first awakeFromNib.
TDashboardViewController* gShared = nullptr;
} // namespace

// Rows.

TDashboardRowItem* TDashboardRowItem::Create(TDashboardCellViewController* controller) {
    // The controller is stored before Initialize so Initialize can point it back at this row.
    // Callers such as addRow Release the row after adding it to a parent.
    TDashboardRowItem* item = Allocate();
    item->m_viewRepresentation = controller;
    item->Initialize();
    return item;
}

void TDashboardRowItem::Initialize() {
    TTreeNode::Initialize();
    SetMaintainCocoaObject(true);
    // Gives the controller its row, which isExpanded then looks up in the outline view.
    if (m_viewRepresentation) m_viewRepresentation->setRowItem(this);
}

void TDashboardRowItem::Deallocate() {
    // The row owns its controller and deletes it with itself. Views and focus handlers that hold
    // the controller weakly see null after that.
    delete m_viewRepresentation;
    m_viewRepresentation = nullptr;
    TTreeNode::Deallocate();
}

// Walks upward from the parent to the nearest group row and returns its title. A row anywhere
// under the sheets group gets that group's title, whatever its depth. A group row itself gets an
// empty string, because its parent is the plain root.
QString TDashboardRowItem::GetMembership() const {
    for (const TTreeNode* node = GetParent(); node; node = node->GetParent())
        if (node->IsMember(TDashboardGroupRowItem::StaticClass()))
            return static_cast<const TDashboardGroupRowItem*>(node)->GetTitle();
    return {};
}

TDashboardGroupRowItem* TDashboardGroupRowItem::Create(const QString& title) {
    TDashboardGroupRowItem* item = Allocate();
    item->m_title = title;
    item->Initialize();
    return item;
}

void TDashboardGroupRowItem::Initialize() {
    // The controller is set before the base Initialize so the back link is made for groups too.
    SetViewRepresentation(new TDashboardGroupCellViewController(this));
    TDashboardRowItem::Initialize();
}

// The model.

TDashboardOutlineModel::TDashboardOutlineModel(TDashboardViewController* controller)
    : m_controller(controller) {}

TDashboardRowItem* TDashboardOutlineModel::itemForIndex(const QModelIndex& index) const {
    // An invalid index stands for the root and yields null; the root is not a TDashboardRowItem.
    return index.isValid() ? static_cast<TDashboardRowItem*>(index.internalPointer()) : nullptr;
}

QModelIndex TDashboardOutlineModel::indexForItem(const TTreeNode* item) const {
    // The root and detached nodes map to the invalid index. Any other node's row is its position
    // among its siblings.
    if (!item || item == m_controller->root() || !item->GetParent()) return {};
    return createIndex(int(item->GetIndex()), 0, const_cast<TTreeNode*>(item));
}

QModelIndex TDashboardOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists, and hasIndex bounds the row against rowCount, so GetChild is never
    // asked for a row out of range.
    if (column != 0 || !hasIndex(row, column, parent)) return {};
    TTreeNode* node = parent.isValid() ? itemForIndex(parent) : m_controller->root();
    return createIndex(row, 0, node->GetChild(row));
}

QModelIndex TDashboardOutlineModel::parent(const QModelIndex& child) const {
    TDashboardRowItem* item = itemForIndex(child);
    return item ? indexForItem(item->GetParent()) : QModelIndex();
}

int TDashboardOutlineModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children; a null node counts as empty.
    if (parent.column() > 0) return 0;
    const TTreeNode* node = parent.isValid() ? itemForIndex(parent) : m_controller->root();
    return node ? int(node->ChildCount()) : 0;
}

int TDashboardOutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TDashboardOutlineModel::data(const QModelIndex& index, int role) const {
    TDashboardRowItem* item = itemForIndex(index);
    if (!item) return {};
    // The height comes from the cell: 52 for a task row, 24 otherwise, and 24 when a row has no
    // controller.
    if (role == Qt::SizeHintRole) {
        TDashboardCellViewController* cell = item->GetViewRepresentation();
        return QSize(-1, cell ? cell->rowHeight() : TDashboardCellViewController::kRowHeight);
    }
    if (role == Qt::AccessibleTextRole && item->GetViewRepresentation())
        return item->GetViewRepresentation()->accessibleText();
    return {};
}

// The root accepts drops; rows are never selectable, matching the view's NoSelection mode.
Qt::ItemFlags TDashboardOutlineModel::flags(const QModelIndex& index) const {
    TDashboardRowItem* item = itemForIndex(index);
    if (!item) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (item->GetViewRepresentation() && item->GetViewRepresentation()->isDraggable())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList TDashboardOutlineModel::mimeTypes() const {
    return {PasteboardUtilities::mimeTypeForType(kDashboardItemType)};
}

QMimeData* TDashboardOutlineModel::mimeData(const QModelIndexList& indexes) const {
    // Only the last index is carried. The mime data holds the row's address, which draggedItem
    // reads back in the same process.
    TDashboardRowItem* last = indexes.isEmpty() ? nullptr : itemForIndex(indexes.last());
    if (!last || !last->GetViewRepresentation() || !last->GetViewRepresentation()->isDraggable())
        return nullptr;
    auto* data = new QMimeData;
    PasteboardCommonTypes::setPointerAddressType(*data, last, kDashboardItemType);
    return data;
}

TDashboardRowItem* TDashboardOutlineModel::draggedItem(const QMimeData* data) const {
    TObject* object = nullptr;
    if (!data || !PasteboardCommonTypes::getPointerForType(*data, &object, kDashboardItemType))
        return nullptr;
    // The object must be a dashboard row and belong to this dashboard's root; anything else is not
    // a drag of ours.
    if (!object || !object->IsMember(TDashboardRowItem::StaticClass())) return nullptr;
    auto* item = static_cast<TDashboardRowItem*>(object);
    // Only rows of this dashboard move.
    return m_controller->root() && item->GetRoot() == m_controller->root() ? item : nullptr;
}

bool TDashboardOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                             const QModelIndex& parent) const {
    TDashboardRowItem* target = itemForIndex(parent);
    TDashboardRowItem* item = draggedItem(data);
    // A drop on the empty area has no target row and is refused.
    if (!target || !item) return false;
    // Never into itself or a row below it.
    if (item == target || item->ContainsChild(target, true)) return false;
    // Source and target must have the same group above them. A drop directly into a group row is
    // refused, because its own membership is empty. Row 0 is refused, and so is Qt's -1 for a drop
    // onto a row rather than between rows.
    return item->GetMembership() == target->GetMembership() && row > 0;
}

bool TDashboardOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                          const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    TDashboardRowItem* target = itemForIndex(parent);
    TDashboardRowItem* item = draggedItem(data);
    TTreeNode* from = item->GetParent();
    const int fromRow = int(item->GetIndex());
    // A row past the end is clamped to the append position.
    const int toRow = std::min(row, int(target->ChildCount()));
    // The drop index counts the row itself while it is still in place.
    if (from == target && (toRow == fromRow || toRow == fromRow + 1)) return true;
    if (!beginMoveRows(indexForItem(from), fromRow, fromRow, parent, toRow)) return false;
    // The retained reference keeps the row alive while it belongs to no parent.
    Ref<TDashboardRowItem> keep = Ref<TDashboardRowItem>::retain(item);
    item->RemoveFromParent();
    // After the removal, later siblings shift up by one. Moving row 2 to drop index 5 in the same
    // parent therefore inserts it at 4, while the model is told 5, as beginMoveRows expects.
    target->InsertChild(item, from == target && fromRow < toRow ? toRow - 1 : toRow, true);
    endMoveRows();
    return true;
}

// Removes every child inside one remove notification; an empty group sends nothing. Rows added
// after this, before endReplaceChildren, are appended without notice.
void TDashboardOutlineModel::beginReplaceChildren(TTreeNode* parent) {
    if (parent->ChildCount() > 0) {
        beginRemoveRows(indexForItem(parent), 0, int(parent->ChildCount()) - 1);
        parent->RemoveAllChildren();
        endRemoveRows();
    }
}

// The last `added` children were appended silently. They are detached, then added again inside one
// insert notification so attached views learn of them. With 0 rows left and 3 filled, rows 0 to 2
// are announced.
void TDashboardOutlineModel::endReplaceChildren(TTreeNode* parent, qint64 added) {
    if (added <= 0) return;
    // The rows were added out of sight; announce them now.
    const qint64 total = parent->ChildCount();
    // Retained first, so detaching them does not free them before they are added again.
    QList<Ref<TTreeNode>> rows;
    for (qint64 i = total - added; i < total; ++i) rows.append(Ref<TTreeNode>::retain(parent->GetChild(i)));
    for (const Ref<TTreeNode>& row : rows) row->RemoveFromParent();
    beginInsertRows(indexForItem(parent), int(total - added), int(total - 1));
    for (const Ref<TTreeNode>& row : rows) parent->AddChild(row.get());
    endInsertRows();
}

// The outline view.

TDashboardOutlineView::TDashboardOutlineView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Drags move rows within this view; dropMimeData does the move itself.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Dashboard"));
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // The browser's window may be see-through: the rows lie on the palette's window colour, the
    // one their text is drawn for.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

TDashboardOutlineModel* TDashboardOutlineView::dashboardModel() const {
    return qobject_cast<TDashboardOutlineModel*>(model());
}

bool TDashboardOutlineView::isItemExpanded(const TTreeNode* item) const {
    // Without the dashboard model the view reports every item as collapsed, and expandItem and
    // collapseItem do nothing.
    return dashboardModel() && isExpanded(dashboardModel()->indexForItem(item));
}

void TDashboardOutlineView::expandItem(const TTreeNode* item) {
    if (dashboardModel()) expand(dashboardModel()->indexForItem(item));
}

void TDashboardOutlineView::collapseItem(const TTreeNode* item) {
    if (dashboardModel()) collapse(dashboardModel()->indexForItem(item));
}

// Walks every row below parent, collapsed ones included, and gives each cell its outline view.
// Calling view() builds a cell's view the first time. A cell is re-hosted only when its index has
// no widget or its view lies outside that widget, so repeated calls after moves and resets leave
// placed cells alone.
void TDashboardOutlineView::installCells(const QModelIndex& parent) {
    TDashboardOutlineModel* model = dashboardModel();
    if (!model) return;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        TDashboardRowItem* item = model->itemForIndex(index);
        if (TDashboardCellViewController* cell = item ? item->GetViewRepresentation() : nullptr) {
            cell->setOutlineView(this);
            QWidget* cellView = cell->view();
            if (!indexWidget(index) || cellView->parentWidget() != indexWidget(index)) hostCell(index, cell);
        }
        installCells(index);
    }
}

void TDashboardOutlineView::hostCell(const QModelIndex& index, TDashboardCellViewController* cell) {
    QWidget* cellView = cell->view();
    // The view deletes the widgets it was given (later, when rows go or the model resets), so it
    // gets a host of its own and the cell, which belongs to its row, only lies in it.
    if (QWidget* old = indexWidget(index))
        for (QWidget* other : old->findChildren<TDashboardCellView*>(Qt::FindDirectChildrenOnly))
            other->setParent(nullptr);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("DashboardCellHost"));
    // The row is as high as its cell.
    host->setFixedHeight(cell->rowHeight());
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cellView);
    cellView->show();
    // The view now owns the host; the cell view belongs to its controller and only lies in the
    // host.
    setIndexWidget(index, host);
}

void TDashboardOutlineView::dropEvent(QDropEvent* event) {
    QTreeView::dropEvent(event);
    // The model moved the row itself: the drag source must not remove it again.
    if (event->isAccepted()) event->setDropAction(Qt::CopyAction);
}

// Moving the current row by keyboard, while the view has focus, shows that row's hover bar as if
// the pointer were on it.
void TDashboardOutlineView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    TDashboardRowItem* item = dashboardModel() ? dashboardModel()->itemForIndex(current) : nullptr;
    if (TDashboardCellViewController* cell = item ? item->GetViewRepresentation() : nullptr;
        cell && hasFocus())
        cell->mouseEntered();
}

void TDashboardOutlineView::wheelEvent(QWheelEvent* event) {
    // Scrolling only scrolls: no cell takes the focus.
    verticalScrollBar()->event(event);
}

// The controller.

TDashboardViewController::TDashboardViewController(QObject* parent)
    : QObject(parent), m_model(std::make_unique<TDashboardOutlineModel>(this)) {}

TDashboardViewController::~TDashboardViewController() {
    // Observers and queued calls go first so that none runs on a half-destroyed controller. The
    // model is taken from the browser before the model, a member, is destroyed after this body.
    NotificationCenter::defaultCenter().removeObserver(this);
    Scheduler::shared().cancelAll(this);
    if (gShared == this) gShared = nullptr;
    if (m_browser) m_browser->setModel(nullptr);
    m_watcher.reset();
    // Dropping the root releases the groups, their rows and, through the rows, their cell
    // controllers.
    m_root = Ref<TTreeNode>();
}

TDashboardViewController* TDashboardViewController::sharedController() {
    return gShared;
}

// Built once, on first use. The connections re-host cells after inserts, moves and resets, and
// pass expand and collapse on to the cells.
TDashboardOutlineView* TDashboardViewController::browser() {
    if (!m_browser) {
        m_browser = new TDashboardOutlineView;
        m_browser->setModel(m_model.get());
        connect(m_browser, &QTreeView::expanded, this,
                [this](const QModelIndex& index) { itemDidExpand(m_model->itemForIndex(index)); });
        connect(m_browser, &QTreeView::collapsed, this,
                [this](const QModelIndex& index) { itemDidCollapse(m_model->itemForIndex(index)); });
        connect(m_model.get(), &QAbstractItemModel::rowsInserted, m_browser,
                [this](const QModelIndex& parent) { m_browser->installCells(parent); });
        connect(m_model.get(), &QAbstractItemModel::rowsMoved, m_browser,
                [this] { m_browser->installCells({}); });
        connect(m_model.get(), &QAbstractItemModel::modelReset, m_browser,
                [this] { m_browser->installCells({}); });
        m_browser->installCells({});
    }
    return m_browser;
}

TSheetBrowserWindowController* TDashboardViewController::sheetBrowser() const {
    // A sheet browser set on this controller comes first; otherwise the one given by
    // ModelContracts, which may be null.
    return m_sheetBrowser ? m_sheetBrowser : ModelContracts::sheetBrowser();
}

QString TDashboardViewController::sheetFolderPath() const {
    return UserDefaults::standardUserDefaults().stringForKey(kPreferenceKeySheetFolder);
}

// Registers the shared instance first, because the cells built by reload look it up. With
// FirstRows::Now the rows are built here. Otherwise the first reloadGroup builds them all.
void TDashboardViewController::awakeFromNib(FirstRows when) {
    gShared = this;
    NotificationCenter::defaultCenter().addObserver(this, kTaskChangedNotification, nullptr,
                                                    [this](const Notification&) { taskChanged(); });
    connect(&UserDefaults::standardUserDefaults(), &UserDefaults::changed, this,
            &TDashboardViewController::defaultsChanged);
    reloadDirectoryMonitor();
    if (when == FirstRows::Now) reload();
    reloadBrowser();
}

void TDashboardViewController::defaultsChanged(const QString& key) {
    // Only a change of the sheet folder setting matters: the watcher moves to the new folder and
    // the whole dashboard reloads later.
    if (key != kPreferenceKeySheetFolder) return;
    reloadDirectoryMonitor();
    reloadLater();
}

void TDashboardViewController::reload() {
    Diagnostics::line(QStringLiteral("reload dashboard"));
    // The root is made once and kept; later reloads replace the groups' children, not the groups.
    if (!m_root) {
        m_root = Ref<TTreeNode>::adopt(TTreeNode::Create());
    }
    // On the first reload the groups are made in this order, which is the order they are shown.
    // Later reloads find the existing groups and keep their places.
    for (const QString& name : {kFavorites, kSheets, kArchive, kOverview, kAttachments, kImportant})
        reloadGroup(name);
    // The rows of the groups were made afresh; the former ones, and any sheet read, are done with.
    ProcessMemory::releaseFreedWhenIdle();
}

void TDashboardViewController::reloadLater() {
    // Queued under one key, so several requests before it runs become one reload.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("reload"), 0, [this] { reload(); });
}

void TDashboardViewController::reloadGroupLater(const QString& name) {
    // Each group has its own key, so requests for different groups do not merge, and repeated
    // requests for one group do.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("reloadGroup:") + name, 0,
                                          [this, name] { reloadGroup(name); });
}

void TDashboardViewController::sheetsAdded() {
    // Does nothing before the first rows exist; reloadGroup would otherwise build every group.
    if (m_root) reloadGroup(kSheets);
}

// Matches by title; every child of the root is taken to be a group row. Returns null before the
// first reload.
TDashboardGroupRowItem* TDashboardViewController::findGroup(const QString& name) const {
    if (!m_root) return nullptr;
    for (qint64 i = 0; i < m_root->ChildCount(); ++i) {
        auto* group = static_cast<TDashboardGroupRowItem*>(m_root->GetChild(i));
        if (group->GetTitle() == name) return group;
    }
    return nullptr;
}

void TDashboardViewController::reloadGroup(const QString& name) {
    // Before the first rows (a launch that builds them later), every group comes, in its order.
    if (!m_root) return reload();
    TDashboardGroupRowItem* group = findGroup(name);
    if (!group) {
        // A missing group is appended as the last row, inside its own insert notification.
        const int row = int(m_root->ChildCount());
        m_model->beginInsertRows({}, row, row);
        group = TDashboardGroupRowItem::Create(name);
        m_root->AddChild(group);
        group->Release();
        m_model->endInsertRows();
    }
    m_model->beginReplaceChildren(group);
    // Counted after the old rows are cleared, so the difference is the number of rows fillGroup
    // added.
    const qint64 before = group->ChildCount();
    fillGroup(group, name);
    m_model->endReplaceChildren(group, group->ChildCount() - before);
}

void TDashboardViewController::addRow(TTreeNode* parent, TDashboardCellViewController* controller) {
    TDashboardRowItem* row = TDashboardRowItem::Create(controller);
    // After Release the row is kept alive by its parent.
    parent->AddChild(row);
    row->Release();
}

void TDashboardViewController::fillGroup(TDashboardGroupRowItem* group, const QString& name) {
    // Only the favourites, sheets, overview and attachments names add rows; any other group stays
    // empty after a reload.
    TObjectArray* sheets = TSheetManager::SharedManager()->GetSheets();
    if (name == kFavorites) {
        for (TObject* object : *sheets) {
            auto* sheet = static_cast<TSheet*>(object);
            if (sheet->IsFavorite()) addRow(group, new TDashboardSheetCellViewController(sheet));
        }
    } else if (name == kSheets) {
        syncSheetsFromFolder(sheetFolderPath(), group);
    } else if (name == kOverview) {
        for (TObject* object : *sheets) {
            auto* sheet = static_cast<TSheet*>(object);
            // Sheets whose cards are not loaded are loaded here, because their tasks and
            // attachments come from those cards.
            if (!sheet->IsLoaded()) sheet->LoadCards();
            for (TObject* card : *sheet->GetAllCards()) {
                if (!card->IsMember(TJobslate::StaticClass())) continue;
                auto* jobslate = static_cast<TJobslate*>(card);
                for (TTask* task : jobslate->GetEvents())
                    addRow(group, new TDashboardTaskCellViewController(task, jobslate));
            }
        }
    } else if (name == kAttachments) {
        // The search row is always the first child of the attachments group.
        addRow(group, new TDashboardFilterCellViewController);
        for (TObject* object : *sheets) {
            auto* sheet = static_cast<TSheet*>(object);
            if (!sheet->IsLoaded()) sheet->LoadCards();
            for (TObject* card : *sheet->GetAllCards()) {
                if (!card->IsMember(TListCard::StaticClass())) continue;
                for (TObject* row : *static_cast<TListCard*>(card)->GetAllItems())
                    if (row->IsMember(TAttachment::StaticClass()))
                        addRow(group,
                               new TDashboardAttachmentCellViewController(static_cast<TAttachment*>(row)));
            }
        }
    }
}

void TDashboardViewController::syncSheetsFromFolder(const QString& folder, TTreeNode* parent) {
    // Starts the descent with an empty list of the folders being visited.
    QStringList visiting;
    syncSheetsFromFolder(folder, parent, visiting);
}

void TDashboardViewController::syncSheetsFromFolder(const QString& folder, TTreeNode* parent,
                                                    QStringList& visiting) {
    // An unset folder gives no rows. A folder that cannot be resolved, or one already on the path
    // down, is skipped.
    if (folder.isEmpty()) return;
    // A link back to a folder on the way down would be read without end.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visiting.contains(canonical)) return;
    visiting.append(canonical);
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries) {
        const QString path = QDir(folder).filePath(entry);
        // Hidden entries are skipped even though the listing includes them.
        if (StringFileObjectUtilities::isHidden(path)) continue;
        // A sheet bundle becomes a sheet row and is not descended into. When the manager cannot
        // register it, the bundle gets no row.
        if (SheetTree::isSheetBundle(path)) {
            if (TSheet* sheet = TSheetManager::SharedManager()->RegisterSheet(path))
                addRow(parent, new TDashboardSheetCellViewController(sheet));
        } else if (QFileInfo(path).isDir()) {
            // A folder whose canonical path is already being visited is skipped. For example,
            // /S/A/link pointing back to /S/A gets no row.
            if (visiting.contains(QFileInfo(path).canonicalFilePath())) continue;
            // The folder row is added before its contents are read, so its subtree fills in
            // beneath it.
            TDashboardRowItem* row = TDashboardRowItem::Create(new TDashboardFolderCellViewController(path));
            parent->AddChild(row);
            row->Release();
            syncSheetsFromFolder(path, row, visiting);
        }
    }
    // The folder leaves the list after its contents are done, so a folder reached by two separate
    // paths is still read both times.
    visiting.removeLast();
}

void TDashboardViewController::taskChanged() {
    // A burst of task changes rebuilds the overview once.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("taskChanged"), 0, [this] {
        Diagnostics::line(QStringLiteral("reload dashboard overview"));
        reloadGroup(kOverview);
    });
}

// Records the root's expanded rows, resets the model, and expands them again; the rows themselves
// are not rebuilt. The reset triggers installCells.
void TDashboardViewController::reloadBrowser() {
    // A reset forgets which rows were open; the rows themselves stay.
    QList<TTreeNode*> expanded;
    if (m_browser && m_root)
        for (TObject* node : *m_root->GetAllChildren())
            if (m_browser->isItemExpanded(static_cast<TTreeNode*>(node)))
                expanded.append(static_cast<TTreeNode*>(node));
    m_model->beginResetModel();
    m_model->endResetModel();
    if (!m_browser) return;
    for (TTreeNode* node : expanded) m_browser->expandItem(node);
}

void TDashboardViewController::reloadDataIfNeeded() {
    // The flag is cleared only after the reload.
    if (!m_needsReloadData) return;
    reloadBrowser();
    m_needsReloadData = false;
}

void TDashboardViewController::reloadDirectoryMonitor() {
    // An unset or missing folder is only logged; an existing watcher stays on its former folder.
    const QString folder = sheetFolderPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Diagnostics::line(QStringLiteral("sheet folder path is invalid."));
        return;
    }
    if (!m_watcher) {
        // Made once and then pointed at each new folder. Any change it reports rebuilds the whole
        // dashboard.
        m_watcher = std::make_unique<SheetFolderWatcher>([this] { reload(); });
        // Our own saves change nothing shown here; the sheet list is the browser's, not shown here.
        m_watcher->setOwnChangeTest([this](const QString& path) {
            // The folder is read when the test runs, so the test follows later setFolder calls.
            const QString watched = m_watcher->folder();
            return path == SheetItemsFile::path(watched) || SheetTree::isOwnSheetChange(watched, path);
        });
    }
    m_watcher->setFolder(folder);
}

// Passes expand and collapse on to the row's cell; a group cell rebuilds its bar so the toggle's
// label matches.
void TDashboardViewController::itemDidExpand(TTreeNode* item) {
    auto* row = static_cast<TDashboardRowItem*>(item);
    if (row && row->GetViewRepresentation()) row->GetViewRepresentation()->itemDidExpand();
}

void TDashboardViewController::itemDidCollapse(TTreeNode* item) {
    auto* row = static_cast<TDashboardRowItem*>(item);
    if (row && row->GetViewRepresentation()) row->GetViewRepresentation()->itemDidCollapse();
}
