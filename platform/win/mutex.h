// Named mutexes of the system layer: the objects by which copies of the program find out that
// another copy runs.
//
// A named mutex is a lock file in the private run-time folder (runtimefolder_private.h),
// "mutex-<name hash>.lock", held with flock while a handle to it is open. The name is hashed
// because the program's names hold ':', '\' and blanks. The system drops the lock when the
// handle is closed or its process ends in any way, killed included, so a crashed copy never
// leaves a mutex behind. Lock files stay in the folder (removing one while another process
// may be opening it would let two processes hold one name); they are a few empty files.
//
// Where the layer departs from the API, and why:
//  - The mutex exists while one handle holds its lock, and the holder of that lock owns it:
//    a second CreateMutexA of the same name, from this process or another, gives a handle that
//    neither holds nor owns it, with ERROR_ALREADY_EXISTS. The program only asks "does another
//    copy hold it", closes such a handle and never waits on a mutex, so waiting is not offered.
//  - Names are per user (the folder is private), as the API's session-local names are.
//  - An unnamed mutex is a plain in-process object that no other handle can find.
#pragma once

#include "platform/win/errors.h"

#include <string>

// Creates or opens the named mutex. The handle is closed with CloseHandle.
// When no other handle holds the name, this handle holds it (and owns it when initial_owner
// is TRUE) and the last error is ERROR_SUCCESS. When another handle holds it, the handle is
// still given, holding nothing, with ERROR_ALREADY_EXISTS. security is ignored. Null with the
// last error when the lock file cannot be made (ERROR_ACCESS_DENIED for an unsafe run-time
// folder or a lock file that is a link or not this user's, the system's reason otherwise;
// MutexFailureReason says which).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initial_owner, LPCSTR name);

// Gives up ownership of a mutex this handle owns; the name stays held until the handle is
// closed. FALSE with ERROR_NOT_OWNER when this handle does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// The names without the "A" ending, as the program's code also writes them.
inline constexpr auto& CreateMutex = CreateMutexA;

namespace qm::win {

// The lock file of a mutex name (for tests and diagnostics).
std::string MutexLockPath(const char* name);

// Why the last CreateMutexA of this thread that gave null could not make the mutex, as a
// sentence for the user (the refused run-time folder, a planted lock file, the system's
// reason); empty after a call that gave a handle.
std::string MutexFailureReason();

} // namespace qm::win
