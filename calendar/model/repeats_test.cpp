// Repeats and occurrences: tables of (event, moment, direction) -> local time of the found
// occurrence, of (event, day) -> whether it occurs, and of the event placed on a date, each
// run under the zones of New York, Berlin, Sydney, UTC and Kolkata. Every expectation is in
// local time, so one table holds for every zone.
#include "calendar/model/repeats.h"

#include "calendar/model/dates.h"
#include "foundation/timeconv.h"

#include "calendar/model/dates_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Repeats = ZoneTest;

// Takes the month as 1 to 12 and hands it on counted from 0. The result depends on the zone in
// force at the call, so it has to be called after use_zone; a value computed earlier would belong
// to another zone.
int32_t local(int year, int month, int day, int hour = 0, int minute = 0) {
    return date_local_to_utc(year, month - 1, day, hour, minute, 0);
}

// "2005-01-10 09:00" of the local time of t, or "none" for 0.
std::string shown(int32_t t) {
    // The searches return 0 for no occurrence, so 0 is caught before the conversion, which would
    // otherwise print a date at the start of 1970.
    if (t == 0) return "none";
    hl_tm fields;
    // A failed conversion yields a text that no table expects, so it shows up as a mismatch and
    // not as an empty or stale date.
    if (!timelib_localtime_copy(&t, &fields)) return "bad";
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Seconds are left out,
    // so two moments within the same minute give equal texts.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min);
    return text;
}

// Events are built inside the zone of the case, so each is a function of nothing.
using Maker = std::function<CalendarEvent()>;

// Repeat type 1 is the rule by interval. The raw x_ fields are set first and
// CalendarEventCalculate runs last, because it works out the derived fields from them; a field set
// afterwards needs another call before the derived ones follow it.
CalendarEvent every_days(int days, int32_t start, int duration = 3600) {
    CalendarEvent ev;
    ev.x_event_start = start;
    ev.x_duration = duration;
    ev.x_repeat_type = 1;
    // The interval is kept in seconds: a weekly event, days = 7, gets 604800. The occurrences
    // still keep their local time of day over a change of 23 or 25 hours, which the tests below
    // check.
    ev.x_repeat_interval = days * 86400;
    CalendarEventCalculate(ev);
    return ev;
}

// Repeat type 2 is the rule by month. In the tables below day_type 1 is Monday, 5 Friday, 7 a
// workday, 8 a weekend day and 9 the day of the month, and day_num 99 asks for the last such day.
// The makers give either every, a step in months, or on_month, one month of the year counted from
// 1; kNoMonth gives neither.
CalendarEvent month_rule(int day_type, int day_num, int every, int on_month, int32_t start) {
    CalendarEvent ev;
    ev.x_event_start = start;
    ev.x_duration = 3600;
    ev.x_repeat_type = 2;
    ev.x_repeat_day_type = day_type;
    ev.x_repeat_day_num = day_num;
    ev.x_repeat_every_month = every;
    ev.x_repeat_on_month = on_month;
    CalendarEventCalculate(ev);
    return ev;
}

// The three lists run in parallel: entry i of each describes the same exception, so they must grow
// together. The date is a local midnight and the time is in seconds after it. A time of 0 with a
// duration of 0 cancels the date, and so does a negative time. The event is taken by value, so the
// one passed in stays as it was.
CalendarEvent with_exception(CalendarEvent ev, int32_t date, int time, int duration) {
    ev.x_repeat_exceptions.Add(date);
    ev.x_repeat_exceptions_time.Add(time);
    ev.x_repeat_exceptions_duration.Add(duration);
    CalendarEventCalculate(ev);
    return ev;
}

// The index counts from Sunday as 0, so 2 is Tuesday: 16 January 2024, a Tuesday, is the date the
// tables see dropped or moved. Code 1 drops the weekday; code 2 gives it its own time, in seconds
// after midnight, and its own duration.
CalendarEvent with_weekday(CalendarEvent ev, int weekday, int code, int time = 0,
                           int duration = 0) {
    ev.x_alternative_day_mask[weekday] = code;
    ev.x_alternative_day_time[weekday] = time;
    ev.x_alternative_day_duration[weekday] = duration;
    CalendarEventCalculate(ev);
    return ev;
}

// The limit is a moment, not a date, and the two questions read it differently. With the limit at
// 09:00 on 20 January and occurrences at 10:00, the search finds nothing on the 20th, while the
// question whether the event occurs on that date is answered yes.
CalendarEvent ending(CalendarEvent ev, int32_t last) {
    ev.x_event_last_repeat_at = last;
    CalendarEventCalculate(ev);
    return ev;
}

