// What sending from the compose window costs, against Debian's aiosmtpd on loopback:
//  - ComposeSendWith10MBAttachment: a compose window with a 10 MB file attached, from Send to
//    the window's completion (the message built with its Base64 part, STARTTLS, AUTH, the
//    body written, the Sent copy stored);
//  - BareSendOfTheSameBytes: the same message text by a bare blocking socket client without
//    TLS (the SMTP benchmark's yardstick): what the server and the loopback take.
// The window is offscreen; the store lives in a folder of its own that the run removes.
// longest_stall_ms is the longest time the interface thread went without a turn of its loop
// from Send to the completion (read from a 5 ms timer's ticks): what a user would feel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/iedit.h"
#include "mail/compose.h"
#include "mail/folders.h"
#include "net/tcplib_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "prefs/store/preferences.h"
#include "runtime/frame.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/smtpd.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr long long kAttachmentBytes = 10 * 1000 * 1000;
constexpr char kAccount[] = "me@example.com";

std::unique_ptr<quillpost::Smtpd> server;
fs::path home;
std::string built; // the last message text the window built

// The ticks of a 5 ms timer: the longest gap between two is the longest stall of the loop.
class StallMeter : public TObject {
  public:
    StallMeter() {
        timer_.SetInterval(5);
        timer_.OnTimer = TNotifyEvent(this, &StallMeter::Tick);
        last_ = Clock::now();
        timer_.SetEnabled(true);
    }
    ~StallMeter() override { timer_.SetEnabled(false); }
    // The longest gap so far, the one still open included.
    double LongestMs() const {
        const double open = std::chrono::duration<double, std::milli>(Clock::now() - last_).count();
        return std::max(longest_, open);
    }

  private:
    void Tick(TObject*) {
        const auto now = Clock::now();
        longest_ =
            std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    TTimer timer_{nullptr};
    Clock::time_point last_;
    double longest_ = 0;
};

void ProgramIdle(void*, TObject* sender, bool& done) {
    GuiUtilitiesIdle(sender, done);
}

fs::path Attachment() {
    const fs::path path = home / "big.bin";
    if (!fs::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 16, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + 7);
        const long long size = static_cast<long long>(block.size());
        for (long long written = 0; written < kAttachmentBytes; written += size)
            out.write(block.data(), std::streamsize(std::min(size, kAttachmentBytes - written)));
    }
    return path;
}

void Start() {
    if (server) return;
    Application->Initialize();
    Application->OnIdle = TIdleEvent(&ProgramIdle, nullptr);
    server = std::make_unique<quillpost::Smtpd>(quillpost::SmtpdConfig{});
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(stderr, "smtpd: %s\n", error.c_str());
        std::exit(1);
    }
    tcp_ssl_set_trusted_file_for_tests(server->certificate_file().c_str());
    tcp_ssl_restart_for_tests();
    EmailAccount account;
    account.name = account.email = kAccount;
    account.user = "sender";
    account.password = "s3cret";
    account.smtp_server = ("127.0.0.1:" + std::to_string(server->port())).c_str();
    Preferences->accounts.Add(account);
    AList<EmailAccount> accounts;
    accounts.Add(account);
    MessagesLoad(accounts);
}

void BM_ComposeSendWith10MBAttachment(benchmark::State& state) {
    Start();
    const fs::path file = Attachment();
    double longest_stall = 0;
    for (auto _ : state) {
        auto* window = new TComposeMessage(nullptr);
        window->SetAccount(kAccount);
        window->ReplyToMessage(-1, false);
        window->SetTo("you@example.org");
        window->Memo->SetText("The file.");
        window->AttachmentAddFile(file.c_str());
        // (A few turns first, so that the meter's first tick has come.)
        StallMeter stalls;
        for (int i = 0; i < 5; ++i)
            Application->HandleMessage();
        const auto start = Clock::now();
        window->SendMessage();
        while (window->SendsRunning > 0)
            Application->HandleMessage();
        const auto end = Clock::now();
        longest_stall = std::max(longest_stall, stalls.LongestMs());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        built.assign(window->MessageText.c_str(), size_t(window->MessageText.Length()));
        if (window->ChangesMade) state.SkipWithError("not sent");
        // The client ends its conversation (QUIT) after the completion.
        for (int i = 0; i < 200; ++i)
            Application->ProcessMessages();
        delete window;
    }
    state.counters["message_bytes"] = double(built.size());
    state.counters["longest_stall_ms"] = longest_stall;
    state.SetBytesProcessed(state.iterations() * kAttachmentBytes);
}

void BM_BareSendOfTheSameBytes(benchmark::State& state) {
    Start();
    if (built.empty()) {
        state.SkipWithError("run after ComposeSendWith10MBAttachment");
        return;
    }
    for (auto _ : state) {
        quillpost::RawClient client(std::chrono::seconds(120));
        const auto start = Clock::now();
        client.Connect(server->port());
        client.ReadLine();
        client.SendLine("EHLO localhost");
        for (auto line = client.ReadLine(); line && line->compare(0, 4, "250 ") != 0;
             line = client.ReadLine()) {
        }
        client.Command("MAIL FROM:<me@example.com>");
        client.Command("RCPT TO:<you@example.org>");
        client.Command("DATA");
        // (No line of a Base64 message begins with a dot.)
        client.Send(built + "\r\n.\r\n");
        const auto reply = client.ReadLine();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!reply || reply->compare(0, 3, "250") != 0) state.SkipWithError("not accepted");
        client.Command("QUIT");
    }
    state.counters["message_bytes"] = double(built.size());
    state.SetBytesProcessed(state.iterations() * kAttachmentBytes);
}

} // namespace

BENCHMARK(BM_ComposeSendWith10MBAttachment)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_BareSendOfTheSameBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // A home of its own, offscreen windows.
    home = fs::temp_directory_path() / ("qm-bench-compose-" +
                                                  std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TPreferences preferences({"/nonexistent-user/", "/nonexistent-program/"});
    Preferences = &preferences;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MessagesFreeAll();
    Preferences = nullptr;
    server.reset();
    fs::remove_all(home);
    return 0;
}
