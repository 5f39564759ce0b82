// Sharing chosen files offscreen, over a real index in a temporary shared folder and real
// source trees: the copy into the request's folder, the scripted replace answers (Yes, No,
// Cancel), items that cannot be read held and named while the rest go, the folder text table,
// and the "Share file(s)" action reaching the copy through the call-soon queue.
#include "sharing/putfile_testing.h"

#include "sharing/choosefolder.h"

#include "foundation/filecopy.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/winsystem_testing.h"
#include "runtime/scheduler.h"
#include "shell/actions.h"
#include "shell/uploadfiles.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The stream is opened in binary so the bytes compare exactly. A file that cannot be opened gives
// an empty string instead of an error, so a missing copy shows up as a text mismatch.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dialog script set in SetUp ties the members together: chosen_ is what the file picker
// returns, messages_ collects the texts of boxes with only an OK button, questions_ collects those
// of the other boxes, and replies_ is used up from the front, one answer to a question. A test
// fills chosen_ and replies_ before the step that asks.
class ShareFilesTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        fs::create_directories(Source(""));
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            qm::DialogAnswer answer;
            if (request.kind == qm::DialogRequest::OpenFile) {
                // An empty chosen_ plays a picker that the user dismissed.
                answer.accepted = !chosen_.empty();
                for (const std::string& f : chosen_)
                    answer.files.push_back(f.c_str());
                return answer;
            }
            // The low four bits of message box flags hold the button set; icon and default button
            // flags sit above them and must be masked off before the comparison with MB_OK.
            const UINT buttons = request.flags & 0xF;
            if (buttons == MB_OK) {
                messages_.push_back(request.text.c_str());
                answer.button = IDOK;
                return answer;
            }
            questions_.push_back(request.text.c_str());
            // A question with no scripted reply left is answered Cancel, so an unexpected question
            // ends the share instead of replacing a file.
            answer.button = replies_.empty() ? IDCANCEL : replies_.front();
            if (!replies_.empty()) replies_.erase(replies_.begin());
            return answer;
        });
    }
    void TearDown() override {
        // The script captures this fixture, so it has to be removed while the fixture still
        // exists.
        qm::SetDialogScript(nullptr);
        PutFileTest::TearDown();
    }
    std::string Source(const std::string& name) const { return dir_ + "/source/" + name; }
    std::string Shared(const std::string& name) const { return dir_ + "/shared/" + name; }
    static AList<AnsiString> List(std::initializer_list<std::string> paths) {
        AList<AnsiString> list;
        for (const std::string& p : paths)
            list.Add(p.c_str());
        return list;
    }
    // The folder sharing dialog that is open (the last one opened), or null.
    static TChooseFolder* OpenDialog() {
        TChooseFolder* found = nullptr;
        AList<TIForm*>* open = QuillmateGetWindows();
        for (int i = 0; i < open->Count(); ++i)
            if (auto* d = dynamic_cast<TChooseFolder*>(open->Item(i))) found = d;
        // The list belongs to the caller, the windows in it do not: deleting it leaves the found
        // dialog usable.
        delete open;
        return found;
    }
    // An index entry can outlast its file as one marked deleted, so finding the name is not
    // enough; such an entry counts as not recorded.
    static bool Recorded(const char* name) {
        const int i = XFileFindIndex(name, -1);
        return i >= 0 && !XFiles.Item(i).deleted;
    }
    // ShareFilesIn run to its end, the questions answered with replies_.
    ShareOutcome Share(const AList<AnsiString>& files, const char* folder) {
        ShareOutcome out;
        bool ended = false;
        // The callback writes to locals of this method by reference, so the share must have ended
        // before the return; the check on ended below catches one that has not.
        ShareFilesIn(files, folder, ShareChoices(), [&](const ShareOutcome& o) {
            out = o;
            ended = true;
        });
        FinishShares(&replies_, &questions_);
        EXPECT_TRUE(ended);
        return out;
    }
    std::vector<std::string> chosen_, messages_, questions_;
    std::vector<int> replies_;
};

