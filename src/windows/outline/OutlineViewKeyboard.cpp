// The outline controller's commands, menu validation and the keys of its rows.

#include "OutlineViewController.h"

#include "OutlineDragDrop.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Preferences.h"
#include "model/Task.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/text/AttributedString.h"
#include "windows/cardwindow/ChoiceDialogs.h"
#include "windows/rows/CardItemRowViewController.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/LinkURL.h"
#include "windows/rows/ListItemRowViewController.h"
#include "windows/rows/TaskRowViewController.h"
#include "windows/rows/TextItemViewController.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

// Carries out the outline's row commands: inserting, indenting, moving, grouping, expanding and
// collapsing, removing, copying and pasting rows, and marking tasks done. The card window passes
// actions by name to performCommand. performCommand handles the actions that take an argument or
// need special routing itself, and looks the rest up in commandTable. validateMenuItem enables the
// same names from editability, the row typed in (itemForFirstResponder) and the browser's
// selection, and sets checked states as it goes. Most editing commands start with
// refuseWhenNotEditable, which beeps and returns true when the browser can't be edited. New rows
// come from defaultNewItem, and every caller here wraps the result with Ref::adopt. The last group
// of methods serves the rows' keys: inserting, indenting and removing by row number, and placing
// the caret when moving between rows.
bool TOutlineViewController::refuseWhenNotEditable() const {
    if (isBrowserEditable()) return false;
    QApplication::beep();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Row factories

QString TOutlineViewController::defaultItemClass() const {
    // Without a jobslate the kind falls back to a list item.
    qint32 kind = jobslate() ? jobslate()->GetDefaultItem() : kItemKindList;
    // kItemKindPreference defers the choice to the user's default-new-item preference.
    if (kind == kItemKindPreference) kind = qint32(NSPrefs().integerForKey(kPreferenceKeyDefaultNewItemKind));
    // Any kind other than kItemKindTask, an unknown preference value included, yields a list item.
    return kind == kItemKindTask ? QStringLiteral("TTask") : QStringLiteral("TListItem");
}

// Returns a new item with empty text, of the class defaultItemClass names.
TCardItem* TOutlineViewController::defaultNewItem() const {
    if (defaultItemClass() == QLatin1String("TTask")) return TTask::Create(QString());
    return TListItem::Create(QString());
}

// ---------------------------------------------------------------------------------------------
// Commands

void TOutlineViewController::addRow() {
    if (refuseWhenNotEditable()) return;
    Ref<TCardItem> item = Ref<TCardItem>::adopt(defaultNewItem());
    // The index is one past insertionIndex(), so the new row comes right after the insertion point
    // within insertionParent().
    insertItem(item.get(), insertionParent(), insertionIndex() + 1);
}

void TOutlineViewController::addRowInside() {
    if (refuseWhenNotEditable()) return;
    Ref<TCardItem> item = Ref<TCardItem>::adopt(defaultNewItem());
    // The row typed in becomes the parent. With no such row, nullptr is passed, the same value
    // addRowOutside uses for the top level.
    insertItem(item.get(), itemForFirstResponder(), -1);
}

void TOutlineViewController::addRowOutside() {
    if (refuseWhenNotEditable()) return;
    Ref<TCardItem> item = Ref<TCardItem>::adopt(defaultNewItem());
    // The new row goes one level out: into the grandparent, right after the current parent.
    TCardItem* parent = insertionParent();
    if (!parent) {
        // Already at the top level, so there is no outer level and the row is added at the top
        // with index -1.
        insertItem(item.get(), nullptr, -1);
        return;
    }
    auto* grandparent = static_cast<TCardItem*>(parent->GetParent());
    // A grandparent equal to root() is passed as nullptr, which insertItem takes as the top level.
    // Example: a parent at index 2 of the root puts the new row at index 3 of the top level.
    insertItem(item.get(), grandparent == root() ? nullptr : grandparent, parent->GetIndex() + 1);
}

void TOutlineViewController::addSeperator() {
    if (refuseWhenNotEditable()) return;
    Ref<TCardItem> item = Ref<TCardItem>::adopt(TSeperatorItem::Create());
    insertItem(item.get(), insertionParent(), insertionIndex() + 1);
}

void TOutlineViewController::indentRowRight() {
    // Editability is checked by indentRow, which beeps.
    if (TCardItem* item = itemForFirstResponder()) indentRow(browser()->rowForItem(item));
}

void TOutlineViewController::indentRowLeft() {
    if (refuseWhenNotEditable()) return;
    TCardItem* item = itemForFirstResponder();
    TCardItem* parent = insertionParent();
    // A top row has no outer level to step out to.
    if (!item || !parent) {
        QApplication::beep();
        return;
    }
    auto* grandparent = static_cast<TCardItem*>(parent->GetParent());
    // The item becomes its parent's next sibling. Example: under a parent at index 0, it lands at
    // index 1 of the grandparent.
    moveItem(item, grandparent == root() ? nullptr : grandparent, parent->GetIndex() + 1);
}

void TOutlineViewController::moveRowUp() {
    if (refuseWhenNotEditable()) return;
    // Moves the row one place up within the same parent.
    if (TCardItem* item = itemForFirstResponder()) moveItem(item, insertionParent(), insertionIndex() - 1);
}

void TOutlineViewController::moveRowDown() {
    if (refuseWhenNotEditable()) return;
    // Moves the row one place down within the same parent.
    if (TCardItem* item = itemForFirstResponder()) moveItem(item, insertionParent(), insertionIndex() + 1);
}

void TOutlineViewController::groupRows() {
    if (refuseWhenNotEditable()) return;
    QList<TCardItem*> selected;
    // Selected rows are turned into items before anything moves, because the moves below shift the
    // row numbers.
    for (qint32 row : browser()->selectedRows()) selected << m_browser->itemAtRow(row);
    if (selected.isEmpty()) return;
    TCardItem* first = selected.first();
    TCardItem* parent = m_browser->parentForItem(first);
    // The index is read before the group is inserted at it, since the insert pushes the first item
    // down one place.
    const qint64 index = first->GetIndex();
    Ref<TCardItem> group = Ref<TCardItem>::adopt(defaultNewItem());
    insertItem(group.get(), parent, index);
    // Items go into the group in the order selectedRows() gives them.
    for (TCardItem* item : selected) moveItem(item, group.get(), -1);
    m_browser->expandItem(group.get());
    makeItemFirstResponder(group.get());
}

void TOutlineViewController::expandRow() {
    if (TCardItem* item = itemForFirstResponder()) expandItem(item);
}

void TOutlineViewController::collapseRow() {
    if (TCardItem* item = itemForFirstResponder()) collapseItem(item);
}

void TOutlineViewController::expandAllRows() {
    // Expansion runs in passes because expanding a row reveals child rows that may need expanding
    // too. The row count is fixed at the start of each pass, so rows revealed during a pass are
    // handled in the next. The loop ends after a pass that expands nothing.
    bool expanded = true;
    while (expanded) {
        expanded = false;
        const qint32 count = browser()->numberOfRows();
        for (qint32 row = 0; row < count; ++row) {
            TCardItem* item = m_browser->itemAtRow(row);
            if (item && isItemExpandable(item) && !m_browser->isItemExpanded(item)) {
                expandItem(item);
                expanded = true;
            }
        }
    }
    recalculateRows();
}

void TOutlineViewController::collapseAllRows() {
    qint32 before = -1;
    // Repeats until a full pass leaves the row count unchanged.
    while (before != browser()->numberOfRows()) {
        before = m_browser->numberOfRows();
        // Rows are visited bottom up: collapsing a row only removes rows below it, so the rows
        // still to visit keep their numbers.
        for (qint32 row = before - 1; row >= 0; --row) {
            TCardItem* item = m_browser->itemAtRow(row);
            // Tests the model's IsExpanded flag rather than the browser's state.
            if (item && item->IsExpanded()) collapseItem(item);
        }
    }
    recalculateRows();
}

void TOutlineViewController::selectActiveRow() {
    TCardItem* item = itemForFirstResponder();
    if (!item) return;
    // The text gives up the focus first: its caret leaving would clear the selection.
    m_browser->setFocus(Qt::OtherFocusReason);
    m_browser->selectRow(m_browser->rowForItem(item), true);
}

void TOutlineViewController::deselectActiveRow() {
    TCardItem* item = itemForFirstResponder();
    if (!item) return;
    // After the row is deselected, the focus goes back to the row's text.
    m_browser->deselectRow(m_browser->rowForItem(item));
    makeItemFirstResponder(item);
}

void TOutlineViewController::removeCompletedTasks() {
    // Also returns quietly when there is no root.
    if (refuseWhenNotEditable() || !root()) return;
    QList<TTask*> tasks;
    CollectTasks(root(), false, tasks);
    QList<TTask*> completed;
    for (TTask* task : tasks)
        if (task->IsCompleted()) completed << task;
    // A task inside a completed task leaves with it: removing it too would take it out twice.
    for (TTask* task : completed) {
        // Example: with completed task A containing completed task B, only A is removed, and B
        // goes with it. The check compares every pair, so its cost grows with the square of the
        // number of completed tasks.
        bool insideRemoved = false;
        for (TTask* other : completed)
            if (other != task && other->ContainsChild(task, true)) insideRemoved = true;
        if (!insideRemoved) removeItemFromParent(task);
    }
}

namespace {
// The selected rows, or the row typed in, when each one is a task; else none.
QList<TTask*> tasksOf(const QList<TCardItem*>& items) {
    QList<TTask*> tasks;
    for (TCardItem* item : items) {
        auto* task = dynamic_cast<TTask*>(item);
        // A single non-task makes the whole set empty, so a mixed selection counts as having no
        // tasks.
        if (!task) return {};
        tasks << task;
    }
    return tasks;
}
} // namespace

bool TOutlineViewController::toggleTaskCompletion() {
    const QList<TTask*> tasks = tasksOf(styledItems());
    // Returning false makes performCommand beep.
    if (tasks.isEmpty() || !isBrowserEditable()) return false;
    // If any task is open, all are marked done. Only when every task is already done are they all
    // reopened. Example: one done and one open gives two done.
    const bool complete =
        std::any_of(tasks.begin(), tasks.end(), [](TTask* task) { return !task->IsCompleted(); });
    QList<Ref<TCardItem>> kept;
    // The tasks are held in Refs while their rows change them.
    for (TTask* task : tasks) kept << Ref<TCardItem>::retain(task);
    for (const Ref<TCardItem>& item : kept)
        if (auto* row = dynamic_cast<TTaskViewController*>(browser()->ensureController(item.get())))
            row->setCompleted(complete);
    browser()->announceSelection();
    return true;
}

void TOutlineViewController::rowNumberingChanged(qint32 numbering) {
    const qint32 selected = browser()->selectedRow();
    // The target is the selected row's item, or the root when no row is selected. Nothing happens
    // if that item is not a TListItem.
    auto* target = dynamic_cast<TListItem*>(selected >= 0 ? m_browser->itemAtRow(selected) : root());
    if (!target) return;
    Diagnostics::line(
        QStringLiteral("row numbering changed to %1 from %2").arg(numbering).arg(target->GetRowNumbering()));
    // The numbering is applied to the target and every list below it that has children. The root
    // is included even when it has no children. Lists without children are left alone.
    for (TObject* object : *target->GetAllChildrenIncludingSelf()) {
        auto* list = dynamic_cast<TListItem*>(object);
        if (list && (list->HasChildren() || list == root())) list->SetRowNumbering(numbering);
    }
    updateMarkers(target);
    // Markers are redrawn first, then the card is marked modified.
    if (card()) card()->SetModified(true);
}

void TOutlineViewController::defaultItemChanged(qint32 kind) {
    if (TJobslate* card = jobslate()) card->SetDefaultItem(kind);
}

void TOutlineViewController::copyLinkAddress() {
    auto* data = new QMimeData;
    if (TCardItem* item = itemForFirstResponder()) {
        auto* text = dynamic_cast<TTextItem*>(item);
        // A focused row gives a link to the item by UUID, titled with the row's text when it is a
        // text item. Otherwise the link points to the card, titled with its name.
        LinkURL::writeLink(*data, URISchemeProtocol() + QStringLiteral("goto?item=%1").arg(item->GetUUID()),
                           text ? text->GetText().string() : QString());
    } else if (card()) {
        LinkURL::writeLink(*data, URISchemeProtocol() + QStringLiteral("goto?card=%1").arg(card()->GetUUID()),
                           card()->GetTitle());
    }
    QApplication::clipboard()->setMimeData(data);
}

void TOutlineViewController::copySelectedRows() {
    QList<qint32> rows = browser()->selectedRows();
    // Rows are sorted so the lines follow outline order and the first line sets the base level.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    QList<TCardItem*> copied;
    qint64 top = -1;
    for (qint32 row : rows) {
        TCardItem* item = m_browser->itemAtRow(row);
        if (!item) continue;
        copied << item;
        const qint64 level = m_browser->levelForRow(row);
        if (top < 0) top = level;
        auto* text = dynamic_cast<TTextItem*>(item);
        // Tabs give each line's depth relative to the first copied row, and rows shallower than it
        // get none. Example: levels 2, 3, 1 give "", "\t" and "". Rows that are not text items
        // still add an indented empty line.
        lines << QString(int(std::max<qint64>(0, level - top)), QLatin1Char('\t')) +
                     (text ? text->GetPlainText() : QString());
    }
    if (lines.isEmpty()) return;
    auto* data = new QMimeData;
    // While a filter is shown only the text is copied: the rows hold more than is seen.
    if (isBrowserEditable()) OutlineDragDrop::writeCopiedItems(copied, *data);
    data->setText(lines.join(QLatin1Char('\n')));
    QApplication::clipboard()->setMimeData(data);
}

void TOutlineViewController::pasteRows() {
    if (refuseWhenNotEditable()) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Rows copied in another program come as their text.
    const QList<Ref<TCardItem>> made = data ? OutlineDragDrop::copiedItems(*data) : QList<Ref<TCardItem>>();
    if (made.isEmpty()) {
        pasteAsItems();
        return;
    }
    QList<TCardItem*> items;
    for (const Ref<TCardItem>& item : made) items << item.get();
    // All rows go in at once, right after the insertion point.
    insertItems(items, insertionParent(), insertionIndex() + 1);
}

namespace {

// The style pasted text takes to match the row: its first character's, without a background or a link.
std::optional<TextAttributes> styleToMatchRow(TCardItem* row) {
    auto* text = dynamic_cast<TTextItem*>(row);
    if (!text || text->GetText().isEmpty()) return std::nullopt;
    TextAttributes style = text->GetText().attributesAt(0);
    style.backgroundColor.reset();
    style.backgroundColorSpace.clear();
    style.link.clear();
    // The paragraph style and the attachment are cleared as well.
    style.paragraphStyle = {};
    style.attachment.reset();
    return style;
}

} // namespace

void TOutlineViewController::pasteAsItems() {
    if (refuseWhenNotEditable()) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return;
    std::optional<TextAttributes> style;
    if (NSPrefs().boolForKey(kPreferenceKeyAlwaysPasteAndMatchStyle)) {
        TCardItem* near = itemForFirstResponder();
        // With no row typed in, the first top-level row supplies the style.
        if (!near && root() && root()->HasChildren()) near = static_cast<TCardItem*>(root()->GetChild(0));
        style = styleToMatchRow(near);
    }
    QList<Ref<TCardItem>> made;
    for (const QString& line : data->text().split(QLatin1Char('\n'))) {
        // Only truly empty lines are skipped. A line of spaces still makes a row with empty text.
        // Example: "a\n\n  \nb" gives "a", "" and "b".
        if (line.isEmpty()) continue;
        auto* item = static_cast<TTextItem*>(defaultNewItem());
        // trimmed() also strips the \r left by CRLF text. The matched style is applied only to
        // non-blank text.
        if (style && !line.trimmed().isEmpty())
            item->SetText(AttributedString(line.trimmed(), *style));
        else
            item->SetText(line.trimmed());
        made << Ref<TCardItem>::adopt(item);
    }
    QList<TCardItem*> items;
    for (const Ref<TCardItem>& item : made) items << item.get();
    insertItems(items, insertionParent(), insertionIndex() + 1);
}

namespace {

using Command = void (TOutlineViewController::*)();

// The commands taken by name (the card window forwards them).
const QHash<QString, Command>& commandTable() {
    // Built once, on the first call. It holds the commands that take no argument. "copy" and
    // "paste" map to copySelectedRows and pasteRows, and validateMenuItem's last step enables any
    // name found here.
    static const QHash<QString, Command> commands = {
        {QStringLiteral("addRow"), &TOutlineViewController::addRow},
        {QStringLiteral("addRowInside"), &TOutlineViewController::addRowInside},
        {QStringLiteral("addRowOutside"), &TOutlineViewController::addRowOutside},
        {QStringLiteral("addSeperator"), &TOutlineViewController::addSeperator},
        {QStringLiteral("indentRowRight"), &TOutlineViewController::indentRowRight},
        {QStringLiteral("indentRowLeft"), &TOutlineViewController::indentRowLeft},
        {QStringLiteral("moveRowUp"), &TOutlineViewController::moveRowUp},
        {QStringLiteral("moveRowDown"), &TOutlineViewController::moveRowDown},
        {QStringLiteral("groupRows"), &TOutlineViewController::groupRows},
        {QStringLiteral("expandRow"), &TOutlineViewController::expandRow},
        {QStringLiteral("collapseRow"), &TOutlineViewController::collapseRow},
        {QStringLiteral("expandAllRows"), &TOutlineViewController::expandAllRows},
        {QStringLiteral("collapseAllRows"), &TOutlineViewController::collapseAllRows},
        {QStringLiteral("selectActiveRow"), &TOutlineViewController::selectActiveRow},
        {QStringLiteral("deselectActiveRow"), &TOutlineViewController::deselectActiveRow},
        {QStringLiteral("removeCompletedTasks"), &TOutlineViewController::removeCompletedTasks},
        {QStringLiteral("copyLinkAddress"), &TOutlineViewController::copyLinkAddress},
        {QStringLiteral("copy"), &TOutlineViewController::copySelectedRows},
        {QStringLiteral("pasteAsItems"), &TOutlineViewController::pasteAsItems},
        {QStringLiteral("paste"), &TOutlineViewController::pasteRows},
        {QStringLiteral("addFile"), &TOutlineViewController::addFile},
        {QStringLiteral("addImage"), &TOutlineViewController::addImage},
        {QStringLiteral("addURL"), &TOutlineViewController::addURL},
        {QStringLiteral("copyFont"), &TOutlineViewController::copyFont},
        {QStringLiteral("pasteFont"), &TOutlineViewController::pasteFont},
        {QStringLiteral("underline"), &TOutlineViewController::underline},
        {QStringLiteral("changeCardColor"), &TOutlineViewController::changeCardColor},
    };
    return commands;
}

} // namespace

// Returns false only for names it doesn't handle. Every handled action returns true, even when it
// ends up doing nothing.
bool TOutlineViewController::performCommand(const QString& action, const QVariant& argument) {
    if (action == QLatin1String("rowNumberingChanged")) {
        // A list row typed in numbers its own children; otherwise the selected row or the root does.
        TCardItem* focused = itemForFirstResponder();
        // Tasks are excluded here even when their row controller is a list row controller.
        auto* row = focused && !dynamic_cast<TTask*>(focused)
                        ? dynamic_cast<TListItemRowViewController*>(focused->GetViewRepresentation())
                        : nullptr;
        if (row)
            row->rowNumberingChanged(argument.toInt());
        else
            rowNumberingChanged(argument.toInt());
        return true;
    }
    if (action == QLatin1String("toggleTaskCompleted")) {
        // Beeps when there is no task to toggle or the browser can't be edited.
        if (!toggleTaskCompletion()) QApplication::beep();
        return true;
    }
    if (action == QLatin1String("defaultItemChanged")) {
        defaultItemChanged(argument.toInt());
        return true;
    }
    if (action == QLatin1String("changeFont")) {
        toggleFontTrait(argument.toInt());
        return true;
    }
    if (action == QLatin1String("showInCalendar") || action == QLatin1String("showInfo")) {
        TCardItem* item = itemForFirstResponder();
        TCardItemRowViewController* row = item ? browser()->controllerForItem(item) : nullptr;
        // showInCalendar acts only on a task row. showInfo acts on any row that has a controller.
        if (auto* task = dynamic_cast<TTaskViewController*>(row);
            task && action == QLatin1String("showInCalendar"))
            task->showInCalendar();
        else if (row && action == QLatin1String("showInfo"))
            row->showInfo();
        return true;
    }
    if (action == QLatin1String("orderFrontFontPanel")) {
        orderFrontFontPanel();
        return true;
    }
    if (action == QLatin1String("orderFrontColorPanel")) {
        // The text of the selected rows or of the row typed in (taken now: the dialog takes the focus),
        // with neither the card's colour; the rows are kept while the dialog runs.
        QList<Ref<TCardItem>> items;
        for (TCardItem* item : styledItems()) items << Ref<TCardItem>::retain(item);
        TTextItemViewController* first = items.isEmpty() ? nullptr : textControllerFor(items.first().get());
        // The starting colour is the first row's text colour, else the card's colour, else black.
        const QColor current = first    ? first->editor()->textColor()
                               : card() ? card()->GetColor()
                                        : QColor(Qt::black);
        // The QPointer turns null if the controller is deleted while the dialog is open, and then
        // nothing is changed.
        const QPointer<TOutlineViewController> self(this);
        const std::optional<QColor> colour = ChoiceDialogs::chooseColor(current, view());
        if (!colour || !self) return true;
        // With no rows captured, the colour goes through changeColor's single-argument form.
        if (items.isEmpty()) changeColor(*colour);
        for (const Ref<TCardItem>& item : items) changeColor(*colour, item.get());
        return true;
    }
    const QHash<QString, Command>& commands = commandTable();
    const auto found = commands.constFind(action);
    if (found == commands.constEnd()) return false;
    (this->*(*found))();
    return true;
}

// Returns whether the item is enabled. It also sets the item's checked state or representedObject
// as a side effect.
bool TOutlineViewController::validateMenuItem(MenuItemState& item) {
    static const QStringList rowCommands = {QStringLiteral("indentRowLeft"), QStringLiteral("indentRowRight"),
                                            QStringLiteral("moveRowUp"), QStringLiteral("moveRowDown")};
    static const QStringList insertions = {QStringLiteral("addFile"),       QStringLiteral("addImage"),
                                           QStringLiteral("addURL"),        QStringLiteral("addSeperator"),
                                           QStringLiteral("addRow"),        QStringLiteral("addRowInside"),
                                           QStringLiteral("addRowOutside"), QStringLiteral("pasteAsItems")};
    static const QStringList focusCommands = {
        QStringLiteral("expandRow"),         QStringLiteral("collapseRow"), QStringLiteral("selectActiveRow"),
        QStringLiteral("deselectActiveRow"), QStringLiteral("showInfo"),    QStringLiteral("copyFont")};
    TCardItem* focused = itemForFirstResponder();
    const bool editable = isBrowserEditable();
    // The card-colour item gets a swatch of the card's colour. It then falls through to the table
    // check at the end, which enables it.
    if (item.action == QLatin1String("changeCardColor") && card())
        item.representedObject = ColorWellImage(card()->GetColor());
    // Removing completed tasks needs a jobslate as well as editing.
    if (item.action == QLatin1String("removeCompletedTasks")) return jobslate() && editable;
    if (item.action == QLatin1String("toggleTaskCompleted")) {
        const QList<TTask*> tasks = tasksOf(styledItems());
        // Checked only when every task is done, the one case where toggling reopens them.
        item.checked = !tasks.isEmpty() && std::all_of(tasks.begin(), tasks.end(),
                                                       [](TTask* task) { return task->IsCompleted(); });
        return editable && !tasks.isEmpty();
    }
    if (item.action == QLatin1String("defaultItemChanged")) {
        // The representedObject holds the kind this menu item stands for. Picking a default kind
        // is always enabled.
        item.checked = jobslate() && jobslate()->GetDefaultItem() == item.representedObject.toInt();
        return true;
    }
    if (rowCommands.contains(item.action)) return editable && focused;
    if (insertions.contains(item.action)) return editable;
    if (focusCommands.contains(item.action)) return focused != nullptr;
    // Grouping needs at least two selected rows.
    if (item.action == QLatin1String("groupRows")) return editable && browser()->selectedRows().size() > 1;
    if (item.action == QLatin1String("copy")) return !browser()->selectedRows().isEmpty();
    if (item.action == QLatin1String("paste")) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // Paste is enabled when the clipboard holds plain text or copied rows.
        return editable && data && (data->hasText() || OutlineDragDrop::hasDraggedItems(*data));
    }
    if (item.action == QLatin1String("showInCalendar")) {
        auto* task = dynamic_cast<TTask*>(focused);
        return task && task->HasEvent();
    }
    if (item.action == QLatin1String("rowNumberingChanged")) {
        const qint32 tag = item.representedObject.toInt();
        // With a row typed in, only a non-task list row can be renumbered, and it is checked when
        // its numbering equals the item's tag.
        if (focused) {
            auto* list = dynamic_cast<TListItem*>(focused);
            item.checked = list && !dynamic_cast<TTask*>(focused) && list->GetRowNumbering() == tag;
            return list && !dynamic_cast<TTask*>(focused);
        }
        const bool available =
            browser()->selectedRows().isEmpty() && card() && card()->IsRowNumberingAvailable() && root();
        item.checked = available && root()->GetRowNumbering() == tag;
        return available;
    }
    // The font and colour panels' changes.
    if (item.action == QLatin1String("changeFont") || item.action == QLatin1String("changeColor") ||
        item.action == QLatin1String("orderFrontFontPanel") ||
        item.action == QLatin1String("orderFrontColorPanel"))
        return true;
    return commandTable().contains(item.action);
}

