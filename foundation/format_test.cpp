// Text formatting: the scratch ring, the formatting limits, numbers and size captions,
// formatting through a translated format, and the string helpers.
#include "foundation/format.h"

#include "lang/lang.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/textmeasure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pins down the scratch ring's order, the cutting limits, the number and size captions, the check
// on translated formats and the string helpers. The ring keeps its position from one test to the
// next, so the ring tests compare the pointers they receive with each other and assume no starting
// buffer. Translations are shared state as well: tests add them with lang_htable_add, and TearDown
// drops them so that a later test starts from the plain keys.
class Format : public testing::Test {
  protected:
    void TearDown() override { lang_free_current(); }
};

TEST_F(Format, TheSixthScratchTextOverwritesTheFirst) {
    char* texts[6];
    // Six takes from five buffers bring the last one back to the buffer of the first, while the
    // four between keep their texts.
    for (int i = 0; i < 6; i++)
        texts[i] = stringf("text %d", i);
    EXPECT_EQ(texts[0], texts[5]);
    EXPECT_STREQ(texts[0], "text 5");
    for (int i = 1; i < 5; i++)
        EXPECT_STREQ(texts[i], ("text " + std::to_string(i)).c_str());
}

TEST_F(Format, NumbersTakeScratchBuffersAsTheRingCounts) {
    char* a = int_to_str(1);      // one buffer
    // One buffer holds the plain digits and the next the grouped text that is returned, so the
    // pointer b is the third buffer taken here.
    char* b = lib_comma(2000);    // two
    char* c = stringf("%s", "c"); // one
    char* d = int_to_str(4);      // one: five taken
    // This has to be checked before the next take, which reuses the buffer.
    EXPECT_STREQ(a, "1");
    char* e = int_to_str(5); // the sixth overwrites the first
    EXPECT_EQ(a, e);
    EXPECT_STREQ(a, "5");
    EXPECT_STREQ(b, "2,000");
    EXPECT_STREQ(c, "c");
    EXPECT_STREQ(d, "4");
}

TEST_F(Format, TheFileCopyBufferIsOneOfTheRingAndTakesNoTurn) {
    int hits = 0;
    // Five takes visit each buffer once wherever the ring stands, so exactly one of them is the
    // first buffer.
    for (int i = 0; i < 5; i++) {
        char* taken = get_tmp_bf();
        char* first = tmp_bf_first();
        if (taken == first) hits++;
    }
    EXPECT_EQ(hits, 1);
    // Four takes go through the other buffers and the fifth returns to this one, which holds only
    // if the two tmp_bf_first calls did not move the ring.
    char* next = get_tmp_bf();
    tmp_bf_first();
    tmp_bf_first();
    for (int i = 0; i < 4; i++)
        get_tmp_bf();
    EXPECT_EQ(get_tmp_bf(), next);
}

TEST_F(Format, LongTextsAreCutToTheScratchSize) {
    // Each input is longer than the buffer it goes to, and one byte of that buffer is kept for the
    // terminator: 5,000 leaves 4,999 and 10,000 leaves 9,999.
    std::string big(6000, 'y');
    EXPECT_EQ(std::strlen(stringf("%s", big.c_str())), 4999u);
    EXPECT_EQ(AnsiStringf("%s", big.c_str()).Length(), 4999);
    std::string huge(12000, 'z');
    EXPECT_EQ(alang_getf("%s", huge.c_str()).Length(), 9999);
}

TEST_F(Format, ThousandsSeparators) {
    // The pairs around 999 and 1,000 and around 999,999 and 1,000,000 show where a comma starts to
    // appear; -100 shows that the sign is not counted as a digit.
    struct Case {
        int n;
        const char* text;
    } cases[] = {{0, "0"},
                 {100, "100"},
                 {999, "999"},
                 {1000, "1,000"},
                 {999999, "999,999"},
                 {1000000, "1,000,000"},
                 {1234567, "1,234,567"},
                 {-1234, "-1,234"},
                 {-100, "-100"}};
    for (const Case& c : cases)
        EXPECT_STREQ(lib_comma(c.n), c.text) << c.n;
}

