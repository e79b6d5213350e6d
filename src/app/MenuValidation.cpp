/*
 * Works out, for one menu item and the state the caller gathered, whether the item is enabled,
 * checked, hidden and what title it shows. Two fixed name sets gate whole groups first: browser
 * commands are disabled while no sheet browser is available, and sheet commands while no sheet is
 * active. Both gates return at once with the other fields left at their defaults. The remaining
 * rules read settings through NSPrefs() and set only the fields they concern. A command no rule
 * names gets the default Result: enabled, shown, and its check mark and title left alone.
 */
#include "MenuValidation.h"

#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/UserDefaults.h"

#include <QSet>

namespace MenuValidation {

namespace {

bool pref(const QString& key) {
    return NSPrefs().boolForKey(key);
}

// Commands that need a sheet browser; "sheetsMenu" is listed so the sheets submenu itself is
// disabled along with its items. The set is built once, on first call.
const QSet<QString>& browserActions() {
    static const QSet<QString> actions{QStringLiteral("nextSheet"),
                                       QStringLiteral("previousSheet"),
                                       QStringLiteral("addSheetGroup"),
                                       QStringLiteral("toggleSheetBrowser"),
                                       QStringLiteral("autoHideSheetBrowser"),
                                       QStringLiteral("showSheetsAsList"),
                                       QStringLiteral("showSheetsAsDrawer"),
                                       QStringLiteral("showGroupRowsInBrowser"),
                                       QStringLiteral("sheetBrowserSideChanged"),
                                       QStringLiteral("deleteSheet"),
                                       QStringLiteral("revealSheetInFinder"),
                                       QStringLiteral("openSheetFolder"),
                                       QStringLiteral("sheetsMenu")};
    return actions;
}

// Commands that need an active sheet. "deleteSheet" and "revealSheetInFinder" are in both sets,
// and the browser gate is checked first.
const QSet<QString>& sheetActions() {
    static const QSet<QString> actions{
        QStringLiteral("deleteSheet"),          QStringLiteral("revealSheetInFinder"),
        QStringLiteral("newListCard"),          QStringLiteral("newMemoleaf"),
        QStringLiteral("newJobslate"),          QStringLiteral("newDocument"),
        QStringLiteral("importDocumentAsList"), QStringLiteral("importDocumentAsTasks"),
        QStringLiteral("importDocumentAsNote"), QStringLiteral("addSheetAsStack")};
    return actions;
}

} // namespace

Result validate(const Item& item, const Context& context) {
    Result result;
    const QString& action = item.action;
    // Returns early so that no later rule can enable the item again.
    if (browserActions().contains(action) && !context.browserAvailable) {
        result.enabled = false;
        return result;
    }
    // No return here: with one sheet (sheetCount 1) both commands are disabled, and with two or
    // more they are enabled.
    if (action == QLatin1String("nextSheet") || action == QLatin1String("previousSheet"))
        result.enabled = context.sheetCount > 1;
    // Checks only the item whose represented object equals the active UUID. The emptiness test
    // keeps an item whose represented object is empty from being checked while no sheet is active.
    if (action == QLatin1String("openSheet"))
        result.checked = !context.activeSheetUUID.isEmpty() &&
                         item.representedObject.toString() == context.activeSheetUUID;
    // Second gate, placed before the settings rules, so a sheet command with no active sheet is
    // only disabled.
    if (sheetActions().contains(action) && context.activeSheetUUID.isEmpty()) {
        result.enabled = false;
        return result;
    }
    // Checks the side item whose tag equals the stored side number.
    if (action == QLatin1String("sheetBrowserSideChanged"))
        result.checked = item.tag == NSPrefs().integerForKey(kPreferenceKeySheetBrowserSide);
    else if (action == QLatin1String("autoHideSheetBrowser")) {
        // Offered only while the browser is shown and windows can slide.
        result.enabled = pref(kPreferenceKeyShowSheetBrowser) && context.windowPlacesKnown;
        result.checked = pref(kPreferenceKeyAutoHideSheetBrowser);
    } else if (action == QLatin1String("toggleSheetBrowser")) {
        // Disabled only when auto-hide is on and window places are known. The title follows the
        // current show setting.
        result.enabled = !pref(kPreferenceKeyAutoHideSheetBrowser) || !context.windowPlacesKnown;
        result.title = pref(kPreferenceKeyShowSheetBrowser) ? QStringLiteral("Hide Sheet Browser")
                                                            : QStringLiteral("Show Sheet Browser");
    } else if (action == QLatin1String("showSheetsAsList")) {
        result.checked = pref(kPreferenceKeyShowSheetsAsList);
        // List display can be chosen only while the drawer display is on; the check mark still
        // follows the setting.
        if (!pref(kPreferenceKeyShowSheetsAsDrawer)) result.enabled = false;
    } else if (action == QLatin1String("showSheetsAsDrawer"))
        result.checked = pref(kPreferenceKeyShowSheetsAsDrawer);
    else if (action == QLatin1String("showGroupRowsInBrowser"))
        result.checked = pref(kPreferenceKeyShowGroupRowsInBrowser);
    else if (action == QLatin1String("addSheetGroup"))
        result.enabled = pref(kPreferenceKeyShowGroupRowsInBrowser);
    else if (action == QLatin1String("toggleDashboardMode"))
        result.title = pref(kPreferenceKeyDashboardMode) ? QStringLiteral("Disable Dashboard Mode")
                                                         : QStringLiteral("Enable Dashboard Mode");
    else if (action == QLatin1String("togglePasteAndMatchStyle"))
        result.checked = pref(kPreferenceKeyAlwaysPasteAndMatchStyle);
    else if (action == QLatin1String("checkForUpdates"))
        result.hidden = context.sandboxed;
    return result;
}

} // namespace MenuValidation
