// The translation table: the reader's rules on a fixture file, the test languages, the hash,
// the escapes, the layering of the files beside the program (in a real process whose program
// folder holds the fixture files) and the format guard of lang_getf.
#include "lang/lang.h"

#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(QM_SOURCE_DIR) + "/lang/testdata/";

std::vector<std::string> Languages() {
    AList<AnsiString> list = lang_quillpost_format_languages();
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); i++)
        out.push_back(list.Item(i).c_str());
    return out;
}

// Loads one fixture file as lang_load_quillpost_format does, without the program folder.
void LoadOne(const std::string& file, const char* name) {
    lang_load_quillpost_format("");
    lang_load_quillpost_format_do((kData + file).c_str(), name);
}

class Lang : public testing::Test {
  protected:
    void TearDown() override { lang_free(); }
};

TEST_F(Lang, ReadsPhrasesAndTheChosenLanguagesTranslations) {
    LoadOne("basic.dat", "french");
    struct Case {
        const char* phrase;
        const char* shown;
    } cases[] = {
        {"OK", "D'accord"},
        {"Ok", "Ok"},          // the comparison is exact
        {"Cancel", "Annuler"}, // no blank after the colon; the first line wins
        {"Trailing ", "Avec blanc"},
        {"Trailing", "Trailing"}, // a trailing blank makes another phrase
        {"Save", "Save"},         // two blanks put a blank into the language name
        {"Two\nLines", "Deux\nlignes"},
        {"\tTabbed \"quoted\" \\ \\x", "Tab \"cite\" \\ \\x"},
        {"Empty", "Empty"},   // empty translations are ignored
        {"NoColon", "Cache"}, // a '#' phrase is a comment: its line lands here
        {"#Hidden", "#Hidden"},
        {"", "Orphelin"}, // a translation before the first phrase
    };
    for (const Case& c : cases)
        EXPECT_STREQ(lang_get(c.phrase), c.shown) << c.phrase;
    EXPECT_STREQ(lang_current().c_str(), "french");
    EXPECT_EQ(Languages(), (std::vector<std::string>{"English", "French", "German", " French"}));

    const char* key = "Not in the file";
    EXPECT_EQ(lang_get(key), key); // the same pointer
    EXPECT_STREQ(alang_get("OK").c_str(), "D'accord");
}

TEST_F(Lang, AnotherLanguageOrNoneLeavesEnglish) {
    LoadOne("basic.dat", "German");
    EXPECT_STREQ(lang_get("OK"), "Okay");
    EXPECT_STREQ(lang_get("Cancel"), "Cancel");
    EXPECT_STREQ(lang_current().c_str(), "German");

    LoadOne("basic.dat", "");
    EXPECT_STREQ(lang_get("OK"), "OK");
    EXPECT_STREQ(lang_current().c_str(), "English");

    LoadOne("missing.dat", "French");
    EXPECT_STREQ(lang_current().c_str(), "English");
    EXPECT_EQ(Languages(), (std::vector<std::string>{"English"}));
}

TEST_F(Lang, TestLanguages) {
    LoadOne("testlangs.dat", "XXX");
    EXPECT_STREQ(lang_get("%s Installation"), "%s Xxxxxxxxxxxx");
    EXPECT_STREQ(lang_get("Cancel"), "Xxxxxx");
    EXPECT_STREQ(lang_current().c_str(), "XXX");
    EXPECT_EQ(Languages(), (std::vector<std::string>{"English", "XXX", "Wide"}));

    LoadOne("testlangs.dat", "wide");
    EXPECT_STREQ(lang_get("Open %d files"), "Wide Open %d files");
    EXPECT_STREQ(lang_get("Cancel"), "Cancel"); // before the "#wide" line
    EXPECT_STREQ(lang_current().c_str(), "Wide");
    EXPECT_STREQ(lang_getf("Open %d files"), "Wide Open %d files");
}

TEST_F(Lang, TheWideLanguageCutsALongLineBeforeACharacterThatWouldNotFitWhole) {
    // "Wide " and the line fill 998 bytes at most: the line's 993rd and 994th bytes are the
    // two of one character, which is left out whole.
    const std::string line = std::string(992, 'a') + "\xc3\xa9";
    const fs::path file = fs::path(std::getenv("TMPDIR")) / "widecut.dat";
    std::ofstream(file) << "#wide\n" << line << "\n";
    lang_load_quillpost_format("");
    lang_load_quillpost_format_do(file.string().c_str(), "wide");
    EXPECT_EQ("Wide " + std::string(992, 'a'), lang_get(line.c_str()));
    fs::remove(file);
}

