/*
 * Implements the sheet browser's shared controller. It builds a sliding background window holding
 * a content view, a shadow view and an outline, and places them on the left or right edge from the
 * preferences. It sizes the list so a dashboard can sit below it and answers the outline's
 * data-source and delegate calls from the SheetTree. It keeps one row controller per item in
 * m_rows, pruning them on each full reload. The m_reloadingBrowser flag stops reloads from opening
 * sheets through the selection handler. m_needsReloadData holds background folder reloads back
 * until the program is active.
 */
#include "SheetBrowserWindowController.h"

#include "DashboardViewController.h"
#include "SheetBrowserRows.h"
#include "SheetBrowserViews.h"
#include "SheetOutlineView.h"
#include "SheetTree.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/Diagnostics.h"
#include "platform/DisplaySession.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/DesktopNotifier.h"
#include "toolkit/NSManagedWindowController.h"
#include "toolkit/ScreenProvider.h"
#include "windows/WindowLevel.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSet>

namespace {

// The one shared instance: set only by sharedController, and cleared by the destructor only when
// it is that instance, so separately made controllers leave it alone.
SheetBrowserWindowController* g_shared = nullptr;
// Keys of the delayed calls below; the destructor's cancelAll(this) drops any still pending.
const QString kAdjustHeightKey = QStringLiteral("adjustBrowserHeight");
const QString kSlideBackKey = QStringLiteral("slideBack");

// Short forwarders to the shared manager, the standard defaults and SheetTree's static item
// queries.
TSheetManager* manager() {
    return TSheetManager::SharedManager();
}

UserDefaults& defaults() {
    return UserDefaults::standardUserDefaults();
}

bool isGroup(const TSheetManagerItem* item) {
    return SheetTree::isGroupItem(item);
}

bool isSeparator(const TSheetManagerItem* item) {
    return SheetTree::isSeparatorItem(item);
}

QList<TSheetManagerItem*> descendants(const TSheetManagerItem* root) {
    return SheetTree::descendants(root);
}

} // namespace

// Returns null in the mini edition before anything is made. The first call creates and registers
// the controller; later calls can only raise heldBack, never clear it, since letting go is
// setHeldBack(false).
SheetBrowserWindowController* SheetBrowserWindowController::sharedController(bool heldBack) {
    if (isMini()) return nullptr;
    if (!g_shared) {
        g_shared = new SheetBrowserWindowController(heldBack);
        ModelContracts::setSheetBrowser(g_shared);
    } else if (heldBack) {
        g_shared->setHeldBack(true);
    }
    return g_shared;
}

// Until m_browser is set, reposition only runs the slide controller's own placement, so the views
// are made before setDrawerMode and update, which reload and place them.
SheetBrowserWindowController::SheetBrowserWindowController(bool heldBack)
    : NSSlideWindowController(new TSheetBrowserWindow), m_tree(std::make_unique<SheetTree>(this)),
      m_heldBack(heldBack) {
    m_window = static_cast<TSheetBrowserWindow*>(window());
    m_window->setController(this);
    m_window->setWindowTitle(QStringLiteral("Sheets"));
    WindowLevel::showOnAllDesktops(m_window);
    // The views lie on a background that slides with the window and brings it out of the edge.
    auto* background = new NSSlideWindowBackgroundView;
    setContentView(background);
    m_contentView = new TSheetBrowserContentView(this, background);
    m_shadowView = new TSheetBrowserShadowView(this, background);
    m_browser = new TSheetOutlineView(this, m_contentView);
    // Provisional sizes, content 208 wide (228 - 20) and shadow 20; reposition sets the final
    // geometry.
    m_contentView->resize(int(kWidth - kShadowWidth), m_window->height());
    m_shadowView->resize(int(kShadowWidth), m_window->height());

    setExposedEdge(kShadowWidth);
    setSlidingEnabled(defaults().boolForKey(kPreferenceKeyAutoHideSheetBrowser), false, false);
    setAnimationDuration(0.2);
    buildContextMenu();
    // Calls reloadBrowser and reposition, so it needs the views, outline and menu made above.
    setDrawerMode(defaults().boolForKey(kPreferenceKeyShowSheetsAsDrawer));

    connect(&ScreenProvider::shared(), &ScreenProvider::screensChanged, this,
            &SheetBrowserWindowController::screenParametersChanged);
    connect(&defaults(), &UserDefaults::changed, this, &SheetBrowserWindowController::preferenceChanged);
    // The tree must know the folder before update re-reads it and reloads the outline.
    m_tree->setSheetFolderPath(sheetFolderPath());
    update();
}

