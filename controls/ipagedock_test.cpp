// The page control as a dock site: forms docked as pages in docking order, the menu merging
// after the one-millisecond timer, the side chosen by the edge nearest the drop point, the
// remembered sizes of the sides, undocking, and the close button.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/splitter.h"
#include "platform/win/wndmgr.h"

namespace {

// Drives a real page control, splitter and forms through direct calls, simulated drops and mouse
// messages, then compares layout and events. The recorder writes the docking and menu events into
// one string, so a single comparison checks which calls came, for which form and in what order;
// its other two handlers refuse docking or closing on demand. Events fired at once are checked
// before AfterTimer, and those from the dock timer after it, with the log cleared in between.
struct Recorder : TObject {
    std::string log;
    bool allow = true;
    void Merge(IPageControl*, TForm* f) {
        log += "merge " + std::string(f->Caption().c_str()) + ";";
    }
    void UnMerge(IPageControl*, TForm* f) {
        log += "unmerge " + std::string(f->Caption().c_str()) + ";";
    }
    void Docked(IPageControl*, TForm* f) {
        log += "docked " + std::string(f->Caption().c_str()) + ";";
    }
    void Undocked(IPageControl*, TForm* f) {
        log += "undocked " + std::string(f->Caption().c_str()) + ";";
    }
    void CanDock(IPageControl*, TForm*, bool& ok) { ok = allow; }
    void KeepOpen(TObject*, bool& can_close) { can_close = false; }
};

// A host window whose 400 by 300 area holds the page control (the dock site) and its splitter,
// and two forms to dock.
class DockSite : public testing::Test {
  protected:
    // The page control and the splitter belong to the host, while the two forms have no owner and
    // are held by the fixture. The site starts out filling the 400 by 300 panel, which is where
    // the coordinates in the tests come from.
    void SetUp() override {
        host = std::make_unique<TForm>(nullptr);
        host->SetBounds(50, 50, 500, 400);
        area = new TPanel(host.get());
        area->SetBevelOuter(bvNone);
        area->SetBounds(0, 0, 400, 300);
        area->SetParent(host.get());
        pages = new IPageControl(host.get());
        pages->SetParent(area);
        splitter = new TSplitter(host.get());
        splitter->SetParent(area);
        pages->SetDockingControl(splitter);
        pages->OnMenuMerge = TDockFormEvent(&rec, &Recorder::Merge);
        pages->OnMenuUnMerge = TDockFormEvent(&rec, &Recorder::UnMerge);
        pages->OnDocked = TDockFormEvent(&rec, &Recorder::Docked);
        pages->OnUndocked = TDockFormEvent(&rec, &Recorder::Undocked);
        alpha = MakeForm("Alpha", 700, 100);
        beta = MakeForm("Beta", 720, 140);
        host->Show();
        Application->ProcessMessages();
    }
    // The host goes first, so the page control is destroyed while forms docked in it still exist.
    // One test also calls this and SetUp by hand to start afresh; the recorder keeps its log then.
    void TearDown() override {
        host.reset();
        alpha.reset();
        beta.reset();
    }
    static std::unique_ptr<TForm> MakeForm(const char* caption, int left, int top) {
        auto f = std::make_unique<TForm>(nullptr);
        f->SetCaption(caption);
        // The right and bottom edges follow from this: Alpha floats at (700,100) to (950,280),
        // which the undocking test expects back.
        f->SetBounds(left, top, 250, 180);
        return f;
    }
    // Runs the loop until the dock timer has fired (the merge calls come from it).
    void AfterTimer() {
        // Thirty milliseconds against the dock timer's one, so the dock timer has had its turn
        // when the loop ends.
        TTimer guard(nullptr);
        guard.SetInterval(30);
        bool fired = false;
        // An event needs a method of an object, hence this small wrapper around the flag.
        struct Flag : TObject {
            bool* to;
            void Set(TObject*) { *to = true; }
        } flag;
        flag.to = &fired;
        guard.OnTimer = TNotifyEvent(&flag, &Flag::Set);
        Application->LoopUntil([&] { return fired; });
    }
    // Drops the form on the page control at a point of its client area.
    bool DropAt(TForm* form, int x, int y, TRect* outline = nullptr) {
        // The drag object holds the outline computed during the drop, which is handed back on
        // request. The result is false when the page control does not accept the form.
        TDragDockObject drag(form);
        bool dropped = DragDockDrop(pages, drag, pages->ClientToScreen(TPoint(x, y)));
        if (outline) *outline = drag.DockRect;
        return dropped;
    }
    Recorder rec;
    std::unique_ptr<TForm> host, alpha, beta;
    TPanel* area = nullptr;
    IPageControl* pages = nullptr;
    TSplitter* splitter = nullptr;
};

TEST_F(DockSite, DockedFormsBecomePagesInOrderAndTheTimerMergesTheActiveOnesMenu) {
    EXPECT_EQ(pages->Align(), alClient);
    EXPECT_FALSE(splitter->Visible());
    pages->DockDo(alpha.get());
    pages->DockDo(beta.get());
    ASSERT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->Pages(0)->Caption(), "Alpha");
    EXPECT_EQ(pages->Pages(1)->Caption(), "Beta");
    EXPECT_EQ(alpha->Parent(), pages->Pages(0));
    EXPECT_EQ(beta->Parent(), pages->Pages(1));
    EXPECT_TRUE(pages->IsDocked(alpha.get()));
    EXPECT_TRUE(pages->IsDocked(beta.get()));
    ASSERT_EQ(pages->DockedCount(), 2);
    EXPECT_EQ(pages->DockedForm(0), alpha.get());
    // The form docked last is the active one.
    EXPECT_EQ(pages->ActiveDockedForm(), beta.get());
    EXPECT_EQ(pages->ActivePage(), pages->Pages(1));
    // A docked form is a child window filling its page: no frame, the page's size.
    EXPECT_EQ(beta->ClientWidth(), pages->Pages(1)->ClientWidth());
    EXPECT_EQ(beta->ClientHeight(), pages->Pages(1)->ClientHeight());
    EXPECT_EQ(beta->ClientOrigin().x, pages->Pages(1)->ClientOrigin().x);
    EXPECT_TRUE(GetWindowLong(beta->Handle(), GWL_STYLE) & WS_CHILD);
    // Nothing is merged before the timer fires.
    EXPECT_EQ(rec.log, "docked Alpha;docked Beta;");
    rec.log.clear();
    AfterTimer();
    // Beta's docking restarted the timer before it fired for Alpha, so there is one check: the
    // active form is merged first, then the other is unmerged.
    EXPECT_EQ(rec.log, "merge Beta;unmerge Alpha;");
    rec.log.clear();
    pages->SetActiveDockedForm(alpha.get());
    EXPECT_EQ(pages->ActivePage(), pages->Pages(0));
    // The page changes at once, but the menus wait for the timer.
    EXPECT_EQ(rec.log, "");
    AfterTimer();
    EXPECT_EQ(rec.log, "merge Alpha;unmerge Beta;");
    // Docking a docked form again only makes it active.
    pages->DockDo(beta.get());
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->ActiveDockedForm(), beta.get());
}

