// Tests of the file explorer list on real temporary folders: size and time texts, the row
// order (folders first, 64-bit sizes and times), history with Back, Forward and Up, the
// rescan that keeps focus and selection, the watcher's rescan and its postponement while a
// name is edited, renames in place (refused names, an existing target, the system's reason),
// offset mode with the owner's entries, and folder paths longer than the system takes.
#include "controls/iexplorer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/windowtypes.h"

namespace fs = std::filesystem;

namespace {

using qm::vcl::test::LoopUntil;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "explorer.XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void SetTime(const std::string& path, long long mtime) {
    rtl_utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
    rtl_utime(path.c_str(), &times);
}

void WriteFile(const std::string& path, std::size_t bytes, long long mtime) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    SetTime(path, mtime);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Captions(IExplorer& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Items()->Count(); ++i)
        out.push_back(list.Items()->Item(i)->Caption().c_str());
    return out;
}

std::string SubItem(IExplorer& list, const std::string& name, int sub) {
    const int row = list.FindItemIndex(name.c_str());
    if (row < 0) return "(no row)";
    return list.Items()->Item(row)->SubItems()->Get(sub).c_str();
}

using V = std::vector<std::string>;

struct SizeCase {
    long long size;
    bool folder;
    const char* text;
};

class SizeTexts : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeTexts, AreWholeKilobytesWithGroupedDigits) {
    EXPECT_EQ(GetParam().text, IExplorer::SizeText(GetParam().size, GetParam().folder));
}

INSTANTIATE_TEST_SUITE_P(Explorer, SizeTexts,
                         testing::Values(SizeCase{0, false, "0 KB"}, SizeCase{1, false, "1 KB"},
                                         SizeCase{1024, false, "1 KB"},
                                         SizeCase{2047, false, "1 KB"},
                                         SizeCase{2050, true, "2 KB"}, // 2,049 bytes inside
                                         SizeCase{1, true, "0 KB"},    // an empty folder
                                         SizeCase{0, true, "0 KB"},
                                         SizeCase{1234567890, false, "1,205,632 KB"},
                                         SizeCase{5LL << 30, false, "5,242,880 KB"},
                                         SizeCase{1LL << 50, false, "1,099,511,627,776 KB"},
                                         SizeCase{-5, false, "0 KB"}));

rtl_tm* NoConversion(time_t, rtl_tm*) {
    return nullptr;
}

TEST(Explorer, TimeTextsAreShortDateAndLongTimeAndEmptyWhenTheTimeCannotBeConverted) {
    SetEnglishFormatSettings();
    IExplorer list(nullptr);
    list.localtime_function = rtl_gmtime;
    EXPECT_EQ("1/1/2100 12:00:00 AM", list.DateTimeText(4102444800LL)); // past 2038
    EXPECT_EQ("1/1/2100 12:00:00 AM", list.DateTimeText(4102444800LL)); // the kept text
    EXPECT_EQ("7/4/2021 1:02:03 PM", list.DateTimeText(1625403723LL));
    IExplorer other(nullptr);
    other.localtime_function = NoConversion;
    // The shared kept text belongs to the other list's conversion.
    EXPECT_EQ("", other.DateTimeText(1625403723LL));
    list.localtime_function = rtl_localtime;
    EXPECT_EQ("", list.DateTimeText(-1));
}

// A folder of two sub-folders and three files, one of them a sparse 5 GiB file written after
// 2038, with times in a known order.
class ExplorerFolder : public testing::Test {
  protected:
    void SetUp() override {
        SetEnglishFormatSettings();
        fs::create_directory(tmp / "zeta");
        fs::create_directory(tmp / "Alpha");
        WriteFile(tmp / "b.txt", 2049, 1000000000);
        WriteFile(tmp / "A.txt", 1, 1100000000);
        WriteFile(tmp / "big.iso", 0, 0);
        fs::resize_file(tmp / "big.iso", 5ULL << 30);
        SetTime(tmp / "big.iso", 4102444800LL);
        for (int i = 0; i < 3; ++i)
            list.Columns()->Add()->SetWidth(100);
        list.localtime_function = rtl_gmtime;
        // Sorting and editing need the list's window.
        form.SetBounds(0, 0, 500, 400);
        list.SetBounds(0, 0, 400, 300);
        list.SetParent(&form);
        form.Show();
        list.SetShowColumnSortingArrows(true);
        list.SetSortColumn(0);
    }
    TempFolder tmp;
    TForm form{nullptr};
    IExplorer* list_ = new IExplorer(&form);
    IExplorer& list = *list_;
};

