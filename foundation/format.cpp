// Text formatting and small string helpers: the scratch ring, printf-style formatting into
// it, into AnsiString and into a caller's buffer, number and size captions, and the string
// operations of format.h.
#include "foundation/format.h"

#include "runtime/trace.h"

#include "runtime/translate.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/textmeasure.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Formats short-lived texts into a shared ring of buffers and builds number captions, translated
// texts and string helpers around it. stringf and AnsiStringf go through ScratchFormat, which
// takes the next buffer and lets FormatInto fill it; int_to_str, lib_comma and lib_bytes_string
// are layered on those two. The ring position is shared by all takers, so a call that formats also
// shortens the life of texts handed out before it. alang_getf and lprintf stay outside the ring
// and write to buffers of their own or the caller's.
char tmp_ring[5][kTmpBufferSize];
// The index moves before a buffer is handed out, so the first taker gets buffer 1 and buffer 0
// comes fifth.
int tmp_index = 0;

// vsnprintf that always leaves a terminated text, cut at size - 1 characters.
void FormatInto(char* buffer, size_t size, const char* format, va_list args) {
    QM_TRACE();
    int n = std::vsnprintf(buffer, size, format, args);
    // A negative result is a formatting error, after which the buffer's content cannot be relied
    // on, so the text becomes empty.
    if (n < 0) buffer[0] = 0;
}

} // namespace

char* get_tmp_bf() {
    QM_TRACE();
    tmp_index = (tmp_index + 1) % 5;
    return tmp_ring[tmp_index];
}

char* tmp_bf_first() {
    QM_TRACE();
    return tmp_ring[0];
}

namespace {

// Formats into the next scratch buffer and gives it.
char* ScratchFormat(const char* format, va_list args) {
    QM_TRACE();
    char* buffer = get_tmp_bf();
    FormatInto(buffer, kTmpBufferSize, format, args);
    return buffer;
}

} // namespace

char* stringf(const char* format, ...) {
    QM_TRACE();
    va_list args;
    va_start(args, format);
    char* buffer = ScratchFormat(format, args);
    va_end(args);
    return buffer;
}

AnsiString AnsiStringf(const char* format, ...) {
    QM_TRACE();
    va_list args;
    va_start(args, format);
    char* buffer = ScratchFormat(format, args);
    va_end(args);
    return AnsiString(buffer);
}

char* int_to_str(int n) {
    QM_TRACE();
    return stringf("%d", n);
}

char* lib_comma(int n) {
    QM_TRACE();
    const char* digits = int_to_str(n);
    // The longest int text, -2,147,483,648, needs 14 characters and the terminator.
    char grouped[40];
    char* out = grouped;
    // The sign goes out first so that it is not counted as a digit; otherwise -100 would become
    // "-,100".
    if (*digits == '-') *out++ = *digits++;
    int left = int(std::strlen(digits));
    while (*digits) {
        *out++ = *digits++;
        left--;
        // For 1234567, 6 digits are left after the "1" and 3 after the "4", and a comma follows
        // both. The test for more than 0 prevents one after the last digit.
        if (left > 0 && left % 3 == 0) *out++ = ',';
    }
    *out = 0;
    // The grouped text is a local array, so it is copied into a second scratch buffer that
    // outlives the call.
    return stringf("%s", grouped);
}

AnsiString lib_bytes_string(int64_t bytes) {
    QM_TRACE();
    if (bytes < 10000) {
        const char* unit = lang_get(bytes == 1 ? "byte" : "bytes");
        // lib_comma has taken two buffers and AnsiStringf takes a third, so the number is still
        // intact while it is copied. The unit is passed as an argument, so a percent sign in its
        // translation is plain text.
        return AnsiStringf("%s %s", lib_comma(static_cast<int>(bytes)), unit);
    }
    // Both divisions round down: 10,239,999 bytes give 9,999 KB, while one byte more makes 10,000
    // KB and is shown as 9 MB.
    const int64_t kb = bytes / 1024;
    if (kb < 10000) return AnsiStringf("%s %s", lib_comma(static_cast<int>(kb)), lang_get("KB"));
    // Megabytes fit an int up to 2 PiB; beyond that the count stops at its largest value.
    const int64_t mb = std::min<int64_t>(kb / 1024, INT32_MAX);
    return AnsiStringf("%s %s", lib_comma(static_cast<int>(mb)), lang_get("MB"));
}

AnsiString alang_get_format(const char* format) {
    QM_TRACE();
    return AnsiString(format);
}

AnsiString alang_getf(const char* format, ...) {
    QM_TRACE();
    // A buffer of its own keeps translated texts from taking a turn in the ring and lets them be
    // longer than a scratch buffer.
    std::vector<char> buffer(10000);
    va_list args;
    va_start(args, format);
    // lang_getf gives the translation only when its conversions are the key's own, so the
    // arguments the caller passes for the key fit it.
    FormatInto(buffer.data(), buffer.size(), lang_getf(format), args);
    va_end(args);
    return AnsiString(buffer.data());
}

