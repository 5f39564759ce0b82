// The local rescan on real trees of the test's shared folder: the comparison's cases, new
// items and the special folders, the random folder's rule, gone items and the ones that are
// never taken for gone, the slices the work is split into, requests while a rescan runs; and
// the folder watcher's reports, gathered into one rescan of only the changed folders a second
// after the last.
#include "sync/xfilerescan.h"

#include "controls/diskwatcher.h"
#include "controls/diskwatcher_testing.h"
#include "net/guipop.h"
#include "platform/vcl/application_testing.h"
#include "sync/session.h"
#include "sync/xfileindex_testing.h"
#include "sync/xfilerename.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

class Rescan : public XFileIndexTest {
  protected:
    void SetUp() override {
        XFileIndexTest::SetUp();
        SyncRescanTestingReset();
        XFileIndexInit();
        Add("", true);
    }
    void TearDown() override {
        SyncRescanTestingReset();
        delete disk_watcher;
        disk_watcher = nullptr;
        XFileIndexTest::TearDown();
    }
    std::string Shared(const std::string& name) const { return dir_ + "/shared/" + name; }
    // A file with the modification time, in the shared folder.
    void File(const std::string& name, const std::string& bytes, long long time) const {
        Write(Shared(name), bytes);
        SetTime(Shared(name), time);
    }
    static void SetTime(const std::string& path, long long seconds) {
        fs::last_write_time(
            path, std::chrono::file_clock::from_sys(
                      std::chrono::system_clock::time_point(std::chrono::seconds(seconds))));
    }
    // A record as a rescan would have left it for a file of this size and time.
    static int Known(const char* name, long long size, int32_t time) {
        const int at = Add(name, true);
        XFiles.Item(at).size = size;
        XFiles.Item(at).local_write_time = time;
        XFiles.Item(at).local_write_time_adjusted = time;
        return at;
    }
    // Runs the call-soon queue until the rescan is done; gives the passes it took and the most
    // records one pass added.
    static std::pair<int, int> RunToEnd() {
        int passes = 0, most = 0;
        while (SyncRescanRunning() && passes < 100000) {
            const int before = XFiles.Count();
            PendingCallsTimerCall(nullptr);
            most = std::max(most, XFiles.Count() - before);
            ++passes;
        }
        return {passes, most};
    }
    static bool Has(const char* name) { return XFileFindIndex(name, -1) >= 0; }
};

TEST_F(Rescan, EachFoundItemIsComparedWithItsRecord) {
    const int32_t t = 1'600'000'000;
    File("same.txt", "abc", t);
    Known("same.txt", 3, t);
    File("second.txt", "abc", t + 1);
    Known("second.txt", 3, t);
    File("size.txt", "abcd", t);
    Known("size.txt", 3, t);
    fs::create_directories(Shared("dir"));
    SetTime(Shared("dir"), t + 5);
    Known("dir/", 0, t);
    File("back.txt", "abc", t);
    const int back = Known("back.txt", 3, t);
    XFileSetDeleted(back, true);
    File("fromserver.txt", "server copy", t + 9);
    Known("fromserver.txt", 3, t);
    Known("gone.txt", 3, t);
    Known("waiting.txt", 3, t);
    XFileSetLoadFromServer(XFileFindIndex("waiting.txt", -1), true);
    Write(Shared("." + std::string("new.txt") + GuiPop::kDownloadTempEnding), "partial");

    SyncRescanLocalXFiles("fromserver.txt");
    EXPECT_TRUE(SyncRescanRunning()) << "nothing is listed inside the call";
    RunToEnd();

    const struct {
        const char* name;
        bool saved;
        bool modified;
        bool deleted;
        long long size;
    } cases[] = {
        {"same.txt", true, false, false, 3},        // time and size as recorded: left alone
        {"second.txt", false, true, false, 3},      // one second later: uploaded again
        {"size.txt", false, true, false, 4},        // another size: uploaded again
        {"dir/", true, false, false, 0},            // a folder's new time needs no upload
        {"back.txt", false, true, false, 3},        // deleted before, there again: uploaded
        {"fromserver.txt", true, false, false, 11}, // just downloaded: its times are its own
        {"gone.txt", false, true, true, 0},         // gone: deleted, to be told to the server
        {"waiting.txt", true, false, false, 3},     // waits for its download: never gone
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Has(c.name)) << c.name;
        const XFileIndex& r = At(c.name);
        EXPECT_EQ(c.saved, r.saved_on_server) << c.name;
        EXPECT_EQ(c.modified, r.modified_since_put) << c.name;
        EXPECT_EQ(c.deleted, r.deleted) << c.name;
        EXPECT_EQ(c.size, r.size) << c.name;
    }
    EXPECT_EQ(std::to_string(t + 1), At("second.txt").pairs.Get("u_mtime").c_str());
    EXPECT_TRUE(At("waiting.txt").load_from_server);
    EXPECT_FALSE(Has((".new.txt" + std::string(GuiPop::kDownloadTempEnding)).c_str()));
    EXPECT_TRUE(XFileIndexSavePending) << "a change saves the index";
    EXPECT_EQ(1, SyncRescanFullCount());
}

