/*
 * Provides the reference-counted base object: class records and a name registry,
 * retain/release/autorelease, archiving to and from TArchiver, copying, named properties, methods
 * looked up by name, a delegate, and Qt wrappers. An object is made by AllocateOf (retain count 1)
 * and then Initialize. It lives until Release brings the count to zero. Release then detaches the
 * object from every notification center and calls Deallocate. Deallocate drops cached objects, the
 * delegate, wrappers, autorelease entries and the live-serial entry before deleting the object.
 * Seldom-used state sits in a lazily made Extras block, so plain objects carry only a pointer.
 */
#include "Object.h"

#include "Archiver.h"
#include "NSObjectWrapper.h"
#include "NotificationCenter.h"
#include "platform/Diagnostics.h"
#include "platform/VariantKinds.h"

#include <QHash>
#include <QStringList>
#include <array>

namespace {

// Serials start at 1, so 0 stays free to mean "no object" in payloads.
quint64 g_nextSerial = 1;
bool g_showMemoryNotes = false;
// trace stays silent for these class names even when memory notes are on.
const QStringList kIgnoreClasses{QStringLiteral("dTDictionary")};

// Name-to-class table filled by RegisterClass; the first registration of a name wins.
QHash<QString, TObjectClass>& registry() {
    static QHash<QString, TObjectClass> classes;
    return classes;
}

TObject* makeFromArchive(TArchiver* archiver, void* params) {
    // The class comes from the name stored under kClassKey. An unregistered name gives null, and
    // nothing is decoded.
    TObject* object = AllocateClass(archiver->GetStringValue(TArchiver::kClassKey));
    if (object) object->DecodeAndInitializeFromArchive(archiver, params);
    return object;
}

} // namespace

// --- class record -------------------------------------------------------------------------------

TObject* TObject::NewInstance_() {
    return new TObject();
}

TObjectClass TObject::StaticClass() {
    // The root record: it has no parent, so MemberOfClass's walk up the parent chain stops here.
    static const TObjectClassInfo info{"TObject", nullptr, &TObject::NewInstance_};
    return &info;
}

TObject::TObject() : m_serial(g_nextSerial++) {}
TObject::~TObject() = default;

TObject::Extras& TObject::extras() {
    // Writers create the block on demand; readers go through properties() and similar null checks,
    // so they never allocate one.
    if (!m_extras) m_extras = std::make_unique<Extras>();
    return *m_extras;
}

const QVariantMap& TObject::properties() const {
    static const QVariantMap none;
    return m_extras ? m_extras->properties : none;
}

// --- construction and reference counting --------------------------------------------------------

TObject* TObject::AllocateOf(TObjectClass cls) {
    // Only allocates: the caller gets the single reference and must still call Initialize.
    if (!cls || !cls->allocate) return nullptr;
    TObject* object = cls->allocate();
    object->m_retainCount = 1;
    object->trace("* alloc ");
    return object;
}

TObject* TObject::Create() {
    // The caller owns the returned reference.
    TObject* object = Allocate();
    object->Initialize();
    return object;
}

TObject* TObject::Instance() {
    TObject* object = Create();
    // The creation reference passes to the autorelease pool, which releases it at the next drain.
    object->Autorelease();
    return object;
}

void TObject::Initialize() {
    // A reference taken while decoding or copying, before this runs, is kept.
    if (m_retainCount < 1) m_retainCount = 1;
    m_initialized = true;
    trace("* init ");
}

void TObject::RequestInitialization() {
    // Guards against a second Initialize, for example when decoding calls this after a subclass
    // already initialised.
    if (!m_initialized) Initialize();
}

TObject* TObject::Retain() {
    ++m_retainCount;
    trace("* retain ");
    return this;
}

TObject* TObject::Autorelease() {
    // A second entry is still added, and each entry is released once when the pool drains.
    if (m_autoreleaseEntries > 0)
        Diagnostics::warning(QStringLiteral("attempting to double-autorelease an object of class ") +
                             GetDebugString(false));
    AutoreleasePool::add(this);
    ++m_autoreleaseEntries;
    return this;
}

void TObject::autoreleaseDrained() {
    // The pool calls this once per entry, and each call undoes one Autorelease.
    --m_autoreleaseEntries;
    Release();
}

