// Tests of TTimer changed from worker threads: the change reaches the user-interface thread,
// where the tick runs; many threads at once leave a consistent timer; a change still queued
// when the timer is deleted is dropped.
#include "platform/vcl/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

struct ThreadProbe : TObject {
    std::vector<std::thread::id> tick_threads;
    void Tick(TObject*) { tick_threads.push_back(std::this_thread::get_id()); }
};

TEST(TimersFromThreads, EnabledFromAWorkerTicksOnTheUserInterfaceThread) {
    ThreadProbe probe;
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(1);
    timer.OnTimer = TNotifyEvent(&probe, &ThreadProbe::Tick);
    std::thread([&] { timer.SetEnabled(true); }).join();
    ASSERT_TRUE(LoopUntil([&] { return !probe.tick_threads.empty(); }));
    EXPECT_TRUE(timer.Enabled());
    for (const auto& id : probe.tick_threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
    // And off again from a worker: no tick after that change has been made.
    std::thread([&] { timer.SetEnabled(false); }).join();
    ASSERT_TRUE(LoopUntil([&] { return !timer.Enabled(); }));
    const std::size_t ticks = probe.tick_threads.size();
    RunLoopFor(50);
    EXPECT_EQ(ticks, probe.tick_threads.size());
}

TEST(TimersFromThreads, ManyWorkersAtOnceLeaveTheLastChangeOfEach) {
    ThreadProbe probe;
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(1);
    timer.OnTimer = TNotifyEvent(&probe, &ThreadProbe::Tick);
    std::vector<std::thread> workers;
    std::atomic<bool> go{false};
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) {
                timer.SetEnabled(i % 2 == 0);
                (void)timer.Enabled();
            }
            timer.SetInterval(3); // every worker's last word: off, interval 3
        });
    go = true;
    for (auto& w : workers)
        w.join();
    RunLoopFor(30);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(3u, timer.Interval());
    for (const auto& id : probe.tick_threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
    const std::size_t ticks = probe.tick_threads.size();
    RunLoopFor(30);
    EXPECT_EQ(ticks, probe.tick_threads.size());
}

TEST(TimersFromThreads, AChangeQueuedWhenTheTimerIsDeletedIsDropped) {
    ThreadProbe probe;
    auto* timer = new TTimer(nullptr);
    timer->SetEnabled(false);
    timer->SetInterval(1);
    timer->OnTimer = TNotifyEvent(&probe, &ThreadProbe::Tick);
    std::thread([&] { timer->SetEnabled(true); }).join();
    delete timer; // before the loop could make the queued change
    RunLoopFor(50);
    EXPECT_TRUE(probe.tick_threads.empty());
}

} // namespace
