// AnsiString's members that are not inline: positions, conversions, formatting, and the
// Unicode case mapping (through Qt's character tables).
#include "platform/vcl/ansistring.h"

#include <QChar>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/vcl/sysutils.h"

namespace {

// Decodes one UTF-8 sequence at s[i]; gives its code point and length, or length 0 when
// the bytes there are not a valid, shortest-form sequence.
int DecodeUtf8(const std::string& s, size_t i, char32_t& cp) {
    // The caller must pass i < s.size(). On a return of 0, cp may hold a partial value and must
    // not be used.
    const unsigned char b0 = s[i];
    int len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // Each branch keeps the payload bits of the lead byte and the smallest code point that
        // needs this length. For "é" (C3 A9) cp starts as 3, and the loop below gives 3 << 6 |
        // 0x29 = 0xE9.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop inside
    // s.
    if (i + len > s.size()) return 0;
    for (int k = 1; k < len; ++k) {
        const unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 would decode to 0, below 0x80), values past the Unicode range
    // and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Appends cp in its shortest form, the inverse of DecodeUtf8. U+00C4 gives C3 (0xC0 | 3) and 84
// (0x80 | 4). The value itself is not checked.
void EncodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Maps every valid UTF-8 character of s through map; other bytes are copied.
template <class Map> std::string MapUnicode(const std::string& s, Map map) {
    // The result can differ in length from s, because a mapped character may need another number
    // of bytes; the reserve is only a first estimate.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        const int len = DecodeUtf8(s, i, cp);
        if (len == 0) {
            // Advances by a single byte, so decoding resumes at the very next one and a valid
            // character after a bad byte is still mapped.
            out += s[i++];
            continue;
        }
        EncodeUtf8(map(cp), out);
        i += len;
    }
    return out;
}

bool IsBlank(char c) {
    // Without the cast, a signed char would make bytes from 0x80 up negative, and trimming would
    // eat into UTF-8 characters.
    return static_cast<unsigned char>(c) <= ' ';
}

// Parses the integer forms of ToInt into value; false when text is not one.
bool ParseInt(const std::string& text, int& value) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    if (b == e) return false;
    bool negative = false;
    // The sign comes before the base prefix, so "-$10" is -16.
    if (text[b] == '+' || text[b] == '-') negative = text[b++] == '-';
    int base = 10;
    if (b < e && text[b] == '$') {
        // With a bare "0x" the length test fails, the text is read as decimal, and the leftover
        // "x" makes it invalid.
        base = 16, ++b;
    } else if (e - b > 2 && text[b] == '0' && (text[b + 1] == 'x' || text[b + 1] == 'X')) {
        base = 16, b += 2;
    }
    // Nothing is left after a lone sign or "$".
    if (b == e) return false;
    long long magnitude = 0;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    auto [end, ec] = std::from_chars(first, last, magnitude, base);
    // from_chars stops at the first byte that is no digit, so end must reach last ("12a" fails).
    // It also accepts a minus of its own, which is why a negative magnitude is refused: "--5"
    // would otherwise pass.
    if (ec != std::errc() || end != last || magnitude < 0) return false;
    const long long signed_value = negative ? -magnitude : magnitude;
    // Unsigned hexadecimal of up to 32 bits is taken as a bit pattern: "$FFFFFFFF" gives -1 and
    // "$80000000" gives INT_MIN. Decimal text, or hexadecimal with a minus, goes through the range
    // check below.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFLL && magnitude > INT_MAX) {
        value = static_cast<int>(static_cast<unsigned>(magnitude));
        return true;
    }
    // The range is checked after the sign is applied, so "-2147483648" is accepted while
    // "2147483648" is not.
    if (signed_value < INT_MIN || signed_value > INT_MAX) return false;
    value = static_cast<int>(signed_value);
    return true;
}

std::string VFormat(const char* format, va_list args) {
    if (!format) return std::string();
    va_list copy;
    // The first vsnprintf uses up the list it is given; the copy keeps args intact for a second
    // pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminating zero, so up to 255 bytes fit in small; from 256 on the output
    // was cut and is formatted again at full size.
    if (n < static_cast<int>(sizeof small)) return std::string(small, n);
    std::string out(n, '\0');
    // The size n + 1 lets vsnprintf put its zero on the string's own terminator; with n alone the
    // last byte would be lost.
    std::vsnprintf(out.data(), n + 1, format, args);
    return out;
}

} // namespace

AnsiString::AnsiString(double value) {
    char buffer[64];
    // Without a precision, to_chars gives the shortest text that reads back equal, independent of
    // the locale. 1e20 comes out as "1e+20" and is turned into "1E20" below.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    s_.assign(buffer, ec == std::errc() ? end : buffer);
    const size_t e = s_.find('e');
    if (e != std::string::npos) {
        // The class library writes exponents as "E20" / "E-5", without '+'.
        s_[e] = 'E';
        if (e + 1 < s_.size() && s_[e + 1] == '+') s_.erase(e + 1, 1);
    }
}

char& AnsiString::operator[](int i) {
    if (i < 1 || i > Length())
        throw ERangeError(AnsiString::Format("AnsiString index out of range (%d)", i));
    return s_[i - 1];
}

char AnsiString::operator[](int i) const {
    if (i < 1 || i > Length())
        throw ERangeError(AnsiString::Format("AnsiString index out of range (%d)", i));
    return s_[i - 1];
}

