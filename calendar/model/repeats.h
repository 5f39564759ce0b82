// Repeats and occurrences: the derived fields of an event for one occurrence, the test
// whether an occurrence starts on a local date, the search for the next or previous
// occurrence, and the event as it occurs on one date.
//
// Dates are local calendar dates and times of day local times of day (dates.h): a daily 09:00
// event stays at 09:00 local time across daylight saving changes. An occurrence belongs to the
// local date on which it starts. The repeat rule (event.h):
//   - x_repeat_type 0: the start alone; 1: every x_repeat_interval / 86400 days (whole days);
//     2: the month rule, every x_repeat_every_month months counted from the start's month, or
//     once a year in x_repeat_on_month when that step is below 1 (no occurrence at all when
//     both are below 1), on the day the day rule picks. Other types have no occurrence.
//   - per weekday: code 1 drops the occurrence, code 2 moves it to the weekday's alternative
//     time (seconds past midnight) with the alternative duration.
//   - per exception date (compared by local date): a time of 0 or below drops the occurrence,
//     a time t of 1 or more moves it to t - 1 seconds past midnight with the exception's
//     duration; a moved exception date wins over the weekday's alternative time.
//   - x_event_last_repeat_at above 0: the search gives nothing later than it; the day test
//     gives nothing on a later date.
// No occurrence is reported as 0 (seconds or TDateTime) or false; nothing is logged. A date
// whose conversion fails (-1) is no occurrence, never a time to compute with.
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"

#include <cstdint>

// Fills the derived fields for an occurrence at `start` lasting `duration` seconds:
// occurrence_start and occurrence_end (the start itself for a negative duration), start_date,
// end_date (start_date plus the duration as a fraction of days, also when negative), the time
// texts ("h:nn ampm", time_text adding " - " and the end time when the duration is above 0;
// both empty when the event's x_duration is negative), last_repeat_date, start_tm and end_tm
// (local), and one entry of exception_dates and exception_tms per exception date.
void CalendarEventCalculateDo(CalendarEvent& ev, int32_t start, int duration);

// The derived fields of the event's own first occurrence.
void CalendarEventCalculate(CalendarEvent& ev);
// CalendarEventCalculate a part at a time, for an event with very many exception dates: with
// `from` 0 every field but the exception dates' entries, and then the entries of up to `count`
// exception dates from `from` on. Gives where the next part begins: the number of exception
// dates once the event is done.
int CalendarEventCalculatePart(CalendarEvent& ev, int from, int count);

// Puts the record into its empty state (CalendarEventStructClear).
void CalendarEventClear(CalendarEvent& ev);

// Whether day `day` of month 1-12 of the full year satisfies the day rule: type 0-6 the num-th
// such weekday (0 = Sunday; num 1 or less the first, 99 the last), 7 the num-th day Monday to
// Friday, 8 the num-th Saturday or Sunday (99 the last of either), 9 day num of the month (99
// the last day). Any other type, and a day beyond the month, never matches.
bool date_day_rule_matches(int num, int type, int day, int month, int year);

// Whether `day` is the n-th day of its kind (weekend: Saturday or Sunday; otherwise Monday to
// Friday) in the month, counted from its first day, or from its last with from_end. An n above
// 31 counts as 31; an n of 0 or less never matches.
bool date_nth_kind_day(int day, int month, int year, int n, bool from_end, bool weekend);

// One candidate occurrence found by date from the local date of t: with inclusive, t's own
// date may be the candidate; the time of day is not compared with t. Weekday code 1 and
// cancelled exception dates are not applied here (the search does). 0 when the rule gives no
// date, the candidate lies after the end of the repeats or before the start, or a conversion
// fails.
int32_t date_occurrence_step(const CalendarEvent& ev, int32_t t, bool backward, bool inclusive);

// Forward: the first occurrence that starts at or after t; backward: the last one that starts
// at or before t; 0 when there is none among the first 100 candidates.
int32_t date_occurrence_find(const CalendarEvent& ev, int32_t t, bool backward);

// date_occurrence_find as a local TDateTime; 0 when there is none.
TDateTime CalendarEventGetNextOccurance(const CalendarEvent& ev, int32_t t, bool backward);

// Whether an occurrence of the event starts on the local date of `day` (its time of day plays
// no part). Reads start_date, last_repeat_date and exception_dates, so the event's derived
// fields must be those of its own start (CalendarEventCalculate).
bool CalendarEventOccursOn(const CalendarEvent& ev, TDateTime day);

// Turns *ev (the caller's copy) into its occurrence on the date of `date`, which names the
// start of that day: x_event_start becomes the first occurrence from that moment on, then the
// weekday's alternative time or a moved exception of that date sets the start's time of day
// and x_duration; the derived fields follow. A date that cannot be converted changes nothing.
void CalendarEventAdjustTimeForDate(CalendarEvent* ev, TDateTime date);

// What CalendarEventAdjustTimeForDate makes of a copy of the event whose start_date was moved
// onto the date (`moved_start`), read without the copy: the occurrence's start (x_event_start)
// and duration (x_duration), and the derived fields the calendar window shows of it. For a
// date that cannot be converted, or one the search and the day's times leave alone, they are
// the event's own, start_date that moved start. The time texts of an occurrence at the time
// of day and with the duration of the event's own start are the event's own. Reads the
// event's derived fields, which must be those of its own start (CalendarEventCalculate), as
// CalendarEventOccursOn does.
struct CalendarOccurrenceTimes {
    int32_t start = 0;
    int32_t duration = 0;
    TDateTime start_date = 0;
    int32_t occurrence_end = 0;
    ShortText time_text;
    ShortText short_time_text;
};
// What the times of every event on one date read of the date, worked out once for the date.
// The local conversions the times of the date's events make are kept for the date's question
// and shared among its events, and kept for the zone in force when the date was worked out
// (the TZ variable's text) for the questions of other dates in that zone: ask the times of a
// date's events right after working it out, before anything changes the zone.
struct CalendarOccurrenceDate {
    TDateTime date = 0;
    int32_t from = -1;     // DateTimeToTm of the date
    hl_tm fields = {};     // DateTimeToStructTm of the date
    int weekday = 0;       // 0 Sunday
    unsigned question = 0; // the date's kept conversions; 0 for none
    unsigned zone = 0;     // the zone in force when it was worked out, a number for the text
};
CalendarOccurrenceDate CalendarOccurrenceDateOf(TDateTime date);
CalendarOccurrenceTimes CalendarEventOccurrenceTimes(const CalendarEvent& ev,
                                                     const CalendarOccurrenceDate& date,
                                                     TDateTime moved_start);
