// String predicates and hex digits by tables of cases, and WildFind over a real folder.
#include "foundation/predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each row runs both tests on the same pair, so "ab" and "bc" show that a match at one end does
// not count at the other. The last two rows differ only in case and must fail.
TEST(Predicates, PrefixAndSuffixTests) {
    struct Case {
        const char* text;
        const char* part;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"", "", true, true},          {"abc", "", true, true},
        {"abc", "abcd", false, false}, {"abc", "ab", true, false},
        {"abc", "bc", false, true},    {"abc", "abc", true, true},
        {"Abc", "abc", false, false},  {"a.JPG", ".jpg", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibStartsWith(c.text, c.part), c.starts) << c.text << " / " << c.part;
        EXPECT_EQ(LibEndsWith(c.text, c.part), c.ends) << c.text << " / " << c.part;
    }
    // Embedded zero bytes are compared like any other byte.
    EXPECT_FALSE(LibStartsWith(AnsiString("a\0b", 3), AnsiString("a\0c", 3)));
    // The explicit lengths matter: built from the literal alone, "\0b" would be an empty text and
    // would match any ending.
    EXPECT_TRUE(LibEndsWith(AnsiString("x\0b", 3), AnsiString("\0b", 2)));
}

TEST(Predicates, CaseFreeTestsUseTheLocaleForNCAndOnlyAToZForEqNc) {
    EXPECT_TRUE(LibStartsWithNC("Subject: Hi", "SUBJECT:"));
    EXPECT_TRUE(LibEndsWithNC("photo.JPG", ".jpg"));
    // The prefix mixes both cases, so the test passes only if the umlaut is lowered as well as the
    // R.
    EXPECT_TRUE(LibStartsWithNC("ÄRGER", "äR"));
    EXPECT_TRUE(LibEndsWithNC("STRASSE ÜBER", "über"));
    EXPECT_FALSE(LibStartsWithNC("ab", "abc"));

    EXPECT_TRUE(LibEqNc("Hello", "hELLO"));
    EXPECT_FALSE(LibEqNc("Hello", "Hell"));
    // The lengths are equal, so it is the comparison of the letters that fails: the umlaut lies
    // outside a to z and keeps its case in LibEqNc.
    EXPECT_FALSE(LibEqNc("Ärger", "ärger"));
    EXPECT_TRUE(LibEqNc("", ""));
    EXPECT_FALSE(LibEqNc("[", "{")); // 0x5B and 0x7B differ by the case bit but are no letters
}

TEST(Predicates, CuttingTheEnd) {
    EXPECT_EQ(LibRemoveTailChars("abcdef", 2), "abcd");
    EXPECT_EQ(LibRemoveTailChars("abc", 3), "");
    EXPECT_EQ(LibRemoveTailChars("abc", 10), "");
    EXPECT_EQ(LibRemoveTailChars("abc", 0), "abc");

    // Only one of the two trailing backslashes goes; the function does not repeat until none is
    // left.
    EXPECT_EQ(LibRemoveLastCharIf("C:\\mail\\\\", '\\'), "C:\\mail\\");
    EXPECT_EQ(LibRemoveLastCharIf("C:\\mail", '\\'), "C:\\mail");
    EXPECT_EQ(LibRemoveLastCharIf("", '\\'), "");
    // A byte above 0x7F is negative where char is signed; it must still match, as text and
    // argument are both plain char.
    EXPECT_EQ(LibRemoveLastCharIf("ab\xE9", '\xE9'), "ab");
}

TEST(Predicates, SubStringFromAPosition) {
    EXPECT_EQ(LibSubStringFrom("abcdef", 1), "abcdef");
    EXPECT_EQ(LibSubStringFrom("abcdef", 3), "cdef");
    EXPECT_EQ(LibSubStringFrom("abcdef", 6), "f");
    // Position 7 is the first one past a text of 6 bytes, and position 1 of an empty text is past
    // its end in the same way.
    EXPECT_EQ(LibSubStringFrom("abcdef", 7), "");
    EXPECT_EQ(LibSubStringFrom("", 1), "");
}

