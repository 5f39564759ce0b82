// The index of the store's occurrences by local date, so that the day lists and the year
// view's marks (daylists.h) ask only the events that can occur on a date instead of walking
// the whole store at every day.
//
// An event without a repeat rule is filed under the date of its start. A repeating event is
// filed by its rule over the blocks of dates asked for: the blocks are worked out when a date
// in them is first asked and kept until the store changes. What is filed is exactly what
// CalendarEventOccursOn (repeats.h) takes: a date the rule or the start gives is kept unless
// that test refuses it (a month rule's own start is asked of it; any other date of the rule
// it refuses only on a weekday without occurrences or when an exception date cancels it,
// which the index copies out of the event), so a question asks nothing more and the answers
// are exactly those of that test over the whole store.
//
// The index sees for itself when events are added, removed or replaced in CalendarEvents (it
// keeps the list it was built from). A change made in place to a stored event (its start, its
// owner, its repeat rule, its exceptions, its weekday codes and times, its duration and
// derived fields) is told by CalendarDayIndexForget; the store's load, save, merge and delete
// do that.
// User-interface thread only.
#pragma once

#include "platform/vcl/sysutils.h"

#include <vector>

// Gives in `positions` the indexes in CalendarEvents, ascending, of the stored events that
// have an occurrence starting on the local date of `day`, whoever owns them.
void CalendarDayIndexEvents(TDateTime day, std::vector<int>& positions);

// One event found on a date: its position in CalendarEvents, whether it is the user's own
// (its owner is empty) and its start_date, as the index read them from the event.
struct CalendarDayIndexEntry {
    int position;
    bool own;
    double start_date;
    bool operator==(const CalendarDayIndexEntry&) const = default;
};

// The same answer as CalendarDayIndexEvents, with what the day lists read of each event, so
// that they need not read the events they do not copy. True when the answer came from the
// index; false for a date it leaves to a walk over the store (one outside the years it holds).
bool CalendarDayIndexEntries(TDateTime day, std::vector<CalendarDayIndexEntry>& entries);

// The stored events were changed in place: the index is worked out again at the next
// question.
void CalendarDayIndexForget();

// A number that changes whenever the index is forgotten or worked out again (never 0), so
// that what is kept beside it of the stored events (the day lists' times of the dates asked)
// is known to be as old as the index.
unsigned CalendarDayIndexGeneration();
