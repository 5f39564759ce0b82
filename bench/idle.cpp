// What an idle program costs beside what an idle Qt program costs. The program's side: the
// scheduler's 100 ms timer with the shell's three hooks set (empty here), the program's own
// idle handler (GuiUtilitiesIdle: the call-soon timer when it is due and the hang watchdog's
// heartbeat), the message ring and trace ring the program starts, and one status bar with its
// text, in the real message loop. The yardstick (bench/emptyqt/idleqt_testprog.cpp) is a bare
// Qt Widgets program whose only work is a 100 ms timer doing nothing, on the same Qt platform
// and dispatcher (QT_NO_GLIB, as the program sets), started as a child process.
//
// Each round idles for the same wall time (two minutes by default) in both, in one of two
// ways: side by side (the yardstick runs during the program's round, so that the machine's
// load falls on both alike) or in turns (the program's round, then the yardstick's alone).
// Reports per round and as medians the processor time used (the whole process, every
// thread), scaled to one minute of idling, for the program, the yardstick and their
// difference (the program's own share), and the wake-ups a second of each (voluntary context
// switches of the thread that runs the loop) and the program's ticks and idle passes a second.
//
// What each idle tick still does in the program, above the bare Qt timer's dispatch:
//   - two application-wide event filters of the layer look at the timer's event (the
//     desktop-setting watch and the mouse-button watch: one type compare each);
//   - the timer's slot: the dispatch point (exception guard, sender recorded), the tick's
//     handler and CallMeTime, which records one entry in the trace ring (the forwarders on
//     the way and the status bar walk record none);
//   - CallMeTime reads the clock twice (its slow-tick warning), looks at each registered
//     status bar's ball flag (none shown), calls the every-tenth hook (the shell's three module
//     hooks) and ages the delayed calls only when there are some; every tenth tick it calls
//     the every-second hook (six module hooks) and log_flush (nothing to write); every
//     hundredth the every-ten-seconds hook;
//   - when the loop is about to wait, the idle handler once (through the dispatch point): a
//     look at the call-soon timer (off) and the watchdog's heartbeat (one time() and an
//     atomic store);
//   - the loop itself: one pass of Qt's dispatcher per wake-up, as Qt's own exec makes.
// The statements of the traced folders on that path also run the trace's statement hook.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/procstatus.h"
#include "controls/istatusbar.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "runtime/frame.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/statusbar.h"
#include "runtime/trace.h"

namespace fs = std::filesystem;

