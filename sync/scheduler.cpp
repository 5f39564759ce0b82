// The scheduler of the session: the pick of the next command, the ticks, the back-off after
// failures, the predicates the rest of the program asks, and ending a running long poll.
#include "sync/session.h"

#include "calendar/model/store.h"
#include "contacts/contact.h"
#include "net/guipop.h"
#include "platform/rtl/clock.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/upgradeoffer.h"
#include "shell/upgradewindow.h"
#include "sync/xfileindexfile.h"

// Decides which command runs next on the single server session and when. One-second ticks or an
// explicit request lead to a pick, which tries the possible steps in a fixed order and ends at the
// first that applies, with the long poll as the last resort. The request flags here say what is
// wanted, while pop_state says whether the session is free, listening or busy, and starters claim
// it through SyncStartCommand before they send. Completions report back through
// SyncNoteCompletion, which sets how long the timed picks hold off.
bool sync_automated = true;
bool quota_exceeded = false;
bool sync_rescan_needed = false;
bool sync_check_version = true;
bool sync_get_user_dom = true;
bool sync_get_calendar_list = false;
AnsiString sync_calendar_list_user;
bool sync_get_file_list = false;
bool sync_files_listed = false;
bool sync_get_base_url = false;
bool sync_get_quota = true;

namespace {

// POP_S_AVAIL means free and POP_S_LISTENING means a long poll that new work may interrupt; the
// code below takes every other value for a command in flight.
PopState pop_state = POP_S_AVAIL;

int second_counter = 0;
int ten_second_counter = 0;
int minute_counter = 0;

// The back-off after failures of the session: consecutive failures and the time before which
// no timed pick runs.
constexpr int kFirstBackoff = 10;
constexpr int kLongestBackoff = 15 * 60;
int failures_in_a_row = 0;
// In seconds of rtl_time; 0 means no wait.
int64_t timed_picks_not_before = 0;

// The steps of the pick that start a command when their condition holds; each gives true
// when its condition held (whether or not it could send).
bool CalendarWork() {
    if (!CalendarSaveOnServer()) return false;
    const SyncWorkHooks& work = SyncWork();
    // The list comes before the queues. This step gives true even with the starter unset, so a set
    // flag keeps the pick from going on to later steps.
    if (sync_get_calendar_list) {
        if (work.calendar_get_server_list) work.calendar_get_server_list();
        return true;
    }
    if (work.calendar_load_count && work.calendar_load_count() > 0) {
        if (work.calendar_load_next) work.calendar_load_next();
        return true;
    }
    if (work.calendar_save_count && work.calendar_save_count() > 0) {
        if (work.calendar_save_next) work.calendar_save_next();
        return true;
    }
    if (work.calendar_del_count && work.calendar_del_count() > 0) {
        if (work.calendar_del_next) work.calendar_del_next();
        return true;
    }
    return false;
}

bool FileWork() {
    // An index that could not be read is no record of what is in step: nothing is listed,
    // sent or fetched on its strength.
    if (!SyncXFileIndexReadable()) return false;
    const SyncWorkHooks& work = SyncWork();
    // Without a listing hook the step falls through to the transfers instead of ending the pick.
    if ((sync_get_file_list || !sync_files_listed) && work.file_list) {
        work.file_list();
        return true;
    }
    // Unlike the listing, these starters tell whether they sent, so one with nothing to do lets
    // the pick go on.
    if (work.file_save && work.file_save()) return true;
    if (work.file_load && work.file_load()) return true;
    return false;
}

// The version whose download name the server did not give; asking again at once would get the
// same answer, so the upgrade step waits until the window asks for another version, the next
// hour or the next session.
AnsiString upgrade_name_refused_for;

bool UpgradeStep() {
    // The hold applies only while the same version still has no download name; a new version or a
    // name that has arrived lets the step run again.
    if (Upgrade && !upgrade_name_refused_for.IsEmpty() && Upgrade->download_name.IsEmpty() &&
        Upgrade->version == upgrade_name_refused_for)
        return false;
    // The upgrade ends a running long poll through its hooks, which change pop_state itself.
    return PopUpgradeDo(sync_pop, &pop_state);
}

} // namespace

