// Tests of the run-time layer on real files in the test's private temporary folder.
#include "platform/rtl/rtl.h"
#include "platform/rtl/confined.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TempDir() {
    static int serial = 0;
    std::string dir = std::string(getenv("TMPDIR")) + "/rtl" + std::to_string(rtl_getpid()) + "_" +
                      std::to_string(++serial);
    EXPECT_EQ(0, rtl_mkdir(dir.c_str()));
    return dir;
}

std::string ReadBinary(const std::string& path) {
    FILE* f = rtl_fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

void WriteBinary(const std::string& path, const std::string& bytes) {
    FILE* f = rtl_fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

TEST(RtlPath, BothSeparatorsReachTheSameFile) {
    std::string dir = TempDir();
    std::string back = dir + "\\sub";
    EXPECT_EQ(0, rtl_mkdir(back.c_str()));
    WriteBinary(dir + "/sub/f.txt", "x");
    rtl_stat_t st;
    ASSERT_EQ(0, rtl_stat((dir + "\\sub\\f.txt").c_str(), &st));
    EXPECT_EQ(RTL_S_IFREG, st.mode & RTL_S_IFMT);
    EXPECT_EQ(1, st.size);
    EXPECT_EQ("a/b/c", rtl_native_path("a\\b/c"));
    EXPECT_EQ("", rtl_native_path(nullptr));
}

// A file that must be the user's own is opened only when it is: a planted link is not followed
// (its target is neither read nor emptied), a FIFO neither blocks nor is used, a folder or a
// file of another user is refused and left as it was. A real file of the user's own opens in
// every mode, and 'w' empties it only then.
TEST(RtlFiles, AnOwnFileOpensOnlyWhenItIsARegularFileOfThisUser) {
    const std::string dir = TempDir();
    const std::string victim = dir + "/victim.txt";
    WriteBinary(victim, "the user's own text");
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        int expected_errno; // 0: opens
    };
    const Case cases[] = {{"link", ELOOP},   {"fifo", EPERM}, {"folder", EPERM},
                          {"theirs", EPERM}, {"own", 0},      {"missing", 0}};
    for (const Case& c : cases) {
        for (const char* mode : {"r", "w", "a", "rb", "wb"}) {
            SCOPED_TRACE(std::string(c.what) + " " + mode);
            const std::string path = dir + "/" + c.what + "-" + mode;
            const std::string what = c.what;
            if (what == "link") {
                ASSERT_EQ(0, symlink(victim.c_str(), path.c_str()));
            } else if (what == "fifo") {
                ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
            } else if (what == "folder") {
                ASSERT_EQ(0, rtl_mkdir(path.c_str()));
            } else if (what == "theirs") {
                if (!root) continue; // only root can give a file away
                WriteBinary(path, "another user's text");
                ASSERT_EQ(0, chown(path.c_str(), 12345, 12345));
            } else if (what == "own") {
                WriteBinary(path, "mine");
            }
            if (what == "missing" && mode[0] == 'r') continue;
            // In a child, so that an open that blocks shows as a failure, not as a hung test.
            const pid_t child = fork();
            if (child == 0) {
                errno = 0;
                FILE* f = rtl_fopen_own(path.c_str(), mode);
                if (f) fclose(f);
                _exit(f ? 0 : errno == ELOOP ? 1 : errno == EPERM ? 2 : 3);
            }
            int status = -1;
            for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) != child; ++i)
                usleep(50'000);
            if (!WIFEXITED(status)) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the open blocked";
                continue;
            }
            if (what == "fifo" || what == "folder") {
                // Refused: by its type, or already by the system (ENXIO, EISDIR).
                EXPECT_NE(0, WEXITSTATUS(status));
            } else {
                const int expected = c.expected_errno == 0 ? 0 : c.expected_errno == ELOOP ? 1 : 2;
                EXPECT_EQ(expected, WEXITSTATUS(status));
            }
            EXPECT_EQ("the user's own text", ReadBinary(victim));
            if (what == "theirs") {
                EXPECT_EQ("another user's text", ReadBinary(path));
            } else if (what == "own") {
                EXPECT_EQ(mode[0] == 'w' ? "" : "mine", ReadBinary(path));
            } else if (what == "missing") {
                EXPECT_EQ("", ReadBinary(path)) << "made empty";
            }
        }
    }
}

