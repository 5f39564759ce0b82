// The list's pop-up menu offscreen, read while it is open: its entries for a selected file, with
// nothing selected, and in the random folder; and new folders named "New Folder", "New Folder
// 1", "New Folder 2".
#include "sharing/putfile_testing.h"

#include "appearance/popupmenu.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "sync/xfileindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Notes the shared menu's entries while it is open, then closes it.
struct MenuReader : TObject {
    // Ticks while the menu is still open: the call that opens the menu comes back only once it has
    // closed, so nothing after that call could read it open.
    TTimer timer{nullptr};
    std::vector<std::string> entries;
    // Keeps the entries to one reading; a later tick that closed another menu would otherwise
    // append its captions to the same vector.
    bool read = false;
    MenuReader() {
        timer.SetInterval(20);
        timer.OnTimer = TNotifyEvent(this, &MenuReader::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        // EndMenu fails as long as no menu is open, so a tick that comes too early does nothing
        // and the next one, 20 ms later, tries again.
        if (read || !EndMenu()) return;
        read = true;
        TMenuItem* items = GetPopupMenu()->Items();
        for (int i = 0; i < items->Count(); ++i)
            entries.push_back(items->Items(i)->Caption().c_str());
    }
};

class ListPopupTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        Write(dir_ + "/shared/a.txt", "a");
        fs::create_directories(dir_ + "/shared/Random/123-0000000001");
        Write(dir_ + "/shared/Random/123-0000000001/r.txt", "r");
        for (const char* name :
             {"a.txt", "Random/", "Random/123-0000000001/", "Random/123-0000000001/r.txt"})
            AddRecord(name, 1, 100, 100);
        // Marks the folder as expanded before the scan below, so that the file inside its
        // sub-folder gets a row of its own, "123-0000000001\r.txt", which the test selects.
        XFiles.Item(XFileFindIndex("Random/", -1)).pairs.Set("u_expand", "1");
        w_ = Window();
        w_->SetBounds(0, 0, 900, 600);
        w_->Show();
        w_->UploadList->ScanFolder(true);
    }
    // Selects exactly the given rows (none for an empty list), opens the menu with a right press
    // and returns its captions in order. The result is also empty when no menu opened, as the
    // reader then never got past EndMenu.
    std::vector<std::string> Popup(std::initializer_list<const char*> rows) {
        AList<AnsiString> names;
        for (const char* r : rows)
            names.Add(r);
        w_->UploadList->SetSelectedFiles(names);
        // Must exist before the press, since its timer is what closes the menu.
        MenuReader reader;
        w_->UploadListMouseDown(w_->UploadList, mbRight, TShiftState(), 5, 5);
        return reader.entries;
    }
    TPutFile* w_ = nullptr;
};

TEST_F(ListPopupTest, TheEntriesForASelectionWithoutOneAndInTheRandomFolder) {
    const std::vector<std::string> selected = Popup({"a.txt"});
    const std::vector<std::string> head = {"Open",
                                           "View in web browser",
                                           "Copy web location\tCtrl+C",
                                           "Copy local location",
                                           "-",
                                           "Change local location",
                                           "Rename",
                                           "-",
                                           "Stop sharing / delete selected file(s)"};
    // Nine head entries plus the separator and "New Folder" make at least 11. Stopping here keeps
    // the iterator and index arithmetic below inside the vector.
    ASSERT_GE(selected.size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(selected.begin(), selected.begin() + head.size()), head);
    EXPECT_EQ(selected[selected.size() - 2], "-");
    EXPECT_EQ(selected.back(), "New Folder");
    // Nothing selected: only the new folder.
    EXPECT_EQ(Popup({}), (std::vector<std::string>{"-", "New Folder"}));
    // In the random folder: no new folder.
    ASSERT_TRUE(w_->UploadList->SetFolder("Random"));
    const std::vector<std::string> random = Popup({"123-0000000001\\r.txt"});
    ASSERT_GE(random.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(random.begin(), random.begin() + head.size()), head);
    EXPECT_EQ(std::count(random.begin(), random.end(), "New Folder"), 0);
    EXPECT_TRUE(Popup({}).empty());
}

TEST_F(ListPopupTest, NewFoldersTakeTheFirstFreeName) {
    fs::create_directories(dir_ + "/shared/Work");
    AddRecord("Work/", 0, 100, 100);
    ASSERT_TRUE(w_->UploadList->SetFolder("Work"));
    // Each pass leaves its folder in place, so the order matters: the second finds "New Folder"
    // taken and gets "New Folder 1".
    for (const char* name : {"New Folder", "New Folder 1", "New Folder 2"}) {
        w_->NewFolderDo();
        EXPECT_TRUE(fs::is_directory(dir_ + "/shared/Work/" + name)) << name;
        // The record's key is the path from the shared root with a trailing slash, such as
        // "Work/New Folder 1/", while the list's row is named relative to the open folder.
        EXPECT_GE(XFileFindIndex((std::string("Work/") + name + "/").c_str(), -1), 0) << name;
        EXPECT_GE(w_->UploadList->FindItemIndex(name), 0) << name;
        EXPECT_TRUE(w_->UploadList->IsEditing()) << name;
        // Ends the name edit the new folder opened, so that the next pass's IsEditing check can't
        // be met by this one.
        w_->UploadList->FinishEditing(false);
    }
}

} // namespace
