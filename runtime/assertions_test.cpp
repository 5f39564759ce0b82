// Assertions and timing: the assertion text and crash note, the fault of lib_crash reaching
// the application's exception handler, the out-of-memory test, the case-insensitive search and
// the millisecond timers; and the crash state that ties them to the crash report.
#include "runtime/assertions.h"

#include "runtime/logring_testing.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/timers.h"
#include "runtime/crashstate.h"
#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/memtrack_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Leaves the program name as the only argument before the log options are read, so that arguments
// given to the test run do not affect them.
void ReadLogOptions() {
    const char* args[] = {"quillmate"};
    ReplaceProgramArgs(1, args);
    log_options();
}

// Looks for text anywhere within a line, so that whatever else the line holds does not matter.
bool AnyLineHas(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(Assertions, AFailedAssertionThrowsWithTheFileNameLineAndTextAndNotesIt) {
    // Discards a note left by an earlier test, since the check after the passing assertion expects
    // none.
    crash_note_take();
    EXPECT_NO_THROW(lib_assert(true, "src/unit.cpp", 12, "never"));
    EXPECT_TRUE(crash_note_take().IsEmpty());
    // A path with slashes, one with backslashes and a bare name must all come out as unit.cpp.
    for (const char* path : {"/work/src/gui/unit.cpp", "C:\\src\\gui\\unit.cpp", "unit.cpp"}) {
        try {
            lib_assert(false, path, 12, "count>0");
            ADD_FAILURE() << "no exception for " << path;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "Assertion Failed in unit.cpp:12. count>0");
        }
        // Taking the note also empties it, so each path is checked against the note of its own
        // assertion.
        EXPECT_EQ(crash_note_take(), "Assertion Failed in unit.cpp:12. count>0");
    }
}

// Both ends of the round trip: Crash raises the fault from a timer event and Caught records what
// the application hands to its exception handler.
struct Handler : TObject {
    std::string caught;
    bool access_violation = false;
    void Crash(TObject*) { lib_crash(); }
    void Caught(TObject*, Exception* e) {
        caught = e->Message.str();
        // The handler receives a base class pointer, so the cast checks that the exception kept
        // its real type on the way.
        access_violation = dynamic_cast<EAccessViolation*>(e) != nullptr;
    }
};

TEST(Assertions, LibCrashRaisesAnAccessViolationThatReachesTheApplicationHandler) {
    EXPECT_THROW(lib_crash(), EAccessViolation);
    Application->Initialize();
    Handler handler;
    Application->OnException = TExceptionEvent(&handler, &Handler::Caught);
    TTimer timer(nullptr);
    timer.SetInterval(5);
    timer.OnTimer = TNotifyEvent(&handler, &Handler::Crash);
    // Runs the message loop until Caught has stored a message, so an exception that never arrives
    // would keep the test here.
    Application->LoopUntil([&] { return !handler.caught.empty(); });
    // The timer is stopped and the handler detached before the local objects they point to go out
    // of scope.
    timer.SetEnabled(false);
    Application->OnException = nullptr;
    EXPECT_TRUE(handler.access_violation);
    EXPECT_FALSE(handler.caught.empty());
}

TEST(Assertions, TheMemoryCrashTestLogsTheRefusedRequestAndSetsTheFailedSize) {
    ReadLogOptions();
    {
        // The inner block ends the refusal before the checks run, so that their own allocations
        // are not made under it.
        RefuseLargeRequests refuse;
        lib_mem_crash();
    }
    // The size reported is 8 bytes more than the 2,000,000,000 that lib_mem_crash asks for.
    EXPECT_EQ(mem_failed_size(), 2000000008u);
    EXPECT_TRUE(AnyLineHas("Going to allocated lots of memory"));
    EXPECT_TRUE(AnyLineHas("Failed to allocate 2000000008 bytes of memory"));
    // Only the text before the pointer is checked, since the way %p prints null differs between C
    // libraries.
    EXPECT_TRUE(AnyLineHas("AFter allocated lots of memory="));
}

TEST(Assertions, CaseInsensitiveSearch) {
    struct Case {
        const char* text;
        const char* pattern;
        int at; // -1: not found
    };
    // An empty pattern is found at 0 in "abc" but not in an empty text. "AAB" in "aaab" fails at
    // its third letter from offset 0 and must be tried again from offset 1.
    const Case cases[] = {
        {"Hello World", "WORLD", 6},
        {"Hello World", "o w", 4},
        {"abc", "ABCD", -1},
        {"abc", "", 0},
        {"", "", -1},
        {"", "a", -1},
        {"aaab", "AAB", 1},
        {"Subject: x", "subject:", 0},
        {"xyz", "q", -1},
    };
    for (const Case& c : cases) {
        const char* found = lib_stristr(c.text, c.pattern);
        // A hit must point into the searched text itself, at the expected offset.
        if (c.at < 0)
            EXPECT_EQ(found, nullptr) << c.text << " / " << c.pattern;
        else
            EXPECT_EQ(found, c.text + c.at) << c.text << " / " << c.pattern;
    }
}

