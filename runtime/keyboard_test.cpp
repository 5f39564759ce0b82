// The key notation's help text, drops, drop points and detached program starts.
#include "runtime/keyboard.h"

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "platform/win/shell.h"
#include "platform/win/wndmgr.h"
#include "runtime/logring_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(Keyboard, PasteTextKeysListsTheFourteenNames) {
    EXPECT_STREQ("<ctrl>, <shift>, <alt>, <esc>, <enter>, <tab>, <up>, <down>, <left>, <right>, "
                 "<end>, <home>, <page-up>, <page-down>",
                 LibPasteTextKeys().c_str());
}

long g_second = 0;
long TestSeconds() {
    return g_second;
}

// A form of ours in front, so that a paste has a foreground window to go to (off X11 the
// keys themselves go nowhere: what is tested here is the decision and the log).
class Paste : public testing::Test {
  protected:
    void SetUp() override {
        form_.SetBounds(40, 40, 200, 100);
        form_.Show();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        TTimer wake(nullptr);
        wake.SetInterval(10);
        Application->LoopUntil([&] {
            return GetForegroundWindow() != nullptr || std::chrono::steady_clock::now() >= end;
        });
        ASSERT_NE(nullptr, GetForegroundWindow());
        SetPasteClock(TestSeconds);
    }
    void TearDown() override { SetPasteClock(nullptr); }
    TForm form_{nullptr};
};

TEST_F(Paste, TheSixthCallWithinOneSecondIsRefusedAndTheNextSecondTakesThemAgain) {
    g_second = 5000;
    for (int call = 1; call <= 5; ++call)
        EXPECT_TRUE(LibPasteText("x")) << "call " << call;
    EXPECT_FALSE(LibPasteText("x")); // the sixth
    EXPECT_FALSE(LibPasteText("x")); // and every further one in that second
    g_second = 5001;
    for (int call = 1; call <= 5; ++call)
        EXPECT_TRUE(LibPasteText("x")) << "call " << call << " of the next second";
    EXPECT_FALSE(LibPasteText("x"));
    g_second = 5003; // a later second starts a fresh count
    EXPECT_TRUE(LibPasteText("x"));
}

TEST_F(Paste, ThePastedTextIsKeptOutOfTheLog) {
    g_second = 7000;
    msg_ring_init(50);
    ASSERT_TRUE(LibPasteText("hunter2-Secret<ctrl-v>"));
    bool logged = false;
    for (const std::string& line : LogRingLines()) {
        EXPECT_EQ(std::string::npos, line.find("hunter2")) << line;
        EXPECT_EQ(std::string::npos, line.find("Secret")) << line;
        EXPECT_EQ(std::string::npos, line.find("ctrl-v")) << line;
        if (line.find("LibPasteText(22 characters)") != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged) << "the paste is logged by its length";
}

// A real file whose path is exactly length bytes long, under folder.
std::string FileOfPathLength(const fs::path& folder, size_t length) {
    std::string path = folder.string() + "/";
    while (path.size() + 100 < length)
        path += std::string(90, 'd') + "/";
    fs::create_directories(path);
    path += std::string(length - path.size(), 'f');
    std::ofstream(path) << "dropped";
    return path;
}

// A dropped path is read at its full length, however long: a cut one would name another file.
TEST(Keyboard, DroppedPathsAreReadAtTheirFullLength) {
    const fs::path folder =
        fs::temp_directory_path() / ("qm-drop-" + std::to_string(std::random_device()()));
    fs::remove_all(folder);
    const std::string short_one = FileOfPathLength(folder / "a", 259);
    const std::string at_260 = FileOfPathLength(folder / "b", 260);
    const std::string long_one = FileOfPathLength(folder / "c", 3000);
    ASSERT_TRUE(fs::exists(short_one) && fs::exists(at_260) && fs::exists(long_one));
    HDROP drop = MakeDropHandle({at_260, short_one, long_one}, POINT{0, 0});
    TMessage message{WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0, 0};
    AList<AnsiString> files = GetDragDropFiles(message);
    DragFinish(drop);
    ASSERT_EQ(3, files.Count());
    EXPECT_EQ(at_260, files.Item(0).c_str());
    EXPECT_EQ(short_one, files.Item(1).c_str());
    EXPECT_EQ(long_one, files.Item(2).c_str());
    fs::remove_all(folder);
}

TEST(Keyboard, DropFilesAndPoints) {
    HDROP drop = MakeDropHandle({"/a/one.txt", "/b/two words.txt"}, POINT{12, 34});
    TMessage message{WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0, 0};
    AList<AnsiString> files = GetDragDropFiles(message);
    ASSERT_EQ(2, files.Count());
    EXPECT_STREQ("/a/one.txt", files.Item(0).c_str());
    EXPECT_STREQ("/b/two words.txt", files.Item(1).c_str());
    EXPECT_EQ(TPoint(12, 34), GetDragPoint(message, false));
    message.LParam = static_cast<LPARAM>(0x0005FFFF);
    EXPECT_EQ(TPoint(-1, 5), GetDragPoint(message, true));
    message.LParam = static_cast<LPARAM>(0xFFFE0010);
    EXPECT_EQ(TPoint(16, -2), GetDragPointNew(message));
    DragFinish(drop);

    HDROP empty = MakeDropHandle({}, POINT{0, 0});
    message.WParam = reinterpret_cast<WPARAM>(empty);
    EXPECT_EQ(0, GetDragDropFiles(message).Count());
    DragFinish(empty);
}

TEST(Keyboard, RunCommandLineReportsWhetherTheStartSucceeded) {
    const fs::path made = fs::path(std::getenv("TMPDIR")) / "started by the test";
    fs::remove(made);
    EXPECT_TRUE(LibRunCommandLine(("touch \"" + made.string() + "\"").c_str()));
    for (int i = 0; i < 200 && !fs::exists(made); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(made));
    EXPECT_FALSE(LibRunCommandLine("no-such-program-of-quillmate --now"));
    EXPECT_FALSE(LibRunCommandLine(""));
}

// A stand-in for the desktop's opener, first on PATH: xdg-open is a script that hands the
// target to a program of the desktop; this one records the argument it was given. With a
// "gate" file named, it waits up to four seconds for that file, so an opener that is waited
// for (as the user-interface thread once did, for up to five seconds) finds no gate and
// records "timed out".
class ShellOpener : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(std::getenv("TMPDIR")) / "opener";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        log_ = dir_ / "opened.txt";
        gate_ = dir_ / "gate";
        const fs::path script = dir_ / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "if [ -n \"$QM_OPENER_GATE\" ]; then\n"
                                 "  i=0\n"
                                 "  while [ ! -e \"$QM_OPENER_GATE\" ] && [ $i -lt 40 ]; do\n"
                                 "    sleep 0.1; i=$((i+1))\n"
                                 "  done\n"
                                 "  if [ ! -e \"$QM_OPENER_GATE\" ]; then\n"
                                 "    echo \"timed out\" >> \"$QM_OPENER_LOG\"; exit 1\n"
                                 "  fi\n"
                                 "fi\n"
                                 "printf '%s\\n' \"$1\" >> \"$QM_OPENER_LOG\"\n";
        fs::permissions(script, fs::perms::owner_all);
        old_path_ = std::getenv("PATH");
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        setenv("QM_OPENER_LOG", log_.c_str(), 1);
        unsetenv("QM_OPENER_GATE");
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("QM_OPENER_LOG");
        unsetenv("QM_OPENER_GATE");
    }
    // The lines the opener has recorded, once there are count of them (or after ten seconds).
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
    fs::path dir_, log_, gate_;
    std::string old_path_;
};