void SyncNoteUpgradeNameReply() {
    if (Upgrade && Upgrade->download_name.IsEmpty() && !Upgrade->version.IsEmpty()) {
        upgrade_name_refused_for = Upgrade->version;
        imsg("Sync: no download name for %s; asked again next hour",
             upgrade_name_refused_for.c_str());
    }
}

void SyncUpgradeWaitReset() {
    upgrade_name_refused_for = "";
}

PopState* SyncPopStateVariable() {
    return &pop_state;
}

PopState SyncPopState() {
    return pop_state;
}

void SyncSetPopState(PopState state) {
    pop_state = state;
}

bool SyncStartCommand(PopState state, AnsiString status_text) {
    // The poll must end first, because a listening session would fail the test below. If the
    // cancel fails, the state stays POP_S_LISTENING and the caller gets false.
    SyncPopListenAbort();
    if (pop_state != POP_S_AVAIL || !sync_pop) return false;
    // Claimed before the status notice, so that whoever is told already finds the session busy.
    pop_state = state;
    if (!status_text.IsEmpty()) sync_status_text = status_text;
    SyncStatusChanged();
    return true;
}

void SyncCommandNotSent() {
    pop_state = POP_S_AVAIL;
    SyncStatusChanged();
}

void SyncNoteCompletion(bool failed) {
    if (!failed) {
        failures_in_a_row = 0;
        timed_picks_not_before = 0;
        return;
    }
    int wait = kFirstBackoff;
    // Doubles once per earlier failure: none gives 10 s, three give 80, six give 640, and seven
    // reach 1280, which is cut to 900. Stopping at the longest wait also keeps a long run of
    // failures from overflowing the int.
    for (int i = 0; i < failures_in_a_row && wait < kLongestBackoff; ++i)
        wait *= 2;
    if (wait > kLongestBackoff) wait = kLongestBackoff;
    ++failures_in_a_row;
    timed_picks_not_before = static_cast<int64_t>(rtl_time()) + wait;
    imsg("Sync: failure %d in a row; timed picks wait %d s", failures_in_a_row, wait);
}

int SyncBackoffSecondsLeft() {
    const int64_t left = timed_picks_not_before - static_cast<int64_t>(rtl_time());
    return left > 0 ? static_cast<int>(left) : 0;
}

void SyncDoNextPendingOperation() {
    QM_TRACE();
    quota_exceeded = false;
    // Forgetting the run as well as the wait means that the next failure starts at 10 s again.
    failures_in_a_row = 0;
    timed_picks_not_before = 0;
    SyncDoNextPendingOperationAutomated();
}

void SyncDoNextPendingOperationAutomated() {
    QM_TRACE();
    // Timed picks come here only while this is already set; an explicit pick turns them on again
    // after something has stopped them.
    sync_automated = true;
    sync_status_text = "";
    // A listening session passes, since the starters end the poll themselves.
    if (pop_state != POP_S_AVAIL && pop_state != POP_S_LISTENING) return;
    CalendarCreatePop();
    // Still null while the account preferences are incomplete.
    if (!sync_pop) return;
    // With an unreadable index the request stays set, and the rescan waits for a later pick.
    if (sync_rescan_needed && SyncWork().rescan_local && SyncXFileIndexReadable()) {
        SyncWork().rescan_local("");
        // The rescan hook may have left the session busy, and then nothing more can start in this
        // pick.
        if (pop_state != POP_S_AVAIL && pop_state != POP_S_LISTENING) return;
    }

    bool taken = false;
    if (sync_check_version) {
        SyncCheckVersion();
        // The version check and the address request end the pick whether or not they could send;
        // the two id range steps end it only when they give true.
        taken = true;
    } else if (sync_get_user_dom && Preferences && Preferences->user_dom.IsEmpty()) {
        SyncGetUserDom();
        taken = true;
    } else if (SyncIDRangeCheck("")) {
        taken = true;
    } else {
        taken = SyncContactIDRangeNext();
    }

    if (!taken) {
        // The conditions do the work here, so the empty branches are intended: the first step that
        // gives true ends the chain, and the order is the priority.
        if (CalendarWork()) {
        } else if (PopXStatusSet()) {
        } else if (PopXContactStatus()) {
        } else if (FileWork()) {
        } else if (SyncBaseURLWanted()) {
            SyncGetBaseURL();
        } else if (sync_get_quota) {
            SyncGetQuota();
        } else if (UpgradeStep()) {
        } else {
            PopListenDo();
        }
    }
    SyncStatusRecheck();
}

