// The stack-depth meter, the idle open-file tracker and the build stamp.
#include "baselib/diagnostics.h"

#include "baselib/bounded.h"
#include "platform/rtl/files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The address of a local of the function that set the mark, as a number: it is only
// compared, never followed.
thread_local std::intptr_t mark = 0;
int deepest = 0;

} // namespace

void stack_mark() {
    volatile char here = 0;
    mark = reinterpret_cast<std::intptr_t>(&here);
}

int stack_measure(const char*) {
    if (!mark) return 0;
    volatile char here = 0;
    std::intptr_t from = mark;
    auto to = reinterpret_cast<std::intptr_t>(&here);
    int depth = static_cast<int>(std::llabs(static_cast<long long>(from - to)) / 4);
    if (depth > deepest) deepest = depth;
    return depth;
}

int stack_max() {
    return deepest;
}

int fd_track_open(int, const char*, int) {
    return 0;
}

int fd_track_close(int, const char*, int) {
    return 0;
}

int fd_track_check() {
    return 1;
}

int fclose_tracked(FILE* file) {
    fd_track_close(rtl_fileno(file), __FILE__, __LINE__);
    return fclose(file);
}

char* build_stamp(char* out, int size) {
    static const char date[] = __DATE__;
    static const char time[] = __TIME__;
    if (!out) return nullptr;
    if (size >= static_cast<int>(strlen(date) + strlen(time) + 3))
        safe_snprintf(out, size, "%s %s", date, time);
    else if (size > 0)
        out[0] = 0;
    return out;
}