// A file below a chosen folder is opened only through folders, never through a link in any
// component below that folder: the link's target is neither read nor emptied nor made, a FIFO
// does not block, and the chosen folder itself may be reached through a link.
TEST(RtlFiles, AFileBelowAFolderOpensThroughNoLinkAndNeverWaitsOnAFifo) {
    const std::string outside = TempDir();
    WriteBinary(outside + "/secret.txt", "outside text");
    const std::string real = TempDir();
    const std::string root = real + "-chosen";
    ASSERT_EQ(0, symlink(real.c_str(), root.c_str())); // the user's choice: followed
    ASSERT_EQ(0, rtl_mkdir((root + "/sub").c_str()));
    WriteBinary(root + "/sub/own.txt", "mine");
    WriteBinary(root + "/top.txt", "top");
    ASSERT_EQ(0, symlink(outside.c_str(), (root + "/linked").c_str()));
    ASSERT_EQ(0, symlink((outside + "/secret.txt").c_str(), (root + "/sub/file-link").c_str()));
    ASSERT_EQ(0, mkfifo((root + "/sub/pipe").c_str(), 0600));
    struct Case {
        std::string path;
        const char* mode;
        int result; // 0: opens, else the errno
    };
    const Case cases[] = {
        {root + "/sub/own.txt", "rb", 0},
        {root + "\\sub\\own.txt", "r", 0},
        {root + "/top.txt", "rb", 0},
        {root + "/sub/new.txt", "wb", 0},
        {root + "/linked/secret.txt", "rb", ELOOP},
        {root + "/linked/planted.txt", "wb", ELOOP},
        {root + "/sub/file-link", "rb", ELOOP},
        {root + "/sub/file-link", "wb", ELOOP},
        {root + "/sub/pipe", "rb", EPERM},
        {root + "/sub", "rb", EPERM},
        {root + "/sub/../top.txt", "rb", EINVAL},
        {outside + "/secret.txt", "rb", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        // In a child, so that an open that blocks shows as a failure, not as a hung test.
        const pid_t child = fork();
        if (child == 0) {
            errno = 0;
            FILE* f = rtl_fopen_below(root.c_str(), c.path.c_str(), c.mode);
            if (f) fclose(f);
            _exit(f                                   ? 0
                  : errno == ELOOP                    ? 1
                  : errno == EPERM || errno == EISDIR ? 2
                  : errno == EINVAL                   ? 3
                                                      : 4);
        }
        int status = -1;
        for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) != child; ++i)
            usleep(50'000);
        if (!WIFEXITED(status)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the open blocked";
            continue;
        }
        const int expected = c.result == 0 ? 0 : c.result == ELOOP ? 1 : c.result == EPERM ? 2 : 3;
        EXPECT_EQ(expected, WEXITSTATUS(status));
    }
    EXPECT_EQ("outside text", ReadBinary(outside + "/secret.txt"));
    EXPECT_EQ("<missing>", ReadBinary(outside + "/planted.txt"));
    EXPECT_EQ("mine", ReadBinary(root + "/sub/own.txt"));

    // The same walk as a check, before folders are made or a file is put in place.
    const struct {
        std::string path;
        int result;
    } checks[] = {
        {root + "/sub/own.txt", 0},    {root + "/sub/not/there/yet.txt", 0},
        {root + "/linked", 1},         {root + "/linked/deeper/x.txt", 1},
        {root + "/sub/file-link", 1},  {root + "/top.txt/under", 1},
        {outside + "/secret.txt", -1}, {root + "/../x", -1},
    };
    for (const auto& c : checks)
        EXPECT_EQ(c.result, rtl_path_link_below(root.c_str(), c.path.c_str())) << c.path;
}

