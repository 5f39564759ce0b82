// The session object: making it from the preferences, re-making it when they change, the
// alternative port, its progress and close reports, and the shutdown of the sync.
#include "sync/session.h"

#include "calendar/model/entrypoints.h"

#include "controls/diskwatcher.h"
#include "foundation/fileops.h"
#include "net/guipop.h"
#include "platform/rtl/clock.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/upgradewindow.h"
#include "shell/userdata.h"
#include "sync/calendarsync.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"

GuiPop* sync_pop = nullptr;
int sync_try_alt_port = 0;
bool sync_switching_to_alt_port = false;
bool sync_could_switch_to_110 = false;
bool sync_could_switch_to_995 = false;
int32_t sync_time_zone_sent = 0;
AnsiString sync_fail_message;
bool sync_failed_connect = false;
AnsiString sync_version_refusal;
DiskWatcher* disk_watcher = nullptr;
AnsiString sync_status_text;
bool sync_favorites_missing = false;

namespace {

SyncWorkHooks work_hooks;
SyncWindowHooks window_hooks;
// The connection type the session in sync_pop was made with (GuiPop keeps it to itself).
int session_connection_type = 0;

int32_t Now() {
    return static_cast<int32_t>(rtl_time());
}

void PopCompletionTrampoline(void*, int, int code, AnsiString reply) {
    SyncPopCompletion(code, reply);
}

void SessionProgress(void*, int, AnsiString text, double percent) {
    const PopState state = SyncPopState();
    if (state == POP_UPGRADE2 && Upgrade) Upgrade->SetProgress(text, percent);
    if ((state == POP_XFILE_PUT || state == POP_XFILE_GET) && work_hooks.current_xfile &&
        work_hooks.xfile_progress) {
        AnsiString name = work_hooks.current_xfile();
        if (name.SubString(1, 4) == "web/") name = name.SubString(5, name.Length() - 4);
        work_hooks.xfile_progress(name, state == POP_XFILE_PUT, percent);
    }
    SyncStatusRecheck();
}

void SessionClosed(void*, int) {
    // What the server holds may have changed meanwhile: listed again before anything goes up.
    sync_files_listed = false;
    sync_contact_status_got = false;
    sync_online_sent = false;
}

void SyncDeleteAndRecreate(void*, TObject*) {
    SyncPopDelete();
    CalendarCreatePop();
    sync_switching_to_alt_port = false;
    SyncDoNextPendingOperation();
}

bool HoldsColon(const AnsiString& text) {
    return text.Pos(":") > 0;
}

// Makes the session's objects unreachable and hands them to the deferred deletion: a session
// may be deleted from inside its own completion callback, which goes on using it.
void DropSession() {
    if (!sync_pop) return;
    GuiPop* old = sync_pop;
    sync_pop = nullptr;
    old->OnCompletion = PopCompletion();
    old->OnProgress = PopProgress();
    old->OnClosed = PopClosed();
    DeleteSoon(old);
}

void CalendarCreatePopDo() {
    QM_TRACE();
    if (!Preferences) return;
    TPreferences& prefs = *Preferences;
    if (sync_pop && sync_try_alt_port == 0) {
        const bool host_changed = !sync_pop->HostEqualTo(prefs.upload_pop_server);
        if (host_changed || QuillmatePopPrefsChanged(sync_pop)) {
            imsg("Re-creating POP");
            SyncPopDelete();
        }
    }
    if (sync_pop && sync_time_zone_sent < Now() - 86'400) {
        sync_pop->SetSendTimeZoneInformation(true);
        sync_time_zone_sent = Now();
    }
    if (sync_pop || !SyncRequiredPrefsSet()) return;

    // The account's calendar must be in the store before a reply of this session merges
    // into it or saves it (the program may have started without an account).
    CalendarLoadForAccount();
    SyncSetPopState(POP_S_AVAIL);
    imsg("Creating POP (%s)", prefs.upload_pop_server.c_str());
    sync_pop = QuillmateCreatePop();
    session_connection_type = prefs.pop_connection_type;
    sync_could_switch_to_110 = false;
    sync_could_switch_to_995 = false;
    if (!HoldsColon(prefs.upload_pop_server)) {
        if (prefs.pop_connection_type == 0 || prefs.pop_connection_type == 1)
            sync_could_switch_to_110 = sync_pop->Port() != 110;
        else if (prefs.pop_connection_type == 2)
            sync_could_switch_to_995 = sync_pop->Port() != 995;
    }
    sync_pop->SetSendTimeZoneInformation(true);
    sync_time_zone_sent = Now();
    sync_pop->OnProgress = PopProgress(&SessionProgress, nullptr);
    sync_pop->OnCompletion = PopCompletion(&PopCompletionTrampoline, nullptr);
    sync_pop->OnClosed = PopClosed(&SessionClosed, nullptr);

    quota_exceeded = false;
    sync_rescan_needed = true;
    sync_files_listed = false;
    sync_check_version = true;
    sync_contact_status_wanted = prefs.show_messaging_options;
    sync_contact_status_got = false;
    sync_online_send_enabled = true;
    sync_online_sent = false;
    SyncNewSessionResetWaits();
    SyncUpgradeWaitReset();

    AnsiString folder_name;
    folder_name.sprintf(lang_getf("%s Shared Files"), ProgramName());
    sync_shared_folder = FileUserDocuments(folder_name);
    SyncSaveXFileIndexBeforeReload();
    SyncLoadXFileIndex();
    // A shared folder that holds shared items but is not there (on a drive not mounted now, or
    // removed) is not made again empty: the rescan would take every item in it for deleted.
    bool holds_items = false;
    const AnsiString root = XFileDiskRoot("");
    for (int i = 0; i < XFiles.Count() && !holds_items; ++i) {
        const AnsiString& name = XFiles.Item(i).name;
        holds_items = !name.IsEmpty() && XFileDiskRoot(name) == root;
    }
    if (holds_items && (!LibDirExists(sync_shared_folder) || !XFileDiskRootThere(""))) {
        emsg("The shared folder %s is not there; it is not made again empty",
             sync_shared_folder.c_str());
    } else {
        LibMkDirReal(sync_shared_folder);
        if (!LibDirExists(sync_shared_folder + "/" + FolderNameFavorites())) {
            sync_favorites_missing = true;
            sync_get_file_list = true;
        }
    }
    delete disk_watcher;
    disk_watcher = new DiskWatcher();
}

} // namespace