AnsiString AnsiString::SubString(int index, int count) const {
    // Moving index up to 1 does not shorten count: (0, 3) on "hello" gives "hel". substr cuts a
    // count that runs past the end.
    if (index < 1) index = 1;
    if (count <= 0 || index > Length()) return AnsiString();
    return AnsiString(s_.substr(index - 1, count));
}

int AnsiString::Pos(const AnsiString& sub) const {
    // find would report an empty sub at offset 0, which would become position 1.
    if (sub.IsEmpty()) return 0;
    const size_t at = s_.find(sub.s_);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int AnsiString::LastDelimiter(const AnsiString& delimiters) const {
    // Matching is by byte, so a multi-byte UTF-8 delimiter matches on any one of its bytes.
    const size_t at = s_.find_last_of(delimiters.s_);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

bool AnsiString::IsDelimiter(const AnsiString& delimiters, int index) const {
    if (index < 1 || index > Length()) return false;
    return delimiters.s_.find(s_[index - 1]) != std::string::npos;
}

AnsiString& AnsiString::Delete(int index, int count) {
    if (index < 1 || index > Length() || count <= 0) return *this;
    s_.erase(index - 1, count);
    return *this;
}

AnsiString& AnsiString::Insert(const AnsiString& text, int index) {
    if (index < 1) index = 1;
    // Length() + 1 is the append position; an empty text ends up at 1.
    if (index > Length()) index = Length() + 1;
    s_.insert(index - 1, text.s_);
    return *this;
}

void AnsiString::SetLength(int n) {
    // A negative n converted to size_t would be a huge length, hence the clamp.
    s_.resize(n > 0 ? n : 0, '\0');
}

AnsiString AnsiString::UpperCase() const {
    // One code point maps to one code point, so a letter whose capital form is several characters,
    // such as "ß", stays as it is.
    return AnsiString(MapUnicode(s_, [](char32_t c) { return QChar::toUpper(c); }));
}

AnsiString AnsiString::LowerCase() const {
    return AnsiString(MapUnicode(s_, [](char32_t c) { return QChar::toLower(c); }));
}

AnsiString AnsiString::Trim() const {
    return TrimLeft().TrimRight();
}

AnsiString AnsiString::TrimLeft() const {
    size_t b = 0;
    while (b < s_.size() && IsBlank(s_[b]))
        ++b;
    return AnsiString(s_.substr(b));
}

AnsiString AnsiString::TrimRight() const {
    size_t e = s_.size();
    while (e > 0 && IsBlank(s_[e - 1]))
        --e;
    return AnsiString(s_.substr(0, e));
}

int AnsiString::ToInt() const {
    int value;
    if (!ParseInt(s_, value)) throw EConvertError("'" + *this + "' is not a valid integer value");
    return value;
}

int AnsiString::ToIntDef(int def) const {
    int value;
    return ParseInt(s_, value) ? value : def;
}

double AnsiString::ToDouble() const {
    // strtod skips leading blanks but not trailing ones, which would fail the end test below.
    const std::string text = Trim().s_;
    if (!text.empty()) {
        char* end = nullptr;
        // strtod sets errno only on a range error and never clears it, so an old ERANGE would
        // reject a good value.
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        // The whole trimmed text must be consumed; a zero byte inside it stops strtod early and so
        // makes the text invalid.
        if (end == text.c_str() + text.size() && errno != ERANGE) return value;
    }
    throw EConvertError("'" + *this + "' is not a valid floating point value");
}

AnsiString& AnsiString::sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    return *this;
}

int AnsiString::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vprintf(format, args);
    va_end(args);
    return n;
}

int AnsiString::vprintf(const char* format, va_list args) {
    // The new text is complete before s_ is replaced, so an argument may point into this text's
    // own c_str().
    s_ = VFormat(format, args);
    return Length();
}

AnsiString& AnsiString::cat_sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    cat_vprintf(format, args);
    va_end(args);
    return *this;
}

int AnsiString::cat_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = cat_vprintf(format, args);
    va_end(args);
    return n;
}

int AnsiString::cat_vprintf(const char* format, va_list args) {
    // Formatted apart and then appended, so arguments pointing into s_ stay valid while they are
    // read. The result counts only the added bytes.
    const std::string more = VFormat(format, args);
    s_ += more;
    return static_cast<int>(more.size());
}

AnsiString AnsiString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AnsiString result(VFormat(format, args));
    va_end(args);
    return result;
}

AnsiString AnsiString::StringOfChar(char c, int count) {
    return AnsiString(std::string(count > 0 ? count : 0, c));
}

int AnsiString::AnsiCompare(const AnsiString& other) const {
    // Byte order of valid UTF-8 is also code point order; no language's sorting rules are applied.
    return s_.compare(other.s_);
}

int AnsiString::AnsiCompareIC(const AnsiString& other) const {
    // Both sides are folded to lower case first, so "_" (0x5F) sorts before every ASCII letter.
    return LowerCase().s_.compare(other.LowerCase().s_);
}

std::ostream& operator<<(std::ostream& out, const AnsiString& text) {
    // Writes by length, so zero bytes are printed too and a field width set on the stream has no
    // effect.
    return out.write(text.c_str(), text.Length());
}