TEST_F(Rescan, AFileJustWrittenFromTheServerIsInStepAndAsksForNoUpload) {
    // The download's own look at the file it put in place, beside the same look at a file
    // changed by the user: only the second is marked for upload and raises the work to send.
    const int32_t t = 1'600'000'000;
    const struct {
        const char* name;
        bool from_server;
        bool saved, modified, to_save;
    } cases[] = {
        {"fromserver.txt", true, true, false, false},
        {"edited.txt", false, false, true, true},
    };
    for (const auto& c : cases) {
        File(c.name, "server copy", t + 9);
        const int at = Known(c.name, 3, t);
        XFiles.Item(at).upload_progress = XFiles.Item(at).download_progress = 40;
        sync_xfile_anything_to_save = false;
        bool changed = false;
        SyncRescanFile(c.name, Shared(c.name).c_str(), c.from_server ? c.name : "", changed);
        const XFileIndex& r = At(c.name);
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(c.saved, r.saved_on_server) << c.name;
        EXPECT_EQ(c.modified, r.modified_since_put) << c.name;
        EXPECT_EQ(c.modified, r.info_modified_since_put) << c.name;
        EXPECT_EQ(c.to_save, sync_xfile_anything_to_save) << c.name;
        EXPECT_EQ(11, r.size) << c.name;
        EXPECT_EQ(t + 9, r.local_write_time) << c.name;
        EXPECT_EQ(t + 9, r.local_write_time_adjusted) << c.name;
        EXPECT_EQ(std::to_string(t + 9), r.pairs.Get("u_mtime").c_str()) << c.name;
        EXPECT_EQ(0, r.upload_progress) << c.name;
        EXPECT_EQ(0, r.download_progress) << c.name;
        const XFileIndex& top = At("");
        EXPECT_EQ(top.files_below - (c.saved ? 0 : 1), top.synced_files_below) << c.name;
    }
}

TEST_F(Rescan, NewItemsGetRecordsAndTheSpecialFoldersTheirSettings) {
    const int32_t t = 1'600'000'000;
    File("a/b/new.txt", "12345", t);
    fs::create_directories(Shared(FolderNamePrivate().c_str()));
    fs::create_directories(Shared(FolderNameRandom().c_str()));
    File(std::string(FolderNameRandom().c_str()) + "/direct.jpg", "j", t);
    File(std::string(FolderNameRandom().c_str()) + "/sub/kept.jpg", "k", t);
    SyncRescanLocalXFiles("");
    RunToEnd();
    ASSERT_TRUE(Has("a/b/new.txt"));
    EXPECT_EQ(5, At("a/b/new.txt").size);
    EXPECT_TRUE(At("a/b/new.txt").modified_since_put);
    EXPECT_FALSE(At("a/b/new.txt").saved_on_server);
    EXPECT_TRUE(Has("a/") && Has("a/b/"));
    const XFileIndex& priv = At(FolderNamePrivateSlash().c_str());
    EXPECT_STREQ("1", priv.pairs.Get("u_sync").c_str());
    EXPECT_STREQ("1", priv.pairs.Get("u_private").c_str());
    EXPECT_STREQ("1", At(FolderNameRandomSlash().c_str()).pairs.Get("u_disable_list_dir").c_str());

    // The file put directly into the random folder is in a folder of its own now.
    const std::string random = FolderNameRandom().c_str();
    EXPECT_FALSE(fs::exists(Shared(random + "/direct.jpg")));
    EXPECT_TRUE(Has((random + "/sub/kept.jpg").c_str()));
    std::string moved;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const std::string name = XFiles.Item(i).name.c_str();
        if (name.size() > 11 && name.substr(name.size() - 11) == "/direct.jpg") moved = name;
    }
    ASSERT_FALSE(moved.empty());
    const std::string folder = moved.substr(random.size() + 1, moved.size() - random.size() - 12);
    const std::size_t dash = folder.find('-');
    ASSERT_NE(std::string::npos, dash) << folder;
    EXPECT_EQ(10u, folder.size() - dash - 1) << folder;
    EXPECT_TRUE(fs::exists(Shared(moved)));
}

// A folder the scan cannot list (its listing pattern too long) keeps its records: their
// contents are unknown, not absent. Records gone from a listed folder beside it are deleted.
TEST_F(Rescan, RecordsBelowAnUnlistedFolderAreNeverTakenForGone) {
    const std::string first(100, 'a');
    std::string second(300 - Shared("").size() - first.size(), 'b');
    fs::create_directories(Shared(first + "/" + second));
    Write(Shared(first + "/" + second + "/inside.txt"), "i");
    const std::string inside = first + "/" + second + "/inside.txt";
    Known(inside.c_str(), 1, 1);
    Known((first + "/gone.txt").c_str(), 1, 1);
    SyncRescanLocalXFiles("");
    RunToEnd();
    EXPECT_FALSE(At(inside.c_str()).deleted);
    EXPECT_TRUE(At((first + "/gone.txt").c_str()).deleted);
}

