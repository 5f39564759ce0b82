// The merge of server events, the shown calendars, the refresh of the calendar windows and
// the save of one event (see store.h).
#include "calendar/model/dayindex.h"
#include "calendar/model/reminderkeep.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/storefile.h"
#include "foundation/format.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "shell/messagequeue.h"

#include <string>

namespace {

// The refresh flag when no server session keeps it.
bool own_refresh_flag = false;

bool RefreshFlag() {
    return CalendarModelCalls.sync_refresh_display ? CalendarModelCalls.sync_refresh_display()
                                                   : own_refresh_flag;
}

void SetRefreshFlag(bool on) {
    if (CalendarModelCalls.sync_set_refresh_display)
        CalendarModelCalls.sync_set_refresh_display(on);
    else
        own_refresh_flag = on;
}

// How long a calendar file that could not be written waits before it is written again.
constexpr int kRetrySaveSeconds = 30;

void RetrySave(void*, TObject*) {
    AnsiString error;
    if (CalendarEventSaveDisk(error)) {
        imsg("The calendar file was written on a later try");
        return;
    }
    CalendarRetrySaveLater();
}

TNotifyEvent RetrySaveEvent() {
    return TNotifyEvent(&RetrySave, nullptr);
}

} // namespace

void CalendarRetrySaveLater() {
    CallMeCancel(RetrySaveEvent(), nullptr);
    CallMeIn(RetrySaveEvent(), kRetrySaveSeconds, nullptr);
}

namespace {

// The merge of a worked-out event, which it takes over (a list of pairs handed on walks
// reversed, as a copy does: foundation/pairs.h); with write the calendar file is written.
void MergeCalculated(CalendarEvent& event, bool write) {
    const int index = CalendarEventFindIndex(event.id);
    CalendarEvent* merged = nullptr;
    if (index >= 0) {
        CalendarEvent& stored = *CalendarEvents.Item(index);
        if (stored.p_change == 0 && !stored.z_save_on_server_failed) return;
        if (stored.p_change > event.p_change) return;
        if (!RefreshFlag() && CalendarEventPossiblyDisplayingNow(stored)) SetRefreshFlag(true);
        stored = std::move(event);
        CalendarDayIndexForget();
        merged = &stored;
    } else {
        merged = new CalendarEvent(std::move(event));
        CalendarEvents.Add(merged);
    }
    CalendarRemindersChanged(*merged);
    CalendarFileLineChanged(*merged);
    if (!RefreshFlag() && CalendarEventPossiblyDisplayingNow(*merged)) SetRefreshFlag(true);
    AnsiString error;
    if (write && !CalendarEventSaveChangesNow(merged, error))
        emsg("The merged server event %d was not written yet", merged->id.id);
    const int waiting =
        CalendarModelCalls.sync_load_list_length ? CalendarModelCalls.sync_load_list_length() : 0;
    if (waiting == 0 && RefreshFlag()) {
        SetRefreshFlag(false);
        CalendarDaysRefresh();
    }
}

} // namespace

void CalendarEventSetFromServer(CalendarEvent event) {
    if (event.p_change == 0) return;
    CalendarEventCalculate(event);
    MergeCalculated(event, true);
}

void CalendarEventSetFromServerCalculated(CalendarEvent event, bool write) {
    if (event.p_change == 0) return;
    MergeCalculated(event, write);
}

bool CalendarEventPossiblyDisplayingNow(const CalendarEvent& event) {
    if (event.id.user.IsEmpty()) return true;
    if (CalendarShowForUser(event.id.user)) return true;
    return !event.pairs.Get("p_share_with").IsEmpty() ||
           !event.pairs.Get("p_share_write_with").IsEmpty() ||
           !event.pairs.Get("p_share_details").IsEmpty();
}

void CalendarCheckInitShowForList() {
    if (Preferences && Preferences->calendar_show_for_list.Count() == 0)
        Preferences->calendar_show_for_list.Add("me");
}

bool CalendarShowForUser(AnsiString user) {
    CalendarCheckInitShowForList();
    if (user.IsEmpty()) user = "me";
    if (!Preferences) return user == "me";
    const AList<AnsiString>& list = Preferences->calendar_show_for_list;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i) == user) return true;
    return false;
}

void CalendarDaysRefresh(EventID select) {
    if (CalendarWindowCalls.days_refresh) CalendarWindowCalls.days_refresh(select);
}

void CalendarDaysRefresh() {
    EventID none;
    none.id = -1;
    CalendarDaysRefresh(none);
}

void CalendarGiveUserMessage(AnsiString text) {
    QuillmateAddOKMessage("", text);
}

void CalendarPrefsChanged() {}