TEST_F(DockSite, TheSideIsTheEdgeNearestTheDropPoint) {
    struct Case {
        int x, y;
        TAlign side;
        TRect outline;
    };
    // The site is 400 by 300. At (360,250) the right edge is 39 away and the bottom 49, so right
    // wins; at (340,270) they are 59 and 29, so bottom wins. The corners are ties, settled in the
    // order top, bottom, left, right.
    const Case cases[] = {
        {10, 150, alLeft, TRect(0, 0, 200, 300)},     {390, 150, alRight, TRect(200, 0, 400, 300)},
        {200, 5, alTop, TRect(0, 0, 400, 150)},       {200, 296, alBottom, TRect(0, 150, 400, 300)},
        {0, 0, alTop, TRect(0, 0, 400, 150)},         {399, 299, alBottom, TRect(0, 150, 400, 300)},
        {60, 40, alTop, TRect(0, 0, 400, 150)},       {40, 60, alLeft, TRect(0, 0, 200, 300)},
        {360, 250, alRight, TRect(200, 0, 400, 300)}, {340, 270, alBottom, TRect(0, 150, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TRect outline;
        EXPECT_EQ(pages->GetDockPosition(TPoint(c.x, c.y), outline), c.side);
        EXPECT_EQ(outline, c.outline);
        // A drag over the empty site shows that half, in screen coordinates.
        TDragDockObject drag(alpha.get());
        TPoint screen = pages->ClientToScreen(TPoint(c.x, c.y));
        // Dragging over docks nothing, so the site is still empty for the next case.
        ASSERT_TRUE(DragDockOver(pages, drag, screen));
        TPoint o = pages->ClientOrigin();
        EXPECT_EQ(drag.DockRect, TRect(c.outline.Left + o.x, c.outline.Top + o.y,
                                       c.outline.Right + o.x, c.outline.Bottom + o.y));
    }
}

TEST_F(DockSite, TheFirstDropDocksToTheNearestSideWithTheSplitterBesideLaterOnesKeepIt) {
    struct Case {
        int x, y;
        TAlign side;
    };
    for (const Case& c : {Case{5, 150, alLeft}, Case{395, 150, alRight}, Case{200, 3, alTop},
                          Case{200, 297, alBottom}}) {
        SCOPED_TRACE(c.side);
        // A side is chosen only while the site is empty and fills its parent, so each case needs a
        // new fixture.
        TearDown();
        SetUp();
        ASSERT_TRUE(DropAt(alpha.get(), c.x, c.y));
        EXPECT_EQ(pages->Align(), c.side);
        EXPECT_EQ(splitter->Align(), c.side);
        EXPECT_TRUE(splitter->Visible());
        // The page control takes its starting docked size of 150 on either axis. On the right it
        // therefore begins at 400 - 150 = 250, and at the bottom at 300 - 150 = 150, with the
        // splitter ending there.
        TRect p = pages->BoundsRect(), s = splitter->BoundsRect();
        switch (c.side) {
        case alLeft:
            EXPECT_EQ(p, TRect(0, 0, 150, 300));
            EXPECT_EQ(s.Left, 150);
            break;
        case alRight:
            EXPECT_EQ(p, TRect(250, 0, 400, 300));
            EXPECT_EQ(s.Right, 250);
            break;
        case alTop:
            EXPECT_EQ(p, TRect(0, 0, 400, 150));
            EXPECT_EQ(s.Top, 150);
            break;
        default:
            EXPECT_EQ(p, TRect(0, 150, 400, 300));
            EXPECT_EQ(s.Bottom, 150);
            break;
        }
        // The splitter is the page control's: dragging it resizes the page control.
        EXPECT_EQ(splitter->FindNeighbour(), pages);
        // A second drop, wherever it lands, keeps the side and covers the page control.
        TRect outline;
        // These points lie nearest to a different edge than the one in use. At the left side, x =
        // 140 in a width of 150 is 9 from the right edge; elsewhere x = 5 is nearest to the left.
        // A side chosen anew would show up as a changed alignment.
        TPoint far(c.side == alLeft ? 140 : 5, 100);
        ASSERT_TRUE(DropAt(beta.get(), far.x, far.y, &outline));
        EXPECT_EQ(pages->Align(), c.side);
        TPoint o = pages->ClientOrigin();
        // With a page present the outline is the whole client area in screen coordinates, not a
        // half.
        EXPECT_EQ(outline,
                  TRect(o.x, o.y, o.x + pages->ClientWidth(), o.y + pages->ClientHeight()));
        EXPECT_EQ(pages->PageCount(), 2);
    }
}

TEST_F(DockSite, UndockingTheLastFormHidesTheSplitterAndFillsTheClientArea) {
    ASSERT_TRUE(DropAt(alpha.get(), 5, 150));
    ASSERT_EQ(pages->Align(), alLeft);
    rec.log.clear();
    pages->UndockDo(alpha.get());
    EXPECT_EQ(rec.log, "undocked Alpha;");
    EXPECT_FALSE(pages->IsDocked(alpha.get()));
    EXPECT_EQ(pages->PageCount(), 0);
    // The form floats again where it was, as a window of its own.
    EXPECT_EQ(alpha->Parent(), nullptr);
    EXPECT_TRUE(alpha->Visible());
    EXPECT_EQ(alpha->BoundsRect(), TRect(700, 100, 950, 280));
    EXPECT_FALSE(GetWindowLong(alpha->Handle(), GWL_STYLE) & WS_CHILD);
    // The side is given up when the timer fires.
    EXPECT_EQ(pages->Align(), alLeft);
    AfterTimer();
    EXPECT_EQ(pages->Align(), alClient);
    EXPECT_FALSE(splitter->Visible());
    EXPECT_EQ(pages->BoundsRect(), TRect(0, 0, 400, 300));
    // The timer adds nothing to the log: no form is docked any more, and one that has left gets no
    // unmerge call.
    EXPECT_EQ(rec.log, "undocked Alpha;");
}

TEST_F(DockSite, UndockingOneOfTwoKeepsTheSideAndMergesTheOther) {
    ASSERT_TRUE(DropAt(alpha.get(), 200, 296));
    ASSERT_TRUE(DropAt(beta.get(), 200, 296));
    AfterTimer();
    rec.log.clear();
    pages->UndockDo(beta.get());
    AfterTimer();
    // Beta is out of the list when the check runs, so the log shows a merge for the form left
    // behind and no unmerge.
    EXPECT_EQ(rec.log, "undocked Beta;merge Alpha;");
    EXPECT_EQ(pages->Align(), alBottom);
    EXPECT_TRUE(splitter->Visible());
}

// Width and height are remembered separately: left and right share one, top and bottom the other.
TEST_F(DockSite, TheDockedSizeIsRememberedForEachKindOfSide) {
    EXPECT_EQ(pages->DockedWidth(), 150);
    EXPECT_EQ(pages->DockedHeight(), 150);
    pages->DockDo(alpha.get());
    pages->SetDockPosition(alLeft);
    EXPECT_EQ(pages->Width(), 150);
    pages->SetWidth(220);
    EXPECT_EQ(pages->DockedWidth(), 220);
    EXPECT_EQ(pages->DockedHeight(), 150);
    pages->SetDockPosition(alTop);
    EXPECT_EQ(pages->Height(), 150);
    // The top position stretches the control to 400, yet the remembered width must stay 220, as
    // checked below.
    EXPECT_EQ(pages->Width(), 400);
    pages->SetHeight(90);
    EXPECT_EQ(pages->DockedHeight(), 90);
    EXPECT_EQ(pages->DockedWidth(), 220);
    pages->SetDockPosition(alRight);
    EXPECT_EQ(pages->Width(), 220);
    pages->SetDockPosition(alBottom);
    EXPECT_EQ(pages->Height(), 90);
    // Filling the client area forgets nothing.
    pages->SetDockPosition(alClient);
    EXPECT_EQ(pages->DockedHeight(), 90);
    EXPECT_EQ(pages->DockedWidth(), 220);
    // The least size is 50.
    pages->SetDockPosition(alLeft);
    pages->SetWidth(20);
    // The request for 20 is raised to the minimum, and the raised value is what is remembered.
    EXPECT_EQ(pages->Width(), 50);
    EXPECT_EQ(pages->DockedWidth(), 50);
}

TEST_F(DockSite, DraggingTheSplitterSizesThePageControlAndIsRemembered) {
    ASSERT_TRUE(DropAt(alpha.get(), 5, 150));
    // With rsUpdate the page control is resized during the drag, not just at its end.
    splitter->ResizeStyle = rsUpdate;
    splitter->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 10));
    // From x = 1 to x = 41 is 40 pixels, so the width grows from 150 to 190.
    splitter->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(41, 10));
    // The splitter has moved 40 pixels along with the mouse, so the same screen position is x = 1
    // in its own coordinates again.
    splitter->Perform(WM_LBUTTONUP, 0, MAKELPARAM(1, 10));
    EXPECT_EQ(pages->Width(), 190);
    EXPECT_EQ(pages->DockedWidth(), 190);
    pages->UndockDo(alpha.get());
    // The timer must run first: it returns the site to alClient, without which the next drop would
    // not choose a side.
    AfterTimer();
    ASSERT_TRUE(DropAt(alpha.get(), 395, 150));
    EXPECT_EQ(pages->Width(), 190);
    // 400 - 190 = 210: the width dragged at the left is used at the right too.
    EXPECT_EQ(pages->Left(), 210);
}

