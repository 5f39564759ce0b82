// Tests of the tokenizers: the three splitters told apart on one table of inputs, line
// splitting, word pieces with links kept whole, the pair halves and the search words.
#include "foundation/tokenize.h"

#include "controls/linktext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// The results are copied into a standard vector so that EXPECT_EQ can compare a whole list at once
// and print both sides when they differ.
Texts ToTexts(const AList<AnsiString>& list) {
    Texts texts;
    for (int i = 0; i < list.Count(); ++i)
        texts.push_back(list.Item(i).str());
    return texts;
}

Texts ToTexts(const DynamicArray<AnsiString>& array) {
    Texts texts;
    for (int i = 0; i < array.Length(); ++i)
        texts.push_back(array[i].str());
    return texts;
}

// One input with the result expected from each splitter. All three get the comma and the space,
// but Tokenize and TokenizeWithSpaces take them as one set while Tokenize2 takes them as two
// separate arguments.
struct SplitCase {
    const char* text;
    Texts tokenize;    // Tokenize(text, ", ")
    Texts tokenize2;   // Tokenize2(text, ',', ' ')
    Texts with_spaces; // TokenizeWithSpaces(text, ", ")
};

// Tokenize gives no empty pieces. Tokenize2 cuts at commas only and keeps empty pieces, but adds
// none after a final comma; one space at a piece's end goes, so "a,  " gives "a" and " ", while
// the leading space of " a" stays. TokenizeWithSpaces leaves separators on the piece before them,
// and leading ones form a piece of their own.
TEST(TokenizersTest, ThreeSplittersOnOneTableOfInputs) {
    const SplitCase cases[] = {
        {"", {}, {}, {}},
        {"a,b", {"a", "b"}, {"a", "b"}, {"a,", "b"}},
        {",a,,b,", {"a", "b"}, {"", "a", "", "b"}, {",", "a,,", "b,"}},
        {",,,", {}, {"", "", ""}, {",,,"}},
        {"a ,b", {"a", "b"}, {"a", "b"}, {"a ,", "b"}},
        {" a", {"a"}, {" a"}, {" ", "a"}},
        {"a,  ", {"a"}, {"a", " "}, {"a,  "}},
        {"a  b", {"a", "b"}, {"a  b"}, {"a  ", "b"}},
        {"x", {"x"}, {"x"}, {"x"}},
    };
    for (const SplitCase& c : cases) {
        AList<AnsiString> list;
        // No expected result holds this item, so each comparison also proves that the splitter
        // empties the list before filling it. It is added again before every call for that reason.
        list.Add("left over");
        Tokenize(c.text, ", ", list);
        EXPECT_EQ(ToTexts(list), c.tokenize) << "Tokenize [" << c.text << "]";
        list.Add("left over");
        Tokenize2(c.text, ',', ' ', list);
        EXPECT_EQ(ToTexts(list), c.tokenize2) << "Tokenize2 [" << c.text << "]";
        list.Add("left over");
        TokenizeWithSpaces(c.text, ", ", list, false);
        EXPECT_EQ(ToTexts(list), c.with_spaces) << "TokenizeWithSpaces [" << c.text << "]";
    }
}

TEST(TokenizersTest, TokenizeSplitsAtEverySeparatorOfTheSet) {
    AList<AnsiString> list;
    Tokenize("a;b,c;,d", ",;", list);
    EXPECT_EQ(ToTexts(list), (Texts{"a", "b", "c", "d"}));
    // The set is given in the other order and the list still holds four items from the call
    // before, so neither the order of the separators nor old content may show in the result.
    Tokenize("a;b,c", ";,", list);
    EXPECT_EQ(ToTexts(list), (Texts{"a", "b", "c"}));
    Tokenize("\r\n\r\n", "\r\n", list);
    EXPECT_EQ(list.Count(), 0);
}

struct LinesCase {
    const char* text;
    Texts lines;
};

// A line feed ends a line and takes one carriage return before it along, so "a\r\r\nb" keeps the
// first of its two. A last line without a line feed also loses its final carriage return, and a
// text that ends in a line feed gives no extra empty line.
TEST(TokenizersTest, TokenizeLinesKeepsEmptyLines) {
    const LinesCase cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a\r", "b"}},
        {"a\nb\r", {"a", "b"}},
        {"\r\n\r\n", {"", ""}},
    };
    for (const LinesCase& c : cases) {
        AList<AnsiString> lines;
        TokenizeLines(c.text, lines);
        EXPECT_EQ(ToTexts(lines), c.lines) << c.text;
    }
}

TEST(TokenizersTest, PositionsAreOneBased) {
    // The earliest hit in the text counts, not the order of the set: the comma at 4 wins over the
    // semicolon at 6, though the semicolon is listed first. 0 means that nothing was found.
    EXPECT_EQ(FirstPos("abc,d;e", ";,"), 4);
    EXPECT_EQ(FirstPos("abc", ";,"), 0);
    EXPECT_EQ(FirstPos("", ","), 0);
    EXPECT_EQ(AnsiStringCharPos("abcb", 'b'), 2);
    EXPECT_EQ(AnsiStringCharPos("abc", 'x'), 0);
    // NextBreakPos gives the place just behind the first run of break characters: in "one   two"
    // the run covers 4 to 6, so the result is 7, the "t". A run that reaches the end of the text,
    // as here, gives 0, the same as no run at all.
    EXPECT_EQ(NextBreakPos("word   ", " "), 0);
    EXPECT_EQ(NextBreakPos("one   two", " "), 7);
    EXPECT_EQ(NextBreakPos("nobreak", " "), 0);
    EXPECT_EQ(NextBreakPos("  x", " \t"), 3);
    EXPECT_EQ(NextBreakPos("a\t b", " \t"), 4);
}

