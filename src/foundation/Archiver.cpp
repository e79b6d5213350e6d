/*
 * Keeps a keyed archive as one shared dictionary of property-list values, loads and saves it as a
 * property list, and reads typed values back out of it. A nested archive is stored as a link to
 * the child archiver's own dictionary. Reads go through rawValue, which walks "/" paths, and then
 * resolved, which turns links into plain maps and drops any link that loops back. Encoding instead
 * hands the link itself to the codec. SetArchive and AppendArchive refuse a child that can already
 * reach this dictionary, which holds checks. EncodedImage checks picture bytes by their header
 * only, and TArchiveLosses keeps a per-thread stack of counting scopes that Note adds to.
 */
#include "Archiver.h"

#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/ImageReading.h"
#include "platform/PlistCodec.h"
#include "platform/PngWriter.h"
#include "platform/RegularFile.h"
#include "platform/VariantKinds.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

using VariantKinds::isNumber;
using VariantKinds::isReal;

namespace {

// A nested archive stored by reference: the child archiver's own dictionary, which the codec writes
// in place without copying it.
using ArchiveLink = PlistCodec::SharedDictionary;

// Only a value wrapping ArchiveLink counts; a plain QVariantMap holding the same contents is not a
// link.
bool isLink(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<ArchiveLink>();
}

bool isContainer(const QVariant& v) {
    const int id = v.metaType().id();
    // These are the three kinds resolved walks into; any other value comes back unchanged.
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantList || isLink(v);
}

// The plain value of v, with every shared nested archive replaced by its current contents. A link
// back into a dictionary being resolved (an archive stored inside itself) resolves to nothing, and
// its entry is left out.
QVariant resolved(const QVariant& v, std::vector<const QVariantMap*>& path) {
    // path holds the dictionaries on the current chain only. Example: A links B and B links A;
    // resolving from A starts with path {A}, pushes B, and B's entry back to A finds A on the
    // path, so it becomes invalid and is erased.
    if (isLink(v)) {
        const QVariantMap* dict = v.value<ArchiveLink>().dictionary.get();
        if (std::find(path.begin(), path.end(), dict) != path.end()) return QVariant();
        path.push_back(dict);
        QVariant plain = resolved(QVariant(*dict), path);
        // Popping here means a dictionary linked twice from siblings, which is no loop, still
        // resolves both times.
        path.pop_back();
        return plain;
    }
    const int id = v.metaType().id();
    if (id == QMetaType::QVariantMap) {
        QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end();) {
            if (isContainer(it.value())) it.value() = resolved(it.value(), path);
            // erase returns the next iterator, so the loop advances only for kept entries; an
            // invalid value already stored in the map is dropped as well.
            it = it.value().isValid() ? std::next(it) : map.erase(it);
        }
        return map;
    }
    if (id == QMetaType::QVariantList) {
        QVariantList list = v.toList();
        for (qsizetype i = 0; i < list.size();) {
            if (isContainer(list[i])) list[i] = resolved(list[i], path);
            // removeAt shifts the next element into slot i, so i advances only when the element is
            // kept.
            if (list[i].isValid())
                ++i;
            else
                list.removeAt(i);
        }
        return list;
    }
    return v;
}