TEST_F(ExplorerFolder, ListsFoldersFirstWithSizeAndTimeTextsAndSortsWholeValues) {
    ASSERT_TRUE(list.SetFolder(tmp.path().c_str()));
    EXPECT_EQ((V{"Alpha", "zeta", "A.txt", "b.txt", "big.iso"}), Captions(list));
    EXPECT_EQ("2 KB", SubItem(list, "b.txt", 0)); // 2,049 bytes
    EXPECT_EQ("1 KB", SubItem(list, "A.txt", 0));
    EXPECT_EQ("5,242,880 KB", SubItem(list, "big.iso", 0));
    EXPECT_EQ("0 KB", SubItem(list, "zeta", 0));
    EXPECT_EQ("1/1/2100 12:00:00 AM", SubItem(list, "big.iso", 1));
    EXPECT_EQ("9/9/2001 1:46:40 AM", SubItem(list, "b.txt", 1));

    list.SetSortColumnUp(false); // descending by name is the exact reverse
    EXPECT_EQ((V{"big.iso", "b.txt", "A.txt", "zeta", "Alpha"}), Captions(list));
    // Sizes of 4 GiB and more and times past 2038 compare whole.
    list.SetSortColumn(1);
    EXPECT_EQ("big.iso", Captions(list).front());
    list.SetSortColumnUp(true);
    EXPECT_EQ("big.iso", Captions(list).back());
    list.SetSortColumn(2);
    EXPECT_EQ("big.iso", Captions(list).back());
    EXPECT_EQ("b.txt", Captions(list).front()); // 2001, the folders are of today
}

