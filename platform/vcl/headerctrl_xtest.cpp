// THeaderControl under the real pointer on a real X server (run under xvfb-run): the pointer
// moved by the server and the left button pressed and released through XTest drag a
// section's edge, show the resize cursor over it, and make the section under the pointer hot
// until the pointer leaves the control.
#include "platform/vcl/headerctrl.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

class RealPointer : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        form = std::make_unique<TForm>(nullptr);
        form->SetCaption("Header");
        form->SetBounds(100, 100, 400, 120);
        header = new THeaderControl(form.get());
        header->SetParent(form.get());
        header->SetBounds(10, 10, 300, 20);
        for (const char* text : {"Name", "Size", "Date"}) {
            THeaderSection* s = header->Sections()->Add();
            s->SetText(text);
            s->SetWidth(60);
        }
        header->OnSectionResize = TSectionNotifyEvent(this, &RealPointer::Resized);
        Mouse->SetCursorPos(TPoint(20, 20));
        form->Show();
        ASSERT_TRUE(LoopUntil([&] { return GetForegroundWindow() != nullptr; }));
        RunLoopFor(200);
        // A move to the very place where Qt last saw the pointer, over an earlier test's
        // header at the same place on the screen, made no section of this header hot: the
        // pointer rests on the form beside the header first, so that every test starts from a
        // place Qt has seen over this form.
        Mouse->SetCursorPos(form->ClientToScreen(TPoint(350, 60)));
        RunLoopFor(100);
    }
    void TearDown() override {
        if (header) mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    void PointerTo(int x, int y) {
        Mouse->SetCursorPos(header->ClientToScreen(TPoint(x, y)));
        RunLoopFor(60);
    }
    std::unique_ptr<TBitmap> Grab() {
        RunLoopFor(100);
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    bool SameHeader(TBitmap* a, TBitmap* b) {
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 300; x++)
                if (a->Canvas()->Pixel(10 + x, 10 + y) != b->Canvas()->Pixel(10 + x, 10 + y))
                    return false;
        return true;
    }

  public:
    void Resized(THeaderControl*, THeaderSection* s) { resized.push_back(s->Index()); }

  protected:
    std::unique_ptr<TForm> form;
    THeaderControl* header = nullptr;
    std::vector<int> resized;
};

TEST_F(RealPointer, DraggingTheSecondEdgeBy30WidensTheSectionAndReportsOneResize) {
    PointerTo(120, 8);
    EXPECT_TRUE(
        LoopUntil([&] { return header->Widget()->cursor().shape() == Qt::SplitHCursor; }, 5000));
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    RunLoopFor(60);
    for (int x = 125; x <= 150; x += 5)
        PointerTo(x, 8);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    EXPECT_TRUE(LoopUntil([&] { return !resized.empty(); }, 5000));
    RunLoopFor(200);
    EXPECT_EQ(header->Sections()->Items(1)->Width(), 90);
    EXPECT_EQ(header->Sections()->Items(0)->Width(), 60);
    EXPECT_EQ(header->Sections()->Items(2)->Width(), 60);
    EXPECT_EQ(resized, std::vector<int>{1});
    PointerTo(30, 8);
    EXPECT_NE(header->Widget()->cursor().shape(), Qt::SplitHCursor);
}

TEST_F(RealPointer, TheMinimumWidthHoldsUnderTheRealPointer) {
    header->Sections()->Items(1)->SetMinWidth(40);
    PointerTo(120, 8);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    RunLoopFor(60);
    for (int x = 110; x >= 70; x -= 10)
        PointerTo(x, 8);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    EXPECT_TRUE(LoopUntil([&] { return !resized.empty(); }, 5000));
    EXPECT_EQ(header->Sections()->Items(1)->Width(), 40);
    EXPECT_EQ(resized, std::vector<int>{1});
}

TEST_F(RealPointer, TheSectionUnderThePointerIsHotUntilItLeaves) {
    header->SetHotTrack(true);
    auto rest = Grab();
    PointerTo(30, 8);
    EXPECT_TRUE(LoopUntil([&] { return header->HotSection() == 0; }, 5000));
    auto hot = Grab();
    EXPECT_FALSE(SameHeader(rest.get(), hot.get()));
    PointerTo(150, 8);
    EXPECT_TRUE(LoopUntil([&] { return header->HotSection() == 2; }, 5000));
    PointerTo(150, 60); // below the control, on the form
    EXPECT_TRUE(LoopUntil([&] { return header->HotSection() == -1; }, 5000));
    EXPECT_TRUE(SameHeader(rest.get(), Grab().get()));
}

} // namespace
