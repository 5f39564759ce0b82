// Tests of TLS channels against the Quillpost test server with certificates made here:
// trusted through the trusted-certificate file, an untrusted one asked about, accepted and
// trusted in the next run, refused, a wrong host name, reading before a close, and the
// upgrade of a live plain channel.
#include "net/tcplib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "platform/vcl/dialogs.h"
#include "runtime/translate.h"
#include "tests/quillpost/testserver.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string here, so a missing trusted file shows up as a
// failed comparison in the test. Binary mode keeps the line ends as they are on disk, which makes
// comparisons exact to the byte.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own directory holding a fresh certificate and key, and a path for the trusted
// file. Starting the server is left to the test body, because the tests differ in which
// certificate it presents and in what the trusted file holds beforehand.
class TcpTls : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qmtls." + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed and the test name can be the same in a later run, so a directory left behind by
        // an interrupted one is emptied first. A stale trusted file in it would change which
        // certificates are asked about.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string error;
        ASSERT_TRUE(quillpost::WriteTestCertificate(dir_.string(), &cert_, &key_, &error)) << error;
        // This sets a path and creates no file. Tests that want trust copy a certificate there,
        // and the refusal test relies on the file still being absent at its end.
        trusted_ = (dir_ / "trusted_server_certificates.pem").string();
        tcp_ssl_set_trusted_file_for_tests(trusted_.c_str());
    }
    void TearDown() override {
        // The dialog scripts capture locals of the test body by reference, and those are gone by
        // the time this runs, so the script is removed before anything else is torn down.
        qm::SetDialogScript(nullptr);
        server_.reset();
        // The path is reset before the restart, so that the next run does not begin with a file in
        // the directory that is deleted just below.
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        fs::remove_all(dir_);
    }
    void StartServer(const std::string& cert, const std::string& key) {
        quillpost::Config config;
        config.certificate_file = cert;
        config.key_file = key;
        server_ = std::make_unique<quillpost::Server>(config);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // A new run: the file is read again.
    void NewRun() { tcp_ssl_restart_for_tests(); }

    fs::path dir_;
    std::string cert_, key_, trusted_;
    // Null until StartServer. TearDown destroys it before the directory with its certificate and
    // key files is removed.
    std::unique_ptr<quillpost::Server> server_;
};

const char kGreeting[] = "+OK Quillpost test server ready\r\n";

bool Closed(const TcpRecorder& r) {
    return r.Count(T_CLOSE) > 0;
}

// A close or a failed verification also ends the wait, so a broken connection fails quickly
// instead of using up the time limit of PumpUntil. True therefore does not prove that the greeting
// came, and the callers check the counts or the received text afterwards.
bool GotGreeting(const TcpRecorder& r) {
    return r.Received().find(kGreeting) != std::string::npos || r.Count(T_CLOSE) > 0 ||
           r.Count(T_VERIFY_FAILED) > 0;
}

TEST_F(TcpTls, ACertificateOfTheTrustedFileConnectsWithoutAQuestion) {
    // The certificate is self-signed, so a copy of it in the trusted file is enough to verify it.
    // The copy is made before the new run and the first TLS channel, since that channel works with
    // what was read from the file.
    fs::copy_file(cert_, trusted_);
    NewRun();
    StartServer(cert_, key_);
    TcpRecorder recorder;
    // The last argument selects the kind of channel: the tests pass 1 with the server's TLS port
    // and 0 with its plain port.
    const int channel = tcp_new(recorder.Handler(), 5, 1);
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(recorder); }));
    EXPECT_EQ(recorder.Count(T_VERIFY), 0);
    // This one is an ASSERT because events[0] is read next and must exist. T_CONNECT in first
    // place also shows that no data was delivered ahead of the finished handshake.
    ASSERT_EQ(recorder.Count(T_CONNECT), 1);
    EXPECT_EQ(recorder.events[0].event, T_CONNECT);
    EXPECT_EQ(recorder.events[0].length, 0);
    EXPECT_EQ(recorder.Received(), kGreeting);
    // A close notice: what the server sent last is read before the one close.
    char quit[] = "QUIT\r\n";
    // The condition itself does the writing: it is tried again on each round until one call takes
    // the whole command, which is 4 letters plus CR and LF, 6 bytes.
    ASSERT_TRUE(PumpUntil([&] { return tcp_write(channel, quit, 6) == 6; }));
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_CLOSE) > 0; }));
    // Pumping on after the first close gives a second one time to appear. Without it the count of
    // 1 would be checked at the very moment the first arrived, and would prove little.
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_NE(recorder.Received().find("+OK bye"), std::string::npos);
    EXPECT_EQ(recorder.Count(T_CLOSE), 1);
    EXPECT_EQ(recorder.events.back().event, T_CLOSE);
    tcp_free(channel);
}

