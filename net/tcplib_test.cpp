// Tests of the TCP channels against real loopback peers: channel limits, look-ups, refused
// ports, every byte before the one close, writes after a close and large writes.
#include "net/tcplib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/tcpchannel.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/testserver.h"

using namespace std::chrono_literals;

namespace {

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

bool Closed(const TcpRecorder& r) {
    return r.Count(T_CLOSE) > 0;
}

TEST(TcpChannels, NumbersAreHandedOutInRotationUpToFortyNine) {
    TcpRecorder recorder;
    std::vector<int> taken;
    for (int i = 0; i < 49; ++i) {
        const int channel = tcp_new(recorder.Handler(), i, 0);
        ASSERT_GE(channel, 1);
        ASSERT_LE(channel, 49);
        taken.push_back(channel);
    }
    EXPECT_EQ(tcp_new(recorder.Handler(), 99, 0), -1);
    tcp_free(taken[10]);
    EXPECT_EQ(tcp_new(recorder.Handler(), 100, 0), taken[10]);
    for (int channel : taken)
        tcp_free(channel);

    const int a = tcp_new(recorder.Handler(), 1, 0);
    const int b = tcp_new(recorder.Handler(), 2, 0);
    tcp_free(a);
    const int c = tcp_new(recorder.Handler(), 3, 0);
    EXPECT_NE(c, a);
    EXPECT_EQ(c, b % 49 + 1);
    tcp_free(b);
    tcp_free(c);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(TcpChannels, DottedAddressesAreToldFromHostNames) {
    const struct {
        const char* text;
        bool numeric;
    } cases[] = {
        {"10.1.2.3", true},    {"[10.1.2.3]", true}, {"127.0.0.1", true}, {"999.1.2.3", true},
        {"10.1.2", false},     {"10..2.3", false},   {".1.2.3", false},   {"10.1.2.3.", false},
        {"10.1.2.x", false},   {"localhost", false}, {"a.b.c.d", false},  {"[10.1.2.3", true},
        {"10.1.2.3]x", false}, {"1.2.3.4.5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isip(c.text), c.numeric) << c.text;
}

TEST(TcpChannels, AnUnknownHostClosesWithTheLookupText) {
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 7, 0);
    ASSERT_EQ(tcp_open(channel, "no-such-host.invalid", 110), 1);
    ASSERT_TRUE(PumpUntil([&] { return Closed(recorder); }));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].data, "Host Lookup Failed");
    EXPECT_EQ(recorder.events[0].length, 18);
    EXPECT_EQ(recorder.events[0].user_id, 7);
    tcp_free(channel);
}

TEST(TcpChannels, ARefusedPortClosesWithTheSocketErrorText) {
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 1, 0);
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", quillpost::RefusedPort()), 1);
    ASSERT_TRUE(PumpUntil([&] { return Closed(recorder); }));
    PumpFor(50ms);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].data, "Select failed () Connection Refused\n");
    EXPECT_EQ(tcp_last_error_code(), 10061);
    EXPECT_NE(tcp_socket_for_tests(channel), -1); // kept until the owner closes
    tcp_doclose(channel);
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(tcp_socket_for_tests(channel), -1);
    tcp_free(channel);
}