SheetBrowserWindowController::~SheetBrowserWindowController() {
    Diagnostics::line(QStringLiteral("TSheetBrowserWindowController.dealloc"));
    // Pending delayed calls capture this and must not run after it is gone.
    Scheduler::shared().cancelAll(this);
    if (g_shared == this) g_shared = nullptr;
    if (ModelContracts::sheetBrowser() == this) ModelContracts::setSheetBrowser(nullptr);
    // The rows' views go with the window; the controllers and the items' links go here.
    delete m_browser;
    m_browser = nullptr;
    for (Row& row : m_rows) {
        // Items can outlive this controller, so their link to the row controller is cleared before
        // it is deleted.
        row.item->SetViewRepresentation(nullptr);
        delete row.controller;
    }
    m_rows.clear();
}

void SheetBrowserWindowController::setDashboard(QWidget* view) {
    // Reparented into the content view; reposition then lays it out below the list through
    // adjustBrowserHeight. A null view only re-lays out, and the QPointer turns null if the view
    // is destroyed.
    m_dashboard = view;
    if (view) {
        view->setParent(m_contentView);
        view->show();
    }
    reposition();
}

void SheetBrowserWindowController::buildContextMenu() {
    m_menu = new QMenu(m_window);
    // Binds each action to a member; aboutToShow enables each by passing its text to
    // validateMenuItem, so the titles here are what that check receives.
    const auto add = [this](const QString& title, void (SheetBrowserWindowController::*action)()) {
        QAction* item = m_menu->addAction(title);
        connect(item, &QAction::triggered, this, action);
    };
    add(QStringLiteral("Edit Title"), &SheetBrowserWindowController::editTitle);
    add(QStringLiteral("Show in File Manager"), &SheetBrowserWindowController::revealSheetInFinder);
    m_menu->addSeparator();
    add(QStringLiteral("Delete"), &SheetBrowserWindowController::deleteSheet);
    m_menu->addSeparator();
    add(QStringLiteral("Add Sheet"), &SheetBrowserWindowController::addSheet);
    add(QStringLiteral("Add Group"), &SheetBrowserWindowController::addGroup);
    // The pointer may have left the window while the menu held it out.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // A zero delay lets the menu finish hiding before the pointer position is checked.
        Scheduler::shared().performAfterDelay(this, kSlideBackKey, 0.0, [this] { slideBackWhenLeft(); });
    });
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : m_menu->actions())
            if (!action->isSeparator()) action->setEnabled(validateMenuItem(action->text()));
    });
}

// Window

void SheetBrowserWindowController::showWindow() {
    // Held back, the window stays hidden but is still placed.
    if (m_window && !m_heldBack) m_window->show();
    reposition();
}

void SheetBrowserWindowController::setHeldBack(bool held) {
    // std::exchange returns the old value, so an unchanged state or a missing window is a no-op.
    if (std::exchange(m_heldBack, held) == held || !m_window) return;
    if (held) {
        m_window->hide();
        return;
    }
    // Letting go shows the window only if the show preference is on; with another window active it
    // shows without taking the focus.
    if (defaults().boolForKey(kPreferenceKeyShowSheetBrowser)) {
        if (QApplication::activeWindow())
            NSManagedWindowController::showWithoutFocus(m_window);
        else
            m_window->show();
    }
    reposition();
}

