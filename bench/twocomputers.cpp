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
//  - RoundTrip: beside them, one command round trip of a bare socket client on an open
//    loopback connection.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/spawnprogram_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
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
