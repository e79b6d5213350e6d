// Saving a sheet: the save pass, the conflict question when a card file changed elsewhere, and the
// report of a save that failed.

#include "Sheet.h"

#include "CardFileWriting.h"
#include "CardItems.h"
#include "Globals.h"
#include "ListCard.h"
#include "SheetManager.h"
#include "Task.h"
#include "foundation/Archiver.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/PlistCodec.h"
#include "platform/ProcessMemory.h"
#include "platform/Questions.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"
#include "utilities/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const QString kCards = QStringLiteral("cards");
const QString kBundleIdentifier = QStringLiteral("CFBundleIdentifier");
const QString kPreviewImage = QStringLiteral("previewImage");
const QString kInfoExtension = QStringLiteral("plist");

QString fullDate(const QDateTime& date) {
    return date.isValid() ? date.toLocalTime().toString(Qt::ISODateWithMs) : QStringLiteral("(none)");
}

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The uuid of the card's file: a tab is saved in the file of the card holding it.
QString fileUUID(const TCard* card) {
    const TTreeNode* top = card;
    while (top->GetParent()) top = top->GetParent();
    return static_cast<const TCard*>(top)->GetUUID();
}

bool anyModified(TCard* card) {
    for (TObject* node : *card->GetAllChildrenIncludingSelf())
        if (static_cast<TCard*>(node)->IsModified()) return true;
    return false;
}

// A title made fit for a file name: no slashes, no leading dots, at most 150 UTF-8 bytes.
QString fileNameBase(const QString& title) {
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QChar(0), QLatin1Char('-'));
    base = base.simplified();
    while (base.startsWith(QLatin1Char('.'))) base.remove(0, 1);
    // Cut by UTF-8 bytes, so the whole name stays well under a file name's 255 bytes in any script.
    while (base.toUtf8().size() > 150) base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
    if (base.isEmpty()) base = QStringLiteral("Untitled");
    return base;
}

// "<title> (<label>, <date>).<extension>": the name a version given up is kept under.
QString asideName(const QString& title, const QString& label, const QDateTime& when, int attempt,
                  const QString& extension) {
    const QString base = fileNameBase(title);
    const QString stamp = when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString count = attempt > 1 ? QStringLiteral(", %1").arg(attempt) : QString();
    return QStringLiteral("%1 (%2, %3%4).%5").arg(base, label, stamp, count, extension);
}

// The uuids of a "cards" value, in order, without repeats.
QStringList cardList(const QVariant& value) {
    QStringList uuids;
    for (const QVariant& uuid : value.toList())
        if (uuid.typeId() == QMetaType::QString && !uuid.toString().isEmpty() &&
            !uuids.contains(uuid.toString()))
            uuids.append(uuid.toString());
    return uuids;
}

QStringList onlyThose(const QStringList& list, const QSet<QString>& kept) {
    QStringList result;
    for (const QString& item : list)
        if (kept.contains(item)) result.append(item);
    return result;
}

// A three-way merge of info.plist: base as last read or written here, theirs on disk, mine to write.
// A value only one side changed comes from that side; the cards listed elsewhere since are added
// (unless removed here), and an order changed only elsewhere is taken. conflict: both sides changed a
// value differently (this side's is kept). The preview is a picture this program makes, never a
// conflict: this side's wins when it changed it.
struct InfoMerge {
    QVariantMap merged;
    bool conflict = false;
};

InfoMerge mergeInfo(const QVariantMap& base, const QVariantMap& theirs, const QVariantMap& mine,
                    const QSet<QString>& removedHere) {
    InfoMerge result{mine, false};
    QSet<QString> keys;
    for (const QVariantMap* map : {&base, &theirs, &mine})
        for (auto it = map->keyBegin(); it != map->keyEnd(); ++it) keys.insert(*it);
    keys.remove(kCards);
    for (const QString& key : std::as_const(keys)) {
        const bool inBase = base.contains(key), inTheirs = theirs.contains(key), inMine = mine.contains(key);
        const auto same = [](bool inA, const QVariant& a, bool inB, const QVariant& b) {
            return inA == inB && (!inA || a == b);
        };
        const QVariant b = base.value(key), t = theirs.value(key), m = mine.value(key);
        if (same(inMine, m, inTheirs, t) || same(inTheirs, t, inBase, b)) continue;
        if (same(inMine, m, inBase, b)) {
            if (inTheirs)
                result.merged.insert(key, t);
            else
                result.merged.remove(key);
            continue;
        }
        if (key != kPreviewImage) result.conflict = true;
    }

    const QStringList baseCards = cardList(base.value(kCards));
    const QStringList theirCards = cardList(theirs.value(kCards));
    QStringList cards = cardList(mine.value(kCards));
    for (const QString& uuid : theirCards)
        if (!baseCards.contains(uuid) && !cards.contains(uuid) && !removedHere.contains(uuid))
            cards.append(uuid);
    // The order of the cards every version lists.
    QSet<QString> common(baseCards.begin(), baseCards.end());
    common &= QSet<QString>(theirCards.begin(), theirCards.end());
    common &= QSet<QString>(cards.begin(), cards.end());
    const QStringList baseOrder = onlyThose(baseCards, common);
    const QStringList theirOrder = onlyThose(theirCards, common);
    const QStringList myOrder = onlyThose(cards, common);
    if (myOrder == baseOrder && theirOrder != baseOrder) {
        // Moved elsewhere only: the common cards take their places in the other order.
        qsizetype next = 0;
        for (QString& uuid : cards)
            if (common.contains(uuid)) uuid = theirOrder[next++];
    } else if (theirOrder != baseOrder && theirOrder != myOrder) {
        result.conflict = true;
    }
    if (mine.contains(kCards) || !cards.isEmpty()) result.merged.insert(kCards, cards);
    return result;
}

// Whether a version of info.plist given up holds nothing that the one written lacks: each value is the
// written one or the one it was merged from (base), the preview (a picture made here) aside, and every
// card it lists is listed or was removed here, in any order.
bool addsNothing(const QVariantMap& version, const QVariantMap& base, const QVariantMap& written,
                 const QSet<QString>& removedHere) {
    for (auto it = version.cbegin(); it != version.cend(); ++it)
        if (it.key() != kPreviewImage && it.key() != kCards && it.value() != written.value(it.key()) &&
            it.value() != base.value(it.key()))
            return false;
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        if (!version.contains(it.key()) && base.contains(it.key())) return false;
    const QStringList listed = cardList(written.value(kCards));
    const QStringList theirs = cardList(version.value(kCards));
    return std::all_of(theirs.begin(), theirs.end(), [&](const QString& uuid) {
        return listed.contains(uuid) || removedHere.contains(uuid);
    });
}

// The title a card file holds; fallback when it holds none.
QString storedTitle(const QString& path, const QString& fallback) {
    QFile file(path);
    const QString title =
        file.open(QIODevice::ReadOnly) && file.size() <= TSheet::kMaximumArchiveSize
            ? PlistCodec::decode(file.readAll()).toMap().value(QStringLiteral("title")).toString()
            : QString();
    return title.isEmpty() ? fallback : title;
}

// The versions a card file names as given up by an answer to a conflict.
QList<QByteArray> givenUpIn(const std::optional<QByteArray>& file) {
    return file ? TCard::VersionsGivenUpIn(PlistCodec::decode(*file).toMap()) : QList<QByteArray>();
}

