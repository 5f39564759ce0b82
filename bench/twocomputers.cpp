// Two computers of one user and the Quillpost test server on loopback, the program run as its
// own process on each (it needs an X display: run under xvfb-run):
//  - EventFromAToBsDisk: A, stopped, holds an event it saved but could not send (a line of its
//    calendar file without a server change number); measured is the time from A's start until
//    the event is in B's calendar file (A logs in and sends it, B's long poll is answered, B
//    fetches it and writes its file);
//  - EventSavedOnAToBsDisk: A running as a computer of the user (xfilesync_testprog) saves an
//    event as the editor's Save does (CalendarEventSave, written and queued for the server);
//    measured is the time from that save, on the machine's steady clock, until the event is in
//    the calendar file of B, which runs all along;
//  - EventFromTheServerToBsDisk: an event stored by a connection of the user (as A's session
//    sends it once it runs), until it is in B's calendar file;
//  - EventSavedOnAToItsPanelOnB: the same save on A, until the event's panel is drawn in
//    B's open calendar window (today's week, the event at noon today in a colour no other
//    event has), read from grabs of the screen;
//  - FileDroppedOnAToItsRowOnB: a file dropped from a file manager (our XDND drag source)
//    onto A's open shared files window, from the drop until its name is drawn in B's open
//    shared files window, read from grabs of the screen;
//  - RoundTrip: beside them, one command round trip of a bare socket client on an open
//    loopback connection.
// Run it under an X server with a screen large enough for both windows:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bin/bench_twocomputers
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/spawnprogram_testing.h"
#include "appearance/fonts.h"
#include "contacts/drawntext_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One computer of alice: the program in a folder of its own with its own data folders.
class Computer {
  public:
    explicit Computer(fs::path root) : root_(std::move(root)) {}
    ~Computer() { Kill(); }

