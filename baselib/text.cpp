// Text utilities on zero-terminated 8-bit texts.
#include "baselib/text.h"
#include "platform/rtl/asciitext.h"

#include "baselib/bounded.h"
#include "baselib/diagnostics.h"
#include "baselib/qpair.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares, trims, converts, escapes and hashes byte texts, in place or into memory the caller
// owns. Every case-folded comparison goes through text_ncasecmp, which folds one byte at a time
// here, so a change to its length rule reaches the prefix, suffix, search and qsort functions as
// well. The size-limited copying loops test the room left before each step and cut the output
// short without telling the caller. Several limits hold back more bytes than the step needs, so
// results can end earlier than the buffer would allow.
inline unsigned char fold(char c) {
    return static_cast<unsigned char>(ascii_lower(c));
}

inline bool blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

inline bool white(char c) {
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can have.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// Copies at most limit bytes of text, skipping leading bytes and then removing trailing ones
// for which strip() holds, never the first byte copied.
template <typename Strip> char* trim_into(const char* text, char* out, Strip strip) {
    // Leading bytes are skipped in the source, so they do not use up any of the 990 bytes copied.
    while (*text && strip(*text))
        ++text;
    ncpy(out, text, 990);
    size_t length = strlen(out);
    // Trailing bytes are tested on the copy, so a text cut at 990 bytes is also trimmed at its new
    // end.
    while (length > 1 && strip(out[length - 1]))
        out[--length] = 0;
    return out;
}

} // namespace

int text_casecmp(const char* a, const char* b) {
    return text_ncasecmp(a, b, 0);
}

int text_ncasecmp(const char* a, const char* b, int n) {
    for (int i = 0; n <= 0 || i < n; ++i) {
        int d = fold(a[i]) - fold(b[i]);
        // Equal bytes with a at its terminator mean that b ends here too, so neither text is read
        // past its end even without a limit.
        if (d != 0 || !a[i]) return d;
    }
    return 0;
}

const char* text_casestr(const char* text, const char* part) {
    // Without this test a length of 0 would reach text_ncasecmp, where it means no limit rather
    // than nothing to compare.
    if (!*part) return nullptr;
    size_t length = strlen(part);
    for (const char* p = text; *p; ++p)
        if (text_ncasecmp(p, part, static_cast<int>(length)) == 0) return p;
    return nullptr;
}

int prefix_cmp(const char* text, const char* prefix) {
    size_t length = strlen(prefix);
    // strncmp over zero bytes gives 0, which would make an empty prefix match every text; 1
    // reports a mismatch instead.
    return length ? strncmp(text, prefix, length) : 1;
}

int prefix_casecmp(const char* text, const char* prefix) {
    int length = static_cast<int>(strlen(prefix));
    // The empty prefix is caught here because a limit of 0 would compare the two whole texts.
    return length ? text_ncasecmp(text, prefix, length) : 1;
}

int starts_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0 ? 1 : 0;
}

int starts_with_nc(const char* text, const char* prefix) {
    return prefix_casecmp(text, prefix) == 0 ? 1 : 0;
}

int ends_with(const char* text, const char* suffix) {
    size_t t = strlen(text), s = strlen(suffix);
    // The length test comes first so that text + t - s never points before the start of text.
    return t >= s && memcmp(text + t - s, suffix, s) == 0 ? 1 : 0;
}

int ends_with_nc(const char* text, const char* suffix) {
    size_t t = strlen(text), s = strlen(suffix);
    // Both remaining texts are s bytes long, so the unlimited compare meets their terminators
    // together.
    return t >= s && text_casecmp(text + t - s, suffix) == 0 ? 1 : 0;
}

int has_upper(const char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') return 1;
    return 0;
}

char* text_upper(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    return text;
}

char* text_lower(char* text) {
    stack_measure("text_lower");
    return ascii_lower_in_place(text);
}

char* first_upper(const char* text, char* out) {
    ncpy(out, text, 999);
    out[0] = static_cast<char>(toupper(static_cast<unsigned char>(out[0])));
    return out;
}

char* words_capitalise(const char* text, char* out) {
    ncpy(out, text, 999);
    bool word_start = true;
    for (char* p = out; *p; ++p) {
        // The underscore has to become a blank before the white-space test below, so that it also
        // starts a new word.
        if (*p == '_') *p = ' ';
        if (white(*p)) {
            word_start = true;
        } else if (word_start) {
            *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
            word_start = false;
        }
    }
    return out;
}

char* chop_line(char* text) {
    // strcspn gives the full length when there is no line end, and then the terminator is merely
    // overwritten with itself.
    text[strcspn(text, "\r\n")] = 0;
    return text;
}

