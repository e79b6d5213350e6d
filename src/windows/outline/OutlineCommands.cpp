/*
 * Implements the outline's undo steps as QUndoCommand subclasses that change the card's item tree
 * and then tell the outline controller which rows to redraw. Each step retains the rows it
 * touches, so redo and undo can replay on rows that have left the tree. ChangeTasks skips its
 * first redo because the change is already made, and EditText's first redo only sets the model
 * text. Steps that take rows out move the keyboard focus to a row still shown, or to the outline.
 */
#include "OutlineCommands.h"

#include "OutlineViewController.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/Task.h"
#include "platform/calendar/EKCalendar.h"
#include "platform/calendar/EKEventStore.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/TextItemViewController.h"

#include <QApplication>
#include <QTextCursor>

#include <climits>

namespace OutlineCommands {

namespace {

// The text of the outline's row being edited; null when none.
const TCardTextView* editedText(TOutlineViewController* controller) {
    // The focus widget counts only if it is a card text view bound to a row and lies inside this
    // outline's browser, so editing in another card is ignored.
    auto* text = qobject_cast<const TCardTextView*>(QApplication::focusWidget());
    return text && text->cardItem() && controller->browser()->isAncestorOf(text) ? text : nullptr;
}

// Whether the row being edited is one of the rows or inside one.
bool editsOneOf(TOutlineViewController* controller, const QList<Ref<TCardItem>>& items) {
    const TCardTextView* text = editedText(controller);
    // Walks from the edited row up through its parents, so editing a child of one of the rows
    // counts as editing that row.
    for (const TTreeNode* node = text ? text->cardItem() : nullptr; node; node = node->GetParent())
        for (const Ref<TCardItem>& item : items)
            if (item.get() == node) return true;
    return false;
}

// Editing goes on in the row, at the caret; the outline takes the keys when there is no row.
void editRow(TOutlineViewController* controller, TCardItem* item, qint64 caret) {
    // A null item, or one with no parent, can't hold a caret, so the outline's primary input takes
    // the keys.
    if (!item || !item->GetParent()) {
        controller->makePrimaryInputFirstResponder();
        return;
    }
    controller->makeItemFirstResponder(item);
    // The caret is placed only when the row's controller can navigate text; RemoveItem passes
    // INT_MAX here to ask for the end of the row.
    if (auto* text =
            dynamic_cast<TKeyboardTextNavigationProtocol*>(controller->browser()->controllerForItem(item)))
        text->setSelectedRange(caret, 0);
}

} // namespace

InsertItems::InsertItems(TOutlineViewController* controller, const QList<TCardItem*>& items,
                         TCardItem* parent, qint64 index)
    : QUndoCommand(QStringLiteral("Add Item")), m_controller(controller),
      m_parent(Ref<TCardItem>::retain(controller->resolved(parent))), m_index(index) {
    for (TCardItem* item : items) m_items << Ref<TCardItem>::retain(item);
    // The edited row and its caret are taken when the step is made, so undo can go back there even
    // after the focus has moved.
    if (const TCardTextView* text = editedText(controller)) {
        m_origin = Ref<TCardItem>::retain(text->cardItem());
        m_caret = text->textCursor().position();
    }
}

void InsertItems::redo() {
    QList<TCardItem*> items;
    // Rows inserted at one index keep their order: each goes after the one before it.
    const bool append = m_index < 0 || m_index >= m_parent->ChildCount();
    qint64 at = m_index;
    for (const Ref<TCardItem>& item : m_items) {
        m_parent->InsertChild(item.get(), append ? -1 : at++);
        items << item.get();
    }
    m_controller->didInsertItems(items, m_parent.get());
}

void InsertItems::undo() {
    // Checked before the rows go, since removing them can take the focused text view with them.
    const bool editingInserted = editsOneOf(m_controller, m_items);
    for (const Ref<TCardItem>& item : m_items) item->RemoveFromParent();
    m_controller->didChangeRows(m_parent.get());
    // Editing a row taken back goes on in the row where the rows were added, at its caret.
    if (editingInserted) editRow(m_controller, m_origin.get(), m_caret);
    // The focus went with a row: the outline takes it, so the keys go on working in the card.
    if (!QApplication::focusWidget()) m_controller->makePrimaryInputFirstResponder();
}

RemoveItem::RemoveItem(TOutlineViewController* controller, TCardItem* item, TCardItem* parent)
    : QUndoCommand(QStringLiteral("Remove Item")), m_controller(controller),
      m_item(Ref<TCardItem>::retain(item)), m_parent(Ref<TCardItem>::retain(controller->resolved(parent))),
      m_index(item->GetIndex()) {}

void RemoveItem::redo() {
    // Cleared first, so a redo after an undo does not store the same events twice.
    m_events.clear();
    // The whole subtree is searched, the row included, so tasks nested under the removed row get
    // their events back as well.
    for (TObject* node : *m_item->GetAllChildrenIncludingSelf())
        if (auto* task = dynamic_cast<TTask*>(node); task && task->HasEvent())
            m_events.append({Ref<TCardItem>::retain(task), task->GetEvent()->data()});
    const bool editingRemoved = editsOneOf(m_controller, {m_item});
    // The row number is read before removal; afterwards row - 1 names the row just above, and for
    // row 0 editRow falls back to the outline if itemAtRow gives null.
    const qint32 row = m_controller->browser()->rowForItem(m_item.get());
    m_item->RemoveFromParent();
    m_controller->didChangeRows(m_parent.get());
    // Editing the row taken out goes on at the end of the row above it.
    if (editingRemoved) editRow(m_controller, m_controller->browser()->itemAtRow(row - 1), INT_MAX);
}

void RemoveItem::undo() {
    // The row goes back at the index it had when the step was made, so undoing steps in reverse
    // order rebuilds the former layout.
    m_parent->InsertChild(m_item.get(), m_index);
    for (const SavedEvent& saved : std::as_const(m_events))
        static_cast<TTask*>(saved.task.get())->RestoreEvent(saved.data);
    m_controller->didInsertItems({m_item.get()}, m_parent.get());
}

// Each task's state read now becomes its after state, so the step must be made once the change has
// been applied.
ChangeTasks::ChangeTasks(const TaskStates& before, const QString& name) : QUndoCommand(name) {
    for (const auto& [task, state] : before)
        m_tasks.append({Ref<TCardItem>::retain(task), state, task->GetState()});
}

bool ChangeTasks::changesAnything() const {
    return std::any_of(m_tasks.begin(), m_tasks.end(),
                       [](const Change& change) { return !(change.before == change.after); });
}

void ChangeTasks::redo() {
    // The first redo finds the change made.
    if (!m_shown) {
        m_shown = true;
        return;
    }
    for (const Change& change : std::as_const(m_tasks))
        if (!(change.before == change.after)) static_cast<TTask*>(change.task.get())->SetState(change.after);
}

void ChangeTasks::undo() {
    // Undo walks the tasks in reverse so that, if a task appears twice, the state left is the
    // earliest before state.
    for (auto change = m_tasks.crbegin(); change != m_tasks.crend(); ++change)
        if (!(change->before == change->after))
            static_cast<TTask*>(change->task.get())->SetState(change->before);
}

MoveItem::MoveItem(TOutlineViewController* controller, TCardItem* item, TCardItem* parent, qint64 index)
    : QUndoCommand(QStringLiteral("Move Item")), m_controller(controller),
      m_item(Ref<TCardItem>::retain(item)), m_parent(Ref<TCardItem>::retain(controller->resolved(parent))),
      m_index(index) {}

void MoveItem::redo() {
    // The former parent and index are read on every redo rather than when the step is made, so
    // undo returns the row to wherever it stood just before.
    m_oldParent = Ref<TCardItem>::retain(static_cast<TCardItem*>(m_item->GetParent()));
    m_oldIndex = m_item->GetIndex();
    // InsertChild takes the row from its old parent straight to the new one, so a task row never
    // stands without a parent and keeps its calendar event.
    m_parent->InsertChild(m_item.get(), m_index);
    m_controller->didInsertItems({m_item.get()}, m_parent.get());
    // The old parent's markers are refreshed only when the row left it for another parent.
    if (m_oldParent && m_oldParent.get() != m_parent.get()) m_controller->updateMarkers(m_oldParent.get());
}

void MoveItem::undo() {
    // Without a former parent there is no place to return to, so undo does nothing.
    if (!m_oldParent) return;
    m_oldParent->InsertChild(m_item.get(), m_oldIndex);
    m_controller->didInsertItems({m_item.get()}, m_oldParent.get());
    if (m_oldParent.get() != m_parent.get()) m_controller->updateMarkers(m_parent.get());
}

ExpandItem::ExpandItem(TOutlineViewController* controller, TCardItem* item, bool expand)
    : QUndoCommand(expand ? QStringLiteral("Expand Item") : QStringLiteral("Collapse Item")),
      m_controller(controller), m_item(Ref<TCardItem>::retain(item)), m_expand(expand) {}

void ExpandItem::redo() {
    if (m_expand)
        m_controller->browser()->expandItem(m_item.get());
    else
        m_controller->browser()->collapseItem(m_item.get());
}

void ExpandItem::undo() {
    if (m_expand)
        m_controller->browser()->collapseItem(m_item.get());
    else
        m_controller->browser()->expandItem(m_item.get());
}

ChangeTextStyle::ChangeTextStyle(TOutlineViewController* controller, TCardItem* item, const QColor& color)
    : QUndoCommand(QStringLiteral("Change Color")), m_controller(controller),
      m_item(Ref<TCardItem>::retain(item)), m_isFont(false), m_color(color) {}

ChangeTextStyle::ChangeTextStyle(TOutlineViewController* controller, TCardItem* item, const QFont& font)
    : QUndoCommand(QStringLiteral("Change Font")), m_controller(controller),
      m_item(Ref<TCardItem>::retain(item)), m_isFont(true), m_font(font) {}

void ChangeTextStyle::apply(bool redoing) {
    // With no text controller for the row, neither redo nor undo changes anything.
    TTextItemViewController* row = m_controller->textControllerFor(m_item.get());
    if (!row) return;
    TCardTextView* editor = row->editor();
    QTextCursor cursor(editor->document());
    // The former look is read only on redo; an empty document has no character format to read, so
    // the editor's current color and font are kept instead.
    if (redoing) {
        const QTextCharFormat current = cursor.charFormat();
        m_oldColor = editor->document()->isEmpty() ? editor->textColor() : current.foreground().color();
        m_oldFont = editor->document()->isEmpty() ? editor->currentFont() : current.font();
    }
    // This step is the undo of the change: the text view records no typing step of its own.
    row->changeTextWithoutUndoStep([&] {
        // The whole document is selected and the format merged, so only the color or only the font
        // changes and other character attributes stay.
        cursor.select(QTextCursor::Document);
        QTextCharFormat format;
        if (m_isFont)
            format.setFont(redoing ? m_font : m_oldFont);
        else
            format.setForeground(redoing ? m_color : m_oldColor);
        cursor.mergeCharFormat(format);
        // The editor's current format is set too, so text typed afterwards, also in an empty row,
        // takes the same color or font.
        if (m_isFont)
            editor->setCurrentFont(redoing ? m_font : m_oldFont);
        else
            editor->setTextColor(redoing ? m_color : m_oldColor);
    });
    row->recalculateRow();
}

void ChangeTextStyle::redo() {
    apply(true);
}

void ChangeTextStyle::undo() {
    apply(false);
}

EditText::EditText(TOutlineViewController* controller, TCardItem* item, Edit edit)
    : QUndoCommand(QStringLiteral("Typing")), m_controller(controller), m_item(Ref<TCardItem>::retain(item)),
      m_edit(std::move(edit)) {}

void EditText::redo() {
    // After the first redo, the text goes through the row's view, which focuses the row and places
    // the caret.
    if (m_shown) {
        show(m_edit.after, m_edit.caretAfter);
        return;
    }
    static_cast<TTextItem*>(m_item.get())->SetText(m_edit.after);
    m_shown = true;
}

void EditText::undo() {
    show(m_edit.before, m_edit.caretBefore);
}

bool EditText::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const EditText*>(other);
    // QUndoStack merges only steps with the same id(), 1 here. Example: typing "a" moves the caret
    // from 3 to 4, then "b" from 4 to 5; the two merge into one step from 3 to 5. A caret jump or
    // a non-typing edit starts a new step.
    if (next->m_item.get() != m_item.get() || !m_edit.typing || !next->m_edit.typing ||
        next->m_edit.caretBefore != m_edit.caretAfter)
        return false;
    // The merged step keeps its own before text and caret and takes the later after.
    m_edit.after = next->m_edit.after;
    m_edit.caretAfter = next->m_edit.caretAfter;
    return true;
}

void EditText::show(const AttributedString& text, qint64 caret) {
    auto* item = static_cast<TTextItem*>(m_item.get());
    TTextItemViewController* row = m_controller->textControllerFor(item);
    // Without a row editor only the model is set, and the focus stays where it is.
    if (!row || !row->editor()) {
        item->SetText(text);
        return;
    }
    m_controller->makeItemFirstResponder(item);
    row->replaceText(text, caret);
}

} // namespace OutlineCommands