TEST(RtlFiles, TextModeWritesCrLfAndReadsBothEnds) {
    std::string path = TempDir() + "/t.txt";
    FILE* f = rtl_fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("one\ntwo\n", f);
    fprintf(f, "%s\n", "three");
    fclose(f);
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", ReadBinary(path));

    f = rtl_fopen(path.c_str(), "a");
    ASSERT_NE(nullptr, f);
    fputs("four\n", f);
    fclose(f);
    EXPECT_EQ("one\r\ntwo\r\nthree\r\nfour\r\n", ReadBinary(path));

    // A reader takes CR LF and LF alike; a lone CR stays, also one at the very end.
    WriteBinary(path, "a\r\nb\nc\rd\r");
    f = rtl_fopen(path.c_str(), "rt");
    ASSERT_NE(nullptr, f);
    char line[100];
    ASSERT_NE(nullptr, fgets(line, sizeof line, f));
    EXPECT_STREQ("a\n", line);
    ASSERT_NE(nullptr, fgets(line, sizeof line, f));
    EXPECT_STREQ("b\n", line);
    ASSERT_NE(nullptr, fgets(line, sizeof line, f));
    EXPECT_STREQ("c\rd\r", line);
    EXPECT_EQ(nullptr, fgets(line, sizeof line, f));
    fclose(f);
}

TEST(RtlFiles, CrLfSplitAcrossReadChunksJoins) {
    std::string path = TempDir() + "/big.txt";
    std::string text(4095, 'x');
    text += "\r\nend";
    WriteBinary(path, text);
    FILE* f = rtl_fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, f);
    std::string got;
    int c;
    while ((c = fgetc(f)) != EOF)
        got += static_cast<char>(c);
    fclose(f);
    EXPECT_EQ(std::string(4095, 'x') + "\nend", got);
}

TEST(RtlFiles, TextStreamHasADescriptorForStatus) {
    std::string path = TempDir() + "/s.txt";
    FILE* f = rtl_fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("ab\n", f);
    fflush(f);
    rtl_stat_t st;
    ASSERT_EQ(0, rtl_fstat(rtl_fileno(f), &st));
    EXPECT_EQ(4, st.size);
    fclose(f);
}

TEST(RtlFiles, ModeTexts) {
    std::string path = TempDir() + "/m.txt";
    struct Case {
        const char* mode;
        bool opens;
    } cases[] = {{"w", true},  {"wb", true}, {"w+t", true}, {"wbc", true},
                 {"wN", true}, {"x", false}, {"wq", false}, {"", false}};
    for (const Case& c : cases) {
        errno = 0;
        FILE* f = rtl_fopen(path.c_str(), c.mode);
        EXPECT_EQ(c.opens, f != nullptr) << c.mode;
        if (f)
            fclose(f);
        else
            EXPECT_EQ(EINVAL, errno) << c.mode;
    }
    EXPECT_EQ(nullptr, rtl_fopen((path + "/missing/x").c_str(), "r"));
}

TEST(RtlFiles, RenameNeverReplaces) {
    std::string dir = TempDir();
    WriteBinary(dir + "/a", "A");
    WriteBinary(dir + "/b", "B");
    errno = 0;
    EXPECT_EQ(-1, rtl_rename((dir + "/a").c_str(), (dir + "\\b").c_str()));
    EXPECT_EQ(EACCES, errno);
    EXPECT_EQ("A", ReadBinary(dir + "/a"));
    EXPECT_EQ("B", ReadBinary(dir + "/b"));
    // An empty folder as target is not replaced either.
    ASSERT_EQ(0, rtl_mkdir((dir + "/d").c_str()));
    EXPECT_EQ(-1, rtl_rename((dir + "/a").c_str(), (dir + "/d").c_str()));
    EXPECT_EQ(0, rtl_rename((dir + "\\a").c_str(), (dir + "/c").c_str()));
    EXPECT_EQ("A", ReadBinary(dir + "/c"));
    errno = 0;
    EXPECT_EQ(-1, rtl_rename((dir + "/a").c_str(), (dir + "/e").c_str()));
    EXPECT_EQ(ENOENT, errno);
}

