// The byte copy and comparison, and the user's copy and move with scripted answers to the
// replace question, on real files in the test's private folder and a real trash.
#include "foundation/filecopy.h"

#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the file's bytes unchanged. A file that cannot be opened reads as empty text, so the
// tests check with fs::exists when a file must be absent.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test an empty root_ and an empty trash, and stands in for the user: questions are
// recorded and answered from replies_, plain messages are only recorded. TMPDIR and XDG_DATA_HOME
// must be set, since a path cannot be built from the null that getenv gives otherwise.
class FileCopy : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR")) / "filecopy";
        fs::remove_all(root_);
        fs::create_directories(root_);
        trash_ = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
        // Two tests look for the same t.old1/old.txt in the trash, so one left from an earlier
        // test would satisfy the later check.
        fs::remove_all(trash_);
        questions_.clear();
        // Answers the replace questions in turn (IDYES, IDNO, IDCANCEL); messages are kept.
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            qm::DialogAnswer answer;
            // The low four bits of the flags hold the button set and MB_OK is 0. A Yes/No/Cancel
            // question with an icon, 0x23, gives 3 here and is therefore taken as a question.
            if ((request.flags & 0xF) == MB_OK) {
                messages_.push_back(request.text.c_str());
                answer.button = IDOK;
                return answer;
            }
            questions_.push_back(request.text.c_str());
            // With no replies left the answer is Yes, so a test without replies_ agrees to every
            // replacement. One that expects no question has to check questions_.
            answer.button = replies_.empty() ? IDYES : replies_.front();
            if (!replies_.empty()) replies_.erase(replies_.begin());
            return answer;
        });
    }
    // The script captures this, so it must be taken out before the fixture object is destroyed.
    void TearDown() override { qm::SetDialogScript(nullptr); }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    AnsiString P(const std::string& name) const { return Path(name).c_str(); }
    // Creates the missing parent folders, root_ included, so it also works right after root_ was
    // removed. The temporary stream closes at the end of its statement, which puts the text in the
    // file before the next step reads it.
    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    fs::path root_, trash_;
    std::vector<std::string> questions_, messages_;
    // Answers still to give, used up from the front, one for each question.
    std::vector<int> replies_;
};

TEST_F(FileCopy, CompareTable) {
    Write("a", "same bytes");
    Write("b", "same bytes");
    Write("c", "same bytez");
    Write("e1", "");
    Write("e2", "");
    Write("big1", std::string(5000, 'q'));
    // The first 5000 bytes match big1 and only one further byte differs, so a comparison that
    // stops at the end of the shorter file would wrongly give 1.
    Write("big2", std::string(5000, 'q') + "!");
    struct Case {
        const char *first, *second;
        int same;
    } cases[] = {{"a", "a", 1},  {"a", "b", 1},       {"a", "c", 0},      {"e1", "e2", 1},
                 {"e1", "a", 0}, {"a", "missing", 0}, {"big1", "big2", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.same, lib_file_compare(Path(c.first).c_str(), Path(c.second).c_str()))
            << c.first << " " << c.second;
}

TEST_F(FileCopy, FileCopyIsCompleteOrAbsent) {
    std::string data;
    // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps. The data thus
    // holds zero bytes and line breaks, and a copy that treats it as text would show.
    for (int i = 0; i < 20000; ++i)
        data += static_cast<char>(i * 7);
    Write("src", data);
    EXPECT_EQ(1, file_copy(Path("src").c_str(), Path("dst").c_str()));
    EXPECT_EQ(data, Read(Path("dst")));
    // The target's folder is missing: the copy must fail and must not create the folder on the
    // way.
    EXPECT_EQ(0, file_copy(Path("src").c_str(), Path("nofolder/dst").c_str()));
    EXPECT_FALSE(fs::exists(Path("nofolder")));
    EXPECT_EQ(0, file_copy(Path("missing").c_str(), Path("dst2").c_str()));
    EXPECT_FALSE(fs::exists(Path("dst2")));
    // Where this device exists, it can be opened but writes to it fail as on a full disk.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(0, file_copy(Path("src").c_str(), "/dev/full"));
    }
}

