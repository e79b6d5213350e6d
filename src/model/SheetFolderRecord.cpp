#include "SheetFolderRecord.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// A few are enough: a sync program's copy is of a version written moments before.
constexpr qsizetype kVersionsKept = 16;

// False when the hash is the newest already.
bool addNewest(QList<QByteArray>* hashes, const QByteArray& hash) {
    if (!hashes->isEmpty() && hashes->back() == hash) return false;
    hashes->removeAll(hash);
    hashes->append(hash);
    if (hashes->size() > kVersionsKept) hashes->remove(0, hashes->size() - kVersionsKept);
    return true;
}

const QString kSeen = QStringLiteral("seen");
const QString kGivenUp = QStringLiteral("givenUp");

QVariantList hashList(const QList<QByteArray>& hashes) {
    QVariantList list;
    for (const QByteArray& hash : hashes) list.append(hash);
    return list;
}

// MurmurHash64A under two seeds, both in one pass over the bytes: the same bytes hash the same in
// every run (qHashBits mixes in a seed of the process), and on every machine: card files carry hashes
// to other devices. The bytes may come in pieces of any length; their whole length is given first.
class Murmur64 {
public:
    explicit Murmur64(quint64 length) : m_h{kSeeds[0] ^ (length * kM), kSeeds[1] ^ (length * kM)} {}

    void add(QByteArrayView piece) {
        if (piece.isEmpty()) return;
        const auto* data = reinterpret_cast<const uchar*>(piece.constData());
        size_t size = size_t(piece.size());
        // A word begun at the end of the last piece.
        if (m_tailSize > 0) {
            const size_t taken = std::min(size, sizeof m_tail - m_tailSize);
            std::memcpy(m_tail + m_tailSize, data, taken);
            m_tailSize += taken;
            data += taken;
            size -= taken;
            if (m_tailSize < sizeof m_tail) return;
            word(m_tail);
            m_tailSize = 0;
        }
        for (; size >= 8; data += 8, size -= 8) word(data);
        std::memcpy(m_tail, data, size);
        m_tailSize = size;
    }

    QByteArray digest() const {
        std::array<quint64, 2> values = m_h;
        for (quint64& each : values) {
            if (m_tailSize > 0) {
                for (size_t i = m_tailSize; i-- > 0;) each ^= quint64(m_tail[i]) << (8 * i);
                each *= kM;
            }
            each ^= each >> kR;
            each *= kM;
            each ^= each >> kR;
            each = qToLittleEndian(each);
        }
        return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(sizeof values));
    }

private:
    static constexpr quint64 kM = 0xc6a4a7935bd1e995ULL;
    static constexpr int kR = 47;
    static constexpr std::array<quint64, 2> kSeeds{0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL};

    void word(const uchar* data) {
        quint64 k;
        std::memcpy(&k, data, sizeof k);
        k = qFromLittleEndian(k);
        k *= kM;
        k ^= k >> kR;
        k *= kM;
        for (quint64& each : m_h) {
            each ^= k;
            each *= kM;
        }
    }

    std::array<quint64, 2> m_h;
    uchar m_tail[8];
    size_t m_tailSize = 0;
};

} // namespace

// Two 64-bit hashes with fixed seeds: far quicker than a cryptographic digest of every card read.
QByteArray SheetFolderRecord::hashOf(QByteArrayView bytes) {
    Murmur64 hash(quint64(bytes.size()));
    hash.add(bytes);
    return hash.digest();
}

std::optional<QByteArray> SheetFolderRecord::read(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    // Stamped before reading: a file replaced meanwhile no longer matches the stamp, and its bytes decide.
    const AtomicFile::FileStamp stamp = AtomicFile::stampOf(path);
    std::optional<QByteArray> bytes = readAll(path);
    if (!bytes || stamp.isNull()) return std::nullopt;
    remember(name, stamp, hashOf(*bytes));
    return bytes;
}

std::optional<QByteArray> SheetFolderRecord::readRecorded(const QString& folder, const QString& name) const {
    const auto entry = m_entries.constFind(name);
    if (entry == m_entries.cend() || !entry->stamp.isFile || entry->stamp.isLink) return std::nullopt;
    const QString path = folder + QLatin1Char('/') + name;
    if (!(AtomicFile::stampOf(path) == entry->stamp)) return std::nullopt;
    std::optional<QByteArray> bytes = readAll(path);
    // Replaced or changed while it was read, or rewritten in place unseen: not the version recorded.
    if (!bytes || bytes->size() != entry->stamp.size || !(AtomicFile::stampOf(path) == entry->stamp) ||
        hashOf(*bytes) != entry->hash)
        return std::nullopt;
    return bytes;
}

SheetFolderRecord::Saved SheetFolderRecord::save(const QString& name) const {
    const auto entry = m_entries.constFind(name);
    const QList<QByteArray> history = m_history.value(name);
    return entry == m_entries.cend() ? Saved{{}, history} : Saved{*entry, history};
}

void SheetFolderRecord::restore(const QString& name, const Saved& saved) {
    if (saved.entry)
        m_entries.insert(name, *saved.entry);
    else
        m_entries.remove(name);
    m_history.insert(name, saved.history);
}

