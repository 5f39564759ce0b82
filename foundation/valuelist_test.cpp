// Value list text: round trips with every escape, the decoder's rules on malformed input,
// the cursor readers and the list forms, the encoder's budget, and the server escape.
#include "foundation/valuelist.h"

#include "platform/vcl/stdctrls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the list into standard strings, so that whole lists can be compared and printed by
// EXPECT_EQ.
std::vector<std::string> Items(const AList<AnsiString>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); i++)
        out.push_back(list.Item(i).c_str());
    return out;
}

AList<AnsiString> ListOf(const std::vector<std::string>& items) {
    AList<AnsiString> list;
    for (const std::string& item : items)
        list.Add(AnsiString(item.c_str()));
    return list;
}

// Each row is checked in both directions. Decoding starts from the text in the table, not from the
// encoder's output, so a mistake shared by both functions can't cancel itself out.
TEST(ValueList, EncodesEachEscapedByte) {
    struct Case {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"", ":"},           {"plain text", "plain text:"},
        {"a\nb", "a\\nb:"},  {"a\rb", "a\\rb:"},
        {"a\\b", "a\\\\b:"}, {"a:b", "a\\cb:"},
        {"a|b", "a\\bb:"},   {"tab\there \xe9", "tab\there \xe9:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(EncodeValue(c.value).c_str()), c.encoded) << c.value;
        EXPECT_EQ(std::string(DecodeValue(c.encoded).c_str()), c.value) << c.encoded;
    }
}

TEST(ValueList, EveryEscapeAndLongValuesSurviveARoundTrip) {
    // The text also holds a backslash followed by a plain "n", which must come back as two bytes
    // and not as a line feed.
    const char* every = "\n\r\\:|\\n:c|\\\\";
    EXPECT_EQ(std::string(DecodeValue(EncodeValue(every)).c_str()), every);

    std::string longer;
    // Five of the six bytes in the cycle need an escape, so six bytes become 11 and the 3000
    // become 5500, plus the colon. That sends both the encoder and the decoder to the heap form of
    // their work buffer.
    for (int i = 0; i < 3000; i++)
        longer += "x:|\\\n\r"[i % 6];
    AnsiString encoded = EncodeValue(longer.c_str());
    EXPECT_GT(encoded.Length(), 4000);
    EXPECT_EQ(std::string(DecodeValue(encoded).c_str()), longer);
}

// Malformed input is never refused: the bytes that make no escape disappear and the rest is kept.
TEST(ValueList, DecodingDropsWhatIsNoEscape) {
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        {":", ""},
        {"no colon at all", "no colon at all"},
        {"a\\Nb:", "ab"}, // upper-case N is no line feed: both bytes vanish
        {"a\\xb:", "ab"},
        {"ab\\:rest:", "ab"}, // the colon is not hidden; the lone backslash is dropped
        {"ab\\", "ab"},
        {"first:second:", "first"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(DecodeValue(c.text).c_str()), c.decoded) << c.text;
}

TEST(ValueList, DecodesInPlaceAndGivesTheLength) {
    // Seven bytes shrink to five, as each of the two escapes turns into one byte.
    char text[] = "a\\nb\\\\c";
    EXPECT_EQ(tpl_unencode(text), 5);
    EXPECT_STREQ(text, "a\nb\\c");
}

TEST(ValueList, SavesOnlyNonEmptyItemsAndParsesTerminatedOnes) {
    AnsiString saved = SaveStringList(ListOf({"a", "", "b"}));
    EXPECT_STREQ(saved.c_str(), "a:b:");
    // ParseStringList writes zero bytes into its input, so it gets a writable copy of the saved
    // text.
    std::string text = saved.c_str();
    EXPECT_EQ(Items(ParseStringList(text.data())), (std::vector<std::string>{"a", "b"}));

    EXPECT_STREQ(SaveStringList(AList<AnsiString>()).c_str(), "");
    EXPECT_STREQ(SaveStringList(ListOf({"", ""})).c_str(), "");

    struct Case {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"one:two::", {"one", "two", ""}}, {"one:two", {"one"}}, {"", {}}, {"::", {"", ""}},
        {"a\\cb:c\\nd:", {"a:b", "c\nd"}},
    };
    for (Case& c : cases) {
        // Parsing cuts up the copy, which leaves c.text whole for the failure message.
        std::string copy = c.text;
        EXPECT_EQ(Items(ParseStringList(copy.data())), c.items) << c.text;
    }
    EXPECT_EQ(ParseStringList(nullptr).Count(), 0);
}

TEST(ValueList, ListsRoundTripWithEveryEscape) {
    // Together the items hold all five bytes that need an escape; a raw colon or line break left
    // in the saved text would change the number of items or break the line.
    std::vector<std::string> items = {"C:\\dir\\file", "line one\r\nline two", "a|b:c", "x"};
    std::string text = SaveStringList(ListOf(items)).c_str();
    EXPECT_EQ(Items(ParseStringList(text.data())), items);
}

