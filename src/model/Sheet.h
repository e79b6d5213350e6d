#pragma once

#include "Card.h"
#include "SheetFolderRecord.h"
#include "foundation/Array.h"
#include "utilities/StringPathUtilities.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>

struct Alert;

// A sheet: a folder "<title>.qxsheet" holding "info.plist" (the sheet's archive) and one
// "<uuid>.qxcard" per top-level card. Card files are read when the sheet is opened and written when
// they changed. Another device syncing the folder may change it under the sheet: the folder's
// modification date tells the sheet browser, and every save compares each card file with the version
// read or written (SheetFolderRecord) before writing. Every file is written atomically, inside the
// folder, never through a symbolic link. Main thread only.
class TSheet : public TObject {
    T_OBJECT(TSheet, TObject)
public:
    static inline const QString kInfoFile = QStringLiteral("info.plist");
    static inline const QString kCardExtension = QStringLiteral("qxcard");
    // Archives larger than this are not read: no card or sheet comes near it, and reading one whole
    // would take the memory of the machine.
    static constexpr qint64 kMaximumArchiveSize = qint64(256) * 1024 * 1024;
    static constexpr qint64 kAdoptedFileSize = 256 * 1024;

    // A new sheet at the path: its folder and "info.plist" are made at once.
    static TSheet* Create(const QString& path);
    using TObject::Create;
    // The sheet read from the folder's info.plist (autoreleased); null, with one diagnostic line,
    // when there is no readable info.plist.
    static TSheet* SheetFromPath(const QString& path);
    // The uuid the folder's info.plist holds; empty when it can't be read.
    static QString StoredUUID(const QString& path);

    void Initialize() override;
    void EncodeData(TArchiver* archiver) override;
    void DecodeData(TArchiver* archiver) override;
    void Show() const;

    void LoadCards();
    bool IsLoaded() const { return m_loaded; }

    TObjectArray* GetCards() const { return m_cards.get(); }
    TObjectArray* GetAllCards() const;          // autoreleased
    TObjectArray* GetMiniaturizedCards() const; // autoreleased
    // The uuids of "cards": the loaded cards, and those whose file is missing or unreadable, in order.
    QStringList GetCardIdentifiers() const { return m_order; }
    TCard* FindCardWithUUID(const QString& uuid) const;
    QString FindCard(const QString& uuid) const; // the card file's path when it exists
    // A uuid of "cards" that names a file in the folder and nothing outside it.
    static bool IsCardName(const QString& uuid);
    void AddCard(TCard* card);
    void RemoveCard(TCard* card, bool deleteFile);
    void ReorderCard(TCard* card, qint64 index);
    void PerformDelete();

    QString GetPath() const { return m_path; }
    QString GetUUID() const { return m_uuid; }
    QString GetTitle() const;
    QString GetInfoPath() const { return m_path + QLatin1Char('/') + kInfoFile; }
    QString GetCardPath(const QString& uuid) const;
    QDateTime GetModifiedDate() const { return m_recordedDate; }
    // The folder's identity when last seen: a folder renamed or moved elsewhere is known by it.
    std::optional<StringPathUtilities::FileIdentity> GetFolderIdentity() const { return m_identity; }
    void SetPath(const QString& path);
    QImage GetPreviewImage() const;
    QByteArray GetPreviewData() const { return m_preview.data(); }
    void SetPreviewImage(const QImage& image);
    // The preview, when it changed since it was written, goes into the next save (the closing one).
    void WritePreview();
    bool IsFavorite() const { return m_favorite; }
    // The open sheet's next save writes the mark; any other sheet's info.plist takes it at once.
    void SetFavorite(bool favorite);
    void SetModified(bool modified);
    void SetAllModified(bool modified);
    bool IsModified() const;