// A file counts as open for writing while any descriptor may write it (of this process or
// another, also one opened for reading and writing, and a writable mapping after its
// descriptor was closed), and no longer once the last is gone; descriptors that only read
// never count, and the check leaves the file as it was.
TEST(RtlFiles, AFileOpenForWritingAnywhereIsToldFromOneThatIsNot) {
    const std::string dir = TempDir();
    const std::string path = dir + "/f.txt";
    WriteBinary(path, "written");
    EXPECT_EQ(0, rtl_file_open_for_writing((dir + "\\f.txt").c_str()));

    const int reader = open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(0, rtl_file_open_for_writing(path.c_str())) << "readers never count";
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
        const int writer = open(path.c_str(), flags);
        ASSERT_GE(writer, 0);
        EXPECT_EQ(1, rtl_file_open_for_writing(path.c_str())) << flags;
        close(writer);
        EXPECT_EQ(0, rtl_file_open_for_writing(path.c_str())) << flags;
    }
    close(reader);

    // Another process that holds it open for writing until it is told to end.
    int ready[2], end[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(end));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int writer = open(path.c_str(), O_WRONLY | O_APPEND);
        char byte = writer >= 0 ? '1' : '0';
        if (write(ready[1], &byte, 1) != 1 || read(end[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_EQ('1', byte);
    EXPECT_EQ(1, rtl_file_open_for_writing(path.c_str())) << "another process writes it";
    ASSERT_EQ(1, write(end[1], "x", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, rtl_file_open_for_writing(path.c_str())) << "its writer ended";
    for (const int fd : {ready[0], ready[1], end[0], end[1]})
        close(fd);

    // A writable mapping writes the file after its descriptor was closed.
    const int mapped = open(path.c_str(), O_RDWR);
    ASSERT_GE(mapped, 0);
    void* map = mmap(nullptr, 7, PROT_READ | PROT_WRITE, MAP_SHARED, mapped, 0);
    ASSERT_NE(MAP_FAILED, map);
    close(mapped);
    EXPECT_EQ(1, rtl_file_open_for_writing(path.c_str()));
    munmap(map, 7);
    EXPECT_EQ(0, rtl_file_open_for_writing(path.c_str()));
    EXPECT_EQ("written", ReadBinary(path));

    errno = 0;
    EXPECT_EQ(-1, rtl_file_open_for_writing((dir + "/missing").c_str()));
    EXPECT_EQ(ENOENT, errno);
}

TEST(RtlFiles, RenameReplaceSwapsInOneStep) {
    std::string dir = TempDir();
    WriteBinary(dir + "/new", "N");
    WriteBinary(dir + "/old", "O");
    EXPECT_EQ(0, rtl_rename_replace((dir + "\\new").c_str(), (dir + "\\old").c_str()));
    EXPECT_EQ("N", ReadBinary(dir + "/old"));
    EXPECT_EQ("<missing>", ReadBinary(dir + "/new"));
    ASSERT_EQ(0, rtl_mkdir((dir + "/d").c_str()));
    errno = 0;
    EXPECT_EQ(-1, rtl_rename_replace((dir + "/old").c_str(), (dir + "/d").c_str()));
    EXPECT_EQ(EACCES, errno);
    errno = 0;
    EXPECT_EQ(-1, rtl_rename_replace((dir + "/gone").c_str(), (dir + "/old").c_str()));
    EXPECT_EQ(ENOENT, errno);
}

TEST(RtlFiles, FolderCallsReportAsTheApi) {
    std::string dir = TempDir();
    std::string sub = dir + "\\f";
    ASSERT_EQ(0, rtl_mkdir(sub.c_str()));
    errno = 0;
    EXPECT_EQ(-1, rtl_mkdir(sub.c_str()));
    EXPECT_EQ(EACCES, errno);
    rtl_stat_t st;
    ASSERT_EQ(0, rtl_stat(sub.c_str(), &st));
    EXPECT_EQ(RTL_S_IFDIR, st.mode & RTL_S_IFMT);
    EXPECT_EQ(0x4000u, st.mode & 0x4000u);
    errno = 0;
    EXPECT_EQ(-1, rtl_unlink(sub.c_str()));
    EXPECT_EQ(EACCES, errno);
    WriteBinary(sub + "/x", "");
    EXPECT_EQ(-1, rtl_rmdir(sub.c_str()));
    EXPECT_EQ(ENOTEMPTY, errno);
    EXPECT_EQ(0, rtl_unlink((sub + "\\x").c_str()));
    EXPECT_EQ(0, rtl_rmdir(sub.c_str()));
    errno = 0;
    EXPECT_EQ(-1, rtl_stat(sub.c_str(), &st));
    EXPECT_EQ(ENOENT, errno);
    errno = 0;
    EXPECT_EQ(-1, rtl_mkdir((dir + "/no/such").c_str()));
    EXPECT_EQ(ENOENT, errno);
}

TEST(RtlFiles, TimesPermissionsAndCurrentFolder) {
    std::string dir = TempDir();
    std::string path = dir + "/t";
    WriteBinary(path, "x");
    rtl_utimbuf times = {1000000000, 1100000000};
    ASSERT_EQ(0, rtl_utime(path.c_str(), &times));
    rtl_stat_t st;
    ASSERT_EQ(0, rtl_stat(path.c_str(), &st));
    EXPECT_EQ(1100000000, st.mtime);
    EXPECT_EQ(0, st.mtime_ns) << "whole seconds set";
    EXPECT_EQ(1000000000, st.atime);
    // The part of a second that the file system keeps (set by the system's own call).
    const timespec fine[2] = {{1000000000, 0}, {1100000000, 250000000}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), fine, 0));
    ASSERT_EQ(0, rtl_stat(path.c_str(), &st));
    EXPECT_EQ(1100000000, st.mtime);
    EXPECT_EQ(250000000, st.mtime_ns);
    ASSERT_EQ(0, rtl_chmod(path.c_str(), 0100444));
    ASSERT_EQ(0, rtl_stat(path.c_str(), &st));
    EXPECT_EQ(0444u, st.mode & 0777u);

    char old[1000], now[1000];
    ASSERT_NE(nullptr, rtl_getcwd(old, sizeof old));
    ASSERT_EQ(0, rtl_chdir(dir.c_str()));
    ASSERT_NE(nullptr, rtl_getcwd(now, sizeof now));
    EXPECT_EQ(dir, now);
    EXPECT_EQ(nullptr, rtl_getcwd(now, 2));
    EXPECT_EQ(ERANGE, errno);
    ASSERT_EQ(0, rtl_chdir(old));
}

TEST(RtlFiles, DiskFreeByPath) {
    std::string dir = TempDir();
    EXPECT_GT(rtl_disk_free_bytes(dir.c_str()), 0);
    // A missing path asks the folder that holds it; other programs write to the disk
    // meanwhile, so the two figures agree within 64 MB.
    EXPECT_NEAR(static_cast<double>(rtl_disk_free_bytes(dir.c_str())),
                static_cast<double>(rtl_disk_free_bytes((dir + "\\not\\there").c_str())),
                64.0 * 1024 * 1024);
    EXPECT_GT(rtl_disk_free_bytes("c:\\"), 0);
}

TEST(RtlFormat, MinusOneOnTruncation) {
    struct Case {
        size_t count;
        int result;
        const char* buffer; // the buffer's first 7 bytes afterwards ('#' untouched)
    } cases[] = {{20, 5, "hello\0#"},
                 {6, 5, "hello\0#"},
                 {5, 5, "hello##"},
                 {4, -1, "hell###"},
                 {0, -1, "#######"}};
    for (const Case& c : cases) {
        char buf[32];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(c.result, rtl_snprintf(buf, c.count, "%s", "hello")) << c.count;
        EXPECT_EQ(0, memcmp(buf, c.buffer, 7)) << c.count;
    }
    EXPECT_EQ(0, rtl_snprintf(nullptr, 0, "%s", ""));
}

TEST(RtlTimes, RecordCopiesInAndOut) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    rtl_tzset();
    EXPECT_EQ(18000, rtl_timezone());
    EXPECT_EQ(1, rtl_daylight());
    EXPECT_STREQ("EST", rtl_tzname(0));
    EXPECT_STREQ("EDT", rtl_tzname(1));

    rtl_tm f;
    ASSERT_NE(nullptr, rtl_gmtime(0, &f));
    EXPECT_EQ(70, f.tm_year);
    EXPECT_EQ(4, f.tm_wday);
    ASSERT_NE(nullptr, rtl_localtime(1100000000, &f)); // 2004-11-09 11:33:20 UTC
    EXPECT_EQ(6, f.tm_hour);
    EXPECT_EQ(0, f.tm_isdst);
    char text[26];
    EXPECT_STREQ("Tue Nov 09 06:33:20 2004\n", rtl_asctime(&f, text));
    EXPECT_EQ(nullptr, rtl_localtime(-1, &f));

    // mktime normalises: the 32nd of January is the 1st of February.
    rtl_tm in = {0, 0, 12, 32, 0, 104, 0, 0, 0};
    time_t t = rtl_mktime(&in);
    EXPECT_EQ(1075654800, t);
    EXPECT_EQ(1, in.tm_mon);
    EXPECT_EQ(1, in.tm_mday);
    EXPECT_EQ(0, in.tm_wday);
    EXPECT_EQ(31, in.tm_yday);
    rtl_tm early = {0, 0, 0, 1, 0, 60, 0, 0, 0};
    EXPECT_EQ(-1, rtl_mktime(&early));

    rtl_timeb now;
    rtl_ftime(&now);
    EXPECT_LT(now.millitm, 1000);
    EXPECT_EQ(300, now.timezone);
}