// ---------------------------------------------------------------------------------------------
// The keys of the rows

void TOutlineViewController::insertItemAtRow(qint32 row) {
    // An empty row number appends at the top level. An expanded row gets the new row as its first
    // child. Otherwise the new row is placed right after the row, under the same parent.
    if (refuseWhenNotEditable()) return;
    Ref<TCardItem> item = Ref<TCardItem>::adopt(defaultNewItem());
    TCardItem* at = browser()->itemAtRow(row);
    if (!at) {
        insertItem(item.get(), nullptr, -1);
    } else if (m_browser->isItemExpanded(at)) {
        insertItem(item.get(), at, 0);
    } else {
        insertItem(item.get(), m_browser->parentForItem(at), at->GetIndex() + 1);
    }
}

void TOutlineViewController::insertItemInside(TCardItem* item) {
    if (refuseWhenNotEditable() || !item) return;
    Ref<TCardItem> made = Ref<TCardItem>::adopt(defaultNewItem());
    // The new row goes under the given item, using the same -1 index as addRowInside.
    insertItem(made.get(), item, -1);
}

void TOutlineViewController::insertItemOutside(TCardItem* item) {
    if (refuseWhenNotEditable() || !item) return;
    TCardItem* parent = browser()->parentForItem(item);
    // A top-level item has no outer level, so the call beeps.
    if (!parent) {
        QApplication::beep();
        return;
    }
    Ref<TCardItem> made = Ref<TCardItem>::adopt(defaultNewItem());
    // The new row follows the item's parent. parentForItem returns null for a top-level parent,
    // which puts the row at the top level.
    insertItem(made.get(), m_browser->parentForItem(parent), parent->GetIndex() + 1);
}

