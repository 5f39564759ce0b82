// The listing of a large account read into the shared-file index: 300,000 listed files (one
// reply as the server sends it, about 27 MB), the time to read it into an empty index and
// again into an index that holds every file already, with the memory the index then holds
// (heap bytes and resident memory, and the peak while reading), beside the same names read
// into a std::vector<std::string>.
//
// The counters: heap_MB is what the allocator holds after the pass beyond what it held
// before, rss_MB the same for the resident memory, peak_MB the highest resident memory during
// the pass beyond where it began (the reply itself, made before, is in none of them).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/procstatus.h"
#include "sync/xfileindex.h"
#include "sync/xfilesync.h"

namespace {

constexpr int kFiles = 300000;

const AnsiString& Reply() {
    static const AnsiString reply = [] {
        std::string text = "+OK 12\n";
        for (int i = 0; i < kFiles; ++i)
            text += "name=\"web/Pictures/2026-" + std::to_string(i % 99) + "/holiday_" +
                    std::to_string(i) + ".jpg\" size=\"" + std::to_string(3000000 + i) +
                    "\" time=\"" + std::to_string(1700000000 + i) + "\" u_mtime=\"" +
                    std::to_string(1700000000 + i) + "\" \n";
        text += ".\n";
        return AnsiString(std::move(text));
    }();
    return reply;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Where a pass begins: what was freed is given back to the system, so that the resident
// figures of each pass are its own.
struct Start {
    size_t heap;
    long rss_kb;
};

Start Begin() {
    malloc_trim(0);
    ResetPeakMemory();
    return Start{HeapInUse(), ProcMemoryKb("VmRSS:")};
}

void Report(benchmark::State& state, const Start& start) {
    const double mb = 1024.0 * 1024.0;
    state.counters["heap_MB"] =
        (static_cast<double>(HeapInUse()) - static_cast<double>(start.heap)) / mb;
    state.counters["rss_MB"] = static_cast<double>(ProcMemoryKb("VmRSS:") - start.rss_kb) / 1024.0;
    state.counters["peak_MB"] =
        static_cast<double>(ProcMemoryKb("VmHWM:") - start.rss_kb) / 1024.0;
}

// One timed pass with its memory figures; the set-up before it is not timed.
template <typename SetUp, typename Pass>
void MeasuredPass(benchmark::State& state, SetUp set_up, Pass pass) {
    state.PauseTiming();
    set_up();
    const Start start = Begin();
    state.ResumeTiming();
    pass();
    state.PauseTiming();
    Report(state, start);
    state.ResumeTiming();
}

void EmptyIndex() {
    XFileClear();
    XFileIndex top;
    top.saved_on_server = true;
    XFileAdd(top, false);
}

void BM_ListingIntoEmptyIndex(benchmark::State& state) {
    const AnsiString& reply = Reply();
    for (auto _ : state)
        MeasuredPass(state, EmptyIndex, [&] { PopXFileListCallback(reply); });
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ListingIntoFullIndex(benchmark::State& state) {
    const AnsiString& reply = Reply();
    EmptyIndex();
    PopXFileListCallback(reply);
    for (auto _ : state)
        MeasuredPass(state, [] {}, [&] { PopXFileListCallback(reply); });
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// The yardstick: each line's name, read into a vector of strings, and nothing else.
void BM_NamesIntoVector(benchmark::State& state) {
    const AnsiString& reply = Reply();
    std::vector<std::string> names;
    for (auto _ : state) {
        MeasuredPass(
            state, [&] { std::vector<std::string>().swap(names); },
            [&] {
                const char* s = reply.c_str();
                while (const char* name = std::strstr(s, "name=\"")) {
                    name += 6;
                    const char* end = std::strchr(name, '"');
                    if (!end) break;
                    names.emplace_back(name, static_cast<size_t>(end - name));
                    s = end + 1;
                }
                benchmark::DoNotOptimize(names.data());
            });
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_ListingIntoEmptyIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListingIntoFullIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NamesIntoVector)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