SyncWorkHooks& SyncWork() {
    return work_hooks;
}

SyncWindowHooks& SyncWindows() {
    return window_hooks;
}

bool SyncRequiredPrefsSet() {
    if (!Preferences) return false;
    const TPreferences& p = *Preferences;
    return !p.upload_pop_server.IsEmpty() && !p.upload_email.IsEmpty() &&
           !p.upload_smtp_server.IsEmpty() && !p.upload_smtp_auth_user.IsEmpty() &&
           !p.upload_smtp_auth_pass.IsEmpty();
}

GuiPop* QuillmateCreatePop() {
    QM_TRACE();
    const TPreferences& prefs = *Preferences;
    AnsiString host = prefs.upload_pop_server;
    if (sync_try_alt_port > 0 && !HoldsColon(host)) host.cat_sprintf(":%d", sync_try_alt_port);
    GuiPop* session = new GuiPop(host, prefs.pop_connection_type, prefs.default_quillmate_port,
                                 prefs.default_quillmate_port_secure);
    QuillmatePopPrefsChanged(session);
    return session;
}

bool QuillmatePopPrefsChanged(GuiPop* session) {
    const TPreferences& prefs = *Preferences;
    bool changed =
        session->SetAuthentication(prefs.upload_smtp_auth_user, prefs.upload_smtp_auth_pass);
    if (session->SetVirusScanner(prefs.pop_virus_scanner_present)) changed = true;
    if (session == sync_pop && session_connection_type != prefs.pop_connection_type) changed = true;
    return changed;
}

void CalendarCreatePop() {
    CalendarCreatePopDo();
}

void SyncPrefsChanged() {
    if (Preferences) sync_contact_status_wanted = Preferences->show_messaging_options;
    CalendarCreatePop();
}

void SyncPopDelete() {
    CalendarDeletePop();
    delete disk_watcher;
    disk_watcher = nullptr;
}

void CalendarDeletePop() {
    DropSession();
}

void CalendarClosePop() {
    if (sync_pop) sync_pop->Close();
}

void SyncTryAltPort(int port) {
    sync_try_alt_port = port;
    if (port <= 0) return;
    sync_switching_to_alt_port = true;
    MakeCallSoon(TNotifyEvent(&SyncDeleteAndRecreate, nullptr), nullptr);
}

int SyncGetTryAltPort() {
    return sync_try_alt_port;
}
bool SyncSwitchingToAltPortNow() {
    return sync_switching_to_alt_port;
}
bool SyncCouldSwitchToPort110() {
    return sync_could_switch_to_110;
}
bool SyncCouldSwitchToPort995() {
    return sync_could_switch_to_995;
}
bool SyncFailedConnect() {
    return sync_failed_connect;
}
bool SyncFailedVersion() {
    // Any later failure replaces the message, whoever sets it.
    return !sync_version_refusal.IsEmpty() && sync_fail_message == sync_version_refusal;
}
AnsiString SyncFailMessage() {
    return sync_fail_message;
}

void SyncFreeAll() {
    QM_TRACE();
    CalendarDeletePop();
    SyncCalendarClear();
    SyncRescanStop();
    // The last save of the index reaches the disk before the program ends.
    SyncXFileIndexWritesFinish();
    XFileClear();
    SyncPopDelete();
    SyncSetPopState(POP_S_AVAIL);
}

namespace {

void PrefsNotice(void*, bool loaded) {
    if (!loaded) SyncPrefsChanged();
}

void SetStatusText(AnsiString text) {
    sync_status_text = text;
}

// The shared file in transfer is the file transfers' own; an installer is not one of them.
void SetTransferName(AnsiString) {}

} // namespace

void SyncStart() {
    SyncInstallUpgradeHooks();
    PrefsChangedOrLoaded().Add(Closure<void(bool)>(&PrefsNotice, nullptr));
}

void SyncInstallUpgradeHooks() {
    UpgradeSyncHooks hooks;
    hooks.do_next_pending = &SyncDoNextPendingOperation;
    hooks.cancel = &SyncCancel;
    hooks.listen_abort = &SyncPopListenAbort;
    hooks.session_state = &SyncPopState;
    hooks.set_status_text = &SetStatusText;
    hooks.set_transfer_name = &SetTransferName;
    SetUpgradeSyncHooks(hooks);
    PrefsChangedOrLoaded().Add(Closure<void(bool)>(&PrefsNotice, nullptr));
    SyncRescanStart();
}
