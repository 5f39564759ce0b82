// The log service: loggers, the message ring and the log file with its rotation. Not traced:
// the trace and crash machinery call into it.
#include "runtime/log.h"

#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "platform/rtl/rtl.h"
#include "runtime/assertions.h"
#include "runtime/framestate.h"
#include "runtime/memtrack.h"
#include "runtime/trace.h"
#include "runtime/version.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#undef emsg
#undef smsg
#undef imsg
#undef dmsg
#undef nmsg

namespace {

// Turns printf-style messages into text lines, kept in a fixed-size ring in memory and, once
// switched on, appended to a file that rotates by size. The loggers pass through Log, which
// compares their threshold with the level: texts too detailed for it go only to the ring, the rest
// run through log_text to log_write, which fills the ring first and then the file. The functions
// share the level, path, ring and source position kept here. log_options sets these up from the
// command line; until the ring has been given slots, texts are not kept in memory.
constexpr long kRotateSize = 1024000;
constexpr int kRingText = 1000;

// A logger passes when its threshold is at most this: at 2, thresholds 1 and 2 go on to log_write
// while 3 stays in the ring. At 0 no logger here passes.
int level = 3;
bool file_logging = false;
char path[1000] = "";
// True until the first line goes to the file; that write first moves the previous run's log aside.
bool first_write = true;
bool file_usable = true;
bool options_read = false;
bool leak_tracking = false;

const char* position_file = "";
int position_line = 0;
bool position_set = false;

// Shared by the loggers, so a nested logger call overwrites it; Log copies the text out before
// calling log_text.
char format_buffer[1501];

struct RingSlot {
    char text[kRingText];
    // Only the pointer is stored, so the name given to log_set_position must stay valid as long as
    // a slot refers to it. Null marks a slot not yet filled.
    const char* file;
    int line;
    long long seconds;
    long nanoseconds;
    int position_set;
};

RingSlot* ring = nullptr;
int ring_size = 0;
// Index of the slot to write next, which in a full ring is also the oldest text.
int ring_next = 0;
// Count of holds in force; above zero, new texts are dropped from the ring.
int ring_hold = 0;
int rate_count = 0;
long long rate_second = -1;
int total_count = 0;
bool time_cached = false;
long long cached_seconds = 0;
long cached_nanoseconds = 0;

void RemoveTrailingLineFeed(char* text) {
    size_t n = std::strlen(text);
    if (n && text[n - 1] == '\n') text[n - 1] = 0;
}

// Formats a logger's text into the shared buffer and hands it on: below the threshold to the
// ring alone, otherwise with its prefix through log_text.
void Log(int threshold, const char* prefix, const char* format, va_list args) {
    // Comes before the formatting, because a logger call made in here would overwrite
    // format_buffer.
    mem_log_pending();
    std::vsnprintf(format_buffer, sizeof(format_buffer), format, args);
    if (level < threshold) {
        msg_ring_add(format_buffer);
        return;
    }
    // The extra 40 bytes hold the prefix; the longest, from nmsg, is at most 31 characters.
    char line[sizeof(format_buffer) + 40];
    std::snprintf(line, sizeof(line), "%s%s", prefix, format_buffer);
    log_text(line);
}

// Results are ignored, so a numbered copy that does not exist yet does not stop a rotation.
void RemoveAndRename(const char* from, const char* to) {
    rtl_unlink(to);
    rtl_rename(from, to);
}

} // namespace

int log_level() {
    return level;
}
void log_set_level(int new_level) {
    level = new_level;
}
bool log_file_logging() {
    return file_logging;
}
bool log_options_read() {
    return options_read;
}
bool log_leak_tracking_asked() {
    return leak_tracking;
}
const char* log_path() {
    return path;
}

void log_set_position(const char* file, int line) {
    // A null name becomes an empty string, since msg_ring_print takes a null file for an unused
    // slot.
    position_file = file ? file : "";
    position_line = line;
    position_set = true;
}

