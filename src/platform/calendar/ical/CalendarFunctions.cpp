// The calendar module (libjobslate-calendar): the iCalendar codec over libical, behind the entry points
// of platform/calendar/ICalendarCodec.h. It links libical and Qt Core only.
#include "platform/calendar/ICalendarCodec.h"

#include <QtGlobal>

namespace {

const ICalendarCodec::Functions kFunctions{
    ICalendarCodec::kVersion,       &ICalendarCodec::parse,         &ICalendarCodec::encodeNew,
    &ICalendarCodec::encodeChanges, &ICalendarCodec::encodeWithout, &ICalendarCodec::forEachOccurrence,
};

} // namespace

extern "C" Q_DECL_EXPORT const ICalendarCodec::Functions* jobslate_calendar_functions() {
    return &kFunctions;
}
