// Mail and web text functions of the base library (see mailtext.h).
#include "baselib/mailtext.h"

#include "baselib/bounded.h"
#include "baselib/match.h"
#include "baselib/text.h"
#include "baselib/tokens.h"

#include <cstdlib>
#include <cstring>

namespace {

// The reply and forward marks that subject_strip removes, with their lengths.
struct Mark {
    const char* text;
    // Must equal the number of characters in text: it bounds the comparison in subject_strip and
    // is also the distance skipped there. "fw:" does not fit "fwd:", whose third character is 'd',
    // hence the separate entry.
    int length;
} const kMarks[] = {{"re:", 3}, {"sv:", 3}, {"fw:", 3}, {"fwd:", 4}, {"(fwd)", 5}};

bool IsSpecial(char c) {
    // strchr also finds the zero that ends its list, so without the first test a zero byte would
    // count as special.
    return c && std::strchr("<>()[]\\,;:@\"", c);
}

// May c stand in an unquoted local part (before the at sign)?
bool InLocalPart(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
    // 0x20; as unsigned values they are accepted.
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F && !IsSpecial(c);
}

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Copies from text up to the first of stops (or the end), at most room bytes; returns out.
char* CopyUntil(char* out, const char* text, const char* stops, int room) {
    int n = 0;
    // The zero test must come before strchr, which would otherwise find the list's own terminator.
    while (text[n] && !std::strchr(stops, text[n]) && n < room)
        ++n;
    // The ranges must not overlap, and out needs room + 1 bytes for the terminator.
    std::memcpy(out, text, n);
    out[n] = 0;
    return out;
}

// The escapes shared by the three HTML functions.
const char* Escape(char* out, const char* text, bool blank_as_plus, bool keep_quotes) {
    if (!text) {
        out[0] = 0;
        return out;
    }
    // Here out stays untouched, so callers must use the returned pointer. At most 600 characters
    // go on, and the longest replacement has five bytes: 600 * 5 + 1 = 3,001 bytes.
    if (std::strlen(text) >= 601) return text;
    int o = 0;
    for (const char* p = text; *p && p - text < 1000; ++p) {
        const char* with = nullptr;
        switch (*p) {
        case '<':
            with = "&lt;";
            break;
        case '>':
            with = "&gt;";
            break;
        case '&':
            with = "&amp;";
            break;
        case '+':
            // html_unescape_form reads a bare '+' as a blank, so a real plus sign has to travel as
            // a number.
            with = "&#43;";
            break;
        case ' ':
            with = blank_as_plus ? "+" : " ";
            break;
        case '"':
            // The empty text drops the quote; a null pointer would mean "copy the character as it
            // is".
            with = keep_quotes ? "&#34;" : "";
            break;
        default:
            break;
        }
        if (!with) {
            out[o++] = *p;
            continue;
        }
        size_t n = std::strlen(with);
        std::memcpy(out + o, with, n);
        o += static_cast<int>(n);
    }
    out[o] = 0;
    return out;
}

// Picks one of four comparisons for the address matchers: wildcard or contained part, each with
// case counting or folded.
bool MatchOne(const char* pattern, const char* text, bool wildcard, bool fold) {
    if (wildcard) return fold ? wild_match_nc(pattern, text) : wild_match(pattern, text);
    return fold ? text_casestr(text, pattern) != nullptr : std::strstr(text, pattern) != nullptr;
}

} // namespace

int subject_strip(const char* subject, char* out, int count) {
    int o = 0;
    for (const char* p = subject; *p && o < count - 1;) {
        int skip = 0;
        for (const Mark& m : kMarks) {
            // No break is needed, since no two marks can fit at the same place.
            if (text_ncasecmp(p, m.text, m.length) == 0) skip = m.length;
        }
        if (!skip && text_ncasecmp(p, "re[", 3) == 0) {
            // For "Re[2]: plan" the ']' is at offset 4, so five characters are skipped and ":
            // plan" is left.
            if (const char* close = std::strchr(p + 3, ']')) skip = static_cast<int>(close - p) + 1;
        }
        if (skip) {
            p += skip;
            continue;
        }
        // Blanks behind a mark are ordinary characters and stay: "Re: Fwd: x" gives two blanks and
        // "x".
        out[o++] = *p++;
    }
    if (count > 0) out[o] = 0;
    return o;
}

