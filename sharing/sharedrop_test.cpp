// Drops onto the shared files window offscreen, over a real index in a temporary shared folder
// and real source trees: the drag-over acceptance table, and placing dropped items (copied from
// elsewhere, moved from inside, per item; merged; the replace answers; the random folder; the
// Up button; what did not arrive named; only arrived items selected).
#include "sharing/putfile_testing.h"

#include "sharing/choosefolder.h"

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/shell.h"
#include "runtime/scheduler.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"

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

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// expected text instead of stopping the test. Binary mode keeps line endings as they lie on disk.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a small shared folder, a source folder beside it and a visible window whose list
// shows the shared items. Dialogs are answered by a script that sorts them into notices and
// questions, so a test can check what was said and prepare the replies.
class ShareDropTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        // The sources lie beside the shared folder, not in it, so the drop code's prefix test
        // makes them copies, not moves.
        fs::create_directories(Source(""));
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            qm::DialogAnswer answer;
            // The low four bits hold the button set, and MB_OK is 0 there, so a notice is
            // recognised whatever icon flags come with it.
            if ((request.flags & 0xF) == MB_OK) {
                messages_.push_back(request.text.c_str());
                answer.button = IDOK;
                return answer;
            }
            questions_.push_back(request.text.c_str());
            // Replies are used up in the order the questions come; a question with no reply left
            // is answered with Cancel.
            answer.button = replies_.empty() ? IDCANCEL : replies_.front();
            if (!replies_.empty()) replies_.erase(replies_.begin());
            return answer;
        });
        // The shared folder holds a folder with a folder below it, and a file.
        Write(Shared("A/sub/deep.txt"), "deep");
        Write(Shared("A/in-a.txt"), "in a");
        Write(Shared("top.txt"), "top");
        fs::create_directories(Shared("Random"));
        // Folder names end in a slash, the form in which the drop's own callback records them too.
        for (const char* name :
             {"A/", "A/sub/", "A/sub/deep.txt", "A/in-a.txt", "top.txt", "Random/"})
            SyncAddXFile(name, AnsiString());
        w_ = Window();
        w_->SetBounds(0, 0, 900, 600);
        w_->Show();
        w_->UploadList->ScanFolder(true);
    }
    void TearDown() override {
        // The script captures this fixture, so it is taken away before the fixture is gone.
        qm::SetDialogScript(nullptr);
        PutFileTest::TearDown();
        DeleteSoonDo();
    }
    std::string Source(const std::string& name) const { return dir_ + "/source/" + name; }
    std::string Shared(const std::string& name) const { return dir_ + "/shared/" + name; }
    static AList<AnsiString> List(std::initializer_list<std::string> paths) {
        AList<AnsiString> list;
        for (const std::string& p : paths)
            list.Add(p.c_str());
        return list;
    }
    // The screen point of the row's name, or of the list's empty space below the rows.
    TPoint RowPoint(const char* row) {
        const int i = w_->UploadList->FindItemIndex(row);
        // A failed check here does not stop the test: the ASSERT forms return without a value and
        // so cannot be used in a function that returns a point.
        EXPECT_GE(i, 0) << row;
        TRect rect;
        EXPECT_TRUE(w_->UploadList->SubItemRect(i, 0, rect));
        return w_->UploadList->ClientToScreen(TPoint{rect.Left + 8, (rect.Top + rect.Bottom) / 2});
    }
    // Five pixels above the bottom edge is empty space only while the rows do not reach that far,
    // so tests must keep the list short.
    TPoint EmptyPoint() {
        return w_->UploadList->ClientToScreen(
            TPoint{w_->UploadList->ClientWidth() / 2, w_->UploadList->ClientHeight() - 5});
    }
    // The point is given even while the button is disabled, which lets a test show that
    // OnEnabledUpButton then refuses it.
    TPoint UpPoint() { return w_->UpButton->ClientToScreen(TPoint{2, 2}); }
    std::vector<std::string> Selected() {
        std::vector<std::string> names;
        const AList<AnsiString> s = w_->UploadList->GetSelectedFiles();
        for (int i = 0; i < s.Count(); ++i)
            names.push_back(Text(s.Item(i)));
        // Sorted, so that expected names do not depend on the order of the rows.
        std::sort(names.begin(), names.end());
        return names;
    }
    TPutFile* w_ = nullptr;
    // These add up over a whole test; one that counts per case must clear them itself.
    std::vector<std::string> messages_, questions_;
    std::vector<int> replies_;
};

