// The program's questions to the file system (does a path exist, is it a folder or a file),
// folder creation along a path, the system's error texts, the two folder operations the user
// starts that report a failure in a message, and the temporary files deleted at shutdown.
// Each question exists on a character array (lib_exists) and on an AnsiString (LibExists).
// Paths take '\' and '/' alike. Everything runs on the user-interface thread.
#pragma once

#include "platform/vcl/ansistring.h"

// 1 when the path exists (file or folder), 0 otherwise (also when it cannot be examined).
int lib_exists(const char* path);
bool LibExists(AnsiString path);

// 1 when the path exists and is a folder. lib_dir_exists is the same test.
int lib_is_dir(const char* path);
int lib_dir_exists(const char* path);

// 1 when the path exists and is not a folder.
int lib_is_file(const char* path);
bool LibIsFile(AnsiString path);

// lib_dir_exists after removing one trailing separator ("C:\" keeps its own).
bool LibDirExists(AnsiString path);

// Creates every missing folder of the path's folder part; the text after the last separator
// is a file name and is not created. Works on the first 999 bytes. A folder that cannot be
// made is passed over: the caller's next step (opening the file) shows the failure. Gives 1.
int lib_mkdir(const char* path);

// lib_mkdir of the path: prepares the folders for a file to be written there.
int LibMkDirFor(AnsiString path);

// Creates the folder itself and all its missing parents. Gives 1.
int lib_mkdir_real(const char* folder);
int LibMkDirReal(AnsiString folder);

// The run-time library's text for its last error (strerror of errno).
AnsiString LibErrReason();

// The system's text for a system error code, as the system formats it (its closing line
// break included); the empty text for an unknown code.
AnsiString ErrorMessage(int code);

// ErrorMessage of the calling thread's last system error.
AnsiString LastError();

// Shows a message to the user and returns when it has been closed. The confirmation window
// sets it at start-up; until then the message goes to the log as an error.
typedef void (*LibMessageShower)(AnsiString message);
void LibSetMessageShower(LibMessageShower shower);

// Removes an empty folder: true, or false after showing the translated
// "Failed to remove \"%s\"." followed directly by LibErrReason().
bool LibRemoveDirWithErrorMessage(AnsiString folder);

// Renames or moves a file or folder without replacing an existing target: true, or false
// after showing the translated "Failed to rename \"%s\" to \"%s\"." and LibErrReason().
bool LibRenameWithErrorMessage(AnsiString from, AnsiString to);

// Deletes a file; the outcome is not reported.
void RemoveFile(AnsiString path);

// Adds a path to the temporary-file list unless it is there already (exact comparison).
void LibAddTempFile(AnsiString path);

// Deletes every file of the list (logging "delete [path]" at the debug level), in the order
// added, and empties the list; files that cannot be deleted stay without report.
void LibRemoveTempFiles();
