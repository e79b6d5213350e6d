/*
 * Tests card themes end to end. Theme bundles are written as info.plist files into temporary
 * built-in and user folders. LoadStandardThemes reads them into a registry that TTheme::FindTheme,
 * Default and Standard query, and TCardTheme draws parts into images or a window. The ThemeTest
 * fixture swaps the resources folder and XDG_DATA_HOME for temporary folders and unloads the
 * registry before and after each test, since loading happens only once until unloaded. Drawing
 * tests compare pixels: a strip drawn under a clip must match the whole card's pixels there, at
 * 1x, in scaled buffers and in a real window.
 */
#include "model/Themes.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "utilities/CocoaUtilities.h"

#include <QDir>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Start of every plist written here; writeTheme appends the body and the closing dict and plist
// tags, so a body is bare key and value elements or nothing.
const QString kPlistHead =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n");

// Makes the bundle folder with its parents and writes its info.plist through AtomicFile; the
// ASSERTs return from this helper only, so a failure is recorded but the calling test carries on.
void writeTheme(const QString& folder, const QString& bundle, const QString& body) {
    ASSERT_TRUE(QDir().mkpath(folder + "/" + bundle));
    QString error;
    ASSERT_TRUE(AtomicFile::write(folder + "/" + bundle + "/info.plist",
                                  (kPlistHead + body + "</dict>\n</plist>\n").toUtf8(), &error))
        << error.toStdString();
}

class ThemeTest : public ::testing::Test {
protected:
    // Points the resources folder and XDG_DATA_HOME at this test's temporary folders before any
    // theme loads, and unloads the registry a previous test may have filled.
    void SetUp() override {
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        ApplicationInfo::setResourcesFolder(resources.path());
        TTheme::UnloadStandardThemes();
    }
    // Undoes SetUp in reverse order, leaving an empty resources folder behind.
    void TearDown() override {
        TTheme::UnloadStandardThemes();
        ApplicationInfo::setResourcesFolder(QString());
        qputenv("XDG_DATA_HOME", m_oldData);
    }
    QString builtIn() const { return resources.path() + "/themes"; }
    QString user() const { return ApplicationInfo::libraryFolder() + "/Themes"; }

    // Created with the fixture, before SetUp runs, and removed with it after TearDown.
    QTemporaryDir resources, data;

private:
    // XDG_DATA_HOME as it was before SetUp, put back in TearDown.
    QByteArray m_oldData;
};

// Built-in Default, Plain and Zebra load. Loud differs from Zebra only in its upper-case extension
// and is not loaded, and Broken fails with a warning. The user Plain replaces the built-in one
// (radius 9, not 1). A user Default folder with no info.plist only warns and leaves the built-in
// Default, so Standard holds three themes.
TEST_F(ThemeTest, LoadingUserThemesWinAndBrokenBundlesAreSkipped) {
    writeTheme(builtIn(), "Default.qxtheme", "<key>borderRadius</key><integer>6</integer>\n");
    writeTheme(builtIn(), "Plain.qxtheme", "<key>borderRadius</key><integer>1</integer>\n");
    writeTheme(builtIn(), "Loud.QXTHEME", "");
    writeTheme(builtIn(), "Broken.qxtheme", "");
    QString error;
    // Overwrites the valid plist writeTheme just made, so the bundle exists but cannot be parsed.
    ASSERT_TRUE(AtomicFile::write(builtIn() + "/Broken.qxtheme/info.plist", "not a plist", &error));
    writeTheme(builtIn(), "Zebra.qxtheme", "");
    writeTheme(user(), "Plain.qxtheme", "<key>borderRadius</key><integer>9</integer>\n");
    ASSERT_TRUE(QDir().mkpath(user() + "/Default.qxtheme")); // no info.plist: does not shadow Default

    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    EXPECT_EQ(capture.count("Warning: The theme Broken failed to load."), 1);
    EXPECT_EQ(capture.count("* Loaded theme: Zebra"), 1); // loading goes on after a broken bundle
    EXPECT_EQ(capture.count("Warning: The theme Default has no info.plist; skipped."), 1);
    EXPECT_EQ(TTheme::FindTheme("Loud"), nullptr);
    ASSERT_NE(TTheme::FindTheme("Plain"), nullptr);
    EXPECT_EQ(TTheme::FindTheme("Plain")->GetIntegerProperty("borderRadius"), 9);
    EXPECT_TRUE(TTheme::FindTheme("Plain")->IsMember(TCardTheme::StaticClass()));
    EXPECT_EQ(TTheme::Default()->GetIntegerProperty("borderRadius"), 6);
    EXPECT_EQ(TTheme::Standard().size(), 3);
    EXPECT_EQ(TTheme::FindTheme("Nothing"), nullptr);

    // A bundle added after the first load stays unseen: the second call does not read the folders
    // again until the registry is unloaded.
    writeTheme(user(), "Late.qxtheme", "");
    LoadStandardThemes(TCardTheme::StaticClass()); // once only
    EXPECT_EQ(TTheme::FindTheme("Late"), nullptr);
}

