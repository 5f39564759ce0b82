// The rescan of a shared folder of 100,000 files in 1,000 folders in which one file changed,
// with the longest time the user-interface thread is held by one piece of it (the start, a
// slice, the end), beside `find` listing the same tree with times and sizes:
//  - FullRescanOneChanged: the whole tree listed and compared (SyncRescanLocalXFiles);
//  - WatchedRescanOneChanged: what the folder watcher's report of the one changed folder
//    leads to (only that folder listed and compared);
//  - Find: `find TREE -printf "%T@ %s %p\n"` into /dev/null, as a child process.
// Reported: the whole time of the rescan, and longest_pause_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"
#include "sync/xfilestatus.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A text and a number (appended, which keeps GCC's optimiser from a false -Wrestrict on
// "literal" + std::string).
std::string Numbered(const char* text, int number) {
    std::string joined = text;
    joined += std::to_string(number);
    return joined;
}

// QM_BENCH_RESCAN_FOLDERS sets another number of folders (for a quick look).
const int kFolders = std::getenv("QM_BENCH_RESCAN_FOLDERS")
                         ? std::atoi(std::getenv("QM_BENCH_RESCAN_FOLDERS"))
                         : 1000;
constexpr int kFilesPerFolder = 100;

fs::path root;
std::unique_ptr<TPreferences> prefs;
int32_t next_time = 1'700'000'000;

void Setup() {
    if (prefs) return;
    Application->Initialize();
    const char* tmp = std::getenv("TMPDIR");
    root = fs::path(tmp ? tmp : "/tmp") / "qm-bench-rescan";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = root / "shared" / Numbered("album", f / 100) / Numbered("d", f);
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            std::ofstream(folder / (Numbered("p", i) + ".jpg")) << "x";
    }
    prefs = std::make_unique<TPreferences>(
        PrefsFolders{(root.string() + "/user/").c_str(), (root.string() + "/program/").c_str()});
    Preferences = prefs.get();
    sync_shared_folder = (root / "shared").string().c_str();
    XFileIndexInit();
    XFileIndex top;
    top.name = "";
    XFileAdd(top, false);
    // The first rescan makes the index.
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
}

// The folder of the file that changes, and its name in the index.
int ChangedFolder() {
    return kFolders / 2;
}
std::string ChangedFolderName() {
    return Numbered("album", ChangedFolder() / 100) + "/" + Numbered("d", ChangedFolder());
}
std::string ChangedName() {
    return ChangedFolderName() + "/p7.jpg";
}

// Changes one file: a new time, which a rescan must find.
void ChangeOneFile() {
    const fs::path file = root / "shared" / ChangedName();
    std::ofstream(file) << "xy";
    fs::last_write_time(
        file, std::chrono::file_clock::from_sys(
                  std::chrono::system_clock::time_point(std::chrono::seconds(++next_time))));
}

// Runs the started rescan to its end as the loop's call-soon passes would; gives the longest
// pass, the starting call included (`start_ms`).
double RunToEnd(double start_ms) {
    double longest = start_ms;
    int passes = 0;
    // QM_BENCH_RESCAN_PASSES: every pass's time on the error stream.
    const bool show = std::getenv("QM_BENCH_RESCAN_PASSES") != nullptr;
    while (SyncRescanRunning()) {
        const auto begin = Clock::now();
        PendingCallsTimerCall(nullptr);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (show && ms > 20) std::fprintf(stderr, "pass %d: %.1f ms\n", passes, ms);
        longest = std::max(longest, ms);
        ++passes;
    }
    if (show) std::fprintf(stderr, "start %.1f ms, %d passes\n", start_ms, passes);
    return longest;
}

template <class Start> void Measure(benchmark::State& state, Start start) {
    Setup();
    double longest = 0;
    for (auto _ : state) {
        ChangeOneFile();
        const auto begin = Clock::now();
        start();
        const double start_ms =
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        const double pause = RunToEnd(start_ms);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        longest = std::max(longest, pause);
        state.SetIterationTime(seconds);
        const int at = XFileFindIndex(ChangedName().c_str(), -1);
        if (at < 0 || !XFiles.Item(at).modified_since_put) {
            state.SkipWithError("the changed file was not found");
            break;
        }
        XFiles.Item(at).modified_since_put = false;
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["records"] = XFiles.Count();
}

void FullRescanOneChanged(benchmark::State& state) {
    Measure(state, [] { SyncRescanLocalXFiles(""); });
}

void WatchedRescanOneChanged(benchmark::State& state) {
    Measure(state, [] {
        // The report the watcher gives for the changed file's folder.
        const AnsiString watched = sync_shared_folder;
        std::string below = "/";
        below += ChangedFolderName();
        OnLocalXFileChange(nullptr, watched, watched + below.c_str(), false);
        OnLocalXFileChangeDo(nullptr);
    });
}

void Find(benchmark::State& state) {
    Setup();
    const std::string command =
        "find '" + (root / "shared").string() + "' -printf '%T@ %s %p\\n' > /dev/null";
    for (auto _ : state) {
        const auto begin = Clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
}

} // namespace

BENCHMARK(FullRescanOneChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(WatchedRescanOneChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Find)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Preferences = nullptr;
    prefs.reset();
    fs::remove_all(root);
    return 0;
}
