// String predicates, hexadecimal digits and the wildcard listing as a list of texts.
#include "foundation/predicates.h"

#include "baselib/alloc.h"
#include "platform/rtl/asciitext.h"

#include "platform/vcl/sysutils.h"
#include "runtime/trace.h"
#include "runtime/wildlist.h"

#include <cstdlib>
#include <cstring>

namespace {

// Used both as the size of the pointer array and as the limit given to wild_scan, so the scan
// cannot be told of more slots than exist. The header states this number too.
constexpr int kMaxWildNames = 9999;

} // namespace

// The length test comes first so that memcmp does not read past the end of a shorter text. Lengths
// rather than terminators decide, so zero bytes are compared too.
bool LibStartsWith(AnsiString text, AnsiString prefix) {
    QM_TRACE();
    return prefix.Length() <= text.Length() &&
           std::memcmp(text.data(), prefix.data(), prefix.Length()) == 0;
}

bool LibEndsWith(AnsiString text, AnsiString suffix) {
    QM_TRACE();
    // Without this the start of the comparison would lie before the text: "ab" with a three-byte
    // suffix gives offset -1.
    if (text.Length() < suffix.Length()) return false;
    return std::memcmp(text.data() + text.Length() - suffix.Length(), suffix.data(),
                       suffix.Length()) == 0;
}

bool LibStartsWithNC(AnsiString text, AnsiString prefix) {
    QM_TRACE();
    return LibStartsWith(AnsiLowerCase(text), AnsiLowerCase(prefix));
}

bool LibEndsWithNC(AnsiString text, AnsiString suffix) {
    QM_TRACE();
    return LibEndsWith(AnsiLowerCase(text), AnsiLowerCase(suffix));
}

AnsiString LibRemoveTailChars(AnsiString text, int n) {
    QM_TRACE();
    if (n <= 0) return text;
    // Keeps the length computed below positive; cutting 10 from "abc" would otherwise ask for -7
    // bytes.
    if (n >= text.Length()) return AnsiString();
    return AnsiString(text.data(), text.Length() - n);
}

AnsiString LibRemoveLastCharIf(AnsiString text, char c) {
    QM_TRACE();
    // The empty test must stay first, since the last byte of an empty text would be at index -1.
    if (text.IsEmpty() || text.data()[text.Length() - 1] != c) return text;
    return AnsiString(text.data(), text.Length() - 1);
}

AnsiString LibSubStringFrom(AnsiString text, int p) {
    QM_TRACE();
    if (p < 1) p = 1;
    if (p > text.Length()) return AnsiString();
    // For "abcdef" and p = 3 this starts at offset 2 and takes 6 - 3 + 1 = 4 bytes, "cdef".
    return AnsiString(text.data() + p - 1, text.Length() - p + 1);
}

bool LibIsPicture(AnsiString name) {
    QM_TRACE();
    const AnsiString lower = AnsiLowerCase(name);
    return LibEndsWith(lower, ".gif") || LibEndsWith(lower, ".jpeg") ||
           LibEndsWith(lower, ".jpg") || LibEndsWith(lower, ".bmp");
}

bool LibListContains(AList<AnsiString> list, AnsiString text) {
    QM_TRACE();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Get(i) == text) return true;
    return false;
}

bool LibEqNc(AnsiString a, AnsiString b) {
    QM_TRACE();
    // Equal lengths are required before the loop because it uses one index for both texts.
    if (a.Length() != b.Length()) return false;
    for (int i = 0; i < a.Length(); ++i)
        if (ascii_upper(a.data()[i]) != ascii_upper(b.data()[i])) return false;
    return true;
}

int LibCountChars(AnsiString text, char c) {
    QM_TRACE();
    int count = 0;
    // Stops at the first zero byte, unlike the predicates above that work by Length().
    for (const char* p = text.c_str(); *p; ++p)
        if (*p == c) ++count;
    return count;
}

// The hexadecimal digit helpers work on one character: not traced (see QM_UNTRACED).
QM_UNTRACED int lib_hex_digit(char c) {
    // A negative value marks a character that is no digit; turning it into 0 keeps lib_hex_digits
    // within 0 to 255.
    const int value = ascii_hex_value(c);
    return value < 0 ? 0 : value;
}

QM_UNTRACED int lib_hex_digits(char high, char low) {
    return 16 * lib_hex_digit(high) + lib_hex_digit(low);
}

QM_UNTRACED char lib_hex_char(int value) {
    if (value < 0 || value > 15) return '0';
    return ascii_hex_digit(value);
}

QM_UNTRACED char lib_hex_char1(int value) {
    // The mask keeps the argument within 0 to 15, so the '0' fallback is not reached: 233 gives
    // 14, 'E', and lib_hex_char2 gives 9, '9'.
    return lib_hex_char((value >> 4) & 15);
}

QM_UNTRACED char lib_hex_char2(int value) {
    return lib_hex_char(value & 15);
}

AList<AnsiString> WildFind(AnsiString pattern, bool* complete) {
    QM_TRACE();
    AList<AnsiString> found;
    // Set before the allocation so that the early return below reports an incomplete list and not
    // an empty folder.
    if (complete) *complete = false;
    char** names = static_cast<char**>(lib_calloc(kMaxWildNames, sizeof(char*)));
    if (!names) return found;
    unsigned int total = 0;
    const int count = wild_scan(pattern.c_str(), names, kMaxWildNames, &total, complete);
    // Each name is an allocation of its own, freed here once it is in the list; the array holding
    // the pointers must go last.
    for (int i = 0; i < count; ++i) {
        found.Add(AnsiString(names[i]));
        lib_free(names[i]);
    }
    lib_free(names);
    return found;
}
