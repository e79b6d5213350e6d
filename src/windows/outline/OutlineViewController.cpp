/*
 * Runs a list card's outline. It builds the view that holds a TCardOutlineView and acts as that
 * outline's delegate. Each change to a row is pushed as an undo command on undoStack(), and the
 * commands call back into didInsertItems, didChangeRows and textControllerFor so the outline
 * follows the model. dataSource() decides what the outline shows: the card's root, or a filter
 * root installed by setFilter or applyFilter. browser() builds the view on first use; methods that
 * only read m_browser either test it for null or run as the outline's own callbacks.
 */
#include "OutlineViewController.h"

#include "OutlineCommands.h"
#include "OutlineDragController.h"
#include "OutlineFilter.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Preferences.h"
#include "model/Task.h"
#include "model/Themes.h"
#include "model/ui/ModelWidgets.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "utilities/widgets/NSColoredScroller.h"
#include "utilities/widgets/ViewUtilities.h"
#include "windows/cardwindow/GenericCardWindowController.h"
#include "windows/rows/CardItemRowViewController.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/RowControllers.h"
#include "windows/rows/TextItemViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Opens the item's ancestors below top in the outline, outermost first.
void expandAncestors(TCardOutlineView* outline, TCardItem* item, TTreeNode* top) {
    // Climbs from the item's parent until it reaches top or runs out of parents, prepending each
    // one. An item under B under A under top gives [A, B]. An item not under top gets every
    // ancestor opened.
    QList<TTreeNode*> ancestors;
    for (TTreeNode* node = item->GetParent(); node && node != top; node = node->GetParent())
        ancestors.prepend(node);
    for (TTreeNode* node : ancestors) outline->expandItem(static_cast<TCardItem*>(node));
}

} // namespace

TOutlineViewController::TOutlineViewController(TCard* card, QObject* parent)
    : TCardContentViewController(card, parent) {}

// The view is deleted only if it was loaded, so the destructor never builds a view just to delete
// it.
TOutlineViewController::~TOutlineViewController() {
    // Steps of this outline would act on a controller that is gone.
    if (m_windowUndoStack) m_windowUndoStack->clear();
    delete m_ownUndoStack;
    if (isViewLoaded()) delete view();
}

// Registers the row controllers for item kinds, then a maker so each list card gets an outline
// controller.
void TOutlineViewController::registerForListCards() {
    RowControllers::registerItemRows();
    CardViewControllers::registerMaker(TListCard::StaticClass(),
                                       [](TCard* card) { return new TOutlineViewController(card); });
}

// The scroller comes from the theme only when the card has one. The drag controller is parented to
// the outline and not stored. reloadData runs last, after the theme is set.
QWidget* TOutlineViewController::loadView() {
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new TCardOutlineView(this, container);
    if (card()) m_browser->setTheme(card()->GetTheme());
    if (card() && card()->GetTheme())
        m_browser->setVerticalScrollBar(ModelWidgets::GetVerticalScroller(*card()->GetTheme(), m_browser));
    layout->addWidget(m_browser);
    new OutlineDragController(this, m_browser);
    m_browser->reloadData();
    return container;
}

// view() runs loadView on first use, and loadView is what sets m_browser.
TCardOutlineView* TOutlineViewController::browser() {
    view();
    return m_browser;
}

TJobslate* TOutlineViewController::jobslate() const {
    return dynamic_cast<TJobslate*>(card());
}

// Null unless the card is a TListCard.
TListItem* TOutlineViewController::root() const {
    auto* list = dynamic_cast<TListCard*>(card());
    return list ? list->GetRoot() : nullptr;
}

TCardItem* TOutlineViewController::dataSource() const {
    return m_filter ? m_filter.get() : root();
}

// The kind is kept only when a filter root is given; null resets it to 0. Without a view there is
// nothing to reload, and loadView's own reloadData picks the filter up.
void TOutlineViewController::setFilter(TCardItem* filterRoot, qint32 kind) {
    m_filter = Ref<TCardItem>::retain(filterRoot);
    m_filterKind = filterRoot ? kind : 0;
    if (m_browser) m_browser->reloadData();
}

