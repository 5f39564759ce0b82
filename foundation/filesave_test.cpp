// Saves that replace a file whole or not at all: SaveFile, file_copy and FirstLineFromFileWrite
// killed in the middle of their work (real processes, kill -9), on a full device, and keeping
// the old file's permissions.
#include "foundation/filecopy.h"
#include "foundation/filetext.h"
#include "platform/rtl/testbindir_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileSave : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(std::getenv("TMPDIR")) / "filesave";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The temporary files that saves of name left in folder.
    static int Leftovers(const fs::path& folder, const std::string& name) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("." + name + ".new-", 0) == 0) ++count;
        return count;
    }
    fs::path folder_;
};

struct Saver {
    const char* how;    // the helper's name for the function
    std::string suffix; // what the function adds after the letters
};

const Saver savers[] = {{"save", ""}, {"copy", ""}, {"line", "\r\n"}};

TEST_F(FileSave, KilledSavesLeaveTheOldOrTheNewFileAndNoLeftoversAfterTheNextSave) {
    const std::string helper = std::string(QM_TEST_BIN_DIR) + "/filetext_testprog";
    const std::string a(400000, 'A'), b(400000, 'B');
    for (const Saver& saver : savers) {
        SCOPED_TRACE(saver.how);
        const std::string target = Path(std::string("target-") + saver.how);
        Write(target + ".A", a);
        Write(target + ".B", b);
        Write(target, a + saver.suffix);
        int seen_leftovers = 0;
        for (int round = 0; round < 25; ++round) {
            fs::remove(target + ".running");
            // Started, given its first save, then killed at a different moment each round.
            // A helper that never gets going (gone, or not built) ends the wait after about
            // 15 to 30 s, leaving a ".nostart" file, instead of hanging the test.
            const std::string command = "\"" + helper + "\" " + saver.how + " \"" + target +
                                        "\" & pid=$!; n=0; while [ ! -e \"" + target +
                                        ".running\" ]; do n=$((n+1)); if [ $n -gt 3000 ]; " +
                                        "then kill -9 $pid; : >\"" + target +
                                        ".nostart\"; exit; fi; " + "sleep 0.005; done; " +
                                        "sleep 0.0" + std::to_string(round % 10) +
                                        std::to_string(round % 7) + "; kill -9 $pid; wait $pid";
            ASSERT_NE(-1, std::system(command.c_str()));
            ASSERT_FALSE(fs::exists(target + ".nostart")) << helper << " did not start its save";
            const std::string now = Read(target);
            EXPECT_TRUE(now == a + saver.suffix || now == b + saver.suffix)
                << "round " << round << ": " << now.size() << " bytes";
            seen_leftovers =
                std::max(seen_leftovers, Leftovers(folder_, fs::path(target).filename()));
        }
        // The next save of the same target takes away whatever the killed ones left.
        int done = 0;
        if (saver.how == std::string("save"))
            done = SaveFile(target.c_str(), "new", 3);
        else if (saver.how == std::string("copy"))
            done = file_copy((target + ".B").c_str(), target.c_str());
        else
            done = FirstLineFromFileWrite(target.c_str(), "new");
        EXPECT_EQ(1, done);
        EXPECT_EQ(0, Leftovers(folder_, fs::path(target).filename()))
            << seen_leftovers << " left at most between kills";
    }
}

// A small file system of its own, full after a few hundred kilobytes. Needs the right to mount
// (CI runs as root); elsewhere the test says that it was skipped.
class FullDevice : public FileSave {
  protected:
    void SetUp() override {
        FileSave::SetUp();
        mount_ = folder_ / "small";
        fs::create_directories(mount_);
        const std::string command = "mount -t tmpfs -o size=256k,mode=0700 quillmate-test \"" +
                                    mount_.string() + "\" 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    void TearDown() override {
        if (mounted_) std::system(("umount \"" + mount_.string() + "\"").c_str());
    }
    fs::path mount_;
    bool mounted_ = false;
};

TEST_F(FullDevice, AFailedSaveKeepsTheOldFileAndSaysSo) {
    if (!mounted_) GTEST_SKIP() << "no small file system could be mounted (needs root): skipped";
    const std::string old = "the old content\r\n";
    const std::string big(1 << 20, 'x');
    Write(Path("big"), big);
    for (const Saver& saver : savers) {
        SCOPED_TRACE(saver.how);
        const std::string target = (mount_ / (std::string("file-") + saver.how)).string();
        Write(target, old);
        errno = 0;
        int done = 0;
        if (saver.how == std::string("save"))
            done = SaveFile(target.c_str(), big.data(), int(big.size()));
        else if (saver.how == std::string("copy"))
            done = file_copy(Path("big").c_str(), target.c_str());
        else
            done = FirstLineFromFileWrite(target.c_str(), big.c_str());
        EXPECT_EQ(0, done);
        EXPECT_EQ(ENOSPC, errno);
        EXPECT_EQ(old, Read(target));
        EXPECT_EQ(0, Leftovers(mount_, fs::path(target).filename()));
    }
    // The text form of SaveFile as well.
    const std::string target = (mount_ / "text").string();
    Write(target, old);
    EXPECT_EQ(0, SaveFile(target.c_str(), AnsiString(big.c_str())));
    EXPECT_EQ(old, Read(target));
}

TEST_F(FileSave, AWriteThatFailsIsReportedByTheFirstLineWriter) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system: skipped";
    // The device is written in place (it cannot be replaced by a file), and refuses.
    EXPECT_EQ(0, FirstLineFromFileWrite("/dev/full", "Team Calendar"));
    EXPECT_EQ(0, SaveFile("/dev/full", "x", 1));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(FileSave, ReplacedFilesKeepTheirPermissions) {
    const std::string target = Path("kept");
    Write(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(1, SaveFile(target.c_str(), "new", 3));
    EXPECT_EQ(1, FirstLineFromFileWrite(target.c_str(), "line"));
    Write(Path("source"), "copied");
    fs::permissions(Path("source"), fs::perms::owner_all);
    EXPECT_EQ(1, file_copy(Path("source").c_str(), target.c_str()));
    EXPECT_EQ("copied", Read(target));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(target).permissions());
    // A new file gets what a plain open would give it (the tests run with umask 022 or
    // stricter; the bits never exceed 0666).
    EXPECT_EQ(1, SaveFile(Path("fresh").c_str(), "x", 1));
    EXPECT_EQ(fs::perms::none,
              fs::status(Path("fresh")).permissions() &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    EXPECT_NE(fs::perms::none, fs::status(Path("fresh")).permissions() & fs::perms::owner_read);
}

} // namespace
