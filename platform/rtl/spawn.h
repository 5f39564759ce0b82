// Starting programs: a program and its argument vector are handed to the system as they are
// (posix_spawn), never to a shell, so no argument is ever read as a command, a pattern or a
// redirection. The layer's own process calls (CreateProcess, the shell's "open") are built
// on these.
#pragma once

// How a program is started. The defaults start it like a command of this process would be.
struct rtl_spawn_options {
    const char* folder = nullptr;       // its current folder (either separator); null: ours
    char* const* environment = nullptr; // "NAME=value" texts ending in null; null: ours
    bool search_path = true;            // a name without '/' is looked up in PATH
    bool new_session = false;           // its own session: our terminal's signals miss it
    bool quiet = false;                 // standard input and outputs on /dev/null
};

// Starts argv[0] (either separator) with the arguments argv[0..] (ending in null). The child
// inherits no descriptor of ours but the three standard ones (or /dev/null for them, when
// quiet). Gives 0 and the child's process id in pid, or the errno code of the failure
// (ENOENT when the program is not found, EACCES when it may not be run, EINVAL for an empty
// vector), in which case no process exists. A started child must be waited for with
// rtl_spawn_wait until it has ended, or handed to rtl_spawn_release.
int rtl_spawn(const char* const* argv, const rtl_spawn_options& options, int* pid);

// Waits up to timeout_ms milliseconds (0: only looks, negative: without limit) for the child
// to end. Gives 1 when it has ended, with its exit code in exit_code (128 plus the signal's
// number when a signal ended it); the child is then gone and its id may not be waited for
// again. Gives 0 when it is still running after the time, -1 when pid is not a child of
// ours that is still to be waited for. exit_code may be null.
int rtl_spawn_wait(int pid, int timeout_ms, int* exit_code);

// Gives up the child: it runs on, and its end is collected in the background so that it
// leaves nothing behind.
void rtl_spawn_release(int pid);

// Whether the target is an address for the desktop rather than a local path: a scheme of two
// or more characters (a letter, then letters, digits, '+', '-' or '.') before ':' ("http:",
// "mailto:", "file:"), or a name that begins with "www." or "ftp." (case ignored). A single
// letter before ':' is the drive of a path written for the API, not a scheme.
int rtl_is_address(const char* target);

// Opens a document, a folder or a web address with the desktop's program for it, as the
// API's shell does with the verb "open", by running xdg-open on the target. A
// local path (either separator) must exist, and reaches xdg-open in system form; an address
// (rtl_is_address) is passed exactly as given. With timeout_ms above 0 it waits up to that
// long for xdg-open's answer and gives 1 when it opened the target, or when it is still busy
// after the time (it has found a program and hands over to it). With timeout_ms 0 it does
// not wait at all: it gives 1 once xdg-open has started, and xdg-open's end is collected in
// the background, so whether a program took the target is not known. Gives 0 for an empty
// target, a local path that does not exist, a target that xdg-open refused (within the time)
// or a missing xdg-open. A target that begins with '-' is passed as "./target", so that it is
// never read as an option.
int rtl_open_document(const char* target, int timeout_ms);
