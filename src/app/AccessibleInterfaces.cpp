#include "AccessibleInterfaces.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace AccessibleInterfaces {

namespace {

// A combo box read by its name; its choice is its value, and its action opens its list.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // Unnamed, it is read by its choice, as Qt reads it.
        if (kind == QAccessible::Value || (kind == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }
    // Its list, then its field when it is editable, as Qt's own interface lists them.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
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
