/*
 * Names each settings key as an inline QString constant, so every file that includes this header
 * shares one object per key. It also declares the four functions Preferences.cpp defines over
 * these keys. Comparisons against the keys, such as those in IsKeyTextPreference, are plain string
 * equality. Keys that neither populate function writes, such as activeSheet, dashboardMode or
 * sheetFolder, stay unset until other code stores them.
 */
#pragma once

#include <QString>

// The program's settings keys, their first-launch defaults and the values forced on every launch,
// all in UserDefaults::standardUserDefaults().

inline const QString kPreferenceKeyActiveSheet = QStringLiteral("activeSheet");
// Card uuids, the card whose window is in front last (CardStacking).
inline const QString kPreferenceKeyCardStackingOrder = QStringLiteral("cardStackingOrder");
inline const QString kPreferenceKeyDashboardMode = QStringLiteral("dashboardMode");
// Seeded false at first launch and forced false again by PopulateMandatoryPreferences.
inline const QString kPreferenceKeyDockAnimation = QStringLiteral("dockAnimation");
inline const QString kPreferenceHideOnDeactive = QStringLiteral("hideOnDeactive");
// Seeded true, and forced true by the mandatory pass as well.
inline const QString kPreferenceKeyCheckForUpdates = QStringLiteral("checkForUpdates");
inline const QString kPreferenceKeyShowSheetBrowser = QStringLiteral("showSheetBrowser");
inline const QString kPreferenceKeyShowSheetsAsList = QStringLiteral("showSheetsAsList");
inline const QString kPreferenceKeyShowSheetsAsDrawer = QStringLiteral("showSheetsAsDrawer");
inline const QString kPreferenceKeyShowGroupRowsInBrowser = QStringLiteral("showGroupRowsInBrowser");
// Has no first-launch value; PopulateMandatoryPreferences writes 233 on each call.
inline const QString kPreferenceKeySheetBrowserWidth = QStringLiteral("sheetBrowserWidth");
inline const QString kPreferenceKeyDrawSheetGroupRows = QStringLiteral("drawSheetGroupRows");
inline const QString kPreferenceKeyAutoHideSheetBrowser = QStringLiteral("autoHideSheetBrowser");
// An integer, seeded as 7 at first launch.
inline const QString kPreferenceKeyPortalLevel = QStringLiteral("portalLevel");
inline const QString kPreferenceKeySheetFolder = QStringLiteral("sheetFolder");
inline const QString kPreferenceKeySheetChangeNotifications = QStringLiteral("sheetChangeNotifications");
inline const QString kPreferenceKeyEventMissingNotifications = QStringLiteral("eventMissingNotifications");
// Both kinds are stored as integers, seeded as 3 and 2.
inline const QString kPreferenceKeyDefaultNewCardKind = QStringLiteral("defaultNewCardKind");
inline const QString kPreferenceKeyDefaultNewItemKind = QStringLiteral("defaultNewItemKind");
inline const QString kPreferenceKeyCompletionAffectsChildren = QStringLiteral("completionAffectsChildren");
inline const QString kPreferenceKeyShowDatesInSideBar = QStringLiteral("showDatesInSideBar");
inline const QString kPreferenceKeyInheritRowNumbering = QStringLiteral("inheritRowNumbering");
// Neither pass writes a value, so it stays unset until stored elsewhere.
inline const QString kPreferenceKeyActivationHotKey = QStringLiteral("activationHotKey");
// Set once the person was told where to set a hot key the desktop did not take.
inline const QString kPreferenceKeyHotKeyNoticeShown = QStringLiteral("hotKeyNoticeShown");
inline const QString kPreferenceKeyAutoHideInfoButton = QStringLiteral("autoHideInfoButton");
inline const QString kPreferenceKeySnapToGrid = QStringLiteral("snapToGrid");
inline const QString kPreferenceKeyAnimateSheetTransitions = QStringLiteral("animateSheetTransitions");
inline const QString kPreferenceKeyAnimateCardTransitions = QStringLiteral("animateCardTransitions");
inline const QString kPreferenceKeyAnimateDashboardTransitions =
    QStringLiteral("animateDashboardTransitions");
