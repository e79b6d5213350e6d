/*
 * Seeds the settings store in two passes and answers two questions about it.
 * PopulateDefaultPreferences writes every first-launch value without checking what is already
 * stored. PopulateMandatoryPreferences overwrites a few keys outright and, through fillFont,
 * fillColour and one inline check, writes the others only where objectForKey gives no valid value.
 * Fonts are platform system fonts set to a point size, and both fonts and colours are stored
 * through UserDefaultsUtilities. The default calendar comes from the event store when one exists,
 * both when seeding and in DefaultCardCalendarIdentifier.
 */
#include "Preferences.h"

#include "Globals.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/EKCalendar.h"
#include "platform/calendar/EKEventStore.h"
#include "utilities/Clock.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace {

// Starts from the platform's font for the kind, general or fixed-pitch, and changes only its point
// size, so family and weight follow the system.
QFont systemFont(double size, QFontDatabase::SystemFont kind = QFontDatabase::GeneralFont) {
    QFont font = QFontDatabase::systemFont(kind);
    font.setPointSizeF(size);
    return font;
}

// A grey with equal components. Level and alpha are fractions from 0 to 1, so white(0.12, 0.9) is
// a near-black at 90% opacity.
QColor white(double level, double alpha) {
    return QColor::fromRgbF(level, level, level, alpha);
}

// Both passes use this for the completed-task colour, so a first-launch value and a later fill-in
// are the same grey.
QColor darkGrey() {
    return white(1.0 / 3.0, 1.0);
}

// The palette is read only when the application object is a QGuiApplication. With a core-only
// application or none at all, qobject_cast gives null and a fixed light blue is used instead. The
// colour is taken at call time, so a later palette change does not alter what was stored.
QColor selectedTextBackground() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return QColor::fromRgbF(0.7f, 0.84f, 1.0f);
}

void setColour(UserDefaults& defaults, const QString& key, const QColor& colour) {
    UserDefaultsUtilities::setColorForKey(defaults, colour, key);
}

// An invalid QVariant from objectForKey counts as unset. Any stored value, even one the person
// chose, is left alone, and fillFont follows the same rule.
void fillColour(UserDefaults& defaults, const QString& key, const QColor& colour) {
    if (!defaults.objectForKey(key).isValid()) setColour(defaults, key, colour);
}

void fillFont(UserDefaults& defaults, const QString& key, const QFont& font) {
    if (!defaults.objectForKey(key).isValid()) UserDefaultsUtilities::setFontForKey(defaults, font, key);
}

} // namespace

void PopulateDefaultPreferences() {
    UserDefaults& defaults = NSPrefs();
    // Keys are held by pointer so the table copies no strings. Each pair is written in order,
    // replacing whatever was stored.
    const std::pair<const QString*, bool> switches[] = {
        {&kPreferenceKeyDockAnimation, false},
        {&kPreferenceHideOnDeactive, false},
        {&kPreferenceKeyCheckForUpdates, true},
        {&kPreferenceKeyShowSheetBrowser, true},
        {&kPreferenceKeyShowSheetsAsList, false},
        {&kPreferenceKeyShowSheetsAsDrawer, false},
        {&kPreferenceKeyShowGroupRowsInBrowser, true},
        {&kPreferenceKeyDrawSheetGroupRows, false},
        {&kPreferenceKeyAutoHideSheetBrowser, false},
        {&kPreferenceKeySheetChangeNotifications, true},
        {&kPreferenceKeyEventMissingNotifications, true},
        {&kPreferenceKeyCompletionAffectsChildren, true},
        {&kPreferenceKeyShowDatesInSideBar, false},
        {&kPreferenceKeyInheritRowNumbering, true},
        {&kPreferenceKeyAutoHideInfoButton, true},
        {&kPreferenceKeySnapToGrid, false},
        {&kPreferenceKeyAnimateSheetTransitions, true},
        {&kPreferenceKeyAnimateCardTransitions, false},
        {&kPreferenceKeyAnimateDashboardTransitions, false},
        {&kPreferenceKeyEnableAnimationShadows, false},
        {&kPreferenceKeyDashboardDesktopFading, false},
    };
    for (const auto& [key, value] : switches) defaults.setBoolForKey(value, *key);

    defaults.setIntegerForKey(3, kPreferenceKeyDefaultNewCardKind);
    defaults.setIntegerForKey(2, kPreferenceKeyDefaultNewItemKind);

    // List, task and note text share the 13-point general font, and plain text gets the
    // fixed-pitch font at the same size.
    UserDefaultsUtilities::setFontForKey(defaults, systemFont(13), kPreferenceKeyListFont);
    UserDefaultsUtilities::setFontForKey(defaults, systemFont(13), kPreferenceKeyTaskFont);
    UserDefaultsUtilities::setFontForKey(defaults, systemFont(13), kPreferenceKeyNoteFont);
    UserDefaultsUtilities::setFontForKey(defaults, systemFont(13, QFontDatabase::FixedFont),
                                         kPreferenceKeyPlainTextFont);

    defaults.setObjectForKey(QStringLiteral("Default"), kPreferenceKeyDefaultCardTheme);
    defaults.setBoolForKey(false, kPreferenceKeyDefaultCardShowBottomBar);
    defaults.setBoolForKey(false, kPreferenceKeyDefaultCardShowSideBar);
    defaults.setIntegerForKey(0, kPreferenceKeyDefaultRowNumbering);
    defaults.setObjectForKey(QStringLiteral("-"), kPreferenceKeyListPrefix);
    defaults.setObjectForKey(QStringLiteral(")"), kPreferenceKeyListSuffix);
    defaults.setBoolForKey(false, kPreferenceKeyExportAsPlainText);

    // The store is made after the defaults at launch; without it the key stays unset and
    // DefaultCardCalendarIdentifier answers the store's default later.
    if (std::shared_ptr<EKEventStore> store = EventStore())
        if (std::shared_ptr<EKCalendar> calendar = store->defaultCalendarForNewEvents())
            defaults.setObjectForKey(calendar->calendarIdentifier(), kPreferenceKeyDefaultCardCalendar);

    // After this runs the key holds 3. The mandatory pass writes 0 only when the key is unset, so
    // it leaves the 3 in place; 0 lands only where this pass never wrote the key.
    defaults.setIntegerForKey(3, kPreferenceKeyCompletedTaskStyle);
    setColour(defaults, kPreferenceKeyCompletedTaskColor, darkGrey());

    // Text editing. Grammar checking and data detection are kept and read back but do nothing here.
    defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
    defaults.setBoolForKey(true, kPreferenceKeyAutomaticSpellingCorrectionEnabled);
    defaults.setBoolForKey(false, kPreferenceKeyGrammarCheckingEnabled);
    defaults.setBoolForKey(false, kPreferenceKeySmartInsertDeleteEnabled);
    defaults.setBoolForKey(false, kPreferenceKeyAutomaticTextReplacementEnabled);
    defaults.setBoolForKey(false, kPreferenceKeyAutomaticQuoteSubstitutionEnabled);
    setColour(defaults, kPreferenceKeyInsertionPointColor, Qt::black);
    setColour(defaults, kPreferenceKeySelectedTextBackgroundColor, selectedTextBackground());
    defaults.setBoolForKey(true, kPreferenceKeyAlwaysPasteAndMatchStyle);

    setColour(defaults, kPreferenceKeyDesktopColor, Qt::white);
    defaults.setFloatForKey(1.0f, kPreferenceKeyDesktopTransparency);
    defaults.setBoolForKey(true, kPreferenceKeyDesktopInheritFromSystem);

    defaults.setIntegerForKey(7, kPreferenceKeyPortalLevel);
    defaults.setObjectForKey(Clock::shared().now(), kPreferenceKeyPreviousPortalRequest);
    // The mandatory pass fills a different grey, 0.15 and opaque, but only where the key is unset,
    // so this 0.12 grey at 0.9 alpha stays once it is written.
    setColour(defaults, kPreferenceKeyDrawerBackgroundColor, white(0.12, 0.9));
}

