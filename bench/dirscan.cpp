// Speed of the recursive folder scan on trees of 100,000 files (1,000 folders of 100 files,
// and 100 folders of 1,000 files; with exact times and folder entries, as the sync subsystem
// scans), beside `find` listing the same tree with each entry's size and time. Each tree is
// built once under $TMPDIR (or /tmp) in "quillmate-bench-dirscan-<folders>x<files>" and kept
// for later runs. Tracing is on, as in the program; bench/compare-trace.sh runs this beside a
// build without tracing. The listing is the shipped one: horolink's, loaded from beside the
// benchmark as the program loads it from beside itself (the build makes the library with
// every benchmark), with the program's memory tracker installed; without the library the scan
// benchmark stops with an error instead of measuring another listing. Run it with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true to interleave the
// scan with find.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "foundation/dirscan.h"
#include "foundation/timebind.h"
#include "runtime/memtrack.h"
#include "runtime/trace.h"
#include "platform/rtl/spawn.h"

namespace {

namespace fs = std::filesystem;

// The tree of `folders` folders of `files` files each, made on first use.
const std::string& Tree(int folders, int files) {
    static std::map<std::pair<int, int>, std::string> made;
    std::string& root = made[{folders, files}];
    if (!root.empty()) return root;
    const char* tmp = std::getenv("TMPDIR");
    fs::path path =
        fs::path(tmp && *tmp ? tmp : "/tmp") /
        ("quillmate-bench-dirscan-" + std::to_string(folders) + "x" + std::to_string(files));
    fs::path done = path / "complete";
    if (!fs::exists(done)) {
        fs::remove_all(path);
        for (int f = 0; f < folders; ++f) {
            fs::path folder = path / ("folder" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < files; ++i)
                std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << i;
        }
        std::ofstream(done) << "ok";
    }
    root = path.string();
    return root;
}

void BM_RecursiveDirectoryScan(benchmark::State& state) {
    const AnsiString root =
        Tree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))).c_str();
    AList<DirResult> list;
    if (!timelib_has_find()) {
        state.SkipWithError("libhorolink.so is not beside the benchmark (build the horolink "
                            "target): the shipped listing cannot be measured");
        return;
    }
    for (auto _ : state) {
        RecursiveDirectoryScan(root, true, &list, true);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["entries"] = list.Count();
    state.SetItemsProcessed(state.iterations() * list.Count());
}
BENCHMARK(BM_RecursiveDirectoryScan)
    ->Args({1000, 100})
    ->Args({100, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FindSameTree(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    const int files = static_cast<int>(state.range(1));
    const std::string root = Tree(folders, files);
    const char* argv[] = {"find", root.c_str(), "-printf", "%P %s %T@\\n", nullptr};
    rtl_spawn_options options;
    options.quiet = true;
    for (auto _ : state) {
        int pid = 0;
        if (rtl_spawn(argv, options, &pid) != 0) {
            state.SkipWithError("find cannot be started");
            return;
        }
        rtl_spawn_wait(pid, -1, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * (folders * (files + 1) + 1));
}
BENCHMARK(BM_FindSameTree)
    ->Args({1000, 100})
    ->Args({100, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    mem_tracking_install(); // as the program starts: the memory tracker holds every block
    fmsg_init(250);         // and the default trace ring
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fmsg_free();
    return 0;
}
