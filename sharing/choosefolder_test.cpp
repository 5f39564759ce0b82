// The folder sharing dialog offscreen, over a real index in a temporary shared folder and real
// source trees: the folder box's entries, the pictures offer, the kind word, sharing from the
// original location, the advanced boxes' explicit settings, the random folder, the selection
// and the clipboard, the recent folders, a Cancel keeping the dialog, and Enter and Escape.
#include "sharing/putfile_testing.h"

#include "sharing/choosefolder.h"

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/input.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing copy shows up as a failed
// comparison with its expected text and needs no separate check.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test puts its sources in one tree and shares them into another beside it. The two vectors
// split what the program shows: messages_ holds plain notices, questions_ holds what needed a
// choice, and replies_ holds the answers still to be given, in order. Message boxes and questions
// from the share's progress window draw on the same replies_, so a test fills it once for both.
class ChooseFolderTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        fs::create_directories(Source(""));
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            qm::DialogAnswer answer;
            // The low four bits of message box flags hold the button set; icon and default button
            // bits lie above them. An OK-only box is noted and answered here without using up a
            // reply, so an extra notice doesn't shift the answers meant for later questions.
            if ((request.flags & 0xF) == MB_OK) {
                messages_.push_back(request.text.c_str());
                answer.button = IDOK;
                return answer;
            }
            questions_.push_back(request.text.c_str());
            // With no reply left the answer is Cancel, so a question the test didn't expect can't
            // be taken as consent to replace something.
            answer.button = replies_.empty() ? IDCANCEL : replies_.front();
            if (!replies_.empty()) replies_.erase(replies_.begin());
            return answer;
        });
    }
    void TearDown() override {
        // The script captures this fixture, so it is taken out before the base class tears down; a
        // box shown after that must not reach the vectors here.
        qm::SetDialogScript(nullptr);
        PutFileTest::TearDown();
        DeleteSoonDo();
    }
    // Sources live beside the shared folder and not in it, so a file found under Shared() got
    // there through a share or because the test put it there.
    std::string Source(const std::string& name) const { return dir_ + "/source/" + name; }
    std::string Shared(const std::string& name) const { return dir_ + "/shared/" + name; }
    static AList<AnsiString> List(std::initializer_list<std::string> paths) {
        AList<AnsiString> list;
        for (const std::string& p : paths)
            list.Add(p.c_str());
        return list;
    }
    // A record marked deleted counts as not recorded, the same as a name the index doesn't have.
    // Names are relative to the shared folder, and a folder's name needs its closing slash:
    // "Linked/tree/", not "Linked/tree".
    static bool Recorded(const std::string& name) {
        const int i = XFileFindIndex(name.c_str(), -1);
        return i >= 0 && !XFiles.Item(i).deleted;
    }
    // Only the pointer is compared and the dialog itself isn't touched, so this can be asked about
    // a dialog that has already closed. The caller owns the returned list and deletes it, but not
    // the windows in it.
    static bool IsOpen(TChooseFolder* dialog) {
        AList<TIForm*>* open = QuillmateGetWindows();
        bool found = false;
        for (int i = 0; i < open->Count(); ++i)
            found = found || open->Item(i) == dialog;
        delete open;
        return found;
    }
    // A dialog opened as UploadFiles opens it, on the folder (empty: as the request leaves it).
    TChooseFolder* Open(std::initializer_list<std::string> paths, const char* folder = "") {
        UploadFileOptions options;
        UploadFileOptionsClear(options);
        options.target_folder = folder;
        ChooseFolderOpen(List(paths), options);
        // The new dialog is picked out of the open windows by its type. If several are open the
        // last one in the list wins, and with none the result is null, which the tests assert
        // against before going on.
        AList<TIForm*>* open = QuillmateGetWindows();
        TChooseFolder* found = nullptr;
        for (int i = 0; i < open->Count(); ++i)
            if (auto* d = dynamic_cast<TChooseFolder*>(open->Item(i))) found = d;
        delete open;
        return found;
    }
    static std::vector<std::string> Entries(TChooseFolder* d) {
        std::vector<std::string> entries;
        for (int i = 0; i < d->UploadFolderName->Items()->Count(); ++i)
            entries.push_back(Text(d->UploadFolderName->Items()->Get(i)));
        return entries;
    }
    // "Share Now" pressed and the share run to its end: true when the dialog closed.
    bool ShareNow(TChooseFolder* d) {
        // The result is ignored because UploadDo returns false while the share is still running in
        // its progress window. Whether the dialog closed is only known after FinishShares, from
        // the window list.
        d->UploadDo();
        FinishShares(&replies_, &questions_);
        return !IsOpen(d);
    }
    static void Key(TWinControl* to, WORD key) {
        to->Perform(WM_KEYDOWN, key, 0);
        to->Perform(WM_KEYUP, key, 0);
    }
    std::vector<std::string> messages_, questions_;
    std::vector<int> replies_;
};

