// Tests of the window-manager calls offscreen, where the layer keeps the z-order itself: the
// top-most band, hit-testing over child controls, styles, the work area and the cursor.
#include "platform/win/wndmgr.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Drives the calls through real forms and controls, then checks the outcome by hit-testing a
// point, reading a style back or comparing bounds. Stacking is seen only through WindowFromPoint,
// so those tests choose points where windows overlap or a child lies. The set layout is shared by
// the whole process, so the tests that replace it reset it at their end, and the others count on
// the real screen's layout with its zero frame widths.
TEST(WindowManager, WindowFromPointFindsTheChildControlAndWalksUpWithGetParent) {
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    TButton* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 80, 30);
    TLabel* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 100, 80, 20);
    form.Show();
    // The form's corner is at 100, 100, so the button covers 110 to 190 across and 110 to 140
    // down.
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), button->Handle());
    EXPECT_EQ(GetParent(button->Handle()), form.Handle());
    EXPECT_EQ(GetParent(form.Handle()), nullptr);
    // A label has no window of its own: its parent's is found.
    EXPECT_EQ(WindowFromPoint(POINT{120, 210}), form.Handle());
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), nullptr);
}

TEST(WindowManager, TopMostWindowStaysAboveOthersThatAreRaised) {
    TForm low(nullptr), high(nullptr);
    low.SetBounds(0, 0, 200, 200);
    high.SetBounds(100, 100, 200, 200);
    high.Show();
    low.Show();
    // The point lies in both forms, and low was shown last, so it starts on top.
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), low.Handle());
    SetWindowPos(high.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLong(high.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Raising low must not lift it over high, which is in the top-most band by now.
    BringWindowToTop(low.Handle());
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), high.Handle());
    SetWindowPos(high.Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(GetWindowLong(high.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The same raise succeeds once high has left the band.
    BringWindowToTop(low.Handle());
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), low.Handle());
}

TEST(WindowManager, SetWindowPosPlacesAFormThroughItsProperties) {
    TForm form(nullptr);
    form.Show();
    SetWindowPos(form.Handle(), HWND_TOP, 30, 40, 250, 150, SWP_NOACTIVATE);
    // TRect takes edges, not sizes: 30 + 250 = 280 and 40 + 150 = 190.
    EXPECT_EQ(form.BoundsRect(), TRect(30, 40, 280, 190));
    RECT r;
    ASSERT_TRUE(GetWindowRect(form.Handle(), &r));
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.bottom, 190);
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    ShowWindow(form.Handle(), SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(form.Handle()));
    EXPECT_FALSE(form.Visible());
}

TEST(WindowManager, ToolWindowStyleComesFromTheBorderAndCanBeChanged) {
    TForm tool(nullptr);
    tool.SetBorderStyle(bsToolWindow);
    EXPECT_TRUE(GetWindowLong(tool.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    HWND app = Application->Handle();
    LONG ex = GetWindowLong(app, GWL_EXSTYLE);
    SetWindowLong(app, GWL_EXSTYLE, ex | WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLong(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // The top-most flag cannot be set this way.
    SetWindowLong(app, GWL_EXSTYLE, ex | WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLong(app, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST(WindowManager, ScreenLayoutSetByATestIsWhatTheCallsReport) {
    qm::ScreenLayout s;
    s.width = 1024;
    s.height = 768;
    // The work area is one pixel narrower than the screen, so a mix-up of the two would show.
    s.work_area = RECT{0, 0, 1023, 738};
    qm::SetScreenLayout(s);
    RECT wa;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0));
    EXPECT_EQ(wa.right, 1023);
    EXPECT_EQ(wa.bottom, 738);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(Screen->DesktopHeight(), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    s.work_area_fails = true;
    s.cursor_fails = true;
    // The layout was stored as a copy, so the changed failure flags must be set again to count.
    qm::SetScreenLayout(s);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0));
    POINT p;
    EXPECT_FALSE(GetCursorPos(&p));
    EXPECT_THROW(Mouse->CursorPos(), EOSError);
    qm::ResetScreenLayout();
    EXPECT_TRUE(GetCursorPos(&p));
}

TEST(WindowManager, FormFrameMarginsComeOffTheClientArea) {
    qm::ScreenLayout s = qm::GetScreenLayout();
    s.frame_left = s.frame_right = s.frame_bottom = 4;
    s.frame_top = 23;
    qm::SetScreenLayout(s);
    TForm form(nullptr);
    form.SetBounds(10, 10, 400, 350);
    // Both side borders come off the width, 400 - 4 - 4 = 392, and the top and bottom frame off
    // the height, 350 - 23 - 4 = 323. The client origin moves by left and top only: 10 + 4 and 10
    // + 23.
    EXPECT_EQ(form.ClientWidth(), 392);
    EXPECT_EQ(form.ClientHeight(), 323);
    EXPECT_EQ(form.ClientOrigin(), TPoint(14, 33));
    qm::ResetScreenLayout();
}

TEST(WindowManager, PositionScreenCenterCentresOnTheWorkArea) {
    qm::ScreenLayout s;
    s.width = 1024;
    s.height = 768;
    s.work_area = RECT{0, 0, 1024, 738};
    qm::SetScreenLayout(s);
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    form.SetPosition(poScreenCenter);
    form.Show();
    // (1024 - 300) / 2 = 362, and (738 - 200) / 2 = 269; centring on the full height of 768 would
    // give 284.
    EXPECT_EQ(form.Left(), 362);
    EXPECT_EQ(form.Top(), 269);
    qm::ResetScreenLayout();
}

} // namespace