void SheetBrowserWindowController::reposition() {
    // The slide controller places the window before this controller has made its views.
    if (!m_browser) return NSSlideWindowController::reposition();
    // Any stored side other than Right gives Left.
    setSlideEdge(qint32(defaults().integerForKey(kPreferenceKeySheetBrowserSide)) == SlideGeometry::Right
                     ? SlideGeometry::Right
                     : SlideGeometry::Left);
    const QRect screen =
        DisplaySession::roomForContents(ScreenProvider::shared().availableGeometry(m_window));
    const double height = screen.height() - kMenuBarHeight;
    const int contentWidth = int(kWidth - kShadowWidth);
    // The shadow lies on the edge facing the screen: on the left it spans x 208 to 228 and the
    // content spans 0 to 208; on the right the shadow spans 0 to 20 and the content 20 to 228.
    // With a 900 high screen area, height is 878.
    if (slideEdge() == SlideGeometry::Left) {
        m_shadowView->setGeometry(contentWidth, 0, int(kShadowWidth), int(height));
        m_contentView->setGeometry(0, 0, contentWidth, int(height));
    } else {
        m_shadowView->setGeometry(0, 0, int(kShadowWidth), int(height));
        m_contentView->setGeometry(int(kShadowWidth), 0, contentWidth, int(height));
    }
    // Keeps the list's current height when positive; adjustBrowserHeight sets the real one right
    // after.
    m_browser->setGeometry(0, 0, contentWidth, m_browser->height() > 0 ? m_browser->height() : int(height));
    adjustBrowserHeight();
    // The show/hide and base placement below run only when the size already matches.
    if (windowSize() != QSizeF(kWidth, height)) {
        setWindowSize(QSizeF(kWidth, height)); // places the window again
        return;
    }
    if (!defaults().boolForKey(kPreferenceKeyShowSheetBrowser))
        m_window->hide();
    else if (!m_heldBack)
        m_window->show();
    NSSlideWindowController::reposition();
}

// The program never closes the browser (it ends without closing windows): a close comes from its title bar
// or the desktop, where it is an ordinary window, and hides it as the menu's command does.
void SheetBrowserWindowController::windowWillClose() {
    // Stored false, later repositions hide the window and setHeldBack(false) keeps it hidden.
    defaults().setBoolForKey(false, kPreferenceKeyShowSheetBrowser);
    NSSlideWindowController::windowWillClose();
}

bool SheetBrowserWindowController::shouldClose() {
    // The window accepts the keyboard only while a title is edited, so an open popup or an edit
    // keeps it out.
    if (QApplication::activePopupWidget() || m_window->canBecomeKeyWindow()) return false;
    return NSSlideWindowController::shouldClose();
}

void SheetBrowserWindowController::slideBackWhenLeft() {
    auto* background = qobject_cast<NSSlideWindowBackgroundView*>(NSSlideWindowController::contentView());
    // Only when expanded and the pointer is outside the frame; the background's mouseExited starts
    // the slide back as if the pointer had just left.
    if (background && isExpanded() && !m_window->frameGeometry().contains(QCursor::pos()))
        background->mouseExited();
}

bool SheetBrowserWindowController::hidesWhileInactive() const {
    // Hides while inactive only while the manager has at least one card controller.
    return !manager()->GetControllers().isEmpty();
}