// Only the drag-over answer is asked and nothing is placed, so all cases can share one tree. The
// copy effect just means "accepted": a file from inside gets it as well, though its drop would
// move it.
TEST_F(ShareDropTest, ADragIsTakenOnlyWhereNoItemLandsOnOrInsideItself) {
    Write(Source("out.txt"), "out");
    struct Case {
        const char* label;
        std::vector<std::string> items;
        const char* over; // a row, "" the list's empty space, "up" the Up button, "off"
        LRESULT effect;
    };
    const std::string a = Shared("A"), sub = Shared("A/sub"), top = Shared("top.txt");
    // RefusalFor compares path prefixes. A onto the empty space compares shared/A with shared: it
    // starts with "shared/", so the folder already holds it. The file shared/top.txt onto shared/A
    // matches neither way and is taken.
    const Case at_top[] = {
        {"outside file onto the empty space", {Source("out.txt")}, "", DROPEFFECT_COPY},
        {"outside file onto a folder row", {Source("out.txt")}, "A", DROPEFFECT_COPY},
        {"a file row onto a folder row", {top}, "A", DROPEFFECT_COPY},
        {"a top folder onto the empty space (its own folder)", {a}, "", DROPEFFECT_NONE},
        {"a top folder with a trailing separator too", {a + "/"}, "", DROPEFFECT_NONE},
        {"a folder onto itself", {a}, "A", DROPEFFECT_NONE},
        {"a deep item onto its ancestor", {Shared("A/sub/deep.txt")}, "A", DROPEFFECT_NONE},
        {"one refused item refuses the drag", {Source("out.txt"), top}, "", DROPEFFECT_NONE},
        {"the Up button at the top is disabled", {Source("out.txt")}, "up", DROPEFFECT_NONE},
        {"off the list", {Source("out.txt")}, "off", DROPEFFECT_NONE},
        {"no names", {}, "", DROPEFFECT_NONE},
    };
    auto point = [&](const char* over) {
        const std::string o = over;
        if (o == "up") return UpPoint();
        // This button is neither the list nor the Up button, so DropTargetOffset leaves both of
        // its flags false and the drag is refused.
        if (o == "off") return w_->ShareNewButton->ClientToScreen(TPoint{2, 2});
        if (o.empty()) return EmptyPoint();
        return RowPoint(over);
    };
    auto run = [&](const Case& c) {
        SCOPED_TRACE(c.label);
        AList<AnsiString> items;
        for (const std::string& i : c.items)
            items.Add(i.c_str());
        const TPoint p = point(c.over);
        EXPECT_EQ(w_->DropFileTarget1DragOver(items, p.x, p.y), c.effect);
    };
    EXPECT_FALSE(w_->UpButton->Enabled());
    for (const Case& c : at_top)
        run(c);
    // Inside A: the Up button leads to the top.
    ASSERT_TRUE(w_->UploadList->SetFolder("A"));
    ASSERT_TRUE(w_->UpButton->Enabled());
    // Over Up the target is the parent of "A", the top. The item shared/A/in-a.txt starts with
    // "shared/" and is refused although it lies a level deeper. For A onto its row sub, the target
    // shared/A/sub starts with "shared/A/", so A would go into itself.
    const Case in_a[] = {
        {"a folder onto its own sub-folder", {a}, "sub", DROPEFFECT_NONE},
        {"an item of A onto A's empty space", {Shared("A/in-a.txt")}, "", DROPEFFECT_NONE},
        {"a top file onto A's empty space", {top}, "", DROPEFFECT_COPY},
        {"an item of A over Up (the top holds it already)",
         {Shared("A/in-a.txt")},
         "up",
         DROPEFFECT_NONE},
        {"an outside file over Up to the top", {Source("out.txt")}, "up", DROPEFFECT_COPY},
        {"a top file over Up (its own folder)", {top}, "up", DROPEFFECT_NONE},
        {"A itself over Up (its own folder)", {a}, "up", DROPEFFECT_NONE},
    };
    for (const Case& c : in_a)
        run(c);
}

