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
//    loopback connection;
//  - SmallFilesFromAToBsDisk: 1,000 files of 10 KB moved into A's shared folder (one
//    rename of a folder made beforehand, as a user drops a folder in), until every one is on
//    B's disk with A's content and time; beside it in the same round (the order alternating)
//    rsync's two hops through a daemon on 127.0.0.1 (a push from A's copy into the daemon's
//    module, then a pull from it into B's folder). Both programs run as shipped all along,
//    each holding its long poll; B learns of the files from its long poll and its listing.
//    Counted from the server's transcript: the logins and connections made during the round
//    (the goal is none: each computer keeps its one session), A's uploads and the longest
//    gap between two of them, B's fetches, the listings of both; and the processor time that
//    each program's user-interface thread used during the round, which a loaded machine
//    disturbs less than the real time. QM_BENCH_SMALL_FILES sets another number of files.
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
#include <map>
#include <mutex>
#include <set>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/spawnprogram_testing.h"
#include "appearance/fonts.h"
#include "controls/drawntext_testing.h"
#include "bench/computer.h"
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

using bench::Computer;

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
// What the server saw during a round of small files, from its transcript.
struct Seen {
    std::mutex lock;
    std::set<int> listening; // connections that sent a long poll
    int logins = 0;
    int puts = 0;
    int gets = 0;
    int listings = 0;
    Clock::time_point first_put{}, last_put{}, first_get{}, last_get{};
    double longest_put_gap_ms = 0;
    void Clear() {
        std::lock_guard<std::mutex> hold(lock);
        logins = puts = gets = listings = 0;
        first_put = last_put = first_get = last_get = {};
        longest_put_gap_ms = 0;
    }
};
Seen seen;

void Record(const quillpost::TranscriptEntry& entry) {
    if (entry.direction != 'C') return;
    const auto starts = [&](const char* verb) { return entry.line.rfind(verb, 0) == 0; };
    std::lock_guard<std::mutex> hold(seen.lock);
    if (starts("xlisten")) {
        seen.listening.insert(entry.connection);
    } else if (starts("quillmate_pass")) {
        ++seen.logins;
    } else if (starts("xfile_put")) {
        const auto now = Clock::now();
        if (seen.puts++ == 0) seen.first_put = now;
        if (seen.puts > 1)
            seen.longest_put_gap_ms =
                std::max(seen.longest_put_gap_ms,
                         std::chrono::duration<double, std::milli>(now - seen.last_put).count());
        seen.last_put = now;
    } else if (starts("xfile_liste")) {
        ++seen.listings;
    } else if (starts("xfile_get")) {
        if (seen.gets++ == 0) seen.first_get = Clock::now();
        seen.last_get = Clock::now();
    }
}

int SmallFiles() {
    const char* count = rtl_getenv("QM_BENCH_SMALL_FILES");
    return count ? std::atoi(count) : 1000;
}
constexpr size_t kSmallSize = 10 * 1024;

// The content of one small file: its own, so that a file mixed up with another shows.
std::string SmallContent(int round, int file) {
    std::string text;
    const std::string line =
        "round " + std::to_string(round) + " file " + std::to_string(file) + "\n";
    while (text.size() < kSmallSize)
        text += line;
    text.resize(kSmallSize);
    return text;
}

void WriteSmallFiles(const fs::path& folder, int round) {
    fs::create_directories(folder);
    for (int i = 0; i < SmallFiles(); ++i)
        std::ofstream(folder / (std::to_string(i) + ".txt"), std::ios::binary)
            << SmallContent(round, i);
}

using Times = std::map<std::string, fs::file_time_type>;

// The modification times of the files in the folder, by name.
Times TimesIn(const fs::path& folder) {
    Times times;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        times[it->path().filename().string()] = it->last_write_time(error);
    return times;
}