TEST_F(DockSite, ARefusedFormIsNotDocked) {
    pages->OnCanDock = TDockFormQuery(&rec, &Recorder::CanDock);
    rec.allow = false;
    // The refusal comes before a side is chosen, so the alignment checked below is untouched.
    EXPECT_FALSE(DropAt(alpha.get(), 5, 150));
    // A direct call asks the same question as a drag.
    pages->DockDo(beta.get());
    EXPECT_EQ(pages->PageCount(), 0);
    EXPECT_EQ(pages->Align(), alClient);
    EXPECT_FALSE(splitter->Visible());
    // Only forms dock.
    rec.allow = true;
    // Docking is allowed again, so what refuses the panel is its type and not the handler.
    TPanel stray(nullptr);
    TDragDockObject drag(&stray);
    EXPECT_FALSE(DragDockOver(pages, drag, pages->ClientToScreen(TPoint(5, 150))));
}

TEST_F(DockSite, AFreedFormTakesItsPageWithIt) {
    pages->DockDo(alpha.get());
    pages->DockDo(beta.get());
    // Freed while still docked, without undocking first: the page control learns of it by
    // notification, and Beta moves up to index 0.
    alpha.reset();
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->DockedCount(), 1);
    EXPECT_EQ(pages->DockedForm(0), beta.get());
    EXPECT_EQ(pages->Pages(0)->Caption(), "Beta");
}