TEST_F(TcpTls, AnUntrustedCertificateIsAskedAboutAcceptedOnceAndPinnedForTheNextRun) {
    NewRun();
    StartServer(cert_, key_);
    qm::DialogRequest asked;
    qm::SetDialogScript([&](const qm::DialogRequest& request) {
        asked = request;
        qm::DialogAnswer answer;
        answer.button = IDYES;
        return answer;
    });
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 5, 1);
    int code = -1;
    // For T_VERIFY the length argument carries the verification error code and data the
    // certificate, which the handler has to release. The handshake waits for
    // tcp_ssl_verify_complete; here it gets the user's answer from within the event, with the
    // scripted dialog standing in for the user.
    recorder.react = [&](int event, char* data, int length) {
        if (event != T_VERIFY) return;
        code = length;
        tcp_ssl_release_certificate(data);
        tcp_ssl_verify_complete(channel, tcp_ssl_ask_user(channel, length));
    };
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(recorder); }));
    EXPECT_EQ(code, 18); // self-signed
    EXPECT_EQ(recorder.Count(T_VERIFY), 1);
    EXPECT_EQ(recorder.Count(T_CONNECT), 1);
    EXPECT_EQ(recorder.Received(), kGreeting);
    const std::string text = asked.text.c_str();
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(server_->tls_port())), std::string::npos);
    EXPECT_NE(text.find("Subject: "), std::string::npos);
    EXPECT_NE(text.find("Issuer: "), std::string::npos);
    EXPECT_NE(text.find("SHA-256 fingerprint: "), std::string::npos);
    // This is OpenSSL's name for code 18, the same code the event carried, so the question and the
    // event agree on the reason.
    EXPECT_NE(text.find("ERR_DEPTH_ZERO_SELF_SIGNED_CERT"), std::string::npos);
    tcp_free(channel);
    const std::string file = ReadAll(trusted_);
    EXPECT_EQ(file.rfind("Pinned-To: 127.0.0.1:" + std::to_string(server_->tls_port()) + "\n", 0),
              0u);

    // The next run trusts it for that host and port without a question.
    NewRun();
    // This recorder has no react handler, so nothing here would answer a T_VERIFY. The connection
    // can be completed only if the pin is accepted without a question.
    TcpRecorder again;
    const int second = tcp_new(again.Handler(), 6, 1);
    ASSERT_EQ(tcp_open(second, "127.0.0.1", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(again); }));
    EXPECT_EQ(again.Count(T_VERIFY), 0);
    EXPECT_EQ(again.Count(T_CONNECT), 1);
    tcp_free(second);

    // Under another host name the pin does not hold: the user is asked again.
    qm::SetDialogScript([](const qm::DialogRequest&) { return qm::DialogAnswer{}; });
    TcpRecorder other;
    const int third = tcp_new(other.Handler(), 7, 1);
    other.react = [&](int event, char* data, int length) {
        if (event != T_VERIFY) return;
        tcp_ssl_release_certificate(data);
        tcp_ssl_verify_complete(third, tcp_ssl_ask_user(third, length));
    };
    // Server, port and certificate are those of the pinned connection and only the host text
    // differs, so the new question can come from nothing but the name in the pin.
    ASSERT_EQ(tcp_open(third, "localhost", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return other.Count(T_VERIFY_FAILED) > 0; }));
    EXPECT_EQ(other.Count(T_VERIFY), 1);
    tcp_free(third);
    // The refusal must leave the earlier pin in place and add none, so the file is compared whole
    // with the copy read after the acceptance.
    EXPECT_EQ(ReadAll(trusted_), file);
}

