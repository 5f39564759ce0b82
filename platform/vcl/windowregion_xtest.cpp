// Window regions on a real X server (run under xvfb-run): a borderless form given a rounded
// or elliptic region shows its colour only inside the shape; the screen behind it shows
// through at the cut corners, as the grabbed screen tells.
#include "platform/vcl/gdi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/timers.h"

namespace {

// Runs the message loop for the given time. The loop may sleep while no event comes, so a timer
// wakes it every 10 ms to look at the end time again.
void Settle(int ms = 400) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    wake.SetEnabled(true);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

constexpr int kLeft = 300, kTop = 200, kWidth = 60, kHeight = 30;
// A TColor holds red in its lowest byte, so this is pure red.
constexpr TColor kRed = 0x0000FF;

// A pixel counted from the window's top-left corner, and whether the form's red must be seen
// there.
struct Point {
    const char* what;
    int x, y;
    bool drawn;
};

// Takes a fresh region: once SetWindowRgn succeeds the window system owns it, so it is not deleted
// here. A failed ASSERT leaves only this function.
void CheckShape(HRGN region, std::initializer_list<Point> points) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetColor(kRed);
    form.SetBounds(kLeft, kTop, kWidth, kHeight);
    form.Show();
    Settle();
    ASSERT_TRUE(SetWindowRgn(form.Handle(), region, TRUE));
    // Gives the server time to apply the shape and what lies behind time to repaint before the
    // grab.
    Settle();
    // Grabs exactly the form's rectangle, so the points need no shifting. It reads the screen,
    // since an image of the form itself would not show what is behind the cut parts.
    std::unique_ptr<TBitmap> grab =
        GrabScreenRect(TRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
    ASSERT_EQ(kWidth, grab->Width());
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        // Keeps the three colour bytes and drops the top one, which kRed has as zero.
        const TColor seen = grab->Canvas()->Pixel(p.x, p.y) & 0xFFFFFF;
        if (p.drawn)
            EXPECT_EQ(kRed, seen);
        else
            EXPECT_NE(kRed, seen);
    }
    form.Hide();
}

// The ticker's strip: a 41 by 21 box (right and bottom edges outside), corner ellipses of
// 2 by 2.
TEST(WindowRegionOnX, ARoundedRectangleCutsOnlyTheCornerPixels) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    CheckShape(CreateRoundRectRgn(4, 3, 4 + 40 + 1, 3 + 20 + 1, 2, 2),
               {{"top-left corner", 4, 3, false},
                {"beside it", 5, 3, true},
                {"below it", 4, 4, true},
                {"top-right corner", 44, 3, false},
                {"bottom-left corner", 4, 23, false},
                {"bottom-right corner", 44, 23, false},
                {"just inside bottom-right", 43, 23, true},
                {"last column", 44, 12, true},
                {"last row", 20, 23, true},
                {"middle", 20, 12, true},
                {"left of the region", 3, 12, false},
                {"right of the region", 45, 12, false},
                {"above the region", 20, 2, false},
                {"below the region", 20, 24, false}});
}

TEST(WindowRegionOnX, AnEllipseLeavesItsBoxCornersUndrawn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    // The half axes are 30 and 15 about the centre 30, 15. Pixel 2, 2 has its middle 27.5 and 12.5
    // away: 0.84 + 0.69 is over 1, so outside. Pixel 1, 15 gives about 0.90, so inside.
    CheckShape(CreateEllipticRgn(0, 0, kWidth, kHeight), {{"centre", 30, 15, true},
                                                          {"left end", 1, 15, true},
                                                          {"top-left corner", 2, 2, false},
                                                          {"bottom-right corner", 57, 27, false}});
}

TEST(WindowRegionOnX, ANullRegionGivesTheWholeWindowBack) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetColor(kRed);
    form.SetBounds(kLeft, kTop, kWidth, kHeight);
    form.Show();
    Settle();
    // Cuts the form first, so the later checks show a shape being removed, not a form that never
    // had one.
    ASSERT_TRUE(SetWindowRgn(form.Handle(), CreateEllipticRgn(0, 0, kWidth, kHeight), TRUE));
    Settle();
    ASSERT_TRUE(SetWindowRgn(form.Handle(), nullptr, TRUE));
    Settle();
    auto grab = GrabScreenRect(TRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
    // Both corners lie outside the ellipse, so they can be red only once the region is gone.
    EXPECT_EQ(kRed, grab->Canvas()->Pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(kRed, grab->Canvas()->Pixel(kWidth - 1, kHeight - 1) & 0xFFFFFF);
    EXPECT_FALSE(SetWindowRgn(nullptr, CreateRectRgn(0, 0, 1, 1), TRUE));
}

} // namespace