TEST_F(DockSite, TheCloseButtonClosesTheActiveDockedForm) {
    pages->SetCloseButton(true);
    TControl* button = pages->CloseButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->BoundsRect(), TRect(400 - 12, 2, 400 - 2, 12));
    {
        // Shown over the tabs' strip: a raised box with a dark cross.
        Application->ProcessMessages();
        std::unique_ptr<TBitmap> grab(host->GetFormImage());
        // The button starts at x = 388 and y = 2. Its pixel (5,5) lies on a stroke of the cross,
        // (5,1) on the light inner line of the raised edge, and (5,9) on the dark outer line at
        // the bottom.
        EXPECT_EQ(grab->Canvas()->Pixel(388 + 5, 2 + 5), ColorToRGB(clBtnText));
        EXPECT_EQ(grab->Canvas()->Pixel(388 + 5, 2 + 1), ColorToRGB(clBtnHighlight));
        EXPECT_EQ(grab->Canvas()->Pixel(388 + 5, 2 + 9), ColorToRGB(cl3DDkShadow));
    }
    pages->DockDo(alpha.get());
    pages->DockDo(beta.get());
    AfterTimer();
    rec.log.clear();
    // Press and release inside the button make up a click, which reaches the page control through
    // OnClick.
    button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(beta->Visible());
    EXPECT_FALSE(pages->IsDocked(beta.get()));
    EXPECT_EQ(beta->Parent(), nullptr);
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->ActiveDockedForm(), alpha.get());
    AfterTimer();
    // A form that closes is reported as undocked, and the timer then merges the one whose page
    // became active.
    EXPECT_EQ(rec.log, "undocked Beta;merge Alpha;");
    // A form that will not close goes back to a page instead of staying off screen.
    alpha->OnCloseQuery = TCloseQueryEvent(&rec, &Recorder::KeepOpen);
    // The refused close takes the form out and docks it again within this call, so it is on a new
    // page when the call returns.
    pages->CloseButtonClick(button);
    EXPECT_TRUE(pages->IsDocked(alpha.get()));
    EXPECT_EQ(alpha->Parent(), pages->Pages(0));
    EXPECT_TRUE(alpha->Visible());
    // The button follows the right edge, and goes when asked.
    pages->SetDockPosition(alLeft);
    // The width shrinks from 400 to 150, and the right anchor moves the button from 388 to 138.
    EXPECT_EQ(button->Left(), pages->Width() - 12);
    pages->SetCloseButton(false);
    EXPECT_EQ(pages->CloseButton(), nullptr);
}

} // namespace