TEST_F(ChooseFolderTest, TheFolderBoxOffersTheRecentFolderThenTheTopThenEveryFolderOnce) {
    Write(Source("a.txt"), "a");
    fs::create_directories(Shared("Work/2026"));
    fs::create_directories(Shared("Holiday"));
    Window();
    TChooseFolder* d = Open({Source("a.txt")}, "Work/2026");
    ASSERT_NE(d, nullptr);
    // The shared folder's folders follow in slices once the dialog is open.
    EXPECT_EQ(Entries(d).size(), 2u);
    // Starts at 1 because the call that returns true ends the loop without being counted: answers
    // of false, false, true give 3.
    int slices = 1;
    while (!d->FillFolderList(1))
        ++slices;
    EXPECT_GE(slices, 3);
    std::vector<std::string> entries = Entries(d);
    // Stops the test before entries[1] and begin() + 2 are used on a short list. The four are the
    // requested folder, the top, "Holiday" and "Work".
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0], "Work/2026");
    EXPECT_EQ(entries[1], "(No Folder)");
    EXPECT_EQ(Text(d->UploadFolderName->Text()), "Work/2026");
    // Every folder of the shared folder, a folder before what lies below it, none twice.
    std::vector<std::string> rest(entries.begin() + 2, entries.end());
    for (const char* f : {"Holiday", "Work"})
        EXPECT_EQ(std::count(rest.begin(), rest.end(), f), 1) << f;
    // Iterators into the same vector compare by position, so "below > work" means the subfolder is
    // listed after its parent. A subfolder absent from this part passes too.
    const auto work = std::find(rest.begin(), rest.end(), "Work");
    const auto below = std::find(rest.begin(), rest.end(), "Work/2026");
    EXPECT_TRUE(below == rest.end() || below > work); // the recent entry is not repeated
    // Counted over the whole box, first entry included. As entries[0] is already "Work/2026", a
    // count of 1 means the later listing left it out.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Work/2026"), 1);
    // An empty request folder offers the top first.
    QuillCloseWindow(d);
    // A remembered folder is offered before the top when the request names none, so the list has
    // to be empty for "(No Folder)" to be what shows.
    prefs_->upload_folder_names.Clear();
    TChooseFolder* top = Open({Source("a.txt")}, "");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Text(top->UploadFolderName->Text()), "(No Folder)");
    QuillCloseWindow(top);
    // "-folder=" alone (the shell hands ".") is the top.
    TChooseFolder* dot = Open({Source("a.txt")}, ".");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(Text(dot->UploadFolderName->Text()), "(No Folder)");
}