void PopulateMandatoryPreferences() {
    UserDefaults& defaults = NSPrefs();
    // "animateCardTransitions" is forced off only on systems older than any this runs on.
    defaults.setBoolForKey(false, kPreferenceKeyDockAnimation);
    // These are forced on each call, so a stored false for update checks or a stored true for dock
    // animation does not survive it. The sheet browser width is likewise reset to 233.
    defaults.setBoolForKey(true, kPreferenceKeyCheckForUpdates);
    // The side-bar and tab fonts are set in Preferences, so a launch only fills them in when unset.
    fillFont(defaults, kPreferenceKeySideBarFont, systemFont(12));
    fillFont(defaults, kPreferenceKeyTabFont, systemFont(13));
    defaults.setIntegerForKey(233, kPreferenceKeySheetBrowserWidth);
    // Done inline because there is no integer fill helper; it uses the same unset test as
    // fillColour.
    if (!defaults.objectForKey(kPreferenceKeyCompletedTaskStyle).isValid())
        defaults.setIntegerForKey(0, kPreferenceKeyCompletedTaskStyle);
    fillColour(defaults, kPreferenceKeyCompletedTaskColor, darkGrey());
    fillColour(defaults, kPreferenceKeyInsertionPointColor, Qt::black);
    fillColour(defaults, kPreferenceKeySelectedTextBackgroundColor, selectedTextBackground());
    fillColour(defaults, kPreferenceKeyDrawerBackgroundColor, white(0.15, 1.0));
}

// Matches the six text-editing switches and the two text colours. alwaysPasteAndMatchStyle is
// seeded in the same block but is not among them, so a change to it answers false.
bool IsKeyTextPreference(const QString& key) {
    return key == kPreferenceKeyContinuousSpellCheckingEnabled ||
           key == kPreferenceKeyAutomaticSpellingCorrectionEnabled ||
           key == kPreferenceKeyGrammarCheckingEnabled || key == kPreferenceKeySmartInsertDeleteEnabled ||
           key == kPreferenceKeyAutomaticTextReplacementEnabled ||
           key == kPreferenceKeyAutomaticQuoteSubstitutionEnabled ||
           key == kPreferenceKeyInsertionPointColor || key == kPreferenceKeySelectedTextBackgroundColor;
}

QString DefaultCardCalendarIdentifier() {
    const QString stored = NSPrefs().stringForKey(kPreferenceKeyDefaultCardCalendar);
    // An empty stored string counts as unset and falls through to the store. With no store, or a
    // store without a default calendar, the result is an empty string.
    if (!stored.isEmpty()) return stored;
    if (std::shared_ptr<EKEventStore> store = EventStore())
        if (std::shared_ptr<EKCalendar> calendar = store->defaultCalendarForNewEvents())
            return calendar->calendarIdentifier();
    return {};
}