// Local times on either side of daylight saving edges (a half-hour one among them), each
// converted with the zone read at the call and with the zone held, one zone after another:
// holding the zone gives the same fields, and a zone set between two holds is the one the
// second hold converts in.
TEST(RtlTimes, AHeldZoneGivesTheFieldsOfEachCallAndFollowsTzBetweenHolds) {
    struct Case {
        const char* zone;
        time_t t;
        int mday, hour, min, sec, isdst;
    };
    const Case cases[] = {
        {"Europe/Berlin", 1774745999, 29, 1, 59, 59, 0},
        {"Europe/Berlin", 1774746000, 29, 3, 0, 0, 1},
        {"Europe/Berlin", 1792889999, 25, 2, 59, 59, 1},
        {"Europe/Berlin", 1792890000, 25, 2, 0, 0, 0},
        {"Australia/Lord_Howe", 1775314799, 5, 1, 59, 59, 1},
        {"Australia/Lord_Howe", 1775314800, 5, 1, 30, 0, 0},
        {"America/New_York", 1772953199, 8, 1, 59, 59, 0},
        {"America/New_York", 1772953200, 8, 3, 0, 0, 1},
        {"EST5EDT,M3.2.0,M11.1.0", 1772953200, 8, 3, 0, 0, 1},
        {"UTC0", 1774746000, 29, 1, 0, 0, 0},
    };
    const auto same = [](const rtl_tm& a, const rtl_tm& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        rtl_tm each;
        ASSERT_NE(nullptr, rtl_localtime(c.t, &each)) << c.zone;
        rtl_tm held;
        {
            const RtlZoneHeld zone;
            ASSERT_NE(nullptr, rtl_localtime(c.t, &held)) << c.zone;
            const RtlZoneHeld inner;
            rtl_tm nested;
            ASSERT_NE(nullptr, rtl_localtime(c.t, &nested)) << c.zone;
            EXPECT_TRUE(same(held, nested)) << c.zone << " " << c.t;
        }
        EXPECT_TRUE(same(each, held)) << c.zone << " " << c.t;
        EXPECT_EQ(c.mday, held.tm_mday) << c.zone << " " << c.t;
        EXPECT_EQ(c.hour, held.tm_hour) << c.zone << " " << c.t;
        EXPECT_EQ(c.min, held.tm_min) << c.zone << " " << c.t;
        EXPECT_EQ(c.sec, held.tm_sec) << c.zone << " " << c.t;
        EXPECT_EQ(c.isdst, held.tm_isdst) << c.zone << " " << c.t;
    }
}

