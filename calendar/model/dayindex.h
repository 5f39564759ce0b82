// The index of the store's occurrences by local date, so that the day lists and the year
// view's marks (daylists.h) ask only the events that can occur on a date instead of walking
// the whole store at every day.
//
// An event without a repeat rule is filed under the date of its start. A repeating event is
// filed by its rule over the blocks of dates asked for: the blocks are worked out when a date
// in them is first asked and kept until the store changes. Every event found so is checked
// once more with CalendarEventOccursOn (repeats.h) before it is given, so the answers are
// exactly those of that test over the whole store.
//
// The index sees for itself when events are added, removed or replaced in CalendarEvents (it
// keeps the list it was built from). A change made in place to a stored event (its start, its
// repeat rule, its exceptions, its weekday codes) is told by CalendarDayIndexForget; the
// store's load, save, merge and delete do that.
// User-interface thread only.
#pragma once

#include "platform/vcl/sysutils.h"

#include <vector>

// Gives in `positions` the indexes in CalendarEvents, ascending, of the stored events that
// have an occurrence starting on the local date of `day`, whoever owns them.
void CalendarDayIndexEvents(TDateTime day, std::vector<int>& positions);

// The stored events were changed in place: the index is worked out again at the next
// question.
void CalendarDayIndexForget();
