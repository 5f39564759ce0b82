// The link grammar of the rich edits (see linktext.h).
#include "controls/linktext.h"

#include <cstring>

#include "baselib/text.h"

namespace {

// Finds links in zero-terminated text by looking at prefixes and separators. LinkKind decides
// whether a link starts at a position, GetLinkText runs forward from there, and PathContinues
// tells it whether a blank lies inside a path. LinkAtIndex works the other way: it steps back word
// by word until GetLinkText finds a link. The forward scans carry no length; they stop because
// IsSeparator counts the terminating zero.
bool IsSeparator(char c) {
    switch (c) {
    case '\0':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '<':
    case '>':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

bool IsTrailingPunctuation(char c) {
    // strchr also finds the terminating zero of its own string, so without the first test the end
    // of a text would count as punctuation.
    return c != '\0' && std::strchr(".?,!", c) != nullptr;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

int LinkKind(const char* p) {
    if (*p == '\0') return kLinkNone;
    if (starts_with_nc(p, "mailto:") || starts_with_nc(p, "http:") || starts_with_nc(p, "https:"))
        return kLinkWeb;
    if (starts_with_nc(p, "ftp://")) return kLinkFtp;
    // Reading p[4] stays within the text: the four characters before it have matched, so at worst
    // it is the terminating zero, which is no letter.
    if (starts_with_nc(p, "www.") && IsLetter(p[4])) return kLinkWeb;
    if (starts_with_nc(p, "ftp.") && IsLetter(p[4])) return kLinkFtp;
    if (p[0] == '\\' && p[1] == '\\') return kLinkPath;
    if (IsLetter(p[0]) && p[1] == ':' && p[2] == '\\') return kLinkPath;
    return kLinkNone;
}

bool PathContinues(const char* p) {
    for (int word = 0; word < 5; ++word) {
        if (LinkKind(p) != kLinkNone) return false;
        while (!IsSeparator(*p)) {
            if (*p == '/' || *p == '\\') return true;
            ++p;
        }
        if (*p != ' ') return false;
        // Two blanks in a row make an empty word that uses up one of the five: in " b\c" the slash
        // is found in the second word.
        ++p;
    }
    return false;
}

AnsiString GetLinkText(const char* p) {
    const int kind = LinkKind(p);
    if (kind == kLinkNone) return AnsiString();
    const char* q = p;
    for (;; ++q) {
        if (*q == ' ') {
            if (kind == kLinkWeb || LinkKind(q + 1) != kLinkNone || !PathContinues(q + 1)) break;
        } else if (IsSeparator(*q)) {
            break;
        }
    }
    int length = static_cast<int>(q - p);
    if (length <= 3) return AnsiString();
    if (IsTrailingPunctuation(p[length - 1])) --length;
    return AnsiString(p, length);
}

AnsiString LinkAtIndex(const AnsiString& text, int index) {
    if (index <= 0 || index >= text.Length()) return AnsiString();
    const char* start = text.c_str();
    const char* q = start + index;
    bool path_walk = false;
    if (IsSeparator(q[-1])) {
        if (!PathContinues(q)) return AnsiString();
        path_walk = true;
    }
    if (IsSeparator(*q)) {
        if (!PathContinues(q + 1)) return AnsiString();
        path_walk = true;
    }
    if (IsTrailingPunctuation(*q) && IsSeparator(q[1])) return AnsiString();
    for (;;) {
        const char* word = q;
        while (word > start && !IsSeparator(word[-1]))
            --word;
        AnsiString link = GetLinkText(word);
        if (!link.IsEmpty()) {
            if (path_walk) {
                const int kind = LinkKind(word);
                if (kind != kLinkPath && kind != kLinkFtp) return AnsiString();
            }
            return link;
        }
        if (!PathContinues(word)) return AnsiString();
        if (word - start < 2) return AnsiString();
        if (word[-1] != ' ' || IsSeparator(word[-2])) return AnsiString();
        path_walk = true;
        // Continues at the last character of the word before the blank. The checks above keep
        // word[-2] inside the text and stop the walk at two separators in a row.
        q = word - 2;
    }
}

AnsiString NormaliseLink(const AnsiString& link) {
    if (starts_with_nc(link.c_str(), "www.")) return "http://" + link;
    if (starts_with_nc(link.c_str(), "ftp.")) return "ftp://" + link;
    return link;
}

int LinkLengthAt(const char* p) {
    if (LinkKind(p) == kLinkNone) return 0;
    return GetLinkText(p).Length();
}
