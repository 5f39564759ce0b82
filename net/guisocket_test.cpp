// Tests of the line socket against real loopback peers and the Quillpost test server: line
// splitting, sending in pieces with progress, the close reasons and their texts, the
// time-out, the can-attempt hook, refused and cut commands, the certificate question.
#include "net/guisocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/tcplib_testing.h"
#include "net/tcpstate.h"
#include "net/tcptest_testing.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/timers.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/testserver.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One call of the line operation, as Owner::TakeLine saw it. The text is copied out of the
// zero-terminated line, so it stays valid after the call returns, and more tells whether further
// received bytes were held behind the line, be they a whole line or the start of one.
struct Line {
    std::string text;
    bool more;
    // Lets whole vectors of lines be compared in one step, as the zero byte cases do; both the
    // text and the flag have to match.
    bool operator==(const Line& other) const { return text == other.text && more == other.more; }
};

// The owner: records every callback; takes lines in OnMoreData.
struct Owner : TObject {
    // Binds three of the socket's callbacks to this object and leaves OnVerify unset, so that in
    // the TLS tests the question goes to the user. Where both are locals, the owner is declared
    // after the socket and is destroyed first; this holds because the socket's destructor closes a
    // live connection without calling OnClosed.
    explicit Owner(GuiSocket* s) : socket(s) {
        socket->OnMoreData = GuiSocketMoreData(this, &Owner::MoreData);
        socket->OnClosed = GuiSocketClosed(this, &Owner::Closed);
        socket->OnProgress = GuiSocketProgress(this, &Owner::Progress);
    }
    // Records the line first and then decides whether to go on, so the line at which it stops has
    // been taken. With stop_after 0 it goes on without end; with 1 the remainder is 0 for every
    // count and it stops after each line; with 2 it would stop after the second, fourth and sixth.
    static bool TakeLine(void* object, char* line, bool more) {
        auto* self = static_cast<Owner*>(object);
        self->lines.push_back({line, more});
        return self->stop_after == 0 ||
               static_cast<int>(self->lines.size()) % self->stop_after != 0;
    }
    // With raw set the bytes are left in the socket's buffer, where the test body fetches them
    // with ReadData; otherwise every arrival is turned into lines at once.
    void MoreData() {
        if (!raw) socket->DoLines(&Owner::TakeLine, this);
    }
    // Appends instead of overwriting, so a second report for the same attempt shows up as an extra
    // entry. The text is copied into a string of its own, to be read after the callback has
    // returned.
    void Closed(GuiSocket*, int why, const char* text) {
        reasons.push_back(why);
        texts.push_back(text);
    }
    void Progress(GuiSocket*, int kind, int sent, int total) {
        progress.push_back({kind, sent, total});
    }

    GuiSocket* socket;
    bool raw = false;
    int stop_after = 0;
    std::vector<Line> lines;
    std::vector<int> reasons;
    std::vector<std::string> texts;
    struct P {
        int kind, sent, total;
    };
    std::vector<P> progress;
};

// Makes test bytes in which a lost, doubled or swapped piece shows. i * 7 alone would repeat after
// 26 bytes; i / 251 moves the letters on by one at each 251 bytes, so the whole repeats after 251
// * 26 = 6,526. The text starts "ahovc"; byte 251 is 'q' (1757 + 1 = 1758, remainder 16), where it
// would be 'p' without the shift.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

