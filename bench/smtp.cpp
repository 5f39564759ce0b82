// What sending a large message costs, against Debian's aiosmtpd on loopback:
//  - Send/<bytes>: one message of that size through GuiSmtp, plain (no user, so no TLS), from
//    SendEmail to the completion;
//  - SendTls/<bytes>: the same with a user name, so the body goes under STARTTLS and AUTH;
//  - BareSend/<bytes>: the same conversation by a bare blocking socket client, the yardstick
//    of what the server and the loopback take.
// The client runs in the program's own loop: HandleMessage waits for the next event and the
// frame's idle handler runs the call-soon queue (through which every socket event comes)
// whenever the loop is about to wait.
// Needs a display or QT_QPA_PLATFORM=offscreen (Qt's platform plugin).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/guismtp.h"
#include "net/tcplib_testing.h"
#include "platform/vcl/application.h"
#include "runtime/frame.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/smtpd.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<quillpost::Smtpd> server;

// The frame's idle handler, which runs the call-soon queue whenever the loop is about to wait.
void ProgramIdle(void*, TObject* sender, bool& done) {
    GuiUtilitiesIdle(sender, done);
}

void StartServer() {
    if (server) return;
    Application->Initialize();
    if (!quillpost::Smtpd::Installed()) {
        std::fprintf(stderr, "python3-aiosmtpd is not installed (scripts/setup.sh)\n");
        std::exit(1);
    }
    server = std::make_unique<quillpost::Smtpd>(quillpost::SmtpdConfig{});
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(stderr, "smtpd: %s\n", error.c_str());
        std::exit(1);
    }
    tcp_ssl_set_trusted_file_for_tests(server->certificate_file().c_str());
    tcp_ssl_restart_for_tests();
    Application->OnIdle = TIdleEvent(&ProgramIdle, nullptr);
}

std::string Body(std::int64_t bytes) {
    std::string body = "Subject: big\r\n\r\n";
    while (static_cast<std::int64_t>(body.size()) < bytes)
        body += std::string(76, 'x') + "\r\n";
    return body;
}

struct Owner : TObject {
    explicit Owner(GuiSmtp* s) { s->OnCompletion = SmtpCompletion(this, &Owner::Completed); }
    void Completed(int, int result, const char* text) {
        done = true;
        code = result;
        last = text;
    }
    bool done = false;
    int code = -1;
    std::string last;
};

void SendThroughClient(benchmark::State& state, bool tls) {
    StartServer();
    const std::string body = Body(state.range(0));
    for (auto _ : state) {
        GuiSmtp smtp(AnsiString("127.0.0.1:" + std::to_string(server->port())));
        Owner owner(&smtp);
        if (tls) smtp.SetAuthentication("sender", "s3cret");
        AList<AnsiString> to;
        to.Add("you@example.org");
        const auto start = Clock::now();
        smtp.SendEmail("me@example.org", to, AnsiString(body));
        // The program's own loop: wait for the next event, as the running program does.
        while (!owner.done)
            Application->HandleMessage();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (owner.code != 0) state.SkipWithError(owner.last.c_str());
        // The conversation ends with QUIT after the completion.
        while (smtp.State() != 0)
            Application->HandleMessage();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Send(benchmark::State& state) {
    SendThroughClient(state, false);
}

void SendTls(benchmark::State& state) {
    SendThroughClient(state, true);
}

void BareSend(benchmark::State& state) {
    StartServer();
    const std::string body = Body(state.range(0));
    for (auto _ : state) {
        quillpost::RawClient client(std::chrono::seconds(120));
        const auto start = Clock::now();
        client.Connect(server->port());
        client.ReadLine();
        client.SendLine("EHLO localhost");
        for (auto line = client.ReadLine(); line && line->compare(0, 4, "250 ") != 0;
             line = client.ReadLine()) {
        }
        client.Command("MAIL FROM:<me@example.org>");
        client.Command("RCPT TO:<you@example.org>");
        client.Command("DATA");
        client.Send(body + ".\r\n"); // no line of the body begins with a dot
        const auto reply = client.ReadLine();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!reply || reply->compare(0, 3, "250") != 0) state.SkipWithError("not accepted");
        client.Command("QUIT");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(Send)
    ->Arg(600'000)
    ->Arg(4'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(SendTls)
    ->Arg(600'000)
    ->Arg(4'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BareSend)
    ->Arg(600'000)
    ->Arg(4'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