// The bytes of a regular file of the folder (a sync program's copy, info.plist as it is now) of a sane
// size, never through a link; recorded as no version read.
std::optional<QByteArray> readFolderFile(const QString& path) {
    const AtomicFile::FileStamp stamp = AtomicFile::stampOf(path);
    QFile file(path);
    if (!stamp.isFile || stamp.isLink || stamp.size > TSheet::kMaximumArchiveSize ||
        !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray archiveBytes(TObject* object, bool binary, qsizetype expectedSize = 0) {
    TArchiver* archiver = object->CopyArchive();
    const QByteArray bytes = binary ? archiver->CopyBinaryData() : archiver->CopyXMLData(expectedSize);
    archiver->Release();
    return bytes;
}

// The name a sync program's conflict copy of "<base>.<extension>" was made from (Syncthing,
// Nextcloud and ownCloud, Dropbox); empty for any other name.
QString conflictCopyBase(const QString& fileName, const QString& extension) {
    // The pattern is compiled only for a name with one of the marks, which most names lack.
    if (!fileName.contains(QLatin1String(".sync-conflict-")) &&
        !fileName.contains(QLatin1String("conflicted copy")))
        return QString();
    static const QRegularExpression pattern(QStringLiteral(
        "^(.+?)(?:\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]+| \\((?:[^()]*['\u2019]s )?conflicted "
        "copy[^()]*\\))\\.([^.]+)$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() && match.captured(2) == extension ? match.captured(1) : QString();
}

} // namespace

bool TSheet::Save() {
    return SavePass(nullptr);
}

bool TSheet::SaveCard(TCard* card) {
    return card && SavePass(card);
}

bool TSheet::SavePass(TCard* only) {
    // Asked for while this one waits on a question (a timer, the card window's Save): kept, and run
    // once this one ends.
    if (m_saving) {
        m_saveAsked = true;
        return false;
    }
    // Held for the whole pass: a question's event loop may close or reload the sheet meanwhile.
    const Ref<TSheet> self = Ref<TSheet>::retain(this);
    const Ref<TCard> card = Ref<TCard>::retain(only);
    m_saving = true;
    // A whole pass does what a save asked for before it would.
    if (!only) m_saveAsked = false;
    // The last save before the program ends takes the preview along.
    if (!only && Questions::quitRequested()) WritePreview();
    // What info.plist was merged from: a sync program's copy that holds nothing more is not kept.
    const QVariantMap infoBase = m_infoBase;
    Outcome outcome = SaveOnce(only);
    // Saved elsewhere: the whole sheet is written into its new folder.
    if (outcome == Outcome::MovedElsewhere) outcome = SaveOnce(nullptr);
    // A sync program's copies of info.plist: what they listed is merged into info.plist now; each
    // goes to the Trash.
    if (outcome == Outcome::Saved && !m_modified)
        for (const QString& name : std::exchange(m_infoCopies, {})) {
            const std::optional<QByteArray> bytes = readFolderFile(m_path + QLatin1Char('/') + name);
            if (!bytes) continue;
            if (addsNothing(PlistCodec::decode(*bytes).toMap(), infoBase, m_infoBase, m_removed)) {
                QFile::remove(m_path + QLatin1Char('/') + name);
                continue;
            }
            bool trashed = false;
            KeepAside(GetTitle(), {},
                      m_record.hadVersion(kInfoFile, *bytes) ? QStringLiteral("this device's version")
                                                             : QStringLiteral("other version"),
                      name, nullptr, &trashed, kInfoExtension);
        }
    const bool saved = outcome == Outcome::Saved;
    // Written by the save asked for meanwhile, when this one was not.
    return EndSaving() || saved;
}

void TSheet::WhenSaved(std::function<void()> action) {
    if (m_saving)
        m_whenSaved.append(std::move(action));
    else
        action();
}

bool TSheet::EndSaving() {
    m_saving = false;
    m_held.clear();
    StoreVersions();
    // The save asked for meanwhile goes before what waited (a close or a switch, which save too): a
    // card typed in after its modified flag was set would otherwise wait for a change that never comes.
    const bool savedAgain = std::exchange(m_saveAsked, false) && Save();
    for (const std::function<void()>& action : std::exchange(m_whenSaved, {})) action();
    return savedAgain;
}

// The versions of the folder's files read or written here, kept between runs in the program's own data
// (never in the folder, which other devices share): after a restart a sync program's copy of one is
// still known as this device's own. Empty for a uuid unfit for a file name.
QString TSheet::VersionsPath() const {
    const bool fit =
        !m_uuid.isEmpty() && m_uuid.size() <= 64 && std::all_of(m_uuid.begin(), m_uuid.end(), [](QChar c) {
            return c == QLatin1Char('-') || (c.unicode() < 128 && c.isLetterOrNumber());
        });
    return fit ? ApplicationInfo::dataFolder() + QStringLiteral("/Versions Seen/") + m_uuid +
                     QStringLiteral(".plist")
               : QString();
}

void TSheet::RestoreVersions() {
    const QString path = VersionsPath();
    if (path.isEmpty()) return;
    if (const std::optional<QByteArray> bytes = readFolderFile(path)) {
        const QVariantMap stored = PlistCodec::decode(*bytes).toMap();
        m_record.takeVersions(stored);
        // Nothing seen that is not kept already: the file is not written again.
        if (m_record.versions() == stored) m_record.markVersionsKept();
    }
}

void TSheet::StoreVersions() {
    const QString path = VersionsPath();
    if (!m_loaded || !m_record.versionsChanged() || path.isEmpty()) return;
    // A file given up that is neither here nor offered in a sync program's copy is not kept for.
    QVariantMap versions = m_record.versions();
    QSet<QString> copied;
    for (const QString& name : QDir(m_path).entryList(QDir::Files)) {
        const QFileInfo file(name);
        if (const QString base = conflictCopyBase(name, file.suffix()); !base.isEmpty())
            copied.insert(base + QLatin1Char('.') + file.suffix());
    }
    for (auto it = versions.begin(); it != versions.end();)
        it = m_record.knows(it.key()) || copied.contains(it.key()) ||
                     QFileInfo::exists(m_path + QLatin1Char('/') + it.key())
                 ? std::next(it)
                 : versions.erase(it);
    QByteArray bytes;
    QString error;
    if (!PlistCodec::encode(versions, &bytes, PlistCodec::Format::Binary) ||
        !QDir().mkpath(QFileInfo(path).absolutePath()) || !AtomicFile::write(path, bytes, &error)) {
        // Only the labels of versions put aside depend on it.
        Diagnostics::line(QStringLiteral("The versions seen could not be kept in ") + path +
                          QLatin1Char(' ') + error);
        return;
    }
    m_record.markVersionsKept();
}

QString TSheet::ConflictCopyOf(const QString& fileName) {
    const QString base = conflictCopyBase(fileName, kCardExtension);
    return IsCardName(base) ? base : QString();
}

bool TSheet::WaitsForFolder() {
    // Anything there, the folder or a file made in its place, is nothing to wait for; the open
    // sheet's folder that lost its info.plist is being moved away.
    const bool infoGone = TSheetManager::SharedManager()->GetActiveSheet() == this &&
                          m_record.knows(kInfoFile) && isFolder(m_path) && !QFileInfo::exists(GetInfoPath());
    if (QFileInfo::exists(m_path) && !infoGone) {
        m_folderAwaySince = {};
        return false;
    }
    const QDateTime now = Clock::shared().now();
    if (!m_folderAwaySince.isValid()) m_folderAwaySince = now;
    const bool over = m_folderAwaySince.secsTo(now) >= kFolderWaitSeconds;
    // Left empty past the wait (not even a hidden file a sync program left) while edits wait here: no
    // sync program is moving it, and the sheet is written there anew. Without edits it closes as for a
    // folder gone: a sheet moved or removed elsewhere does not come back there empty.
    const QDir::Filters anything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (infoGone && over && QDir(m_path).entryList(anything).isEmpty() && IsModified()) {
        m_record.forget(kInfoFile);
        m_modified = true;
        m_folderAwaySince = {};
        return false;
    }
    return !Questions::quitRequested() && !over;
}

bool TSheet::IsWaitingForFiles() const {
    const QDateTime now = Clock::shared().now();
    const auto waiting = [&](const QDateTime& since) {
        return since.isValid() && since.secsTo(now) < kFolderWaitSeconds;
    };
    return waiting(m_folderAwaySince) ||
           std::any_of(m_cardAwaySince.cbegin(), m_cardAwaySince.cend(), waiting);
}

bool TSheet::WaitsToSave(const TCard* card) const {
    return IsAwayFromFolder() || (card && m_cardAwaySince.contains(fileUUID(card)));
}

TSheet::Outcome TSheet::SaveOnce(TCard* only) {
    if (WaitsForFolder()) {
        Diagnostics::line(QStringLiteral("The folder %1 is away: the save waits for it.").arg(m_path));
        return Outcome::Failed;
    }
    // Waited for in vain, or the program ending: nothing is written into a folder gone or emptied of
    // its info.plist (a sync program moving it), which would come back as a sheet on every device.
    if (!isFolder(m_path) || IsAwayFromFolder()) {
        // The sheet closing for it: its edits go to Recovered/, told once there.
        if (IsAwayFromFolder() && !TSheetManager::SharedManager()->ContainsSheet(this))
            return Outcome::Failed;
        const QString reason = isFolder(m_path) ? QStringLiteral("The folder %1 no longer holds the sheet's "
                                                                 "information (info.plist).")
                                                : QStringLiteral("The folder %1 is not there any more.");
        return ReportSaveFailure({reason.arg(m_path)}) ? Outcome::MovedElsewhere : Outcome::Failed;
    }
    // A card saved on its own is saved while another is held.
    const QString asked = only ? fileUUID(only) : QString();
    const auto cards = [&] {
        QList<TCard*> list;
        if (only) list.append(only);
        if (!only)
            for (TObject* card : *m_cards) list.append(static_cast<TCard*>(card));
        return list;
    };
    const auto needsWrite = [&](TCard* card) {
        return anyModified(card) || AtomicFile::stampOf(GetCardPath(card->GetUUID())).isNull();
    };
    // A card held for its file away is looked at again, edited or not.
    bool pending = !only && (IsModified() || HasCardsAway());
    for (TCard* card : cards()) pending = pending || needsWrite(card);
    if (!pending) return Outcome::Saved;

    QStringList failures;
    bool wrote = false;
    // A file that changed again while the question was open is not overwritten: the pass asks again.
    bool changedAgain = false;
    do {
        if (const QList<OutsideChange> outside = FindOutsideChanges(); !outside.isEmpty()) {
            if (Resolve(outside) == Resolution::Undecided) return Outcome::Failed;
            // Cards may have been taken, added or dropped: the whole sheet is saved.
            only = nullptr;
        }
        changedAgain = false;
        for (TCard* card : cards()) {
            if (!needsWrite(card) || m_held.contains(card->GetUUID())) continue;
            if (ChangedSinceRecorded(card->GetUUID())) {
                Diagnostics::line(QStringLiteral("card file changed again: ") + GetCardPath(card->GetUUID()));
                changedAgain = true;
                continue;
            }
            if (!QFileInfo::exists(GetCardPath(card->GetUUID())))
                Diagnostics::line(QStringLiteral("card path does not exist ") + GetCardPath(card->GetUUID()));
            bool changed = false;
            if (WriteCard(card, &failures, &changed)) {
                wrote = true;
                m_cardAwaySince.remove(card->GetUUID());
                // The conflict copy the card took is in its file now.
                if (const QString copy = m_copyTaken.take(card->GetUUID()); !copy.isEmpty()) {
                    QFile::remove(m_path + QLatin1Char('/') + copy);
                    m_record.forget(copy);
                }
            }
            changedAgain = changedAgain || changed;
        }
    } while (changedAgain);
    if (!only && m_modified) {
        if (WriteInfo(&failures)) {
            wrote = true;
            if (m_loaded) {
                // Only files of cards removed here: one that arrived before the list naming it stays.
                QStringList kept;
                QList<bool> inTrash;
                for (const QString& name : CardFilesInFolder()) {
                    const QString uuid = QFileInfo(name).completeBaseName();
                    if (m_order.contains(uuid) || !m_removed.contains(uuid)) continue;
                    const QString path = m_path + QLatin1Char('/') + name;
                    if (m_record.knows(name) &&
                        m_record.check(m_path, name) == SheetFolderRecord::State::Same) {
                        Diagnostics::line(QStringLiteral("delete missing card file: ") + path);
                        Workspace::shared().moveToTrash(path);
                    } else if (EditedSinceDeleted(name)) {
                        // Back with an edit made elsewhere since: it arrives at the next look.
                        continue;
                    } else {
                        // A version this device had, brought back: it stays deleted, and is kept by name.
                        bool trashed = false;
                        const QString aside =
                            KeepAside(storedTitle(path, uuid), uuid,
                                      readFolderFile(path) ? QStringLiteral("this device's version")
                                                           : QStringLiteral("other version"),
                                      name, nullptr, &trashed);
                        if (aside.isEmpty()) continue;
                        kept.append(aside);
                        inTrash.append(trashed);
                    }
                    m_filesAtLoad.remove(name);
                    m_record.forget(name);
                }
                if (!kept.isEmpty())
                    TellKept(
                        QStringLiteral("A card deleted here came back as it was; that version was moved to "
                                       "the Trash."),
                        kept, inTrash);
            }
        }
    }
    if (wrote) UpdateModifiedDate();
    if (failures.isEmpty()) {
        if (asked.isEmpty() ? !m_held.isEmpty() : m_held.contains(asked)) return Outcome::Failed;
        m_failureReported = false;
        if (!only && m_held.isEmpty()) TidyFormerFolder();
        return Outcome::Saved;
    }
    return ReportSaveFailure(failures) ? Outcome::MovedElsewhere : Outcome::Failed;
}

// The card's file as written: in the form it was read in (a binary list stays one, and keeps what XML
// can't hold, such as dates finer than a second).
QByteArray TSheet::CardBytes(TCard* card) const {
    // About the size of the file there, with room for what was added since.
    const qint64 size = AtomicFile::stampOf(GetCardPath(card->GetUUID())).size;
    const qsizetype expected =
        size > 0 ? qsizetype(std::min<qint64>(size + size / 4, kMaximumArchiveSize)) : 0;
    return archiveBytes(card, m_binaryCards.contains(card->GetUUID()), expected);
}

bool TSheet::WriteCard(TCard* card, QStringList* failures, bool* changedAgain) {
    if (const QString refused = RefusedCardName(card->GetUUID()); !refused.isEmpty()) {
        failures->append(refused);
        return false;
    }
    // The flags are cleared before the archive is made, so the file holds them cleared; a failed
    // write sets them again.
    QList<TCard*> modified;
    for (TObject* node : *card->GetAllChildrenIncludingSelf())
        if (static_cast<TCard*>(node)->IsModified()) modified.append(static_cast<TCard*>(node));
    for (TCard* node : modified) node->SetModified(false);
    QString error = QStringLiteral("The card \"%1\" can't be archived.").arg(card->GetTitle());
    const QString name = card->GetUUID() + QLatin1Char('.') + kCardExtension;
    bool written = false;
    if (m_binaryCards.contains(card->GetUUID())) {
        const QByteArray bytes = CardBytes(card);
        written = !bytes.isNull() && m_record.write(m_path, name, bytes, &error, changedAgain);
    } else {
        // XML goes to the file as it is made: a long card needs no buffer of its whole file. The rows
        // unchanged since this sheet last wrote the file, when the file is still that version, are
        // copied from it.
        QByteArray previous;
        const auto last = m_cardWrites.constFind(card->GetUUID());
        if (last != m_cardWrites.cend() && last->hash == m_record.recordedHash(name))
            previous = m_record.readRecorded(m_path, name).value_or(QByteArray());
        CardFileWriting writing(std::move(previous), last != m_cardWrites.cend() ? last->write : 0);
        TArchiver* archiver = card->CopyArchive(&writing);
        bool unmade = false;
        written = m_record.write(
            m_path, name,
            [archiver, &unmade](const std::function<bool(QByteArrayView)>& put) {
                bool refused = false;
                const bool made = archiver->WriteXMLData([&](QByteArrayView bytes) {
                    refused = !put(bytes);
                    return !refused;
                });
                unmade = !made && !refused;
                return made;
            },
            &error, changedAgain);
        archiver->Release();
        // The card, not the folder, is at fault: the message says so, as a buffered archive's does.
        if (unmade) error = QStringLiteral("The card \"%1\" can't be archived.").arg(card->GetTitle());
        if (written) m_cardWrites.insert(card->GetUUID(), {writing.Number(), m_record.recordedHash(name)});
    }
    if (!written) {
        Diagnostics::line(QStringLiteral("Error saving card ") + card->GetTitle() + QStringLiteral(": ") +
                          error);
        // Replaced elsewhere while it was written: the pass asks about it, nothing failed.
        if (!*changedAgain) failures->append(error);
        card->SetModified(true);
        for (TCard* node : modified) node->SetModified(true);
        return false;
    }
    return true;
}

namespace {

// A change of the card, its tabs or a card embedded in them waiting for the save, or a task whose event
// is still to be saved (encoding the task saves it).
bool waitsForSave(TCard* card) {
    for (TObject* node : *card->GetAllChildrenIncludingSelf()) {
        if (static_cast<TCard*>(node)->IsModified()) return true;
        if (!node->IsMember(TListCard::StaticClass())) continue;
        for (TObject* row : *static_cast<TListCard*>(node)->GetAllItems()) {
            if (row->IsMember(TTask::StaticClass()) && static_cast<TTask*>(row)->EventWaitsToBeSaved())
                return true;
            if (row->IsMember(TCardAttachment::StaticClass()))
                if (TCard* embedded = static_cast<TCardAttachment*>(row)->GetCard();
                    embedded && waitsForSave(embedded))
                    return true;
        }
    }
    return false;
}

} // namespace

void TSheet::AdoptCardFiles(qint64 minimumSize) {
    for (TObject* card : *m_cards) AdoptCardFile(static_cast<TCard*>(card), minimumSize);
}

// One card at a time, each in its own turn of the event loop: encoding a big card takes a while.
void TSheet::AdoptCardFilesFrom(qsizetype index) {
    // Not in the middle of a save (its question's loop): after it.
    if (m_saving) {
        Scheduler::shared().performAfterDelay(this, kAdoptKey, 1.0,
                                              [this, index] { AdoptCardFilesFrom(index); });
        return;
    }
    for (; index < m_cards->Count(); ++index)
        if (AdoptCardFile(static_cast<TCard*>(m_cards->GetObjectValue(index)), kAdoptedFileSize)) {
            Scheduler::shared().performAfterDelay(this, kAdoptKey, 0.05,
                                                  [this, index] { AdoptCardFilesFrom(index + 1); });
            return;
        }
}

bool TSheet::AdoptCardFile(TCard* card, qint64 minimumSize) {
    const QString uuid = card->GetUUID();
    const QString name = uuid + QLatin1Char('.') + kCardExtension;
    if (m_binaryCards.contains(uuid) || m_cardWrites.contains(uuid) ||
        AtomicFile::stampOf(GetCardPath(uuid)).size < std::max<qint64>(minimumSize, 1) || waitsForSave(card))
        return false;
    const std::optional<QByteArray> bytes = m_record.readRecorded(m_path, name);
    if (!bytes) return false;
    CardFileWriting writing({}, 0);
    TArchiver* archiver = card->CopyArchive(&writing);
    qsizetype offset = 0;
    const bool same = archiver->WriteXMLData([&](QByteArrayView piece) {
        if (piece.size() > bytes->size() - offset ||
            std::memcmp(bytes->constData() + offset, piece.data(), size_t(piece.size())) != 0)
            return false;
        offset += piece.size();
        return true;
    });
    archiver->Release();
    if (same && offset == bytes->size() && !card->IsModified())
        m_cardWrites.insert(uuid, {writing.Number(), m_record.recordedHash(name)});
    // The file was needed only meanwhile.
    ProcessMemory::releaseFreedWhenIdle();
    return true;
}

bool TSheet::WriteInfo(QStringList* failures) {
    QString error = QStringLiteral("The sheet's properties can't be archived.");
    QByteArray bytes;
    // Replaced elsewhere while this version was written: merged again, a few times at most.
    bool changed = true;
    for (int attempt = 0; changed && attempt < 3; ++attempt) {
        TArchiver* archiver = CopyArchive();
        if (!archiver->ContainsKey(kBundleIdentifier))
            archiver->SetValue(kBundleIdentifier, QStringLiteral("com.brasswick.jobslate.sheet"));
        bytes = InfoBytes(archiver);
        archiver->Release();
        changed = false;
        if (bytes.isNull() || !MergeOutsideInfo(&bytes, &error) ||
            (!m_record.write(m_path, kInfoFile, bytes, &error, &changed) && !changed)) {
            changed = true;
            break;
        }
    }
    if (changed) {
        Diagnostics::line(QStringLiteral("WARNING: error saving sheet properties for ") + m_path);
        failures->append(error);
        return false;
    }
    m_infoBase = PlistCodec::decode(bytes).toMap();
    m_modified = false;
    m_previewUnwritten = false;
    return true;
}

// info.plist in the form it was read in (a binary list from a Mac keeps its exact dates).
QByteArray TSheet::InfoBytes(TArchiver* archiver) const {
    return m_binaryInfo ? archiver->CopyBinaryData() : archiver->CopyXMLData();
}

// info.plist changed elsewhere since this sheet last read or wrote it (another device reordered the
// cards, added one, marked the sheet): what only one side changed is taken from that side, and bytes
// become the merged file. Where both changed a value differently this sheet's value is written and
// the other version is put aside in the Trash first. False (nothing to write) when it can't be.
bool TSheet::MergeOutsideInfo(QByteArray* bytes, QString* error) {
    const SheetFolderRecord::State state = m_record.check(m_path, kInfoFile);
    if (state == SheetFolderRecord::State::Same) return true;
    // The version merged (recorded as read) is the one the write expects to replace; one that can't be
    // read (not a regular file of a sane size, never through a link) is replaced.
    const AtomicFile::FileStamp seen = AtomicFile::stampOf(GetInfoPath());
    const bool readable =
        state != SheetFolderRecord::State::Missing && seen.isFile && seen.size <= kMaximumArchiveSize;
    const std::optional<QByteArray> theirs = readable ? m_record.read(m_path, kInfoFile) : std::nullopt;
    if (!theirs) {
        m_record.forget(kInfoFile);
        return true;
    }
    if (*theirs == *bytes) return true;
    const QVariantMap mine = PlistCodec::decode(*bytes).toMap();
    const QVariant other = PlistCodec::decode(*theirs);
    InfoMerge merge{mine, true};
    if (other.typeId() == QMetaType::QVariantMap)
        merge = mergeInfo(m_infoBase, other.toMap(), mine, m_removed);
    if (merge.conflict) {
        bool trashed = false;
        const QString aside = KeepAside(GetTitle(), {}, QStringLiteral("other version"), {}, &*theirs,
                                        &trashed, kInfoExtension);
        if (aside.isEmpty()) {
            // Not taken as read: the next save merges and tries to put it aside again.
            m_record.forget(kInfoFile);
            *error =
                QStringLiteral("The sheet's properties were changed elsewhere and that version could not be "
                               "put aside, so they were not overwritten.");
            return false;
        }
        TellKept(
            QStringLiteral("The other device's version of the sheet's properties was moved to the Trash."),
            {aside}, {trashed});
    }
    Diagnostics::line(QStringLiteral("  merged the sheet's properties changed elsewhere: ") + GetInfoPath());
    TakeInfo(merge.merged, mine);
    // What came from elsewhere is known now: a retry after a failed write merges nothing twice.
    if (other.typeId() == QMetaType::QVariantMap) m_infoBase = other.toMap();
    TArchiver* archiver = TArchiver::CreateWithDictionary(merge.merged);
    *bytes = InfoBytes(archiver);
    archiver->Release();
    return !bytes->isNull();
}

// Why the card's file can't be written: a symbolic link leading out of the folder, nowhere, or to
// another card's file. Empty when it can.
QString TSheet::RefusedCardName(const QString& uuid) const {
    const QFileInfo entry(GetCardPath(uuid));
    if (!IsCardName(uuid)) return QStringLiteral("\"%1\" is not a card file name.").arg(entry.fileName());
    if (!entry.isSymLink()) return {};
    const QFileInfo target(entry.canonicalFilePath());
    if (entry.canonicalFilePath().isEmpty() || target.absolutePath() != QFileInfo(m_path).canonicalFilePath())
        return QStringLiteral("The card file %1 is a link to a place outside the sheet folder; it was not "
                              "overwritten.")
            .arg(entry.fileName());
    if (target.suffix() == kCardExtension && target.fileName() != entry.fileName())
        return QStringLiteral(
                   "The card file %1 is a link to another card's file, %2; it was not overwritten.")
            .arg(entry.fileName(), target.fileName());
    return {};
}

// The card's file differs from the version this sheet last read or wrote (and may be written).
bool TSheet::ChangedSinceRecorded(const QString& uuid) {
    const QString name = uuid + QLatin1Char('.') + kCardExtension;
    return m_record.knows(name) && RefusedCardName(uuid).isEmpty() &&
           m_record.check(m_path, name) != SheetFolderRecord::State::Same;
}

QList<TSheet::OutsideChange> TSheet::FindOutsideChanges() {
    QList<OutsideChange> changes;
    for (TObject* object : *m_cards) {
        const QString uuid = static_cast<TCard*>(object)->GetUUID();
        // A file never read or written here has no version to compare; a refused name is reported.
        if (!ChangedSinceRecorded(uuid)) {
            m_cardAwaySince.remove(uuid);
            continue;
        }
        const SheetFolderRecord::State state =
            m_record.check(m_path, uuid + QLatin1Char('.') + kCardExtension);
        // Back: a later absence is counted anew.
        if (state != SheetFolderRecord::State::Missing) m_cardAwaySince.remove(uuid);
        changes.append({uuid, state, {}});
    }
    // A card deleted here while its file was away is waited for no more.
    for (auto it = m_cardAwaySince.begin(); it != m_cardAwaySince.end();)
        it = FindCardWithUUID(it.key()) ? std::next(it) : m_cardAwaySince.erase(it);
    // A sheet read but not loaded knows none of its cards; one made here knows them all.
    if (!m_loaded && DidInitializeFromArchive()) return changes;
    const QStringList copiesTaken = m_copyTaken.values();
    for (const QString& name : CardFilesInFolder()) {
        if (const QString of = ConflictCopyOf(name); !of.isEmpty()) {
            // The other version of its card; a copy of a card not here is left as it is.
            if (FindCardWithUUID(of) && !m_asideNames.contains(name) && !copiesTaken.contains(name))
                changes.append({of, SheetFolderRecord::State::Changed, name});
            continue;
        }
        const QString uuid = QFileInfo(name).completeBaseName();
        if (m_asideNames.contains(name) || !IsCardName(uuid) || FindCardWithUUID(uuid)) continue;
        // A card deleted here comes back with an edit made elsewhere since (a version this device never
        // had): the edit wins over the delete.
        if (m_removed.contains(uuid) ? !EditedSinceDeleted(name)
                                     : m_filesAtLoad.contains(name) || m_record.knows(name))
            continue;
        changes.append({uuid, SheetFolderRecord::State::Unknown, {}});
    }
    // A sync program's copy of info.plist (the version that lost): the cards only it lists, whose files
    // are here, arrive; it goes once info.plist is written.
    for (const QFileInfo& entry : QDir(m_path).entryInfoList({QStringLiteral("info*.plist")}, QDir::Files)) {
        if (conflictCopyBase(entry.fileName(), kInfoExtension) != QLatin1String("info")) continue;
        m_infoCopies.insert(entry.fileName());
        // info.plist is written again, merged with the one there, whatever the copy lists.
        m_modified = true;
        const std::optional<QByteArray> bytes = readFolderFile(entry.filePath());
        if (!bytes) continue;
        for (const QString& uuid : cardList(PlistCodec::decode(*bytes).toMap().value(kCards)))
            if (IsCardName(uuid) && !m_order.contains(uuid) && !m_removed.contains(uuid) &&
                !FindCardWithUUID(uuid) && QFileInfo::exists(GetCardPath(uuid)) &&
                std::none_of(changes.begin(), changes.end(),
                             [&](const OutsideChange& change) { return change.uuid == uuid; }))
                changes.append({uuid, SheetFolderRecord::State::Unknown, {}});
    }
    return changes;
}

// The file of a card deleted here is back (a sync program keeps an edit over a delete) holding a
// version this device never had.
bool TSheet::EditedSinceDeleted(const QString& name) {
    if (m_record.knows(name) && m_record.check(m_path, name) == SheetFolderRecord::State::Same) return false;
    const std::optional<QByteArray> bytes = readFolderFile(m_path + QLatin1Char('/') + name);
    return bytes && !m_record.hadVersion(name, *bytes);
}

// Card by card: what changed on one side only is taken from that side without a question; a card
// changed on both sides (or offered again in a sync program's conflict copy) is asked about, and the
// version given up is put aside in the Trash before anything of it is overwritten.
TSheet::Resolution TSheet::Resolve(const QList<OutsideChange>& changes) {
    Diagnostics::line(QStringLiteral("*** warning: file mod date is different from last saved date."));
    Diagnostics::line(QStringLiteral("  last saved: ") + fullDate(m_recordedDate));
    Diagnostics::line(QStringLiteral("  file date: ") + fullDate(FolderDate(m_path)));
    QStringList kept;
    QList<bool> inTrash;
    QStringList notes;
    bool keptOther = false, keptMine = false;
    const QString other = QStringLiteral("other version");
    const QString mine = QStringLiteral("this device's version");
    auto keep = [&](TCard* card, const QString& label, const QString& name, const QByteArray* bytes,
                    bool mine, const QString& title = {}) {
        bool trashed = false;
        const QString aside = KeepAside(title.isEmpty() ? card->GetTitle() : title, card->GetUUID(), label,
                                        name, bytes, &trashed);
        if (aside.isEmpty()) return false;
        kept.append(aside);
        inTrash.append(trashed);
        (mine ? keptMine : keptOther) = true;
        return true;
    };
    // The hashes of the versions put aside in this pass: a sync program's copy of one goes unasked.
    QSet<QByteArray> keptHashes;
    // The answer goes with the version kept: its file names the versions given up, and another device
    // that holds one of them takes this one unasked.
    const auto recordAnswer = [&](const QString& uuid, const QList<QByteArray>& hashes) {
        TCard* chosen = FindCardWithUUID(uuid);
        if (!chosen) return;
        QList<QByteArray> named;
        for (const QByteArray& hash : hashes)
            if (!hash.isEmpty() && !named.contains(hash)) named.append(hash);
        chosen->SetVersionsGivenUp(named);
        chosen->SetModified(true);
    };
    const auto answeredElsewhere = [&](const TCard* card) {
        notes.append(QStringLiteral("The conflict over the card \"%1\" was answered on another device first; "
                                    "the version chosen there was taken here.")
                         .arg(card->GetTitle()));
    };
    auto tell = [&] {
        if (kept.isEmpty() && notes.isEmpty()) return;
        const QString message =
            !keptOther && !keptMine ? notes.join(QLatin1Char(' '))
            : !keptMine             ? QStringLiteral("The other device's version was moved to the Trash.")
            : !keptOther            ? QStringLiteral("This device's version was moved to the Trash.")
                                    : QStringLiteral("The versions not kept were moved to the Trash.");
        TellKept(message, kept, inTrash, kept.isEmpty() ? QStringList() : notes);
    };
    // Told once until a save succeeds, as any failure to save is: a save asked for meanwhile fails too.
    auto cannotKeep = [&] {
        if (!std::exchange(m_failureReported, true)) {
            Alert alert;
            alert.messageText = QStringLiteral("The sheet \"%1\" was not saved.").arg(GetTitle());
            alert.informativeText =
                QStringLiteral("The version you did not keep could not be put aside in %1, so nothing was "
                               "overwritten. The changes stay here until the sheet is saved.")
                    .arg(m_path);
            alert.unprompted = true;
            Ask(alert);
        }
        tell();
        return Resolution::Undecided;
    };

    for (const OutsideChange& change : changes) {
        Diagnostics::line(QStringLiteral("  changed elsewhere: ") + change.uuid);
        const QString name = change.uuid + QLatin1Char('.') + kCardExtension;
        const bool isCopy = !change.copy.isEmpty();
        if (!isCopy && change.state == SheetFolderRecord::State::Unknown) {
            TakeArrivedCard(change.uuid);
            if (const TCard* back = FindCardWithUUID(change.uuid); back && m_removed.remove(change.uuid))
                notes.append(QStringLiteral("The card \"%1\" deleted here was changed on another device "
                                            "since; it was brought back.")
                                 .arg(back->GetTitle()));
            continue;
        }
        // A card replaced earlier in this pass (a question's event loop ran) is looked up afresh, and
        // held across its own question.
        const Ref<TCard> held = Ref<TCard>::retain(FindCardWithUUID(change.uuid));
        TCard* card = held.get();
        if (!card) continue;
        const bool editedHere = anyModified(card);
        // Read before any question: the other device may deal with the copy while it waits.
        std::optional<QByteArray> copied;
        // Its card's file away: the copy waits with the card.
        if (isCopy && m_cardAwaySince.contains(change.uuid)) continue;
        if (isCopy) {
            copied = readFolderFile(m_path + QLatin1Char('/') + change.copy);
            if (!copied) continue;
            // A version the card's file names as given up: answered already, here or on the other
            // device, and not asked about again.
            const std::optional<QByteArray> file = readFolderFile(GetCardPath(change.uuid));
            const QByteArray hash = SheetFolderRecord::hashOf(*copied);
            if (givenUpIn(file).contains(hash)) {
                Diagnostics::line(QStringLiteral("  a version given up already: ") + change.copy);
                if (keptHashes.contains(hash)) {
                    QFile::remove(m_path + QLatin1Char('/') + change.copy);
                    m_record.forget(change.copy);
                    continue;
                }
                const bool own = m_record.hadVersion(name, *copied);
                if (!keep(card, own ? mine : other, change.copy, nullptr, own,
                          storedTitle(m_path + QLatin1Char('/') + change.copy, card->GetTitle())))
                    return cannotKeep();
                if (!m_record.wroteVersion(name, *file)) answeredElsewhere(card);
                continue;
            }
            // This device's own version, which the sync program renamed to make room for the other
            // device's: the card's file (or the card, taken from it already) holds the other version.
            if (m_record.hadVersion(name, *copied)) {
                if (!m_record.gaveUp(name, *copied)) {
                    // An earlier state of the card, or of this device's version put aside: the copy
                    // goes to the Trash, and the card is not written for it.
                    Diagnostics::line(QStringLiteral("  this device's earlier version: ") + change.copy);
                    bool trashed = false;
                    KeepAside(storedTitle(m_path + QLatin1Char('/') + change.copy, card->GetTitle()),
                              change.uuid, QStringLiteral("earlier version"), change.copy, nullptr, &trashed);
                    continue;
                }
                Diagnostics::line(QStringLiteral("  this device's version, given up: ") + change.copy);
                const qint32 answer = ResolveConflict(card);
                if (FindCardWithUUID(change.uuid) != card) continue;
                // The program is ending: the copy stays, and is asked about at the next start.
                if (answer == NSModalResponseAbort && Questions::quitRequested()) continue;
                // What was typed while the question waited is part of the card as it is now.
                const QByteArray current = CardBytes(card);
                const bool editedMeanwhile = anyModified(card);
                if (answer == NSAlertFirstButtonReturn) {
                    // This device's version comes back from the copy; the card as it is goes aside first.
                    if (!keep(card, editedMeanwhile ? mine : other, {}, &current, editedMeanwhile))
                        return cannotKeep();
                    // From what was read: the copy may be gone by now (the other device kept it).
                    if (TakeOtherVersion(card, change.copy, &*copied)) {
                        m_chosenHere.insert(change.uuid);
                        m_record.forget(change.copy);
                        recordAnswer(change.uuid,
                                     {SheetFolderRecord::hashOf(current), m_record.recordedHash(name)});
                        m_copyTaken.insert(change.uuid, change.copy);
                    }
                    continue;
                }
                // The other device's version stays in the card; this device's goes aside, named so.
                if (!keep(card, mine, {}, &*copied, true,
                          PlistCodec::decode(*copied).toMap().value(QStringLiteral("title")).toString()))
                    return cannotKeep();
                QFile::remove(m_path + QLatin1Char('/') + change.copy);
                recordAnswer(change.uuid, {SheetFolderRecord::hashOf(*copied)});
                if (answer != NSAlertSecondButtonReturn)
                    notes.append(
                        QStringLiteral("Nobody answered, so the other device's version of \"%1\" was kept.")
                            .arg(card->GetTitle()));
                continue;
            }
        }
        if (!isCopy && change.state == SheetFolderRecord::State::Missing) {
            if (WaitsForCard(change.uuid)) continue;
            // Its file still in the folder followed from: not deleted, only not brought here yet.
            const QString former = FormerFolder();
            const bool leftBehind = !former.isEmpty() && QFileInfo::exists(former + QLatin1Char('/') + name);
            if (!editedHere) {
                if (leftBehind) {
                    m_held.insert(change.uuid);
                    continue;
                }
                DropCard(card);
                continue;
            }
            // Deleted elsewhere (or left behind), edited here: written back and listed again.
            m_record.forget(name);
            if (!m_order.contains(change.uuid)) m_order.append(change.uuid);
            m_modified = true;
            if (!leftBehind)
                notes.append(QStringLiteral("The card \"%1\" was deleted on another device after it was "
                                            "changed here; it was kept.")
                                 .arg(card->GetTitle()));
            continue;
        }
        if (!isCopy) {
            // Answered on the other device, whose file names this version as given up: that answer is
            // taken unasked, and this version goes to the Trash named for whose bytes it holds.
            if (const QList<QByteArray> named = givenUpIn(readFolderFile(GetCardPath(change.uuid)));
                !named.isEmpty()) {
                const QByteArray current = CardBytes(card);
                const QByteArray hash = SheetFolderRecord::hashOf(current);
                if (named.contains(hash)) {
                    Diagnostics::line(QStringLiteral("  answered elsewhere: ") + change.uuid);
                    const bool own = editedHere || m_record.wroteVersion(name, current);
                    const auto record = m_record.save(name);
                    const bool binary = m_binaryCards.contains(change.uuid);
                    // The version chosen there is read first; one that can't be read stays as it is.
                    const bool taken = TakeOtherVersion(card, name);
                    // Put aside once, however many saves meet the file before it reads.
                    if (m_keptBytes.value(change.uuid) != current) {
                        if (!keep(card, own ? mine : other, {}, &current, own)) {
                            if (taken) {
                                // This version takes its place again, the other file unread.
                                const ReplacedCard took = m_replaced.takeLast();
                                const void* fresh = took.fresh.get();
                                const qint64 index = m_cards->GetIndex(fresh);
                                m_cards->RemoveValue(fresh);
                                m_cards->InsertValue(index, static_cast<const void*>(card));
                                m_record.restore(name, record);
                                if (binary)
                                    m_binaryCards.insert(change.uuid);
                                else
                                    m_binaryCards.remove(change.uuid);
                            }
                            return cannotKeep();
                        }
                        m_keptBytes.insert(change.uuid, current);
                        if (!taken)
                            notes.append(QStringLiteral("The version of the card \"%1\" chosen on another "
                                                        "device can't be read here; it was left as it is.")
                                             .arg(card->GetTitle()));
                    }
                    if (!taken) continue;
                    keptHashes.insert(hash);
                    m_chosenHere.remove(change.uuid);
                    answeredElsewhere(card);
                    continue;
                }
            }
        }
        if (!isCopy && !editedHere) {
            // Following its folder: a sync program brought an earlier version of this device's into the
            // new one and kept the newer one, written here, in the folder left behind. Written again.
            const auto leftBehindNewer = [&] {
                const QString former = FormerFolder();
                const QByteArray current = CardBytes(card);
                if (former.isEmpty() || !m_record.wroteVersion(name, current) ||
                    readFolderFile(former + QLatin1Char('/') + name) != current)
                    return false;
                const std::optional<QByteArray> there = readFolderFile(m_path + QLatin1Char('/') + name);
                return there && m_record.hadVersion(name, *there) && !m_record.gaveUp(name, *there) &&
                       m_record.read(m_path, name);
            };
            if (leftBehindNewer()) {
                Diagnostics::line(QStringLiteral("  an earlier version of this device's: ") + change.uuid);
                card->SetModified(true);
                continue;
            }
            // A version a person chose to keep here is not replaced without a word: it goes aside.
            if (m_chosenHere.remove(change.uuid)) {
                const QByteArray bytes = CardBytes(card);
                if (!keep(card, mine, {}, &bytes, true)) return cannotKeep();
                notes.append(QStringLiteral("The card \"%1\" was changed on another device after this "
                                            "device's version was chosen.")
                                 .arg(card->GetTitle()));
            }
            // This version goes without a question: a sync program's copy of it is asked about.
            m_record.giveUp(name);
            TakeOtherVersion(card, name);
            continue;
        }
        const qint32 answer = ResolveConflict(card);
        // Deleted here while asked: the other version is kept as for any card deleted here.
        if (FindCardWithUUID(change.uuid) != card) continue;
        if (answer == NSAlertFirstButtonReturn) {
            Diagnostics::line(QStringLiteral("  keep this version: ") + change.uuid);
            m_chosenHere.insert(change.uuid);
            if (isCopy) {
                const QString copyPath = m_path + QLatin1Char('/') + change.copy;
                const QString title =
                    PlistCodec::decode(*copied).toMap().value(QStringLiteral("title")).toString();
                const QString copyTitle = title.isEmpty() ? card->GetTitle() : title;
                // Gone meanwhile (the other device took it and the sync program removed it here): what
                // was read is kept.
                if (!keep(card, other, change.copy, nullptr, false, copyTitle) &&
                    (QFileInfo::exists(copyPath) || !keep(card, other, {}, &*copied, false, copyTitle)))
                    return cannotKeep();
                recordAnswer(change.uuid, {SheetFolderRecord::hashOf(*copied)});
                continue;
            }
            // The other version is copied aside first; the file stays in the folder until this one
            // replaces it (recorded as read, so a change meanwhile is not overwritten).
            const std::optional<QByteArray> theirs = m_record.read(m_path, name);
            if (!theirs || !keep(card, other, {}, &*theirs, false)) return cannotKeep();
            recordAnswer(change.uuid, {SheetFolderRecord::hashOf(*theirs)});
            continue;
        }
        // This version gives way ("Yes", or nobody answered): put aside once, then the other is taken,
        // so a question closed unanswered is not asked again at every save.
        const bool answered = answer == NSAlertSecondButtonReturn;
        m_chosenHere.remove(change.uuid);
        QByteArray bytes = CardBytes(card);
        const QByteArray given = SheetFolderRecord::hashOf(bytes);
        if (m_keptBytes.value(change.uuid) != bytes) {
            if (!keep(card, mine, {}, &bytes, true)) return cannotKeep();
            // Without the room reserved for writing it.
            bytes.squeeze();
            m_keptBytes.insert(change.uuid, bytes);
        }
        if (!answered && Questions::quitRequested()) {
            // The program is ending: neither version is overwritten; this one is in the Trash too.
            Diagnostics::line(QStringLiteral("  no answer: nothing overwritten"));
            m_held.insert(change.uuid);
            continue;
        }
        Diagnostics::line(answered
                              ? QStringLiteral("  discard this version")
                              : QStringLiteral("  no answer: this version put aside, the other one taken"));
        if (!answered)
            notes.append(QStringLiteral("Nobody answered, so the other device's version of \"%1\" was kept.")
                             .arg(card->GetTitle()));
        if (isCopy && TakeOtherVersion(card, change.copy, &*copied)) {
            // Its file is written with the copy's content; the copy goes once that is done.
            m_record.forget(change.copy);
            recordAnswer(change.uuid, {given, m_record.recordedHash(name)});
            m_copyTaken.insert(change.uuid, change.copy);
        } else if (!isCopy) {
            TakeOtherVersion(card, name);
        }
    }
    tell();
    return Resolution::Kept;
}

// The file of a card is gone while info.plist still lists the card (or is gone too): a sync program
// moving the folder, or a deletion whose list has not arrived. The card is held, neither dropped,
// written back nor told of, for up to kFolderWaitSeconds; then it is taken for deleted elsewhere.
bool TSheet::WaitsForCard(const QString& uuid) {
    const QDateTime now = Clock::shared().now();
    if (ListedOnDisk(uuid) == false || Questions::quitRequested() || closing) {
        m_cardAwaySince.remove(uuid);
        return false;
    }
    const QDateTime since = m_cardAwaySince.value(uuid, now);
    if (since.secsTo(now) >= kFolderWaitSeconds) {
        // Still in the folder followed from, the card stays held past the wait (see Resolve).
        const QString former = FormerFolder();
        if (former.isEmpty() ||
            !QFileInfo::exists(former + QLatin1Char('/') + uuid + QLatin1Char('.') + kCardExtension))
            m_cardAwaySince.remove(uuid);
        return false;
    }
    Diagnostics::line(QStringLiteral("  card file away, still listed: ") + uuid);
    if (!m_cardAwaySince.contains(uuid)) {
        m_cardAwaySince.insert(uuid, now);
        // Asked again once the wait is over, should nothing else save the sheet meanwhile.
        Scheduler::shared().performAfterDelay(
            this, QStringLiteral("cardAway ") + uuid, kFolderWaitSeconds + 1, [this] {
                // Through the manager: windows of cards taken or dropped meanwhile follow.
                if (TSheetManager::SharedManager()->GetActiveSheet() == this)
                    TSheetManager::SharedManager()->Save();
            });
    }
    m_held.insert(uuid);
    return true;
}

void TSheet::TakeArrivedCard(const QString& uuid) {
    // Listed either way: a file the sheet lists is never taken for a stray. The device that added it
    // lists it in info.plist; written here only when info.plist does not (yet) list it.
    if (!m_order.contains(uuid)) m_order.append(uuid);
    if (ListedOnDisk(uuid) != true) m_modified = true;
    bool renamed = false;
    TCard* card = ReadCard(uuid, &renamed);
    if (!card) return;
    if (renamed) card->SetModified(true);
    m_arrived.append(Ref<TCard>::retain(card));
}

// Reads the card's other version from the file (or its bytes, read already) into a card of its own,
// which takes the old one's place; false (the old one stays) when it can't be read.
bool TSheet::TakeOtherVersion(TCard* card, const QString& fileName, const QByteArray* bytes) {
    const Ref<TCard> old = Ref<TCard>::retain(card);
    const qint64 index = m_cards->GetIndex(static_cast<const void*>(card));
    m_cards->RemoveValue(static_cast<const void*>(card));
    bool renamed = false;
    TCard* fresh = ReadCard(card->GetUUID(), &renamed, fileName, bytes);
    if (!fresh) {
        m_cards->InsertValue(index, static_cast<const void*>(card));
        return false;
    }
    m_cards->Reorder(m_cards->Count() - 1, index);
    if (renamed) fresh->SetModified(true);
    Diagnostics::line(QStringLiteral("  took the other version: ") + card->GetUUID());
    m_replaced.append({old, Ref<TCard>::retain(fresh)});
    return true;
}

// Deleted elsewhere and not changed here: the card leaves the sheet.
void TSheet::DropCard(TCard* card) {
    const Ref<TCard> old = Ref<TCard>::retain(card);
    Diagnostics::line(QStringLiteral("  deleted elsewhere: ") + card->GetUUID());
    const QString name = card->GetUUID() + QLatin1Char('.') + kCardExtension;
    // A sync program's copy of this version, met later, is asked about as a version given up.
    m_record.giveUp(name);
    m_record.forget(name);
    // A file of it that comes again is a card that arrives.
    m_filesAtLoad.remove(name);
    m_order.removeAll(card->GetUUID());
    m_cards->RemoveValue(static_cast<const void*>(card));
    m_replaced.append({old, {}});
    // Unlisted here only when info.plist still lists it: the device that deleted it unlists it.
    if (ListedOnDisk(old->GetUUID()) != false) m_modified = true;
}

// Whether info.plist as it is now lists the card; nothing when it can't be read.
std::optional<bool> TSheet::ListedOnDisk(const QString& uuid) const {
    const std::optional<QByteArray> info = readFolderFile(GetInfoPath());
    if (!info) return std::nullopt;
    return cardList(PlistCodec::decode(*info).toMap().value(kCards)).contains(uuid);
}

QList<TSheet::ReplacedCard> TSheet::TakeReplacedCards() {
    return std::exchange(m_replaced, {});
}

QList<Ref<TCard>> TSheet::TakeArrivedCards() {
    return std::exchange(m_arrived, {});
}

// Puts a version aside in the folder under its "(<label>, <date>)" name, by renaming the file
// name or by writing bytes, then moves it to the Trash. The name given; empty when it could not be
// put aside (nothing changed then).
QString TSheet::KeepAside(const QString& title, const QString& uuid, const QString& label,
                          const QString& name, const QByteArray* bytes, bool* inTrash,
                          const QString& extension) {
    const QDateTime now = Clock::shared().now();
    QString base = title;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString aside = asideName(base, label, now, attempt, extension);
        // A name already given in this session may be in the Trash by now: never reused.
        if (m_asideNames.contains(aside)) continue;
        QString error;
        bool taken = false;
        const bool done = bytes
                              ? AtomicFile::create(m_path + QLatin1Char('/') + aside, *bytes, &error, &taken)
                              : AtomicFile::renameInFolder(m_path, name, aside, &error, &taken);
        if (!done && taken) continue;
        if (!done && base != uuid && !uuid.isEmpty()) {
            // A title the file system refuses in a name: the card's uuid serves.
            Diagnostics::line(error);
            base = uuid;
            attempt = 0;
            continue;
        }
        if (!done) {
            Diagnostics::line(error);
            return {};
        }
        m_asideNames.insert(aside);
        QString trashed;
        *inTrash = Workspace::shared().moveToTrash(m_path + QLatin1Char('/') + aside, &trashed);
        Diagnostics::line(QStringLiteral("  kept the version given up as ") + aside);
        // The Trash may have given it another name: the person is told the one it has there.
        return *inTrash && !trashed.isEmpty() ? QFileInfo(trashed).fileName() : aside;
    }
    return {};
}

// The folder the sheet followed from, once everything is saved here: a card file a sync program kept
// there (it held this device's changes when the other device renamed the folder) goes when this
// folder holds the same bytes, and the folder goes when nothing else is left in it.
void TSheet::TidyFormerFolder() {
    const QString former = FormerFolder();
    m_formerFolder.clear();
    m_formerIdentity.reset();
    if (former.isEmpty()) return;
    for (const QString& name : QDir(former).entryList({QStringLiteral("*.") + kCardExtension}, QDir::Files)) {
        const std::optional<QByteArray> left = readFolderFile(former + QLatin1Char('/') + name);
        const std::optional<QByteArray> here = readFolderFile(m_path + QLatin1Char('/') + name);
        if (left && here && *left == *here) QFile::remove(former + QLatin1Char('/') + name);
    }
    if (QDir().rmdir(former)) Diagnostics::line(QStringLiteral("removed the folder left behind: ") + former);
}

QString TSheet::FormerFolder() const {
    if (m_formerFolder.isEmpty() || !m_formerIdentity || m_formerFolder == m_path ||
        !isFolder(m_formerFolder) || QFileInfo::exists(m_formerFolder + QLatin1Char('/') + kInfoFile) ||
        StringPathUtilities::fileIdentity(m_formerFolder) != m_formerIdentity)
        return {};
    return m_formerFolder;
}

// After a save that failed, the cards changed here (and not already put aside) are written into
// "<data folder>/Recovered/<title> <date>/" before the sheet closes, and the person is told.
void TSheet::KeepUnsavedForRecovery() {
    QList<std::pair<QString, QByteArray>> unsaved;
    for (TObject* object : *m_cards) {
        auto* card = static_cast<TCard*>(object);
        if (!anyModified(card)) continue;
        QByteArray bytes = CardBytes(card);
        if (!bytes.isNull() && m_keptBytes.value(card->GetUUID()) != bytes) {
            bytes.squeeze();
            unsaved.append({card->GetUUID(), bytes});
        }
    }
    if (unsaved.isEmpty()) return;
    const QString stamp = Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString base = ApplicationInfo::dataFolder() + QStringLiteral("/Recovered/") +
                         fileNameBase(GetTitle()) + QLatin1Char(' ') + stamp;
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder); ++n) folder = base + QStringLiteral(" %1").arg(n);
    QString error;
    bool done = QDir().mkpath(QFileInfo(folder).absolutePath()) && AtomicFile::makeFolder(folder, &error);
    for (const auto& [uuid, bytes] : unsaved)
        done =
            done && AtomicFile::create(folder + QLatin1Char('/') + uuid + QLatin1Char('.') + kCardExtension,
                                       bytes, &error);
    Alert alert;
    alert.messageText = QStringLiteral("The changes to the sheet \"%1\" could not be saved.").arg(GetTitle());
    alert.informativeText =
        done ? QStringLiteral("The cards changed here were kept in the folder %1.").arg(folder)
             : QStringLiteral("They could not be kept in %1 either: %2").arg(folder, error);
    if (IsAwayFromFolder())
        alert.informativeText =
            QStringLiteral("Its folder %1 is not there any more.\n\n").arg(m_path) + alert.informativeText;
    alert.style = Alert::Style::Warning;
    alert.unprompted = true;
    AlertPresenter::shared().runModal(alert);
    if (done) SetAllModified(false);
}

