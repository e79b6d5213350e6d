/*
 * Implements wrappers that carry a TObject through Qt values, plus a payload form that names an
 * object by serial instead of by address. A strong wrapper retains its object on construction and
 * releases it on destruction. A weak wrapper shares the object's weak slot, which the object's
 * deallocation sets to null. encode registers the object in a process-wide serial table and writes
 * tag, process token and serial; decode reverses this only for payloads from this same process
 * whose object is still in the table. Object deallocation calls forgetLiveObject, so a serial
 * never outlives its object.
 */
#include "NSObjectWrapper.h"

#include "platform/NotificationCenter.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QUuid>

namespace {

// The tag and the process token must both match before serialOf gives back a serial.
const QByteArray kPayloadTag = QByteArrayLiteral("NSObjectWrapper/1");

// Objects whose identity has left the process in a payload, by serial. Never destroyed: objects
// still pending in the root autorelease pool at exit forget themselves here.
QHash<quint64, TObject*>& liveObjects() {
    // Held in a leaked heap table, so objects deallocated during static destruction can still
    // remove themselves without touching a destroyed hash.
    static auto* objects = new QHash<quint64, TObject*>();
    return *objects;
}

} // namespace

QByteArray NSObjectWrapper::processToken() {
    // A random 16-byte UUID, made on first use and then the same for every call in this process.
    static const QByteArray token = QUuid::createUuid().toRfc4122();
    return token;
}

NSObjectWrapper::NSObjectWrapper(TObject* object, bool weak) : m_weak(weak) {
    if (!object) return;
    if (m_weak) {
        std::shared_ptr<TObject*>& slot = object->extras().weakSlot;
        // Every weak wrapper of one object shares a single slot; the slot is made by whichever
        // weak wrapper comes first.
        if (!slot) slot = std::make_shared<TObject*>(object);
        m_slot = slot;
    } else {
        m_object = object->Retain();
    }
}

NSObjectWrapper::~NSObjectWrapper() {
    // Only a strong wrapper took a reference, so only a strong wrapper gives one back.
    if (m_object && !m_weak) m_object->Release();
}

NSObjectWrapperPtr NSObjectWrapper::wrapperWithObject(TObject* object) {
    return NSObjectWrapperPtr(new NSObjectWrapper(object, false));
}

NSObjectWrapperPtr NSObjectWrapper::wrapperWithWrapper(const NSObjectWrapper& other) {
    return wrapperWithObject(other.wrappedObject());
}

NSObjectWrapperPtr NSObjectWrapper::weakWrapperWithObject(TObject* object) {
    return NSObjectWrapperPtr(new NSObjectWrapper(object, true));
}

QByteArray NSObjectWrapper::serialPayload(const QByteArray& tag, quint64 serial, const QByteArray& token) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The field order tag, token, serial must match the read order in serialOf.
    out << tag << token << serial;
    return payload;
}

quint64 NSObjectWrapper::serialOf(const QByteArray& payload, const QByteArray& tag) {
    QDataStream in(payload);
    QByteArray readTag, token;
    quint64 serial = 0;
    in >> readTag >> token >> serial;
    // A truncated stream, a foreign tag or another process's token all give 0, which never names
    // an object because serials start at 1.
    if (in.status() != QDataStream::Ok || readTag != tag || token != processToken()) return 0;
    return serial;
}

QByteArray NSObjectWrapper::encode() const {
    TObject* object = wrappedObject();
    const quint64 serial = object ? object->GetSerial() : 0;
    if (object) {
        // The table entry holds no reference; it is removed when the object deallocates.
        liveObjects().insert(serial, object);
        object->m_inLiveRegistry = true;
    }
    return serialPayload(kPayloadTag, serial);
}

NSObjectWrapperPtr NSObjectWrapper::decode(const QByteArray& payload) {
    const quint64 serial = serialOf(payload, kPayloadTag);
    // A payload for a null object carries serial 0, so it decodes to null.
    if (!serial) return nullptr;
    TObject* object = liveObjects().value(serial);
    if (!object) return nullptr;
    return wrapperWithObject(object);
}

void NSObjectWrapper::forgetLiveObject(TObject* object) {
    liveObjects().remove(object->GetSerial());
}

QVariantMap NSObjectWrapper::userObject(TObject* object, const QString& key) {
    return QVariantMap{{key, QVariant::fromValue(wrapperWithObject(object))}};
}

TObject* NSObjectWrapper::objectForKey(const Notification& notification, const QString& key) {
    const QVariant value = notification.userInfo.value(key);
    if (!value.canConvert<NSObjectWrapperPtr>()) return nullptr;
    const NSObjectWrapperPtr wrapper = value.value<NSObjectWrapperPtr>();
    return wrapper ? wrapper->wrappedObject() : nullptr;
}