TEST(GuiSocketLines, AreSplitAtLineFeedsWhicheverWayTheBytesArrive) {
    // Each case lists the pieces the peer writes and the lines expected from them. The flag
    // depends on what is held behind the line at that moment: "one" in "one\ntw" has true because
    // "tw" is already there, though it is no whole line yet, while "two" has false because nothing
    // follows its line feed.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<Line> lines;
    } cases[] = {
        {"crlf and lf", {"a\r\nb\n"}, {{"a", true}, {"b", false}}},
        {"one line in three reads", {"ab", "c", "d\r\n"}, {{"abcd", false}}},
        {"empty lines", {"\n\n"}, {{"", true}, {"", false}}},
        {"a lone cr stays", {"x\ry\r\n"}, {{"x\ry", false}}},
        {"cr and lf in two reads", {"top\r", "\nnext\n"}, {{"top", true}, {"next", false}}},
        {"unfinished last line waits", {"one\ntw", "o\n"}, {{"one", true}, {"two", false}}},
        {"many lines in one read",
         {std::string(3000, 'z') + "\n1\n\r\n22\n"},
         {{std::string(3000, 'z'), true}, {"1", true}, {"", true}, {"22", false}}},
    };
    for (const auto& c : cases) {
        quillpost::LoopbackPeer peer([&](quillpost::PeerConnection& conn) {
            for (const std::string& piece : c.pieces) {
                conn.Send(piece);
                // The pause gives the loop time to read one piece before the next is written;
                // without it several pieces could arrive in one read, and the cases about split
                // lines would no longer test a split.
                std::this_thread::sleep_for(40ms);
            }
        });
        GuiSocket socket("127.0.0.1", peer.port(), false, 0);
        Owner owner(&socket);
        socket.Open();
        // The peer's handler returns after its last piece and the connection ends. Waiting for
        // that end, not for a number of lines, also catches a line too many.
        ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty(); })) << c.name;
        // Stops here on a wrong count, because the loop below indexes both vectors by the expected
        // size.
        ASSERT_EQ(owner.lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(owner.lines[i].text, c.lines[i].text) << c.name << " line " << i;
            EXPECT_EQ(owner.lines[i].more, c.lines[i].more) << c.name << " line " << i;
        }
        EXPECT_EQ(owner.reasons, std::vector<int>{3}) << c.name;
    }
}

TEST(GuiSocketLines, AnOperationThatStopsKeepsTheRestForTheNextCall) {
    quillpost::LoopbackPeer peer([](quillpost::PeerConnection& conn) {
        conn.Send("1\n2\n3\n");
        // Holds the connection open while the test looks at the buffer, so that the end of the
        // connection plays no part in what is handed over.
        conn.ReadUntilClosed(2s);
    });
    GuiSocket socket("127.0.0.1", peer.port(), false, 0);
    Owner owner(&socket);
    // One line for each DoLines call: "1\n" leaves the buffer at the arrival, and 6 - 2 = 4 bytes
    // stay behind.
    owner.stop_after = 1;
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return !owner.lines.empty(); }));
    // Gives the loop time to hand over more by itself. The count must still be 1 afterwards: lines
    // left behind by a stop wait for another DoLines call.
    PumpFor(50ms);
    ASSERT_EQ(owner.lines.size(), 1u);
    EXPECT_EQ(socket.Held(), 4); // "2\n3\n"
    socket.DoLines(&Owner::TakeLine, &owner);
    socket.DoLines(&Owner::TakeLine, &owner);
    ASSERT_EQ(owner.lines.size(), 3u);
    EXPECT_EQ(owner.lines[2].text, "3");
    EXPECT_EQ(socket.Held(), 0);
    socket.Close();
}

TEST(GuiSocketLines, RawBytesAreTakenWithReadData) {
    quillpost::LoopbackPeer peer(
        [](quillpost::PeerConnection& conn) { conn.Send("+OK\r\nraw\nbytes"); });
    GuiSocket socket("127.0.0.1", peer.port(), false, 0);
    Owner owner(&socket);
    owner.raw = true;
    socket.Open();
    // The bytes are fetched after the connection has ended: what was received stays held past the
    // close, until it is taken, dropped or a new connection opens.
    ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty(); }));
    char buffer[64];
    // A small max splits the input at any place, here after the 5 bytes of the first line. Of the
    // 14 bytes sent, 9 remain; the next call asks for 64 and gets those 9, and a call on the empty
    // buffer gives 0.
    EXPECT_EQ(socket.ReadData(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "+OK\r\n");
    EXPECT_EQ(socket.ReadData(buffer, 64), 9);
    EXPECT_EQ(std::string(buffer, 9), "raw\nbytes");
    EXPECT_EQ(socket.ReadData(buffer, 64), 0);
}

