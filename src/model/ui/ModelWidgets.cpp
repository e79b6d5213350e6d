/*
 * Builds Qt widgets and menus from the model's preferences and colours, and toggles the program's
 * top-level windows for the activation hot key. Text views get stored switches as properties and
 * stored caret and selection colours through their palette. Colour menus and calendar lists are
 * made of actions that carry a colour or identifier as data, mostly through colourItem.
 * WidgetApplicationActivation keeps the windows hide() put away in m_hidden; isActive reads that
 * list, and arrangeInFront shows those windows again, clears the list, then raises and activates
 * through activateIgnoringOtherApps, which uses the press given by setActivatingPress when there
 * is one.
 */
#include "ModelWidgets.h"

#include "model/Preferences.h"
#include "model/Themes.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/EKCalendar.h"
#include "platform/calendar/EKEventStore.h"
#include "platform/hotkeys/WindowActivation.h"
#include "utilities/ColorUtilities.h"
#include "utilities/UserDefaultsUtilities.h"
#include "utilities/widgets/NSColoredScroller.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace ModelWidgets {

namespace {

// The action is parented to the menu, so the menu deletes it; a colour whose swatch image comes
// back null gets no icon but keeps its data and properties.
QAction* colourItem(QMenu* menu, const QString& title, const QColor& colour, const QString& action, int tag) {
    auto* item = new QAction(title, menu);
    item->setData(colour);
    item->setProperty("action", action);
    item->setProperty("tag", tag);
    const QImage swatch = ColorWellImage(colour);
    if (!swatch.isNull()) item->setIcon(QIcon(QPixmap::fromImage(swatch)));
    return item;
}

// Each key is read as a boolean from the defaults and set on editable views as a property of the
// same name.
const char* const kTextSwitches[] = {"continuousSpellCheckingEnabled",  "automaticSpellingCorrectionEnabled",
                                     "grammarCheckingEnabled",          "smartInsertDeleteEnabled",
                                     "automaticTextReplacementEnabled", "automaticQuoteSubstitutionEnabled"};

} // namespace

void UpdateTextViewPreferences(QTextEdit* textView) {
    if (!textView) return;
    UserDefaults& defaults = NSPrefs();
    // Read-only views skip every switch, but still get the caret and selection colours below.
    if (!textView->isReadOnly()) {
        for (const char* key : kTextSwitches)
            textView->setProperty(key, defaults.boolForKey(QString::fromLatin1(key)));
        textView->setProperty("automaticLinkDetectionEnabled", true);
        textView->setProperty("automaticDataDetectionEnabled", true);
    }
    // Without a stored colour the caret falls back to black.
    const QColor caret = UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyInsertionPointColor)
                             .value_or(QColor(Qt::black));
    textView->setProperty("insertionPointColor", caret);
    QPalette palette = textView->palette();
    // Without a stored colour the selection keeps the view's current active highlight.
    const QColor selected =
        UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeySelectedTextBackgroundColor)
            .value_or(palette.color(QPalette::Active, QPalette::Highlight));
    const QColor selectedText = QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
    // Setting both groups keeps the selection's look when the window loses focus; the Disabled
    // group is left as it was.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, selected);
        palette.setColor(group, QPalette::HighlightedText, selectedText);
    }
    textView->setPalette(palette);
}

QMenu* CardColorMenu(const QString& action, const QColor& current, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // Each entry goes in before the menu's current first action, so the order comes out reversed:
    // entries A, B, C give C, B, A.
    for (const QVariant& entry : DefaultCardColors()) {
        const QVariantMap colour = entry.toMap();
        const QColor value = colour.value(QStringLiteral("color")).value<QColor>();
        // A colour whose swatch cannot be drawn gets no item at all.
        if (ColorWellImage(value).isNull()) continue;
        QAction* item = colourItem(menu, colour.value(QStringLiteral("name")).toString(), value, action, 0);
        menu->insertAction(menu->actions().value(0), item); // at the top: White ends up first
    }
    menu->addSeparator();
    // "Other..." always gets the action "changeCardColor:", whatever action was passed, and tag -1
    // tells it apart from the named colours.
    QAction* other =
        colourItem(menu, QStringLiteral("Other..."), current, QStringLiteral("changeCardColor:"), -1);
    // With no valid current colour, "Other..." carries no data and no swatch.
    if (!current.isValid()) {
        other->setData(QVariant());
        other->setIcon(QIcon());
    }
    menu->addAction(other);
    return menu;
}

