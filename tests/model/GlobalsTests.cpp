/*
 * Tests for the global helpers: edition and URI scheme detection from the executable and
 * application names, card and item links, version comparison, bitmask checks, the reset switch,
 * the activation hot key, the default card colours, swatch images, image fitting and sheet-preview
 * forwarding. Tests that change process-wide state undo it before the next test runs. The
 * application name is changed through a guard that restores it. The hot-key tests install
 * settings, a recording backend and a recording activation as the shared instances and remove them
 * when the test ends.
 */
#include "ModelFakes.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/UserDefaults.h"
#include "platform/hotkeys/HotKeyBackend.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Saves the current application name, installs another, and puts the saved one back when
// destroyed; nested guards unwind in reverse, each restoring the name that held when it was made.
class ScopedApplicationName {
public:
    explicit ScopedApplicationName(const QString& name) : m_old(QCoreApplication::applicationName()) {
        QCoreApplication::setApplicationName(name);
    }
    ~ScopedApplicationName() { QCoreApplication::setApplicationName(m_old); }

private:
    QString m_old;
};

// Each executable maps to a bundle name, and with that bundle as the application name the scheme
// and edition flags follow. "JOBSLATE-MINI" still yields "Jobslate Mini", so the executable match
// ignores case, while isMini() matches the application name exactly.
TEST(Globals, EditionsAndSchemes) {
    struct Case {
        const char* executable;
        const char* bundle;
        const char* scheme;
        bool mini, memoleaf;
    };
    const Case cases[] = {{"jobslate", "Jobslate", "jobslate", false, false},
                          {"jobslate-mini", "Jobslate Mini", "jobslatemini", true, false},
                          {"/usr/bin/memoleaf", "Memoleaf", "memoleaf", false, true},
                          {"JOBSLATE-MINI", "Jobslate Mini", "jobslatemini", true, false}};
    for (const Case& c : cases) {
        const QString bundle = BundleNameForExecutable(QString::fromLatin1(c.executable));
        EXPECT_EQ(bundle, QString::fromLatin1(c.bundle)) << c.executable;
        // Scoped to one iteration, so each case restores the name before the next case sets its
        // own.
        ScopedApplicationName name(bundle);
        EXPECT_EQ(URISchemeBundle(), QString::fromLatin1(c.scheme));
        EXPECT_EQ(URISchemeProtocol(), QString::fromLatin1(c.scheme) + "://");
        EXPECT_EQ(isMini(), c.mini) << c.executable;
        EXPECT_EQ(isMemoleaf(), c.memoleaf) << c.executable;
    }
    // These three guards stack; at the end of the test they restore "2 Notes+Ä", then "jobslate
    // mini", then the name the test started with.
    ScopedApplicationName lower(QStringLiteral("jobslate mini"));
    EXPECT_FALSE(isMini()); // exact, case-sensitive
    ScopedApplicationName odd(QStringLiteral("2 Notes+Ä"));
    EXPECT_EQ(URISchemeBundle(), "notes+"); // starts with a letter, only scheme characters
    ScopedApplicationName plain(QStringLiteral("Jobslate"));
    EXPECT_EQ(CardLink("AB-12"), "jobslate://goto?card=AB-12");
    EXPECT_EQ(ItemLink("CD-34"), "jobslate://goto?item=CD-34");
}