int subject_match(const char* pattern, const char* subject) {
    char stripped[1000];
    subject_strip(subject, stripped, sizeof stripped);
    if (std::strpbrk(pattern, "*?")) return wild_match(pattern, stripped);
    return text_casestr(stripped, pattern) != nullptr;
}

int subject_part_numbers(const char* subject, char* base, char* name, int* part, int* total) {
    *part = 1;
    *total = 1;
    // The defaults go in first, so each early return below leaves the outputs as the header
    // promises.
    ncpy(name, "file.dat", 100);
    ncpy(base, subject, 999);
    const char* slash = std::strrchr(subject, '/');
    if (!slash) return 0;
    // Searches backwards from the last slash, so brackets earlier in the subject do not matter.
    const char* open = slash;
    while (open > subject && *open != '(' && *open != '[')
        --open;
    if ((*open != '(' && *open != '[') || open - subject > 990) return 0;
    // atoi stops at the first character that is no digit: "holiday.jpg (2/5)" gives 2 here and 5
    // below, with "holiday.jpg " as base and "holiday.jpg" as name.
    int p = std::atoi(open + 1);
    const char* after = std::strchr(open, '/');
    int t = std::atoi(after + 1);
    if (p < 0 || t < p || t > 1000 || t <= 0) return 0;
    *part = p;
    *total = t;
    int n = static_cast<int>(open - subject);
    std::memcpy(base, subject, n);
    base[n] = 0;
    if (const char* dot = std::strrchr(base, '.')) {
        const char* start = dot;
        while (start > base && start[-1] != ' ')
            --start;
        CopyUntil(name, start, " ", 100);
    }
    return 1;
}

int address_split(const char* address, char* user, char* domain) {
    char copy[1000];
    ncpy(copy, address[0] == '<' ? address + 1 : address, 999);
    if (char* close = std::strchr(copy, '>')) *close = 0;
    char* at = std::strchr(copy, '@');
    if (!at) {
        ncpy(user, copy, 200);
        domain[0] = 0;
        return 0;
    }
    *at = 0;
    ncpy(user, copy, 200);
    ncpy(domain, at + 1, 200);
    text_lower(domain);
    return 1;
}

int address_extract(const char* text, char* out, int count) {
    // Written before text is read, so out must not be the same buffer as text.
    out[0] = 0;
    const char* quote = std::strrchr(text, '"');
    const char* at = quote ? std::strchr(quote, '@') : nullptr;
    if (!at) at = std::strchr(text, '@');
    if (!at || at == text) return 0;

    const char* start = at;
    if (at[-1] == '"') {
        // The matching opening quote: the nearest one before that is not escaped.
        const char* p = at - 2;
        while (p >= text && !(*p == '"' && (p == text || p[-1] != '\\')))
            --p;
        // Without an opening quote, the address starts at the quote right before the at sign.
        start = p >= text ? p : at - 1;
    } else {
        while (start > text) {
            const char* c = start - 1;
            if (InLocalPart(*c)) {
                start = c;
            } else if (IsSpecial(*c) && c > text && c[-1] == '\\') {
                start = c - 1;
            } else {
                break;
            }
        }
    }

    const char* end = at + 1;
    if (*end == '[') {
        ++end;
        while (IsDigit(*end) || *end == '.')
            ++end;
        if (*end == ']') ++end;
    } else if (*end == '#') {
        ++end;
        while (IsDigit(*end))
            ++end;
    } else {
        while (IsAlnum(*end) || *end == '.' || *end == '-')
            ++end;
    }
    int n = static_cast<int>(end - start);
    // The terminator comes on top of count, which is why out holds count + 1 bytes.
    ncpy(out, start, n < count ? n : count);
    return 1;
}

const char* address_first(const char* header, char* out) {
    char lower[1000];
    ncpy(lower, header, 999);
    text_lower(lower);
    char* words[200];
    int n = split_words(lower, words, " \t\n<>", 200);
    for (int i = 0; i < n; ++i) {
        if (!std::strchr(words[i], '@')) continue;
        char* word = words[i];
        // The words point into lower, so the quotes can be removed in place before the copy.
        if (*word == '"') ++word;
        size_t len = std::strlen(word);
        if (len > 0 && word[len - 1] == '"') word[len - 1] = 0;
        ncpy(out, word, 500);
        return out;
    }
    if (starts_with(header, "<>")) {
        ncpy(out, "<>", 2);
        return out;
    }
    ncpy(out, header, 999);
    return header;
}

