/*
 * Keeps an ordered list of QVariant elements whose retain, release, description and equality come
 * from a callbacks set chosen by each array kind: TObject pointers that are retained, plain
 * values, or raw references that are not. InsertValue accepts a value only once the callbacks are
 * set, by MakePlatformArray in a subclass's Initialize or by AdoptValues; it drops nil values and
 * out-of-range indices and retains what it stores, and removals release. Range-for loops step an
 * enumerator that is pushed on a global stack, so ForIndex reports the innermost running loop; a
 * separate per-array cursor drives Enumerate. TObjectArray archives its elements as nested
 * archives and keeps any it cannot decode, tagged with the serial of the element before it, so
 * they are written back near the same place.
 */
#include "Array.h"

#include "Archiver.h"
#include "platform/Diagnostics.h"
#include "platform/VariantKinds.h"

#include <QUrl>
#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Position left by the last MoveNext or Reset; ForIndex reads it only when no range-for loop is
// registered.
qint64 g_arrayEnumerationIndex = 0;
// The enumerators of the range-for loops now running, innermost last.
std::vector<const TArrayEnumerator*> g_loops;

// An element counts as a pointer only when the variant holds void*; strings, numbers and data
// never do.
bool isPointer(const QVariant& v) {
    return v.metaType().id() == QMetaType::VoidStar;
}

TObject* objectOf(const QVariant& v) {
    return isPointer(v) ? static_cast<TObject*>(v.value<void*>()) : nullptr;
}

void objectRetain(const QVariant& v) {
    if (TObject* o = objectOf(v)) o->Retain();
}
void objectRelease(const QVariant& v) {
    if (TObject* o = objectOf(v)) o->Release();
}
QString objectDescription(const QVariant& v) {
    TObject* o = objectOf(v);
    return o ? o->CopyDescription() : QStringLiteral("(null)");
}
bool objectEqual(const QVariant& a, const QVariant& b) {
    TObject* x = objectOf(a);
    TObject* y = objectOf(b);
    // Two null pointers are equal, a null and a non-null never are; only two live objects reach
    // IsEqual.
    if (!x || !y) return x == y;
    return x->IsEqual(y);
}

QString typeDescription(const QVariant& v) {
    return v.toString();
}
bool typeEqual(const QVariant& a, const QVariant& b) {
    return a == b;
}

QString referenceDescription(const QVariant& v) {
    // The size of a foreign heap block cannot be asked portably; the address stands for it.
    return QStringLiteral("pointer %1").arg(reinterpret_cast<quintptr>(v.value<void*>()), 0, 16);
}
bool referenceEqual(const QVariant& a, const QVariant& b) {
    return a.value<void*>() == b.value<void*>();
}

} // namespace

// --- TArrayValue ---------------------------------------------------------------------------------

void* TArrayValue::pointer() const {
    // A non-pointer value yields nullptr, so converting a string element to T* gives null.
    return isPointer(*this) ? value<void*>() : nullptr;
}

bool TArrayValue::isNull() const {
    return TArray::IsNilValue(*this);
}

// --- TArrayEnumerator ----------------------------------------------------------------------------

bool TArrayEnumerator::MoveNext() {
    if (!array) return false;
    // Current is set only while the cursor is in range, so the step past the end leaves the last
    // element in place.
    if (cursor < array->Count()) Current = array->GetValue(cursor);
    ++cursor;
    g_arrayEnumerationIndex = cursor;
    // Returns true exactly Count times: with two elements, cursor goes 1 and 2 (true), then 3 with
    // 3 <= 2 false. Count is read again each step, so elements appended during a loop are visited.
    return cursor <= array->Count();
}

void TArrayEnumerator::Reset() {
    cursor = 0;
    g_arrayEnumerationIndex = 0;
    if (array) const_cast<TArray*>(array)->ResetEnumeration();
}

TArray::iterator::iterator(const TArray* array, bool atEnd) : m_enumerator(array), m_valid(!atEnd) {
    if (atEnd) return;
    // Registered before the first step, so ForIndex inside the loop body sees this loop's cursor.
    g_loops.push_back(&m_enumerator);
    m_valid = m_enumerator.MoveNext();
}