TEST_F(Format, ByteCaptions) {
    // The values sit at the changes of unit: 10,000 is the first count shown in KB and 10,240,000
    // (10,000 times 1,024) the first in MB. 2,147,483,648 is one more than the largest 32-bit int,
    // so it needs the 64-bit parameter.
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},          {1, "1 byte"},          {9999, "9,999 bytes"},
                 {10000, "9 KB"},         {10239999, "9,999 KB"}, {10240000, "9 MB"},
                 {2000000000, "1,907 MB"}, {5368709120LL, "5,120 MB"},
                 {2147483648LL, "2,048 MB"}};
    for (const Case& c : cases)
        EXPECT_STREQ(lib_bytes_string(c.bytes).c_str(), c.text);
    lang_htable_add("bytes", "Bytes %s");
    EXPECT_STREQ(lib_bytes_string(5).c_str(), "5 Bytes %s"); // a unit is never a format
}

TEST_F(Format, TranslatedFormats) {
    EXPECT_STREQ(alang_getf("%d files in %s", 3, "Inbox").c_str(), "3 files in Inbox");
    lang_htable_add("%d files in %s", "%d Dateien in %s");
    EXPECT_STREQ(alang_getf("%d files in %s", 3, "Inbox").c_str(), "3 Dateien in Inbox");
    EXPECT_STREQ(alang_get_format("%d files").c_str(), "%d files");
}

TEST_F(Format, ATranslationWithOtherConversionsIsNotUsed) {
    struct Case {
        const char* key;
        const char* translation;
    } cases[] = {
        {"%d of %s", "%s von %d"},         // order swapped
        {"%s saved", "%s %s gespeichert"}, // one more argument
        {"%s saved", "gespeichert"},       // one fewer
        {"%d%% done", "%n fertig"},        // a writing conversion
        {"%s saved", "%1$s gespeichert"},  // positional arguments
        {"%ld bytes", "%d Bytes"},         // another width of argument
        {"%.2f MB", "%.2x MB"},            // another kind
    };
    for (const Case& c : cases) {
        // The key "%s saved" occurs three times, so the table is emptied to test each translation
        // alone.
        lang_free_current();
        lang_htable_add(c.key, c.translation);
        // Callers pass arguments that fit the key. With "%s von %d" the number meant for "%d"
        // would be taken as a text pointer, so the key itself comes back.
        EXPECT_STREQ(lang_getf(c.key), c.key) << c.translation;
        EXPECT_STREQ(lang_get(c.key), c.translation); // the plain lookup still finds it
    }
    lang_free_current();
    lang_htable_add("%d of %s", "%d von %s");
    EXPECT_STREQ(alang_getf("%d of %s", 2, "drei").c_str(), "2 von drei");
    // Width and precision may change because the arguments are still a double and a text; "%%"
    // takes none.
    lang_htable_add("%5.1f%% of %-8s", "%.3f%% von %s");
    EXPECT_STREQ(lang_getf("%5.1f%% of %-8s"), "%.3f%% von %s"); // digits may differ
}

