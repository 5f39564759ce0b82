// The crash state: three process-wide values that tie the crash report to the code that
// raises faults and to the guarded modal loop. They live here, below the crash report, because
// the assertion helper and the modal-window code set and read them too.
//
// The note and the permission are plain globals of the user-interface thread. The in-progress
// flag is shared with the hang watchdog, whose report runs on its own thread while the
// user-interface thread is stuck (or faults at the same moment): it is atomic, and a report
// takes it with crash_claim, one step that only one caller can win.
#pragma once

#include "platform/vcl/ansistring.h"

// Sets the crash note: the reason of the next fault (an assertion's text, a modal window asked
// for inside a network callback). A second call replaces the first text.
void crash_note_set(const AnsiString& text);
// Gives the crash note and clears it (the crash report takes it once per report).
AnsiString crash_note_take();

// True while a crash report is being made and its dialog is up.
bool crash_in_progress();
// Sets the in-progress flag when it was clear and gives true; gives false, changing nothing,
// when a report is in progress already. Safe from any thread: of callers racing for a clear
// flag exactly one gets true.
bool crash_claim();
// Sets or clears the in-progress flag (a report clears it when its dialog has closed).
void crash_set_in_progress(bool in_progress);

// Gives the one modal permission and clears it: true once after each grant, then false.
bool crash_modal_permission();
// Grants (true) or withdraws (false) the one modal permission (the crash report grants it
// just before its dialog and withdraws it after).
void crash_set_modal_permission(bool granted);
