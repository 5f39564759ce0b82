// Typing through XTest into a real line edit and into another program's window on a real X
// server (run under xvfb-run).
#include "platform/rtl/testbindir_testing.h"
#include "runtime/keyboard.h"

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/rtl/spawn.h"
#include "platform/win/wndmgr.h"
#include "platform/vcl/application_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm::vcl::test::LoopUntil;

// Another program on the X server, given the keyboard focus: otherwindow_testprog, which
// records "down <key>" and "up <key>" for each key event that reaches its window in OUTPUT.
class OtherProgramKeys : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        output_ = std::string(std::getenv("TMPDIR")) + "/other-keys.txt";
        std::remove(output_.c_str());
        std::ofstream(output_).flush();
        const std::string program = std::string(QM_TEST_BIN_DIR) + "/otherwindow_testprog";
        const char* argv[] = {program.c_str(), "600",           "100",  "200",
                              "100",           output_.c_str(), nullptr};
        ASSERT_EQ(0, rtl_spawn(argv, rtl_spawn_options{}, &pid_));
        ASSERT_TRUE(WaitForLines(1));
        ASSERT_EQ(0u, Lines()[0].rfind("window ", 0));
        // Its window has the focus: a paste goes to it, not to one of ours.
        ASSERT_TRUE(LoopUntil([] { return GetForegroundWindow() != nullptr; }));
        seen_ = Lines().size();
        SetPasteClock(NextSecond);
    }
    void TearDown() override {
        SetPasteClock(nullptr);
        if (pid_ > 0) {
            std::remove(output_.c_str()); // the program ends when its file is gone
            rtl_spawn_wait(pid_, -1, nullptr);
        }
    }
    // Each paste in a second of its own, so that the rate limit never decides here.
    static long NextSecond() {
        static long second = 100000;
        return ++second;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::ifstream in(output_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool WaitForLines(size_t count) {
        for (int i = 0; i < 200 && Lines().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Lines().size() >= count;
    }
    // The key events that arrived since the last call, once count of them have.
    std::vector<std::string> NewKeys(size_t count) {
        WaitForLines(seen_ + count);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // and nothing more
        std::vector<std::string> lines = Lines();
        std::vector<std::string> keys(
            lines.begin() + static_cast<long>(std::min(seen_, lines.size())), lines.end());
        seen_ = lines.size();
        return keys;
    }
    std::string output_;
    int pid_ = 0;
    size_t seen_ = 0;
};

using Keys = std::vector<std::string>;

TEST_F(OtherProgramKeys, CombinationsArePressedInOrderAndReleasedInReverse) {
    struct Case {
        const char* text;
        Keys keys;
    } cases[] = {
        {"<ctrl-c>", {"down Control_L", "down c", "up c", "up Control_L"}},
        {"<CTRL-ALT-DOWN>",
         {"down Control_L", "down Alt_L", "down Down", "up Down", "up Alt_L", "up Control_L"}},
        {"<f5>", {"down F5", "up F5"}},
        {"<F12>", {"down F12", "up F12"}},
        {"<F123>", {"down F12", "down 3", "up 3", "up F12"}},
        {"a<<>b",
         {"down a", "up a", "down less", "up less", "down b", "up b"}}, // the map's own '<' key
        {"<>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(LibPasteText(c.text));
        EXPECT_EQ(c.keys, NewKeys(c.keys.size()));
    }
}

TEST_F(OtherProgramKeys, HeldModifiersAreReleasedFirstAndPressedAgainAfter) {
    // The user holds Ctrl and Alt (not Shift) when the paste starts.
    keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event(VK_MENU, 0, 0, 0);
    ASSERT_EQ((Keys{"down Control_L", "down Alt_L"}), NewKeys(2));
    ASSERT_TRUE(LoopUntil([] { return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0; }));
    ASSERT_TRUE(LibPasteText("a"));
    EXPECT_EQ((Keys{"up Control_L", "up Alt_L", "down a", "up a", "down Control_L", "down Alt_L"}),
              NewKeys(6));
    keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ((Keys{"up Alt_L", "up Control_L"}), NewKeys(2));
}

TEST(KeyboardX, TypedTextArrivesInALineEdit) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TForm form(nullptr);
    form.SetBounds(50, 50, 400, 120);
    TEdit* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 360, 28);
    form.Show();
    ASSERT_TRUE(LoopUntil([] { return GetForegroundWindow() != nullptr; }));
    edit->SetFocus();
    LoopUntil([&] { return edit->Focused(); });
    ASSERT_TRUE(LibPasteText("Hi there! a<<>b x<>>y <shift-a><>Z"));
    const char* expected = "Hi there! a<b x>y AZ";
    EXPECT_TRUE(LoopUntil([&] { return edit->Text() == expected; })) << edit->Text().c_str();

    // <home> then a character types at the start; modifiers end up released.
    ASSERT_TRUE(LibPasteText("<home>-"));
    EXPECT_TRUE(LoopUntil([&] { return edit->Text() == AnsiString("-") + expected; }))
        << edit->Text().c_str();
    EXPECT_EQ(0, GetAsyncKeyState(VK_SHIFT) & 0x8000);

    // At most five pastes are honoured within one second; the next second takes them again.
    int honoured = 0;
    for (int i = 0; i < 12; ++i)
        honoured += LibPasteText("") ? 1 : 0;
    EXPECT_LE(honoured, 10); // twelve calls span at most two seconds
    EXPECT_LT(honoured, 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(LibPasteText(""));
}

TEST(KeyboardX, KeyScanOfTheCurrentMap) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    EXPECT_EQ('A', VkKeyScan('a'));
    EXPECT_EQ(0x100 | 'A', VkKeyScan('A'));
    EXPECT_EQ(0x100 | '1', VkKeyScan('!'));
    EXPECT_EQ(VK_RETURN, VkKeyScan('\n'));
    EXPECT_EQ(-1, VkKeyScan('\x01'));
}

} // namespace