// The makers below call local only when they are run, so the same maker gives 09:00 local time in
// whichever zone the test has just set. Building the events once here would fix them to the zone
// of program start.
const Maker kDaily = [] { return every_days(1, local(2024, 1, 10, 9)); };
const Maker kWeeklyCancelled = [] {
    return with_exception(every_days(7, local(2024, 1, 10, 9)), local(2024, 1, 17), 0, 0);
};
// 34201 is 9 * 3600 + 30 * 60 + 1, so the occurrence of 1 February moves from 09:00 to 09:30 and
// lasts half an hour. The date lies just past a month end, so a search starting on 31 January has
// to look into the next month to see the exception.
const Maker kDailyMovedFeb1 = [] {
    return with_exception(kDaily(), local(2024, 2, 1), 34201, 1800);
};
// 50400 is 14 * 3600, so Tuesdays move from 09:00 to 14:00 and last ten minutes.
const Maker kDailyTuesdayAt14 = [] { return with_weekday(kDaily(), 2, 2, 50400, 600); };
const Maker kDailyNoTuesday = [] { return with_weekday(kDaily(), 2, 1); };
const Maker kSecondMonday = [] { return month_rule(1, 2, 1, 0, local(2005, 1, 10, 9)); };
const Maker kLastDay = [] { return month_rule(9, 99, 1, 0, local(2004, 1, 31, 9)); };
const Maker kThirtyFirst = [] { return month_rule(9, 31, 1, 0, local(2005, 1, 31, 9)); };
// The start, 3 January 2005, does not satisfy its own rule: the last workday of that month is
// Monday the 31st, which is the first date the search gives from 4 January on.
const Maker kLastWorkday = [] { return month_rule(7, 99, 1, 0, local(2005, 1, 3, 9)); };
const Maker kFirstWeekendDay = [] { return month_rule(8, 1, 1, 0, local(2005, 1, 1, 9)); };
const Maker kMarch15 = [] { return month_rule(9, 15, 0, 3, local(2005, 3, 15, 9)); };
const Maker kLeapDay = [] { return month_rule(9, 29, 0, 2, local(2004, 2, 29, 9)); };
// A month with four Fridays has no occurrence. After 29 March 2024 the rule passes over April,
// whose last Friday is the 26th and the fourth, and lands on 31 May.
const Maker kFifthFriday = [] { return month_rule(5, 5, 1, 0, local(2024, 3, 29, 9)); };
// The step is counted from the month of the start: January, March, May. February is an off month,
// so a search from 1 February goes to 10 March, or back to 10 January.
const Maker kTenthEveryOtherMonth = [] { return month_rule(9, 10, 2, 0, local(2024, 1, 10, 9)); };
const Maker kNoMonth = [] { return month_rule(9, 10, 0, 0, local(2024, 1, 10, 9)); };
const Maker kDailyEnding = [] {
    return ending(every_days(1, local(2024, 1, 10, 10)), local(2024, 1, 20, 9));
};
// No repeat rule is set, and the one date falls on a Tuesday that the weekday codes drop. The
// search still returns it, since it finds a single event by its start, while the question by date
// answers no. The tables hold both answers.
const Maker kOnceOnNoTuesday = [] {
    CalendarEvent ev;
    ev.x_event_start = local(2024, 1, 16, 9);
    ev.x_duration = 3600;
    return with_weekday(ev, 2, 1);
};
// With each weekday dropped and no last date, a forward search that stopped only at a hit would
// not end. The cases expect it to give up and report none.
const Maker kDailyNoDayAtAll = [] {
    CalendarEvent ev = kDaily();
    for (int day = 0; day < 7; ++day)
        ev.x_alternative_day_mask[day] = 1;
    return ev;
};
const Maker kEveryThirdDay = [] { return every_days(3, local(2024, 1, 1, 9)); };
// The cancelled date is the start itself, so the first occurrence is not simply x_event_start: a
// search from 1 January must give the 11th.
const Maker kDailyFirstCancelled = [] {
    return with_exception(kDaily(), local(2024, 1, 10), 0, 0);
};
// Starts on 1 March 2024, ahead of the spring changes of New York (10 March) and Berlin (31 March)
// and the autumn change of Sydney (7 April), so its series runs over all three.
const Maker kDailyAcrossChanges = [] { return every_days(1, local(2024, 3, 1, 9)); };
// An interval under 86400 seconds is not walked: the search gives none, and the event occurs on
// its start date but not on the next day.
const Maker kHourly = [] {
    CalendarEvent ev = kDaily();
    ev.x_repeat_interval = 3600;
    return ev;
};
// A type with no rule is refused outright. Unlike the interval that is too short, it does not even
// occur on its start date.
const Maker kUnknownType = [] {
    CalendarEvent ev = kDaily();
    ev.x_repeat_type = 3;
    return ev;
};
const Maker kNegativeException = [] { return with_exception(kDaily(), local(2024, 1, 12), -5, 0); };

// Both the event and the moment to search from are held as functions, so they can be worked out
// anew once a zone is set. The expected text is in the form shown gives, with "none" for a search
// that finds nothing.
struct FindCase {
    const char* name;
    const Maker* event;
    int32_t (*from)();
    bool backward;
    const char* expected;
};

// A lambda that captures nothing converts to the plain function pointer of FindCase::from. The
// macro takes a variable number of arguments so that the hour and minute may be left out and
// default to midnight.
#define AT(...) [] { return local(__VA_ARGS__); }

