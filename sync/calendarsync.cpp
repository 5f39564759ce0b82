// The calendar queues, their commands and "calendar.del" (see calendarsync.h).
#include "sync/calendarsync.h"

#include "calendar/model/eventtext.h"
#include "calendar/model/store.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "net/guipop.h"
#include "platform/rtl/files.h"
#include "prefs/store/accounts.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "sync/session.h"

#include <cerrno>
#include <string>

AList<EventID> SyncSaveList;
AList<EventID> SyncLoadList;
AList<EventID> SyncDelList;
EventID pop_saving_id;

namespace {

bool refresh_display = false;

// The translated "(%d more) " for a count above 1; empty otherwise.
AnsiString MoreMessage(int count) {
    if (count <= 1) return "";
    return alang_getf("(%d more)", count) + " ";
}

// Whether the owner may stand in a command: the user's own calendar, or an address that holds
// no blank, control character or '=' (which would change what the command asks for).
bool OwnerSendable(const AnsiString& owner) {
    return owner.IsEmpty() || SyncAddressIsSendable(owner);
}

// Steps 2 to 5 of every sender after the preference check: the session made (when it is free),
// then the command's start (the long poll ended, the state set).
bool StartCommand(PopState state) {
    if (SyncPopState() != POP_S_AVAIL) return false;
    CalendarCreatePop();
    return SyncStartCommand(state);
}

int LoadCount() {
    return SyncLoadList.Count();
}
int SaveCount() {
    return SyncSaveList.Count();
}
int DelCount() {
    return SyncDelList.Count();
}

// The save reply; the head of the save queue goes afterwards.
void SaveReply(bool ok, AnsiString reply) {
    PopSaveOneCallback(ok, reply);
    if (SyncSaveList.Count() > 0) SyncSaveList.Delete(0);
}

void LoadReply(AnsiString reply) {
    PopListOneCallback(reply);
}

void ListReply(AnsiString reply) {
    PopListCallback(reply);
}

void LoadRefused(AnsiString reply) {
    PopListOneRefused(reply);
}

void DelReply(bool ok, AnsiString reply) {
    PopDelOneCallback(ok, reply);
}

void SaveListAddRef(const EventID& id) {
    SyncSaveListAdd(id);
}
void DelListAddRef(const EventID& id) {
    SyncDelListAdd(id);
}
// The model's notice: a saved event is queued for the server, a deleted one's deletion too; a
// deletion that cannot be kept in "calendar.del" keeps the event.
void OnEventChange(void*, CalendarEventChange& change) {
    if (!change.deleted)
        CalendarEventSaveServer(change.event);
    else if (!CalendarEventDelServer(change.event.id))
        change.kept = true;
}

} // namespace

void SyncCalendarStart() {
    SyncWorkHooks& work = SyncWork();
    work.calendar_load_count = &LoadCount;
    work.calendar_save_count = &SaveCount;
    work.calendar_del_count = &DelCount;
    work.calendar_get_server_list = &CalendarEventGetServerList;
    work.calendar_load_next = &PopLoadListDoNext;
    work.calendar_save_next = &PopSaveListDoNext;
    work.calendar_del_next = &PopDelListDoNext;
    work.calendar_list_reply = &ListReply;
    work.calendar_load_reply = &LoadReply;
    work.calendar_load_refused = &LoadRefused;
    work.calendar_save_reply = &SaveReply;
    work.calendar_del_reply = &DelReply;
    CalendarModelHooks& model = CalendarModelCalls;
    model.save_list_clear = &SyncSaveListClear;
    model.save_list_add = &SaveListAddRef;
    model.del_list_clear = &SyncDelListClear;
    model.del_list_add = &DelListAddRef;
    CalendarEventChangeNotice().Add(Closure<void(CalendarEventChange&)>(&OnEventChange, nullptr));
    model.sync_load_list_length = &SyncLoadListLength;
    model.sync_refresh_display = &SyncRefreshDisplay;
    model.sync_set_refresh_display = &SyncSetRefreshDisplay;
}

void CommandModifyForUser(AnsiString& command, const AnsiString& owner) {
    if (!owner.IsEmpty()) command = "xcal_do_for " + owner + " " + command;
}

void CalendarEventGetServerList() {
    QM_TRACE();
    if (!CalendarSaveOnServer()) return;
    SyncPopListenAbort();
    if (!OwnerSendable(sync_calendar_list_user)) {
        // Left as it is, the request would hold every later pick at this step.
        emsg("Calendar list: the owner [%s] cannot be sent; the request is dropped",
             sync_calendar_list_user.c_str());
        sync_get_calendar_list = false;
        return;
    }
    if (!StartCommand(POP_S_GET_LIST)) return;
    AnsiString command = "xcal_list";
    CommandModifyForUser(command, sync_calendar_list_user);
    sync_status_text = alang_get("Getting calendar event list");
    sync_pop->DoCommand(command, true, true);
}

void CalendarEventGetFromServer(EventID id) {
    QM_TRACE();
    if (!CalendarSaveOnServer()) return;
    if (!StartCommand(POP_S_LOAD)) return;
    AnsiString command = AnsiStringf("xcal_get %d", id.id);
    CommandModifyForUser(command, id.user);
    sync_status_text = MoreMessage(SyncLoadList.Count()) +
                       alang_getf("Getting calendar event %d", static_cast<int>(id.id));
    sync_pop->DoCommand(command, false, true);
}

