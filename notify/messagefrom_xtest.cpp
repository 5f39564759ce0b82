// The new-item ticker on a real X server (run under xvfb-run): grabbed from the screen, the
// strip stands in the work area's bottom-right corner, shows its text in the scheme's colours
// inside a 1-pixel frame, leaves its round corners and everything outside the label undrawn,
// and a real click on it runs its click callback. The grab is kept as "ticker.png".
#include "notify/messagefrom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "appearance/colorschemes.h"
#include "controls/iedit.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

struct Clicks : TObject {
    int count = 0;
    void Click(TObject*) { ++count; }
};

TEST(TickerOnX, TheStripStandsInTheCornerInTheSchemesColoursAndAClickRunsTheCallback) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    TMessageFrom ticker(nullptr);
    Clicks clicks;
    ticker.ClickCallback = TNotifyEvent(&clicks, &Clicks::Click);
    ticker.AddMessage(0, "Message from ann@example.org");
    ASSERT_TRUE(ticker.Showing());
    RunLoopFor(500);

    // The label with its frame touches the corner: the window's top-left is the label's
    // offset (5, 5) less the frame up and left of the strip's visible part.
    const int w = ticker.TheLabel->Width() + 2, h = ticker.TheLabel->Height() + 2;
    const TRect strip(work.right - w, work.bottom - h, work.right, work.bottom);
    EXPECT_EQ(ticker.Left() + 4, strip.Left);
    EXPECT_EQ(ticker.Top() + 4, strip.Top);
    const TRect around(strip.Left - 10, strip.Top - 10, strip.Right, strip.Bottom);
    std::unique_ptr<TBitmap> before = GrabScreenRect(around);
    ASSERT_TRUE(before && before->Width() == around.Width());
    const std::filesystem::path dir = std::filesystem::path(QM_TEST_BIN_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    before->SaveToFile((dir / "ticker.png").string().c_str());

    TCanvas* c = before->Canvas();
    const int left = 10, top = 10; // the strip's top-left in the grab
    const TColor background = ColorToRGB(ColorPopupBackground());
    const TColor frame = ColorToRGB(ColorPopupText());
    const TColor desktop = c->Pixel(2, 2); // outside the window
    EXPECT_NE(desktop, background);
    EXPECT_EQ(c->Pixel(left + 1, top), frame) << "the frame above the label";
    EXPECT_EQ(c->Pixel(left, top + h / 2), frame) << "the frame left of the label";
    EXPECT_EQ(c->Pixel(left + 2, top + 1), background) << "the label's background";
    EXPECT_EQ(c->Pixel(left, top), desktop) << "the round corner is not drawn";
    EXPECT_EQ(c->Pixel(left - 3, top + 3), desktop) << "the window outside the label is not drawn";
    int text = 0;
    for (int y = top + 1; y < top + h - 1; ++y)
        for (int x = left + 1; x < left + w - 1; ++x) {
            const TColor p = c->Pixel(x, y);
            // Dark pixels of the text's black, smoothed at its edges.
            if (p != background && (p & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80) ++text;
        }
    EXPECT_GT(text, 100) << "the text is drawn in the popup text colour";

    SetCursorPos(strip.Left + w / 2, strip.Top + h / 2);
    RunLoopFor(100);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    EXPECT_TRUE(LoopUntil([&] { return clicks.count > 0; }, 5000));
    SetCursorPos(strip.Left + w / 2, strip.Top + h / 2);
    mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
    EXPECT_TRUE(LoopUntil([&] { return clicks.count > 1; }, 5000)) << "any button";

    ticker.ClearAll();
    RunLoopFor(300);
    std::unique_ptr<TBitmap> after = GrabScreenRect(around);
    EXPECT_NE(after->Canvas()->Pixel(left + 2, top + 1), background) << "hidden";
}

} // namespace