TEST(Predicates, PicturesListsAndCounts) {
    for (const char* name : {"a.gif", "b.JPEG", "IMG.JPG", "x.bmp", "dir/p.Jpg"})
        EXPECT_TRUE(LibIsPicture(name)) << name;
    // "jpg" fails because the dot is part of each ending, and "a.gif.txt" because only the end of
    // the name counts.
    for (const char* name : {"a.png", "b.tif", "jpg", "a.gif.txt", ""})
        EXPECT_FALSE(LibIsPicture(name)) << name;

    AList<AnsiString> list;
    list.Add("inbox");
    list.Add("Sent");
    EXPECT_TRUE(LibListContains(list, "Sent"));
    EXPECT_FALSE(LibListContains(list, "sent"));
    // A list without elements contains nothing, not even the empty text.
    EXPECT_FALSE(LibListContains(AList<AnsiString>(), ""));

    EXPECT_EQ(LibCountChars("a,,b,", ','), 3);
    EXPECT_EQ(LibCountChars("aaa", 'a'), 3);
    // The length of 5 takes in the zero byte and the two commas behind it, but counting ends at
    // that zero, leaving one comma.
    EXPECT_EQ(LibCountChars(AnsiString("a,\0,,", 5), ','), 1);
    EXPECT_EQ(LibCountChars("", ','), 0);
}

TEST(HexDigits, DigitValues) {
    struct Case {
        char c;
        int value;
    };
    // Characters that are no digits give 0 just as '0' does, so a caller cannot detect a bad digit
    // from the result.
    const Case cases[] = {{'0', 0},  {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                          {'f', 15}, {'g', 0}, {'G', 0},  {' ', 0},  {'\xFF', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(lib_hex_digit(c.c), c.value) << c.c;
    // 4 * 16 + 1 = 65, and below 15 * 16 + 15 = 255, the largest value two digits can give.
    EXPECT_EQ(lib_hex_digits('4', '1'), 65);
    EXPECT_EQ(lib_hex_digits('f', 'F'), 255);
    EXPECT_EQ(lib_hex_digits('0', '0'), 0);
}

TEST(HexDigits, DigitsOfValuesAndBytes) {
    const char expected[] = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(lib_hex_char(v), expected[v]);
    EXPECT_EQ(lib_hex_char(16), '0');
    EXPECT_EQ(lib_hex_char(-1), '0');
    // 233 is 14 * 16 + 9, hence 'E' and '9'. The value 10 below shows that a small byte still has
    // a high digit, '0'.
    EXPECT_EQ(lib_hex_char1(233), 'E');
    EXPECT_EQ(lib_hex_char2(233), '9');
    EXPECT_EQ(lib_hex_char1(10), '0');
    EXPECT_EQ(lib_hex_char2(10), 'A');
    // Encoding and decoding must be exact inverses for every byte. Exchanged digits would show at
    // once: 10 is "0A", but "A0" is 160.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(lib_hex_digits(lib_hex_char1(byte), lib_hex_char2(byte)), byte);
}

// Sorted because the folder search fixes no order a test could rely on. Duplicates stay in, so a
// path listed twice makes the comparison fail.
std::vector<std::string> Texts(const AList<AnsiString>& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i)
        texts.push_back(list.Get(i).str());
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(WildFind, ListsFullPathsWithAFolderPartAndBareNamesWithout) {
    const fs::path folder = fs::temp_directory_path() / "langs";
    // This entry is a folder despite its file-like name: it must be listed with the files, since
    // WildFind does not tell them apart.
    fs::create_directories(folder / "lang_old.dat");
    for (const char* name : {"lang_de.dat", "lang_fr.dat", "readme.txt"})
        std::ofstream(folder / name) << "x";
    const std::string prefix = folder.string() + "/";
    // The expected paths repeat the folder part exactly as the pattern gave it, including its
    // final '/'.
    EXPECT_EQ(Texts(WildFind(AnsiString(prefix + "lang*.dat"))),
              (std::vector<std::string>{prefix + "lang_de.dat", prefix + "lang_fr.dat",
                                        prefix + "lang_old.dat"}));
    // A pattern without a folder part searches the current folder, so the test has to move there.
    // This changes the whole process, and relative paths used afterwards start from here.
    fs::current_path(folder);
    EXPECT_EQ(Texts(WildFind("*")), (std::vector<std::string>{"lang_de.dat", "lang_fr.dat",
                                                              "lang_old.dat", "readme.txt"}));
    // No match and a missing folder both give an empty list, so the count alone does not tell them
    // apart.
    EXPECT_EQ(WildFind("*.none").Count(), 0);
    EXPECT_EQ(WildFind(AnsiString(prefix + "missing/*")).Count(), 0);
}

} // namespace
