/*
 * Turns Qt input, application and hot-key events into EventRecords tagged with a class and a kind,
 * and hands them to TEventHandler objects and the subclasses built on them. Initialize installs an
 * EventHandlerInstallation filter on the handler's target, the application unless another was set;
 * the filter translates each event, keeps only the class and kind pairs registered through
 * AppendEvent, and calls Deliver. Deliver makes the record current for the duration of
 * HandleEvent, so GetParameter, SetParameter and InheritEventHandler act on it, and afterwards
 * keeps the last record for later reads. Subclasses must call the base Initialize before
 * AppendEvent, because registrations are ignored until the filter exists. The Qt event is consumed
 * when the result is anything but eventNotHandledErr and the handler did not pass it on.
 */
#include "EventHandler.h"

#include "Responder.h"
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>
#include <cstring>
#include <optional>

using namespace EventHandlerUnit;

namespace {

// The class fills the high 32 bits and the kind the low 32 bits, so every pair gets its own key.
quint64 eventKey(quint32 eventClass, quint32 eventKind) {
    return (quint64(eventClass) << 32) | eventKind;
}

// Stores the value's raw bytes under its name together with a type tag; readers must ask with the
// same type or with typeWildCard.
template <class T> void put(EventRecord& record, quint32 name, quint32 type, const T& value) {
    record.parameters.insert(name, {type, QByteArray(reinterpret_cast<const char*>(&value),
                                                     static_cast<qsizetype>(sizeof value))});
}

// The value starts zeroed, and GetParameter leaves it so when the parameter is missing or of
// another type, so an absent click count reads as 0.
template <class T> T get(const TEventHandler* handler, quint32 name, quint32 type) {
    T value{};
    handler->GetParameter(name, type, sizeof value, &value);
    return value;
}

// The byte layout of the mouse-location parameter, two doubles, which both the writer here and
// TMouseHandler rely on.
struct HIPoint {
    double x = 0;
    double y = 0;
};

// Qt's Control maps to cmdKey and Meta to controlKey; Shift and Alt map directly, and any other
// modifier is dropped.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier) mask |= HotKeyModifiers::cmdKey;
    if (modifiers & Qt::ShiftModifier) mask |= HotKeyModifiers::shiftKey;
    if (modifiers & Qt::AltModifier) mask |= HotKeyModifiers::optionKey;
    if (modifiers & Qt::MetaModifier) mask |= HotKeyModifiers::controlKey;
    return mask;
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

// Left, right and middle are 1, 2 and 3, no button is 0, and every other button shares 4.
quint16 mouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 3;
    case Qt::NoButton:
        return 0;
    default:
        return 4;
    }
}

std::optional<EventRecord> keyRecord(const QKeyEvent* key) {
    EventRecord record;
    record.eventClass = kEventClassKeyboard;
    // Modifier keys report a modifiers change whether pressed or released, so they never appear as
    // key down or key up.
    if (isModifierKey(key->key()))
        record.eventKind = kEventRawKeyModifiersChanged;
    else if (key->type() == QEvent::KeyPress)
        record.eventKind = key->isAutoRepeat() ? kEventRawKeyRepeat : kEventRawKeyDown;
    else if (!key->isAutoRepeat())
        record.eventKind = kEventRawKeyUp;
    else
        return std::nullopt; // the release half of an autorepeat
    // The key code is Qt's key value, and only the first UTF-16 unit of the text is kept, with no
    // character parameter when the text is empty.
    put(record, kEventParamKeyCode, typeUInt32, quint32(key->key()));
    put(record, kEventParamKeyModifiers, typeUInt32, carbonModifiers(key->modifiers()));
    if (!key->text().isEmpty())
        put(record, kEventParamKeyUnicodes, typeUnicodeText, key->text().at(0).unicode());
    return record;
}