TEST_F(ChooseFolderTest, AJpegFirstItemOffersThePicturesFolderOnlyOverTheTop) {
    struct Case {
        std::vector<std::string> items;
        const char* folder;
        const char* shown;
    };
    Write(Source("IMG.JPG"), "j");
    Write(Source("b.jpeg"), "j");
    Write(Source("x.jpg.d/inside.txt"), "t");
    Write(Source("a.txt"), "t");
    // The rows fix the rule's edges: letter case doesn't matter, ".jpg" inside a folder's name
    // counts even for a .txt file, only the first item decides (a.txt ahead of IMG.JPG gives no
    // offer), and a named folder such as "Work" is kept.
    const Case cases[] = {
        {{Source("IMG.JPG")}, "", "Pictures"},
        {{Source("b.jpeg")}, "(No Folder)", "Pictures"},
        {{Source("x.jpg.d/inside.txt")}, "", "Pictures"},
        {{Source("a.txt"), Source("IMG.JPG")}, "", "(No Folder)"},
        {{Source("IMG.JPG")}, "Work", "Work"},
    };
    Window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items[0] + " in " + c.folder);
        prefs_->upload_folder_names.Clear();
        UploadFileOptions options;
        UploadFileOptionsClear(options);
        options.target_folder = c.folder;
        AList<AnsiString> items;
        for (const std::string& i : c.items)
            items.Add(i.c_str());
        // Built directly and not through ChooseFolderOpen, so the test owns the dialog, deletes it
        // itself, and has to do the opener's part with the recent folders below.
        auto* d = new TChooseFolder(nullptr);
        d->AddFiles(items, options);
        // Only the "Work" row comes in here. Its first dialog is thrown away and a second one is
        // made once the recent list holds "Work"; rows with an empty folder or "(No Folder)" ask
        // for the top and keep the first dialog.
        if (*c.folder && std::string(c.folder) != "(No Folder)") {
            // As UploadFiles offers a requested folder: first in the recent list.
            delete d;
            prefs_->upload_folder_names.Add(c.folder);
            d = new TChooseFolder(nullptr);
            d->AddFiles(items, options);
        }
        EXPECT_EQ(Text(d->UploadFolderName->Text()), c.shown);
        delete d;
    }
}

TEST_F(ChooseFolderTest, TheOriginalLocationTextNamesTheKindOfItems) {
    Write(Source("a.txt"), "a");
    Write(Source("b.txt"), "b");
    Write(Source("tree/c.txt"), "c");
    // One folder anywhere among the items makes the word "folder", even between two files; "files"
    // needs more than one item and no folder.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{Source("a.txt")}, "file"},
        {{Source("a.txt"), Source("b.txt")}, "files"},
        {{Source("a.txt"), Source("tree"), Source("b.txt")}, "folder"},
    };
    Window();
    for (const auto& [items, kind] : cases) {
        auto* d = new TChooseFolder(nullptr);
        AList<AnsiString> list;
        for (const std::string& i : items)
            list.Add(i.c_str());
        UploadFileOptions options;
        UploadFileOptionsClear(options);
        d->AddFiles(list, options);
        const std::string k = kind;
        EXPECT_EQ(Text(d->Radio2->Caption()),
                  "Share from original location. Any changes you make to the original " + k +
                      " will be automatically shared and any changes you make to the shared "
                      "copy from other computers will modify the original " +
                      k + ".");
        EXPECT_EQ(d->ShareList->Items()->Count(), static_cast<int>(items.size()));
        // Sharing by copying is the choice a new dialog starts with, so linking to the originals
        // happens only when the user picks it.
        EXPECT_TRUE(d->Radio1->Checked());
        delete d;
    }
}