char* address_strip_angles(const char* text, char* out) {
    return CopyUntil(out, text[0] == '<' ? text + 1 : text, ">", 200);
}

char* address_unangle(const char* text, char* out) {
    if (!text) {
        out[0] = 0;
        return out;
    }
    return CopyUntil(out, text[0] == '<' ? text + 1 : text, ">", 999);
}

int address_name_split(const char* text, char* name, char* address, int size) {
    char copy[1000];
    ncpy(copy, text, 999);
    char* words[20];
    int n = split_words_quoted(copy, words, "<> \t\r\n", 20);
    char quoted[1000] = "", others[1000] = "";
    bool has_quoted = false;
    address[0] = 0;
    for (int i = 0; i < n; ++i) {
        char* word = words[i];
        // The quote is tested before the at sign, so a quoted word such as "ann@home" is a name
        // and never the address.
        if (word[0] == '"') {
            CopyUntil(quoted, word + 1, "\"", 999);
            has_quoted = true;
        } else if (std::strchr(word, '@')) {
            ncpy(address, word, size - 1);
        } else {
            if (others[0]) safe_strcat(others, " ", sizeof others);
            safe_strcat(others, word, sizeof others);
        }
    }
    // The flag, not the length, decides: an empty quoted name still wins over the other words.
    ncpy(name, has_quoted ? quoted : others, size - 1);
    return 1;
}

int address_match(const char* pattern, const char* text) {
    if (std::strcmp(pattern, "*") == 0) return 1;
    // Only '*' makes a wildcard here; a '?' without it is looked for as a plain character.
    bool wildcard = std::strchr(pattern, '*') != nullptr;
    if (MatchOne(pattern, text, wildcard, false)) return 1;
    char name[1000], address[1000];
    address_name_split(text, name, address, sizeof name);
    return MatchOne(pattern, name, wildcard, false) || MatchOne(pattern, address, wildcard, false);
}

int address_match_nc(const char* pattern, const char* text) {
    if (std::strcmp(pattern, "*") == 0) return 1;
    const char* star = std::strchr(pattern, '*');
    // "**spam" is not a wildcard: it is searched for as it stands, stars included.
    bool wildcard = star ? star[1] != '*' : std::strchr(pattern, '?') != nullptr;
    if (MatchOne(pattern, text, wildcard, true)) return 1;
    char copy[1000];
    ncpy(copy, text, 999);
    char* words[50];
    int n = split_words(copy, words, "\"<>", 50);
    for (int i = 0; i < n; ++i) {
        const char* word = words[i];
        while (*word == ' ' || *word == '\t' || *word == '\r' || *word == '\n')
            ++word;
        if (MatchOne(pattern, word, wildcard, true)) return 1;
    }
    return 0;
}

const char* unquote(const char* text, char* out) {
    // The result may point into text, so it is valid only as long as text is.
    if (text[0] != '"') return text;
    return CopyUntil(out, text + 1, "\"", 100);
}

char* param_value(const char* text, char* out) {
    // Inside quotes the separators are part of the value: "a;b" gives a;b, while unquoted a;b
    // gives a.
    if (text[0] == '"') return CopyUntil(out, text + 1, "\"", 999);
    return CopyUntil(out, text, " ;,\r\n", 999);
}

int url_host_path(const char* url, char* host, char* path) {
    host[0] = 0;
    path[0] = 0;
    const char* rest = url;
    if (const char* slashes = std::strstr(url, "//")) {
        CopyUntil(host, slashes + 2, "/", 999);
        // Continues right behind the copied host, so the slashes of "//" are not taken for the
        // start of the path.
        rest = slashes + 2 + std::strlen(host);
    }
    if (const char* slash = std::strchr(rest, '/')) ncpy(path, slash, 999);
    return 1;
}

int url_split(const char* url, char* host, char* folder, char* file) {
    host[0] = 0;
    folder[0] = 0;
    file[0] = 0;
    const char* rest = starts_with_nc(url, "http:") ? url + 5 : url;
    if (const char* slashes = std::strstr(rest, "//")) {
        CopyUntil(host, slashes + 2, "/", 999);
        rest = slashes + 2 + std::strlen(host);
    }
    const char* last = std::strrchr(rest, '/');
    if (!last) {
        ncpy(file, rest, 999);
        return 1;
    }
    int n = static_cast<int>(last - rest);
    ncpy(folder, rest, n < 998 ? n : 998);
    if (folder[0]) safe_strcat(folder, "/", 1000);
    ncpy(file, last + 1, 999);
    return 1;
}