TEST(GuiSocketLines, AnUnfinishedLineOfTheLastConnectionIsNotPartOfTheNext) {
    quillpost::LoopbackPeer peer(
        [n = 0](quillpost::PeerConnection& conn) mutable {
            conn.Send(n++ == 0 ? "partial" : "+OK ready\r\n");
        },
        2);
    GuiSocket socket("127.0.0.1", peer.port(), false, 0);
    Owner owner(&socket);
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return owner.reasons.size() == 1; }));
    // "partial" was received but never became a line, so at this point it can still be in the
    // buffer. If the second Open kept it, the line checked below would read "partial+OK ready".
    EXPECT_TRUE(owner.lines.empty());
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return owner.reasons.size() == 2; }));
    ASSERT_EQ(owner.lines.size(), 1u);
    EXPECT_EQ(owner.lines[0].text, "+OK ready");
}

TEST(GuiSocketLines, ALineWithoutEndIsCappedAndClosesTheConnection) {
    quillpost::LoopbackPeer peer([](quillpost::PeerConnection& conn) {
        conn.Send(std::string(5000, 'x'));
        // The peer waits for the other side to close, so the end of the connection comes from the
        // socket's own cap and not from the peer having finished.
        conn.ReadUntilClosed(5s);
    });
    GuiSocket socket("127.0.0.1", peer.port(), false, 0);
    // The cap has to be set before bytes arrive. 5,000 bytes without a line feed exceed 1,000, so
    // the socket gives up while the line is still unfinished.
    socket.SetMaxLine(1000);
    Owner owner(&socket);
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty(); }));
    EXPECT_TRUE(owner.lines.empty());
    EXPECT_EQ(owner.reasons, std::vector<int>{3});
    EXPECT_EQ(owner.texts[0], "Line too long from server");
}

// A zero byte would end the text the line operation sees, and the bytes behind it would be
// lost without a word: such a line is refused and the connection closed with a clear text.
// Wherever the zero is, the lines before it arrive and nothing of it or after it.
TEST(GuiSocketLines, ALineHoldingAZeroByteIsRefusedAndClosesTheConnection) {
    // The pieces with a zero byte are built with an explicit length, since a string made from the
    // bare literal would end at the first zero. In the last case the zero comes in a later read
    // than the start of its line, so the check has to cover the joined line and not just its first
    // part.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<Line> lines;
    } cases[] = {
        {"inside", {std::string("+OK\r\na\0b\r\nc\r\n", 14)}, {{"+OK", true}}},
        {"first byte", {std::string("\0tail\n", 6)}, {}},
        {"last before the end", {std::string("ok\nab\0\r\n", 9)}, {{"ok", true}}},
        {"in a later read of the line", {"ok\nabc", std::string("d\0e\n", 4)}, {{"ok", true}}},
    };
    for (const auto& c : cases) {
        quillpost::LoopbackPeer peer([&](quillpost::PeerConnection& conn) {
            for (const std::string& piece : c.pieces) {
                conn.Send(piece);
                std::this_thread::sleep_for(40ms);
            }
            conn.ReadUntilClosed(5s);
        });
        GuiSocket socket("127.0.0.1", peer.port(), false, 0);
        Owner owner(&socket);
        socket.Open();
        ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty(); })) << c.name;
        // Leaves time for a late line or a second OnClosed to arrive before the records are
        // compared.
        PumpFor(30ms);
        EXPECT_EQ(owner.lines, c.lines) << c.name;
        EXPECT_EQ(owner.reasons, std::vector<int>{3}) << c.name;
        EXPECT_EQ(owner.texts[0], "Line holding a zero byte from server") << c.name;
        EXPECT_FALSE(socket.Connected()) << c.name;
        EXPECT_EQ(socket.Held(), 0) << c.name;
    }
    // Raw bytes are no lines: a zero among them is taken like any byte.
    quillpost::LoopbackPeer raw(
        [](quillpost::PeerConnection& conn) { conn.Send(std::string("+OK\n\0x\0\ny", 9)); });
    GuiSocket socket("127.0.0.1", raw.port(), false, 0);
    Owner owner(&socket);
    // Stopping after "+OK" keeps DoLines away from the bytes behind it. Had it gone on, the next
    // line, which starts with a zero, would have been refused; so the remaining 5 bytes are left
    // for ReadData.
    owner.stop_after = 1;
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return !owner.lines.empty(); }));
    PumpFor(50ms);
    char bytes[16] = {};
    EXPECT_EQ(socket.ReadData(bytes, sizeof bytes), 5);
    EXPECT_EQ(std::string(bytes, 5), std::string("\0x\0\ny", 5));
}

