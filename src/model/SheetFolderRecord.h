#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// What a sheet knows of the files in its folder: for each file it read or wrote, the version it saw
// (the file's stamp and a hash of its bytes). Another device syncing the folder, or another program,
// may change a file under the sheet; check() tells whether the file on disk is still that version.
// Files are named relative to the folder, so the record survives a move of the whole folder. Owned
// by its sheet. Main thread only.
class SheetFolderRecord {
public:
    enum class State {
        Same,    // the version last read or written (a new stamp with the same bytes counts too)
        Changed, // another version, or another kind of entry (a link)
        Missing, // gone since it was read or written
        Unknown, // a file the record never saw
    };

    // The bytes of the file (read through a link only as far as the caller allows), recorded as
    // the version seen; nothing when it can't be read.
    std::optional<QByteArray> read(const QString& folder, const QString& name);
    // The bytes of the file while it is the version recorded, by its stamp before and after they are
    // read and by their hash (a file rewritten in place where its times don't tell, as on some mounts,
    // is not); never through a link; nothing otherwise. Nothing is recorded.
    std::optional<QByteArray> readRecorded(const QString& folder, const QString& name) const;
    // Writes the file in the folder without following a link (AtomicFile::writeInFolder) and
    // records what was written. With changed, a known file replaced since it was recorded is not
    // overwritten, even when that happens while the bytes are written: changed becomes true.
    bool write(const QString& folder, const QString& name, const QByteArray& bytes, QString* error = nullptr,
               bool* changed = nullptr);
    // The same with the bytes made as they are written (AtomicFile::Producer).
    bool write(const QString& folder, const QString& name, const AtomicFile::Producer& produce,
               QString* error = nullptr, bool* changed = nullptr);
    // Compares the file on disk with the version recorded; a file with a new stamp but the same bytes
    // is recorded again and counts as the same.
    State check(const QString& folder, const QString& name);

    // What the record holds for a file, to be put back when the bytes read could not be used, so that
    // the file is not taken for a version this sheet has.
    struct Saved;
    Saved save(const QString& name) const;
    void restore(const QString& name, const Saved& saved);

    // A digest of bytes that tells one version from another, the same on every machine.
    static QByteArray hashOf(QByteArrayView bytes);
    // The hashes a stored list names, the newest few, anything that is not a hash left out.
    static QList<QByteArray> hashesIn(const QVariant& list);

    bool knows(const QString& name) const { return m_entries.contains(name); }
    // The hash of the version last read or written; empty for a file not known.
    QByteArray recordedHash(const QString& name) const;
    // Whether bytes are one of the last versions of the file read or written here (kept when the file
    // is forgotten): a sync program's copy of such a version is this device's own.
    bool hadVersion(const QString& name, const QByteArray& bytes) const;
    // Whether bytes are one of the last versions of the file written here in this session.
    bool wroteVersion(const QString& name, const QByteArray& bytes) const;
    // Marks the version last read or written as given up for another without being kept; gaveUp tells
    // whether bytes are such a version.
    void giveUp(const QString& name);
    bool gaveUp(const QString& name, const QByteArray& bytes) const;
    void forget(const QString& name) { m_entries.remove(name); }

    // The versions seen and given up, to keep between runs: those of the files known now or given up,
    // the last few of each. takeVersions puts stored ones before those seen since; a file read since
    // that is not the version last seen then had that version given up.
    QVariantMap versions() const;
    void takeVersions(const QVariantMap& stored);
    // Whether they changed since last taken or marked kept.
    bool versionsChanged() const { return m_versionsChanged; }
    void markVersionsKept() { m_versionsChanged = false; }
    void clear() {
        m_entries.clear();
        m_history.clear();
        m_givenUp.clear();
        m_written.clear();
        m_versionsChanged = true;
    }

private:
    // Records bytes, read with the stamp taken before, as the version seen.
    void remember(const QString& name, const AtomicFile::FileStamp& stamp, const QByteArray& hash);

    struct Entry {
        AtomicFile::FileStamp stamp;
        QByteArray hash;
    };
    void addToHistory(const QString& name, const QByteArray& hash);

    QHash<QString, Entry> m_entries;
    QHash<QString, QList<QByteArray>> m_history; // name -> hashes of the last versions, newest last
    QHash<QString, QList<QByteArray>> m_givenUp; // name -> hashes of versions given up unkept
    QHash<QString, QList<QByteArray>> m_written; // name -> hashes of the last versions written here
    bool m_versionsChanged = false;

public:
    struct Saved {
        std::optional<Entry> entry;
        QList<QByteArray> history;
    };
};
