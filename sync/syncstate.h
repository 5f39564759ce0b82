// The state of the server session as the rest of the program sees it, and its notice.
//
// The session (session.h) runs one command at a time; the command in flight is its PopState.
// From that state, the login of the connection, the queues and the last failure the session
// derives what a person is shown: a display state with its animation step and four texts.
//
//   condition (the first that holds)      state  status text                    button
//   account preferences not all set       0      "Preferences not set"          "Preferences"
//   synchronising (SyncIsSychronizing)    2      "Synchronizing with server"    (none)
//                                                [" (" progress ")"] " ..."
//   synchronised (SyncIsSynchronized)     1      "Synchronized with server"     (none)
//                                                or what waits after a refusal
//                                                (SyncWork().file_waiting)
//   otherwise                             0      "Not synchronized with server" "Synchronize"
//                                                [". " the failure text]
//
// Every status text begins with the translated "Status:" and a blank. The detail text (the
// caption of a status window) is "Preferences not set", "Synchronizing with server", empty
// (or what waits), or the failure text, by the same rows. The progress part is shown only with the
// preference sync_extra_info on, and only when the session has reported a progress text. All fixed
// texts are translated (alang_get). States 0 and 1 set the step to 0; in state 2 the step
// counts 0 to 9, one step each tenth of a second (SyncEveryPoint1), so a pulse takes one
// second.
//
// The notice: SyncStateNotice() is called with a kind (SyncNoticeKind) whenever the state
// may have changed; listeners read SyncState(), SyncSubState(), SyncGetStatus() and
// SyncStatusNow() again. The tray follows every kind but kSyncNoticeAccount; the account page
// of the preferences window follows kSyncNoticeStatus and kSyncNoticeAccount. A listener may
// start server work (SyncDoNextPendingOperation) from inside the notice: the session never
// sends a second command while one is in flight.
//
// The user's own presence (online, idle, offline) is handed to the session by the presence
// detection through SyncSetStatus; the tray reads it back with SyncGetStatus. Sending it to
// the server belongs to the switched-off messaging feature (session.h, PopXStatusSet).
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/listeners.h"
#include "shell/popstate.h"
#include "shell/upgradesession.h"

#include <cstdint>

// The command in flight now: one of the session's states (shell/popstate.h), which the sync
// and the upgrade share.
PopState SyncPopState();
// The log text of a state: "5:POP_S_LISTENING"; a number outside 0 to 19 alone ("20").
AnsiString PopStateEnumName(int state);

// What the status display shows now (see the table above).
struct SyncStatusTexts {
    int state = 0;     // 0 not synchronised, 1 synchronised, 2 synchronising
    AnsiString status; // "Status: ..."
    AnsiString detail; // the status window's caption ("" when synchronised)
    AnsiString button; // the strip's button; "" for none
};
const SyncStatusTexts& SyncStatusNow();

// The display state (0, 1, 2) and its animation step (0 to 9).
int SyncState();
int SyncSubState();

// Recomputes the display state and texts (SyncStatusNow); no notice.
void SyncStatusChangedDo();
// Recomputes them and sends the notice kSyncNoticeStatus.
void SyncStatusChanged();
// Recomputes them and sends the notice kSyncNoticeStatus only when what its listeners read
// differs from what the last notice told: the display state, the three texts, the command in
// flight (SyncPopState) or whether the session is logged in (SyncIsConnectedAndAuthenticated).
// The pick that runs every second while the long poll is held, and every progress line of a
// command, end with it: they find the same answers nearly every time, and telling the tray,
// the strips and the account page again would redo their work for nothing.
void SyncStatusRecheck();
// The tenth-second tick: in state 2 the step moves on; then the notice kSyncNoticeTick.
void SyncEveryPoint1();

enum SyncNoticeKind : int {
    kSyncNoticeStatus = 0,    // the state and texts were recomputed
    kSyncNoticeTick = 1,      // a tenth of a second passed (the step may have moved)
    kSyncNoticeOwnStatus = 2, // the user's own presence changed (SyncSetStatus)
    kSyncNoticeAccount = 3,   // the account page should read the session's state again
};
// The notice "the session's state changed" (see above).
ListenerList<int>& SyncStateNotice();

// The user's presence, from the presence detection: 3 online, 2 idle, 1 offline. For state 3
// since is taken as 0; when state and since equal the ones held (a changed text alone does
// not count), nothing happens; otherwise the three values are stored, the presence counts as
// not yet sent, the notice kSyncNoticeOwnStatus is sent and the scheduler runs once.
void SyncSetStatus(int state, int32_t since, AnsiString text);
// The presence last handed over (0 until the first SyncSetStatus of the run).
int SyncGetStatus();
