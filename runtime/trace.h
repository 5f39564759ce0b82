// The trace service: which line of the program's own code ran last, a ring of the most
// recent function entries and a shallow call stack, for the crash report and the memory
// tracker. No debugger, symbol server or stack walk is needed at the time of a crash.
//
// How a unit is traced:
//   - every function of a traced unit starts with the statement QM_TRACE(); which makes
//     the entry call (fmsg) with the unit's source path, the line of QM_TRACE() and the
//     function's own name constant;
//   - the statement hook is added by the compiler: the units of the program's traced folders
//     that define traced functions are built with basic-block coverage hooks
//     (-fsanitize-coverage=trace-pc, see cmake/quillmate.cmake; a unit without any takes no
//     hook, as none of its statements could change the position), whose callback in
//     trace.cpp stores the running code address as the current position and, when the
//     running function is a different traced function than the current one, calls
//     fmsg_return with its name. A function is told from another by its stack frame, which
//     QM_TRACE() records; code without QM_TRACE() (libraries, templates, the class library)
//     never becomes the current function.
//   - the statement hook runs at the start of each basic block: after every call and at
//     every branch, so consecutive statements without a call share one position (the
//     first of them); QM_TRACE()'s scope object does the caller's part of a return (see
//     trace_detail::Scope);
//   - code addresses become file names and lines only when a text is produced
//     (fmsg_stack, fmsg_print, fmsg_position), from the program's own line table.
// Functions that keep the position without an entry call (the crash-log writers) start
// with QM_TRACE_POSITION(); instead.
//
// Names: the name constant is the compiler's function signature text; it is shown as the
// source spells it: "TPreferences::Save", "CallMeIn", and " ::Name" for a function of an
// unnamed namespace. Names are compared by pointer identity only.
// File names pass through trace_file_name, which cuts at the last '\' or '/'.
//
// Only the user-interface thread traces: calls from other threads change nothing.
#pragma once

#include "platform/vcl/ansistring.h"

// The entry call of a traced function: pushes the call stack, fills the next ring slot
// with the entered function and the calling position, and makes the function current.
// Does nothing while tracing is off.
void fmsg(const char* file, int line, const char* function);
// Pops the call stack back to the newest entry of function (none found empties the stack)
// and makes function current.
void fmsg_return(const char* function);
// Starts the service with a ring of n entries and an empty call stack: tracing is on when
// n > 0; n = 0 keeps the crash report's exception handler but records nothing; n < 0
// records nothing and installs no handler. The handler is installed through the hook set
// by fmsg_set_handler_installer.
void fmsg_init(int n);
// Frees the rings and turns tracing off.
void fmsg_free();
// resume false: keeps a copy of the current position and turns tracing off. resume true:
// puts the kept position back and turns tracing on again when the ring has a slot.
void fmsg_hold(bool resume);
// Writes the call stack into buffer (size bytes including the terminating zero):
// "Stack From <bottom> to <top>\n", then "...\n" when older entries do not fit, then one
// "<file>:<line>-<function> via <file>:<line>\n" per entry, oldest first.
void fmsg_stack(char* buffer, int size);
// Hands writer the "\nFinished at: <file>:<line>\n" text, one line per recorded entry
// ("<file>:<line> - <function> (via <file>:<line>)"), oldest first, and the first text
// again. While tracing is off the current position is first reset to the held one.
void fmsg_print(void (*writer)(const char* text));
// The held position as "<file name>:<line>".
AnsiString fmsg_position();
// Sets the current file and line only (a hook for untraced lower layers).
void fmsg_set_position(const char* file, int line);
// The text after the last '\' or '/' of path; path itself when it holds neither; null for
// null.
const char* trace_file_name(const char* path);
// Sets the function that fmsg_init calls to install the crash report's exception handler
// (the crash report sets it; null removes it).
void fmsg_set_handler_installer(void (*install)());

// The held position's file name (after trace_file_name; "" when none) and line: where the
// fault was raised, for the crash report, whose own calls move the current position.
const char* fmsg_held_file();
int fmsg_held_line();

// The current position's line, for the memory tracker's records.
int fmsg_current_line();
// The current position's file name (after trace_file_name); "" when none.
const char* fmsg_current_file();

namespace trace_detail {
// The work of QM_TRACE() and QM_TRACE_POSITION(): a scope object of the traced function.
// Enter makes the entry call and records the function's stack frame (frame) and the address
// it returns to (caller). When the function returns normally, its call-stack entry goes
// (and the entries of everything it called), whether or not its caller is traced: an event
// handler that the window system called leaves no trace of itself on return, so the stack
// holds only the traced calls that are live. The destructor then does what the caller's next
// statement would: when the caller is traced, its calling statement becomes the current
// position. When the function is left by an exception, the call stack and the position stay
// as they are, so that the crash report shows where the fault was raised; those entries go
// when the next traced call starts at their depth or an outer traced function returns.
class Scope {
  public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // No branch here: the destructor is inlined into the traced function, and a block of
    // its own would take a statement hook and move the position off the last statement.
    ~Scope() { Leave(); }
    void Enter(const char* file, int line, const char* function, const void* frame,
               const void* caller);
    // Records the frame only: the function's statements keep the current position, but
    // it makes no entry call, never becomes the current function and leaves the call
    // stack alone (the crash-log writers and the memory tracker's hooks, which run while
    // the stack is being reported).
    void Attach(const char* function, const void* frame, const void* caller);

  private:
    void Leave();

    const void* frame_ = nullptr;
    const void* caller_ = nullptr;
    int exceptions_ = 0;
};
} // namespace trace_detail

#ifndef QM_TRACE_DISABLED
// The first statement of every traced function. (Declaring the scope before the entry
// call makes the compiler start a new basic block, and so a statement hook, after it.)
// A traced function needs a stack frame of its own: it is never declared inline (nor
// defined inside its class in a header), as the traced folders inline only what is.
#define QM_TRACE()                                                                                 \
    ::trace_detail::Scope qm_trace_scope_;                                                         \
    qm_trace_scope_.Enter(__FILE__, __LINE__, __PRETTY_FUNCTION__, __builtin_frame_address(0),     \
                          __builtin_return_address(0))
// The first statement of a function that keeps the current position without an entry.
#define QM_TRACE_POSITION()                                                                        \
    ::trace_detail::Scope qm_trace_scope_;                                                         \
    qm_trace_scope_.Attach(__PRETTY_FUNCTION__, __builtin_frame_address(0),                        \
                           __builtin_return_address(0))
#else
// Built with QM_TRACE=OFF (comparison benchmarks only): nothing is recorded.
#define QM_TRACE() static_cast<void>(0)
#define QM_TRACE_POSITION() static_cast<void>(0)
#endif

// Marks a per-element helper of a traced unit (a character predicate, a per-item compare
// or copy, the inner loop of a hash or a scan): it has no QM_TRACE(), its statements take
// no statement hook, and helpers so marked are inlined into one another. Such a helper
// works on a whole text or list per call, as a traced caller calls it without inlining;
// a fault inside it is reported at the calling statement. It uses no inline code of other
// headers (AnsiString, AList), which the compiler would not inline into it. Clang builds
// (the fuzz targets) keep their coverage.
#if defined(__GNUC__) && !defined(__clang__)
#define QM_UNTRACED [[gnu::no_sanitize_coverage]]
#else
#define QM_UNTRACED
#endif
