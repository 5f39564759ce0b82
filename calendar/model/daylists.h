// Day lists: which stored events the calendar window shows on one local date, in the order of
// their start, the hint text of a day cell, and whether anything at all occurs on a date (the
// marks of the year view).
//
// An event occurs on a date when one of its occurrences starts on that local date
// (CalendarEventOccursOn, repeats.h); an occurrence running past midnight belongs to its start
// day only. An event is shown when it is the user's own and the own calendar is shown, when
// its owner's calendar is shown (calendar_show_for_list, CalendarShowForUser), or, with the
// own calendar shown and calendar_show_shared_events on, when its owner is in the address
// book showing their calendar and the event's "p_share_with" (else "p_share_write_with")
// names the user's own address (a whole item, letter case ignored).
//
// Every call takes the events that occur on the date from the index of occurrences
// (dayindex.h), in the store's order; the store is never changed. CalendarGetDayEvents hands
// back copies that belong to the caller; the calendar window (which places each event at its
// occurrence with CalendarDayOccurrenceTimes and keeps what it shows of it) and
// the hint text take the stored events themselves from CalendarGetDayOccurrences, which
// copies nothing.
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "calendar/model/repeats.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"
#include "runtime/alist.h"

#include <vector>

// One entry of a day list: a stored event and its start_date moved by whole days onto the
// date of the list (the time of day that of the event's start).
struct CalendarDayOccurrence {
    const CalendarEvent* event;
    TDateTime start_date;
};

// The shown events that occur on the local date of `day`, in the order of
// CalendarGetDayEvents. The pointers are the store's own records: valid until the store
// next changes (a load, save, merge or deletion), and not to be changed through.
std::vector<CalendarDayOccurrence> CalendarGetDayOccurrences(TDateTime day);

// The times of each occurrence of the list on the date `on` (CalendarOccurrenceDateOf of the
// list's date), in the list's order: entry k is CalendarEventOccurrenceTimes of entry k of
// `found` with its start_date. Ask it right after `on` is worked out, as that function asks.
// The times of a date are kept for the next question of the same date with the same
// occurrences, until the store changes (a load, save, merge or deletion, or a change in place
// told by CalendarDayIndexForget, dayindex.h) or the zone does.
std::vector<CalendarOccurrenceTimes>
CalendarDayOccurrenceTimes(const std::vector<CalendarDayOccurrence>& found,
                           const CalendarOccurrenceDate& on);

// Copies of the shown events that occur on the local date of `day`, each with its start_date
// moved by whole days onto that date (its time of day and other time fields stay those of the
// event's start), ordered by CalenderOrderEvents.
AList<CalendarEvent> CalendarGetDayEvents(TDateTime day);

// The hint of the day: per event of CalendarGetDayEvents one line, its time_text, ": " and its
// name (the name alone for an empty time_text), lines joined by "\n"; empty for a day without
// events. The times are those of the event's start.
AnsiString CalendarGetDayList(TDateTime day);

// Whether any stored event occurs on the date, whoever owns it and whether shown or not.
bool CalendarDayHasEvents(TDateTime day);

// Orders the list by start_date, ascending, in place: a selection sort that takes each
// position in turn, finds the first strictly earliest later entry and exchanges the two. Of
// events with one start_date the later in the list can come out first (two of one time after
// an earlier one come back in reverse order).
void CalenderOrderEvents(AList<CalendarEvent>& events);
