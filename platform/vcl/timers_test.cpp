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

namespace {

struct ThreadProbe : TObject {
    std::vector<std::thread::id> tick_threads;
    void Tick(TObject*) { tick_threads.push_back(std::this_thread::get_id()); }
};

// Runs the loop until done() or a generous limit; gives done().
template <class Pred> bool LoopUntil(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    TTimer wake(nullptr);
    wake.SetInterval(5);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() > limit; });
    return done();
}

void RunFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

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
    RunFor(50);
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
    RunFor(30);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(3u, timer.Interval());
    for (const auto& id : probe.tick_threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
    const std::size_t ticks = probe.tick_threads.size();
    RunFor(30);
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
    RunFor(50);
    EXPECT_TRUE(probe.tick_threads.empty());
}

} // namespace