// Only a.txt and sub/b.txt exist on both sides, so exactly two questions are due. The folder sub
// exists on both sides too, but a merge goes into it without asking.
TEST_F(FileCopy, MergeAsksOncePerExistingFileWithItsName) {
    Write("s/a.txt", "new a");
    Write("s/sub/b.txt", "new b");
    Write("s/c.txt", "new c");
    Write("t/a.txt", "old a");
    Write("t/sub/b.txt", "old b");
    Write("t/keep.txt", "keep");
    // The first file asked about is replaced and the second is kept, whichever the listing yields
    // first.
    replies_ = {IDYES, IDNO};
    int answer = kCopyAsk;
    // The source is given with a trailing slash, which must not change where its entries arrive.
    MyCopyFile(P("s") + "/", P("t"), false, &answer, true);
    EXPECT_EQ(2u, questions_.size());
    for (const std::string& q : questions_)
        EXPECT_TRUE(q.find("Destingation file (a.txt) already exists. Replace it?") == 0 ||
                    q.find("Destingation file (b.txt) already exists. Replace it?") == 0)
            << q;
    EXPECT_EQ("new c", Read(Path("t/c.txt")));
    EXPECT_EQ("keep", Read(Path("t/keep.txt")));
    // The order in which a folder is listed is not fixed, so the expected texts follow from the
    // first question. If it named a.txt, then a is new and b stays old; otherwise the reverse.
    const bool a_first = questions_[0].find("a.txt") != std::string::npos;
    EXPECT_EQ(a_first ? "new a" : "old a", Read(Path("t/a.txt")));
    EXPECT_EQ(a_first ? "old b" : "new b", Read(Path("t/sub/b.txt")));
    // Yes and No count for one item only; the state still asks at the next conflict.
    EXPECT_EQ(kCopyAsk, answer);
    EXPECT_EQ("new a", Read(Path("s/a.txt"))); // a copy leaves the source
}

TEST_F(FileCopy, AnswerStatesReplaceKeepAndCancel) {
    Write("s/a.txt", "new");
    Write("s/b.txt", "new");
    Write("t/a.txt", "old");
    Write("t/b.txt", "old");
    int answer = kCopyReplace;
    MyCopyFile(P("s"), P("t"), false, &answer, true);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ("new", Read(Path("t/a.txt")));

    // The first pass left "new" here. Putting "old" back lets the next pass show that it kept the
    // target.
    Write("t/a.txt", "old");
    // This file has no counterpart in t, so it must arrive even when existing targets are kept.
    Write("s/new.txt", "fresh");
    answer = kCopyKeep;
    MyCopyFile(P("s"), P("t"), false, &answer, true);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ("old", Read(Path("t/a.txt")));
    EXPECT_EQ("fresh", Read(Path("t/new.txt")));

    Write("t/a.txt", "old");
    Write("t/b.txt", "old");
    // By now all three source files exist in t. One Cancel must end the operation after a single
    // question, with nothing replaced.
    replies_ = {IDCANCEL};
    answer = kCopyAsk;
    MyCopyFile(P("s"), P("t"), false, &answer, true);
    EXPECT_EQ(kCopyCancelled, answer);
    EXPECT_EQ(1u, questions_.size());
    EXPECT_EQ("old", Read(Path("t/a.txt")));
    EXPECT_EQ("old", Read(Path("t/b.txt")));
    // The target is free, so there is no conflict to ask about. Only the cancelled state left in
    // answer stops this copy.
    MyCopyFile(P("s/a.txt"), P("t/z.txt"), false, &answer, true);
    EXPECT_FALSE(fs::exists(Path("t/z.txt")));
}

TEST_F(FileCopy, MovingAFolderOntoAFolderTrashesTheOldOneAfterTheMove) {
    Write("s/a.txt", "new");
    Write("t/old.txt", "old");
    int answer = kCopyReplace;
    // Merge is true here, yet the moved folder takes the place of the old one: old.txt is gone
    // from t and lies in the trash, under the folder name t.old1.
    MyCopyFile(P("s"), P("t"), true, &answer, true);
    EXPECT_FALSE(fs::exists(Path("s")));
    EXPECT_EQ("new", Read(Path("t/a.txt")));
    EXPECT_FALSE(fs::exists(Path("t/old.txt")));
    EXPECT_EQ("old", Read(trash_ / "files" / "t.old1" / "old.txt"));
}

TEST_F(FileCopy, ReplacingAFolderByCopyKeepsTheOldOneUntilTheCopyIsDone) {
    Write("s/a.txt", "new");
    Write("t/old.txt", "old");
    int answer = kCopyAsk;
    // Without merge the existing folder itself is the conflict, so there is one question for the
    // whole folder. No replies are set, so the script answers Yes.
    MyCopyFile(P("s"), P("t"), false, &answer, false);
    // Asserted rather than expected, because the next check reads questions_[0].
    ASSERT_EQ(1u, questions_.size());
    EXPECT_EQ(0u, questions_[0].find("Destingation folder (t) already exists. Replace it?"));
    EXPECT_EQ("new", Read(Path("t/a.txt")));
    EXPECT_FALSE(fs::exists(Path("t/old.txt")));
    EXPECT_EQ("old", Read(trash_ / "files" / "t.old1" / "old.txt"));
    EXPECT_EQ("new", Read(Path("s/a.txt")));
}

