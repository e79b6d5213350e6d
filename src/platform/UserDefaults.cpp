/*
 * Keeps the settings as two maps, registered defaults in memory and set values mirrored to a
 * property-list file, and answers reads from the set values first, then the registered ones. Every
 * write goes through change(): it compares the file's stat stamp with the one last seen, takes a
 * lock file, rereads the file, applies the edit, saves, and then signals each visibly changed key.
 * The typed readers all go through objectForKey() and convert by the variant's kind. An unreadable
 * file is moved aside once in readFile() and never overwritten.
 */
#include "UserDefaults.h"

#include "AtomicFile.h"
#include "Diagnostics.h"
#include "PlistCodec.h"
#include "VariantKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

UserDefaults* g_installed = nullptr;

// Examples: " yes " and "TRUE" give true; "0", "abc" and "1.5" give false, because toLongLong()
// fails on them and returns 0.
bool textIsTrue(const QString& text) {
    const QString t = text.trimmed();
    return t.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0;
}

// Equal and of the same kinds: a boolean is not the number 1, nor an integer the equal double.
bool sameValue(const QVariant& a, const QVariant& b) {
    // Example: {a: true} and {a: 1} differ here, since the kinds of the values differ.
    if (a.metaType() != b.metaType()) return false;
    switch (a.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size()) return false;
        // QVariantMap keeps its keys sorted, so two maps of the same size can be walked in step.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(*i, *j)) return false;
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i])) return false;
        return true;
    }
    default:
        return a == b;
    }
}

// Cut toward zero and held to the range (no NaN or overflow reaches the cast).
qint64 toInteger(double d) {
    if (std::isnan(d)) return 0;
    // The double literal is 2^63, so any value at or above it clamps. Example: 1e19 gives the
    // maximum and -2.7 gives -2.
    if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool sameValues(const QVariantMap& a, const QVariantMap& b) {
    return sameValue(QVariant(a), QVariant(b));
}

} // namespace

// An installed instance wins. The real one is made lazily on the first call without one and is
// kept after an install is cleared.
UserDefaults& UserDefaults::standardUserDefaults() {
    if (g_installed) return *g_installed;
    static std::unique_ptr<UserDefaults> real;
    if (!real) real = std::make_unique<UserDefaults>(defaultFilePath());
    return *real;
}

void UserDefaults::setStandardUserDefaults(UserDefaults* defaults) {
    g_installed = defaults;
}

QString UserDefaults::defaultFilePath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QLatin1Char('/') + QCoreApplication::applicationName() +
           QStringLiteral("/defaults.plist");
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent) : QObject(parent), m_filePath(filePath) {
    // The stamp is taken before the read. A write that lands in between leaves a stamp the file no
    // longer matches, so the next change reads the file again instead of trusting these values.
    const FileStamp stamp = fileStamp();
    // On an unreadable file the values stay empty and there is no stamp, so the first change does
    // the full locked read.
    if (const std::optional<QVariantMap> values = readFile()) {
        m_values = *values;
        m_stamp = stamp;
    }
}

UserDefaults::FileStamp UserDefaults::fileStamp() const {
    struct stat status {};
    // A missing file gives the all-zero stamp. An atomic replace makes a new inode, so a rewrite
    // shows even at the same size and time.
    if (::stat(QFile::encodeName(m_filePath).constData(), &status) != 0) return {};
    return {quint64(status.st_ino), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec)};
}

std::optional<QVariantMap> UserDefaults::readFile() const {
    QFile file(m_filePath);
    // Only an existing file that fails to open or decode is treated as unreadable.
    if (!file.exists()) return QVariantMap();
    QString why;
    QVariant root;
    if (file.open(QIODevice::ReadOnly))
        root = PlistCodec::decode(file.readAll(), &why);
    else
        why = file.errorString();
    // Closed before the rename below, so the file is not moved while still open.
    file.close();
    if (root.metaType().id() == QMetaType::QVariantMap) return root.toMap();
    const QString aside = m_filePath + QStringLiteral(".unreadable");
    // An earlier aside copy is removed first so that the rename can succeed.
    QFile::remove(aside);
    QFile::rename(m_filePath, aside);
    Diagnostics::warning(
        QStringLiteral("the defaults in %1 could not be read (%2); kept as %3")
            .arg(m_filePath, why.isEmpty() ? QStringLiteral("not a dictionary") : why, aside));
    return std::nullopt;
}

bool UserDefaults::save(const QVariantMap& values, QString* error) {
    if (values.isEmpty()) {
        // An empty domain has no file, and an already missing file counts as success.
        if (!QFileInfo::exists(m_filePath) || QFile::remove(m_filePath)) return true;
        if (error) *error = QStringLiteral("the defaults file could not be removed");
        return false;
    }
    QByteArray bytes;
    if (!PlistCodec::encode(values, &bytes, PlistCodec::Format::Xml, error)) return false;
    // The folder may not exist yet on the first save.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    return AtomicFile::write(m_filePath, bytes, error);
}

