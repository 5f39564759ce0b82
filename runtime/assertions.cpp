// Assertions, the deliberate fault, the out-of-memory test and the millisecond timers. Not
// traced: part of the diagnostics machinery, which the crash report runs through.
#include "runtime/assertions.h"

#include "platform/rtl/hotpath.h"
#include "baselib/paths.h"
#include "foundation/format.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/times.h"
#include "platform/vcl/sysutils.h"
#include "runtime/crashstate.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"

#include <cctype>
#include <cstdio>

namespace {

// The whole second of the first timer call, subtracted from later readings so that they fit an
// int; -1 means that no call has set it yet.
long long first_second = -1;

} // namespace

void lib_assert(bool condition, const char* file, int line, const char* text) {
    if (condition) return;
    char message[1200];
    // snprintf cuts a message longer than the buffer and still ends it with a zero. A null file or
    // text is written as empty.
    std::snprintf(message, sizeof(message), "Assertion Failed in %s:%d. %s",
                  file ? path_tail(file) : "", line, text ? text : "");
    // The note is set before the throw, as nothing after the throw runs.
    crash_note_set(message);
    throw Exception(message);
}

void lib_crash() {
    throw EAccessViolation("Access violation: the program found an impossible state");
}

void lib_mem_crash() {
    emsg("Going to allocated lots of memory");
    void* block = mem_get(2000000000);
    emsg("AFter allocated lots of memory=%p", block);
    mem_free(block);
}

const char* lib_stristr(const char* text, const char* pattern) {
    if (!text || !pattern) return nullptr;
    for (const char* start = text; *start; ++start) {
        const char* t = start;
        const char* p = pattern;
        // Stops at the first differing byte or at the end of either string; only a pattern read to
        // its end is a match. The casts are needed because tolower is undefined for negative char
        // values.
        while (*p && *t &&
               std::tolower(static_cast<unsigned char>(*t)) ==
                   std::tolower(static_cast<unsigned char>(*p))) {
            ++t;
            ++p;
        }
        if (!*p) return start;
    }
    return nullptr;
}

// Read from the program's clock alone: the local-time fields of rtl_ftime cost a look at the
// system's time-zone file, and the scheduler reads this twice every tick.
QM_IDLE_PATH void lib_time_now(long long* seconds, long* nanoseconds) {
    const long long us = rtl_clock_now_us();
    // Rounds down, not toward zero: -1 us gives -1 ms, where plain division would give 0.
    const long long ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    // Rounded down too, so that the remainder stays in 0..999: -1 ms becomes second -1 plus 999
    // ms.
    const long long whole = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (seconds) *seconds = whole;
    if (nanoseconds) *nanoseconds = static_cast<long>(ms - whole * 1000) * 1000000L;
}

QM_IDLE_PATH int lib_timer_start() {
    long long seconds;
    long nanoseconds;
    lib_time_now(&seconds, &nanoseconds);
    if (first_second < 0) first_second = seconds;
    // With a first call at 100.250 s this gives 250, and 1750 at 101.750 s.
    return static_cast<int>((seconds - first_second) * 1000 + nanoseconds / 1000000);
}

int lib_timer_end(const char* label, int start) {
    // Read once, before the line is logged, so that in a chain of calls the time spent logging
    // counts toward the next step.
    const int now = lib_timer_start();
    dmsg("%s took %s milli-seconds", label, lib_comma(now - start));
    return now;
}

QM_IDLE_PATH int warn_timer_start() {
    return lib_timer_start();
}

QM_IDLE_PATH void warn_timer_end(int start, int limit, const char* label) {
    const int elapsed = lib_timer_start() - start;
    if (elapsed > limit) emsg("Took %d milli-seconds to do %s", elapsed, label);
}

void mtest() {}
