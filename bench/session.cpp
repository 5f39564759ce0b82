// What the server session costs, against the Quillpost test server on loopback:
//  - PresenceThroughLongPoll: the session (its scheduler, long poll and answer handling) holds
//    the long poll; a second connection, another user, changes its presence; measured is the
//    time until that presence is in the client's contact presence table;
//  - FilesThroughLongPoll: the same for a file shared from a second connection of the same
//    user, until the session's request for the file listing is raised;
//  - RoundTrip: beside them, one command round trip of a bare socket client on an open plain
//    loopback connection.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "contacts/presence.h"
#include "net/guipop.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "sync/session.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<quillpost::Server> server;
std::unique_ptr<TPreferences> prefs;

void Start() {
    if (server) return;
    Application->Initialize();
    server = std::make_unique<quillpost::Server>();
    server->store().AddUser("alice", "secret", "alice@example.org");
    server->store().AddUser("bob", "hunter2", "bob@example.org");
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string dir = std::filesystem::temp_directory_path().string() + "/bench-session/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "user");
    std::filesystem::create_directories(dir + "program");
    prefs = std::make_unique<TPreferences>(
        PrefsFolders{(dir + "user/").c_str(), (dir + "program/").c_str()});
    Preferences = prefs.get();
    prefs->upload_pop_server = ("127.0.0.1:" + std::to_string(server->plain_port())).c_str();
    prefs->upload_email = "alice@example.org";
    prefs->upload_smtp_server = "127.0.0.1";
    prefs->upload_smtp_auth_user = "alice";
    prefs->upload_smtp_auth_pass = "secret";
    prefs->xfile_last_change_value = 0;
    prefs->AccountsInit();
}

template <class Done> void Pump(Done done) {
    while (!done())
        Application->ProcessMessages();
}

// Waits until the session has sent the long poll (whole or as "xrepeat").
void UntilListening() {
    Pump([] {
        if (SyncPopState() != POP_S_LISTENING || !SyncIsConnectedAndAuthenticated()) return false;
        const AnsiString& sent = sync_pop->LastSent();
        return sent.SubString(1, 7) == "xlisten" || sent == "xrepeat";
    });
}

void PresenceThroughLongPoll(benchmark::State& state) {
    Start();
    SyncDoNextPendingOperation();
    UntilListening();
    quillpost::RawClient bob;
    bob.Connect(server->plain_port());
    bob.ReadLine();
    bob.Command("quillmate_user bob 1");
    bob.Command("quillmate_pass hunter2");
    int round = 0;
    for (auto _ : state) {
        UntilListening();
        // Idle and offline by turns, so that every round is a change.
        const int wanted = ++round % 2 ? 2 : 1;
        const auto start = Clock::now();
        bob.Command(wanted == 2 ? "xstatus_set state=idle" : "xstatus_set state=offline");
        Pump([&] {
            const OnlineStatusEntry* entry = online_find("bob@example.org", false);
            return entry && entry->state == wanted;
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    bob.Command("QUIT");
    SyncTestingReset();
}

void FilesThroughLongPoll(benchmark::State& state) {
    Start();
    SyncDoNextPendingOperation();
    UntilListening();
    int round = 0;
    for (auto _ : state) {
        UntilListening();
        const auto start = Clock::now();
        server->store().PutFile("alice", "web/bench" + std::to_string(round++), "x", {}, 0);
        Pump([] { return sync_get_file_list; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        sync_get_file_list = false;
        Preferences->xfile_last_change_value =
            static_cast<int32_t>(server->store().FileChange("alice"));
        SyncDoNextPendingOperation();
        state.ResumeTiming();
    }
    SyncTestingReset();
}

void RoundTrip(benchmark::State& state) {
    Start();
    quillpost::RawClient client;
    client.Connect(server->plain_port());
    client.ReadLine();
    client.Command("quillmate_user alice 1");
    client.Command("quillmate_pass secret");
    for (auto _ : state) {
        const auto start = Clock::now();
        if (client.Command("xget_userdom").rfind("+OK", 0) != 0) state.SkipWithError("refused");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    client.Command("QUIT");
}

} // namespace

BENCHMARK(PresenceThroughLongPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(FilesThroughLongPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(RoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_MAIN();