// Before any load, FindTheme finds nothing and Default throws rather than returning null; after a
// load, Default is also found by its name.
TEST_F(ThemeTest, DefaultIsAlwaysThere) {
    EXPECT_EQ(TTheme::FindTheme("Default"), nullptr);
    EXPECT_THROW(TTheme::Default(), CocoaUtilities::Exception);
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    ASSERT_NE(TTheme::FindTheme("Default"), nullptr);
    EXPECT_EQ(TTheme::Default()->GetName(), "Default");
}

TEST_F(ThemeTest, ShippedThemesLoad) {
    // With an empty resources folder, the load reads the themes shipped with the program, as the
    // names below expect.
    ApplicationInfo::setResourcesFolder(QString());
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    // Each shipped theme must give all eight control images; a missing one would come back as a
    // null image.
    for (const char* name : {"Default", "Graphite", "Paper"}) {
        auto* theme = static_cast<TCardTheme*>(TTheme::FindTheme(name));
        ASSERT_NE(theme, nullptr) << name;
        for (const char* key :
             {"checkBoxImageOff", "checkBoxImageOn", "disclosureButtonImageOff", "disclosureButtonImageOn",
              "tabButtonCloseImage", "overflowButtonImage", "noteRowImage", "listRowImage"})
            EXPECT_FALSE(theme->GetImage(key).isNull()) << name << " " << key;
        // The task's box and the disclosure triangle come sharp at twice the scale, at their 1x size.
        for (const auto& [key, points] :
             {std::pair{"checkBoxImageOff", 14}, std::pair{"checkBoxImageOn", 14},
              std::pair{"disclosureButtonImageOff", 11}, std::pair{"disclosureButtonImageOn", 11}}) {
            // At ratio 2 a 14 by 14 point image holds 28 by 28 pixels, so both the ratio and the
            // point size are checked.
            const QImage image = theme->GetImage(key);
            EXPECT_EQ(image.devicePixelRatio(), 2.0) << name << " " << key;
            EXPECT_EQ(image.deviceIndependentSize(), QSizeF(points, points)) << name << " " << key;
        }
    }
    // Any warning from loading or reading images fails the test, not only a thrown error.
    EXPECT_TRUE(capture.lines().filter("Warning").isEmpty());
}

// Draws one part over a transparent 40 by 40 image, so any pixel still at alpha 0 is one the part
// left unpainted.
QImage paint(TCardTheme* theme, qint32 part, const QVariantMap& input, QSize size = QSize(40, 40)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    theme->Draw(painter, QRectF(QPointF(0, 0), size), part, input);
    return image;
}

