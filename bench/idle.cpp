// What the idle program costs beside an idle bare Qt program, both as their users run them:
// the program as shipped (bench/computer.h: its own folders, an account on the Quillpost test
// server on loopback, logged in, its tray icon docked in a real tray host, its long poll
// held) and the yardstick (bench/emptyqt/trayqt_testprog.cpp: a tray icon and a 100 ms timer
// doing nothing), side by side under one trayer on this X display (run under xvfb-run). Both
// are measured from outside in the same rounds of wall time: the processor time of the
// process's threads (the kernel's nanoseconds of each) scaled to a minute, and the wake-ups a
// second (voluntary context switches summed over the process's threads, and those of the main
// thread), with the program's wake-ups per thread. Arguments: the seconds of a round, the
// rounds.
//
// The wake-ups a second the idle program has, as measured (per thread, printed with every
// round: 6.0 in all beside the yardstick's 10.0; main thread 5.0; processor time 58-150 ms a
// minute beside 59-117, median of twelve rounds 71.2 beside 64.4, per-round ratio median 1.07
// (0.88-1.28), at load averages of 6-14 on 16 cores, with the program before the ticks went
// in pairs at 74-176 beside 33-110 in nine rounds of the same hour, 124.8 beside 69.1, ratio
// median 1.81), and why each is there:
//   - main thread, 5: the scheduler's ticks, in pairs (runtime/scheduler.h): while nothing
//     shown moves with the tenths (no alert blinks, the session does not synchronise, no
//     status ball moves) and no delayed call is due within two tenths, the timer wakes every
//     200 ms and runs two 100 ms ticks in a row, so that the hooks (the 0.1 s, 1 s and 10 s
//     ones) and the delayed calls keep their rhythm in tenths. The presence check every 0.2 s
//     rides on them: the first tick of a pair decides on the pointer's place and the screen
//     saver extension's idle time that the pair before asked the X server for over a
//     connection of its own, and the second asks again, so it neither waits for the answers
//     nor wakes Qt's X connection thread (it adds system calls to each wake-up: xcb's poll
//     before the write, the write of the two questions, one read of both answers; no
//     wake-up). It is the one thing of the idle program that needs a wake-up five times a
//     second: a check needs the server's fresh answers to see input. The idle handler's pass
//     after each wake-up runs in it and beats the hang watchdog's heartbeat, so the
//     watchdog posts it no message (it posts one only to a heartbeat two or more seconds
//     old);
//   - the hang watchdog's thread, 1 (1.00): it looks at the heartbeat once a second;
//   - Qt's X connection thread, 0: the tray host sends nothing while the icon stays;
//   - the program's other threads (gmain, QDBusConnection and three of its own), 0;
//   - the long poll: its reply and the next poll when the server ends its hold (once a
//     minute at most), on the main thread.
// With every tick on its own (ten wake-ups a second on the main thread, as the yardstick's
// timer) the program took 93.6 ms a minute beside 51.3 (ratio 1.82), and with the tick's
// work left out 64-73 beside 44-52: about two thirds of the difference was the kernel's side
// of the wake-ups (perf record -p, cpu-clock samples: 57% of the program's samples in the
// kernel, mostly ppoll's timer set-up and cancel and the switch back), which only fewer
// wake-ups take away. The tray no longer works out its picture at every tick, only while an
// alert blinks or the session synchronises, or when an input it reads without a notice
// changed (notify/traystate.h); an idle tick allocates nothing. Earlier, the once-a-second
// pick stopped telling the tray, the strips and the account page of a status they already
// show (SyncStatusRecheck) and stopped writing two unchanged debug lines a second, and the
// tray stopped working out all ten icon files' paths and its whole hint at every tick.
// A tracer attached to the program (strace, perf record -p) stops its threads and doubles
// these counts while it is there (21 a second on the main thread were measured so): measure
// without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/computer.h"
#include "bench/traystrip.h"
#include "platform/rtl/environ.h"
#include "tests/quillpost/testserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::mutex lock;
std::set<int> listening; // connections that sent a long poll