// "10.11" equals "10.11.0", so a missing component compares as zero, and "12.4.0" sorts below
// "12.10.0", so components compare as numbers, not as text.
TEST(Globals, VersionComparisonAndBitmasks) {
    struct Case {
        const char *a, *b;
        int order;
    };
    const Case cases[] = {{"10.11.0", "10.11.0", 0}, {"10.12.1", "10.11.0", 1}, {"10.9.5", "10.11.0", -1},
                          {"10.11", "10.11.0", 0},   {"6", "10.11.0", -1},      {"12.4.0", "12.10.0", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionStrings(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " " << c.b;
    // The running version has three components, and it must compare equal to itself under all
    // three predicates.
    const QString running = GetOperatingSystemVersion();
    EXPECT_EQ(running.count(QLatin1Char('.')), 2);
    EXPECT_FALSE(IsOperatingSystemLowerThanVersion(running));
    EXPECT_TRUE(IsOperatingSystemSameAsVersion(running));
    EXPECT_TRUE(IsOperatingSystemAtLeastVersion(running));

    // With 6 (binary 110), mask 2 is set and mask 1 is not; an empty mask tests true against 6,
    // and mask 4 tests false against 0.
    EXPECT_TRUE(TestBitmask(6, 2));
    EXPECT_FALSE(TestBitmask(6, 1));
    EXPECT_TRUE(TestBitmask(6, 0));
    EXPECT_FALSE(TestBitmask(0, 4));
}

// Only "-reset" or "--reset", in exactly that case and as a whole argument, counts, and only after
// the first argument, which is the program's name.
TEST(Globals, ResetSwitch) {
    struct Case {
        QStringList arguments;
        bool resets;
    };
    const Case cases[] = {
        {{"jobslate", "-reset"}, true},
        {{"jobslate", "--reset"}, true},
        {{"jobslate", "Notes.txt", "-reset"}, true},
        {{"-reset"}, false},            // the program's own name is no switch
        {{"jobslate", "reset"}, false}, // a file of that name, not the switch
        {{"jobslate", "/reset"}, false},
        {{"jobslate", "-Reset"}, false},
        {{"jobslate", "-resets"}, false},
    };
    for (const Case& c : cases) {
        SetResetPreferencesFromArguments(c.arguments);
        EXPECT_EQ(ResetPreferences(), c.resets) << c.arguments.join(' ').toStdString();
    }
    // Clears the flag so that later tests do not see a reset request.
    SetResetPreferencesFromArguments({});
}

// Records each call's name in order, and for each activation also records the press current at
// that moment, so a test can see which press came with it.
class RecordingActivation : public ApplicationActivation {
public:
    bool isActive() const override { return active; }
    void beep() override { calls << "beep"; }
    void activateIgnoringOtherApps() override {
        calls << "activate";
        pressesActivated << press;
    }
    void hide() override { calls << "hide"; }
    void arrangeInFront() override { calls << "arrangeInFront"; }
    void setActivatingPress(const std::optional<HotKeyPress>& p) override { press = p; }
    bool active = false;
    QStringList calls;
    std::optional<HotKeyPress> press;
    QList<std::optional<HotKeyPress>> pressesActivated;
};

// Settings, a recording hot-key backend and a recording activation, installed for one test.
struct HotKeyScene {
    // Declared before the defaults so its path exists when the defaults are built, and destroyed
    // after them because members are torn down in reverse order.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    RecordingHotKeyBackend backend;
    RecordingActivation activation;
    HotKeyScene() {
        UserDefaults::setStandardUserDefaults(&defaults);
        HotKeyBackend::setShared(&backend);
        ApplicationActivation::setShared(&activation);
    }
    // Uninstalls in the reverse order of installation, before the members are destroyed, so no
    // shared pointer outlives its object.
    ~HotKeyScene() {
        ApplicationActivation::setShared(nullptr);
        HotKeyBackend::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
};

TEST(Globals, ActivationHotKey) {
    HotKeyScene scene;
    UserDefaults& defaults = scene.defaults;
    RecordingHotKeyBackend& backend = scene.backend;
    RecordingActivation& activation = scene.activation;
    {
        // Kept in an inner block so the hot key is released while the shared backend and
        // activation are still installed.
        Ref<TGlobalHotKey> hotKey = Ref<TGlobalHotKey>::adopt(TGlobalHotKey::Create());
        // The map form takes a key code and Qt modifier flags; as the next assertion shows,
        // Control and Shift reach the backend as cmdKey and shiftKey.
        hotKey->UpdateGlobalHotKey(
            1, QVariantMap{{"keyCode", int(Qt::Key_J)},
                           {"modifierFlags", int(Qt::ControlModifier | Qt::ShiftModifier)}});
        ASSERT_EQ(backend.registrations().size(), 1);
        EXPECT_EQ(backend.registrations()[0].keyCode, quint32(Qt::Key_J));
        EXPECT_EQ(backend.registrations()[0].modifiers,
                  quint32(HotKeyModifiers::cmdKey | HotKeyModifiers::shiftKey));

        // Registered already: a new key changes nothing until the old one is unregistered.
        hotKey->UpdateGlobalHotKey(1, Qt::Key_K, HotKeyModifiers::cmdKey);
        ASSERT_EQ(backend.registrations().size(), 1);
        EXPECT_EQ(backend.registrations()[0].keyCode, quint32(Qt::Key_J));

        // The toggle: hide when active, else come to the front; in dashboard mode beep, or come back with
        // every window the backdrop's click hid.
        const auto press = [&] {
            qint32 result = 0;
            hotKey->EventHotKeyPressed({0, 1}, result);
        };
        // Four presses trace the toggle: inactive gives activate then arrangeInFront; active gives
        // hide; active in dashboard mode gives beep; inactive in dashboard mode gives only
        // arrangeInFront, with no activate.
        press();
        activation.active = true;
        press();
        defaults.setBoolForKey(true, kPreferenceKeyDashboardMode);
        press();
        activation.active = false;
        press();
        EXPECT_EQ(activation.calls,
                  (QStringList{"activate", "arrangeInFront", "hide", "beep", "arrangeInFront"}));

        // An empty map unregisters the key; a key code of 0 then registers nothing.
        hotKey->UpdateGlobalHotKey(1, QVariantMap());
        EXPECT_TRUE(backend.registrations().isEmpty());
        hotKey->UpdateGlobalHotKey(1, QVariantMap{{"keyCode", 0}});
        EXPECT_TRUE(backend.registrations().isEmpty());
    }
}

// A key grabbed through XWayland does not come while the program is hidden: pressed while the
// program is active, it brings it forward instead of hiding it, so a second press is never lost.
TEST(Globals, AHotKeyThatCannotReachAHiddenProgramNeverHidesIt) {
    HotKeyScene scene;
    // With a backend that cannot reach a hidden program, both the active and the inactive press
    // bring the program forward, so each adds activate and arrangeInFront.
    scene.backend.reachesHidden = false;
    RecordingActivation& activation = scene.activation;
    {
        Ref<TGlobalHotKey> hotKey = Ref<TGlobalHotKey>::adopt(TGlobalHotKey::Create());
        qint32 result = 0;
        for (const bool active : {true, false}) {
            activation.active = active;
            hotKey->EventHotKeyPressed({0, 1}, result);
        }
        EXPECT_EQ(activation.calls,
                  (QStringList{"activate", "arrangeInFront", "activate", "arrangeInFront"}));
    }
}

// The desktop lets the program forward for the person's own key: the activation goes with the time
// and token that came with the press, and with nothing once the press is handled.
TEST(Globals, TheHotKeyBringsTheProgramForwardWithItsPress) {
    HotKeyScene scene;
    RecordingActivation& activation = scene.activation;
    {
        Ref<TGlobalHotKey> hotKey = Ref<TGlobalHotKey>::adopt(TGlobalHotKey::Create());
        // One press carries only a time and the other only a token; each must reach the activation
        // unchanged, and none may remain once it is handled.
        const HotKeyPress presses[] = {{123456, {}}, {0, QStringLiteral("token-1")}};
        for (const HotKeyPress& press : presses)
            hotKey->HandleAllEvents(EventHandlerUnit::HotKeyEventRecord(
                {EventHandlerUnit::kHotKeySignature, TGlobalHotKey::kActivationHotKey}, press));
        ASSERT_EQ(activation.pressesActivated.size(), 2);
        EXPECT_EQ(activation.pressesActivated[0], presses[0]);
        EXPECT_EQ(activation.pressesActivated[1], presses[1]);
        EXPECT_FALSE(activation.press.has_value());
    }
}

// Each default colour is its base lightened by 0.2 (White alone is not), no component beyond 1.
TEST(Globals, CardColoursAreLightenedAtMostToOne) {
    struct Case {
        const char* name;
        double red, green, blue;
    };
    // Expected components after lightening: Blue, for example, has green and blue held at 1 and
    // only red below it.
    const Case cases[] = {
        {"Yellow", 1.0, 1.0, 0.883}, {"Blue", 0.879, 1.0, 1.0},     {"Green", 0.893, 1.0, 0.854},
        {"Pink", 1.0, 0.898, 0.898}, {"Orange", 1.0, 0.911, 0.688}, {"Purple", 0.947, 0.888, 1.0},
        {"White", 1.0, 1.0, 1.0},
    };
    const QVariantList colours = DefaultCardColors();
    // Seven entries in this fixed order, matched against the cases by index.
    ASSERT_EQ(colours.size(), 7);
    for (qsizetype i = 0; i < colours.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QVariantMap entry = colours[i].toMap();
        EXPECT_EQ(entry["name"].toString(), c.name);
        const QColor colour = entry["color"].value<QColor>();
        EXPECT_NEAR(colour.redF(), c.red, 1e-3);
        EXPECT_NEAR(colour.greenF(), c.green, 1e-3);
        EXPECT_NEAR(colour.blueF(), c.blue, 1e-3);
        // No component may exceed 1 after lightening, and every colour is fully opaque.
        EXPECT_LE(std::max({colour.redF(), colour.greenF(), colour.blueF()}), 1.0f);
        EXPECT_EQ(colour.alphaF(), 1.0f);
    }
}

TEST(Globals, SwatchesAndImages) {
    // A 22 by 14 swatch whose centre pixel (10, 7) shows the colour and whose corner shows the
    // frame; an invalid colour gives a null image.
    const QImage swatch = ColorWellImage(QColor(Qt::red));
    ASSERT_EQ(swatch.size(), QSize(22, 14));
    EXPECT_EQ(swatch.pixelColor(10, 7), QColor(Qt::red));
    EXPECT_NE(swatch.pixelColor(0, 0), QColor(Qt::red)); // the frame
    EXPECT_TRUE(ColorWellImage(QColor()).isNull());
    EXPECT_FALSE(UnknownFileIcon().isNull());
    EXPECT_GT(LabelHeight(), 0.0);

    // A wide image into a square: the centre is cropped, not letterboxed.
    QImage image(40, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // A 40 by 10 image scaled into 20 by 20 grows by 2 to fill the height, giving 80 by 20; the
    // centred 20 columns come from source x 15 to 25, the green band, so every checked point is
    // green. Letterboxing would leave blue or transparent edges.
    for (int y = 0; y < 10; ++y)
        for (int x = 15; x < 25; ++x) image.setPixelColor(x, y, Qt::green);
    QImage target(20, 20, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    DrawImageScaledToFit(painter, image, QRectF(0, 0, 20, 20));
    painter.end();
    for (const QPoint p : {QPoint(1, 1), QPoint(18, 18), QPoint(10, 10)})
        EXPECT_EQ(target.pixelColor(p), QColor(Qt::green));
}

// With no app controller the call does nothing; with one, it is forwarded once to the delegate as
// updateSheetPreviewAfterDelay.
TEST(Globals, SheetPreviewGoesToTheDelegate) {
    updateSheetPreview(); // without a delegate, nothing
    ScopedAppController app;
    updateSheetPreview();
    EXPECT_EQ(app.delegate.calls, QStringList{"updateSheetPreviewAfterDelay"});
}

} // namespace