// Sums every shown row's height, which also makes missing row controllers. The sum is capped at
// the visible screen height and then at the room. Example: 10 rows of 40 give 400 + 4 = 404; with
// a dashboard in an 878 high parent the room is 439, so the list is 404 high and the dashboard
// sits at y 404, 208 wide and 474 high. Rows totalling 600 would be cut to 439.
void SheetBrowserWindowController::adjustBrowserHeight() {
    if (!m_browser) return;
    double total = 0;
    for (qint64 row = 0; row < m_browser->numberOfRows(); ++row)
        total += heightOfRowByItem(m_browser->itemAtRow(row));
    const double visible =
        DisplaySession::roomForContents(ScreenProvider::shared().availableGeometry(m_window)).height();
    total = std::min(total, visible);
    const double h = total + 4;
    QWidget* superview = m_browser->parentWidget();
    // The list hangs from the top; with the dashboard below it, it takes at most half the height.
    const double room = m_dashboard ? superview->height() / 2.0 : superview->height();
    m_browser->setGeometry(m_browser->x(), 0, m_browser->width(), int(std::min(h, room)));
    if (m_dashboard)
        m_dashboard->setGeometry(0, m_browser->height(), int(kDashboardWidth),
                                 std::max(0, superview->height() - m_browser->height()));
}

// Keys not listed here are ignored.
void SheetBrowserWindowController::preferenceChanged(const QString& key) {
    if (key == kPreferenceKeySheetFolder) {
        m_tree->setSheetFolderPath(sheetFolderPath());
        update();
    } else if (key == kPreferenceKeyDrawerBackgroundColor) {
        m_contentView->QWidget::update();
    } else if (key == kPreferenceKeySheetBrowserSide) {
        reposition();
    } else if (key == kPreferenceKeyAutoHideSheetBrowser) {
        const bool value = defaults().boolForKey(key);
        // Switches sliding only on a real change; otherwise a plain refresh.
        if (isSlidingEnabled() != value)
            setSlidingEnabled(value, true, false);
        else
            update();
    } else if (key == kPreferenceKeyShowSheetsAsDrawer) {
        const bool value = defaults().boolForKey(key);
        if (isDrawer() != value)
            setDrawerMode(value);
        else
            update();
    } else if (key == kPreferenceKeyShowSheetsAsList || key == kPreferenceKeyShowGroupRowsInBrowser ||
               key == kPreferenceKeySheetBrowserWidth) {
        update();
    }
}

// State

bool SheetBrowserWindowController::isAvailable() const {
    // False for an unset folder and for a folder that no longer exists.
    const QString folder = sheetFolderPath();
    return !folder.isEmpty() && QFileInfo::exists(folder);
}

void SheetBrowserWindowController::setDrawerMode(bool drawer) {
    // The flag is set first so the reload and the repaints below see the new mode.
    m_drawerMode = drawer;
    reloadBrowser();
    m_contentView->QWidget::update();
    m_shadowView->QWidget::update();
    reposition();
}

bool SheetBrowserWindowController::isList() const {
    return defaults().boolForKey(kPreferenceKeyShowSheetsAsList);
}

QString SheetBrowserWindowController::sheetFolderPath() const {
    return defaults().stringForKey(kPreferenceKeySheetFolder);
}

QString SheetBrowserWindowController::sheetItemsPath() const {
    // For a folder /x/Sheets this gives /x/Sheets/SheetItems.plist.
    return sheetFolderPath() + QStringLiteral("/SheetItems.plist");
}

TSheetManagerItem* SheetBrowserWindowController::selectedItem() const {
    return m_browser ? m_browser->itemAtRow(m_browser->selectedRow()) : nullptr;
}

TSheetManagerItem* SheetBrowserWindowController::clickedItem() const {
    return m_browser ? m_browser->itemAtRow(m_browser->clickedRow()) : nullptr;
}

TSheetTableRowView* SheetBrowserWindowController::selectedRowView() const {
    return m_browser ? m_browser->rowViewAtRow(m_browser->selectedRow()) : nullptr;
}

// Selection

