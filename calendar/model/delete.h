// Deleting events and exception dates: the one question through which the user deletes
// events (all occurrences, one date, or one date and every later one), the removal of one
// event from the store, the calendar file and the server, the exception dates of repeating
// events, and the text of one exception date in the event editor's list.
//
// Deletion scope: 0 all occurrences (the whole events go), 1 this date only (a repeating
// event gets a cancelled exception date, a single event starting on that date goes), 2 this
// date and every later one (a repeating event's repeats end the second before that date, a
// single event starting at or after it goes). Any other value deletes like 0 and is asked
// about like a plain deletion.
//
// The question is asked only when the preference that governs it is on, and its check box
// turns that preference off (or on) directly; nothing saves the preferences here:
//   calendar_confirm_delete_multiple   two or more events,
//   calendar_confirm_delete_repeating  one event, scope 0, and it repeats,
//   calendar_confirm_delete            otherwise.
// The question is modal, so the caller must not be a socket, timer or thread callback (the
// modal guard of runtime/modal.h treats that as a fault). It works on the copies of the
// events taken before it asked, each only while the stored event is still that copy: one
// removed or changed meanwhile (a merge from the server) is left as it now is, with a queued
// message that says so.
//
// Rights: events of another owner are changed only when the address book lets the user edit
// that owner's calendar (CalendarMayEditOwner, store.h). Without the right a deletion is
// refused with the queued message "You are not allowed to edit the calendar of %s", as a save
// is, and the event stays in the store and on the server.
//
// Exception dates: entry i of x_repeat_exceptions (the date's local midnight), of
// x_repeat_exceptions_time (0 cancelled, else the new start in seconds past midnight plus 1)
// and of x_repeat_exceptions_duration, and their mirrors exception_dates and exception_tms,
// describe one date; x_repeat_exceptions is kept ascending, and an added date goes into all
// five lists at one index, so the lists keep one length.
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"
#include "runtime/alist.h"

class TIForm;
class TListBox;

// Asks over `owner` (null: the work area) and deletes. edit_date is the date of the
// occurrence the user picked (scopes 1 and 2). True when the deletion was carried out, also
// when no question was asked and whatever the single saves and deletions gave; false when no
// identity of `ids` is in the store or the user did not press the deleting button.
bool CalendarEventDeleteAsk(TIForm* owner, AList<EventID> ids, TDateTime edit_date, int scope);
bool CalendarEventDeleteAsk(TIForm* owner, EventID id, TDateTime edit_date, int scope);

// Removes the first stored event with the identity of `event`: queues its deletion on the
// server, frees the record keeping the order of the others, writes the calendar file (a
// failure is only logged) and refreshes the calendar windows. Nothing for a number of 0 or
// below, an identity not in the store, or another owner whose calendar the user may not edit.
// When the session cannot record the deletion ("calendar.del" not written), the event stays
// and a queued message says why.
void CalendarEventDelete(CalendarEvent event);

// Adds the exception date of the day of `date` to `event` (the caller's record) as a
// cancelled occurrence and gives its index; `list` (the editor's list of exceptions, or null)
// gets its text at that index. A date already present keeps its entries and its list text and
// gives its index, becoming cancelled when `cancel` is true. -1, with nothing changed, for a
// date that has no local midnight as a time value.
int CalendarEventExceptionAdd(CalendarEvent& event, TDateTime date, TListBox* list, bool cancel);

// The list text of exception `index`: the date in the long date format, " - ", then the
// translated "does not occur on this date" for a cancelled one, else the translated "from %s
// to %s" with its start and end as times without seconds.
AnsiString CalendarExceptionListBoxText(const CalendarEvent& event, int index);