std::optional<EventRecord> mouseRecord(const QMouseEvent* mouse) {
    EventRecord record;
    record.eventClass = kEventClassMouse;
    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A double click is delivered as another mouse down, told apart only by its click count of
        // 2.
        record.eventKind = kEventMouseDown;
        break;
    case QEvent::MouseButtonRelease:
        record.eventKind = kEventMouseUp;
        break;
    default:
        // A move with any button held counts as a drag.
        record.eventKind = mouse->buttons() == Qt::NoButton ? kEventMouseMoved : kEventMouseDragged;
        break;
    }
    // The location is the event's local position, relative to the object that received it.
    put(record, kEventParamWindowMouseLocation, typeHIPoint,
        HIPoint{mouse->position().x(), mouse->position().y()});
    if (record.eventKind == kEventMouseDown || record.eventKind == kEventMouseUp) {
        put(record, kEventParamMouseButton, typeMouseButton, mouseButton(mouse->button()));
        put(record, kEventParamClickCount, typeUInt32,
            quint32(mouse->type() == QEvent::MouseButtonDblClick ? 2 : 1));
    }
    return record;
}

std::optional<EventRecord> wheelRecord(const QWheelEvent* wheel) {
    const QPoint angle = wheel->angleDelta();
    // Vertical scrolling wins when both axes moved, and a turn with no movement at all still
    // counts as vertical.
    const bool vertical = angle.y() != 0 || angle.x() == 0;
    const int eighths = vertical ? angle.y() : angle.x();
    // One step per 15 degrees; a smaller turn still counts as one.
    qint32 steps = eighths / 120;
    // With angleDelta in eighths of a degree, 240 gives 2 steps, 60 gives 1, -30 gives -1, and 0
    // stays 0.
    if (steps == 0 && eighths != 0) steps = eighths > 0 ? 1 : -1;
    EventRecord record;
    record.eventClass = kEventClassMouse;
    record.eventKind = kEventMouseWheelMoved;
    put(record, kEventParamWindowMouseLocation, typeHIPoint,
        HIPoint{wheel->position().x(), wheel->position().y()});
    put(record, kEventParamMouseWheelAxis, typeMouseWheelAxis,
        quint16(vertical ? kEventMouseWheelAxisY : kEventMouseWheelAxisX));
    put(record, kEventParamMouseWheelDelta, typeSInt32, steps);
    return record;
}

} // namespace

EventRecord EventHandlerUnit::HotKeyEventRecord(EventHotKeyID id, const HotKeyPress& press) {
    EventRecord record;
    record.eventClass = kEventClassKeyboard;
    record.eventKind = kEventHotKeyPressed;
    put(record, kEventParamDirectObject, typeEventHotKeyID, id);
    // The server time and the activation token are added only when present, so readers find them
    // missing otherwise.
    if (press.serverTime) put(record, kEventParamServerTime, typeUInt32, press.serverTime);
    if (!press.activationToken.isEmpty())
        record.parameters.insert(kEventParamActivationToken, {typeUTF8Text, press.activationToken.toUtf8()});
    return record;
}

// The event filter a handler installs on its target.
class EventHandlerInstallation : public QObject {
public:
    EventHandlerInstallation(TEventHandler* handler, QObject* target) : m_handler(handler), m_target(target) {
        target->installEventFilter(this);
    }
    ~EventHandlerInstallation() override {
        if (m_target) m_target->removeEventFilter(this);
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        std::optional<EventRecord> record = translate(receiver, event);
        if (!record || !m_handler->m_events.contains(eventKey(record->eventClass, record->eventKind)))
            return false;
        // The handler may release itself, and this filter with it: nothing here is read afterwards.
        bool passedOn = false;
        const qint32 result = m_handler->Deliver(std::move(*record), &passedOn);
        // Returning true stops Qt from delivering the event any further.
        return !passedOn && result != eventNotHandledErr;
    }

private:
    std::optional<EventRecord> translate(QObject* receiver, QEvent* event) const {
        // On the application, input counts once: as the window receives it. Asked of input only: this
        // filter sees every event of the application.
        const auto input = [&] {
            return m_target == QCoreApplication::instance() ? receiver->isWindowType() : receiver == m_target;
        };
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (input()) return keyRecord(static_cast<QKeyEvent*>(event));
            return std::nullopt;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (input()) return mouseRecord(static_cast<QMouseEvent*>(event));
            return std::nullopt;
        case QEvent::Wheel:
            if (input()) return wheelRecord(static_cast<QWheelEvent*>(event));
            return std::nullopt;
        case QEvent::ApplicationStateChange:
            // Only the application itself becoming active produces an event, reported as a front
            // switch to this process.
            if (m_target == QCoreApplication::instance() && receiver == m_target &&
                static_cast<QApplicationStateChangeEvent*>(event)->applicationState() ==
                    Qt::ApplicationActive) {
                EventRecord record;
                record.eventClass = kEventClassApplication;
                record.eventKind = kEventAppFrontSwitched;
                put(record, kEventParamProcessID, typeProcessSerialNumber,
                    CarbonUtilities::GetCurrentProcess());
                return record;
            }
            return std::nullopt;
        default:
            // Hot-key presses count only when sent straight to the target.
            if (event->type() == HotKeyPressEvent::eventType() && receiver == m_target)
                return HotKeyEventRecord(static_cast<HotKeyPressEvent*>(event)->hotKeyID(),
                                         static_cast<HotKeyPressEvent*>(event)->press());
            return std::nullopt;
        }
    }

    TEventHandler* m_handler;
    QPointer<QObject> m_target;
};