void SheetBrowserWindowController::selectRowForSheet(TSheet* sheet) {
    if (!root()) return;
    TSheetManagerItem* found = nullptr;
    // Linear search over the whole tree; a null sheet or one not in the tree deselects everything.
    if (sheet)
        for (TSheetManagerItem* item : descendants(root()))
            if (item->GetSheet() == sheet) {
                found = item;
                break;
            }
    if (!found) {
        Diagnostics::line(QStringLiteral("no item found for selection, deselect all"));
        m_browser->deselectAll();
        return;
    }
    // Every group above the row opens, so the row is shown.
    QList<TSheetManagerItem*> above;
    // Ancestors are collected top-down by prepending, because an inner group has a row only once
    // its parent is expanded; the row number is read after all are open.
    for (TTreeNode* node = found->GetParent(); node && node != root(); node = node->GetParent())
        above.prepend(static_cast<TSheetManagerItem*>(node));
    for (TSheetManagerItem* group : above) m_browser->expandItem(group);
    const qint64 row = m_browser->rowForItem(found);
    m_browser->selectRow(row);
    m_browser->scrollRowToVisible(row);
}

void SheetBrowserWindowController::restoreSelection() {
    if (TSheet* active = manager()->GetActiveSheet()) selectRowForSheet(active);
}

// Both walks stop once they come back to a row they already passed over: a tree without sheets
// has nothing to select.
void SheetBrowserWindowController::nextSheet() {
    // Starts after the selection and wraps to row 0. Example: rows Group, Sheet A, Separator,
    // Sheet B with row 3 selected: row 4 wraps to 0, Group is passed, Sheet A at row 1 is
    // selected.
    if (!m_browser) return;
    qint64 row = m_browser->selectedRow() + 1;
    QSet<TSheetManagerItem*> passed;
    for (;;) {
        if (row >= m_browser->numberOfRows()) row = 0;
        TSheetManagerItem* item = m_browser->itemAtRow(row);
        if (!item) return;
        // A collapsed parent is expanded and the same row is examined again; if it would not open,
        // the walk stops.
        if (!item->IsExpanded() && item->HasChildren()) {
            m_browser->expandItem(item);
            if (!item->IsExpanded()) return;
            continue;
        }
        if (isGroup(item) || isSeparator(item) || !item->GetSheet()) {
            // Seeing a skipped row a second time means a full lap without a sheet.
            if (passed.contains(item)) return;
            passed.insert(item);
            ++row;
            continue;
        }
        m_browser->selectRow(row);
        return;
    }
}

void SheetBrowserWindowController::previousSheet() {
    if (!m_browser) return;
    qint64 row = m_browser->selectedRow() - 1;
    QSet<TSheetManagerItem*> passed;
    // Row -1 wraps to the last row.
    const auto wrap = [this](qint64 r) { return r < 0 ? m_browser->numberOfRows() - 1 : r; };
    row = wrap(row);
    for (;;) {
        TSheetManagerItem* item = m_browser->itemAtRow(row);
        if (!item) return;
        if (!item->IsExpanded() && item->HasChildren()) {
            m_browser->expandItem(item);
            if (!item->IsExpanded()) return;
            // Expanding puts the children right below the item, so adding the child count lands on
            // its last direct child. Example: a group at row 2 with 3 children moves the walk to
            // row 5.
            row += item->ChildCount();
            continue;
        }
        if (isGroup(item) || isSeparator(item) || !item->GetSheet()) {
            if (passed.contains(item)) return;
            passed.insert(item);
            row = wrap(row - 1);
            continue;
        }
        m_browser->selectRow(row);
        return;
    }
}

void SheetBrowserWindowController::outlineViewSelectionDidChange() {
    // Reloads select rows themselves and must not open sheets.
    if (m_reloadingBrowser) return;
    TSheetManagerItem* item = selectedItem();
    if (!item || (item->GetSheet() && item->GetSheet() == manager()->GetActiveSheet())) return;
    const QString path = item->GetPath();
    // A path naming a plain directory is a group; only a sheet bundle among directories is opened.
    if (path.isEmpty() || (QFileInfo(path).isDir() && !SheetTree::isSheetBundle(path))) return;
    TSheet* sheet = manager()->RegisterSheet(path);
    if (!sheet) return;
    Diagnostics::line(QStringLiteral("open sheet file ") + QFileInfo(path).fileName());
    manager()->SwitchTo(sheet);
}

