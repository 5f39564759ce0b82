// The hang watchdog and the busy state.
//
// The watchdog is a thread that wakes every second and counts the user-interface thread as
// hung when its last idle moment (the heartbeat) is more than 5 whole seconds old. When the
// heartbeat is 2 or more whole seconds old it also posts a no-op message to the user-interface
// thread: a loop that only waits for input wakes, handles it and beats the heartbeat in its
// idle event, so an idle program that answers is never counted as hung; only a thread that
// cannot take the message is. A loop that beats the heartbeat by itself (the scheduler's
// 100 ms tick is followed by an idle event) is not woken for it. A hang
// alone does nothing: only while "program.die" exists in the program folder does the watchdog
// write the crash report, which then ends the process with exit code 0. "program.die" is put
// there by hand or by a second copy started with "-kill". When "rapid.program.die" exists at
// the watchdog's start, every check counts as a hang.
//
// The busy state sets the whole program's cursor from two counters (not clamped): the
// hourglass while busy is above 0, else the application-starting cursor while semi-busy is
// above 0, else the default cursor.
#pragma once

// Beats the heartbeat, deletes a leftover "program.die" and starts the watchdog thread.
void lib_crash_on_hang_init();
// Stores the current time as the user-interface thread's last idle moment; the first call
// also works out the marker files' paths. The application's idle event calls it.
void HangHeartbeat();
// Writes "program.die" (the single character "x") in the program folder; nothing when it
// cannot be created.
void WriteKillMarker();
// The watchdog thread's body (never returns while the process runs).
void crash_on_hang_thread();
// The heartbeat: seconds since 1970 of the last idle moment; 0 before the first beat.
int HangHeartbeatTime();

void SetBusy();
void ClearBusy();
void SetSemiBusy();
void ClearSemiBusy();
// Logs "BusyCheck()" and sets the screen's cursor from the two counts (see above).
void BusyCheck();
