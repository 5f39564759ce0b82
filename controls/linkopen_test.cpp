// Opening links: which clicked links may reach the desktop, and what the desktop's opener is
// given (the opener is the recording script of linkopen_testing.h, a real process).
#include "controls/linkopen.h"

#include <gtest/gtest.h>

#include "controls/linkopen_testing.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qm::controls::test::Opener;

TEST(LinkOpen, OnlyWebMailAndFtpLinksMayBeOpened) {
    struct Case {
        const char* link;
        bool allowed;
    } cases[] = {
        {"http://example.com/a", true},
        {"HTTPS://example.com/", true},
        {"https:x", true},
        {"mailto:ann@example.com", true},
        {"ftp://ftp.example.com/my file.txt", true},
        {"http:", false}, // nothing after the scheme
        {"ftp:/x", false},
        {"www.example.com", false}, // NormaliseLink gives the http:// form first
        {"C:\\Program Files\\App\\x.exe", false},
        {"\\\\server\\share\\run.bat", false},
        {"/usr/bin/xterm", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-e", false},
        {"--help", false},
        {"-http://example.com", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, LinkMayBeOpened(c.link)) << c.link;
}

TEST_F(Opener, AClickedAddressReachesTheOpenerAsOneArgument) {
    EXPECT_TRUE(OpenClickedLink("ftp://ftp.example.com/my file; rm -rf x"));
    EXPECT_EQ(std::vector<std::string>{"1 [ftp://ftp.example.com/my file; rm -rf x]"}, Opened(1));
}

TEST_F(Opener, AFilePathFromATextIsNeverHandedOver) {
    // A real script that a path link names: written as the text would hold it, with
    // backslashes, "\\<path>" is the network form of the grammar and names the same file here.
    const fs::path program = dir_ / "run.sh";
    std::ofstream(program) << "#!/bin/sh\ntouch \"$0.ran\"\n";
    fs::permissions(program, fs::perms::owner_all);
    std::string as_text = "\\" + program.string();
    for (char& c : as_text)
        if (c == '/') c = '\\';
    EXPECT_FALSE(OpenClickedLink(as_text.c_str()));
    EXPECT_FALSE(OpenClickedLink("-e"));
    EXPECT_FALSE(OpenClickedLink(("-" + program.string()).c_str()));
    // The program's own target still opens, so the opener was there to be called.
    EXPECT_TRUE(dolink(program.string().c_str()));
    EXPECT_EQ(std::vector<std::string>{"1 [" + program.string() + "]"}, Opened(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1u, Opened(0).size());
    EXPECT_FALSE(fs::exists(program.string() + ".ran"));
}

TEST_F(Opener, DolinkFailsForNothingAndForAMissingFile) {
    EXPECT_FALSE(dolink(nullptr));
    EXPECT_FALSE(dolink(""));
    EXPECT_FALSE(dolink((dir_ / "missing.log").string().c_str()));
    EXPECT_TRUE(dolink("mailto:support@example.com?subject=Crash"));
    EXPECT_EQ(std::vector<std::string>{"1 [mailto:support@example.com?subject=Crash]"}, Opened(1));
}

} // namespace