// Any kind other than forecast or important drops both the task filter and the filter root. A new
// OutlineFilter replaces any previous one, and its changed signal reloads the outline.
void TOutlineViewController::applyFilter(qint32 kind) {
    if (kind != kFilterKindForecast && kind != kFilterKindImportant) {
        m_taskFilter.reset();
        setFilter(nullptr, kind);
        return;
    }
    m_taskFilter = std::make_unique<OutlineFilter>(dynamic_cast<TListCard*>(card()), TFilterKind(kind));
    connect(m_taskFilter.get(), &OutlineFilter::changed, this, [this] {
        if (m_browser) m_browser->reloadData();
    });
    // An empty root of its own stands for the filter, so nothing can be edited while it shows.
    setFilter(Ref<TCardItem>::adopt(TCardItem::Create()).get(), kind);
}

// With a generic card window as owner, the window's stack is used and remembered, so the
// destructor can clear it. Otherwise this controller's own stack is created on first use and kept
// from then on.
QUndoStack* TOutlineViewController::undoStack() {
    if (auto* window = dynamic_cast<TGenericCardWindowController*>(owner())) {
        m_windowUndoStack = window->undoStack();
        return m_windowUndoStack;
    }
    if (!m_ownUndoStack) m_ownUndoStack = new QUndoStack;
    return m_ownUndoStack;
}

// ---------------------------------------------------------------------------------------------
// First responder and insertion point

TCardItem* TOutlineViewController::itemForFirstResponder() const {
    // The focused widget counts only if it is a TCardTextView inside this outline, so text focused
    // in another card is ignored.
    if (!m_browser) return nullptr;
    const QList<qint32> rows = m_browser->selectedRows();
    if (rows.size() == 1) return m_browser->itemAtRow(rows.first());
    if (rows.size() > 1) return nullptr;
    auto* text = qobject_cast<TCardTextView*>(ViewUtilities::commandFocusWidget());
    if (!text || !m_browser->isAncestorOf(text)) return nullptr;
    return text->cardItem();
}

// A row at the top level gives null, which the editing operations resolve back to the root.
TCardItem* TOutlineViewController::insertionParent() const {
    TCardItem* item = itemForFirstResponder();
    if (!item || item->GetParent() == root()) return nullptr;
    return static_cast<TCardItem*>(item->GetParent());
}

qint64 TOutlineViewController::insertionIndex() const {
    TCardItem* item = itemForFirstResponder();
    return item ? item->GetIndex() : -1;
}

// ---------------------------------------------------------------------------------------------
// Selection and focus

void TOutlineViewController::selectItem(TCardItem* item) {
    // An item with no row (collapsed or filtered out) is ignored.
    const qint32 row = browser()->rowForItem(item);
    if (row < 0) return;
    m_browser->selectRow(row, false);
    m_browser->scrollRowToVisible(row);
}

// Deselecting first makes itemForFirstResponder fall back to the focused text, which is this item.
void TOutlineViewController::makeItemFirstResponder(TCardItem* item) {
    browser()->deselectAll();
    if (TCardItemRowViewController* controller = m_browser->ensureController(item))
        controller->makeFirstResponder();
}

void TOutlineViewController::makeItemAtRowFirstResponder(qint32 row) {
    if (TCardItem* item = browser()->itemAtRow(row)) makeItemFirstResponder(item);
}

// Ancestors are opened only below the shown root, which may be a filter.
void TOutlineViewController::focusItem(TCardItem* item) {
    if (!item) return;
    expandAncestors(browser(), item, dataSource());
    // A row inside a parent that was closed gets its controller now.
    TCardItemRowViewController* controller = m_browser->ensureController(item);
    if (!controller) {
        Diagnostics::line(QStringLiteral("item to focus has no view representation."));
        QApplication::beep();
        return;
    }
    makeItemFirstResponder(item);
    controller->focus();
}