// The moment asked from is itself included in both directions: from exactly 09:00 on 15 January
// the daily event gives that same moment forward and back. At 08:59 the backward search falls to
// the 14th, and at 10:00 the forward one goes on to the 16th. A caller that wants the following
// occurrence therefore asks from one second later.
const FindCase kFindCases[] = {
    {"daily, from 10:00", &kDaily, AT(2024, 1, 15, 10), false, "2024-01-16 09:00"},
    {"daily, from exactly 09:00", &kDaily, AT(2024, 1, 15, 9), false, "2024-01-15 09:00"},
    {"daily, back from 08:59", &kDaily, AT(2024, 1, 15, 8, 59), true, "2024-01-14 09:00"},
    {"daily, back from 09:00", &kDaily, AT(2024, 1, 15, 9), true, "2024-01-15 09:00"},
    {"daily, from before the start", &kDaily, AT(2024, 1, 1), false, "2024-01-10 09:00"},
    {"daily, back from before the start", &kDaily, AT(2024, 1, 1), true, "none"},
    {"daily, across the month end", &kDaily, AT(2024, 1, 31, 10), false, "2024-02-01 09:00"},
    {"weekly, cancelled date skipped", &kWeeklyCancelled, AT(2024, 1, 11), false,
     "2024-01-24 09:00"},
    {"weekly, cancelled date skipped back", &kWeeklyCancelled, AT(2024, 1, 23), true,
     "2024-01-10 09:00"},
    {"moved exception, past t's month end", &kDailyMovedFeb1, AT(2024, 1, 31, 10), false,
     "2024-02-01 09:30"},
    {"moved exception, from its midnight", &kDailyMovedFeb1, AT(2024, 2, 1), false,
     "2024-02-01 09:30"},
    {"moved exception, back from its evening", &kDailyMovedFeb1, AT(2024, 2, 1, 20), true,
     "2024-02-01 09:30"},
    {"weekday code 2 moves to 14:00", &kDailyTuesdayAt14, AT(2024, 1, 15, 10), false,
     "2024-01-16 14:00"},
    {"weekday code 1 drops the day", &kDailyNoTuesday, AT(2024, 1, 15, 10), false,
     "2024-01-17 09:00"},
    {"weekday code 1 dropped back", &kDailyNoTuesday, AT(2024, 1, 17, 8), true, "2024-01-15 09:00"},
    {"second Monday, first", &kSecondMonday, AT(2005, 1, 1), false, "2005-01-10 09:00"},
    {"second Monday, after the first", &kSecondMonday, AT(2005, 1, 10, 9, 1), false,
     "2005-02-14 09:00"},
    {"second Monday, third", &kSecondMonday, AT(2005, 2, 14, 10), false, "2005-03-14 09:00"},
    {"second Monday, back", &kSecondMonday, AT(2005, 3, 13), true, "2005-02-14 09:00"},
    {"last day, leap February", &kLastDay, AT(2004, 2, 1), false, "2004-02-29 09:00"},
    {"last day, February", &kLastDay, AT(2005, 2, 1), false, "2005-02-28 09:00"},
    {"last day, January", &kLastDay, AT(2004, 1, 1), false, "2004-01-31 09:00"},
    {"31st, April passed over", &kThirtyFirst, AT(2005, 4, 10), false, "2005-05-31 09:00"},
    {"31st, from 1 May", &kThirtyFirst, AT(2005, 5, 1), false, "2005-05-31 09:00"},
    {"31st, back over April", &kThirtyFirst, AT(2005, 5, 30), true, "2005-03-31 09:00"},
    {"last workday", &kLastWorkday, AT(2005, 1, 4), false, "2005-01-31 09:00"},
    {"first weekend day", &kFirstWeekendDay, AT(2005, 1, 2), false, "2005-02-05 09:00"},
    {"yearly 15 March, from 16 March", &kMarch15, AT(2005, 3, 16), false, "2006-03-15 09:00"},
    {"yearly 15 March, back", &kMarch15, AT(2006, 3, 14), true, "2005-03-15 09:00"},
    {"yearly 29 February", &kLeapDay, AT(2004, 3, 1), false, "2008-02-29 09:00"},
    {"fifth Friday", &kFifthFriday, AT(2024, 3, 30), false, "2024-05-31 09:00"},
    {"every other month", &kTenthEveryOtherMonth, AT(2024, 2, 1), false, "2024-03-10 09:00"},
    {"every other month, back", &kTenthEveryOtherMonth, AT(2024, 2, 1), true, "2024-01-10 09:00"},
    {"month rule without a month", &kNoMonth, AT(2024, 1, 1), false, "none"},
    {"month rule without a month, back", &kNoMonth, AT(2024, 2, 1), true, "none"},
    {"ended before the day's time", &kDailyEnding, AT(2024, 1, 20), false, "none"},
    {"ended, back from later", &kDailyEnding, AT(2024, 1, 25), true, "2024-01-19 10:00"},
    {"once, on a dropped weekday", &kOnceOnNoTuesday, AT(2024, 1, 1), false, "2024-01-16 09:00"},
    {"once, back", &kOnceOnNoTuesday, AT(2024, 2, 1), true, "2024-01-16 09:00"},
    {"once, after it", &kOnceOnNoTuesday, AT(2024, 2, 1), false, "none"},
    {"100 candidates dropped", &kDailyNoDayAtAll, AT(2024, 1, 15), false, "none"},
    {"100 candidates dropped, back", &kDailyNoDayAtAll, AT(2024, 3, 15), true, "none"},
    {"every third day", &kEveryThirdDay, AT(2024, 1, 2), false, "2024-01-04 09:00"},
    {"every third day, back", &kEveryThirdDay, AT(2024, 1, 6), true, "2024-01-04 09:00"},
    {"every third day, on one", &kEveryThirdDay, AT(2024, 1, 4, 9), false, "2024-01-04 09:00"},
    {"first occurrence cancelled", &kDailyFirstCancelled, AT(2024, 1, 1), false,
     "2024-01-11 09:00"},
    {"interval under a day", &kHourly, AT(2024, 1, 1), false, "none"},
    {"unknown repeat type", &kUnknownType, AT(2024, 1, 1), false, "none"},
    {"unknown repeat type, back", &kUnknownType, AT(2024, 2, 1), true, "none"},
    {"negative exception time cancels", &kNegativeException, AT(2024, 1, 11, 10), false,
     "2024-01-13 09:00"},
    {"daily, on the day New York changes", &kDailyAcrossChanges, AT(2024, 3, 10), false,
     "2024-03-10 09:00"},
    {"daily, on the day Berlin changes", &kDailyAcrossChanges, AT(2024, 3, 31, 3), false,
     "2024-03-31 09:00"},
    {"daily, on the day Sydney changes", &kDailyAcrossChanges, AT(2024, 4, 7, 3), false,
     "2024-04-07 09:00"},
    {"daily, back over New York's change", &kDailyAcrossChanges, AT(2024, 3, 11, 8), true,
     "2024-03-10 09:00"},
};

