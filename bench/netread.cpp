// How fast the line socket takes what a loopback peer sends, and how long one pass of the
// user-interface thread lasts while it does:
//  - PlainRaw: 100 MB of raw bytes taken with ReadData (the path of a plain download);
//  - PlainLines: 100 MB of 76-byte lines split by DoLines (the path of every reply);
//  - TlsRaw: 100 MB of raw bytes under TLS from the Quillpost test server ("xfile_get").
// Each runs in the program's own loop. Besides the wall time and the throughput, each reports
// the longest gap between two runs of a call-soon entry that queues itself again whenever it
// runs ("gap_ms"): the longest the thread stayed in one pass, which a user sees as a frozen
// window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "net/guisocket.h"
#include "net/tcplib_testing.h"
#include "platform/vcl/application.h"
#include "runtime/scheduler.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/testserver.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long long kBytes = 100LL * 1000 * 1000;

// The call-soon entry that measures the passes.
struct Ticker {
    bool running = false;
    Clock::time_point last;
    double longest_ms = 0;
    static void Tick(void* object, TObject*) {
        auto* self = static_cast<Ticker*>(object);
        if (!self->running) return;
        const Clock::time_point now = Clock::now();
        self->longest_ms = std::max(
            self->longest_ms, std::chrono::duration<double, std::milli>(now - self->last).count());
        self->last = now;
        MakeCallSoonDo(TNotifyEvent(&Ticker::Tick, self), nullptr, __FILE__, __LINE__);
    }
    void Start() {
        running = true;
        longest_ms = 0;
        last = Clock::now();
        MakeCallSoonDo(TNotifyEvent(&Ticker::Tick, this), nullptr, __FILE__, __LINE__);
    }
    void Stop() { running = false; }
};

struct Taker : TObject {
    GuiSocket* socket = nullptr;
    bool lines = false;
    long long content = 0;
    long long line_count = 0;
    bool closed = false;
    std::unique_ptr<char[]> sink{new char[1 << 20]};
    static bool Line(void* object, char* line, bool) {
        auto* self = static_cast<Taker*>(object);
        self->content += static_cast<long long>(std::strlen(line)) + 2;
        ++self->line_count;
        return true;
    }
    void MoreData() {
        if (lines) {
            socket->DoLines(&Taker::Line, this);
            return;
        }
        for (;;) {
            const int n = socket->ReadData(sink.get(), 1 << 20);
            if (n <= 0) return;
            content += n;
        }
    }
    void Closed(GuiSocket*, int, const char*) { closed = true; }
};

void Report(benchmark::State& state, const char* what, double seconds, const Ticker& ticker) {
    state.SetIterationTime(seconds);
    state.counters["gap_ms"] =
        benchmark::Counter(ticker.longest_ms, benchmark::Counter::kAvgIterations);
    std::printf("%s: 100 MB in %.3f s, %.1f MB/s, longest pass %.1f ms\n", what, seconds,
                kBytes / 1e6 / seconds, ticker.longest_ms);
}

void FromPeer(benchmark::State& state, bool lines) {
    Application->Initialize();
    for (auto _ : state) {
        quillpost::LoopbackPeer peer([lines](quillpost::PeerConnection& conn) {
            std::string chunk;
            if (lines) {
                while (chunk.size() + 78 <= 1'000'000)
                    chunk += std::string(76, 'l') + "\r\n";
                chunk.resize(1'000'000 - 78);
                chunk += std::string(76, 'l') + "\r\n"; // every chunk ends with a line end
            } else {
                chunk.assign(1'000'000, 'r');
            }
            for (long long sent = 0; sent < kBytes; sent += static_cast<long long>(chunk.size()))
                if (!conn.Send(chunk)) return;
            conn.ReadUntilClosed(std::chrono::seconds(30));
        });
        GuiSocket socket("127.0.0.1", peer.port(), false, 0);
        Taker taker;
        taker.socket = &socket;
        taker.lines = lines;
        socket.OnMoreData = GuiSocketMoreData(&taker, &Taker::MoreData);
        socket.OnClosed = GuiSocketClosed(&taker, &Taker::Closed);
        Ticker ticker;
        const Clock::time_point start = Clock::now();
        ticker.Start();
        socket.Open();
        Application->LoopUntil([&] { return taker.content >= kBytes || taker.closed; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ticker.Stop();
        socket.Close();
        if (taker.content < kBytes) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        Report(state, lines ? "plain lines" : "plain raw", seconds, ticker);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void PlainRaw(benchmark::State& state) {
    FromPeer(state, false);
}
void PlainLines(benchmark::State& state) {
    FromPeer(state, true);
}

void TlsRaw(benchmark::State& state) {
    Application->Initialize();
    const std::string folder = (fs::temp_directory_path() / "qm_bench_netread").string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    quillpost::Config config;
    std::string error;
    if (!quillpost::WriteTestCertificate(folder, &config.certificate_file, &config.key_file,
                                         &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string trusted = folder + "/trusted_server_certificates.pem";
    fs::copy_file(config.certificate_file, trusted);
    tcp_ssl_set_trusted_file_for_tests(trusted.c_str());
    tcp_ssl_restart_for_tests();
    quillpost::Server server(config);
    server.store().AddUser("bench", "pw");
    server.store().PutFile("bench", "big", std::string(static_cast<std::size_t>(kBytes), 'q'), {},
                           0);
    if (!server.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        GuiSocket socket("127.0.0.1", server.tls_port(), true, 0);
        Taker taker;
        taker.socket = &socket;
        socket.OnMoreData = GuiSocketMoreData(&taker, &Taker::MoreData);
        socket.OnClosed = GuiSocketClosed(&taker, &Taker::Closed);
        // The few bytes of the greeting and the replies in front of the content are counted
        // with it: the transfer is done once 100 MB have arrived.
        Ticker ticker;
        const Clock::time_point start = Clock::now();
        ticker.Start();
        socket.Send("user bench\r\npass pw\r\nxfile_get big\r\n", -1);
        Application->LoopUntil([&] { return taker.content >= kBytes || taker.closed; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ticker.Stop();
        socket.Close();
        if (taker.content < kBytes) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        Report(state, "TLS raw", seconds, ticker);
    }
    server.Stop();
    tcp_ssl_set_trusted_file_for_tests(nullptr);
    tcp_ssl_restart_for_tests();
    fs::remove_all(folder);
    state.SetBytesProcessed(state.iterations() * kBytes);
}

} // namespace

BENCHMARK(PlainRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TlsRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
