// What an idle program costs: the scheduler's 100 ms timer with the shell's three hooks set
// (empty here), the program's own idle handler (GuiUtilitiesIdle: the call-soon timer when it
// is due and the hang watchdog's heartbeat), the message ring and trace ring the program
// starts, and one status bar with its text, in the real message loop for two minutes of wall
// time. Reports the processor time used, scaled to one minute of idling, and the number of
// ticks and idle passes a second.
//
// What each idle tick still does: the tick's handler (CallMeTime) reads the clock twice for
// its slow-tick warning, walks the status bars (none animating), calls the every-tenth hook
// and ages the delayed calls; every fifth tick it formats its warning label and every tenth
// calls the every-second hook and log_flush. Each wake-up then runs the idle handler once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "controls/istatusbar.h"
#include "platform/vcl/application.h"
#include "runtime/frame.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/statusbar.h"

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
    for (auto _ : state) {
        ticks = idles = 0;
        const std::clock_t cpu_start = std::clock();
        const auto wall_start = std::chrono::steady_clock::now();
        const auto end = wall_start + std::chrono::duration<double>(seconds);
        Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
        const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double per_minute_ms = cpu / wall * 60.0 * 1000.0;
        state.counters["cpu_ms_per_idle_minute"] = per_minute_ms;
        state.counters["ticks_per_s"] = ticks / wall;
        state.counters["idle_passes_per_s"] = idles / wall;
        std::printf("idle for %.1f s: %.1f ms of processor time per idle minute (%.2f%%), "
                    "%.1f ticks/s, %.1f idle passes/s\n",
                    wall, per_minute_ms, per_minute_ms / 600.0, ticks / wall, idles / wall);
    }
    Application->OnIdle = nullptr;
}
BENCHMARK(IdleMinute)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
