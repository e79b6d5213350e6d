#include "AccessibleInterfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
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