TArray::iterator::~iterator() {
    auto it = std::find(g_loops.rbegin(), g_loops.rend(), &m_enumerator);
    // Searched from the back because the innermost loop ends first; next(it).base() turns the
    // reverse position into a forward one that points at the same entry.
    if (it != g_loops.rend()) g_loops.erase(std::next(it).base());
}

// --- TArray --------------------------------------------------------------------------------------

QVariant TArray::PointerValue(const void* pointer) {
    return QVariant::fromValue(const_cast<void*>(pointer));
}

bool TArray::IsNilValue(const QVariant& value) {
    if (!value.isValid()) return true;
    // Both an invalid variant and a null pointer are nil; any other value, including zero numbers,
    // is stored.
    return isPointer(value) && !value.value<void*>();
}

void TArray::Initialize() {
    TObject::Initialize();
    // Subclasses call MakePlatformArray before this, so the warning fires only for a bare TArray
    // that never got callbacks.
    if (!m_hasArray && GetClass() == TArray::StaticClass())
        Diagnostics::warning(QStringLiteral("allocated an abstract TArray."));
}

void TArray::MakePlatformArray(const TArrayCallBacks& callbacks) {
    // The first callbacks set stay; later calls cannot replace them.
    if (m_hasArray) return;
    m_callbacks = callbacks;
    m_hasArray = true;
    // m_capacity is set by MakeWithCapacity before Initialize, which is why that order matters
    // there.
    if (m_capacity > 0) m_values.reserve(m_capacity);
}

void TArray::AdoptValues(const QVariantList& values, const TArrayCallBacks& callbacks) {
    // Values are appended to any already held, each retained with the new callbacks; nils are
    // skipped.
    m_callbacks = callbacks;
    m_hasArray = true;
    for (const QVariant& v : values) {
        if (IsNilValue(v)) continue;
        RetainValue(v);
        m_values.append(v);
    }
}

void TArray::Deallocate() {
    QVariantList values;
    // The list is emptied before the release callbacks run, so a release cannot observe this array
    // still holding the values.
    values.swap(m_values);
    for (const QVariant& v : values) ReleaseValue(v);
    TObject::Deallocate();
}

void TArray::CopyInstanceVariables(TObject* source) {
    TObject::CopyInstanceVariables(source);
    auto* other = static_cast<TArray*>(source);
    if (other->m_hasArray) AdoptValues(other->m_values, other->m_callbacks);
    // Capacity is copied after the values, so it does not reserve room for this copy's list.
    m_capacity = other->m_capacity;
}

void TArray::Show() const {
    Diagnostics::line(QString::number(Count()) + QStringLiteral(" values ("));
    for (const QVariant& v : m_values)
        Diagnostics::line(QStringLiteral("  ") +
                          (m_callbacks.copyDescription ? m_callbacks.copyDescription(v) : v.toString()));
    Diagnostics::line(QStringLiteral(")"));
}

bool TArray::ValuesEqual(const QVariant& a, const QVariant& b) const {
    return m_callbacks.equal ? m_callbacks.equal(a, b) : a == b;
}

void TArray::RetainValue(const QVariant& value) const {
    if (m_callbacks.retain) m_callbacks.retain(value);
}

void TArray::ReleaseValue(const QVariant& value) const {
    if (m_callbacks.release) m_callbacks.release(value);
}

TArray* TArray::MakeWithCapacity(TObjectClass cls, qint64 capacity) {
    auto* array = static_cast<TArray*>(AllocateOf(cls));
    // A negative capacity is clamped to 0, which skips the reserve.
    array->m_capacity = std::max<qint64>(0, capacity);
    array->Initialize();
    return array;
}

TArray* TArray::MakeWithList(TObjectClass cls, const QVariantList& values, const TArrayCallBacks* callbacks) {
    auto* array = static_cast<TArray*>(AllocateOf(cls));
    if (callbacks) {
        // Adopting before Initialize marks the list made, so the subclass's MakePlatformArray
        // keeps these callbacks instead of its own.
        array->AdoptValues(values, *callbacks);
        array->Initialize();
    } else {
        // Initialize sets the class's callbacks first, so AppendValue below retains with them; a
        // bare TArray has none and every append is dropped.
        array->Initialize();
        for (const QVariant& v : values) array->AppendValue(v);
    }
    return array;
}

