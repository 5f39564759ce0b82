// Cuts at character boundaries: every width of character at every place around the room.
#include "foundation/wholechars.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeCharacters, ACutNeverEndsInsideACharacter) {
    struct Case {
        const char* text;
        int bytes;
        int length;
    } cases[] = {
        {"abc", 5, 3},           // fits
        {"abc", 3, 3},           // fits exactly
        {"abcd", 3, 3},          // plain bytes are cut at the room
        {"ab\xc3\xa9", 3, 2},    // "é" would be split after its first byte
        {"ab\xc3\xa9", 4, 4},    // and fits whole
        {"a\xe2\x82\xac", 2, 1}, // "€" after one of its three bytes
        {"a\xe2\x82\xac", 3, 1}, // after two
        {"a\xe2\x82\xac"
         "b",
         4, 4},                      // whole, the cut before "b"
        {"\xf0\x9f\x98\x80x", 3, 0}, // a four-byte character that does not fit at all
        {"\xf0\x9f\x98\x80x", 4, 4},
        {"\x80\x80\x80\x80\x80", 4, 4}, // no UTF-8: cut at the room
        {"abc", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.length, WholeCharactersLength(c.text, c.bytes)) << c.text << " " << c.bytes;
    EXPECT_EQ(0, WholeCharactersLength(nullptr, 5));
}

TEST(WholeCharacters, CutTextKeepsItsWholeCharacters) {
    EXPECT_STREQ("J", CutToWholeCharacters("J\xc3\xb6rg", 2).c_str());
    EXPECT_STREQ("J\xc3\xb6", CutToWholeCharacters("J\xc3\xb6rg", 3).c_str());
    EXPECT_STREQ("J\xc3\xb6rg", CutToWholeCharacters("J\xc3\xb6rg", 499).c_str());
}

} // namespace
