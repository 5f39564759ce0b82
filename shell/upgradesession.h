// The upgrade's part of the server session: the sync's scheduler hands its one session to
// PopUpgradeDo after every more urgent kind of work and before the long poll, and its
// completion callback hands the replies of the upgrade's commands to PopUpgrade1Callback and
// PopUpgrade2Callback. Nothing here runs a session of its own; the sync sets the hooks below
// when it starts (unset, the upgrade window cannot drive the scheduler and only waits).
//
// The commands, one outstanding at a time:
//   "xquillmate_download_name VERSION"  -> "+OK NAME"              state POP_UPGRADE1
//   the file NAME of the owner "$quillmate"                         state POP_UPGRADE2
//   the file NAME ".sig" of "$quillmate", the installer's signature  state POP_UPGRADE2
// The server keeps beside each installer its detached signature (see trust.h); a download is
// complete only with both.
#pragma once

#include "platform/vcl/ansistring.h"
#include "shell/popstate.h"

class GuiPop;

// What the upgrade asks of the sync.
struct UpgradeSyncHooks {
    void (*do_next_pending)() = nullptr;                  // run the scheduler
    void (*cancel)() = nullptr;                           // cancel the session's command
    void (*listen_abort)() = nullptr;                     // end a running long poll
    PopState (*session_state)() = nullptr;                // the session's state
    void (*set_status_text)(AnsiString text) = nullptr;   // the sync's status text
    void (*set_transfer_name)(AnsiString name) = nullptr; // the name of the transfer shown
};
void SetUpgradeSyncHooks(const UpgradeSyncHooks& hooks);
const UpgradeSyncHooks& GetUpgradeSyncHooks();

// The scheduler's upgrade step, with the session and its state (POP_S_AVAIL or
// POP_S_LISTENING when called): starts the name request or the next fetch that the upgrade
// window waits for and gives true, setting *state; false when nothing is to be done (or a long
// poll could not be ended).
bool PopUpgradeDo(GuiPop* pop, PopState* state);

// The reply to the name request (completion codes 0 and 3).
void PopUpgrade1Callback(PopState* state, AnsiString reply);
// The reply to a fetch (completion codes 0 and 3) with the bytes the session received for it
// (valid during the call only).
void PopUpgrade2Callback(PopState* state, AnsiString reply, const char* data, int length);

// True while the state is POP_UPGRADE1 or POP_UPGRADE2.
bool SyncIsUpgrading(int state);
// The same for the sync's own state (false without the hook).
bool SyncIsUpgrading();

// Runs the sync's scheduler (SyncDoNextPendingOperation); cancels its command (SyncCancel);
// through the hooks, nothing when unset.
void UpgradeRunScheduler();
void UpgradeCancelCommand();
