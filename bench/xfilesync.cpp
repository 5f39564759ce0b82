// The shared files through the whole sync (rescan, upload and download scans, replies, index)
// against the Quillpost test server on loopback, with the peak resident memory each run added
// (the kernel's high-water mark, reset before the run; client and server are one process):
//  - Upload10000Small: 10,000 files of 1 KiB found by a rescan, each sent by the upload scan;
//  - Download10000Small: the same files, gone from disk and waiting for the server's copy;
//  - Upload1GB / Download1GB: one file of 1 GiB the same ways.
// Reported per run: files_per_s or MB_per_s and peak_MiB. Everything runs in a private home
// below the temporary folder, removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/procstatus.h"
#include "foundation/timebind.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "sync/session.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesync.h"
#include "tests/quillpost/testserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long long kBig = 1LL << 30;
constexpr int kSmallCount = 10'000;
constexpr int kSmallSize = 1024;

fs::path home;
std::unique_ptr<quillpost::Server> server;
std::unique_ptr<TPreferences> prefs;
fs::path shared;

void Setup() {
    if (server) return;
    Application->Initialize();
    server = std::make_unique<quillpost::Server>();
    server->store().AddUser("alice", "secret", "alice@example.org");
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        std::exit(1);
    }
    fs::create_directories(home / "user");
    prefs = std::make_unique<TPreferences>(PrefsFolders{(home / "user/").c_str(), ""});
    Preferences = prefs.get();
    prefs->upload_pop_server = ("127.0.0.1:" + std::to_string(server->plain_port())).c_str();
    prefs->upload_email = "alice@example.org";
    prefs->upload_smtp_server = "127.0.0.1";
    prefs->upload_smtp_auth_user = "alice";
    prefs->upload_smtp_auth_pass = "secret";
    prefs->top_folder_sync = true;
    prefs->AccountsInit();
    SetOnEveryPoint1([](void*) { SyncEveryPoint1(); }, nullptr);
    SetOnEvery1([](void*) { SyncEvery1(); }, nullptr);
    SetOnEvery10([](void*) { SyncEvery10(); }, nullptr);
    SyncStart();
    SyncXFileSyncStart();
    CalendarCreatePop();
    shared = sync_shared_folder.c_str();
    // The first listing and the special folders, outside the measures.
    SyncDoNextPendingOperation();
    while (sync_get_file_list || SyncPopState() != POP_S_LISTENING)
        Application->ProcessMessages();
}

// The records below the prefix, and how many of them are in step with the server.
int InStep(const std::string& prefix, int* total) {
    int n = 0;
    *total = 0;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        if (std::string(r.name.c_str()).rfind(prefix, 0) != 0 || XFileIsFolder(r.name)) continue;
        ++*total;
        n += r.saved_on_server && !r.load_from_server;
    }
    return n;
}

// Runs the loop until every file below the prefix is in step; reports seconds and peak.
void Measure(benchmark::State& state, const char* label, const std::string& prefix, int files,
             long long bytes, const std::function<void()>& start) {
    ResetPeakMemory();
    const long before = ProcMemoryKb("VmRSS:");
    const auto begin = Clock::now();
    start();
    int total = 0;
    while (InStep(prefix, &total) < files || total < files) {
        Application->ProcessMessages();
        if (Clock::now() - begin > std::chrono::minutes(20)) {
            state.SkipWithError("not in step after 20 minutes");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double mib = static_cast<double>(ProcMemoryKb("VmHWM:") - before) / 1024.0;
    state.SetIterationTime(seconds);
    state.counters["peak_MiB"] = mib;
    if (files > 1)
        state.counters["files_per_s"] = files / seconds;
    else
        state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / seconds;
    std::printf("%s: %.2f s, peak added %.1f MiB\n", label, seconds, mib);
}

// Files older than the two seconds a change waits before it is sent.
void Age(const fs::path& path) {
    timelib_set_mtime(path.c_str(), timelib_time(nullptr) - 100);
}

void Rescan() {
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    SyncDoNextPendingOperation();
}

// Marks the files below the prefix as newer on the server and removes them from disk.
void LoseLocalCopies(const std::string& prefix, const fs::path& folder) {
    fs::remove_all(folder);
    for (int i = 0; i < XFiles.Count(); ++i)
        if (std::string(XFiles.Item(i).name.c_str()).rfind(prefix, 0) == 0 &&
            !XFileIsFolder(XFiles.Item(i).name))
            XFileSetLoadFromServer(i, true);
    SyncDoNextPendingOperation();
}

void Upload10000Small(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        fs::create_directories(shared / "small");
        const std::string data(kSmallSize, 's');
        for (int i = 0; i < kSmallCount; ++i) {
            const fs::path path = shared / "small" / (std::to_string(i) + ".txt");
            std::ofstream(path, std::ios::binary) << data;
            Age(path);
        }
        Measure(state, "10,000 small up", "small/", kSmallCount, 0, Rescan);
    }
}

void Download10000Small(benchmark::State& state) {
    Setup();
    for (auto _ : state)
        Measure(state, "10,000 small down", "small/", kSmallCount, 0,
                [] { LoseLocalCopies("small/", shared / "small"); });
}

void Upload1GB(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        fs::create_directories(shared / "big");
        {
            std::ofstream big(shared / "big/big.bin", std::ios::binary);
            std::string piece(1 << 20, '\0');
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>(i * 31 + i / 4093);
            for (long long done = 0; done < kBig; done += static_cast<long long>(piece.size()))
                big.write(piece.data(), static_cast<long>(piece.size()));
        }
        Age(shared / "big/big.bin");
        Measure(state, "1 GiB up", "big/", 1, kBig, Rescan);
    }
}

void Download1GB(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        Measure(state, "1 GiB down", "big/", 1, kBig,
                [] { LoseLocalCopies("big/", shared / "big"); });
        if (fs::file_size(shared / "big/big.bin") != static_cast<uintmax_t>(kBig))
            state.SkipWithError("the downloaded file is not whole");
    }
}

} // namespace

BENCHMARK(Upload10000Small)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Download10000Small)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Upload1GB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Download1GB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A private home: the shared folder and the data stay out of the user's own.
    home = fs::temp_directory_path() / ("qm-bench-xfilesync-" + std::to_string(rtl_getpid()));
    fs::remove_all(home);
    for (const char* d : {"home", "home/.config", "home/.local/share", "run"})
        fs::create_directories(home / d);
    fs::permissions(home / "run", fs::perms::owner_all);
    setenv("HOME", (home / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "home/.local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SyncTestingReset();
    server.reset();
    Preferences = nullptr;
    prefs.reset();
    fs::remove_all(home);
    return 0;
}