// Listing patterns ("<source>/*") and the paths they give hold at most 499 characters. A copy
// that cannot list or copy all of its source fails with a message and leaves the old target as
// it was, whether it was to replace the target or to merge into it.
TEST_F(FileCopy, AFolderThatCannotBeCopiedCompletelyLeavesTheOldTarget) {
    struct Case {
        // Length of the whole source path. The pattern adds 2 characters and an entry's path adds
        // 1 plus its name: 487 gives a pattern of 489 and, with the 11 letters of payload.txt, a
        // path of 499, the longest that fits.
        int source_length;
        const char* entry;  // a file in the source
        bool merge;
        bool copied;
    } cases[] = {
        {486, "payload.txt", false, true},  // pattern 488, path 498
        {487, "payload.txt", false, true},  // path 499
        {488, "payload.txt", false, false}, // path 500
        {497, "payload.txt", false, false}, // pattern 499, path 509
        {497, "payload.txt", true, false},
        {497, "x", false, true},            // path 499
        {498, "x", false, false},           // pattern 500
        {499, "x", false, false},           // pattern 501: once listed the folder itself
        {499, "x", true, false},
        {200, "link", false, false},        // an entry that cannot be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source_length) + " " + c.entry + (c.merge ? " merge" : ""));
        fs::remove_all(root_);
        // Emptied for each case, since a successful replacement in an earlier row may put the old
        // t there and the failing rows check that it is absent.
        fs::remove_all(trash_);
        fs::create_directories(root_);
        messages_.clear();
        const std::string top = Path("s");
        // Folders of at most 150 characters each up to the exact length.
        std::string source = top;
        // Each round adds a slash and up to 150 letters. From a top of 40 characters to a length
        // of 486, the path grows to 191, then 342, and the last round adds a slash and 143
        // letters. Several folders are needed because common file systems limit a single name to
        // 255 bytes.
        for (char letter = 'a'; static_cast<int>(source.size()) < c.source_length; ++letter) {
            const int left = c.source_length - static_cast<int>(source.size()) - 1;
            source += "/" + std::string(static_cast<size_t>(std::min(left, 150)), letter);
        }
        // Stops the test when the private folder's own path is already longer than the case asks
        // for, as the loop then adds nothing.
        ASSERT_EQ(static_cast<size_t>(c.source_length), source.size());
        fs::create_directories(source);
        if (std::string(c.entry) == "link")
            fs::create_symlink(Path("nowhere"), source + "/link");
        else
            std::ofstream(source + "/" + c.entry) << "new";
        Write("t/old.txt", "old");

        // Replacement is agreed in advance, so in the failing rows only the failure itself can
        // have saved the old target.
        int answer = kCopyReplace;
        MyCopyFile(source.c_str(), P("t"), false, &answer, c.merge);
        if (c.copied) {
            EXPECT_EQ("new", Read(Path("t") + "/" + c.entry));
            EXPECT_TRUE(messages_.empty());
            // After a merge old.txt must still be there; after a replacement it must be gone.
            EXPECT_EQ(c.merge, fs::exists(Path("t/old.txt")));
            continue;
        }
        ASSERT_FALSE(messages_.empty()) << "a message says what failed";
        std::vector<std::string> left;
        // The listing goes into subfolders and must find old.txt alone, so neither a half-copied
        // file nor an empty folder may remain in t.
        for (const auto& entry : fs::recursive_directory_iterator(Path("t")))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"old.txt"}, left) << messages_[0];
        EXPECT_EQ("old", Read(Path("t/old.txt")));
        EXPECT_FALSE(fs::exists(trash_ / "files" / "t.old1")) << "nothing of t went to the trash";
        // The source must survive the failed copy. fs::exists follows links and is false for one
        // that points nowhere, hence the second test for the link row.
        EXPECT_TRUE(fs::exists(source + "/" + c.entry) || fs::is_symlink(source + "/" + c.entry));
    }
}