void TSheet::TellKept(const QString& message, const QStringList& names, const QList<bool>& inTrash,
                      const QStringList& notes) {
    QStringList lines;
    for (qsizetype i = 0; i < names.size(); ++i)
        lines.append(inTrash.value(i)
                         ? QStringLiteral("\"%1\"").arg(names[i])
                         : QStringLiteral("\"%1\" (the Trash refused it: it is in the folder %2)")
                               .arg(names[i], m_path));
    Alert alert;
    alert.messageText = message;
    alert.informativeText =
        names.isEmpty() ? QString() : QStringLiteral("Kept as:\n") + lines.join(QLatin1Char('\n'));
    if (!notes.isEmpty()) alert.informativeText += QStringLiteral("\n\n") + notes.join(QLatin1Char('\n'));
    alert.style = Alert::Style::Informational;
    alert.unprompted = true;
    Ask(alert);
}

// Every question of a save: the cards taken so far show in their windows first, so that nothing
// is typed into a card the sheet no longer holds while the question waits.
qint32 TSheet::Ask(const Alert& alert) {
    TSheetManager* manager = TSheetManager::SharedManager();
    // At a quit, or with the display lost, no window is made in the middle of a save.
    if (!Questions::quitRequested() && manager->GetActiveSheet() == this) manager->ShowArrivedCards();
    return AlertPresenter::shared().runModal(alert);
}

