// What TLS costs a channel: 100 MB downloaded through one TCP channel on loopback from the
// Quillpost test server ("xfile_get" of a stored file, raw bytes), once in plain text and
// once under TLS (its certificate trusted through the trusted-certificate file). Reports
// the wall time and the throughput of each, from the request to the last byte. The loop is
// the program's own, with its idle handler (GuiUtilitiesIdle), which runs the call-soon queue
// whenever the loop is about to wait: without it every read would wait for the queue's 1 ms
// timer, which the program never does.
//
// Beside it, what the server and the loopback give a client that costs next to nothing: a
// bare blocking socket client (RawClient, one reused buffer, bytes dropped) downloading the
// same file from the same server (BarePlainFromServer, BareTlsFromServer), and the same
// client downloading 100 MB from a bare loopback sender that writes them from memory
// (BarePlainFromMemory, the yardstick: no file, no protocol). When the bare client gets as
// much from the server as from the memory sender, the server is not what limits a client.
// Each benchmark also reports all_cpu_ms: the CPU time of the whole process (client and
// server threads together) per download, from the request to the last byte; beside the
// benchmark's CPU column (the client's thread) it tells what the sending side cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "net/tcplib.h"
#include "net/tcplib_testing.h"
#include "platform/vcl/application.h"
#include "runtime/frame.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kBytes = 100LL * 1000 * 1000;

// The moment a download is asked for: the wall clock and the process's CPU time.
struct Moment {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
};

// Reports one finished download from `from` to now: its wall time as the iteration's time, and
// the process's CPU time added to `*cpu_ms`.
bool Report(benchmark::State& state, const char* what, long long got, const Moment& from,
            double* cpu_ms) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from.wall).count();
    const double cpu = static_cast<double>(std::clock() - from.cpu) * 1000.0 / CLOCKS_PER_SEC;
    if (got != kBytes) {
        state.SkipWithError("the download did not complete");
        return false;
    }
    state.SetIterationTime(seconds);
    *cpu_ms += cpu;
    std::printf("%s: 100 MB in %.3f s, %.1f MB/s, %.1f ms CPU in all\n", what, seconds,
                kBytes / 1e6 / seconds, cpu);
    return true;
}

void Finish(benchmark::State& state, double cpu_ms) {
    state.SetBytesProcessed(state.iterations() * kBytes);
    if (state.iterations() > 0)
        state.counters["all_cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
}

struct Download {
    int channel = -1;
    int lines = 0; // reply lines seen: greeting, user, pass, the file's reply
    long long content = 0;
    bool closed = false;
    bool sent = false;
    Moment start;
    void On(int event, char* data, int length, int) {
        if (event == T_CLOSE || event == T_VERIFY_FAILED) closed = true;
        if ((event == T_CONNECT) && !sent) {
            sent = true;
            static char request[] = "user bench\r\npass pw\r\nxfile_get big\r\n";
            start = Moment();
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
std::string trusted;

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
    trusted = folder + "/trusted_server_certificates.pem";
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
    double cpu_ms = 0;
    for (auto _ : state) {
        Download download;
        download.channel = tcp_new(TcpEventHandler(&download, &Download::On), 1, tls ? 1 : 0);
        tcp_open(download.channel, "127.0.0.1", tls ? server->tls_port() : server->plain_port());
        Application->LoopUntil([&] { return download.content >= kBytes || download.closed; });
        const bool done =
            Report(state, tls ? "TLS" : "plain", download.content, download.start, &cpu_ms);
        tcp_doclose(download.channel);
        tcp_free(download.channel);
        if (!done) break;
    }
    Application->OnIdle = nullptr;
    Finish(state, cpu_ms);
}

void PlainChannel(benchmark::State& state) {
    Through(state, false);
}
void TlsChannel(benchmark::State& state) {
    Through(state, true);
}

void BareFromServer(benchmark::State& state, bool tls) {
    StartServer();
    double cpu_ms = 0;
    for (auto _ : state) {
        quillpost::RawClient client;
        if (!client.Connect(tls ? server->tls_port() : server->plain_port()) ||
            (tls && !client.StartTls(trusted)) || !client.ReadLine() ||
            client.Command("user bench") != "+OK" || client.Command("pass pw") != "+OK logged in") {
            state.SkipWithError("no session with the server");
            break;
        }
        const Moment start;
        const std::string reply = client.Command("xfile_get big");
        if (reply.rfind("+OK size=" + std::to_string(kBytes) + " ", 0) != 0) {
            state.SkipWithError("the server did not offer the file");
            break;
        }
        if (!Report(state, tls ? "bare TLS from the server" : "bare plain from the server",
                    client.Drain(kBytes), start, &cpu_ms))
            break;
    }
    Finish(state, cpu_ms);
}

void BarePlainFromServer(benchmark::State& state) {
    BareFromServer(state, false);
}
void BareTlsFromServer(benchmark::State& state) {
    BareFromServer(state, true);
}

// The yardstick: a loopback sender that answers the request line with a reply line and 100 MB
// from memory, in pieces of 256 KiB as the server sends a file.
void BarePlainFromMemory(benchmark::State& state) {
    const std::string request = "xfile_get big\r\n";
    const std::string piece(256 * 1024, 'q');
    double cpu_ms = 0;
    for (auto _ : state) {
        quillpost::LoopbackPeer sender([&](quillpost::PeerConnection& connection) {
            if (connection.Read(request.size()) != request) return;
            if (!connection.Send("+OK size=" + std::to_string(kBytes) + " time=1\r\n")) return;
            for (long long left = kBytes; left > 0;) {
                const auto count =
                    static_cast<std::size_t>(std::min<long long>(left, piece.size()));
                if (!connection.Send(count == piece.size() ? piece : piece.substr(0, count)))
                    return;
                left -= static_cast<long long>(count);
            }
        });
        quillpost::RawClient client;
        if (!client.Connect(sender.port())) {
            state.SkipWithError("no connection to the sender");
            break;
        }
        const Moment start;
        if (client.Command("xfile_get big").rfind("+OK size=", 0) != 0) {
            state.SkipWithError("the sender did not answer");
            break;
        }
        if (!Report(state, "bare plain from memory", client.Drain(kBytes), start, &cpu_ms)) break;
    }
    Finish(state, cpu_ms);
}

} // namespace

BENCHMARK(PlainChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TlsChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BarePlainFromServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BareTlsFromServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BarePlainFromMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
