// A share of a tree of 10,000 small files (100 folders of 100 files of 1 to 200 bytes) and of
// one file of 1 GiB into the shared folder, beside `cp -r` of the same source, interleaved
// (tree shared, tree by cp, big file shared, big file by cp) for a few rounds. The share is
// the copy road of a drop onto the shared files window and of the folder sharing dialog
// (ShareFilesIn: the copies in slices with the background file copy, the records, the rescan).
// For each share: the whole time until the copies, the records and the rescan are done, and
// the user-interface thread's longest pause, read by a 1 ms timer on that thread (the longest
// time between two of its ticks; the share's first slice, run in the starting call, counts).
// The source is built once under $TMPDIR (or /tmp) in "qm-bench-sharedrop" and kept for later
// runs; what each round copies is removed after it. QM_BENCH_SHARE_ROUNDS sets the rounds (3).
// Then the folder sharing dialog on a shared folder of 5,000 folders (50 of 100): the time
// its opening holds the thread and its longest slice of the folder list, beside the whole
// listing it made at once before (GetFolderList), interleaved for as many rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "foundation/paths.h"
#include "prefs/store/preferences.h"
#include "sharing/choosefolder.h"
#include "sharing/putfile.h"
#include "sharing/sharejob.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"
#include "sync/xfilestatus.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr long long kBigBytes = 1LL << 30;

fs::path root;
std::unique_ptr<TPreferences> prefs;

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void MakeSource() {
    const fs::path source = root / "source";
    if (fs::exists(root / "complete")) return;
    fs::remove_all(root);
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = source / "tree" / ("d" + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            std::ofstream(folder / ("f" + std::to_string(i) + ".txt"))
                << std::string(1 + (f * kFilesPerFolder + i) % 200, 'x');
    }
    std::ofstream big(source / "big.bin", std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 % 251);
    for (long long written = 0; written < kBigBytes; written += block.size())
        big.write(block.data(), static_cast<std::streamsize>(block.size()));
    big.close();
    std::ofstream(root / "complete") << "ok";
}

void Setup() {
    const char* tmp = std::getenv("TMPDIR");
    root = fs::path(tmp && *tmp ? tmp : "/tmp") / "qm-bench-sharedrop";
    MakeSource();
    fs::remove_all(root / "shared");
    fs::remove_all(root / "cp");
    fs::remove_all(root / "user");
    fs::create_directories(root / "shared");
    fs::create_directories(root / "cp");
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    prefs = std::make_unique<TPreferences>(
        PrefsFolders{(root.string() + "/user/").c_str(), (root.string() + "/program/").c_str()});
    Preferences = prefs.get();
    sync_shared_folder = (root / "shared").string().c_str();
    XFileIndexInit();
    XFileIndex top;
    top.name = "";
    XFileAdd(top, false);
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
}

