// Tokenizers and copies of parts of texts.
#include "baselib/tokens.h"

#include "baselib/bounded.h"

#include <cstring>

namespace {

// Cuts texts in place and copies parts of them out. The tokenizers walk a pointer through the
// caller's buffer and store pointers into it, so the pieces are valid only as long as that buffer
// and the text stays cut afterwards. split_at and token_next keep their place in the caller's
// cursor, so several texts can be cut in turn. The copying functions leave their source unchanged.
char comma_piece[] = ",";
char equals_piece[] = "=";

// strchr also finds the terminator of delimiters, so a null c must be ruled out first; otherwise
// the loops that skip delimiters would run past the end of the text.
inline bool is_delimiter(char c, const char* delimiters) {
    return c && strchr(delimiters, c) != nullptr;
}

inline bool list_white(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// Cuts the word at p, which ends at the next delimiter; returns where the next one may
// begin.
char* end_word(char* p, const char* delimiters) {
    while (*p && !is_delimiter(*p, delimiters))
        ++p;
    // At the end of the text p stays on the terminator, so the caller's next look finds the end
    // and stops.
    if (*p) *p++ = 0;
    return p;
}

enum class Quotes { keep, remove };

int split_quoted(char* text, char** array, const char* delimiters, int count, Quotes quotes) {
    if (count < 1) return 0;
    int n = 0;
    char* p = text;
    while (n < count - 2) {
        while (is_delimiter(*p, delimiters))
            ++p;
        if (!*p) break;
        if (*p != '"') {
            array[n++] = p;
            p = end_word(p, delimiters);
            continue;
        }
        char* close = strchr(p + 1, '"');
        if (quotes == Quotes::keep) {
            array[n++] = p;
            // Text right behind the closing quote still belongs to the word: "a b"c d gives "a b"c
            // and d. Without a closing quote the word takes all the remaining text.
            p = end_word(close ? close + 1 : p + strlen(p), delimiters);
        } else {
            array[n++] = p + 1;
            if (!close) break;
            *close = 0;
            p = end_word(close + 1, delimiters);
        }
    }
    array[n] = nullptr;
    return n;
}

} // namespace

int split_words(char* text, char** array, const char* delimiters, int count) {
    if (count < 1) return 0;
    int n = 0;
    char* p = text;
    while (n < count - 1) {
        while (is_delimiter(*p, delimiters))
            ++p;
        if (!*p) break;
        array[n++] = p;
        p = end_word(p, delimiters);
    }
    array[n] = nullptr;
    return n;
}

int split_words_quoted(char* text, char** array, const char* delimiters, int count) {
    return split_quoted(text, array, delimiters, count, Quotes::keep);
}

int split_words_unquote(char* text, char** array, const char* delimiters, int count) {
    return split_quoted(text, array, delimiters, count, Quotes::remove);
}

int split_fields(char* text, char** array, const char* delimiters, int count) {
    if (count < 1) return 0;
    int n = 0;
    char* p = text;
    // Tells whether another field begins, which is so after every delimiter, even a final one:
    // a,,b, gives a, an empty field, b and another empty field.
    bool more = *p != 0;
    while (more && n < count - 2) {
        char* start = p;
        if (*p == '"') {
            start = p + 1;
            char* close = strchr(start, '"');
            if (close) {
                *close = 0;
                p = close + 1;
            } else {
                p = start + strlen(start);
            }
        }
        while (*p && !is_delimiter(*p, delimiters))
            ++p;
        more = *p != 0;
        if (more) *p++ = 0;
        array[n++] = start;
    }
    array[n] = nullptr;
    return n;
}

int split_at_char(char* text, char** array, char delimiter, int count) {
    if (count < 1) return 0;
    int n = 0;
    char* p = text;
    bool more = *p != 0;
    // An array of 8 takes at most 3 pieces; a count from 1 to 5 stores only the null.
    while (more && n < count - 5) {
        array[n++] = p;
        while (*p && *p != delimiter)
            ++p;
        more = *p != 0;
        if (more) *p++ = 0;
    }
    array[n] = nullptr;
    return n;
}

int split_list(char* text, char** array, int count) {
    if (count < 1) return 0;
    int n = 0;
    char* p = text;
    while (count - n > 2) {
        while (list_white(*p) || *p == ',')
            ++p;
        if (!*p) break;
        array[n++] = p;
        while (*p && !list_white(*p) && *p != ',')
            ++p;
        char* next = p;
        while (list_white(*next))
            ++next;
        // Read before the word is cut, because in a,b next and p are the same byte and the
        // terminator would hide the comma.
        bool comma = *next == ',';
        if (*p) *p++ = 0;
        if (comma) {
            if (count - n > 2) array[n++] = comma_piece;
            p = next + 1;
        }
    }
    array[n] = nullptr;
    return n;
}

int split_assignments(char* text, char** array, int count) {
    if (count < 1) return 0;
    int n = 0;
    char* p = text;
    while (n < count - 1) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        if (*p == '"') {
            char* q = p + 1;
            // A backslash and the byte after it are stepped over together, so \" does not end the
            // item. The test of q[1] keeps a final backslash from carrying q past the terminator.
            while (*q && *q != '"')
                q += q[0] == '\\' && q[1] ? 2 : 1;
            array[n++] = p + 1;
            p = *q ? q + 1 : q;
            *q = 0;
        } else if (*p == '=') {
            array[n++] = equals_piece;
            ++p;
        } else {
            array[n++] = p;
            while (*p && *p != '=' && *p != ' ' && *p != '\t')
                ++p;
            if (*p == '=') {
                *p++ = 0;
                // The '=' in the text has just become the word's terminator, so the constant piece
                // stands in for it; with a full array it is dropped.
                if (n < count - 1) array[n++] = equals_piece;
            } else if (*p) {
                *p++ = 0;
            }
        }
    }
    array[n] = nullptr;
    return n;
}

