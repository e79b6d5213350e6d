/*
 * Tests for the desktop backdrop. The first two tests check how printed gsettings output and
 * picture options become an image scaling, and that every desktop scaling survives the round trip
 * through the preference mode table. The fixture installs its own user defaults, picture provider,
 * manual scheduler, one 400x400 screen and diagnostics capture, and writes a 200x100 red picture
 * over a blue colour. Each test then asks for the shared desktop window controller, which is built
 * from the defaults the test has set. TearDown destroys that controller so the next test gets a
 * new one.
 */
#include "model/Preferences.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "toolkit/ScreenProvider.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/Compositor.h"
#include "windows/side/DesktopPicture.h"
#include "windows/side/DesktopWindowController.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The cases cover single and double quotes, an escaped quote, an empty string, an empty array
// ("@as []") and no output at all; the last three all give an empty string.
TEST(DesktopPicture, ReadsWhatGsettingsPrints) {
    struct Case {
        const char* printed;
        QString value;
    } const cases[] = {
        {"'file:///usr/share/backgrounds/a.jpg'\n", "file:///usr/share/backgrounds/a.jpg"},
        {"\"it's here\"", "it's here"},
        {"'a\\'b'", "a'b"},
        {"''", ""},
        {"@as []", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GnomeDesktopPictureProvider::parseString(c.printed), c.value) << c.printed;

    // Several option names share a scaling number, for example "centered" and "wallpaper" both
    // give 2; "none" and an unknown name give no scaling.
    struct Option {
        const char* name;
        std::optional<qint32> scaling;
    } const options[] = {{"none", std::nullopt}, {"stretched", 1}, {"centered", 2}, {"wallpaper", 2},
                         {"scaled", 3},          {"zoom", 3},      {"spanned", 3},  {"other", std::nullopt}};
    for (const Option& o : options)
        EXPECT_EQ(GnomeDesktopPictureProvider::scalingForPictureOptions(o.name), o.scaling) << o.name;
}

TEST(DesktopPicture, TheDesktopsScalingGoesThroughThePreferencesTable) {
    // Whatever the desktop gives comes out as the same image scaling.
    for (qint32 scaling : {0, 1, 2, 3})
        EXPECT_EQ(TDesktopWindowController::imageScalingForMode(
                      TDesktopWindowController::modeForSystemScaling(scaling)),
                  scaling)
            << scaling;
    // No system scaling falls back to mode 0, the fitted mode.
    EXPECT_EQ(TDesktopWindowController::modeForSystemScaling(std::nullopt), 0);
    // Mode 4 has no image scaling; the rendering test shows that mode as the colour alone.
    EXPECT_EQ(TDesktopWindowController::imageScalingForMode(4), std::nullopt);
}

class DesktopWindowTest : public ::testing::Test {
protected:
    // The defaults and provider are installed before any test asks for the shared controller, so
    // it reads them. Full opacity, inheritance off and a blue colour give every test a known
    // start.
    void SetUp() override {
        UserDefaults::setStandardUserDefaults(&defaults);
        DesktopPictureProvider::setShared(&provider);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        picture = dir.filePath(QStringLiteral("picture.png"));
        // If the picture cannot be written, the test stops here rather than checking pixels of a
        // missing image.
        ASSERT_TRUE(image.save(picture));
        UserDefaultsUtilities::setColorForKey(defaults, QColor(Qt::blue), kPreferenceKeyDesktopColor);
        defaults.setDoubleForKey(1.0, kPreferenceKeyDesktopTransparency);
        defaults.setBoolForKey(false, kPreferenceKeyDesktopInheritFromSystem);
    }
    // The shared controller is destroyed first. The deactivate handler is cleared because a test's
    // lambda captures one of its locals by reference.
    void TearDown() override {
        TDesktopWindowController::destroyShared();
        TDesktopImageView::setDeactivateHandler({});
        DesktopPictureProvider::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
        Compositor::clearForced();
    }
    // Draws the content view and its children into a transparent premultiplied image the size of
    // the view, so pixel checks see both colour and alpha.
    QImage render() {
        TDesktopWindowController* controller = TDesktopWindowController::sharedController();
        QImage image(controller->contentView()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        controller->contentView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    QTemporaryDir dir;
    // This must come after dir, because members are built in declaration order and the path comes
    // from dir.
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler scheduler;
    FixedScreenProvider screens{QRect(0, 0, 400, 400)};
    FixedDesktopPictureProvider provider;
    Diagnostics::Capture capture;
    QString picture;
};

// The 200x100 picture sits on a 400x400 screen. Fitted, it grows to 400x200 and fills y 100..300,
// so (200,50) is blue. At its own size and centred it covers x 100..300 and y 150..250, so
// (200,120) and (50,200) are blue. Stretched, it reaches the corner (5,5).
TEST_F(DesktopWindowTest, EachModeDrawsThePictureAsItsScalingSays) {
    defaults.setObjectForKey(picture, kPreferenceKeyDesktopBackgroundImage);
    const QColor red(Qt::red), blue(Qt::blue);
    struct Case {
        qint64 mode;
        QPoint point;
        QColor colour;
    } const cases[] = {
        {0, {200, 200}, red}, {0, {200, 50}, blue},  // fitted, bands above and below
        {1, {200, 200}, red}, {1, {200, 50}, blue},  // fitted too (up or down)
        {2, {200, 200}, red}, {2, {5, 5}, red},      // stretched over the whole screen
        {3, {200, 200}, red}, {3, {200, 120}, blue}, // its own size, centred
        {3, {50, 200}, blue}, {4, {200, 200}, blue}, // the colour alone
    };
    for (const Case& c : cases) {
        defaults.setIntegerForKey(c.mode, kPreferenceKeyDesktopBackgroundImageMode);
        EXPECT_EQ(render().pixelColor(c.point), c.colour)
            << "mode " << c.mode << " at " << c.point.x() << "," << c.point.y();
    }
    // The window covers the whole fixed screen.
    EXPECT_EQ(TDesktopWindowController::sharedController()->window()->geometry(), QRect(0, 0, 400, 400));
}

// With inheritance on, the provider's scaling 2 draws the picture centred at its own size, so
// (200,120) above it shows the blue colour.
TEST_F(DesktopWindowTest, FollowsTheDesktopsPictureAtTheNextActivation) {
    provider.picture = DesktopPicture{picture, 2};
    defaults.setBoolForKey(true, kPreferenceKeyDesktopInheritFromSystem);
    TDesktopWindowController* controller = TDesktopWindowController::sharedController();
    EXPECT_EQ(controller->imageView()->imageScaling(), 2);
    EXPECT_EQ(render().pixelColor(200, 120), QColor(Qt::blue));

    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString other = dir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(green.save(other));
    // The provider changes, but nothing is re-read until applicationWillBecomeActive. After that
    // the 10x10 green picture with scaling 1 covers (5,5).
    provider.picture = DesktopPicture{other, 1};
    controller->applicationWillBecomeActive();
    EXPECT_EQ(controller->desktopImagePath(), other);
    EXPECT_EQ(render().pixelColor(5, 5), QColor(Qt::green));

    // The desktop showing no picture leaves the colour; the default white gives way to a desktop-like
    // grey, which white cards stand out on.
    provider.picture.reset();
    // With no system picture, the stored blue colour stays in use.
    controller->applicationWillBecomeActive();
    EXPECT_EQ(render().pixelColor(200, 200), QColor(Qt::blue));
    UserDefaultsUtilities::setColorForKey(defaults, QColor(Qt::white), kPreferenceKeyDesktopColor);
    EXPECT_LT(render().pixelColor(200, 200).lightness(), 128);
}

// The compositor is forced on before the controller is made. The transparency is then changed on
// the live controller, with no reactivation. The 0.02 tolerance allows for alpha being rounded to
// 8 bits in the rendered image.
TEST_F(DesktopWindowTest, TransparencyAppliesAtOnceWhereACompositorRuns) {
    Compositor::setForced(true);
    TDesktopWindowController* controller = TDesktopWindowController::sharedController();
    defaults.setDoubleForKey(0.5, kPreferenceKeyDesktopTransparency);
    EXPECT_DOUBLE_EQ(controller->contentView()->alphaValue(), 0.5);
    EXPECT_NEAR(render().pixelColor(200, 200).alphaF(), 0.5, 0.02);
    // A stored value that is no number leaves the backdrop opaque.
    controller->contentView()->setAlphaValue(std::nan(""));
    EXPECT_DOUBLE_EQ(controller->contentView()->alphaValue(), 1.0);

    // A controller built with no compositor stays opaque, even though the stored transparency is
    // still 0.5.
    TDesktopWindowController::destroyShared();
    Compositor::setForced(false);
    EXPECT_DOUBLE_EQ(TDesktopWindowController::sharedController()->contentView()->alphaValue(), 1.0);
}

// The first click leaves the handler uncalled; it runs only after dashboard mode is turned on.
TEST_F(DesktopWindowTest, AClickSendsTheProgramAwayOnlyInDashboardMode) {
    int deactivations = 0;
    TDesktopImageView::setDeactivateHandler([&deactivations] { ++deactivations; });
    TDesktopImageView* view = TDesktopWindowController::sharedController()->imageView();
    // The press goes straight to the view at (10,10), bypassing the window system.
    const auto click = [view] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
    };
    click();
    EXPECT_EQ(deactivations, 0);
    defaults.setBoolForKey(true, kPreferenceKeyDashboardMode);
    click();
    EXPECT_EQ(deactivations, 1);
}

} // namespace
