// The translation lookup every layer calls, over the lookup the translation layer installs
// (see translate.h).
#include "runtime/translate.h"

#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {

TranslateLookup installed_lookup = nullptr;

const char* Lookup(const char* text) {
    QM_TRACE();
    if (!installed_lookup || !text) return text;
    return installed_lookup(text);
}

// Skips a width or precision: a '*' (which takes an argument, noted in tokens) or digits.
const char* SkipCount(const char* p, std::string& tokens) {
    QM_TRACE();
    if (*p == '*') {
        tokens += "*,";
        return p + 1;
    }
    while (*p >= '0' && *p <= '9')
        p++;
    return p;
}

// The arguments a printf format consumes, one token per argument: '*' widths and
// precisions as "*", each conversion as its length modifier and its kind. A malformed
// conversion ends the list with "!".
std::string Conversions(const char* format) {
    QM_TRACE();
    std::string tokens;
    for (const char* p = format; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p))
            p++;
        p = SkipCount(p, tokens);
        if (*p == '$') return tokens + "!";
        if (*p == '.') p = SkipCount(p + 1, tokens);
        std::string length;
        while (*p && std::strchr("hlLqjzt", *p))
            length += *p++;
        if (!*p) return tokens + "!";
        char kind;
        if (std::strchr("diouxXc", *p))
            kind = 'i';
        else if (std::strchr("eEfFgGaA", *p))
            kind = 'f';
        else if (std::strchr("spn", *p))
            kind = *p;
        else
            return tokens + "!";
        tokens += length + kind + ",";
    }
    return tokens;
}

} // namespace

void SetTranslateLookup(TranslateLookup lookup) {
    installed_lookup = lookup;
}

const char* lang_get(const char* text) {
    QM_TRACE();
    return Lookup(text);
}

bool lang_same_conversions(const char* a, const char* b) {
    QM_TRACE();
    return Conversions(a) == Conversions(b);
}

const char* lang_getf(const char* format) {
    QM_TRACE();
    const char* translation = Lookup(format);
    if (translation == format || lang_same_conversions(format, translation)) return translation;
    return format;
}

AnsiString alang_get(AnsiString text) {
    QM_TRACE();
    return AnsiString(Lookup(text.c_str()));
}