// A Default with radius 8 fills white when the input has no colour and leaves its corners clear;
// fullscreen squares them. Fade's gradient runs from its start point at the card's bottom to its
// end point at the top.
TEST_F(ThemeTest, BackgroundFillsCornersAndGradients) {
    writeTheme(builtIn(), "Default.qxtheme", "<key>borderRadius</key><integer>8</integer>\n");
    writeTheme(builtIn(), "Fade.qxtheme",
               "<key>gradients</key><array><dict>"
               "<key>startColor</key><string>{{1, 0}, {0, 1}}</string>"
               "<key>endColor</key><string>{{0, 0}, {1, 1}}</string>"
               "<key>startPoint</key><string>{0, 0}</string>"
               "<key>endPoint</key><string>{0, 1}</string></dict></array>\n");
    writeTheme(builtIn(), "Lost.qxtheme", "<key>background</key><string>missing.png</string>\n");
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    // This Default is the one written above, because builtIn() is the only folder loaded.
    auto* rounded = static_cast<TCardTheme*>(TTheme::Default());

    QImage image = paint(rounded, TCardTheme::Background, {});
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner
    image = paint(rounded, TCardTheme::Background, {{"color", QColor(Qt::yellow)}, {"fullscreen", true}});
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow)); // square in full screen

    // y 0 is the bottom edge, as in the unflipped card view.
    image = paint(static_cast<TCardTheme*>(TTheme::FindTheme("Fade")), TCardTheme::Background, {});
    // Image row 39 is the card's y 0, so it shows the start colour and row 0 the end colour; the
    // 240 and 15 bounds leave room for blending near the ends.
    EXPECT_GT(image.pixelColor(20, 39).red(), 240);
    EXPECT_LT(image.pixelColor(20, 39).blue(), 15);
    EXPECT_GT(image.pixelColor(20, 0).blue(), 240);
    EXPECT_LT(image.pixelColor(20, 0).red(), 15);

    // A missing background image: the colour fill and one line, never an exception.
    image = paint(static_cast<TCardTheme*>(TTheme::FindTheme("Lost")), TCardTheme::Background,
                  {{"color", QColor(Qt::cyan)}});
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::cyan));
    EXPECT_EQ(capture.count("Warning: The theme image missing.png can not be found."), 1);

    // Parts without a drawing draw nothing.
    for (qint32 part : {qint32(TCardTheme::ContentContainer), qint32(TCardTheme::SidebarContainer), 7, -1})
        EXPECT_EQ(paint(rounded, part, {}).pixelColor(20, 20).alpha(), 0) << part;
    // The Tab part does paint at the centre, so the blank results above come from those parts and
    // not from paint drawing nothing at all.
    EXPECT_NE(paint(rounded, TCardTheme::Tab, {}).pixelColor(20, 20).alpha(), 0);
}

// A strip of a card drawn alone (a row of text typed in) has the very pixels the whole card has there,
// in the middle of the card as in its rounded corners, in its gradients as beside them, for each theme
// shipped, with or without a fill of its own.
TEST_F(ThemeTest, AStripDrawnAloneIsTheWholeCardsPixelsThere) {
    // Resources reset so that every shipped theme is checked.
    ApplicationInfo::setResourcesFolder(QString());
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    const QSize size(420, 300);
    for (TTheme* found : TTheme::Standard()) {
        auto* theme = static_cast<TCardTheme*>(found);
        // Once with the theme's own fill and once with a red whose alpha of 230 lets the layers
        // below it show.
        for (const QVariantMap& input : {QVariantMap{}, QVariantMap{{"color", QColor(200, 40, 40, 230)}}}) {
            // Draws the whole card, clipped to clip unless it is null; antialiasing is on, as in
            // the View below, so edge pixels are partial and must still agree.
            const auto drawn = [&](const QRect& clip) {
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                // A default-constructed QRect is null, so drawn({}) gives the unclipped card.
                if (!clip.isNull()) painter.setClipRect(clip);
                theme->Draw(painter, QRectF(QPointF(0, 0), size), TCardTheme::Background, input);
                return image;
            };
            const QImage whole = drawn({});
            // Rows in and below the sheen across the top of a card, one across its lower edge, at the top
            // edge of the card, in its rounded corner.
            for (const QRect strip : {QRect(37, 30, 357, 15), QRect(37, 150, 357, 15), QRect(37, 52, 357, 15),
                                      QRect(30, 2, 200, 40), QRect(0, 0, 60, 20)})
                EXPECT_EQ(drawn(strip).copy(strip), whole.copy(strip))
                    << theme->GetName().toStdString() << " " << strip.x() << "," << strip.y();
        }
    }
}

