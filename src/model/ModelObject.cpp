/*
 * Keeps what an object's archive held beyond what its class reads, so saving writes it back; it
 * also makes and stores row identities and registers the model classes. At decode, KeptArchiveKeys
 * takes the keys a class does not know, plus the numbers and exact dates of those it does, sorted
 * by key. restore writes the unknown keys back, and writeReal and writeDate reuse a known key's
 * stored form when the new value equals it. CompactIdentity holds a canonical upper-case UUID as a
 * QUuid and any other identity as text, and DropChildrenNotOf prunes decoded children of the wrong
 * class.
 */
#include "ModelObject.h"

#include "Card.h"
#include "CardItems.h"
#include "ListCard.h"
#include "Memoleaf.h"
#include "SheetManager.h"
#include "Stack.h"
#include "Task.h"
#include "foundation/Archiver.h"
#include "foundation/Object.h"
#include "foundation/TreeNode.h"
#include "platform/Diagnostics.h"
#include "platform/PlistCodec.h"
#include "platform/VariantKinds.h"

#include <QHash>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace {

// Comparator for lower_bound over the key-sorted (key, value) pairs in Kept::values.
bool keyBefore(const std::pair<QString, QVariant>& entry, const QString& key) {
    return entry.first < key;
}

// A QSet has no order; sorting lets takeSorted walk the known keys in step with the stored ones.
QStringList sortedKeys(const QSet<QString>& keys) {
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    return sorted;
}

} // namespace

// Deep copy: each copy owns its own Kept, and an object that kept nothing copies as null.
KeptArchiveKeys::KeptArchiveKeys(const KeptArchiveKeys& other)
    : m_kept(other.m_kept ? std::make_unique<Kept>(*other.m_kept) : nullptr) {}

KeptArchiveKeys& KeptArchiveKeys::operator=(const KeptArchiveKeys& other) {
    if (this != &other) m_kept = other.m_kept ? std::make_unique<Kept>(*other.m_kept) : nullptr;
    return *this;
}

KeptArchiveKeys::~KeptArchiveKeys() = default;

void KeptArchiveKeys::take(const TArchiver* archiver, const QSet<QString>& known) {
    takeSorted(archiver, sortedKeys(known));
}

void KeptArchiveKeys::takeSorted(const TArchiver* archiver, const QStringList& known,
                                 const QStringList* exact) {
    // Starts empty and allocates Kept only when a key is actually kept, so an archive with nothing
    // extra leaves a null pointer.
    m_kept.reset();
    const auto kept = [this]() -> Kept& {
        if (!m_kept) m_kept = std::make_unique<Kept>();
        return *m_kept;
    };
    // The stored keys come in order, so one walk along the known ones tells them apart.
    qsizetype next = 0;
    archiver->ForEachStoredValue([&](const QString& key, const QVariant& stored) {
        while (next < known.size() && known[next] < key) ++next;
        // With known ["color", "title"] and a stored "flag", next stops at "title", and the
        // mismatch records "flag" both as unknown, for restore, and in values.
        if (next == known.size() || known[next] != key) {
            kept().unknown.append(key);
            kept().values.append({key, archiver->GetKeyValue(key)});
        } else if ((VariantKinds::isNumber(stored) ||
                    stored.metaType() == QMetaType::fromType<PlistCodec::ExactDate>()) &&
                   (!exact || std::binary_search(exact->cbegin(), exact->cend(), key))) {
            // Only numbers and exact dates are written back as stored (writeReal, writeDate); text and
            // bytes are not kept twice. The class's key is shared by all its objects.
            kept().values.append({known[next], stored});
        }
    });
}