// The time texts of an occurrence: the local start, and " - " and the end when it lasts; none
// for an event without a time of day. The end is the start's local time and the duration, so a
// daylight saving change between them does not move it.
TEST_F(Repeats, TimeTextsOfTheStartAndTheEnd) {
    // The zone is set before the table is built, because its rows call local at once. Berlin goes
    // from 02:00 to 03:00 in the night after 28 March 2026: three hours from 23:00 on are shown as
    // 2:00 AM, where counting elapsed time would give 3:00 AM.
    use_zone("Europe/Berlin");
    const struct {
        int32_t start;
        // This duration is passed to the calculation and decides the end that is shown; x_duration
        // is stored on the event and decides whether there is a time of day at all. So -1 here
        // with a stored 600 shows the start alone, while a stored -1 empties both texts.
        int duration;
        int x_duration;
        const char* time_text;
        const char* short_time_text;
    } cases[] = {
        {local(2026, 3, 12, 9, 0), 1800, 1800, "9:00 AM - 9:30 AM", "9:00 AM"},
        {local(2026, 3, 12, 11, 45), 3600, 3600, "11:45 AM - 12:45 PM", "11:45 AM"},
        {local(2026, 3, 12, 23, 30), 7200, 7200, "11:30 PM - 1:30 AM", "11:30 PM"},
        {local(2026, 3, 28, 23, 0), 3 * 3600, 3 * 3600, "11:00 PM - 2:00 AM", "11:00 PM"},
        {local(2026, 3, 12, 0, 5), 0, 0, "12:05 AM", "12:05 AM"},
        {local(2026, 3, 12, 12, 0), -1, 600, "12:00 PM", "12:00 PM"},
        {local(2026, 3, 12, 10, 0), 3600, -1, "", ""},
    };
    for (const auto& c : cases) {
        CalendarEvent ev;
        // The texts start out filled, so the row without a time of day proves that they are
        // cleared and not merely left alone.
        ev.time_text = "left over from before";
        ev.short_time_text = "left over";
        ev.x_duration = c.x_duration;
        CalendarEventCalculateDo(ev, c.start, c.duration);
        EXPECT_EQ(ev.time_text.Text().str(), c.time_text);
        EXPECT_EQ(ev.short_time_text.Text().str(), c.short_time_text) << c.time_text;
    }
}

TEST_F(Repeats, SearchFindsTheOccurrenceInEveryZone) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        for (const FindCase& c : kFindCases) {
            // The event is built again for each zone, after use_zone, since its start is a moment
            // that depends on the zone.
            const CalendarEvent ev = (*c.event)();
            const int32_t from = c.from();
            EXPECT_EQ(shown(date_occurrence_find(ev, from, c.backward)), c.expected)
                << zone << ": " << c.name;
            // The same search through its TDateTime form must agree with the one in seconds. It
            // reports no occurrence as 0.0, and other results are turned back into seconds to
            // compare their texts.
            const TDateTime found = CalendarEventGetNextOccurance(ev, from, c.backward);
            if (std::string(c.expected) == "none")
                EXPECT_EQ(double(found), 0.0) << zone << ": " << c.name;
            else
                EXPECT_EQ(shown(DateTimeToTm(found)), c.expected) << zone << ": " << c.name;
        }
    }
}