void(emsg)(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log(1, "ERROR:", format, args);
    va_end(args);
}

void(smsg)(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log(1, "S:", format, args);
    va_end(args);
}

void(imsg)(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log(2, "INFO:", format, args);
    va_end(args);
}

void(dmsg)(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log(3, "DEBUG:", format, args);
    va_end(args);
}

int dmsg_hook(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log(3, "DEBUG:", format, args);
    va_end(args);
    return 0;
}

void(nmsg)(int number, const char* format, ...) {
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "NMSG(%d):", number);
    va_list args;
    va_start(args, format);
    Log(3, prefix, format, args);
    va_end(args);
}

// Later switches override earlier ones: "-dlog -elog" ends at level 1. A size switch takes the
// next argument as its value and is ignored when it comes last; a value that is not a number reads
// as 0, which for -tsize means no ring.
void log_options() {
    int trace_size = 250;
    int ring_slots = 100;
    bool asked = false;
    int count = ProgramArgCount();
    for (int i = 1; i < count; i++) {
        const char* arg = ProgramArg(i);
        if (std::strcmp(arg, "-elog") == 0) {
            asked = true;
            level = 1;
        } else if (std::strcmp(arg, "-mlog") == 0) {
            asked = true;
            level = 1;
            leak_tracking = true;
        } else if (std::strcmp(arg, "-dlog") == 0 || std::strcmp(arg, "-log") == 0) {
            asked = true;
            level = 3;
        } else if (std::strcmp(arg, "-ilog") == 0) {
            asked = true;
            level = 2;
        } else if (i + 1 < count && std::strcmp(arg, "-fsize") == 0) {
            trace_size = int(std::atol(ProgramArg(++i)));
        } else if (i + 1 < count && std::strcmp(arg, "-tsize") == 0) {
            ring_slots = int(std::atol(ProgramArg(++i)));
        }
    }
    fmsg_init(trace_size);
    msg_ring_init(ring_slots);
    bool debug_file = false;
    // Only a real file of the user's own asks for the debug log: a link or FIFO planted beside
    // the program is not obeyed.
    FILE* marker = asked ? nullptr : rtl_fopen_own(PathFile("debug.txt").c_str(), "r");
    if (marker) {
        std::fclose(marker);
        debug_file = true;
        level = 3;
    }
    if (asked || debug_file) {
        // The path must be set before logging is enabled, because EnableFileLogging writes its
        // banner at once.
        log_set_path(PathFile("log.txt").c_str());
        EnableFileLogging(true);
    }
    options_read = true;
}

bool log_set_path(const char* new_path) {
    const char* wanted = new_path ? new_path : "";
    // The log deletes and renames its file and the numbered copies: at a cut path those would
    // be other files. A path that does not fit leaves the log without a file.
    if (std::strlen(wanted) >= sizeof(path)) {
        // Cleared before the message is written, so that log_write puts the error in the ring and
        // returns before touching a file.
        path[0] = 0;
        log_write("ERROR:Log file not used: its path is longer than %d characters: %.200s...",
                  int(sizeof(path)) - 1, wanted);
        return false;
    }
    std::snprintf(path, sizeof(path), "%s", wanted);
    return true;
}

// The banner is written whether logging goes on or off; when off, it reaches only the ring. It
// bypasses the level check.
void EnableFileLogging(bool on) {
    QM_TRACE_POSITION();
    file_logging = on;
    static const char stars[] = "*****************************************";
    log_text(stars);
    char banner[1000];
    std::snprintf(banner, sizeof(banner), "%s %s (%s %s) start", AProgramName().c_str(),
                  ProgramVersion(), ProgramBuildDate(), ProgramBuildTime());
    log_text(banner);
    log_text(stars);
}