void SheetFolderRecord::remember(const QString& name, const AtomicFile::FileStamp& stamp,
                                 const QByteArray& hash) {
    m_entries.insert(name, {stamp, hash});
    addToHistory(name, m_entries[name].hash);
}

void SheetFolderRecord::addToHistory(const QString& name, const QByteArray& hash) {
    if (addNewest(&m_history[name], hash)) m_versionsChanged = true;
}

QVariantMap SheetFolderRecord::versions() const {
    QVariantMap stored;
    for (auto it = m_history.cbegin(); it != m_history.cend(); ++it)
        if (m_entries.contains(it.key()) || m_givenUp.contains(it.key()))
            stored[it.key()] =
                QVariantMap{{kSeen, hashList(*it)}, {kGivenUp, hashList(m_givenUp.value(it.key()))}};
    return stored;
}

void SheetFolderRecord::takeVersions(const QVariantMap& stored) {
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QVariantMap file = it->toMap();
        QList<QByteArray> lastSeen;
        for (const auto& [key, hashes] : {std::pair{kSeen, &m_history}, std::pair{kGivenUp, &m_givenUp}}) {
            QList<QByteArray> merged = hashesIn(file.value(key));
            if (key == kSeen && !merged.isEmpty()) lastSeen = {merged.back()};
            for (const QByteArray& hash : hashes->value(it.key())) addNewest(&merged, hash);
            if (!merged.isEmpty()) hashes->insert(it.key(), merged);
        }
        // Replaced while the program was not running: that version was given up, as a change found
        // while it runs gives it up.
        const auto entry = m_entries.constFind(it.key());
        if (!lastSeen.isEmpty() && entry != m_entries.cend() && entry->hash != lastSeen[0] &&
            addNewest(&m_givenUp[it.key()], lastSeen[0]))
            m_versionsChanged = true;
    }
}

QList<QByteArray> SheetFolderRecord::hashesIn(const QVariant& list) {
    QList<QByteArray> hashes;
    for (const QVariant& hash : list.toList())
        if (hash.typeId() == QMetaType::QByteArray && hash.toByteArray().size() == 16)
            addNewest(&hashes, hash.toByteArray());
    return hashes;
}

bool SheetFolderRecord::hadVersion(const QString& name, const QByteArray& bytes) const {
    return m_history.value(name).contains(hashOf(bytes));
}

QByteArray SheetFolderRecord::recordedHash(const QString& name) const {
    const auto entry = m_entries.constFind(name);
    return entry == m_entries.cend() ? QByteArray() : entry->hash;
}

bool SheetFolderRecord::wroteVersion(const QString& name, const QByteArray& bytes) const {
    return m_written.value(name).contains(hashOf(bytes));
}

void SheetFolderRecord::giveUp(const QString& name) {
    if (const auto entry = m_entries.constFind(name); entry != m_entries.cend())
        if (addNewest(&m_givenUp[name], entry->hash)) m_versionsChanged = true;
}

bool SheetFolderRecord::gaveUp(const QString& name, const QByteArray& bytes) const {
    return m_givenUp.value(name).contains(hashOf(bytes));
}

bool SheetFolderRecord::write(const QString& folder, const QString& name, const QByteArray& bytes,
                              QString* error, bool* changed) {
    return write(folder, name, AtomicFile::bytesOf(bytes), error, changed);
}

bool SheetFolderRecord::write(const QString& folder, const QString& name, const AtomicFile::Producer& produce,
                              QString* error, bool* changed) {
    AtomicFile::FileStamp stamp;
    std::optional<Murmur64> hash;
    const auto known = m_entries.constFind(name);
    const AtomicFile::FileStamp* expected = changed && known != m_entries.cend() ? &known->stamp : nullptr;
    // The bytes are hashed as the file holds them, read back before it takes the name.
    const auto hashed = [&hash](QByteArrayView piece, qint64 size) {
        if (!hash) hash.emplace(quint64(size));
        hash->add(piece);
    };
    if (!AtomicFile::writeInFolder(folder, name, produce, hashed, error, &stamp, expected, changed))
        return false;
    remember(name, stamp, hash ? hash->digest() : hashOf({}));
    addNewest(&m_written[name], m_entries[name].hash);
    return true;
}

SheetFolderRecord::State SheetFolderRecord::check(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    const AtomicFile::FileStamp stamp = AtomicFile::stampOf(path);
    const auto entry = m_entries.find(name);
    if (entry == m_entries.end()) return stamp.isNull() ? State::Missing : State::Unknown;
    if (stamp.isNull()) return State::Missing;
    if (stamp == entry->stamp) return State::Same;
    // Copied again with the same bytes (a sync tool, a restore): the same version.
    if (stamp.isFile && !entry->stamp.isLink && stamp.size == entry->stamp.size) {
        const std::optional<QByteArray> bytes = readAll(path);
        if (bytes && hashOf(*bytes) == entry->hash) {
            entry->stamp = stamp;
            return State::Same;
        }
    }
    return State::Changed;
}