TEST_F(FileCopy, FailuresAreShownWithTheSystemsReason) {
    Write("s.txt", "x");
    // The target is a folder while the source is a file, so the copy fails even though replacing
    // is allowed.
    fs::create_directories(Path("t.txt"));
    int answer = kCopyReplace;
    MyCopyFile(P("s.txt"), P("t.txt"), false, &answer, true);
    ASSERT_EQ(1u, messages_.size());
    EXPECT_EQ(0u, messages_[0].find("Failed to copy \"" + Path("s.txt") + "\" to \"" +
                                    Path("t.txt") + "\". "))
        << messages_[0];
    // The source name is followed by a quote and " to", so the first match of the three characters
    // searched for is the one after the target name. Text beyond them is the system's reason.
    EXPECT_GT(messages_[0].size(), messages_[0].find("\". ") + 3); // the reason follows
    // The source does not exist. The failure must be worded as a move and add exactly one message.
    MyCopyFile(P("missing"), P("u.txt"), true, &answer, true);
    ASSERT_EQ(2u, messages_.size());
    EXPECT_EQ(0u, messages_[1].find("Failed to move"));
}

// Each call says what became of its item, so a caller knows what arrived; with failures not
// shown, nothing is put on the screen and the reason travels in the result.
TEST_F(FileCopy, EachCallSaysWhatBecameOfItsItem) {
    struct Case {
        const char* label;
        const char* target; // under the root; "t.txt" exists holding "old", "dir.txt" is a folder
        std::vector<int> replies;
        CopyOutcome outcome;
        const char* after; // what the target holds afterwards ("" for a folder)
    };
    const Case cases[] = {
        {"new", "fresh.txt", {}, CopyOutcome::kCopied, "new"},
        {"yes", "t.txt", {IDYES}, CopyOutcome::kCopied, "new"},
        {"no", "t.txt", {IDNO}, CopyOutcome::kSkipped, "old"},
        {"cancel", "t.txt", {IDCANCEL}, CopyOutcome::kCancelled, "old"},
        {"failed", "dir.txt", {}, CopyOutcome::kFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts afresh, because a previous Yes has changed t.txt. The next Write creates
        // root_ again.
        fs::remove_all(root_);
        Write("s.txt", "new");
        Write("t.txt", "old");
        fs::create_directories(Path("dir.txt"));
        replies_ = c.replies;
        messages_.clear();
        // The failing row has no replies and starts from kCopyReplace, so it reaches the copy
        // without a question.
        int answer = c.outcome == CopyOutcome::kFailed ? kCopyReplace : kCopyAsk;
        const CopyResult result = MyCopyFile(P("s.txt"), P(c.target), false, &answer, true, false);
        EXPECT_EQ(c.outcome, result.outcome);
        // The streamed text is evaluated only when the check fails, so messages_[0] is not read
        // from an empty list.
        EXPECT_TRUE(messages_.empty()) << messages_[0];
        if (c.outcome == CopyOutcome::kFailed) {
            EXPECT_EQ(0u, std::string(result.reason.c_str())
                              .find("Failed to copy \"" + Path("s.txt") + "\" to \"" +
                                    Path("dir.txt") + "\". "))
                << result.reason.c_str();
            EXPECT_TRUE(fs::is_directory(Path(c.target)));
        } else {
            // A skipped or cancelled item is no failure and carries no reason either.
            EXPECT_TRUE(result.reason.IsEmpty());
            EXPECT_EQ(c.after, Read(Path(c.target)));
        }
        // After a Cancel every later call of the operation is cancelled at once.
        if (c.outcome == CopyOutcome::kCancelled) {
            // Uses the same answer variable, which the Cancel of this row has set to
            // kCopyCancelled.
            EXPECT_EQ(CopyOutcome::kCancelled,
                      MyCopyFile(P("s.txt"), P("later.txt"), false, &answer, true, false).outcome);
            EXPECT_FALSE(fs::exists(Path("later.txt")));
        }
    }
    // A folder merged with one file refused by the user is copied, the rest of it arrived.
    fs::remove_all(root_);
    Write("s/a.txt", "a");
    Write("s/b.txt", "b");
    Write("t/a.txt", "old a");
    replies_ = {IDNO};
    int answer = kCopyAsk;
    // A No to one file inside the folder does not make the folder's outcome kSkipped; b.txt must
    // still arrive.
    EXPECT_EQ(CopyOutcome::kCopied, MyCopyFile(P("s"), P("t"), false, &answer, true).outcome);
    EXPECT_EQ("old a", Read(Path("t/a.txt")));
    EXPECT_EQ("b", Read(Path("t/b.txt")));
}

} // namespace