TEST_F(Repeats, DailyTimeOfDayStaysAcrossEachZonesChanges) {
    // Hours between the 09:00 occurrences on the two days around each zone's changes.
    const struct {
        const char* zone;
        int year, month, day;
        // The real hours between the two occurrences. In New York 09:00 on 9 March to 09:00 on 10
        // March 2024 is 23 hours, or 82800 seconds; adding a fixed 86400 would land on 10:00.
        int hours;
    } cases[] = {
        {"America/New_York", 2024, 3, 9, 23},
        {"America/New_York", 2024, 11, 2, 25},
        {"Europe/Berlin", 2024, 3, 30, 23},
        {"Europe/Berlin", 2024, 10, 26, 25},
        {"Australia/Sydney", 2024, 10, 5, 23},
        {"Australia/Sydney", 2024, 4, 6, 25},
        {"UTC", 2024, 3, 9, 24},
        {"Asia/Kolkata", 2024, 3, 30, 24},
    };
    for (const auto& c : cases) {
        use_zone(c.zone);
        const CalendarEvent ev = every_days(1, local(2024, 1, 1, 9));
        const int32_t first = date_occurrence_find(ev, local(c.year, c.month, c.day), false);
        // The search includes its starting moment, so without the extra second it would return the
        // first occurrence again and the difference would be 0.
        const int32_t second = date_occurrence_find(ev, first + 1, false);
        EXPECT_EQ(shown(first), shown(local(c.year, c.month, c.day, 9))) << c.zone;
        EXPECT_EQ(second - first, c.hours * 3600) << c.zone << " " << c.month << "-" << c.day;
    }
}

TEST_F(Repeats, SearchPastTheLastTimeValueEndsWithNone) {
    // 19 January 2038 03:14:07 UTC is the last time value; later dates cannot be converted,
    // and the search reports them as no occurrence rather than a wrapped or guessed time.
    for (const char* zone : kTestZones) {
        use_zone(zone);
        const CalendarEvent ev = every_days(1, local(2038, 1, 10, 9));
        int32_t t = local(2038, 1, 16, 10);
        int found = 0;
        // The limit of five ends the loop even if the search never reports none; the upper bound
        // below then fails instead of the test hanging.
        for (; found < 5; ++found) {
            const int32_t next = date_occurrence_find(ev, t + 1, false);
            if (next == 0) break;
            EXPECT_GT(next, t) << zone;
            t = next;
        }
        // The count depends on the zone. On 19 January 09:00 in Sydney is still the 18th in UTC
        // and fits, while 09:00 in UTC lies past 03:14:07 and does not. Hence a range is checked,
        // not one number.
        EXPECT_GE(found, 1) << zone;
        EXPECT_LE(found, 3) << zone;
        EXPECT_EQ(date_occurrence_find(ev, t + 1, false), 0) << zone;
    }
}

// The day is kept as plain numbers because it is a calendar date, the same in each zone; only the
// event needs to be made after the zone is set.
struct DayCase {
    const char* name;
    const Maker* event;
    int year, month, day;
    bool occurs;
};

// These answers are about dates, so they may differ from the search, which weighs moments: the
// event ending at 09:00 on 20 January occurs on that date although its 10:00 occurrence is not
// found.
const DayCase kDayCases[] = {
    {"daily, start date", &kDaily, 2024, 1, 10, true},
    {"daily, before the start", &kDaily, 2024, 1, 9, false},
    {"daily, later", &kDaily, 2024, 3, 10, true},
    {"weekly, cancelled date", &kWeeklyCancelled, 2024, 1, 17, false},
    {"weekly, a week after it", &kWeeklyCancelled, 2024, 1, 24, true},
    {"weekly, off its weekday", &kWeeklyCancelled, 2024, 1, 25, false},
    {"moved exception still occurs", &kDailyMovedFeb1, 2024, 2, 1, true},
    {"weekday code 1", &kDailyNoTuesday, 2024, 1, 16, false},
    {"weekday code 2", &kDailyTuesdayAt14, 2024, 1, 16, true},
    {"second Monday of February", &kSecondMonday, 2005, 2, 14, true},
    {"first Monday of February", &kSecondMonday, 2005, 2, 7, false},
    {"last day, leap February", &kLastDay, 2004, 2, 29, true},
    {"last day, not the 28th in a leap year", &kLastDay, 2004, 2, 28, false},
    {"31st of May", &kThirtyFirst, 2005, 5, 31, true},
    {"31st of July", &kThirtyFirst, 2005, 7, 31, true},
    {"30th of April", &kThirtyFirst, 2005, 4, 30, false},
    {"last workday", &kLastWorkday, 2005, 1, 31, true},
    {"first weekend day", &kFirstWeekendDay, 2005, 2, 5, true},
    {"first weekend day, the Sunday after", &kFirstWeekendDay, 2005, 2, 6, false},
    {"yearly 15 March", &kMarch15, 2007, 3, 15, true},
    {"yearly 15 March, in April", &kMarch15, 2007, 4, 15, false},
    {"every other month, off month", &kTenthEveryOtherMonth, 2024, 2, 10, false},
    {"every other month, on month", &kTenthEveryOtherMonth, 2024, 5, 10, true},
    {"month rule without a month, its start", &kNoMonth, 2024, 1, 10, false},
    {"ended, its last date", &kDailyEnding, 2024, 1, 20, true},
    {"ended, the date after", &kDailyEnding, 2024, 1, 21, false},
    {"once, on a dropped weekday", &kOnceOnNoTuesday, 2024, 1, 16, false},
    {"every third day", &kEveryThirdDay, 2024, 1, 7, true},
    {"every third day, between", &kEveryThirdDay, 2024, 1, 8, false},
    {"interval under a day, its start", &kHourly, 2024, 1, 10, true},
    {"interval under a day, later", &kHourly, 2024, 1, 11, false},
    {"unknown repeat type, its start", &kUnknownType, 2024, 1, 10, false},
    {"negative exception time cancels", &kNegativeException, 2024, 1, 12, false},
    {"daily, New York's change day", &kDailyAcrossChanges, 2024, 3, 10, true},
    {"daily, Sydney's change day", &kDailyAcrossChanges, 2024, 10, 6, true},
};