TEST_F(ShellOpener, AddressesPassUnchangedAndLocalPathsTakeTheSystemSeparator) {
    fs::create_directories(dir_ / "my docs");
    std::ofstream(dir_ / "my docs" / "notes.txt") << "x";
    const std::string local = dir_.string() + "\\my docs\\notes.txt";
    const std::string mixed = dir_.string() + "/my docs\\notes.txt";
    struct Case {
        std::string target;
        std::string opened;
    } cases[] = {
        {"http://example.com/a\\b/page.html?q=1", "http://example.com/a\\b/page.html?q=1"},
        {"https://example.com/", "https://example.com/"},
        {"mailto:ann@example.com?subject=a\\b/c", "mailto:ann@example.com?subject=a\\b/c"},
        {"www.example.com/x\\y", "www.example.com/x\\y"},
        {"FTP.example.com/pub", "FTP.example.com/pub"},
        {"file:///tmp/a\\b", "file:///tmp/a\\b"},
        {local, dir_.string() + "/my docs/notes.txt"},
        {mixed, dir_.string() + "/my docs/notes.txt"},
        {dir_.string() + "\\my docs", dir_.string() + "/my docs"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(MyShellExecute(c.target.c_str(), false)) << c.target;
    std::vector<std::string> opened = Opened(std::size(cases));
    ASSERT_EQ(std::size(cases), opened.size());
    // Each opener runs on its own, so they may finish in any order.
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(c.opened);
    std::sort(expected.begin(), expected.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(expected, opened);

    // A local path that does not exist is refused without starting the opener.
    EXPECT_FALSE(MyShellExecute((dir_.string() + "\\my docs\\missing.txt").c_str(), false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(std::size(cases), Opened(0).size());
}

TEST_F(ShellOpener, TheCallReturnsWithoutWaitingForTheOpener) {
    setenv("QM_OPENER_GATE", gate_.c_str(), 1);
    // The gate opens only after the call has returned: a call that waited for the opener would
    // see it give up and fail.
    EXPECT_TRUE(MyShellExecute("https://example.com/slow", false));
    std::ofstream(gate_) << "open";
    EXPECT_EQ(std::vector<std::string>{"https://example.com/slow"}, Opened(1));
}

TEST(Keyboard, ShellExecuteOfAMissingFileFails) {
    const std::string missing = std::string(std::getenv("TMPDIR")) + "\\no\\such.txt";
    EXPECT_FALSE(MyShellExecute(missing.c_str(), false));
    EXPECT_FALSE(MyShellExecute("/tmp", true)); // the open-with choice does not exist here
}

} // namespace