namespace {

int ticks = 0;
int idles = 0;

void CountTick(void*) {
    ++ticks;
}
void Nothing(void*) {}

struct Idle : TObject {
    void Run(TObject* sender, bool& done) {
        ++idles;
        GuiUtilitiesIdle(sender, done);
    }
};

struct Figures {
    double cpu_ms_per_minute = 0;
    double wakeups_per_s = 0;
};

// The program's idle loop for the given wall time.
Figures ProgramRound(double seconds, double* ticks_per_s, double* idles_per_s) {
    ticks = idles = 0;
    const long switches_start = ThreadVoluntarySwitches();
    const std::clock_t cpu_start = std::clock();
    const auto wall_start = std::chrono::steady_clock::now();
    const auto end = wall_start + std::chrono::duration<double>(seconds);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const long switches = ThreadVoluntarySwitches() - switches_start;
    *ticks_per_s = ticks / wall;
    *idles_per_s = idles / wall;
    return {cpu / wall * 60.0 * 1000.0, switches / wall};
}

// Starts the yardstick for the given wall time; gives its process id, or 0.
int StartYardstick(double seconds, const fs::path& report) {
    fs::remove(report);
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/idleqt_testprog";
    const std::string time = std::to_string(seconds);
    const char* argv[] = {program.c_str(), time.c_str(), report.c_str(), nullptr};
    rtl_spawn_options options;
    int pid = 0;
    return rtl_spawn(argv, options, &pid) == 0 ? pid : 0;
}

// Waits for the yardstick and reads its report; false when it did not end cleanly.
bool EndYardstick(int pid, const fs::path& report, Figures* figures) {
    int code = -1;
    if (rtl_spawn_wait(pid, 600000, &code) != 1 || code != 0) return false;
    std::ifstream in(report);
    std::string word;
    double wall = 0, cpu = 0;
    long yard_ticks = 0, switches = 0;
    if (!(in >> word >> wall >> cpu >> yard_ticks >> switches) || word != "idle" || wall <= 0)
        return false;
    figures->cpu_ms_per_minute = cpu / wall * 60.0 * 1000.0;
    figures->wakeups_per_s = switches / wall;
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Arguments: the wall time of one round in seconds, the number of rounds, and 1 to run the
// yardstick side by side with the program (0: in turns).
void IdleMinute(benchmark::State& state) {
    Application->Initialize();
    // The rings the program's start-up makes (log_options' defaults).
    fmsg_init(250);
    msg_ring_init(100);
    Idle idle;
    Application->OnIdle = TIdleEvent(&idle, &Idle::Run);
    SetOnEveryPoint1(&CountTick, nullptr);
    SetOnEvery1(&Nothing, nullptr);
    SetOnEvery10(&Nothing, nullptr);
    IStatusBar bar(nullptr);
    bar.Panels()->Add();
    bar.Panels()->Add();
    StatusText(&bar, "Idle");
    const double seconds = static_cast<double>(state.range(0));
    const int rounds = static_cast<int>(state.range(1));
    const bool side_by_side = state.range(2) != 0;
    // A name of this run's own, so that two benchmarks running at once keep apart.
    const fs::path report =
        fs::temp_directory_path() /
        ("qm-bench-idle-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt");
    for (auto _ : state) {
        std::vector<double> program_ms, yard_ms, share_ms, program_wake, yard_wake, tick_rate,
            idle_rate;
        for (int round = 0; round < rounds; ++round) {
            int pid = side_by_side ? StartYardstick(seconds, report) : 0;
            if (side_by_side && !pid) {
                state.SkipWithError("the yardstick did not start");
                break;
            }
            double tick_per_s = 0, idle_per_s = 0;
            const Figures program = ProgramRound(seconds, &tick_per_s, &idle_per_s);
            if (!side_by_side) pid = StartYardstick(seconds, report);
            Figures yard;
            if (!pid || !EndYardstick(pid, report, &yard)) {
                state.SkipWithError("the yardstick did not run and end");
                break;
            }
            program_ms.push_back(program.cpu_ms_per_minute);
            yard_ms.push_back(yard.cpu_ms_per_minute);
            share_ms.push_back(program.cpu_ms_per_minute - yard.cpu_ms_per_minute);
            program_wake.push_back(program.wakeups_per_s);
            yard_wake.push_back(yard.wakeups_per_s);
            tick_rate.push_back(tick_per_s);
            idle_rate.push_back(idle_per_s);
            std::printf("round %d (%s, %.0f s): program %.1f ms/min, %.1f wake-ups/s, %.1f "
                        "ticks/s, %.1f idle passes/s; bare Qt %.1f ms/min, %.1f wake-ups/s; "
                        "program's own share %.1f ms/min\n",
                        round + 1, side_by_side ? "side by side" : "in turns", seconds,
                        program.cpu_ms_per_minute, program.wakeups_per_s, tick_per_s, idle_per_s,
                        yard.cpu_ms_per_minute, yard.wakeups_per_s, share_ms.back());
            std::fflush(stdout);
        }
        if (program_ms.empty()) break;
        state.counters["program_ms_per_min"] = Median(program_ms);
        state.counters["bareqt_ms_per_min"] = Median(yard_ms);
        state.counters["own_share_ms_per_min"] = Median(share_ms);
        state.counters["program_wakeups_per_s"] = Median(program_wake);
        state.counters["bareqt_wakeups_per_s"] = Median(yard_wake);
        state.counters["ticks_per_s"] = Median(tick_rate);
        state.counters["idle_passes_per_s"] = Median(idle_rate);
    }
    fs::remove(report);
    Application->OnIdle = nullptr;
}
BENCHMARK(IdleMinute)
    ->ArgNames({"seconds", "rounds", "side_by_side"})
    ->Args({120, 3, 1})
    ->Args({120, 2, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
