/*
 * Checks several utility helpers: range clamping, numbered placeholder substitution, diagnostic
 * output, and building variant lists and maps from typed pairs. It also covers pool helpers,
 * application and process information, font lookup with Mac family substitution, font and colour
 * storage in user defaults, and timer release. The font tests depend on the families installed.
 * They skip single cases, or the whole test, when a needed family or face is missing.
 */
#include "platform/ApplicationInfo.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/text/TextDocumentConverter.h"
#include "utilities/CocoaUtilities.h"
#include "utilities/FontUtilities.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace CocoaUtilities;

TEST(CocoaUtilities, RangesPlaceholdersAndValues) {
    // The range is cut at the limit: {10, 5} ends at 15 and becomes {10, 2}. A location past 12
    // becomes an empty range at 12, and a range inside is unchanged.
    EXPECT_EQ(NSRangeConstrain({10, 5}, 12), (NSRange{10, 2}));
    EXPECT_EQ(NSRangeConstrain({20, 5}, 12), (NSRange{12, 0}));
    EXPECT_EQ(NSRangeConstrain({3, 4}, 12), (NSRange{3, 4}));
    EXPECT_EQ(NSLocalizedString("Move ^1 to ^2", {"A", "B"}), "Move A to B");
    // A null argument leaves its placeholder as written.
    EXPECT_EQ(NSLocalizedString("Move ^1 to ^2", {QString(), "B"}), "Move ^1 to B");
    // Placeholders are filled in ascending order over the growing text. ^1 becomes ^2, giving "^2
    // and ^2", which the next pass turns into "x and x".
    EXPECT_EQ(NSLocalizedString("^1 and ^2", {"^2", "x"}), "x and x") << "replaced in turn";
    // ^1 must not match the start of ^10, so the tenth argument fills ^10 whole.
    EXPECT_EQ(NSLocalizedString("^1 ^10", QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
              "a j");
    EXPECT_EQ(NSLocalizedString("no translation"), "no translation");
    // Fatal with only a message throws; with false as the first argument it does not.
    EXPECT_THROW(Fatal("broken"), CocoaUtilities::Exception);
    EXPECT_NO_THROW(Fatal(false, "fine"));
    {
        // Capture collects the diagnostic lines written while it lives.
        Diagnostics::Capture capture;
        NSShow(NSRange{3, 5});
        EXPECT_EQ(capture.lines(), QStringList{"location: 3, length: 5"});
        // Type 7 is not one VarRecToNSObj handles, so it gives an invalid value and logs the type.
        EXPECT_FALSE(VarRecToNSObj({7, 1}).isValid());
        EXPECT_EQ(capture.lines().last(), "VarRecToNSObj: got undefined type of 7");
    }
    // Each pair is a type code then a value; codes 0 and 4 carry the number and the string through
    // unchanged.
    EXPECT_EQ(NSArr({{0, 5}, {4, "s"}}), (QVariantList{5, "s"}));
    // Pairs alternate key then value, so "a" maps to 1 and the trailing unpaired "odd" is dropped.
    EXPECT_EQ(NSDict({{4, "a"}, {0, 1}, {4, "odd"}}), (QVariantMap{{"a", 1}}));
    // The pointer starts non-null, so the check shows OpenPool writes null through its argument.
    void* pool = &pool;
    OpenPool(pool);
    EXPECT_EQ(pool, nullptr);
    ClosePool();
    EXPECT_FALSE(IsPoolOpen());
}

TEST(CocoaUtilities, Application) {
    EXPECT_EQ(ApplicationUtilities::name(), "Jobslate");
    EXPECT_TRUE(ApplicationUtilities::libraryFolder().endsWith("/Jobslate"));
    // Any value, even empty, marks the process sandboxed. The variable is unset afterwards so
    // later tests see an unsandboxed process.
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(ApplicationUtilities::isSandboxed());
    qputenv("APP_SANDBOX_CONTAINER_ID", "");
    EXPECT_TRUE(ApplicationUtilities::isSandboxed()) << "any value";
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_EQ(RunningApplicationUtilities::process(QCoreApplication::applicationPid()).pid,
              QCoreApplication::applicationPid());
}

// Any installed family, or an empty string when the database has none, in which case callers skip.
QString installedFamily() {
    const QStringList families = QFontDatabase::families();
    return families.isEmpty() ? QString() : families.first();
}

// Mac files name Helvetica, Times and Courier. The Mac's interface faces are drawn in the face new
// rows take, the desktop's general font, so a Mac-written row and a new one beside it look alike; the
// others take their metric-compatible stand-ins (the setup installs Liberation and the URW fonts), in a
// size they keep; and Qt draws the names in them.
TEST(Fonts, MacFamiliesTakeTheirInstalledStandIns) {
    // The family actually drawn for the desktop's general font, which new rows take.
    const QString newRows = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    const struct {
        const char* name;
        QStringList standIns;
    } cases[] = {{"Helvetica", {newRows}},
                 {"Helvetica Neue", {newRows}},
                 {"Lucida Grande", {newRows}},
                 {"Geneva", {newRows}},
                 {"Arial", {"Liberation Sans", "Nimbus Sans"}},
                 {"times", {"Liberation Serif", "Nimbus Roman"}},
                 {"Courier", {"Liberation Mono", "Nimbus Mono PS"}}};
    FontUtilities::installMacFamilySubstitutes();
    for (const auto& c : cases) {
        const QString family = FontUtilities::installedFamily(QString::fromLatin1(c.name));
        if (family.isEmpty()) GTEST_SKIP() << "no stand-in installed for " << c.name;
        if (QFontDatabase::families().contains(QString::fromLatin1(c.name), Qt::CaseInsensitive)) continue;
        EXPECT_TRUE(c.standIns.contains(family)) << c.name << ": " << family.toStdString();
        const std::optional<QFont> font =
            FontUtilities::fontWithInfo(QVariantMap{{"name", c.name}, {"size", 9.0}});
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->family(), family);
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(c.name))).family(), family) << c.name;
    }
    EXPECT_TRUE(FontUtilities::installedFamily(QStringLiteral("No Such Font Family")).isEmpty());
}