void TOutlineViewController::makePrimaryInputFirstResponder() {
    browser()->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Editing operations

TCardItem* TOutlineViewController::resolved(TCardItem* parent) const {
    // Maps a null parent to the card's root, so a top-level row and the root are handled the same
    // way.
    return parent ? parent : root();
}

// An empty list pushes nothing, so no empty undo step is recorded. The parent goes to the command
// unresolved.
void TOutlineViewController::insertItems(const QList<TCardItem*>& items, TCardItem* parent, qint64 index) {
    if (items.isEmpty()) return;
    undoStack()->push(new OutlineCommands::InsertItems(this, items, parent, index));
}

void TOutlineViewController::insertItem(TCardItem* item, TCardItem* parent, qint64 index) {
    insertItems({item}, parent, index);
}

// An item already detached from any parent is ignored.
void TOutlineViewController::removeItem(TCardItem* item, TCardItem* parent) {
    if (!item || !item->GetParent()) return;
    undoStack()->push(new OutlineCommands::RemoveItem(this, item, parent));
}

void TOutlineViewController::removeItemFromParent(TCardItem* item) {
    if (item) removeItem(item, static_cast<TCardItem*>(item->GetParent()));
}

// The check runs on the resolved parent, but the command gets the parent as given. Moving A into
// its own child B is refused because A contains B.
bool TOutlineViewController::moveItem(TCardItem* item, TCardItem* parent, qint64 index) {
    TCardItem* target = resolved(parent);
    // A row cannot go into itself or one of its own rows.
    if (!item || !target || target == item || item->ContainsChild(target, true)) {
        QApplication::beep();
        return false;
    }
    Diagnostics::line(QStringLiteral("- moveItem at %1").arg(index));
    undoStack()->push(new OutlineCommands::MoveItem(this, item, parent, index));
    return true;
}

// A parent that is not a TCardItem becomes null, which means the root.
void TOutlineViewController::moveItem(TCardItem* item, TTreeNode* parent, qint64 index) {
    moveItem(item, dynamic_cast<TCardItem*>(parent), index);
}

void TOutlineViewController::expandItem(TCardItem* item) {
    if (item) undoStack()->push(new OutlineCommands::ExpandItem(this, item, true));
}

void TOutlineViewController::collapseItem(TCardItem* item) {
    if (item) undoStack()->push(new OutlineCommands::ExpandItem(this, item, false));
}

// Returns false for anything that is not a text item, so the caller knows no step was recorded.
bool TOutlineViewController::recordTextEdit(TCardItem* item, const AttributedString& before,
                                            const AttributedString& after, qint64 caretBefore,
                                            qint64 caretAfter, bool typing) {
    if (!dynamic_cast<TTextItem*>(item)) return false;
    undoStack()->push(
        new OutlineCommands::EditText(this, item, {before, after, caretBefore, caretAfter, typing}));
    return true;
}

// A step that changes nothing is deleted by the unique_ptr and never pushed.
void TOutlineViewController::recordTaskChanges(const TaskStates& before, const QString& name) {
    auto step = std::make_unique<OutlineCommands::ChangeTasks>(before, name);
    if (step->changesAnything()) undoStack()->push(step.release());
}

// A step is pushed only when the item has a text row controller to take the style.
void TOutlineViewController::changeColor(const QColor& color, TCardItem* item) {
    if (textControllerFor(item)) undoStack()->push(new OutlineCommands::ChangeTextStyle(this, item, color));
}

void TOutlineViewController::changeFont(const QFont& font, TCardItem* item) {
    if (textControllerFor(item)) undoStack()->push(new OutlineCommands::ChangeTextStyle(this, item, font));
}

// Reopening is skipped while a filter shows and for items outside this card's tree.
// ensureController builds the row's controller if it has none.
TTextItemViewController* TOutlineViewController::textControllerFor(TCardItem* item) {
    // A row closed away since (the row of an undo step) opens again, so its text takes the change.
    if (item && !m_filter && browser()->rowForItem(item) < 0 && item->GetRoot() == root())
        expandAncestors(m_browser, item, root());
    return dynamic_cast<TTextItemViewController*>(browser()->ensureController(item));
}

// The last inserted item takes the focus, and insertChosenPaths relies on that to place each next
// row after it. The parent is opened unless it is the shown root.
void TOutlineViewController::didInsertItems(const QList<TCardItem*>& items, TCardItem* parent) {
    if (parent != dataSource()) browser()->expandItem(parent);
    if (!items.isEmpty()) makeItemFirstResponder(items.last());
    updateMarkers(parent);
    setUINeedsDisplay();
}

void TOutlineViewController::didChangeRows(TCardItem* parent) {
    updateMarkers(parent);
    setUINeedsDisplay();
}

// Builds the row's controller if needed; an item with no controller reports a height of 0.
double TOutlineViewController::heightOfRowByItem(TCardItem* item) {
    TCardItemRowViewController* controller = browser()->ensureController(item);
    return controller ? controller->view()->height() : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Outline delegate

bool TOutlineViewController::isItemExpandable(TCardItem* item) const {
    if (!item || !item->HasChildren()) return false;
    return !m_filter || item->IsGroup();
}

TCardItemRowViewController* TOutlineViewController::makeRowController(TCardItem* item, int width) {
    return RowControllers::make(item, card(), width);
}

// When the numbering preference is on, a list opened under a numbered parent list takes the
// parent's numbering. It takes it on every expand, overwriting its own.
void TOutlineViewController::outlineItemWillExpand(TCardItem* item) {
    if (auto* controller = browser()->controllerForItem(item)) controller->itemDidExpand(item);
    auto* list = dynamic_cast<TListItem*>(item);
    auto* parentList = list ? dynamic_cast<TListItem*>(list->GetParent()) : nullptr;
    if (parentList && parentList->GetRowNumbering() != 0 &&
        NSPrefs().boolForKey(kPreferenceKeyInheritRowNumbering))
        list->SetRowNumbering(parentList->GetRowNumbering());
    setUINeedsDisplay();
}

void TOutlineViewController::outlineItemWillCollapse(TCardItem* item) {
    if (auto* controller = browser()->controllerForItem(item)) controller->itemDidCollapse(item);
    setUINeedsDisplay();
}

// A list row's controller also refreshes its marker after the row is added.
void TOutlineViewController::outlineDidAddRow(TCardItem* item) {
    if (auto* controller = m_browser->controllerForItem(item)) controller->itemDidAddRow(item);
    if (auto* list = dynamic_cast<TListItemViewController*>(m_browser->controllerForItem(item)))
        list->updateMarker();
}

void TOutlineViewController::outlineDidRemoveRow(TCardItem* item) {
    if (auto* controller = m_browser->controllerForItem(item)) controller->itemDidRemoveRow(item);
}

// A null item means the whole shown tree. Every descendant is visited, and items without a list
// controller are skipped.
void TOutlineViewController::updateMarkers(TCardItem* item) {
    TCardItem* top = item ? item : dataSource();
    if (!top || !m_browser) return;
    for (TObject* object : *top->GetAllChildrenIncludingSelf()) {
        auto* node = static_cast<TCardItem*>(object);
        if (auto* list = dynamic_cast<TListItemViewController*>(m_browser->controllerForItem(node)))
            list->updateMarker();
    }
}

// Each row is resized to the viewport width minus its x, keeping its height, and never below 1.
// With a width of 400 and x of 40 the row becomes 360; with x of 420 it becomes 1, not negative.
void TOutlineViewController::recalculateRows() {
    if (!m_browser) return;
    for (qint32 row = 0; row < m_browser->numberOfRows(); ++row)
        if (auto* controller = m_browser->controllerForItem(m_browser->itemAtRow(row))) {
            QWidget* content = controller->view();
            content->resize(std::max(1, m_browser->viewport()->width() - content->x()), content->height());
            controller->recalculateRow();
        }
    setUINeedsDisplay();
}
