// Encoded header words and their decoders (see mailcodec.h).
#include "net/mailcodec.h"

#include <cstring>

namespace {

// Rewrites the encoded words of a header value in place. mime_decode_header_words finds a word,
// has its text decoded into a stack buffer by mime_q_decode or mime_b_decode, then closes the
// header up over the word and goes on behind it. The B path cuts the encoded text out first,
// because mime_base64_decode reads up to a terminator. The calls share no state but this hook,
// which is tested for null before each use.
MimeLogHook log_hook = nullptr;

// The alphabet the B decoder looks characters up in; '=' counts as the value 0.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// The six-bit value of a character, or -1 when it is not in the alphabet.
int SixBits(char c) {
    // strchr also finds the terminator of the alphabet, so a zero character would otherwise come
    // back as 65.
    if (c == 0) return -1;
    const char* at = std::strchr(kAlphabet, c);
    if (!at) return -1;
    const int value = static_cast<int>(at - kAlphabet);
    return value == 64 ? 0 : value;
}

// The work buffer of one decoded word.
constexpr int kWordSize = 2000;

} // namespace

void mime_set_log(MimeLogHook hook) {
    log_hook = hook;
}

int mime_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int mime_hex_pair(const char* p) {
    return (16 * mime_hex_digit(p[0]) + mime_hex_digit(p[1])) & 0xFF;
}

char* mime_q_decode(const char* text, char* out, int size) {
    int n = 0;
    // An escape adds one byte just as a plain character does, so one bound serves both: size 10
    // lets six bytes through.
    const int most = size - 4;
    const char* p = text;
    auto ended = [](char c) { return c == 0 || c == '?'; };
    while (!ended(*p) && n < most) {
        // The tests run left to right, so p[2] is not read when p[1] is already the terminator.
        if (*p == '=' && !ended(p[1]) && !ended(p[2])) {
            out[n++] = static_cast<char>(mime_hex_pair(p + 1));
            p += 3;
        } else if (*p == '_') {
            out[n++] = ' ';
            ++p;
        } else {
            out[n++] = *p++;
        }
    }
    // For sizes 1 to 4 the loop never runs and n is 0, so the terminator goes to out[0].
    if (size > 0) out[n < size ? n : size - 1] = 0;
    return out;
}

int mime_base64_decode(const char* text, char* out, int limit) {
    const int length = static_cast<int>(std::strlen(text));
    int count = 0;
    // A group needs at least two characters to make a byte: with length 5 the loop runs at 0 and
    // stops at 4.
    for (int at = 0; at < length - 1; at += 4) {
        const int left = length - at < 4 ? length - at : 4;
        const char* g = text + at;
        // A short last group reads as if its missing characters were padding.
        const char third = left > 2 ? g[2] : '=';
        const char fourth = left > 3 ? g[3] : '=';
        const int bytes = third == '=' ? 1 : fourth == '=' ? 2 : 3;
        const char group[4] = {g[0], g[1], third, fourth};
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            int bits = 0;
            // Only the characters that carry bits are looked up, bytes + 1 of them; those behind
            // count as zero bits unchecked.
            if (i <= bytes) {
                bits = SixBits(group[i]);
                if (bits < 0) {
                    if (log_hook)
                        log_hook("mime: base64 character %d is not in the alphabet",
                                 static_cast<unsigned char>(group[i]));
                    out[count] = 0;
                    return -1;
                }
            }
            value = value << 6 | bits;
        }
        // Stopping at equality keeps a place for the terminator when limit is the room in out.
        if (limit > 0 && count + bytes >= limit) break;
        // "QUJD" has the values 16, 20, 9 and 3, which join to 0x414243 and come out from the top
        // byte down as "ABC".
        for (int i = 0; i < bytes; ++i)
            out[count++] = static_cast<char>(value >> (16 - 8 * i) & 0xFF);
    }
    out[count] = 0;
    return count;
}

char* mime_b_decode(const char* text, char* out, int size) {
    char work[kWordSize];
    std::size_t n = std::strcspn(text, "?");
    if (n > kWordSize - 1) n = kWordSize - 1;
    std::memcpy(work, text, n);
    work[n] = 0;
    out[0] = 0;
    if (n == 0) return out;
    // The groups before a bad character are already in out, so a failure has to empty it.
    if (mime_base64_decode(work, out, size - 1) <= 0) out[0] = 0;
    return out;
}

char* mime_decode_header_words(char* text) {
    char* p = text;
    // Where the last decoded word's bytes end: white space from there to the next word is
    // the fold between two words, not part of the text (RFC 2047, 6.2).
    char* last_word_end = nullptr;
    for (;;) {
        char* start = std::strstr(p, "=?");
        if (!start) return text;
        char* charset_end = std::strchr(start + 2, '?');
        char* encoding_end = charset_end ? std::strchr(charset_end + 1, '?') : nullptr;
        // The search starts behind the '?' that follows the letter. In "=?x?Q?=4?=" that '?' and
        // the '=' of the text would otherwise pass for the end of the word.
        char* word_end = encoding_end ? std::strstr(encoding_end + 1, "?=") : nullptr;
        if (!word_end) {
            if (log_hook) log_hook("mime: an encoded word is not complete: %s", start);
            return text;
        }
        const char letter = charset_end[1];
        char decoded[kWordSize];
        if (letter == 'Q' || letter == 'q') {
            mime_q_decode(encoding_end + 1, decoded, kWordSize - 1);
        } else if (letter == 'B' || letter == 'b') {
            mime_b_decode(encoding_end + 1, decoded, kWordSize - 1);
        } else {
            if (log_hook) log_hook("mime: unknown encoding '%c' of an encoded word", letter);
            return text;
        }
        const std::size_t got = std::strlen(decoded);
        char* after = word_end + 2;
        // The decoded bytes are never more than the word they replace.
        const std::size_t word_length = static_cast<std::size_t>(after - start);
        if (got > word_length) return text;
        if (log_hook)
            log_hook("mime: an encoded word of %d characters gave %d bytes",
                     static_cast<int>(word_length), static_cast<int>(got));
        // The span of white space equals the whole distance only when nothing else lies between
        // the two words.
        if (last_word_end && last_word_end < start &&
            std::strspn(last_word_end, " \t\r\n") ==
                static_cast<std::size_t>(start - last_word_end)) {
            const std::size_t gap = static_cast<std::size_t>(start - last_word_end);
            // The word moves down together with the rest of the text, so both pointers into it
            // must drop by the same gap.
            std::memmove(last_word_end, start, std::strlen(start) + 1);
            start -= gap;
            after -= gap;
        }
        std::memcpy(start, decoded, got);
        // The tail overlaps its new place, hence memmove; the extra character is the terminator.
        std::memmove(start + got, after, std::strlen(after) + 1);
        p = start + got;
        // This is set even when the word decoded to nothing, so the fold behind an empty word is
        // dropped too.
        last_word_end = p;
    }
}
