// Tests of THeaderControl under the mouse: dragging a section's edge resizes it within its
// limits with the track reports and one resize report, the resize cursor shows over edges
// only, hot tracking marks the section under the pointer until it leaves, and clicks on
// sections report once (grabs of the form, offscreen).
#include "platform/vcl/headerctrl.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/win/messages.h"

namespace {

// Drives a header by mouse messages sent straight to it with Perform, in its own client
// coordinates, and checks what it reports and how it looks. SetUp places the header at (10, 10) on
// a form and ties its three events to handlers that append to track, resized and clicked, which
// the tests compare with the expected lists. Looks are checked by grabbing the form before and
// after a step and comparing pixels over the header. Down, Move and Up send single messages, and
// Drag chains them into a whole gesture.
class HeaderWindow : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 100);
        form->SetColor(clYellow);
        header = MakeHeader(10);
        // Only this header is wired to the recorders; a second one from MakeHeader reports to
        // nobody.
        header->OnSectionTrack = TSectionTrackEvent(this, &HeaderWindow::Tracked);
        header->OnSectionResize = TSectionNotifyEvent(this, &HeaderWindow::Resized);
        header->OnSectionClick = TSectionNotifyEvent(this, &HeaderWindow::Clicked);
    }
    // A header at the top, three sections of 60 pixels: edges at 60, 120 and 180.
    THeaderControl* MakeHeader(int top) {
        // The form is the owner, so the fixture keeps a plain pointer and does not delete the
        // header.
        auto* h = new THeaderControl(form.get());
        h->SetParent(form.get());
        h->SetBounds(10, top, 300, 20);
        for (const char* text : {"Name", "Size", "Date"}) {
            THeaderSection* s = h->Sections()->Add();
            s->SetText(text);
            s->SetWidth(60);
        }
        return h;
    }
    // Shows the form and runs the waiting messages before taking the picture, so that pending
    // repaints are handled. The caller owns the bitmap.
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    // Whether two grabs show the same pixels in a rectangle of the header's client area.
    bool Same(TBitmap* a, TBitmap* b, const TRect& r) {
        // The 10 added to both coordinates is the header's place on the form, so this suits only
        // the header that SetUp makes at top 10.
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (a->Canvas()->Pixel(10 + x, 10 + y) != b->Canvas()->Pixel(10 + x, 10 + y))
                    return false;
        return true;
    }
    TRect Whole() { return TRect(0, 0, 300, 20); }

    void Down(int x, int y = 5) { header->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Move(int x, bool held, int y = 5) {
        // The flag only makes the message true to life: THeaderControl goes by dragged_ and
        // pressed_, not by the button state sent with a move.
        header->Perform(WM_MOUSEMOVE, held ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    void Up(int x, int y = 5) { header->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    // Presses at from, moves in steps of 10 to to (and onto to itself), releases there.
    void Drag(int from, int to) {
        Down(from);
        // From 120 to 150 the loop moves to 130 and 140 and stops short of the target, which the
        // last Move sends once: three move reports. With from equal to to, the loop does not run
        // and one move is sent.
        const int step = to > from ? 10 : -10;
        for (int x = from + step; (step > 0 ? x < to : x > to); x += step)
            Move(x, true);
        Move(to, true);
        Up(to);
    }

  public:
    void Tracked(THeaderControl*, THeaderSection* s, int width, TSectionTrackState state) {
        // Indexed by the state's value, so the order must be that of TSectionTrackState. A move of
        // section 1 to width 70 is recorded as "move:1:70".
        const char* names[] = {"begin", "move", "end"};
        track.push_back(std::string(names[state]) + ":" + std::to_string(s->Index()) + ":" +
                        std::to_string(width));
    }
    void Resized(THeaderControl*, THeaderSection* s) { resized.push_back(s->Index()); }
    void Clicked(THeaderControl*, THeaderSection* s) { clicked.push_back(s->Index()); }

  protected:
    std::unique_ptr<TForm> form;
    THeaderControl* header = nullptr;
    std::vector<std::string> track;
    std::vector<int> resized;
    std::vector<int> clicked;
};

TEST_F(HeaderWindow, DraggingTheSecondEdgeBy30WidensTheSectionAndReportsTheResizeOnce) {
    Grab();
    Drag(120, 150);
    EXPECT_EQ(header->Sections()->Items(0)->Width(), 60);
    EXPECT_EQ(header->Sections()->Items(1)->Width(), 90);
    EXPECT_EQ(header->Sections()->Items(2)->Width(), 60);
    // The third section follows the edge: 60 + 90 = 150.
    EXPECT_EQ(header->SectionRect(2).Left, 150);
    EXPECT_EQ(track, (std::vector<std::string>{"begin:1:60", "move:1:70", "move:1:80", "move:1:90",
                                               "end:1:90"}));
    EXPECT_EQ(resized, std::vector<int>{1});
    EXPECT_TRUE(clicked.empty());
    // Shown as a header whose section was made that wide by code (which reports nothing).
    THeaderControl* fresh = MakeHeader(40);
    fresh->Sections()->Items(1)->SetWidth(90);
    auto grab = Grab();
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 300; x++)
            ASSERT_EQ(grab->Canvas()->Pixel(10 + x, 10 + y), grab->Canvas()->Pixel(10 + x, 40 + y))
                << x << "," << y;
    EXPECT_EQ(resized, std::vector<int>{1});
}

TEST_F(HeaderWindow, DraggedWidthsKeepTheirLimitsAndTheEdgeKeepsItsDistanceFromThePointer) {
    struct Case {
        const char* what;
        int min, max, from, to, width, resizes;
    };
    // The dragged section starts at 60, so its width is the pointer less the press offset less 60,
    // then clamped. From 117 to 147 the offset is -3 and the width 147 + 3 - 60 = 90; to 70 it
    // would be 10 and the minimum gives 40; to 20 it would be -40 and becomes 0. In the last case
    // the minimum holds it at 60, so no resize is due.
    const Case cases[] = {
        {"on the edge, +30", 0, 10000, 120, 150, 90, 1},
        {"two pixels right of it, +30", 0, 10000, 122, 152, 90, 1},
        {"three pixels left of it, +30", 0, 10000, 117, 147, 90, 1},
        {"-20", 0, 10000, 120, 100, 40, 1},
        {"below the minimum", 40, 10000, 120, 70, 40, 1},
        {"above the maximum", 0, 80, 120, 170, 80, 1},
        {"past the section's left side", 0, 10000, 120, 20, 0, 1},
        {"the minimum already", 60, 10000, 120, 100, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THeaderSection* s = header->Sections()->Items(1);
        // The limits are opened before the width goes back to 60, so each case starts alike
        // whatever limits the one before left.
        s->SetMaxWidth(10000);
        s->SetMinWidth(0);
        s->SetWidth(60);
        s->SetMinWidth(c.min);
        s->SetMaxWidth(c.max);
        resized.clear();
        track.clear();
        Drag(c.from, c.to);
        EXPECT_EQ(s->Width(), c.width);
        EXPECT_EQ(static_cast<int>(resized.size()), c.resizes);
        // Has to stop the test here, as back() on an empty vector is undefined.
        ASSERT_FALSE(track.empty());
        EXPECT_EQ(track.back(), "end:1:" + std::to_string(c.width));
        EXPECT_EQ(header->Sections()->Items(0)->Width(), 60);
    }
}

TEST_F(HeaderWindow, ADragThatEndsWhereItBeganReportsNoResize) {
    Down(120);
    // The width really goes to 90 and back, which the track shows; the resize is judged only at
    // the release, against the 60 of the press.
    Move(150, true);
    Move(120, true);
    Up(120);
    EXPECT_EQ(header->Sections()->Items(1)->Width(), 60);
    EXPECT_EQ(track,
              (std::vector<std::string>{"begin:1:60", "move:1:90", "move:1:60", "end:1:60"}));
    EXPECT_TRUE(resized.empty());
}

TEST_F(HeaderWindow, WhereEdgesMeetTheLaterSectionIsPulledOpen) {
    header->Sections()->Items(1)->SetWidth(0); // edges of sections 0 and 1 both at 60
    // Section 1 starts at 60, so the pointer at 80 makes it 20 wide. Had the first edge been
    // taken, section 0 would have grown to 80.
    Drag(60, 80);
    EXPECT_EQ(header->Sections()->Items(0)->Width(), 60);
    EXPECT_EQ(header->Sections()->Items(1)->Width(), 20);
    EXPECT_EQ(resized, std::vector<int>{1});
}

// The steps build on each other: the limits go from 40..10000 to 40..40, 40..100, 120..120 and at
// last 0..120.
TEST_F(HeaderWindow, CodeKeepsWidthsWithinTheLimitsAndReportsNothing) {
    THeaderSection* s = header->Sections()->Items(0);
    s->SetMinWidth(40);
    s->SetWidth(10);
    EXPECT_EQ(s->Width(), 40);
    s->SetMaxWidth(30); // never below the minimum
    EXPECT_EQ(s->MaxWidth(), 40);
    s->SetMaxWidth(100);
    s->SetWidth(150);
    EXPECT_EQ(s->Width(), 100);
    s->SetMinWidth(120); // the maximum and the width follow
    EXPECT_EQ(s->MaxWidth(), 120);
    EXPECT_EQ(s->Width(), 120);
    s->SetMinWidth(-5);
    EXPECT_EQ(s->MinWidth(), 0);
    EXPECT_TRUE(resized.empty());
    EXPECT_TRUE(track.empty());
}

TEST_F(HeaderWindow, TheResizeCursorShowsOverAnEdgeOnly) {
    // A cursor of its own lets the test tell a return to the Cursor property from a mere default
    // arrow.
    header->SetCursor(crHandPoint);
    // The form is shown first because ShowCursor does nothing while the control has no widget.
    Grab();
    struct Case {
        int x, y;
        bool edge;
    };
    // The reach is 3 pixels inclusive: 57 and 63 hit the edge at 60, 56 and 64 miss it. At 250
    // there is no section, and y = 25 lies below the 20-pixel header although x is on an edge.
    const Case cases[] = {{60, 5, true},   {57, 5, true},   {63, 5, true},  {56, 5, false},
                          {64, 5, false},  {30, 5, false},  {180, 5, true}, {250, 5, false},
                          {120, 19, true}, {120, 25, false}};
    for (const Case& c : cases) {
        Move(c.x, false, c.y);
        EXPECT_EQ(header->Widget()->cursor().shape(),
                  c.edge ? Qt::SplitHCursor : Qt::PointingHandCursor)
            << c.x << "," << c.y;
    }
    EXPECT_EQ(header->Cursor(), crHandPoint); // the property stays
}

TEST_F(HeaderWindow, TheHotSectionIsDrawnApartUntilThePointerLeaves) {
    auto rest = Grab();
    Move(30, false);
    auto still = Grab();
    EXPECT_EQ(header->HotSection(), -1); // off by default
    EXPECT_TRUE(Same(rest.get(), still.get(), Whole()));

    header->SetHotTrack(true);
    // The same move is sent again because SetHotTrack(true) marks no section by itself; only a
    // move does.
    Move(30, false);
    EXPECT_EQ(header->HotSection(), 0);
    auto hot0 = Grab();
    EXPECT_FALSE(Same(rest.get(), hot0.get(), header->SectionRect(0)));
    EXPECT_TRUE(Same(rest.get(), hot0.get(), TRect(60, 0, 300, 20)));
    // The hot text takes the highlight colour.
    const auto highlight = static_cast<std::uint32_t>(ColorToRGB(clHighlight));
    bool found = false;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 60; x++) {
            // Smoothed text blends its colour with the face, so a pixel within 40 of the highlight
            // in each channel counts as a match.
            const auto p = static_cast<std::uint32_t>(hot0->Canvas()->Pixel(10 + x, 10 + y));
            found = found || (std::abs(GetRValue(p) - GetRValue(highlight)) <= 40 &&
                              std::abs(GetGValue(p) - GetGValue(highlight)) <= 40 &&
                              std::abs(GetBValue(p) - GetBValue(highlight)) <= 40);
        }
    EXPECT_TRUE(found);

    Move(150, false);
    EXPECT_EQ(header->HotSection(), 2);
    auto hot2 = Grab();
    // Section 0 must be back to its resting look, as only one section is hot at a time.
    EXPECT_TRUE(Same(rest.get(), hot2.get(), TRect(0, 0, 120, 20)));
    EXPECT_FALSE(Same(rest.get(), hot2.get(), header->SectionRect(2)));

    // Perform moves no real pointer, so the leave message has to be sent by hand.
    header->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(header->HotSection(), -1);
    EXPECT_TRUE(Same(rest.get(), Grab().get(), Whole()));
}

TEST_F(HeaderWindow, AClickOnASectionReportsItOnceAndShowsItPressedWhileHeld) {
    auto rest = Grab();
    // 90 is the middle of section 1, well away from the edges at 60 and 120, so this is a click
    // and not a drag.
    Down(90);
    auto held = Grab();
    EXPECT_FALSE(Same(rest.get(), held.get(), header->SectionRect(1)));
    EXPECT_TRUE(Same(rest.get(), held.get(), header->SectionRect(0)));
    Move(20, true); // off the section, still held: it comes up
    EXPECT_TRUE(Same(rest.get(), Grab().get(), Whole()));
    Move(95, true);
    EXPECT_FALSE(Same(rest.get(), Grab().get(), header->SectionRect(1)));
    Up(95);
    EXPECT_EQ(clicked, std::vector<int>{1});
    EXPECT_TRUE(Same(rest.get(), Grab().get(), Whole()));

    struct Case {
        const char* what;
        int down, up;
        bool allow;
        std::vector<int> clicks;
    };
    // Section 2 spans 120 to 180. The release at 90 falls on section 1, and the press at 120 takes
    // an edge and starts a drag, so neither reports a click.
    const Case cases[] = {
        {"press and release on the third", 150, 170, true, {2}},
        {"released on another section", 150, 90, true, {}},
        {"released below the control", 150, 150, true, {}},
        {"pressed on an edge", 120, 120, true, {}},
        {"a section that takes no clicks", 150, 150, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicked.clear();
        header->Sections()->Items(2)->AllowClick = c.allow;
        Down(c.down);
        // A section that refuses clicks never becomes pressed_, so it must look at rest even while
        // the button is down.
        if (!c.allow) {
            EXPECT_TRUE(Same(rest.get(), Grab().get(), Whole()));
        }
        // The word "below" in the case's name chooses y = 30, under the header; renaming that case
        // changes what it tests.
        Up(c.up, std::string(c.what).find("below") != std::string::npos ? 30 : 5);
        EXPECT_EQ(clicked, c.clicks);
    }
    // The press on the edge at 120 was released in place, so that drag left the width alone.
    EXPECT_EQ(header->Sections()->Items(1)->Width(), 60);
}

} // namespace
