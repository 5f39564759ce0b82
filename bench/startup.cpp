// Start-up as the user sees it: the time from starting the program as shipped (bench/
// computer.h: its own folders and an account on the Quillpost test server on loopback) until
// its tray icon is docked in a real tray host (trayer, on this X display: run under xvfb-run),
// and its resident memory a few seconds later, once it has logged in and holds its long poll;
// beside the same for a bare Qt program with a tray icon and a 100 ms timer
// (bench/emptyqt/trayqt_testprog.cpp). The clock starts before the process is made (the
// program's loading is part of it) and stops when the strip of the screen the host docks in
// shows the icon (read through Xlib every 2 ms). The two programs start in turns, one at a
// time (program, yardstick, program, ...), each ended before the next starts, so that the
// machine's load falls on both alike. Reported: the medians and their ratios.
//
// What runs before the icon (callgrind of one start, instructions): the class library's start
// (Application->Initialize, 10 million) and the shell's start-up (QuillmateInit, 28 million:
// the preference files and the address book 3.4 million; the first form made, the new-item
// ticker, 8 million with the font database's filling and the style's first use; the
// calendar's load with the session's first command, which makes the sync status window, 7.6
// million; the application icon, the tray). Beside them on threads of their own: the font
// configuration's loading (fontconfig, 24 million, from the application object's making,
// which waits for it at its end) and the cipher library's start that opening the stored
// password needs (from the program's first moment). The preferences window (39 million) is
// made at the first tick after the icon, the shared files window (unshown, with its controls'
// widgets) at the first file listing after the login, and
// libsecret is opened at its first call. By phase (uprobes, interleaved starts): the loading
// until main 12-17 ms beside the yardstick's 9-14 (libssl and libcrypto about 2.4 ms of it),
// the display check 2-3 ms, the application object about 13 ms as the yardstick's, the
// shell's start-up to the loop 13-17 ms, of which 3-6 ms are the toolkit's question to the
// session bus before the first tray icon (the yardstick waits for it too; without a bus it
// forks the process for the bus's launcher, and the fork stalls the main thread wherever it
// runs, so asking earlier on a thread of its own gained nothing). Resident memory is measured
// after the login: the program's code (1.5 MiB of its 4.6: the optimised build places the
// functions a start runs together, cmake/startup-order.txt, and the kernel maps code in
// blocks around each page that runs), libcrypto (1.5 MiB for its loading, about 1.9 more for
// its default provider, which the stored password's opening starts), the heap and the
// threads' arenas (2.8 MiB beside 0.7), the fonts' libraries and files (harfbuzz, freetype,
// fontconfig, DejaVu Sans: 2.1 MiB beside 0.4) and libstdc++'s, libm's and Qt Gui's pages
// that the yardstick never touches make most of the difference.
// Measured so (one run of ten starts, load average 1.5 on 16 cores): 41,334 KiB resident beside
// 24,258 (1.70), the start's ratio 1.54. With the shared files window's widgets made only at its
// first showing (taken back: the text of its information pane, shown first in a dark scheme,
// was drawn black on black) it was 36,150-36,310 KiB beside 24,200-24,276 (1.49-1.50); the
// program before (the code unordered), in interleaved runs at load 7-13, 42,978-43,056 KiB
// (1.77).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/computer.h"
#include "bench/traystrip.h"
#include "platform/rtl/environ.h"
#include "tests/quillpost/testserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ends a process politely, then for sure.
void End(int pid) {
    if (pid <= 0) return;
    std::system(("kill " + std::to_string(pid)).c_str());
    if (rtl_spawn_wait(pid, 10000, nullptr) == 0) spawn_testing::KillHard(pid);
}

void StartToTrayIcon(benchmark::State& state) {
    if (!rtl_getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    quillpost::Server server;
    server.store().AddUser("alice", "secret", "alice@example.org");
    std::string error;
    if (!server.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::TrayHost host;
    bench::TrayStrip strip;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    strip.KeepAsEmpty();
    if (!host.started() || !strip.open()) {
        state.SkipWithError("the tray host did not start");
        return;
    }
    bench::Computer program(fs::temp_directory_path() / "qm-bench-startup");
    program.Prepare(server.plain_port());
    // The first start makes the program's files (its settings, the calendar, the shared
    // folder), as a user's first run after setting up the account does; the rounds measure the
    // starts after it.
    program.Start();
    strip.WaitFor(true, Clock::now());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    program.Stop();
    strip.WaitFor(false, Clock::now());

    std::vector<double> ours_ms, bare_ms, ours_kib, bare_kib;
    const std::string bare_path = std::string(QM_TEST_BIN_DIR) + "/trayqt_testprog";
    for (auto _ : state) {
        // The program.
        auto begun = Clock::now();
        if (!program.Start()) {
            state.SkipWithError("the program did not start");
            break;
        }
        double docked = strip.WaitFor(true, begun);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long ours_rss = bench::ResidentKib(program.pid());
        program.Stop();
        if (docked < 0 || strip.WaitFor(false, Clock::now()) < 0) {
            state.SkipWithError("the program's icon did not come and go");
            break;
        }
        ours_ms.push_back(docked * 1000);
        ours_kib.push_back(static_cast<double>(ours_rss));
        // The yardstick.
        begun = Clock::now();
        const int bare = spawn_testing::Spawn({bare_path}, spawn_testing::OnThisDisplay({}));
        docked = strip.WaitFor(true, begun);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long bare_rss = bench::ResidentKib(bare);
        End(bare);
        if (bare <= 0 || docked < 0 || strip.WaitFor(false, Clock::now()) < 0) {
            state.SkipWithError("the bare program's icon did not come and go");
            break;
        }
        bare_ms.push_back(docked * 1000);
        bare_kib.push_back(static_cast<double>(bare_rss));
        std::printf("round %zu: program %.0f ms to its tray icon, %ld KiB; bare Qt %.0f ms, "
                    "%ld KiB\n",
                    ours_ms.size(), ours_ms.back(), ours_rss, bare_ms.back(), bare_rss);
        std::fflush(stdout);
        state.SetIterationTime(ours_ms.back() / 1000);
    }
    state.counters["program_ms"] = Median(ours_ms);
    state.counters["bareqt_ms"] = Median(bare_ms);
    state.counters["start_ratio"] = Median(ours_ms) / std::max(Median(bare_ms), 1e-9);
    state.counters["program_rss_kib"] = Median(ours_kib);
    state.counters["bareqt_rss_kib"] = Median(bare_kib);
    state.counters["rss_ratio"] = Median(ours_kib) / std::max(Median(bare_kib), 1e-9);
    server.Stop();
}
BENCHMARK(StartToTrayIcon)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