TEST(Timing, TheClockFollowsTheProgramClockToTheMillisecond) {
    // The last digits are dropped downward: 1999999 us is 1999 ms, so second 1 and 999 ms. Before
    // 1970 the same holds: -1001 us becomes -2 ms, which is second -1 plus 998 ms.
    const struct {
        int64_t us;
        long long seconds;
        long nanoseconds;
    } cases[] = {
        {0, 0, 0},
        {1999999, 1, 999000000L},
        {1100000000LL * 1000000 + 456789, 1100000000, 456000000L},
        {-1, -1, 999000000L},
        {-1001, -1, 998000000L},
        {-1000000, -1, 0},
    };
    // The table calls lib_time_now and not lib_timer_start, which could take its first second from
    // one of these set times and keep it for the later tests.
    for (const auto& c : cases) {
        rtl_clock_set(c.us);
        long long seconds = 0;
        long nanoseconds = -1;
        lib_time_now(&seconds, &nanoseconds);
        EXPECT_EQ(c.seconds, seconds) << c.us;
        EXPECT_EQ(c.nanoseconds, nanoseconds) << c.us;
    }
    // Returns to the real clock, which the following tests compare with the system clock and with
    // real sleeps.
    rtl_clock_real();
}

TEST(Timing, TheClockGivesSecondsAndWholeMilliseconds) {
    long long seconds = 0;
    long nanoseconds = -1;
    lib_time_now(&seconds, &nanoseconds);
    const long long system = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // The two clocks are read one after the other, so a second may turn between the readings.
    EXPECT_LE(std::llabs(system - seconds), 2);
    EXPECT_GE(nanoseconds, 0);
    EXPECT_LT(nanoseconds, 1000000000L);
    EXPECT_EQ(nanoseconds % 1000000, 0);
}

TEST(Timing, TwoTimerValuesOneAndAHalfSecondsApartDifferByAboutFifteenHundred) {
    const int first = lib_timer_start();
    EXPECT_GE(first, 0);
    // The very first call gives less than 1000; the wider bound allows for tests that started the
    // timer earlier in the same process.
    EXPECT_LT(first, 60000);
    // More than one second, so that the whole seconds must change and both parts of the timer
    // value count. The upper bound below is loose because a sleep may last longer than asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int second = lib_timer_start();
    EXPECT_GE(second - first, 1500);
    EXPECT_LT(second - first, 10000);
}

TEST(Timing, TheStopwatchWritesTheDebugLineWithThousandsSeparators) {
    ReadLogOptions();
    const int now = lib_timer_start();
    // A start 12345 ms in the past stands in for a long wait. Only "12," is checked, which leaves
    // about 650 ms for delays before the count reaches 13,000.
    const int end = lib_timer_end("Loading the index", now - 12345);
    EXPECT_GE(end, now);
    EXPECT_TRUE(AnyLineHas("Loading the index took 12,")) << LogRingLines().back();
    EXPECT_TRUE(AnyLineHas(" milli-seconds"));
}

TEST(Timing, TheWarningTimerLogsOnlyWorkThatTookLongerThanTheLimit) {
    ReadLogOptions();
    warn_timer_end(warn_timer_start(), 100000, "quick work");
    EXPECT_FALSE(AnyLineHas("quick work"));
    // Moving the start back by 31 makes at least 31 ms elapsed against a limit of 30, so the line
    // is due without waiting.
    warn_timer_end(warn_timer_start() - 31, 30, "everypoint1");
    EXPECT_TRUE(AnyLineHas(" milli-seconds to do everypoint1"));
}

TEST(CrashState, TheModalPermissionIsGivenOnce) {
    EXPECT_FALSE(crash_modal_permission());
    crash_set_modal_permission(true);
    EXPECT_TRUE(crash_modal_permission());
    // Reading the permission used it up, so the second reading finds none.
    EXPECT_FALSE(crash_modal_permission());
    crash_set_modal_permission(true);
    // A permission withdrawn before it is read must not be given.
    crash_set_modal_permission(false);
    EXPECT_FALSE(crash_modal_permission());
}

TEST(CrashState, TheNoteKeepsTheLastTextUntilTaken) {
    crash_note_set("first");
    // The second note replaces the first instead of being added to it.
    crash_note_set("Show Modal during tcp callback");
    EXPECT_EQ(crash_note_take(), "Show Modal during tcp callback");
    EXPECT_TRUE(crash_note_take().IsEmpty());
    EXPECT_FALSE(crash_in_progress());
    crash_set_in_progress(true);
    EXPECT_TRUE(crash_in_progress());
    // Cleared again so that later tests do not run with a crash marked as in progress.
    crash_set_in_progress(false);
    EXPECT_FALSE(crash_in_progress());
}

} // namespace
