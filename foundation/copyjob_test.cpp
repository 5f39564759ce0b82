// The copy in slices on real files in the test's private folder: a tree merged in many small
// slices, the replace question handed back and its three answers, Cancel part-way, moves, and
// failures kept per item while the rest go.
#include "foundation/copyjob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, which differs from every content these tests
// expect, so a missing copy fails the comparison.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CopyJobTest : public testing::Test {
  protected:
    // Clears what an earlier test left, since an old target file would raise a question the test
    // does not expect. TMPDIR must be set.
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR")) / "copyjob";
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    // Makes the parent folders too. The stream is a temporary, closed at the end of the statement,
    // so the text is in the file before the job reads it.
    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    // Only builds the paths and creates nothing, so a test can name a source that does not exist.
    CopyJobItem Item(const std::string& from, const std::string& to, bool move = false) const {
        CopyJobItem item;
        item.source = Path(from).c_str();
        item.target = Path(to).c_str();
        item.move = move;
        return item;
    }
    // Runs the job in the smallest slices, answering its questions in turn; gives how many
    // slices it took.
    int RunToEnd(CopyJob& job, std::vector<int> answers = {}) {
        int slices = 0;
        for (;;) {
            // A budget of 0 makes exactly one step per call, which puts every pause between steps
            // to the test.
            const CopyJob::State state = job.Run(0);
            ++slices;
            if (state == CopyJob::State::kDone) return slices;
            if (state == CopyJob::State::kAsking) {
                questions_.push_back(job.Question().c_str());
                // A question without an answer left fails the test and is then answered with
                // Cancel, so the loop still ends.
                EXPECT_FALSE(answers.empty()) << questions_.back();
                job.Answer(answers.empty() ? 4 : answers.front());
                if (!answers.empty()) answers.erase(answers.begin());
            }
        }
    }
    fs::path root_;
    std::vector<std::string> questions_;
};

TEST_F(CopyJobTest, ATreeIsMergedInSlicesEmptyFoldersToo) {
    Write("src/tree/a.txt", "a");
    Write("src/tree/deep/b.txt", "b");
    fs::create_directories(Path("src/tree/empty"));
    Write("src/one.txt", "one");
    // The target folder already exists with a file of its own. Folders that meet are merged
    // without a question, and kept.txt must survive.
    Write("dst/tree/kept.txt", "kept");
    AList<CopyJobItem> items;
    items.Add(Item("src/tree", "dst/tree"));
    items.Add(Item("src/one.txt", "dst/one.txt"));
    CopyJob job(items);
    const int slices = RunToEnd(job);
    // Each folder, folder entry and file took a step of its own.
    EXPECT_GE(slices, 6);
    EXPECT_TRUE(questions_.empty());
    // The three are a.txt, b.txt and one.txt; the folders, the empty one included, are not
    // counted.
    EXPECT_EQ(job.FilesTotal(), 3);
    EXPECT_EQ(job.FilesDone(), 3);
    ASSERT_EQ(job.Count(), 2);
    EXPECT_EQ(job.Result(0).outcome, CopyOutcome::kCopied);
    EXPECT_EQ(job.Result(1).outcome, CopyOutcome::kCopied);
    EXPECT_EQ(Read(Path("dst/tree/a.txt")), "a");
    EXPECT_EQ(Read(Path("dst/tree/deep/b.txt")), "b");
    EXPECT_EQ(Read(Path("dst/tree/kept.txt")), "kept");
    EXPECT_TRUE(fs::is_directory(Path("dst/tree/empty")));
    EXPECT_EQ(Read(Path("dst/one.txt")), "one");
    EXPECT_EQ(Read(Path("src/one.txt")), "one");
}

