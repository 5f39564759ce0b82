// Tests of the system layer's files and handles on real temporary folders.
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::win::test::ReadText;
using qm::win::test::TempFolder;
using qm::win::test::WriteText;

namespace {

struct DispositionCase {
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* content_after; // null: the file does not exist afterwards
};

void PrintTo(const DispositionCase& c, std::ostream* out) {
    *out << (c.exists ? "existing file, " : "no file, ") << "disposition " << c.disposition;
}

class CreateFileDisposition : public testing::TestWithParam<DispositionCase> {};

TEST_P(CreateFileDisposition, OpensCreatesOrRefusesAsTheApi) {
    const DispositionCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder / "f.txt";
    if (c.exists) WriteText(path, "old");
    SetLastError(12345);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(c.opens, file != INVALID_HANDLE_VALUE);
    EXPECT_EQ(c.error, GetLastError());
    if (file != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(CloseHandle(file));
    }
    if (c.content_after)
        EXPECT_EQ(c.content_after, ReadText(path));
    else
        EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateFileDisposition,
    testing::Values(DispositionCase{false, CREATE_NEW, true, ERROR_SUCCESS, ""},
                    DispositionCase{true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
                    DispositionCase{false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
                    DispositionCase{true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
                    DispositionCase{false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
                    DispositionCase{true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
                    DispositionCase{false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
                    DispositionCase{true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
                    DispositionCase{false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
                    DispositionCase{true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""}));

TEST(CreateFile, MissingFolderOnTheWayIsPathNotFoundAndBackslashesAreSeparators) {
    TempFolder folder;
    const std::string missing = folder.path() + "\\no\\f.txt";
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(missing.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());

    const std::string with_backslash = folder.path() + "\\made.txt";
    HANDLE file = CreateFileA(with_backslash.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(std::filesystem::exists(folder / "made.txt"));
    EXPECT_TRUE(CloseHandle(file));
}

TEST(CreateFile, FolderOpensOnlyWithBackupSemanticsAndTakesItsTimes) {
    TempFolder folder;
    const std::string sub = folder / "sub";
    std::filesystem::create_directory(sub);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(sub.c_str(), GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

    HANDLE handle = CreateFileA(sub.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    const FILETIME when = qm::win::FileTimeFromUnix(1000000000);
    EXPECT_TRUE(SetFileTime(handle, &when, nullptr, &when));
    EXPECT_TRUE(CloseHandle(handle));
    struct stat status;
    ASSERT_EQ(0, stat(sub.c_str(), &status));
    EXPECT_EQ(1000000000, status.st_mtime);
}

TEST(CloseHandle, RefusesAValueThatIsNoOpenHandle) {
    TempFolder folder;
    HANDLE file = CreateFileA((folder / "f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(FileTime, ConvertsFromAndToSecondsSince1970) {
    const FILETIME epoch = qm::win::FileTimeFromUnix(0);
    EXPECT_EQ(116444736000000000ULL,
              (static_cast<unsigned long long>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime);
    const FILETIME before = qm::win::FileTimeFromUnix(-1);
    EXPECT_EQ(116444736000000000ULL - 10000000ULL,
              (static_cast<unsigned long long>(before.dwHighDateTime) << 32) |
                  before.dwLowDateTime);
    EXPECT_EQ(-1, qm::win::UnixFromFileTime(before));
    EXPECT_EQ(2000000000, qm::win::UnixFromFileTime(qm::win::FileTimeFromUnix(2000000000)));
}

// The lock of one handle refuses every other handle, here one of this process (the two-process
// case is in process_test.cpp), and ends with the handle.
TEST(LockFileEx, ExclusiveRangeRefusesAnotherHandleUntilTheFirstIsClosed) {
    TempFolder folder;
    const std::string path = folder / "instance.lock";
    auto open = [&] {
        return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE first = open();
    HANDLE second = open();
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    OVERLAPPED start{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    EXPECT_TRUE(LockFileEx(first, flags, 0, 0, 1, &start));
    EXPECT_FALSE(LockFileEx(second, flags, 0, 0, 1, &start));
    EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());
    OVERLAPPED beyond{};
    beyond.OffsetHigh = 1;
    EXPECT_TRUE(LockFileEx(second, flags, 0, 10, 0, &beyond)) << "bytes past 4 GiB are free";
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(LockFileEx(second, flags, 0, 0, 1, &start));
    EXPECT_FALSE(LockFileEx(second, flags, 0, 0, 0, &start));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_TRUE(UnlockFileEx(second, 0, 0, 1, &start));
    EXPECT_TRUE(CloseHandle(second));
}

TEST(CopyFile, CopiesBytesAndTimeAndRefusesFoldersAndExistingTargetsWhenAsked) {
    TempFolder folder;
    const std::string from = folder / "a.txt";
    const std::string to = folder / "b.txt";
    WriteText(from, std::string("one\0two", 7));
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, from.c_str(), times, 0);

    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(std::string("one\0two", 7), ReadText(to));
    struct stat status;
    ASSERT_EQ(0, stat(to.c_str(), &status));
    EXPECT_EQ(1000000000, status.st_mtime);

    WriteText(to, "kept");
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    EXPECT_EQ("kept", ReadText(to));
    EXPECT_TRUE(CopyFileA(from.c_str(), (folder.path() + "\\b.txt").c_str(), FALSE));
    EXPECT_EQ(std::string("one\0two", 7), ReadText(to));

    std::filesystem::create_directory(folder / "dir");
    EXPECT_FALSE(CopyFileA(from.c_str(), (folder / "dir").c_str(), FALSE));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_FALSE(CopyFileA((folder / "missing").c_str(), to.c_str(), FALSE));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_FALSE(CopyFileA(from.c_str(), (folder / "no/such/c.txt").c_str(), FALSE));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    // No temporary copy is left behind by any of these.
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(3, entries);
}

// A source that fails while it is read (this system's memory file fails at its first byte)
// leaves the old target whole and nothing beside it.
TEST(CopyFile, AFailedReadLeavesTheOldTargetWhole) {
    TempFolder folder;
    const std::string to = folder / "target";
    WriteText(to, "good");
    EXPECT_FALSE(CopyFileA("/proc/self/mem", to.c_str(), FALSE));
    EXPECT_EQ("good", ReadText(to));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path()),
                               std::filesystem::directory_iterator()));
}

// The background copy is CopyFileA's: the same bytes and refusals, read back once it ended,
// with or without its own flush; the background flush of a file system.
TEST(BackgroundFileCopy, CopiesAsCopyFileDoesAndTellsItsRefusals) {
    TempFolder folder;
    const std::string from = folder / "a.bin";
    std::string bytes(300000, 'x');
    bytes[123456] = '\0';
    WriteText(from, bytes);
    {
        qm::win::BackgroundFileCopy copy(from, folder / "b.bin", true);
        while (!copy.Wait(1000)) {
        }
        EXPECT_TRUE(copy.Result());
        EXPECT_EQ(static_cast<long long>(bytes.size()), copy.BytesCopied());
    }
    EXPECT_EQ(bytes, ReadText(folder / "b.bin"));
    // Without a flush of its own the copy is the same; its file system is flushed after.
    {
        qm::win::BackgroundFileCopy copy(from, folder / "c.bin", true, false);
        while (!copy.Wait(1000)) {
        }
        EXPECT_TRUE(copy.Result());
    }
    EXPECT_EQ(bytes, ReadText(folder / "c.bin"));
    qm::win::BackgroundFlush flush(folder / "c.bin");
    while (!flush.Wait(1000)) {
    }
    EXPECT_TRUE(flush.Result());
    qm::win::BackgroundFlush missing(folder / "missing");
    while (!missing.Wait(1000)) {
    }
    EXPECT_FALSE(missing.Result());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    WriteText(folder / "b.bin", "kept");
    qm::win::BackgroundFileCopy refused(from, folder / "b.bin", true);
    while (!refused.Wait(1000)) {
    }
    EXPECT_FALSE(refused.Result());
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    EXPECT_EQ("kept", ReadText(folder / "b.bin"));
}

// A cancelled copy stops at its next block and leaves neither the target nor a partial file.
// The source is a pipe, so that the copy is surely under way, and waiting for the test's next
// block, when it is cancelled.
TEST(BackgroundFileCopy, ACancelledCopyLeavesNothing) {
    TempFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const int writer = open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string block(65536, 'b');
    ASSERT_EQ(static_cast<ssize_t>(block.size()), write(writer, block.data(), block.size()));
    qm::win::BackgroundFileCopy copy(pipe, folder / "to.bin", false);
    while (copy.BytesCopied() < static_cast<long long>(block.size()))
        copy.Wait(10);
    EXPECT_FALSE(copy.Wait(0));
    EXPECT_FALSE(copy.Result());
    EXPECT_EQ(ERROR_IO_PENDING, GetLastError());
    copy.Cancel();
    ASSERT_EQ(static_cast<ssize_t>(block.size()), write(writer, block.data(), block.size()));
    while (!copy.Wait(1000)) {
    }
    close(writer);
    EXPECT_FALSE(copy.Result());
    EXPECT_EQ(ERROR_OPERATION_ABORTED, GetLastError());
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path()),
                               std::filesystem::directory_iterator()));
}

TEST(MoveFile, NeverReplacesButTheReplacingFormDoesForFilesOnly) {
    TempFolder folder;
    const std::string a = folder / "a";
    const std::string b = folder / "b";
    WriteText(a, "A");
    WriteText(b, "B");
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_EQ("A", ReadText(a));
    EXPECT_EQ("B", ReadText(b));

    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ("A", ReadText(b));

    std::filesystem::create_directory(folder / "dir");
    EXPECT_FALSE(MoveFileExA(b.c_str(), (folder / "dir").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_FALSE(MoveFileA(b.c_str(), (folder / "dir").c_str()));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());

    EXPECT_TRUE(MoveFileA((folder.path() + "\\dir").c_str(), (folder / "moved").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "moved"));
    EXPECT_FALSE(MoveFileA((folder / "gone").c_str(), (folder / "x").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(GetFileAttributes, TellsFoldersHiddenNamesReadOnlyAndMissingPaths) {
    TempFolder folder;
    WriteText(folder / "plain", "x");
    WriteText(folder / ".hidden", "x");
    WriteText(folder / "readonly", "x");
    chmod((folder / "readonly").c_str(), 0444);
    std::filesystem::create_directory(folder / "dir");
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA((folder / "plain").c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetFileAttributesA((folder / ".hidden").c_str()));
    if (geteuid() != 0) {
        EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA((folder / "readonly").c_str()));
    }
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA((folder.path() + "\\dir\\").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder / "missing").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder / "a/b").c_str()));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST(GetDiskFreeSpaceEx, ReportsTheVolumeOfAPathOrADriveRoot) {
    TempFolder folder;
    ULARGE_INTEGER free_bytes{}, total{}, total_free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.path().c_str(), &free_bytes, &total, &total_free));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(free_bytes.QuadPart, total_free.QuadPart);
    EXPECT_LE(total_free.QuadPart, total.QuadPart);
    EXPECT_TRUE(GetDiskFreeSpaceExA("c:\\", &free_bytes, nullptr, nullptr));
    EXPECT_TRUE(GetDiskFreeSpaceExA("c:", &free_bytes, nullptr, nullptr));
    EXPECT_TRUE(GetDiskFreeSpaceExA("", &free_bytes, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExA((folder / "missing").c_str(), &free_bytes, nullptr, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

// The mount point of a path's file system: a small file system mounted on a folder is its
// own volume for the folder and everything in it; once unmounted, the folder left behind
// belongs to the volume above it again (mounting needs root: that part is skipped without).
TEST(GetVolumePathName, GivesTheMountPointOfThePathsFileSystem) {
    TempFolder folder;
    char volume[4096];
    ASSERT_TRUE(GetVolumePathNameA("/", volume, sizeof volume));
    EXPECT_STREQ("/", volume);
    ASSERT_TRUE(GetVolumePathNameA(folder.path().c_str(), volume, sizeof volume));
    const std::string above = volume;
    char* real = realpath(folder.path().c_str(), nullptr);
    ASSERT_NE(nullptr, real);
    const std::string folder_real = real;
    free(real);
    EXPECT_EQ('/', above.back());
    EXPECT_EQ(0u, (folder_real + "/").rfind(above, 0)) << above << " holds " << folder_real;

    EXPECT_FALSE(GetVolumePathNameA((folder / "missing").c_str(), volume, sizeof volume));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_FALSE(GetVolumePathNameA(folder.path().c_str(), volume, 1));
    EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError());
    EXPECT_FALSE(GetVolumePathNameA("", volume, sizeof volume));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    const std::string drive = folder / "drive";
    ASSERT_EQ(0, mkdir(drive.c_str(), 0700));
    if (mount("quillmate-volume-test", drive.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no file system could be mounted (needs root)";
    ASSERT_EQ(0, mkdir((drive + "/inner").c_str(), 0700));
    WriteText(drive + "/inner/file.txt", "x");
    for (const std::string& path :
         {drive, drive + "/", drive + "/inner", drive + "\\inner\\file.txt"}) {
        ASSERT_TRUE(GetVolumePathNameA(path.c_str(), volume, sizeof volume)) << path;
        EXPECT_EQ(folder_real + "/drive/", volume) << path;
    }
    ASSERT_EQ(0, umount(drive.c_str()));
    ASSERT_TRUE(GetVolumePathNameA(drive.c_str(), volume, sizeof volume));
    EXPECT_EQ(above, volume) << "the mount point left behind is a folder of the volume above";
}

TEST(FormatMessage, GivesTheSystemsReasonWithItsLineBreak) {
    char text[512];
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    EXPECT_EQ(std::string(std::strerror(ENOENT)) + ".\r\n", text);
    EXPECT_EQ(std::strlen(text), length);

    EXPECT_EQ(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 987654, 0, text, sizeof text,
                                 nullptr));
    EXPECT_EQ(ERROR_MR_MID_NOT_FOUND, GetLastError());
    EXPECT_EQ(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, text,
                                 4, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());

    char* allocated = nullptr;
    length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                       ERROR_ALREADY_EXISTS, 0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
    ASSERT_NE(nullptr, allocated);
    EXPECT_EQ(std::string(std::strerror(EEXIST)) + ".\r\n", allocated);
    EXPECT_EQ(std::strlen(allocated), length);
    LocalFree(allocated);
}

TEST(LastError, BelongsToEachThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seen = 1;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(ERROR_SUCCESS, seen);
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

} // namespace