QMenu* ColorMenuForNamedList(const QString& listName, const QString& action, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // Any list other than "SVG" gives an empty menu, still owned by the caller.
    if (listName != QStringLiteral("SVG")) return menu;
    for (const QString& name : QColor::colorNames()) {
        const QColor colour = QColor::fromString(name);
        // Very dark colours are dropped; black, with lightness 0, never appears.
        if (colour.lightnessF() < 0.1f) continue;
        menu->addAction(colourItem(menu, name, colour, action, 0));
    }
    return menu;
}

QList<QAction*> AvailableCalendarsForEvent() {
    QList<QAction*> items;
    const std::shared_ptr<EKEventStore> store = EventStore();
    // With no event store the list is empty.
    if (!store) return items;
    for (const std::shared_ptr<EKCalendar>& calendar : store->calendarsForEntityType(EKEntityTypeEvent)) {
        // Null and read-only calendars are skipped.
        if (!calendar || !calendar->allowsContentModifications()) continue;
        // The actions have no parent, so the caller must delete them.
        auto* item = new QAction(calendar->title());
        item->setData(calendar->calendarIdentifier());
        QColor colour = ColorUtilities::colorWithCGRGB(calendar->color());
        // The alpha is forced to opaque so that the swatch shows the full colour.
        colour.setAlphaF(1.0f);
        const QImage swatch = ColorWellImage(colour);
        if (!swatch.isNull()) item->setIcon(QIcon(QPixmap::fromImage(swatch)));
        items.append(item);
    }
    return items;
}

NSColoredScroller* GetVerticalScroller(const TCardTheme&, QWidget* parent) {
    NSColoredScroller* scroller = NSColoredScroller::verticalScroller(
        NSColoredScroller::ControlSize::Small, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f), Qt::transparent);
    // Without a parent the scroller is left to the caller.
    if (parent) scroller->setParent(parent);
    return scroller;
}

namespace {

// A window the toggle hides and shows; the tray icon stays: it is the way back.
bool isToggledWindow(const QWidget* window) {
    return window->isVisible() && window->isWindow() && !window->inherits("QSystemTrayIconSys");
}

} // namespace

bool WidgetApplicationActivation::isActive() const {
    // Just hidden, the program is behind whatever the desktop has yet to report: a second press shows it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // For example, after hide() has put every window away, this gives false even while the desktop
    // still reports the application as active.
    if (!m_hidden.isEmpty() && std::none_of(windows.begin(), windows.end(), isToggledWindow)) return false;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void WidgetApplicationActivation::beep() {
    QApplication::beep();
}

void WidgetApplicationActivation::activateIgnoringOtherApps() {
    // Only the first visible top-level window is raised and activated; with none visible, nothing
    // happens.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isWindow()) {
            window->raise();
            // For the person's key the desktop is asked with what came with it: asked as the
            // program, it takes the request for focus stealing.
            if (m_press)
                WindowActivation::activate(window->windowHandle(), *m_press);
            else
                window->activateWindow();
            return;
        }
}

void WidgetApplicationActivation::hide() {
    // Windows hidden by an earlier hide stay listed until they come back.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isToggledWindow(window)) {
            // The contains check keeps a window from being listed twice after repeated hides.
            if (!m_hidden.contains(window)) m_hidden.append(window);
            window->hide();
        }
}

void WidgetApplicationActivation::arrangeInFront() {
    // A QPointer turns null when its window is destroyed, so closed windows are skipped; windows
    // marked with kStaysHiddenProperty stay hidden.
    for (const QPointer<QWidget>& window : std::as_const(m_hidden))
        if (window && !window->property(kStaysHiddenProperty).toBool()) window->show();
    // Clearing the list stops isActive from reporting the program as hidden.
    m_hidden.clear();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isWindow()) window->raise();
    activateIgnoringOtherApps();
}

} // namespace ModelWidgets