void TObject::Release() {
    --m_retainCount;
    trace("* release ");
    // Example: Create gives 1, Retain gives 2, Release gives 1, Release gives 0 and the object is
    // torn down.
    if (m_retainCount > 0) return;
    // No notice may reach the object while it is torn down or after.
    if (m_observing) {
        m_observing = false;
        TNotificationCenter::RemoveFromEveryCenter(this);
    }
    Deallocate();
}

void TObject::Deallocate() {
    if (m_retainCount > 0)
        Diagnostics::warning(QStringLiteral("Trying to deallocate an object with positive retain count"));
    // Runs only when something deallocates an object that still has pool entries; the entries are
    // withdrawn so the pool never releases a deleted object.
    if (m_autoreleaseEntries > 0) {
        Diagnostics::warning(QStringLiteral("Attempted to manually release an object (") +
                             GetDebugString(false) + QStringLiteral(") in the auto-release table!"));
        // The pending entries must never reach a freed object.
        AutoreleasePool::forget(this);
        m_autoreleaseEntries = 0;
    }
    if (m_extras) {
        std::vector<TObject*> cached;
        // The list is moved out before releasing, so releases that tear down further objects
        // iterate a list nothing else changes.
        cached.swap(m_extras->cachedObjects);
        for (TObject* object : cached) object->Release();
        m_extras->methods.clear();
        m_extras->properties.clear();
    }
    trace("* deallocate ", true);
    if (m_extras) {
        // A delegate is released only if SetDelegate retained it.
        if (m_extras->delegate && m_retainDelegate) m_extras->delegate->Release();
        m_extras->delegate = nullptr;
        if (m_extras->cocoaObject) {
            // The cached weak wrapper is cleared, and the shared weak slot is nulled. Every weak
            // wrapper of this object then answers null.
            m_extras->cocoaObject->objectGone();
            m_extras->cocoaObject.reset();
        }
        if (m_extras->weakSlot) *m_extras->weakSlot = nullptr;
    }
    if (m_inLiveRegistry) NSObjectWrapper::forgetLiveObject(this);
    delete this;
}

TObject* TObject::CacheObject(TObject* object) {
    if (object) {
        // The reference is held until this object deallocates.
        object->Retain();
        extras().cachedObjects.push_back(object);
    }
    return object;
}

void TObject::trace(const char* what, bool longForm) const {
    if (!g_showMemoryNotes) return;
    if (kIgnoreClasses.contains(ClassName())) return;
    // longForm is inverted into GetDebugString's shortForm flag, so the long form adds the retain
    // count.
    Diagnostics::line(QString::fromLatin1(what) + GetDebugString(!longForm));
}

// --- membership ----------------------------------------------------------------------------------

bool TObject::IsMember(TObjectClass cls) const {
    return MemberOfClass(this, cls);
}
bool TObject::IsMember(const QString& className) const {
    return MemberOfClass(this, className);
}
bool TObject::IsMember(const TObject* other) const {
    // A null other is never a match.
    return other && MemberOfClass(this, other->GetClass());
}

// --- archiving -------------------------------------------------------------------------------------

void TObject::EncodeData(TArchiver* archiver) {
    // Made once per class: a card archives thousands of rows of a few classes.
    thread_local QHash<TObjectClass, QString> names;
    // Class names are cached per thread, so repeated encodes of one class look the name up once.
    auto name = names.constFind(GetClass());
    if (name == names.cend()) name = names.insert(GetClass(), ClassName());
    archiver->SetStringValue(TArchiver::kClassKey, *name);
    // Properties are archived only when this object's archivable flag is set.
    if (m_objectPropertiesArchivable) archiver->SetValue(TArchiver::kObjectPropertiesKey, properties());
}

void TObject::DecodeData(TArchiver* archiver) {
    // An archive without the properties key leaves current properties untouched. An empty stored
    // map does not create the Extras block.
    if (!archiver->ContainsKey(TArchiver::kObjectPropertiesKey)) return;
    QVariantMap stored = archiver->GetValue(TArchiver::kObjectPropertiesKey).toMap();
    if (!stored.isEmpty() || m_extras) extras().properties = std::move(stored);
}

TArchiver* TObject::CopyArchive() {
    // The returned archiver carries one reference that the caller must release.
    return CopyArchive(nullptr);
}

