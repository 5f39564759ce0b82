// Presence detection: whether the user is online (active at the computer), idle or offline,
// worked out five times a second and handed to the session with SyncSetStatus.
//
// Signs of activity: a change of the system's last-input time (GetLastInputInfo), a move of
// the mouse cursor by more than 4 pixels in x or y from the last recorded position (smaller
// moves add up, since the position is recorded only on such a move), and, where the system
// has no last-input time, a change of the key count of an outside keyboard hook library
// ("KeyPress.dll" beside the program). The first cursor reading and the first key count are
// never activity.
//
// The decision: activity makes the automatic state online; without activity (or while a
// temporary idle or offline time is pending) it becomes idle when a temporary idle time is
// pending or idle detection is on and its time has passed since the last activity, then
// offline the same way, offline winning. A detection time N of the preferences means N
// minutes for N > 0, -N seconds for N < 0, and for 0 the default of 30 seconds (idle) or 45
// seconds (offline). Idle or offline stays until the next activity.
//
// The status handed on is the manual status (Preferences->online_manual_status) with the
// time it was chosen, unless the manual status is 3 (automatic): then the automatic state with
// the time of the last activity. The manual status starts at 0 in every run and is handed on
// as it is.
//
// Times are seconds since 1970 from the program's clock (timelib_time), so tests that hold
// and advance the clock see idle and offline without waiting. User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdint>

// The tenth-second hook: a check on the first call and every second call after. The first
// is OnlineEveryPoint2; each later one decides on the pointer's place and the last-input time
// that the call before it asked the X server for without waiting (qm::InputQuery), so they are
// one call old; where they cannot be asked or an answer fails, that check is OnlineEveryPoint2.
void OnlineEveryPoint1();
// Whether the next OnlineEveryPoint1 is a check (the first, or one on the readings the call
// before asked for).
bool OnlineNextCallChecks();
// Whether the X server has answered the readings that the last OnlineEveryPoint1 asked for
// (false when none wait): what the next check reads is then fixed, whatever moves after.
bool OnlineReadingsAnswered();
// One activity check and decision on readings taken now, then OnlineSendState.
void OnlineEveryPoint2();
// The system's last-input time in milliseconds on the GetTickCount clock, or -1 when the
// system cannot give it.
int64_t GetLastInputTickCount();
// The start-up poll: records the cursor position (and key count), and takes the last-input
// time as the last input tick when the last input was more than 4999 ms ago (so the first
// check sees no activity), else 1 (so the first check counts the user as active). Runs only
// while nothing has been recorded yet.
void OnlineInitialPoll();
int OnlineGetManualStatus();
int OnlineGetAutomaticStatus();
// Sets the manual status (3 automatic, 2 idle, 1 offline); leaving automatic records now as
// the time it was chosen. Saves the preferences and hands the status on.
void OnlineSetManualStatus(int status);
// 2 sets a temporary idle time, 1 a temporary offline time, 3 seconds from now (other values
// nothing); then OnlineEveryPoint2.
void OnlineSetManualStateTemp(int state);
// Hands the status and its time (with an empty text) to the session.
void OnlineSendState();
// Binds the keyboard hook library when the system has no last-input time; logs what fails.
void OnlineDllLoad();
void OnlineDllFree();
// OnlineDllLoad, then OnlineInitialPoll.
void OnlineDllLoadCheck();
// After every load and save of the preferences: OnlineDllLoadCheck.
void OnlinePrefsChangedOrLoaded();
// At shutdown: OnlineDllFree, then the contacts' presence table is freed.
void OnlineFreeAll();

// Idle and offline times in seconds for a detection time of the preferences.
int OnlineIdleSeconds(int32_t time);
int OnlineOfflineSeconds(int32_t time);

// Where the status goes: the session's SyncSetStatus(status, time, text); tests may catch it
// on its way (null: the session's again).
void SetOnlineStatusSink(void (*sink)(int status, int32_t time, AnsiString text));

// The detector's state, for tests: StartValues puts every field back to its start value.
struct OnlineDetector {
    int automatic_state = 1;
    int32_t temp_idle_until = 0;
    int32_t temp_offline_until = 0;
    int32_t last_activity = 0;
    int last_x = -111;
    int last_y = -111;
    int last_key_count = -1;
    int64_t last_input_tick = -1;
    int tick_divider = 0;
};
OnlineDetector& OnlineState();
void OnlineStartValues();
