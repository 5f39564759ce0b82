// Shared-file transfers of the POP3 session against the Quillpost test server on loopback,
// with the peak resident memory each run added (the kernel's high-water mark, reset before
// the run; client and server are one process, so both sides are counted):
//  - Upload1GB / Download1GB: one file of 1 GiB read from disk and written into its
//    temporary file, in pieces;
//  - Upload10000Small / Download10000Small: 10,000 files of 1 KiB, one after another on one
//    session, each started from the previous one's completion.
// Reported per run: MB_per_s and peak_MiB. The peak stays near the pieces' size whatever
// the file's size; a transfer held in memory would add the file's size (1,024 MiB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/procstatus.h"
#include "net/guipop.h"
#include "platform/vcl/application.h"
#include "tests/quillpost/testserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long long kBig = 1LL << 30;
constexpr int kSmallCount = 10'000;
constexpr int kSmallSize = 1024;

std::unique_ptr<quillpost::Server> server;
fs::path folder;

void Setup() {
    if (server) return;
    Application->Initialize();
    folder = fs::temp_directory_path() / "qm-bench-transfers";
    fs::remove_all(folder);
    fs::create_directories(folder / "small");
    fs::create_directories(folder / "down");
    {
        std::ofstream big(folder / "big.bin", std::ios::binary);
        std::string piece(1 << 20, '\0');
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<char>(i * 31 + i / 4093);
        for (long long done = 0; done < kBig; done += static_cast<long long>(piece.size()))
            big.write(piece.data(), static_cast<long>(piece.size()));
    }
    const std::string small(kSmallSize, 's');
    for (int i = 0; i < kSmallCount; ++i)
        std::ofstream(folder / "small" / std::to_string(i), std::ios::binary) << small;
    server = std::make_unique<quillpost::Server>();
    server->store().AddUser("alice", "secret");
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        std::exit(1);
    }
}

struct Owner : TObject {
    explicit Owner(GuiPop* p) : pop(p) {
        pop->OnCompletion = PopCompletion(this, &Owner::Completed);
    }
    void Completed(int, int code, AnsiString text) {
        ++count;
        if (code != 0 || text.c_str()[0] != '+') failure = text.c_str();
        if (then) {
            auto next = then;
            then = nullptr;
            next();
        }
    }
    GuiPop* pop;
    int count = 0;
    std::string failure;
    std::function<void()> then;
};

std::unique_ptr<GuiPop> NewSession() {
    auto pop = std::make_unique<GuiPop>(
        AnsiString("127.0.0.1:" + std::to_string(server->plain_port())), 0, 0, 0);
    pop->SetAuthentication("alice", "secret");
    return pop;
}

template <class Done> void Pump(Done done) {
    while (!done())
        Application->ProcessMessages();
}

// Runs `start` (which queues the work and sets the owner's chain) until `count` completions,
// and reports the time, the throughput of `bytes` and the peak memory the run added.
void Run(benchmark::State& state, const char* name, long long bytes, int count,
         const std::function<void(GuiPop&, Owner&)>& start) {
    Setup();
    double worst_mib = 0;
    for (auto _ : state) {
        auto pop = NewSession();
        Owner owner(pop.get());
        pop->DoCommand("xget_userdom", false, true); // the login, outside the measure
        Pump([&] { return owner.count == 1; });
        ResetPeakMemory();
        const long before = ProcMemoryKb("VmRSS:");
        const auto begin = Clock::now();
        start(*pop, owner);
        Pump([&] { return owner.count == 1 + count || !owner.failure.empty(); });
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const double mib = static_cast<double>(ProcMemoryKb("VmHWM:") - before) / 1024.0;
        worst_mib = std::max(worst_mib, mib);
        state.SetIterationTime(seconds);
        if (!owner.failure.empty()) state.SkipWithError(owner.failure.c_str());
        std::printf("%s: %.2f s, %.1f MB/s, peak added %.1f MiB\n", name, seconds,
                    static_cast<double>(bytes) / 1e6 / seconds, mib);
        pop->Close();
    }
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 *
                                                        static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = worst_mib;
}

void Upload1GB(benchmark::State& state) {
    Run(state, "1 GiB up", kBig, 1, [](GuiPop& pop, Owner&) {
        pop.PutFileFrom("web/big.bin", (folder / "big.bin").string().c_str(), 0, false, "");
    });
}

void Download1GB(benchmark::State& state) {
    Setup();
    if (!server->store().FileInfo("alice", "web/big.bin")) {
        state.SkipWithError("run Upload1GB first");
        return;
    }
    const AnsiString temp =
        GuiPop::DownloadTempPath((folder / "down" / "big.bin").string().c_str());
    Run(state, "1 GiB down", kBig, 1,
        [&](GuiPop& pop, Owner&) { pop.GetFileTo("web/big.bin", "", temp); });
    fs::remove(temp.c_str());
}

// Starts transfer i and chains the next from its completion.
void Chain(GuiPop& pop, Owner& owner, int i, const std::function<void(GuiPop&, int)>& one) {
    one(pop, i);
    if (i + 1 < kSmallCount) owner.then = [&pop, &owner, i, one] { Chain(pop, owner, i + 1, one); };
}

void Upload10000Small(benchmark::State& state) {
    Run(state, "10,000 x 1 KiB up", static_cast<long long>(kSmallCount) * kSmallSize, kSmallCount,
        [](GuiPop& pop, Owner& owner) {
            Chain(pop, owner, 0, [](GuiPop& p, int i) {
                const std::string n = std::to_string(i);
                p.PutFileFrom(("web/small/" + n).c_str(), (folder / "small" / n).string().c_str(),
                              0, false, "");
            });
        });
}

void Download10000Small(benchmark::State& state) {
    Setup();
    if (!server->store().FileInfo("alice", "web/small/0")) {
        state.SkipWithError("run Upload10000Small first");
        return;
    }
    Run(state, "10,000 x 1 KiB down", static_cast<long long>(kSmallCount) * kSmallSize, kSmallCount,
        [](GuiPop& pop, Owner& owner) {
            Chain(pop, owner, 0, [](GuiPop& p, int i) {
                const std::string n = std::to_string(i);
                p.GetFileTo(("web/small/" + n).c_str(), "",
                            GuiPop::DownloadTempPath((folder / "down" / n).string().c_str()));
            });
        });
}

} // namespace

BENCHMARK(Upload1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Download1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Upload10000Small)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Download10000Small)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    fs::remove_all(folder);
    return 0;
}
