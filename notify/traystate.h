// The tray icon state: which of ten pictures the program's one tray icon (id 1) shows and the
// hint that goes with it, from four inputs that other modules own, read afresh at every
// evaluation:
//   N  the alert state of the notification queue: 0 nothing waiting, 1 a calendar reminder
//      first, 3 a message notification first, any other value another alert;
//   P  the alert blink phase, 0 to 9;
//   S  the session's display state: 0 not connected, 1 connected, 2 synchronising; A its
//      animation step, 0 to 9;
//   U  the own presence status last handed to the session: 3 online, 2 idle, 1 offline, any
//      other value (0 until one is chosen) counts as online.
// The choice, in order: N = 1 in phases 0 to 4 gives the calendar icon; N = 3 in phases 0 to 4
// the message icon; any other N but 0 gives alert 1 in phases 0 to 3, alert 2 in 4 and 5, and
// the presence icon otherwise, whatever the connection; else by S: 0 not connected, 1 the
// presence icon, 2 connecting 2 for steps 2 to 6 and connecting for the others, anything else
// not connected.
//
// The icons are files beside the program read once through the icon cache
// (runtime/iconcache.h), all ten at the first evaluation and again after the cache was
// emptied; a missing file shows the application's own icon. The icon is handed to the tray
// icon library at the first evaluation after the start and then only when its handle or the
// hint changes (a null handle, where neither the file nor an own icon exists, is handed on
// too: the tray shows its stand-in). The hint is built again only when the account address or
// the translated text in brackets differs from the ones it was built from.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/windowtypes.h"
#include "sync/session.h"
#include "sync/syncstate.h"
#include "sync/syncstatuswindow.h"

// The ten pictures, in the order of kTrayIconFiles.
enum class TrayPicture {
    kNotConnected,
    kConnected,
    kIdle,
    kOffline,
    kConnecting,
    kConnecting2,
    kCalendar,
    kMessage,
    kAlert1,
    kAlert2,
};
constexpr int kTrayPictureCount = 10;
// "TrayNotConnected.ico", "TrayConnected.ico", ... in the order of TrayPicture.
extern const char* const kTrayIconFiles[kTrayPictureCount];

// Where the inputs come from: the session's state (sync/syncstate.h, sync/session.h) unless
// a test pins an entry; the notification queue sets the two alert entries when it starts. An
// unset entry reads 0 (false): an empty queue has nothing waiting.
struct TrayStateSources {
    int (*alert_state)() = nullptr;          // N
    int (*alert_phase)() = nullptr;          // P
    int (*sync_state)() = &SyncState;        // S
    int (*sync_sub_state)() = &SyncSubState; // A
    int (*own_status)() = &SyncGetStatus;    // U
    // For the right-click menu: whether the session is in step or synchronising, the request
    // for its next piece of work, and the sync status window that says why it is not in step
    // (it opens a second later unless the session is in step by then).
    bool (*synchronized)() = &SyncIsSynchronized;
    bool (*synchronizing)() = &SyncIsSychronizing;
    void (*do_next_pending_operation)() = &SyncDoNextPendingOperation;
    void (*show_sync_status)() = &ShowSyncStatus;
};
TrayStateSources& TrayInputs();

// The picture for the inputs (the rules above).
TrayPicture TrayPictureFor(int alert_state, int alert_phase, int sync_state, int sync_sub_state,
                           int own_status);
// The presence picture: connected, idle or offline by the own status.
TrayPicture TrayPresencePicture(int own_status);
// The hint: the program's display name; " - " and the account address when it is not empty;
// then while not connected " (Not Connected)", while synchronising " (Synchronizing with
// server...)", translated.
AnsiString TrayHint(AnsiString address, int sync_state);

// The icon handle to show now (every icon file is asked of the cache first).
HICON GetCurrentTrayIcon();
// The icon handle for the connected state by the own status.
HICON TrayConnectedIcon();
// Recomputes the icon and the hint, and hands both to the tray icon library when either
// changed (the hint follows the state even where two states show one picture). Nothing (and no icon
// load) before QuillmateTrayStart. It runs on every notice of the session's state but the account
// page's and the tenth-second tick's (NotifyStart listens), and when the notification queue's
// state changes.
void TrayStateChanged();
// The session's tenth-second tick (NotifyStart listens): TrayStateChanged while the picture moves
// with the tenths (an alert waits, so it blinks, or the session synchronises), or when the alert
// state, the display state, the own status, the account address or the icon cache differs from
// the last evaluation's; else nothing, which is the idle program's every tick.
void TrayTenthPassed();
// Marks the tray as started, shows the icon and tells the preferences window
// (SetTrayButtonCheck) to hide its offer to start the tray.
void QuillmateTrayStart();
// Whether QuillmateTrayStart ran.
bool QuillmateTrayVisible();
// The preferences window's hiding of its start-tray panel; unset: nothing.
void SetTrayButtonCheck(void (*check)());
// The last handle handed on (none before the first), for tests.
HICON TrayLastIcon();