    // The save pass: the cards that changed or whose file is missing, then the sheet's own archive
    // when it changed. A card file that is not the version read or written is decided card by card:
    // changed only elsewhere, it is taken; added elsewhere, it is read; deleted elsewhere, the card
    // leaves (or, edited here, is written back). A card changed on both sides, or a sync program's
    // conflict copy of it, asks "Resolve Conflict" for that card, and the version given up is moved
    // to the Trash (the person is told where). False when the folder is gone or a file could not be written:
    // reported once, with an offer to save the sheet in another folder; the flags of what was not written
    // stay set, so the next save tries again.
    bool Save();
    // The same pass for one card and its tabs (the card window's Save); after a conflict it saves the
    // whole sheet.
    bool SaveCard(TCard* card);
    // The files of cards read and not changed since, when encoding the card gives the file's bytes, are
    // taken as this sheet's own last write of them: the save after an edit copies the rows unchanged from
    // them instead of encoding every row. Files smaller than minimumSize are left (encoding them costs
    // little). Runs once the sheet has rested after reading its cards.
    void AdoptCardFiles(qint64 minimumSize = kAdoptedFileSize);
    // After a failed save: the changed cards go to a recovery folder, and the person is told.
    void KeepUnsavedForRecovery();
    // "Resolve Conflict" for one card: NSAlertFirstButtonReturn for "No" (keep this version),
    // NSAlertSecondButtonReturn for "Yes", NSModalResponseAbort when nobody answered: this version goes
    // to the Trash and nothing is overwritten; the other version is then taken as for "Yes" (so the
    // question is not asked again at every save), unless the program is ending.
    qint32 ResolveConflict(TCard* card);
    // The folder changed elsewhere (the sheet browser noticed): the cards whose files are not the
    // version read or written are decided as a save decides them, then the sheet is saved. Otherwise
    // only the folder's new date is recorded.
    void ResolveOutsideChanges();
    // Cards read from files another device added, once the person kept this version (the caller shows
    // them; the sheet holds them already).
    QList<Ref<TCard>> TakeArrivedCards();
    // Cards whose other version was taken (fresh) or that were deleted elsewhere (fresh null) since
    // last asked; the sheet holds the fresh ones already, the caller shows them in place of the old.
    struct ReplacedCard {
        Ref<TCard> old;
        Ref<TCard> fresh;
    };
    QList<ReplacedCard> TakeReplacedCards();
    // The uuid of the card whose conflict copy a sync program made under this file name; empty for
    // any other name.
    static QString ConflictCopyOf(const QString& fileName);

    // Whether the file of the folder is the version this sheet last read or wrote, whatever the
    // folder's date says (a sync program may set it back).
    bool IsOwnVersion(const QString& fileName) {
        return m_record.knows(fileName) && m_record.check(m_path, fileName) == SheetFolderRecord::State::Same;
    }
    // Whether the folder is away, for less than kFolderWaitSeconds since first found away, and the
    // program is not ending: a sync program renames a folder by deleting it and making it anew, so
    // saves wait (the changes stay here) while the sheet browser looks for it. Found again, the
    // count starts anew. The open sheet's folder whose info.plist, read or written here, is gone is away
    // too: a sync program moves the files out one by one before it removes the folder. Left empty past
    // the wait, that folder is taken as found and the sheet written there anew.
    static constexpr int kFolderWaitSeconds = 60;
    bool WaitsForFolder();
    // Whether the folder was found away and not found again since.
    bool IsAwayFromFolder() const { return m_folderAwaySince.isValid(); }
    // Whether the file of a card is away and the card held for it (see WaitsForCard).
    bool HasCardsAway() const { return !m_cardAwaySince.isEmpty(); }
    // Whether the wait for the folder or for a card's file is running, not over.
    bool IsWaitingForFiles() const;
    // Whether a save of the card (or of the card holding it as a tab) waits: its folder or its file
    // is away for the moment.
    bool WaitsToSave(const TCard* card) const;
    // Whether a save (or its question) is under way; what waits for it runs once it ends, and a save
    // asked for meanwhile (which answers false at once) runs before that.
    bool IsSaving() const { return m_saving; }
    void WhenSaved(std::function<void()> action);

    void UpdateModifiedDate();
    // Sets the path and makes the folder if needed; writes nothing else.
    bool Save(const QString& path);

    // Set when a reload was asked for during a save; the sheet is read again once the save ends.
    bool reloadPending = false;
    // Saved as it closes: a card whose file is away is written back, not waited for.
    bool closing = false;

    // The folder's modification date, at the precision the sheet compares it.
    static QDateTime FolderDate(const QString& path);

protected:
    TSheet() = default;
    void Deallocate() override;

private:
    bool MakeFolder();
    // Records the folder's date and identity as they are now.
    void RecordFolderDate();
    bool SaveFavorite();
    void Report(const QString& message) const;
    QStringList CardFilesInFolder() const;
    // Reads the card's file (recorded as the version read) and appends the card; null when the file
    // can't be read or holds no card. renamed: the file held another uuid.
    // fileName: another file of the folder to read the card from; given: its bytes, read already (not
    // recorded as a version read).
    TCard* ReadCard(const QString& uuid, bool* renamed, const QString& fileName = {},
                    const QByteArray* given = nullptr);