// While the zone is held, a TZ set meanwhile is not read; the first call after the hold
// ends converts in it.
TEST(RtlTimes, AZoneSetWhileHeldIsReadOnceTheHoldEnds) {
    const time_t t = 1774746000; // 2026-03-29 01:00:00 UTC
    setenv("TZ", "Europe/Berlin", 1);
    rtl_tm f;
    {
        const RtlZoneHeld zone;
        ASSERT_NE(nullptr, rtl_localtime(t, &f));
        EXPECT_EQ(3, f.tm_hour);
        setenv("TZ", "UTC0", 1);
        ASSERT_NE(nullptr, rtl_localtime(t, &f));
        EXPECT_EQ(3, f.tm_hour);
    }
    ASSERT_NE(nullptr, rtl_localtime(t, &f));
    EXPECT_EQ(1, f.tm_hour);
    EXPECT_EQ(0, f.tm_isdst);
}

TEST(RtlTimes, FtimeSecondsAndMillisecondsAreOfOneMoment) {
    const struct {
        int64_t us;
        time_t seconds;
        unsigned short ms;
    } cases[] = {
        {0, 0, 0},
        {999, 0, 0},
        {1000, 0, 1},
        {1999999, 1, 999},
        {1100000000LL * 1000000 + 456789, 1100000000, 456},
        {-1, -1, 999},
        {-1000, -1, 999},
        {-1001, -1, 998},
        {-1000000, -1, 0},
    };
    for (const auto& c : cases) {
        rtl_clock_set(c.us);
        rtl_timeb now;
        rtl_ftime(&now);
        EXPECT_EQ(c.seconds, now.time) << c.us;
        EXPECT_EQ(c.ms, now.millitm) << c.us;
    }
    rtl_clock_real();
}