TEST_F(ShareDropTest, ItemsFromElsewhereAreCopiedAndItemsFromInsideMovedEachByItself) {
    Write(Source("out.txt"), "out");
    Write(Source("tree/x.txt"), "x");
    prefs_->file_sharing_copy_after_drag_drop = true;
    Clipboard->SetAsText("before");
    const TPoint over_a = RowPoint("A");
    // The first item comes from inside: the later ones from elsewhere are copied all the same.
    w_->WMDropFilesNow(List({Shared("top.txt"), Source("out.txt"), Source("tree")}), over_a.x,
                       over_a.y);
    // The drop only starts the share; files, rows and clipboard are checked after it has ended.
    FinishShares();
    SyncRescanFinishNow();
    EXPECT_FALSE(fs::exists(Shared("top.txt")));
    EXPECT_EQ(ReadAll(Shared("A/top.txt")), "top");
    EXPECT_EQ(ReadAll(Shared("A/out.txt")), "out");
    EXPECT_EQ(ReadAll(Shared("A/tree/x.txt")), "x");
    EXPECT_EQ(ReadAll(Source("out.txt")), "out");
    EXPECT_EQ(ReadAll(Source("tree/x.txt")), "x");
    // The text after << is evaluated only when the check fails, so an empty list is not indexed.
    EXPECT_TRUE(messages_.empty()) << messages_[0];
    // The list opened the folder and selects the three; their addresses went to the clipboard.
    EXPECT_EQ(Text(w_->UploadList->offset_name), "A");
    // The drop selects "tree" by its bare name, while the list reports a folder row with a slash
    // at its end.
    EXPECT_EQ(Selected(), (std::vector<std::string>{"out.txt", "top.txt", "tree/"}));
    const std::string clip = Text(Clipboard->AsText());
    EXPECT_NE(clip.find("/A/out.txt\r\n"), std::string::npos) << clip;
    EXPECT_NE(clip.find("/A/tree/\r\n"), std::string::npos) << clip;
}

TEST_F(ShareDropTest, TheReplaceAnswersDecideAndOnlyArrivedItemsAreSelected) {
    struct Case {
        const char* label;
        std::vector<int> replies;
        const char* one_after;
        bool two_arrived;
    };
    // "No" counts as arrived: the skipped file keeps its old content but is recorded and selected
    // like a copied one. "Cancel" also stops the item after it, so two.txt is not placed.
    const Case cases[] = {
        {"yes", {IDYES}, "new", true},
        {"no", {IDNO}, "old", true},
        {"cancel", {IDCANCEL}, "old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder for each case keeps the files of one round from raising questions in the next.
        const std::string folder = std::string("In-") + c.label;
        Write(Shared(folder + "/one.txt"), "old");
        Write(Source("one.txt"), "new");
        Write(Source("two.txt"), "two");
        SyncAddXFile((folder + "/").c_str(), AnsiString());
        // The round before left the list inside its own folder, so it must return to the top
        // before the new folder's row can be found.
        w_->UploadList->SetFolder(AnsiString());
        w_->UploadList->ScanFolder(false);
        replies_ = c.replies;
        messages_.clear();
        const TPoint over = RowPoint(folder.c_str());
        w_->WMDropFilesNow(List({Source("one.txt"), Source("two.txt")}), over.x, over.y);
        questions_.clear();
        // The share asks its replace question while it runs, so the replies and the question list
        // are handed over here.
        FinishShares(&replies_, &questions_);
        // Just one question, since two.txt has no file of its name at the destination.
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_EQ(questions_[0], "Destingation file (one.txt) already exists. Replace it?");
        EXPECT_EQ(ReadAll(Shared(folder + "/one.txt")), c.one_after);
        EXPECT_EQ(fs::exists(Shared(folder + "/two.txt")), c.two_arrived);
        std::vector<std::string> selected = Selected();
        if (c.two_arrived) {
            EXPECT_EQ(selected, (std::vector<std::string>{"one.txt", "two.txt"}));
        } else {
            EXPECT_TRUE(selected.empty());
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_NE(messages_[0].find(Source("two.txt") + ": cancelled"), std::string::npos)
                << messages_[0];
        }
    }
}

TEST_F(ShareDropTest, ADropInTheRandomFolderMakesOneNewFolderAndTheListStaysThere) {
    Write(Source("r1.txt"), "1");
    Write(Source("r2.txt"), "2");
    // The random folder's record lists its sub-folders' contents.
    XFiles.Item(XFileFindIndex("Random/", -1)).pairs.Set("u_expand", "1");
    ASSERT_TRUE(w_->UploadList->SetFolder("Random"));
    const TPoint p = EmptyPoint();
    w_->WMDropFilesNow(List({Source("r1.txt"), Source("r2.txt")}), p.x, p.y);
    FinishShares();
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(Shared("Random")))
        made.push_back(e.path().filename().string());
    // The random name is drawn once per drop, before the items are gone through, so both files
    // share one folder.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::regex_match(made[0], std::regex("^[0-9]+-[0-9]{10}$"))) << made[0];
    EXPECT_EQ(ReadAll(Shared("Random/" + made[0] + "/r2.txt")), "2");
    EXPECT_EQ(Text(w_->UploadList->offset_name), "Random");
    SyncRescanFinishNow();
    w_->UploadList->ScanFolder(false);
    // Rows below the random folder are named with a backslash, the same form the drop's callback
    // builds from its prefix.
    w_->SelectFiles(List({made[0] + "\\r1.txt", made[0] + "\\r2.txt"}));
    EXPECT_EQ(Selected().size(), 2u);
}

