// Tables of the text utilities at their edges: case folding, trimming and cutting, escapes,
// comma groups, hashes and UTF-8 checks.
#include "baselib/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the text functions with literal inputs whose results sit on the edge of a rule: empty
// prefixes, buffers one byte too small, trailing backslashes and truncated UTF-8. Each test stands
// alone and reuses local buffers, so an expectation looks at its result before the next call
// overwrites it. Where several inputs share a rule, a table of cases is looped over and the
// failing case's numbers are printed.
TEST(Text, ComparingAndPrefixes) {
    EXPECT_LT(text_casecmp("ABC", "abd"), 0);
    EXPECT_EQ(0, text_casecmp("MiXeD", "mixed"));
    EXPECT_NE(0, text_casecmp("\xC9", "\xE9")) << "bytes above 0x7F are not folded";
    EXPECT_GT(text_casecmp("\xE9", "z"), 0) << "bytes compare as unsigned";
    EXPECT_EQ(0, text_ncasecmp("abcX", "ABCy", 3));
    // With 0 the limit is gone, so the X and y that the line above left out now count.
    EXPECT_NE(0, text_ncasecmp("abcX", "ABCy", 0));
    EXPECT_STREQ("World!", text_casestr("Hello World!", "wORLD"));
    EXPECT_EQ(nullptr, text_casestr("abc", ""));
    EXPECT_EQ(1, starts_with("abc", ""));
    // Differs from starts_with on purpose: the folded version goes through prefix_casecmp, which
    // reports an empty prefix as a mismatch.
    EXPECT_EQ(0, starts_with_nc("abc", ""));
    EXPECT_EQ(1, starts_with_nc("Subject: x", "subject:"));
    EXPECT_EQ(1, prefix_cmp("abc", ""));
    EXPECT_EQ(0, prefix_cmp("abc", "ab"));
    EXPECT_EQ(1, ends_with("file.txt", ".txt"));
    // The suffix is longer than the text, which the length check must catch before any bytes are
    // compared.
    EXPECT_EQ(0, ends_with("t", ".txt"));
    EXPECT_EQ(1, ends_with_nc("FILE.TXT", ".txt"));
    EXPECT_EQ(1, has_upper("abC"));
    // A writable array is needed because both calls change it in place; the second one works on
    // the result of the first.
    char text[] = "MiXed 9";
    EXPECT_STREQ("MIXED 9", text_upper(text));
    EXPECT_STREQ("mixed 9", text_lower(text));
}