TEST_F(TcpTls, ARefusedCertificateClosesTheChannelAndLeavesTheFileAlone) {
    NewRun();
    StartServer(cert_, key_);
    qm::SetDialogScript([](const qm::DialogRequest&) {
        qm::DialogAnswer answer;
        answer.button = IDNO;
        return answer;
    });
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 5, 1);
    recorder.react = [&](int event, char* data, int length) {
        if (event != T_VERIFY) return;
        tcp_ssl_release_certificate(data);
        tcp_ssl_verify_complete(channel, tcp_ssl_ask_user(channel, length));
        tcp_ssl_verify_complete(channel, true); // a second answer is ignored
    };
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_VERIFY_FAILED) > 0; }));
    // The extra time lets any effect of the late second answer show itself. The exact count of two
    // events then rules out a T_CONNECT after the refusal as well as a repeated failure.
    PumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].event, T_VERIFY);
    EXPECT_EQ(recorder.events[1].event, T_VERIFY_FAILED);
    EXPECT_FALSE(fs::exists(trusted_));
    tcp_free(channel);
}

// A translation that reorders the question and renames its title.
const char* GermanQuestion(const char* text) {
    if (std::string(text).rfind("The certificate of the server %s:%d", 0) == 0)
        return "Zertifikat von %s:%d nicht geprueft (%s). Inhaber: %s Aussteller: %s "
               "SHA-256: %s Vertrauen?";
    if (std::string(text) == "Server certificate") return "Serverzertifikat";
    return text;
}
// A translation whose conversions do not match: the English format stays in use.
const char* BrokenQuestion(const char* text) {
    if (std::string(text).rfind("The certificate of the server %s:%d", 0) == 0)
        return "Zertifikat %d %s";
    return text;
}

TEST_F(TcpTls, TheCertificateQuestionIsTranslated) {
    NewRun();
    StartServer(cert_, key_);
    // Both rounds share one server and one run. Each answers IDNO, so nothing is pinned and the
    // second round is asked about the same certificate again.
    for (TranslateLookup lookup : {&GermanQuestion, &BrokenQuestion}) {
        SetTranslateLookup(lookup);
        qm::DialogRequest asked;
        qm::SetDialogScript([&](const qm::DialogRequest& request) {
            asked = request;
            qm::DialogAnswer answer;
            answer.button = IDNO;
            return answer;
        });
        TcpRecorder recorder;
        const int channel = tcp_new(recorder.Handler(), 5, 1);
        recorder.react = [&](int event, char* data, int length) {
            if (event != T_VERIFY) return;
            tcp_ssl_release_certificate(data);
            tcp_ssl_verify_complete(channel, tcp_ssl_ask_user(channel, length));
        };
        ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->tls_port()), 1);
        ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_VERIFY_FAILED) > 0; }));
        tcp_free(channel);
        // The lookup is global state, so it is taken back as soon as the question has been asked,
        // ahead of the checks and the next round.
        SetTranslateLookup(nullptr);
        const std::string text = asked.text.c_str();
        const std::string where = "127.0.0.1:" + std::to_string(server_->tls_port());
        if (lookup == &GermanQuestion) {
            EXPECT_STREQ(asked.title.c_str(), "Serverzertifikat");
            EXPECT_EQ(text.rfind("Zertifikat von " + where +
                                     " nicht geprueft (ERR_DEPTH_ZERO_SELF_SIGNED_CERT). Inhaber: ",
                                 0),
                      0u)
                << text;
            EXPECT_NE(text.find(" SHA-256: "), std::string::npos);
        } else {
            EXPECT_STREQ(asked.title.c_str(), "Server certificate");
            EXPECT_EQ(
                text.rfind("The certificate of the server " + where + " could not be verified", 0),
                0u)
                << text;
        }
    }
}