void UserDefaults::emitChanges(const QVariantMap& before) {
    const QVariantMap after = dictionaryRepresentation();
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    // Example: {a: 1} before and {a: 1.0} after emits "a", because an integer and a double are
    // different kinds.
    for (const QString& key : keys)
        if (before.contains(key) != after.contains(key) || !sameValue(before.value(key), after.value(key)))
            emit changed(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    const QVariantMap before = dictionaryRepresentation();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) m_registered.insert(it.key(), it.value());
    // Keys hidden by a set value do not change what is visible, so they emit nothing.
    emitChanges(before);
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    const auto it = m_values.find(key);
    if (it != m_values.end()) return *it;
    return m_registered.value(key);
}

bool UserDefaults::setObjectForKey(const QVariant& value, const QString& key, QString* error) {
    // An invalid QVariant removes the key. Example: setObjectForKey(QVariant(), "k") behaves as
    // removeObjectForKey("k").
    if (!value.isValid()) return removeObjectForKey(key, error);
    // Kept as it reads back from the file, so a value reads the same before and after a restart.
    QByteArray bytes;
    if (!PlistCodec::isPropertyListValue(value) ||
        !PlistCodec::encode(value, &bytes, PlistCodec::Format::Xml, error)) {
        // This text replaces any error message that encode() gave.
        if (error) *error = QStringLiteral("not a property-list value");
        return false;
    }
    // Example: a float 0.5 is stored as the double 0.5 that the file yields after a restart.
    const QVariant stored = PlistCodec::decode(bytes);
    return change([&](QVariantMap& values) { values.insert(key, stored); }, error);
}

bool UserDefaults::removeObjectForKey(const QString& key, QString* error) {
    return change([&](QVariantMap& values) { values.remove(key); }, error);
}

bool UserDefaults::removePersistentDomain(QString* error) {
    return change([](QVariantMap& values) { values.clear(); }, error);
}

bool UserDefaults::change(const std::function<void(QVariantMap&)>& edit, QString* error) {
    // An edit that changes nothing here, of a file nobody wrote since, takes no lock and writes nothing.
    if (m_stamp && *m_stamp == fileStamp()) {
        QVariantMap values = m_values;
        edit(values);
        // Unchanged values with a matching stamp return true without signals, since nothing
        // visible changed.
        if (sameValues(values, m_values)) return true;
    }
    // Another instance may have written the file meanwhile: the edit applies to what is there.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // An edit that would change something, or a file of unknown state, always takes this path.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    // A lock older than 10 seconds counts as stale, so one left by a crashed process is taken
    // over.
    lock.setStaleLockTime(10000);
    // Without the lock (a stuck peer, a read-only folder) the change goes on.
    const bool locked = lock.tryLock(5000);
    const FileStamp read = fileStamp();
    const std::optional<QVariantMap> inFile = readFile();
    // When the file was unreadable and moved aside, the edit applies to the values in memory, and
    // the save writes a new file.
    QVariantMap values = inFile.value_or(m_values);
    const QVariantMap current = values;
    edit(values);
    const bool changed = !sameValues(values, current);
    // On a failed save the values in memory stay as they were, and the lock is released when it
    // goes out of scope.
    if (changed && !save(values, error)) return false;
    // Unlocked, another writer may have saved since: the next edit reads the file again.
    if (!locked)
        m_stamp.reset();
    else if (changed)
        m_stamp = fileStamp();
    else if (inFile)
        m_stamp = read;
    // Taken before m_values is replaced, so emitChanges() also reports the values another instance
    // wrote.
    const QVariantMap before = dictionaryRepresentation();
    m_values = values;
    // Observers may change the defaults in turn: the file is free again before they hear of it.
    lock.unlock();
    emitChanges(before);
    return true;
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    // Set values overwrite registered ones of the same key.
    QVariantMap all = m_registered;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) all.insert(it.key(), it.value());
    return all;
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    // A bool is not a number here, so it gives an empty string.
    if (v.metaType().id() == QMetaType::QString || VariantKinds::isNumber(v)) return v.toString();
    return QString();
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    // Example: 0.0 gives false and -3 gives true. A numeric string such as "2" is read by
    // textIsTrue below.
    if (VariantKinds::isNumber(v)) return v.toDouble() != 0;
    if (v.metaType().id() == QMetaType::QString) return textIsTrue(v.toString());
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool || VariantKinds::isInteger(v)) return v.toLongLong();
    if (VariantKinds::isReal(v)) return toInteger(v.toDouble());
    if (v.metaType().id() == QMetaType::QString) return toInteger(v.toString().trimmed().toDouble());
    return 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool || VariantKinds::isNumber(v)) return v.toDouble();
    if (v.metaType().id() == QMetaType::QString) return v.toString().trimmed().toDouble();
    return 0;
}

float UserDefaults::floatForKey(const QString& key) const {
    // Narrowing a double beyond the float range gives infinity.
    return float(doubleForKey(key));
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const {
    QStringList strings;
    for (const QVariant& v : arrayForKey(key)) {
        // A single non-string element empties the whole result rather than being skipped.
        if (v.metaType().id() != QMetaType::QString) return {};
        strings.append(v.toString());
    }
    return strings;
}

QMetaObject::Connection UserDefaults::observe(const QString& key, const QObject* context,
                                              std::function<void()> fn) {
    // The connection ends when context is destroyed, and fn runs in context's thread.
    return connect(this, &UserDefaults::changed, context,
                   [key, fn = std::move(fn)](const QString& changedKey) {
                       // One connection per observe() call: every emitted key reaches the lambda,
                       // which passes on only its own.
                       if (changedKey == key) fn();
                   });
}