TEST_F(Rescan, ALargeTreeIsDoneInSlicesAndRequestsMeanwhileGiveOneMoreRescan) {
    for (int i = 0; i < 3 * kSyncRescanSlice + 7; ++i)
        Write(Shared("d" + std::to_string(i % 10) + "/f" + std::to_string(i)), "x");
    SyncRescanLocalXFiles("");
    PendingCallsTimerCall(nullptr);
    EXPECT_TRUE(SyncRescanRunning());
    // Asked three more times while it runs: one rescan after it.
    SyncRescanLocalXFiles("");
    SyncRescanLocalXFiles("");
    SyncRescanLocalXFiles("");
    const auto [passes, most] = RunToEnd();
    EXPECT_GE(passes, 4);
    EXPECT_LE(most, kSyncRescanSlice) << "no pass takes more than one slice";
    EXPECT_EQ(2, SyncRescanFullCount());
    EXPECT_EQ(1 + 10 + 3 * kSyncRescanSlice + 7, XFiles.Count());
}

// The sync's shutdown stops a rescan under way: nothing more is added to the emptied index
// and no save is asked for.
TEST_F(Rescan, TheShutdownStopsARescanUnderWay) {
    for (int i = 0; i < 3 * kSyncRescanSlice; ++i)
        Write(Shared("s/f" + std::to_string(i)), "x");
    SyncRescanLocalXFiles("");
    PendingCallsTimerCall(nullptr);
    PendingCallsTimerCall(nullptr);
    ASSERT_TRUE(SyncRescanRunning());
    XFileIndexSavePending = false;
    SyncFreeAll();
    EXPECT_FALSE(SyncRescanRunning());
    for (int i = 0; i < 20; ++i)
        PendingCallsTimerCall(nullptr);
    EXPECT_EQ(0, XFiles.Count());
    EXPECT_FALSE(XFileIndexSavePending);
}

// Through the folder watcher: ten saves of one file give one rescan, one second after the last
// report, of only the folder that changed; a tree moved in is scanned whole; after the watcher
// was stopped nothing leads to a rescan.
TEST_F(Rescan, WatchedChangesGiveOneRescanOfTheChangedFoldersOnly) {
    const int32_t t = 1'600'000'000;
    File("work/doc.txt", "v0", t);
    File("other/kept.txt", "k", t);
    disk_watcher = new DiskWatcher();
    SyncRescanLocalXFiles("");
    RunToEnd();
    ASSERT_TRUE(Has("work/doc.txt"));
    // A record without its file, which only a rescan of "other/" would find gone.
    Known("other/ghost.txt", 1, t);
    RunLoopFor(100);
    const int partial_before = SyncRescanPartialCount();

    for (int save = 1; save <= 10; ++save) {
        Write(Shared("work/doc.txt"), "version " + std::to_string(save));
        RunLoopFor(20); // each save reported on its own
    }
    // The reports arrive within the loop runs; the rescan waits for a second after the last.
    ASSERT_TRUE(LoopUntil([] { return CallMeCount() > 0; }));
    for (int tick = 0; tick < 9; ++tick)
        CallMePoint1();
    EXPECT_FALSE(SyncRescanRunning());
    EXPECT_EQ(partial_before, SyncRescanPartialCount());
    CallMePoint1();
    ASSERT_TRUE(SyncRescanRunning());
    RunToEnd();
    EXPECT_EQ(partial_before + 1, SyncRescanPartialCount()) << "ten saves, one rescan";
    EXPECT_EQ(1, SyncRescanFullCount());
    EXPECT_EQ(10, At("work/doc.txt").size);
    EXPECT_TRUE(At("work/doc.txt").modified_since_put);
    EXPECT_FALSE(At("other/ghost.txt").deleted) << "an unchanged folder is not rescanned";

    // A tree moved in: its entries at every depth.
    Write(dir_ + "/outside/t/u/deep.txt", "d");
    fs::rename(dir_ + "/outside/t", Shared("work/t"));
    ASSERT_TRUE(LoopUntil([] { return CallMeCount() > 0; }));
    RunLoopFor(50);
    for (int tick = 0; tick < 10; ++tick)
        CallMePoint1();
    RunToEnd();
    EXPECT_TRUE(Has("work/t/") && Has("work/t/u/") && Has("work/t/u/deep.txt"));

    // Stopped: a change leads to nothing.
    SyncStopWatchingDirectories();
    const int partial_after = SyncRescanPartialCount();
    Write(Shared("work/doc.txt"), "after the stop");
    RunLoopFor(200);
    for (int tick = 0; tick < 12; ++tick)
        CallMePoint1();
    EXPECT_FALSE(SyncRescanRunning());
    EXPECT_EQ(partial_after, SyncRescanPartialCount());
    // A full rescan finds the ghost gone.
    SyncRescanLocalXFiles("");
    RunToEnd();
    EXPECT_TRUE(At("other/ghost.txt").deleted);
}