    // Saving (SheetSaving.cpp).
    struct OutsideChange {
        QString uuid;
        SheetFolderRecord::State state;
        QString copy; // a sync program's conflict copy of the card, by file name
    };
    enum class Resolution { Kept, Undecided };
    bool SavePass(TCard* only);
    enum class Outcome { Saved, Failed, MovedElsewhere };
    Outcome SaveOnce(TCard* only);
    // A write of a card's XML file: its number (CardFileWriting) and the hash of the bytes it wrote.
    struct CardWrite {
        quint32 write = 0;
        QByteArray hash;
    };
    static inline const QString kAdoptKey = QStringLiteral("adoptCardFiles"); // its Scheduler task
    void AdoptCardFilesFrom(qsizetype index);
    // False when the card's file was left without being compared.
    bool AdoptCardFile(TCard* card, qint64 minimumSize);
    bool WriteCard(TCard* card, QStringList* failures, bool* changedAgain);
    QByteArray CardBytes(TCard* card) const;
    bool WriteInfo(QStringList* failures);
    QByteArray InfoBytes(TArchiver* archiver) const;
    bool MergeOutsideInfo(QByteArray* bytes, QString* error);
    void TakeInfo(const QVariantMap& stored, const QVariantMap& written);
    static QSet<QString> ArchiveKeys();
    QString RefusedCardName(const QString& uuid) const;
    QList<OutsideChange> FindOutsideChanges();
    Resolution Resolve(const QList<OutsideChange>& changes);
    void TakeArrivedCard(const QString& uuid);
    bool EditedSinceDeleted(const QString& name);
    bool WaitsForCard(const QString& uuid);
    bool TakeOtherVersion(TCard* card, const QString& fileName, const QByteArray* bytes = nullptr);
    void DropCard(TCard* card);
    std::optional<bool> ListedOnDisk(const QString& uuid) const;
    // True when a save asked for during the one ending ran and wrote everything.
    bool EndSaving();
    QString VersionsPath() const;
    void RestoreVersions();
    void StoreVersions();
    bool ChangedSinceRecorded(const QString& uuid);
    QString KeepAside(const QString& title, const QString& uuid, const QString& label, const QString& name,
                      const QByteArray* bytes, bool* inTrash, const QString& extension = kCardExtension);
    void TellKept(const QString& message, const QStringList& names, const QList<bool>& inTrash,
                  const QStringList& notes = {});
    qint32 Ask(const Alert& alert);
    bool ReportSaveFailure(const QStringList& reasons);
    bool SaveElsewhere();
    void TidyFormerFolder();
    // The folder followed from while it is still the one left behind; empty otherwise.
    QString FormerFolder() const;

    QString m_path;
    QString m_uuid;
    Ref<TObjectArray> m_cards;
    QStringList m_order; // every uuid of "cards", loaded or kept
    EncodedImage m_preview;
    bool m_previewUnwritten = false; // changed since info.plist was last written
    QStringList m_listedUUIDs;       // "cards" as read, until LoadCards
    bool m_hasListedUUIDs = false;
    bool m_listsFolder = false; // "cards" was damaged: the folder's card files are the list
    bool m_loaded = false;
    bool m_modified = false;
    QDateTime m_recordedDate;
    std::optional<StringPathUtilities::FileIdentity> m_identity;
    bool m_favorite = false;
    QSet<QString> m_filesAtLoad; // card files in the folder when the cards were read
    SheetFolderRecord m_record;  // the card files and info.plist as last read or written
    QVariantMap m_infoBase;      // info.plist as last read or written: what a change elsewhere is told by
    QSet<QString> m_removed;     // uuids of cards removed here: not taken back from another device's list
    QSet<QString> m_binaryCards; // uuids of cards read from binary files: written binary again
    // uuid -> the last write of the card's XML file here: while the file is that version, the next
    // write copies the rows unchanged since.
    QHash<QString, CardWrite> m_cardWrites;
    bool m_binaryInfo = false;              // info.plist was read as a binary list: written binary again
    QHash<QString, QByteArray> m_keptBytes; // uuid -> this device's version last put aside
    QSet<QString> m_chosenHere;             // cards whose version here a person chose over another one
    QSet<QString> m_asideNames;             // versions given up, named by this sheet (never taken for cards)
    QList<Ref<TCard>> m_arrived;
    QList<ReplacedCard> m_replaced;
    QHash<QString, QString>
        m_copyTaken;            // uuid -> conflict copy whose content the card took: removed once written
    QSet<QString> m_held;       // uuids not written this pass: the question went unanswered at a quit
    QSet<QString> m_infoCopies; // sync programs' copies of info.plist, removed once it is written
    QList<std::function<void()>> m_whenSaved;
    bool m_saving = false;
    bool m_saveAsked = false; // a save was asked for while one ran
    bool m_failureReported = false;
    QDateTime m_folderAwaySince;
    // The folder followed from, left behind by a sync program with card files and no info.plist, and
    // its identity then.
    QString m_formerFolder;
    std::optional<StringPathUtilities::FileIdentity> m_formerIdentity;
    QHash<QString, QDateTime> m_cardAwaySince; // uuid -> when its file was first found away
    KeptArchiveKeys m_kept;
};