TEST(GuiSocketSend, ALargeSendGoesInPiecesWithProgressAndArrivesWhole) {
    const std::string data = Pattern(200'000);
    std::string got;
    // Held by pointer so that the peer can be destroyed before got is read, since its handler is
    // what writes got.
    auto peer = std::make_unique<quillpost::LoopbackPeer>(
        [&](quillpost::PeerConnection& conn) { got = conn.Read(data.size(), 20s); });
    GuiSocket socket("127.0.0.1", peer->port(), false, 30);
    Owner owner(&socket);
    socket.Send(data.c_str(), static_cast<int>(data.size())); // opens; goes out at the connect
    // Checked before the loop has run: the start of the attempt is reported inside Send itself,
    // because sending on a closed socket opens it.
    ASSERT_FALSE(owner.progress.empty());
    EXPECT_EQ(owner.progress[0].kind, 0);
    // Kind 2 as the latest report means the queue has been taken whole by the channel; it does not
    // mean that the peer has read it, which is why the peer is ended before the bytes are
    // compared.
    ASSERT_TRUE(
        PumpUntil([&] { return !owner.progress.empty() && owner.progress.back().kind == 2; }, 20s));
    peer.reset();
    // Compared as a plain truth value with the size as message, so that a failure does not print
    // 200,000 characters twice.
    EXPECT_TRUE(got == data) << got.size();
    int last_sent = 0;
    // The writing passes must report a fixed total and a sent count that does not fall, ending at
    // the total. The number of passes is left open, as it depends on how much the channel takes at
    // a time.
    for (const auto& p : owner.progress)
        if (p.kind == 1) {
            EXPECT_EQ(p.total, 200'000);
            EXPECT_GE(p.sent, last_sent);
            last_sent = p.sent;
        }
    EXPECT_EQ(last_sent, 200'000);
    EXPECT_EQ(owner.progress[owner.progress.size() - 2].kind, 1);
    EXPECT_EQ(socket.Sent(), socket.ToSend());
    socket.Close();
}

TEST(GuiSocketSend, SendfGivesTheFirstLineAndRefusesWhatDoesNotFit) {
    std::string got;
    auto peer = std::make_unique<quillpost::LoopbackPeer>(
        [&](quillpost::PeerConnection& conn) { got = conn.ReadUntilClosed(5s); });
    GuiSocket socket("127.0.0.1", peer->port(), false, 30);
    Owner owner(&socket);
    // The result is cut before the first CR, yet both commands go out, as the comparison of the
    // peer's bytes at the end shows.
    EXPECT_STREQ(socket.Sendf("user %s\r\npass x\r\n", "alice").c_str(), "user alice");
    // 9,999 characters and CR LF make 10,001, two over the limit, so nothing of it may reach the
    // peer. The text after it has 9,997 and comes to exactly 9,999 with its CR LF, the longest
    // that is still sent.
    const std::string huge(GuiSocket::kSendfMax, 'y'); // with CR LF two too many
    EXPECT_STREQ(socket.Sendf("%s\r\n", huge.c_str()).c_str(), "");
    const std::string fits(GuiSocket::kSendfMax - 2, 'z');
    EXPECT_EQ(std::string(socket.Sendf("%s\r\n", fits.c_str()).c_str()), fits);
    // Waits until the channel has taken the queued bytes, so that Close does not come before them.
    ASSERT_TRUE(PumpUntil([&] { return socket.Connected() && socket.Sent() == socket.ToSend(); }));
    socket.Close();
    peer.reset();
    EXPECT_TRUE(got == "user alice\r\npass x\r\n" + fits + "\r\n") << got.size();
}

TEST(GuiSocketClose, EveryWayOfEndingGivesItsReasonOnce) {
    // A local close of a live connection: reason 3 with no text, inside Close.
    {
        quillpost::LoopbackPeer peer(
            [](quillpost::PeerConnection& conn) { conn.ReadUntilClosed(5s); });
        GuiSocket socket("127.0.0.1", peer.port(), false, 30);
        Owner owner(&socket);
        socket.Open();
        socket.Open(); // while connecting: nothing
        ASSERT_TRUE(PumpUntil([&] { return socket.Connected(); }));
        socket.Close();
        EXPECT_EQ(owner.reasons, std::vector<int>{3});
        EXPECT_EQ(owner.texts[0], "");
        socket.Close(); // closed: nothing
        // Pumps once more so that a second report, if one were queued, would be counted.
        PumpFor(30ms);
        EXPECT_EQ(owner.reasons.size(), 1u);
    }
    // A refused port: reason 0 with the socket's own text.
    {
        const int port = quillpost::RefusedPort();
        GuiSocket socket("127.0.0.1", port, false, 30);
        Owner owner(&socket);
        socket.Open();
        ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty(); }));
        PumpFor(30ms);
        EXPECT_EQ(owner.reasons, std::vector<int>{0});
        EXPECT_EQ(owner.texts[0],
                  "Could not connect to outgoing server (127.0.0.1:" + std::to_string(port) + ")");
    }
    // The hook refuses: reason 2, no channel, nothing else.
    {
        SocketSetOnCanAttemptNetworkConnections([] { return false; });
        GuiSocket socket("127.0.0.1", 1, false, 30);
        Owner owner(&socket);
        socket.Open();
        // The hook is shared by all sockets, so it is taken back right after Open. The refusal is
        // reported inside Open, and the checks below need no pumping.
        SocketSetOnCanAttemptNetworkConnections(nullptr);
        EXPECT_EQ(owner.reasons, std::vector<int>{2});
        EXPECT_EQ(owner.texts[0], "Internet connection not available");
        EXPECT_EQ(socket.Channel(), -1);
        EXPECT_TRUE(owner.progress.empty());
    }
    // Deleting a connected socket says nothing.
    {
        quillpost::LoopbackPeer peer(
            [](quillpost::PeerConnection& conn) { conn.ReadUntilClosed(5s); });
        auto socket = std::make_unique<GuiSocket>("127.0.0.1", peer.port(), false, 30);
        Owner owner(socket.get());
        socket->Open();
        ASSERT_TRUE(PumpUntil([&] { return socket->Connected(); }));
        // The owner is still alive here, so an OnClosed from the destructor or from a late event
        // would be recorded and fail the check.
        socket.reset();
        PumpFor(30ms);
        EXPECT_TRUE(owner.reasons.empty());
    }
}

