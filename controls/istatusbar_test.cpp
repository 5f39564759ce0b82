// Tests of the control library's status bar with the runtime's registry: marking,
// registration, the phase and the ball drawn in the icon panel.
#include "controls/istatusbar.h"

#include <gtest/gtest.h>

#include "platform/vcl/comctrls.h"
#include "runtime/statusbar.h"

namespace {

TEST(StatusRegistry, AnIStatusBarIsMarkedRegisteredOnceAndLeavesWhenDestroyed) {
    auto* bar = new IStatusBar(nullptr);
    bar->Panels()->Add();
    bar->Panels()->Add();
    // This one call puts the text in panel 1, sets the mark, registers the bar and picks panel 1
    // for the icon. The next four checks look at one of these each.
    StatusText2(bar, "Offline", true);
    EXPECT_EQ(bar->Panels()->Items(1)->Text(), "Offline");
    EXPECT_TRUE(bar->Marked);
    EXPECT_TRUE(StatusRegistered(bar));
    EXPECT_EQ(bar->StatusIconPanel, 1);
    // The icon panel is moved off 1 on purpose. Registering sets it to 1, so if the next text
    // registered the bar again, the 0 would be lost.
    bar->StatusIconPanel = 0;
    StatusText(bar, "again");
    EXPECT_EQ(bar->StatusIconPanel, 0); // not registered a second time
    delete bar;
    EXPECT_FALSE(StatusRegistered(bar));
    StatusEveryPoint1(); // must not reach the destroyed bar
}

TEST(StatusRegistry, ThePhaseRunsThroughTenStepsWhileTheIconIsShown) {
    IStatusBar bar(nullptr);
    bar.Panels()->Add();
    bar.Panels()->Add();
    StatusText(&bar, "Ready");
    // With the icon off, a tick leaves the phase at 0. The loop below can therefore count from a
    // known start.
    StatusEveryPoint1();
    EXPECT_EQ(bar.StatusIconPhase, 0);
    bar.StatusIconOn = true;
    for (int i = 1; i <= 10; ++i) {
        StatusEveryPoint1();
        // Ticks 1 to 9 give phases 1 to 9, and the tenth wraps back to 0.
        EXPECT_EQ(bar.StatusIconPhase, i % 10);
    }
}

TEST(StatusBall, TheBarDrawsItsBallInTheIconPanelGreenThenBlue) {
    IStatusBar bar(nullptr);
    bar.SetBounds(0, 0, 200, 20);
    // Panel 0 covers x 0 to 50, so panel 1 starts at 50 and its ball at 50 + 4 = 54. The pixel
    // read below, (59, 10), lies 5 right of and 5 below the ball's corner.
    bar.Panels()->Add()->SetWidth(50);
    bar.Panels()->Add()->SetWidth(100);
    bar.StatusIconPanel = 1;
    bar.StatusIconOn = true;
    // The canvas is filled first, so a lime pixel afterwards can only come from the ball.
    bar.Canvas()->Brush()->SetColor(clWhite);
    bar.Canvas()->FillRect(Rect(0, 0, 200, 20));
    bar.RedrawIconIfVisible(); // phase 0 at (54, 5)
    EXPECT_EQ(bar.Canvas()->Pixel(59, 10), clLime);
    bar.StatusIconPhase = 5;
    bar.RedrawIconIfVisible();
    EXPECT_EQ(bar.Canvas()->Pixel(59, 10), clBlue);
    // Phase 0 would paint the pixel lime. It is still blue from phase 5 afterwards, which proves
    // that the simple bar drew nothing over it.
    bar.StatusIconPhase = 0;
    bar.SetSimplePanel(true);
    bar.RedrawIconIfVisible();
    EXPECT_EQ(bar.Canvas()->Pixel(59, 10), clBlue); // a simple bar draws no ball
}

} // namespace

// --- painting over the picture, clicks and the panel under the mouse ------------------------

#include <vector>

#include "controls/backdrop_testing.h"
#include "controls/icommon.h"
#include "controls/icommon_testing.h"

