// Rows dragged out of the shared files list, with a script standing in for the desktop's drag
// and drop: when a press and a move start a drag (the left button held, the pointer moved at
// least one pixel across and one down), which rows' files it carries (full paths, folders
// without their trailing separator, rows only on the server left out) and how they are
// addressed, and that one press starts one drag.
#include "sharing/putfile_testing.h"

#include "platform/vcl/menus_testing.h"
#include "platform/win/shell.h"
#include "sync/xfileindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ListDragTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        Write(dir_ + "/shared/a.txt", "a");
        Write(dir_ + "/shared/Report 2026 #1.txt", "r");
        fs::create_directories(dir_ + "/shared/Work");
        Write(dir_ + "/shared/Work/w.txt", "w");
        for (const char* name : {"a.txt", "Report 2026 #1.txt", "Work/", "Work/w.txt"})
            AddRecord(name, 1, 100, 100);
        // Shared by another computer and not fetched: no file here.
        AddRecord("elsewhere.txt", 1, 0, 100);
        SetDragFilesScript([this](const DragFilesRequest& request) {
            drags_.push_back(request);
            return static_cast<DWORD>(DROPEFFECT_COPY);
        });
        w_ = Window();
        w_->SetBounds(0, 0, 900, 600);
        w_->Show();
        w_->UploadList->ScanFolder(true);
    }
    void TearDown() override {
        SetDragFilesScript(nullptr);
        PutFileTest::TearDown();
    }
    void Select(std::initializer_list<const char*> rows) {
        AList<AnsiString> names;
        for (const char* r : rows)
            names.Add(r);
        w_->UploadList->SetSelectedFiles(names);
    }
    // The list's window messages, as the mouse gives them.
    void Press(int x, int y) {
        w_->UploadList->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Move(int x, int y, bool held = true) {
        w_->UploadList->Perform(WM_MOUSEMOVE, held ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    void Release(int x, int y) { w_->UploadList->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    std::string Shared(const std::string& name) const { return dir_ + "/shared/" + name; }

    TPutFile* w_ = nullptr;
    std::vector<DragFilesRequest> drags_;
};

TEST_F(ListDragTest, ADragStartsOnlyOnceThePointerMovedAcrossAndDownWithTheLeftButtonHeld) {
    struct Case {
        int x, y;
        bool held;
        bool drags;
    } cases[] = {
        {41, 31, true, true},  {39, 29, true, true},  {60, 80, true, true},  {41, 30, true, false},
        {40, 31, true, false}, {40, 30, true, false}, {90, 30, true, false}, {41, 31, false, false},
    };
    Select({"a.txt"});
    for (const Case& c : cases) {
        drags_.clear();
        Press(40, 30);
        Move(c.x, c.y, c.held);
        EXPECT_EQ(drags_.size(), c.drags ? 1u : 0u) << c.x << "," << c.y << " held " << c.held;
        Release(c.x, c.y);
    }
    // A move without a press, after a release, and after a right-button press drags nothing.
    drags_.clear();
    Move(60, 80);
    Press(40, 30);
    Release(40, 30);
    Move(60, 80);
    {
        // The right button shows the list's menu, closed unchosen.
        menus_testing::MenuCloser closer;
        w_->UploadList->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 30));
    }
    Move(60, 80);
    EXPECT_TRUE(drags_.empty());
}

TEST_F(ListDragTest, TheSelectedRowsFilesAreDraggedAsFullPathsAndServerOnlyRowsAreLeftOut) {
    Select({"a.txt", "Report 2026 #1.txt", "Work", "elsewhere.txt"});
    Press(40, 30);
    Move(45, 36);
    ASSERT_EQ(drags_.size(), 1u);
    std::vector<std::string> paths = drags_[0].paths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{Shared("Report 2026 #1.txt"), Shared("Work"),
                                               Shared("a.txt")}));
    EXPECT_EQ(drags_[0].ok_effects, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_NE(drags_[0].uri_list.find("/Report%202026%20%231.txt\r\n"), std::string::npos)
        << drags_[0].uri_list;
    EXPECT_EQ(drags_[0].window, w_->UploadList->Handle());
}

TEST_F(ListDragTest, RowsOnlyOnTheServerOrNoRowsStartNoDrag) {
    for (auto rows : {std::initializer_list<const char*>{"elsewhere.txt"},
                      std::initializer_list<const char*>{}}) {
        Select(rows);
        Press(40, 30);
        Move(60, 80);
        Release(60, 80);
    }
    EXPECT_TRUE(drags_.empty());
}

// The drag's loop takes the mouse until the release; one ended with Escape leaves the button
// held, and the moves after it start no second drag.
TEST_F(ListDragTest, OnePressStartsOneDrag) {
    SetDragFilesScript([this](const DragFilesRequest& request) {
        drags_.push_back(request);
        return static_cast<DWORD>(DROPEFFECT_NONE);
    });
    Select({"a.txt"});
    Press(40, 30);
    Move(45, 36);
    Move(60, 80);
    EXPECT_EQ(drags_.size(), 1u);
    Release(60, 80);
    Press(40, 30);
    Move(45, 36);
    EXPECT_EQ(drags_.size(), 2u);
}

// Rows of an expanded folder ("sub-folder\item") are dragged from where they lie.
TEST_F(ListDragTest, AnExpandedFoldersRowIsDraggedFromItsSubFolder) {
    fs::create_directories(Shared("Top/Inner"));
    Write(Shared("Top/Inner/deep.txt"), "d");
    for (const char* name : {"Top/", "Top/Inner/", "Top/Inner/deep.txt"})
        AddRecord(name, 1, 100, 100);
    XFiles.Item(XFileFindIndex("Top/", -1)).pairs.Set("u_expand", "1");
    ASSERT_TRUE(w_->UploadList->SetFolder("Top"));
    Select({"Inner\\deep.txt"});
    Press(40, 30);
    Move(45, 36);
    ASSERT_EQ(drags_.size(), 1u);
    EXPECT_EQ(drags_[0].paths, std::vector<std::string>{Shared("Top/Inner/deep.txt")});
}

} // namespace