// How long the reports are gathered: a folder that came into the shared tree with its entries
// (reported with the folder that holds it, whose entries changed by its coming) is rescanned at
// the next tick, since its files were written elsewhere; any other change waits for a second
// without reports, since a file changed in place may still be being written, and so does a
// burst that mixes the two, in either order.
TEST_F(Rescan, AFolderThatCameWithItsEntriesIsRescannedAtTheNextTickOtherChangesASecondLater) {
    const int32_t t = 1'600'000'000;
    File("work/doc.txt", "v0", t);
    File("dropped/in.txt", "i", t);
    File("work/more/in.txt", "i", t);
    SyncRescanLocalXFiles("");
    RunToEnd();
    const AnsiString local = SyncXFileLocalDir();
    struct Report {
        const char* changed; // below the shared folder; "" for the shared folder itself
        bool whole_tree;
    };
    const struct {
        const char* what;
        std::vector<Report> reports;
        int ticks; // until the rescan starts
    } cases[] = {
        {"a folder moved in", {{"", false}, {"dropped", true}}, 1},
        {"its holder reported after it", {{"dropped", true}, {"", false}}, 1},
        {"two folders moved in",
         {{"", false}, {"dropped", true}, {"work", false}, {"work/more", true}},
         1},
        {"a file written in place", {{"work", false}}, 10},
        {"a file written in the shared folder itself", {{"", false}}, 10},
        {"a move, then a write elsewhere", {{"", false}, {"dropped", true}, {"work", false}}, 10},
        {"a write, then a move", {{"work", false}, {"", false}, {"dropped", true}}, 10},
        {"a write in the folder moved in",
         {{"", false}, {"dropped", true}, {"dropped", false}},
         10},
        {"events lost: the whole shared folder", {{"", true}}, 10},
    };
    for (const auto& c : cases) {
        for (const Report& r : c.reports)
            OnLocalXFileChange(nullptr, local, *r.changed ? local + "/" + r.changed : local,
                               r.whole_tree);
        int ticks = 0;
        while (!SyncRescanRunning() && ticks < 20) {
            CallMePoint1();
            ++ticks;
        }
        EXPECT_EQ(c.ticks, ticks) << c.what;
        RunToEnd();
        EXPECT_FALSE(SyncRescanChangesPending()) << c.what;
    }
}

