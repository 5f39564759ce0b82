// Tests of word wrap and reply quoting: the piece splitter, line lengths, the 90-character
// allowance, rewrapping at 80 with quote marks, long words, and the quoted reply form.
#include "foundation/wordwrap.h"

#include "baselib/alloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lang/lang.h"

namespace {

// Copies the pieces into strings before they are freed, then checks that lib_list_free gives 1 and
// clears the first pointer.
std::vector<std::string> Split(const char* text, const char* separators, int capacity = 100) {
    std::vector<char*> pieces(static_cast<size_t>(capacity));
    const int count = lib_word_split(text, separators, pieces.data(), capacity);
    std::vector<std::string> result(pieces.begin(), pieces.begin() + count);
    EXPECT_EQ(lib_list_free(pieces.data(), count), 1);
    if (count > 0) {
        EXPECT_EQ(pieces[0], nullptr);
    }
    return result;
}

// Puts blanks between the words but none at the end: three times "ab" gives 8 bytes.
std::string Words(int count, const char* word) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(word) + (i + 1 < count ? " " : "");
    return text;
}

TEST(WordSplitTest, PiecesCarryTheSeparatorsBehindThem) {
    EXPECT_EQ(Split("  ab cd  e", " "), (std::vector<std::string>{"  ", "ab ", "cd  ", "e"}));
    EXPECT_EQ(Split("a\r\n\r\nb\n", "\r\n"), (std::vector<std::string>{"a\r\n\r\n", "b\n"}));
    EXPECT_EQ(Split("", " "), std::vector<std::string>());
    EXPECT_EQ(Split("a b c d", " ", 2), (std::vector<std::string>{"a ", "b "}));
    // With no separator to cut at, only the byte limit applies: 49,999 + 49,999 + 20,002 bytes.
    std::string huge(120000, 'x');
    std::vector<std::string> pieces = Split(huge.c_str(), " ");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 49999u);
    EXPECT_EQ(pieces[2].size(), 120000u - 2 * 49999u);
}

TEST(WordSplitTest, LineLengths) {
    EXPECT_EQ(lib_line_len(">> > text\r\n", "> \t", 10), 4);
    // Only the two leading marks are skipped, so the blank, the third mark and the next blank
    // count along with "text": 7.
    EXPECT_EQ(lib_line_len(">> > text\r\n", "> \t", 2), 7);
    EXPECT_EQ(lib_line_len("\r\n", "> \t", 10), 0);
    EXPECT_EQ(lib_max_line_len("ab\r\nabcd\nabc"), 4);
    EXPECT_EQ(lib_max_line_len(""), 0);
}

// A line of exactly 90 is the longest that still takes the unchanged path.
TEST(WordWrapTest, LeavesTextsWithoutLinesOver90Alone) {
    const std::string ninety(90, 'x');
    const std::string text = "short\r\n" + ninety + "\r\n" + std::string(85, 'y');
    EXPECT_EQ(WordWrap(text.c_str()), text.c_str());
}

TEST(WordWrapTest, RewrapsALongLineAt80) {
    const std::string line = Words(100, "abcd");
    const std::string text = line + "\r\n";
    const std::string wrapped = WordWrap(text.c_str()).str();
    // Each full line holds sixteen words of 5 bytes with their blanks, 80 in all, plus the added
    // line break. Six such lines use 96 of the 100 words and leave four.
    const std::string full = Words(16, "abcd") + " \r\n";
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += full;
    expected += Words(4, "abcd") + "\r\n";
    EXPECT_EQ(wrapped, expected);
    EXPECT_EQ(full.size(), 82u);
}

// The first line is 98 bytes, 95 without its marks, and is rewrapped. The second is 91 bytes but
// only 88 without them, so it stays. The marks are not repeated on the continuation line.
TEST(WordWrapTest, QuoteMarksGetAnAllowance) {
    const std::string long_quoted = ">> " + std::string(47, 'a') + " " + std::string(47, 'b');
    const std::string short_quoted = ">> " + std::string(88, 'q');
    const std::string text = long_quoted + "\r\n" + short_quoted + "\r\n";
    const std::string wrapped = WordWrap(text.c_str()).str();
    EXPECT_NE(wrapped.find("\r\n" + short_quoted + "\r\n"), std::string::npos);
    EXPECT_EQ(wrapped.find(long_quoted), std::string::npos);
    EXPECT_EQ(wrapped.substr(0, 3 + 47 + 3), ">> " + std::string(47, 'a') + " \r\n");
}

// 7 + 121 bytes exceed 80, so "before " ends its line. The long word then starts an empty line and
// is taken whole, and "after" no longer fits behind it.
TEST(WordWrapTest, ALongWordStandsAlone) {
    const std::string word(120, 'w');
    const std::string text = "before " + word + " after";
    EXPECT_EQ(WordWrap(text.c_str()).str(), "before \r\n" + word + " \r\nafter");
}

// 20,000 bytes still fit in one piece, so the cut comes from the buffer in which the line is
// rebuilt.
TEST(WordWrapTest, RebuiltLinesAreCutAt9999Bytes) {
    std::string word(20000, 'w');
    char* wrapped = lib_split_to_lines3(word.c_str(), 80, "> \t", 10, 90);
    EXPECT_EQ(std::string(wrapped), std::string(9999, 'w'));
    lib_free(wrapped);
}

TEST(QuoteMessageTest, QuotesEveryLineWithoutABlank) {
    // The empty line in the middle gets a mark, and the last line gets a line break it did not
    // have.
    EXPECT_EQ(LibQuoteMessage("one\r\n\r\ntwo"), ">one\r\n>\r\n>two\r\n");
    EXPECT_EQ(LibQuoteMessage("one\r\ntwo\r\n"), ">one\r\n>two\r\n");
    EXPECT_EQ(LibQuoteMessage(""), "");
}

TEST(QuoteMessageTest, UsesTheTranslatedQuoteMark) {
    const std::string path = std::string(std::getenv("TMPDIR")) + "/lang_quote.dat";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The entry gives "|" as the text for the key ">" in the language "Test", which the load below
    // selects.
    std::fputs(">\n\tTest: |\n", file);
    std::fclose(file);
    lang_load_quillpost_format_do(path.c_str(), "Test");
    ASSERT_STREQ(lang_get(">"), "|");
    EXPECT_EQ(LibQuoteMessage("a\r\nb"), "|a\r\n|b\r\n");
    lang_free_current(); // the other tests quote with the English mark
}

} // namespace
