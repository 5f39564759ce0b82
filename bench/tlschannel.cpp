// What TLS costs a channel: 100 MB downloaded through one TCP channel on loopback from the
// Quillpost test server ("xfile_get" of a stored file, raw bytes), once in plain text and
// once under TLS (its certificate trusted through the trusted-certificate file). Reports
// the wall time and the throughput of each, from the request to the last byte. The loop is
// the program's own, with its idle handler (GuiUtilitiesIdle), which runs the call-soon queue
// whenever the loop is about to wait: without it every read would wait for the queue's 1 ms
// timer, which the program never does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "net/tcplib.h"
#include "net/tcplib_testing.h"
#include "platform/vcl/application.h"
#include "runtime/frame.h"
#include "tests/quillpost/testserver.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kBytes = 100LL * 1000 * 1000;

struct Download {
    int channel = -1;
    int lines = 0; // reply lines seen: greeting, user, pass, the file's reply
    long long content = 0;
    bool closed = false;
    bool sent = false;
    std::chrono::steady_clock::time_point start;
    void On(int event, char* data, int length, int) {
        if (event == T_CLOSE || event == T_VERIFY_FAILED) closed = true;
        if ((event == T_CONNECT) && !sent) {
            sent = true;
            static char request[] = "user bench\r\npass pw\r\nxfile_get big\r\n";
            start = std::chrono::steady_clock::now();
            tcp_write(channel, request, static_cast<int>(std::strlen(request)));
        }
        if (event != T_READ) return;
        int at = 0;
        while (lines < 4 && at < length)
            if (data[at++] == '\n') ++lines;
        content += length - at;
    }
};

std::unique_ptr<quillpost::Server> server;
std::string folder;

void StartServer() {
    if (server) return;
    Application->Initialize();
    folder = (fs::temp_directory_path() / "qm_bench_tls").string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    quillpost::Config config;
    std::string error;
    if (!quillpost::WriteTestCertificate(folder, &config.certificate_file, &config.key_file,
                                         &error)) {
        std::fprintf(stderr, "certificate: %s\n", error.c_str());
        std::exit(1);
    }
    fs::copy_file(config.certificate_file, folder + "/trusted_server_certificates.pem");
    static std::string trusted = folder + "/trusted_server_certificates.pem";
    tcp_ssl_set_trusted_file_for_tests(trusted.c_str());
    server = std::make_unique<quillpost::Server>(config);
    server->store().AddUser("bench", "pw");
    server->store().PutFile("bench", "big", std::string(static_cast<std::size_t>(kBytes), 'q'), {},
                            0);
    if (!server->Start(&error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        std::exit(1);
    }
}

void ProgramIdle(void*, TObject* sender, bool& done) {
    GuiUtilitiesIdle(sender, done);
}

void Through(benchmark::State& state, bool tls) {
    StartServer();
    Application->OnIdle = TIdleEvent(&ProgramIdle, nullptr);
    for (auto _ : state) {
        Download download;
        download.channel = tcp_new(TcpEventHandler(&download, &Download::On), 1, tls ? 1 : 0);
        tcp_open(download.channel, "127.0.0.1", tls ? server->tls_port() : server->plain_port());
        Application->LoopUntil([&] { return download.content >= kBytes || download.closed; });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - download.start)
                .count();
        tcp_doclose(download.channel);
        tcp_free(download.channel);
        if (download.content != kBytes) {
            state.SkipWithError("the download did not complete");
            break;
        }
        state.SetIterationTime(seconds);
        std::printf("%s: 100 MB in %.3f s, %.1f MB/s\n", tls ? "TLS" : "plain", seconds,
                    kBytes / 1e6 / seconds);
    }
    Application->OnIdle = nullptr;
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void PlainChannel(benchmark::State& state) {
    Through(state, false);
}
void TlsChannel(benchmark::State& state) {
    Through(state, true);
}

} // namespace

BENCHMARK(PlainChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TlsChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