qint32 TSheet::ResolveConflict(TCard* card) {
    Alert alert;
    alert.buttons = {QStringLiteral("No"), QStringLiteral("Yes")};
    alert.messageText = QStringLiteral("Resolve Conflict");
    alert.informativeText =
        QStringLiteral("The card \"%1\" of the sheet \"%2\" has been changed here and on another device. "
                       "Accept changes coming from that other device?\n\nThe version not accepted is moved "
                       "to the Trash.")
            .arg(card->GetTitle(), GetTitle());
    alert.style = Alert::Style::Informational;
    // Neither answer loses a version, and none is given by a key meant for a card.
    alert.unprompted = true;
    return Ask(alert);
}

void TSheet::ResolveOutsideChanges() {
    // A folder away holds no version to take: its cards are not dropped for it.
    if (m_saving || WaitsForFolder() || IsAwayFromFolder() || !isFolder(m_path)) return;
    const QList<OutsideChange> changes = FindOutsideChanges();
    if (changes.isEmpty()) {
        // Nothing this sheet read or wrote changed: the new date is no conflict.
        m_recordedDate = FolderDate(m_path);
        if (!m_infoCopies.isEmpty()) Save();
        return;
    }
    const Ref<TSheet> self = Ref<TSheet>::retain(this);
    m_saving = true;
    const Resolution resolution = Resolve(changes);
    // What waits for the end of the save waits for the one below too.
    m_saving = false;
    if (resolution == Resolution::Kept) {
        Save();
    } else {
        EndSaving();
    }
}

