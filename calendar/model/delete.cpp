// Deleting events and exception dates (see delete.h).
#include "calendar/model/delete.h"

#include "calendar/model/dates.h"
#include "calendar/model/dayindex.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/store.h"
#include "foundation/format.h"
#include "foundation/timeconv.h"
#include "lang/confirmshortcuts.h"
#include "platform/vcl/listbox.h"
#include "prefs/store/accounts.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "shell/messagequeue.h"

#include <cmath>
#include <map>
#include <string>

namespace {

// The confirmation window's answer for its middle (deleting) button.
constexpr int kDeleteAnswer = 1;

// A TDateTime counts days, with the time of day as its fraction, so cutting the fraction leaves
// the date: 46091.75 (10 March 2026, 18:00) becomes 46091. Two values compare equal here exactly
// when they fall on one date.
double WholeDay(TDateTime value) {
    return std::trunc(static_cast<double>(value));
}

// The wording of one confirmation: the question itself and the caption of the button that carries
// the deletion out.
struct Question {
    AnsiString text;
    AnsiString button;
};

// Scope 0 means every occurrence, 1 the one date and 2 that date and all later ones. The scope
// shapes the wording only when something repeats; a list counts as repeating as soon as one of its
// events does. A single repeating event with scope 1 falls through to the plain question, as do
// events that do not repeat.
Question QuestionFor(bool repeating, bool several, int scope, TDateTime edit_date) {
    if (repeating && scope == 0)
        return {alang_get(several ? "Are you sure you want to delete all occurances of all "
                                    "these events?"
                                  : "Are you sure you want to delete all occurances of this "
                                    "event?"),
                alang_get("Delete all occurances")};
    if (repeating && scope == 2)
        return {alang_get(several ? "Are you sure you want to delete all future occurances of "
                                    "all these events?"
                                  : "Are you sure you want to delete all future occurances of "
                                    "this event?"),
                alang_get("Delete all future occurances")};
    if (repeating && scope == 1 && several)
        return {alang_getf("Are you sure you want to delete all these events on this date (%s)?",
                           FormatDateTime("ddddd", edit_date).c_str()),
                alang_get("Delete all selected events on this date")};
    return {alang_get(several ? "Are you sure you want to delete all these events?"
                              : "Are you sure you want to delete this event?"),
            alang_get("Delete")};
}

// The event's file-form pairs by name: two copies of one event may hold their pairs in
// another order.
std::map<std::string, std::string> PairsOf(CalendarEvent event) {
    APairs pairs;
    pairs.FromText(CalendarEventToText(event, true));
    std::map<std::string, std::string> by_name;
    const char* name;
    const char* value;
    // The map copies each name and value into its own strings, so the result outlives the local
    // pair list the pointers come from. Should a name occur twice, the last value stands.
    for (bool more = pairs.PairStart(&name, &value); more; more = pairs.PairNext(&name, &value))
        by_name[name] = value;
    return by_name;
}

// Whether the stored event is still the copy the user was asked about; says why not.
bool StillAsAsked(const CalendarEvent& asked) {
    // The event is looked up again by id and compared with the asked copy through the file form of
    // both. A difference in a field that this form does not carry therefore does not count as a
    // change.
    CalendarEvent now;
    const bool found = CalendarEventFind(asked.id, now);
    if (found && PairsOf(now) == PairsOf(CalendarEventCopy(asked))) return true;
    imsg("Event %d of [%s] %s while the deletion was asked; nothing done to it", asked.id.id,
         asked.id.user.c_str(), found ? "changed" : "went");
    QuillmateAddOKMessage(
        "", found ? alang_getf("The event '%s' was changed while you were asked, so it was not "
                               "deleted. Look at it again and delete it if you still want to.",
                               asked.x_name.c_str())
                  : alang_getf("The event '%s' was deleted elsewhere while you were asked.",
                               asked.x_name.c_str()));
    return false;
}

} // namespace