void SyncEvery1() {
    second_counter = (second_counter + 1) % 10;
    if (!sync_automated) return;
    // From a fresh start this is the ninth tick, then every tenth one. The wait after failures is
    // tested only here.
    if (second_counter == 9) {
        if (SyncBackoffSecondsLeft() > 0) return;
        // Runs even while a command is in flight; the pick itself then returns early.
        SyncDoNextPendingOperationAutomated();
    } else if (sync_pop && pop_state == POP_S_LISTENING) {
        SyncDoNextPendingOperationAutomated();
    }
}

void SyncEvery10() {
    ten_second_counter = (ten_second_counter + 1) % 6;
    // The counter wraps to 0 on the sixth call, so the first minute tick comes after 60 s, not at
    // once.
    if (ten_second_counter == 0) SyncEveryMinute();
}

void SyncEveryMinute() {
    minute_counter = (minute_counter + 1) % 60;
    if (minute_counter == 0) SyncEveryHour();
    QuillmateUpgradeAskCheck();
}

void SyncEveryHour() {
    // Only asks for the check; the next pick sends it.
    sync_check_version = true;
    SyncHourResetWaits();
    SyncUpgradeWaitReset();
}

bool SyncIsSychronizing() {
    if (pop_state != POP_S_AVAIL && pop_state != POP_S_LISTENING) return true;
    // A long poll counts as idle only once the session has logged in.
    if (pop_state == POP_S_LISTENING) return !sync_pop || !sync_pop->authenticated;
    return false;
}

bool SyncIsConnectedAndAuthenticated() {
    return sync_pop && sync_pop->authenticated;
}

bool SyncIsSynchronized() {
    // Asked at every pick and status recheck: the log gets the state when it differs from the
    // one it last got here.
    static int logged_state = -1;
    if (logged_state != pop_state) {
        logged_state = pop_state;
        dmsg("SyncIsSynchronized. State=%s", PopStateEnumName(pop_state).c_str());
    }
    if (pop_state != POP_S_AVAIL && pop_state != POP_S_LISTENING) return false;
    if (CalendarSaveOnServer()) {
        const SyncWorkHooks& work = SyncWork();
        // The same calendar conditions as in CalendarWork, but nothing is started. Waiting shared
        // files are not looked at, so they do not make the answer false.
        if (sync_get_calendar_list) return false;
        if (work.calendar_load_count && work.calendar_load_count() > 0) return false;
        if (work.calendar_save_count && work.calendar_save_count() > 0) return false;
        if (work.calendar_del_count && work.calendar_del_count() > 0) return false;
    }
    return SyncIsConnectedAndAuthenticated() && !quota_exceeded;
}

bool SyncPopListenCanAbort() {
    return pop_state == POP_S_LISTENING && sync_pop && sync_pop->CanCancelCommand();
}