    void Prepare(int port) {
        fs::remove_all(root_);
        for (const char* sub : {"bin", "home", "config", "data/Quillmate", "run"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all);
        for (const char* file : {"quillmate", "libhorolink.so"})
            fs::copy_file(fs::path(QM_TEST_BIN_DIR) / file, root_ / "bin" / file);
        std::ofstream(root_ / "data/Quillmate/Quillmate_Local_Prefs.txt", std::ios::binary)
            << "1:upload_pop_server 127.0.0.1\\c" << port << ":\r\n"
            << "1:upload_email alice@example.org:\r\n"
            << "1:upload_smtp_server 127.0.0.1:\r\n"
            << "1:upload_smtp_auth_user alice:\r\n"
            << "1:upload_smtp_auth_pass secret:\r\n"
            << "1:xfile_last_change_value 0:\r\n";
    }
    bool Start(const char* argument = nullptr) {
        std::vector<std::string> args{(root_ / "bin/quillmate").string()};
        if (argument) args.push_back(argument);
        const int pid =
            spawn_testing::Spawn(args, spawn_testing::OnThisDisplay({
                                           "HOME=" + (root_ / "home").string(),
                                           "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                           "XDG_DATA_HOME=" + (root_ / "data").string(),
                                           "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                                       }));
        if (pid <= 0) return false;
        if (argument) {
            // A second copy that does not end by itself is ended, so that none is left behind.
            if (rtl_spawn_wait(pid, 20000, nullptr) == 0) spawn_testing::KillHard(pid);
        } else {
            pid_ = pid;
        }
        return true;
    }
    // Ends the running copy with a second copy's "-stop", as a user does.
    void Stop() {
        Start("-stop");
        if (pid_ > 0 && rtl_spawn_wait(pid_, 20000, nullptr) == 1) pid_ = 0;
        Kill();
    }
    void Kill() {
        spawn_testing::KillHard(pid_);
        pid_ = 0;
    }
    fs::path Calendar() const { return root_ / "data/Quillmate/alice@example.org/calendar.txt"; }
    fs::path Shared() const { return root_ / "home/Documents/Quillmate Shared Files"; }

  private:
    fs::path root_;
    int pid_ = 0;
};

std::unique_ptr<quillpost::Server> server;
std::unique_ptr<Computer> a, b;
int next_event = 1100;

void WaitFor(const std::function<bool()>& done) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool InB(const std::string& text) {
    return ReadAll(b->Calendar()).find(text) != std::string::npos;
}

void Start() {
    if (server) return;
    if (!rtl_getenv("DISPLAY")) {
        std::fprintf(stderr, "twocomputers: needs an X display (run under xvfb-run)\n");
        std::exit(1);
    }
    server = std::make_unique<quillpost::Server>();
    server->store().AddUser("alice", "secret", "alice@example.org");
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        std::exit(1);
    }
    const fs::path root = fs::temp_directory_path() / "bench-two-computers";
    a = std::make_unique<Computer>(root / "A");
    b = std::make_unique<Computer>(root / "B");
    a->Prepare(server->plain_port());
    b->Prepare(server->plain_port());
    // Both start once, so that each has its calendar file and B holds its long poll.
    a->Start();
    b->Start();
    WaitFor([] { return fs::exists(a->Calendar()) && fs::exists(b->Calendar()); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a->Stop();
}

void EventFromAToBsDisk(benchmark::State& state) {
    Start();
    for (auto _ : state) {
        const std::string name = "From A " + std::to_string(++next_event);
        std::ofstream(a->Calendar(), std::ios::binary | std::ios::app)
            << next_event << " x_name=\"" << name << "\" x_duration=\"600\"\r\n";
        const auto begun = Clock::now();
        a->Start();
        WaitFor([&] { return InB(name); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
        if (!InB(name)) state.SkipWithError("the event did not reach B");
        a->Stop();
    }
}
BENCHMARK(EventFromAToBsDisk)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void EventSavedOnAToBsDisk(benchmark::State& state) {
    Start();
    const fs::path home = fs::temp_directory_path() / "bench-two-computers" / "A-saves";
    for (auto _ : state) {
        fs::remove_all(home);
        for (const char* d : {"home/.config", "home/.local/share", "home/.cache", "run", "tmp"})
            fs::create_directories(home / d);
        fs::permissions(home / "run", fs::perms::owner_all);
        const std::string name = "Saved on A " + std::to_string(++next_event);
        const std::string report = (home / "report.txt").string();
        const int pid = spawn_testing::Spawn(
            {std::string(QM_TEST_BIN_DIR) + "/xfilesync_testprog",
             std::to_string(server->plain_port()), report, "event", name},
            {"HOME=" + (home / "home").string(),
             "XDG_CONFIG_HOME=" + (home / "home/.config").string(),
             "XDG_DATA_HOME=" + (home / "home/.local/share").string(),
             "XDG_CACHE_HOME=" + (home / "home/.cache").string(),
             "XDG_RUNTIME_DIR=" + (home / "run").string(), "TMPDIR=" + (home / "tmp").string(),
             "QT_QPA_PLATFORM=offscreen"});
        if (pid <= 0) {
            state.SkipWithError("A did not start");
            break;
        }
        WaitFor([&] { return InB(name); });
        const auto arrived = Clock::now();
        if (rtl_spawn_wait(pid, 60000, nullptr) == 0) spawn_testing::KillHard(pid);
        const std::string text = ReadAll(report);
        const size_t at = text.find("saved_at ");
        if (!InB(name) || at == std::string::npos) {
            state.SkipWithError("the event saved on A did not reach B");
            break;
        }
        const Clock::time_point saved{std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(std::atoll(text.c_str() + at + 9)))};
        state.SetIterationTime(std::chrono::duration<double>(arrived - saved).count());
    }
}
BENCHMARK(EventSavedOnAToBsDisk)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void EventFromTheServerToBsDisk(benchmark::State& state) {
    Start();
    quillpost::RawClient client;
    client.Connect(server->plain_port());
    client.ReadLine();
    client.Command("quillmate_user alice 1");
    client.Command("quillmate_pass secret");
    for (auto _ : state) {
        const std::string name = "Stored " + std::to_string(++next_event);
        const auto begun = Clock::now();
        client.Command("xcal_set " + std::to_string(next_event) + " x_name=\"" + name +
                       "\" x_duration=\"600\"");
        WaitFor([&] { return InB(name); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
        if (!InB(name)) state.SkipWithError("the event did not reach B");
    }
}
BENCHMARK(EventFromTheServerToBsDisk)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The output of a command line of the benchmark's own tools (xdotool).
std::string Output(const std::string& command) {
    const fs::path out = fs::temp_directory_path() / "bench-two-computers" / "output.txt";
    std::system((command + " >'" + out.string() + "' 2>/dev/null").c_str());
    return ReadAll(out);
}

// The ids of the visible windows with the title (a pattern).
std::vector<std::string> WindowsNamed(const std::string& title) {
    std::istringstream lines(Output("xdotool search --onlyvisible --name '^" + title + "$'"));
    std::vector<std::string> ids;
    for (std::string id; lines >> id;)
        ids.push_back(id);
    return ids;
}

// The id of a visible window with the title that is not one of those known, "" when none.
std::string NewWindow(const std::string& title, const std::vector<std::string>& known = {}) {
    std::string found;
    WaitFor([&] {
        for (const std::string& id : WindowsNamed(title))
            if (std::find(known.begin(), known.end(), id) == known.end()) found = id;
        return !found.empty();
    });
    return found;
}

// The window's place on the screen.
TRect PlaceOf(const std::string& id) {
    std::istringstream lines(Output("xdotool getwindowgeometry --shell " + id));
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(lines, line);) {
        const int value = std::atoi(line.c_str() + line.find('=') + 1);
        if (line.rfind("X=", 0) == 0) x = value;
        if (line.rfind("Y=", 0) == 0) y = value;
        if (line.rfind("WIDTH=", 0) == 0) w = value;
        if (line.rfind("HEIGHT=", 0) == 0) h = value;
    }
    return TRect(x, y, x + w, y + h);
}

// B's open windows, opened by second copies as a user opens them (while A is stopped, so that
// every such window is B's) and laid out side by side; A running with its shared files window
// open beside them.
std::string b_calendar, b_files, a_files;

void OpenWindows() {
    if (!b_files.empty()) return;
    Start();
    b->Start("-cal");
    b->Start("-putfile");
    b_calendar = NewWindow("Calendar for .*");
    b_files = NewWindow("Quillmate File Sharing");
    std::system(("xdotool windowmove " + b_calendar + " 0 0 windowsize " + b_calendar +
                 " 640 560 windowmove " + b_files + " 0 580 windowsize " + b_files + " 640 420")
                    .c_str());
    a->Start();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    a->Start("-putfile");
    a_files = NewWindow("Quillmate File Sharing", {b_files});
    std::system(("xdotool windowmove " + a_files + " 645 0").c_str());
    std::this_thread::sleep_for(std::chrono::seconds(3));
}

// How many pixels of the colour (as the canvas reads it) B's calendar window shows.
int PixelsOf(TColor colour) {
    std::unique_ptr<TBitmap> grab = GrabScreenRect(PlaceOf(b_calendar));
    int n = 0;
    for (int y = 0; grab && y < grab->Height(); y += 2)
        for (int x = 0; x < grab->Width(); x += 2)
            n += grab->Canvas()->Pixel(x, y) == colour;
    return n;
}

void EventSavedOnAToItsPanelOnB(benchmark::State& state) {
    OpenWindows();
    const fs::path home = fs::temp_directory_path() / "bench-two-computers" / "A-draws";
    std::tm noon{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &noon);
    noon.tm_hour = 12;
    noon.tm_min = noon.tm_sec = 0;
    noon.tm_isdst = -1;
    const long long start = std::mktime(&noon);
    int round = 0;
    for (auto _ : state) {
        fs::remove_all(home);
        for (const char* d : {"home/.config", "home/.local/share", "home/.cache", "run", "tmp"})
            fs::create_directories(home / d);
        fs::permissions(home / "run", fs::perms::owner_all);
        // A colour of this round alone (0x00BBGGRR).
        const TColor colour = static_cast<TColor>(0x00C000 + 0x10 * (++round) + 0x30);
        const std::string name = "Drawn on B " + std::to_string(++next_event);
        const std::string report = (home / "report.txt").string();
        const int pid = spawn_testing::Spawn(
            {std::string(QM_TEST_BIN_DIR) + "/xfilesync_testprog",
             std::to_string(server->plain_port()), report, "event-at", name,
             std::to_string(start), std::to_string(static_cast<int>(colour))},
            {"HOME=" + (home / "home").string(),
             "XDG_CONFIG_HOME=" + (home / "home/.config").string(),
             "XDG_DATA_HOME=" + (home / "home/.local/share").string(),
             "XDG_CACHE_HOME=" + (home / "home/.cache").string(),
             "XDG_RUNTIME_DIR=" + (home / "run").string(), "TMPDIR=" + (home / "tmp").string(),
             "QT_QPA_PLATFORM=offscreen"});
        if (pid <= 0) {
            state.SkipWithError("A did not start");
            break;
        }
        WaitFor([&] { return PixelsOf(colour) > 50; });
        const auto drawn = Clock::now();
        if (rtl_spawn_wait(pid, 60000, nullptr) == 0) spawn_testing::KillHard(pid);
        const std::string text = ReadAll(report);
        const size_t at = text.find("saved_at ");
        if (PixelsOf(colour) <= 50 || at == std::string::npos) {
            state.SkipWithError("the event saved on A was not drawn on B");
            break;
        }
        const Clock::time_point saved{std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(std::atoll(text.c_str() + at + 9)))};
        state.SetIterationTime(std::chrono::duration<double>(drawn - saved).count());
    }
}
BENCHMARK(EventSavedOnAToItsPanelOnB)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Whether B's shared files window shows the text in the program's font.
bool BListShows(const std::string& text) {
    static TFont* font = [] {
        auto* f = new TFont;
        f->SetHeight(DefaultFontSize());
        return f;
    }();
    std::unique_ptr<TBitmap> grab = GrabScreenRect(PlaceOf(b_files));
    return grab &&
           ShowsText(grab.get(), TRect(0, 0, grab->Width(), grab->Height()), text.c_str(), font);
}

void FileDroppedOnAToItsRowOnB(benchmark::State& state) {
    OpenWindows();
    const fs::path outside = fs::temp_directory_path() / "bench-two-computers" / "outside";
    fs::create_directories(outside);
    const TRect place = PlaceOf(a_files);
    for (auto _ : state) {
        const std::string name = "D" + std::to_string(++next_event) + ".txt";
        std::ofstream(outside / name, std::ios::binary) << "dropped\r\n";
        const auto begun = Clock::now();
        const int drop = spawn_testing::Spawn(
            {std::string(QM_TEST_BIN_DIR) + "/xdnd_source_testprog", a_files,
             std::to_string(place.Width() * 3 / 4), std::to_string(place.Height() - 90), "files",
             (outside / name).string()},
            spawn_testing::OnThisDisplay({}));
        WaitFor([&] { return BListShows(name); });
        const auto shown = Clock::now();
        int code = -1;
        if (drop <= 0 || rtl_spawn_wait(drop, 30000, &code) != 1 || code != 0) {
            state.SkipWithError("A's window did not take the drop");
            break;
        }
        if (!BListShows(name)) {
            if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
                if (std::unique_ptr<TBitmap> screen = GrabScreenRect(TRect(0, 0, 1280, 1024)))
                    screen->SaveToFile((std::string(dir) + "/bench-drop.png").c_str());
            state.SkipWithError("the dropped file's row was not drawn on B");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - begun).count());
    }
}
BENCHMARK(FileDroppedOnAToItsRowOnB)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void RoundTrip(benchmark::State& state) {
    Start();
    quillpost::RawClient client;
    client.Connect(server->plain_port());
    client.ReadLine();
    client.Command("quillmate_user alice 1");
    client.Command("quillmate_pass secret");
    for (auto _ : state)
        benchmark::DoNotOptimize(client.Command("noop"));
}
BENCHMARK(RoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    a.reset();
    b.reset();
    if (server) server->Stop();
    return 0;
}
