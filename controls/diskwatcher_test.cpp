// Tests of the folder watcher against the real kernel: every kind of change in a watched tree
// reported once per folder after coalescing and in first-recorded order, the sub-tree and a
// folder made in it, the list rules (equal lists, counts that differ, the empty list, a
// missing folder, more than 100 folders), and deletion with folders pending or from inside
// the callback. Every wait is bounded; the loop is run only where a tick is wanted.
#include "controls/diskwatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controls/diskwatcher_testing.h"
#include "platform/vcl/application.h"
#include "platform/win/changenotify.h"
#include "platform/win/sync.h"
#include "platform/vcl/application_testing.h"

namespace fs = std::filesystem;

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

class TempTree {
  public:
    TempTree() {
        std::string pattern = (fs::temp_directory_path() / "watch.XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempTree() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void Write(const std::string& path, const std::string& text = "x") {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Collects the callbacks.
struct Recorder : TObject {
    std::vector<std::string> folders;
    std::vector<TObject*> senders;
    std::function<void()> then;
    void Changed(TObject* sender, AnsiString folder) {
        senders.push_back(sender);
        folders.push_back(folder.c_str());
        if (then) then();
    }
    TDiskChangeEvent Event() { return TDiskChangeEvent(this, &Recorder::Changed); }
};

template <class Pred> bool WaitUntil(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits, without running the loop, until the thread has recorded the folder.
bool Recorded(DiskWatcher& watcher, const std::string& folder) {
    return WaitUntil([&] { return DiskWatcherTesting::IsPending(watcher, folder.c_str()); });
}

// Waits until the layer has handed out the events of every change made so far (the system
// queues all of them in one order), without running the loop.
void SettleEvents() {
    TempTree marker;
    HANDLE notice =
        FindFirstChangeNotificationA(marker.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    Write(marker / "m");
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(notice, 20000));
    FindCloseChangeNotification(notice);
}

AList<AnsiString> Folders(const std::vector<std::string>& texts) {
    AList<AnsiString> list;
    for (const auto& t : texts)
        list.Add(t.c_str());
    return list;
}

AList<bool> Flags(int count, bool value) {
    AList<bool> list;
    for (int i = 0; i < count; ++i)
        list.Add(value);
    return list;
}

struct TreeChange {
    const char* name;
    std::function<void(const std::string& a)> change;
};

void PrintTo(const TreeChange& c, std::ostream* out) {
    *out << c.name;
}

class WatcherReports : public testing::TestWithParam<TreeChange> {};

// Two watched trees, A and B, each holding "f" and "sub/g"; the change happens (three times
// where it can) in A and once in B, then in the marker folder, watched last. Each folder is
// reported once, in the order first recorded, with its text as given.
TEST_P(WatcherReports, OncePerFolderAfterCoalescingInFirstRecordedOrder) {
    TempTree root;
    const std::string a = root / "A", b = root / "B", marker = root / "M";
    for (const auto& dir : {a, b, marker}) {
        fs::create_directories(dir + "/sub");
        Write(dir + "/f");
        Write(dir + "/sub/g");
    }
    Recorder got;
    DiskWatcher watcher;
    // The texts are given with a trailing separator in one case: reported as given.
    const std::string a_text = a + "/";
    ASSERT_TRUE(
        watcher.WatchDirectories(Folders({a_text, b, marker}), Flags(3, true), got.Event()));
    GetParam().change(a);
    GetParam().change(b);
    // A new folder is one event: a written file is two (made, then written), and the second
    // may come after the first was taken and report the marker again.
    fs::create_directory(marker + "/last");
    ASSERT_TRUE(Recorded(watcher, marker));
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() >= 3; }));
    RunLoopFor(20);
    ASSERT_GE(got.folders.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{a_text, b, marker}),
              std::vector<std::string>(got.folders.begin(), got.folders.begin() + 3));
    // The marker folder's change is the last one made: an event of it that the system hands
    // over after the first report was taken (on a busy machine the watching of its new
    // sub-folder can come that late) is a report of the marker again, never of A or B.
    for (std::size_t i = 3; i < got.folders.size(); ++i)
        EXPECT_EQ(marker, got.folders[i]) << "report " << i + 1;
    for (TObject* sender : got.senders)
        EXPECT_EQ(&watcher, sender);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatcherReports,
    testing::Values(
        TreeChange{"create",
                   [](const std::string& d) {
                       for (int i = 0; i < 3; ++i)
                           Write(d + "/n" + std::to_string(i));
                   }},
        TreeChange{"delete", [](const std::string& d) { fs::remove(d + "/f"); }},
        TreeChange{"rename", [](const std::string& d) { fs::rename(d + "/f", d + "/f2"); }},
        TreeChange{"write",
                   [](const std::string& d) {
                       for (int i = 0; i < 3; ++i)
                           Write(d + "/f");
                   }},
        TreeChange{"write in sub-folder", [](const std::string& d) { Write(d + "/sub/g"); }},
        TreeChange{"new sub-folder", [](const std::string& d) { fs::create_directory(d + "/s2"); }},
        TreeChange{"sub-folder removed", [](const std::string& d) { fs::remove_all(d + "/sub"); }},
        TreeChange{"times changed", [](const std::string& d) {
                       fs::last_write_time(d + "/f", fs::file_time_type::clock::now() -
                                                         std::chrono::hours(5));
                   }}));