TEST(GuiSocketTimeOut, StrikesAfterSilenceAndWhileConnectingGivesReasonZero) {
    // A silent server: the real timer after one second of waiting.
    {
        quillpost::LoopbackPeer peer(
            [](quillpost::PeerConnection& conn) { conn.ReadUntilClosed(10s); });
        GuiSocket socket("127.0.0.1", peer.port(), false, 1);
        Owner owner(&socket);
        // The time-out runs while the owner waits for data; nothing is sent here, so without this
        // call the silence would not start it.
        socket.SetWaiting(true);
        socket.Open();
        ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty(); }, 5s));
        EXPECT_EQ(owner.reasons, std::vector<int>{1});
        EXPECT_EQ(owner.texts[0], "Connection time-out");
    }
    // Injected while the connect is under way: reason 0.
    {
        quillpost::LoopbackPeer peer(
            [](quillpost::PeerConnection& conn) { conn.ReadUntilClosed(2s); });
        // A host name instead of an address, and 60 seconds so that the real timer stays out of
        // the way. No loop runs between Open and the direct call of OnTimeOut, so the attempt is
        // still under way when it strikes.
        GuiSocket socket("localhost", peer.port(), false, 60);
        Owner owner(&socket);
        socket.SetWaiting(true);
        socket.Open();
        ASSERT_TRUE(socket.Connecting());
        socket.OnTimeOut(nullptr);
        EXPECT_EQ(owner.reasons, std::vector<int>{0});
        EXPECT_EQ(owner.texts[0], "Could not connect to outgoing server (localhost:" +
                                      std::to_string(peer.port()) + ")");
        // Lets what is left of the abandoned attempt come in; it must not give a second report.
        PumpFor(50ms);
        EXPECT_EQ(owner.reasons.size(), 1u);
    }
    // Not waiting and nothing unsent: the timer stays off; a time-out of 0 never runs.
    {
        // No connection is needed: SetWaiting alone switches the timer, so its state can be read
        // from a socket that was never opened.
        GuiSocket quiet("127.0.0.1", 1, false, 5);
        quiet.SetWaiting(false);
        EXPECT_FALSE(quiet.Timer()->Enabled());
        quiet.SetWaiting(true);
        EXPECT_TRUE(quiet.Timer()->Enabled());
        GuiSocket never("127.0.0.1", 1, false, 0);
        never.SetWaiting(true);
        EXPECT_FALSE(never.Timer()->Enabled());
    }
}