char* trim_copy(const char* text, char* out) {
    return trim_into(text, out, blank_or_tab);
}

char* trim_quotes_copy(const char* text, char* out) {
    return trim_into(text, out, [](char c) { return blank_or_tab(c) || c == '"'; });
}

char* trim_white(char* text) {
    char* start = text;
    while (white(*start))
        ++start;
    size_t length = strlen(start);
    // A text of white space only has length 0 here, as the first loop ran to the terminator, and
    // ends up empty.
    while (length > 0 && white(start[length - 1]))
        --length;
    // Source and target are the same buffer and may overlap, which memcpy does not allow.
    memmove(text, start, length);
    text[length] = 0;
    return text;
}

char* shorten_dots(const char* text, int limit, char* out, int size) {
    if (size < 1) return out;
    ncpy(out, text, size - 1);
    if (limit > size - 1) limit = size - 1;
    // With limit 10, a 20-letter text keeps 7 letters and gets the dots at 7 to 9. A limit above 3
    // leaves at least one byte of the text in front of the dots.
    if (static_cast<int>(strlen(out)) > limit && limit > 3) {
        out[limit] = 0;
        memcpy(out + limit - 3, "...", 3);
    }
    return out;
}

char* pad_right(const char* text, int width, char* out) {
    int length = static_cast<int>(strlen(text));
    // memmove lets out be text itself, so a buffer can be padded in place. The terminator is not
    // copied but written after the blanks.
    memmove(out, text, static_cast<size_t>(length));
    while (length < width)
        out[length++] = ' ';
    out[length] = 0;
    return out;
}

char* replace_all(const char* text, char* out, int n, const char* find, const char* replacement) {
    if (n < 1) return out;
    size_t find_length = strlen(find);
    int replacement_length = static_cast<int>(strlen(replacement));
    int length = 0;
    while (*text) {
        if (find_length && strncmp(text, find, find_length) == 0) {
            // A replacement is written whole or not at all, and >= keeps a byte for the
            // terminator. With n 6, "a,b,c" and "--" for the comma, length is 4 at the second
            // comma, 4 + 2 reaches 6 and the result is "a--b".
            if (length + replacement_length >= n) break;
            memcpy(out + length, replacement, static_cast<size_t>(replacement_length));
            length += replacement_length;
            // Scanning goes on behind the match in the source, so a replacement that contains find
            // is not replaced again.
            text += find_length;
        } else {
            if (length + 1 >= n) break;
            out[length++] = *text++;
        }
    }
    out[length] = 0;
    return out;
}

char* replace_all_n(const char* text, char* out, int size, const char* find,
                    const char* replacement) {
    if (size < 1) return out;
    size_t find_length = strlen(find);
    int replacement_length = static_cast<int>(strlen(replacement));
    int length = 0;
    // The same room is demanded before an ordinary byte as before a replacement. With size 7 and a
    // two-byte replacement, "a,b,c" stops after "a--", where the 4 bytes left are no longer more
    // than 4.
    while (*text && size - length > replacement_length + 2) {
        if (find_length && strncmp(text, find, find_length) == 0) {
            memcpy(out + length, replacement, static_cast<size_t>(replacement_length));
            length += replacement_length;
            text += find_length;
        } else {
            out[length++] = *text++;
        }
    }
    out[length] = 0;
    return out;
}

char* angle_to_braces(const char* text, char* out) {
    char* w = out;
    for (; *text; ++text)
        *w++ = *text == '<' ? '{' : *text == '>' ? '}' : *text;
    *w = 0;
    return out;
}

char* white_to_plus(const char* text, char* out) {
    ncpy(out, text, 999);
    for (char* p = out; *p; ++p)
        if (white(*p)) *p = '+';
    return out;
}

namespace {

char* swap_char(char* out, const char* text, int size, char from, char to) {
    int length = 0;
    // The last byte may be written at index size - 3, so at most size - 2 bytes come out and the
    // terminator fits. A size below 3 copies nothing.
    for (; *text && length <= size - 3; ++text)
        out[length++] = *text == from ? to : *text;
    if (size > 0) out[length] = 0;
    return out;
}

} // namespace

char* blank_to_plus(char* out, const char* text, int size) {
    return swap_char(out, text, size, ' ', '+');
}

char* plus_to_blank(char* out, const char* text, int size) {
    return swap_char(out, text, size, '+', ' ');
}

char* plus_unescape(const char* text, char* out) {
    int length = 0;
    for (const char* p = text ? text : ""; *p && length < 990; ++p) {
        if (*p == '\\') {
            // A lone backslash at the end is dropped; going on would let the loop step past the
            // terminator.
            if (!*++p) break;
            out[length++] = *p;
        } else {
            out[length++] = *p == '+' ? ' ' : *p;
        }
    }
    out[length] = 0;
    return out;
}