TEST_F(ShareFilesTest, FilesAndAFolderAreCopiedIntoTheFolderAndRecordedForUpload) {
    Write(Source("a.txt"), "alpha");
    Write(Source("tree/b.txt"), "beta");
    Write(Source("tree/deep/c.txt"), "gamma");
    Window();
    // The folder is passed with a trailing slash here and without one in the read-only test. In
    // the outcome a folder's name ends in a slash, as its index name does.
    const ShareOutcome out = Share(List({Source("a.txt"), Source("tree/")}), "Work/2026");
    EXPECT_EQ(out.not_shared.Count(), 0);
    EXPECT_FALSE(out.cancelled);
    EXPECT_EQ(ReadAll(Shared("Work/2026/a.txt")), "alpha");
    EXPECT_EQ(ReadAll(Shared("Work/2026/tree/deep/c.txt")), "gamma");
    // The sources stay where they were.
    EXPECT_EQ(ReadAll(Source("a.txt")), "alpha");
    // An assertion that stops the test, because the items are read by position next. The folder
    // counts as one shared item however many files it holds, so two sources give two names.
    ASSERT_EQ(out.shared.Count(), 2);
    EXPECT_EQ(Text(out.shared.Item(0)), "Work/2026/a.txt");
    EXPECT_EQ(Text(out.shared.Item(1)), "Work/2026/tree/");
    // The rescan records what the copied folder holds.
    SyncRescanFinishNow();
    // The parents that the copy had to create, Work/ and Work/2026/, need index entries of their
    // own as well as the files below them.
    for (const char* name : {"Work/", "Work/2026/", "Work/2026/a.txt", "Work/2026/tree/",
                             "Work/2026/tree/b.txt", "Work/2026/tree/deep/c.txt"})
        EXPECT_TRUE(Recorded(name)) << name;
    EXPECT_TRUE(messages_.empty());
}

// Two files go to a folder that already holds the first. No keeps the old file and goes on to the
// second; Cancel keeps it too but ends the share, leaving the second uncopied.
TEST_F(ShareFilesTest, AnExistingNameIsReplacedOnlyAfterYesAndCancelStopsTheRest) {
    struct Case {
        const char* label;
        std::vector<int> replies;
        std::string one_after; // what one.txt holds afterwards
        bool two_copied;
        bool cancelled;
    };
    const Case cases[] = {
        {"yes", {IDYES}, "new one", true, false},
        {"no", {IDNO}, "old one", true, false},
        {"cancel", {IDCANCEL}, "old one", false, true},
    };
    Window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a folder of its own, such as In-yes, so a two.txt copied by one case
        // cannot satisfy or spoil the next.
        const std::string in = std::string("In-") + c.label;
        Write(Source("one.txt"), "new one");
        Write(Source("two.txt"), "two");
        // Only one.txt exists beforehand, which is why exactly one question is expected: two.txt
        // meets no file of its name.
        Write(Shared(in + "/one.txt"), "old one");
        questions_.clear();
        replies_ = c.replies;
        const ShareOutcome out = Share(List({Source("one.txt"), Source("two.txt")}), in.c_str());
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_NE(questions_[0].find("one.txt"), std::string::npos) << questions_[0];
        EXPECT_EQ(ReadAll(Shared(in + "/one.txt")), c.one_after);
        EXPECT_EQ(fs::exists(Shared(in + "/two.txt")), c.two_copied);
        EXPECT_EQ(out.cancelled, c.cancelled);
        // The existing file is shared in every case; the item after a Cancel is named.
        EXPECT_TRUE(Recorded((in + "/one.txt").c_str()));
        EXPECT_EQ(Recorded((in + "/two.txt").c_str()), c.two_copied);
        // A file kept by No or Cancel is not reported as not shared. After Cancel the count is 1,
        // for two.txt alone, although one.txt was not replaced either.
        EXPECT_EQ(out.not_shared.Count(), c.two_copied ? 0 : 1);
        if (!c.two_copied) {
            EXPECT_EQ(Text(out.not_shared.Item(0)), Source("two.txt") + ": cancelled");
        }
    }
}

TEST_F(ShareFilesTest, AnItemThatCannotBeReadIsHeldAndNamedWhileTheRestGo) {
    Write(Source("good.txt"), "good");
    Write(Source("later.txt"), "later");
    // The two bad items fail differently: the dangling link has a directory entry but leads to
    // nothing, while missing.txt has no entry at all.
    fs::create_symlink(Source("nowhere.txt"), Source("dangling.txt"));
    std::vector<std::string> unreadable = {Source("dangling.txt"), Source("missing.txt")};
    AList<AnsiString> files = List({Source("good.txt")});
    for (const std::string& u : unreadable)
        files.Add(u.c_str());
    // The bad items stand between two good ones, so later.txt arrives only if the share carries on
    // past both failures.
    files.Add(Source("later.txt").c_str());
    Window();
    // An empty folder name means the top of the shared folder.
    const ShareOutcome out = Share(files, "");
    EXPECT_EQ(ReadAll(Shared("good.txt")), "good");
    EXPECT_EQ(ReadAll(Shared("later.txt")), "later");
    EXPECT_TRUE(Recorded("good.txt"));
    EXPECT_TRUE(Recorded("later.txt"));
    ASSERT_EQ(out.not_shared.Count(), static_cast<int>(unreadable.size()));
    for (size_t i = 0; i < unreadable.size(); ++i) {
        const std::string name = fs::path(unreadable[i]).filename().string();
        // A search backwards from position 0 can match only at the start, so this tests for the
        // prefix of source path, colon and space. The reason after it is left open. The order must
        // be that of the request.
        EXPECT_EQ(Text(out.not_shared.Item(static_cast<int>(i))).rfind(unreadable[i] + ": ", 0),
                  0u);
        // The status is taken without following links. A plain existence test would follow a
        // copied dangling link to its absent target and wrongly report that nothing was there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Shared(name))));
        EXPECT_FALSE(Recorded(name.c_str()));
    }
}