// Without an OnVerify owner the user decides about an unverified certificate; No fails
// the attempt, Yes connects.
TEST(GuiSocketTls, AnUnverifiedCertificateIsUsedOnlyWhenTheUserAccepts) {
    const fs::path dir = fs::temp_directory_path() / "qm_guisocket_tls";
    fs::remove_all(dir);
    fs::create_directories(dir);
    quillpost::Config config;
    std::string error;
    ASSERT_TRUE(quillpost::WriteTestCertificate(dir.string(), &config.certificate_file,
                                                &config.key_file, &error));
    // The directory was just emptied, so no certificate is trusted at the start. The restart
    // follows the change of the file both here and at the end of the test.
    const std::string trusted = (dir / "trusted.pem").string();
    tcp_ssl_set_trusted_file_for_tests(trusted.c_str());
    tcp_ssl_restart_for_tests();
    quillpost::Server server(config);
    ASSERT_TRUE(server.Start(&error)) << error;
    // No has to come first: Yes pins the certificate in the trusted file, and a later round would
    // then not be sure to ask.
    for (int answer : {IDNO, IDYES}) {
        int asked = 0;
        qm::SetDialogScript([&](const qm::DialogRequest&) {
            ++asked;
            qm::DialogAnswer a;
            a.button = answer;
            return a;
        });
        GuiSocket socket("127.0.0.1", server.tls_port(), true, 30);
        Owner owner(&socket);
        socket.Open();
        ASSERT_TRUE(PumpUntil([&] { return !owner.reasons.empty() || !owner.lines.empty(); }));
        EXPECT_EQ(asked, 1);
        if (answer == IDNO) {
            // The refusal comes before the connection counts as established, hence reason 0 and
            // not 3.
            EXPECT_EQ(owner.reasons, std::vector<int>{0});
            EXPECT_TRUE(owner.lines.empty());
        } else {
            ASSERT_EQ(owner.lines.size(), 1u);
            EXPECT_EQ(owner.lines[0].text, "+OK Quillpost test server ready");
            bool five = false;
            for (const auto& p : owner.progress)
                five = five || p.kind == 5;
            EXPECT_TRUE(five);
            socket.Close();
        }
    }
    // The script refers to variables of the loop body, which are gone by now, so it must not stay
    // installed. The trusted file is shared state as well and is put back for the tests that
    // follow.
    qm::SetDialogScript(nullptr);
    tcp_ssl_set_trusted_file_for_tests(nullptr);
    tcp_ssl_restart_for_tests();
    server.Stop();
    fs::remove_all(dir);
}

