// Speed of the shared-file index with 100,000 items: adding them (with their folder counts),
// looking every one up by name, and saving the index file, each beside the same work done
// with a std::unordered_map from name to record (the lines written the same way).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/atomicfile.h"
#include "prefs/store/preferences.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"

namespace {

constexpr int kItems = 100000;

// 100,000 names: 100 folders of 1,000 pictures each, the folders first.
const std::vector<std::string>& Names() {
    // Built once, on the first call; later calls from any benchmark get a reference to the same
    // vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        all.push_back("Pictures/");
        for (int f = 0; f < 99; ++f)
            all.push_back("Pictures/2026-" + std::to_string(f) + "/");
        // i counts pictures while the loop stops on the total, so 99,900 pictures follow the 100
        // folders. The remainder deals them out in turn: picture 100 becomes
        // Pictures/2026-1/holiday_100.jpg. The number in the file name keeps the names distinct,
        // which FillMap relies on.
        for (int i = 0; static_cast<int>(all.size()) < kItems; ++i)
            all.push_back("Pictures/2026-" + std::to_string(i % 99) + "/holiday_" +
                          std::to_string(i) + ".jpg");
        return all;
    }();
    return names;
}

// The values vary with i, so the records differ from one another. The largest u_mtime, 1700099999,
// still fits the int that %d expects.
XFileIndex Record(const std::string& name, int i) {
    XFileIndex r;
    r.name = name.c_str();
    r.size = 3'000'000 + i;
    // False for 0, 3, 6 and so on: 33,334 of the 100,000 records.
    r.saved_on_server = i % 3 != 0;
    r.info_saved_on_server = true;
    r.local_write_time = r.local_write_time_adjusted = 1700000000 + i;
    r.server_time = 1700000100 + i;
    r.pairs.Set(AnsiString("u_mtime"), AnsiString::Format("%d", 1700000000 + i));
    return r;
}

std::string BenchFolder() {
    const char* tmp = getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/bench_xfileindex";
    std::filesystem::create_directories(dir);
    return dir;
}

// Clears the shared index first, so a pass does not depend on what an earlier benchmark left
// there. The top record, its name left unset, comes on top of the kItems named ones.
void FillIndex() {
    XFileClear();
    XFileIndex top;
    top.saved_on_server = true;
    XFileAdd(top, false);
    const auto& names = Names();
    for (int i = 0; i < kItems; ++i)
        XFileAdd(Record(names[i], i), true);
}

// Emptying the previous pass's index is timed too, as it is in BM_MapAdd.
void BM_IndexAdd(benchmark::State& state) {
    for (auto _ : state)
        FillIndex();
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Filling happens before the timed loop. One iteration looks up the whole list, hence the factor
// kItems in the item count.
void BM_IndexLookup(benchmark::State& state) {
    FillIndex();
    const auto& names = Names();
    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize(XFileFindIndex(name.c_str(), -1));
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_IndexSave(benchmark::State& state) {
    FillIndex();
    // The index file lies in the folder of the store's first account.
    TPreferences prefs(PrefsFolders{(BenchFolder() + "/").c_str(), (BenchFolder() + "/").c_str()});
    prefs.upload_email = "bench@example.org";
    prefs.AccountsInit();
    // The global points at a local object, so it must be set back to null before this function
    // returns and prefs is destroyed.
    Preferences = &prefs;
    std::filesystem::create_directories(BenchFolder() + "/bench@example.org");
    for (auto _ : state)
        SyncSaveXFileIndexNow();
    Preferences = nullptr;
    state.SetItemsProcessed(state.iterations() * kItems);
}

using Map = std::unordered_map<std::string, XFileIndex>;

// emplace leaves an existing key alone, so without the clear a second pass would insert nothing.
void FillMap(Map& map) {
    map.clear();
    const auto& names = Names();
    for (int i = 0; i < kItems; ++i)
        map.emplace(names[i], Record(names[i], i));
}

void BM_MapAdd(benchmark::State& state) {
    Map map;
    for (auto _ : state)
        FillMap(map);
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_MapLookup(benchmark::State& state) {
    Map map;
    FillMap(map);
    const auto& names = Names();
    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize(map.find(name));
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_MapSave(benchmark::State& state) {
    Map map;
    FillMap(map);
    const std::string path = BenchFolder() + "/map_index.txt";
    for (auto _ : state) {
        // The text is built afresh in each iteration, so both encoding and string growth are timed
        // along with the write. Lines come out in the map's hash order.
        std::string bytes;
        for (const auto& [name, record] : map) {
            bytes += SyncEncodeXFileIndex(record).str();
            bytes += '\n';
        }
        benchmark::DoNotOptimize(rtl_save_bytes(path.c_str(), "w", bytes.data(), bytes.size()));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Registered in pairs so that each index figure is printed next to its map counterpart. Each
// benchmark fills its own data, so a filter can run any one alone.
BENCHMARK(BM_IndexAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
