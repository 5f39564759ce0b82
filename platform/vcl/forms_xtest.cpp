// Tests with a real X server (run under xvfb-run): a form with a panel, a memo, buttons and a
// status bar is rendered (its image is read back from the X server and saved as a PNG; set
// QM_SCREENSHOT_DIR to keep it), hit-testing over a child control, and the top-most band.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>

#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/wndmgr.h"

namespace {

// Lets the X server and the window system catch up.
void Settle(int ms = 400) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    // Wakes the loop every 10 ms, so that the end time is noticed even when no event arrives.
    wake.SetInterval(10);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

// A form laid out like a small mail window. The controls are owned by the form, which is a direct
// member, so the plain pointers need no deletion and are valid as long as this object.
struct MainWindow {
    TForm form{nullptr};
    TPanel* top;
    TPanel* bottom;
    TMemo* memo;
    TButton* ok;
    TButton* cancel;
    TStatusBar* status;

    MainWindow() {
        form.SetCaption("Quillmate");
        form.SetBounds(40, 40, 480, 320);
        top = new TPanel(&form);
        top->SetParent(&form);
        top->SetHeight(36);
        top->SetAlign(alTop);
        top->SetCaption("Inbox: 3 new messages");
        status = new TStatusBar(&form);
        status->SetParent(&form);
        status->Panels()->Add()->SetText("Ready");
        status->Panels()->Items(0)->SetWidth(200);
        status->Panels()->Add()->SetText("Connected to mail.example.org");
        // Created after the status bar, as both lie at the lower edge: the test below expects the
        // status bar at the very bottom and this panel on top of it.
        bottom = new TPanel(&form);
        bottom->SetParent(&form);
        bottom->SetHeight(34);
        bottom->SetAlign(alBottom);
        ok = new TButton(&form);
        // Placed in the panel but owned by the form, so its bounds count from the panel's corner.
        ok->SetParent(bottom);
        ok->SetBounds(3, 4, 90, 26);
        ok->SetCaption("OK");
        cancel = new TButton(&form);
        cancel->SetParent(bottom);
        cancel->SetBounds(100, 4, 90, 26);
        cancel->SetCaption("Cancel");
        memo = new TMemo(&form);
        memo->SetParent(&form);
        // Takes the space the aligned controls leave, from the top panel down to the bottom one.
        memo->SetAlign(alClient);
        memo->Lines()->Add("From: ann@example.org");
        memo->Lines()->Add("Subject: Lunch on Friday?");
        memo->Lines()->Add("");
        memo->Lines()->Add("Shall we meet at noon?");
    }
};

TEST(FormsOnX, FormWithPanelMemoButtonsAndStatusBarIsRendered) {
    MainWindow w;
    w.form.Show();
    Settle(800);
    // These three checks follow the stack along its edges: the status bar ends at the client
    // area's bottom, the panel ends where the status bar begins, and the memo begins under the top
    // panel.
    EXPECT_EQ(w.status->Top(), w.form.ClientHeight() - w.status->Height());
    EXPECT_EQ(w.bottom->Top() + w.bottom->Height(), w.status->Top());
    EXPECT_EQ(w.memo->Top(), w.top->Height());
    // The caller owns the image, hence the smart pointer.
    std::unique_ptr<TBitmap> image(w.form.GetFormImage());
    ASSERT_EQ(image->Width(), w.form.ClientWidth());
    ASSERT_EQ(image->Height(), w.form.ClientHeight());
    // Something was drawn: the memo is white, the panels are grey, and text is dark.
    std::set<TColor> colours;
    // Every third pixel in both directions is enough to tell a drawn form from a blank one, at a
    // ninth of the reads.
    for (int y = 0; y < image->Height(); y += 3)
        for (int x = 0; x < image->Width(); x += 3)
            colours.insert(image->Canvas()->Pixel(x, y));
    EXPECT_GT(colours.size(), 5u);
    // A point near the memo's lower right corner, away from its four short lines of text, so it
    // shows plain background.
    EXPECT_EQ(image->Canvas()->Pixel(w.memo->Left() + w.memo->Width() - 30,
                                     w.memo->Top() + w.memo->Height() - 10),
              clWhite);
    const char* dir = std::getenv("QM_SCREENSHOT_DIR");
    AnsiString path = AnsiString(dir ? dir : std::getenv("TMPDIR")) + "/form-xvfb.png";
    image->SaveToFile(path);
    // Loading the file again shows that it was written as a readable image.
    TBitmap back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Width(), image->Width());
}

TEST(FormsOnX, WindowFromPointOverAChildFindsTheChild) {
    MainWindow w;
    w.form.Show();
    Settle();
    // The middle of a button of 90 by 26 is 45,13 in its own coordinates. The button sits in a
    // panel, so the conversion has to add up the offsets of panel and form.
    TPoint centre = w.ok->ClientToScreen(TPoint(w.ok->Width() / 2, w.ok->Height() / 2));
    HWND at = WindowFromPoint(POINT{centre.x, centre.y});
    EXPECT_EQ(at, w.ok->Handle());
    // Walking up from the button reaches the form.
    HWND top = at;
    // Ends at the window without a parent, which must be the form, however many levels lie
    // between.
    while (GetParent(top))
        top = GetParent(top);
    EXPECT_EQ(top, w.form.Handle());
    TPoint in_memo = w.memo->ClientToScreen(TPoint(20, 20));
    EXPECT_EQ(WindowFromPoint(POINT{in_memo.x, in_memo.y}), w.memo->Handle());
}

TEST(FormsOnX, TopMostFormStaysAboveARaisedForm) {
    TForm high(nullptr), low(nullptr);
    high.SetCaption("High");
    low.SetCaption("Low");
    high.SetBounds(100, 100, 300, 200);
    low.SetBounds(200, 150, 300, 200);
    high.Show();
    low.Show();
    Settle();
    // Lies in both forms: High covers 100 to 400 across and 100 to 300 down, Low 200 to 500 and
    // 150 to 350. Whichever is in front is the one found.
    POINT overlap{250, 200};
    // Low was shown last and both are ordinary windows, so it is in front.
    EXPECT_EQ(WindowFromPoint(overlap), low.Handle());
    SetWindowPos(high.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Settle();
    EXPECT_EQ(WindowFromPoint(overlap), high.Handle());
    // Raising an ordinary window moves it only within its own band, so High must still be found.
    BringWindowToTop(low.Handle());
    Settle();
    EXPECT_EQ(WindowFromPoint(overlap), high.Handle());
    EXPECT_TRUE(GetWindowLong(high.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Out of the top-most band High is an ordinary window again, and the same raise now brings Low
    // in front.
    SetWindowPos(high.Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    BringWindowToTop(low.Handle());
    Settle();
    EXPECT_EQ(WindowFromPoint(overlap), low.Handle());
}

} // namespace
