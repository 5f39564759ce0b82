// The mail codec unit's other coders (see mailcoders.h).
#include "net/mailcoders.h"

#include <cstring>

#include "net/mailcodec.h"

namespace {

// Turns bytes into mail text and back: Base64, uuencode, quoted-printable, yEnc and a single
// encoded word. The coders that fill a caller's buffer derive a bound from its size and test it
// ahead of the writes, while the uuencoder works from stream to stream, a line at a time.
// Hexadecimal digits and the Q and B texts are handed to the functions of mailcodec.h, so both
// units read them alike. The functions can be called in any order; what stays between calls is the
// digit table, filled at its first use.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUpperHex[] = "0123456789ABCDEF";

// Holds the answer of mime_hex_digit for each of the 256 characters, so the two lookups cannot
// differ. The index is the character as an unsigned value, in the constructor's order.
struct HexTable {
    signed char value[256];
    HexTable() {
        for (int c = 0; c < 256; ++c)
            value[c] = static_cast<signed char>(mime_hex_digit(static_cast<char>(c)));
    }
};

bool LineEnd(char c) {
    return c == 0 || c == '\r' || c == '\n';
}

// The six bits of a uuencoded character; the end of the line counts as a blank.
int UuBits(char c) {
    // The mask wraps values outside the range: '`' is 96 - 32 = 64 and becomes 0, while 'M' gives
    // 45.
    return LineEnd(c) ? 0 : (static_cast<unsigned char>(c) - 32) & 63;
}

char UuChar(int bits) {
    // The mask lets callers pass a shifted group without cutting it to six bits first.
    return static_cast<char>((bits & 63) + 32);
}

bool StartsWith(const char* p, const char* prefix) {
    // strncmp stops at a terminator, so a text shorter than the prefix is not read past its end.
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

constexpr int kWordSize = 2000;

} // namespace

int mime_hex_value(char c) {
    static const HexTable table;
    // A plain char may be negative from 0x80 up and would index in front of the table.
    return table.value[static_cast<unsigned char>(c)];
}

int mime_base64_encode(const unsigned char* bytes, int n, char* out, int size) {
    const int count = n > 1 ? n - 1 : 0;
    // Four bytes need two groups, so 4 * 2 + 1 = 9 places. The product is taken in long long
    // because it can pass the range of int.
    const long long need = 4LL * ((count + 2) / 3) + 1;
    if (size <= 0) return -1;
    if (need > size) {
        out[0] = 0;
        return -1;
    }
    int o = 0;
    for (int i = 0; i < count; i += 3) {
        const int left = count - i;
        const unsigned value = static_cast<unsigned>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                               (left > 2 ? static_cast<unsigned>(bytes[i + 2]) : 0u);
        // The single byte 0x41 gives the value 0x410000, whose two upper groups are both 16:
        // "QQ==".
        out[o++] = kBase64[value >> 18 & 63];
        out[o++] = kBase64[value >> 12 & 63];
        out[o++] = left > 1 ? kBase64[value >> 6 & 63] : '=';
        out[o++] = left > 2 ? kBase64[value & 63] : '=';
    }
    out[o] = 0;
    return o;
}

int mime_uu_decode_line(const char* line, char* out, int size) {
    if (size <= 0) return -1;
    out[0] = 0;
    if (LineEnd(line[0])) return 0;
    const int declared = UuBits(line[0]);
    const char* p = line + 1;
    int count = 0;
    // The declared count ends the loop, not the end of the line: a line of just "#" declares 3 and
    // gives three zero bytes.
    while (count < declared) {
        // Once the line has ended, no character of it is read again.
        int bits[4];
        for (int& b : bits) {
            b = UuBits(*p);
            // p stays on the line end once it gets there, so the remaining groups read as blanks.
            if (!LineEnd(*p)) ++p;
        }
        const int value = bits[0] << 18 | bits[1] << 12 | bits[2] << 6 | bits[3];
        // The second condition drops the filler of the last group: with 4 declared, the second
        // group gives one byte.
        for (int i = 0; i < 3 && count < declared; ++i) {
            if (count + 1 >= size) {
                out[count] = 0;
                return -1;
            }
            out[count++] = static_cast<char>(value >> (16 - 8 * i) & 0xFF);
        }
    }
    out[count] = 0;
    return count;
}

long mime_uu_encode_file(std::FILE* in, std::FILE* out) {
    if (!in || !out) return -1;
    long written = 0;
    // A full block makes 15 groups, the 60 characters that line has room for between the length
    // character and CR LF.
    unsigned char block[45];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, in);
        if (got == 0) break;
        char line[1 + 60 + 2];
        int n = 0;
        line[n++] = UuChar(static_cast<int>(got % 64));
        for (std::size_t i = 0; i < got; i += 3) {
            const std::size_t left = got - i;
            // Places of the block from got on may hold bytes of the block before, so they count as
            // zero and are not read.
            const unsigned value = static_cast<unsigned>(block[i]) << 16 |
                                   (left > 1 ? static_cast<unsigned>(block[i + 1]) << 8 : 0u) |
                                   (left > 2 ? static_cast<unsigned>(block[i + 2]) : 0u);
            line[n++] = UuChar(static_cast<int>(value >> 18));
            line[n++] = UuChar(static_cast<int>(value >> 12));
            line[n++] = UuChar(static_cast<int>(value >> 6));
            line[n++] = UuChar(static_cast<int>(value));
        }
        line[n++] = '\r';
        line[n++] = '\n';
        if (std::fwrite(line, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
            return -1;
        written += n;
        if (got < sizeof block) break;
    }
    // fread comes back short both at the end of the file and on an error; only ferror tells them
    // apart.
    if (std::ferror(in)) return -1;
    return written;
}

int mime_qp_encode(const char* bytes, int length, char* out, int size) {
    if (size <= 0) return -1;
    out[0] = 0;
    const int most = size - 4;
    int o = 0;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool last = i + 1 == length;
        const bool plain = c >= 0x20 && c <= 0x7E && c != '=' && !(c == ' ' && last);
        const int need = plain ? 1 : 3;
        // The whole encoding is tested at once, so an escape is never split. With size 8 the bound
        // is 4: "ab=" stops after "ab", as 2 + 3 is too many.
        if (o + need > most) {
            out[o] = 0;
            return -1;
        }
        if (plain) {
            out[o++] = static_cast<char>(c);
        } else {
            out[o++] = '=';
            out[o++] = kUpperHex[c >> 4];
            out[o++] = kUpperHex[c & 15];
        }
    }
    out[o] = 0;
    return o;
}

