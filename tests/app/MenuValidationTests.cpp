/*
 * Tests that MenuValidation::validate turns a menu item (action name, string argument, integer
 * tag) plus a Context and stored preferences into enabled, checked, title and hidden states. Each
 * test gets its own UserDefaults, backed by a plist in a temporary directory and installed as the
 * standard defaults, so preferences written with set() reach validate. SetUp installs it and
 * TearDown clears it, so no test sees another's settings.
 */
#include "app/MenuValidation.h"

#include "model/Preferences.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using MenuValidation::Context;
using MenuValidation::Item;
using MenuValidation::Result;

class MenuValidationTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::setStandardUserDefaults(&defaults); }
    // Clearing the standard defaults keeps the global from pointing at this fixture's member after
    // it is destroyed.
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }
    void set(const QString& key, bool value) { defaults.setBoolForKey(value, key); }

    // dir must be declared before defaults: members are built in declaration order, and defaults
    // takes its file path from dir.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
};

TEST_F(MenuValidationTest, EnabledStateTable) {
    // Each of the next three contexts differs from browser in one field only, so each failing row
    // points at the field that caused it.
    Context browser{true, 2, QStringLiteral("S1"), false};
    Context noBrowser{false, 2, QStringLiteral("S1"), false};
    Context oneSheet{true, 1, QStringLiteral("S1"), false};
    Context noSheet{true, 2, QString(), false};
    struct Case {
        const char* action;
        Context context;
        bool enabled;
    };
    // The rows show that one sheet disables next and previous, and no sheet disables sheet actions
    // while newSheet stays enabled. They also show that about and newDocument stay enabled without
    // the browser.
    const Case cases[] = {
        {"nextSheet", browser, true},
        {"nextSheet", oneSheet, false},
        {"previousSheet", oneSheet, false},
        {"nextSheet", noBrowser, false},
        {"openSheetFolder", noBrowser, false},
        {"sheetsMenu", noBrowser, false},
        {"openSheetFolder", browser, true},
        {"newDocument", noSheet, false},
        {"newMemoleaf", noSheet, false},
        {"importDocumentAsNote", noSheet, false},
        {"addSheetAsStack", noSheet, false},
        {"deleteSheet", noSheet, false},
        {"newDocument", browser, true},
        {"newSheet", noSheet, true},
        {"about", noBrowser, true},
        {"newDocument", noBrowser, true},
    };
    // Streaming the action name marks which row failed, since every row runs the same assertion.
    for (const Case& c : cases)
        EXPECT_EQ(MenuValidation::validate({QString::fromLatin1(c.action), {}, 0}, c.context).enabled,
                  c.enabled)
            << c.action;
}

TEST_F(MenuValidationTest, SheetBrowserSettingsDriveChecksTitlesAndEnabling) {
    const Context context{true, 2, QStringLiteral("S1"), false};
    // The lambda captures context by reference, so every check sees the preferences as they were
    // last set.
    auto check = [&](const char* action) {
        return MenuValidation::validate({QString::fromLatin1(action), {}, 0}, context);
    };

    // Auto-hide on: show/hide is disabled; auto-hide is enabled only while the browser is shown.
    set(kPreferenceKeyAutoHideSheetBrowser, true);
    set(kPreferenceKeyShowSheetBrowser, false);
    EXPECT_FALSE(check("toggleSheetBrowser").enabled);
    EXPECT_EQ(check("toggleSheetBrowser").title, QStringLiteral("Show Sheet Browser"));
    EXPECT_FALSE(check("autoHideSheetBrowser").enabled);
    EXPECT_EQ(check("autoHideSheetBrowser").checked, true);
    set(kPreferenceKeyShowSheetBrowser, true);
    EXPECT_TRUE(check("autoHideSheetBrowser").enabled);
    EXPECT_EQ(check("toggleSheetBrowser").title, QStringLiteral("Hide Sheet Browser"));

    // Where the program cannot place its windows the browser is an ordinary window: it is shown and
    // hidden from the menu, and it cannot hide at an edge.
    Context unplaced = context;
    // Only windowPlacesKnown changes. With the auto-hide preference still on, toggling becomes
    // enabled and auto-hide is disabled.
    unplaced.windowPlacesKnown = false;
    EXPECT_TRUE(MenuValidation::validate({QStringLiteral("toggleSheetBrowser"), {}, 0}, unplaced).enabled);
    EXPECT_FALSE(MenuValidation::validate({QStringLiteral("autoHideSheetBrowser"), {}, 0}, unplaced).enabled);

    // Without the drawer the list is disabled.
    set(kPreferenceKeyShowSheetsAsDrawer, false);
    set(kPreferenceKeyShowSheetsAsList, true);
    EXPECT_FALSE(check("showSheetsAsList").enabled);
    EXPECT_EQ(check("showSheetsAsList").checked, true);
    EXPECT_EQ(check("showSheetsAsDrawer").checked, false);

    set(kPreferenceKeyShowGroupRowsInBrowser, false);
    EXPECT_FALSE(check("addSheetGroup").enabled);
    EXPECT_EQ(check("showGroupRowsInBrowser").checked, false);

    set(kPreferenceKeyDashboardMode, true);
    EXPECT_EQ(check("toggleDashboardMode").title, QStringLiteral("Disable Dashboard Mode"));
    set(kPreferenceKeyDashboardMode, false);
    EXPECT_EQ(check("toggleDashboardMode").title, QStringLiteral("Enable Dashboard Mode"));
}

TEST_F(MenuValidationTest, ChecksFollowTheActiveSheetAndTheBrowserSide) {
    const Context context{true, 2, QStringLiteral("S1"), false};
    // openSheet is checked only when the item's argument matches the context's active sheet, so
    // "S1" checks and "S2" does not.
    EXPECT_EQ(
        MenuValidation::validate({QStringLiteral("openSheet"), QStringLiteral("S1"), 0}, context).checked,
        true);
    EXPECT_EQ(
        MenuValidation::validate({QStringLiteral("openSheet"), QStringLiteral("S2"), 0}, context).checked,
        false);
    // The stored side is an integer. The item whose tag equals it (1) is checked, and tag 0 is
    // not.
    defaults.setIntegerForKey(1, kPreferenceKeySheetBrowserSide);
    EXPECT_EQ(MenuValidation::validate({QStringLiteral("sheetBrowserSideChanged"), {}, 1}, context).checked,
              true);
    EXPECT_EQ(MenuValidation::validate({QStringLiteral("sheetBrowserSideChanged"), {}, 0}, context).checked,
              false);
    // This context has no active sheet and its last field is true, and under it checkForUpdates
    // reports hidden.
    EXPECT_TRUE(
        MenuValidation::validate({QStringLiteral("checkForUpdates"), {}, 0}, {true, 2, {}, true}).hidden);
}

} // namespace