TArchiver* TObject::CopyArchive(TArchiveStandIn* standIn) {
    TArchiver* archiver = TArchiver::Create();
    archiver->SetStandIn(standIn);
    EncodeData(archiver);
    return archiver;
}

void TObject::ArchiveObject(TArchiver* archiver) {
    if (!AllowArchiving()) return;
    if (TArchiveStandIn* standIn = archiver->GetStandIn())
        if (const QVariant value = standIn->StandInFor(this); value.isValid()) {
            archiver->AppendIndexedValue(value);
            return;
        }
    TArchiver* archive = CopyArchive(archiver->GetStandIn());
    archiver->AppendArchive(archive);
    // This method's own reference to the nested archive is dropped after it has been handed over.
    archive->Release();
}

void TObject::ArchiveObject(TArchiver* archiver, const QString& key) {
    if (!AllowArchiving()) return;
    if (TArchiveStandIn* standIn = archiver->GetStandIn())
        if (const QVariant value = standIn->StandInFor(this); value.isValid()) {
            archiver->SetValue(key, value);
            return;
        }
    TArchiver* archive = CopyArchive(archiver->GetStandIn());
    archiver->SetArchive(key, archive);
    archive->Release();
}

QByteArray TObject::GetArchivedData() {
    TArchiver* archive = CopyArchive();
    const QByteArray data = archive->CopyXMLData();
    archive->Release();
    return data;
}

void TObject::DecodeAndInitializeFromArchive(TArchiver* archiver, void* params) {
    m_initializedFromArchive = true;
    // Parameters are stored before decoding, so DecodeData and Initialize can both read them. A
    // null with no Extras block allocates nothing.
    if (params || m_extras) extras().initializationParameters = params;
    DecodeData(archiver);
    // Decoding comes first, so Initialize runs with the decoded properties in place.
    RequestInitialization();
}

// --- copying ---------------------------------------------------------------------------------------

TObject* TObject::Copy(void* params) {
    // The copy has the same class and count 1, and is owned by the caller. Flags and parameters
    // are set before CopyInstanceVariables, so that step can read them.
    TObject* copy = AllocateOf(GetClass());
    if (!copy) return nullptr;
    copy->m_initializedFromCopying = true;
    if (params) copy->extras().copyParameters = params;
    copy->CopyInstanceVariables(this);
    copy->Initialize();
    return copy;
}

TObject* TObject::CopyOfClass(TObjectClass cls) {
    // A class's CopyInstanceVariables reads the source as one of its own; only this object's class
    // and its ancestors can do that.
    if (!MemberOfClass(this, cls)) return nullptr;
    TObject* copy = AllocateOf(cls);
    if (!copy) return nullptr;
    copy->CopyInstanceVariables(this);
    copy->Initialize();
    return copy;
}

// The base class has no fields to copy.
void TObject::CopyInstanceVariables(TObject*) {}

void TObject::SetCopyParameters(void* params) {
    if (params || m_extras) extras().copyParameters = params;
}

// --- properties ------------------------------------------------------------------------------------

void TObject::SetTypeProperty(const QString& name, const QVariant& value) {
    // An invalid QVariant is ignored rather than stored.
    if (value.isValid()) extras().properties.insert(name, value);
}
void TObject::SetIntegerProperty(const QString& name, qint32 value) {
    extras().properties.insert(name, value);
}
void TObject::SetStringProperty(const QString& name, const QString& value) {
    extras().properties.insert(name, value);
}
void TObject::SetBooleanProperty(const QString& name, bool value) {
    extras().properties.insert(name, value);
}
void TObject::SetDataProperty(const QString& name, const QByteArray& bytes) {
    extras().properties.insert(name, bytes);
}

QVariant TObject::GetTypeProperty(const QString& name) const {
    return properties().value(name);
}

bool TObject::GetBooleanProperty(const QString& name) const {
    const QVariantMap& all = properties();
    auto it = all.constFind(name);
    if (it == all.constEnd()) return false;
    // Absent is false, and so is a stored bool false; any other stored value counts as true.
    // Example: integer 0 or an empty string gives true.
    return !(it.value().metaType().id() == QMetaType::Bool && !it.value().toBool());
}