// Whether target is dictionary or lies anywhere inside it, through nested containers and links.
bool holds(const QVariantMap& dictionary, const QVariantMap* target) {
    if (&dictionary == target) return true;
    // The walk is iterative over pointers into the maps; nothing is modified meanwhile, so the
    // pointers stay valid.
    std::vector<const QVariant*> pending;
    // seen holds only linked dictionaries, so a loop already present or a dictionary linked twice
    // is expanded once; plain nested maps are values and cannot loop.
    std::unordered_set<const QVariantMap*> seen{&dictionary};
    auto addValues = [&pending](const QVariantMap& map) {
        for (auto it = map.cbegin(); it != map.cend(); ++it) pending.push_back(&it.value());
    };
    addValues(dictionary);
    while (!pending.empty()) {
        const QVariant& v = *pending.back();
        pending.pop_back();
        if (isLink(v)) {
            // Reading through constData avoids the shared_ptr copy that value<> would make.
            const QVariantMap* linked = static_cast<const ArchiveLink*>(v.constData())->dictionary.get();
            if (linked == target) return true;
            // insert(...).second is true only the first time a dictionary is met.
            if (seen.insert(linked).second) addValues(*linked);
        } else if (v.metaType().id() == QMetaType::QVariantMap) {
            addValues(*static_cast<const QVariantMap*>(v.constData()));
        } else if (v.metaType().id() == QMetaType::QVariantList) {
            for (const QVariant& element : *static_cast<const QVariantList*>(v.constData()))
                pending.push_back(&element);
        }
    }
    return false;
}

QVariant resolved(const QVariant& v, const std::shared_ptr<QVariantMap>& root) {
    if (!isContainer(v)) return v; // a plain value: nothing to resolve, no path to build
    // The root starts on the path, so a link back to this archiver's own dictionary resolves to
    // nothing.
    std::vector<const QVariantMap*> path{root.get()};
    return resolved(v, path);
}

// A container's map, looking through a link.
const QVariantMap* mapOf(const QVariant& v, QVariantMap& scratch) {
    // For a link this points into the shared dictionary itself; for a map it points at scratch,
    // valid only while the caller's scratch lives. Lists and plain values give null.
    if (isLink(v)) return v.value<ArchiveLink>().dictionary.get();
    if (v.metaType().id() == QMetaType::QVariantMap) {
        scratch = v.toMap();
        return &scratch;
    }
    return nullptr;
}

// Digits, '-' and '.' are accepted in any order; an empty component passes and reads as index 0.
bool isComponentNumber(const QString& s) {
    for (QChar c : s)
        if (!c.isDigit() && c != u'-' && c != u'.') return false;
    return true;
}

// Reads an optional '-' and then digits up to the first non-digit: "2.7" gives 2 and "3-4" gives
// 3. Accumulation stops once past the qint32 maximum, so qint64 never overflows and the result
// lies beyond any list size.
qint64 leadingInteger(const QString& s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == u'-') {
        negative = true;
        ++i;
    }
    qint64 value = 0;
    for (; i < s.size() && s[i].isDigit(); ++i) {
        value = value * 10 + s[i].digitValue();
        if (value > std::numeric_limits<qint32>::max()) break;
    }
    return negative ? -value : value;
}

// A file path the archiver can read or write: absolute, not a folder.
bool usablePath(const QString& path) {
    // An empty, relative or slash-ended path is rejected before the disk is touched.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.endsWith(u'/')) return false;
    return !QFileInfo(path).isDir();
}

} // namespace

// m_dict is never null: every method dereferences it without a check.
TArchiver::TArchiver() : m_dict(std::make_shared<QVariantMap>()) {}
TArchiver::TArchiver(Dict dictionary, void* context) : m_dict(std::move(dictionary)), m_context(context) {}
TArchiver::~TArchiver() = default;

namespace {
// The innermost open scope on this thread; each scope remembers the one outside it.
thread_local TArchiveLosses* t_losses = nullptr;
} // namespace

TArchiveLosses::TArchiveLosses() : m_outer(t_losses) {
    t_losses = this;
}

// Scopes must close in reverse order of opening on the same thread; the count folds outward, so an
// outer scope also sees what inner scopes counted.
TArchiveLosses::~TArchiveLosses() {
    t_losses = m_outer;
    if (m_outer) m_outer->m_count += m_count;
}

void TArchiveLosses::Note(const QString& what) {
    Diagnostics::line(QStringLiteral("Decoding dropped ") + what + QLatin1Char('.'));
    // The diagnostic is always written; the count goes only to the innermost scope, which passes
    // it outward on closing.
    if (t_losses) ++t_losses->m_count;
}

TArchiver* TArchiver::Create() {
    return new TArchiver();
}