TEST(Text, CopiesTrimsAndCuts) {
    char out[1100];
    EXPECT_STREQ("Abc", first_upper("abc", out));
    EXPECT_STREQ("Hello Big World", words_capitalise("hello_big world", out));
    char line[] = "first\r\nsecond";
    EXPECT_STREQ("first", chop_line(line));
    EXPECT_STREQ("a b", trim_copy(" \t a b \t", out));
    EXPECT_STREQ("a b", trim_quotes_copy(" \"a b\" ", out));
    // 2000 bytes go in, so this pins the copy limit. The temporary string lives until the end of
    // the full expression.
    EXPECT_EQ(990u, strlen(trim_copy(std::string(2000, 'x').c_str(), out)));
    char white[] = " \t abc \r\n";
    EXPECT_STREQ("abc", trim_white(white));
    // length is how much of the 20 letters is passed in. A limit of 3 leaves no room for text
    // before the dots, so only size cuts there.
    struct Case {
        int length;
        int limit;
        int size;
        const char* expect;
    } cases[] = {
        {20, 10, 100, "abcdefg..."}, {20, 3, 100, "abcdefghijklmnopqrst"}, {20, 3, 6, "abcde"},
        {20, 30, 12, "abcdefghijk"}, // the limit is capped at size - 1: no dots
        {5, 10, 100, "abcde"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expect,
                     shorten_dots(std::string("abcdefghijklmnopqrst").substr(0, c.length).c_str(),
                                  c.limit, out, c.size))
            << c.limit << " " << c.size;
    EXPECT_STREQ("ab   ", pad_right("ab", 5, out));
    EXPECT_STREQ("abcdef", pad_right("abcdef", 3, out));
}

TEST(Text, ReplacingAndEscapes) {
    char out[200];
    EXPECT_STREQ("a--b--c", replace_all("a,b,c", out, 100, ",", "--"));
    EXPECT_STREQ("a--b", replace_all("a,b,c", out, 6, ",", "--"));
    EXPECT_STREQ("abc", replace_all("abc", out, 100, "", "x"));
    EXPECT_STREQ("a--", replace_all_n("a,b,c", out, 7, ",", "--"));
    EXPECT_STREQ("{b}", angle_to_braces("<b>", out));
    EXPECT_STREQ("a+b+c", white_to_plus("a b\tc", out));
    EXPECT_STREQ("a+b", blank_to_plus(out, "a b", 100));
    EXPECT_STREQ("a b", plus_to_blank(out, "a+b", 100));
    // With size 4 the loop runs for lengths 0 and 1 only, which gives two letters although three
    // would fit.
    EXPECT_STREQ("ab", blank_to_plus(out, "abcdef", 4));
    EXPECT_STREQ("a b+c", plus_unescape("a+b\\+c", out));
    EXPECT_STREQ("", plus_unescape(nullptr, out));
    EXPECT_STREQ("a\\nb\\\\c", escape_nl("a\r\nb\\c", out, 100));
    // The final backslash-q is no known escape, so both of its bytes vanish.
    EXPECT_STREQ("a\r\nb\\c", unescape_nl("a\\nb\\\\c\\q", out, 100));
    EXPECT_STREQ("x", unescape_nl("x\\", out, 100));
    char crlf[20];
    // Four bytes with two LFs give six, so the result less one is 5.
    EXPECT_EQ(5, lf_to_crlf("a\nb\n", 4, crlf) - 1);
    EXPECT_STREQ("a\r\nb\r\n", crlf);
    EXPECT_EQ(-3, lf_to_crlf("a", -3, crlf));
    char mixed[] = "a\r\nb\rc\r";
    // Of seven bytes, the CR before the LF and the one at the very end are dropped.
    EXPECT_EQ(5, crlf_to_lf(mixed, 7));
    EXPECT_EQ(0, memcmp("a\nb\rc", mixed, 5))
        << "a lone CR in the middle stays, one at the end goes";
}

TEST(Text, HexAndIntegers) {
    EXPECT_EQ(15, hex_value('f'));
    EXPECT_EQ(10, hex_value('A'));
    EXPECT_EQ(0, hex_value('g'));
    EXPECT_EQ('F', hex_char(15));
    EXPECT_EQ('0', hex_char(16));
    unsigned char bytes[8];
    int count = 0;
    hex_to_bytes("00ff7A", bytes, &count);
    ASSERT_EQ(3, count);
    EXPECT_EQ(0x7A, bytes[2]);
    char out[64];
    EXPECT_STREQ("00ff7a", bytes_to_hex(bytes, 3, out, 64));
    // One byte short of the 20 that bytes_to_hex wants free, so nothing but the terminator is
    // written.
    EXPECT_STREQ("", bytes_to_hex(bytes, 3, out, 19));
    struct Case {
        int number;
        const char* expect;
    } cases[] = {{1234567, "1,234,567"},
                 {999, "999"},
                 {1000, "1,000"},
                 {0, "0"},
                 {-1234, "-1,234"},
                 {-123, "-123"},
                 {-2147483647 - 1, "-2,147,483,648"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.expect, int_commas(c.number, out, 64)) << c.number;
    // "1,234" is cut to three characters to leave room for the terminator.
    EXPECT_STREQ("1,2", int_commas(1234, out, 4));
    char grouped[16] = "1234567.89";
    EXPECT_STREQ("1,234,567.89", insert_commas(grouped, 16));
    // Six bytes hold "12345" and its terminator but not another comma.
    char tight[8] = "12345";
    EXPECT_EQ(nullptr, insert_commas(tight, 6));
    EXPECT_STREQ("-5", int_text(-5, out));
    EXPECT_EQ(2, min_int(2, 3));
}

TEST(Text, HashesAndUtf8) {
    EXPECT_EQ(49u, text_hash_bytes("abc", 100));
    EXPECT_EQ(0, text_hash("", 7));
    // Written out as the rule itself: each earlier byte is multiplied by 8 once more than the one
    // behind it.
    EXPECT_EQ((97 * 64 + 98 * 8 + 99) % 1000, text_hash("abc", 1000));
    // Zero, both signs and both ends of the int range are used because the mixing overflows and
    // the remainder can be negative.
    for (int k : {0, 1, -1, 12345, -99999, 2147483647, -2147483647 - 1}) {
        int h = hash_int(k, 97);
        EXPECT_GE(h, 0) << k;
        EXPECT_LT(h, 97) << k;
    }
    EXPECT_GE(text_check16("some text", 100), 0);
    // Valid entries sit next to the overlong form of the same length, such as E0 A0 80 and E0 80
    // AF, so that a wrong mask shows up. Lengths are given so that sequences can stop short.
    struct Case {
        const char* bytes;
        int length;
        int valid;
    } cases[] = {
        {"plain", 5, 1},
        {"\xC3\xA9", 2, 1},
        {"\xC0\x80", 2, 0},
        {"\xC1\xBF", 2, 0},
        {"\xE0\x80\xAF", 3, 0},
        {"\xE0\xA0\x80", 3, 1},
        {"\xE2\x82\xAC", 3, 1},
        {"\xF0\x80\x80\xAF", 4, 0},
        {"\xF0\x90\x80\x80", 4, 1},
        {"\xC3", 1, 0},
        {"\xE2\x82", 2, 0},
        {"\x80", 1, 0},
        {"\xC3\xC3", 2, 0},
        {"\xFE", 1, 0},
        {"\xF8\x88\x80\x80\x80", 5, 1},
        {"\xFC\x84\x80\x80\x80\x80", 6, 1},
        {"\xFC\x80\x80\x80\x80\x80", 6, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, utf8_valid(c.bytes, c.length)) << c.length;
}

} // namespace