TEST_F(ChooseFolderTest, SharingFromTheOriginalLocationCopiesNothingAndRecordsTheLocation) {
    Write(Source("doc.txt"), "doc");
    Write(Source("tree/c.txt"), "c");
    Window();
    TChooseFolder* d = Open({Source("doc.txt"), Source("tree")}, "Linked");
    ASSERT_NE(d, nullptr);
    // Radio2 is the "Share from original location" choice; without this line the share would copy
    // both items into "Linked".
    d->Radio2->SetChecked(true);
    EXPECT_TRUE(ShareNow(d));
    EXPECT_FALSE(IsOpen(d));
    // The chosen folder is made; nothing is copied into it.
    EXPECT_TRUE(fs::is_directory(Shared("Linked")));
    EXPECT_FALSE(fs::exists(Shared("Linked/doc.txt")));
    EXPECT_FALSE(fs::exists(Shared("Linked/tree")));
    ASSERT_TRUE(Recorded("Linked/doc.txt"));
    ASSERT_TRUE(Recorded("Linked/tree/"));
    EXPECT_EQ(Text(XFileGetRealLocation("Linked/doc.txt", false)), Source("doc.txt"));
    // A linked folder's location is kept with a closing slash, a linked file's without one,
    // matching how their index names end.
    EXPECT_EQ(Text(XFileGetRealLocation("Linked/tree/", false)), Source("tree") + "/");
    EXPECT_EQ(ReadAll(Source("doc.txt")), "doc");
    // The list opened the folder and selects the two items.
    EXPECT_EQ(Text(PutFile->UploadList->offset_name), "Linked");
    AList<AnsiString> selected = PutFile->UploadList->GetSelectedFiles();
    // Sorted before comparing, so the test depends on which rows are selected and not on their
    // order in the list.
    std::vector<std::string> names;
    for (int i = 0; i < selected.Count(); ++i)
        names.push_back(Text(selected.Item(i)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc.txt", "tree/"}));
}

TEST_F(ChooseFolderTest, TheAdvancedBoxesWriteSettingsOnlyWhenTheyDifferFromTheFolders) {
    struct Case {
        const char* label;
        bool advanced;
        int auto_sync;     // -1 leave as shown, 0 untick, 1 tick
        int prevent;       // likewise
        int sync_value;    // the items' "u_sync" afterwards (0: follows the folder)
        int prevent_value; // the items' "l_disable_local_mod"
    };
    const Case cases[] = {
        {"basic", false, -1, -1, 0, 0},
        {"advanced, as shown", true, -1, -1, 0, 0},
        {"advanced, sync ticked", true, 1, -1, 1, 0},
        {"advanced, prevent ticked", true, -1, 1, 0, 1},
        {"advanced, both ticked then sync unticked", true, 0, 1, 0, 1},
    };
    // With both top-level settings off, the boxes open unticked for the new folders below. Ticking
    // one is then a difference that gets written as 1, while leaving it alone stores 0.
    prefs_->top_folder_sync = false;
    prefs_->top_disable_local_mod = false;
    Window();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder and file, "Adv0/Adv0.txt", then "Adv1/Adv1.txt", so no
        // settings from an earlier case can show in the boxes.
        const std::string folder = "Adv" + std::to_string(n++);
        Write(Source(folder + ".txt"), "x");
        // Has to be set before the dialog opens, since the boxes' visibility is checked right
        // after opening.
        prefs_->fs_advanced_mode = c.advanced;
        TChooseFolder* d = Open({Source(folder + ".txt")}, folder.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->AutoSync->Visible(), c.advanced);
        EXPECT_EQ(d->PreventLocalMod->Visible(), c.advanced);
        // The options box ends below its lowest visible box.
        TControl* lowest = c.advanced ? static_cast<TControl*>(d->PreventLocalMod) : d->CopyURL;
        // A control's Top counts from its parent, so the panel's own Top is added to reach the
        // options box's coordinates. A lowest box at 60 with height 20, in a panel at 15, gives 60
        // + 20 + 15 + 5 = 100.
        EXPECT_EQ(d->SharingOptionsBox->Height(),
                  lowest->Top() + lowest->Height() + d->SharingOptionsPanel->Top() + 5);
        EXPECT_FALSE(d->AutoSync->Checked());
        EXPECT_FALSE(d->PreventLocalMod->Checked());
        // -1 leaves the box untouched. A 0 here meets a box that is already unticked, so nothing
        // differs from the folder and the item's value stays 0.
        if (c.auto_sync >= 0) d->AutoSync->SetChecked(c.auto_sync == 1);
        if (c.prevent >= 0) d->PreventLocalMod->SetChecked(c.prevent == 1);
        ASSERT_TRUE(ShareNow(d));
        const std::string name = folder + "/" + folder + ".txt";
        ASSERT_TRUE(Recorded(name));
        EXPECT_EQ(XFileGetSyncValue(name.c_str()), c.sync_value);
        EXPECT_EQ(XFileGetDisableLocalModValue(name.c_str(), -1), c.prevent_value);
    }
    // Unticking a box that shows a folder's "yes" writes 2.
    ASSERT_TRUE(SyncAddXFile("On/", AnsiString()));
    // Set before opening, so that the dialog finds the folder's "yes" and shows the box ticked.
    XFileSetSync("On/", 1);
    Write(Source("on.txt"), "x");
    prefs_->fs_advanced_mode = true;
    TChooseFolder* d = Open({Source("on.txt")}, "On");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->AutoSync->Checked());
    d->AutoSync->SetChecked(false);
    ASSERT_TRUE(ShareNow(d));
    // 0 would mean following the folder, which syncs, so an explicit refusal needs a value of its
    // own.
    EXPECT_EQ(XFileGetSyncValue("On/on.txt"), 2);
}

