// Opening links: which clicked links may reach the desktop, and what the desktop's opener is
// given. The opener is a real process: a script named xdg-open first on PATH that records
// how many arguments it got and each of them.
#include "controls/linkopen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

class Opener : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(std::getenv("TMPDIR")) / "linkopen";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        log_ = dir_ / "opened.txt";
        const fs::path script = dir_ / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; "
                                 "done; printf '\\n'; } >> \"$QM_OPENER_LOG\"\n";
        fs::permissions(script, fs::perms::owner_all);
        old_path_ = std::getenv("PATH");
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        setenv("QM_OPENER_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("QM_OPENER_LOG");
    }
    // The recorded calls, once there are count of them (or after ten seconds).
    std::vector<std::string> Opened(size_t count) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }
    fs::path dir_, log_;
    std::string old_path_;
};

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