// Cutting may neither lose nor add a byte: the pieces put together must equal the input, with link
// handling on and off.
TEST(TokenizersTest, WordPiecesJoinToTheText) {
    const char* texts[] = {"",
                           "  lead",
                           "trail  ",
                           "a b\tc \t d",
                           " ",
                           "one",
                           "a  b   c    ",
                           "see C:\\My Files\\x.txt. Done",
                           "www.x.org, and (http://y.z) ok"};
    for (const char* text : texts) {
        for (bool links : {false, true}) {
            AList<AnsiString> pieces;
            TokenizeWithSpaces(text, " \t", pieces, links);
            std::string joined;
            for (const std::string& piece : ToTexts(pieces))
                joined += piece;
            EXPECT_EQ(joined, text) << links;
        }
    }
}

TEST(TokenizersTest, WordPiecesKeepLinksWhole) {
    // The finder is set for the whole process, not for one call, so it has to be taken out again
    // at the end of the test.
    SetLinkLengthFinder(&LinkLengthAt);
    AList<AnsiString> pieces;
    TokenizeWithSpaces("see C:\\My Files\\x.txt. Done", " ", pieces, true);
    // The link keeps its inner space and ends before the full stop, which becomes a piece of its
    // own together with the space behind it.
    EXPECT_EQ(ToTexts(pieces), (Texts{"see ", "C:\\My Files\\x.txt", ". ", "Done"}));
    // With the flag off the same text is cut at every space, even though a finder is set.
    TokenizeWithSpaces("see C:\\My Files\\x.txt. Done", " ", pieces, false);
    EXPECT_EQ(ToTexts(pieces), (Texts{"see ", "C:\\My ", "Files\\x.txt. ", "Done"}));
    TokenizeWithSpaces("go www.x.org now", " ", pieces, true);
    // A space directly after a link stays on the link's piece, as it does with a plain word.
    EXPECT_EQ(ToTexts(pieces), (Texts{"go ", "www.x.org ", "now"}));
    // The next test needs a process without a finder. The checks above are EXPECT, not ASSERT, so
    // a failed one still lets this line run.
    SetLinkLengthFinder(nullptr);
}

TEST(TokenizersTest, WithoutALinkFinderLinksAreCutLikeWords) {
    AList<AnsiString> pieces;
    TokenizeWithSpaces("see C:\\My Files\\x.txt. Done", " ", pieces, true);
    EXPECT_EQ(ToTexts(pieces), (Texts{"see ", "C:\\My ", "Files\\x.txt. ", "Done"}));
}

// Only the first colon counts: the value keeps later colons and its leading space. Without a colon
// the whole text is the name and the value is empty.
TEST(TokenizersTest, PairHalvesSplitAtTheFirstColon) {
    EXPECT_EQ(PairName("Subject: a: b"), "Subject");
    EXPECT_EQ(PairValue("Subject: a: b"), " a: b");
    EXPECT_EQ(PairName("no colon"), "no colon");
    EXPECT_EQ(PairValue("no colon"), "");
    EXPECT_EQ(PairName(":x"), "");
    EXPECT_EQ(PairValue("x:"), "");
}

struct SearchCase {
    const char* text;
    Texts words;
};

// An opening quote ends the word before it, an unclosed phrase runs to the end of the text, and an
// empty phrase gives no item.
TEST(TokenizersTest, SearchSplitFindsWordsAndPhrases) {
    const SearchCase cases[] = {
        {"one \"two words\" three", {"one", "two words", "three"}},
        {"a \"open phrase", {"a", "open phrase"}},
        {"a \"\" b", {"a", "b"}},
        {"word\"phrase here\"", {"word", "phrase here"}},
        {"  \t\r\n ", {}},
        {"x\ty\r\nz", {"x", "y", "z"}},
        {"\"a\"\"b\"", {"a", "b"}},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(ToTexts(SearchSplit(c.text, false)), c.words) << c.text;
    // With the flag set the text comes back as a single item, with its outer spaces and quotes
    // untouched.
    EXPECT_EQ(ToTexts(SearchSplit(" one \"phrase\" ", true)), Texts{" one \"phrase\" "});
}

// Words past the 99th are dropped. The bytes of a word past the 997th are dropped too and do not
// start a second word, hence the length of 1.
TEST(TokenizersTest, SearchSplitKeepsAtMost99WordsOf997Bytes) {
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "w ";
    EXPECT_EQ(SearchSplit(many.c_str(), false).Length(), 99);
    std::string long_word(1200, 'x');
    DynamicArray<AnsiString> words = SearchSplit(long_word.c_str(), false);
    // An ASSERT, because the next line reads the first item.
    ASSERT_EQ(words.Length(), 1);
    EXPECT_EQ(words[0].Length(), 997);
}

TEST(TokenizersTest, WordSplitStopsWhenTheArrayIsFull) {
    char buffer[100];
    char* words[2];
    EXPECT_EQ(lib_word_split_with_phrases(buffer, sizeof buffer, "a b c", words, 2), 2);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    // A buffer of 5 bytes leaves room for 3 bytes of text, so the word is cut to "abc" and still
    // counted.
    EXPECT_EQ(lib_word_split_with_phrases(buffer, 5, "abcdef", words, 2), 1);
    EXPECT_STREQ(words[0], "abc");
}

} // namespace
