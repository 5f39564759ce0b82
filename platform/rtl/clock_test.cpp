// Tests of the program's one clock: the moment and the tick count set, moved and given back,
// and a clock set or taken away by one thread while others read it.
#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

int64_t SystemUs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

uint32_t SystemTick() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

struct RealAfter {
    ~RealAfter() { rtl_clock_real(); }
};

} // namespace

TEST(Clock, UnsetItIsTheSystemsWallClockAndMonotonicCount) {
    rtl_clock_real();
    EXPECT_FALSE(rtl_clock_is_set());
    const int64_t before = SystemUs();
    const uint32_t tick_before = SystemTick();
    const int64_t us = rtl_clock_now_us();
    const time_t seconds = rtl_time();
    const uint32_t tick = rtl_tick_ms();
    const int64_t after = SystemUs();
    const uint32_t tick_after = SystemTick();
    EXPECT_GE(us, before);
    EXPECT_LE(us, after);
    EXPECT_GE(int64_t(seconds), before / 1000000);
    EXPECT_LE(int64_t(seconds), after / 1000000);
    EXPECT_LE(uint32_t(tick - tick_before), uint32_t(tick_after - tick_before));
    // A real clock cannot be moved.
    EXPECT_FALSE(rtl_clock_advance(5000000));
    EXPECT_FALSE(rtl_clock_is_set());
}

// Each step sets or moves the clock; afterwards the moment and the tick count have moved by
// the step's amount from where the first setting put them.
TEST(Clock, SettingAndAdvancingMoveTheMomentAndTheTickCountTogether) {
    RealAfter real;
    struct Step {
        bool set; // set to `value`, else advance by it
        int64_t value;
        int64_t moment_us;  // the moment afterwards
        int64_t tick_moved; // milliseconds since the first setting
    } steps[] = {
        {true, 1700000000123456, 1700000000123456, 0},
        {false, 0, 1700000000123456, 0},                   // nothing moves on its own
        {false, 1500, 1700000000124956, 1},                // 1.5 ms: the tick shows 1
        {false, 3600000000, 1700003600124956, 3600001},    // an hour
        {false, -7200000000, 1699996400124956, -3599999},  // back two hours
        {true, 1700000010123456, 1700000010123456, 10000}, // set again: ten seconds later
    };
    uint32_t first_tick = 0;
    for (const Step& s : steps) {
        if (s.set)
            rtl_clock_set(s.value);
        else
            ASSERT_TRUE(rtl_clock_advance(s.value));
        if (&s == &steps[0]) first_tick = rtl_tick_ms();
        EXPECT_TRUE(rtl_clock_is_set());
        EXPECT_EQ(rtl_clock_now_us(), s.moment_us) << s.value;
        EXPECT_EQ(int64_t(rtl_time()), s.moment_us / 1000000) << s.value;
        EXPECT_EQ(int32_t(rtl_tick_ms() - first_tick), s.tick_moved) << s.value;
    }
    // The first setting took the tick count where the system's was.
    rtl_clock_real();
    rtl_clock_set(1);
    EXPECT_LE(uint32_t(SystemTick() - rtl_tick_ms()), 1000u);
    // Back to real: the moment is the system's again.
    rtl_clock_real();
    EXPECT_FALSE(rtl_clock_is_set());
    EXPECT_GT(rtl_clock_now_us(), int64_t(1700000000) * 1000000 + 86400000000LL * 365);
}

TEST(Clock, LocalFieldsNameTheMomentTheLocalClockShows) {
    RealAfter real;
    const char* old_tz = getenv("TZ");
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case {
        int y, mo, d, h, mi, s, ms;
        bool ok;
        int64_t us;
    } cases[] = {
        {2024, 12, 31, 23, 59, 30, 250, true, 1735685970250000}, // winter: UTC+1
        {2000, 2, 29, 12, 0, 0, 0, true, 951822000000000},       // leap day
        {2024, 7, 1, 12, 0, 0, 0, true, 1719828000000000},       // summer: UTC+2
        {2023, 2, 29, 12, 0, 0, 0, false, 0},                    // no such day
        {2024, 13, 1, 0, 0, 0, 0, false, 0},
        {2024, 1, 1, 24, 0, 0, 0, false, 0},
        {2024, 1, 1, 0, 0, 0, 1000, false, 0},
    };
    for (const Case& c : cases) {
        rtl_clock_set(42);
        EXPECT_EQ(rtl_clock_set_local(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), c.ok) << c.y << c.mo;
        EXPECT_EQ(rtl_clock_now_us(), c.ok ? c.us : 42) << c.y << "-" << c.mo << "-" << c.d;
    }
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Clock, ReadersOnWorkerThreadsSeeOneWholeClockWhileAnotherThreadChangesIt) {
    rtl_clock_real();
    const int64_t leap = 951825600000000, last = 946684799999000;
    const int64_t start = rtl_clock_now_us();

    constexpr int kReaders = 4;
    std::atomic<bool> done{false};
    std::atomic<int> started{0}, readings{0};
    std::thread changer([&] {
        // The changes begin once every reader reads.
        while (started < kReaders)
            std::this_thread::yield();
        for (int i = 0; i < 30000; ++i) {
            if (i % 3 == 2)
                rtl_clock_real();
            else
                rtl_clock_set(i % 3 ? last : leap);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    std::vector<int64_t> system_readings[kReaders];
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            ++started;
            while (!done) {
                const int64_t v = rtl_clock_now_us();
                ++readings;
                if (v == leap || v == last) continue;
                system_readings[r].push_back(v);
            }
        });
    changer.join();
    for (std::thread& t : readers)
        t.join();
    rtl_clock_real();
    const int64_t end = rtl_clock_now_us();

    EXPECT_GT(readings.load(), 0);
    // Every other reading is the system's time of the moment.
    int odd = 0;
    for (const auto& list : system_readings)
        for (int64_t v : list)
            odd += v < start || v > end;
    EXPECT_EQ(odd, 0);
}
