// HTML to plain text (see htmltext.h).
//
// A reference is recognised only in its short well-formed shape: an "&" whose next ";" lies
// anywhere later would otherwise turn "AT&T ... ;" into one long unknown name copied out
// unchanged, tags and all, and a numeric reference of 0 would end the text there.
#include "foundation/htmltext.h"

#include <cctype>
#include <cstring>
#include <string>

#include "baselib/text.h"
#include "runtime/trace.h"

namespace {

constexpr int kMaxReferenceName = 10;
constexpr char kPlaceholder = '?';

struct Entity {
    const char* name;
    char character;
};

const Entity kEntities[] = {
    {"nbsp", ' '}, {"quot", '"'}, {"gt", '>'}, {"lt", '<'}, {"amp", '&'},
};

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The length of the reference at s (which holds "&"), up to and including its ";", or 0
// when s does not start a reference.
int ReferenceLength(const char* s) {
    QM_TRACE();
    int i = 1;
    const bool numeric = s[i] == '#';
    if (numeric) ++i;
    const int name_start = i;
    while (IsAlnum(s[i]) && i - name_start < kMaxReferenceName)
        ++i;
    if (s[i] != ';') return 0;
    if (!numeric && i == name_start) return 0;
    return i + 1;
}

// The byte a numeric reference "&#...;" gives.
char NumericReference(const char* s) {
    QM_TRACE();
    int value = 0;
    for (const char* p = s + 2; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 255) return kPlaceholder;
    }
    return value == 0 ? kPlaceholder : static_cast<char>(value);
}

// The character of a named reference "&name;" of the given total length, or 0 when the name
// is not in the table.
char NamedReference(const char* s, int length) {
    QM_TRACE();
    const int name_length = length - 2;
    for (const Entity& entity : kEntities) {
        if (static_cast<int>(std::strlen(entity.name)) == name_length &&
            starts_with_nc(s + 1, entity.name))
            return entity.character;
    }
    return '\0';
}

} // namespace

AnsiString LibHtmlToText(AnsiString html) {
    QM_TRACE();
    const char* s = html.c_str();
    std::string out;
    out.reserve(2 * std::strlen(s) + 1);
    bool style = false;
    while (*s) {
        if (*s == '<') {
            const char* tag = s + 1;
            if (starts_with_nc(tag, "br>")) {
                out += "\r\n";
            } else if (starts_with_nc(tag, "p>")) {
                out += "\r\n\r\n";
            } else if (starts_with_nc(tag, "style>")) {
                style = true;
            } else if (starts_with_nc(tag, "/style>")) {
                style = false;
            }
            const char* end = std::strchr(tag, '>');
            if (!end) break;
            s = end + 1;
            continue;
        }
        if (*s == '&') {
            const int length = ReferenceLength(s);
            if (length > 0) {
                if (s[1] == '#') {
                    out += NumericReference(s);
                } else if (const char c = NamedReference(s, length)) {
                    out += c;
                } else {
                    out.append(s, static_cast<size_t>(length));
                }
                s += length;
                continue;
            }
        }
        const char c = *s++;
        if (c == '\r') continue;
        if (c == '\n' || c == ' ') {
            if (!out.empty() && out.back() != '\n' && out.back() != ' ' && !style) out += ' ';
            continue;
        }
        if (!style) out += c;
    }
    return AnsiString(std::move(out));
}