TArchiver* TArchiver::CreateWithDictionary(const QVariantMap& dictionary) {
    return new TArchiver(std::make_shared<QVariantMap>(dictionary), nullptr);
}

TArchiver* TArchiver::CreateWithXMLData(const QByteArray& data) {
    const QVariant parsed = PlistCodec::decode(data);
    // Bytes that do not parse, or whose root is not a dictionary, give an empty archiver, never
    // null.
    return CreateWithDictionary(parsed.metaType().id() == QMetaType::QVariantMap ? parsed.toMap()
                                                                                 : QVariantMap());
}

TArchiver* TArchiver::CreateWithPath(const QString& path) {
    auto* archiver = new TArchiver();
    archiver->m_path = path;
    // Nothing is read until Load.
    return archiver;
}

TArchiver* TArchiver::CreateWithFile(const FSRef& file) {
    return CreateWithPath(file.path);
}

void TArchiver::Release() {
    // The archiver must come from one of the Create functions, since they allocate with new; it
    // must not be used afterwards.
    delete this;
}

int TArchiver::Load() {
    if (!usablePath(m_path)) return -1;
    // A named pipe or a device at the path is not waited on.
    const std::optional<QByteArray> bytes = RegularFile::read(m_path, std::numeric_limits<qint64>::max());
    if (!bytes) return -1;
    const QVariant parsed = PlistCodec::decode(*bytes);
    if (parsed.metaType().id() != QMetaType::QVariantMap) {
        // Not a property list, or one whose root is not a dictionary.
        m_dict = std::make_shared<QVariantMap>();
        return -1;
    }
    // A new dictionary is swapped in rather than written into the old one, so a parent that links
    // the old dictionary keeps the old contents.
    m_dict = std::make_shared<QVariantMap>(parsed.toMap());
    return 0;
}

int TArchiver::Save(const QString& path, bool /*atomically*/) {
    // The path is checked before encoding, so an unusable path gives -3 without any work.
    if (!usablePath(path)) return -3;
    const QByteArray bytes = CopyXMLData();
    // encoded returns a null array on codec failure, which is mapped to -2.
    if (bytes.isNull()) return -2;
    // Always written whole to a temporary file that then replaces the target.
    return AtomicFile::write(path, bytes) ? 0 : -1;
}

int TArchiver::Save(const QString& path) {
    return Save(path, false);
}
int TArchiver::Save(const char* path) {
    return Save(QString::fromUtf8(path), false);
}
int TArchiver::Save() {
    return Save(m_path, false);
}
int TArchiver::Save(bool atomically) {
    return Save(m_path, atomically);
}

int TArchiver::Save(const FSRef& file) {
    // A null FSRef gives -3 before its path is looked at.
    if (file.isNull()) return -3;
    return Save(file.path, false);
}

QByteArray TArchiver::CopyXMLData(qsizetype expectedSize) const {
    return encoded(PlistCodec::Format::Xml, expectedSize);
}

QByteArray TArchiver::CopyBinaryData() const {
    return encoded(PlistCodec::Format::Binary);
}

bool TArchiver::WriteXMLData(const PlistCodec::Sink& sink) const {
    return PlistCodec::encodeXml(QVariant::fromValue(ArchiveLink{m_dict}), sink);
}

QByteArray TArchiver::encoded(PlistCodec::Format format, qsizetype expectedSize) const {
    // Written in place: nested archives are read through their links, nothing is copied.
    QByteArray out;
    // Zero or a negative size reserves nothing.
    if (expectedSize > 0) out.reserve(expectedSize);
    // The dictionary is wrapped as a link, so the codec walks it and its nested links without the
    // copies resolved would make.
    if (!PlistCodec::encode(QVariant::fromValue(ArchiveLink{m_dict}), &out, format)) return QByteArray();
    return out;
}

void TArchiver::SetPath(const QString& path) {
    m_path = path;
}

FSRef TArchiver::GetFile() const {
    // The result may name a directory, since exists is true for one.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path)) return FSRef();
    return FSRef{QFileInfo(m_path).absoluteFilePath()};
}

