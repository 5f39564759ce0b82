// Bounded formatting with the run-time API's rule, which differs from C's vsnprintf:
// a text that does not fit is reported as -1 rather than by its full length.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into buf, writing at most count bytes. When the text is shorter than count it is
// written whole with its terminator and its length returned. When it is exactly count bytes
// long, those count bytes are written WITHOUT a terminator and count is returned. When it is
// longer, the first count bytes are written without a terminator and -1 is returned. A null
// buffer with count 0 gives -1 for any non-empty text, 0 for an empty one.
int rtl_vsnprintf(char* buf, size_t count, const char* format, va_list args);
int rtl_snprintf(char* buf, size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