void IdleMinute(benchmark::State& state) {
    if (!rtl_getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    quillpost::Server server;
    server.store().AddUser("alice", "secret", "alice@example.org");
    server.SetTranscriptSink([](const quillpost::TranscriptEntry& entry) {
        if (entry.direction == 'C' && entry.line.rfind("xlisten", 0) == 0) {
            std::lock_guard<std::mutex> hold(lock);
            listening.insert(entry.connection);
        }
    });
    std::string error;
    if (!server.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::TrayHost host;
    bench::TrayStrip strip;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    strip.KeepAsEmpty();
    bench::Computer program(fs::temp_directory_path() / "qm-bench-idle");
    program.Prepare(server.plain_port());
    const int bare = spawn_testing::Spawn({std::string(QM_TEST_BIN_DIR) + "/trayqt_testprog"},
                                          spawn_testing::OnThisDisplay({}));
    if (!host.started() || !strip.open() || bare <= 0 || !program.Start()) {
        state.SkipWithError("the tray host or a program did not start");
        spawn_testing::KillHard(bare);
        return;
    }
    // Both icons docked and the long poll held; then a settling time for the first listing
    // and rescan.
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < limit) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!listening.empty() && strip.Changed() >= 256) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double seconds = static_cast<double>(state.range(0));
    const int rounds = static_cast<int>(state.range(1));
    for (auto _ : state) {
        std::vector<double> ours_ms, bare_ms, ours_wake, bare_wake, ours_main, bare_main;
        for (int round = 1; round <= rounds; ++round) {
            const bench::ProcessFigures ours0 = bench::ReadProcess(program.pid());
            const bench::ProcessFigures bare0 = bench::ReadProcess(bare);
            const auto begun = Clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const bench::ProcessFigures ours1 = bench::ReadProcess(program.pid());
            const bench::ProcessFigures bare1 = bench::ReadProcess(bare);
            const double wall = std::chrono::duration<double>(Clock::now() - begun).count();
            ours_ms.push_back((ours1.cpu_seconds - ours0.cpu_seconds) / wall * 60000);
            bare_ms.push_back((bare1.cpu_seconds - bare0.cpu_seconds) / wall * 60000);
            ours_wake.push_back((ours1.wakeups - ours0.wakeups) / wall);
            bare_wake.push_back((bare1.wakeups - bare0.wakeups) / wall);
            ours_main.push_back((ours1.main_wakeups - ours0.main_wakeups) / wall);
            bare_main.push_back((bare1.main_wakeups - bare0.main_wakeups) / wall);
            std::printf("round %d (%.0f s): program %.1f ms/min, %.1f wake-ups/s (main thread "
                        "%.1f); bare Qt with tray %.1f ms/min, %.1f wake-ups/s (main %.1f)\n",
                        round, wall, ours_ms.back(), ours_wake.back(), ours_main.back(),
                        bare_ms.back(), bare_wake.back(), bare_main.back());
            std::printf("  program's threads (wake-ups/s):");
            for (const auto& [tid, thread] : ours1.threads) {
                const auto before = ours0.threads.find(tid);
                const long start = before == ours0.threads.end() ? 0 : before->second.second;
                std::printf(" %s[%s] %.2f", thread.first.c_str(), tid.c_str(),
                            (thread.second - start) / wall);
            }
            std::printf("\n  bare Qt's threads (wake-ups/s):");
            for (const auto& [tid, thread] : bare1.threads) {
                const auto before = bare0.threads.find(tid);
                const long start = before == bare0.threads.end() ? 0 : before->second.second;
                std::printf(" %s[%s] %.2f", thread.first.c_str(), tid.c_str(),
                            (thread.second - start) / wall);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        state.counters["program_ms_per_min"] = Median(ours_ms);
        state.counters["bareqt_ms_per_min"] = Median(bare_ms);
        state.counters["cpu_ratio"] = Median(ours_ms) / std::max(Median(bare_ms), 1e-9);
        state.counters["program_wakeups_per_s"] = Median(ours_wake);
        state.counters["bareqt_wakeups_per_s"] = Median(bare_wake);
        state.counters["wakeup_ratio"] = Median(ours_wake) / std::max(Median(bare_wake), 1e-9);
        state.counters["program_main_wakeups_per_s"] = Median(ours_main);
        state.counters["bareqt_main_wakeups_per_s"] = Median(bare_main);
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        if (listening.empty()) state.SkipWithError("the program never held its long poll");
    }
    program.Stop();
    std::system(("kill " + std::to_string(bare)).c_str());
    if (rtl_spawn_wait(bare, 10000, nullptr) == 0) spawn_testing::KillHard(bare);
    server.SetTranscriptSink(nullptr);
    server.Stop();
}
BENCHMARK(IdleMinute)
    ->ArgNames({"seconds", "rounds"})
    ->Args({60, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
