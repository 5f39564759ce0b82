// Where the data of the user who runs the program live (the user data folder), the paths of
// the user's files there, in the documents folder and in a temporary folder; and the small
// shell services that many modules call: the bare address of an address text, the user
// error message, the save-or-complain functions, viewing a text through the desktop, and the
// desktop's Send To entry.
//
// The user data folder is the application-data folder followed by the program name, unless
// the marker file "UseThisDirectory.dat" lies beside the program: then the data stay beside
// the program, in "data/" and a folder per user. The decision is taken once per run; the
// paths of one run never change. Messages go to the queued message boxes (messagequeue.h),
// so nothing here blocks. User-interface thread only: the decision, the folder-made flag and
// lib_extract_email's result are unguarded process-wide state.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/log.h"

// True (data in the user's directory) when "UseThisDirectory.dat" (a file or a folder) is
// missing from the program folder at the first call of the run; false when it is there.
bool QuillmateDataInUserDirectory();
// The application-data folder, the program name, "/" and the name, whatever the decision;
// creates nothing.
AnsiString FileAppDataQuillmate(AnsiString name);
// The user data folder followed by the name (which may hold "/" or "\" separated folders, or
// be empty: then the folder itself, ending in its separator). The first call of the run
// creates the missing folders along its path; later calls create nothing.
AnsiString FileUser(AnsiString name);
// With data in the user's directory the documents folder followed by the name; otherwise
// FileUser of the name.
AnsiString FileUserDocuments(AnsiString name);
// FileUser of "temp/" followed by the name.
AnsiString FileTemp(AnsiString name);

// Gives its argument back unchanged.
AnsiString FirstUserIn(AnsiString users);
// The address between the first "<" outside double quotes and the next ">" (of at most the
// first 999 characters), in a buffer that stays valid until the next call; "<>" gives the
// empty text. Without a complete bracketed address, the argument itself (the same pointer).
const char* lib_extract_email(const char* text);

// Logs "User Error:[...]" at the error level and queues an OK message titled "<program>
// Error" that gives the reason (the filled format, cut at 999 characters).
void user_emsg(const char* format, ...) QM_PRINTF(1, 2);
// Queues the message that the path could not be saved.
void SaveFileError(AnsiString path);
// Makes the file hold the bytes (missing folders are created); on failure queues
// SaveFileError and gives false.
bool SaveFileWithError(AnsiString path, const char* bytes, int length);
// Writes the text to "<name>.txt" beside the program and opens it with the desktop's program
// for text files; when the file cannot be written nothing happens.
void ViewTextData(AnsiString name, const char* text);
// Plays the notification sound as the preferences say (prefshooks.h): nothing with sounds
// off; the simple beep with the internal speaker; the warning beep without a file; otherwise
// the file (a name without a path lies beside the program), and the warning beep when it
// cannot be played.
void MyPlaySound();
// Applies the preferences that act on the shell: the Send To entry follows add_shell_menus,
// then the presence's own handler runs. The preference store calls it after every load and
// save.
void QuillmatePrefsChangedOrLoaded();
// What QuillmatePrefsChangedOrLoaded runs after its own work: the presence sets it (online
// state and its preferences); unset, nothing.
using PrefsChangedHook = void (*)();
void SetOnlinePrefsChangedOrLoaded(PrefsChangedHook hook);
// Creates (on) or deletes (off) the Send To entry that starts the program with "-sharefile"
// and the chosen files; nothing is reported either way.
void EnableSendTo(bool on);