TEST_F(ExplorerFolder, BackForwardAndUpMoveThroughTheHistoryAndNeverAboveTheTopFolder) {
    TButton back(nullptr), forward(nullptr), up(nullptr);
    TEdit path(nullptr);
    list.SetTopFolder(tmp.path().c_str());
    list.SetButtons(&back, &forward, &up, &path);
    ASSERT_TRUE(list.SetFolder((tmp.path() + "/").c_str())); // one trailing '/' goes
    EXPECT_EQ(tmp.path(), list.shown_folder.c_str());
    EXPECT_FALSE(up.Enabled());
    EXPECT_FALSE(back.Enabled());
    list.UpClick(&up); // at the top: nothing
    EXPECT_EQ(tmp.path(), list.shown_folder.c_str());

    // A double click on a folder enters it.
    list.Items()->Item(list.FindItemIndex("Alpha"))->SetSelected(true);
    list.Perform(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(tmp / "Alpha", list.shown_folder.c_str());
    EXPECT_EQ(tmp / "Alpha", path.Text().c_str());
    EXPECT_EQ("Alpha", list.offset_name);
    EXPECT_TRUE(up.Enabled());
    EXPECT_TRUE(back.Enabled());
    EXPECT_EQ(0, list.Items()->Count());

    list.UpClick(&up);
    EXPECT_EQ(tmp.path(), list.shown_folder.c_str());
    ASSERT_EQ(2, list.back_history.Count());
    EXPECT_EQ(tmp / "Alpha", list.back_history.Get(1).c_str());

    list.BackClick(&back); // back into Alpha; the top folder goes forward
    EXPECT_EQ(tmp / "Alpha", list.shown_folder.c_str());
    ASSERT_EQ(1, list.forward_history.Count());
    EXPECT_EQ(tmp.path(), list.forward_history.Get(0).c_str());
    EXPECT_TRUE(forward.Enabled());
    list.ForwardClick(&forward);
    EXPECT_EQ(tmp.path(), list.shown_folder.c_str());
    EXPECT_FALSE(forward.Enabled());
    EXPECT_EQ(5, list.Items()->Count());

    list.XClear();
    EXPECT_EQ("", list.shown_folder);
    EXPECT_EQ(0, list.back_history.Count());
    EXPECT_EQ(0, list.Items()->Count());
}

TEST_F(ExplorerFolder, ARescanKeepsRowsFocusAndSelectionAndFollowsChanges) {
    list.SetMultiSelect(true);
    ASSERT_TRUE(list.SetFolder(tmp.path().c_str()));
    TListItem* focused = list.Items()->Item(list.FindItemIndex("b.txt"));
    list.SetItemFocused(focused);
    focused->SetSelected(true);
    list.Items()->Item(list.FindItemIndex("zeta"))->SetSelected(true);

    ASSERT_TRUE(list.ScanFolder(false)); // nothing changed: the very same rows
    EXPECT_EQ(focused, list.ItemFocused());
    EXPECT_EQ(focused, list.Items()->Item(list.FindItemIndex("b.txt")));

    WriteFile(tmp / "a0.txt", 10, 1200000000);
    fs::remove(tmp / "A.txt");
    ASSERT_TRUE(list.ScanFolder(false));
    EXPECT_EQ((V{"Alpha", "zeta", "a0.txt", "b.txt", "big.iso"}), Captions(list));
    EXPECT_EQ("b.txt", list.GetFocusedFile());
    AList<AnsiString> selected = list.GetSelectedFiles();
    ASSERT_EQ(2, selected.Count());
    EXPECT_EQ("zeta/", selected.Get(0));
    EXPECT_EQ("b.txt", selected.Get(1));

    // The focused entry gone: the row at its place takes the focus.
    fs::remove(tmp / "b.txt");
    ASSERT_TRUE(list.ScanFolder(false));
    EXPECT_EQ("big.iso", list.GetFocusedFile());
}

struct Selections : TObject {
    std::vector<std::string> names;
    void Selected(AnsiString name) { names.push_back(name.c_str()); }
};

TEST_F(ExplorerFolder, TheWatcherRescansAndWaitsWhileANameIsEdited) {
    Selections selections;
    list.OnSelectItem = TExplorerSelectEvent(&selections, &Selections::Selected);
    ASSERT_TRUE(list.SetFolder(tmp.path().c_str()));
    ASSERT_NE(nullptr, list.FolderWatcher());

    // A change on disk: one rescan about a second later.
    WriteFile(tmp / "new.txt", 3, 1300000000);
    ASSERT_TRUE(LoopUntil([&] { return list.FindItemIndex("new.txt") >= 0; }));

    // The selection is reported on the next pass of the loop, "/" after a folder.
    list.Items()->Item(list.FindItemIndex("zeta"))->SetSelected(true);
    ASSERT_TRUE(
        LoopUntil([&] { return !selections.names.empty() && selections.names.back() == "zeta/"; }));

    // While a name is edited, the rescan waits a second at a time.
    list.EditItem("A.txt");
    ASSERT_TRUE(list.IsEditing());
    ASSERT_TRUE(list.editing_label);
    WriteFile(tmp / "later.txt", 3, 1300000000);
    list.ScanSoon();
    ASSERT_TRUE(LoopUntil([&] { return list.ScanTimer()->Interval() == 1000; }));
    EXPECT_TRUE(list.ScanTimer()->Enabled());
    EXPECT_LT(list.FindItemIndex("later.txt"), 0);
    list.FinishEditing(false);
    EXPECT_FALSE(list.editing_label);
    ASSERT_TRUE(LoopUntil([&] { return list.FindItemIndex("later.txt") >= 0; }));
}

struct RenameLog : TObject {
    std::vector<std::string> reasons;
    void Failed(AnsiString, AnsiString, AnsiString reason) { reasons.push_back(reason.c_str()); }
};

// The user's rename: the editor opened on the row, the text typed and Enter pressed.
void RenameByEditor(IExplorer& list, const std::string& from, const std::string& to) {
    list.EditItem(from.c_str());
    ASSERT_TRUE(list.IsEditing()) << from;
    list.SetEditorText(to.c_str());
    list.FinishEditing(true);
}

TEST_F(ExplorerFolder, RenamesNeverReplaceAndRefusedNamesLeaveTheDiskAlone) {
    RenameLog log;
    list.OnRenameFailed = TExplorerRenameFailedEvent(&log, &RenameLog::Failed);
    ASSERT_TRUE(list.SetFolder(tmp.path().c_str()));

    // An existing target: refused by the system, with its reason.
    RenameByEditor(list, "b.txt", "A.txt");
    EXPECT_GE(list.FindItemIndex("b.txt"), 0);
    EXPECT_EQ(std::string(2049, 'x'), ReadFile(tmp / "b.txt"));
    EXPECT_EQ("x", ReadFile(tmp / "A.txt"));
    ASSERT_EQ(1u, log.reasons.size());
    EXPECT_NE(std::string::npos, log.reasons[0].find("exists")) << log.reasons[0];
    RenameByEditor(list, "b.txt", "zeta"); // an existing folder
    EXPECT_TRUE(fs::is_regular_file(tmp / "b.txt"));
    EXPECT_EQ(2u, log.reasons.size());

    // Names that would reach another folder's entries.
    for (const char* bad : {"../outside.txt", "zeta/inside.txt", "..", ".", "a\\b", ""}) {
        log.reasons.clear();
        RenameByEditor(list, "b.txt", bad);
        EXPECT_EQ(1u, log.reasons.size()) << bad;
        EXPECT_GE(list.FindItemIndex("b.txt"), 0) << bad;
        EXPECT_TRUE(fs::is_regular_file(tmp / "b.txt")) << bad;
    }
    EXPECT_FALSE(fs::exists(fs::path(tmp.path()).parent_path() / "outside.txt"));
    EXPECT_FALSE(fs::exists(tmp / "zeta/inside.txt"));

    // A free name: moved on disk, and the rescan shows it.
    log.reasons.clear();
    RenameByEditor(list, "b.txt", "c.txt");
    EXPECT_TRUE(log.reasons.empty());
    EXPECT_TRUE(fs::is_regular_file(tmp / "c.txt"));
    EXPECT_FALSE(fs::exists(tmp / "b.txt"));
    ASSERT_TRUE(LoopUntil([&] { return !list.ScanTimer()->Enabled(); }));
    EXPECT_GE(list.FindItemIndex("c.txt"), 0);
    EXPECT_LT(list.FindItemIndex("b.txt"), 0);
}

// The owner of an offset-mode list: its entries, its renames and its opened files.
struct Owner : TObject {
    std::vector<std::string> asked_for, renames, executed;
    bool accept = true;
    AList<FileEntry> List(AnsiString offset, bool& scan_disk) {
        asked_for.push_back(offset.c_str());
        scan_disk = false;
        AList<FileEntry> out;
        FileEntry folder;
        folder.file_name = "docs";
        folder.is_folder = true;
        folder.file_size = 2050;
        out.Add(folder);
        FileEntry file;
        file.file_name = "notes.txt";
        file.file_size = 5LL << 30;
        out.Add(file);
        return out;
    }
    bool Rename(AnsiString from, AnsiString to, bool) {
        renames.push_back(std::string(from.c_str()) + " > " + to.c_str());
        return accept;
    }
    void Execute(AnsiString path) { executed.push_back(path.c_str()); }
};

TEST_F(ExplorerFolder, OffsetModeTakesTheOwnersEntriesRenamesAndOpeningsAndNeverTheDisk) {
    Owner owner;
    list.offset_mode = true;
    list.OnGetFileList = TExplorerFileListEvent(&owner, &Owner::List);
    list.OnRenameEntry = TExplorerRenameEvent(&owner, &Owner::Rename);
    list.OnExecute = TExplorerExecuteEvent(&owner, &Owner::Execute);
    list.SetTopFolder(tmp.path().c_str()); // a real folder, whose files must not show
    ASSERT_TRUE(list.SetFolder("share\\music"));
    EXPECT_EQ(nullptr, list.FolderWatcher());
    EXPECT_EQ("share\\music", list.offset_name);
    EXPECT_EQ((V{"docs", "notes.txt"}), Captions(list));
    EXPECT_EQ("2 KB", SubItem(list, "docs", 0));
    EXPECT_EQ("5,242,880 KB", SubItem(list, "notes.txt", 0));

    list.Items()->Item(list.FindItemIndex("notes.txt"))->SetSelected(true);
    list.Perform(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ((V{"share\\music\\notes.txt"}), owner.executed);

    owner.accept = false;
    RenameByEditor(list, "notes.txt", "old.txt");
    EXPECT_EQ((V{"share\\music\\notes.txt > share\\music\\old.txt"}), owner.renames);
    EXPECT_EQ((V{"docs", "notes.txt"}), Captions(list));
    owner.accept = true;
    RenameByEditor(list, "notes.txt", "new.txt");
    EXPECT_EQ("new.txt", list.file_entries.Item(1).file_name);
    RenameByEditor(list, "new.txt", "..\\up.txt"); // refused before the owner is asked
    EXPECT_EQ(2u, owner.renames.size());

    // Up from a name with a separator goes to its parent, from one without to "".
    list.UpClick(nullptr);
    EXPECT_EQ("share", list.offset_name);
    list.UpClick(nullptr);
    EXPECT_EQ("", list.offset_name);
    EXPECT_EQ(tmp.path(), list.shown_folder.c_str());
    list.UpClick(nullptr); // at the owner's root: nothing
    EXPECT_EQ(2, list.back_history.Count());
    EXPECT_EQ((V{"share\\music", "share", ""}), owner.asked_for);
}

TEST_F(ExplorerFolder, AFolderPathLongerThanTheSystemTakesIsNeverShownAsEmpty) {
    ASSERT_TRUE(list.SetFolder(tmp.path().c_str()));
    std::string too_long = tmp.path();
    while (static_cast<int>(too_long.size()) <= IExplorer::kMaxPath)
        too_long += "/folder";
    EXPECT_FALSE(list.SetFolder(too_long.c_str()));
    EXPECT_EQ(tmp.path(), list.shown_folder.c_str());
    EXPECT_EQ(5, list.Items()->Count());

    // A name longer than a folder may have: the scan is not done, and the rows of the folder
    // before it are not shown under its path.
    const std::string long_name = tmp / std::string(300, 'n');
    EXPECT_FALSE(list.SetFolder(long_name.c_str()));
    EXPECT_EQ(0, list.Items()->Count());
    // A missing folder is an empty listing.
    EXPECT_TRUE(list.SetFolder((tmp / "missing").c_str()));
}

} // namespace