TEST(TcpChannels, EveryByteArrivesBeforeTheOneClose) {
    const std::string sent = Pattern(700'000);
    quillpost::LoopbackPeer peer([&](quillpost::PeerConnection& c) { c.Send(sent); });
    for (const char* host : {"127.0.0.1", "localhost", "[127.0.0.1]"}) {
        TcpRecorder recorder;
        const int channel = tcp_new(recorder.Handler(), 3, 0);
        quillpost::LoopbackPeer one([&](quillpost::PeerConnection& c) { c.Send(sent); });
        ASSERT_EQ(tcp_open(channel, host, one.port()), 1) << host;
        ASSERT_TRUE(PumpUntil([&] { return Closed(recorder); })) << host;
        PumpFor(30ms);
        ASSERT_GE(recorder.events.size(), 3u);
        EXPECT_EQ(recorder.events.front().event, T_CONNECT);
        EXPECT_EQ(recorder.events.front().length, 1);
        EXPECT_EQ(recorder.events.back().event, T_CLOSE);
        EXPECT_EQ(recorder.Count(T_CLOSE), 1);
        EXPECT_TRUE(recorder.Received() == sent) << host << ": " << recorder.Received().size();
        for (const TcpEventRecord& e : recorder.events)
            if (e.event == T_READ) {
                EXPECT_LE(e.length, TCP_READ_MAX);
            }
        tcp_free(channel);
    }
    // The first peer was never connected to; let it go.
    TcpRecorder last;
    const int channel = tcp_new(last.Handler(), 0, 0);
    tcp_open(channel, "127.0.0.1", peer.port());
    PumpUntil([&] { return Closed(last); });
    tcp_free(channel);
}

// A fast peer never holds the thread in one pass: reading stops once a pass has taken its
// share and goes on in the next one, and every byte still comes before the one close.
TEST(TcpChannels, ALongTransferIsReadAPassAtATime) {
    constexpr int kShare = 64 * 1024;
    tcp_set_pass_bytes_for_tests(kShare);
    const std::string sent = Pattern(24'000'000);
    quillpost::LoopbackPeer peer([&](quillpost::PeerConnection& c) { c.Send(sent); });
    TcpRecorder recorder;
    PassMeter meter;
    long long received = 0;
    recorder.react = [&](int event, char*, int length) {
        if (event != T_READ) return;
        meter.Count(length);
        received += length;
    };
    const int channel = tcp_new(recorder.Handler(), 3, 0);
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", peer.port()), 1);
    const bool closed = PumpUntil([&] { return Closed(recorder); }, 60s);
    tcp_set_pass_bytes_for_tests(0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(received, static_cast<long long>(sent.size()));
    EXPECT_TRUE(recorder.Received() == sent);
    EXPECT_EQ(recorder.Count(T_CLOSE), 1);
    EXPECT_EQ(recorder.events.back().event, T_CLOSE);
    // The read that reaches the share is the last of its pass.
    EXPECT_LE(meter.Longest(), kShare + TCP_READ_MAX);
    EXPECT_GE(meter.Passes(), static_cast<int>(sent.size() / (kShare + TCP_READ_MAX)));
    tcp_free(channel);
}

// A pass that emptied the socket and a later notice in the same run, for bytes that arrived
// meanwhile, share one share; the next run starts afresh.
TEST(TcpChannels, OneRunGivesAChannelOneShareAcrossItsPasses) {
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 3, 0);
    tcp_set_pass_bytes_for_tests(100);
    {
        TcpPass emptied(channel);
        emptied.Spent(60);
    }
    {
        TcpPass later(channel);
        EXPECT_TRUE(later.Spent(60));
    }
    EXPECT_EQ(tcp_channels[channel].run_bytes, 120);
    if (++tcp_run_serial == 0) tcp_run_serial = 1;
    {
        TcpPass next_run(channel);
        next_run.Spent(30);
    }
    EXPECT_EQ(tcp_channels[channel].run_bytes, 30);
    tcp_set_pass_bytes_for_tests(0);
    tcp_free(channel);
}

TEST(TcpChannels, AReadHandlerThatClosesEndsTheChannelsEvents) {
    quillpost::LoopbackPeer peer(
        [](quillpost::PeerConnection& c) { c.Send(std::string(200'000, 'x')); });
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 0, 0);
    recorder.react = [&](int event, char*, int) {
        if (event == T_READ) tcp_doclose(channel);
    };
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", peer.port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return Closed(recorder); }));
    PumpFor(50ms);
    EXPECT_EQ(recorder.Count(T_READ), 1);
    ASSERT_EQ(recorder.Count(T_CLOSE), 1);
    EXPECT_EQ(recorder.events.back().event, T_CLOSE);
    EXPECT_EQ(recorder.events[recorder.events.size() - 2].event, T_READ);
    tcp_free(channel);
}

TEST(TcpChannels, WritesAfterACloseFailAndASecondCloseDeliversNothing) {
    quillpost::LoopbackPeer peer([](quillpost::PeerConnection& c) { c.ReadUntilClosed(); });
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 0, 0);
    char text[] = "hello";
    EXPECT_EQ(tcp_write(channel, text, 5), -1); // no socket yet
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", peer.port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_CONNECT) == 1; }));
    EXPECT_EQ(tcp_write(channel, text, 5), 5);
    tcp_doclose(channel);
    EXPECT_EQ(recorder.Count(T_CLOSE), 1);
    EXPECT_EQ(tcp_write(channel, text, 5), -1);
    EXPECT_EQ(tcp_last_error_code(), 10038);
    tcp_doclose(channel);
    PumpFor(50ms);
    EXPECT_EQ(recorder.Count(T_CLOSE), 1);
    tcp_free(channel);
}

TEST(TcpChannels, ACloseDuringTheLookupEndsItAndItsLateAnswerIsIgnored) {
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 0, 0);
    ASSERT_EQ(tcp_open(channel, "localhost", quillpost::RefusedPort()), 1);
    tcp_doclose(channel);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, T_CLOSE);
    EXPECT_EQ(recorder.events[0].length, 0);
    PumpFor(200ms);
    EXPECT_EQ(recorder.events.size(), 1u);
    tcp_free(channel);
}

TEST(TcpChannels, ALargeWriteGoesOutWholeThroughTheWriteNotices) {
    const std::string data = Pattern(8'000'000);
    std::string got;
    auto peer = std::make_unique<quillpost::LoopbackPeer>([&](quillpost::PeerConnection& c) {
        std::this_thread::sleep_for(200ms); // let the client's buffers fill first
        got = c.Read(data.size(), 20s);
    });
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 0, 0);
    tcp_set_send_bf_size(channel, 4096); // no socket yet: nothing happens
    std::size_t offset = 0;
    int would_block = 0;
    std::vector<char> buffer(data.begin(), data.end());
    recorder.react = [&](int event, char*, int) {
        if (event != T_CONNECT && event != T_WRITE) return;
        while (offset < data.size()) {
            const int n =
                tcp_write(channel, buffer.data() + offset,
                          static_cast<int>(std::min<std::size_t>(65536, data.size() - offset)));
            if (n <= 0) {
                ++would_block;
                return; // a T_WRITE follows
            }
            offset += static_cast<std::size_t>(n);
        }
    };
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", peer->port()), 1);
    tcp_set_send_bf_size(channel, 16384);
    ASSERT_TRUE(PumpUntil([&] { return offset == data.size(); }, 30s));
    EXPECT_GT(would_block, 0);
    tcp_doclose(channel);
    tcp_free(channel);
    peer.reset(); // waits until the peer has read everything
    EXPECT_TRUE(got == data) << got.size();
}

