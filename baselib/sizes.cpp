// Yes/no words and size texts.
#include "baselib/sizes.h"

#include "baselib/bounded.h"
#include "baselib/text.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns typed words into yes/no answers and byte counts, and turns counts back into short texts.
// The readers size_to_bytes, size_to_mb and size_to_bytes_decimal take the number from the start
// of the text and look for unit letters in the lowered first word from unit_word;
// size_digits_to_bytes scans the whole text instead. The integer readers narrow their results
// through wrap32. The writers fill a buffer supplied by the caller and return it, so calls can be
// nested in an expression.
bool word_in(const char* text, const char* const* words) {
    if (!text || !*text) return false;
    for (; *words; ++words)
        if (text_casecmp(text, *words) == 0) return true;
    return false;
}

// The text's first word, lowered, at most 100 bytes.
void unit_word(const char* text, char* out) {
    ncpy(out, text, 100);
    // A text that starts with a blank leaves an empty word, so " 10mb" has no unit although atol
    // still reads 10.
    out[strcspn(out, " \t")] = 0;
    text_lower(out);
}

inline bool has(const char* word, const char* part) {
    return strstr(word, part) != nullptr;
}

int wrap32(long long value) {
    // Keeps the low 32 bits: 2 << 30 comes out as -2147483648, and 4 << 30 as 0.
    return static_cast<int>(static_cast<uint32_t>(value));
}

char* caption(int bytes, char* out, int size, const char* one, const char* many) {
    char number[32];
    char text[64];
    // Division truncates, so 10000 bytes give "9 KB"; megabytes start at 10,240,000 bytes, where
    // bytes / 1024 reaches 10000. Negative counts fall through to the plain form.
    if (bytes > 9999 && bytes / 1024 > 9999) {
        int_commas(bytes / (1024 * 1024), number, sizeof number);
        safe_snprintf(text, sizeof text, "%s MB", number);
    } else if (bytes > 9999) {
        int_commas(bytes / 1024, number, sizeof number);
        safe_snprintf(text, sizeof text, "%s KB", number);
    } else {
        int_commas(bytes, number, sizeof number);
        safe_snprintf(text, sizeof text, "%s%s", number, bytes == 1 ? one : many);
    }
    // Ten bytes of size are held back: size 13 leaves three characters, "1,5" for 1536. Sizes 1 to
    // 10 give an empty text, and 0 or less leaves out untouched.
    if (size > 10)
        ncpy(out, text, size - 10);
    else if (size > 0)
        out[0] = 0;
    return out;
}

} // namespace

int is_true_word(const char* text) {
    static const char* const words[] = {"true", "yes", "y", "on", "checked", "selected", nullptr};
    return word_in(text, words) ? 1 : 0;
}

int is_false_word(const char* text) {
    static const char* const words[] = {"false", "no", "n", "off", nullptr};
    return word_in(text, words) ? 1 : 0;
}

int is_yes(const char* text) {
    // The cast keeps bytes above 127 within the range tolower accepts. text must not be null; an
    // empty one gives 0.
    int c = tolower(static_cast<unsigned char>(text[0]));
    return c == 'y' || c == 't' ? 1 : 0;
}

int size_to_bytes(const char* text) {
    long long number = atol(text);
    char word[101];
    unit_word(text, word);
    // The order of the tests decides mixed words: "5mk" is 5 megabytes because 'm' is tried before
    // 'k'. A lone "g" is no unit here, so "2g" gives 2.
    if (has(word, "gig") || has(word, "gb")) return wrap32(number << 30);
    if (has(word, "mb") || has(word, "m")) return wrap32(number << 20);
    if (has(word, "k")) return wrap32(number * 1024);
    return wrap32(number);
}

int size_to_mb(const char* text) {
    long long number = atol(text);
    char word[101];
    unit_word(text, word);
    if (has(word, "gig") || has(word, "gb") || has(word, "g")) return wrap32(number * 1000);
    // A bare number already counts as megabytes, so only a word with 'k' and no 'm' reaches the
    // division, where "3k" truncates to 0.
    if (has(word, "mb") || has(word, "m") || !has(word, "k")) return wrap32(number);
    return wrap32(number / 1024);
}