int mime_qp_decode_text(const char* text, char* out, int size) {
    if (size <= 0) return -1;
    out[0] = 0;
    const int most = size - 2;
    int o = 0;
    const char* p = text;
    auto put = [&](char c) {
        if (o >= most) return false;
        out[o++] = c;
        return true;
    };
    while (*p) {
        if (*p == '=') {
            // Soft breaks come before the escapes, since CR and LF would otherwise pass as digits
            // of value 0 and give a zero byte.
            if (p[1] == '\r' && p[2] == '\n') {
                p += 3;
                continue;
            }
            if (p[1] == '\n') {
                p += 2;
                continue;
            }
            // p[2] is read only when p[1] is not the terminator. The unfinished '=' is dropped,
            // and the count so far is the answer.
            if (p[1] == 0 || p[2] == 0) break;
            if (!put(static_cast<char>(mime_hex_value(p[1]) * 16 + mime_hex_value(p[2])))) {
                out[o] = 0;
                return -1;
            }
            p += 3;
            continue;
        }
        // The pair is written whole or not at all.
        const bool pair = static_cast<unsigned char>(*p) >= 0x80 && p[1] != 0;
        // The second byte of a pair is copied without being looked at, so a '=' there starts no
        // escape.
        if (o + (pair ? 2 : 1) > most) {
            out[o] = 0;
            return -1;
        }
        put(*p);
        if (pair) put(p[1]);
        p += pair ? 2 : 1;
    }
    out[o] = 0;
    return o;
}