// The longest time between two ticks of a 1 ms timer on the user-interface thread.
struct PauseMeter {
    PauseMeter() {
        timer.SetInterval(1);
        timer.OnTimer = TNotifyEvent(this, &PauseMeter::Tick);
        last = Clock::now();
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    TTimer timer{nullptr};
    Clock::time_point last;
    double longest = 0;
};

struct Figures {
    double seconds = 0;
    double pause_ms = 0;        // until the copies ended and the items were recorded
    double rescan_pause_ms = 0; // during the rescan that follows
    int not_shared = 0;
};

Figures Share(const std::string& item, const std::string& folder) {
    Figures figures;
    AList<AnsiString> files;
    files.Add(item.c_str());
    bool ended = false;
    PauseMeter meter;
    const auto begin = Clock::now();
    ShareFilesIn(files, folder.c_str(), ShareChoices(), [&](const ShareOutcome& outcome) {
        figures.not_shared = outcome.not_shared.Count();
        ended = true;
    });
    while (!ended || ShareJobRunning())
        Application->HandleMessage();
    meter.Tick(nullptr);
    figures.pause_ms = meter.longest;
    meter.longest = 0;
    while (SyncRescanRunning())
        Application->HandleMessage();
    meter.Tick(nullptr);
    figures.rescan_pause_ms = meter.longest;
    figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return figures;
}

double Cp(const std::string& item, const std::string& to) {
    fs::create_directories(to);
    const std::string command = "cp -r '" + item + "' '" + to + "'";
    const auto begin = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Removes what a round copied and lets the rescan take the shared copy out of the index.
void CleanUp(const std::string& folder) {
    fs::remove_all(root / "shared" / folder);
    fs::remove_all(root / "cp" / folder);
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
}

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

constexpr int kDialogFolders = 5000;

void MakeFolders() {
    for (int a = 0; a < kDialogFolders / 100; ++a)
        for (int b = 0; b < 100; ++b)
            fs::create_directories(root / "shared" / "Folders" / ("a" + std::to_string(a)) /
                                   ("b" + std::to_string(b)));
}

struct DialogFigures {
    double open_ms = 0;
    double longest_slice_ms = 0;
    double all_ms = 0;
    int entries = 0;
};

DialogFigures OpenDialog() {
    DialogFigures figures;
    const auto begin = Clock::now();
    auto* dialog = new TChooseFolder(nullptr);
    figures.open_ms = Ms(begin);
    for (bool done = false; !done;) {
        const auto slice = Clock::now();
        done = dialog->FillFolderList(500);
        figures.longest_slice_ms = std::max(figures.longest_slice_ms, Ms(slice));
    }
    figures.all_ms = Ms(begin);
    figures.entries = dialog->UploadFolderName->Items()->Count();
    delete dialog;
    return figures;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    Setup();
    const int rounds =
        std::getenv("QM_BENCH_SHARE_ROUNDS") ? std::atoi(std::getenv("QM_BENCH_SHARE_ROUNDS")) : 3;
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::vector<double> tree_s, tree_pause, tree_cp, big_s, big_pause, big_cp;
    for (int r = 0; r < rounds; ++r) {
        const std::string tree_folder = "tree-" + std::to_string(r);
        const Figures tree = Share((root / "source" / "tree").string(), tree_folder);
        const double tree_by_cp =
            Cp((root / "source" / "tree").string(), (root / "cp" / tree_folder).string());
        CleanUp(tree_folder);
        const std::string big_folder = "big-" + std::to_string(r);
        const Figures big = Share((root / "source" / "big.bin").string(), big_folder);
        const double big_by_cp =
            Cp((root / "source" / "big.bin").string(), (root / "cp" / big_folder).string());
        CleanUp(big_folder);
        std::printf("round %d: tree share %.2f s (longest pause %.1f ms copying, %.1f ms in the "
                    "rescan after; %d not shared), cp -r %.2f s; 1 GiB share %.2f s (longest "
                    "pause %.1f ms copying, %.1f ms in the rescan after; %d not shared), cp %.2f "
                    "s; load %s\n",
                    r + 1, tree.seconds, tree.pause_ms, tree.rescan_pause_ms, tree.not_shared,
                    tree_by_cp, big.seconds, big.pause_ms, big.rescan_pause_ms, big.not_shared,
                    big_by_cp, LoadAverage().c_str());
        std::fflush(stdout);
        tree_s.push_back(tree.seconds);
        tree_pause.push_back(tree.pause_ms);
        tree_cp.push_back(tree_by_cp);
        big_s.push_back(big.seconds);
        big_pause.push_back(big.pause_ms);
        big_cp.push_back(big_by_cp);
    }
    std::printf("median of %d: tree share %.2f s, longest pause %.1f ms (worst %.1f), cp -r %.2f "
                "s; 1 GiB share %.2f s, longest pause %.1f ms (worst %.1f), cp %.2f s\n",
                rounds, Median(tree_s), Median(tree_pause),
                *std::max_element(tree_pause.begin(), tree_pause.end()), Median(tree_cp),
                Median(big_s), Median(big_pause),
                *std::max_element(big_pause.begin(), big_pause.end()), Median(big_cp));
    MakeFolders();
    std::vector<double> open, slice, all, at_once;
    for (int r = 0; r < rounds; ++r) {
        const DialogFigures d = OpenDialog();
        const auto begin = Clock::now();
        const int listed = GetFolderList(sync_shared_folder, true).Count();
        const double old_ms = Ms(begin);
        std::printf("round %d: dialog on %d folders: opening %.1f ms, longest slice %.1f ms, "
                    "all listed after %.1f ms (%d entries); the whole list at once %.1f ms (%d)\n",
                    r + 1, kDialogFolders, d.open_ms, d.longest_slice_ms, d.all_ms, d.entries,
                    old_ms, listed);
        std::fflush(stdout);
        open.push_back(d.open_ms);
        slice.push_back(d.longest_slice_ms);
        all.push_back(d.all_ms);
        at_once.push_back(old_ms);
    }
    std::printf("median of %d: dialog opening %.1f ms, longest slice %.1f ms, all listed %.1f ms; "
                "the whole list at once %.1f ms\n",
                rounds, Median(open), Median(slice), Median(all), Median(at_once));
    std::printf("load average after: %s\n", LoadAverage().c_str());
    Preferences = nullptr;
    prefs.reset();
    fs::remove_all(root / "shared");
    fs::remove_all(root / "cp");
    return 0;
}
