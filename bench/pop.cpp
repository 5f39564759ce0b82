// What the POP3 session costs, against the Quillpost test server on loopback:
//  - LongPollWake: the time from a second connection's change (an upload by the same user)
//    being stored by the server to the first client's long-poll completion, beside one
//    command round trip of a bare socket client on an open plain loopback connection
//    (RoundTrip). The moment of the change is when the server's store shows the new change
//    number (the loop looks after every pass), so the upload's own connection, command and
//    data are not in the figure; the time from the upload's start is printed beside it;
//  - Commands1000: 1,000 small commands in a row on one session, each given from the
//    previous one's completion, beside the same lines sent by a bare blocking socket client
//    (BareCommands1000).
//    Commands1000 spins ProcessMessages without the frame's idle handler, so every socket
//    event waits for the call-soon queue's 1 ms timer; Commands1000ProgramLoop runs the same
//    commands in the program's own loop (HandleMessage, and the idle handler that runs the
//    queue whenever the loop is about to wait).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "net/guipop.h"
#include "platform/vcl/application.h"
#include "runtime/frame.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<quillpost::Server> server;

void StartServer() {
    if (server) return;
    Application->Initialize();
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
        last_code = code;
        last = text.c_str();
        done_at = Clock::now();
        if (then) {
            auto next = then;
            then = nullptr;
            next();
        }
    }
    GuiPop* pop;
    int count = 0;
    int last_code = -1;
    std::string last;
    Clock::time_point done_at;
    std::function<void()> then;
};

std::unique_ptr<GuiPop> NewSession() {
    auto pop = std::make_unique<GuiPop>(
        AnsiString("127.0.0.1:" + std::to_string(server->plain_port())), 0, 0, 0);
    pop->SetAuthentication("alice", "secret");
    return pop;
}

// Runs the loop until done() (the application's own wait sleeps until an event comes, which
// a deadline is not).
template <class Done> void Pump(Done done) {
    while (!done())
        Application->ProcessMessages();
}

// Pump with the program's idle work: after each pass the call-soon queue runs, as the
// frame's idle handler runs it whenever the program's loop is about to wait (so a socket
// event's queued call does not wait for the queue's 1 ms timer), while the caller can still
// look at the clock after every pass.
template <class Done> void PumpAsTheProgram(Done done) {
    while (!done()) {
        Application->ProcessMessages();
        bool idle_done = true;
        GuiUtilitiesIdle(Application, idle_done);
    }
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void LongPollWake(benchmark::State& state) {
    StartServer();
    int round = 0;
    for (auto _ : state) {
        auto waiter = NewSession();
        auto changer = NewSession();
        Owner wait(waiter.get());
        Owner change(changer.get());
        // Both log in first; the changer then stays open with a command of its own.
        waiter->DoCommand("xget_userdom", false, true);
        changer->DoCommand("xget_userdom", false, true);
        Pump([&] { return wait.count == 1 && change.count == 1; });
        Clock::time_point changed;
        wait.then = nullptr;
        waiter->DoCommand(AnsiString("xlisten timeout=60 xfile=" +
                                     std::to_string(server->store().FileChange("alice"))),
                          false, true, true);
        // Let the poll reach the server before the change.
        const auto settle = Clock::now() + std::chrono::milliseconds(50);
        Pump([&] { return Clock::now() >= settle; });
        const long long before = server->store().FileChange("alice");
        const Clock::time_point upload_start = Clock::now();
        changer->PutFile(("web/bench" + std::to_string(round++)).c_str(), "x", 0, false, "");
        bool seen = false;
        PumpAsTheProgram([&] {
            if (!seen && server->store().FileChange("alice") != before) {
                seen = true;
                changed = Clock::now();
            }
            return wait.count == 2;
        });
        // Seen only after the completion (both within one pass): no later than it.
        if (!seen || changed > wait.done_at) changed = wait.done_at;
        const double ms = Ms(wait.done_at - changed);
        state.SetIterationTime(ms / 1000.0);
        if (wait.last.find("XFILE") == std::string::npos) state.SkipWithError(wait.last.c_str());
        std::printf("long poll woken %.3f ms after the change was stored, %.3f ms after the "
                    "upload started (%s)\n",
                    ms, Ms(wait.done_at - upload_start), wait.last.c_str());
        waiter->Close();
        changer->Close();
    }
}

// One command and its reply on an open plain loopback connection, by a bare socket client.
void RoundTrip(benchmark::State& state) {
    StartServer();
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

// The program's own loop: wait for the next event, and run the call-soon queue from the idle
// handler as the frame does, instead of spinning.
template <class Done> void Wait(Done done) {
    while (!done())
        Application->HandleMessage();
}

void ProgramIdle(void*, TObject* sender, bool& done) {
    GuiUtilitiesIdle(sender, done);
}

template <bool kProgramLoop> void Commands1000Do(benchmark::State& state) {
    StartServer();
    if (kProgramLoop) Application->OnIdle = TIdleEvent(&ProgramIdle, nullptr);
    for (auto _ : state) {
        auto pop = NewSession();
        Owner owner(pop.get());
        owner.then = nullptr;
        pop->DoCommand("xget_userdom", false, true); // the login
        Pump([&] { return owner.count == 1; });
        int left = 1000;
        std::function<void()> next = [&] {
            if (--left > 0) {
                owner.then = next;
                pop->DoCommand("xfile_quota", false, true);
            }
        };
        const auto start = Clock::now();
        owner.then = next;
        pop->DoCommand("xfile_quota", false, true);
        if (kProgramLoop)
            Wait([&] { return owner.count == 1001; });
        else
            Pump([&] { return owner.count == 1001; });
        const double ms = Ms(owner.done_at - start);
        state.SetIterationTime(ms / 1000.0);
        std::printf("1,000 commands through the session: %.1f ms (%.1f us each)\n", ms, ms);
        pop->Close();
    }
    Application->OnIdle = nullptr;
}

void Commands1000(benchmark::State& state) {
    Commands1000Do<false>(state);
}

void Commands1000ProgramLoop(benchmark::State& state) {
    Commands1000Do<true>(state);
}

void BareCommands1000(benchmark::State& state) {
    StartServer();
    for (auto _ : state) {
        quillpost::RawClient client;
        client.Connect(server->plain_port());
        client.ReadLine();
        client.Command("quillmate_user alice 1");
        client.Command("quillmate_pass secret");
        const auto start = Clock::now();
        for (int i = 0; i < 1000; ++i)
            if (client.Command("xfile_quota").rfind("+OK", 0) != 0) state.SkipWithError("refused");
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000.0);
        std::printf("1,000 commands through a bare socket: %.1f ms (%.1f us each)\n", ms, ms);
        client.Command("QUIT");
    }
}

} // namespace

BENCHMARK(LongPollWake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(Commands1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Commands1000ProgramLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BareCommands1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