void PopLoadListDoNext() {
    QM_TRACE();
    if (!CalendarSaveOnServer()) return;
    SyncPopListenAbort();
    while (SyncLoadList.Count() > 0) {
        const EventID last = SyncLoadList.Item(SyncLoadList.Count() - 1);
        if (OwnerSendable(last.user)) {
            CalendarEventGetFromServer(last);
            return;
        }
        emsg("Calendar fetch: the owner [%s] cannot be sent; event %d dropped", last.user.c_str(),
             static_cast<int>(last.id));
        SyncLoadList.Delete(SyncLoadList.Count() - 1);
    }
}

void PopSaveListDoNext() {
    QM_TRACE();
    if (!CalendarSaveOnServer()) return;
    SyncPopListenAbort();
    if (SyncPopState() != POP_S_AVAIL) return;
    while (SyncSaveList.Count() > 0) {
        const EventID head = SyncSaveList.Item(0);
        const int index = CalendarEventFindIndex(head);
        if (index < 0) {
            dmsg("Calendar save: event %d of [%s] is gone; dropped", static_cast<int>(head.id),
                 head.user.c_str());
            SyncSaveList.Delete(0);
            continue;
        }
        if (!OwnerSendable(head.user)) {
            emsg("Calendar save: the owner [%s] cannot be sent; event %d dropped",
                 head.user.c_str(), static_cast<int>(head.id));
            SyncSaveList.Delete(0);
            continue;
        }
        if (!StartCommand(POP_S_SAVE)) return;
        pop_saving_id = head;
        CalendarEvent copy = CalendarEventCopy(*CalendarEvents.Item(index));
        AnsiString command = AnsiStringf("xcal_set %d", static_cast<int>(head.id)) +
                             CalendarEventToText(copy, false);
        CommandModifyForUser(command, head.user);
        sync_status_text = MoreMessage(SyncSaveList.Count()) +
                           alang_getf("Saving calendar event %d (%s)", static_cast<int>(head.id),
                                      copy.x_name.c_str());
        // An event's text may be longer than one line of the session (a long note).
        sync_pop->DoLongCommand(command, true);
        return;
    }
}

void PopDelListDoNext() {
    QM_TRACE();
    if (!CalendarSaveOnServer()) return;
    SyncPopListenAbort();
    while (SyncDelList.Count() > 0 && !OwnerSendable(SyncDelList.Item(0).user)) {
        emsg("Calendar delete: the owner [%s] cannot be sent; event %d dropped",
             SyncDelList.Item(0).user.c_str(), static_cast<int>(SyncDelList.Item(0).id));
        SyncDelList.Delete(0);
        PopDelListSave();
    }
    if (SyncDelList.Count() == 0) return;
    if (!StartCommand(POP_S_DEL)) return;
    const EventID head = SyncDelList.Item(0);
    AnsiString command = AnsiStringf("xcal_del %d", static_cast<int>(head.id));
    CommandModifyForUser(command, head.user);
    sync_status_text = alang_getf("Deleting calendar event %d", static_cast<int>(head.id));
    sync_pop->DoCommand(command, false, true);
}

bool PopDelListSave() {
    const AnsiString path = FileUserAccount(AnsiString("calendar.del"));
    if (SyncDelList.Count() == 0) {
        if (rtl_unlink(path.c_str()) != 0 && errno != ENOENT) {
            emsg("Could not remove %s", path.c_str());
            return false;
        }
        return true;
    }
    std::string text;
    for (int i = 0; i < SyncDelList.Count(); ++i) {
        const EventID& id = SyncDelList.Item(i);
        text += std::to_string(id.id) + " " + id.user.c_str() + "\r\n";
    }
    if (!SaveFile(path, text.data(), static_cast<int>(text.size()))) {
        emsg("Could not write %s; the deletions wait in memory", path.c_str());
        return false;
    }
    return true;
}

void SyncSaveListClear() {
    SyncSaveList.Clear();
}
void SyncSaveListAdd(EventID id) {
    SyncSaveList.Add(id);
}
void SyncDelListClear() {
    SyncDelList.Clear();
}
void SyncDelListAdd(EventID id) {
    SyncDelList.Add(id);
}
int SyncLoadListLength() {
    // A fetched event still being merged counts as waiting too.
    return SyncLoadList.Count() + (SyncCalendarMergeRunning() ? 1 : 0);
}
bool SyncRefreshDisplay() {
    return refresh_display;
}
void SyncSetRefreshDisplay(bool on) {
    refresh_display = on;
}

void CalendarEventSaveServer(CalendarEvent event) {
    SyncSaveList.Add(event.id);
    SyncDoNextPendingOperation();
}

bool CalendarEventDelServer(EventID id) {
    SyncDelList.Add(id);
    if (!PopDelListSave()) {
        // Not kept across a restart, the deletion would be lost while the event is freed: it
        // is taken back, and the caller keeps the event.
        SyncDelList.Delete(SyncDelList.Count() - 1);
        PopDelListSave();
        return false;
    }
    SyncDoNextPendingOperation();
    return true;
}

void PopDelOneCallback(bool success, AnsiString reply) {
    QM_TRACE();
    if (success) {
        // The reply's change number is that of the calendar the event was deleted from.
        const AnsiString owner = SyncDelList.Count() > 0 ? SyncDelList.Item(0).user : "";
        if (SyncDelList.Count() > 0) SyncDelList.Delete(0);
        PopDelListSave();
        CalendarChangeValueSetIfOneBigger(owner, PopResponseIntValue(reply));
        AnsiString error;
        if (!CalendarEventSaveDisk(error)) emsg("%s", error.c_str());
        return;
    }
    if (SyncDelList.Count() > 0) {
        SyncDelList.Delete(0);
        PopDelListSave();
    }
    CalendarGiveUserMessage(alang_getf(
        "Failed to delete calendar event from server. Error message: %s", reply.c_str()));
}