// A face is stored by its PostScript name and read back to the same face, through the defaults' file
// as at the next start; a Mac PostScript name gives its style of the family that stands for it.
TEST(Fonts, AFacesStyleSurvivesItsDescription) {
    const struct {
        const char* family;
        const char* style;
        const char* name; // the stored name, when the face is the one of the setup's packages
    } cases[] = {{"DejaVu Sans", "Bold", "DejaVuSans-Bold"},
                 {"DejaVu Sans", "Oblique", "DejaVuSans-Oblique"},
                 {"DejaVu Sans", "Bold Oblique", "DejaVuSans-BoldOblique"},
                 {"DejaVu Sans Mono", "Bold", "DejaVuSansMono-Bold"},
                 {"Liberation Serif", "Italic", "LiberationSerif-Italic"}};
    QTemporaryDir dir;
    int tried = 0;
    for (const auto& c : cases) {
        const QString family = QString::fromLatin1(c.family);
        const QString style = QString::fromLatin1(c.style);
        // Faces not installed are passed over; tried counts the rest, so the test skips only when
        // none was tried.
        if (!QFontDatabase::styles(family).contains(style)) continue;
        ++tried;
        QFont chosen = QFontDatabase::font(family, style, 12);
        // The size is changed after choosing the face, so the stored size is checked apart from
        // the face lookup.
        chosen.setPointSizeF(15);
        EXPECT_EQ(FontUtilities::fontInfo(chosen).value("name").toString(), QString::fromLatin1(c.name));
        {
            UserDefaults defaults(dir.filePath("defaults.plist"));
            UserDefaultsUtilities::setFontForKey(defaults, chosen, "sideBarFont");
        }
        const std::optional<QFont> back =
            UserDefaultsUtilities::fontForKey(UserDefaults(dir.filePath("defaults.plist")), "sideBarFont");
        ASSERT_TRUE(back) << c.name;
        const QFontInfo drawn(*back);
        EXPECT_EQ(drawn.family(), family) << c.name;
        EXPECT_EQ(drawn.styleName(), style) << c.name;
        EXPECT_EQ(drawn.bold(), style.contains("Bold")) << c.name;
        EXPECT_EQ(drawn.italic(), style.contains("Oblique") || style.contains("Italic")) << c.name;
        EXPECT_EQ(back->pointSizeF(), 15.0) << c.name;
        // The description joins family, style and the size in whole points.
        EXPECT_EQ(FontUtilities::nameAndSizeString(*back), family + " " + style + " 15pt");
    }
    if (tried == 0) GTEST_SKIP() << "none of the faces is installed";

    FontUtilities::installMacFamilySubstitutes();
    const QString helvetica = FontUtilities::installedFamily("Helvetica");
    if (helvetica.isEmpty()) return;
    for (const char* name : {"Helvetica-Bold", "HelveticaNeue-Bold"}) {
        const std::optional<QFont> bold =
            FontUtilities::fontWithInfo(QVariantMap{{"name", name}, {"size", 11.0}});
        ASSERT_TRUE(bold) << name;
        EXPECT_EQ(QFontInfo(*bold).family(), helvetica) << name;
        EXPECT_TRUE(QFontInfo(*bold).bold()) << name;
    }
}