void TArchiver::SetValue(const QString& key, const QVariant& value) {
    // An invalid value is ignored and leaves any existing value under the key in place.
    if (!value.isValid()) return;
    m_dict->insert(key, value);
}

QVariant TArchiver::rawValue(const QString& key) const {
    // A key without a leading "/", or any key while the dictionary is empty, is a plain lookup.
    if (!key.startsWith(u'/') || m_dict->isEmpty()) return m_dict->value(key);
    const QStringList components = key.split(u'/');
    QVariant container = QVariant::fromValue(ArchiveLink{m_dict});
    QVariant result;
    // Example "/system.objects/2/title": "" is not found at the top and is passed over;
    // "system.objects" gives a list; "2" gives element 2, a link; "title" is found there and,
    // being last, becomes the result.
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString& component = components[i];
        QVariant value;
        QVariantMap scratch;
        if (container.metaType().id() == QMetaType::QVariantList) {
            const QVariantList list = container.toList();
            // Within a list, a non-numeric or out-of-range component ends the walk with whatever
            // plain value was met before.
            if (!isComponentNumber(component)) return result;
            const qint64 index = leadingInteger(component);
            if (index < 0 || index >= list.size()) return result;
            value = list.at(index);
        } else if (const QVariantMap* map = mapOf(container, scratch)) {
            auto it = map->constFind(component);
            // A missing component leaves the container as it is, so "/a/b" with no "a" reads the
            // top-level "b". Because continue skips the final assignment, a missing last component
            // returns the last plain value met earlier, or invalid.
            if (it == map->constEnd()) continue; // passed over: next component, same container
            value = it.value();
        } else {
            return result;
        }
        const int id = value.metaType().id();
        // Links count as containers, so paths pass through nested archives.
        if (id == QMetaType::QVariantMap || id == QMetaType::QVariantList || isLink(value))
            container = value;
        else
            result = value;
        // The final component's value is the result even when it is a container.
        if (i == components.size() - 1) result = value;
    }
    return result;
}

QVariant TArchiver::GetValue(const QString& key) const {
    // Links are resolved into plain maps, so a caller never receives a shared dictionary.
    return resolved(rawValue(key), m_dict);
}

bool TArchiver::ContainsKey(const QString& key) const {
    return m_dict->contains(key);
}
void TArchiver::Remove(const QString& key) {
    m_dict->remove(key);
}
qint64 TArchiver::Count() const {
    return m_dict->size();
}
QVariantMap TArchiver::CFType() const {
    // A link that loops back to this dictionary is left out of the copy.
    return resolved(QVariant(*m_dict), m_dict).toMap();
}

QStringList TArchiver::Keys() const {
    return m_dict->keys();
}

QVariant TArchiver::GetKeyValue(const QString& key) const {
    // No path walking: a key beginning with "/" is looked up as it is.
    return resolved(m_dict->value(key), m_dict);
}

QVariant TArchiver::GetPlainValue(const QString& key) const {
    const QVariant value = m_dict->value(key);
    // isContainer also matches links, so a nested value costs neither resolving nor copying.
    return isContainer(value) ? QVariant() : value;
}

void TArchiver::ForEachStoredValue(
    const std::function<void(const QString& key, const QVariant& stored)>& visit) const {
    for (auto it = m_dict->cbegin(); it != m_dict->cend(); ++it) visit(it.key(), it.value());
}

void TArchiver::Show() const {
    Diagnostics::line(QString::fromUtf8(CopyXMLData()));
}

void TArchiver::SetBooleanValue(const QString& key, bool value) {
    SetValue(key, QVariant(value));
}

bool TArchiver::GetBooleanValue(const QString& key) const {
    const QVariant v = GetValue(key);
    if (!v.isValid()) return false;
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    // Any non-zero number, including NaN, is true; a string such as "true" is false.
    if (isNumber(v)) return v.toDouble() != 0.0;
    // Anything else is no answer: read as when nothing is stored.
    return false;
}