TEST(DiskWatcher, AFileInANewSubFolderIsReportedAsTheWatchedFolder) {
    TempTree root;
    Recorder got;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectory(root.path().c_str(), got.Event()));
    fs::create_directory(root / "new");
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() == 1; }));
    // The sub-folder is watched by the time its creation is reported.
    Write(root / "new/inside");
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() == 2; }));
    fs::create_directories(root / "new/deeper/still");
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() == 3; }));
    Write(root / "new/deeper/still/file");
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() == 4; }));
    for (const auto& folder : got.folders)
        EXPECT_EQ(root.path(), folder);
}

TEST(DiskWatcher, EqualListsChangeNothingNotEvenTheCallback) {
    TempTree root;
    Recorder first, second;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectory(root.path().c_str(), first.Event()));
    EXPECT_TRUE(watcher.WatchDirectory(root.path().c_str(), second.Event()));
    Write(root / "x");
    ASSERT_TRUE(LoopUntil([&] { return !first.folders.empty(); }));
    EXPECT_TRUE(second.folders.empty());
}

TEST(DiskWatcher, ListsOfDifferentCountsAreRefusedAndTheOldFoldersStayWatched) {
    TempTree root;
    fs::create_directory(root / "a");
    fs::create_directory(root / "b");
    Recorder first, second;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectory((root / "a").c_str(), first.Event()));
    EXPECT_FALSE(watcher.WatchDirectories(Folders({root / "b"}), Flags(2, true), second.Event()));
    Write(root / "b/x");
    Write(root / "a/x");
    ASSERT_TRUE(LoopUntil([&] { return !first.folders.empty(); }));
    RunLoopFor(20);
    EXPECT_EQ(std::vector<std::string>{root / "a"}, first.folders);
    EXPECT_TRUE(second.folders.empty());
}

TEST(DiskWatcher, AnEmptyListStopsAllWatching) {
    TempTree root;
    Recorder got;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectory(root.path().c_str(), got.Event()));
    ASSERT_TRUE(watcher.WatchDirectories(AList<AnsiString>(), AList<bool>(), got.Event()));
    Write(root / "x");
    SettleEvents();
    RunLoopFor(30);
    EXPECT_TRUE(got.folders.empty());
}

TEST(DiskWatcher, AMissingFolderIsSkippedAndTheOthersAreReported) {
    TempTree root;
    fs::create_directory(root / "here");
    Recorder got;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectories(Folders({root / "missing", root / "here"}), Flags(2, true),
                                         got.Event()));
    Write(root / "here/x");
    ASSERT_TRUE(LoopUntil([&] { return !got.folders.empty(); }));
    EXPECT_EQ(std::vector<std::string>{root / "here"}, got.folders);
    // Made later, the missing folder stays unwatched until the list changes.
    fs::create_directory(root / "missing");
    Write(root / "missing/x");
    SettleEvents();
    RunLoopFor(30);
    // The one write in "here" may come as a second, late report of that folder; the folder
    // made later is never among them.
    for (const std::string& folder : got.folders)
        EXPECT_EQ(std::string(root / "here"), folder);
}

