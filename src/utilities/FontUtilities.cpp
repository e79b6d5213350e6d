#include "FontUtilities.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRawFont>
#include <algorithm>
#include <cmath>

namespace FontUtilities {

namespace {

// The name without its spaces, and without the foundry Qt adds to a family several foundries make
// ("C059 [UKWN]").
QString squeezed(const QString& name) {
    QString result = name;
    const qsizetype foundry = result.indexOf(QLatin1String(" ["));
    if (foundry > 0 && result.endsWith(QLatin1Char(']'))) result.truncate(foundry);
    result.remove(QLatin1Char(' '));
    return result;
}

// Families of Mac files and their metric-compatible stand-ins on Linux, the likeliest installed first.
const QHash<QString, QStringList>& macStandIns() {
    static const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                  QStringLiteral("Arimo")};
    static const QStringList serif{QStringLiteral("Liberation Serif"), QStringLiteral("Nimbus Roman"),
                                   QStringLiteral("Tinos")};
    static const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("Nimbus Mono PS"),
                                  QStringLiteral("Cousine")};
    static const QHash<QString, QStringList> table{
        {QStringLiteral("helvetica"), sans},
        {QStringLiteral("helvetica neue"), sans},
        {QStringLiteral("arial"), sans},
        {QStringLiteral("lucida grande"), sans},
        {QStringLiteral("geneva"), sans},
        {QStringLiteral("times"), serif},
        {QStringLiteral("times new roman"), serif},
        {QStringLiteral("courier"), mono},
        {QStringLiteral("courier new"), mono},
        {QStringLiteral("menlo"), {QStringLiteral("DejaVu Sans Mono")}},
        {QStringLiteral("monaco"), {QStringLiteral("DejaVu Sans Mono")}},
        {QStringLiteral("palatino"), {QStringLiteral("P052")}},
        {QStringLiteral("new century schoolbook"), {QStringLiteral("C059")}},
        {QStringLiteral("avant garde"), {QStringLiteral("URW Gothic")}},
        {QStringLiteral("bookman"), {QStringLiteral("URW Bookman")}},
        {QStringLiteral("zapf chancery"), {QStringLiteral("Z003")}},
    };
    return table;
}

// The sans-serif faces of the Mac's own interface, which Mac-written rows name. They are drawn in the
// face new rows take, so such a row and one added beside it look alike.
const QStringList& macInterfaceSans() {
    static const QStringList names{QStringLiteral("Helvetica"),          QStringLiteral("Helvetica Neue"),
                                   QStringLiteral("HelveticaNeue"),      QStringLiteral("Lucida Grande"),
                                   QStringLiteral("LucidaGrande"),       QStringLiteral("Geneva"),
                                   QStringLiteral(".AppleSystemUIFont"), QStringLiteral(".SF NS Text"),
                                   QStringLiteral(".SF NS Display"),     QStringLiteral("SF Pro Text"),
                                   QStringLiteral("SF Pro Display")};
    return names;
}

