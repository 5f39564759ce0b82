// Tests of the start switches: single arguments, whole command lines with "-sharefile", and
// the path test of file names.
#include "shell/startflags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Offer appends here, so names pile up across calls until a test clears the vector.
std::vector<std::string> offered;
int offers = 0;

// Counts calls apart from names, so that a call with an empty list, which adds nothing to offered,
// still shows up in offers.
void Offer(const AList<AnsiString>& names) {
    ++offers;
    for (int i = 0; i < names.Count(); ++i)
        offered.push_back(names.Item(i).c_str());
}

TEST(StartFlags, EachSwitchGivesItsFlagAndNothingElseGivesAny) {
    struct Case {
        const char* argument;
        int flags;
    };
    // Two spellings may share one bit, as "-cal" and "-calendar" share 0x2. "-sharefile" gives 0
    // here because it only has an effect within a whole command line.
    const Case cases[] = {
        {"-tray", 0x1},
        {"-notray", 0x200},
        {"-prefs", 0x400},
        {"-stop", 0x10},
        {"-cal", 0x2},
        {"-calendar", 0x2},
        {"-msg", 0x80},
        {"-messaging", 0x80},
        {"-test", 0x40},
        {"-fs", 0x4},
        {"-filesharing", 0x4},
        {"-putfile", 0x4},
        {"-crash", 0x20},
        {"-memcrash", 0x100},
        // Byte for byte, the whole argument: no case folding, prefix or abbreviation.
        {"-CAL", 0},
        {"-calendars", 0},
        {"-ca", 0},
        {"cal", 0},
        {"-cal ", 0},
        {"", 0},
        {"-sharefile", 0},
        {"-elog", 0},
        {"-path", 0},
        {"-install", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuillmateParseArg(c.argument), c.flags) << '"' << c.argument << '"';
    EXPECT_EQ(QuillmateParseArg(nullptr), 0);
}

TEST(StartFlags, AWholeCommandLine) {
    // The handler stays installed beyond this call, so the test takes it out again once the table
    // is done.
    SetShareFilesHandler(&Offer);
    struct Case {
        std::vector<const char*> arguments; // after the program path
        int flags;
        std::vector<std::string> shared;
    };
    // The tray bit 0x1 is present unless "-notray" appears, which wins in either order. So "-cal"
    // with "-prefs" gives 0x1 + 0x2 + 0x400 = 0x403. Everything after "-sharefile" is a name, even
    // "-cal", and sets no bit.
    const std::vector<Case> cases = {
        {{}, 0x1, {}},
        {{"-notray"}, 0x200, {}},
        {{"-tray", "-notray"}, 0x200, {}},
        {{"-notray", "-tray"}, 0x200, {}},
        {{"-cal", "-prefs"}, 0x403, {}},
        {{"-stop", "-cal"}, 0x13, {}},
        {{"-CAL"}, 0x1, {}},
        {{"-calendars"}, 0x1, {}},
        {{"-elog", "-path", "x"}, 0x1, {}},
        {{"-sharefile", "a b.txt", "-cal"}, 0x1, {"a b.txt", "-cal"}},
        {{"-cal", "-sharefile", "rel/f.txt", "/abs/g"}, 0x3, {"rel/f.txt", "/abs/g"}},
        {{"-cal", "-sharefile"}, 0x3, {}},
        {{"-notray", "-sharefile", "x", "-tray"}, 0x200, {"x", "-tray"}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"/opt/quillmate/quillmate"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // Both records must be reset before the parse, which calls Offer itself.
        offered.clear();
        offers = 0;
        EXPECT_EQ(QuillmateParseArgs(argv.data(), static_cast<int>(argv.size())), c.flags)
            << argv.size();
        EXPECT_EQ(offered, c.shared) << argv.size();
        // All names arrive in a single call, and a trailing "-sharefile" without names makes none.
        EXPECT_EQ(offers, c.shared.empty() ? 0 : 1) << argv.size();
    }
    SetShareFilesHandler(nullptr);
    const char* alone[] = {"/other/copy"};
    EXPECT_EQ(QuillmateParseArgs(alone, 1), 0x1);
}

TEST(StartFlags, WhetherANameHoldsAPath) {
    struct Case {
        const char* name;
        bool path;
    };
    // Only the start of the name decides: a slash, a backslash or a drive with its colon. A
    // separator further in, as in "sounds/ding.wav", does not count.
    const Case cases[] = {
        {"C:\\sounds\\ding.wav", true},
        {"\\sounds\\ding.wav", true},
        {"\\\\server\\s", true},
        {"C:", true},
        {"/usr/share/ding.wav", true},
        {"ding.wav", false},
        {"sounds\\ding.wav", false},
        {"sounds/ding.wav", false},
        {"", false},
        {"d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibHasPath(c.name), c.path) << c.name;
}

} // namespace