// addKeys and addExactKeys run only on the first take for a class; the sorted lists are cached in
// a static table for every later object of it, so the keys must not depend on the instance.
// Without addExactKeys every known number and date is kept.
void KeptArchiveKeys::take(const TArchiver* archiver, TObjectClass objectClass,
                           const std::function<void(QSet<QString>& keys)>& addKeys,
                           const std::function<void(QSet<QString>& keys)>& addExactKeys) {
    struct ClassKeys {
        QStringList known;
        std::optional<QStringList> exact;
    };
    static QHash<TObjectClass, ClassKeys> byClass;
    auto keys = byClass.constFind(objectClass);
    if (keys == byClass.cend()) {
        ClassKeys gathered;
        QSet<QString> known;
        addKeys(known);
        gathered.known = sortedKeys(known);
        if (addExactKeys) {
            QSet<QString> exact;
            addExactKeys(exact);
            gathered.exact = sortedKeys(exact);
        }
        keys = byClass.insert(objectClass, gathered);
    }
    takeSorted(archiver, keys->known, keys->exact ? &*keys->exact : nullptr);
}

// The binary search relies on values staying sorted by key, which takeSorted and keep maintain; an
// absent key gives an invalid QVariant.
QVariant KeptArchiveKeys::storedValue(const QString& key) const {
    if (!m_kept) return {};
    const auto& values = m_kept->values;
    const auto at = std::lower_bound(values.cbegin(), values.cend(), key, keyBefore);
    return at != values.cend() && at->first == key ? at->second : QVariant();
}

// Adds one key after take, such as a root that could not be decoded: it goes in at its sorted
// place and is listed as unknown so restore writes it back. A key the archiver lacks, or one
// keeps() already reports, is left alone.
void KeptArchiveKeys::keep(const TArchiver* archiver, const QString& key) {
    if (!archiver->ContainsKey(key) || keeps(key)) return;
    if (!m_kept) m_kept = std::make_unique<Kept>();
    auto& values = m_kept->values;
    const auto at = std::lower_bound(values.begin(), values.end(), key, keyBefore);
    if (at != values.end() && at->first == key)
        at->second = archiver->GetKeyValue(key);
    else
        values.insert(at, {key, archiver->GetKeyValue(key)});
    m_kept->unknown.append(key);
}

void KeptArchiveKeys::restore(TArchiver* archiver) const {
    if (!m_kept) return;
    // Only unknown keys are written here; the known values held beside them are written by
    // writeReal and writeDate.
    for (const QString& key : m_kept->unknown) archiver->SetValue(key, storedValue(key));
}

void KeptArchiveKeys::writeReal(TArchiver* archiver, const QString& key, double value, bool unit) const {
    const QVariant raw = storedValue(key);
    bool ok = false;
    double stored = raw.toDouble(&ok);
    // With unit set, the stored number is clamped to 0…1 (NaN or ≤ 0 to 0) for the comparison
    // only: a stored 1.2 against a new 1.0 compares as 1.0, so the raw 1.2 is written back.
    if (unit) stored = !(stored > 0) ? 0.0 : std::min(stored, 1.0);
    // Comparing at float precision lets a stored double such as 0.1 survive a value that passed
    // through a float. A stored bool is never reused, and with no stored value ok is false, so a
    // plain float is written.
    if (ok && raw.typeId() != QMetaType::Bool && static_cast<float>(stored) == static_cast<float>(value))
        archiver->SetValue(key, raw);
    else
        archiver->SetFloatValue(key, static_cast<float>(value));
}

void KeptArchiveKeys::writeDate(TArchiver* archiver, const QString& key, const QDateTime& value) const {
    const QVariant raw = storedValue(key);
    // The stored value is reused only when it is an ExactDate equal to the new one; otherwise the
    // plain QDateTime is written.
    if (raw.metaType() == QMetaType::fromType<PlistCodec::ExactDate>() && raw.toDateTime() == value)
        archiver->SetValue(key, raw);
    else
        archiver->SetValue(key, value);
}

void KeptArchiveKeys::writeRect(TArchiver* archiver, const QString& key, const QRectF& rect) const {
    // Flattens into four keys: "frame" gives frame.origin.x, frame.origin.y, frame.size.width and
    // frame.size.height, each compared with its own stored value.
    writeReal(archiver, key + QStringLiteral(".origin.x"), rect.x());
    writeReal(archiver, key + QStringLiteral(".origin.y"), rect.y());
    writeSize(archiver, key + QStringLiteral(".size"), rect.size());
}

