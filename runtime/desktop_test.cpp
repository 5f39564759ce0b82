// Tests of the work area, centring and fitting windows into it, restoring, the top-most band
// and the mouse position, on a screen layout that the tests set.
#include "runtime/desktop.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/wndmgr.h"

namespace {

// Checks the window placement functions against a simulated 1280 by 1024 screen whose work area
// ends at 1023 across and 738 down, so expected positions are plain arithmetic on those numbers.
// The form is built with the fixture, before SetUp initialises the application and installs the
// layout; its empty caption keeps caption widening out of the tests that do not want it. The
// layout is shared by the whole process, which is why TearDown resets it and why tests that
// simulate a failure change a copy of the current one.
class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        qm::ScreenLayout s;
        s.width = 1280;
        s.height = 1024;
        s.work_area = RECT{0, 0, 1023, 738};
        qm::SetScreenLayout(s);
        form.SetCaption("");
    }
    void TearDown() override { qm::ResetScreenLayout(); }
    TForm form{nullptr};
};

// The layout is copied and one flag changed, so the fallback must come from the 1280 by 1024
// screen size.
TEST_F(Desktop, TheWorkAreaOrTheVirtualDesktopWhenItCannotBeHad) {
    RECT wa = GetDesktopDimensions();
    EXPECT_EQ(wa.right, 1023);
    EXPECT_EQ(wa.bottom, 738);
    qm::ScreenLayout s = qm::GetScreenLayout();
    s.work_area_fails = true;
    qm::SetScreenLayout(s);
    wa = GetDesktopDimensions();
    EXPECT_EQ(wa.left, 0);
    EXPECT_EQ(wa.right, 1280);
    EXPECT_EQ(wa.bottom, 1024);
}

// The terms are halved separately: 1023 / 2 - 301 / 2 is 361, and 738 / 2 - 201 / 2 is 269.
// Halving the height difference at once, 537 / 2, would give 268, so the top tells the two methods
// apart.
TEST_F(Desktop, CentringHalvesEachTermTowardZero) {
    form.SetBounds(0, 0, 301, 201);
    CentreToDesktop(&form);
    EXPECT_EQ(form.Left(), 511 - 150);
    EXPECT_EQ(form.Top(), 369 - 100);
}

TEST_F(Desktop, ANarrowWindowGrowsToItsBoldCaptionPlus100OnBothSides) {
    form.SetCaption("A caption long enough to matter here");
    const int minimum = TextWidth(&form, form.Font(), form.Caption(), true) + 100;
    // Proves that the caption really needs more than the 100 pixels set below; otherwise the test
    // could pass without any widening.
    ASSERT_GT(minimum, 120);
    form.SetBounds(400, 100, 100, 100);
    FitToDesktop(&form);
    EXPECT_EQ(form.Width(), minimum);
    EXPECT_EQ(form.Left(), 400 - (minimum - 100) / 2);
}

TEST_F(Desktop, FittingPullsWindowsInsideTheWorkArea) {
    struct Case {
        int left, top, width, height;
        int e_left, e_top, e_width, e_height;
    } cases[] = {
        {-50, -50, 2000, 2000, 0, 0, 1023, 738},   // larger both ways: the whole work area
        {1500, 900, 300, 200, 723, 538, 300, 200}, // on a second display: pulled back
        {900, 10, 300, 200, 723, 10, 300, 200},    // past the right edge
        {100, 100, 300, 200, 100, 100, 300, 200},  // inside: unchanged
    };
    // The left values differ in each row, so printing c.left identifies the failing one. The
    // second row gives 1023 - 300 = 723 and 738 - 200 = 538.
    for (const Case& c : cases) {
        FitToDesktop(&form, c.left, c.top, c.width, c.height);
        EXPECT_EQ(form.Left(), c.e_left) << c.left;
        EXPECT_EQ(form.Top(), c.e_top) << c.left;
        EXPECT_EQ(form.Width(), c.e_width) << c.left;
        EXPECT_EQ(form.Height(), c.e_height) << c.left;
    }
}

TEST_F(Desktop, Fit2MovesAndOnlyShrinksWhatIsStillTooLarge) {
    form.SetBounds(773, 100, 300, 200); // 50 past the right edge
    FitToDesktop2(&form);
    EXPECT_EQ(form.Left(), 723);
    EXPECT_EQ(form.Width(), 300);
    // Across, 1500 exceeds 1023, so the form starts at 0 and shrinks. Down, 100 fits, so it only
    // moves, to 738 - 100 = 638.
    form.SetBounds(-10, 2000, 1500, 100);
    FitToDesktop2(&form);
    EXPECT_EQ(form.Left(), 0);
    EXPECT_EQ(form.Width(), 1023);
    EXPECT_EQ(form.Top(), 638);
    EXPECT_EQ(form.Height(), 100);
}

TEST_F(Desktop, RestoreWindowMakesAMinimisedFormNormal) {
    form.SetWindowState(wsMinimized);
    RestoreWindow(&form);
    EXPECT_EQ(form.WindowState(), wsNormal);
}

TEST_F(Desktop, TopMostBandAndTaskbarStyle) {
    form.SetBounds(10, 10, 200, 100);
    EXPECT_FALSE(IsTaskBar(nullptr));
    EXPECT_FALSE(IsTaskBar(&form));
    MakeNotTopMost(&form); // hidden: only the handle is made
    EXPECT_TRUE(form.HandleAllocated());
    EXPECT_FALSE(form.Visible());
    // This call also shows the form, which the next MakeNotTopMost needs: for a hidden form it
    // would leave the band alone.
    MakeTopMost(&form, false);
    EXPECT_NE(GetWindowLong(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    MakeNotTopMost(&form);
    EXPECT_EQ(GetWindowLong(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(Desktop, TheMousePositionSurvivesAFailingReading) {
    qm::ScreenLayout s = qm::GetScreenLayout();
    s.cursor_fails = true;
    qm::SetScreenLayout(s);
    // Expecting (0, 0) relies on no earlier successful reading in this process, because the last
    // good position outlives a call.
    EXPECT_EQ(MyMouseCursorPos(), TPoint(0, 0));
    s.cursor_fails = false;
    qm::SetScreenLayout(s);
    SetCursorPos(40, 50);
    EXPECT_EQ(MyMouseCursorPos(), TPoint(40, 50));
    s.cursor_fails = true;
    qm::SetScreenLayout(s);
    EXPECT_EQ(MyMouseCursorPos(), TPoint(40, 50));
}

TEST_F(Desktop, APointOverAChildControlCountsAsTheWindow) {
    form.SetBounds(100, 100, 300, 200);
    TPanel* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 10, 100, 50);
    form.Show();
    const TPoint inside = panel->ClientToScreen(TPoint(5, 5));
    EXPECT_TRUE(IsWindowAtPos(form.Handle(), inside.x, inside.y));
    EXPECT_TRUE(IsWindowAtPos(panel->Handle(), inside.x, inside.y));
    // Inside the form but beyond the panel, which covers 10 to 110 across and 10 to 60 down.
    const TPoint beside = form.ClientToScreen(TPoint(250, 150));
    EXPECT_FALSE(IsWindowAtPos(panel->Handle(), beside.x, beside.y));
    EXPECT_FALSE(IsWindowAtPos(form.Handle(), 1200, 1000));
    int x = 0, y = 0;
    GetRealLocation(panel, x, y);
    EXPECT_EQ(TPoint(x, y), panel->ClientOrigin());
}

} // namespace
