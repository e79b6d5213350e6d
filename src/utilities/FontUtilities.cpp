#include "FontUtilities.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <cmath>

namespace FontUtilities {

QVariantMap fontInfo(const QFont& font) {
    return QVariantMap{{QStringLiteral("name"), font.family()},
                       {QStringLiteral("size"), double(float(font.pointSizeF()))}};
}

namespace {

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

QString installedCase(const QString& name, const QStringList& installed) {
    for (const QString& family : installed)
        if (family.compare(name, Qt::CaseInsensitive) == 0) return family;
    return {};
}

// The families asked for and what they resolved to, for the application object that answered.
// Listing the installed families costs as much as laying out a line, and every tab and row of every
// card asks; the list changes only when the program adds or removes fonts of its own, which empties
// this.
struct KnownFamilies {
    QMutex lock;
    QHash<QString, QString> found;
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
    for (const QString& standIn : macStandIns().value(name.toLower())) {
        const QString found = installedCase(standIn, installed);
        if (!found.isEmpty()) return found;
    }
    return {};
}

} // namespace

QString installedFamily(const QString& name) {
    if (name.isEmpty()) return {};
    if (!qGuiApp) return lookUpFamily(name);
    KnownFamilies& known = knownFamilies();
    const QMutexLocker locker(&known.lock);
    if (known.application != qGuiApp) {
        known.found.clear();
        known.application = qGuiApp;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
            const QMutexLocker emptying(&knownFamilies().lock);
            knownFamilies().found.clear();
        });
    }
    const auto cached = known.found.constFind(name);
    if (cached != known.found.constEnd()) return *cached;
    const QString family = lookUpFamily(name);
    known.found.insert(name, family);
    return family;
}

void installMacFamilySubstitutes() {
    const QStringList installed = QFontDatabase::families();
    for (auto entry = macStandIns().cbegin(); entry != macStandIns().cend(); ++entry) {
        if (!installedCase(entry.key(), installed).isEmpty()) continue;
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
    const QString family = installedFamily(name);
    if (family.isEmpty()) return std::nullopt;
    const double size = double(map.value(QStringLiteral("size")).toFloat());
    QFont font(family);
    font.setPointSizeF(size > 0 ? size : 12.0);
    return font;
}

QString nameAndSizeString(const QFont& font) {
    return QStringLiteral("%1 %2pt").arg(font.family()).arg(qint64(std::nearbyint(font.pointSizeF())));
}

} // namespace FontUtilities
