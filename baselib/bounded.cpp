// Bounded copies, checked moves and the fatal stop.
#include "baselib/bounded.h"

#include "baselib/diagnostics.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Copies, appends, formats and moves within a stated size, and ends the process when a call cannot
// be honoured. The ncpy variants share copy_bounded and the appends build on ncpy; the checked
// moves test the destination with move_fits first. Fatal paths report through the print hook if
// one is set, then meet in lib_abort, which logs, calls the abort hook and exits.
const char lib_empty[1] = {0};

namespace {

lib_print_fn print_hook = nullptr;
lib_print_fn trace_hook = nullptr;
lib_abort_fn abort_hook = nullptr;
bool aborting = false;
int option_word = 1;

char* copy_bounded(char* dst, const char* src, int n) {
    if (n < 0) n = 0;
    // Looks at no more than n bytes, so src needs no terminator within them.
    size_t length = strnlen(src, static_cast<size_t>(n));
    memmove(dst, src, length);
    dst[length] = 0;
    // Written even when the text is shorter: "ab" with n 5 gets zeros at 2 and 5, which is why dst
    // must hold n + 1 bytes.
    dst[n] = 0;
    return dst;
}

void report_null_source() {
    if (print_hook) print_hook("ABORTING DUE TO NULL PARAMTER TO NCPY\n");
}

bool move_fits(const void* dst, int count, const void* start, int size) {
    const char* d = static_cast<const char*>(dst);
    const char* s = static_cast<const char*>(start);
    // With dst 11 bytes into a 20-byte buffer 9 remain, so a count of 10 fails; dst at the very
    // end passes with count 0.
    return d >= s && count >= 0 && (s + size) - d >= count;
}

void report_failed_move(const char* name, const void* dst, const void* src, int count,
                        const void* start, int size, const char* file, int line) {
    if (print_hook)
        print_hook("%s: failed dst=%p src=%p bytes=%d start=%p bfsz=%d %s:%d", name, dst, src,
                   count, start, size, file, line);
}

} // namespace

lib_print_fn lib_set_print_hook(lib_print_fn hook) {
    return print_hook = hook;
}
lib_print_fn lib_set_trace_hook(lib_print_fn hook) {
    return trace_hook = hook;
}
int lib_set_abort_hook(lib_abort_fn hook) {
    abort_hook = hook;
    return 1;
}
lib_print_fn lib_print_hook() {
    return print_hook;
}
lib_print_fn lib_trace_hook() {
    return trace_hook;
}

char* ncpy(char* dst, const char* src, int n) {
    if (!src) {
        report_null_source();
        lib_abort(__FILE__, __LINE__);
    }
    return copy_bounded(dst, src, n);
}

char* ncpy_long(char* dst, const char* src, int n) {
    if (!src) {
        report_null_source();
        lib_abort(__FILE__, __LINE__);
    }
    return copy_bounded(dst, src, n);
}

char* ncpy_nullok(char* dst, const char* src, int n) {
    return copy_bounded(dst, src ? src : lib_empty, n);
}

const char* nullok(const char* text) {
    stack_measure("nullok");
    return text ? text : lib_empty;
}

char* safe_strcat(char* buf, const char* text, int size) {
    int length = static_cast<int>(strlen(buf));
    // The extra 1 keeps room for the terminator: "abc" in size 8 takes at most 4 more bytes, 7 in
    // all.
    if (length < size) ncpy(buf + length, text, size - length - 1);
    return buf;
}

char* ncat(char* buf, const char* text, int n) {
    int length = static_cast<int>(strlen(buf));
    if (length < n) ncpy(buf + length, text, n - length);
    // Also cuts a text that was already longer than n: "abcdef" with n 4 becomes "abcd".
    if (n >= 0) buf[n] = 0;
    return buf;
}

int safe_snprintf(char* buf, int size, const char* format, ...) {
    if (!buf || !format || size < 1) return -1;
    va_list args;
    va_start(args, format);
    int n = rtl_vsnprintf(buf, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n >= 0 && n <= size - 1) return n;
    // Reached for a negative result as well as for one that is too large; ten digits into size 5
    // leave "0123" and return 4.
    buf[size - 1] = 0;
    return size - 1;
}

void* safe_memmove(void* dst, const void* src, int count, const void* start, int size,
                   const char* file, int line) {
    if (!move_fits(dst, count, start, size)) {
        report_failed_move("safe_memmove", dst, src, count, start, size, file, line);
        lib_abort(file, line);
    }
    return memmove(dst, src, static_cast<size_t>(count));
}

void* safe_memcpy(void* dst, const void* src, int count, const void* start, int size,
                  const char* file, int line) {
    if (!move_fits(dst, count, start, size)) {
        report_failed_move("safe_memcpy", dst, src, count, start, size, file, line);
        lib_abort(file, line);
    }
    return memcpy(dst, src, static_cast<size_t>(count));
}

void lib_abort(const char* file, int line) {
    if (!aborting) {
        // Set before the log and the hook, so a hook that calls lib_abort itself goes straight to
        // the exit instead of recursing.
        aborting = true;
        if (FILE* log = rtl_fopen("startstop.log", "a")) {
            fprintf(log, "lib_abort called %s:%d\n", file ? file : "", line);
            fclose(log);
        }
        if (abort_hook) abort_hook();
    }
    // _Exit runs no exit handlers or static destructors and need not flush streams, so buffered
    // output is written out here.
    fflush(nullptr);
    std::_Exit(3);
}

void lib_fail_assert(const char* file, int line) {
    if (print_hook) print_hook("assertion failed in %s:%d\n", file, line);
    lib_abort(file, line);
}

int lib_set_option(int value) {
    option_word = value;
    return 1;
}
