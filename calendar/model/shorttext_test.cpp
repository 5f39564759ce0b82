// ShortText: texts kept in place and on the heap read, compare, copy, move and grow as
// AnsiString does, at the edge of the room and with zero bytes.
#include "calendar/model/shorttext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace {

// One byte more than fits in place, 23 in all, so this is the shortest length that goes to the
// heap; kFull with its 22 bytes is the longest that stays in the record.
const std::string kLong(ShortText::kRoom + 1, 'x');
const std::string kFull(ShortText::kRoom, 'y');

struct Case {
    const char* what;
    std::string text;
};
// Must stay below kLong and kFull, which are initialized first and copied here. The texts with a
// zero byte give their length, as a plain literal would end at that byte.
const Case kCases[] = {
    {"empty", ""},
    {"a short time", "9:05 AM"},
    {"a time with its end", "9:05 AM - 10:35 AM"},
    {"the whole room", kFull},
    {"one byte past the room", kLong},
    {"a zero byte inside", std::string("a\0b", 3)},
    {"a zero byte in a long text", kLong + std::string("\0z", 2)},
};

// Carries the length along with the bytes; ShortText's constructor from a char pointer would cut
// "a\0b" to "a".
AnsiString Ansi(const std::string& text) {
    return AnsiString(text);
}

TEST(ShortText, HoldsReadsAndComparesEveryText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const ShortText text = Ansi(c.text);
        EXPECT_EQ(text.Length(), static_cast<int>(c.text.size()));
        EXPECT_EQ(text.IsEmpty(), c.text.empty());
        // Built with the length, so that bytes behind an inner zero byte are compared too.
        EXPECT_EQ(std::string(text.c_str(), c.text.size()), c.text);
        EXPECT_EQ(text.c_str()[c.text.size()], '\0');
        EXPECT_EQ(text.Text().str(), c.text);
        const AnsiString converted = text;
        EXPECT_EQ(converted.str(), c.text);
        EXPECT_TRUE(text == Ansi(c.text));
        EXPECT_TRUE(Ansi(c.text) == text);
        // One byte more makes the lengths differ, which settles the comparison before any bytes
        // are read. For kFull it also sets a text in place against one too long for the room.
        EXPECT_FALSE(text == Ansi(c.text + "!"));
        EXPECT_FALSE(text != ShortText(Ansi(c.text)));
        std::ostringstream printed;
        printed << text;
        EXPECT_EQ(printed.str(), c.text);
    }
}

TEST(ShortText, ComparesWithATextUpToItsZeroByte) {
    EXPECT_TRUE(ShortText("9:05 AM") == "9:05 AM");
    EXPECT_FALSE(ShortText("9:05 AM") == "9:05");
    EXPECT_TRUE(ShortText(kLong.c_str()) == kLong.c_str());
    EXPECT_TRUE(ShortText(nullptr) == "");
    EXPECT_TRUE(ShortText("") == nullptr);
    // The ShortText holds 3 bytes and the literal counts 1, so they differ although both read the
    // same up to the zero byte.
    EXPECT_FALSE(ShortText(Ansi(std::string("a\0b", 3))) == "a");
}

TEST(ShortText, CopiesAndMovesAreValuesOfTheirOwn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ShortText source = Ansi(c.text);
        ShortText copy(source);
        ShortText assigned = "other";
        assigned = source;
        // Starts on the heap with 24 bytes, so the assignment has to free a long text, whichever
        // kind the source is.
        ShortText assigned_over_long = Ansi(kLong + "!");
        assigned_over_long = source;
        // Changed before the checks: a copy that shared the source's memory would show it here.
        source = "changed";
        EXPECT_EQ(copy.Text().str(), c.text);
        EXPECT_EQ(assigned.Text().str(), c.text);
        EXPECT_EQ(assigned_over_long.Text().str(), c.text);
        ShortText moved(std::move(copy));
        EXPECT_EQ(moved.Text().str(), c.text);
        // Reading a moved-from text is allowed here, because Take leaves the other one empty, in
        // place and with a zero byte at its front.
        EXPECT_TRUE(copy.IsEmpty());
        ShortText taken = Ansi(kLong);
        taken = std::move(assigned);
        EXPECT_EQ(taken.Text().str(), c.text);
        EXPECT_TRUE(assigned.IsEmpty());
        EXPECT_EQ(std::string(assigned.c_str()), "");
        // Assigning a text to itself goes through the copy assignment, which returns before it
        // touches the value.
        ShortText& same = taken;
        taken = same;
        EXPECT_EQ(taken.Text().str(), c.text);
    }
}

TEST(ShortText, GrowsPastTheRoomAndJoinsWithTexts) {
    ShortText text = "9:05 AM";
    // The right side is joined first, as an AnsiString; the result has 7 + 3 + 8 = 18 bytes and
    // stays in place. The next addition brings it to 37 and onto the heap.
    text += " - " + AnsiString("10:35 AM");
    EXPECT_EQ(text, "9:05 AM - 10:35 AM");
    text += AnsiString(" and then some more");
    EXPECT_EQ(text, "9:05 AM - 10:35 AM and then some more");
    EXPECT_GT(text.Length(), ShortText::kRoom);
    EXPECT_EQ(text + ": " + AnsiString("Meeting"),
              "9:05 AM - 10:35 AM and then some more: Meeting");
    EXPECT_EQ(ShortText("") + AnsiString("x"), "x");
    // Back from the heap: the long text is deleted and the length is read from the record again.
    text = "";
    EXPECT_TRUE(text.IsEmpty());
}

} // namespace