TArray* TArray::MakeWithArray(TObjectClass cls, const TArray* other) {
    // A missing source or one without a list gives an empty array with the class's own callbacks.
    if (!other || !other->m_hasArray) return MakeWithCapacity(cls, 0);
    return MakeWithList(cls, other->m_values, &other->m_callbacks);
}

TArray* TArray::MakeWithCallBacks(TObjectClass cls, const TArrayCallBacks& callbacks) {
    return MakeWithList(cls, {}, &callbacks);
}

TArray* TArray::MakeWithValues(TObjectClass cls, const QVariantList& values) {
    return MakeWithList(cls, values, nullptr);
}

TArrayValue TArray::GetValue(qint64 index) const {
    // Out-of-range reads give an invalid value, which isNull and IsNilValue report as nil.
    if (index < 0 || index >= Count()) return TArrayValue();
    return TArrayValue(m_values.at(index));
}

qint64 TArray::GetFirstIndex(const QVariant& value) const {
    // Nil never matches, since it is never stored; the scan is skipped.
    if (IsNilValue(value)) return -1;
    for (qint64 i = 0; i < Count(); ++i)
        if (ValuesEqual(m_values.at(i), value)) return i;
    return -1;
}

qint64 TArray::GetLastIndex(const QVariant& value) const {
    if (IsNilValue(value)) return -1;
    // Scans from Limit() down to 0; an empty array has Limit() -1 and the loop does not run.
    for (qint64 i = Limit(); i >= 0; --i)
        if (ValuesEqual(m_values.at(i), value)) return i;
    return -1;
}

qint64 TArray::CountValues(const QVariant& value) const {
    if (IsNilValue(value)) return 0;
    qint64 n = 0;
    for (const QVariant& v : m_values)
        if (ValuesEqual(v, value)) ++n;
    return n;
}

TArray* TArray::AppendValue(const QVariant& value) {
    return InsertValue(Count(), value);
}

TArray* TArray::InsertValue(qint64 index, const QVariant& value) {
    // index == Count is allowed and appends; with a nil value or no list the call does nothing and
    // still returns this for chaining.
    if (!m_hasArray || IsNilValue(value) || index < 0 || index > Count()) return this;
    RetainValue(value);
    m_values.insert(index, value);
    return this;
}

void TArray::AppendArray(const TArray* other) {
    if (!other) return;
    // Copying first makes appending an array to itself double it: [a, b] becomes [a, b, a, b].
    const QVariantList values = other->m_values; // the other may be this array
    for (const QVariant& v : values) AppendValue(v);
}

void TArray::ReplaceValue(qint64 index, const QVariant& value) {
    if (IsNilValue(value) || index < 0 || index >= Count()) return;
    // The new value is retained before the old one is released, so replacing an element with
    // itself never lets its count reach zero in between.
    RetainValue(value);
    const QVariant old = m_values.at(index);
    m_values[index] = value;
    ReleaseValue(old);
}

void TArray::ExchangeValues(qint64 a, qint64 b) {
    if (a < 0 || b < 0 || a >= Count() || b >= Count()) return;
    // Swapping moves elements without the callbacks; ownership is unchanged.
    m_values.swapItemsAt(a, b);
}

void TArray::RemoveValue(qint64 index) {
    if (index < 0 || index >= Count()) return;
    const QVariant old = m_values.takeAt(index);
    ReleaseValue(old);
}

void TArray::RemoveValue(const void* value) {
    if (!value) return;
    for (qint64 i = 0; i < Count(); ++i) {
        const QVariant& v = m_values.at(i);
        // Matches by pointer identity, not through the equal callback, and removes only the first
        // occurrence.
        if (isPointer(v) && v.value<void*>() == value) {
            RemoveValue(i);
            return;
        }
    }
}

