// Base64 encoding in lines and decoding of one run of groups (see base64.h).
#include "foundation/base64.h"

#include <cstring>
#include <vector>

#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// The alphabet; the decoder also finds "=" here, as the value 64.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// The value of one character, or -1 outside the alphabet and for the terminator.
int Value(char c) {
    // strchr also finds the alphabet's own terminator, which would give a zero character the value
    // 65.
    if (c == '\0') return -1;
    const char* at = std::strchr(kAlphabet, c);
    return at ? static_cast<int>(at - kAlphabet) : -1;
}

} // namespace

int encode_base64(const unsigned char* bytes, char* out, int n, int line_value, int crlf) {
    QM_TRACE();
    // After each byte 2, 4 or 0 bits wait for the next one, so at most the low 12 bits matter.
    // Older bits stay above them until they are shifted out, and emit masks them off.
    unsigned accumulator = 0;
    int pending = 0;
    int on_line = 0;
    char* o = out;
    auto emit = [&](int value) {
        *o++ = kAlphabet[value & 63];
        if (++on_line == line_value - 1) {
            if (crlf) *o++ = '\r';
            *o++ = '\n';
            on_line = 0;
        }
    };
    for (int i = 0; i < n - 1; ++i) {
        accumulator = (accumulator << 8) | bytes[i];
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            emit(static_cast<int>(accumulator >> pending));
        }
    }
    if (pending > 0) {
        // The 2 or 4 bits left over are filled up with zeros on the right. "M" (0x4D) first emits
        // 19, which is T; its last bits 01 become 010000, which is 16, or Q.
        emit(static_cast<int>(accumulator << (6 - pending)));
        *o++ = '=';
        if (pending == 2) *o++ = '=';
    }
    // A last line that emit filled has already been broken and its count reset to 0, so 54 bytes
    // at line value 73 get one break and not two.
    if (on_line >= line_value - 3) *o++ = '\n';
    *o = '\0';
    return 1;
}

AnsiString Base64Encode(AnsiString text, bool crlf) {
    QM_TRACE();
    std::vector<char> out(2 * static_cast<size_t>(text.Length()) + 5);
    encode_base64(reinterpret_cast<const unsigned char*>(text.c_str()), out.data(),
                  text.Length() + 1, 73, crlf ? 1 : 0);
    AnsiString encoded(out.data());
    dmsg("encoded %d bytes to %d bytes", text.Length(), encoded.Length());
    return encoded;
}

int base64_decode(const char* text, unsigned char* out) {
    QM_TRACE();
    const int length = static_cast<int>(std::strlen(text));
    int written = 0;
    for (int start = 0; start < length - 1; start += 4) {
        const char* group = text + start;
        const int available = length - start < 4 ? length - start : 4;
        int bytes = 3;
        // The loop condition leaves at least two characters here, so a cut group gives one or two
        // bytes, never none.
        if (available < 4) bytes = available - 1;
        if (available > 2 && group[2] == '=') {
            bytes = 1;
        } else if (available > 3 && group[3] == '=') {
            bytes = 2;
        }
        unsigned number = 0;
        for (int i = 0; i < 4; ++i) {
            int value = 0;
            // A group needs one character more than the bytes it gives. The others count as zero
            // bits, which keeps the first byte at bit 16: "TQ==" has the values 19 and 16, so the
            // number is 0x4D0000 and the byte 0x4D.
            if (i <= bytes) {
                value = Value(group[i]);
                if (value < 0 || value == 64) return -1;
            }
            number = (number << 6) | static_cast<unsigned>(value);
        }
        out[written++] = static_cast<unsigned char>(number >> 16);
        if (bytes > 1) out[written++] = static_cast<unsigned char>(number >> 8);
        if (bytes > 2) out[written++] = static_cast<unsigned char>(number);
    }
    return written;
}