TEST_F(ChooseFolderTest, TheRandomFolderGetsOneNewFolderPerShareAndTheItemsAreSelectedInIt) {
    Write(Source("r1.txt"), "1");
    Write(Source("r2.txt"), "2");
    prefs_->upload_copy_to_clipboard = true;
    // The random folder as the program makes it after its first listing: its record lists the
    // contents of its sub-folders.
    fs::create_directories(Shared("Random"));
    XFileIndex random;
    random.name = "Random/";
    SyncXFilePairsDefaults(random);
    // Written after the defaults, so this value is the last one set for the pair.
    random.pairs.Set("u_expand", "1");
    XFileAdd(random, true);
    Window();
    TChooseFolder* d = Open({Source("r1.txt"), Source("r2.txt")}, "Random");
    ASSERT_NE(d, nullptr);
    // The box takes its tick from the preference set at the start of the test.
    EXPECT_TRUE(d->CopyURL->Checked());
    ASSERT_TRUE(ShareNow(d));
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(Shared("Random")))
        made.push_back(e.path().filename().string());
    // Two items but one new folder: the folder is made per share, not per item. The assert also
    // guards made[0] below.
    ASSERT_EQ(made.size(), 1u);
    // Digits, a dash, then exactly ten digits: "12-0123456789" matches, "12-345" doesn't.
    EXPECT_TRUE(std::regex_match(made[0], std::regex("^[0-9]+-[0-9]{10}$"))) << made[0];
    EXPECT_EQ(ReadAll(Shared("Random/" + made[0] + "/r1.txt")), "1");
    EXPECT_EQ(ReadAll(Shared("Random/" + made[0] + "/r2.txt")), "2");
    EXPECT_TRUE(Recorded("Random/" + made[0] + "/r2.txt"));
    // The list stays in the random folder; the dialog's names are the new folder's.
    EXPECT_EQ(Text(PutFile->UploadList->offset_name), "Random");
    // The dialog has closed but its list is still read, so closing must not free it before this
    // point.
    ASSERT_EQ(d->files.Count(), 2);
    EXPECT_EQ(Text(d->files.Item(0)), made[0] + "\\r1.txt");
    // The addresses of the selected items went to the clipboard, one line each.
    const std::string clip = Text(Clipboard->AsText());

    // Only the end of the address is compared, from "/Random/" on, together with the line break
    // that must follow each item, the last one too.
    EXPECT_NE(clip.find("/Random/" + made[0] + "/r1.txt\r\n"), std::string::npos) << clip;
    EXPECT_NE(clip.find("/Random/" + made[0] + "/r2.txt\r\n"), std::string::npos) << clip;
    // A text that differs in letter case is an ordinary folder.
    TChooseFolder* lower = Open({Source("r1.txt")}, "random");
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(ShareNow(lower));
    // The file lies directly in "random", with no numbered folder between. This needs a file
    // system that tells letter case apart, as "Random" exists too.
    EXPECT_EQ(ReadAll(Shared("random/r1.txt")), "1");
}

TEST_F(ChooseFolderTest, SharingRecordsTheFolderFirstAmongTheRecentOnesAndTheClipboardChoice) {
    Write(Source("a.txt"), "a");
    fs::create_directories(Shared("Old"));
    prefs_->upload_folder_names.Clear();
    prefs_->upload_folder_names.Add("Old");
    prefs_->upload_copy_to_clipboard = true;
    Window();
    TChooseFolder* d = Open({Source("a.txt")});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d->UploadFolderName->Text()), "Old");
    // The typed backslash separates folders: on disk this becomes Typed/Deeper, while the recent
    // list and the file list keep the text as typed.
    d->UploadFolderName->SetText("Typed\\Deeper");
    d->CopyURL->SetChecked(false);
    // A marker text: if the share wrote addresses despite the unticked box, it would be gone at
    // the end.
    Clipboard->SetAsText("kept");
    ASSERT_TRUE(ShareNow(d));
    EXPECT_EQ(ReadAll(Shared("Typed/Deeper/a.txt")), "a");
    ASSERT_GE(prefs_->upload_folder_names.Count(), 3);
    EXPECT_EQ(Text(prefs_->upload_folder_names.Item(0)), "Typed\\Deeper");
    EXPECT_EQ(Text(prefs_->upload_folder_names.Item(1)), "Old");
    EXPECT_EQ(Text(prefs_->upload_folder_names.Item(2)), "(No Folder)");
    // The box's state at sharing is stored as the next default, so unticking it once turns the
    // preference off.
    EXPECT_FALSE(prefs_->upload_copy_to_clipboard);
    EXPECT_EQ(Text(Clipboard->AsText()), "kept");
    EXPECT_EQ(Text(PutFile->UploadList->offset_name), "Typed\\Deeper");
}

