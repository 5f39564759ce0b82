// The key notation's help text, drops, drop points and detached program starts.
#include "runtime/keyboard.h"

#include "platform/win/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(Keyboard, PasteTextKeysListsTheFourteenNames) {
    EXPECT_STREQ("<ctrl>, <shift>, <alt>, <esc>, <enter>, <tab>, <up>, <down>, <left>, <right>, "
                 "<end>, <home>, <page-up>, <page-down>",
                 LibPasteTextKeys().c_str());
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

TEST(Keyboard, ShellExecuteOfAMissingFileFails) {
    const std::string missing = std::string(std::getenv("TMPDIR")) + "\\no\\such.txt";
    EXPECT_FALSE(MyShellExecute(missing.c_str(), false));
    EXPECT_FALSE(MyShellExecute("/tmp", true)); // the open-with choice does not exist here
}

} // namespace
