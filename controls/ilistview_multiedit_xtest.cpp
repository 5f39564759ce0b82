// Multi-column editing by the real mouse and keyboard on a real X server (XTest, run under
// xvfb-run): a click on a cell opens the editor over that cell with its text, typed keys and
// Enter put the text in that cell once, Escape changes nothing, a click on another cell ends
// the edit with the text typed and edits the other cell (also the cell beside the caption just
// edited), and while the button is held the chosen cell follows the pointer, unless an edit
// runs: then the typed text still goes to the cell pressed.
#include "controls/ilistview.h"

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

struct Changes : TObject {
    std::vector<std::string> got;
    void Changed(TObject*, TListItem* item, TItemChange change) {
        if (change != ctText) return;
        std::string line = item->Caption().c_str();
        for (int i = 0; i < item->SubItems()->Count(); ++i)
            line += std::string("|") + item->SubItems()->Get(i).c_str();
        got.push_back(line);
    }
};

void Tap(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

class RealMultiEdit : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        form = std::make_unique<TForm>(nullptr);
        form->SetCaption("Cells");
        form->SetBounds(80, 80, 420, 300);
        list = new IListView(form.get());
        list->SetBounds(10, 10, 380, 240);
        for (int w : {100, 60, 80})
            list->Columns()->Add()->SetWidth(w);
        for (const char* name : {"zero", "one", "two", "three"}) {
            TListItem* row = list->Items()->Add();
            row->SetCaption(name);
            row->SubItems()->Add(std::string(name).append("-1").c_str());
            row->SubItems()->Add(std::string(name).append("-2").c_str());
        }
        list->SetMultiColumnEditing(true);
        list->SetParent(form.get());
        form->Show();
        ASSERT_TRUE(LoopUntil([] { return GetForegroundWindow() != nullptr; }));
        list->OnChange = TLVChangeEvent(&changes, &Changes::Changed);
    }
    void TearDown() override {
        if (form) mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    TListItem* Row(int i) { return list->Items()->Item(i); }
    void PointerToCell(int row, int column) {
        TRect cell;
        ASSERT_TRUE(list->GetColumnRect(Row(row), column, cell));
        const TPoint at =
            list->ClientToScreen(TPoint(cell.Left + 10, (cell.Top + cell.Bottom) / 2));
        ASSERT_TRUE(SetCursorPos(at.x, at.y));
        RunLoopFor(50);
    }
    void ClickCell(int row, int column) {
        PointerToCell(row, column);
        mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    bool EditorHolds(const char* text) {
        return LoopUntil([&] { return list->IsEditing() && list->EditorText() == text; });
    }
    std::unique_ptr<TForm> form;
    IListView* list = nullptr;
    Changes changes;
};

TEST_F(RealMultiEdit, AClickEditsTheCellAndEnterPutsTheTypedTextThereOnce) {
    ClickCell(1, 2);
    ASSERT_TRUE(EditorHolds("one-2"));
    EXPECT_EQ(2, list->edit_column);
    Tap('N');
    Tap('E');
    Tap('W');
    ASSERT_TRUE(EditorHolds("new")) << list->EditorText().c_str();
    Tap(VK_RETURN);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    RunLoopFor(100);
    EXPECT_EQ("one", Row(1)->Caption());
    EXPECT_EQ("one-1", Row(1)->SubItems()->Get(0));
    EXPECT_EQ("new", Row(1)->SubItems()->Get(1));
    EXPECT_EQ(std::vector<std::string>{"one|one-1|new"}, changes.got);
}

TEST_F(RealMultiEdit, EscapeEndsTheEditWithoutAChange) {
    ClickCell(2, 1);
    ASSERT_TRUE(EditorHolds("two-1"));
    Tap('X');
    ASSERT_TRUE(EditorHolds("x"));
    Tap(VK_ESCAPE);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    RunLoopFor(100);
    EXPECT_EQ("two-1", Row(2)->SubItems()->Get(0));
    EXPECT_EQ("two", Row(2)->Caption());
    EXPECT_TRUE(changes.got.empty());
}

TEST_F(RealMultiEdit, AClickOnAnotherCellKeepsTheTypedTextAndEditsThatCell) {
    ClickCell(1, 2);
    ASSERT_TRUE(EditorHolds("one-2"));
    Tap('A');
    ASSERT_TRUE(EditorHolds("a"));
    ClickCell(3, 1);
    ASSERT_TRUE(EditorHolds("three-1"));
    EXPECT_EQ(1, list->edit_column);
    EXPECT_EQ("a", Row(1)->SubItems()->Get(1));
    EXPECT_EQ("one-1", Row(1)->SubItems()->Get(0));
    EXPECT_EQ(std::vector<std::string>{"one|one-1|a"}, changes.got);
    Tap(VK_ESCAPE);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    EXPECT_EQ("three-1", Row(3)->SubItems()->Get(0));
}

TEST_F(RealMultiEdit, AfterTheCaptionAClickOnAnotherCellOfTheRowEditsThatCell) {
    ClickCell(1, 0);
    ASSERT_TRUE(EditorHolds("one"));
    Tap(VK_ESCAPE);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    // The row's caption cell is the list's current cell now; the press that moves it to
    // column 2 must not end the edit it starts.
    ClickCell(1, 2);
    ASSERT_TRUE(EditorHolds("one-2"));
    RunLoopFor(300);
    EXPECT_TRUE(list->IsEditing());
    EXPECT_EQ(2, list->edit_column);
    Tap(VK_ESCAPE);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    EXPECT_TRUE(changes.got.empty());
}

TEST_F(RealMultiEdit, WhileTheButtonIsHeldTheChosenCellFollowsThePointer) {
    // An edit of column 1 cancelled: the cell stays chosen, and a press on it starts nothing.
    ClickCell(1, 1);
    ASSERT_TRUE(EditorHolds("one-1"));
    Tap(VK_ESCAPE);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    ASSERT_EQ(1, list->edit_column);
    PointerToCell(1, 1);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    RunLoopFor(100);
    EXPECT_FALSE(list->IsEditing());
    PointerToCell(1, 2);
    list->Invalidate();
    EXPECT_TRUE(LoopUntil([&] { return list->edit_column == 2; }, 5000)) << list->edit_column;
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    RunLoopFor(100);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(2, list->edit_column);
    EXPECT_TRUE(changes.got.empty());
}

TEST_F(RealMultiEdit, APressHeldAndMovedOnKeepsTheEditOnThePressedCell) {
    PointerToCell(1, 1);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    ASSERT_TRUE(EditorHolds("one-1"));
    PointerToCell(1, 2);
    list->Invalidate();
    RunLoopFor(200);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    RunLoopFor(100);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ(1, list->edit_column);
    Tap('Z');
    ASSERT_TRUE(EditorHolds("z"));
    Tap(VK_RETURN);
    ASSERT_TRUE(LoopUntil([&] { return !list->IsEditing(); }));
    EXPECT_EQ("z", Row(1)->SubItems()->Get(0));
    EXPECT_EQ("one-2", Row(1)->SubItems()->Get(1));
}

} // namespace