bool CalendarEventDeleteAsk(TIForm* owner, AList<EventID> ids, TDateTime edit_date, int scope) {
    AList<CalendarEvent> events;
    bool repeating = false;
    for (int i = 0; i < ids.Count(); ++i) {
        CalendarEvent event;
        // An id that is no longer in the store is dropped without a word; only if none is left
        // does the call end with false, before any question.
        if (!CalendarEventFind(ids.Item(i), event)) continue;
        if (event.x_repeat_type > 0) repeating = true;
        events.Add(event);
    }
    if (events.Count() == 0) return false;
    const bool several = events.Count() >= 2;

    // Without loaded preferences no question is asked and the deletion goes ahead, just as when
    // the governing setting is off.
    if (Preferences) {
        // Points at the one setting that decides whether to ask, and is handed on to the window
        // together with its checkbox caption, so the two must be switched together.
        bool* governing = &Preferences->calendar_confirm_delete;
        AnsiString check = alang_get("Confirm deleting events in future");
        if (repeating && scope == 0) {
            governing = &Preferences->calendar_confirm_delete_repeating;
            check = alang_get("Confirm deleting repeating events in future");
        }
        // Tested last so that it wins over the repeating case: for two events of which one
        // repeats, scope 0 asks under the setting for multiple events, while the question still
        // speaks of all occurrences.
        if (several) {
            governing = &Preferences->calendar_confirm_delete_multiple;
            check = alang_get("Confirm deleting multiple events in future");
        }
        if (*governing) {
            const Question q = QuestionFor(repeating, several, scope, edit_date);
            // Any answer but the deleting button ends the call here, before the first event is
            // touched.
            if (ConfirmWithCheckbox(owner, q.text, q.button, alang_get("Cancel"), "", check,
                                    governing) != kDeleteAnswer)
                return false;
        }
    }

    for (int i = 0; i < events.Count(); ++i) {
        CalendarEvent& event = events.Item(i);
        // The question may have been open while a merge from the server removed or changed
        // the event: the copy taken before it must not bring it back or overwrite the newer
        // one, so such an event is left as it now is and the user is told.
        if (!StillAsAsked(event)) continue;
        if (scope == 1) {
            if (event.x_repeat_type != 0) {
                // The exception goes into the local copy, and the save brings it to the store.
                // Passing true for cancel matters when the date already has an exception with
                // other times: that entry is turned into a cancelled one. A result of -1 means
                // nothing was added, so nothing is saved.
                if (CalendarEventExceptionAdd(event, edit_date, nullptr, true) >= 0)
                    CalendarEventSave(event, false, true);
            } else if (WholeDay(event.start_date) == WholeDay(edit_date)) {
                // An event that does not repeat is deleted only if it starts on the chosen date;
                // other selected ones stay.
                CalendarEventDelete(event);
            }
        } else if (scope == 2) {
            const int32_t midnight = DateTimeToTm(edit_date);
            if (midnight == -1) {
                emsg("Event %d not cut short: its date has no time value", event.id.id);
                continue;
            }
            // The last second before the chosen date, given that edit_date carries no time of day:
            // for 10 March the repeats end at 23:59:59 on 9 March, so the occurrence of the 10th
            // is the first to go. An earlier end already set is left alone.
            const int32_t cut = midnight - 1;
            if (event.x_repeat_type != 0) {
                // An end of 0 or below means the repeats never end, so it is always cut.
                if (event.x_event_last_repeat_at <= 0 || event.x_event_last_repeat_at > cut)
                    event.x_event_last_repeat_at = cut;
                CalendarEventSave(event, false, true);
            } else if (event.x_event_start > cut) {
                // Start after the cut means start at or after midnight of the chosen date; a
                // single event before it is kept.
                CalendarEventDelete(event);
            }
        } else {
            CalendarEventDelete(event);
        }
    }
    // True says the deletion was confirmed or needed no question, not that each event went: some
    // may have been passed over in the loop.
    return true;
}

bool CalendarEventDeleteAsk(TIForm* owner, EventID id, TDateTime edit_date, int scope) {
    AList<EventID> ids;
    ids.Add(id);
    return CalendarEventDeleteAsk(owner, ids, edit_date, scope);
}

void CalendarEventDelete(CalendarEvent event) {
    if (event.id.id <= 0) return;
    // This index is used again after the change notice below, so whoever receives the notice must
    // not add or remove store entries.
    const int index = CalendarEventFindIndex(event.id);
    if (index < 0) return;
    if (!CalendarMayEditOwner(event.id.user)) {
        emsg("Event %d of %s not deleted: the user may not edit that calendar", event.id.id,
             event.id.user.c_str());
        QuillmateAddOKMessage("", alang_getf("You are not allowed to edit the calendar of %s",
                                             event.id.user.c_str()));
        return;
    }
    CalendarEventChange deletion{event, true};
    // Sent while the event is still stored, because a receiver can set kept to stop the deletion.
    CalendarEventChangeNotice().Notify(deletion);
    if (deletion.kept) {
        // Freed now, the event would be fetched back after a restart: it stays until its
        // deletion can be kept.
        emsg("Event %d of [%s] not deleted: its deletion could not be recorded", event.id.id,
             event.id.user.c_str());
        QuillmateAddOKMessage(
            "",
            alang_getf("The event '%s' was not deleted: its deletion could not be recorded "
                       "in %s.",
                       event.x_name.c_str(), FileUserAccount(AnsiString("calendar.del")).c_str()));
        return;
    }
    CalendarEvent* stored = CalendarEvents.Item(index);
    CalendarEventStructClear(*stored);
    delete stored;
    CalendarEvents.Delete(index);
    // Must follow the removal: the day lists hand out pointers to the stored records, and the one
    // just freed must not be found through them.
    CalendarDayIndexForget();
    CalendarEventSaveDisk();
    CalendarDaysRefresh();
}

