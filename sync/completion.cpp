// The end of every command: failures and their texts, the reply handed to the handler of the
// command that was in flight, and whether the next pick follows at once.
#include "sync/session.h"

#include "foundation/format.h"
#include "net/guipop.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/upgradesession.h"
#include "sync/xfileindex.h"
#include "sync/xfilestatus.h"

#include <cstdlib>
#include <cstring>

namespace {

// Where the product can be found, for a server that is not a Quillpost server.
constexpr const char* kProductAddress = "https://www.quillpost.example/";

// What follows a reply: the next pick, the end of the chain with the reply as the failure
// text, or the end of the chain with nothing failed.
enum Outcome { kGoOn, kStop, kStopQuietly };

// The handling of codes 0 and 3 for the state in flight.
Outcome HandleReply(PopState state, int code, const AnsiString& reply) {
    const SyncWorkHooks& work = SyncWork();
    const bool ok = code == 0;
    switch (state) {
    case POP_S_AVAIL:
        return ok ? kGoOn : kStop;
    case POP_S_GET_LIST:
        sync_get_calendar_list = false;
        if (ok && work.calendar_list_reply) work.calendar_list_reply(reply);
        return ok ? kGoOn : kStop;
    case POP_S_LOAD:
        if (ok && work.calendar_load_reply) work.calendar_load_reply(reply);
        if (!ok && work.calendar_load_refused) {
            work.calendar_load_refused(reply);
            return kGoOn;
        }
        return ok ? kGoOn : kStop;
    case POP_S_SAVE:
        if (ok) dmsg("POP_S_SAVE-Done POP_OK");
        if (work.calendar_save_reply) work.calendar_save_reply(ok, reply);
        return kGoOn;
    case POP_S_DEL:
        if (work.calendar_del_reply) work.calendar_del_reply(ok, reply);
        return kGoOn;
    case POP_S_LISTENING:
        // An answer naming work that no part here can fetch would be answered again at once.
        if (ok && !PopListenCallback(reply)) {
            SyncStatusChanged();
            return kStopQuietly;
        }
        return ok ? kGoOn : kStop;
    case POP_XFILE_LIST:
        // The server's versions are known now: local changes may go up.
        if (ok) sync_files_listed = true;
        if (ok && work.file_list_reply) work.file_list_reply(reply);
        return ok ? kGoOn : kStop;
    case POP_XFILE_PUT:
        if (ok) {
            if (work.file_put_reply) work.file_put_reply(reply);
            return kGoOn;
        }
        imsg("Put Error (%s)", reply.c_str());
        sync_fail_message = reply;
        sync_failed_connect = false;
        if (strncasecmp(reply.c_str(), "-err quota", 10) == 0) {
            quota_exceeded = true;
            imsg("Set quota_exceeded");
            return kGoOn;
        }
        // One refused item is held and tried again later; the rest of the work and the long
        // poll go on (stopping here would pick the same item first again at every pick).
        if (work.file_put_refused) {
            work.file_put_refused(reply);
            return kGoOn;
        }
        return kStop;
    case POP_XFILE_INFO_PUT:
        if (ok && work.file_info_put_reply) work.file_info_put_reply(reply);
        if (!ok && work.file_put_refused) {
            work.file_put_refused(reply);
            return kGoOn;
        }
        return ok ? kGoOn : kStop;
    case POP_XFILE_GET:
        if (ok && work.file_get_reply) work.file_get_reply(reply);
        if (!ok && work.file_get_refused) {
            work.file_get_refused(reply);
            return kGoOn;
        }
        return ok ? kGoOn : kStop;
    case POP_XFILE_DEL:
        if (work.file_del_reply) work.file_del_reply(reply);
        return kGoOn;
    case POP_ID_RANGE_GET:
        PopIdRangeCallback(reply);
        return kGoOn;
    case POP_GET_QUOTA:
        PopGetQuotaCallback(reply);
        return kGoOn;
    case POP_GET_URL:
        SyncGetURLCallback(reply);
        return kGoOn;
    case POP_GET_USER_DOM:
        PopGetUserDomCallback(reply);
        return kGoOn;
    case POP_UPGRADE1:
        PopUpgrade1Callback(SyncPopStateVariable(), reply);
        SyncNoteUpgradeNameReply();
        return kGoOn;
    case POP_UPGRADE2: {
        const char* data = sync_pop ? sync_pop->download_data : nullptr;
        const int length = sync_pop ? sync_pop->download_size : 0;
        PopUpgrade2Callback(SyncPopStateVariable(), reply, data, length);
        return kGoOn;
    }
    case POP_XSTATUS_SET:
        PopXStatusSetCallback(reply);
        return ok ? kGoOn : kStop;
    case POP_XCONTACT_STATUS:
        PopXContactStatusCallback(reply);
        return ok ? kGoOn : kStop;
    default:
        return ok ? kGoOn : kStop;
    }
}

} // namespace

void SyncClearCurrentXFileStatus() {
    const SyncWorkHooks& work = SyncWork();
    if (!work.current_xfile) return;
    const AnsiString current = work.current_xfile();
    if (current.IsEmpty()) return;
    for (int i = 0; i < XFiles.Count(); ++i)
        if ("web/" + XFiles.Item(i).name == current) SyncXFileIndexStatusChanged(i);
}

int PopResponseIntValue(AnsiString reply) {
    const char* blank = std::strchr(reply.c_str(), ' ');
    return blank ? std::atoi(blank + 1) : 0;
}

void SyncPopCompletion(int code, AnsiString reply) {
    QM_TRACE();
    imsg("CalPopCompletion(%d,%d,%s)", sync_pop ? sync_pop->id : 0, code, reply.c_str());
    const PopState in_flight = SyncPopState();
    SyncSetPopState(POP_S_AVAIL);
    if (code == 4 && SyncCancellingToRetry()) {
        // The program's own cancel of a transfer whose item changed: no failure.
        imsg("The command in flight was cancelled to be sent again");
        SyncClearCurrentXFileStatus();
        SyncStatusChanged();
        return;
    }
    SyncNoteCompletion(code != 0 && code != 3);

    if (code != 0 && code != 3) {
        imsg("Setting fail msg [%s]", reply.c_str());
        SyncClearCurrentXFileStatus();
        AnsiString text = reply;
        if (code == 6) {
            text =
                alang_get("Your email provider must use Quillpost") + " (" + kProductAddress + ")";
        } else if (code == 9) {
            text = alang_get(
                "You are not able to use a secure connection. Try using a regular connection");
        }
        sync_fail_message = text;
        sync_failed_connect = code == 1 || code == 2;
        SyncStateNotice().Notify(kSyncNoticeAccount);
        if (sync_pop) sync_pop->Cancel();
        SyncStatusChanged();
        if (code == 5) {
            if (SyncWindows().auth_failed) SyncWindows().auth_failed();
            sync_automated = false;
        }
        return;
    }

    if (code == 3) SyncClearCurrentXFileStatus();
    Outcome outcome = kGoOn;
    if (in_flight == POP_CHECK_VERSION) {
        if (!PopCheckVersionCallback(reply)) {
            if (sync_pop) sync_pop->Cancel();
            SyncStatusChanged();
            sync_automated = false;
            return;
        }
    } else {
        outcome = HandleReply(in_flight, code, reply);
    }

    if (outcome == kStopQuietly) return;
    if (outcome == kStop) {
        if (sync_pop) sync_pop->Cancel();
        sync_fail_message = reply;
        sync_failed_connect = false;
        SyncStatusChanged();
        return;
    }
    SyncDoNextPendingOperationAutomated();
}
