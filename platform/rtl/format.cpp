// Bounded formatting with -1 on truncation, over the system's vsnprintf.
#include "platform/rtl/format.h"

#include <cstdio>
#include <cstring>
#include <vector>

int rtl_vsnprintf(char* buf, size_t count, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int needed = vsnprintf(buf, count, format, args);
    if (needed < 0) {
        va_end(again);
        return -1;
    }
    size_t length = static_cast<size_t>(needed);
    if (length < count) {
        va_end(again);
        return needed;
    }
    // The system wrote count - 1 bytes and a terminator; the API fills all count bytes.
    if (count > 0) {
        std::vector<char> whole(length + 1);
        vsnprintf(whole.data(), whole.size(), format, again);
        memcpy(buf, whole.data(), count);
    }
    va_end(again);
    return length == count ? needed : -1;
}

int rtl_snprintf(char* buf, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = rtl_vsnprintf(buf, count, format, args);
    va_end(args);
    return n;
}