TEST_F(Repeats, OccursOnTheLocalDateInEveryZone) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        for (const DayCase& c : kDayCases) {
            const CalendarEvent ev = (*c.event)();
            // The time of day of the asked day plays no part.
            for (double time : {0.0, 0.99})
                EXPECT_EQ(
                    CalendarEventOccursOn(ev, double(TDateTime(c.year, c.month, c.day)) + time),
                    c.occurs)
                    << zone << ": " << c.name << " at " << time;
        }
    }
}

// Placing an event rewrites its start and duration with those of the asked date, including a moved
// exception or a weekday's own time. For a month rule the date selects the month: asked for 1
// March 2005, the second Monday event lands on the 14th.
TEST_F(Repeats, EventPlacedOnADate) {
    const struct {
        const char* name;
        const Maker* event;
        int year, month, day;
        const char* start;
        int duration;
    } cases[] = {
        {"plain day", &kDaily, 2024, 1, 20, "2024-01-20 09:00", 3600},
        {"moved exception", &kDailyMovedFeb1, 2024, 2, 1, "2024-02-01 09:30", 1800},
        {"weekday alternative", &kDailyTuesdayAt14, 2024, 1, 23, "2024-01-23 14:00", 600},
        {"second Monday", &kSecondMonday, 2005, 3, 1, "2005-03-14 09:00", 3600},
        {"change day", &kDailyAcrossChanges, 2024, 3, 31, "2024-03-31 09:00", 3600},
    };
    for (const char* zone : kTestZones) {
        use_zone(zone);
        for (const auto& c : cases) {
            CalendarEvent ev = (*c.event)();
            CalendarEventAdjustTimeForDate(&ev, TDateTime(c.year, c.month, c.day));
            EXPECT_EQ(shown(ev.x_event_start), c.start) << zone << ": " << c.name;
            EXPECT_EQ(ev.x_duration, c.duration) << zone << ": " << c.name;
            // The occurrence fields and start_date must follow the rewritten start; without a
            // fresh calculation they would still describe the stored event.
            EXPECT_EQ(ev.occurrence_start, ev.x_event_start) << zone << ": " << c.name;
            EXPECT_EQ(ev.occurrence_end, ev.x_event_start + c.duration) << zone << ": " << c.name;
            EXPECT_EQ(shown(DateTimeToTm(ev.start_date)), c.start) << zone << ": " << c.name;
        }
        // A date that cannot be a time value leaves the event as it was.
        CalendarEvent ev = kDaily();
        // 1 January 2040 is past the last moment a signed 32-bit count of seconds can hold, which
        // falls in January 2038.
        CalendarEventAdjustTimeForDate(&ev, TDateTime(2040, 1, 1));
        EXPECT_EQ(ev.x_event_start, local(2024, 1, 10, 9)) << zone;
    }
}

// The times of ev's occurrence on day, asked under the date's question on, are those of a
// copy of ev moved to that date and adjusted for it.
void ExpectTimesOfTheAdjustedCopy(const CalendarEvent& ev, double day,
                                  const CalendarOccurrenceDate& on, const std::string& where) {
    // Shifts the start by whole days and keeps its time of day: with a start at N + 0.375, which
    // is 09:00 on day N, asking for day N + 3 gives N + 3.375.
    const double moved = ev.start_date + (day - std::floor(double(ev.start_date)));
    // The adjustment changes the event it is given, so it works on a copy; ev must stay as stored
    // for the direct question that follows.
    CalendarEvent copy = CalendarEventCopy(ev);
    copy.start_date = moved;
    CalendarEventAdjustTimeForDate(&copy, day);
    const CalendarOccurrenceTimes t = CalendarEventOccurrenceTimes(ev, on, moved);
    EXPECT_EQ(t.start, copy.x_event_start) << where;
    EXPECT_EQ(t.duration, copy.x_duration) << where;
    // Compared exactly, with no tolerance, so both ways have to arrive at the very same
    // floating-point value.
    EXPECT_EQ(double(t.start_date), double(copy.start_date)) << where;
    EXPECT_EQ(t.occurrence_end, copy.occurrence_end) << where;
    EXPECT_EQ(t.time_text, copy.time_text) << where;
    EXPECT_EQ(t.short_time_text, copy.short_time_text) << where;
}