// The files of the round in the folder, counted without reading: named, of their size and,
// when times are given, in whole seconds of the time the same name has there.
int Arrived(const fs::path& folder, const Times* times = nullptr) {
    std::error_code error;
    int n = 0;
    const auto seconds = [](fs::file_time_type t) {
        return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".txt" || it->file_size(error) != kSmallSize) continue;
        if (times) {
            const auto there = times->find(it->path().filename().string());
            if (there == times->end() ||
                seconds(there->second) != seconds(it->last_write_time(error)))
                continue;
        }
        ++n;
    }
    return n;
}

// Every file of the round in `got` with its content and, when `times` is given, the
// modification time (in whole seconds) of the same file there.
bool AllWhole(const fs::path& got, int round, const fs::path* times, std::string* fault) {
    for (int i = 0; i < SmallFiles(); ++i) {
        const std::string name = std::to_string(i) + ".txt";
        if (ReadAll(got / name) != SmallContent(round, i)) {
            *fault = name + " is not whole or not its own";
            return false;
        }
        if (!times) continue;
        const auto seconds = [](const fs::path& p) {
            return std::chrono::floor<std::chrono::seconds>(
                       fs::last_write_time(p).time_since_epoch())
                .count();
        };
        if (seconds(got / name) != seconds(*times / name)) {
            *fault = name + " has another time than on A";
            return false;
        }
    }
    return true;
}

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// rsync as a daemon on 127.0.0.1 with one writable module; ended with the benchmark.
class RsyncDaemon {
  public:
    explicit RsyncDaemon(const fs::path& root) : root_(root) {
        fs::create_directories(root_ / "module");
        port_ = FreePort();
        std::ofstream(root_ / "rsyncd.conf")
            << "use chroot = no\nuid = root\ngid = root\npid file = " << (root_ / "pid").string()
            << "\n[m]\npath = " << (root_ / "module").string() << "\nread only = no\n";
        pid_ = spawn_testing::Spawn({"/usr/bin/rsync", "--daemon", "--no-detach",
                                     "--address=127.0.0.1", "--port=" + std::to_string(port_),
                                     "--config=" + (root_ / "rsyncd.conf").string()},
                                    {});
        WaitFor([&] { return Accepts(port_); });
    }
    ~RsyncDaemon() { spawn_testing::KillHard(pid_); }
    bool running() const { return pid_ > 0 && Accepts(port_); }
    std::string Url(const std::string& folder) const {
        return "rsync://127.0.0.1:" + std::to_string(port_) + "/m/" + folder + "/";
    }

  private:
    fs::path root_;
    int port_ = 0;
    int pid_ = 0;
};

// The processor time in seconds that the program's user-interface thread (the one that
// carries the process's number) has used so far, user and system; 0 when it is not running.
double ThreadSeconds(int pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the name in parentheses, which may hold blanks: utime and stime are
    // the 12th and 13th of them.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Since(Clock::time_point begun) {
    return std::chrono::duration<double>(Clock::now() - begun).count();
}

