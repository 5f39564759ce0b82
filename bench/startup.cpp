// Start-up benchmark: the time from starting the program to its idle loop, and its resident
// memory once idle, beside an empty Qt Widgets program's. Each run starts a real process (the
// entry program in its "idle" mode, which runs the whole start-up and shell start and reports
// at its first idle moment) from a private folder. Prints the numbers the processes report
// themselves; the benchmark's own time is the wall time from start to exit.
#include "platform/rtl/spawn.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path Install(const char* name) {
    fs::path folder = fs::temp_directory_path() / ("qm-bench-startup-" + std::string(name));
    fs::create_directories(folder);
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / name, folder / name,
                  fs::copy_options::overwrite_existing);
    std::ofstream(folder / "entry_mode.txt") << "idle";
    return folder / name;
}

void StartToIdle(benchmark::State& state, const char* name) {
    fs::path program = Install(name);
    double idle_us = 0, rss_kib = 0;
    for (auto _ : state) {
        const char* argv[] = {program.c_str(), nullptr};
        int pid = 0, code = -1;
        rtl_spawn_options options;
        if (rtl_spawn(argv, options, &pid) != 0 || rtl_spawn_wait(pid, 60000, &code) != 1 ||
            code != 0) {
            state.SkipWithError("the program did not start and end");
            return;
        }
        std::ifstream report(program.parent_path() / "entry_out.txt");
        std::string word;
        long long us = 0;
        long kib = 0;
        while (report >> word)
            if (word == "idle" && report >> us >> kib) break;
        idle_us += static_cast<double>(us);
        rss_kib += static_cast<double>(kib);
    }
    state.counters["start_to_idle_ms"] =
        benchmark::Counter(idle_us / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["idle_rss_kib"] =
        benchmark::Counter(rss_kib, benchmark::Counter::kAvgIterations);
}

void BM_QuillmateStartToIdle(benchmark::State& state) {
    StartToIdle(state, "entry_testprog");
}

void BM_EmptyQtStartToIdle(benchmark::State& state) {
    StartToIdle(state, "emptyqt_testprog");
}

} // namespace

BENCHMARK(BM_QuillmateStartToIdle)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EmptyQtStartToIdle)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
