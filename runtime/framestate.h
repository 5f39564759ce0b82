// The application frame's process-wide values: the start time, the argument list, the
// minimised flag, the modal-window record and the terminating flag; and the two bounded
// formatting functions that the trace, log and crash code use (they call nothing traced).
//
// The entry and start-up set these values; every other part of the program reads them
// here. All of them live on the user-interface thread.
#pragma once

#include <cstdarg>

#include "platform/win/wintypes.h"

// Seconds since 1970 (UTC) at which the frame started; 0 until SetProgramStartTime.
int ProgramStartTime();
void SetProgramStartTime(int seconds);

// The argument list: count and texts, index 0 the program's own path. Before
// SetProgramArgs it is empty (count 0).
int ProgramArgCount();
// Argument i; null outside 0..count - 1.
const char* ProgramArg(int i);
// The whole list as the pair (count, texts); the texts stay valid until the list changes.
char** ProgramArgs();
// Makes the process's own argument list the program's list (the texts are not copied).
void SetProgramArgs(int count, char** texts);
// Replaces the list by one the frame owns, with room for kReplayArgsMax entries: index 0
// keeps the current program path, then the given texts (copied; those beyond the room are
// dropped).
constexpr int kReplayArgsMax = 99;
void ReplaceProgramArgs(int count, const char* const* texts);

// True between the application's Minimize and Restore events.
bool IsMinimised();
void SetMinimised(bool minimised);

// The modal-window record: whether a modal window is showing, and its window.
void SetModalWindow(bool showing, HWND window);
bool ModalWindowShowing();
HWND ModalWindowHandle();

// False at start; true from SetTerminatingNow for the rest of the run.
bool IsTerminatingNow();
void SetTerminatingNow();

// Formats with the run-time library's bounded formatter limited to len characters, then
// writes a zero byte at buffer[len] (buffer holds len + 1 bytes). Gives the formatter's
// result: the length, or -1 when the text was cut. A null buffer gives 0 and writes nothing.
int lib_vsnprintf(char* buffer, int len, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int lib_snprintf(char* buffer, int len, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