// A read of a channel that starts while the channel's delivery still runs (a handler that
// switches to TLS or answers a question inside T_READ lets the channel read again) is queued
// again: every byte arrives once and in order, none is delivered twice.
TEST(TcpChannels, AReadDuringTheChannelsOwnDeliveryIsQueuedAgain) {
    const std::string first = Pattern(1000);
    const std::string second(700, 'Z');
    quillpost::LoopbackPeer peer([&](quillpost::PeerConnection& c) {
        c.Send(first);
        std::this_thread::sleep_for(200ms);
        c.Send(second);
    });
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 4, 0);
    int depth = 0, deepest = 0, nested = 0;
    recorder.react = [&](int event, char*, int) {
        if (event != T_READ) return;
        ++depth;
        deepest = std::max(deepest, depth);
        if (nested++ == 0) {
            std::this_thread::sleep_for(400ms); // the second piece is waiting in the socket now
            tcp_read(channel);
        }
        --depth;
    };
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", peer.port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return Closed(recorder); }, 30s));
    PumpFor(30ms);
    EXPECT_EQ(deepest, 1); // the nested read delivered nothing inside the delivery
    EXPECT_EQ(recorder.Count(T_CLOSE), 1);
    EXPECT_TRUE(recorder.Received() == first + second) << recorder.Received().size();
    tcp_free(channel);
}

// Once the run is terminating, notices are dropped: a reply the server sends then stays
// unread in the socket. The same program without the mark gets the reply and the close.
TEST(TcpChannels, NoticesAreDroppedOnceTheShutdownHasBegun) {
    quillpost::Server server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/shutdown_testprog";
    const std::string port = std::to_string(server.plain_port());
    for (const char* mode : {"control", "terminating"}) {
        const char* argv[] = {program.c_str(), port.c_str(), mode, nullptr};
        rtl_spawn_options options;
        options.search_path = false;
        int pid = 0;
        ASSERT_EQ(rtl_spawn(argv, options, &pid), 0) << mode;
        int code = -1;
        ASSERT_EQ(rtl_spawn_wait(pid, 30'000, &code), 1) << mode;
        EXPECT_EQ(code, 0) << mode;
    }
}

TEST(TcpChannels, NoticesForUnknownChannelsAndOldSocketsAreIgnored) {
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 0, 0);
    tcp_post_raw_for_tests(0, 5, 1);
    tcp_post_raw_for_tests(1899, 5, 1);
    tcp_post_raw_for_tests(channel, 12345, 1); // no socket on the channel
    PumpFor(50ms);
    EXPECT_TRUE(recorder.events.empty());
    tcp_free(channel);
}

} // namespace