// A file system that refuses writes even to root: each item is named with the system's
// reason, nothing is recorded, and the message says so.
TEST_F(ShareFilesTest, AnItemTheFileSystemRefusesIsNamedWithItsReasonAndNotRecorded) {
    Write(Source("r.txt"), "r");
    Write(Source("tree/t.txt"), "t");
    fs::create_directories(Shared("Locked"));
    // The folder is created first because the mount needs a place to go. The object stays in scope
    // to the end of the test, so both the direct share and the request at once meet the same
    // refusal.
    qm::win::test::ReadOnlyMount locked(Shared("Locked"));
    if (!locked.Mounted()) GTEST_SKIP() << "no file system could be mounted (needs root)";
    Window();
    const ShareOutcome out = Share(List({Source("r.txt"), Source("tree")}), "Locked");
    EXPECT_EQ(out.shared.Count(), 0);
    ASSERT_EQ(out.not_shared.Count(), 2);
    // The file and the folder are each refused with one line; the folder's t.txt gets none of its
    // own.
    for (int i = 0; i < 2; ++i) {
        const std::string line = Text(out.not_shared.Item(i));
        EXPECT_NE(line.find("Read-only file system"), std::string::npos) << line;
    }
    EXPECT_FALSE(Recorded("Locked/r.txt"));
    EXPECT_FALSE(Recorded("Locked/tree/"));
    // Asked for at once, as a second copy asks: the message names it and the dialog stays.
    UploadFileOptions options;
    UploadFileOptionsClear(options);
    options.share_at_once = true;
    options.target_folder = "Locked";
    ChooseFolderOpen(List({Source("r.txt")}), options);
    FinishShares();
    // One message in all, so the direct share above has shown none: its failures come back only in
    // the outcome, and it is the dialog's request that tells the user.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(Source("r.txt") + ": "), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("Read-only file system"), std::string::npos) << messages_[0];
    EXPECT_FALSE(Recorded("Locked/r.txt"));
    TChooseFolder* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    QuillCloseWindow(dialog);
}

// Backslashes count as separators, and empty and single-dot parts drop out, so a//./b/ becomes
// a/b. A double-dot part is refused even where it would resolve inside the folder, as in a/../b,
// and so are a leading separator and a drive letter.
TEST_F(ShareFilesTest, FolderTexts) {
    struct Case {
        const char* text;
        bool ok;
        const char* folder;
    };
    const Case cases[] = {
        {"", true, ""},
        {"(No Folder)", true, ""},
        {"Pictures", true, "Pictures"},
        {"a\\b/c", true, "a/b/c"},
        {"a//./b/", true, "a/b"},
        {".", true, ""},
        {"a/../b", false, ""},
        {"..", false, ""},
        {"/etc", false, ""},
        {"\\x", false, ""},
        {"C:\\x", false, ""},
        {"a\\..\\..", false, ""},
    };
    for (const Case& c : cases) {
        // Starting from junk shows that an accepted text such as a single dot really sets the
        // result to empty instead of leaving it alone.
        AnsiString folder = "junk";
        EXPECT_EQ(ShareFolderName(c.text, folder), c.ok) << c.text;
        // For a refused text only the return value is checked; the folder column of those rows is
        // not compared.
        if (c.ok) {
            EXPECT_EQ(Text(folder), c.folder) << c.text;
        }
    }
}