TEST(RtlEnviron, ProgramPathAndUserProfile) {
    const char* self = rtl_program_path();
    ASSERT_EQ('/', self[0]);
    rtl_stat_t st;
    EXPECT_EQ(0, rtl_stat(self, &st));
    unsetenv("USERPROFILE");
    EXPECT_STREQ(getenv("HOME"), rtl_getenv("USERPROFILE"));
    EXPECT_EQ(nullptr, rtl_getenv("QM_SURELY_NOT_SET"));
}

// A folder held open reads its entries' status by name, links followed and sizes whole, and
// goes on reading the folder it opened after that folder has been renamed.
TEST(RtlFiles, AnOpenFolderGivesItsEntriesStatusByName) {
    std::string dir = TempDir();
    WriteBinary(dir + "/small", "12345");
    WriteBinary(dir + "/big", "");
    ASSERT_EQ(0, truncate((dir + "/big").c_str(), 5LL * 1024 * 1024 * 1024 + 7)); // sparse
    // One name with a '\' in it, made past the layer (which would take it for a separator).
    FILE* odd = fopen((dir + "/back\\slash").c_str(), "wb");
    ASSERT_NE(nullptr, odd);
    fputs("ab", odd);
    fclose(odd);
    ASSERT_EQ(0, rtl_mkdir((dir + "/sub").c_str()));
    ASSERT_EQ(0, symlink("small", (dir + "/link").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (dir + "/dangling").c_str()));
    rtl_utimbuf times = {1000000000, 1100000000};
    ASSERT_EQ(0, rtl_utime((dir + "/small").c_str(), &times));

    const int folder = rtl_folder_open((dir + "\\").c_str());
    ASSERT_GE(folder, 0);
    ASSERT_EQ(0, rtl_rename(dir.c_str(), (dir + "-moved").c_str()));
    const struct {
        const char* name;
        int result; // 0, or the errno of a failure
        unsigned type;
        long long size;
    } cases[] = {
        {"small", 0, RTL_S_IFREG, 5},
        {"big", 0, RTL_S_IFREG, 5LL * 1024 * 1024 * 1024 + 7},
        {"back\\slash", 0, RTL_S_IFREG, 2},
        {"sub", 0, RTL_S_IFDIR, -1},
        {"link", 0, RTL_S_IFREG, 5},
        {"dangling", ENOENT, 0, 0},
        {"missing", ENOENT, 0, 0},
        {"sub/../small", EINVAL, 0, 0},
        {"", EINVAL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl_stat_t st{};
        errno = 0;
        if (c.result) {
            EXPECT_EQ(-1, rtl_folder_stat(folder, c.name, &st));
            EXPECT_EQ(c.result, errno);
            continue;
        }
        ASSERT_EQ(0, rtl_folder_stat(folder, c.name, &st));
        EXPECT_EQ(c.type, st.mode & RTL_S_IFMT);
        if (c.size >= 0) {
            EXPECT_EQ(c.size, st.size);
        }
    }
    rtl_stat_t st{};
    ASSERT_EQ(0, rtl_folder_stat(folder, "link", &st));
    EXPECT_EQ(1100000000, st.mtime); // the linked file's own status
    EXPECT_EQ(-1, rtl_folder_stat(folder, nullptr, &st));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(0, rtl_folder_close(folder));
    errno = 0;
    EXPECT_EQ(-1, rtl_folder_stat(folder, "small", &st));
    EXPECT_EQ(EBADF, errno);
    errno = 0;
    EXPECT_EQ(-1, rtl_folder_close(folder));
    EXPECT_EQ(EBADF, errno);
    // No handle is never the current folder.
    char old[1000];
    ASSERT_NE(nullptr, rtl_getcwd(old, sizeof old));
    ASSERT_EQ(0, rtl_chdir((dir + "-moved").c_str()));
    errno = 0;
    EXPECT_EQ(-1, rtl_folder_stat(-1, "small", &st));
    EXPECT_EQ(EBADF, errno);
    errno = 0;
    EXPECT_EQ(-1, rtl_folder_stat(-100, "small", &st));
    EXPECT_EQ(EBADF, errno);
    ASSERT_EQ(0, rtl_chdir(old));
}

// What cannot be opened as a folder says why.
TEST(RtlFiles, AFolderThatCannotBeOpenedSaysWhy) {
    std::string dir = TempDir();
    WriteBinary(dir + "/file", "x");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir + "/missing", ENOENT},
        {dir + "\\missing\\deeper", ENOENT},
        {dir + "/file", ENOTDIR},
        {dir + "/" + std::string(5000, 'n'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(-1, rtl_folder_open(c.path.c_str())) << c.path.size();
        EXPECT_EQ(c.error, errno) << c.path.size();
    }
    errno = 0;
    EXPECT_EQ(-1, rtl_folder_open(nullptr));
    EXPECT_EQ(EINVAL, errno);
}

} // namespace
