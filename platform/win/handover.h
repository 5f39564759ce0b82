// The temporary folder, the short form of a path, and ending the process at once: what the
// installer, the uninstaller and the upgrade hand-over ask of the system.
//
// Where the layer departs from the API, and why:
//  - The temporary folder is $TMPDIR when that names a folder, else "/tmp/"; it always ends in
//    '/'.
//  - Paths have no short (8.3) form here: GetShortPathNameA gives the path of an existing file
//    unchanged. Callers that quote a path for a command line must still quote it.
//  - ExitProcess flushes the standard streams before it ends the process: the log and the
//    files the program has written with the run-time library are complete; no destructor and
//    no exit handler runs, as in the API.
#pragma once

#include "platform/win/errors.h"

#include <string>

// Writes the temporary folder, ending in '/', into buffer (size bytes) and gives its length;
// when it does not fit, writes nothing and gives the size needed with its zero byte. 0 with
// the last error when no temporary folder exists.
DWORD GetTempPathA(DWORD size, LPSTR buffer);

// Writes the short form of path into buffer (size bytes) and gives its length; the size
// needed with its zero byte when it does not fit. 0 with ERROR_FILE_NOT_FOUND when path does
// not exist.
DWORD GetShortPathNameA(LPCSTR path, LPSTR buffer, DWORD size);

// Ends the process at once with the exit code.
[[noreturn]] void ExitProcess(UINT exit_code);

inline constexpr auto& GetTempPath = GetTempPathA;
inline constexpr auto& GetShortPathName = GetShortPathNameA;

namespace qm::win {

// A new folder that only this user can reach, for a program file that must run away from its
// own folder (the uninstaller's helper copy) and for the files it writes beside itself: made
// inside the private run-time folder (runtimefolder_private.h) as "<prefix>-XXXXXX" with mode
// 0700, then checked to be a real folder of this user with that mode. The shared temporary
// folder is never used: another user could plant links or files there under the names the
// program uses. Gives the path ending in '/', or the empty text with the reason as a sentence.
std::string MakePrivateFolder(const std::string& prefix, std::string* reason = nullptr);

} // namespace qm::win