namespace {

// Puts a three-panel bar with the form's picture over the form and records panel clicks. The tests
// grab the form's image and look for picture, ink and colours inside a panel, or send mouse
// messages straight to the bar.
class StatusBarOverPicture : public Backdrop {
  protected:
    static constexpr int kTop = 200;
    static constexpr int kHeight = 20;
    void SetUp() override {
        Backdrop::SetUp();
        bar = new IStatusBar(form.get());
        bar->SetParent(form.get());
        // Without alNone the form would place the bar itself, and the fixed coordinates used by
        // Inside would no longer fit.
        bar->SetAlign(alNone);
        bar->SetBounds(0, kTop, 392, kHeight);
        bar->BackPicture = picture;
        bar->Panels()->Add()->SetWidth(80);
        bar->Panels()->Add()->SetWidth(120);
        // The last panel gets no width: it takes the rest of the bar, from 200 to 392.
        bar->Panels()->Add();
        bar->StatusIconPanel = 1;
    }
    // Panel i's area inside its two frames, in the form's client coordinates.
    TRect Inside(int i) {
        // These edges repeat the widths given in SetUp and must change with them. Inside(1), for
        // example, is 82 to 198 across and 202 to 218 down.
        static const int left[] = {0, 80, 200};
        static const int right[] = {80, 200, 392};
        return TRect(left[i] + 2, kTop + 2, right[i] - 2, kTop + kHeight - 2);
    }

  public:
    // Public because the test bodies are classes derived from this one: they may not form
    // &StatusBarOverPicture::Clicked for a protected member.
    void Clicked(int panel) { clicks.push_back(panel); }

  protected:
    IStatusBar* bar = nullptr;
    std::vector<int> clicks;
};

TEST_F(StatusBarOverPicture, PanelsShowThePictureBehindTheirTexts) {
    bar->Panels()->Items(0)->SetText("ab");
    auto grab = Grab();
    // The compared area starts at x 40, to the right of the short text, so the letters cannot
    // disturb the comparison.
    EXPECT_TRUE(PictureIn(grab.get(), TRect(40, kTop + 2, 78, kTop + 18)));
    EXPECT_TRUE(PictureIn(grab.get(), TRect(210, kTop + 2, 390, kTop + 18)));
    EXPECT_FALSE(Empty(InkOf(grab.get(), Inside(0), clBlack)));
}

TEST_F(StatusBarOverPicture, LineBreaksAreShownAsBlanksOnOneLine) {
    bar->Panels()->Items(2)->SetText("one two  end ");
    auto blanks = Grab();
    // Each break character counts as one blank, so "\r\n" matches the two blanks before "end" and
    // the closing "\r" matches the last one.
    bar->Panels()->Items(2)->SetText("one\ntwo\r\nend\r");
    auto breaks = Grab();
    EXPECT_TRUE(SameIn(blanks.get(), breaks.get(), Inside(2)));
}

TEST_F(StatusBarOverPicture, TheIconMovesTheTextAndTheMarkColoursTheSecondPanel) {
    bar->Panels()->Items(1)->SetText("Sending");
    // Where the ink lies without an icon is measured first, as the reference for the shift of 15
    // pixels checked below.
    TRect plain = InkOf(Grab().get(), Inside(1), clBlack);
    bar->StatusIconOn = true;
    bar->Invalidate(); // the fields are plain: their owner repaints
    auto with_icon = Grab();
    TRect moved = InkOf(with_icon.get(), Inside(1), clBlack);
    EXPECT_EQ(moved.Left, plain.Left + 15);
    // The ball's middle is at x 80 + 9 = 89 and y 210. The phase is still 0, hence lime.
    EXPECT_EQ(with_icon->Canvas()->Pixel(80 + 2 + 2 + 5, kTop + kHeight / 2), clLime);
    bar->Marked = true;
    bar->Invalidate();
    auto marked = Grab();
    EXPECT_TRUE(Empty(InkOf(marked.get(), Inside(1), clBlack)));
    // The mark changes the colour of the text only: its ink starts where it did with the icon
    // alone.
    EXPECT_EQ(InkOf(marked.get(), Inside(1), clRed).Left, moved.Left);
}

TEST_F(StatusBarOverPicture, ASimpleBarShowsNeitherIconNorMark) {
    bar->Panels()->Items(1)->SetText("Sending");
    bar->StatusIconOn = true;
    bar->Marked = true;
    bar->SetSimplePanel(true);
    auto grab = Grab();
    EXPECT_TRUE(Empty(InkOf(grab.get(), Inside(1), clLime)));
    EXPECT_TRUE(Empty(InkOf(grab.get(), Inside(1), clRed)));
    // Black ink must still be there, or the two checks above would also pass on a bar that draws
    // nothing at all.
    EXPECT_FALSE(Empty(InkOf(grab.get(), Inside(1), clBlack)));
}

TEST_F(StatusBarOverPicture, ARightJustifiedTextEndsFivePixelsBeforeTheEdge) {
    bar->Panels()->Items(2)->SetText("ll");
    bar->Panels()->Items(2)->SetAlignment(taRightJustify);
    TRect ink = InkOf(Grab().get(), Inside(2), clBlack);
    // The text's box ends 5 pixels before the inner edge; its last stroke at most 2 before that.
    EXPECT_LE(ink.Right, Inside(2).Right - 5);
    // The panel's inner right edge is 390, so the ink has to end between 383 and 385.
    EXPECT_GE(ink.Right, Inside(2).Right - 7);
}

TEST_F(StatusBarOverPicture, AReleaseOnTheBorderReportsBothPanelsInOrder) {
    bar->OnPanelClick = TPanelClickEvent(this, &StatusBarOverPicture::Clicked);
    struct Case {
        int x;
        std::vector<int> panels;
    };
    // Both ends of a panel belong to it. x 80 ends panel 0 and starts panel 1, so both are
    // reported, the left one first; 40 and 391 lie in one panel each.
    for (const Case& c : {Case{40, {0}}, Case{80, {0, 1}}, Case{200, {1, 2}}, Case{391, {2}}}) {
        clicks.clear();
        bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(c.x, 5));
        EXPECT_EQ(clicks, c.panels) << c.x;
    }
}