// Refreshing

TSheetManagerItem* SheetBrowserWindowController::root() const {
    return m_tree->root();
}

void SheetBrowserWindowController::reload() {
    m_tree->reload();
}

bool SheetBrowserWindowController::containsSheet(TSheet* sheet) const {
    return m_tree->containsSheet(sheet);
}

void SheetBrowserWindowController::reloadPreview(TSheet* sheet) {
    m_tree->reloadPreview(sheet);
}

void SheetBrowserWindowController::reloadBrowser() {
    // Pruning comes before reloadData, so controllers of removed items are gone before rows are
    // asked for. Restoring the selection reselects the active sheet without opening anything
    // because of the flag.
    if (!m_browser) return;
    m_reloadingBrowser = true;
    pruneRowControllers();
    m_browser->reloadData();
    restoreSelection();
    adjustBrowserHeight();
    m_reloadingBrowser = false;
}

void SheetBrowserWindowController::reloadDataIfNeeded() {
    if (!m_needsReloadData) return;
    reloadBrowser();
    // Cleared after the reload runs, and only then.
    m_needsReloadData = false;
}

void SheetBrowserWindowController::update() {
    reload();
    reloadBrowser();
    // The dashboard's folder watch passes over this program's own sheets: it is told here.
    if (TDashboardViewController* dashboard = TDashboardViewController::sharedController())
        dashboard->sheetsAdded();
}

void SheetBrowserWindowController::sheetsChanged() {
    m_tree->saveStateInBackground();
    reloadBrowser();
    // With nothing selected, selectedRow() + 1 starts nextSheet at the first row, so the first
    // sheet is chosen.
    if (m_browser->selectedRow() < 0) nextSheet();
}

// The folder is read on a worker thread; the tree is redisplayed when what it read is applied.
void SheetBrowserWindowController::directoryChanged() {
    m_tree->reloadInBackground();
}

void SheetBrowserWindowController::reloadedInBackground() {
    // While inactive the reload waits in m_needsReloadData for reloadDataIfNeeded.
    if (applicationIsActive())
        reloadBrowser();
    else
        m_needsReloadData = true;
}

