// AnsiString: the class library's 8-bit text, as the program's code uses it.
//
// An AnsiString is a sequence of bytes that may hold zero bytes; the program's texts are
// UTF-8. Positions are 1-based (the first byte is at 1), as in the class library. c_str()
// is never null: an empty text gives "". == and < compare bytes. Copies are independent
// values (no sharing is visible to the caller).
//
// Case: UpperCase()/LowerCase() and AnsiCompareIC() work on the Unicode text (the UTF-8 is
// decoded; bytes that are not valid UTF-8 are kept as they are), as the class library's
// members work in the system's code page. The free functions UpperCase/LowerCase of
// sysutils.h fold ASCII only.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <concepts>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

class AnsiString {
  public:
    AnsiString() = default;
    // Builds from a zero-terminated text (up to its first zero byte); null gives "".
    AnsiString(const char* text) : s_(text ? text : "") {}
    // Builds from len bytes at text (zero bytes included); null or len <= 0 gives "".
    AnsiString(const char* text, int len) : s_(text && len > 0 ? std::string(text, len) : "") {}
    explicit AnsiString(const std::string& text) : s_(text) {}
    explicit AnsiString(std::string&& text) : s_(std::move(text)) {}
    explicit AnsiString(std::string_view text) : s_(text) {}
    // One byte.
    explicit AnsiString(char c) : s_(1, c) {}
    // The decimal text of an integer ("-12").
    template <std::integral I>
    requires(!std::same_as<I, char> && !std::same_as<I, bool>) explicit AnsiString(I value)
        : s_(std::to_string(value)) {}
    // The shortest decimal text that reads back as the same value ("0.5", "12", "1E20").
    explicit AnsiString(double value);

    // Number of bytes.
    int Length() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    // The bytes followed by a zero byte; never null. Valid until the text changes.
    const char* c_str() const { return s_.c_str(); }
    // Writable bytes (Length() of them, followed by a zero byte).
    char* data() { return s_.data(); }
    const char* data() const { return s_.data(); }
    // The bytes as a standard string, for the layer's own edges.
    const std::string& str() const { return s_; }

    // Byte at 1-based position i; raises ERangeError when i < 1 or i > Length().
    char& operator[](int i);
    char operator[](int i) const;

    // count bytes from position index. An index below 1 counts from 1; a range past the
    // end is cut at the end; an index past the end or count <= 0 gives "".
    AnsiString SubString(int index, int count) const;
    // 1-based position of the first occurrence of sub, 0 when absent or sub is empty.
    int Pos(const AnsiString& sub) const;
    // 1-based position of the last byte that is one of delimiters, 0 when none.
    int LastDelimiter(const AnsiString& delimiters) const;
    // Whether the byte at 1-based index is one of delimiters (false outside the text).
    bool IsDelimiter(const AnsiString& delimiters, int index) const;

    // Removes count bytes from position index (1-based; the range is cut to the text).
    AnsiString& Delete(int index, int count);
    // Inserts text before position index (1-based); index past the end appends, below 1
    // prepends.
    AnsiString& Insert(const AnsiString& text, int index);
    // Sets the length to n bytes (n < 0 counts as 0); new bytes are zero.
    void SetLength(int n);
    // The same text; texts are never shared here, so nothing is to be done.
    AnsiString& Unique() { return *this; }

    // Copies with letters changed on the Unicode text (see the file comment).
    AnsiString UpperCase() const;
    AnsiString LowerCase() const;
    // Copies without bytes <= ' ' at the start, the end, or both.
    AnsiString Trim() const;
    AnsiString TrimLeft() const;
    AnsiString TrimRight() const;

    // The integer the text holds: leading and trailing blanks allowed, an optional sign,
    // decimal digits or hexadecimal after "$" or "0x". Raises EConvertError with
    // "'<text>' is not a valid integer value" otherwise, and on overflow of a 32-bit int.
    int ToInt() const;
    // As ToInt, but gives def instead of raising.
    int ToIntDef(int def) const;
    // The floating-point value; raises EConvertError when the text is not a number.
    double ToDouble() const;

    // Replaces the text by printf-style formatting; returns the text.
    AnsiString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Replaces the text by printf-style formatting; returns the new length.
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Appends printf-style formatting; returns the text.
    AnsiString& cat_sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends printf-style formatting; returns the number of bytes appended.
    int cat_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int cat_vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // A new text made by printf-style formatting.
    static AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // count copies of c.
    static AnsiString StringOfChar(char c, int count);

    // Byte-wise comparison: < 0, 0, > 0.
    int Compare(const AnsiString& other) const { return s_.compare(other.s_); }
    // Comparison of the Unicode texts, case counting / not counting: < 0, 0, > 0.
    int AnsiCompare(const AnsiString& other) const;
    int AnsiCompareIC(const AnsiString& other) const;

    AnsiString& operator+=(const AnsiString& other) {
        s_ += other.s_;
        return *this;
    }
    AnsiString& operator+=(const char* text) {
        if (text) s_ += text;
        return *this;
    }
    AnsiString& operator+=(char c) {
        s_ += c;
        return *this;
    }

    friend AnsiString operator+(const AnsiString& a, const AnsiString& b) {
        return AnsiString(a.s_ + b.s_);
    }
    friend AnsiString operator+(const AnsiString& a, const char* b) {
        return AnsiString(b ? a.s_ + b : a.s_);
    }
    friend AnsiString operator+(const char* a, const AnsiString& b) {
        return AnsiString(a ? a + b.s_ : b.s_);
    }
    friend AnsiString operator+(const AnsiString& a, char b) { return AnsiString(a.s_ + b); }
    friend AnsiString operator+(char a, const AnsiString& b) { return AnsiString(a + b.s_); }

    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend auto operator<=>(const AnsiString& a, const AnsiString& b) { return a.s_ <=> b.s_; }
    friend auto operator<=>(const AnsiString& a, const char* b) { return a.s_ <=> (b ? b : ""); }

  private:
    std::string s_;
};

// Prints the text (for test messages).
std::ostream& operator<<(std::ostream& out, const AnsiString& text);

template <> struct std::hash<AnsiString> {
    size_t operator()(const AnsiString& s) const noexcept {
        return std::hash<std::string>()(s.str());
    }
};
