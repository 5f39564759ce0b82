// Speed of the address book file "default.abk": saving and loading contacts (nickname, name,
// address, colour and two rights each) in a temporary user folder, the save both changed
// (the file replaced and marked for upload) and unchanged (compared and left alone), at 1,000,
// 10,000 and 100,000 contacts. The load is measured beside reading the file's bytes into
// memory (one read of the whole file, the bound of any load), the two interleaved in each
// round; reported are both medians and their ratio (the goal: at most 5x) in real time, and
// the same in the thread's processor time (`*_cpu_ms`, `cpu_ratio`), which a loaded machine
// disturbs less. Items are contacts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contacts/addressbook.h"
#include "contacts/contact.h"
#include "prefs/store/preferences.h"

namespace {

struct Book {
    std::filesystem::path folder;
    std::unique_ptr<TPreferences> prefs;
    explicit Book(int count) {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp ? tmp : "/tmp") / "bench_addressbook";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        prefs = std::make_unique<TPreferences>(
            PrefsFolders{AnsiString((folder.string() + "/").c_str()), AnsiString()});
        prefs->PrefsCreate();
        Preferences = prefs.get();
        Contacts.SetCount(0);
        for (int i = 0; i < count; ++i) {
            Contact c;
            const std::string n = std::to_string(i);
            c.nickname = ("Friend " + n).c_str();
            c.SetFullName(("Given" + n + " Family Name").c_str());
            c.SetEmail(("friend" + n + "@example.org").c_str());
            c.PairSet("u_color", std::to_string(i * 4099 % 16777216).c_str());
            c.SetCanViewMyCalendar(i % 2 == 0);
            c.SetCanEditTheirCalendar(i % 3 != 0);
            Contacts.Add(c);
        }
    }
    ~Book() {
        ContactsFree();
        Preferences = nullptr;
        std::filesystem::remove_all(folder);
    }
};

void BM_SaveChanged(benchmark::State& state) {
    Book book(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        Contacts.Item(0).PairSet("round", std::to_string(++round).c_str());
        benchmark::DoNotOptimize(ContactsSave());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveChanged)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveUnchanged(benchmark::State& state) {
    Book book(static_cast<int>(state.range(0)));
    ContactsSave();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContactsSave());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond);

// The calling thread's processor time in seconds.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The file's bytes read into memory: seconds, and whether all of them came.
double ReadBytes(const std::string& path, std::string& into) {
    const auto begin = std::chrono::steady_clock::now();
    into.resize(static_cast<size_t>(std::filesystem::file_size(path)));
    FILE* file = std::fopen(path.c_str(), "rb");
    const size_t got = file ? std::fread(into.data(), 1, into.size(), file) : 0;
    if (file) std::fclose(file);
    if (got != into.size()) into.clear();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_LoadBesideReadingItsBytes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Book book(count);
    ContactsSave();
    ContactsFree();
    const std::string path = ContactsFile().c_str();
    std::string bytes;
    std::vector<double> loads, reads, load_cpus, read_cpus;
    int round = 0;
    for (auto _ : state) {
        const auto load = [&] {
            const double cpu = ThreadSeconds();
            const auto begin = std::chrono::steady_clock::now();
            ContactsLoad();
            loads.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            load_cpus.push_back(ThreadSeconds() - cpu);
        };
        const auto read = [&] {
            const double cpu = ThreadSeconds();
            reads.push_back(ReadBytes(path, bytes));
            read_cpus.push_back(ThreadSeconds() - cpu);
        };
        if (++round % 2) {
            load();
            read();
        } else {
            read();
            load();
        }
        state.SetIterationTime(loads.back());
        if (Contacts.Count() != count || bytes.empty()) {
            state.SkipWithError("contacts lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["load_ms"] = Median(loads) * 1000;
    state.counters["read_bytes_ms"] = Median(reads) * 1000;
    state.counters["ratio"] = Median(loads) / std::max(Median(reads), 1e-9);
    state.counters["load_cpu_ms"] = Median(load_cpus) * 1000;
    state.counters["read_bytes_cpu_ms"] = Median(read_cpus) * 1000;
    state.counters["cpu_ratio"] = Median(load_cpus) / std::max(Median(read_cpus), 1e-9);
    state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_LoadBesideReadingItsBytes)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