char* escape_nl(const char* text, char* out, int size) {
    int length = 0;
    // A step adds at most two bytes and starts at size - 5 or less, so the length never passes
    // size - 3.
    for (; *text && length <= size - 5; ++text) {
        // CR LF and a bare LF both come out as backslash-n, which unescape_nl turns into CR LF. A
        // CR on its own is lost.
        if (*text == '\r') continue;
        if (*text == '\\') {
            out[length++] = '\\';
            out[length++] = '\\';
        } else if (*text == '\n') {
            out[length++] = '\\';
            out[length++] = 'n';
        } else {
            out[length++] = *text;
        }
    }
    if (size > 0) out[length] = 0;
    return out;
}

char* unescape_nl(const char* text, char* out, int size) {
    int length = 0;
    for (; *text && length <= size - 10; ++text) {
        if (*text != '\\') {
            out[length++] = *text;
            continue;
        }
        ++text;
        if (*text == 'n') {
            out[length++] = '\r';
            out[length++] = '\n';
        } else if (*text == '\\') {
            out[length++] = '\\';
        } else if (!*text) {
            // Leaving here keeps the loop's own increment from passing the terminator after a
            // trailing backslash.
            break;
        }
    }
    if (size > 0) out[length] = 0;
    return out;
}

int lf_to_crlf(const char* text, int length, char* out) {
    if (length < 0) return length;
    int written = 0;
    for (int i = 0; i < length; ++i) {
        // A CR already in the input is copied like any other byte, so the input should have bare
        // LFs: CR LF would become CR CR LF. The output outruns the input, so out must not be text.
        if (text[i] == '\n') out[written++] = '\r';
        out[written++] = text[i];
    }
    out[written] = 0;
    return written;
}

int crlf_to_lf(char* buffer, int length) {
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        // The end test comes first, so the byte behind the buffer's content is not read. kept
        // never overtakes i, which makes working in place possible.
        if (buffer[i] == '\r' && (i + 1 == length || buffer[i + 1] == '\n')) continue;
        buffer[kept++] = buffer[i];
    }
    // When nothing was dropped, buffer[length] may lie outside the caller's buffer, so it is left
    // alone.
    if (kept < length) buffer[kept] = 0;
    return kept;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

char hex_char(int value) {
    static const char digits[] = "0123456789ABCDEF";
    return value >= 0 && value < 16 ? digits[value] : '0';
}

unsigned char* hex_to_bytes(const char* text, unsigned char* out, int* count) {
    int n = 0;
    // An odd last character is ignored. Characters that are not hex digits count as 0, so bad
    // input is not reported.
    for (; text[0] && text[1]; text += 2)
        out[n++] = static_cast<unsigned char>(hex_value(text[0]) * 16 + hex_value(text[1]));
    if (count) *count = n;
    return out;
}

char* bytes_to_hex(const unsigned char* bytes, int count, char* out, int size) {
    int length = 0;
    if (size > 0) out[0] = 0;
    // Each byte adds two digits, and the 3 given to snprintf includes the terminator that the next
    // round overwrites. A size of 20 thus yields a single byte.
    for (int i = 0; i < count && size - length >= 20; ++i)
        length += snprintf(out + length, 3, "%02x", bytes[i]);
    return out;
}

char* int_text(int number, char* out) {
    // The longest int text, "-2147483648", has 11 characters, which with the terminator fills the
    // 12 bytes.
    snprintf(out, 12, "%d", number);
    return out;
}

char* int_commas(int number, char* out, int size) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", number);
    const char* p = digits;
    char grouped[32];
    int length = 0;
    // The sign is moved over before counting, so that -123 does not become "-,123".
    if (*p == '-') grouped[length++] = *p++;
    int count = static_cast<int>(strlen(p));
    for (int i = 0; i < count; ++i) {
        // A comma goes where the digits still to come are a multiple of three: for 1234567 at i =
        // 1 (6 left) and i = 4 (3 left).
        if (i > 0 && (count - i) % 3 == 0) grouped[length++] = ',';
        grouped[length++] = p[i];
    }
    grouped[length] = 0;
    if (size > 0) ncpy(out, grouped, size - 1);
    return out;
}