QString TObject::GetStringProperty(const QString& name) const {
    const QVariant v = properties().value(name);
    // A value of any type other than QString gives an empty string.
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

qint32 TObject::GetIntegerProperty(const QString& name) const {
    const QVariantMap& all = properties();
    auto it = all.constFind(name);
    // Absent gives -1. A present value that VariantKinds::exactInt32 cannot turn into an int32
    // gives 0.
    if (it == all.constEnd()) return -1;
    return VariantKinds::exactInt32(it.value()).value_or(0);
}

bool TObject::GetDataProperty(const QString& name, QByteArray* bytes) const {
    const QVariantMap& all = properties();
    auto it = all.constFind(name);
    // Only a stored QByteArray counts; bytes may be null, which makes this a type-checked presence
    // test.
    if (it == all.constEnd() || it.value().metaType().id() != QMetaType::QByteArray) return false;
    if (bytes) *bytes = it.value().toByteArray();
    return true;
}

void TObject::RemoveProperty(const QString& name) {
    if (m_extras) m_extras->properties.remove(name);
}
bool TObject::ContainsProperty(const QString& name) const {
    return properties().contains(name);
}

// --- methods by name -------------------------------------------------------------------------------

void TObject::RegisterMethod(const QString& name, MethodPointer method) {
    extras().methods.insert(name, method);
    // A name lives in one table only, so registering it here drops any void entry of the same
    // name.
    m_extras->voidMethods.remove(name);
}

void TObject::RegisterVoidMethod(const QString& name, VoidMethodPointer method) {
    // Stored as a method whose result is null; the two pointer types are never called through each other.
    extras().voidMethods.insert(name, method);
    m_extras->methods.remove(name);
}

TObject::MethodPointer TObject::FindMethod(const QString& name) const {
    // Names registered through RegisterVoidMethod answer null here, though IsMethodRegistered
    // reports them.
    return m_extras ? m_extras->methods.value(name) : nullptr;
}

bool TObject::IsMethodRegistered(const QString& name) const {
    return m_extras && (m_extras->methods.contains(name) || m_extras->voidMethods.contains(name));
}

void* TObject::InvokeMethod(MethodPointer code, void* params) {
    return code ? code(this, params) : nullptr;
}

void* TObject::InvokeMethod(VoidMethodPointer code) {
    if (code) code(this);
    return nullptr;
}

void* TObject::InvokeMethod(const QString& name, void* params) {
    if (m_extras) {
        // The method table is tried first, then the void table, then the DispatchStr hook of a
        // subclass, then the warning fallback.
        if (MethodPointer method = m_extras->methods.value(name)) return InvokeMethod(method, params);
        if (VoidMethodPointer method = m_extras->voidMethods.value(name)) return InvokeMethod(method);
    }
    if (!DispatchStr(name, params)) DefaultHandlerStr(name);
    return nullptr;
}

bool TObject::DispatchStr(const QString&, void*) {
    // The base class dispatches nothing, which sends every unknown name to DefaultHandlerStr.
    return false;
}

void TObject::DefaultHandlerStr(const QString& name) {
    if (m_warnMissingMethods)
        Diagnostics::warning(QStringLiteral("the method ") + name +
                             QStringLiteral(" could not be found in ") + ClassName() + QStringLiteral("."));
}

// --- delegate --------------------------------------------------------------------------------------

void TObject::SetDelegate(TObject* delegate, bool retain) {
    // Clearing a delegate that was never set only records the retain flag, without creating
    // Extras.
    if (!delegate && !m_extras) {
        m_retainDelegate = retain;
        return;
    }
    // The new delegate is retained before the old one is released. Setting the same retained
    // delegate again therefore goes 1→2→1 and never reaches 0.
    if (delegate && retain) delegate->Retain();
    TObject*& held = extras().delegate;
    if (held && m_retainDelegate) held->Release();
    held = delegate;
    m_retainDelegate = retain;
}

void TObject::RemoveDelegate() {
    if (m_extras) {
        if (m_extras->delegate && m_retainDelegate) m_extras->delegate->Release();
        m_extras->delegate = nullptr;
    }
    m_retainDelegate = false;
}

void* TObject::InvokeDelegate(const QString& name, void* params) {
    // Null when there is no delegate; otherwise the call goes through the delegate's own name
    // lookup.
    TObject* delegate = ObjectDelegate();
    return delegate ? delegate->InvokeMethod(name, params) : nullptr;
}

// --- handle and diagnostics ------------------------------------------------------------------------

NSObjectWrapperPtr TObject::GetCocoaObject() {
    // While maintained, one weak wrapper is cached and the same one is returned each time.
    if (m_maintainCocoaObject) {
        NSObjectWrapperPtr& wrapper = extras().cocoaObject;
        if (!wrapper) wrapper = NSObjectWrapper::weakWrapperWithObject(this);
        return wrapper;
    }
    // When not maintained, any cached wrapper is detached, and each call returns a fresh strong
    // wrapper that retains this object.
    if (m_extras && m_extras->cocoaObject) {
        m_extras->cocoaObject->objectGone();
        m_extras->cocoaObject.reset();
    }
    return NSObjectWrapper::wrapperWithObject(this);
}

QString TObject::GetDebugString(bool shortForm) const {
    // The address is written as 16 uppercase hex digits.
    QString text =
        ClassName() + QStringLiteral(" (") +
        QStringLiteral("%1").arg(reinterpret_cast<quintptr>(this), 16, 16, QLatin1Char('0')).toUpper() +
        QStringLiteral(")");
    if (!shortForm) text += QStringLiteral(" #") + QString::number(m_retainCount);
    return text;
}

void TObject::Show() const {
    Diagnostics::line(CopyDescription());
}

// --- unit routines ---------------------------------------------------------------------------------

void RetainObject(TObject*& field, TObject* object) {
    // Assigning the current object again changes nothing. Otherwise the new object is retained
    // before the old one is released.
    if (object == field) return;
    if (object) object->Retain();
    ReleaseObject(field);
    field = object;
}

void ReleaseObject(TObject*& field) {
    if (!field) return;
    TObject* old = field;
    // The field is nulled before releasing, so code run during the old object's deallocation sees
    // null here.
    field = nullptr;
    old->Release();
}

void AssignObject(TObject*& field, TObject* object) {
    // Adopts the caller's reference: the new object is not retained.
    if (field) field->Release();
    field = object;
}

void RegisterClass(TObjectClass cls) {
    if (cls) RegisterClass(QString::fromLatin1(cls->name), cls);
}

void RegisterClass(const QString& name, TObjectClass cls) {
    // A name already registered keeps its first class.
    if (!cls || registry().contains(name)) return;
    registry().insert(name, cls);
}

bool ClassRegistered(const QString& name) {
    return registry().contains(name);
}

TObjectClass FindClass(const QString& name) {
    if (registry().isEmpty()) {
        Diagnostics::warning(QStringLiteral("No classes are registered! The class ") + name +
                             QStringLiteral(" can not be found."));
        return nullptr;
    }
    // Archives name the same few classes (a row, its children's list) over and over: the last ones
    // found are looked at before hashing the name. A registered name never changes its class.
    struct Found {
        QString name;
        TObjectClass cls = nullptr;
    };
    // A per-thread ring of the last four hits, filled in turn; next cycles 0,1,2,3,0. Misses are
    // not cached.
    thread_local std::array<Found, 4> recent;
    thread_local size_t next = 0;
    for (const Found& found : recent)
        if (found.cls && found.name == name) return found.cls;
    TObjectClass cls = registry().value(name);
    if (cls) {
        recent[next] = {name, cls};
        next = (next + 1) % recent.size();
    } else
        Diagnostics::warning(QStringLiteral("The class ") + name + QStringLiteral(" is not registered."));
    return cls;
}

TObject* AllocateClass(const QString& name) {
    TObjectClass cls = FindClass(name);
    if (!cls) {
        Diagnostics::warning(QStringLiteral("The class ") + name + QStringLiteral(" is not registered."));
        return nullptr;
    }
    // Allocated with count 1 but not initialised.
    return TObject::AllocateOf(cls);
}

TObject* AllocateClass(const QString& name, const QVariantList& parameters) {
    TObject* object = AllocateClass(name);
    if (!object) return nullptr;
    for (qsizetype i = 0; i < parameters.size(); ++i)
        object->InitializeParameter(static_cast<qint32>(i + 1), parameters.at(i));
    return object;
}

bool MemberOfClass(const TObject* object, TObjectClass cls) {
    if (!object || !cls) return false;
    // Walks from the object's class up through parents. A class counts as a member of itself and
    // of each ancestor.
    for (TObjectClass c = object->GetClass(); c; c = c->parent)
        if (c == cls) return true;
    return false;
}

bool MemberOfClass(const TObject* object, const QString& className) {
    if (!object) return false;
    // An unregistered name looks up a null class and so answers false.
    return MemberOfClass(object, registry().value(className));
}

QString InstanceVarName(TObjectClass cls, const QString& name) {
    // Gives "Class.name"; a null class gives ".name".
    return QString::fromLatin1(cls ? cls->name : "") + QStringLiteral(".") + name;
}

TObject* Transform(TObject* object, TObjectClass cls) {
    if (!object) return nullptr;
    TObject* copy = object->CopyOfClass(cls);
    // The copy is autoreleased, so the caller gets it without owning a reference. Null when cls is
    // not this object's class or an ancestor.
    if (copy) copy->Autorelease();
    return copy;
}

void RegisterFoundationClasses() {
    RegisterClass(TObject::StaticClass());
    RegisterMoreFoundationClasses();
}

TObject* AllocateFromArchive(const FSRef& file, void* params, int* status) {
    return AllocateFromArchive(file, TArchiver::kClassKey, params, status);
}

TObject* AllocateFromArchive(const FSRef& file, const QString& key, void* params, int* status) {
    TArchiver* archiver = TArchiver::CreateWithFile(file);
    const int result = archiver->Load();
    // status receives the load result even when nothing is built; a non-zero result gives null.
    if (status) *status = result;
    TObject* object = nullptr;
    if (result == 0) {
        if (TArchiver* nested = archiver->CopyArchive(key)) {
            object = makeFromArchive(nested, params);
            nested->Release();
        } else if (key == TArchiver::kClassKey) {
            object = makeFromArchive(archiver, params);
        }
    }
    archiver->Release();
    return object;
}

TObject* AllocateFromArchive(TArchiver* archiver, qint64 index, void* params) {
    if (!archiver) return nullptr;
    // The nested archive is released once the object is built from it; the object is returned with
    // the caller owning it.
    TArchiver* nested = archiver->CopyArchive(index);
    if (!nested) return nullptr;
    TObject* object = makeFromArchive(nested, params);
    nested->Release();
    return object;
}

TObject* AllocateFromArchive(TArchiver* archiver, const QString& key, void* params) {
    if (!archiver) return nullptr;
    TArchiver* nested = archiver->CopyArchive(key);
    if (!nested) return nullptr;
    TObject* object = makeFromArchive(nested, params);
    nested->Release();
    return object;
}

TObject* AllocateFromArchive(TArchiver* archiver, void* params) {
    return archiver ? makeFromArchive(archiver, params) : nullptr;
}

TObject* AllocateFromDictionary(const QVariantMap& dictionary, void* params) {
    TArchiver* archiver = TArchiver::CreateWithDictionary(dictionary);
    TObject* object = makeFromArchive(archiver, params);
    archiver->Release();
    return object;
}

TObject* AllocateFromXMLData(const QByteArray& data, void* params) {
    TArchiver* archiver = TArchiver::CreateWithXMLData(data);
    TObject* object = makeFromArchive(archiver, params);
    archiver->Release();
    return object;
}

// --- TCFType ---------------------------------------------------------------------------------------

TCFType* TCFType::Create(void* reference, Releaser release) {
    TCFType* object = Allocate();
    // Reference and releaser are stored before Initialize, so the object is whole by the time any
    // initialisation runs.
    object->m_reference = reference;
    object->m_release = release;
    object->Initialize();
    return object;
}

void TCFType::Deallocate() {
    // The releaser runs at most once, and the reference is cleared before base teardown.
    if (m_reference && m_release) m_release(m_reference);
    m_reference = nullptr;
    TObject::Deallocate();
}

void* CFAutorelease(void* reference, TCFType::Releaser release) {
    if (!reference) return nullptr;
    // The wrapper's only reference goes to the pool, so the releaser runs when the pool drains.
    // The raw reference is handed back unchanged.
    TCFType::Create(reference, release)->Autorelease();
    return reference;
}

namespace ObjectDiagnostics {
void ToggleMemoryNotes() {
    g_showMemoryNotes = !g_showMemoryNotes;
}
bool MemoryNotesShown() {
    return g_showMemoryNotes;
}
void DumpAutoreleaseTable() {
    // Drains the root pool, releasing every pending entry rather than only listing them.
    AutoreleasePool::drainRoot();
}
} // namespace ObjectDiagnostics
