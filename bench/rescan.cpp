// The rescan of a shared folder in which one file changed, run by the program's own message
// loop (its idle handler and call-soon timer drive the slices, as in the running program),
// beside `find TREE -printf '%P %s %T@\n'` listing the same names, sizes and times, the two
// interleaved in every round (the order alternating), at 1,000 files (10 folders of 100),
// 10,000 (100 folders of 100) and 100,000 (1,000 folders of 100), which shows how the cost
// grows with the tree:
//  - FullRescanBesideFind: the whole tree listed and compared (SyncRescanLocalXFiles) beside
//    find over the whole tree;
//  - WatchedRescanBesideFind: what the folder watcher's report of the one changed folder
//    leads to (only that folder listed and compared) beside find over that one folder: its
//    cost follows the folder (100 files), not the index;
//  - IndexSaveAfterRescan: the save of the index that such a rescan asks for, at 100,000 files
//    alone (longest_hold_ms and hold_ms: the user-interface thread's longest and median hold,
//    on_disk_ms: until the file is on disk).
// Reported: the rescan's time (from its start to the end of its last slice, without the
// loop's wait for its next message after it) as the benchmark's, find's and the ratio of the
// medians, the same in processor time (rescan_cpu_ms: the user-interface thread's, find_cpu_ms: the
// child's, and cpu_ratio), which a loaded machine disturbs less, and longest_pause_ms, the longest
// the user-interface thread was held by one piece of the rescan (the start, a slice, the end), and
// load_1min, the machine's load average over the last minute as the benchmark ends.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/frame.h"
#include "runtime/scheduler.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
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

constexpr int kFilesPerFolder = 100;

fs::path root;
std::unique_ptr<TPreferences> prefs;
int32_t next_time = 1'700'000'000;
int folders = 0; // of the tree the index holds now

fs::path Tree(int files) {
    return root / Numbered("shared-", files);
}

