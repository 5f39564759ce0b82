// Speed of the recursive folder scan on a tree of 100,000 files (100 folders of 1,000 files,
// with exact times and folder entries, as the sync subsystem scans), beside `find` listing
// the same tree with each entry's size and time. The tree is built once under $TMPDIR (or
// /tmp) in "quillmate-bench-dirscan" and kept for later runs. Tracing is on, as in the
// program; bench/compare-trace.sh runs this beside a build without tracing. The listing is the
// shipped one: horolink's, loaded from beside the benchmark as the program loads it from
// beside itself (the build makes the library with every benchmark), with the program's memory
// tracker installed; without the library the scan benchmark stops with an error instead of
// measuring another listing. Run it with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true to interleave the scan with find.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/dirscan.h"
#include "foundation/timebind.h"
#include "runtime/memtrack.h"
#include "runtime/trace.h"
#include "platform/rtl/spawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

const std::string& Tree() {
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        fs::path path = fs::path(tmp && *tmp ? tmp : "/tmp") / "quillmate-bench-dirscan";
        fs::path done = path / "complete";
        if (!fs::exists(done)) {
            fs::remove_all(path);
            for (int f = 0; f < kFolders; ++f) {
                fs::path folder = path / ("folder" + std::to_string(f));
                fs::create_directories(folder);
                for (int i = 0; i < kFilesPerFolder; ++i)
                    std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << i;
            }
            std::ofstream(done) << "ok";
        }
        return path.string();
    }();
    return root;
}

void BM_RecursiveDirectoryScan(benchmark::State& state) {
    const AnsiString root = Tree().c_str();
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
BENCHMARK(BM_RecursiveDirectoryScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindSameTree(benchmark::State& state) {
    const std::string root = Tree();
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
    state.SetItemsProcessed(state.iterations() * (kFolders * (kFilesPerFolder + 1) + 1));
}
BENCHMARK(BM_FindSameTree)->Unit(benchmark::kMillisecond)->UseRealTime();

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