void log_text(const char* text) {
    char copy[sizeof(format_buffer) + 40];
    std::snprintf(copy, sizeof(copy), "%s", text);
    // log_write ends each line itself, so a line feed left here would give an empty line in the
    // file.
    RemoveTrailingLineFeed(copy);
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    log_write("%s", copy);
}

void log_write(const char* format, ...) {
    // The memory layer's notes taken since the last line, written here (and by every logger
    // call) rather than from inside the allocations that took them.
    mem_log_pending();
    // Cuts the ring's copy to 999 characters; the file gets the full text, formatted again below.
    char text[kRingText];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    msg_ring_add(text);

    if (!file_logging || !path[0]) return;
    if (first_write) {
        // Cleared before rotating, so the move to a fresh file happens once, not at each line.
        first_write = false;
        log_rotate();
        // Should the rename have failed, the old file is removed here, so the new run does not
        // append to it.
        rtl_unlink(path);
    }
    if (!file_usable) return;
    FILE* file = rtl_fopen(path, "a");
    if (!file) return;
    std::fprintf(file, "[%d]%s:", rtl_getpid(), log_now_text());
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputs("\n", file);
    std::fflush(file);
    // After an append the position is the end of the file, so this is its size.
    long size = std::ftell(file);
    if (size < 0) {
        // Ends file output until log_testing_reset; the ring goes on taking texts.
        file_usable = false;
        std::fputs("Fatal Error:Could not get log file size\n", file);
        std::fflush(file);
    } else if (size >= kRotateSize) {
        // Closed before log_rotate renames it, then opened again under the same path as an empty
        // file.
        std::fclose(file);
        log_rotate();
        file = rtl_fopen(path, "w");
        if (!file) return;
        std::fprintf(file, "%s:Starting new log(old log saved as %s0)\n", log_now_text(), path);
        std::fflush(file);
    }
    std::fclose(file);
}

// Keeps six older logs, numbered 0 (newest) to 5. For log.txt, log.txt4 replaces log.txt5, then 3
// becomes 4 and so on down to 0, and log.txt becomes log.txt0. Going from the highest number down
// matters: upwards, each move would delete a copy not yet shifted.
void log_rotate() {
    if (!path[0]) return;
    char from[1010];
    char to[1010];
    for (int i = 4; i >= 0; i--) {
        std::snprintf(from, sizeof(from), "%s%d", path, i);
        std::snprintf(to, sizeof(to), "%s%d", path, i + 1);
        RemoveAndRename(from, to);
    }
    std::snprintf(to, sizeof(to), "%s0", path);
    RemoveAndRename(path, to);
}

// Nothing is left to flush: log_write flushes and closes the file after each line.
void log_flush() {}

// Gives a pointer to a static buffer that the next call overwrites; use or copy it first. The text
// is empty when the time cannot be converted.
const char* log_time_text(long long seconds, long nanoseconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static char text[64];
    long ms = nanoseconds / 1000000;
    // Clamps to one digit, so odd nanoseconds cannot give a stray character: 45000000 gives 45 ms
    // and prints as .045, while 1234 ms would print as .934.
    auto digit = [](long d) { return char('0' + (d < 0 ? 0 : d > 9 ? 9 : d)); };
    std::time_t t = std::time_t(seconds);
    const std::tm* local = std::localtime(&t);
    if (!local) {
        text[0] = 0;
        return text;
    }
    std::snprintf(text, sizeof(text), "%s %s %2d %02d:%02d:%02d.%c%c%c %d", days[local->tm_wday],
                  months[local->tm_mon], local->tm_mday, local->tm_hour, local->tm_min,
                  local->tm_sec, digit(ms / 100), digit(ms / 10 % 10), digit(ms % 10),
                  local->tm_year + 1900);
    return text;
}

const char* log_now_text() {
    rtl_timeb now;
    rtl_ftime(&now);
    return log_time_text(now.time, long(now.millitm) * 1000000);
}