// The window reads an occurrence's times off the stored event instead of changing a copy:
// for every kind of event, on dates with and without an occurrence, they are what the copy
// with its start moved onto the date becomes.
TEST_F(Repeats, OccurrenceTimesAreThoseOfTheAdjustedCopy) {
    // An event without a time of day, marked by a duration of -1, that also has its own time on
    // Wednesdays. Its start, 10 January 2024, is a Wednesday, so the two settings meet on the
    // first date asked. The second calculation is needed because x_duration changes after the
    // event was made.
    const Maker all_day = [] {
        CalendarEvent ev = with_weekday(kDaily(), 3, 2, 36000, -1);
        ev.x_duration = -1;
        CalendarEventCalculate(ev);
        return ev;
    };
    const Maker single = [] {
        CalendarEvent ev;
        ev.x_event_start = local(2024, 1, 10, 9);
        ev.x_duration = 5400;
        CalendarEventCalculate(ev);
        return ev;
    };
    // Failure messages name an event by its position in this list, counted from 0.
    const Maker* makers[] = {&kDaily,
                             &kWeeklyCancelled,
                             &kDailyMovedFeb1,
                             &kDailyTuesdayAt14,
                             &kDailyNoTuesday,
                             &kSecondMonday,
                             &kLastDay,
                             &kMarch15,
                             &kDailyEnding,
                             &kEveryThirdDay,
                             &kDailyAcrossChanges,
                             &kHourly,
                             &kUnknownType,
                             &kNegativeException,
                             &all_day,
                             &single};
    for (const char* zone : kTestZones) {
        use_zone(zone);
        for (size_t m = 0; m < std::size(makers); ++m) {
            const CalendarEvent ev = (*makers[m])();
            const double first = std::floor(double(ev.start_date));
            // The offsets aim at particular dates of the events starting on 10 January 2024: the
            // day before the start, the 12th with its negative exception (+2), Tuesdays the 16th
            // and 23rd (+6, +13), the moved 1 February (+22) and 14 March, after New York's change
            // (+64). The last day cannot be held as a time value.
            for (double day : {first - 1, first, first + 1, first + 2, first + 6, first + 13,
                               first + 22, first + 40, first + 64, double(TDateTime(2040, 1, 1))}) {
                ExpectTimesOfTheAdjustedCopy(ev, day, CalendarOccurrenceDateOf(day),
                                             std::string(zone) + ": event " + std::to_string(m) +
                                                 " on day " + std::to_string(day));
            }
        }
    }
}

// The events of one date share the date's conversions: every kind of event asked under one
// question of the date gets the times of its adjusted copy, over the dates of two months
// that cross a daylight saving change, and a question made after the zone changed gets those
// of the new zone.
TEST_F(Repeats, OneDateQuestionServesEveryEvent) {
    const Maker never_converted = [] {
        CalendarEvent ev = kDaily();
        ev.x_event_start = -86400; // before 1970: no local time
        CalendarEventCalculate(ev);
        return ev;
    };
    const Maker* makers[] = {&kDaily,
                             &kWeeklyCancelled,
                             &kDailyMovedFeb1,
                             &kDailyTuesdayAt14,
                             &kDailyNoTuesday,
                             &kSecondMonday,
                             &kLastDay,
                             &kThirtyFirst,
                             &kLastWorkday,
                             &kFirstWeekendDay,
                             &kMarch15,
                             &kLeapDay,
                             &kFifthFriday,
                             &kTenthEveryOtherMonth,
                             &kNoMonth,
                             &kDailyEnding,
                             &kOnceOnNoTuesday,
                             &kDailyNoDayAtAll,
                             &kEveryThirdDay,
                             &kDailyFirstCancelled,
                             &kDailyAcrossChanges,
                             &kHourly,
                             &kUnknownType,
                             &kNegativeException,
                             &never_converted};
    // One question is made for the date and handed to the events in turn, so an answer that
    // depended on which event asked before would show as a difference. Both the events and the
    // question are made inside the call, after the caller has set the zone.
    const auto check = [&](const char* zone, double day) {
        std::vector<CalendarEvent> events;
        for (const Maker* maker : makers)
            events.push_back((*maker)());
        const CalendarOccurrenceDate on = CalendarOccurrenceDateOf(day);
        for (size_t m = 0; m < events.size(); ++m) {
            ExpectTimesOfTheAdjustedCopy(events[m], day, on,
                                         std::string(zone) + ": event " + std::to_string(m) +
                                             " on day " + std::to_string(day));
        }
    };
    for (const char* zone : kTestZones) {
        use_zone(zone);
        // Days are whole numbers, so adding 1 stays exact. The range runs to 9 April and covers
        // the changes of New York, Berlin and Sydney.
        for (double day = double(TDateTime(2024, 1, 25)); day < double(TDateTime(2024, 4, 10));
             day += 1)
            check(zone, day);
    }
    // Berlin's own change day is asked in Berlin and straight after in Sydney. A conversion
    // remembered by date alone would carry Berlin's times into the second check.
    const double day = double(TDateTime(2024, 3, 31));
    use_zone("Europe/Berlin");
    check("Europe/Berlin", day);
    use_zone("Australia/Sydney");
    check("Australia/Sydney after Europe/Berlin", day);
}