TEST_F(StatusBarOverPicture, TheMouseMakesTheHotPanelAndTheHandOverTheClickableOne) {
    SetCursorPos(0, 0); // far from the bar
    Grab();
    bar->ClickablePanel = 1;
    // x 80 is the border where a release reports panels 0 and 1. There is only one hot panel, and
    // here it is the right one.
    bar->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(80, 5));
    EXPECT_TRUE(bar->MouseOver);
    EXPECT_TRUE(bar->Tracking);
    EXPECT_EQ(bar->HotPanel, 1);
    EXPECT_EQ(bar->Cursor(), crHandPoint);
    bar->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(30, 5));
    EXPECT_EQ(bar->HotPanel, 0);
    EXPECT_EQ(bar->Cursor(), crDefault);
    // The pointer is not over the bar: the leave notice comes with the next loop pass.
    Application->ProcessMessages();
    EXPECT_FALSE(bar->MouseOver);
    EXPECT_FALSE(bar->Tracking);
    // -1 stands for no hot panel.
    EXPECT_EQ(bar->HotPanel, -1);
}

TEST_F(StatusBarOverPicture, WithoutTheTrackingCallTheCursorStaysAndClicksAreReported) {
    Grab();
    // A call bound by an earlier test would go on working, so it is dropped before the export is
    // switched off. The next load then has to look it up again and fails.
    ForgetTrackMouseEvent();
    qm::win::SetTrackMouseEventExported(false);
    bar->ClickablePanel = 1;
    bar->OnPanelClick = TPanelClickEvent(this, &StatusBarOverPicture::Clicked);
    bar->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(100, 5));
    bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(100, 5));
    EXPECT_FALSE(LoadTrackMouseEvent());
    qm::win::SetTrackMouseEventExported(true);
    EXPECT_FALSE(bar->MouseOver);
    EXPECT_EQ(bar->HotPanel, -1);
    EXPECT_EQ(bar->Cursor(), crDefault);
    // A click is reported from the button release alone and needs no tracking, unlike the hot
    // panel and the cursor.
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_TRUE(LoadTrackMouseEvent()); // bound again once the call is there
}

TEST(StatusBall, EachPhaseHasItsColourGreenToBlueAndBack) {
    struct Case {
        int phase;
        int green;
        int blue;
    };
    IStatusBar bar(nullptr);
    bar.SetBounds(0, 0, 200, 20);
    bar.Panels()->Add()->SetWidth(50);
    bar.Panels()->Add()->SetWidth(100);
    bar.StatusIconPanel = 1;
    bar.StatusIconOn = true;
    // Green falls by 51 a phase from 255 to 0 at phase 5 and then climbs again, while blue is
    // always 255 minus green. Phase 3 gives 255 - 153 = 102 green and 153 blue, and phase 7 gives
    // the same on the way back.
    for (const Case& c : {Case{0, 255, 0}, Case{1, 204, 51}, Case{2, 153, 102}, Case{3, 102, 153},
                          Case{4, 51, 204}, Case{5, 0, 255}, Case{6, 51, 204}, Case{7, 102, 153},
                          Case{8, 153, 102}, Case{9, 204, 51}}) {
        bar.StatusIconPhase = c.phase;
        bar.RedrawIconIfVisible();
        EXPECT_EQ(bar.Canvas()->Pixel(59, 10), static_cast<TColor>(RGB(0, c.green, c.blue)))
            << c.phase;
    }
}

} // namespace