TEST_F(CopyJobTest, AFileInTheWayIsAskedAboutAndTheAnswerDecides) {
    // Expected results for one answer given to both questions. The first item is a single file and
    // the second a folder with a file in the way inside it, which shows that No makes the first
    // kSkipped but leaves the second kCopied.
    struct Case {
        const char* label;
        int answer;
        const char* top_after;    // the item's own target afterwards
        const char* nested_after; // a file in the way inside a merged folder
        CopyOutcome first;
        CopyOutcome second;
        bool later_copied;
    };
    const Case cases[] = {
        {"yes", 1, "new", "new inner", CopyOutcome::kCopied, CopyOutcome::kCopied, true},
        {"no", 7, "old", "old inner", CopyOutcome::kSkipped, CopyOutcome::kCopied, true},
        {"cancel", 4, "old", "old inner", CopyOutcome::kCancelled, CopyOutcome::kCancelled,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own target folder, so files replaced under one answer cannot affect
        // the next case.
        const std::string d = std::string("dst-") + c.label + "/";
        Write("src/file.txt", "new");
        Write("src/dir/inner.txt", "new inner");
        Write("src/later.txt", "later");
        Write(d + "file.txt", "old");
        Write(d + "dir/inner.txt", "old inner");
        AList<CopyJobItem> items;
        items.Add(Item("src/file.txt", d + "file.txt"));
        items.Add(Item("src/dir", d + "dir"));
        items.Add(Item("src/later.txt", d + "later.txt"));
        CopyJob job(items);
        questions_.clear();
        // Two answers are on hand for the two files in the way. Cancel uses only the first,
        // because the job stops before it reaches the folder.
        RunToEnd(job, {c.answer, c.answer});
        ASSERT_GE(questions_.size(), 1u);
        // The question shows the file name alone, without its folder.
        EXPECT_EQ(questions_[0], "Destingation file (file.txt) already exists. Replace it?");
        EXPECT_EQ(questions_.size(), c.answer == 4 ? 1u : 2u);
        EXPECT_EQ(Read(Path(d + "file.txt")), c.top_after);
        EXPECT_EQ(Read(Path(d + "dir/inner.txt")), c.nested_after);
        EXPECT_EQ(job.Result(0).outcome, c.first);
        EXPECT_EQ(job.Result(1).outcome, c.second);
        // later.txt has nothing in its way, so it shows whether the job went on after the
        // questions.
        EXPECT_EQ(fs::exists(Path(d + "later.txt")), c.later_copied);
        EXPECT_EQ(job.Result(2).outcome,
                  c.later_copied ? CopyOutcome::kCopied : CopyOutcome::kCancelled);
    }
}

TEST_F(CopyJobTest, ACancelPartWayKeepsWhatArrivedAndCancelsTheRest) {
    for (int i = 0; i < 20; ++i)
        Write("src/many/f" + std::to_string(i) + ".txt", "x");
    Write("src/after.txt", "after");
    AList<CopyJobItem> items;
    items.Add(Item("src/many", "dst/many"));
    items.Add(Item("src/after.txt", "dst/after.txt"));
    CopyJob job(items);
    // One step finishes at most one file, so the loop ends with five done and none under way. The
    // state must stay kWorking throughout, as nothing is in the way.
    while (job.FilesDone() < 5)
        ASSERT_EQ(job.Run(0), CopyJob::State::kWorking);
    job.Cancel();
    // The first step after the cancel marks both items. The flush of what was already written
    // still has to run before the job is done.
    RunToEnd(job);
    EXPECT_EQ(job.Result(0).outcome, CopyOutcome::kCancelled);
    EXPECT_EQ(job.Result(1).outcome, CopyOutcome::kCancelled);
    EXPECT_FALSE(fs::exists(Path("dst/after.txt")));
    // What arrived is whole; nothing half-written lies beside it.
    int arrived = 0;
    for (const auto& e : fs::directory_iterator(Path("dst/many"))) {
        // Each source name begins with 'f', so a leftover under a name that begins otherwise would
        // be noticed here.
        EXPECT_EQ(e.path().filename().string().rfind('f', 0), 0u) << e.path();
        EXPECT_EQ(Read(e.path()), "x");
        ++arrived;
    }
    EXPECT_GE(arrived, 5);
    // Fewer than the 20 sources proves that the cancel took effect before the folder was complete.
    EXPECT_LT(arrived, 20);
}

TEST_F(CopyJobTest, MovesAndFailuresArePerItemAndTheRestGoOn) {
    Write("inside/moved.txt", "moved");
    Write("src/copied.txt", "copied");
    // A folder stands where the third item's file should go. It raises no question, so RunToEnd
    // needs no answers, and the copy itself has to fail.
    fs::create_directories(Path("dst/dir-in-the-way.txt"));
    Write("src/dir-in-the-way.txt", "file");
    AList<CopyJobItem> items;
    // The four items are a move, a missing source, a blocked target and a plain copy. The good one
    // comes last to show that two failures before it do not stop the job.
    items.Add(Item("inside/moved.txt", "dst/moved.txt", true));
    items.Add(Item("src/missing.txt", "dst/missing.txt"));
    items.Add(Item("src/dir-in-the-way.txt", "dst/dir-in-the-way.txt"));
    items.Add(Item("src/copied.txt", "dst/copied.txt"));
    CopyJob job(items);
    RunToEnd(job);
    EXPECT_EQ(job.Result(0).outcome, CopyOutcome::kCopied);
    // The source must be gone, which tells a move from a copy.
    EXPECT_FALSE(fs::exists(Path("inside/moved.txt")));
    EXPECT_EQ(Read(Path("dst/moved.txt")), "moved");
    EXPECT_EQ(job.Result(1).outcome, CopyOutcome::kFailed);
    // The reason must name the file, since the owner has only this text to show for the failure.
    EXPECT_NE(std::string(job.Result(1).reason.c_str()).find("missing.txt"), std::string::npos);
    EXPECT_EQ(job.Result(2).outcome, CopyOutcome::kFailed);
    // The failed copy must leave the folder in its place.
    EXPECT_TRUE(fs::is_directory(Path("dst/dir-in-the-way.txt")));
    EXPECT_EQ(job.Result(3).outcome, CopyOutcome::kCopied);
    EXPECT_EQ(Read(Path("dst/copied.txt")), "copied");
}

} // namespace
