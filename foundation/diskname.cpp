// Disk name encoding (see diskname.h).
#include "foundation/diskname.h"

#include <cstring>

#include "baselib/text.h"
#include "runtime/trace.h"

namespace {

constexpr int kBufferSize = 1000;
// The loops test this before each step, so the last step starts at 995 at most and a three-byte
// escape ends at 998, leaving room for the decoder's closing zero.
constexpr int kOutputBound = 996;

} // namespace

// A character predicate: not traced (see QM_UNTRACED).
QM_UNTRACED bool DiskValidChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the terminating zero of its string, so a zero byte is ruled out first.
    return c != '\0' && std::strchr(" -.@_/\\", c) != nullptr;
}

AnsiString DiskEncodeName(AnsiString name) {
    QM_TRACE();
    char out[kBufferSize];
    int length = 0;
    for (const char* p = name.c_str(); *p && length < kOutputBound; ++p) {
        if (DiskValidChar(*p)) {
            out[length++] = *p;
        } else {
            // Where char is signed, 0xE9 would be negative without this cast; as 233 it splits
            // into 14 and 9, giving "%E9".
            const unsigned value = static_cast<unsigned char>(*p);
            out[length++] = '%';
            out[length++] = hex_char(static_cast<int>(value >> 4));
            out[length++] = hex_char(static_cast<int>(value & 15));
        }
    }
    return AnsiString(out, length);
}

AnsiString DiskDecodeName(AnsiString name) {
    QM_TRACE();
    char out[kBufferSize];
    int length = 0;
    for (const char* p = name.c_str(); *p && length < kOutputBound; ++p) {
        // Testing p[1] before p[2] keeps the read from passing the terminating zero.
        if (*p == '%' && p[1] && p[2]) {
            out[length++] = static_cast<char>(16 * hex_value(p[1]) + hex_value(p[2]));
            p += 2;
        } else {
            out[length++] = *p;
        }
    }
    out[length] = '\0';
    return AnsiString(out);
}
