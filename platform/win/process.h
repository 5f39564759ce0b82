// Processes and threads of the system layer: starting programs, asking whether they still
// run, the process's own id, sleeping, and the run time's thread start and priority.
//
// Programs are started with posix_spawn, never through a shell: the command line is split
// into an argument vector by the API's rules (SplitCommandLine), so quotes
// group words and nothing in it is read as a command, a pattern or a redirection.
// Where the layer departs from the API, and why:
//  - The program named by the first word is looked for in the program's own folder, then in
//    the folders of PATH; never in the current folder, where a file planted in whatever
//    folder the program happens to be in would run instead. A name ending in ".exe" that is
//    not found is tried without it, since programs here have no extension. An unquoted path
//    with blanks is not tried word by word: quote it.
//  - Handles are never inherited (bInheritHandles is ignored) and the start-up record is
//    ignored; DETACHED_PROCESS gives the child its own session with standard input and
//    outputs on /dev/null, as a detached program has no console.
//  - Exit codes are the system's (0-255; 128 plus the number of a signal that ended it).
//    A process that is not our child can be asked whether it runs, but its exit code is not
//    told to us: it reads 0 once it has ended.
#pragma once

#include "platform/win/errors.h"
#include "platform/win/sync.h"

#include <string>
#include <vector>

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The start-up record. Accepted for its size and ignored by CreateProcessA; GetStartupInfoA
// fills it with zeros and the size.
struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

// What CreateProcessA gives: a process handle, a thread handle (which only CloseHandle
// accepts) and the process id (also given as the thread id: a process's first thread has
// its id here).
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program. With application null, the program is the first word of command_line
// (see SplitCommandLine and the search above); with application given, that path is the
// program and command_line (or, when null, the application) gives the arguments, its first
// word being the program's own name. environment is null (ours) or a block of "NAME=value"
// texts, each ending in a zero, with one more zero at the end. folder is null (ours) or the
// child's current folder. Of the flags only DETACHED_PROCESS (and CREATE_NEW_CONSOLE and
// CREATE_NO_WINDOW, which mean the same here) is honoured. On success fills info (both
// handles to be closed with CloseHandle; closing them does not stop the program, and a program
// whose handles are all closed is still collected when it ends) and gives TRUE. FALSE with
// ERROR_FILE_NOT_FOUND when the program is not found, ERROR_ACCESS_DENIED when it may not be
// run, ERROR_INVALID_PARAMETER for an empty command line, ERROR_DIRECTORY for a folder that
// does not exist.
BOOL CreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process_security,
                    LPSECURITY_ATTRIBUTES thread_security, BOOL inherit_handles, DWORD flags,
                    LPVOID environment, LPCSTR folder, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION info);

// Fills the record with zeros, its size in cb.
void GetStartupInfoA(LPSTARTUPINFOA startup);

// A handle to the process with that id (access and inherit are ignored), for
// GetExitCodeProcess and the waits. Null with ERROR_INVALID_PARAMETER when no
// such process exists.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);

// The process's exit code, or STILL_ACTIVE while it runs. FALSE with ERROR_INVALID_HANDLE
// for a handle that is not a process handle.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);

// A process handle is signalled once the process has ended: WaitForSingleObject and
// WaitForMultipleObjects (sync.h) wait for that.

// This process's id.
DWORD GetCurrentProcessId();

// The calling thread's id (the system's thread id).
DWORD GetCurrentThreadId();

// Sleeps the calling thread for at least milliseconds; 0 only lets other threads run first.
void Sleep(DWORD milliseconds);

// The run time's thread start: runs start(argument) on a new thread with stack_size bytes of
// stack (0: the default). The thread is detached: it is never joined and its end frees it.
// Gives a non-zero value that identifies the thread (not a handle to close), or
// static_cast<uintptr_t>(-1) when no thread could be made.
std::uintptr_t _beginthread(void (*start)(void*), unsigned stack_size, void* argument);

// A value that stands for the calling thread in SetThreadPriority.
HANDLE GetCurrentThread();

// Sets the calling thread's priority (thread must be GetCurrentThread()), as the system's
// per-thread nice value: THREAD_PRIORITY_NORMAL is the process's own nice value, each step
// above it one nice step lower (IDLE and TIME_CRITICAL are the ends). Raising a priority
// needs a privilege that users seldom have: FALSE with ERROR_ACCESS_DENIED, and the priority
// stays as it was (callers treat this as harmless). ERROR_INVALID_HANDLE for another thread's
// handle.
BOOL SetThreadPriority(HANDLE thread, int priority);

// The names without the "A" ending, as the program's code also writes them.
using STARTUPINFO = STARTUPINFOA;
using LPSTARTUPINFO = LPSTARTUPINFOA;
inline constexpr auto& CreateProcess = CreateProcessA;
inline constexpr auto& GetStartupInfo = GetStartupInfoA;

namespace qm::win {

// Splits a command line into its words by the API's rules:
//  - The first word (the program) ends at the first blank or tab outside double quotes; each
//    quote in it only starts or ends a quoted stretch; backslashes are plain characters.
//  - Each further word begins at the next character that is not a blank or tab and ends at a
//    blank or tab outside quotes. 2n backslashes followed by a quote give n backslashes and
//    the quote starts or ends a quoted stretch; 2n+1 backslashes followed by a quote give n
//    backslashes and a plain quote; inside a quoted stretch two quotes give one plain quote;
//    backslashes not followed by a quote are plain characters. "" alone is an empty word.
std::vector<std::string> SplitCommandLine(const char* command_line);

} // namespace qm::win
