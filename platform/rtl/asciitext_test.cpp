#include "platform/rtl/asciitext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

TEST(AsciiText, CaseFoldingTouchesOnlyAsciiLetters) {
    const std::string text = "Ab-Z\xC4\xE4@[`{0";
    EXPECT_EQ(ascii_lowered(text), "ab-z\xC4\xE4@[`{0");
    EXPECT_EQ(ascii_uppered(text), "AB-Z\xC4\xE4@[`{0");
    char buffer[] = "MixED Case\xD6";
    EXPECT_STREQ(ascii_lower_in_place(buffer), "mixed case\xD6");
}

TEST(AsciiText, ComparisonFoldsAsciiAndOrdersLikeStrcmp) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"wide", "WIDE", 0},
        {"Xxx", "xXX", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        {"", "", 0},
        {"\xC4", "\xE4", -1},
        {"[", "a", -1}, // '[' sorts below 'a' once 'A'..'Z' are lowered
        // Longer than eight bytes: equal, then differing only in case, in or after a run of
        // eight; and a difference that folding does not remove, far in.
        {"sameprefix_ZZ", "sameprefix_zz", 0},
        {"friend1234567", "FRIEND1234568", -1},
        {"0123456789abcdefX", "0123456789abcdefx", 0},
        {"0123456789abcdef[", "0123456789ABCDEFa", -1},
        {"0123456789abcdef\xC4", "0123456789abcdef\xE4", -1},
        {"0123456789abcdefgh", "0123456789abcdef", 1},
    };
    for (const Case& c : cases) {
        const int got = ascii_casecmp(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(ascii_equal_nocase(c.a, c.b), c.sign == 0) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(ascii_starts_with_nocase("MAILTO:x", "mailto:"));
    EXPECT_FALSE(ascii_starts_with_nocase("mail", "mailto:"));
}

TEST(AsciiText, HexDigitsBothWays) {
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(ascii_hex_value(ascii_hex_digit(v)), v);
        EXPECT_EQ(ascii_hex_value(static_cast<char>(std::tolower(ascii_hex_digit(v)))), v);
    }
    for (char c : std::string("gG/:@`\0 ", 8))
        EXPECT_EQ(ascii_hex_value(c), -1) << int(c);
    EXPECT_EQ(ascii_hex_digit(0x1A), 'A'); // the low four bits only
}

TEST(AsciiText, PercentEncodingKeepsLettersDigitsAndTheGivenSet) {
    EXPECT_EQ(percent_encode("a b/c-d.e_f~g", "-._~"), "a%20b%2Fc-d.e_f~g");
    EXPECT_EQ(percent_encode("a b/c", "/"), "a%20b/c");
    EXPECT_EQ(percent_encode("\r\n%\xFF", ""), "%0D%0A%25%FF");
    // An embedded zero byte is never "kept", whatever the set.
    EXPECT_EQ(percent_encode(std::string("a\0b", 3), "/"), "a%00b");
    EXPECT_EQ(percent_encode("", "/"), "");
}
