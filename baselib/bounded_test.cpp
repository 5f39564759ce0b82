// Tests of the bounded copies and formats at their limits, the checked moves and the fatal
// stop, whose line in "startstop.log" is checked from real child processes.
#include "baselib/bounded.h"

#include "baselib/diagnostics.h"
#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies of src into a 16-byte buffer filled with '#' beforehand: what it then holds.
std::string AfterNcpy(const char* src, int n) {
    char buf[16];
    // The filler tells bytes that ncpy left alone from the zeros it wrote; the string is built
    // with an explicit length to keep those zeros.
    memset(buf, '#', sizeof buf);
    ncpy(buf, src, n);
    return std::string(buf, sizeof buf);
}

TEST(Bounded, NcpyAtItsLimits) {
    struct Case {
        const char* src;
        int n;
        const char* expect; // 8 bytes of the buffer afterwards
    } cases[] = {
        {"abcdef", 3, "abc\0####"}, // cut; the terminator lands at n
        {"abcdef", 0, "\0#######"}, // empty
        {"abcdef", 6, "abcdef\0#"}, // exact
        {"ab", 5, "ab\0##\0##"},    // short source: terminated behind it and at n
        {"", 2, "\0#\0#####"},      {"abc", -4, "\0#######"}, // a negative count is read as 0
    };
    // Compares by length, not as C strings, so the bytes behind the first terminator count too.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.expect, 8), AfterNcpy(c.src, c.n).substr(0, 8))
            << c.src << " " << c.n;
}

TEST(Bounded, NcpyLongAndNullOk) {
    // Twice the limit used below, so the copy must stop at n rather than at the source's
    // terminator.
    std::string longer(300, 'x');
    char buf[301];
    EXPECT_STREQ(std::string(150, 'x').c_str(), ncpy_long(buf, longer.c_str(), 150));
    EXPECT_STREQ("short", ncpy_long(buf, "short", 150));
    EXPECT_STREQ("", ncpy_nullok(buf, nullptr, 10));
    EXPECT_STREQ("ab", ncpy_nullok(buf, "abc", 2));
    // Compares addresses, not characters: null must give the shared lib_empty itself, and a real
    // text must come back as the same pointer.
    EXPECT_EQ(lib_empty, nullok(nullptr));
    const char* text = "t";
    EXPECT_EQ(text, nullok(text));
}

TEST(Bounded, AppendsNeverPassTheBuffer) {
    struct Case {
        const char* start;
        const char* add;
        int size;
        const char* expect;
    } cases[] = {
        {"abc", "def", 10, "abcdef"},
        {"abc", "defghijkl", 8, "abcdefg"}, // size - 1 bytes in all
        {"abcdefg", "x", 8, "abcdefg"},     // full: unchanged
        {"abcdefgh", "x", 8, "abcdefgh"},   // already longer: nothing
        {"", "xyz", 1, ""},
    };
    for (const Case& c : cases) {
        // Larger than any size passed below, so a write past the stated size would stay inside the
        // array and show up as a wrong text.
        char buf[32];
        strcpy(buf, c.start);
        EXPECT_STREQ(c.expect, safe_strcat(buf, c.add, c.size)) << c.start << "+" << c.add;
    }
    char buf[32];
    strcpy(buf, "abc");
    // Here the number is the longest text allowed, not the buffer size as in safe_strcat: 5 leaves
    // room for two letters behind "abc".
    EXPECT_STREQ("abcde", ncat(buf, "defgh", 5));
    strcpy(buf, "abc");
    EXPECT_STREQ("abcxy", ncat(buf, "xy", 9));
}

// The text has ten characters, so size 11 is the smallest that holds it whole with its terminator
// and size 10 the first that cuts it. A cut text returns size - 1, the length actually stored.
TEST(Bounded, SafeSnprintfAtItsLimits) {
    struct Case {
        int size;
        int result;
        const char* text;
    } cases[] = {
        {20, 10, "0123456789"},
        {11, 10, "0123456789"},
        {10, 9, "012345678"},
        {5, 4, "0123"},
        {1, 0, ""},
    };
    for (const Case& c : cases) {
        char buf[32];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(c.result, safe_snprintf(buf, c.size, "%s", "0123456789")) << c.size;
        EXPECT_STREQ(c.text, buf) << c.size;
    }
    char buf[4] = "abc";
    EXPECT_EQ(-1, safe_snprintf(buf, 0, "%d", 5));
    EXPECT_STREQ("abc", buf) << "size 0 writes nothing";
    EXPECT_EQ(-1, safe_snprintf(nullptr, 4, "%d", 5));
}

TEST(Bounded, CheckedMovesInsideTheBuffer) {
    char buf[20] = "0123456789";
    // Source and destination overlap: "01234" lands at 2 to 6, between the untouched "01" and
    // "789".
    EXPECT_EQ(buf + 2, safe_memmove(buf + 2, buf, 5, buf, 20, __FILE__, __LINE__));
    EXPECT_EQ(0, memcmp(buf, "0101234789", 10));
    // Fills the buffer to its last byte, leaving no terminator, so the check uses memcmp.
    EXPECT_EQ(buf + 10, safe_memcpy(buf + 10, "abcdefghij", 10, buf, 20, __FILE__, __LINE__));
    EXPECT_EQ(0, memcmp(buf + 10, "abcdefghij", 10));
    // The end of the buffer is still a valid destination when nothing is moved.
    EXPECT_EQ(buf + 20, safe_memmove(buf + 20, buf, 0, buf, 20, __FILE__, __LINE__));
}