// The font files the process has mapped: a face Qt loaded keeps its file mapped while it is cached.
QSet<QString> mappedFontFiles() {
    // Reads this process's memory map; where it can't be opened the set is empty and the test
    // below finds nothing loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QSet<QString> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A mapped file's path starts at the line's first '/'. The check below drops lines with no
        // '/' and keeps only .ttf files, in any case.
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && QFileInfo(path).suffix().compare("ttf", Qt::CaseInsensitive) == 0)
            files.insert(path);
    }
    return files;
}

// A stored face, its own or a Mac name's stand-in, is found without loading the other faces of its
// family, which would each keep a font file in memory.
TEST(Fonts, AStoredFaceLoadsNoOtherFaceOfItsFamily) {
    if (!QFontDatabase::styles("DejaVu Sans").contains("Bold"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    FontUtilities::installMacFamilySubstitutes();
    for (const char* name : {"DejaVuSans", "DejaVuSans-Oblique", "Helvetica-Bold", "DejaVuSansMono-Bold"}) {
        const QSet<QString> before = mappedFontFiles();
        const std::optional<QFont> font =
            FontUtilities::fontWithInfo(QVariantMap{{"name", name}, {"size", 12.0}});
        ASSERT_TRUE(font) << name;
        // Measuring text makes Qt load the face, which maps its file.
        QFontMetricsF(*font).horizontalAdvance(QStringLiteral("Drawn"));
        const QStringList loaded = (mappedFontFiles() - before).values();
        // At most one new file may appear: the face itself, or none when it was already mapped.
        EXPECT_LE(loaded.size(), 1) << name << ": " << loaded.join(", ").toStdString();
    }
}

// The sample sheet's rows name Helvetica and new rows take the list font, by default the desktop's general
// font: a row among them is drawn in the same face and width, and the stored name stays as it was.
TEST(Fonts, AMacWrittenRowAndANewRowLookAlike) {
    FontUtilities::installMacFamilySubstitutes();
    QFont newRow = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    newRow.setPointSizeF(13);
    const QString text = QStringLiteral("Weekly shop and a few more words");
    // Includes a PostScript bold name, whose width is not compared below.
    for (const char* name : {"Helvetica", "Helvetica Neue", "Lucida Grande", "Geneva", "Helvetica-Bold"}) {
        // Where the real family is installed it draws itself, so there is nothing to compare.
        if (QFontDatabase::families().contains(QString::fromLatin1(name), Qt::CaseInsensitive)) continue;
        TextAttributes stored;
        stored.font.name = QString::fromLatin1(name);
        stored.font.pointSize = 13;
        QTextDocument document;
        TextDocumentConverter::toDocument(AttributedString(text, stored), &document);
        // The font in which the converted document's first character is drawn.
        const QFont drawn = QTextCursor(&document).block().begin().fragment().charFormat().font();
        EXPECT_EQ(QFontInfo(drawn).family(), QFontInfo(newRow).family()) << name;
        if (!QFontInfo(drawn).bold()) {
            EXPECT_EQ(QFontMetricsF(drawn).horizontalAdvance(text),
                      QFontMetricsF(newRow).horizontalAdvance(text))
                << name;
        }
        // Converting back keeps the stored Mac name, not the family used for drawing.
        EXPECT_EQ(TextDocumentConverter::fromDocument(document).attributesAt(0).font.name,
                  QString::fromLatin1(name));
    }
}

TEST(Fonts, DescriptionsRoundTripAndUnknownNamesGiveNothing) {
    // An empty info gives the system font at 12 points, while an unknown or missing name gives
    // nothing.
    const std::optional<QFont> system = FontUtilities::fontWithInfo(QVariant());
    ASSERT_TRUE(system);
    EXPECT_EQ(system->pointSizeF(), 12.0);
    EXPECT_FALSE(FontUtilities::fontWithInfo(QVariantMap{{"name", "No Such Font Family"}, {"size", 12.0}}));
    EXPECT_FALSE(FontUtilities::fontWithInfo(QVariantMap{{"size", 12.0}}));

    const QString family = installedFamily();
    if (family.isEmpty()) GTEST_SKIP() << "no fonts installed";
    QFont font(family);
    font.setPointSizeF(13.5);
    const QVariantMap info = FontUtilities::fontInfo(font);
    // QVariantMap keeps its keys sorted, so these two appear in this order and no others.
    EXPECT_EQ(info.keys(), QStringList({"name", "size"}));
    const std::optional<QFont> back = FontUtilities::fontWithInfo(info);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->family(), family);
    EXPECT_EQ(back->pointSizeF(), 13.5);
    // 13.5 rounds to 14 and 12.5 to 12, with halves going to the even whole number.
    EXPECT_EQ(FontUtilities::nameAndSizeString(font), family + " 14pt");
    font.setPointSizeF(12.5);
    EXPECT_EQ(FontUtilities::nameAndSizeString(font), family + " 12pt") << "halves to even";
}

TEST(Fonts, AndColoursInTheDefaults) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.plist"));
    // A key never set gives no font rather than a default one.
    EXPECT_FALSE(UserDefaultsUtilities::fontForKey(defaults, "listFont"))
        << "never set: nothing, not the system font";
    defaults.setObjectForKey(QVariantMap{{"name", "No Such Font Family"}, {"size", 12.0}}, "taskFont");
    EXPECT_FALSE(UserDefaultsUtilities::fontForKey(defaults, "taskFont"));
    const QString family = installedFamily();
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSizeF(13.5);
        UserDefaultsUtilities::setFontForKey(defaults, font, "listFont");
        EXPECT_EQ(defaults.dictionaryForKey("listFont").value("size").toDouble(), 13.5);
        // A fresh object on the same file already sees the font while the first object is still
        // alive.
        EXPECT_EQ(UserDefaultsUtilities::fontForKey(UserDefaults(dir.filePath("defaults.plist")), "listFont")
                      ->family(),
                  family);
    }
    UserDefaultsUtilities::setColorForKey(defaults, QColor::fromRgbF(0.5f, 0.5f, 0.5f), "tint");
    const std::optional<QColor> grey = UserDefaultsUtilities::colorForKey(defaults, "tint");
    ASSERT_TRUE(grey);
    // A grey stored and read back keeps equal red and blue parts.
    EXPECT_FLOAT_EQ(grey->redF(), grey->blueF());
    defaults.setObjectForKey(QVariantList{1.0, 0.0}, "short");
    // A list of two numbers is too short to read as a colour.
    EXPECT_FALSE(UserDefaultsUtilities::colorForKey(defaults, "short"));
    EXPECT_TRUE(UserDefaultsUtilities::mutableArrayForKey(defaults, "none").isEmpty());

    QTimer* timer = new QTimer;
    timer->start(1000);
    // invalidateAndRelease stops the timer and nulls the caller's pointer; the second call, on the
    // null pointer, must do nothing.
    TimerUtilities::invalidateAndRelease(timer);
    EXPECT_EQ(timer, nullptr);
    TimerUtilities::invalidateAndRelease(timer);
    // Runs pending deferred deletions, so the released timer is freed before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