bool isMacInterfaceSans(const QString& name) {
    const QString key = squeezed(name);
    for (const QString& each : macInterfaceSans())
        if (squeezed(each).compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The family new rows are drawn in unless another list font was chosen: the desktop's general font.
QString newRowFamily() {
    if (!qGuiApp) return {};
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

// The stand-ins of a Mac family, its name compared without spaces ("HelveticaNeue" is "Helvetica Neue").
QStringList standInsOf(const QString& name) {
    const QString key = squeezed(name);
    for (auto entry = macStandIns().cbegin(); entry != macStandIns().cend(); ++entry)
        if (squeezed(entry.key()).compare(key, Qt::CaseInsensitive) == 0) return entry.value();
    return {};
}

QString installedCase(const QString& name, const QStringList& installed) {
    for (const QString& family : installed)
        if (family.compare(name, Qt::CaseInsensitive) == 0) return family;
    return {};
}

// The families and faces asked for and what they resolved to, for the application object that answered.
// Listing the installed families costs as much as laying out a line, and every tab and row of every
// card asks; the list changes only when the program adds or removes fonts of its own, which empties
// this.
struct KnownFamilies {
    QMutex lock;
    QHash<QString, QString> found;
    QHash<QString, std::optional<QFont>> faces; // by PostScript name, at 12 points
    QPointer<QGuiApplication> application;
};

KnownFamilies& knownFamilies() {
    static KnownFamilies known;
    return known;
}

QString lookUpFamily(const QString& name) {
    const QStringList installed = QFontDatabase::families();
    const QString own = installedCase(name, installed);
    if (!own.isEmpty()) return own;
    if (isMacInterfaceSans(name)) {
        const QString rows = newRowFamily();
        if (!rows.isEmpty()) return rows;
    }
    for (const QString& standIn : standInsOf(name)) {
        const QString found = installedCase(standIn, installed);
        if (!found.isEmpty()) return found;
    }
    return {};
}

// The answer of lookUp for the name, asked once per application object and font list.
template <typename T, typename LookUp>
T remembered(QHash<QString, T> KnownFamilies::*table, const QString& name, LookUp lookUp) {
    if (!qGuiApp) return lookUp(name);
    KnownFamilies& known = knownFamilies();
    {
        const QMutexLocker locker(&known.lock);
        if (known.application != qGuiApp) {
            known.found.clear();
            known.faces.clear();
            known.application = qGuiApp;
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
                const QMutexLocker emptying(&knownFamilies().lock);
                knownFamilies().found.clear();
                knownFamilies().faces.clear();
            });
        }
        const auto cached = (known.*table).constFind(name);
        if (cached != (known.*table).constEnd()) return *cached;
    }
    const T answer = lookUp(name);
    const QMutexLocker locker(&known.lock);
    (known.*table).insert(name, answer);
    return answer;
}

// A string of the font's 'name' table: UTF-16 (Unicode and Windows records) first, else Mac Roman.
QString nameTableString(const QByteArray& table, int nameId) {
    const auto number = [&table](qsizetype at) {
        return at + 2 <= table.size() ? int(uchar(table[at]) << 8 | uchar(table[at + 1])) : -1;
    };
    const int count = number(2);
    const int storage = number(4);
    QString roman;
    for (int i = 0; i < count && storage >= 0; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        const int platform = number(record);
        const int length = number(record + 8);
        const int offset = number(record + 10);
        if (offset < 0) break;
        if (number(record + 6) != nameId || qsizetype(storage) + offset + length > table.size()) continue;
        const QByteArray bytes = table.mid(qsizetype(storage) + offset, length);
        if (platform == 0 || platform == 3) {
            QString text;
            for (qsizetype c = 0; c + 1 < bytes.size(); c += 2)
                text.append(QChar(char16_t(uchar(bytes[c]) << 8 | uchar(bytes[c + 1]))));
            if (!text.isEmpty()) return text;
        } else if (platform == 1 && roman.isEmpty()) {
            roman = QString::fromLatin1(bytes);
        }
    }
    return roman;
}

bool isRegularStyle(const QString& style) {
    for (const char* regular : {"Regular", "Book", "Roman", "Normal", "Plain"})
        if (style.compare(QLatin1String(regular), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Whether a style is the one a PostScript name's part after the dash names, or the regular one when
// it has none.
bool isNamedStyle(const QString& style, const QString& stylePart) {
    return stylePart.isEmpty() ? isRegularStyle(style)
                               : squeezed(style).compare(stylePart, Qt::CaseInsensitive) == 0;
}

// The family's face in the style after the dash, its regular face when there is none.
QFont styledFace(const QString& family, const QString& stylePart) {
    for (const QString& style : QFontDatabase::styles(family))
        if (isNamedStyle(style, stylePart)) return QFontDatabase::font(family, style, 12);
    QFont face(family, 12);
    if (stylePart.contains(QLatin1String("Bold")) || stylePart.contains(QLatin1String("Black")) ||
        stylePart.contains(QLatin1String("Heavy")))
        face.setWeight(QFont::Bold);
    if (stylePart.contains(QLatin1String("Italic")) || stylePart.contains(QLatin1String("Oblique")))
        face.setItalic(true);
    return face;
}

// The installed face a PostScript name ("DejaVuSans-Bold", "Helvetica-Oblique") stands for: the face
// of that very name, else the family named without spaces (or a Mac family's stand-in) in the style
// after the dash, its regular face when there is none.
std::optional<QFont> lookUpFace(const QString& name) {
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    const QString familyPart = dash > 0 ? name.left(dash) : name;
    const QString stylePart = dash > 0 ? name.mid(dash + 1) : QString();
    QStringList candidates;
    for (const QString& family : QFontDatabase::families())
        if (squeezed(family).compare(familyPart, Qt::CaseInsensitive) == 0) candidates << family;
    if (candidates.isEmpty()) {
        // A stand-in's faces bear names of their own.
        const QString standIn = installedFamily(familyPart);
        if (standIn.isEmpty()) return std::nullopt;
        return styledFace(standIn, stylePart);
    }
    // Reading a face's name loads the face, whose file then stays mapped while Qt caches it: the face
    // of the named style is looked at first, the others only when its name differs.
    for (const QString& family : candidates) {
        QStringList styles = QFontDatabase::styles(family);
        std::stable_partition(styles.begin(), styles.end(),
                              [&stylePart](const QString& style) { return isNamedStyle(style, stylePart); });
        for (const QString& style : styles) {
            const QFont face = QFontDatabase::font(family, style, 12);
            if (postScriptName(face) == name) return face;
        }
    }
    return styledFace(candidates.first(), stylePart);
}

} // namespace

QString installedFamily(const QString& name) {
    if (name.isEmpty()) return {};
    return remembered(&KnownFamilies::found, name, lookUpFamily);
}

QString postScriptName(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        const QString name = nameTableString(raw.fontTable("name"), 6);
        if (!name.isEmpty()) return name;
    }
    const QFontInfo info(font);
    QString name = squeezed(info.family());
    if (!info.styleName().isEmpty() && !isRegularStyle(info.styleName()))
        name += QLatin1Char('-') + squeezed(info.styleName());
    return name;
}

QVariantMap fontInfo(const QFont& font) {
    return QVariantMap{{QStringLiteral("name"), postScriptName(font)},
                       {QStringLiteral("size"), double(float(font.pointSizeF()))}};
}

void installMacFamilySubstitutes() {
    const QStringList installed = QFontDatabase::families();
    const QString rows = newRowFamily();
    if (!rows.isEmpty())
        for (const QString& name : macInterfaceSans())
            if (installedCase(name, installed).isEmpty()) QFont::insertSubstitution(name, rows);
    for (auto entry = macStandIns().cbegin(); entry != macStandIns().cend(); ++entry) {
        if (!installedCase(entry.key(), installed).isEmpty()) continue;
        if (!rows.isEmpty() && isMacInterfaceSans(entry.key())) continue;
        QStringList present;
        for (const QString& standIn : entry.value())
            if (!installedCase(standIn, installed).isEmpty()) present << standIn;
        if (present.isEmpty()) continue;
        QFont::insertSubstitutions(entry.key(), present); // Qt matches the name in any letter case
    }
}

std::optional<QFont> fontWithInfo(const QVariant& info) {
    if (!info.isValid()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(12.0);
        return font;
    }
    if (info.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = info.toMap();
    const QString name = map.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) return std::nullopt;
    const double stored = double(map.value(QStringLiteral("size")).toFloat());
    const double size = stored > 0 ? stored : 12.0;
    // A family name, as earlier versions stored, is its regular face.
    const QString family = installedFamily(name);
    std::optional<QFont> font =
        family.isEmpty() ? remembered(&KnownFamilies::faces, name, lookUpFace) : QFont(family);
    if (font) font->setPointSizeF(size);
    return font;
}

QString nameAndSizeString(const QFont& font) {
    QString name = font.family();
    if (!font.styleName().isEmpty() && !isRegularStyle(font.styleName()))
        name += QLatin1Char(' ') + font.styleName();
    return QStringLiteral("%1 %2pt").arg(name).arg(qint64(std::nearbyint(font.pointSizeF())));
}

} // namespace FontUtilities