// --- TEventHandler ---------------------------------------------------------------------------------

void TEventHandler::Initialize() {
    TObject::Initialize();
    // Defaults the target to the application unless one was set beforehand; the filter is
    // installed only when the target lives on the calling thread, and Err records paramErr
    // otherwise.
    if (!m_targetSet) m_target = QCoreApplication::instance();
    qint32 status = paramErr;
    if (m_target && m_target->thread() == QThread::currentThread()) {
        m_handler = new EventHandlerInstallation(this, m_target);
        status = 0;
    }
    CarbonUtilities::Err = status;
    if (status != 0)
        Diagnostics::warning(QStringLiteral("TEventHandler failed to install! ") + QString::number(status));
}

void TEventHandler::Deallocate() {
    // Deleting the installation removes its filter from the target, so no further events arrive.
    delete m_handler;
    m_handler = nullptr;
    TObject::Deallocate();
}

void TEventHandler::AppendEvent(quint32 eventClass, quint32 eventKind) {
    // Ignored until the filter is installed; registering the same pair twice has no further
    // effect.
    if (m_handler) m_events.insert(eventKey(eventClass, eventKind));
}

qint32 TEventHandler::GetParameter(quint32 name, quint32 type, quint64 size, void* buffer) const {
    // Available only once a record is current, during a delivery or, afterwards, the last one
    // delivered.
    if (!m_event) return paramErr;
    const auto found = m_event->parameters.constFind(name);
    if (found == m_event->parameters.constEnd()) return eventParameterNotFoundErr;
    // typeWildCard accepts whatever type was stored.
    if (type != typeWildCard && type != found->type) return errAECoercionFail;
    // Copies the smaller of the two sizes, so a short buffer gets a truncated value and a long one
    // keeps its tail untouched; a null buffer only tests that the parameter is there.
    if (buffer) std::memcpy(buffer, found->bytes.constData(), std::min<quint64>(size, found->bytes.size()));
    return 0;
}

qint32 TEventHandler::SetParameter(quint32 name, quint32 type, quint64 size, const void* data) {
    // Null data is allowed only with a zero size, storing an empty value; writes go to the current
    // record, or after a delivery to the kept last one.
    if (!m_event || (!data && size)) return paramErr;
    m_event->parameters.insert(
        name, {type, QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(data ? size : 0))});
    return 0;
}

qint32 TEventHandler::InheritEventHandler() {
    // Only valid during a delivery; marks the current call so the filter lets Qt handle the event
    // too.
    if (!m_delivering || !m_callRef) return paramErr;
    m_callRef->passedOn = true;
    return 0;
}

// Delivers without going through the filter, so whether the handler passed the event on is not
// reported.
qint32 TEventHandler::HandleAllEvents(EventRecord event) {
    return Deliver(std::move(event), nullptr);
}

