// Small diagnostic tools of the frame: an assertion that throws, the fault raised where the
// program finds an impossible state, a test of the out-of-memory path, a case-insensitive
// substring search, the time-of-day clock with milliseconds, a millisecond stopwatch for the
// log and a watchdog timer that logs work that took too long.
#pragma once

// Nothing when condition holds. Otherwise builds "Assertion Failed in <file>:<line>. <text>"
// with the last path component of file, records it as the crash note and throws the class
// library's Exception with it as message. Callers pass their own __FILE__ and __LINE__.
void lib_assert(bool condition, const char* file, int line, const char* text);

// Raises the class library's access-violation exception (EAccessViolation), which no caller
// catches, so that the application's exception handler and the crash report run. For
// impossible states.
[[noreturn]] void lib_crash();

// Tests the out-of-memory path: logs "Going to allocated lots of memory", asks the memory
// layer for 2,000,000,000 bytes, logs "AFter allocated lots of memory=%p" with the result and
// frees it. A refused request is logged by the layer and sets the failed size that the next
// crash report shows. (This system may grant the request; the block is then never touched.)
void lib_mem_crash();

// The first place in text where pattern occurs, letter case ignored (tolower of each byte);
// null when there is none or text is empty. An empty pattern matches at the start of a
// non-empty text.
const char* lib_stristr(const char* text, const char* pattern);

// The current time: seconds since 1970 into *seconds and the milliseconds times 1,000,000
// into *nanoseconds (either may be null).
void lib_time_now(long long* seconds, long* nanoseconds);

// Milliseconds since the start of the whole second of the first call (a 32-bit count).
int lib_timer_start();

// Writes the debug line "<label> took <milliseconds since start, with thousands separators>
// milli-seconds" and gives lib_timer_start() as now, so that calls can chain.
int lib_timer_end(const char* label, int start);

// lib_timer_start.
int warn_timer_start();

// Writes the error line "Took <n> milli-seconds to do <label>" when more than limit
// milliseconds have passed since start (a warn_timer_start value); silent otherwise.
void warn_timer_end(int start, int limit, const char* label);

// An empty hook of the frame's start-up.
void mtest();