// The folder of the file that changes, and its name in the index.
std::string ChangedFolderName() {
    const int f = folders / 2;
    return Numbered("album", f / 100) + "/" + Numbered("d", f);
}
std::string ChangedName() {
    return ChangedFolderName() + "/p7.jpg";
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time of this thread, and of the waited-for children, in milliseconds.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The longest time one message of the loop took while the rescan ran (a pass of the idle
// handler or of the call-soon timer runs one piece of it).
double longest_message_ms = 0;
// When the idle handler saw the rescan end. The loop then waits for its next message (the
// scheduler's tick, up to 100 ms later) before the message it ran in returns: that wait is
// no part of the rescan.
Clock::time_point ended_in_idle;
bool ended_in_idle_seen = false;

// Runs the program's loop until the started rescan is done; gives when it ended.
Clock::time_point RunToEnd() {
    ended_in_idle_seen = false;
    while (SyncRescanRunning()) {
        const auto begin = Clock::now();
        Application->HandleMessage();
        const auto end = ended_in_idle_seen ? ended_in_idle : Clock::now();
        longest_message_ms = std::max(longest_message_ms, Ms(end - begin));
    }
    return ended_in_idle_seen ? ended_in_idle : Clock::now();
}

void ProgramIdle(void*, TObject* sender, bool& done) {
    const bool running = SyncRescanRunning();
    GuiUtilitiesIdle(sender, done);
    if (running && !SyncRescanRunning()) {
        ended_in_idle = Clock::now();
        ended_in_idle_seen = true;
    }
}

// A tree of the given number of files (made once), indexed by a first rescan.
void Setup(int files) {
    if (!prefs) {
        Application->Initialize();
        Application->OnIdle = TIdleEvent(&ProgramIdle, nullptr);
        const char* tmp = std::getenv("TMPDIR");
        root = fs::path(tmp ? tmp : "/tmp") / "qm-bench-rescan";
        fs::remove_all(root);
        fs::create_directories(root / "user");
        fs::create_directories(root / "program");
        prefs = std::make_unique<TPreferences>(PrefsFolders{(root.string() + "/user/").c_str(),
                                                            (root.string() + "/program/").c_str()});
        Preferences = prefs.get();
    }
    if (folders == files / kFilesPerFolder) return;
    folders = files / kFilesPerFolder;
    if (!fs::exists(Tree(files)))
        for (int f = 0; f < folders; ++f) {
            const fs::path folder = Tree(files) / Numbered("album", f / 100) / Numbered("d", f);
            fs::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(folder / (Numbered("p", i) + ".jpg")) << "x";
        }
    SyncStopWatchingDirectories();
    XFileClear();
    sync_shared_folder = Tree(files).string().c_str();
    XFileIndexInit();
    XFileIndex top;
    XFileIndexClear(top);
    top.name = "";
    XFileAdd(top, false);
    // The first rescan makes the index.
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
}

// Changes one file: a new time, which a rescan must find.
void ChangeOneFile() {
    const fs::path file = fs::path(sync_shared_folder.c_str()) / ChangedName();
    std::ofstream(file) << "xy";
    fs::last_write_time(
        file, std::chrono::file_clock::from_sys(
                  std::chrono::system_clock::time_point(std::chrono::seconds(++next_time))));
}

// find with the same names, sizes and times, its output read into /dev/null: milliseconds, and
// its processor time in *cpu_ms.
double Find(const fs::path& tree, bool* ok, double* cpu_ms) {
    const std::string path = tree.string();
    const char* argv[] = {"/usr/bin/find", path.c_str(), "-printf", "%P %s %T@\n", nullptr};
    rtl_spawn_options options;
    options.quiet = true;
    const double cpu_before = ChildrenCpuMs();
    const auto begin = Clock::now();
    int pid = 0, code = -1;
    *ok =
        rtl_spawn(argv, options, &pid) == 0 && rtl_spawn_wait(pid, 600000, &code) == 1 && code == 0;
    const double wall = Ms(Clock::now() - begin);
    *cpu_ms = ChildrenCpuMs() - cpu_before;
    return wall;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <class Start>
void Measure(benchmark::State& state, Start start, const fs::path& find_over) {
    double longest = 0;
    std::vector<double> ours, theirs, ours_cpu, theirs_cpu;
    int round = 0;
    for (auto _ : state) {
        ChangeOneFile();
        const auto rescan = [&] {
            longest_message_ms = 0;
            const double cpu_begin = ThreadCpuMs();
            const auto begin = Clock::now();
            start();
            const double start_ms = Ms(Clock::now() - begin);
            const auto end = RunToEnd();
            ours.push_back(Ms(end - begin));
            ours_cpu.push_back(ThreadCpuMs() - cpu_begin);
            longest = std::max({longest, start_ms, longest_message_ms});
        };
        bool ok = true;
        double find_cpu = 0;
        if (++round % 2) {
            rescan();
            theirs.push_back(Find(find_over, &ok, &find_cpu));
        } else {
            theirs.push_back(Find(find_over, &ok, &find_cpu));
            rescan();
        }
        theirs_cpu.push_back(find_cpu);
        state.SetIterationTime(ours.back() / 1000);
        const int at = XFileFindIndex(ChangedName().c_str(), -1);
        if (!ok || at < 0 || !XFiles.Item(at).modified_since_put) {
            state.SkipWithError(ok ? "the changed file was not found" : "find failed");
            break;
        }
        XFiles.Item(at).modified_since_put = false;
    }
    state.counters["longest_pause_ms"] = longest;
    state.counters["records"] = XFiles.Count();
    state.counters["rescan_ms"] = Median(ours);
    state.counters["find_ms"] = Median(theirs);
    if (Median(theirs) > 0) state.counters["ratio"] = Median(ours) / Median(theirs);
    state.counters["rescan_cpu_ms"] = Median(ours_cpu);
    state.counters["find_cpu_ms"] = Median(theirs_cpu);
    if (Median(theirs_cpu) > 0) state.counters["cpu_ratio"] = Median(ours_cpu) / Median(theirs_cpu);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
}

void FullRescanBesideFind(benchmark::State& state) {
    Setup(static_cast<int>(state.range(0)));
    Measure(
        state, [] { SyncRescanLocalXFiles(""); }, sync_shared_folder.c_str());
}

void WatchedRescanBesideFind(benchmark::State& state) {
    Setup(static_cast<int>(state.range(0)));
    Measure(
        state,
        [] {
            // The report the watcher gives for the changed file's folder.
            const AnsiString watched = sync_shared_folder;
            std::string below = "/";
            below += ChangedFolderName();
            OnLocalXFileChange(nullptr, watched, watched + below.c_str(), false);
            OnLocalXFileChangeDo(nullptr);
        },
        fs::path(sync_shared_folder.c_str()) / ChangedFolderName());
}

// The save of the index that a rescan which found the one changed file asks for, at 100,000
// files: what the scheduler's timer runs a second later (SyncSaveXFileIndexDo), its time on
// the user-interface thread as the benchmark's, then the program's loop until the file is on
// disk, each of its messages counted by the thread's processor time (the loop waits for the
// write's end between them, which holds nothing), and the time from the save's start until the
// file is on disk (on_disk_ms).
void IndexSaveAfterRescan(benchmark::State& state) {
    Setup(static_cast<int>(state.range(0)));
    // The index lies in the store's first account's folder, for this benchmark only: the
    // rescans of the others save nowhere, so that no save lands inside their measured loop.
    prefs->upload_email = "bench@example.org";
    prefs->AccountsInit();
    fs::create_directories(root / "user" / "bench@example.org");
    std::vector<double> holds, on_disk;
    for (auto _ : state) {
        ChangeOneFile();
        SyncRescanLocalXFiles("");
        RunToEnd();
        const int at = XFileFindIndex(ChangedName().c_str(), -1);
        if (at < 0 || !XFiles.Item(at).modified_since_put) {
            state.SkipWithError("the changed file was not found");
            break;
        }
        XFiles.Item(at).modified_since_put = false;
        const auto begin = Clock::now();
        const bool saved = SyncSaveXFileIndexDo(false);
        holds.push_back(Ms(Clock::now() - begin));
        if (!saved) {
            state.SkipWithError("the index was not saved");
            break;
        }
        state.SetIterationTime(holds.back() / 1000);
        while (SyncXFileIndexWriting()) {
            const double cpu_begin = ThreadCpuMs();
            Application->HandleMessage();
            holds.back() = std::max(holds.back(), ThreadCpuMs() - cpu_begin);
        }
        on_disk.push_back(Ms(Clock::now() - begin));
    }
    state.counters["records"] = XFiles.Count();
    state.counters["longest_hold_ms"] =
        holds.empty() ? 0 : *std::max_element(holds.begin(), holds.end());
    state.counters["hold_ms"] = Median(holds);
    state.counters["on_disk_ms"] = Median(on_disk);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
    prefs->accounts.SetCount(0);
}

} // namespace

BENCHMARK(FullRescanBesideFind)
    ->ArgName("files")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(WatchedRescanBesideFind)
    ->ArgName("files")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);
BENCHMARK(IndexSaveAfterRescan)
    ->ArgName("files")
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application->OnIdle = nullptr;
    Preferences = nullptr;
    prefs.reset();
    fs::remove_all(root);
    return 0;
}