// Tells the person once, until a save succeeds, naming the folder; true when the sheet now lives in
// another folder the person chose.
bool TSheet::ReportSaveFailure(const QStringList& reasons) {
    for (const QString& reason : reasons) Diagnostics::warning(reason);
    if (m_failureReported) return false;
    m_failureReported = true;
    Alert alert;
    alert.messageText = QStringLiteral("The sheet \"%1\" could not be saved in %2.").arg(GetTitle(), m_path);
    alert.informativeText = reasons.join(QLatin1Char('\n')) +
                            QStringLiteral("\n\nThe changes stay here and are saved when the folder can be "
                                           "written again. Choose Save Elsewhere… to save the sheet in "
                                           "another folder.");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Save Elsewhere…")};
    alert.style = Alert::Style::Warning;
    // After a save no one asked for (a timer, the sheet browser): not in front of typing.
    alert.unprompted = true;
    if (Ask(alert) != NSAlertSecondButtonReturn) return false;
    return SaveElsewhere();
}

bool TSheet::SaveElsewhere() {
    OpenPanel panel;
    panel.title = QStringLiteral("Save Elsewhere");
    panel.prompt = QStringLiteral("Save");
    panel.message = QStringLiteral("Choose the folder to save the sheet \"%1\" in.").arg(GetTitle());
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = true;
    panel.directory = QDir::homePath();
    if (PanelPresenter::shared().runModal(panel) != NSModalResponseOK || panel.chosenPaths.isEmpty())
        return false;
    const QString folder = panel.chosenPaths.first();
    const QString extension = QFileInfo(m_path).suffix();
    QString target = folder + QLatin1Char('/') + QFileInfo(m_path).fileName();
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = QStringLiteral("%1/%2 %3.%4").arg(folder, GetTitle()).arg(n).arg(extension);
    QString error;
    if (!AtomicFile::makeFolder(target, &error)) {
        AlertPresenter::shared().runModal(
            {QStringLiteral("The sheet \"%1\" could not be saved.").arg(GetTitle()),
             error,
             {},
             Alert::Style::Warning});
        return false;
    }
    Diagnostics::line(QStringLiteral("saving the sheet elsewhere: ") + target);
    m_path = target;
    // A new folder: every file is written, none compared with what the old folder held.
    m_record.clear();
    m_filesAtLoad.clear();
    m_asideNames.clear();
    m_failureReported = false;
    SetAllModified(true);
    m_recordedDate = FolderDate(m_path);
    return true;
}
