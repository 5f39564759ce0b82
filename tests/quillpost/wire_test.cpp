// The wire text forms: pair text both ways, Base64 both ways, listing patterns.
#include "tests/quillpost/wire.h"

#include <gtest/gtest.h>

namespace quillpost {
namespace {

TEST(PairText, ReadsQuotedValuesWithEscapesAndStopsAtTheFirstMalformedPair) {
    struct Case {
        const char* text;
        // Pairs read before the malformed one, in text order. For a="1" bare=2 c="3" that is just
        // a, since reading ends at the unquoted 2 and never gets to c. An unterminated value
        // yields no pair.
        Pairs expected;
    } cases[] = {
        {R"(name="web/a b.txt" size="3" )", {{"name", "web/a b.txt"}, {"size", "3"}}},
        {R"(  x="say \"hi\"" y="a\\b" z="l1\r\nl2")",
         {{"x", "say \"hi\""}, {"y", "a\\b"}, {"z", "l1\r\nl2"}}},
        {R"(a="1" bare=2 c="3")", {{"a", "1"}}},
        {R"(a="unterminated)", {}},
        {R"(="empty name")", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePairs(c.text), c.expected) << c.text;
}

TEST(PairText, WritingThenReadingGivesThePairsBack) {
    // The name holds a literal backslash and r right before a real CR and LF, so undoing escapes
    // in separate passes, \r before \\, would corrupt it.
    Pairs pairs{{"name", "web/\"q\"\\r\r\n.txt"}, {"u_mtime", "17"}, {"empty", ""}};
    std::string text = FormatPairs(pairs);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(ParsePairs(text), pairs);
}

TEST(Base64, RoundTripsEveryLengthAndRejectsForeignCharacters) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        std::string encoded = EncodeBase64(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        // Checked before the append, so the lengths run from 0 to 39 and cover the empty text and
        // all three padding cases.
        EXPECT_EQ(DecodeBase64(encoded), bytes);
        // Starts at 200, then 237, then 274 wrapped to 18, so bytes above 127, negative where char
        // is signed, go through the encoder too.
        bytes += static_cast<char>(i * 37 + 200);
    }
    EXPECT_EQ(EncodeBase64("Man"), "TWFu");
    EXPECT_EQ(EncodeBase64("Ma"), "TWE=");
    // TWE=TWFu has a valid length of 8, so only the padding inside the text can reject it.
    for (const char* bad : {"TW-u", "TWE", "TW=u", "TWE=TWFu", "TW u"})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

TEST(ListingPattern, StarMatchesAnyRunIncludingSlashes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"web", "web", true},
        {"web", "web/", false},
        {"web/*", "web/", true},
        {"web/*", "web/a/b.txt", true},
        {"web/*", "webx", false},
        {"Quillmate*", "Quillmate_Global_Prefs.txt", true},
        {"Quillmate*", "quillmate_x", false},
        {"default.abk", "default.abk", true},
        {"*.txt", "a/b.txt", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

} // namespace
} // namespace quillpost