void TArray::RemoveValuesInArray(const TArray* other) {
    if (!other) return;
    // Each pointer in the other array removes one occurrence here; a pointer held twice here and
    // once there leaves one behind.
    const QVariantList values = other->m_values; // the other may be this array
    for (const QVariant& v : values)
        if (isPointer(v)) RemoveValue(static_cast<const void*>(v.value<void*>()));
}

void TArray::RemoveAllValues() {
    QVariantList values;
    // Same swap-then-release order as Deallocate.
    values.swap(m_values);
    for (const QVariant& v : values) ReleaseValue(v);
}

void TArray::Reverse() {
    std::reverse(m_values.begin(), m_values.end());
}

void TArray::Reorder(qint64 fromIndex, qint64 toIndex) {
    if (fromIndex < 0 || fromIndex >= Count()) return;
    // The element changes place without passing through the callbacks, so its count is unchanged.
    const QVariant v = m_values.takeAt(fromIndex);
    // toIndex is compared with the count after the removal: [a, b, c] with Reorder(0, 2) takes a,
    // leaves [b, c], and inserts at 2, giving [b, c, a].
    if (toIndex > Count())
        m_values.append(v);
    else if (toIndex < 0)
        m_values.prepend(v);
    else
        m_values.insert(toIndex, v);
}

int TArray::HandleSort(const QVariant&, const QVariant&) const {
    // Every pair compares equal, so Sort() keeps the order unless a subclass overrides this.
    return 0;
}

void TArray::Sort() {
    Sort(&ArrayUnit::ArrayHandleSort, this);
}

void TArray::Sort(Comparator comparator, void* context) {
    if (!comparator) return;
    // A negative result means a sorts first; stable_sort keeps elements that compare equal in
    // their current order.
    std::stable_sort(m_values.begin(), m_values.end(),
                     [&](const QVariant& a, const QVariant& b) { return comparator(a, b, context) < 0; });
}

void TArray::SortWithStrings() {
    Sort(&ArrayUnit::CFArrayComparatorSortString);
}

void TArray::SortWithURLs() {
    Sort(&ArrayUnit::CFArrayComparatorSortURL);
}

qint64 TArray::ForIndex() {
    // Subtracting 1 turns the cursor, which is one past Current, into Current's index: after the
    // first step cursor 1 gives 0.
    return (g_loops.empty() ? g_arrayEnumerationIndex : g_loops.back()->cursor) - 1;
}

bool TArray::Enumerate() {
    if (!m_hasArray) return false;
    ++m_enumerationIndex;
    // Returns true Count times and then resets to 0 on the false return, so the next walk starts
    // over without a call to ResetEnumeration.
    if (m_enumerationIndex > Count()) {
        m_enumerationIndex = 0;
        return false;
    }
    return true;
}

bool TArray::Enumerate(TArrayValue* value) {
    // Read before the increment, so the value is the element at the index GetNextValue reports
    // after the call; the final call reads past the end and gets null.
    if (value) *value = GetValue(m_enumerationIndex);
    return Enumerate();
}

TArray* TArray::ArrayByAddingValue(const QVariant& value) const {
    // MakeWithArray copies this array's callbacks along with its values.
    TArray* copy = MakeWithArray(GetClass(), this);
    copy->AppendValue(value);
    copy->Autorelease();
    return copy;
}

// --- TObjectArray --------------------------------------------------------------------------------

const TArrayCallBacks& TObjectArray::ObjectCallBacks() {
    static const TArrayCallBacks callbacks{&objectRetain, &objectRelease, &objectDescription, &objectEqual};
    return callbacks;
}

void TObjectArray::Initialize() {
    MakePlatformArray(ObjectCallBacks());
    TArray::Initialize();
}

void TObjectArray::Deallocate() {
    m_kept.clear();
    TArray::Deallocate();
}