TEST(DiskWatcher, OfMoreThanAHundredFoldersTheFirstHundredAreWatched) {
    TempTree root;
    std::vector<std::string> folders;
    for (int i = 0; i < 105; ++i) {
        folders.push_back(root / ("f" + std::to_string(i)));
        fs::create_directory(folders.back());
        Write(folders.back() + "/x"); // so that each change below is one write
    }
    Recorder got;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectories(Folders(folders), Flags(105, false), got.Event()));
    // A change in every folder, the unwatched ones first.
    for (int i = 104; i >= 0; --i)
        Write(folders[static_cast<std::size_t>(i)] + "/x");
    SettleEvents();
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() >= 100; }));
    RunLoopFor(30);
    ASSERT_EQ(100u, got.folders.size());
    std::vector<std::string> sorted = got.folders;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> first100(folders.begin(), folders.begin() + 100);
    std::sort(first100.begin(), first100.end());
    EXPECT_EQ(first100, sorted);
}

TEST(DiskWatcher, DeletedWithFoldersPendingItCallsNothing) {
    TempTree root;
    Recorder got;
    auto* watcher = new DiskWatcher;
    ASSERT_TRUE(watcher->WatchDirectory(root.path().c_str(), got.Event()));
    Write(root / "x");
    ASSERT_TRUE(Recorded(*watcher, root.path()));
    delete watcher;
    RunLoopFor(30);
    EXPECT_TRUE(got.folders.empty());
}

TEST(DiskWatcher, ACallbackMayDeleteTheWatcherAndTheRestOfItsTickIsDropped) {
    TempTree root;
    fs::create_directory(root / "a");
    fs::create_directory(root / "b");
    Recorder got;
    auto* watcher = new DiskWatcher;
    got.then = [&] {
        delete watcher;
        watcher = nullptr;
    };
    ASSERT_TRUE(
        watcher->WatchDirectories(Folders({root / "a", root / "b"}), Flags(2, false), got.Event()));
    Write(root / "a/x");
    Write(root / "b/x");
    ASSERT_TRUE(Recorded(*watcher, root / "b"));
    ASSERT_TRUE(LoopUntil([&] { return !got.folders.empty(); }));
    RunLoopFor(30);
    EXPECT_EQ(std::vector<std::string>{root / "a"}, got.folders);
    EXPECT_EQ(nullptr, watcher);
}

TEST(DiskWatcher, ACallbackMayGiveANewList) {
    TempTree root;
    fs::create_directory(root / "a");
    fs::create_directory(root / "b");
    Recorder got;
    DiskWatcher watcher;
    got.then = [&] {
        got.then = nullptr;
        ASSERT_TRUE(watcher.WatchDirectory((root / "b").c_str(), got.Event()));
    };
    ASSERT_TRUE(watcher.WatchDirectory((root / "a").c_str(), got.Event()));
    Write(root / "a/x");
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() == 1; }));
    // One write is several changes to the system; on a loaded machine the later ones can
    // come after the first report and be reported again: only what comes after they have
    // passed tells whether the old folder is still watched.
    RunLoopFor(100);
    const size_t before = got.folders.size();
    EXPECT_EQ(std::vector<std::string>(before, root / "a"), got.folders);
    Write(root / "a/y"); // no longer watched
    Write(root / "b/y");
    ASSERT_TRUE(LoopUntil([&] { return got.folders.size() > before; }));
    RunLoopFor(20);
    const std::vector<std::string> after(got.folders.begin() + static_cast<long>(before),
                                         got.folders.end());
    EXPECT_EQ(std::vector<std::string>(after.size(), root / "b"), after);
}

} // namespace

// With the folder callback each changed folder is reported under the watched folder's text as
// given, once per tick in the order of its first change, with the tree mark for folders that
// came with their entries; a burst in many folders gives one report per folder.
struct FolderRecorder : TObject {
    std::vector<std::string> reports; // "watched|changed|tree"
    void Changed(TObject*, AnsiString watched, AnsiString changed, bool tree) {
        reports.push_back(std::string(watched.c_str()) + "|" + changed.c_str() +
                          (tree ? "|tree" : ""));
    }
    TDiskFolderChangeEvent Event() {
        return TDiskFolderChangeEvent(this, &FolderRecorder::Changed);
    }
};

