// Tests of the folder change notices against the real kernel: which changes signal a notice
// (a table of changes, with and without the sub-tree and with narrow filters), that a signal
// stays until the re-arm and comes once for a burst, new sub-folders and renamed ones in a
// watched tree, more notices than the system's inotify instances, refusals, and notices
// opened and closed from several threads at once. Every wait is bounded.
#include "platform/win/changenotify.h"

#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/sync.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::win::test::TempFolder;

namespace {

constexpr DWORD kFilter27 = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                            FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// Long enough for a loaded machine; a signal that is due comes within milliseconds.
constexpr DWORD kDue = 10000;

void MakeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

void AppendByte(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(1, write(fd, "x", 1));
    close(fd);
}

// Makes sure that the layer has handed out every event of the changes made so far: the
// system queues the events of all notices in one order, so once a change made after them in
// a folder of its own has signalled, the earlier ones have been handled too.
class Barrier {
  public:
    Barrier() { notice_ = FindFirstChangeNotificationA(folder_.path().c_str(), FALSE, kFilter27); }
    ~Barrier() { FindCloseChangeNotification(notice_); }
    void Pass() {
        ASSERT_NE(INVALID_HANDLE_VALUE, notice_);
        MakeFile(folder_ / ("m" + std::to_string(++count_)));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(notice_, kDue));
        ASSERT_TRUE(FindNextChangeNotification(notice_));
    }

  private:
    TempFolder folder_;
    HANDLE notice_;
    int count_ = 0;
};

// Whether the notice has been signalled by everything done so far.
bool SignalledNow(HANDLE notice, Barrier& barrier) {
    barrier.Pass();
    return WaitForSingleObject(notice, 0) == WAIT_OBJECT_0;
}