TEST_F(ShareFilesTest, TheShareFilesActionOpensTheDialogOnTheRecentFolderFromTheQueue) {
    Write(Source("pic.jpg"), "jpeg");
    // Cleared first so that Holiday is the only, and therefore the most recent, folder.
    prefs_->upload_folder_names.Clear();
    prefs_->upload_folder_names.Add("Holiday");
    chosen_ = {Source("pic.jpg")};
    // The action list is rebuilt from empty, so that the position used below depends only on what
    // PutFileCreateActions adds.
    QuillmateActionsFree();
    PutFileCreateActions();
    const TNotifyEvent share = QuillmateActions().Item(1).callback;
    // The action is found by position, so its name is confirmed before it is called.
    ASSERT_EQ(Text(QuillmateActions().Item(1).name), "Share file(s)");
    share(nullptr);
    EXPECT_EQ(OpenDialog(), nullptr); // opened from the call-soon queue, not in the action
    // Taking the call out of the queue proves that the action put it there, and keeps it from
    // running a second time after the direct call below.
    ASSERT_TRUE(MakeCallSoonCancel(TNotifyEvent(&ShareFilesRunQueued, nullptr), nullptr));
    ShareFilesRunQueued(nullptr, nullptr);
    TChooseFolder* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog->UploadFolderName->Text()), "Holiday");
    ASSERT_EQ(dialog->ShareList->Items()->Count(), 1);
    EXPECT_EQ(Text(dialog->ShareList->Items()->Get(0)), Source("pic.jpg"));
    // Opening the dialog copies nothing; the copy waits for the button.
    EXPECT_FALSE(fs::exists(Shared("Holiday/pic.jpg")));
    dialog->ShareNowButton->Click();
    FinishShares();
    EXPECT_EQ(OpenDialog(), nullptr);
    EXPECT_EQ(ReadAll(Shared("Holiday/pic.jpg")), "jpeg");
    EXPECT_TRUE(Recorded("Holiday/pic.jpg"));
    EXPECT_TRUE(messages_.empty());
    QuillmateActionsFree();
}

TEST_F(ShareFilesTest, ARequestAtOnceAsksNothingAndARefusedFolderIsToldAndCopiesNothing) {
    Write(Source("x.txt"), "x");
    Window();
    UploadFileOptions options;
    UploadFileOptionsClear(options);
    options.share_at_once = true;
    options.target_folder = "Out";
    ChooseFolderOpen(List({Source("x.txt")}), options);
    // No replies are supplied, only a place to collect questions, which must stay empty.
    FinishShares(nullptr, &questions_);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(OpenDialog(), nullptr);
    EXPECT_EQ(ReadAll(Shared("Out/x.txt")), "x");
    // A refused folder: told, nothing copied, the dialog stays for a better one.
    options.target_folder = "../escape";
    ChooseFolderOpen(List({Source("x.txt")}), options);
    FinishShares();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("../escape"), std::string::npos);
    // From the shared folder the refused name would lead to its sibling, so this is where a stray
    // copy would land.
    EXPECT_FALSE(fs::exists(dir_ + "/escape"));
    TChooseFolder* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // Closed here because the last check of this test expects no dialog to be open, and OpenDialog
    // would still find this one.
    QuillCloseWindow(dialog);
    // An unreadable item in a request is named in one message; the other item is shared.
    messages_.clear();
    options.target_folder = "Out2";
    ChooseFolderOpen(List({Source("x.txt"), Source("gone.txt")}), options);
    FinishShares();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("These items were not shared:\n" + Source("gone.txt")),
              std::string::npos)
        << messages_[0];
    // With one item shared and one failed the dialog closes. It stays open when the folder is
    // refused, or when the only item fails as in the read-only test.
    EXPECT_EQ(OpenDialog(), nullptr);
}

} // namespace

namespace {

// The counterpart of the action test: the same queued call, but started from the window's menu.
// The dialog then offers the top of the shared folder, although the recent folder is Elsewhere.
TEST_F(ShareFilesTest, TheWindowsMenuOffersTheTopWhenTheListShowsIt) {
    Write(Source("m.txt"), "menu");
    prefs_->upload_folder_names.Clear();
    prefs_->upload_folder_names.Add("Elsewhere");
    chosen_ = {Source("m.txt")};
    TPutFile* w = Window();
    w->ShareFilesMenuClick(nullptr);
    ASSERT_TRUE(MakeCallSoonCancel(TNotifyEvent(&ShareFilesRunQueued, nullptr), nullptr));
    ShareFilesRunQueued(nullptr, nullptr);
    TChooseFolder* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog->UploadFolderName->Text()), "(No Folder)");
    dialog->ShareNowButton->Click();
    FinishShares();
    EXPECT_EQ(ReadAll(Shared("m.txt")), "menu");
    EXPECT_FALSE(fs::exists(Shared("Elsewhere")));
    EXPECT_TRUE(Recorded("m.txt"));
    // The folder that received the items is the recent one.
    ASSERT_GE(prefs_->upload_folder_names.Count(), 1);
    // The top is remembered by its display text, not as an empty string; ShareFolderName turns
    // that text back into the empty folder name.
    EXPECT_EQ(Text(prefs_->upload_folder_names.Item(0)), "(No Folder)");
}

} // namespace