TEST_F(Repeats, DerivedFields) {
    for (const char* zone : kTestZones) {
        use_zone(zone);
        CalendarEvent ev = with_exception(kDaily(), local(2024, 2, 1), 34201, 1800);
        ev.x_event_last_repeat_at = local(2024, 6, 1);
        // The start and duration passed here differ from the stored 09:00 and one hour, which
        // shows that the occurrence fields come from the arguments: 09:05 and 5400 seconds give
        // 10:35. The last repeat date and the exception lists still come from the stored fields.
        CalendarEventCalculateDo(ev, local(2024, 1, 12, 9, 5), 5400);
        EXPECT_EQ(ev.time_text, "9:05 AM - 10:35 AM") << zone;
        EXPECT_EQ(ev.short_time_text, "9:05 AM") << zone;
        EXPECT_EQ(ev.occurrence_end - ev.occurrence_start, 5400) << zone;
        // A TDateTime counts days, so 5400 seconds are 0.0625. The tolerance of 1e-9 days is under
        // a tenth of a millisecond.
        EXPECT_NEAR(double(ev.end_date) - double(ev.start_date), 5400 / 86400.0, 1e-9) << zone;
        EXPECT_NEAR(double(ev.last_repeat_date), double(TDateTime(2024, 6, 1)), 1e-9) << zone;
        EXPECT_EQ(ev.start_tm.tm_hour, 9) << zone;
        EXPECT_EQ(ev.end_tm.tm_min, 35) << zone;
        // These two checks stop the test on failure, because the lines after them read the first
        // item of each list.
        ASSERT_EQ(ev.exception_dates.Count(), 1) << zone;
        ASSERT_EQ(ev.exception_tms.Count(), 1) << zone;
        EXPECT_NEAR(double(ev.exception_dates.Item(0)), double(TDateTime(2024, 2, 1)), 1e-9);
        EXPECT_EQ(ev.exception_tms.Item(0).tm_mday, 1) << zone;
        // tm_mon counts from 0, so 1 is February.
        EXPECT_EQ(ev.exception_tms.Item(0).tm_mon, 1) << zone;

        // Without a time of day: no texts, the end is the start, end_tm a second before.
        CalendarEvent allday;
        allday.x_event_start = local(2024, 1, 12);
        allday.x_duration = -1;
        CalendarEventCalculate(allday);
        EXPECT_EQ(allday.time_text, "") << zone;
        EXPECT_EQ(allday.short_time_text, "") << zone;
        EXPECT_EQ(allday.occurrence_end, allday.occurrence_start) << zone;
        // One second before midnight on the 12th is 23:59:59 on the 11th, so the end fields name
        // the day before the start although occurrence_end equals occurrence_start.
        EXPECT_EQ(shown(allday.x_event_start - 1), shown(date_tm_to_utc(allday.end_tm))) << zone;
        EXPECT_EQ(allday.end_tm.tm_mday, 11) << zone;
        EXPECT_EQ(allday.end_tm.tm_hour, 23) << zone;

        // A duration of 0 shows the start alone.
        CalendarEvent instant;
        instant.x_event_start = local(2024, 1, 12, 15, 0);
        CalendarEventCalculate(instant);
        EXPECT_EQ(instant.time_text, "3:00 PM") << zone;
    }
}

// Checks the month rule's test of a single date, with months counted from 1. January 2005 has
// Mondays on 3, 10, 17, 24 and 31, so the 31st matches both number 5 and 99, the last. The fourth
// Monday of February, the 28th, is the last but not a fifth. Unknown types and impossible dates,
// such as 31 April or day 32, match nothing.
TEST_F(Repeats, DayRules) {
    const struct {
        int num, type, day, month, year;
        bool matches;
    } cases[] = {
        {2, 1, 10, 1, 2005, true},  {2, 1, 3, 1, 2005, false},   {1, 1, 3, 1, 2005, true},
        {0, 1, 3, 1, 2005, true},   {99, 1, 31, 1, 2005, true},  {99, 1, 24, 1, 2005, false},
        {5, 1, 31, 1, 2005, true},  {5, 1, 28, 2, 2005, false},  {99, 9, 29, 2, 2004, true},
        {99, 9, 28, 2, 2005, true}, {31, 9, 31, 4, 2005, false}, {31, 9, 31, 5, 2005, true},
        {99, 7, 31, 1, 2005, true}, {99, 7, 28, 1, 2005, false}, {1, 7, 3, 1, 2005, true},
        {1, 8, 1, 1, 2005, true},   {2, 8, 2, 1, 2005, true},    {99, 8, 30, 1, 2005, true},
        {0, 7, 3, 1, 2005, false},  {40, 7, 3, 1, 2005, false},  {1, 10, 1, 1, 2005, false},
        {1, -1, 1, 1, 2005, false}, {1, 9, 32, 1, 2005, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(date_day_rule_matches(c.num, c.type, c.day, c.month, c.year), c.matches)
            << c.num << " " << c.type << " " << c.day << "/" << c.month << "/" << c.year;
}

} // namespace
