// Tests of the text work of the rich edit with links: preparing texts (UTF-16 and line
// breaks), quote runs by depth, and which links are coloured.
#include "controls/richtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text work through tables of cases, with runs compared as the substrings they cut
// instead of as numbers. Bytes builds inputs that may hold zeros or values above 127, Str turns
// results into strings that compare by length, and Texts cuts the runs out. Each failure message
// carries the case's name or text.
AnsiString Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    // The explicit length keeps zero bytes, which every ASCII character in UTF-16 brings with it.
    return AnsiString(out.data(), static_cast<int>(out.size()));
}

std::string Str(const AnsiString& a) {
    return std::string(a.c_str(), static_cast<size_t>(a.Length()));
}

// The texts of the runs, so that the cases read as the text they cut.
std::vector<std::string> Texts(const AnsiString& text, const std::vector<TextRun>& runs) {
    std::vector<std::string> out;
    for (const TextRun& r : runs)
        out.push_back(
            Str(text).substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start)));
    return out;
}

// Units are little-endian: 0xAC 0x20 is U+20AC, three bytes in UTF-8, and 'A' 'B' is U+4241. A
// lone last byte becomes U+FFFD, and the big-endian mark is not decoded, so those four bytes come
// back unchanged.
TEST(PrepareLinksText, DecodesUtf16WholeAndLeavesOneCharacterPerLineBreak) {
    struct Case {
        const char* what;
        AnsiString in;
        std::string out;
    } cases[] = {
        {"UTF-16 with its mark", Bytes({0xFF, 0xFE, 'H', 0, 0xE9, 0, '\r', 0, '\n', 0, 'x', 0}),
         "H\xC3\xA9\nx"},
        // The low bytes alone would give "\xAC" and "\x01".
        {"characters above one byte", Bytes({0xFF, 0xFE, 0xAC, 0x20, 0x01, 0x01}),
         "\xE2\x82\xAC\xC4\x81"},
        {"a first character above 255", Bytes({0xFF, 0xFE, 'A', 'B'}), "\xE4\x89\x81"},
        {"a last odd byte", Bytes({0xFF, 0xFE, 'A', 0, 'B'}), "A\xEF\xBF\xBD"},
        {"no mark", Bytes({0xFE, 0xFF, 0, 'A'}), std::string("\xFE\xFF\0A", 4)},
        {"CR LF and lone CR", AnsiString("a\r\nb\rc\n"), "a\nbc\n"},
        {"UTF-8 stays", AnsiString("\xC3\xA4 x"), "\xC3\xA4 x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Str(PrepareLinksText(c.in))) << c.what;
}

// The second case shows a depth of 2 splitting quoted lines into two runs, while depths 1 and 3
// both count as quoted. Runs keep their final line feed when the text has one.
TEST(FindQuoteRuns, OddDepthsAreQuotedInMaximalRuns) {
    struct Case {
        const char* text;
        std::vector<std::string> runs;
    } cases[] = {
        {"no quotes\nhere", {}},
        {"a\n> one\n> two\n>> even\n>>> three\nend", {"> one\n> two\n", ">>> three\n"}},
        {"> first line", {"> first line"}},
        {"text\n>last\n>lines", {">last\n>lines"}},
        {">> two\n>>>> four", {}},
        {" > not at the start\n>", {">"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.runs, Texts(c.text, FindQuoteRuns(c.text))) << c.text;
}

TEST(FindLinkRuns, FindsEveryLinkAfterASeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> links;
    } cases[] = {
        {"see www.example.com. more", {"www.example.com"}},
        {"(http://x.org/a) and mailto:a@b.c next", {"http://x.org/a", "mailto:a@b.c"}},
        {"C:\\Program Files\\App\\x.txt is here", {"C:\\Program Files\\App\\x.txt"}},
        {"ftp.example.org\n<https://y.net>", {"ftp.example.org", "https://y.net"}},
        {"xwww.example.com www.2x www.a", {"www.a"}},
        {"C:\\ alone", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.links, Texts(c.text, FindLinkRuns(c.text))) << c.text;
}

TEST(FindLinkRuns, ColoursAtMostOneHundredAndOneLinks) {
    std::string text;
    // The space after each address is the separator that lets the next one count as a link.
    for (int i = 0; i < 150; ++i)
        text += "http://host" + std::to_string(i) + ".example/ ";
    const std::vector<TextRun> runs = FindLinkRuns(AnsiString(text.c_str()));
    // ASSERT ends the test on a wrong count, so back() below is not called on an empty list. Hosts
    // count from 0, which makes host100 the 101st link.
    ASSERT_EQ(static_cast<size_t>(kMostColouredLinks + 1), runs.size());
    EXPECT_EQ("http://host100.example/", Texts(text.c_str(), runs).back());
}

} // namespace
