#include "AccessibleInterfaces.h"

#include "windows/outline/OutlineView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

namespace AccessibleInterfaces {

namespace {

// A control that shows one line it does not let be edited there (a combo box's choice, a recorded
// key): a screen reader reads that line as its text.
class ShownLine : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    using QAccessibleWidget::QAccessibleWidget;

    virtual QString shown() const = 0;

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override { return QAccessibleWidget::text(kind); }
    QString text(int startOffset, int endOffset) const override {
        return shown().mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return 0; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

// A combo box read by its name; its choice is its value and its text (what a screen reader reads as
// what it shows), a change of choice is told, and its action opens its list.
class NamedComboBox : public ShownLine {
public:
    explicit NamedComboBox(QComboBox* box) : ShownLine(box, QAccessible::ComboBox) {
        // Qt tells the change of value; the text shown changes with it (an editable one's field tells
        // its own). One interface per box: told once.
        QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString& text) {
            if (box->isEditable()) return;
            QAccessibleTextUpdateEvent shown(box, 0, QString(), text);
            QAccessible::updateAccessibility(&shown);
        });
    }

    QString shown() const override { return box()->currentText(); }
    using ShownLine::text;
    QString text(QAccessible::Text kind) const override {
        // Unnamed, it is read by its choice, as Qt reads it.
        if (kind == QAccessible::Value || (kind == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // An editable one is read through its field.
        if (type == QAccessible::TextInterface && box()->isEditable()) return nullptr;
        return ShownLine::interface_cast(type);
    }
    // Its list, named after it, then its field when it is editable, as Qt's own interface lists them.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            QAbstractItemView* list = box()->view();
            const QString name = text(QAccessible::Name);
            if (list->accessibleName() != name) list->setAccessibleName(name);
            return QAccessible::queryAccessibleInterface(list);
        }
        if (index == 1 && box()->lineEdit()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    void doAction(const QString& name) override {
        if (name == showMenuAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// The hot-key recorder, which takes the keys itself (its field inside only shows them): a text field
// read by its name, with the key recorded as its value and its text; a new key is told.
class KeyRecorder : public ShownLine {
public:
    explicit KeyRecorder(QKeySequenceEdit* recorder) : ShownLine(recorder, QAccessible::EditableText) {
        QObject::connect(recorder, &QKeySequenceEdit::keySequenceChanged, recorder,
                         [recorder, told = shownKeys(recorder)](const QKeySequence& keys) mutable {
                             const QString now = keys.toString(QKeySequence::NativeText);
                             QAccessibleTextUpdateEvent shown(recorder, 0, told, now);
                             QAccessible::updateAccessibility(&shown);
                             told = now;
                         });
    }

    QString shown() const override { return shownKeys(static_cast<QKeySequenceEdit*>(widget())); }
    using ShownLine::text;
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return shown();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        return state;
    }

private:
    static QString shownKeys(const QKeySequenceEdit* recorder) {
        return recorder->keySequence().toString(QKeySequence::NativeText);
    }
};

TCardOutlineView* outlineOfRow(const QWidget* row) {
    for (QWidget* each = row->parentWidget(); each; each = each->parentWidget())
        if (auto* outline = qobject_cast<TCardOutlineView*>(each)) return outline;
    return nullptr;
}

// A row of a card's outline, an item of the list the outline is: read as the outline says the row
// (its text, a task's state, its level), and selected with the row.
class OutlineRow : public QAccessibleWidget {
public:
    explicit OutlineRow(TCardItemTableRowView* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        // Only of a row the outline shows: the item of a row on its way out may be gone.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const TCardOutlineView* outline = outlineOfRow(widget());
                outline && outline->rowForItem(row()->item()) >= 0)
                return outline->spokenRow(row()->item());
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }

private:
    TCardItemTableRowView* row() const { return static_cast<TCardItemTableRowView*>(widget()); }
};

// One of the program's own top-level windows. As the focus moves between windows, Qt tells assistive
// tools of each window's activation twice: from each window's focus event, before the application has
// named the new active window (the window left would be heard activated again, the one reached
// deactivated), and from the activation events once it has. Only the second is told: while the focus
// is handed over (the window holding it is not yet the application's active one, or the reverse) this
// is no window. A menu holding the focus over a window leaves it one.
class OwnWindow : public QAccessibleWidget {
public:
    explicit OwnWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        const QWindow* focus = QGuiApplication::focusWindow();
        if (focus && focus->type() == Qt::Popup) return QAccessible::Window;
        const bool focused = focus && focus == widget()->windowHandle();
        return focused == (QApplication::activeWindow() == widget()) ? QAccessible::Window
                                                                     : QAccessible::Client;
    }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked for the most derived class first: answered there only.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(object)) return new NamedComboBox(box);
    if (auto* recorder = qobject_cast<QKeySequenceEdit*>(object)) return new KeyRecorder(recorder);
    if (auto* outline = qobject_cast<TCardOutlineView*>(object))
        return new QAccessibleWidget(outline, QAccessible::List);
    if (auto* row = qobject_cast<TCardItemTableRowView*>(object)) return new OutlineRow(row);
    if (!widget->isWindow()) return nullptr;
    if (object->inherits("NSPopover")) return new QAccessibleWidget(widget, QAccessible::Dialog);
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
        return nullptr;
    for (const char* own : {"QDialog", "QMainWindow", "QMenu", "QAbstractScrollArea", "QAbstractButton",
                            "QLabel", "QLineEdit", "QComboBox"})
        if (object->inherits(own)) return nullptr;
    return new OwnWindow(widget);
}

} // namespace

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(interfaceFor);
}

} // namespace AccessibleInterfaces
