// Where the running traced function called out: the site of an allocation, for the memory
// tracker's records (memtrack.h).
//
// The current position (trace.h) is the last statement hook that ran, and in an optimised
// build the hooks sit at the start of the compiler's blocks, not at statements: a loop the
// compiler unrolls, or a statement it moves, leaves the current position on an earlier line
// (a block that starts with another statement's code). The call instruction itself does not
// move: so the site is the line of the call through which the innermost traced function is
// running untraced code now (the allocator), found by unwinding the stack to that function's
// frame. In a Debug build the two agree.
#pragma once

// The file name (after trace_file_name) and line of that call; the current position
// (fmsg_current_file, fmsg_current_line) when no traced function is running on this thread,
// its frame cannot be found, or the position was set by name (fmsg_set_position). For untraced code
// called by traced code (the allocator).
void fmsg_current_call_site(const char** file, int* line);