struct ChangeCase {
    const char* name;
    BOOL subtree;
    DWORD filter;
    std::function<void(const std::string& root)> change;
    bool signals;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangeSignals : public testing::TestWithParam<ChangeCase> {};

// Every case starts from a tree holding "f" (a file), "d" (a folder) and "d/g" (a file).
TEST_P(ChangeSignals, AsTheFilterAndTheSubTreeFlagSay) {
    const ChangeCase& c = GetParam();
    TempFolder root;
    MakeFile(root / "f");
    ASSERT_EQ(0, mkdir((root / "d").c_str(), 0755));
    MakeFile(root / "d/g");
    Barrier barrier;
    HANDLE notice = FindFirstChangeNotificationA(root.path().c_str(), c.subtree, c.filter);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    ASSERT_FALSE(SignalledNow(notice, barrier)) << "signalled before any change";
    c.change(root.path());
    EXPECT_EQ(c.signals, SignalledNow(notice, barrier));
    if (c.signals) {
        // The signal lasts until the re-arm, and one change is one signal.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(notice, 0));
        EXPECT_TRUE(FindNextChangeNotification(notice));
        EXPECT_FALSE(SignalledNow(notice, barrier)) << "signalled again without a change";
    }
    EXPECT_TRUE(FindCloseChangeNotification(notice));
}

const auto kCreate = [](const std::string& r) { MakeFile(r + "/new"); };
const auto kDelete = [](const std::string& r) { ASSERT_EQ(0, unlink((r + "/f").c_str())); };
const auto kRename = [](const std::string& r) {
    ASSERT_EQ(0, rename((r + "/f").c_str(), (r + "/f2").c_str()));
};
const auto kWrite = [](const std::string& r) { AppendByte(r + "/f"); };
const auto kTouch = [](const std::string& r) {
    ASSERT_EQ(0, utimensat(AT_FDCWD, (r + "/f").c_str(), nullptr, 0));
};
const auto kMkdir = [](const std::string& r) { ASSERT_EQ(0, mkdir((r + "/e").c_str(), 0755)); };
const auto kRmdir = [](const std::string& r) {
    ASSERT_EQ(0, unlink((r + "/d/g").c_str()));
    ASSERT_EQ(0, rmdir((r + "/d").c_str()));
};
const auto kSubCreate = [](const std::string& r) { MakeFile(r + "/d/new"); };
const auto kSubWrite = [](const std::string& r) { AppendByte(r + "/d/g"); };
const auto kReadOnly = [](const std::string& r) {
    char byte;
    const int fd = open((r + "/f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, read(fd, &byte, 1));
    close(fd);
};

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeSignals,
    testing::Values(
        ChangeCase{"create", TRUE, kFilter27, kCreate, true},
        ChangeCase{"delete", TRUE, kFilter27, kDelete, true},
        ChangeCase{"rename", TRUE, kFilter27, kRename, true},
        ChangeCase{"write", TRUE, kFilter27, kWrite, true},
        ChangeCase{"touch", TRUE, kFilter27, kTouch, true},
        ChangeCase{"new folder", TRUE, kFilter27, kMkdir, true},
        ChangeCase{"folder removed", TRUE, kFilter27, kRmdir, true},
        ChangeCase{"create in sub-folder", TRUE, kFilter27, kSubCreate, true},
        ChangeCase{"write in sub-folder", TRUE, kFilter27, kSubWrite, true},
        ChangeCase{"reading changes nothing", TRUE, kFilter27, kReadOnly, false},
        ChangeCase{"sub-folder without sub-tree", FALSE, kFilter27, kSubCreate, false},
        ChangeCase{"sub-folder write without sub-tree", FALSE, kFilter27, kSubWrite, false},
        ChangeCase{"create without sub-tree", FALSE, kFilter27, kCreate, true},
        ChangeCase{"write, names only", TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, kWrite, false},
        ChangeCase{"new folder, file names only", TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, kMkdir,
                   false},
        ChangeCase{"create, folder names only", TRUE, FILE_NOTIFY_CHANGE_DIR_NAME, kCreate, false},
        ChangeCase{"new folder, folder names only", TRUE, FILE_NOTIFY_CHANGE_DIR_NAME, kMkdir,
                   true},
        ChangeCase{"touch, sizes only", TRUE, FILE_NOTIFY_CHANGE_SIZE, kTouch, false},
        ChangeCase{"write, sizes only", TRUE, FILE_NOTIFY_CHANGE_SIZE, kWrite, true}));

TEST(ChangeNotify, ABurstIsOneSignalAndAChangeAfterTheRearmSignalsAgain) {
    TempFolder root;
    Barrier barrier;
    HANDLE notice = FindFirstChangeNotificationA(root.path().c_str(), TRUE, kFilter27);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    for (int i = 0; i < 50; ++i)
        MakeFile(root / ("f" + std::to_string(i)));
    ASSERT_TRUE(SignalledNow(notice, barrier));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    EXPECT_FALSE(SignalledNow(notice, barrier));
    AppendByte(root / "f7");
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(notice, kDue));
    FindCloseChangeNotification(notice);
}

TEST(ChangeNotify, NewSubFoldersAreWatchedBeforeTheirCreationIsReported) {
    TempFolder root;
    Barrier barrier;
    HANDLE notice = FindFirstChangeNotificationA(root.path().c_str(), TRUE, kFilter27);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    // A new folder, then as soon as that is reported, a file inside it.
    ASSERT_EQ(0, mkdir((root / "a").c_str(), 0755));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(notice, kDue));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    MakeFile(root / "a/inside");
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(notice, kDue));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    // A folder made with folders inside it before the watch on it existed.
    std::filesystem::create_directories(root / "b/c/d");
    ASSERT_TRUE(SignalledNow(notice, barrier));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    MakeFile(root / "b/c/d/deep");
    EXPECT_TRUE(SignalledNow(notice, barrier));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    // A folder renamed: what is made inside it under its new name is seen.
    ASSERT_EQ(0, rename((root / "b").c_str(), (root / "b2").c_str()));
    ASSERT_TRUE(SignalledNow(notice, barrier));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    MakeFile(root / "b2/c/d/deeper");
    EXPECT_TRUE(SignalledNow(notice, barrier));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    FindCloseChangeNotification(notice);
}

TEST(ChangeNotify, AFolderMovedOutOfTheTreeIsNoLongerWatched) {
    TempFolder root;
    TempFolder outside;
    Barrier barrier;
    ASSERT_EQ(0, mkdir((root / "d").c_str(), 0755));
    HANDLE notice = FindFirstChangeNotificationA(root.path().c_str(), TRUE, kFilter27);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    ASSERT_EQ(0, rename((root / "d").c_str(), (outside / "d").c_str()));
    ASSERT_TRUE(SignalledNow(notice, barrier));
    ASSERT_TRUE(FindNextChangeNotification(notice));
    MakeFile(outside / "d/later");
    EXPECT_FALSE(SignalledNow(notice, barrier));
    FindCloseChangeNotification(notice);
}