void TOutlineViewController::indentRow(qint32 row) {
    TCardItem* item = browser()->itemAtRow(row);
    TCardItem* above = m_browser->itemAtRow(row - 1);
    // Beeps when there is no row above to become the parent.
    if (!isBrowserEditable() || !item || !above) {
        QApplication::beep();
        return;
    }
    // The item becomes a child of the row above it.
    moveItem(item, above, -1);
}

void TOutlineViewController::outdentRow(qint32 row) {
    TCardItem* item = browser()->itemAtRow(row);
    TCardItem* parent = m_browser->parentForItem(item);
    // A top-level row can't be outdented, so the call beeps.
    if (!isBrowserEditable() || !item || !parent) {
        QApplication::beep();
        return;
    }
    // The item becomes its parent's next sibling, one level out.
    moveItem(item, m_browser->parentForItem(parent), parent->GetIndex() + 1);
}

void TOutlineViewController::removeSelectedRows() {
    if (refuseWhenNotEditable()) return;
    const QList<qint32> rows = browser()->selectedRows();
    if (rows.isEmpty()) return;
    const qint32 first = *std::min_element(rows.begin(), rows.end());
    QList<Ref<TCardItem>> items;
    // All items are collected before any removal, because each removal shifts the rows below it.
    for (qint32 row : rows) items << Ref<TCardItem>::retain(m_browser->itemAtRow(row));
    for (const Ref<TCardItem>& item : items)
        if (item->GetParent()) removeItemFromParent(item.get());
    // The row above the topmost removed row becomes selected. Example: removing rows 3 and 5
    // selects row 2. Removing row 0 selects nothing.
    if (first - 1 >= 0) m_browser->selectRow(first - 1, false);
}

