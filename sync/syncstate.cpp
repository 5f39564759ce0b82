// The session's display state, its texts and animation step, and the notice that tells the
// modules above that they changed.
#include "sync/syncstate.h"

#include "net/guipop.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "sync/session.h"

namespace {

SyncStatusTexts status_now;
int display_step = 0;

// What the last notice kSyncNoticeStatus told its listeners (SyncStatusRecheck).
struct Told {
    // False only until the first snapshot is stored or after SyncStatusForgetTold.
    // WhatListenersRead sets it to true, so Same then fails whatever the other fields hold, and
    // the next SyncStatusRecheck is sure to notify.
    bool any = false;
    SyncStatusTexts texts;
    PopState pop_state = POP_S_AVAIL;
    bool logged_in = false;

    bool Same(const Told& other) const {
        return any == other.any && texts.state == other.texts.state &&
               texts.status == other.texts.status && texts.detail == other.texts.detail &&
               texts.button == other.texts.button && pop_state == other.pop_state &&
               logged_in == other.logged_in;
    }
};
Told told;

// Copies status_now as it stands, so SyncStatusChangedDo has to run first or the snapshot carries
// old texts.
Told WhatListenersRead() {
    Told now;
    now.any = true;
    now.texts = status_now;
    now.pop_state = SyncPopState();
    now.logged_in = SyncIsConnectedAndAuthenticated();
    return now;
}

// Indexed by the PopState value, so the order must follow the enum: entry 5 gives
// "5:POP_S_LISTENING". A name left out at the end would compile and leave a null pointer for
// sprintf.
const char* const kStateNames[kPopStateCount] = {
    "POP_S_AVAIL",        "POP_S_GET_LIST",  "POP_S_LOAD",        "POP_S_SAVE",
    "POP_S_DEL",          "POP_S_LISTENING", "POP_XFILE_LIST",    "POP_XFILE_PUT",
    "POP_XFILE_INFO_PUT", "POP_XFILE_GET",   "POP_XFILE_DEL",     "POP_ID_RANGE_GET",
    "POP_GET_QUOTA",      "POP_GET_URL",     "POP_CHECK_VERSION", "POP_GET_USER_DOM",
    "POP_UPGRADE1",       "POP_UPGRADE2",    "POP_XSTATUS_SET",   "POP_XCONTACT_STATUS",
};

} // namespace

AnsiString PopStateEnumName(int state) {
    AnsiString text;
    if (state >= 0 && state < kPopStateCount)
        text.sprintf("%d:%s", state, kStateNames[state]);
    else
        text.sprintf("%d", state);
    return text;
}

const SyncStatusTexts& SyncStatusNow() {
    return status_now;
}

int SyncState() {
    return status_now.state;
}

int SyncSubState() {
    return display_step;
}

ListenerList<int>& SyncStateNotice() {
    // Built on the first call, so a listener can register before this file's other statics are set
    // up.
    static ListenerList<int> notice;
    return notice;
}

void SyncStatusChangedDo() {
    // Built aside, so that status_now still holds the previous texts for the comparison before the
    // log line.
    SyncStatusTexts next;
    if (!SyncRequiredPrefsSet()) {
        next.state = 0;
        next.status = alang_get("Preferences not set");
        next.detail = next.status;
        next.button = alang_get("Preferences");
    } else if (SyncIsSychronizing()) {
        next.state = 2;
        next.status = alang_get("Synchronizing with server");
        next.detail = next.status;
        // sync_pop can be null here; the progress text then counts as empty. With a progress text
        // of "3/7" and the preference on, the untranslated result is "Status: Synchronizing with
        // server (3/7) ...".
        const AnsiString extra = sync_pop ? sync_pop->progress_text : AnsiString();
        if (Preferences->sync_extra_info && !extra.IsEmpty()) next.status += " (" + extra + ")";
        next.status += " ...";
    } else if (SyncIsSynchronized()) {
        next.state = 1;
        const AnsiString waiting =
            SyncWork().file_waiting ? SyncWork().file_waiting() : AnsiString();
        if (waiting.IsEmpty()) {
            next.status = alang_get("Synchronized with server");
        } else {
            // Connected, but something the server refused waits for its next try.
            next.status = waiting;
            next.detail = waiting;
        }
    } else {
        next.state = 0;
        next.status = alang_get("Not synchronized with server");
        const AnsiString failure = SyncFailMessage();
        if (!failure.IsEmpty()) next.status += ". " + failure;
        next.detail = failure;
        next.button = alang_get("Synchronize");
    }
    // Added after the branches have copied their detail, so the detail text stays without the
    // prefix.
    next.status = alang_get("Status:") + " " + next.status;
    if (next.state != 2) display_step = 0;
    // Keeps repeated recomputations with the same result out of the log; a change of button or
    // detail alone is not logged.
    if (next.status != status_now.status || next.state != status_now.state)
        dmsg("SyncCaptionsSet(%s,%s)", next.button.c_str(), next.status.c_str());
    status_now = next;
}

void SyncStatusChanged() {
    SyncStatusChangedDo();
    // Stored before the notice goes out: a listener that causes a SyncStatusRecheck from inside it
    // is compared with the current state, and does not set off the same notice again.
    told = WhatListenersRead();
    SyncStateNotice().Notify(kSyncNoticeStatus);
}

void SyncStatusRecheck() {
    SyncStatusChangedDo();
    const Told now = WhatListenersRead();
    if (now.Same(told)) return;
    told = now;
    SyncStateNotice().Notify(kSyncNoticeStatus);
}

void SyncStatusForgetTold() {
    told = Told{};
}

void SyncEveryPoint1() {
    // Wraps from 9 back to 0. The notice below goes out in every state, even when the step stands
    // still.
    if (status_now.state == 2) display_step = (display_step + 1) % 10;
    SyncStateNotice().Notify(kSyncNoticeTick);
}
