// The shell's module at the two ends of a run (the frame reaches it through the product
// hooks, guicustom.h).
//
// QuillmateInit brings every module up in a fixed order, makes sure that one copy runs per
// program file and one per user data folder, and carries out the command line's start flags.
// A second copy of the same program file hands its whole command line to the first copy's
// messaging window (messagingwindow.h) and ends. QuillmateShutdown closes every window, writes
// what must not be lost and frees the modules in a fixed order. Between the two the module
// supplies the three scheduler hooks (0.1 s, 1 s, 10 s), the network permission rule, the
// start-flag dispatcher QuillmateStartDo and the forms that exist from the start. The modules
// above the shell are reached through startmodules.h.
//
// Differences from the first design, and why:
//   - A second copy whose first copy shows no messaging window retries every 100 ms, for at
//     most 30 seconds, instead of spinning without a pause or a limit; when it gives up it
//     tells the user so ("... is running but does not answer") and ends with exit code 1, since
//     its command line was not carried out.
//   - When the instance mutex or the data folder's lock cannot be made at all (the private
//     run-time folder is refused, a planted lock file), the reason is shown and the copy ends
//     with exit code 1, instead of being taken for another running copy.
//   - Whether this copy runs is settled first (the mutex, then the data folder's lock), before
//     any form or module comes up: a copy that hands its command line over or is refused
//     reads and writes nothing of the data folder, and nothing of it (no tick, no session, no
//     certificate question) runs while its refusal is shown. A copy that handed its command
//     line over frees no module at its end either.
//   - Every refusal is shown in a message box (ShowOKMessage) and also written to the log and
//     to standard error, so that a copy started without a desktop session still says why.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

class TIForm;

// The start-up sequence; returns early in a second copy (which then ends through the loop).
void QuillmateInit();
// The shutdown sequence; safe to call any number of times. Gives up without freeing anything
// when a window refuses to close (a later call starts again).
void QuillmateShutdown();
// Carries out the start flags (startflags.h): of the command line, of a second copy, of the
// "QuillmateSpawn" message and of the upload client.
void QuillmateStartDo(int flags);
// Installs the scheduler hooks, loads the colour schemes and registers every module's named
// actions (the calendar's first, the common ones last).
void QuillmateGuiInit();
// Loads the colour schemes: the user's "ColorSchemes.txt" in the user data folder first, the
// default "ColorSchemes.default" beside the program second.
void QuillmateAppearanceInit();
// The line socket's permission hook: true when a connection may be attempted now.
// check_connected_to_internet off: true. Otherwise a forced connection passes once without
// the test; else the internet-connection test decides (a failing test counts as connected).
bool QuillmateCanAttemptNetworkConnections();
// Lets the next permission question with the preference on pass without the test.
void QuillmateForceNextConnection();
// True once the test flag has been carried out in this run.
bool QuillmateTesting();
// The program's mode number: 2.
int QuillmateModeCheckDo();
// Writes "arg0=[<program path>]" to the debug log.
void QuillmateInitTest();
// Creates the forms that exist from the start: the hidden base form (the application's main
// form, recorded as the dummy form), the preferences window and the new-item ticker.
void CreatecommonQuillmateForms();
// Creates every form of the program once, for the phrase generator only: the forms of the
// start, the calendar's, the mail windows' and the shared files' (through their modules), then
// the upgrade window, the import/export wizard and the sync status window, each centred and
// registered for translation under its class name without the "T".
void CreateAllQuillmateForms();
// Registers the common named actions "Import Contacts", "Export Contacts" and "Shut Down".
void QuillmateCreateCommonActions();

// The numbers of the registered messages, 0 until start-up has registered them.
struct QuillmateMessageNumbers {
    unsigned taskbar_created = 0;   // "TaskbarCreated"
    unsigned spawn = 0;             // "QuillmateSpawn"
    unsigned cmd_line = 0;          // "QuillmateCmdLine"
    unsigned command_line_args = 0; // "QuillmateCommandLineArgs"
};
const QuillmateMessageNumbers& QuillmateMessages();
// Registers the four messages and keeps their numbers (start-up's second step).
void QuillmateRegisterMessages();

// The forms of the start that the shell holds (null when their module is not linked in, and
// after the shutdown has freed them). The preferences window is made at this call when
// start-up has not made it yet.
TIForm* QuillmatePreferencesForm();
// The preferences window if it is made; never makes it (null before that).
TIForm* QuillmatePreferencesFormIfMade();
TIForm* QuillmateBaseForm();

// Called with the name of each step of start-up and shutdown as it begins (null: none); the
// names are also written to the debug log. For test programs that check the order.
void SetStartupStepHook(void (*hook)(const char* step));