char* split_at(char* text, char c, char** cursor) {
    char* piece = text ? text : *cursor;
    if (!piece) return nullptr;
    char* at = strchr(piece, c);
    // For a null c, strchr finds the terminator, and the cursor would then point beyond the text.
    if (at && c) {
        *at = 0;
        *cursor = at + 1;
    } else {
        *cursor = nullptr;
    }
    return piece;
}

char* token_next(char* text, const char* delimiters, char** cursor) {
    char* p = text ? text : *cursor;
    if (!p) return nullptr;
    while (is_delimiter(*p, delimiters))
        ++p;
    if (!*p) {
        *cursor = nullptr;
        return nullptr;
    }
    char* token = p;
    while (*p && !is_delimiter(*p, delimiters))
        ++p;
    if (*p) {
        *p = 0;
        *cursor = p + 1;
    } else {
        *cursor = nullptr;
    }
    return token;
}

char* after_words(char* out, const char* text, int n) {
    const char* p = text;
    // Each single blank counts, so two blanks in a row use up two of n. With n of 0 or less the
    // text is copied from its start.
    for (int i = 0; i < n && p; ++i) {
        p = strchr(p, ' ');
        if (p) ++p;
    }
    return ncpy(out, p ? p : "", 999);
}

int copy_until_char(const char** cursor, char c, char* out, int count) {
    const char* p = *cursor;
    int n = 0;
    // n can reach count, so out needs count + 1 bytes for the terminator. The cursor stays on c,
    // and a repeated call copies nothing until the caller steps over it.
    while (p[n] && p[n] != c && n < count) {
        out[n] = p[n];
        ++n;
    }
    out[n] = 0;
    *cursor = p + n;
    return n;
}

int copy_until_text(const char** cursor, const char* stop, char* out, int count) {
    const char* p = *cursor;
    // strstr finds an empty stop at once, which would copy nothing; here an empty stop means up to
    // the end.
    const char* at = *stop ? strstr(p, stop) : nullptr;
    int available = at ? static_cast<int>(at - p) : static_cast<int>(strlen(p));
    int n = available < count ? available : count;
    if (n < 0) n = 0;
    memcpy(out, p, static_cast<size_t>(n));
    out[n] = 0;
    *cursor = p + n;
    return n;
}

char* nth_word(char* out, const char* text, int n) {
    // split_words writes into its text, so it works on a copy. The words point into this local
    // buffer, and the result must be copied to out before returning.
    char copy[1000];
    char* words[99];
    ncpy(copy, text, 999);
    int found = split_words(copy, words, " \r\n\t", 99);
    return ncpy(out, n >= 1 && n <= found ? words[n - 1] : "", 999);
}