int url_split_scheme(const char* url, char* scheme, char* host, char* folder, char* file) {
    // Cleared before the checks, so both returns of 0 leave all four outputs empty.
    scheme[0] = host[0] = folder[0] = file[0] = 0;
    const char* slashes = std::strstr(url, "//");
    if (!slashes) return 0;
    const char* slash = std::strchr(slashes + 2, '/');
    if (!slash) return 0;
    int n = static_cast<int>(slashes - url);
    ncpy(scheme, url, n < 999 ? n : 999);
    n = static_cast<int>(slash - slashes - 2);
    ncpy(host, slashes + 2, n < 999 ? n : 999);
    const char* last = std::strrchr(slash, '/');
    // Gives -1 when both slashes are the same one, and the folder then stays empty. Unlike in
    // url_split, it has no slashes around it: "/a/b.html" gives "a".
    n = static_cast<int>(last - slash - 1);
    if (n > 0) ncpy(folder, slash + 1, n < 999 ? n : 999);
    ncpy(file, last + 1, 999);
    return 1;
}

const char* html_escape_form(char* out, const char* text) {
    return Escape(out, text, true, true);
}

const char* html_escape(char* out, const char* text) {
    return Escape(out, text, false, true);
}

const char* html_escape_noquote(char* out, const char* text) {
    return Escape(out, text, false, false);
}

char* html_unescape_form(char* out, const char* text) {
    struct Named {
        const char* text;
        char c;
    } const named[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    int o = 0;
    // The text is read once and results are not read again, so "&amp;lt;" becomes "&lt;" and not
    // "<". With the terminator, out needs 1,001 bytes.
    for (const char* p = text; *p && o < 1000;) {
        if (*p == '+') {
            out[o++] = ' ';
            ++p;
            continue;
        }
        if (*p != '&') {
            out[o++] = *p++;
            continue;
        }
        bool done = false;
        for (const Named& n : named) {
            size_t len = std::strlen(n.text);
            if (std::strncmp(p, n.text, len) == 0) {
                out[o++] = n.c;
                p += len;
                done = true;
                break;
            }
        }
        if (!done && p[1] == '#' && IsDigit(p[2])) {
            int value = 0, digits = 0;
            while (IsDigit(p[2 + digits]) && digits < 3)
                value = value * 10 + (p[2 + digits++] - '0');
            // Excluding 0 keeps a reference from ending the output early. "&#43;" has two digits,
            // so '+' is written and 3 + 2 = 5 characters are skipped.
            if (p[2 + digits] == ';' && value >= 1 && value <= 255) {
                out[o++] = static_cast<char>(value);
                p += 3 + digits;
                done = true;
            }
        }
        if (!done) out[o++] = *p++;
    }
    out[o] = 0;
    return out;
}

const char* mime_type_of(const char* file_name) {
    struct Type {
        const char* parts[4];
        const char* type;
    } const types[] = {
        {{".jpg", ".jpeg"}, "image/JPEG"},
        {{".gif"}, "image/GIF"},
        {{".png"}, "image/PNG"},
        {{".htm"}, "text/HTML"},
        {{".sgml"}, "text/sgml"},
        {{".xml"}, "text/xml"},
        {{".css"}, "text/css"},
        {{".txt"}, "text/plain"},
        {{".wml", ".wap"}, "text/vnd.wap.wml"},
        {{".exe", ".doc", ".xls", ".com"}, "application/octet-stream"},
        {{".zip"}, "application/x-zip-compressed"},
        {{".jnlp"}, "application/x-java-jnlp-file"},
    };
    // Only the first 100 characters are searched; an extension behind them is not seen.
    char lower[101];
    ncpy(lower, file_name, 100);
    text_lower(lower);
    for (const Type& t : types) {
        for (const char* part : t.parts) {
            // Unused places in parts are null. The order of the table decides between several
            // hits: "a.htm.txt" is "text/HTML", and ".htm" covers ".html" too.
            if (part && std::strstr(lower, part)) return t.type;
        }
    }
    return "application/octet-stream";
}
