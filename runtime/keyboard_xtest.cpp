// Typing through XTest into a real line edit on a real X server (run under xvfb-run).
#include "runtime/keyboard.h"

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// Runs the loop until done() or about ten seconds have passed.
bool LoopUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    return done();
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