// Through the folder watcher: a folder moved into the shared folder is rescanned, whole, at the
// tick after its report.
TEST_F(Rescan, AFolderMovedInThroughTheWatcherIsRescannedAtTheNextTick) {
    File("work/doc.txt", "v0", 1'600'000'000);
    disk_watcher = new DiskWatcher();
    SyncRescanLocalXFiles("");
    RunToEnd();
    Write(dir_ + "/outside/t/u/deep.txt", "d");
    Write(dir_ + "/outside/t/top.txt", "t");
    fs::rename(dir_ + "/outside/t", Shared("t"));
    // Both reports of the move (the shared folder's entries, the folder that came whole) are
    // recorded by the watcher's thread, and its next tick hands them over together.
    const AnsiString local = SyncXFileLocalDir();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(DiskWatcherTesting::IsChangePending(*disk_watcher, local) &&
             DiskWatcherTesting::IsChangePending(*disk_watcher, local + "/t")) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(LoopUntil([] { return SyncRescanChangesPending(); }));
    CallMePoint1();
    ASSERT_TRUE(SyncRescanRunning());
    RunToEnd();
    EXPECT_TRUE(Has("t/") && Has("t/top.txt") && Has("t/u/") && Has("t/u/deep.txt"));
    EXPECT_TRUE(At("t/u/deep.txt").modified_since_put);
}

// A folder shared where it lies, outside the shared folder, is no item of the shared folder's
// own tree: a rescan of a folder of the shared folder (after a change the watcher reported)
// never takes it, or what lies in it, for gone, whether its place is there or unplugged.
TEST_F(Rescan, AFolderKeptOutsideIsNotTakenForGoneByARescanOfTheSharedFolder) {
    const int32_t t = 1'600'000'000;
    fs::create_directories(Shared("Pictures"));
    File("Pictures/here.jpg", "h", t);
    File("top.txt", "t", t);
    // Two folders kept in places of their own: one at the top, one inside a local folder.
    for (const char* place : {"/usb/drive", "/usb/trip"}) {
        Write(dir_ + place + "/photo.jpg", "photo");
        SetTime(dir_ + place + "/photo.jpg", t);
    }
    ASSERT_TRUE(SyncAddXFile("drive/", (dir_ + "/usb/drive").c_str()));
    ASSERT_TRUE(SyncAddXFile("Pictures/trip/", (dir_ + "/usb/trip").c_str()));
    SyncRescanLocalXFiles("");
    RunToEnd();
    const char* outside[] = {"drive/", "drive/photo.jpg", "Pictures/trip/",
                             "Pictures/trip/photo.jpg"};
    for (const char* name : outside) {
        ASSERT_TRUE(Has(name)) << name;
        ASSERT_FALSE(At(name).deleted) << name;
    }

    const struct {
        const char* what;
        bool unplugged;
        std::string changed; // the folder the watcher reports
    } cases[] = {
        {"a change at the top of the shared folder", false, Shared("")},
        {"a change in the local folder holding one", false, Shared("Pictures")},
        {"a change at the top, the drive unplugged", true, Shared("")},
        {"a change in the local folder, the drive unplugged", true, Shared("Pictures")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unplugged) fs::rename(dir_ + "/usb", dir_ + "/usb.away");
        const std::string watched = SyncXFileLocalDir().c_str();
        const std::string changed =
            c.changed.back() == '/' ? c.changed.substr(0, c.changed.size() - 1) : c.changed;
        const int partial_before = SyncRescanPartialCount();
        OnLocalXFileChange(nullptr, watched.c_str(), changed.c_str(), false);
        OnLocalXFileChangeDo(nullptr);
        RunToEnd();
        EXPECT_EQ(partial_before + 1, SyncRescanPartialCount()) << "only the changed folder";
        for (const char* name : outside) {
            ASSERT_TRUE(Has(name)) << name;
            EXPECT_FALSE(At(name).deleted) << name;
        }
        EXPECT_FALSE(At("Pictures/here.jpg").deleted);
        if (c.unplugged) fs::rename(dir_ + "/usb.away", dir_ + "/usb");
    }
}

// A rescan of changed folders finds gone the records those folders held, and no others:
// directly in a folder reported alone, at every depth of a tree reported whole (a record
// whose folders have no records of their own too).
TEST_F(Rescan, ARescanOfChangedFoldersFindsGoneOnlyWhatTheyHeld) {
    const int32_t t = 1'600'000'000;
    File("work/doc.txt", "v0", t);
    File("tree/x/keep.txt", "k", t);
    File("other/kept.txt", "k", t);
    SyncRescanLocalXFiles("");
    RunToEnd();
    ASSERT_TRUE(Has("tree/x/keep.txt"));
    for (const char* ghost : {"work/ghost.txt", "work/sub/deep.txt", "tree/x/ghost.txt",
                              "tree/no/record/ghost.txt", "other/ghost.txt", "top.txt"})
        Known(ghost, 1, t);
    const int partial_before = SyncRescanPartialCount();
    const AnsiString watched = sync_shared_folder;
    OnLocalXFileChange(nullptr, watched, watched + "/work", false);
    OnLocalXFileChange(nullptr, watched, watched + "/tree", true);
    OnLocalXFileChangeDo(nullptr);
    RunToEnd();
    ASSERT_EQ(partial_before + 1, SyncRescanPartialCount());
    const struct {
        const char* name;
        bool gone;
    } cases[] = {
        {"work/ghost.txt", true},
        {"work/sub/deep.txt", false}, // below a folder reported alone
        {"tree/x/ghost.txt", true},
        {"tree/no/record/ghost.txt", true},
        {"tree/x/keep.txt", false},
        {"work/doc.txt", false},
        {"other/ghost.txt", false},
        {"top.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(c.name).deleted, c.gone) << c.name;
}

// What a pass finds gone follows the names it found and the names there when it began, through
// what others do to the index while it runs: two records of one name, a record added for a
// file in a folder the pass has listed, a record renamed into such a folder, and a file the
// download completion compares meanwhile.
TEST_F(Rescan, WhatAPassTakesForGoneFollowsTheNamesItFoundAndTheNamesThereAtItsStart) {
    const int32_t t = 1'600'000'000;
    // Two folders larger than a slice: the one whose record comes first (when the pass reaches
    // it and reads its listing) is listed whole before the other is begun.
    for (const char* folder : {"one", "two"})
        for (int i = 0; i < 2 * kSyncRescanSlice; ++i)
            Write(Shared(std::string(folder) + "/f" + std::to_string(i)), "x");
    File("twice.txt", "abc", t);
    Known("twice.txt", 3, t);
    Known("twice.txt", 3, t);
    Known("gone-twice.txt", 3, t);
    Known("gone-twice.txt", 3, t);
    File("one/moving.txt", "abc", t);
    File("two/moving.txt", "abc", t);
    Known("one/moving.txt", 3, t);
    Known("two/moving.txt", 3, t);
    Known("one/late.txt", 3, t);
    Known("two/late.txt", 3, t);

    SyncRescanLocalXFiles("");
    bool one = false, two = false;
    for (int pass = 0; !one && !two && pass < 1000 && SyncRescanRunning(); ++pass) {
        PendingCallsTimerCall(nullptr);
        one = Has("one/");
        two = Has("two/");
    }
    ASSERT_NE(one, two) << "one folder is listed before the other is begun";
    ASSERT_TRUE(SyncRescanRunning());
    const std::string first = one ? "one" : "two", second = one ? "two" : "one";
    // Meanwhile, in the folder listed: a file shared there, the second folder's file moved in
    // under its new name, and a file written from the server and compared at once.
    Write(Shared(first + "/added.txt"), "new");
    ASSERT_TRUE(SyncAddXFile((first + "/added.txt").c_str(), ""));
    fs::rename(Shared(second + "/moving.txt"), Shared(first + "/moved.txt"));
    ASSERT_TRUE(SyncXFileRename((second + "/moving.txt").c_str(), (first + "/moved.txt").c_str()));
    File(first + "/late.txt", "abc", t);
    bool changed = false;
    SyncRescanFile((first + "/late.txt").c_str(), Shared(first + "/late.txt").c_str(), "", changed);
    RunToEnd();

    const struct {
        std::string name;
        bool gone;
    } cases[] = {
        {first + "/added.txt", false},  // added after the pass began
        {first + "/moved.txt", false},  // renamed after the pass began
        {first + "/moving.txt", false}, // found
        {first + "/late.txt", false},   // found by the comparison made meanwhile
        {second + "/late.txt", true},   // never there
        {second + "/moving.txt", true}, // renamed away: marked by the rename
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.gone, At(c.name.c_str()).deleted) << c.name;
    for (const char* twice : {"twice.txt", "gone-twice.txt"}) {
        int records = 0;
        for (int i = 0; i < XFiles.Count(); ++i) {
            if (XFiles.Item(i).name != twice) continue;
            ++records;
            EXPECT_EQ(std::string(twice) == "gone-twice.txt", XFiles.Item(i).deleted)
                << twice << " at " << i << ": both records of a name go together";
        }
        EXPECT_EQ(2, records) << twice;
    }
}

// Of two records of one name, the comparison changes the one the index's lookup gives (the
// later), also where the record after the item found before it (its folder's) is the other.
TEST_F(Rescan, OfTwoRecordsOfANameTheFoundItemChangesTheOneTheLookupGives) {
    const int32_t t = 1'600'000'000;
    File("d/x.txt", "abcd", t + 5);
    Known("d/", 0, t);
    const int first = Known("d/x.txt", 3, t);
    Known("other.txt", 3, t);
    const int second = Known("d/x.txt", 3, t);
    ASSERT_EQ(second, XFileFindIndex("d/x.txt", -1));
    SyncRescanLocalXFiles("");
    RunToEnd();
    EXPECT_EQ(t, XFiles.Item(first).local_write_time);
    EXPECT_EQ(3, XFiles.Item(first).size);
    EXPECT_EQ(t + 5, XFiles.Item(second).local_write_time);
    EXPECT_EQ(4, XFiles.Item(second).size);
    EXPECT_TRUE(XFiles.Item(second).modified_since_put);
}

// A rescan with nothing changed leaves the index exactly as it was: every record, in the same
// order, with the same settings, states and folder counts; nothing to save. One changed file
// changes its own record and its folders' counts only.
TEST_F(Rescan, ARescanWithNothingChangedLeavesEveryRecordAsItWas) {
    const int32_t t = 1'600'000'000;
    for (const char* name : {"a.txt", "d/b.txt", "d/e/c.txt", "d/e/f/g.txt", "h/i.txt"})
        File(name, "abc", t);
    fs::create_directories(Shared(FolderNamePrivate().c_str()));
    File(std::string(FolderNamePictures().c_str()) + "/p.jpg", "jpg", t);
    SyncRescanLocalXFiles("");
    RunToEnd();
    // The records as the server's replies left them.
    for (int i = 1; i < XFiles.Count(); ++i) {
        XFileSetSavedOnServer(i, true);
        XFiles.Item(i).modified_since_put = XFiles.Item(i).info_modified_since_put = false;
    }
    const auto walk = [] {
        std::vector<std::string> records;
        for (int i = 0; i < XFiles.Count(); ++i) {
            const XFileIndex& r = XFiles.Item(i);
            records.push_back(
                std::string(r.name.c_str()) + " " + std::to_string(r.size) + " " +
                std::to_string(r.local_write_time) + " " +
                std::to_string(r.local_write_time_adjusted) + " " +
                std::to_string(r.saved_on_server) + std::to_string(r.load_from_server) +
                std::to_string(r.deleted) + std::to_string(r.modified_since_put) +
                std::to_string(r.info_modified_since_put) + std::to_string(r.missing) + " " +
                std::to_string(r.files_below) + "/" + std::to_string(r.synced_files_below) + "/" +
                std::to_string(r.files_in) + "/" + std::to_string(r.synced_files_in) + " " +
                r.pairs.ToText().c_str());
        }
        return records;
    };
    const std::vector<std::string> before = walk();
    ASSERT_EQ(13u, before.size()); // the top, 6 files, d/ d/e/ d/e/f/ h/, 2 special folders
    XFileIndexSavePending = false;
    SyncRescanLocalXFiles("");
    RunToEnd();
    EXPECT_EQ(before, walk());
    EXPECT_FALSE(XFileIndexSavePending) << "nothing changed, nothing to save";

    File("d/e/c.txt", "abcd", t);
    SyncRescanLocalXFiles("");
    RunToEnd();
    const std::vector<std::string> after = walk();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string name = before[i].substr(0, before[i].find(' '));
        const bool touched = name == "" || name == "d/" || name == "d/e/" || name == "d/e/c.txt";
        EXPECT_EQ(touched, before[i] != after[i]) << before[i] << "\n" << after[i];
    }
}

// Links, a file past 4 GiB and files that change while a rescan is under way: a sparse file of
// 5 GiB has a record of its whole size; links to a file or a folder and links that lead
// nowhere get no record and are told as not shared; of the files of a folder not yet reached
// when the first slice ends, one grown meanwhile (its time kept) gets a record of its new size,
// one replaced by a link gets none and is told as not shared, one removed gets none.
TEST_F(Rescan, LinksABigFileAndFilesChangedBetweenSlicesGiveTheRecordsOfWhatIsThere) {
    const int32_t t = 1'600'000'000;
    const long long big = 5LL * 1024 * 1024 * 1024 + 3; // sparse: takes no room
    File("a.txt", "abc", t);
    File("big.img", "b", t + 1);
    fs::resize_file(Shared("big.img"), static_cast<std::uintmax_t>(big));
    SetTime(Shared("big.img"), t + 1);
    const std::string outside = dir_ + "/outside";
    Write(outside + "/secret", "secret");
    fs::create_symlink(Shared("a.txt"), Shared("to_file"));
    fs::create_directory_symlink(outside, Shared("to_folder"));
    fs::create_symlink(Shared("missing"), Shared("dangling"));
    // More files in one folder than one slice lists.
    const int files = kSyncRescanSlice + kSyncRescanSlice / 2;
    for (int i = 0; i < files; ++i)
        File("many/f" + std::to_string(i), "x", t);
    SyncRescanLocalXFiles("");
    int passes = 0;
    const auto listed = [files] {
        int count = 0;
        for (int i = 0; i < files; ++i)
            count += Has(("many/f" + std::to_string(i)).c_str());
        return count;
    };
    while (SyncRescanRunning() && listed() == 0 && passes++ < 100)
        PendingCallsTimerCall(nullptr);
    ASSERT_TRUE(SyncRescanRunning());
    std::vector<std::string> later;
    for (int i = 0; i < files; ++i)
        if (!Has(("many/f" + std::to_string(i)).c_str()))
            later.push_back("many/f" + std::to_string(i));
    ASSERT_GE(later.size(), 3u);
    const std::string grown = later[0], linked = later[1], removed = later[2];
    File(grown, "grown!!", t);
    fs::remove(Shared(linked));
    fs::create_symlink(Shared("a.txt"), Shared(linked));
    fs::remove(Shared(removed));
    RunToEnd();

    const struct {
        std::string name;
        long long size; // -1: no record
    } cases[] = {
        {"a.txt", 3}, {"big.img", big}, {"to_file", -1}, {"to_folder/", -1}, {"dangling", -1},
        {"many/", 0}, {grown, 7},       {linked, -1},    {removed, -1},      {later[3], 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.size >= 0, Has(c.name.c_str())) << c.name;
        if (c.size < 0) continue;
        EXPECT_EQ(c.size, At(c.name.c_str()).size) << c.name;
        if (c.name != "many/") {
            EXPECT_EQ(c.name == "big.img" ? t + 1 : t, At(c.name.c_str()).local_write_time)
                << c.name;
        }
    }
    EXPECT_FALSE(Has("to_folder/secret"));
    // The top, a.txt, big.img, many/ and its files but the two.
    EXPECT_EQ(4 + files - 2, XFiles.Count());
    std::vector<std::string> told = SyncRescanNotShared();
    std::sort(told.begin(), told.end());
    std::vector<std::string> want = {"dangling", linked, "to_file", "to_folder/"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(told, want);
}

// A drive unmounted leaves its mount point behind as an empty folder. A place that was seen
// on a drive of its own (a real small file system mounted on it) and now lies on the file
// system above is not there: nothing in it is taken for gone, the status and its items say
// so, no download would be written into it, and once the drive is back it is in step again.
// Mounting needs root: the test is skipped without.
class RescanOfADrive : public Rescan {
  protected:
    void TearDown() override {
        for (const std::string& point : mounted_)
            std::system(("umount '" + point + "' 2>/dev/null").c_str());
        Rescan::TearDown();
    }
    bool Mount(const std::string& point) {
        fs::create_directories(point);
        const std::string command =
            "mount -t tmpfs -o size=256k quillmate-rescan-test '" + point + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return false;
        mounted_.push_back(point);
        return true;
    }
    void Unmount(const std::string& point) {
        ASSERT_EQ(0, std::system(("umount '" + point + "'").c_str())) << point;
        mounted_.erase(std::find(mounted_.begin(), mounted_.end(), point));
        ASSERT_TRUE(fs::is_directory(point)) << "the mount point stays behind";
        ASSERT_TRUE(fs::is_empty(point));
    }
    std::vector<std::string> mounted_;
};

TEST_F(RescanOfADrive, AnUnmountedDrivesEmptyMountPointIsNotThereAndNothingInItIsGone) {
    const int32_t t = 1'600'000'000;
    const struct {
        const char* what;
        std::string place;              // the mount point
        const char* shared_as;          // the item kept there ("" for the shared folder itself)
        std::string location;           // its outside location
        std::vector<std::string> files; // below the mount point
        std::vector<const char*> names; // their records
        bool restart;                   // the index is saved and read again while unmounted
    } cases[] = {
        {"a folder kept on a drive", dir_ + "/usb/drive", "drive/", dir_ + "/usb/drive",
         {"photo.jpg", "trip/day.jpg"}, {"drive/", "drive/photo.jpg", "drive/trip/",
         "drive/trip/day.jpg"}, false},
        {"the same, the program restarted while it is unmounted", dir_ + "/usb/drive", "drive/",
         dir_ + "/usb/drive", {"photo.jpg"}, {"drive/", "drive/photo.jpg"}, true},
        {"a file kept on a drive", dir_ + "/usb/stick", "notes.txt",
         dir_ + "/usb/stick/notes.txt", {"notes.txt"}, {"notes.txt"}, false},
        {"the shared folder itself on a drive", dir_ + "/shared", "", "",
         {"top.txt", "Docs/plan.txt"}, {"top.txt", "Docs/", "Docs/plan.txt"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XFileClear();
        XFileIndexInit();
        Add("", true);
        SyncRescanTestingReset();
        if (!Mount(c.place)) GTEST_SKIP() << "no file system could be mounted (needs root)";
        const auto put_files = [&] {
            for (const std::string& file : c.files) {
                Write(c.place + "/" + file, "bytes of " + file);
                SetTime(c.place + "/" + file, t);
            }
        };
        put_files();
        if (*c.shared_as) {
            ASSERT_TRUE(SyncAddXFile(c.shared_as, c.location.c_str()));
        }
        SyncRescanLocalXFiles("");
        RunToEnd();
        for (const char* name : c.names) {
            ASSERT_TRUE(Has(name)) << name;
            ASSERT_FALSE(At(name).deleted) << name;
            // As the listing leaves them once uploaded.
            XFileSetSavedOnServer(XFileFindIndex(name, -1), true);
            At(name).modified_since_put = false;
        }
        if (c.restart) {
            SyncSaveXFileIndexNow();
            XFileClear();
            XFileIndexInit();
            SyncLoadXFileIndex();
            for (const char* name : c.names)
                ASSERT_TRUE(Has(name)) << name << " read back";
        }

        Unmount(c.place);
        const std::string not_there = c.place + " is not there, so it is not synchronized";
        for (int pass = 0; pass < 2; ++pass) { // the second as the watcher's next one would
            SyncRescanLocalXFiles("");
            RunToEnd();
            for (const char* name : c.names) {
                ASSERT_TRUE(Has(name)) << name;
                EXPECT_FALSE(At(name).deleted) << name << " taken for gone";
                EXPECT_TRUE(At(name).saved_on_server) << name;
                EXPECT_EQ(not_there, SyncRescanNotThereFor(name).c_str()) << name;
                EXPECT_FALSE(XFileDiskRootThere(name)) << name << ": a download would wait";
            }
            EXPECT_EQ(not_there, SyncRescanNotThere().c_str());
        }
        EXPECT_TRUE(fs::is_empty(c.place)) << "nothing was made in the mount point";

        // The drive is back, with the same files.
        ASSERT_TRUE(Mount(c.place));
        put_files();
        SyncRescanLocalXFiles("");
        RunToEnd();
        EXPECT_TRUE(SyncRescanNotThere().IsEmpty()) << SyncRescanNotThere().c_str();
        for (const char* name : c.names) {
            EXPECT_FALSE(At(name).deleted) << name;
            EXPECT_TRUE(At(name).saved_on_server) << name << ": in step, nothing to upload";
            EXPECT_FALSE(At(name).modified_since_put) << name;
            EXPECT_TRUE(SyncRescanNotThereFor(name).IsEmpty()) << name;
            EXPECT_TRUE(XFileDiskRootThere(name)) << name;
        }
        Unmount(c.place);
    }
}

} // namespace