int mime_qp_decode_line(const char* line, char* out, int size) {
    const int most = size - 5;
    if (most < 0) return -1;
    int o = 0;
    const char* p = line;
    while (!LineEnd(*p)) {
        if (*p == '=') {
            // Returning here skips the CR LF below, so the caller can append the next line
            // directly to this one.
            if (LineEnd(p[1]) || LineEnd(p[2])) return o; // a soft line break
            if (o + 1 > most) return -1;
            out[o++] = static_cast<char>(mime_hex_pair(p + 1));
            p += 3;
            continue;
        }
        if (o + 1 > most) return -1;
        out[o++] = *p++;
    }
    // The line break counts against the bound too: size 10 allows 5 bytes, so "abc" fits and
    // "abcd" gives -1.
    if (o + 2 > most) return -1;
    out[o++] = '\r';
    out[o++] = '\n';
    return o;
}

int mime_ydecode(const char* text, char* out, int size) {
    const int most = size - 5;
    if (most < 0) return -1;
    int o = 0;
    const char* p = text;
    bool line_start = true;
    while (*p) {
        if (line_start &&
            (StartsWith(p, "=ybegin") || StartsWith(p, "=ypart") || StartsWith(p, "=yend"))) {
            // The '\n' is left for the next round, which drops it and marks the start of a line
            // again.
            while (*p && *p != '\n')
                ++p;
            continue;
        }
        const char c = *p++;
        // Only LF opens a new line; after a lone CR the control words are not recognised.
        line_start = c == '\n';
        if (c == '\r' || c == '\n') continue;
        int value;
        if (c == '=') {
            if (*p == 0) break;
            // 106 is the usual 42 plus 64 for an escaped character: "=}" gives 125 - 106 = 19.
            value = static_cast<unsigned char>(*p++) - 106;
        } else {
            value = static_cast<unsigned char>(c) - 42;
        }
        if (o + 1 > most) return -1;
        // The mask wraps negative values: '!' is 33 - 42 = -9 and becomes 247.
        out[o++] = static_cast<char>(value & 0xFF);
    }
    return o;
}

// The returned pointer is the only sign of success: out when a word was decoded, otherwise text.
const char* mime_decode_word(const char* text, char* out, int size) {
    if (!StartsWith(text, "=?")) return text;
    const char* charset_end = std::strchr(text + 2, '?');
    if (!charset_end || charset_end == text + 2) return text;
    const char letter = charset_end[1];
    // The encoding field is one letter (and the text may end right after the charset).
    if (letter == 0 || charset_end[2] != '?') return text;
    const char* encoded = charset_end + 3;
    const char* word_end = std::strstr(encoded, "?=");
    if (!word_end) return text;
    char decoded[kWordSize];
    if (letter == 'Q' || letter == 'q') {
        mime_q_decode(encoded, decoded, kWordSize - 1);
    } else if (letter == 'B' || letter == 'b') {
        mime_b_decode(encoded, decoded, kWordSize - 1);
    } else {
        return text;
    }
    const char* rest = word_end + 2;
    const std::size_t got = std::strlen(decoded);
    const std::size_t rest_length = std::strlen(rest);
    // The size is tested before the first write, so out is untouched whenever text is returned.
    if (size <= 0 || got + rest_length + 1 > static_cast<std::size_t>(size)) return text;
    std::memcpy(out, decoded, got);
    // rest still points into text, so out must not overlap it; the extra character is the
    // terminator.
    std::memcpy(out + got, rest, rest_length + 1);
    return out;
}