// Drops the texts held so far. With n below 1 there is no ring, and msg_ring_add does nothing.
void msg_ring_init(int n) {
    delete[] ring;
    ring = nullptr;
    ring_size = 0;
    ring_next = 0;
    if (n < 1) return;
    // The parentheses zero the slots, which gives unused ones the null file that msg_ring_print
    // skips.
    ring = new RingSlot[n]();
    ring_size = n;
}

void msg_ring_add(const char* text) {
    if (ring_hold > 0 || ring_size < 1) return;
    RingSlot& slot = ring[ring_next];
    std::snprintf(slot.text, sizeof(slot.text), "%s", text);
    RemoveTrailingLineFeed(slot.text);
    slot.file = position_file;
    slot.line = position_line;
    slot.position_set = position_set ? 1 : 0;
    if (position_set || !time_cached) {
        // The clock alone (no local-time fields): a text enters the ring at every logger call.
        lib_time_now(&cached_seconds, &cached_nanoseconds);
        time_cached = true;
    }
    slot.seconds = cached_seconds;
    slot.nanoseconds = cached_nanoseconds;
    ring_next = (ring_next + 1) % ring_size;

    total_count++;
    // The clock is checked once per 10000 texts, and the warning comes when two such checks in a
    // row fall in the same second. The first check never warns, as rate_second starts at -1.
    if (++rate_count < 10000) return;
    long long now_seconds = 0;
    lib_time_now(&now_seconds, nullptr);
    bool too_fast = now_seconds == rate_second;
    rate_second = now_seconds;
    int calls = rate_count;
    // Reset before the warnings below, which come back through this function and would otherwise
    // start the check again.
    rate_count = 0;
    if (!too_fast) return;
    // Copy the last texts first: the warnings themselves enter the ring and would overwrite
    // them in a small one.
    int shown = ring_size < 5 ? ring_size : 5;
    int start = ring_next - shown;
    // With 100 slots and ring_next at 2, start is -3 and becomes 97, so slots 97, 98, 99, 0 and 1
    // are copied, oldest first.
    if (start < 0) start += ring_size;
    char last[5][kRingText];
    for (int k = 0; k < shown; k++)
        std::memcpy(last[k], ring[(start + k) % ring_size].text, kRingText);
    (emsg)("Did %d dmsg calls in less than a second", calls);
    for (int k = 0; k < shown; k++)
        (emsg)("last call %d was [%s]\n", start + k, last[k]);
}

// Holds nest: false adds one and true takes one away, so each hold needs its own release before
// texts are stored again.
void msg_ring_hold(bool release) {
    if (release)
        ring_hold--;
    else
        ring_hold++;
}

void msg_ring_print(msg_ring_writer writer) {
    // Held while printing, so that texts logged by the writer do not overwrite slots still to be
    // printed.
    msg_ring_hold(false);
    for (int k = 0; k < ring_size; k++) {
        // Starting at ring_next walks from the oldest text to the newest.
        const RingSlot& slot = ring[(ring_next + k) % ring_size];
        if (!slot.file) continue;
        writer("%d %s %s:%d [%s]", slot.position_set, log_time_text(slot.seconds, slot.nanoseconds),
               trace_file_name(slot.file), slot.line, slot.text);
    }
    msg_ring_hold(true);
}

void msg_ring_close() {}

void msg_ring_free() {
    msg_ring_close();
    delete[] ring;
    ring = nullptr;
    ring_size = 0;
    ring_next = 0;
}

// Counts the texts stored in the ring, not those dropped during a hold or without a ring.
int msg_count() {
    return total_count;
}

void log_testing_reset() {
    level = 3;
    file_logging = false;
    path[0] = 0;
    first_write = true;
    file_usable = true;
    options_read = false;
    leak_tracking = false;
    msg_ring_free();
    // msg_ring_free leaves the hold count alone, so it is cleared separately.
    ring_hold = 0;
    rate_count = 0;
    rate_second = -1;
    time_cached = false;
}