int CalendarEventExceptionAdd(CalendarEvent& event, TDateTime date, TListBox* list, bool cancel) {
    // Exceptions are kept by local midnight, so any time of day on a date leads to the same entry.
    date = WholeDay(date);
    const int32_t t = DateTimeToTm(date);
    if (t == -1) {
        emsg("No exception date added to event %d: the date has no time value", event.id.id);
        return -1;
    }
    AList<long>& dates = event.x_repeat_exceptions;
    for (int i = 0; i < dates.Count(); ++i) {
        // A date is entered once. If it is there already, its index is returned and the list box
        // is left as it is.
        if (dates.Item(i) != t) continue;
        if (cancel) event.x_repeat_exceptions_time.Item(i) = 0;
        return i;
    }
    // Keeps the dates ascending: adding the 10th to the 3rd, 17th and 24th stops at the 17th and
    // gives index 1. With no later date the entry goes to the end.
    int at = dates.Count();
    for (int i = 0; i < dates.Count(); ++i) {
        if (dates.Item(i) > t) {
            at = i;
            break;
        }
    }
    // Every parallel list gets its entry at the same index, the derived ones too, so that a
    // later look-up by index never reads past one of them. Lists that do not match the dates
    // (a record whose derived lists were never filled) are brought to their length first:
    // the time and duration with zeros, the derived dates from the dates themselves.
    const int count = dates.Count();
    if (event.x_repeat_exceptions_time.Count() != count)
        event.x_repeat_exceptions_time.SetCount(count);
    if (event.x_repeat_exceptions_duration.Count() != count)
        event.x_repeat_exceptions_duration.SetCount(count);
    if (event.exception_dates.Count() != count || event.exception_tms.Count() != count) {
        event.exception_dates.SetCount(count);
        event.exception_tms.SetCount(count);
        for (int i = 0; i < count; ++i) {
            const int32_t day = static_cast<int32_t>(dates.Item(i));
            event.exception_dates.Item(i) = TmToDateTime(day);
            timelib_localtime_copy(&day, &event.exception_tms.Item(i));
        }
    }
    hl_tm local = {};
    timelib_localtime_copy(&t, &local);
    dates.Insert(at, t);
    event.exception_dates.Insert(at, date);
    event.exception_tms.Insert(at, local);
    // A time of 0 marks the date as one without an occurrence, so a new entry is a cancelled one
    // whatever the cancel argument says.
    event.x_repeat_exceptions_time.Insert(at, 0);
    event.x_repeat_exceptions_duration.Insert(at, 0);
    // Comes after all the inserts, since the text is read from the event's lists at this index.
    // The box must hold one row per exception in the same order.
    if (list) list->Items()->Insert(at, CalendarExceptionListBoxText(event, at));
    return at;
}

AnsiString CalendarExceptionListBoxText(const CalendarEvent& event, int index) {
    const TDateTime date = event.exception_dates.Item(index);
    AnsiString text = FormatDateTime("dddddd", date);
    const int start = event.x_repeat_exceptions_time.Item(index);
    // Times are stored as seconds past midnight plus one, which leaves 0 free to mean no
    // occurrence while midnight itself is 1. A time of 36001 with a duration of 600 gives 36000
    // and 36600, that is from 10:00 to 10:10.
    if (start < 1) return text + " - " + alang_get("does not occur on this date");
    const int duration = event.x_repeat_exceptions_duration.Item(index);
    const TDateTime from = CalendarAdjustTimeUsingSecondsPastMidnight(date, start - 1);
    const TDateTime to = CalendarAdjustTimeUsingSecondsPastMidnight(date, start + duration - 1);
    return text + " - " +
           alang_getf("from %s to %s", TimeNoSeconds(from).c_str(), TimeNoSeconds(to).c_str());
}