// A live plain connection that switches to TLS ("stls") asks about the unverified
// certificate as a connection on the TLS port does: No ends the connection with the reason
// the user reads, Yes goes on over TLS and pins the certificate.
TEST(GuiSocketTls, AStartedTlsAsksAboutAnUnverifiedCertificateToo) {
    const fs::path dir = fs::temp_directory_path() / "qm_guisocket_stls";
    fs::remove_all(dir);
    fs::create_directories(dir);
    quillpost::Config config;
    std::string error;
    ASSERT_TRUE(quillpost::WriteTestCertificate(dir.string(), &config.certificate_file,
                                                &config.key_file, &error));
    const std::string trusted = (dir / "trusted.pem").string();
    tcp_ssl_set_trusted_file_for_tests(trusted.c_str());
    tcp_ssl_restart_for_tests();
    quillpost::Server server(config);
    ASSERT_TRUE(server.Start(&error)) << error;
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
        int asked = 0;
        qm::SetDialogScript([&](const qm::DialogRequest&) {
            ++asked;
            qm::DialogAnswer a;
            a.button = answer;
            return a;
        });
        GuiSocket socket("127.0.0.1", server.plain_port(), false, 30);
        Owner owner(&socket);
        socket.SetWaiting(true);
        socket.Send("stls\r\n", -1);
        // Two lines are awaited, the greeting and the reply to "stls"; the handshake may not start
        // before that reply is in.
        ASSERT_TRUE(PumpUntil([&] { return owner.lines.size() >= 2 || !owner.reasons.empty(); }));
        ASSERT_EQ(owner.lines.size(), 2u);
        EXPECT_EQ(owner.lines[1].text.rfind("+OK", 0), 0u) << owner.lines[1].text;
        // The order matters: first the plain bytes held are dropped, then SetSSL starts the
        // handshake on the live connection, and what is sent after that belongs to the TLS part.
        socket.DropInput();
        socket.SetSSL(true);
        socket.Send("user someone\r\n", -1);
        ASSERT_TRUE(PumpUntil([&] { return owner.lines.size() >= 3 || !owner.reasons.empty(); }));
        EXPECT_EQ(asked, 1);
        if (answer == IDNO) {
            // The connection was already established in plain text, so the refusal ends it with
            // reason 3, unlike the same refusal on the TLS port. The two plain lines remain the
            // last ones: "user" gets no reply.
            EXPECT_EQ(owner.reasons, std::vector<int>{3});
            EXPECT_EQ(owner.texts[0], "Failed to verify server certificate");
            EXPECT_EQ(owner.lines.size(), 2u);
            EXPECT_FALSE(fs::exists(trusted));
        } else {
            EXPECT_TRUE(owner.reasons.empty());
            ASSERT_EQ(owner.lines.size(), 3u);
            EXPECT_EQ(owner.lines[2].text.rfind("+OK", 0), 0u) << owner.lines[2].text;
            EXPECT_TRUE(fs::exists(trusted));
            socket.Close();
        }
    }
    qm::SetDialogScript(nullptr);
    tcp_ssl_set_trusted_file_for_tests(nullptr);
    tcp_ssl_restart_for_tests();
    server.Stop();
    fs::remove_all(dir);
}