// The same on a screen scaled by a fraction or twice (the window's buffer has more pixels than points):
// the strip's pixels, those wholly inside it, are the whole card's.
TEST_F(ThemeTest, AStripDrawnAloneOnAScaledScreenIsTheWholeCardsPixelsThere) {
    ApplicationInfo::setResourcesFolder(QString());
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    const QSize size(420, 300);
    // 1.25 and 1.5 put some strip edges inside device pixels, 2.0 puts none there.
    for (const double ratio : {1.25, 1.5, 2.0}) {
        for (TTheme* found : TTheme::Standard()) {
            auto* theme = static_cast<TCardTheme*>(found);
            for (const QVariantMap& input :
                 {QVariantMap{}, QVariantMap{{"color", QColor(200, 40, 40, 230)}}}) {
                const auto drawn = [&](const QRect& clip) {
                    // The buffer is sized in device pixels and given the ratio, so the painter
                    // works in points as on a scaled screen.
                    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing);
                    if (!clip.isNull()) painter.setClipRect(clip);
                    theme->Draw(painter, QRectF(QPointF(0, 0), size), TCardTheme::Background, input);
                    painter.end();
                    // Ratio back to 1 so that pixel() below indexes device pixels, not points.
                    image.setDevicePixelRatio(1);
                    return image;
                };
                const QImage whole = drawn({});
                for (const QRect strip :
                     {QRect(37, 30, 357, 15), QRect(37, 150, 357, 15), QRect(37, 52, 357, 15)}) {
                    const QImage part = drawn(strip);
                    // Device pixels the strip's clip reaches at all, and those wholly inside it.
                    const QRectF device(QPointF(strip.topLeft()) * ratio, QSizeF(strip.size()) * ratio);
                    const QRect reached = device.toAlignedRect();
                    int differ = 0, differInside = 0;
                    QString first;
                    for (int y = reached.top(); y <= reached.bottom(); ++y)
                        for (int x = reached.left(); x <= reached.right(); ++x) {
                            // Pixels the clip kept at alpha 0 are not compared; only those the
                            // strip painted must equal the whole card's.
                            if (qAlpha(part.pixel(x, y)) == 0) continue; // not drawn there
                            if (part.pixel(x, y) == whole.pixel(x, y)) continue;
                            ++differ;
                            const bool inside = x >= device.left() && x + 1 <= device.right() &&
                                                y >= device.top() && y + 1 <= device.bottom();
                            if (inside) ++differInside;
                            if (first.isEmpty())
                                first = QString("%1,%2: %3 vs %4")
                                            .arg(x)
                                            .arg(y)
                                            .arg(part.pixel(x, y), 8, 16)
                                            .arg(whole.pixel(x, y), 8, 16);
                        }
                    // Every differing pixel fails, partly covered edge pixels included;
                    // differInside only tells in the message how many lay wholly inside.
                    EXPECT_EQ(differ, 0)
                        << "ratio " << ratio << " " << theme->GetName().toStdString() << " strip "
                        << strip.y() << " inside " << differInside << " first " << first.toStdString();
                }
            }
        }
    }
}

// A card view drawing what its paint event asks (only the strip of a row typed in), in a window on a
// screen scaled by a fraction (QT_SCALE_FACTOR=1.25): the window shows what it showed before.
TEST_F(ThemeTest, ARowsStripDrawnAgainInAScaledWindowLeavesTheWindowAsItWas) {
    ApplicationInfo::setResourcesFolder(QString());
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    // Paints the card background for the whole widget, but only within the event's rect, and
    // counts paints so the test can wait for a new one.
    class View : public QWidget {
    public:
        TCardTheme* theme = nullptr;
        QVariantMap input;
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent* event) override {
            ++paints;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(event->rect());
            theme->Draw(painter, QRectF(rect()), TCardTheme::Background, input);
        }
    };
    for (const bool translucent : {false, true})
        for (const QVariantMap& input : {QVariantMap{}, QVariantMap{{"color", QColor(40, 30, 90)}}}) {
            View view;
            view.input = input;
            // Only the first standard theme is checked here, in each of the four window setups.
            view.theme = static_cast<TCardTheme*>(TTheme::Standard().front());
            if (translucent) view.setAttribute(Qt::WA_TranslucentBackground);
            view.resize(420, 300);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            // Waits for the first paint, so the grab below shows a painted card.
            QTRY_VERIFY(view.paints > 0);
            const auto shown = [&view] { return view.screen()->grabWindow(view.winId()).toImage(); };
            const QImage before = shown();
            // Count taken now, so the wait below needs a paint that comes after this update, not
            // an earlier one.
            const int paints = view.paints;
            // The same strip as in the buffer tests; only it is repainted, over the pixels already
            // in the window.
            view.update(QRect(37, 30, 357, 15));
            QTRY_VERIFY(view.paints > paints);
            const QImage after = shown();
            ASSERT_EQ(before.size(), after.size());
            int differ = 0;
            QString first;
            // differ++ == 0 keeps the first differing pixel for the message while counting all of
            // them.
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (before.pixel(x, y) != after.pixel(x, y) && differ++ == 0)
                        first = QString("%1,%2: %3 was %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(after.pixel(x, y), 8, 16)
                                    .arg(before.pixel(x, y), 8, 16);
            EXPECT_EQ(differ, 0) << "colour " << input.value("color").value<QColor>().name().toStdString()
                                 << " translucent " << translucent << " ratio " << view.devicePixelRatioF()
                                 << " first " << first.toStdString();
        }
}