inline const QString kPreferenceKeyEnableAnimationShadows = QStringLiteral("enableAnimationShadows");
inline const QString kPreferenceKeyDashboardDesktopFading = QStringLiteral("dashboardDesktopFading");
// The four text fonts below are written at first launch as 13-point system fonts, with the
// plain-text one fixed-pitch.
inline const QString kPreferenceKeyListFont = QStringLiteral("listFont");
inline const QString kPreferenceKeyTaskFont = QStringLiteral("taskFont");
inline const QString kPreferenceKeyNoteFont = QStringLiteral("noteFont");
inline const QString kPreferenceKeyPlainTextFont = QStringLiteral("plainTextFont");
// Filled in only when unset: 12 points for the side bar and 13 for tabs.
inline const QString kPreferenceKeySideBarFont = QStringLiteral("sideBarFont");
inline const QString kPreferenceKeyTabFont = QStringLiteral("tabFont");
// No default is written for this key, unlike the theme below it.
inline const QString kPreferenceKeyDefaultCardColor = QStringLiteral("defaultCardColor");
inline const QString kPreferenceKeyDefaultCardTheme = QStringLiteral("defaultCardTheme");
inline const QString kPreferenceKeyDefaultCardShowBottomBar = QStringLiteral("defaultCardShowBottomBar");
inline const QString kPreferenceKeyDefaultCardShowSideBar = QStringLiteral("defaultCardShowSideBar");
inline const QString kPreferenceKeyDefaultRowNumbering = QStringLiteral("defaultRowNumbering");
// Prefix and suffix are single characters at first launch: a hyphen and a closing parenthesis.
inline const QString kPreferenceKeyListPrefix = QStringLiteral("listPrefix");
inline const QString kPreferenceKeyListSuffix = QStringLiteral("listSuffix");
inline const QString kPreferenceKeyExportAsPlainText = QStringLiteral("exportAsPlainText");
// Seeded only when an event store and its default calendar exist at first launch.
// DefaultCardCalendarIdentifier handles the unset case.
inline const QString kPreferenceKeyDefaultCardCalendar = QStringLiteral("defaultCardCalendar");
// Seeded as 3 at first launch, or 0 when the mandatory pass finds it unset.
inline const QString kPreferenceKeyCompletedTaskStyle = QStringLiteral("completedTaskStyle");
inline const QString kPreferenceKeyCompletedTaskColor = QStringLiteral("completedTaskColor");
// This key through selectedTextBackgroundColor are the keys IsKeyTextPreference answers true for.
inline const QString kPreferenceKeyContinuousSpellCheckingEnabled =
    QStringLiteral("continuousSpellCheckingEnabled");
inline const QString kPreferenceKeyAutomaticSpellingCorrectionEnabled =
    QStringLiteral("automaticSpellingCorrectionEnabled");
inline const QString kPreferenceKeyGrammarCheckingEnabled = QStringLiteral("grammarCheckingEnabled");
inline const QString kPreferenceKeySmartInsertDeleteEnabled = QStringLiteral("smartInsertDeleteEnabled");
inline const QString kPreferenceKeyAutomaticTextReplacementEnabled =
    QStringLiteral("automaticTextReplacementEnabled");
inline const QString kPreferenceKeyAutomaticQuoteSubstitutionEnabled =
    QStringLiteral("automaticQuoteSubstitutionEnabled");
inline const QString kPreferenceKeyInsertionPointColor = QStringLiteral("insertionPointColor");
inline const QString kPreferenceKeySelectedTextBackgroundColor =
    QStringLiteral("selectedTextBackgroundColor");
// Seeded true, but not among the text preferences that IsKeyTextPreference recognises.
inline const QString kPreferenceKeyAlwaysPasteAndMatchStyle = QStringLiteral("alwaysPasteAndMatchStyle");
// The image and its mode have no defaults in either pass.
inline const QString kPreferenceKeyDesktopBackgroundImage = QStringLiteral("desktopBackgroundImage");
inline const QString kPreferenceKeyDesktopBackgroundImageMode = QStringLiteral("desktopBackgroundImageMode");
inline const QString kPreferenceKeyDesktopColor = QStringLiteral("desktopColor");
// Stored as a float, 1.0 at first launch.
inline const QString kPreferenceKeyDesktopTransparency = QStringLiteral("desktopTransparency");
inline const QString kPreferenceKeyDesktopInheritFromSystem = QStringLiteral("desktopInheritFromSystem");
inline const QString kPreferenceKeyDrawerBackgroundColor = QStringLiteral("drawerBackgroundColor");
// Neither pass gives this key a default.
inline const QString kPreferenceKeySheetBrowserSide = QStringLiteral("sheetBrowserSide");
// Seeded at first launch with the current time from Clock::shared().
inline const QString kPreferenceKeyPreviousPortalRequest = QStringLiteral("previousPortalRequest");

// Written by the application delegate at launch.
inline const QString kPreferenceKeyLaunchedFirstTime = QStringLiteral("launchedFirstTime");
// Neither populate function writes these keys or launchedFirstTime.
inline const QString kPreferenceKeyBundleName = QStringLiteral("bundleName");
inline const QString kPreferenceKeyBundleVersion = QStringLiteral("bundleVersion");
inline const QString kPreferenceKeyWebsiteURL = QStringLiteral("websiteURL");

// Writes every first-launch default, over values already stored.
void PopulateDefaultPreferences();
// Applies what every launch forces, and fills in the colours and the task style when unset.
void PopulateMandatoryPreferences();
// Whether a changed key is one UpdateTextViewPreferences (model/ui) applies.
bool IsKeyTextPreference(const QString& key);
// The calendar of a new task's event: "defaultCardCalendar", else the event store's default
// calendar for new events; empty without either.
QString DefaultCardCalendarIdentifier();