bool CalendarMayEditOwner(const AnsiString& owner) {
    if (owner.IsEmpty()) return true;
    return CalendarModelCalls.contact_can_edit_their_calendar &&
           CalendarModelCalls.contact_can_edit_their_calendar(owner);
}

namespace {

// CalendarEventSaveDo for the stored record the save changed (null: none is stored).
bool SaveDoFor(CalendarEvent* stored, const CalendarEvent& event, AnsiString& error,
               bool save_now) {
    if (stored) {
        CalendarRemindersChanged(*stored);
        CalendarFileLineChanged(*stored);
    }
    const bool written = !save_now || CalendarEventSaveChangesNow(stored, error);
    // The event stays in the store and goes to the server all the same; the file is tried
    // again with the next save of the calendar, and the user is told why it is not yet on disk.
    CalendarEventChange saved{event};
    CalendarEventChangeNotice().Notify(saved);
    if (!written) {
        emsg("Event %d was not written to the calendar file: %s", event.id.id, error.c_str());
        CalendarGiveUserMessage(error);
        CalendarRetrySaveLater();
    }
    return written;
}

} // namespace

bool CalendarEventSave(CalendarEvent event, bool share_save, bool save_now) {
    // Another owner's event: only its shared per-user values are the user's own to write;
    // anything else needs the right to edit that owner's calendar, checked before any change.
    if (!share_save && !CalendarMayEditOwner(event.id.user)) {
        emsg("Event %d of %s not saved: the user may not edit that calendar", event.id.id,
             event.id.user.c_str());
        QuillmateAddOKMessage("", alang_getf("You are not allowed to edit the calendar of %s",
                                             event.id.user.c_str()));
        return false;
    }
    if (event.id.id < 1) event.id.id = CalendarEventCreateID(event.id.user);
    event.z_save_on_server_failed = false;
    event.p_change = 0;
    CalendarEventCalculate(event);
    AnsiString error;
    const int index = CalendarEventFindIndex(event.id);
    if (index >= 0) {
        CalendarEvent& stored = *CalendarEvents.Item(index);
        if (stored.pairs.Get("x_share_save") == "0") share_save = false;
        event.pairs.Set("x_share_save", share_save ? "1" : "0");
        CalendarEventStructCopy(stored, event);
        CalendarDayIndexForget();
        CalendarDaysRefresh(event.id);
        return SaveDoFor(&stored, event, error, save_now);
    }
    event.pairs.Set("x_share_save", "0");
    CalendarEvent* added = new CalendarEvent(CalendarEventCopy(event));
    CalendarEvents.Add(added);
    if (save_now) CalendarDaysRefresh(event.id);
    return SaveDoFor(added, event, error, save_now);
}

bool CalendarEventSaveDo(CalendarEvent event, AnsiString& error, bool save_now) {
    const int index = CalendarEventFindIndex(event.id);
    return SaveDoFor(index >= 0 ? CalendarEvents.Item(index) : nullptr, event, error, save_now);
}

void CalendarEventNew(TDateTime start, int duration, int days) {
    AnsiString owner;
    if (Preferences && Preferences->calendar_show_for_list.Count() == 1 &&
        Preferences->calendar_show_for_list.Item(0) != "me")
        owner = Preferences->calendar_show_for_list.Item(0);
    if (!CalendarMayEditOwner(owner)) {
        QuillmateAddOKMessage(
            "", alang_getf("You are not allowed to edit the calendar of %s", owner.c_str()));
        return;
    }
    if (CalendarWindowCalls.editor_new)
        CalendarWindowCalls.editor_new(start, duration, days, owner);
}

void CalendarEventEdit(EventID id, TDateTime edit_date, bool adjust) {
    CalendarEvent event;
    if (!CalendarEventFind(id, event)) {
        emsg("CalendarEventEdit: no event id %d of \"%s\"", id.id, id.user.c_str());
        QuillmateAddOKMessage("", alang_getf("Can't find event id %d", id.id));
        return;
    }
    if (CalendarWindowCalls.editor_bring_forward &&
        CalendarWindowCalls.editor_bring_forward(id, edit_date))
        return;
    AnsiString data;
    for (int i = 0; i < event.x_repeat_exceptions_time.Count(); ++i) {
        if (i > 0) data += ",";
        data += AnsiString(std::to_string(event.x_repeat_exceptions_time.Item(i)));
    }
    imsg("times=List repeat_exceptions_times. Length=%d. Data={%s}",
         event.x_repeat_exceptions_time.Count(), data.c_str());
    if (CalendarWindowCalls.editor_open) CalendarWindowCalls.editor_open(event, edit_date, adjust);
}