void SmallFilesFromAToBsDisk(benchmark::State& state) {
    Start();
    const fs::path work = fs::temp_directory_path() / "bench-two-computers" / "small";
    fs::remove_all(work);
    RsyncDaemon rsync(work / "daemon");
    if (!rsync.running()) {
        state.SkipWithError("the rsync daemon did not start (is rsync installed?)");
        return;
    }
    server->SetTranscriptSink(Record);
    // A runs from here on; it is ready once it holds its own long poll.
    size_t listening = 0;
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        listening = seen.listening.size();
    }
    a->Start();
    WaitFor([&] {
        std::lock_guard<std::mutex> hold(seen.lock);
        return seen.listening.size() > listening;
    });
    std::vector<double> ours, theirs, a_cpus, b_cpus;
    // Counted across the benchmark's repetitions, which share the computers' folders: a
    // repetition's first round must not name the folder of the one before.
    static int round = 0;
    for (auto _ : state) {
        ++round;
        const std::string folder = "small-" + std::to_string(round);
        const fs::path staged = work / ("staged-" + folder);
        const fs::path for_rsync = work / ("rsync-a-" + folder);
        WriteSmallFiles(staged, round);
        WriteSmallFiles(for_rsync, round);
        const fs::path on_b = b->Shared() / folder;

        const auto program = [&] {
            seen.Clear();
            const int connections = server->Connections();
            // A file is there once it has its content's size and A's time.
            const Times times = TimesIn(staged);
            const double a_before = ThreadSeconds(a->pid()), b_before = ThreadSeconds(b->pid());
            const auto begun = Clock::now();
            fs::rename(staged, a->Shared() / folder);
            WaitFor([&] { return Arrived(on_b, &times) == SmallFiles(); });
            const double seconds = Since(begun);
            const double a_cpu = ThreadSeconds(a->pid()) - a_before;
            const double b_cpu = ThreadSeconds(b->pid()) - b_before;
            std::lock_guard<std::mutex> hold(seen.lock);
            const auto at = [&](Clock::time_point t) {
                return t == Clock::time_point{} ? -1.0
                                                : std::chrono::duration<double>(t - begun).count();
            };
            std::printf("round %d: A's uploads from %.3f s to %.3f s, B's downloads from %.3f s "
                        "to %.3f s\n",
                        round, at(seen.first_put), at(seen.last_put), at(seen.first_get),
                        at(seen.last_get));
            state.counters["logins"] = seen.logins;
            state.counters["connections"] = server->Connections() - connections;
            state.counters["a_puts"] = seen.puts;
            state.counters["a_longest_gap_ms"] = seen.longest_put_gap_ms;
            state.counters["b_gets"] = seen.gets;
            state.counters["listings"] = seen.listings;
            ours.push_back(seconds);
            a_cpus.push_back(a_cpu);
            b_cpus.push_back(b_cpu);
            std::printf("round %d: processor time of the user-interface threads: A %.3f s, "
                        "B %.3f s\n",
                        round, a_cpu, b_cpu);
            std::printf("round %d: Quillmate %.3f s (logins %d, connections %d, puts %d, "
                        "longest gap between puts %.1f ms, gets %d, listings %d)\n",
                        round, seconds, seen.logins, server->Connections() - connections, seen.puts,
                        seen.longest_put_gap_ms, seen.gets, seen.listings);
        };
        const auto two_hops = [&] {
            const fs::path b_folder = work / ("rsync-b-" + folder);
            const auto begun = Clock::now();
            const bool ok =
                std::system(
                    ("rsync -a '" + for_rsync.string() + "/' " + rsync.Url(folder)).c_str()) == 0 &&
                std::system(
                    ("rsync -a " + rsync.Url(folder) + " '" + b_folder.string() + "/'").c_str()) ==
                    0;
            const double seconds = Since(begun);
            theirs.push_back(seconds);
            std::printf("round %d: rsync's two hops %.3f s\n", round, seconds);
            std::string fault;
            if (!ok || !AllWhole(b_folder, round, &for_rsync, &fault))
                state.SkipWithError(("rsync: " + fault).c_str());
        };
        if (round % 2) {
            program();
            two_hops();
        } else {
            two_hops();
            program();
        }
        std::fflush(stdout);
        const fs::path on_a = a->Shared() / folder;
        std::string fault;
        if (Arrived(on_b, nullptr) != SmallFiles()) {
            state.SkipWithError("not every file reached B");
            break;
        }
        if (!AllWhole(on_b, round, &on_a, &fault)) {
            state.SkipWithError(fault.c_str());
            break;
        }
        state.SetIterationTime(ours.back());
    }
    server->SetTranscriptSink(nullptr);
    a->Stop();
    if (ours.empty() || theirs.size() != ours.size()) return;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    state.counters["rsync_median_s"] = theirs[theirs.size() / 2];
    state.counters["quillmate_median_s"] = ours[ours.size() / 2];
    state.counters["ratio"] = ours[ours.size() / 2] / theirs[theirs.size() / 2];
    std::sort(a_cpus.begin(), a_cpus.end());
    std::sort(b_cpus.begin(), b_cpus.end());
    state.counters["a_thread_cpu_median_s"] = a_cpus[a_cpus.size() / 2];
    state.counters["b_thread_cpu_median_s"] = b_cpus[b_cpus.size() / 2];
}
BENCHMARK(SmallFilesFromAToBsDisk)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
