/*
 * Forwards each codec call to the function table of a separately loaded module, which functions()
 * fetches on first use. When the module cannot be loaded, the calls that take an error or reason
 * give the missing-module text, parse answers Malformed, the encoders give empty text and
 * forEachOccurrence never calls visit.
 */
#include "platform/calendar/ICalendarCodec.h"

#include "platform/Modules.h"

namespace ICalendarCodec {

namespace {

const Functions* functions() {
    // The static is set once, a null result included, so a failed load is not tried again.
    static const auto* loaded =
        static_cast<const Functions*>(Modules::load(QStringLiteral("libjobslate-calendar.so"), kEntryPoint,
                                                    kVersion, QStringLiteral(JOBSLATE_CALENDAR_MODULE_BUILT),
                                                    QStringLiteral("no calendar event is read or written")));
    return loaded;
}

QString missing() {
    return QStringLiteral("the calendar module is not installed");
}

} // namespace

ParseResult parse(const QByteArray& text, ParsedEvent* event, QString* reason) {
    if (const Functions* f = functions()) return f->parse(text, event, reason);
    if (reason) *reason = missing();
    return ParseResult::Malformed;
}

QByteArray encodeNew(const QString& uid, const EKEventData& data, const QDateTime& now, QString* error) {
    if (const Functions* f = functions()) return f->encodeNew(uid, data, now, error);
    if (error) *error = missing();
    return QByteArray();
}

QByteArray encodeChanges(ParsedEvent& event, const EKEventData& data, const QDateTime& now, QString* error) {
    if (const Functions* f = functions()) return f->encodeChanges(event, data, now, error);
    if (error) *error = missing();
    return QByteArray();
}

QByteArray encodeWithout(ParsedEvent& event) {
    // Only a parsed event comes here, and parsing needs the module.
    const Functions* f = functions();
    // Without the module this gives empty text and no reason.
    return f ? f->encodeWithout(event) : QByteArray();
}

void forEachOccurrence(const ParsedEvent& event, const std::function<bool(const QDateTime&)>& visit) {
    if (const Functions* f = functions()) f->forEachOccurrence(event, visit);
}

} // namespace ICalendarCodec