double size_to_bytes_decimal(const char* text) {
    double number = strtod(text, nullptr);
    char word[101];
    unit_word(text, word);
    if (has(word, "gig") || has(word, "gb") || has(word, "g")) return number * 1e9;
    if (has(word, "mb") || has(word, "m")) return number * 1e6;
    if (has(word, "k")) return number * 1e3;
    return number;
}

int size_digits_to_bytes(const char* text) {
    long long number = 0;
    // Separators vanish, so "1,000k" reads as 1000 and gives 1024000, but "1.5m" reads as 15
    // megabytes. Wrapping at each digit keeps the running number within 64 bits however long the
    // text is.
    for (const char* p = text; *p; ++p)
        if (isdigit(static_cast<unsigned char>(*p))) number = wrap32(number * 10 + (*p - '0'));
    if (strpbrk(text, "kK")) return wrap32(number << 10);
    if (strpbrk(text, "mM")) return wrap32(number << 20);
    if (strpbrk(text, "gG")) return wrap32(number << 30);
    return wrap32(number);
}

char* bytes_text(char* out, int bytes) {
    const int kb = 1024, mb = 1024 * 1024, gb = 1024 * 1024 * 1024;
    // Tenths are shown below 21 units and whole units from there on: 20000000 gives "19.1mb",
    // 22020096 gives "21mb". Gigabytes keep the tenths, since an int stays below two of them.
    if (bytes >= gb)
        safe_snprintf(out, 32, "%.1fgig", bytes / static_cast<double>(gb));
    else if (bytes >= 21 * mb)
        safe_snprintf(out, 32, "%dmb", bytes / mb);
    else if (bytes >= mb)
        safe_snprintf(out, 32, "%.1fmb", bytes / static_cast<double>(mb));
    else if (bytes >= 21 * kb)
        safe_snprintf(out, 32, "%dkb", bytes / kb);
    else if (bytes >= kb)
        safe_snprintf(out, 32, "%.1fkb", bytes / static_cast<double>(kb));
    else
        safe_snprintf(out, 32, "%d", bytes);
    return out;
}

char* bytes_text_d(char* out, double bytes) {
    struct Unit {
        double size;
        const char* whole;
        const char* tenths;
    } units[] = {{1024.0 * 1024 * 1024, "%dgb", "%.1fgb"},
                 {1024.0 * 1024, "%dmb", "%.1fmb"},
                 {1024.0, "%dkb", "%.1fkb"}};
    for (const Unit& unit : units) {
        double count = bytes / unit.size;
        // Counts above 20 lose their fraction, so 20.5 kilobytes give "20kb" while exactly 20
        // gives "20.0kb".
        if (count > 20) {
            safe_snprintf(out, 32, unit.whole, static_cast<int>(count));
            return out;
        }
        if (count >= 1) {
            safe_snprintf(out, 32, unit.tenths, count);
            return out;
        }
    }
    safe_snprintf(out, 32, "%d", static_cast<int>(bytes));
    return out;
}

char* bytes_caption(int bytes, char* out, int size) {
    return caption(bytes, out, size, " byte", " bytes");
}

char* bytes_caption_b(int bytes, char* out, int size) {
    return caption(bytes, out, size, " B", " B");
}

char* count_text_k(int count, char* out) {
    if (count > 5000000)
        safe_snprintf(out, 32, "%dm", count / 1000000);
    else if (count > 90000)
        safe_snprintf(out, 32, "%dk", count / 1000);
    else
        safe_snprintf(out, 32, "%d", count);
    return out;
}

int is_phone_number(char* text) {
    char* p = text;
    if (*p == '+') ++p;
    // Writing starts behind the '+', so a leading plus stays in the text.
    char* w = p;
    for (; *p; ++p) {
        if (*p == ' ' || *p == '-') continue;
        if (!isdigit(static_cast<unsigned char>(*p))) {
            // Closes the gap left by dropped separators, terminator included; the ranges may
            // overlap, hence memmove. "555 12a4" becomes "55512a4".
            memmove(w, p, strlen(p) + 1);
            return 0;
        }
        *w++ = *p;
    }
    *w = 0;
    // No digit is required: "" and "+" also give 1.
    return 1;
}