int lprintf(char* buffer, int size, const char* format, ...) {
    QM_TRACE();
    if (!buffer || !format || size <= 0) return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = 0;
        return -1;
    }
    // vsnprintf returns the length the whole text needs, not what it stored. With size 8, texts of
    // 7 and of 10 characters both give 7, so that result does not prove a cut.
    if (n >= size - 1) {
        buffer[size - 1] = 0;
        return size - 1;
    }
    return n;
}

AnsiString MakeSpacesFor(TWinControl* measuring, TFont* font, TControl* target) {
    QM_TRACE();
    AnsiString spaces(" ");
    // The limit ends the loop even if the blanks never reach the wanted width.
    for (int i = 0; i < 100; i++) {
        if (TextWidth(measuring, font, spaces) >= target->Width() + 5) break;
        spaces += " ";
    }
    return spaces;
}

AnsiString RemoveAmpersand(AnsiString text) {
    QM_TRACE();
    int at = text.Pos("&");
    if (at < 1) return text;
    // Positions count from 1: in "A&&B" the sign is at 2, so "A" is joined with the 2 characters
    // from position 3, giving "A&B".
    return text.SubString(1, at - 1) + text.SubString(at + 1, text.Length() - at);
}

AnsiString RemoveDoublePercents(AnsiString text) {
    QM_TRACE();
    // Each pass drops one sign of the first pair and searches the shorter text from its start, so
    // four signs shrink to three, two and one.
    for (int at = text.Pos("%%"); at > 0; at = text.Pos("%%"))
        text = text.SubString(1, at - 1) + text.SubString(at + 1, text.Length() - at);
    return text;
}

AnsiString LibReplace(AnsiString text, AnsiString search, AnsiString replacement) {
    QM_TRACE();
    int search_length = search.Length();
    // An empty search text would match everywhere with a length of 0, and the loop below would
    // never advance.
    if (search_length == 0 || text.Pos(search) < 1) return text;
    const char* data = text.c_str();
    const char* key = search.c_str();
    int length = text.Length();
    std::string result;
    for (int i = 0; i < length;) {
        // The length test comes first so that memcmp does not read past the end of the text.
        if (i + search_length <= length && std::memcmp(data + i, key, size_t(search_length)) == 0) {
            result.append(replacement.c_str(), size_t(replacement.Length()));
            i += search_length;
        } else {
            result.push_back(data[i++]);
        }
    }
    return AnsiString(result.data(), int(result.size()));
}

AnsiString GetFirstLine(AnsiString text) {
    QM_TRACE();
    int at = text.Pos("\r");
    if (at > 0) text = text.SubString(1, at - 1);
    // The second cut works on what the first one left: "first\nsecond\rthird" becomes
    // "first\nsecond", then "first".
    at = text.Pos("\n");
    if (at > 0) text = text.SubString(1, at - 1);
    return text;
}

int StrPCmp(const void* a, const void* b) {
    QM_TRACE();
    // qsort passes pointers to the array's elements, which are themselves text pointers, hence the
    // extra dereference.
    const unsigned char* x = *static_cast<const unsigned char* const*>(a);
    const unsigned char* y = *static_cast<const unsigned char* const*>(b);
    // Testing only x for its end is enough, because a y that ends earlier already differs from x.
    while (*x && *x == *y) {
        x++;
        y++;
    }
    if (*x == *y) return 0;
    return *x < *y ? -1 : 1;
}

AList<AnsiString> SortDynamicArrayOfAnsiString(AList<AnsiString> list) {
    QM_TRACE();
    // Only pointers are sorted. The result is then filled from them as C strings, so an item is
    // copied up to its first zero byte.
    std::vector<const char*> texts;
    for (int i = 0; i < list.Count(); i++)
        texts.push_back(list.Item(i).c_str());
    if (!texts.empty()) std::qsort(texts.data(), texts.size(), sizeof(const char*), StrPCmp);
    AList<AnsiString> sorted;
    for (const char* text : texts)
        sorted.Add(AnsiString(text));
    return sorted;
}

bool DynamicArrayAnsiStringCompare(AList<AnsiString> a, AList<AnsiString> b) {
    QM_TRACE();
    // Equal counts also keep the index valid for both lists in the loop.
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); i++)
        if (!(a.Item(i) == b.Item(i))) return false;
    return true;
}

bool EqualNC(AnsiString a, AnsiString b) {
    QM_TRACE();
    if (a.Length() != b.Length()) return false;
    const char* x = a.c_str();
    const char* y = b.c_str();
    for (int i = 0; i < a.Length(); i++) {
        // Only a to z are raised, by 32 ('a' 97 to 'A' 65), without regard to the locale; other
        // bytes must match exactly.
        char cx = x[i] >= 'a' && x[i] <= 'z' ? char(x[i] - 32) : x[i];
        char cy = y[i] >= 'a' && y[i] <= 'z' ? char(y[i] - 32) : y[i];
        if (cx != cy) return false;
    }
    return true;
}
