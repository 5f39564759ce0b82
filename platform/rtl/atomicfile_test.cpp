// Tests of whole-or-nothing replacement: what interrupted saves leave is cleaned up by the next
// save of the same target (but never a save still in progress), and a failed fill keeps the
// old file.
#include "platform/rtl/atomicfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A fresh folder under TMPDIR, removed with its contents at the end of the test.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "atomic.XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AtomicSave, LeftoversOfInterruptedSavesGoAtTheNextSaveButNotThoseInUse) {
    TempFolder dir;
    WriteText(dir / "data", "old");
    // What two killed saves left, one of another target, and one being written right now.
    WriteText(dir / ".data.new-abc123", "half");
    WriteText(dir / ".data.new-zzzzzz", "half");
    WriteText(dir / ".other.new-abc123", "other's");
    WriteText(dir / ".data.new-inuse1", "busy");
    int busy = open((dir / ".data.new-inuse1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(0, flock(busy, LOCK_EX));

    EXPECT_EQ(0, rtl_save_bytes((dir / "data").c_str(), "wb", "new", 3));
    EXPECT_EQ("new", ReadText(dir / "data"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".data.new-inuse1", ".other.new-abc123", "data"}), names);
    close(busy);
}

TEST(AtomicSave, AFailedFillKeepsTheOldFileAndLeavesNothing) {
    TempFolder dir;
    WriteText(dir / "data", "old");
    int err = rtl_write_atomically((dir / "data").c_str(), [](int fd) {
        (void)!write(fd, "partial", 7);
        errno = EIO;
        return false;
    }, true);
    EXPECT_EQ(EIO, err);
    EXPECT_EQ("old", ReadText(dir / "data"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(1, entries);
    // Text mode writes CR LF; a folder cannot be replaced.
    EXPECT_EQ(0, rtl_save_bytes((dir / "text").c_str(), "w", "a\nb\n", 4));
    EXPECT_EQ("a\r\nb\r\n", ReadText(dir / "text"));
    EXPECT_EQ(EISDIR, rtl_save_bytes(dir.path().c_str(), "wb", "x", 1));
}

std::vector<std::string> Names(const TempFolder& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::function<bool(int)> Writes(const std::string& text) {
    return [text](int fd) { return rtl_write_all(fd, text.data(), text.size()); };
}

// In two steps: the target keeps its old content until the second step, which may run on
// another thread; a handle dropped unfinished leaves nothing behind.
TEST(AtomicSave, TheTwoStepsKeepTheOldContentUntilTheSecondAndAnUnfinishedOneLeavesNothing) {
    TempFolder dir;
    WriteText(dir / "data", "old");
    std::unique_ptr<RtlAtomicFile> first, second;
    ASSERT_EQ(0, rtl_atomic_begin((dir / "data").c_str(), Writes("first"), true, RTL_PLAIN_MODE,
                                  first));
    ASSERT_EQ(0, rtl_atomic_begin((dir / "data").c_str(), Writes("second"), true, RTL_PLAIN_MODE,
                                  second));
    EXPECT_EQ("old", ReadText(dir / "data"));
    EXPECT_EQ(3u, Names(dir).size()) << "the first save's file is in use: the second keeps it";
    EXPECT_EQ(dir / "data", second->target());
    first.reset(); // dropped: only the newest need reach the disk
    EXPECT_EQ(2u, Names(dir).size());
    int err = -1;
    std::thread([&] { err = rtl_atomic_finish(*second); }).join();
    EXPECT_EQ(0, err);
    EXPECT_EQ("second", ReadText(dir / "data"));
    EXPECT_EQ((std::vector<std::string>{"data"}), Names(dir));
    // A first step that cannot write gives its error at once and leaves the file as it was.
    std::unique_ptr<RtlAtomicFile> failed;
    EXPECT_EQ(EISDIR, rtl_atomic_begin(dir.path().c_str(), Writes("x"), true, RTL_PLAIN_MODE,
                                       failed));
    EXPECT_EQ(nullptr, failed);
}

// The room made at the first step and the bytes written into it on another thread: the target
// has its old content until the finish, then exactly the bytes; a device without the room says
// so at the first step.
TEST(AtomicSave, RoomMadeFirstAndTheBytesWrittenLaterOnAnotherThread) {
    TempFolder dir;
    WriteText(dir / "data", "old");
    const std::string bytes(100000, 'b');
    std::unique_ptr<RtlAtomicFile> file;
    ASSERT_EQ(0, rtl_atomic_begin(
                     (dir / "data").c_str(),
                     [&](int fd) {
                         errno = rtl_reserve_space(fd, bytes.size());
                         return errno == 0;
                     },
                     true, RTL_PLAIN_MODE, file));
    int err = -1;
    std::thread([&] {
        err = rtl_atomic_fill(*file, [&](int fd) {
            return rtl_write_all(fd, bytes.data(), bytes.size());
        });
        if (err == 0) err = rtl_atomic_finish(*file);
    }).join();
    EXPECT_EQ(0, err);
    EXPECT_EQ(bytes, ReadText(dir / "data"));
    EXPECT_EQ((std::vector<std::string>{"data"}), Names(dir));

    const std::string mount = dir / "small";
    std::filesystem::create_directories(mount);
    if (std::system(("mount -t tmpfs -o size=64k quillmate-room \"" + mount + "\" 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "no small file system could be mounted (needs root): skipped";
    WriteText(mount + "/data", "old");
    std::unique_ptr<RtlAtomicFile> refused;
    EXPECT_EQ(ENOSPC, rtl_atomic_begin(
                          (mount + "/data").c_str(),
                          [&](int fd) {
                              errno = rtl_reserve_space(fd, 1 << 20);
                              return errno == 0;
                          },
                          true, RTL_PLAIN_MODE, refused));
    EXPECT_EQ(nullptr, refused);
    EXPECT_EQ("old", ReadText(mount + "/data"));
    std::system(("umount \"" + mount + "\"").c_str());
}

// A program killed between the two steps leaves the old content whole; the next save of the
// target removes what it left.
TEST(AtomicSave, AKillBetweenTheStepsKeepsTheOldContentWhole) {
    TempFolder dir;
    WriteText(dir / "data", "old");
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
        std::unique_ptr<RtlAtomicFile> file;
        const int err = rtl_atomic_begin((dir / "data").c_str(), Writes(std::string(1 << 20, 'n')),
                                         true, RTL_PLAIN_MODE, file);
        (void)!write(ready[1], err == 0 ? "y" : "n", 1);
        pause();
        _exit(0);
    }
    char began = 0;
    ASSERT_EQ(1, read(ready[0], &began, 1));
    EXPECT_EQ('y', began);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ("old", ReadText(dir / "data"));
    EXPECT_EQ(2u, Names(dir).size()) << "the killed save's file";
    EXPECT_EQ(0, rtl_save_bytes((dir / "data").c_str(), "wb", "new", 3));
    EXPECT_EQ((std::vector<std::string>{"data"}), Names(dir));
}

} // namespace