void SyncPopListenAbort() {
    dmsg("PopListAbort(%d,%d)", pop_state, static_cast<int>(POP_S_LISTENING));
    // Makes the call harmless when no poll runs, so starters can call it without asking first.
    if (pop_state != POP_S_LISTENING) return;
    // Callers must test pop_state afterwards: a refused cancel leaves it listening.
    if (sync_pop && sync_pop->CancelCommand()) {
        pop_state = POP_S_AVAIL;
        SyncClearCurrentXFileStatus();
    } else {
        dmsg("cancel failed");
    }
}

// Unlike SyncStartCommand, this makes the session when needed and does not claim it; the caller
// still has to set its state before sending.
bool SyncCheckAvailOrAbortIfCan() {
    CalendarCreatePop();
    if (!sync_pop) return false;
    if (pop_state != POP_S_AVAIL && !SyncPopListenCanAbort()) return false;
    SyncPopListenAbort();
    // Asked again because the cancel can fail even after the session said it could be done.
    return pop_state == POP_S_AVAIL;
}

void SyncCancel() {
    if (sync_pop) sync_pop->Cancel();
}

namespace {
// Set while SyncCancelToRetry cancels: the completion that comes is no failure.
bool cancelling_to_retry = false;
} // namespace

void SyncCancelToRetry() {
    if (!sync_pop) return;
    // The flag is up only during the call, so this relies on the completion running inside Cancel;
    // one that came later would count as an ordinary failure.
    cancelling_to_retry = true;
    sync_pop->Cancel();
    cancelling_to_retry = false;
}

bool SyncCancellingToRetry() {
    return cancelling_to_retry;
}

void SyncTestingReset() {
    SyncStatusForgetTold();
    if (sync_pop) {
        GuiPop* old = sync_pop;
        // The pointer and the callbacks are cleared before the delete, so that nothing the dying
        // session reports reaches the sync. It is deleted at once here, not through DeleteSoon, so
        // this must not be called from a session callback.
        sync_pop = nullptr;
        old->OnCompletion = PopCompletion();
        old->OnProgress = PopProgress();
        old->OnClosed = PopClosed();
        delete old;
    }
    // The session is already gone, so this only removes the folder watcher.
    SyncPopDelete();
    // With false, withdrawn rights not yet saved are dropped instead of written to the address
    // book.
    SyncContactRangesReset(false);
    pop_state = POP_S_AVAIL;
    second_counter = ten_second_counter = minute_counter = 0;
    failures_in_a_row = 0;
    timed_picks_not_before = 0;
    sync_try_alt_port = 0;
    sync_switching_to_alt_port = false;
    sync_could_switch_to_110 = sync_could_switch_to_995 = false;
    sync_time_zone_sent = 0;
    sync_fail_message = "";
    sync_version_refusal = "";
    sync_failed_connect = false;
    sync_status_text = "";
    sync_favorites_missing = false;
    sync_automated = true;
    quota_exceeded = false;
    sync_rescan_needed = false;
    sync_check_version = true;
    sync_get_user_dom = true;
    sync_get_calendar_list = false;
    sync_calendar_list_user = "";
    sync_get_file_list = false;
    sync_files_listed = false;
    sync_get_base_url = false;
    sync_get_quota = true;
    sync_id_range_user = "";
    sync_quota_cur = sync_quota_max = 0;
    sync_sms_allowed = false;
    sync_got_base_url = false;
    sync_online_state = 0;
    sync_online_since = -1;
    sync_online_text = "";
    sync_online_sent = false;
    sync_online_send_enabled = true;
    sync_online_sent_state = 0;
    sync_online_sent_since = 0;
    sync_contact_status_wanted = false;
    sync_contact_status_got = false;
    SyncNewSessionResetWaits();
    SyncUpgradeWaitReset();
    SyncWork() = SyncWorkHooks();
    SyncWindows() = SyncWindowHooks();
    // Last, so that the notice goes out with every variable already back at its start value.
    SyncStatusChangedDo();
}
