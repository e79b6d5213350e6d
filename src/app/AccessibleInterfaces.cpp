#include "AccessibleInterfaces.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace AccessibleInterfaces {

namespace {

// A combo box read by its name; its choice is its value and its text (what a screen reader reads as
// what it shows), a change of choice is told, and its action opens its list.
class NamedComboBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        // Qt tells the change of value; the text shown changes with it (an editable one's field tells
        // its own). One interface per box: told once.
        QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString& text) {
            if (box->isEditable()) return;
            QAccessibleTextUpdateEvent shown(box, 0, QString(), text);
            QAccessible::updateAccessibility(&shown);
        });
    }

    QString text(QAccessible::Text kind) const override {
        // Unnamed, it is read by its choice, as Qt reads it.
        if (kind == QAccessible::Value || (kind == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // An editable one is read through its field.
        if (type == QAccessible::TextInterface && !box()->isEditable())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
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

    // Its text: the choice shown, read only.
    QString text(int startOffset, int endOffset) const override {
        return box()->currentText().mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return int(box()->currentText().size()); }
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

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked for the most derived class first: answered there only.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(object)) return new NamedComboBox(box);
    if (!widget->isWindow()) return nullptr;
    if (object->inherits("NSPopover")) return new QAccessibleWidget(widget, QAccessible::Dialog);
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
        return nullptr;
    for (const char* own : {"QDialog", "QMainWindow", "QMenu", "QAbstractScrollArea", "QAbstractButton",
                            "QLabel", "QLineEdit", "QComboBox"})
        if (object->inherits(own)) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(interfaceFor);
}

} // namespace AccessibleInterfaces
