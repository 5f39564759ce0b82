// Tests of the settable clock behind Now(): a clock set or taken away by one thread while
// others read the time.
#include "platform/vcl/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TDateTime LeapDayNoon() {
    return EncodeDate(2000, 2, 29) + EncodeTime(12, 0, 0, 0);
}

TDateTime LastMomentOf1999() {
    return EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999);
}

} // namespace

TEST(Clock, ReadersOnWorkerThreadsSeeOneWholeClockWhileAnotherThreadChangesIt) {
    SetNowClock(nullptr);
    const double leap = LeapDayNoon().Val, last = LastMomentOf1999().Val;
    const double start = Now().Val;

    constexpr int kReaders = 4;
    std::atomic<bool> done{false};
    std::atomic<int> started{0}, readings{0};
    std::thread changer([&] {
        // The changes begin once every reader reads.
        while (started < kReaders)
            std::this_thread::yield();
        const NowClock clocks[] = {LeapDayNoon, LastMomentOf1999, nullptr};
        for (int i = 0; i < 30000; ++i)
            SetNowClock(clocks[i % 3]);
        done = true;
    });
    std::vector<std::thread> readers;
    std::vector<double> system_readings[kReaders];
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            ++started;
            while (!done) {
                const double v = Now().Val;
                ++readings;
                if (v == leap || v == last) continue;
                system_readings[r].push_back(v);
            }
        });
    changer.join();
    for (std::thread& t : readers)
        t.join();
    SetNowClock(nullptr);
    const double end = Now().Val;

    EXPECT_GT(readings.load(), 0);
    // Every other reading is the system's time of the moment.
    int odd = 0;
    for (const auto& list : system_readings)
        for (double v : list)
            odd += v < start || v > end;
    EXPECT_EQ(odd, 0);
    EXPECT_GE(Now().Val, end);
}