TEST(DiskWatcher, WithTheFolderCallbackEachChangedFolderIsReported) {
    TempTree a, b, outside;
    fs::create_directories(a / "x/y");
    fs::create_directories(b / "z");
    // A marker file in each tree, made before the watch: a write to it is one change.
    fs::create_directories(a / "m");
    fs::create_directories(b / "m");
    Write(a / "m/f");
    Write(b / "m/f");
    const std::string a_text = a.path() + "/"; // kept as given, trailing separator and all
    FolderRecorder got;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectories(Folders({a_text, b.path()}), Flags(2, true), got.Event()));
    for (int i = 0; i < 3; ++i) {
        Write(a / "x/y/f");
        Write(b / "top");
        Write(a / "x/g");
    }
    // The thread may take a tree's changes in several goes, and a tick takes only what it has
    // taken by then. The system hands over one tree's changes in the order they were made:
    // once each tree's last change, its marker's, is recorded (waited for without running
    // the loop, which would tick), every change before it is, and one tick has them all.
    Write(a / "m/f");
    Write(b / "m/f");
    ASSERT_TRUE(WaitUntil([&] {
        return DiskWatcherTesting::IsChangePending(watcher, (a_text + "m").c_str()) &&
               DiskWatcherTesting::IsChangePending(watcher, (b / "m").c_str());
    }));
    ASSERT_TRUE(LoopUntil([&] { return got.reports.size() >= 5; }));
    RunLoopFor(50);
    // Each once; within one tree in the order of the first change (the trees' notices are
    // taken as the watcher thread wakes, so the trees may interleave).
    const std::string xy = a_text + "|" + a_text + "x/y";
    const std::string x = a_text + "|" + a_text + "x";
    const std::string a_marker = a_text + "|" + a_text + "m";
    const std::string top = b.path() + "|" + b.path();
    const std::string b_marker = b.path() + "|" + b / "m";
    ASSERT_EQ(got.reports.size(), 5u) << testing::PrintToString(got.reports);
    auto at = [&](const std::string& r) {
        return std::find(got.reports.begin(), got.reports.end(), r) - got.reports.begin();
    };
    EXPECT_LT(at(xy), at(x)) << testing::PrintToString(got.reports);
    EXPECT_LT(at(x), at(a_marker)) << testing::PrintToString(got.reports);
    EXPECT_LT(at(top), at(b_marker)) << testing::PrintToString(got.reports);
    EXPECT_LT(at(b_marker), 5) << testing::PrintToString(got.reports);
    got.reports.clear();

    // A tree moved in: its folder, and the tree itself.
    fs::create_directories(outside / "t/u");
    Write(outside / "t/u/file");
    fs::rename(outside / "t", b / "z/t");
    SettleEvents();
    ASSERT_TRUE(LoopUntil([&] { return got.reports.size() >= 2; }));
    RunLoopFor(50);
    EXPECT_EQ(got.reports, (std::vector<std::string>{b.path() + "|" + b.path() + "/z",
                                                     b.path() + "|" + b.path() + "/z/t|tree"}));
    got.reports.clear();

    // The same list with the other kind of callback is a new list: the old one reports no more.
    Recorder roots;
    ASSERT_TRUE(
        watcher.WatchDirectories(Folders({a_text, b.path()}), Flags(2, true), roots.Event()));
    Write(a / "x/y/f");
    ASSERT_TRUE(LoopUntil([&] { return roots.folders.size() == 1; }));
    RunLoopFor(50);
    EXPECT_EQ(roots.folders, std::vector<std::string>{a_text});
    EXPECT_TRUE(got.reports.empty());
}

// A save in many folders at once: one report per folder, none lost.
TEST(DiskWatcher, ChangesInManyFoldersOfATreeAreEachReportedOnce) {
    TempTree root;
    for (int i = 0; i < 200; ++i)
        fs::create_directories(root / ("d" + std::to_string(i)));
    fs::create_directories(root / "marker");
    // Made before the watch, so that the marker's write below is one change: a file made
    // then would be two (made, then written), and the second could come after the tick.
    Write(root / "marker/f");
    FolderRecorder got;
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.WatchDirectories(Folders({root.path()}), Flags(1, true), got.Event()));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 200; ++i)
            Write(root / ("d" + std::to_string(i) + "/f"));
    // The system hands the thread the changes of one tree in the order they were made, and a
    // tick takes only what the thread has recorded by then: once the last change, the
    // marker's, is recorded (waited for without running the loop, which would tick), every
    // change before it is, and the burst is one tick's.
    Write(root / "marker/f");
    ASSERT_TRUE(WaitUntil(
        [&] { return DiskWatcherTesting::IsChangePending(watcher, (root / "marker").c_str()); }));
    ASSERT_TRUE(LoopUntil([&] { return got.reports.size() >= 201; }));
    RunLoopFor(100);
    std::vector<std::string> sorted = got.reports;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(got.reports.size(), 201u);
    EXPECT_EQ(got.reports.front(), root.path() + "|" + root.path() + "/d0");
    EXPECT_EQ(got.reports.back(), root.path() + "|" + root.path() + "/marker");
}
