// Tests of AnsiString: zero bytes, 1-based positions, byte comparison, conversions,
// formatting and the Unicode case mapping.
#include "platform/vcl/ansistring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/vcl/sysutils.h"

TEST(AnsiString, HoldsZeroBytes) {
    // The explicit length matters: without it the constructor would stop after "a".
    const AnsiString s("a\0b\0", 4);
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(s[2], '\0');
    EXPECT_EQ(s[3], 'b');
    EXPECT_NE(s, AnsiString("a"));
    EXPECT_EQ(s.SubString(2, 2), AnsiString("\0b", 2));
    EXPECT_EQ(s.Pos(AnsiString("b\0", 2)), 3);
    const AnsiString joined = s + s;
    EXPECT_EQ(joined.Length(), 8);
    // Comparing 9 bytes covers the 8 of the text and the zero that c_str() adds after them.
    EXPECT_EQ(std::memcmp(joined.c_str(), "a\0b\0a\0b\0", 9), 0);
    // Built from a zero-terminated text, it stops at the first zero.
    EXPECT_EQ(AnsiString("ab\0cd").Length(), 2);
}

TEST(AnsiString, CStrIsNeverNull) {
    const AnsiString empty;
    ASSERT_NE(empty.c_str(), nullptr);
    EXPECT_STREQ(empty.c_str(), "");
    // The cast selects the const char* constructor, which turns null into "".
    EXPECT_STREQ(AnsiString(static_cast<const char*>(nullptr)).c_str(), "");
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(AnsiString, PositionsAreOneBased) {
    const AnsiString s("hello world");
    // The rows cover a plain range, a count past the end, indexes below 1 (moved to 1 with the
    // count kept), the last byte, the first index past the end and a zero count.
    struct Case {
        int index, count;
        const char* expected;
    } cases[] = {{1, 5, "hello"}, {7, 100, "world"}, {0, 3, "hel"}, {11, 1, "d"},
                 {12, 1, ""},     {3, 0, ""},        {-5, 2, "he"}};
    for (const Case& c : cases)
        EXPECT_EQ(s.SubString(c.index, c.count), c.expected) << c.index << "," << c.count;
    EXPECT_EQ(s.Pos("o"), 5);
    EXPECT_EQ(s.Pos("xyz"), 0);
    EXPECT_EQ(s.Pos(""), 0);
    // "o" stands at 5 and 8, and the last one counts.
    EXPECT_EQ(s.LastDelimiter("o"), 8);
    EXPECT_EQ(s.LastDelimiter("q"), 0);
    EXPECT_TRUE(s.IsDelimiter(" ", 6));
    EXPECT_THROW(s[0], ERangeError);
    // The text has 11 bytes, so 12 is the first position past the end, where the terminating zero
    // lies.
    EXPECT_THROW(s[12], ERangeError);
}

TEST(AnsiString, EditsInPlace) {
    AnsiString s("abcdef");
    s.Delete(2, 3);
    EXPECT_EQ(s, "aef");
    // Only "f" is left to remove from position 3; the count is cut to the text.
    s.Delete(3, 10);
    EXPECT_EQ(s, "ae");
    // A start past the end changes nothing.
    s.Delete(5, 1);
    EXPECT_EQ(s, "ae");
    s.Insert("XY", 2);
    EXPECT_EQ(s, "aXYe");
    // 99 is brought back to Length() + 1 = 5, which appends.
    s.Insert("!", 99);
    EXPECT_EQ(s, "aXYe!");
    s.SetLength(2);
    EXPECT_EQ(s, "aX");
    s.SetLength(4);
    // Growing adds zero bytes, so the expected text needs its explicit length; "aX" alone would
    // not be equal.
    EXPECT_EQ(s, AnsiString("aX\0\0", 4));
    s[1] = 'z';
    EXPECT_EQ(s.SubString(1, 2), "zX");
    s += 'c';
    s += "d";
    // The four bytes, two of them zero, plus the two appended ones: appending goes after the
    // zeros, not at the first of them.
    EXPECT_EQ(s.Length(), 6);
}

TEST(AnsiString, ComparesBytes) {
    EXPECT_TRUE(AnsiString("abc") == "abc");
    EXPECT_TRUE("abc" == AnsiString("abc"));
    EXPECT_FALSE(AnsiString("abc") == AnsiString("ABC"));
    // "A" is 0x41 and "a" is 0x61, so capitals sort first.
    EXPECT_TRUE(AnsiString("ABC") < AnsiString("abc"));
    EXPECT_TRUE(AnsiString("ab") < "abc");
    EXPECT_EQ(AnsiString("abc").AnsiCompareIC("ABC"), 0);
    EXPECT_LT(AnsiString("abc").AnsiCompareIC("ABD"), 0);
    // Folding must decode the UTF-8, since "Ä" and "ä" are two bytes each.
    EXPECT_EQ(AnsiString("ÄRGER").AnsiCompareIC("ärger"), 0);
}

TEST(AnsiString, IntegerConversions) {
    struct Case {
        const char* text;
        bool valid;
        int value;
    } cases[] = {
        {"42", true, 42},
        {"  -7 ", true, -7},
        {"+3", true, 3},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"12a", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        const AnsiString text(c.text);
        // No row has the value -99, so getting it back shows that the default was used.
        EXPECT_EQ(text.ToIntDef(-99), c.valid ? c.value : -99) << c.text;
        if (c.valid) {
            EXPECT_EQ(StrToInt(text), c.value) << c.text;
        } else {
            EXPECT_THROW(text.ToInt(), EConvertError) << c.text;
        }
    }
    EXPECT_EQ(AnsiString(-12), "-12");
    // Above INT_MAX, so the text must come from the unsigned value without a detour through int.
    EXPECT_EQ(AnsiString(4000000000u), "4000000000");
    EXPECT_EQ(AnsiString(0.5), "0.5");
    EXPECT_EQ(AnsiString(12.0), "12");
    EXPECT_DOUBLE_EQ(AnsiString(" 2.25 ").ToDouble(), 2.25);
    EXPECT_THROW(AnsiString("x").ToDouble(), EConvertError);
}

TEST(AnsiString, PrintfStyleFormatting) {
    AnsiString s;
    EXPECT_EQ(s.sprintf("%d:%s", 5, "x"), "5:x");
    // cat_sprintf keeps the "5:x" left by the line before.
    EXPECT_EQ(s.cat_sprintf("-%03d", 7), "5:x-007");
    EXPECT_EQ(s.printf("%s", "abc"), 3);
    EXPECT_EQ(s, "abc");
    // The result is the 1 byte appended, not the new length of 4.
    EXPECT_EQ(s.cat_printf("%c", 'd'), 1);
    EXPECT_EQ(s, "abcd");
    const std::string long_text(1000, 'q');
    // 1000 bytes and the two brackets exceed VFormat's 256-byte buffer, so this takes its second
    // pass.
    EXPECT_EQ(AnsiString::Format("<%s>", long_text.c_str()).Length(), 1002);
    EXPECT_EQ(AnsiString::StringOfChar('-', 3), "---");
}

TEST(AnsiString, TrimsBytesUpToBlank) {
    const AnsiString s(" \t\r\nab c\n ");
    // The blank between "ab" and "c" stays; only the ends are trimmed.
    EXPECT_EQ(s.Trim(), "ab c");
    EXPECT_EQ(s.TrimLeft(), "ab c\n ");
    EXPECT_EQ(s.TrimRight(), " \t\r\nab c");
    EXPECT_EQ(AnsiString(" \t").Trim(), "");
}

TEST(AnsiString, CaseMapsTheUnicodeText) {
    EXPECT_EQ(AnsiString("Grüße ÀÉÎ abc").LowerCase(), "grüße àéî abc");
    EXPECT_EQ(AnsiString("ärger").UpperCase(), "ÄRGER");
    // Bytes that are not UTF-8 are kept as they are.
    const AnsiString latin1("A\xC4\xFF", 3);
    // C4 announces a two-byte sequence, but FF is no continuation byte, so C4 is copied alone; FF
    // cannot start a sequence and is copied too. Only "A" is mapped.
    EXPECT_EQ(latin1.LowerCase(), AnsiString("a\xC4\xFF", 3));
    EXPECT_EQ(AnsiLowerCase("ÉCOLE"), "école");
    // The sysutils functions fold ASCII only.
    EXPECT_EQ(LowerCase("ÉCOLE"), "École");
    // The bytes of "é" lie outside ASCII and stay, while the other letters change.
    EXPECT_EQ(UpperCase("école"), "éCOLE");
}
