// The calendar window's event list, apart from any window: what one row shows and how two
// rows are ordered. The window (calendarday.h) fills the rows from the store and keeps one
// EventListKey per row, so that sorting compares these keys and never copies events out of
// the store.
//
// Every column's comparison gives its descending order; ascending is its exact reverse:
//   "Description"     descending: empty descriptions first, then Z to A (letter case
//                     ignored); ascending: A to Z, then the empty ones.
//   "Next Occurance"  descending: events without a next occurrence first (those with a
//                     previous one, the most recent first, then those with none at all), then
//                     those with one, the latest first; ascending: the soonest next occurrence
//                     first, then events with no occurrence, then those with only a previous
//                     one, the oldest first.
//   "Last Modified"   descending: the most recent change first, events without a change time
//                     last; equal times by description.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"

#include <cstdint>

// The columns of the list.
enum EventListColumn { kListDescription = 0, kListNextOccurance = 1, kListLastModified = 2 };

// What a row sorts by: the event's whole title, its next and its previous occurrence (local
// date-times; a whole part of 0 is none) as of the fill, and its "x_last_modified" (seconds
// since 1970, 0 none).
struct EventListKey {
    AnsiString description;
    TDateTime next_occurrence = 0;
    TDateTime previous_occurrence = 0;
    int32_t last_modified = 0;
};

// 0 for equal texts, -1 when a is empty, 1 when b is empty, otherwise b compared with a,
// letter case ignored (negative when b sorts before a).
int ACompare(const AnsiString& a, const AnsiString& b);
// Negative when a comes first in the column's order, ascending or descending (above).
int EventListCompareKeys(const EventListKey& a, const EventListKey& b, int column, bool ascending);

// The "Next Occurance" text: the date of the next occurrence, else "(Previous) " and the date
// of the previous one, else "-"; for an event with a time of day (timed) a blank and the time
// of that moment follow (nothing after the blank for "-").
AnsiString EventListNextText(TDateTime next, TDateTime previous, bool timed);
// The "Last Modified" text: the date, a blank and the time of the change; empty for none.
AnsiString EventListModifiedText(int32_t last_modified);
