// Tests of the window placement text and the taskbar button of the application window.
#include "runtime/placement.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/application.h"
#include "platform/win/wndmgr.h"

namespace {

// The expected values stand in the order of the text, left and top first, while WinInfo and
// SaveWinInfoEntry begin with width and height.
struct ParseCase {
    const char* text;
    int left, top, width, height, state;
};

TEST(WinInfoText, ParsesTheFiveValuesAndZeroForWhatIsMissingOrNotANumber) {
    // In the last row a leading space and a plus sign are accepted, "7x" gives 7, and 258 keeps
    // its low 8 bits: 258 - 256 = 2.
    const ParseCase cases[] = {
        {"10:20:300:200:2:", 10, 20, 300, 200, 2},
        {"10:20", 10, 20, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"a:b:c:d:e:", 0, 0, 0, 0, 0},
        {"-8:0:300:200:0:", -8, 0, 300, 200, 0},
        {" 5:+6:7x:8:258:", 5, 6, 7, 8, 2},
    };
    for (const ParseCase& c : cases) {
        // The parser cuts its input up in place, so it gets a writable copy and c.text stays whole
        // for the failure messages.
        std::string text = c.text;
        const WinInfo info = ParseWinInfoEntry(text.data());
        EXPECT_EQ(info.left, c.left) << c.text;
        EXPECT_EQ(info.top, c.top) << c.text;
        EXPECT_EQ(info.width, c.width) << c.text;
        EXPECT_EQ(info.height, c.height) << c.text;
        EXPECT_EQ(info.state, c.state) << c.text;
    }
}

TEST(WinInfoText, SavedTextReadsBackTheSameRecord) {
    EXPECT_EQ(SaveWinInfoEntry(300, 200, -8, 0, 0), "-8:0:300:200:0:");
    // Fields follow WinInfo's order, so the first record is written as "10:20:300:200:2:".
    const WinInfo records[] = {{300, 200, 10, 20, 2}, {1, 2, -3000, -4000, 1}, {0, 0, 0, 0, 0}};
    for (const WinInfo& w : records) {
        AnsiString text = SaveWinInfoEntry(w.width, w.height, w.left, w.top, w.state);
        std::string buffer = text.c_str();
        const WinInfo back = ParseWinInfoEntry(buffer.data());
        EXPECT_EQ(back.width, w.width);
        EXPECT_EQ(back.height, w.height);
        EXPECT_EQ(back.left, w.left);
        EXPECT_EQ(back.top, w.top);
        EXPECT_EQ(back.state, w.state);
    }
}

TEST(TaskBar, HidingSetsTheToolWindowStyleOnceAndShowingClearsIt) {
    Application->Initialize();
    HWND window = Application->Handle();
    SetTaskBar(true); // shown at start: nothing changes
    EXPECT_EQ(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    SetTaskBar(false);
    EXPECT_NE(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    // Clears the style without SetTaskBar knowing; a second hide that did any work would set the
    // bit again and fail the next check.
    SetWindowLong(window, GWL_EXSTYLE, 0);
    SetTaskBar(false); // already hidden: the window is left alone
    EXPECT_EQ(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    // SetTaskBar still counts the button as hidden, so this call is a real change, and it leaves
    // the process-wide state as shown, as the test found it.
    SetTaskBar(true);
    EXPECT_EQ(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.top, -100);
}

TEST(TaskBar, CreateParamsGiveTheWindowItsOwnButton) {
    TCreateParams params;
    params.ExStyle = WS_EX_TOOLWINDOW;
    CreateParamsForTaskBarIcon(params);
    // The mask tests WS_EX_APPWINDOW alone, whatever becomes of the WS_EX_TOOLWINDOW bit set
    // beforehand.
    EXPECT_NE(params.ExStyle & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(params.WndParent, GetDesktopWindow());
}

} // namespace