TEST(ChangeNotify, TwoNoticesOnOneFolderAreSignalledAndClosedApart) {
    TempFolder root;
    Barrier barrier;
    ASSERT_EQ(0, mkdir((root / "d").c_str(), 0755));
    HANDLE whole = FindFirstChangeNotificationA(root.path().c_str(), TRUE, kFilter27);
    HANDLE inner = FindFirstChangeNotificationA((root / "d").c_str(), FALSE, kFilter27);
    ASSERT_NE(INVALID_HANDLE_VALUE, whole);
    ASSERT_NE(INVALID_HANDLE_VALUE, inner);
    MakeFile(root / "d/x");
    EXPECT_TRUE(SignalledNow(whole, barrier));
    EXPECT_TRUE(SignalledNow(inner, barrier));
    // Closing one leaves the other's watch of the shared folder in place.
    FindCloseChangeNotification(inner);
    ASSERT_TRUE(FindNextChangeNotification(whole));
    MakeFile(root / "d/y");
    EXPECT_TRUE(SignalledNow(whole, barrier));
    FindCloseChangeNotification(whole);
}

TEST(ChangeNotify, TheWatchedFolderDeletedSignals) {
    TempFolder parent;
    Barrier barrier;
    ASSERT_EQ(0, mkdir((parent / "w").c_str(), 0755));
    HANDLE notice = FindFirstChangeNotificationA((parent / "w").c_str(), TRUE, kFilter27);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    ASSERT_EQ(0, rmdir((parent / "w").c_str()));
    EXPECT_TRUE(SignalledNow(notice, barrier));
    FindCloseChangeNotification(notice);
}

struct RefusalCase {
    const char* name;
    std::function<std::string(const TempFolder&)> path;
    DWORD filter;
    DWORD error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangeRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(ChangeRefusals, GiveInvalidHandleAndTheReason) {
    const RefusalCase& c = GetParam();
    TempFolder root;
    MakeFile(root / "file");
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              FindFirstChangeNotificationA(c.path(root).c_str(), TRUE, c.filter));
    EXPECT_EQ(c.error, GetLastError());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeRefusals,
    testing::Values(RefusalCase{"missing folder", [](const TempFolder& r) { return r / "none"; },
                                kFilter27, ERROR_PATH_NOT_FOUND},
                    RefusalCase{"missing parent",
                                [](const TempFolder& r) { return r / "none/deeper"; }, kFilter27,
                                ERROR_PATH_NOT_FOUND},
                    RefusalCase{"a file", [](const TempFolder& r) { return r / "file"; }, kFilter27,
                                ERROR_DIRECTORY},
                    RefusalCase{"below a file", [](const TempFolder& r) { return r / "file/x"; },
                                kFilter27, ERROR_PATH_NOT_FOUND},
                    RefusalCase{"empty path", [](const TempFolder&) { return std::string(); },
                                kFilter27, ERROR_INVALID_PARAMETER},
                    RefusalCase{"no filter", [](const TempFolder& r) { return r.path(); }, 0,
                                ERROR_INVALID_PARAMETER}));

TEST(ChangeNotify, HandlesOfOtherKindsAreRefused) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(FindNextChangeNotification(event));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(FindCloseChangeNotification(event));
    EXPECT_TRUE(CloseHandle(event));
}

TEST(ChangeNotify, MoreNoticesThanTheSystemHasInotifyInstancesAndAWaitOverThem) {
    // The system's default allows 128 inotify instances per user.
    constexpr int kCount = 150;
    TempFolder root;
    std::vector<HANDLE> handles;
    HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    handles.push_back(wake);
    for (int i = 0; i < kCount; ++i) {
        const std::string folder = root / ("f" + std::to_string(i));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
        HANDLE notice = FindFirstChangeNotificationA(folder.c_str(), TRUE, kFilter27);
        ASSERT_NE(INVALID_HANDLE_VALUE, notice) << i << " error " << GetLastError();
        handles.push_back(notice);
    }
    for (int changed : {149, 0, 77}) {
        MakeFile(root / ("f" + std::to_string(changed) + "/x"));
        EXPECT_EQ(WAIT_OBJECT_0 + 1 + changed,
                  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                         kDue));
        ASSERT_TRUE(FindNextChangeNotification(handles[1 + changed]));
    }
    SetEvent(wake);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                    handles.data(), FALSE, kDue));
    EXPECT_EQ(WAIT_TIMEOUT,
              WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 0));
    for (std::size_t i = 1; i < handles.size(); ++i)
        EXPECT_TRUE(FindCloseChangeNotification(handles[i]));
    CloseHandle(wake);
}