TEST(ValueList, CursorReadsValuesAndEndsInEmptyOnes) {
    // The space before 40 is skipped as leading white space. After the third value the cursor
    // stands on the closing zero, and every further read finds an empty value, which counts as 0.
    char text[] = "12:-7: 40:";
    char* cursor = text;
    EXPECT_EQ(next_int_value_from(&cursor), 12);
    EXPECT_EQ(next_int_value_from(&cursor), -7);
    EXPECT_EQ(next_int_value_from(&cursor), 40);
    EXPECT_EQ(next_int_value_from(&cursor), 0);
    EXPECT_EQ(next_int_value_from(&cursor), 0);

    char rest[] = "done:tail";
    cursor = rest;
    EXPECT_STREQ(next_value_from(&cursor, true), "done");
    // The refused call below still moves the cursor to the end of the text, so the tail can only
    // be read again from this saved position.
    char* keep = cursor;
    EXPECT_EQ(next_value_from(&cursor, true), nullptr); // the unterminated tail
    cursor = keep;
    EXPECT_STREQ(next_value_from(&cursor, false), "tail");
    EXPECT_STREQ(next_value_from(&cursor, false), "");
    EXPECT_STREQ(next_value_from(&cursor, false), "");

    // Digits count only at the start of a value, so "x7" gives 0 just as "abc" does. A result of 0
    // therefore doesn't tell a real zero from text or from the end of the list.
    char words[] = "abc:x7:";
    cursor = words;
    EXPECT_EQ(next_int_value_from(&cursor), 0);
    EXPECT_EQ(next_int_value_from(&cursor), 0);
}

TEST(ValueList, EncoderNeverSplitsAnEscapeOrOverrunsItsBudget) {
    char out[16];
    // With 4 bytes left the pair is still written whole; that leaves 2, too few to go on, so "a"
    // is dropped.
    tpl_encode(":abc", out, 4);
    EXPECT_STREQ(out, "\\c");
    // The plain "a" takes the budget from 4 to 3, which already ends the text, although "ab" and
    // its zero byte would have fitted.
    tpl_encode("abc", out, 4);
    EXPECT_STREQ(out, "a");
    tpl_encode("abcdefghij", out, 8);
    EXPECT_STREQ(out, "abcde");
    tpl_encode("a:::", out, 7);
    EXPECT_STREQ(out, "a\\c\\c");

    // Small budgets are tried one by one on a text that consists of escapes only. Budgets 1 to 3
    // give the empty text.
    for (int budget = 1; budget < 12; budget++) {
        char guard[20];
        // The fill makes a stray write visible: guard[budget] is the first byte behind the allowed
        // room and must still be "#" afterwards.
        std::memset(guard, '#', sizeof(guard));
        tpl_encode("\n\n\n\n\n\n\n\n", guard, budget);
        EXPECT_LE(int(std::strlen(guard)), budget - 1);
        EXPECT_EQ(guard[budget], '#') << budget;
    }
}

// Colon and vertical bar pass unchanged here, unlike in EncodeValue. The two escapes can't be
// swapped: tpl_unencode doesn't know the escaped quote and would drop it.
TEST(ValueList, SpaceEncodingEscapesOnlyQuotesBackslashesAndLineBreaks) {
    EXPECT_STREQ(LibSpaceEncode("a \"b\" c:d|e").c_str(), "a \\\"b\\\" c:d|e");
    EXPECT_STREQ(LibSpaceEncode("x\\y\r\nz").c_str(), "x\\\\y\\r\\nz");
    EXPECT_STREQ(LibSpaceEncode("").c_str(), "");
}

TEST(ValueList, ComboBoxesAndLists) {
    TComboBox combo(nullptr);
    // "other" stands twice on purpose: only entries equal to the edit text are left out, and other
    // duplicates stay.
    for (const char* entry : {"first", "typed", "other", "other"})
        combo.Items()->Add(entry);
    combo.SetText("typed");
    AList<AnsiString> list;
    // An old item that must be gone after the call, since ComboToList empties the list first.
    list.Add(AnsiString("stale"));
    ComboToList(&combo, &list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"typed", "first", "other", "other"}));

    // An empty edit text still takes the first place in the list. "typed" no longer equals it and
    // so appears again at its own place among the entries.
    combo.SetText("");
    ComboToList(&combo, &list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "first", "typed", "other", "other"}));

    TComboBox target(nullptr);
    target.Items()->Add("kept");
    target.SetText("before");
    // With no item there is no first one, so the edit text stays as well.
    ListToCombo(AList<AnsiString>(), &target);
    EXPECT_STREQ(target.Text().c_str(), "before");
    EXPECT_EQ(target.Items()->Count(), 1);
    // The new entries go behind "kept", which makes three, and "a" replaces the edit text.
    ListToCombo(ListOf({"a", "b"}), &target);
    EXPECT_STREQ(target.Text().c_str(), "a");
    // An ASSERT, because the lines below read entries by index.
    ASSERT_EQ(target.Items()->Count(), 3);
    EXPECT_STREQ(target.Items()->Strings(0).c_str(), "kept");
    EXPECT_STREQ(target.Items()->Strings(2).c_str(), "b");
}

} // namespace
