// TCheckListBox under the real pointer and keyboard on a real X server (run under xvfb-run):
// the left button pressed through XTest on an item's box toggles it and gives the list the
// focus, on the item's text it only selects, two quick presses on a box (the second arriving
// as a double click) toggle twice, and a real Space toggles the selected item.
#include "platform/vcl/checklst.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

class RealInput : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        form = std::make_unique<TForm>(nullptr);
        form->SetCaption("Checks");
        form->SetBounds(120, 120, 300, 200);
        list = new TCheckListBox(form.get());
        list->SetParent(form.get());
        list->SetBounds(10, 10, 200, 120);
        list->SetItemHeight(18);
        for (const char* text : {"Inbox", "Sent", "Drafts", "Junk"})
            list->Items()->Add(text);
        list->OnClickCheck = TNotifyEvent(this, &RealInput::ClickedCheck);
        Mouse->SetCursorPos(TPoint(20, 20));
        form->Show();
        ASSERT_TRUE(LoopUntil([&] { return GetForegroundWindow() != nullptr; }));
        RunLoopFor(200);
    }
    void TearDown() override {
        if (list) mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    void ClickAt(int x, int y) {
        Mouse->SetCursorPos(list->ClientToScreen(TPoint(x, y)));
        RunLoopFor(60);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    TPoint BoxMiddle(int i) {
        TRect box = list->CheckRect(i);
        return TPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
    }

  public:
    void ClickedCheck(TObject*) { checks.push_back(list->ItemIndex()); }
    void ThrowingCheck(TObject*) { throw Exception("from the check handler"); }
    void Caught(TObject*, Exception* e) { caught.push_back(e->Message.c_str()); }

  protected:
    std::unique_ptr<TForm> form;
    TCheckListBox* list = nullptr;
    std::vector<int> checks;
    std::vector<std::string> caught;
};

TEST_F(RealInput, APressOnTheBoxTogglesAndOneOnTheTextSelectsOnly) {
    TPoint box = BoxMiddle(1);
    ClickAt(box.x, box.y);
    ASSERT_TRUE(LoopUntil([&] { return !checks.empty(); }, 5000));
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(1, list->ItemIndex());
    EXPECT_TRUE(LoopUntil([&] { return list->Focused(); }, 5000));
    RunLoopFor(600); // past the double-click time: the next press is a press of its own

    ClickAt(list->CheckAreaWidth() + 20, 18 * 2 + 9);
    ASSERT_TRUE(LoopUntil([&] { return list->ItemIndex() == 2; }, 5000));
    RunLoopFor(100);
    EXPECT_EQ(cbUnchecked, list->State(2));
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(std::vector<int>{1}, checks);
}

TEST_F(RealInput, TwoQuickPressesOnABoxToggleTwice) {
    list->AllowGrayed = true;
    TPoint box = BoxMiddle(3);
    ClickAt(box.x, box.y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    ASSERT_TRUE(LoopUntil([&] { return checks.size() >= 2; }, 5000)) << checks.size();
    RunLoopFor(100);
    EXPECT_EQ((std::vector<int>{3, 3}), checks);
    EXPECT_EQ(cbGrayed, list->State(3));
}

TEST_F(RealInput, ARealSpaceTogglesTheSelectedItem) {
    list->SetFocus();
    ASSERT_TRUE(LoopUntil([&] { return list->Focused(); }, 5000));
    list->SetItemIndex(2);
    keybd_event(VK_SPACE, 0, 0, 0);
    keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(LoopUntil([&] { return !checks.empty(); }, 5000));
    EXPECT_TRUE(list->Checked(2));
    // A disabled item stays as it is.
    list->SetItemEnabled(0, false);
    list->SetItemIndex(0);
    keybd_event(VK_SPACE, 0, 0, 0);
    keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
    // Down moves the selection: once it has, the Space before it has been handled.
    keybd_event(VK_DOWN, 0, 0, 0);
    keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(LoopUntil([&] { return list->ItemIndex() == 1; }, 5000));
    EXPECT_EQ(cbUnchecked, list->State(0));
    EXPECT_EQ(std::vector<int>{2}, checks);
}

TEST_F(RealInput, AnExceptionFromTheCheckHandlerReachesOnExceptionAndTheListGoesOn) {
    Application->OnException = TExceptionEvent(this, &RealInput::Caught);
    list->OnClickCheck = TNotifyEvent(this, &RealInput::ThrowingCheck);
    TPoint box = BoxMiddle(0);
    ClickAt(box.x, box.y);
    bool reached = LoopUntil([&] { return !caught.empty(); }, 5000);
    Application->OnException = nullptr;
    ASSERT_TRUE(reached);
    EXPECT_EQ(std::vector<std::string>{"from the check handler"}, caught);
    EXPECT_TRUE(list->Checked(0)) << "the toggle came before the handler";
    // The list still answers: the next press toggles again, through the usual handler.
    list->OnClickCheck = TNotifyEvent(this, &RealInput::ClickedCheck);
    RunLoopFor(600);
    ClickAt(box.x, box.y);
    ASSERT_TRUE(LoopUntil([&] { return !checks.empty(); }, 5000));
    EXPECT_FALSE(list->Checked(0));
}

} // namespace