void TArchiver::SetIntegerValue(const QString& key, qint32 value) {
    SetValue(key, QVariant(value));
}

qint32 TArchiver::GetIntegerValue(const QString& key) const {
    const QVariant v = GetValue(key);
    // Reals are truncated toward zero (2.9 gives 2, -2.9 gives -2). NaN, infinities and values
    // outside qint32, such as 3000000000, give 0 rather than wrapping.
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (!isNumber(v)) return 0;
    if (isReal(v)) {
        const double d = std::trunc(v.toDouble());
        if (!std::isfinite(d) || d < std::numeric_limits<qint32>::min() ||
            d > std::numeric_limits<qint32>::max())
            return 0;
        return static_cast<qint32>(d);
    }
    const qint64 n = v.toLongLong();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) return 0;
    return static_cast<qint32>(n);
}

void TArchiver::SetFloatValue(const QString& key, float value) {
    SetValue(key, QVariant(value));
}

float TArchiver::GetFloatValue(const QString& key) const {
    const QVariant v = GetValue(key);
    if (!isNumber(v)) return 0.0f;
    const double d = v.toDouble();
    // Finite values beyond float range give 0 (1e39 gives 0), while infinities and NaN pass
    // through the cast.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(d);
}

void TArchiver::SetStringValue(const QString& key, const QString& value) {
    SetValue(key, QVariant(value));
}