char* insert_commas(char* text, int buffer_size) {
    int length = static_cast<int>(strlen(text));
    int digits = static_cast<int>(strspn(text, "0123456789"));
    // Working from the right keeps the remaining positions valid: "1234567.89" becomes
    // "1234,567.89" at end 4 and "1,234,567.89" at end 1. A leading minus gives no digits and
    // leaves the text unchanged.
    for (int end = digits - 3; end > 0; end -= 3) {
        // The room needed is the text, one comma and the terminator. On null, commas already
        // placed further right stay in the text.
        if (length + 2 > buffer_size) return nullptr;
        safe_memmove(text + end + 1, text + end, length - end + 1, text, buffer_size, __FILE__,
                     __LINE__);
        text[end] = ',';
        ++length;
    }
    return text;
}

int min_int(int a, int b) {
    return a < b ? a : b;
}

unsigned text_hash_bytes(const char* text, int n) {
    return qpair_hash(text, n);
}

int text_hash(const char* text, int n) {
    uint32_t h = 0;
    // Each further byte shifts the earlier ones up by three bits, so only the last 11 bytes of a
    // text affect the 32-bit value.
    for (; *text; ++text)
        h = h * 8 + static_cast<uint32_t>(static_cast<signed char>(*text));
    if (n == 0) return 0;
    int r = static_cast<int32_t>(h) % n;
    return r < 0 ? -r : r;
}

int hash_int(int k, int n) {
    // The addition is done unsigned because overflow of a signed int is undefined. The shifts
    // between these steps work on the signed value, so changing the type, a shift or the order
    // would send keys to other buckets.
    auto step_add = [](int32_t v, int shift) {
        return static_cast<int32_t>(static_cast<uint32_t>(v) + (static_cast<uint32_t>(v) << shift));
    };
    int32_t v = k;
    v = step_add(v, 12);
    v ^= v >> 22;
    v = step_add(v, 4);
    v ^= v >> 9;
    v = step_add(v, 10);
    v ^= v >> 2;
    v = step_add(v, 7);
    v ^= v >> 12;
    if (n == 0) return 0;
    int r = v % n;
    return r < 0 ? -r : r;
}

int text_check16(const char* text, int n) {
    uint32_t check = 0xFFFFFFFFu;
    size_t length = strlen(text);
    // Only whole pairs of n count, so an odd n leaves out its last byte.
    for (int step = 0; step < n / 2 && static_cast<size_t>(2 * step) < length; ++step) {
        // With an odd text length the last pair takes the terminator as its high byte.
        uint32_t word = static_cast<unsigned char>(text[2 * step]) |
                        static_cast<uint32_t>(static_cast<unsigned char>(text[2 * step + 1])) << 8;
        // Rotates left by one and mixes in the pair. For "a" with n 2, all ones stay all ones, the
        // xor with 0x61 gives 0xFFFFFF9E, which is -98, and the result is 98.
        check = ((check << 1) | (check >> 31)) ^ word;
    }
    auto signed_check = static_cast<int32_t>(check);
    // INT32_MIN has no positive counterpart in 32 bits, so it is mapped to INT32_MAX by hand.
    return signed_check == INT32_MIN ? INT32_MAX : signed_check < 0 ? -signed_check : signed_check;
}

int utf8_valid(const char* text, int length) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (i < length) {
        unsigned char lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int follow;
        unsigned char payload;
        unsigned char needs; // bits one of which the first continuation must hold when the
                             // lead's payload is zero, to refuse overlong forms
        if ((lead & 0xE0) == 0xC0) {
            // 0xC0 and 0xC1 could only encode values below 0x80, which fit in one byte.
            if (lead < 0xC2) return 0;
            follow = 1, payload = 0, needs = 0;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2, payload = lead & 0x0F, needs = 0x20;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3, payload = lead & 0x07, needs = 0x30;
        } else if ((lead & 0xFC) == 0xF8) {
            follow = 4, payload = lead & 0x03, needs = 0x38;
        } else if ((lead & 0xFE) == 0xFC) {
            follow = 5, payload = lead & 0x01, needs = 0x3C;
        } else {
            return 0;
        }
        // The last continuation byte is at i + follow and must lie inside length: "\xE2\x82" with
        // length 2 gives 0 + 2 >= 2 and is refused before any read beyond it.
        if (i + follow >= length) return 0;
        for (int k = 1; k <= follow; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return 0;
        // For a lead of 0xE0 the value reaches 0x800, the least that needs three bytes, only when
        // bit 0x20 of the next byte is set. So E0 A0 80 passes and E0 80 AF does not.
        if (follow > 1 && payload == 0 && (s[i + 1] & needs) == 0) return 0;
        i += 1 + follow;
    }
    return 1;
}

int compare_texts(const void* a, const void* b) {
    // qsort hands over the addresses of the array elements, which are themselves pointers, hence
    // the extra dereference.
    return strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

int compare_texts_nc(const void* a, const void* b) {
    return text_casecmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

int compare_ints(const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}
