// Small text helpers shared by the platform layer and the program: case folding and
// comparison in ASCII only (every other byte is its own case, whatever the locale), hex
// digits, and percent-encoding.
#pragma once

#include <string>
#include <string_view>

// The byte with 'A'..'Z' lowered (ascii_lower) or 'a'..'z' raised (ascii_upper).
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy of the text with its ASCII letters lowered or raised.
std::string ascii_lowered(std::string_view text);
std::string ascii_uppered(std::string_view text);
// Lowers the ASCII letters of a terminated text in place; gives the text.
char* ascii_lower_in_place(char* text);

// Compares as strcmp does after lowering the ASCII letters of both texts: below 0, 0 or
// above 0, bytes compared as unsigned.
int ascii_casecmp(std::string_view a, std::string_view b);
// Whether the texts are equal when ASCII letters are compared without regard to case.
inline bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_casecmp(a, b) == 0;
}
// Whether the text begins with the prefix, ASCII letters compared without regard to case.
bool ascii_starts_with_nocase(std::string_view text, std::string_view prefix);

// The value of a hex digit ('0'..'9', 'a'..'f', 'A'..'F'), -1 for any other byte.
int ascii_hex_value(char c);
// The upper-case hex digit of the value's low four bits.
inline char ascii_hex_digit(int value) {
    return "0123456789ABCDEF"[value & 15];
}

// The text with every byte except the ASCII letters, the digits and the bytes of `kept`
// written as '%' and two upper-case hex digits ("a b" with kept "-" gives "a%20b").
std::string percent_encode(std::string_view text, std::string_view kept);