qint32 TEventHandler::Deliver(EventRecord event, bool* passedOn) {
    // The retained reference keeps the handler alive even if HandleEvent releases it.
    Ref<TEventHandler> keep = Ref<TEventHandler>::retain(this);
    // A delivery inside another (a nested event loop) hands the outer one its event back afterwards.
    EventRecord record = std::move(event);
    EventHandlerCall call;
    EventRef outerEvent = m_event;
    EventHandlerCallRef outerCall = m_callRef;
    const bool nested = m_delivering;
    m_event = &record;
    m_callRef = &call;
    m_delivering = true;
    // Stays eventNotHandledErr unless HandleEvent sets another result.
    qint32 result = eventNotHandledErr;
    HandleEvent(&record, record.eventClass, record.eventKind, result);
    m_delivering = nested;
    if (nested) {
        m_event = outerEvent;
        m_callRef = outerCall;
    } else {
        // After the outermost delivery the record and call are kept, so parameters can still be
        // read once HandleEvent has returned.
        m_lastEvent = std::move(record);
        m_lastCall = call;
        m_event = &m_lastEvent;
        m_callRef = &m_lastCall;
    }
    if (passedOn) *passedOn = call.passedOn;
    return result;
}

// --- THotKeyHandler --------------------------------------------------------------------------------

void THotKeyHandler::Initialize() {
    TEventHandler::Initialize();
    AppendEvent(kEventClassKeyboard, kEventHotKeyPressed);
}

void THotKeyHandler::Deallocate() {
    // Unregisters every slot before the base removes the filter.
    for (quint32 number = 0; number < kHotKeyCount; ++number) UnregisterHotKey(number);
    TEventHandler::Deallocate();
}

void THotKeyHandler::HandleEvent(EventRef event, quint32 eventClass, quint32 eventKind, qint32& result) {
    if (eventClass != kEventClassKeyboard || eventKind != kEventHotKeyPressed) return;
    EventHotKeyID hotKey;
    if (GetParameter(kEventParamDirectObject, typeEventHotKeyID, sizeof hotKey, &hotKey) != 0) return;
    // Hot keys registered under another signature are ignored and keep the not-handled result.
    if (hotKey.signature != kHotKeySignature) return;
    // The press details are stored before the notification is posted and EventHotKeyPressed is
    // called.
    m_press = {get<quint32>(this, kEventParamServerTime, typeUInt32),
               QString::fromUtf8(event->parameters.value(kEventParamActivationToken).bytes)};
    TResponderUnit::TNotification* notification = TResponderUnit::TNotification::Create();
    notification->SetIntegerValue(QStringLiteral("id"), static_cast<qint32>(hotKey.id));
    TResponder::PostNotification(kHotKeyPressedNotification, nullptr, notification);
    notification->Release();
    EventHotKeyPressed(hotKey, result);
}

qint32 THotKeyHandler::RegisterHotKey(quint32 keyCode, quint32 modifiers, quint32 number) {
    qint32 status = paramErr;
    // Numbers outside the slot range fail with paramErr.
    if (number < kHotKeyCount) {
        // A number registered again gives up its old key first; the old key comes back if the new one fails.
        const Slot old = m_slots[number];
        UnregisterHotKey(number);
        HotKeyBackend& backend = HotKeyBackend::shared();
        EventHotKeyRef ref = 0;
        status = backend.registerHotKey(keyCode, modifiers, {kHotKeySignature, number}, GetTarget(), &ref);
        if (status == 0) {
            // When the new key fails and the old one is restored, the failure status is still
            // returned; when restoring fails too, the slot stays empty.
            m_slots[number] = {ref, keyCode, modifiers};
        } else if (old.ref && backend.registerHotKey(old.keyCode, old.modifiers, {kHotKeySignature, number},
                                                     GetTarget(), &ref) == 0) {
            m_slots[number] = {ref, old.keyCode, old.modifiers};
        }
    }
    if (status != 0)
        Diagnostics::line(QStringLiteral("THotKeyHandler.RegisterHotKey: ") + QString::number(status));
    return status;
}

void THotKeyHandler::UnregisterHotKey(quint32 number) {
    // Unregistered numbers are skipped, so calling this for every slot is harmless.
    if (!IsRegistered(number)) return;
    HotKeyBackend::shared().unregisterHotKey(m_slots[number].ref);
    m_slots[number] = {};
}

// --- TMouseHandler ---------------------------------------------------------------------------------

