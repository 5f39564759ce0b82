// Preparing texts and finding quote runs and links (see richtext.h).
#include "controls/richtext.h"

#include <cstring>
#include <string>

#include "controls/linktext.h"
#include "platform/rtl/utf16.h"

namespace {

// Cleans a text for the rich edit and finds the byte ranges to colour in it. PrepareLinksText has
// to run first, because FindQuoteRuns and FindLinkRuns give positions in the text they receive,
// and removing carriage returns shifts them: in "a\r\nb" the b moves from 3 to 2.
bool IsLinkSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '(' ||
           c == ')';
}

} // namespace

AnsiString PrepareLinksText(const AnsiString& text) {
    // The length is passed because UTF-16 text holds zero bytes, at which a plain C string would
    // end.
    const std::string_view bytes(text.c_str(), static_cast<size_t>(text.Length()));
    std::string prepared(bytes);
    // 0xFF never occurs in UTF-8, so a text that begins with the mark is UTF-16 whatever its
    // first character.
    if (rtl_has_utf16le_mark(bytes)) prepared = rtl_utf16le_to_utf8(bytes);
    // Carriage returns go only after decoding; in UTF-16 a 0x0D byte can be half of another
    // character.
    std::string out;
    out.reserve(prepared.size());
    for (char c : prepared)
        if (c != '\r') out += c;
    return AnsiString(out.data(), static_cast<int>(out.size()));
}

// Walks line by line, with run_start at -1 while no run is open. For "> a\n>> b", depth 1 opens a
// run at 0 and depth 2 closes it as {0, 4}.
std::vector<TextRun> FindQuoteRuns(const AnsiString& text) {
    std::vector<TextRun> runs;
    const char* p = text.c_str();
    const int length = text.Length();
    int run_start = -1;
    int line = 0;
    while (line < length) {
        const char* feed = static_cast<const char*>(std::memchr(p + line, '\n', length - line));
        const int next = feed ? static_cast<int>(feed - p) + 1 : length;
        int depth = 0;
        while (line + depth < next && p[line + depth] == '>')
            ++depth;
        const bool quoted = depth % 2 == 1;
        if (quoted && run_start < 0) run_start = line;
        if (!quoted && run_start >= 0) {
            runs.push_back({run_start, line});
            run_start = -1;
        }
        line = next;
    }
    // A run that reaches the last line has no unquoted line after it to close it.
    if (run_start >= 0) runs.push_back({run_start, length});
    return runs;
}

std::vector<TextRun> FindLinkRuns(const AnsiString& text) {
    std::vector<TextRun> runs;
    const char* p = text.c_str();
    const int length = text.Length();
    // The length is signed, so an empty text gives -2 and the loop does not start.
    for (int i = 0; i <= length - 2; ++i) {
        if (i > 0 && !IsLinkSeparator(p[i - 1])) continue;
        if (LinkKind(p + i) == kLinkNone) continue;
        const AnsiString link = GetLinkText(p + i);
        if (link.IsEmpty()) continue;
        runs.push_back({i, i + link.Length()});
        // Tested after the push, so the walk stops at 101 runs, not 100.
        if (static_cast<int>(runs.size()) > kMostColouredLinks) break;
    }
    return runs;
}
