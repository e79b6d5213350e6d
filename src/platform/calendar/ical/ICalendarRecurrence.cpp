/*
 * Decides whether libical can expand a recurrence rule in bounded time, and trims VTIMEZONE
 * observances to those it can. canExpand allows secondly and minutely rules only without BY parts
 * and hourly rules only when they filter weekdays alone. For Gregorian rules with day parts it
 * also scans the periods the rule visits from its start for a day the BY parts let through, within
 * one 400-year cycle and before kLastYear. boundedTimezone applies this to a clone of a VTIMEZONE,
 * keeping STANDARD and DAYLIGHT observances with at most one onset a year and moving starts before
 * 1900 to 1900.
 */
#include "platform/calendar/ical/ICalendarRecurrence.h"

#include <QDate>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ICalendarRecurrence {
namespace {

// libical returns nothing after this year.
constexpr int kLastYear = 2582;
// The Gregorian calendar repeats every 400 years: 146097 days, 4800 months, 20871 weeks.
constexpr int kCycleYears = 400;
// Worked numbers: 400 × 365 plus 97 leap days is 146097; 400 × 12 is 4800; 146097 / 7 is exactly
// 20871.
constexpr qint64 kCycleDays = 146097;
constexpr int kCycleMonths = 4800;
constexpr int kCycleWeeks = 20871;

template <size_t N> std::vector<int> partValues(const short (&part)[N]) {
    std::vector<int> values;
    // A BY array ends at its first ICAL_RECURRENCE_ARRAY_MAX or at its size.
    for (size_t i = 0; i < N && part[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) values.push_back(part[i]);
    return values;
}

bool contains(const std::vector<int>& values, int v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The day parts of a rule, taken as filters on single days. BYWEEKNO lets every day through, so a
// day that passes may still not occur; one that fails never occurs.
struct DayFilter {
    explicit DayFilter(const icalrecurrencetype& rule)
        : frequency(rule.freq), months(partValues(rule.by_month)), monthDays(partValues(rule.by_month_day)),
          yearDays(partValues(rule.by_year_day)), days(partValues(rule.by_day)) {
        // BYMONTH values go through libical's month decoder before being compared with QDate
        // months.
        for (int& month : months) month = icalrecurrencetype_month_month(static_cast<short>(month));
        // Ordinal weekdays count within the month in monthly rules and in yearly rules with BYMONTH.
        ordinalsInMonth = frequency == ICAL_MONTHLY_RECURRENCE || !months.empty();
    }

    bool passes(const QDate& d) const {
        if (!months.empty() && !contains(months, d.month())) return false;
        // Negative days count from the end: on 30 April, 30 - 30 - 1 is -1, so BYMONTHDAY=-1
        // matches.
        if (!monthDays.empty() && !contains(monthDays, d.day()) &&
            !contains(monthDays, d.day() - d.daysInMonth() - 1))
            return false;
        const int dayOfYear = d.dayOfYear();
        if (!yearDays.empty() && !contains(yearDays, dayOfYear) &&
            !contains(yearDays, dayOfYear - d.daysInYear() - 1))
            return false;
        return days.empty() || passesWeekday(d, dayOfYear);
    }

    bool passesWeekday(const QDate& d, int dayOfYear) const {
        // Qt counts Monday = 1 to Sunday = 7, so Monday becomes 2 and Sunday 7 % 7 + 1 = 1.
        const int weekday = d.dayOfWeek() % 7 + 1; // libical counts from Sunday = 1
        const bool ordinals = frequency == ICAL_MONTHLY_RECURRENCE || frequency == ICAL_YEARLY_RECURRENCE;
        const int index = ordinalsInMonth ? d.day() : dayOfYear;
        const int length = ordinalsInMonth ? d.daysInMonth() : d.daysInYear();
        for (int value : days) {
            if (icalrecurrencetype_day_day_of_week(static_cast<short>(value)) != weekday) continue;
            const int position = icalrecurrencetype_day_position(static_cast<short>(value));
            // Elsewhere libical matches a weekday with an ordinal to no day.
            if (position == 0) return true;
            // On the 25th of a 31-day month, (25 - 1) / 7 + 1 = 4 makes it the fourth of its
            // weekday, and (31 - 25) / 7 + 1 = 1 makes it the last, -1.
            if (ordinals && (position == (index - 1) / 7 + 1 || position == -((length - index) / 7 + 1)))
                return true;
        }
        return false;
    }

    icalrecurrencetype_frequency frequency;
    std::vector<int> months;
    std::vector<int> monthDays;
    std::vector<int> yearDays;
    std::vector<int> days;
    bool ordinalsInMonth = false;
};

// Days from first to last (inclusive) that pass the filter.
int countPassing(const DayFilter& filter, const QDate& first, const QDate& last, int enough) {
    int count = 0;
    // Stops once enough days pass, so a whole period is scanned only when few or none of its days
    // pass.
    for (QDate d = first; d <= last && count < enough; d = d.addDays(1)) {
        if (filter.passes(d)) ++count;
    }
    return count;
}

// BYWEEKNO and BYSETPOS count as day parts too.
bool hasDayParts(const icalrecurrencetype& rule) {
    return rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

bool hasTimeParts(const icalrecurrencetype& rule) {
    return rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether an hourly rule skips no more than the days of the week.
bool onlyWeekdays(const icalrecurrencetype& rule) {
    // Any ordinal weekday such as 1MO rules it out, as does any day part besides BYDAY.
    for (int value : partValues(rule.by_day)) {
        if (icalrecurrencetype_day_position(static_cast<short>(value)) != 0) return false;
    }
    return rule.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX &&
           rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX &&
           rule.by_year_day[0] == ICAL_RECURRENCE_ARRAY_MAX &&
           rule.by_week_no[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_set_pos[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether the day parts let some day through in the periods the rule visits from start, within one
// cycle of the calendar and before libical's last year.
bool someDayPasses(const icalrecurrencetype& rule, const QDate& start) {
    const DayFilter filter(rule);
    // A missing or zero interval counts as 1.
    const int interval = std::max<int>(1, rule.interval);
    // BYSETPOS picks from each period's set: the set must be large enough for the smallest position.
    int needed = 1;
    const std::vector<int> positions = partValues(rule.by_set_pos);
    if (!positions.empty()) {
        // Example: BYSETPOS=-3 with BYHOUR=9,17 gives needed 3 and times 2, so (3 + 1) / 2 = 2
        // passing days in a period are enough.
        needed = std::abs(positions.front());
        for (int p : positions) needed = std::min(needed, std::abs(p));
        const int times = std::max<size_t>(1, partValues(rule.by_hour).size()) *
                          std::max<size_t>(1, partValues(rule.by_minute).size()) *
                          std::max<size_t>(1, partValues(rule.by_second).size());
        needed = (needed + times - 1) / times;
    }
    switch (rule.freq) {
    case ICAL_YEARLY_RECURRENCE:
        for (int k = 0; k < kCycleYears; ++k) {
            const int year = start.year() + k * interval;
            if (year > kLastYear) break;
            if (countPassing(filter, QDate(year, 1, 1), QDate(year, 12, 31), needed) >= needed) return true;
        }
        return false;
    case ICAL_MONTHLY_RECURRENCE:
        for (int k = 0; k < kCycleMonths; ++k) {
            // Each period is a whole month from its first day; an invalid date or a year past
            // kLastYear ends the scan.
            const QDate first = QDate(start.year(), start.month(), 1).addMonths(k * interval);
            if (!first.isValid() || first.year() > kLastYear) break;
            if (countPassing(filter, first, first.addMonths(1).addDays(-1), needed) >= needed) return true;
        }
        return false;
    case ICAL_WEEKLY_RECURRENCE: {
        // Without WKST the week starts on Monday, 2. A Wednesday start, 4, gives back = (4 - 2 +
        // 7) % 7 = 2, the Monday before.
        const int weekStart = rule.week_start == ICAL_NO_WEEKDAY ? 2 : rule.week_start; // Sunday = 1
        const int back = ((start.dayOfWeek() % 7 + 1) - weekStart + 7) % 7;
        const QDate firstWeek = start.addDays(-back);
        for (int k = 0; k < kCycleWeeks; ++k) {
            const QDate first = firstWeek.addDays(qint64(7) * k * interval);
            if (first.year() > kLastYear) break;
            // Weekly and daily checks ask for a single passing day; BYSETPOS plays no part here.
            if (countPassing(filter, first, first.addDays(6), 1) > 0) return true;
        }
        return false;
    }
    case ICAL_DAILY_RECURRENCE:
        for (qint64 k = 0; k < kCycleDays; ++k) {
            const QDate d = start.addDays(k * interval);
            if (d.year() > kLastYear) break;
            if (filter.passes(d)) return true;
        }
        return false;
    default: // finer than daily: every day may be visited
        // The interval is ignored: hours, minutes or seconds can reach any day.
        for (qint64 k = 0; k < kCycleDays; ++k) {
            const QDate d = start.addDays(k);
            if (d.year() > kLastYear) break;
            if (filter.passes(d)) return true;
        }
        return false;
    }
}

bool isGregorian(const icalrecurrencetype& rule) {
    // No RSCALE means Gregorian; the name is compared without case.
    return !rule.rscale || qstricmp(rule.rscale, "GREGORIAN") == 0;
}

// At most one onset a year: a month and a day within it.
bool isPlainYearly(const icalrecurrencetype& rule) {
    // An interval above 1, another RSCALE, any time part, BYWEEKNO or BYSETPOS rules the rule out.
    if (rule.freq != ICAL_YEARLY_RECURRENCE || rule.interval > 1 || !isGregorian(rule) ||
        hasTimeParts(rule) || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    const size_t days = partValues(rule.by_day).size();
    const size_t monthDays = partValues(rule.by_month_day).size();
    // Up to seven month days are allowed only with exactly one BYDAY, as in
    // BYMONTH=3;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14 for the second Sunday of March.
    return partValues(rule.by_month).size() <= 1 && partValues(rule.by_year_day).size() <= 1 && days <= 1 &&
           (monthDays <= 1 || (days == 1 && monthDays <= 7));
}

} // namespace

bool canExpand(const icalrecurrencetype& rule, const icaltimetype& start) {
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
        // Month, day and week parts count as day parts, so these pass only with no BY part at all.
        if (hasDayParts(rule) || hasTimeParts(rule)) return false;
        break;
    case ICAL_HOURLY_RECURRENCE:
        if (!onlyWeekdays(rule)) return false;
        break;
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE:
        break;
    default:
        // Any other frequency, none included, is refused.
        return false;
    }
    // Without day parts every period holds an occurrence; non-Gregorian scales are let through
    // unchecked.
    if (!hasDayParts(rule) || !isGregorian(rule)) return true;
    const QDate day(start.year, start.month, start.day);
    // An invalid start date refuses the rule.
    return day.isValid() && someDayPasses(rule, day);
}

icalcomponent* boundedTimezone(icalcomponent* vtimezone) {
    // Works on a clone, which the caller owns when it is returned; the given VTIMEZONE stays as it
    // was.
    icalcomponent* copy = icalcomponent_new_clone(vtimezone);
    std::vector<icalcomponent*> dropped;
    int kept = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(copy, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(copy, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        // Only STANDARD and DAYLIGHT children are judged; others stay in the copy but do not count
        // as kept.
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
        icalproperty* start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        // An observance without DTSTART is dropped, and one with several RRULEs is kept only if
        // every one is plain yearly and expandable.
        bool bounded = start != nullptr;
        bool endsBefore1900 = false;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p && bounded;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            bounded = isPlainYearly(rule) && canExpand(rule, icalproperty_get_dtstart(start));
            // Moving the start of such a rule to 1900 would put it after its UNTIL, so its start
            // is left alone.
            if (!icaltime_is_null_time(rule.until) && rule.until.year < 1900) endsBefore1900 = true;
        }
        // libical expands every onset from the first: centuries of them in files that start in 1601.
        if (bounded && !endsBefore1900 && icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
            icaltimetype t = icalproperty_get_dtstart(start);
            if (t.year < 1900) {
                // 1900 is no leap year, so a 29 February start moves to 1904; onsets before the
                // new start are no longer produced.
                t.year = t.month == 2 && t.day == 29 ? 1904 : 1900;
                icalproperty_set_dtstart(start, t);
            }
        }
        if (bounded)
            ++kept;
        else
            dropped.push_back(c);
    }
    // Removal waits until the walk over the children is done.
    for (icalcomponent* c : dropped) {
        icalcomponent_remove_component(copy, c);
        icalcomponent_free(c);
    }
    // With nothing kept the copy is freed and null is returned, which timezone caches as no zone.
    if (kept > 0) return copy;
    icalcomponent_free(copy);
    return nullptr;
}

} // namespace ICalendarRecurrence
