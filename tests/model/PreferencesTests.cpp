/*
 * Tests how launch-time preference population fills a UserDefaults store backed by a plist in a
 * temporary directory. The fixture installs that store as the standard defaults in SetUp, and
 * TearDown clears both it and the event store. launch() repeats the delegate's order: mandatory
 * preferences on every launch, default preferences only until the first-launch flag is set. Tests
 * then compare stored values across one or two launches, check how the default card calendar falls
 * back to an event store's default, and check which keys IsKeyTextPreference accepts.
 */
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // The global points at the fixture's member, which dies with the fixture, so TearDown must
    // reset it.
    void SetUp() override { UserDefaults::setStandardUserDefaults(&defaults); }
    void TearDown() override {
        UserDefaults::setStandardUserDefaults(nullptr);
        // A test that installs a FakeEventStore would otherwise leave it in place for later tests.
        SetEventStore(nullptr);
    }
    // A launch as the application delegate makes it.
    void launch() {
        // Mandatory values come first, so the default step that follows may overwrite them, as the
        // drawer colour's 0.9 alpha shows.
        PopulateMandatoryPreferences();
        if (!defaults.boolForKey(kPreferenceKeyLaunchedFirstTime)) {
            PopulateDefaultPreferences();
            // Set only after the defaults are written; the second launch() then runs the mandatory
            // step alone.
            defaults.setBoolForKey(true, kPreferenceKeyLaunchedFirstTime);
        }
    }
    // Declared before `defaults`, whose initializer calls dir.filePath, so it is constructed first
    // and destroyed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
};

TEST_F(PreferencesTest, FirstLaunchForcesMandatoryKeysAndWritesDefaultsOnce) {
    launch();
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeySheetBrowserWidth), 233);
    EXPECT_EQ(UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeySideBarFont)->pointSizeF(), 12.0);
    EXPECT_EQ(UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyListFont)->pointSizeF(), 13.0);
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyCompletedTaskStyle), 3);
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyListPrefix), "-");
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyListSuffix), ")");
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyDefaultCardTheme), "Default");
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyPortalLevel), 7);
    EXPECT_TRUE(defaults.objectForKey(kPreferenceKeyPreviousPortalRequest).isValid());
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeyActiveSheet).isValid());
    EXPECT_NEAR(UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyDrawerBackgroundColor)->alphaF(),
                0.9, 1e-3);

    // The user's choices survive later launches; what every launch forces does not.
    defaults.setBoolForKey(true, kPreferenceKeyDockAnimation);
    defaults.setIntegerForKey(2, kPreferenceKeyCompletedTaskStyle);
    defaults.setObjectForKey(QStringLiteral("*"), kPreferenceKeyListPrefix);
    defaults.setIntegerForKey(300, kPreferenceKeySheetBrowserWidth);
    QFont sideBar = *UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeySideBarFont);
    sideBar.setPointSizeF(17);
    UserDefaultsUtilities::setFontForKey(defaults, sideBar, kPreferenceKeySideBarFont);
    QFont tab = *UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyTabFont);
    tab.setPointSizeF(9);
    UserDefaultsUtilities::setFontForKey(defaults, tab, kPreferenceKeyTabFont);
    // The second launch forces width and dock animation back to 233 and off, but keeps style 2,
    // "*" and both font sizes.
    launch();
    EXPECT_FALSE(defaults.boolForKey(kPreferenceKeyDockAnimation));
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyCompletedTaskStyle), 2);
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyListPrefix), "*");
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeySheetBrowserWidth), 233);
    EXPECT_EQ(UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeySideBarFont)->pointSizeF(), 17.0);
    EXPECT_EQ(UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyTabFont)->pointSizeF(), 9.0);
}

TEST_F(PreferencesTest, MandatoryFillInsOnlyWriteMissingValues) {
    // Marks a later launch, so only the mandatory step runs and first-launch-only keys such as the
    // completed task style stay unset and read as 0.
    defaults.setBoolForKey(true, kPreferenceKeyLaunchedFirstTime);
    UserDefaultsUtilities::setColorForKey(defaults, Qt::red, kPreferenceKeyInsertionPointColor);
    // The red insertion colour set above must survive, because this step writes only keys that are
    // absent.
    PopulateMandatoryPreferences();
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyCompletedTaskStyle), 0); // not the first-launch 3
    EXPECT_EQ(*UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyInsertionPointColor),
              QColor(Qt::red));
    const QColor drawer = *UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyDrawerBackgroundColor);
    EXPECT_NEAR(drawer.redF(), 0.15, 1e-3);
    // Without the default step the drawer colour is fully opaque; the first test's alpha of 0.9
    // comes from that step.
    EXPECT_EQ(drawer.alphaF(), 1.0f);
    EXPECT_TRUE(defaults.objectForKey(kPreferenceKeyCompletedTaskColor).isValid());
    // The list font is left for the default step, which this launch skips.
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeyListFont).isValid());
}

TEST_F(PreferencesTest, DefaultCalendarFallsBackToTheStoresDefault) {
    // With no event store installed, there is no fallback calendar and the identifier is empty.
    EXPECT_EQ(DefaultCardCalendarIdentifier(), "");
    auto store = FakeEventStore::create();
    SetEventStore(store);
    const QString fallback = DefaultCardCalendarIdentifier();
    EXPECT_FALSE(fallback.isEmpty());
    store->addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    defaults.setObjectForKey(QStringLiteral("work"), kPreferenceKeyDefaultCardCalendar);
    // A stored identifier of a calendar the store holds wins over the store's default.
    EXPECT_EQ(DefaultCardCalendarIdentifier(), "work");
    defaults.removeObjectForKey(kPreferenceKeyDefaultCardCalendar);
    PopulateDefaultPreferences(); // with a store, the first launch records its default
    // With the preference removed, the default step records the same identifier the fallback gave.
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyDefaultCardCalendar), fallback);
}

TEST(Preferences, TextPreferenceKeys) {
    for (const QString& key :
         {kPreferenceKeyContinuousSpellCheckingEnabled, kPreferenceKeyGrammarCheckingEnabled,
          kPreferenceKeyInsertionPointColor, kPreferenceKeySelectedTextBackgroundColor})
        EXPECT_TRUE(IsKeyTextPreference(key)) << key.toStdString();
    // A lowercase spelling and an empty QString are both rejected.
    for (const QString& key : {kPreferenceKeyAlwaysPasteAndMatchStyle, QStringLiteral("insertionpointcolor"),
                               kPreferenceKeyListFont, QString()})
        EXPECT_FALSE(IsKeyTextPreference(key)) << key.toStdString();
}

} // namespace