TEST(ChangeNotify, OpenedWaitedAndClosedFromSeveralThreadsAtOnce) {
    TempFolder root;
    ASSERT_EQ(0, mkdir((root / "shared").c_str(), 0755));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::string own = root / ("t" + std::to_string(t));
            if (mkdir(own.c_str(), 0755) != 0) ++failures;
            for (int round = 0; round < 25; ++round) {
                HANDLE mine = FindFirstChangeNotificationA(own.c_str(), TRUE, kFilter27);
                HANDLE shared =
                    FindFirstChangeNotificationA((root / "shared").c_str(), TRUE, kFilter27);
                if (mine == INVALID_HANDLE_VALUE || shared == INVALID_HANDLE_VALUE) {
                    ++failures;
                    return;
                }
                const std::string file = own + "/r" + std::to_string(round);
                const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) close(fd);
                if (WaitForSingleObject(mine, kDue) != WAIT_OBJECT_0) ++failures;
                FindCloseChangeNotification(shared);
                FindCloseChangeNotification(mine);
            }
        });
    for (int i = 0; i < 100; ++i)
        MakeFile(root / ("shared/s" + std::to_string(i)));
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace

// The folders a re-arm hands over: the folder holding each changed entry, once, in the
// order of their first change; a folder made or moved in as a whole tree; the renamed
// folder's new path for changes made under it; nothing from folders moved out; the watched
// folder itself as a whole tree when it goes.
TEST(ChangeNotify, TheRearmGivesTheFoldersInWhichTheChangesHappened) {
    TempFolder root;
    Barrier barrier;
    std::filesystem::create_directories(root / "a/b");
    std::filesystem::create_directories(root / "c");
    const std::string top = root.path();
    HANDLE notice = FindFirstChangeNotificationA((top + "/").c_str(), TRUE, kFilter27);
    ASSERT_NE(INVALID_HANDLE_VALUE, notice);
    using Got = std::vector<std::pair<std::string, bool>>;
    auto take = [&] {
        barrier.Pass();
        std::vector<ChangedFolder> folders;
        EXPECT_TRUE(FindNextChangeNotificationFolders(notice, &folders));
        Got got;
        for (const ChangedFolder& f : folders)
            got.emplace_back(f.path, f.whole_tree);
        return got;
    };
    MakeFile(root / "a/b/one");
    MakeFile(root / "c/two");
    AppendByte(root / "a/b/one");
    MakeFile(root / "top");
    EXPECT_EQ(take(), (Got{{top + "/a/b", false}, {top + "/c", false}, {top, false}}));
    EXPECT_FALSE(SignalledNow(notice, barrier)); // taken with the re-arm
    EXPECT_EQ(take(), Got{});

    // A tree made elsewhere and moved in: the folder holding it, and the tree itself.
    TempFolder outside;
    std::filesystem::create_directories(outside / "moved/deep");
    MakeFile(outside / "moved/deep/file");
    ASSERT_EQ(0, rename((outside / "moved").c_str(), (root / "a/moved").c_str()));
    EXPECT_EQ(take(), (Got{{top + "/a", false}, {top + "/a/moved", true}}));
    MakeFile(root / "a/moved/deep/later");
    EXPECT_EQ(take(), (Got{{top + "/a/moved/deep", false}}));

    // Renamed: changes under it carry the new name. Moved out: its changes are not seen.
    ASSERT_EQ(0, rename((root / "a").c_str(), (root / "z").c_str()));
    EXPECT_EQ(take(), (Got{{top, false}, {top + "/z", true}}));
    MakeFile(root / "z/b/three");
    EXPECT_EQ(take(), (Got{{top + "/z/b", false}}));
    ASSERT_EQ(0, rename((root / "c").c_str(), (outside / "c").c_str()));
    EXPECT_EQ(take(), (Got{{top, false}}));
    MakeFile(outside / "c/gone");
    EXPECT_EQ(take(), Got{});

    // The watched folder removed: the whole tree. The removal is many events (each file and
    // folder below goes first), and a re-arm hands over those that have come so far, so the
    // root's own may come with a later notice.
    std::filesystem::remove_all(root.path());
    std::vector<ChangedFolder> folders;
    bool whole_root = false;
    while (!whole_root && WaitForSingleObject(notice, kDue) == WAIT_OBJECT_0) {
        ASSERT_TRUE(FindNextChangeNotificationFolders(notice, &folders));
        for (const ChangedFolder& f : folders)
            whole_root = whole_root || (f.path == top && f.whole_tree);
    }
    EXPECT_TRUE(whole_root);
    FindCloseChangeNotification(notice);
    EXPECT_FALSE(FindNextChangeNotificationFolders(notice, &folders));
}