TEST_F(ChooseFolderTest, ACancelledReplaceKeepsTheDialogAndShareNowRunsAgain) {
    Write(Source("one.txt"), "new one");
    Write(Source("two.txt"), "two");
    // A file of the same name already in the target folder is what makes the share ask.
    Write(Shared("In/one.txt"), "old one");
    Window();
    TChooseFolder* d = Open({Source("one.txt"), Source("two.txt")}, "In");
    ASSERT_NE(d, nullptr);
    replies_ = {IDCANCEL};
    // The share asks in its progress window; the dialog waits for its end.
    EXPECT_FALSE(d->UploadDo());
    EXPECT_FALSE(d->ShareNowButton->Enabled());
    FinishShares(&replies_, &questions_);
    // Share Now is disabled while a share runs, so a second can't start from the same dialog, and
    // a cancelled share has to enable it again.
    EXPECT_TRUE(d->ShareNowButton->Enabled());
    EXPECT_TRUE(IsOpen(d));
    EXPECT_EQ(ReadAll(Shared("In/one.txt")), "old one");
    EXPECT_FALSE(fs::exists(Shared("In/two.txt")));
    EXPECT_TRUE(Recorded("In/one.txt"));
    // Cancelling at one.txt ends the whole share: two.txt has no conflict of its own, yet it is
    // neither copied nor recorded.
    EXPECT_FALSE(Recorded("In/two.txt"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(Source("two.txt") + ": cancelled"), std::string::npos);
    // Again, with Yes: both arrive and the dialog closes.
    replies_ = {IDYES};
    // False again, although this run succeeds: the result only says that the dialog hasn't
    // finished yet, and it closes once FinishShares has run the share out.
    EXPECT_FALSE(d->UploadDo());
    FinishShares(&replies_, &questions_);
    EXPECT_FALSE(IsOpen(d));
    EXPECT_EQ(ReadAll(Shared("In/one.txt")), "new one");
    EXPECT_EQ(ReadAll(Shared("In/two.txt")), "two");
}

TEST_F(ChooseFolderTest, EnterSharesEscapeClosesAndEnterOnCancelCancels) {
    struct Case {
        const char* label;
        WORD key;
        bool on_cancel;
        bool shared;
    };
    // The two Enter rows differ only in the focused control: the same key shares from the folder
    // box and cancels from the Cancel button.
    const Case cases[] = {
        {"Enter in the folder box", VK_RETURN, false, true},
        {"Escape", VK_ESCAPE, false, false},
        {"Enter on Cancel", VK_RETURN, true, false},
    };
    Window();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share into "Keys", so a separate file name per case (k0.txt, k1.txt, k2.txt)
        // keeps the first case's copy from satisfying the later checks.
        const std::string file = "k" + std::to_string(n++) + ".txt";
        Write(Source(file), "k");
        TChooseFolder* d = Open({Source(file)}, "Keys");
        ASSERT_NE(d, nullptr);
        TWinControl* to =
            c.on_cancel ? static_cast<TWinControl*>(d->CancelButton) : d->UploadFolderName;
        if (c.on_cancel) {
            MySetFocus(d->CancelButton);
            // Offscreen no window is active, so the focus does not move; the form's record
            // of its focused control is what a real focus-in sets.
            d->ActiveControl = d->CancelButton;
        }
        // A copy, because the handler takes the key by reference and sets it to 0 once it has
        // dealt with it, which is checked below.
        WORD key = c.key;
        // The form sees every key first (KeyPreview); the handler consumes it.
        d->UploadFolderNameKeyDown(to, key, TShiftState());
        FinishShares();
        EXPECT_EQ(key, 0);
        EXPECT_FALSE(IsOpen(d));
        EXPECT_EQ(fs::exists(Shared("Keys/" + file)), c.shared);
        // Disk and index have to agree: a cancelled dialog leaves neither a file nor a record.
        EXPECT_EQ(Recorded("Keys/" + file), c.shared);
    }
}

} // namespace
