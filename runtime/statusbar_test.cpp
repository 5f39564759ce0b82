// Tests of the status texts, the registry of animated bars and the status ball, drawn on an
// offscreen canvas and checked pixel by pixel.
#include "runtime/statusbar.h"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/logring_testing.h"
#include "platform/vcl/comctrls.h"

namespace {

std::unique_ptr<TStatusBar> PlainBar() {
    auto bar = std::make_unique<TStatusBar>(nullptr);
    bar->Panels()->Add();
    bar->Panels()->Add();
    return bar;
}

TEST(StatusText, AMarkedTextOnAPlainBarShowsAStarThatTheHintLeavesOut) {
    auto bar = PlainBar();
    StatusText(bar.get(), "Ready");
    StatusText2(bar.get(), "Offline", true);
    EXPECT_EQ(bar->Panels()->Items(0)->Text(), "Ready");
    EXPECT_EQ(bar->Panels()->Items(1)->Text(), "*Offline");
    EXPECT_EQ(bar->Hint(), "Ready - Offline");
    EXPECT_TRUE(bar->ShowHint());
    EXPECT_EQ(bar->Tag, -1);
    EXPECT_GT(bar->Panels()->Items(0)->Width(), 10);
}

TEST(StatusText, AnEmptyPanelGetsNoWidthAndLeavesTheHint) {
    auto bar = PlainBar();
    StatusText(bar.get(), "Ready");
    StatusText2(bar.get(), "Sending");
    StatusText(bar.get(), "");
    EXPECT_EQ(bar->Panels()->Items(0)->Width(), 0);
    EXPECT_EQ(bar->Hint(), "Sending");
    StatusText2(bar.get(), "");
    EXPECT_EQ(bar->Hint(), "");
    EXPECT_FALSE(bar->ShowHint());
}

TEST(StatusText, TagIsKeptWhenAskedAndNullBarsAreIgnored) {
    auto bar = PlainBar();
    bar->Tag = 7;
    StatusText2(bar.get(), "x", false, false);
    EXPECT_EQ(bar->Tag, 7);
    msg_ring_init(20);
    StatusText(nullptr, "one");
    StatusText2(nullptr, "two", true);
    const std::vector<std::string> lines = LogRingLines();
    msg_ring_free();
    int one = 0, two = 0;
    for (const std::string& line : lines) {
        one += line.find("Status Text 0 (NULL) {one}") != std::string::npos;
        two += line.find("two") != std::string::npos;
    }
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 0);
}

// A bar of the registry's own kind that counts its redraws (the control library's IStatusBar
// is tested with the registry in controls/istatusbar_test.cpp).
class CountingBar : public TStatusBar, public StatusIconBar {
  public:
    CountingBar() : TStatusBar(nullptr) {
        Panels()->Add();
        Panels()->Add();
    }
    ~CountingBar() override {
        if (OnBarDestroyed) OnBarDestroyed(this);
    }
    void RedrawIconIfVisible() override { ++redraws; }
    int redraws = 0;
};

TEST(StatusRegistry, AnIconBarIsRegisteredOnceAdvancedWhileShownAndLeavesWhenDestroyed) {
    auto* bar = new CountingBar();
    StatusText2(bar, "Offline", true);
    EXPECT_EQ(bar->Panels()->Items(1)->Text(), "Offline"); // marked by its flag, not a star
    EXPECT_TRUE(bar->Marked);
    EXPECT_TRUE(StatusRegistered(bar));
    EXPECT_EQ(bar->StatusIconPanel, 1);
    bar->StatusIconPanel = 0;
    StatusText(bar, "again");
    EXPECT_EQ(bar->StatusIconPanel, 0); // not registered a second time
    StatusEveryPoint1();
    EXPECT_EQ(bar->redraws, 0); // the icon is not shown
    bar->StatusIconOn = true;
    for (int i = 1; i <= 10; ++i)
        StatusEveryPoint1();
    EXPECT_EQ(bar->StatusIconPhase, 0);
    EXPECT_EQ(bar->redraws, 10);
    delete bar;
    EXPECT_FALSE(StatusRegistered(bar));
    StatusEveryPoint1(); // must not reach the destroyed bar
}

// A 20 by 20 white bitmap to draw balls on.
class Ball : public ::testing::Test {
  protected:
    void SetUp() override {
        bmp.SetSize(20, 20);
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(Rect(0, 0, 20, 20));
    }
    TColor Centre() { return bmp.Canvas()->Pixel(5, 5); }
    TBitmap bmp;
};

TEST_F(Ball, Do2FillsTheBallWithTheColourAndKeepsPenAndBrush) {
    bmp.Canvas()->Pen()->SetColor(clRed);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    StatusDrawIconDo2(bmp.Canvas(), 0, 0, clLime);
    EXPECT_EQ(Centre(), clLime);
    EXPECT_EQ(bmp.Canvas()->Pixel(15, 15), clWhite); // outside the 10 by 10 box
    EXPECT_EQ(bmp.Canvas()->Pixel(0, 0), clWhite);   // the box's corner is not the ball
    EXPECT_EQ(bmp.Canvas()->Pen()->Color(), clRed);
    EXPECT_EQ(bmp.Canvas()->Brush()->Color(), clBlue);
}

TEST_F(Ball, TheRimIsGreyAndTheLowerRightShadeDarkGrey) {
    StatusDrawIconDo2(bmp.Canvas(), 0, 0, clLime);
    EXPECT_EQ(bmp.Canvas()->Pixel(5, 0), 0x808080); // top of the rim
    bool shade = false;
    for (int x = 5; x < 10; ++x)
        for (int y = 5; y < 10; ++y)
            shade = shade || bmp.Canvas()->Pixel(x, y) == 0x404040;
    EXPECT_TRUE(shade);
}

TEST_F(Ball, ThePhaseMovesBetweenTheTwoColours) {
    struct Case {
        int phase;
        TColor expected;
    } cases[] = {
        {0, 0x00FFFF},
        {5, 0x008000},
        {10, 0x00FFFF},
        // green (0,128,0) to yellow (255,255,0): phase 1 gives f = 4.
        {1, static_cast<TColor>(RGB(204, 128 + 127 * 4 / 5, 0))},
        {9, static_cast<TColor>(RGB(204, 128 + 127 * 4 / 5, 0))},
    };
    for (const Case& c : cases) {
        SetUp();
        StatusDrawIconDo(bmp.Canvas(), c.phase, clGreen, clYellow, 0, 0);
        EXPECT_EQ(Centre(), c.expected) << "phase " << c.phase;
    }
}

TEST_F(Ball, ANegativePhaseOrXDrawsNothing) {
    StatusDrawIconDo(bmp.Canvas(), -1, clGreen, clYellow, 0, 0);
    StatusDrawIconDo(bmp.Canvas(), 0, clGreen, clYellow, -1, 0);
    EXPECT_EQ(Centre(), clWhite);
    EXPECT_EQ(bmp.Canvas()->Pixel(3, 5), clWhite);
}

} // namespace