void TObjectArray::CopyInstanceVariables(TObject* source) {
    TObject::CopyInstanceVariables(source);
    auto* other = static_cast<TObjectArray*>(source);
    // The copies are this array's own, whatever the source's callbacks do with references.
    TArrayCallBacks callbacks = other->m_callbacks;
    // Whatever retain and release the source used, this array retains the copies it makes below.
    callbacks.retain = &objectRetain;
    callbacks.release = &objectRelease;
    MakePlatformArray(callbacks);
    // Element copies belong to this array alone; kept archives follow the copies of their elements.
    std::unordered_map<quint64, quint64> serials{{0, 0}};
    for (const QVariant& v : other->m_values) {
        TObject* element = objectOf(v);
        if (!element) continue;
        TObject* copy = element->Copy();
        if (!copy) continue;
        // emplace keeps the first mapping when an element appears twice.
        serials.emplace(element->GetSerial(), copy->GetSerial()); // the first occurrence leads
        AppendValue(copy);
        // AppendValue retained the copy, so this release leaves the array holding it.
        copy->Release();
    }
    for (const KeptArchive& kept : other->m_kept) {
        auto it = serials.find(kept.after);
        // An archive whose neighbour was not copied keeps its old serial and is written at the end
        // by EncodeData.
        m_kept.push_back({it == serials.end() ? kept.after : it->second, kept.archive});
    }
}

void TObjectArray::EncodeData(TArchiver* archiver) {
    TObject::EncodeData(archiver);
    // Each kept archive is written once: after the first occurrence of its neighbour.
    std::vector<bool> keptWritten(m_kept.size(), false);
    // With any false only archives following the given serial are written; with any true every one
    // not yet written is.
    auto writeKept = [&](bool any, quint64 after) {
        for (size_t i = 0; i < m_kept.size(); ++i) {
            if (keptWritten[i] || (!any && m_kept[i].after != after)) continue;
            keptWritten[i] = true;
            TArchiver* archive = TArchiver::CreateWithDictionary(m_kept[i].archive.toMap());
            archiver->AppendArchive(archive);
            archive->Release();
        }
    };
    writeKept(false, 0);
    for (const QVariant& v : m_values) {
        TObject* element = objectOf(v);
        if (!element) continue;
        element->ArchiveObject(archiver);
        // With elements of serials 5, 7 and 9 and an archive kept after 7, the archive is written
        // between 7 and 9.
        writeKept(false, element->GetSerial());
    }
    // Archives whose neighbour has left the array go at the end rather than being lost.
    writeKept(true, 0);
}

void TObjectArray::ArchiveOrEmpty(TObjectArray* array, TArchiver* archiver, const QString& key) {
    if (array) {
        array->ArchiveObject(archiver, key);
        return;
    }
    // An empty list archives as its class alone. Archives are only read once made, so one serves
    // every row without a list: a card's rows are many.
    static const std::unique_ptr<TArchiver> none = [] {
        TObjectArray* empty = Create();
        std::unique_ptr<TArchiver> archive(empty->CopyArchive());
        empty->Release();
        return archive;
    }();
    archiver->SetArchive(key, none.get());
}

bool TObjectArray::IsPlainEmpty(const TObjectArray* array, const TArchiver* archiver, const QString& key) {
    // Only the class key stored: nothing else to write back.
    return array && array->Count() == 0 && array->m_kept.empty() &&
           archiver->GetKeyValue(key).toMap().size() == 1;
}

void TObjectArray::DecodeData(TArchiver* archiver) {
    TObject::DecodeData(archiver);
    MakePlatformArray(ObjectCallBacks());
    if (archiver->HasIndexedObjects() && !archiver->IndexedObjectsAreAList())
        TArchiveLosses::Note(QStringLiteral("elements that are no list"));
    // Sized once: grown element by element, a card's 5,000 rows would leave a list with room for 8,192.
    if (archiver->Limit() >= 0) m_values.reserve(m_values.size() + archiver->Limit() + 1);
    // Serial of the last element made, so consecutive undecodable archives share one neighbour and
    // keep their order through m_kept.
    quint64 after = 0;
    for (qint64 i = 0; i <= archiver->Limit(); ++i) {
        TObject* element = AllocateFromArchive(archiver, i, GetInitializationParameters());
        if (!element) {
            const QVariant archive = archiver->GetIndexedValue(i);
            if (archive.metaType().id() == QMetaType::QVariantMap)
                m_kept.push_back({after, archive});
            else
                TArchiveLosses::Note(QStringLiteral("an element that is no archive"));
            continue;
        }
        AppendValue(element);
        // AppendValue has retained it, so releasing the allocation leaves the array as holder.
        element->Release();
        after = element->GetSerial();
    }
}