void TOutlineViewController::removeItemAtRow(qint32 row) {
    if (refuseWhenNotEditable()) return;
    TCardItem* item = browser()->itemAtRow(row);
    if (!item) return;
    removeItemFromParent(item);
    // Once the row is removed, the focus moves to the row above with the range set at INT_MAX,
    // beyond any text length.
    TCardItem* above = m_browser->itemAtRow(row - 1);
    if (!above) return;
    makeItemFirstResponder(above);
    if (auto* text = dynamic_cast<TKeyboardTextNavigationProtocol*>(m_browser->controllerForItem(above)))
        text->setSelectedRange(INT_MAX, INT_MAX);
}

void TOutlineViewController::setInsertion(qint64 location, qint32 row) {
    TCardItem* item = browser()->itemAtRow(row);
    if (!item) return;
    TCardItemRowViewController* controller = m_browser->ensureController(item);
    auto* text = dynamic_cast<TKeyboardTextNavigationProtocol*>(controller);
    // A selectable text row gets the focus with the caret at location. Any other row is selected
    // whole instead, and the browser scrolls to it.
    if (text && text->isSelectable()) {
        m_browser->deselectAll();
        controller->makeFirstResponder();
        text->setSelectedRange(location, 0);
        return;
    }
    m_browser->setFocus(Qt::OtherFocusReason);
    m_browser->selectRow(row, false);
    m_browser->scrollRowToVisible(row);
}