TEST_F(ShareDropTest, ADropOverUpGoesToTheParentAndOffTheListOpensTheDialog) {
    Write(Source("up.txt"), "up");
    ASSERT_TRUE(w_->UploadList->SetFolder("A"));
    const TPoint up = UpPoint();
    w_->WMDropFilesNow(List({Source("up.txt")}), up.x, up.y);
    FinishShares();
    EXPECT_EQ(ReadAll(Shared("up.txt")), "up");
    EXPECT_EQ(Text(w_->UploadList->offset_name), "");
    EXPECT_EQ(Selected(), std::vector<std::string>{"up.txt"});
    // A refused item handed over directly (as a foreign drop would) is named, never placed.
    const TPoint empty = EmptyPoint();
    // Called without a drag-over before it, so the drop's own check must refuse. No item is left
    // to place, yet the share's callback still runs and names the refused one.
    w_->WMDropFilesNow(List({Shared("A")}), empty.x, empty.y);
    FinishShares();
    EXPECT_TRUE(fs::is_directory(Shared("A/sub")));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(Shared("A") + ": it is already in that folder"), std::string::npos)
        << messages_[0];
    // Off the list: the folder sharing dialog gets the items, nothing is placed yet.
    Write(Source("later.txt"), "later");
    const TPoint off = w_->ShareNewButton->ClientToScreen(TPoint{2, 2});
    w_->WMDropFilesNow(List({Source("later.txt")}), off.x, off.y);
    EXPECT_FALSE(fs::exists(Shared("later.txt")));
    // Proves that the request was queued, and takes it off the queue so that the next line can run
    // it directly, once.
    ASSERT_TRUE(MakeCallSoonCancel(TNotifyEvent(&ShareFilesRunQueued, nullptr), nullptr));
    ShareFilesRunQueued(nullptr, nullptr);
    TChooseFolder* dialog = nullptr;
    AList<TIForm*>* open = QuillmateGetWindows();
    for (int i = 0; i < open->Count(); ++i)
        if (auto* d = dynamic_cast<TChooseFolder*>(open->Item(i))) dialog = d;
    // The list belongs to the caller; the windows in it do not, and the dialog found is still used
    // below.
    delete open;
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->ShareList->Items()->Count(), 1);
    EXPECT_EQ(Text(dialog->ShareList->Items()->Get(0)), Source("later.txt"));
    // The first drop over Up left the list at the top, where CurrentFolderRequest puts this text
    // in place of an empty folder name.
    EXPECT_EQ(Text(dialog->UploadFolderName->Text()), "(No Folder)");
}

} // namespace