void TObjectArray::Reorder(qint64 fromIndex, qint64 toIndex) {
    TArray::Reorder(fromIndex, toIndex);
}

void TObjectArray::Show() const {
    Diagnostics::line(QString::number(Count()) + QStringLiteral(" values ("));
    for (const QVariant& v : m_values) {
        TObject* element = objectOf(v);
        Diagnostics::line(QStringLiteral("  ") +
                          (element ? element->CopyDescription() : QStringLiteral("(null)")));
    }
    Diagnostics::line(QStringLiteral(")"));
}

// --- TTypeArray ----------------------------------------------------------------------------------

const TArrayCallBacks& TTypeArray::TypeCallBacks() {
    // Plain values need no retain or release; equality is QVariant's own.
    static const TArrayCallBacks callbacks{nullptr, nullptr, &typeDescription, &typeEqual};
    return callbacks;
}

void TTypeArray::Initialize() {
    MakePlatformArray(TypeCallBacks());
    TArray::Initialize();
}

bool TTypeArray::GetBooleanValue(qint64 index) const {
    const TArrayValue v = GetValue(index);
    if (v.isNull()) return false;
    // Any non-null value reads true except a stored boolean false; an integer 0 reads true, and a
    // missing element false.
    return !(v.metaType().id() == QMetaType::Bool && !v.toBool());
}

QString TTypeArray::GetStringValue(qint64 index) const {
    const TArrayValue v = GetValue(index);
    // A non-string element reads as an empty string rather than its conversion.
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

qint32 TTypeArray::GetIntegerValue(qint64 index) const {
    // Out of range reads -1, while an element that exactInt32 does not yield reads 0.
    if (index < 0 || index >= Count()) return -1;
    return VariantKinds::exactInt32(m_values.at(index)).value_or(0);
}

bool TTypeArray::GetDataValue(qint64 index, QByteArray* bytes) const {
    const TArrayValue v = GetValue(index);
    if (v.isNull()) return false;
    // Returns true for any present element; a non-data element gives empty bytes.
    if (bytes) *bytes = v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
    return true;
}

void TTypeArray::EncodeData(TArchiver* archiver) {
    TObject::EncodeData(archiver);
    // The whole list is written as one indexed value.
    archiver->SetIndexedValue(m_values);
}

void TTypeArray::DecodeData(TArchiver* archiver) {
    TObject::DecodeData(archiver);
    MakePlatformArray(TypeCallBacks());
    // AppendValue drops nil entries, so they do not survive a round trip.
    for (qint64 i = 0; i <= archiver->Limit(); ++i) AppendValue(archiver->GetIndexedValue(i));
}

// --- TReferenceArray -----------------------------------------------------------------------------

const TArrayCallBacks& TReferenceArray::ReferenceCallBacks() {
    // References are not owned; equality is pointer identity.
    static const TArrayCallBacks callbacks{nullptr, nullptr, &referenceDescription, &referenceEqual};
    return callbacks;
}

void TReferenceArray::Initialize() {
    MakePlatformArray(ReferenceCallBacks());
    TArray::Initialize();
}

// --- unit routines -------------------------------------------------------------------------------

namespace ArrayUnit {

int CFArrayComparatorSortString(const QVariant& a, const QVariant& b, void*) {
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    // QString::compare's sign is clamped to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CFArrayComparatorSortURL(const QVariant& a, const QVariant& b, void*) {
    // URL values compare by their string form; other values by toString.
    const QString x = a.metaType().id() == QMetaType::QUrl ? a.toUrl().toString() : a.toString();
    const QString y = b.metaType().id() == QMetaType::QUrl ? b.toUrl().toString() : b.toString();
    const int c = QString::compare(x, y, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ArrayHandleSort(const QVariant& a, const QVariant& b, void* array) {
    // The context is the array itself, so a subclass's HandleSort decides the order.
    return array ? static_cast<const TArray*>(array)->HandleSort(a, b) : 0;
}

} // namespace ArrayUnit
