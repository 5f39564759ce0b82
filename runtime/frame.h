// The program entry and the application frame: the whole life of the process.
//
// WinMain starts the frame (GuiUtilitiesInit), lets the installer check decide whether this
// run installs or uninstalls, starts the shell (GuiCustomInit), runs the message loop, shuts
// the shell down (GuiCustomShutdown), tears the network down and frees the frame. The
// installer check, the shell and the network are reached through the hooks of hooks.h,
// which the program's entry sets. Every
// exception that escapes these steps reaches one catch path, which writes the crash report.
#pragma once

#include "platform/win/wintypes.h"

class TObject;

// Runs the program; the arguments are ignored (the argument list of framestate.h holds the
// command line). Gives 0.
int WinMain(void* instance, void* previous, char* command_line, int show);
// The frame's start-up: start time, memory tracking, "last_args.txt", log options, language,
// the application events, the switches "-dolang" and "-kill" (which end the run), the hang
// watchdog and the literal-merging self-check. Gives true when the run must end now (after
// "-dolang" or "-kill").
bool GuiUtilitiesInit();
// Frees the frame: the connection state, the text-width cache and the temporary files. A
// second call does nothing more.
void GuiUtilitiesFree();
// The "-kill" switch: writes "program.die" for the running copy of this program file's
// watchdog, which writes its crash report and ends that copy when it is hung. It says on
// standard output what came of it: no running copy (the marker stays; a copy removes it as it
// starts); the copy was hung and ended with its report; or the copy went on answering for 20
// seconds, so it is not hung and the marker is removed, so that a later busy spell of a few
// seconds does not end it with a report nobody asks for any more.
void AskRunningCopyForCrashReport();
// Records the arguments from index 1 in "last_args.txt" (one a line, written and read through
// the run-time layer's text streams, so on disk each line ends in CR LF; not when one of them is
// exactly "-dolang"; nothing with no arguments), or, when the only argument is "-last_args"
// (any case), replays them from it: each line, whole however long (baselib/linereader.h),
// becomes one argument, at most 98 of them. A file that cannot be read is skipped silently.
void RecordOrReplayLastArgs();
// Called once after the shell's start-up, just before the message loop (null: none). For test
// programs and benchmarks that drive the running program from inside.
void SetEntryStartedHook(void (*hook)());
// The application's idle event: one call-soon pass when its timer is waiting, then the
// watchdog's heartbeat. When the pass queued more calls, done is made false, so that the loop
// looks at its events again instead of waiting, and runs them at its next idle pass.
void GuiUtilitiesIdle(TObject* sender, bool& done);