// Images named in the plist load from the bundle. A window button with no image is drawn instead,
// and an index past the buttons gives a null image. A resource path that leads out of the bundle
// is refused like a missing key.
TEST_F(ThemeTest, ImagesAndWindowButtons) {
    writeTheme(builtIn(), "Default.qxtheme",
               "<key>windowButtonCloseImage</key><string>close.png</string>"
               "<key>escape</key><string>../../outside.png</string>\n");
    QImage red(6, 6, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // A 6 by 6 red file, so pixel (2, 2) shows whether this file itself was used.
    ASSERT_TRUE(red.save(builtIn() + "/Default.qxtheme/close.png"));
    Diagnostics::Capture capture;
    LoadStandardThemes(TCardTheme::StaticClass());
    auto* theme = static_cast<TCardTheme*>(TTheme::Default());
    EXPECT_EQ(theme->GetStandardWindowButtonImage(TCardTheme::CloseButton).pixelColor(2, 2), QColor(Qt::red));
    EXPECT_FALSE(theme->GetStandardWindowButtonImage(TCardTheme::ZoomButton).isNull()); // drawn glyph
    EXPECT_TRUE(theme->GetStandardWindowButtonImage(3).isNull());
    // The path climbs out of the bundle with ../.., so GetResource gives an empty string and
    // GetImage throws, as for an unknown key.
    EXPECT_TRUE(theme->GetResource("escape").isEmpty());
    EXPECT_THROW(theme->GetImage("escape"), CocoaUtilities::Exception);
    EXPECT_THROW(theme->GetImage("nothing"), CocoaUtilities::Exception);
}

TEST(Themes, LenientRectAndPointStrings) {
    EXPECT_EQ(NSRectFromString("{{0.5, 1}, {2, 3}}"), QRectF(0.5, 1, 2, 3));
    EXPECT_EQ(NSRectFromString("0.1 0.2 0.3 0.4 0.5"), QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(NSRectFromString("{1, 2}"), QRectF(1, 2, 0, 0));
    EXPECT_EQ(NSPointFromString("{-1e1, .5}"), QPointF(-10, 0.5));
    EXPECT_EQ(NSPointFromString("junk"), QPointF(0, 0));
    // A sign without a number, a point without digits, an exponent without digits are no part of one.
    EXPECT_EQ(NSPointFromString("{+-2, 1E-1x}"), QPointF(-2, 0.1));
    // ".5.5" splits at its second point into 0.5 and 0.5.
    EXPECT_EQ(NSPointFromString(".5.5"), QPointF(0.5, 0.5));
    // "- . 1e, 7." skips the bare sign and point, then reads 1 from 1e and 7 from "7.".
    EXPECT_EQ(NSPointFromString("- . 1e, 7."), QPointF(1, 7));
    // Digits are ASCII ones; others are text between numbers.
    EXPECT_EQ(NSRectFromString(QString::fromUtf16(u"{{12, 34}, {56, 7\u0668}}")), QRectF(12, 34, 56, 7));
}

TEST(Themes, SelectionStyles) {
    QImage image(30, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Styles 2 and -1 leave the middle of the rect unpainted, while style 0 paints a soft fill
    // that reaches beyond it.
    TCardTheme::DrawSelection(painter, QRectF(10, 0, 10, 10), true, 2);
    TCardTheme::DrawSelection(painter, QRectF(10, 0, 10, 10), true, -1);
    EXPECT_EQ(image.pixelColor(15, 5).alpha(), 0);
    TCardTheme::DrawSelection(painter, QRectF(10, 0, 10, 10), true, 0);
    painter.end();
    // The rect spans 10 to 20, so with style 0 it covers 6 to 24: column 7 is inside at about 15%
    // alpha, column 4 is outside.
    EXPECT_NEAR(image.pixelColor(7, 5).alphaF(), 0.15, 0.01); // widened by 4 on each side
    EXPECT_EQ(image.pixelColor(4, 5).alpha(), 0);
}

} // namespace