void TOutlineViewController::setInsertionWithColumn(const QRectF& rect, bool startFromEnd, qint32 row) {
    TCardItem* item = browser()->itemAtRow(row);
    if (!item) return;
    // Used when stepping between rows to keep the caret's horizontal column. A row that isn't
    // selectable text is selected whole instead.
    TCardItemRowViewController* controller = m_browser->ensureController(item);
    auto* text = dynamic_cast<TTextItemViewController*>(controller);
    if (!text || !text->isSelectable()) {
        m_browser->setFocus(Qt::OtherFocusReason);
        m_browser->selectRow(row, false);
        m_browser->scrollRowToVisible(row);
        return;
    }
    m_browser->deselectAll();
    controller->makeFirstResponder();
    TCardTextView* editor = text->editor();
    QTextDocument* document = editor->document();
    // An empty document keeps the focus but gets no caret placement.
    if (document->isEmpty()) return;
    // The column as an x in the text view; the line is the first one going down, the last going up.
    const QPoint origin = editor->viewport()->mapFrom(m_browser->viewport(), rect.topRight().toPoint());
    const double x = origin.x();
    double y = 0.0;
    if (startFromEnd) {
        const QTextBlock last = document->lastBlock();
        const QRectF block = document->documentLayout()->blockBoundingRect(last);
        const QTextLayout* layout = last.layout();
        // A line's rectangle is relative to its block, so the last block's top is added. Without a
        // layout, the block's middle is used.
        y = block.top() + (layout && layout->lineCount() > 0
                               ? layout->lineAt(layout->lineCount() - 1).rect().center().y()
                               : block.height() / 2);
    } else {
        const QTextBlock first = document->firstBlock();
        const QTextLayout* layout = first.layout();
        y = layout && layout->lineCount() > 0 ? layout->lineAt(0).rect().center().y() : 1.0;
    }
    const int position = document->documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit);
    // When hitTest finds no position (-1), the range is set at INT_MAX, past any text length.
    text->setSelectedRange(position < 0 ? INT_MAX : position, 0);
}