// The certificate question is a modal box with a loop of its own. It is asked after the
// channel's event has returned, with "No" as the default, and whatever the loop does to the
// socket is survived: a socket freed meanwhile is gone (nothing of it is touched again and
// nothing is pinned); a socket closed and opened again asks anew for the new attempt and the
// old answer counts for nothing. (Run under AddressSanitizer, a touch of the freed socket
// fails the first case.)
TEST(GuiSocketTls, TheQuestionOutlivesWhatItsLoopDoesToTheSocket) {
    const fs::path dir = fs::temp_directory_path() / "qm_guisocket_question";
    fs::remove_all(dir);
    fs::create_directories(dir);
    quillpost::Config config;
    std::string error;
    ASSERT_TRUE(quillpost::WriteTestCertificate(dir.string(), &config.certificate_file,
                                                &config.key_file, &error));
    const std::string trusted = (dir / "trusted.pem").string();
    tcp_ssl_set_trusted_file_for_tests(trusted.c_str());
    tcp_ssl_restart_for_tests();
    quillpost::Server server(config);
    ASSERT_TRUE(server.Start(&error)) << error;

    // Freed while the box is up, as a shutdown from the loop would do it.
    {
        // Made with new because the dialog script deletes it in the middle of the question; the
        // owner stays behind to record a callback that should not come.
        auto* socket = new GuiSocket("127.0.0.1", server.tls_port(), true, 30);
        Owner owner(socket);
        std::vector<qm::DialogRequest> asked;
        // Starts as true so that the check for false passes only if the script ran and found no
        // channel callback in progress.
        bool callback_running = true;
        qm::SetDialogScript([&](const qm::DialogRequest& request) {
            asked.push_back(request);
            callback_running = tcp_doing_callback() != 0;
            delete socket;
            socket = nullptr;
            qm::DialogAnswer a;
            // Yes is the answer that would show: if it were still applied to the freed socket,
            // progress kind 5 or a pinned certificate could appear.
            a.button = IDYES;
            return a;
        });
        socket->Open();
        ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
        PumpFor(200ms);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_FALSE(callback_running);
        // The lowest four bits of the flags hold the button set and bits 8 to 11 the default
        // button, so each is masked out before it is compared.
        EXPECT_EQ(asked[0].flags & 0xF, MB_YESNO);
        EXPECT_EQ(asked[0].flags & 0xF00, MB_DEFBUTTON2); // Return answers "No"
        EXPECT_TRUE(owner.reasons.empty());
        EXPECT_TRUE(owner.lines.empty());
        for (const auto& p : owner.progress)
            EXPECT_NE(p.kind, 5);
        EXPECT_FALSE(fs::exists(trusted)); // the answer of a gone socket pins nothing
    }
    // Closed and opened again while the box is up: the first answer is dropped, the new
    // attempt is asked itself.
    {
        GuiSocket socket("127.0.0.1", server.tls_port(), true, 30);
        Owner owner(&socket);
        int asked = 0;
        qm::SetDialogScript([&](const qm::DialogRequest&) {
            qm::DialogAnswer a;
            // The first question closes and reopens the socket from inside the box and then says
            // Yes; the second, for the new attempt, says No. Were the old Yes applied to the new
            // attempt, the socket would connect and a greeting line would arrive.
            if (++asked == 1) {
                socket.Close();
                socket.Open();
                a.button = IDYES;
            } else {
                a.button = IDNO;
            }
            return a;
        });
        socket.Open();
        ASSERT_TRUE(PumpUntil([&] { return owner.reasons.size() >= 2; }));
        PumpFor(100ms);
        EXPECT_EQ(asked, 2);
        // The first 0 comes from the Close inside the box, as that attempt had not connected yet;
        // the second comes from the No to the new attempt.
        EXPECT_EQ(owner.reasons, (std::vector<int>{0, 0}));
        EXPECT_TRUE(owner.lines.empty());
        EXPECT_FALSE(socket.Connected());
        EXPECT_FALSE(fs::exists(trusted));
    }
    qm::SetDialogScript(nullptr);
    tcp_ssl_set_trusted_file_for_tests(nullptr);
    tcp_ssl_restart_for_tests();
    server.Stop();
    fs::remove_all(dir);
}

} // namespace