void TMouseHandler::Initialize() {
    TEventHandler::Initialize();
    for (quint32 kind :
         {kEventMouseUp, kEventMouseDown, kEventMouseDragged, kEventMouseWheelMoved, kEventMouseMoved})
        AppendEvent(kEventClassMouse, kind);
}

void TMouseHandler::HandleEvent(EventRef, quint32 eventClass, quint32 eventKind, qint32& result) {
    if (eventClass != kEventClassMouse) return;
    const auto at = get<HIPoint>(this, kEventParamWindowMouseLocation, typeHIPoint);
    const QPointF where(at.x, at.y);
    switch (eventKind) {
    case kEventMouseDown:
    case kEventMouseUp: {
        // Button and click count are read only for presses and releases, since only those records
        // carry them.
        const auto button = get<quint16>(this, kEventParamMouseButton, typeMouseButton);
        const auto clicks = get<quint32>(this, kEventParamClickCount, typeUInt32);
        if (eventKind == kEventMouseDown)
            EventMouseDown(button, clicks, where, result);
        else
            EventMouseUp(button, clicks, where, result);
        break;
    }
    case kEventMouseMoved:
        EventMouseMoved(where, result);
        break;
    case kEventMouseDragged:
        EventMouseDragged(where, result);
        break;
    case kEventMouseWheelMoved:
        EventMouseWheelMoved(where, get<qint32>(this, kEventParamMouseWheelDelta, typeSInt32),
                             get<quint16>(this, kEventParamMouseWheelAxis, typeMouseWheelAxis), result);
        break;
    default:
        break;
    }
}

// --- TKeyboardHandler ------------------------------------------------------------------------------

void TKeyboardHandler::Initialize() {
    TEventHandler::Initialize();
    for (quint32 kind : {kEventRawKeyDown, kEventRawKeyRepeat, kEventRawKeyUp, kEventRawKeyModifiersChanged})
        AppendEvent(kEventClassKeyboard, kind);
}

void TKeyboardHandler::HandleEvent(EventRef, quint32 eventClass, quint32 eventKind, qint32& result) {
    if (eventClass != kEventClassKeyboard) return;
    const auto keyCode = get<quint32>(this, kEventParamKeyCode, typeUInt32);
    const auto modifiers = get<quint32>(this, kEventParamKeyModifiers, typeUInt32);
    // Reads 0 when the key produced no text.
    const auto character = get<quint16>(this, kEventParamKeyUnicodes, typeUnicodeText);
    switch (eventKind) {
    case kEventRawKeyDown:
        EventRawKeyDown(keyCode, character, modifiers, result);
        break;
    case kEventRawKeyRepeat:
        EventRawKeyRepeat(keyCode, character, modifiers, result);
        break;
    case kEventRawKeyUp:
        EventRawKeyUp(keyCode, character, modifiers, result);
        break;
    case kEventRawKeyModifiersChanged:
        EventRawKeyModifiersChanged(modifiers, result);
        break;
    default:
        break;
    }
}

// --- TApplicationProcessHandler --------------------------------------------------------------------

void TApplicationProcessHandler::Initialize() {
    // The application is always the target, replacing any target set earlier, and it must be set
    // before the base Initialize installs the filter.
    SetTarget(QCoreApplication::instance());
    TEventHandler::Initialize();
    for (quint32 kind : {kEventAppLaunched, kEventAppTerminated, kEventAppFrontSwitched})
        AppendEvent(kEventClassApplication, kind);
}

void TApplicationProcessHandler::HandleEvent(EventRef, quint32 eventClass, quint32 eventKind, qint32&) {
    if (eventClass != kEventClassApplication) return;
    const auto psn = get<ProcessSerialNumber>(this, kEventParamProcessID, typeProcessSerialNumber);
    // The name is the executable's file name, empty when the process's exe link cannot be read.
    const QString name = QFileInfo(CarbonUtilities::CopyProcessBundlePath(psn)).fileName();
    switch (eventKind) {
    case kEventAppLaunched:
        EventAppLaunched(psn, psn.pid, name);
        break;
    case kEventAppTerminated:
        EventAppTerminated(psn);
        break;
    case kEventAppFrontSwitched:
        EventAppFrontSwitched(psn, psn.pid, name);
        break;
    default:
        break;
    }
}
