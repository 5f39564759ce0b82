// Tests of disk name encoding: kept and escaped bytes, decoding of malformed escapes, the
// output bound, and round trips of every byte value.
#include "foundation/diskname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* name;
    const char* encoded;
};

TEST(DiskNameTest, EncodesAllButTheKeptBytes) {
    const NameCase cases[] = {
        {"Inbox", "Inbox"},
        {"Sent Items", "Sent Items"},
        {"a:b", "a%3Ab"},
        {"100%", "100%25"},
        {"x/y", "x/y"},
        {"x\\y", "x\\y"},
        {"caf\xe9", "caf%E9"},
        {"a-b.c@d_e", "a-b.c@d_e"},
        {"tab\there", "tab%09here"},
        {"?*|\"<>", "%3F%2A%7C%22%3C%3E"},
        {"", ""},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(DiskEncodeName(c.name), c.encoded) << c.name;
}

struct DecodeCase {
    const char* text;
    const char* decoded;
};

TEST(DiskNameTest, DecodesEscapesInEitherCase) {
    // In "a%zzb" both digits count as 0, and the resulting zero byte ends the name after "a";
    // "%g1" gives 16 * 0 + 1 = 1.
    const DecodeCase cases[] = {
        {"a%3Ab", "a:b"}, {"a%3ab", "a:b"}, {"50%", "50%"},    {"50%4", "50%4"},
        {"a%zzb", "a"},   {"%41%42", "AB"}, {"%g1x", "\x01x"}, {"plain", "plain"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DiskDecodeName(c.text), c.decoded) << c.text;
}

TEST(DiskNameTest, StopsAtTheOutputBound) {
    // Each ':' takes three bytes, so encoding stops after 332 of the 400, at exactly 996, and no
    // escape is cut in half.
    const std::string escaped(400, ':');
    const AnsiString encoded = DiskEncodeName(escaped.c_str());
    EXPECT_EQ(encoded.Length(), 996);
    EXPECT_EQ(DiskDecodeName(encoded), std::string(332, ':').c_str());
    // Unescaped bytes add one at a time, so both directions stop at exactly 996.
    const std::string kept(1200, 'k');
    EXPECT_EQ(DiskEncodeName(kept.c_str()).Length(), 996);
    EXPECT_EQ(DiskDecodeName(kept.c_str()).Length(), 996);
    // After 995 kept bytes the length is still under the bound, so the ':' is escaped whole and
    // the result overshoots to 998.
    const std::string mixed = std::string(995, 'k') + ":";
    EXPECT_EQ(DiskEncodeName(mixed.c_str()).Length(), 998);
}

TEST(DiskNameTest, RoundTripsEveryByteValue) {
    // Zero is left out because it would end the C string passed in.
    for (int c = 1; c < 256; ++c) {
        const std::string name = "a" + std::string(1, static_cast<char>(c)) + "z";
        const AnsiString encoded = DiskEncodeName(name.c_str());
        EXPECT_EQ(DiskDecodeName(encoded), name.c_str()) << c;
        // A kept byte leaves the three-character name at length 3, while an escaped one makes it
        // 5.
        EXPECT_EQ(DiskValidChar(static_cast<char>(c)), encoded.Length() == 3) << c;
    }
    // Were '%' kept, a literal "%41" in a name would decode to "A".
    EXPECT_FALSE(DiskValidChar('%'));
    EXPECT_FALSE(DiskValidChar('\0'));
}

} // namespace
