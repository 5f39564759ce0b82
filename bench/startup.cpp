// Start-up benchmark: the time from starting the program to its idle loop, and its resident
// memory once idle, beside an empty Qt Widgets program's. Each run starts a real process (the
// entry program in its "idle" mode, which runs the whole start-up and shell start and reports
// at its first idle moment) from a private folder. Prints the numbers the processes report
// themselves; the benchmark's own time is the wall time from start to exit. The two programs
// are started in turns within one benchmark (program, yardstick, program, ...), so that the
// machine's load falls on both alike; both run on Qt's own event dispatcher and show no
// window by their first idle moment.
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

// Runs the program once to its first idle moment and adds what it reported; false when it
// did not start and end cleanly.
bool RunOnce(const fs::path& program, double* idle_us, double* rss_kib) {
    const char* argv[] = {program.c_str(), nullptr};
    int pid = 0, code = -1;
    rtl_spawn_options options;
    if (rtl_spawn(argv, options, &pid) != 0 || rtl_spawn_wait(pid, 60000, &code) != 1 || code != 0)
        return false;
    std::ifstream report(program.parent_path() / "entry_out.txt");
    std::string word;
    long long us = 0;
    long kib = 0;
    while (report >> word)
        if (word == "idle" && report >> us >> kib) break;
    *idle_us += static_cast<double>(us);
    *rss_kib += static_cast<double>(kib);
    return true;
}

// Each iteration starts the program and then the empty Qt program.
void BM_StartToIdleInTurns(benchmark::State& state) {
    const fs::path quillmate = Install("entry_testprog");
    const fs::path empty_qt = Install("emptyqt_testprog");
    double quillmate_us = 0, quillmate_kib = 0, empty_us = 0, empty_kib = 0;
    for (auto _ : state) {
        if (!RunOnce(quillmate, &quillmate_us, &quillmate_kib) ||
            !RunOnce(empty_qt, &empty_us, &empty_kib)) {
            state.SkipWithError("a program did not start and end");
            return;
        }
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["quillmate_start_to_idle_ms"] = benchmark::Counter(quillmate_us / 1000, average);
    state.counters["emptyqt_start_to_idle_ms"] = benchmark::Counter(empty_us / 1000, average);
    state.counters["quillmate_idle_rss_kib"] = benchmark::Counter(quillmate_kib, average);
    state.counters["emptyqt_idle_rss_kib"] = benchmark::Counter(empty_kib, average);
    if (empty_us > 0) state.counters["start_ratio"] = quillmate_us / empty_us;
}

} // namespace

BENCHMARK(BM_StartToIdleInTurns)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