TEST_F(Lang, TheTableKeepsTheFirstPairAndEmptiesWhole) {
    EXPECT_EQ(lang_htable_add("Yes", "Ja"), 1);
    EXPECT_EQ(lang_htable_add("Yes", "Jawohl"), 0);
    EXPECT_EQ(lang_htable_add("yes", "ja"), 1); // same bucket, another phrase
    EXPECT_STREQ(lang_get("Yes"), "Ja");
    EXPECT_STREQ(lang_get("yes"), "ja");
    lang_free_current();
    EXPECT_STREQ(lang_get("Yes"), "Yes");
    EXPECT_STREQ(lang_current().c_str(), "");
}

TEST_F(Lang, ThePhraseGeneratorSwitchGivesEnglish) {
    // The switch stays off for the rest of the process, so this test runs in a process of its
    // own and leaves the other tests translating.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lang_htable_add("Yes", "Ja");
            bool was_on = lang_translation_switch();
            lang_translation_switch_off();
            bool english = std::strcmp(lang_get("Yes"), "Yes") == 0;
            std::exit(was_on && !lang_translation_switch() && english ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Lang, Hash) {
    EXPECT_EQ(lang_hash(""), 0);
    for (const char* text : {"OK", "Cancel", "\xe9t\xe9", "\xff\xfe", "A much longer phrase."}) {
        int bucket = lang_hash(text);
        EXPECT_GE(bucket, 0);
        EXPECT_LT(bucket, 100);
    }
    EXPECT_EQ(lang_hash("CANCEL"), lang_hash("cancel"));
    // h = (0 * l * 12437 + l + 255313) % 100 for one byte: 'a' (97) gives 10.
    EXPECT_EQ(lang_hash("a"), 10);
    EXPECT_EQ(lang_hash("A"), 10);
    // Byte 0xFF counts as -1: (-1 + 255313) % 100 = 12.
    EXPECT_EQ(lang_hash("\xff"), 12);
}

TEST_F(Lang, Escapes) {
    char text[] = "a\\\\b\\rc\\nd\\te\\\"f\\xg\\";
    EXPECT_STREQ(slash_decode(text), "a\\b\rc\nd\te\"f\\xg\\");
    EXPECT_STREQ(slash_encode("a\\b\rc\nd\te\"f"), "a\\\\b\\rc\\nd\\te\\\"f");
    std::string long_text(1500, '\n');
    EXPECT_EQ(std::strlen(slash_encode(long_text.c_str())), 1000u);
}

TEST_F(Lang, ConversionComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"plain", "autre", true},
        {"%s and %d", "%s et %d", true},
        {"%s and %d", "%d et %s", false},
        {"100%%", "cent", true},
        {"%-10s|%5d", "%s|%d", true},
        {"%*d", "%d", false},
        {"%ld", "%d", false},
        {"%x", "%d", true},
        {"%f", "%g", true},
        {"%s", "%n", false},
        {"%s", "%1$s", false},
        {"%s", "%", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lang_same_conversions(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Runs the lookup helper in a folder of its own, beside the given translation files, and
// gives the lines it wrote: the current language, then "phrase=translation" per phrase.
std::vector<std::string> RunInFolder(const std::vector<std::string>& files,
                                     const std::vector<std::string>& phrases) {
    fs::path folder = fs::path(std::getenv("TMPDIR")) / "langprog";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "lang_testprog", folder / "lang_testprog");
    for (const std::string& file : files)
        fs::copy_file(kData + "layers/" + file, folder / file);
    std::string program = (folder / "lang_testprog").string();
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& phrase : phrases)
        argv.push_back(phrase.c_str());
    argv.push_back(nullptr);
    rtl_spawn_options options;
    options.search_path = false;
    int pid = 0;
    EXPECT_EQ(rtl_spawn(argv.data(), options, &pid), 0);
    int code = -1;
    EXPECT_EQ(rtl_spawn_wait(pid, -1, &code), 1);
    EXPECT_EQ(code, 0);
    std::ifstream in(folder / "result.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(LangFiles, OverrideFirstThenOtherFilesThenServerDefaultThenDefault) {
    std::vector<std::string> lines =
        RunInFolder({"current_language.txt", "lang_override.dat", "lang_extra.dat",
                     "lang_server_default.dat", "lang_default.dat"},
                    {"Hello", "Extra", "Server", "Default", "Goodbye", "Nowhere"});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"french", "Hello=Bonjour (override)", "Extra=Extra (extra)",
                                        "Server=Serveur (server)", "Default=Defaut (default)",
                                        "Goodbye=Au revoir (extra)", "Nowhere=Nowhere",
                                        "languages=English,French,Spanish"}));
}

TEST(LangFiles, MissingFilesAreNoError) {
    std::vector<std::string> lines =
        RunInFolder({"current_language.txt", "lang_default.dat"}, {"Hello", "Extra"});
    EXPECT_EQ(lines, (std::vector<std::string>{"french", "Hello=Bonjour (default)", "Extra=Extra",
                                               "languages=English,French,Spanish"}));

    lines = RunInFolder({"lang_override.dat"}, {"Hello"});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"English", "Hello=Hello", "languages=English,French"}));
}

} // namespace
