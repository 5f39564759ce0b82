// UTF-16 text becomes UTF-8 whole: every character, not only the low byte of each unit.
#include "platform/rtl/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the decoder against a table of byte sequences and their expected UTF-8, and the mark test
// against near misses. Inputs are built byte by byte from numbers, because a string made from a
// plain literal would end at its first zero byte, and UTF-16 text in ASCII has one in every unit.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

TEST(Utf16, DecodesEveryCharacterToUtf8) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii after the mark", Bytes({0xFF, 0xFE, 'H', 0, 'i', 0}), "Hi"},
        {"no mark", Bytes({'a', 0, 'b', 0}), "ab"},
        {"latin-1 letter", Bytes({0xFF, 0xFE, 0xE4, 0x00}), "\xC3\xA4"},
        // A low-byte cut would give "\x01" for U+0101 and "\xAC" for the euro sign.
        {"two-byte and three-byte forms", Bytes({0x01, 0x01, 0xAC, 0x20}), "\xC4\x81\xE2\x82\xAC"},
        {"surrogate pair", Bytes({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
        {"lone high surrogate", Bytes({0x3D, 0xD8, 'x', 0}), "\xEF\xBF\xBDx"},
        {"lone low surrogate", Bytes({0x00, 0xDE}), "\xEF\xBF\xBD"},
        {"high surrogate at the end", Bytes({0x3D, 0xD8}), "\xEF\xBF\xBD"},
        {"odd last byte", Bytes({'a', 0, 'b'}), "a\xEF\xBF\xBD"},
        {"line break kept", Bytes({'a', 0, '\r', 0, '\n', 0}), "a\r\n"},
        {"only the mark", Bytes({0xFF, 0xFE}), ""},
    };
    // The case's name is printed on a mismatch, and the loop goes on to the remaining cases.
    for (const Case& c : cases)
        EXPECT_EQ(c.out, rtl_utf16le_to_utf8(c.in)) << c.what;
}

TEST(Utf16, RecognisesTheLittleEndianMarkOnly) {
    EXPECT_TRUE(rtl_has_utf16le_mark(Bytes({0xFF, 0xFE})));
    // The same two bytes in big-endian order do not count as a mark.
    EXPECT_FALSE(rtl_has_utf16le_mark(Bytes({0xFE, 0xFF})));
    // Half a mark and empty input must be refused by the length check, before the second byte is
    // read.
    EXPECT_FALSE(rtl_has_utf16le_mark(Bytes({0xFF})));
    EXPECT_FALSE(rtl_has_utf16le_mark(""));
}

} // namespace