void KeptArchiveKeys::writeSize(TArchiver* archiver, const QString& key, const QSizeF& size) const {
    writeReal(archiver, key + QStringLiteral(".width"), size.width());
    writeReal(archiver, key + QStringLiteral(".height"), size.height());
}

void DropChildrenNotOf(TTreeNode* node, TObjectClass cls) {
    if (!node || node->ChildCount() == 0) return;
    TObjectArray* children = node->GetChildren();
    // Walks backwards so each removal shifts only children already visited.
    for (qint64 i = children->Limit(); i >= 0; --i) {
        const TObject* child = children->GetObjectValue(i);
        if (MemberOfClass(child, cls)) continue;
        Diagnostics::warning(node->ClassName() + QStringLiteral(" holds a ") +
                             (child ? child->ClassName() : QStringLiteral("null")) +
                             QStringLiteral(" as a child; dropped."));
        // Each drop is noted as an archive loss as well as logged.
        TArchiveLosses::Note(QStringLiteral("a child of the wrong class"));
        children->RemoveValue(i); // quietly: decoding is no change
    }
}

namespace {

// QUuid::toString(QUuid::WithoutBraces).toUpper(), written at once: every row's identity is written so
// at each save.
QString upperUUIDText(const QUuid& uuid) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // The fields are laid out most significant byte first, in the order QUuid's text form uses.
    const uchar bytes[16] = {
        uchar(uuid.data1 >> 24), uchar(uuid.data1 >> 16), uchar(uuid.data1 >> 8), uchar(uuid.data1),
        uchar(uuid.data2 >> 8),  uchar(uuid.data2),       uchar(uuid.data3 >> 8), uchar(uuid.data3),
        uuid.data4[0],           uuid.data4[1],           uuid.data4[2],          uuid.data4[3],
        uuid.data4[4],           uuid.data4[5],           uuid.data4[6],          uuid.data4[7]};
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits and 4
        // dashes fill the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = u'-';
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0xf];
    }
    return text;
}

} // namespace

QString NewUUIDString() {
    return upperUUIDText(QUuid::createUuid());
}

CompactIdentity& CompactIdentity::operator=(const CompactIdentity& other) {
    if (this != &other) {
        m_uuid = other.m_uuid;
        // Deep-copies the text form so each identity owns its own string.
        m_text = other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr;
    }
    return *this;
}

void CompactIdentity::set(const QString& text) {
    // Only text that parses and formats back to exactly itself (upper case, no braces, 36
    // characters) is held as a QUuid; any other text is kept verbatim, so text() answers what was
    // set.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (!uuid.isNull() && upperUUIDText(uuid) == text) {
        m_uuid = uuid;
        m_text.reset();
    } else {
        m_uuid = QUuid();
        m_text = text.isEmpty() ? nullptr : std::make_unique<QString>(text);
    }
}

QString CompactIdentity::text() const {
    if (m_uuid.isNull()) return m_text ? *m_text : QString();
    return upperUUIDText(m_uuid);
}

void RegisterModelClasses() {
    // The static flag makes repeated calls register nothing twice; foundation classes are
    // registered before the model's.
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterFoundationClasses();
    for (TObjectClass cls :
         {TCard::StaticClass(), TListCard::StaticClass(), TMemoleaf::StaticClass(), TStack::StaticClass(),
          TListItem::StaticClass(), TFileAttachment::StaticClass(), TURLAttachment::StaticClass(),
          TMailAttachment::StaticClass(), TImageAttachment::StaticClass(), TSeperatorItem::StaticClass(),
          TCardAttachment::StaticClass(), TCardColumn::StaticClass(), TJobslate::StaticClass(),
          TTask::StaticClass(), TSheet::StaticClass(), TSheetManagerItem::StaticClass(),
          TSheetManagerGroupItem::StaticClass(), TSheetManagerSeperatorItem::StaticClass()})
        RegisterClass(cls);
}