QString TArchiver::GetStringValue(const QString& key) const {
    const QVariant v = GetValue(key);
    // Only a stored string is returned; a number is not converted.
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

void TArchiver::SetDataValue(const QString& key, const QByteArray& bytes) {
    // A null array is stored as an empty one, so the key still reads back as data of length zero.
    SetValue(key, QVariant(bytes.isNull() ? QByteArray("") : bytes));
}

bool TArchiver::GetDataValue(const QString& key, QByteArray* bytes) const {
    const QVariant v = GetValue(key);
    if (v.metaType().id() != QMetaType::QByteArray) return false;
    // bytes may be null to test only the type.
    if (bytes) *bytes = v.toByteArray();
    return true;
}

namespace {

// Previews are taken again after every change: compressed fast (zlib's level 1), a little larger.
constexpr int kPreviewQuality = 80;

} // namespace

void TArchiver::SetImageValue(const QString& key, const QImage& image) {
    const QByteArray png = PngWriter::encode(image);
    // An empty encoding stores nothing and leaves the key's previous value.
    if (!png.isEmpty()) SetValue(key, QVariant(png));
}

QImage TArchiver::CopyImageValue(const QString& key) const {
    QByteArray bytes;
    if (!GetDataValue(key, &bytes)) return QImage();
    return ImageReading::fromData(bytes);
}

void TArchiver::SetPointValue(const QString& key, const QPointF& point) {
    // Stored as two float keys, "key.x" and "key.y", narrowed from double; a missing one reads as
    // 0.
    SetFloatValue(key + ".x", static_cast<float>(point.x()));
    SetFloatValue(key + ".y", static_cast<float>(point.y()));
}

QPointF TArchiver::GetPointValue(const QString& key) const {
    return QPointF(GetFloatValue(key + ".x"), GetFloatValue(key + ".y"));
}

void TArchiver::SetSizeValue(const QString& key, const QSizeF& size) {
    SetFloatValue(key + ".width", static_cast<float>(size.width()));
    SetFloatValue(key + ".height", static_cast<float>(size.height()));
}

QSizeF TArchiver::GetSizeValue(const QString& key) const {
    return QSizeF(GetFloatValue(key + ".width"), GetFloatValue(key + ".height"));
}

void TArchiver::SetRectValue(const QString& key, const QRectF& rect) {
    // The suffixes nest, giving "key.origin.x" and "key.size.width" and so on.
    SetPointValue(key + ".origin", rect.topLeft());
    SetSizeValue(key + ".size", rect.size());
}

QRectF TArchiver::GetRectValue(const QString& key) const {
    return QRectF(GetPointValue(key + ".origin"), GetSizeValue(key + ".size"));
}

void TArchiver::SetRangeValue(const QString& key, const CFRange& range) {
    // Only the low 32 bits are kept and then read as signed: 0x100000005 stores 5, and 0xFFFFFFFF
    // stores -1, which reads back as -1.
    SetIntegerValue(key + ".location",
                    static_cast<qint32>(static_cast<quint32>(range.location & 0xffffffff)));
    SetIntegerValue(key + ".length", static_cast<qint32>(static_cast<quint32>(range.length & 0xffffffff)));
}

CFRange TArchiver::GetRangeValue(const QString& key) const {
    return CFRange{GetIntegerValue(key + ".location"), GetIntegerValue(key + ".length")};
}

void TArchiver::SetColorValue(const QString& key, const ATSURGBAlphaColor& color) {
    // Four float keys with suffixes ".red", ".green", ".blue" and ".alpha"; a missing channel
    // reads as 0.
    SetFloatValue(key + ".red", color.red);
    SetFloatValue(key + ".green", color.green);
    SetFloatValue(key + ".blue", color.blue);
    SetFloatValue(key + ".alpha", color.alpha);
}

ATSURGBAlphaColor TArchiver::GetColorValue(const QString& key) const {
    return ATSURGBAlphaColor{GetFloatValue(key + ".red"), GetFloatValue(key + ".green"),
                             GetFloatValue(key + ".blue"), GetFloatValue(key + ".alpha")};
}

bool TArchiver::IsStringValue(const QString& key) const {
    // These test the resolved value, so a "/" path key works here.
    return GetValue(key).metaType().id() == QMetaType::QString;
}

bool TArchiver::IsNumberValue(const QString& key) const {
    return isNumber(GetValue(key));
}

bool TArchiver::IsDataValue(const QString& key) const {
    return GetValue(key).metaType().id() == QMetaType::QByteArray;
}

bool TArchiver::wouldHoldItself(const TArchiver* archive) const {
    // Only a dictionary that something links to can be reached from another one.
    if (archive->m_dict == m_dict) return true;
    // A use count of 1 means no link to this dictionary exists, so the walk is skipped. Example:
    // after A.SetArchive(k, B), B.SetArchive(k, A) finds B's count at 2, walks A and meets the
    // link to B, so it stores nothing.
    return m_dict.use_count() > 1 && holds(*archive->m_dict, m_dict.get());
}

void TArchiver::SetArchive(const QString& key, TArchiver* archive) {
    if (!archive || wouldHoldItself(archive)) return;
    // Any existing value under the key is replaced by the link.
    m_dict->insert(key, QVariant::fromValue(ArchiveLink{archive->m_dict}));
}

void TArchiver::AppendIndexedValue(const QVariant& value) {
    if (!value.isValid()) return;
    // operator[] inserts an invalid value when the key is missing, which toList reads as an empty
    // list.
    QVariant& slot = (*m_dict)[kObjectsKey];
    QVariantList list = slot.toList();
    // Clearing the slot drops the map's reference, so the append does not copy the list, as in
    // AppendArchive.
    slot = QVariant();
    list.append(value);
    slot = QVariant(list);
}

QVariant TArchiver::SharedValue() const {
    return QVariant::fromValue(ArchiveLink{m_dict});
}

TArchiver* TArchiver::archiveOver(const QVariant& value) const {
    QVariantMap scratch;
    // Lists and plain values give null.
    const QVariantMap* map = mapOf(value, scratch);
    if (!map) return nullptr;
    // One level copied: the new archiver's keys are its own, nested values are shared.
    return new TArchiver(std::make_shared<QVariantMap>(*map), m_context);
}

TArchiver* TArchiver::CopyArchive(const QString& key) const {
    // rawValue, not GetValue, so links are copied one level and their nested links stay shared.
    return archiveOver(rawValue(key));
}

void TArchiver::AppendArchive(TArchiver* archive) {
    if (!archive || wouldHoldItself(archive)) return;
    // The list is taken out of its slot while it grows, so appending does not copy it each time.
    QVariant& slot = (*m_dict)[kObjectsKey];
    QVariantList list = slot.toList();
    slot = QVariant();
    list.append(QVariant::fromValue(ArchiveLink{archive->m_dict}));
    slot = QVariant(list);
}

QVariant TArchiver::elementAt(qint64 index) const {
    auto it = m_dict->constFind(kObjectsKey);
    // A missing or non-list value gives invalid, as does an index out of range.
    if (it == m_dict->constEnd() || it.value().metaType().id() != QMetaType::QVariantList) return QVariant();
    const QVariantList list = it.value().toList();
    if (index < 0 || index >= list.size()) return QVariant();
    return list.at(index);
}

TArchiver* TArchiver::CopyArchive(qint64 index) const {
    return archiveOver(elementAt(index));
}

qint64 TArchiver::Limit() const {
    auto it = m_dict->constFind(kObjectsKey);
    if (it == m_dict->constEnd()) return -1;
    if (it.value().metaType().id() != QMetaType::QVariantList) return -1;
    // An empty list gives -1, the same as a missing one.
    return it.value().toList().size() - 1;
}

bool TArchiver::IndexedObjectsAreAList() const {
    auto it = m_dict->constFind(kObjectsKey);
    return it != m_dict->constEnd() && it.value().metaType().id() == QMetaType::QVariantList;
}

void TArchiver::SetIndexedValue(const QVariantList& values) {
    // Replaces the whole list, links and all.
    m_dict->insert(kObjectsKey, values);
}

QVariantList TArchiver::GetIndexedObjects() const {
    return resolved(m_dict->value(kObjectsKey), m_dict).toList();
}

QVariant TArchiver::GetIndexedValue(qint64 index) const {
    return resolved(elementAt(index), m_dict);
}

void TArchiver::RemoveArchivedObjects() {
    m_dict->remove(kObjectsKey);
}

bool EncodedImage::set(const QImage& image) {
    // The image is encoded again on every call, and the bytes are compared whole; equal bytes
    // change nothing.
    QByteArray data = PngWriter::encode(image, kPreviewQuality, true);
    if (data == m_data) return false;
    m_data = std::move(data);
    return true;
}

namespace {
// A PNG header: the signature, then the header chunk with a width and height.
bool hasPngHeader(const QByteArray& data) {
    constexpr qsizetype kSignature = 8;
    // The header needs 24 bytes: an 8-byte signature, a 4-byte length, "IHDR" at 12, then the
    // big-endian width at 16 and height at 20.
    if (!ImageReading::isPng(data) || data.size() < kSignature + 16 || data.mid(kSignature + 4, 4) != "IHDR")
        return false;
    const auto dimension = [&](qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); };
    // A width or height of zero is rejected.
    return dimension(kSignature + 8) > 0 && dimension(kSignature + 12) > 0;
}
} // namespace

QImage EncodedImage::image() const {
    return ImageReading::fromData(m_data);
}

void EncodedImage::read(const TArchiver* archiver, const QString& key) {
    // Cleared first, so every failure below leaves the image empty.
    m_data.clear();
    if (!archiver->GetDataValue(key, &m_data)) return;
    // Only the header is read here; the picture is decoded when it is drawn.
    if (ImageReading::isPng(m_data)) {
        if (!hasPngHeader(m_data)) m_data.clear();
        return;
    }
    // The buffer reads m_data in place and is closed before m_data may be cleared.
    QBuffer buffer(&m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const bool readable = reader.canRead() && reader.size().isValid();
    buffer.close();
    if (!readable) m_data.clear();
}

void EncodedImage::write(TArchiver* archiver, const QString& key) const {
    // Empty bytes remove the key, so a picture that was cleared does not remain in the archive.
    if (m_data.isEmpty())
        archiver->Remove(key);
    else
        archiver->SetDataValue(key, m_data);
}