// Pins the size limit: 22 bytes give the 20-character stamp with a space at index 11, 21 bytes
// give an empty text, and a null buffer gives null.
TEST(Bounded, BuildStamp) {
    char out[64];
    EXPECT_EQ(20u, strlen(build_stamp(out, 22)));
    EXPECT_EQ(' ', out[11]);
    EXPECT_STREQ("", build_stamp(out, 21));
    EXPECT_EQ(nullptr, build_stamp(nullptr, 22));
}

// The death tests run the statement in a child that works in the test's own fresh folder, so
// that the parent can read the startstop log the children left. (Each child runs SetUp
// again, so SetUp must not clear the log.)
class FatalStop : public testing::Test {
  protected:
    void SetUp() override {
        // Named after the running test, so each test has its own log, and a child that runs SetUp
        // again arrives at the same folder as its parent.
        folder_ = std::string(getenv("TMPDIR")) + "/fatal_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        rtl_mkdir(folder_.c_str());
    }
    std::string Log() const {
        FILE* f = rtl_fopen((folder_ + "/startstop.log").c_str(), "rb");
        if (!f) return "<none>";
        char buf[1000];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        return std::string(buf, n);
    }
    std::string folder_;
};

int abort_hook_calls = 0;
// Calls lib_abort from inside the abort hook. Were the hook run again, "hook 2" would reach stderr
// and spoil the match in the test below.
void HookThatStopsAgain() {
    ++abort_hook_calls;
    fprintf(stderr, "hook %d\n", abort_hook_calls);
    lib_abort("hook.cpp", 7);
}

TEST_F(FatalStop, LibAbortAppendsItsLineAndEnds) {
    // The statement runs in a child process, so neither the change of folder nor the exit touches
    // the parent. Requiring empty stderr proves that nothing after lib_abort ran.
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            lib_abort("caller.cpp", 42);
            fprintf(stderr, "still running\n");
        },
        testing::ExitedWithCode(3), "^$");
    EXPECT_EQ("lib_abort called caller.cpp:42\r\n", Log());
    // A second process appends.
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            lib_abort("other.cpp", 1);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ("lib_abort called caller.cpp:42\r\nlib_abort called other.cpp:1\r\n", Log());
}

TEST_F(FatalStop, SecondStopDuringTheHookWritesOnce) {
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            lib_set_abort_hook(HookThatStopsAgain);
            lib_abort("first.cpp", 3);
        },
        testing::ExitedWithCode(3), "^hook 1\n$");
    // Only the first stop is logged; the nested one from hook.cpp leaves no line.
    EXPECT_EQ("lib_abort called first.cpp:3\r\n", Log());
}

int printed_lines = 0;
char printed[1000];
// Stands in for the program's print hook: the formatted report goes to stderr, where the parent's
// pattern can match it. What it stores in the globals stays in the child.
int Capture(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(printed, sizeof printed, format, args);
    va_end(args);
    fputs(printed, stderr);
    return ++printed_lines;
}

TEST_F(FatalStop, NullSourceToNcpyStops) {
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            lib_set_print_hook(Capture);
            char buf[8];
            ncpy(buf, nullptr, 4);
        },
        testing::ExitedWithCode(3), "ABORTING DUE TO NULL PARAMTER TO NCPY");
    // Position 0 means the log starts with the stop's line. Only the file name is checked after
    // that, because ncpy passes its own source line, which moves with edits to bounded.cpp.
    EXPECT_EQ(0u, Log().find("lib_abort called ")) << Log();
    EXPECT_NE(std::string::npos, Log().find("bounded.cpp:"));
}

// Covers the three ways a destination check fails: 10 bytes where only 9 remain (20 - 11), a
// negative count, and a destination one byte before the start. The children share one folder, so
// the final log holds all three lines in order.
TEST_F(FatalStop, MoveOutsideItsBufferStops) {
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            lib_set_print_hook(Capture);
            char buf[20] = {};
            safe_memmove(buf + 11, buf, 10, buf, 20, "mover.cpp", 99);
        },
        testing::ExitedWithCode(3), "safe_memmove: failed dst=.* bytes=10 .* bfsz=20 mover.cpp:99");
    EXPECT_EQ("lib_abort called mover.cpp:99\r\n", Log());
    // A negative count, and a destination before the buffer's start.
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            char buf[20] = {};
            safe_memcpy(buf, buf + 1, -1, buf, 20, "m.cpp", 5);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            char buf[20] = {};
            safe_memcpy(buf, buf + 1, 1, buf + 1, 19, "m.cpp", 6);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ("lib_abort called mover.cpp:99\r\nlib_abort called m.cpp:5\r\n"
              "lib_abort called m.cpp:6\r\n",
              Log());
}

// The report goes to the hook while the log gets the usual stop line, both with the caller's file
// and line.
TEST_F(FatalStop, FailedAssertionReportsAndStops) {
    EXPECT_EXIT(
        {
            rtl_chdir(folder_.c_str());
            lib_set_print_hook(Capture);
            lib_fail_assert("a.cpp", 12);
        },
        testing::ExitedWithCode(3), "assertion failed in a.cpp:12");
    EXPECT_EQ("lib_abort called a.cpp:12\r\n", Log());
}

} // namespace