// The server's own certificate is in the trusted file, so being self-signed is no longer an
// objection and the name check is what remains to fail. It reports OpenSSL's code 62 for a host
// name that does not match and 64 for an IP address.
TEST_F(TcpTls, ATrustedCertificateForAnotherNameIsNotTrusted) {
    const std::string cert = (dir_ / "other.pem").string();
    const std::string key = (dir_ / "other.key").string();
    // The key is written without a passphrase (-nodes), so the server can load it unattended. The
    // certificate names a single DNS host and no IP address, so neither way of reaching the local
    // server matches it. The test needs the openssl program on the path.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other.example "
        "-addext subjectAltName=DNS:other.example -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::copy_file(cert, trusted_);
    NewRun();
    StartServer(cert, key);
    for (const auto& [host, expected] :
         {std::pair<const char*, int>{"localhost", 62}, {"127.0.0.1", 64}}) {
        qm::SetDialogScript([](const qm::DialogRequest&) {
            qm::DialogAnswer answer;
            answer.button = IDNO;
            return answer;
        });
        TcpRecorder recorder;
        const int channel = tcp_new(recorder.Handler(), 5, 1);
        int code = -1;
        recorder.react = [&](int event, char* data, int length) {
            if (event != T_VERIFY) return;
            code = length;
            tcp_ssl_release_certificate(data);
            tcp_ssl_verify_complete(channel, tcp_ssl_ask_user(channel, length));
        };
        ASSERT_EQ(tcp_open(channel, host, server_->tls_port()), 1);
        ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_VERIFY_FAILED) > 0; })) << host;
        EXPECT_EQ(code, expected) << host;
        EXPECT_EQ(recorder.Count(T_CONNECT), 0) << host;
        EXPECT_EQ(recorder.Count(T_READ), 0) << host;
        tcp_free(channel);
    }
}

// A TLS download from a fast server is read a pass's share at a time, like a plain one: the
// TLS layer holds records that no socket notice announces, and they wait for the next pass.
TEST_F(TcpTls, ALongTlsTransferIsReadAPassAtATime) {
    // The share is 65,536 bytes, so 24,000,000 bytes need more than 360 passes. A transfer
    // swallowed in one pass would stand out clearly against the limit checked at the end.
    constexpr int kShare = 64 * 1024;
    const std::string content(24'000'000, 'q');
    fs::copy_file(cert_, trusted_);
    NewRun();
    StartServer(cert_, key_);
    server_->store().AddUser("bulk", "pw");
    server_->store().PutFile("bulk", "big", content, {}, 0);
    tcp_set_pass_bytes_for_tests(kShare);
    TcpRecorder recorder;
    PassMeter meter;
    std::string received;
    recorder.react = [&](int event, char* data, int length) {
        if (event != T_READ) return;
        meter.Count(length);
        received.append(data, static_cast<std::size_t>(length));
    };
    const int channel = tcp_new(recorder.Handler(), 5, 1);
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_CONNECT) > 0 || Closed(recorder); }));
    // The commands go out together, without waiting for replies. The server answers them in order,
    // so the goodbye has to lie behind the file's content, and the search for it below starts
    // there.
    char request[] = "user bulk\r\npass pw\r\nxfile_get big\r\nquit\r\n";
    ASSERT_TRUE(PumpUntil(
        [&] { return tcp_write(channel, request, static_cast<int>(std::strlen(request))) > 0; }));
    // The result is kept and asserted after the pass share is set back, so a timeout does not
    // leave the small share in force for the tests that follow.
    const bool closed = PumpUntil([&] { return Closed(recorder); }, std::chrono::seconds(90));
    tcp_set_pass_bytes_for_tests(0);
    ASSERT_TRUE(closed);
    // The content is whole and in order, behind the replies, and the close comes last.
    const std::size_t at = received.find(content);
    ASSERT_NE(at, std::string::npos) << received.size();
    EXPECT_NE(received.find("+OK bye", at + content.size()), std::string::npos);
    EXPECT_EQ(recorder.Count(T_CLOSE), 1);
    EXPECT_EQ(recorder.events.back().event, T_CLOSE);
    // A pass takes one share and the read that reaches it, however many notices it handles.
    EXPECT_LE(meter.Longest(), kShare + TCP_READ_MAX);
    tcp_free(channel);
}