TEST_F(Format, BoundedFormattingIntoACallersBuffer) {
    char buffer[8];
    // The filling makes a write by one of the refused calls visible, as the first byte must still
    // be '#' after them.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(lprintf(nullptr, 8, "x"), -1);
    EXPECT_EQ(lprintf(buffer, 0, "x"), -1);
    EXPECT_EQ(lprintf(buffer, -3, "x"), -1);
    EXPECT_EQ(lprintf(buffer, 8, nullptr), -1);
    EXPECT_EQ(buffer[0], '#');

    // A size of 1 has room for the terminator alone, so the result is size - 1, which is 0.
    EXPECT_EQ(lprintf(buffer, 1, "%s", "abc"), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(lprintf(buffer, 8, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    // Eight characters would need nine bytes with the terminator, so the last one is cut.
    EXPECT_EQ(lprintf(buffer, 8, "%s", "12345678"), 7);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(lprintf(buffer, 8, "%s", "1234567890"), 7);
    EXPECT_STREQ(buffer, "1234567");
}

TEST_F(Format, StringHelpers) {
    EXPECT_STREQ(RemoveAmpersand("Save").c_str(), "Save");
    // Only the first sign goes; the later ones stay, even the one in front of a letter.
    EXPECT_STREQ(RemoveAmpersand("&Save & &Close").c_str(), "Save & &Close");
    EXPECT_STREQ(RemoveAmpersand("A&&B").c_str(), "A&B");
    EXPECT_STREQ(RemoveDoublePercents("100%%%% sure %% %").c_str(), "100% sure % %");

    EXPECT_STREQ(LibReplace("abc", "", "x").c_str(), "abc");
    EXPECT_STREQ(LibReplace("abc", "z", "x").c_str(), "abc");
    // The match at the start uses up two letters, and the single one left is too short for another
    // match.
    EXPECT_STREQ(LibReplace("aaa", "aa", "b").c_str(), "ba");
    // The replacement contains the search text, so searching the inserted part again would never
    // end.
    EXPECT_STREQ(LibReplace("a-b-c", "-", "--").c_str(), "a--b--c");
    EXPECT_STREQ(LibReplace("Ab ab", "ab", "X").c_str(), "Ab X");

    EXPECT_STREQ(GetFirstLine("one line").c_str(), "one line");
    EXPECT_STREQ(GetFirstLine("\r\nnext").c_str(), "");
    // The line feed comes before the carriage return here, so cutting at the carriage return alone
    // would leave two lines.
    EXPECT_STREQ(GetFirstLine("first\nsecond\rthird").c_str(), "first");

    EXPECT_TRUE(EqualNC("Hello", "hELLO"));
    EXPECT_FALSE(EqualNC("Hello", "Hello!"));
    EXPECT_FALSE(EqualNC("\xc9", "\xe9")); // accented letters keep their case
}

TEST_F(Format, SortingAndListEquality) {
    AList<AnsiString> items;
    // The order expected below is by byte value: 'B' (66) before 'a' (97), "a" before the longer
    // "ab", and 0xE9 last, where a signed comparison would put it first.
    for (const char* text : {"b", "B", "a", "\xe9", "ab", "A"})
        items.Add(AnsiString(text));
    AList<AnsiString> sorted = SortDynamicArrayOfAnsiString(items);
    std::vector<std::string> got;
    for (int i = 0; i < sorted.Count(); i++)
        got.push_back(sorted.Item(i).c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "a", "ab", "b", "\xe9"}));

    AList<AnsiString> a, b, c;
    EXPECT_TRUE(DynamicArrayAnsiStringCompare(a, b));
    a.Add(AnsiString("x"));
    a.Add(AnsiString("y"));
    b.Add(AnsiString("y"));
    b.Add(AnsiString("x"));
    c.Add(AnsiString("X"));
    c.Add(AnsiString("y"));
    // The lists hold the same items in another order, which counts as different; sorting b below
    // makes them equal.
    EXPECT_FALSE(DynamicArrayAnsiStringCompare(a, b));
    EXPECT_FALSE(DynamicArrayAnsiStringCompare(a, c));
    EXPECT_TRUE(DynamicArrayAnsiStringCompare(a, SortDynamicArrayOfAnsiString(b)));
}

TEST_F(Format, RunsOfBlanksAsWideAsAControl) {
    TWinControl measuring(nullptr);
    TControl target(nullptr);
    TFont* font = measuring.Font();
    // Width 0 still asks for 5 pixels, because the margin is added to whatever the control
    // measures.
    for (int width : {0, 40, 100}) {
        target.SetWidth(width);
        AnsiString spaces = MakeSpacesFor(&measuring, font, &target);
        ASSERT_GE(spaces.Length(), 1);
        EXPECT_EQ(spaces, AnsiString::StringOfChar(' ', spaces.Length()));
        EXPECT_GE(TextWidth(&measuring, font, spaces), width + 5) << width;
        // One blank fewer must be too narrow, which shows that the loop stopped at the first
        // sufficient length. A single blank is the minimum, so there is no shorter run to measure.
        if (spaces.Length() > 1) {
            AnsiString shorter = spaces.SubString(1, spaces.Length() - 1);
            EXPECT_LT(TextWidth(&measuring, font, shorter), width + 5) << width;
        }
    }
    // No run within the limit gets this wide, so the loop adds all its 100 blanks to the first
    // one.
    target.SetWidth(100000);
    EXPECT_EQ(MakeSpacesFor(&measuring, font, &target).Length(), 101);
}

} // namespace