bool SheetBrowserWindowController::applicationIsActive() const {
    // A set test replaces the application state.
    if (m_isActive) return m_isActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void SheetBrowserWindowController::setPreviewImage(TSheetManagerItem* item, const QImage& image) {
    // Items without a row controller ignore the image.
    if (auto* controller = static_cast<TSheetCellViewController*>(item->GetViewRepresentation()))
        controller->setPreviewImage(image);
}

void SheetBrowserWindowController::notify(const QString& title, const QString& body) {
    // Without a notifier the message becomes a diagnostic line.
    if (m_notifier)
        m_notifier->notify(title, body);
    else
        Diagnostics::line(title + QStringLiteral(": ") + body);
}

// Outline data source and delegate

qint64 SheetBrowserWindowController::numberOfChildrenOfItem(TSheetManagerItem* item) const {
    // A null item stands for the top level; without a tree there are no rows.
    if (!root()) return 0;
    return (item ? item : root())->ChildCount();
}

TSheetManagerItem* SheetBrowserWindowController::childOfItem(TSheetManagerItem* item, qint64 index) const {
    TSheetManagerItem* parent = item ? item : root();
    return parent ? static_cast<TSheetManagerItem*>(parent->GetChild(index)) : nullptr;
}

bool SheetBrowserWindowController::isItemExpandable(TSheetManagerItem* item) const {
    return item && item->HasChildren();
}

// Made once per item. The Ref keeps the hash key alive while the entry exists, and the item's view
// representation links back to the controller for setPreviewImage and itemForRowView.
TSheetCellViewController* SheetBrowserWindowController::rowControllerForItem(TSheetManagerItem* item) {
    auto found = m_rows.find(item);
    if (found != m_rows.end()) return found->controller;
    Row row{Ref<TSheetManagerItem>::retain(item), makeSheetRowController(item, isList(), this)};
    item->SetViewRepresentation(row.controller);
    m_rows.insert(item, row);
    return row.controller;
}

double SheetBrowserWindowController::heightOfRowByItem(TSheetManagerItem* item) {
    // Asking a height makes the row controller if it is missing.
    return item ? rowControllerForItem(item)->rowHeight() : 0;
}

bool SheetBrowserWindowController::shouldSelectItem(TSheetManagerItem* item) const {
    // Groups and separators are never selectable.
    return item && !isGroup(item) && !isSeparator(item);
}

bool SheetBrowserWindowController::shouldCollapseItem(TSheetManagerItem* item) const {
    const TSheetManagerItem* selected = selectedItem();
    // Refuses to collapse the direct parent of the selected row, so the selection stays shown.
    return !selected || selected->GetParent() != item;
}

void SheetBrowserWindowController::itemDidExpand(TSheetManagerItem* item) {
    // Tree state is saved only when the expanded flag really changes.
    if (!item->IsExpanded()) {
        item->SetExpanded(true);
        m_tree->saveState();
    }
    reloadRows();
    // An expansion may reveal the active sheet's row when nothing was selected.
    if (m_browser->selectedRow() < 0) selectRowForSheet(manager()->GetActiveSheet());
}

void SheetBrowserWindowController::itemDidCollapse(TSheetManagerItem* item) {
    if (item->IsExpanded()) {
        item->SetExpanded(false);
        m_tree->saveState();
    }
    reloadRows();
}

// The rows again after an item opened or closed; the selection stays, no sheet opens.
void SheetBrowserWindowController::reloadRows() {
    // The previous flag is restored, not cleared, so a call inside reloadBrowser leaves its guard
    // on.
    const bool reloading = m_reloadingBrowser;
    m_reloadingBrowser = true;
    m_browser->reloadData();
    m_reloadingBrowser = reloading;
}

void SheetBrowserWindowController::rowViewsChanged() {
    // Each row change asks for one adjustment under one key, run once the event loop is free.
    Scheduler::shared().performAfterDelay(this, kAdjustHeightKey, 0.0, [this] { adjustBrowserHeight(); });
}

bool SheetBrowserWindowController::isCellBelowMouseDown(const QPoint& globalPosition) const {
    // The global point is mapped into the viewport; a negative row means no row is there.
    return m_browser && m_browser->rowAtPoint(m_browser->viewport()->mapFromGlobal(globalPosition)) >= 0;
}

TSheetManagerItem* SheetBrowserWindowController::itemForRowView(const QWidget* view) const {
    // Linear scan; only controllers whose view is loaded can match.
    for (TSheetManagerItem* item : descendants(root())) {
        const auto* controller = static_cast<TSheetCellViewController*>(item->GetViewRepresentation());
        if (controller && controller->isViewLoaded() && controller->cellView() == view) return item;
    }
    return nullptr;
}

// Controllers of items that left the tree go, and their items with them.
void SheetBrowserWindowController::pruneRowControllers() {
    // Set of items still in the tree; every other entry is removed.
    const QList<TSheetManagerItem*> all = descendants(root());
    const QSet<TSheetManagerItem*> live(all.begin(), all.end());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        // The view is taken off its parent so the window no longer holds it.
        if (QWidget* view = it->controller->isViewLoaded() ? it->controller->view() : nullptr) {
            view->hide();
            view->setParent(nullptr);
        }
        it->item->SetViewRepresentation(nullptr);
        it->controller->detach();
        // Deleted later, as it may be on the current call stack; erasing the entry drops its Ref
        // to the item.
        it->controller->deleteLater();
        it = m_rows.erase(it);
    }
}