// The switch to TLS usually comes from inside the read event of the reply to "stls": the
// server's first TLS bytes follow at once, and none of them may be read as plain text.
TEST_F(TcpTls, AChannelSwitchedToTlsInsideItsReadEventReadsNoTlsByteAsPlainText) {
    fs::copy_file(cert_, trusted_);
    NewRun();
    StartServer(cert_, key_);
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 5, 0);
    std::string plain_after_switch;
    bool switched = false;
    recorder.react = [&](int event, char* data, int length) {
        if (event != T_READ) return;
        const std::string bytes(data, static_cast<std::size_t>(length));
        // The first T_CONNECT belongs to the plain connection and the second to the finished
        // handshake. Whatever is read after the switch and before that second event is handshake
        // data delivered as text, and it is collected for the check below.
        if (switched && recorder.Count(T_CONNECT) < 2) plain_after_switch += bytes;
        if (!switched && bytes.find("+OK Begin TLS") != std::string::npos) {
            // The flag is raised before the call, so that a read event arising from within
            // tcp_set_ssl would be counted too.
            switched = true;
            tcp_set_ssl(channel, 1);
            // The server's answer to the handshake is in the socket before this event ends
            // (well within the time share of one pass).
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    };
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->plain_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(recorder); }));
    char stls[] = "stls\r\n";
    ASSERT_EQ(tcp_write(channel, stls, 6), 6);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(T_CONNECT) >= 2 || Closed(recorder); }));
    EXPECT_EQ(plain_after_switch, "");
    ASSERT_EQ(recorder.Count(T_CONNECT), 2);
    EXPECT_EQ(recorder.Count(T_CLOSE), 0);
    tcp_doclose(channel);
    tcp_free(channel);
}

TEST_F(TcpTls, ALivePlainChannelIsUpgraded) {
    fs::copy_file(cert_, trusted_);
    NewRun();
    StartServer(cert_, key_);
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 5, 0);
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->plain_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(recorder); }));
    char stls[] = "stls\r\n";
    ASSERT_EQ(tcp_write(channel, stls, 6), 6);
    ASSERT_TRUE(PumpUntil(
        [&] { return recorder.Received().find("+OK Begin TLS\r\n") != std::string::npos; }));
    // Dropping the events of the plain phase, its T_CONNECT among them, makes the counts and
    // events[0] below speak of the upgrade alone. Here the switch is made outside any event, after
    // the whole reply has been read.
    recorder.events.clear();
    tcp_set_ssl(channel, 1);
    tcp_set_ssl(channel, 1); // a second switch does nothing
    ASSERT_TRUE(
        PumpUntil([&] { return recorder.Count(T_CONNECT) > 0 || recorder.Count(T_CLOSE) > 0; }));
    EXPECT_EQ(recorder.Count(T_VERIFY), 0);
    ASSERT_EQ(recorder.Count(T_CONNECT), 1);
    EXPECT_EQ(recorder.events[0].length, 0);
    char user[] = "user alice\r\n";
    // A command and its reply after the handshake show that the upgraded channel carries data both
    // ways. The command is 12 bytes: "user", a space, "alice", CR and LF.
    ASSERT_TRUE(PumpUntil([&] { return tcp_write(channel, user, 12) == 12; }));
    ASSERT_TRUE(PumpUntil([&] { return recorder.Received().find("+OK") != std::string::npos; }));
    EXPECT_EQ(recorder.Count(T_CLOSE), 0);
    tcp_doclose(channel);
    tcp_free(channel);
}

// A run reads the trusted-certificate file when its first TLS channel is made, not at the start
// of its plain channels: a certificate trusted after a plain session began is trusted.
TEST_F(TcpTls, TheTrustedFileIsReadForTheFirstTlsChannelOfARun) {
    tcp_ssl_forget_for_tests();
    StartServer(cert_, key_);
    TcpRecorder plain;
    const int first = tcp_new(plain.Handler(), 5, 0);
    ASSERT_EQ(tcp_open(first, "127.0.0.1", server_->plain_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(plain); }));
    EXPECT_EQ(plain.Received(), kGreeting);
    tcp_doclose(first);
    tcp_free(first);

    // The trusted file did not exist while the plain session ran. Had that session already caused
    // it to be read, this certificate would be unknown and the TLS channel below would raise
    // T_VERIFY.
    fs::copy_file(cert_, trusted_);
    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 6, 1);
    ASSERT_EQ(tcp_open(channel, "127.0.0.1", server_->tls_port()), 1);
    ASSERT_TRUE(PumpUntil([&] { return GotGreeting(recorder); }));
    EXPECT_EQ(recorder.Count(T_VERIFY), 0) << "the certificate was asked about";
    EXPECT_EQ(recorder.Received(), kGreeting);
    tcp_doclose(channel);
    tcp_free(channel);
}

} // namespace
