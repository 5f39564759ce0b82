// Tests of the POP3 session against the Quillpost test server (login, commands, the long
// poll, framing, transfers), against scripted loopback peers where a server must misbehave in
// a way the test server does not (short or oversized downloads, a close mid-command), and
// against a real dovecot for plain POP3 and "stls".
#include "net/guipop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/guisocket.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "runtime/version.h"
#include "tests/quillpost/dovecot.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/testserver.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// With ports 0 and 0 passed to GuiPop, the port inside this text is the one it connects to.
// PopSetup shows that a few port numbers are replaced by the default of the chosen type.
AnsiString At(int port) {
    return AnsiString("127.0.0.1:" + std::to_string(port));
}

// One report of a GuiPop. Codes the tests meet: 0 for a delivered reply, 1 for no connection or no
// response in time, 2 for a closed connection, 3 for a refusal, 4 for a cancel, 5, 6 and 10 for a
// failed login, 9 for a refused "stls". A refused GetFile also comes with code 0, so the text has
// to be read as well.
struct Completion {
    int code;
    std::string text;
};

// Records what a GuiPop reports and lets a test chain its next step from inside a report. It hooks
// itself into the three callbacks and keeps a plain pointer, so the GuiPop has to exist first and
// has to stay alive as long as the owner uses it.
struct PopOwner : TObject {
    explicit PopOwner(GuiPop* p) : pop(p) {
        pop->OnCompletion = PopCompletion(this, &PopOwner::Completed);
        pop->OnClosed = PopClosed(this, &PopOwner::Closed);
        pop->OnProgress = PopProgress(this, &PopOwner::Progress);
    }
    // The report is recorded before the next step runs, so a step that starts new work finds its
    // own report already counted in completions.
    void Completed(int, int code, AnsiString text) {
        completions.push_back({code, text.c_str()});
        // The data has to be copied here because the session frees it after the report. The
        // leading '+' is needed since a refused download also has code 0, and the explicit size
        // keeps zero bytes that a C string would end at.
        if (pop->download_data && code == 0 && text.c_str()[0] == '+')
            downloaded.assign(pop->download_data, static_cast<std::size_t>(pop->download_size));
        if (then) {
            // The step is taken out and cleared before it is called, because the step itself may
            // set the following one. Clearing afterwards would wipe that new step, and calling the
            // member directly would replace a function while it runs. So one step serves one
            // report.
            auto next = then;
            then = nullptr;
            next(code, text.c_str());
        }
    }
    // A count rather than a flag, so that tests can tell a single close from a second one.
    void Closed(int) { ++closed; }
    void Progress(int, AnsiString text, double percent) {
        progress.push_back(text.c_str());
        percents.push_back(percent);
    }
    // The count is the total since the owner was made, not the number of new reports: after
    // WaitFor(1) the next one is WaitFor(2). More reports than asked for also satisfy it, which is
    // why tests that demand a single report pump a little longer and then compare the size
    // exactly.
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        return PumpUntil([&] { return completions.size() >= count; }, limit);
    }
    GuiPop* pop;
    std::vector<Completion> completions;
    std::function<void(int, const std::string&)> then;
    std::string downloaded;
    int closed = 0;
    std::vector<std::string> progress;
    std::vector<double> percents;
};

// The lines one connection of the test server received (1: the first connection).
std::vector<std::string> Received(const quillpost::Server& server, int connection = 0) {
    // Connection 0 takes the lines of all connections together, in the order of the transcript.
    // Entries of a direction other than 'C' are left out.
    std::vector<std::string> lines;
    for (const quillpost::TranscriptEntry& e : server.Transcript())
        if (e.direction == 'C' && (connection == 0 || e.connection == connection))
            lines.push_back(e.line);
    return lines;
}

// Compares whole lines, so a longer line that merely contains the text does not count. Tests that
// must prove something was not sent search inside the lines instead.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// Gives a test its own directory, certificate and server. SetUp does not start the server: a test
// first changes config_ where it needs to, then calls StartServer, which builds the server from
// it.
class PopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so tests with different names do not share files.
        // Whatever an earlier, interrupted run left there is removed first.
        dir_ = fs::temp_directory_path() /
               ("qmpop." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string error;
        ASSERT_TRUE(quillpost::WriteTestCertificate(dir_.string(), &config_.certificate_file,
                                                    &config_.key_file, &error))
            << error;
        // The server's own certificate serves as the trusted file, so the client's TLS check can
        // succeed without a certificate authority. The path is set before the TLS layer is
        // restarted, and TearDown undoes it in the same order.
        trusted_ = (dir_ / "trusted.pem").string();
        fs::copy_file(config_.certificate_file, trusted_);
        tcp_ssl_set_trusted_file_for_tests(trusted_.c_str());
        tcp_ssl_restart_for_tests();
    }
    void TearDown() override {
        // The server goes first, while the certificate and key files it was configured with still
        // exist.
        server_.reset();
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        fs::remove_all(dir_);
    }
    void StartServer() {
        server_ = std::make_unique<quillpost::Server>(config_);
        server_->store().AddUser("alice", "secret", "alice@example.org");
        server_->store().AddUser("bob", "hunter2", "bob@example.org");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // Type 0 is the plain choice, 1 asks for "stls" and 2 speaks TLS from the start, so 2 alone
    // needs the server's TLS port. The server must be running, since its ports are read here. A
    // test that wants other credentials sets them again before the first command.
    std::unique_ptr<GuiPop> MakePop(int type = 0) {
        const int port = type == 2 ? server_->tls_port() : server_->plain_port();
        auto pop = std::make_unique<GuiPop>(At(port), type, 0, 0);
        pop->SetAuthentication("alice", "secret");
        return pop;
    }

    fs::path dir_;
    std::string trusted_;
    quillpost::Config config_;
    std::unique_ptr<quillpost::Server> server_;
};

TEST(PopSetup, HostTextsGiveHostAndPort) {
    // A port in the text is kept unless it belongs to the other kind of connection: "m:7110" with
    // type 2 becomes 995, or 1995 when that is given as the secure port, and "m:995" with type 0
    // becomes 110. A port such as 8110 stays for all three types. Digits are read up to the first
    // other character, so "12ab" gives 12 and an empty port gives 0.
    const struct {
        const char* text;
        int type, plain, secure;
        const char* host;
        int port;
    } cases[] = {
        {"mail.example", 0, 0, 0, "mail.example", 110},
        {"mail.example", 2, 0, 0, "mail.example", 995},
        {"mail.example", 0, 7110, 7995, "mail.example", 7110},
        {"mail.example", 2, 7110, 7995, "mail.example", 7995},
        {"m:7110", 2, 0, 0, "m", 995},
        {"m:7110", 2, 0, 1995, "m", 1995},
        {"m:995", 0, 0, 0, "m", 110},
        {"m:7995", 1, 0, 0, "m", 110},
        {"m:8110", 0, 0, 0, "m", 8110},
        {"m:8110", 1, 0, 0, "m", 8110},
        {"m:8110", 2, 0, 0, "m", 8110},
        {"m:", 0, 0, 0, "m", 0},
        {"m:12ab", 0, 0, 0, "m", 12},
    };
    for (const auto& c : cases) {
        GuiPop pop(c.text, c.type, c.plain, c.secure);
        EXPECT_STREQ(pop.Host().c_str(), c.host) << c.text << " type " << c.type;
        EXPECT_EQ(pop.Port(), c.port) << c.text << " type " << c.type;
        // The comparison takes the text as it was given, and must hold even where the port in it
        // was replaced, as with "m:7110" and type 2.
        EXPECT_TRUE(pop.HostEqualTo(c.text));
        // Constructing a session does not connect it. The connection is made for the first
        // command.
        EXPECT_EQ(pop.State(), E_CLOSED);
    }
    EXPECT_STREQ(GuiPop::StateEnumText(21).c_str(), "E_SEND_GENERIC_COMMAND");
    EXPECT_STREQ(GuiPop::StateEnumText(45).c_str(), "E_QUIT");
    // A number without a state name is returned as its digits, so an unexpected value is still
    // readable.
    EXPECT_STREQ(GuiPop::StateEnumText(47).c_str(), "47");
    EXPECT_STREQ(GuiPop::StateEnumText(-1).c_str(), "-1");
    GuiPop pop("m", 0, 0, 0);
    // The setters tell whether something changed: the same credentials a second time give false,
    // and so does scanner mode 0, which is the initial value.
    EXPECT_TRUE(pop.SetAuthentication("a", "b"));
    EXPECT_FALSE(pop.SetAuthentication("a", "b"));
    EXPECT_FALSE(pop.SetVirusScanner(0));
    EXPECT_TRUE(pop.SetVirusScanner(1));
    EXPECT_FALSE(pop.IsVirusScannerPresent()); // decided at the next login
}

TEST_F(PopTest, LoginFailuresGiveTheirCodesOnceAndQuit) {
    // Each case arranges one failure on a running server or on the session. The last field is
    // searched for inside the received lines and is null for the wrong password, where the
    // password line does have to go out.
    const struct {
        const char* name;
        int type;
        std::function<void(quillpost::Server&, GuiPop&)> arrange;
        int code;
        std::string text;
        const char* never_sent; // a line that must not have gone out
    } cases[] = {
        {"refused user with a message", 0,
         [](quillpost::Server& s, GuiPop&) { s.Refuse("user", "-ERR MSG Account locked"); }, 10,
         "Account locked", "pass"},
        {"refused user", 0, [](quillpost::Server& s, GuiPop&) { s.Refuse("user"); }, 6,
         "POP Authentication failed (-ERR refused) (sent user alice)", "pass"},
        {"wrong password", 0,
         [](quillpost::Server&, GuiPop& p) { p.SetAuthentication("alice", "wrong"); }, 5,
         "POP Authentication failed (-ERR invalid login)", nullptr},
        {"refused stls", 1, [](quillpost::Server& s, GuiPop&) { s.Refuse("stls"); }, 9,
         "-ERR refused", "user alice"},
        {"user name with a line break", 0,
         [](quillpost::Server&, GuiPop& p) {
             // Sent as it stands, this name would end its line early and the rest would reach the
             // server as a command of its own. The session rejects it with the code of a failed
             // login, though the server was never asked.
             p.SetAuthentication("alice\r\nxfile_delete a", "secret");
         },
         5,
         "POP Authentication failed (the user name or password holds a blank, line break or zero "
         "byte)",
         "xfile_delete a"},
        // A login line that does not fit is refused at once, not after the time-out.
        {"user name too long for one line", 0,
         [](quillpost::Server&, GuiPop& p) {
             // With "user " in front the line has 9,998 characters, and 10,000 with its line end.
             // The case therefore lies close to the limit:
             // ALongCommandGoesFramedAndARefusedFrameEndsIt sends a line of 9,020 characters
             // whole.
             p.SetAuthentication(AnsiString(std::string(9'993, 'u')), "secret");
         },
         3, "Command refused: the user name or password is too long for one line", "uuuuuuuu"},
        {"password too long for one line", 0,
         [](quillpost::Server&, GuiPop& p) {
             // Here the user name would fit, yet "user alice" must not go out either: both lengths
             // are checked before the first login line is sent.
             p.SetAuthentication("alice", AnsiString(std::string(9'993, 'w')));
         },
         3, "Command refused: the user name or password is too long for one line", "user alice"},
    };
    StartServer();
    for (const auto& c : cases) {
        // The cases share one server, so a refusal or a transcript left from the case before would
        // falsify this one.
        server_->ClearFaults();
        server_->ClearTranscript();
        auto pop = MakePop(c.type);
        PopOwner owner(pop.get());
        c.arrange(*server_, *pop);
        pop->DoCommand("xget_userdom", false, false);
        ASSERT_TRUE(owner.WaitFor(1)) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; })) << c.name;
        // Gives a second report, for example one caused by the close, time to arrive before the
        // count is checked.
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 1u) << c.name;
        EXPECT_EQ(owner.completions[0].code, c.code) << c.name;
        EXPECT_EQ(owner.completions[0].text, c.text) << c.name;
        EXPECT_EQ(owner.completions[0].text.find("wrong"), std::string::npos) << c.name;
        // Stands for the password of 9,993 times 'w', as "wrong" does for the refused one: no
        // report may quote a password. The last sent line is checked for the same reason, because
        // the password line had just gone out.
        EXPECT_EQ(owner.completions[0].text.find("www"), std::string::npos) << c.name;
        EXPECT_EQ(std::string(pop->LastSent().c_str()).find("wrong"), std::string::npos) << c.name;
        const auto lines = Received(*server_);
        EXPECT_TRUE(Has(lines, "QUIT")) << c.name;
        if (c.never_sent) {
            // Searching inside the lines also finds the text where it is only a part of one, such
            // as the tail of a login line.
            for (const std::string& l : lines)
                EXPECT_EQ(l.find(c.never_sent), std::string::npos) << c.name << ": " << l;
        }
        EXPECT_FALSE(pop->authenticated);
    }
}

TEST_F(PopTest, ABadGreetingIsReportedWithTheWholeLine) {
    // Has to be set before StartServer, which hands the configuration to the server.
    config_.greeting = "-ERR too busy";
    StartServer();
    auto pop = MakePop();
    PopOwner owner(pop.get());
    pop->DoCommand("xget_userdom", false, true);
    ASSERT_TRUE(owner.WaitFor(1));
    ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].code, 3);
    EXPECT_EQ(owner.completions[0].text, "Bad email server greeting (-ERR too busy)");
    // The exact list proves that no login line and no command followed the bad greeting.
    EXPECT_EQ(Received(*server_), std::vector<std::string>{"QUIT"});
}

TEST_F(PopTest, StlsSwitchesToTlsBeforeTheLoginAndTheTimeZoneFollows) {
    StartServer();
    auto pop = MakePop(1);
    PopOwner owner(pop.get());
    pop->SetSendTimeZoneInformation(true);
    bool tls_during = false;
    std::string last_sent;
    // The TLS state and the last line are read inside the report, while the session still has its
    // connection. With no further command the session quits right after it.
    owner.then = [&](int, const std::string&) {
        tls_during = pop->TlsActive();
        last_sent = pop->LastSent().c_str();
    };
    pop->DoCommand("xget_userdom", false, true);
    ASSERT_TRUE(owner.WaitFor(1));
    ASSERT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    EXPECT_EQ(owner.completions[0].text, "+OK alice@example.org");
    EXPECT_TRUE(tls_during);
    const auto lines = Received(*server_);
    // Fatal, because the lines below are read by index.
    ASSERT_GE(lines.size(), 5u);
    // With type 1 "stls" is the very first line. A plain choice asks for "capa" before it logs in.
    EXPECT_EQ(lines[0], "stls");
    EXPECT_EQ(lines[1], std::string("quillmate_user alice ") + ProgramVersion());
    EXPECT_EQ(lines[2], "quillmate_pass ****"); // the transcript hides it; it went under TLS
    // rfind with position 0 can match at the start only, so it is a prefix test. The time line
    // stands between the login and the command because the time zone information was switched on
    // above.
    EXPECT_EQ(lines[3].rfind("xfile_time", 0), 0u);
    EXPECT_EQ(lines[4], "xget_userdom");
    EXPECT_EQ(last_sent, "xget_userdom");
    ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
    // The close after a delivered reply is told through OnClosed and must not add a second
    // completion.
    EXPECT_EQ(owner.completions.size(), 1u);
}

TEST_F(PopTest, CommandsFollowEachOtherOnOneConnectionAndEndWithQuit) {
    StartServer();
    // Put straight into the store, so the listing has an entry without an upload in this session.
    server_->store().PutFile("alice", "web/a.txt", "hello", {}, 0);
    auto pop = MakePop(2);
    PopOwner owner(pop.get());
    // Starting the next command from inside the report keeps the session from quitting, which is
    // what the single connection below proves. The following step is set after the command is
    // given, so the test relies on reports arriving through the pump and not from inside
    // DoCommand.
    owner.then = [&](int, const std::string&) {
        pop->DoCommand("xnot_a_command", false, true);
        owner.then = [&](int, const std::string&) {
            pop->PutFileGetList("web/*");
            owner.then = [&](int, const std::string&) { pop->DoCommand("", false, true); };
        };
    };
    pop->DoCommand("xget_userdom", false, true);
    ASSERT_TRUE(owner.WaitFor(4));
    ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
    PumpFor(50ms);
    // The empty command quits; the close that follows is its report.
    ASSERT_EQ(owner.completions.size(), 4u);
    EXPECT_EQ(owner.completions[3].code, 2);
    EXPECT_EQ(owner.completions[0].code, 0);
    EXPECT_EQ(owner.completions[1].code, 3);
    // A refusal by the server is passed on word for word with code 3, and the session stays
    // usable.
    EXPECT_EQ(owner.completions[1].text, "-ERR unknown command");
    EXPECT_EQ(owner.completions[2].code, 0);
    const std::string list = owner.completions[2].text;
    EXPECT_EQ(list.rfind("+OK ", 0), 0u) << list;
    EXPECT_NE(list.find("web/a.txt"), std::string::npos) << list;
    // A multi-line reply is delivered with plain "\n" line ends and keeps its closing dot line.
    EXPECT_EQ(list.substr(list.size() - 3), "\n.\n") << list;
    EXPECT_EQ(server_->Connections(), 1);
    const auto lines = Received(*server_);
    EXPECT_EQ(lines.back(), "QUIT");
    EXPECT_TRUE(Has(lines, "xfile_liste web/*"));
}

TEST_F(PopTest, TheLongPollRepeatsAsXrepeatUntilTheConnectionCloses) {
    // The poll asks for 60 seconds, but the server answers after at most 100 milliseconds, so
    // three polls finish quickly.
    config_.max_listen = 100ms;
    StartServer();
    auto pop = MakePop();
    PopOwner owner(pop.get());
    const char poll[] = "xlisten timeout=60";
    int polls = 0;
    // A step is used up by one report, so this one sets itself again. The counter is raised before
    // the comparison: reports 1 and 2 each send another poll and report 3 does not, which makes
    // three polls. With nothing left to do the session then closes.
    std::function<void(int, const std::string&)> again = [&](int, const std::string&) {
        if (++polls < 3) {
            owner.then = again;
            pop->DoCommand(poll, false, true, true);
        }
    };
    owner.then = again;
    pop->DoCommand(poll, false, true, true);
    ASSERT_TRUE(owner.WaitFor(3));
    ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
    for (const Completion& c : owner.completions)
        EXPECT_EQ(c.text, "+OK TIMEOUT");
    // Limited to the first connection. The poll sent further down travels on a second one, where a
    // bare "xrepeat" would have no earlier command to refer to.
    auto lines = Received(*server_, 1);
    std::vector<std::string> polled;
    for (const std::string& l : lines)
        if (l.rfind("xlisten", 0) == 0 || l == "xrepeat") polled.push_back(l);
    EXPECT_EQ(polled, (std::vector<std::string>{poll, "xrepeat", "xrepeat"}));
    // After the close the same poll goes out in full.
    pop->DoCommand(poll, false, true, true);
    // The three earlier reports still count, so the fourth is the one awaited.
    ASSERT_TRUE(owner.WaitFor(4));
    EXPECT_EQ(owner.completions[3].text, "+OK TIMEOUT");
    EXPECT_TRUE(Has(Received(*server_, 2), poll));
}

TEST_F(PopTest, AnAbandonedLongPollIsNeverReportedAndItsAnswerIsDropped) {
    StartServer();
    auto pop = MakePop();
    PopOwner owner(pop.get());
    EXPECT_FALSE(pop->CancelCommand()); // nothing awaits a reply
    pop->DoCommand("xlisten timeout=60", false, true, true);
    // Waits until the server holds the poll. Cancelling earlier would test a command that had not
    // gone out yet.
    ASSERT_TRUE(PumpUntil([&] { return Has(Received(*server_), "xlisten timeout=60"); }));
    ASSERT_TRUE(PumpUntil([&] { return pop->CanCancelCommand(); }));
    EXPECT_TRUE(pop->CancelCommand());
    // The poll's answer may still arrive after this command is given. Taking it for this command's
    // reply would shift the replies by one.
    pop->DoCommand("xget_userdom", false, true);
    ASSERT_TRUE(owner.WaitFor(1));
    // Leaves time for a late report of the abandoned poll, which would make the count two.
    PumpFor(100ms);
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].code, 0);
    EXPECT_EQ(owner.completions[0].text, "+OK alice@example.org");
}

TEST_F(PopTest, WithAScannerLongCommandsAreFramedAndListingsGetTop) {
    StartServer();
    auto pop = MakePop();
    // Mode 1 makes the session behave as if a scanner were present. The setting is applied at the
    // login, so it has to come before the first command.
    pop->SetVirusScanner(1);
    PopOwner owner(pop.get());
    const std::string presence = "xstatus_set " + std::string(1488, 'p'); // 1,500 characters
    const std::string exact = "xstatus_set " + std::string(688, 'q');     // 700 characters
    owner.then = [&](int, const std::string&) {
        pop->DoCommand(exact.c_str(), false, true);
        owner.then = [&](int, const std::string&) { pop->DoCommand("xcal_list", true, true); };
    };
    pop->DoCommand(presence.c_str(), false, true);
    ASSERT_TRUE(owner.WaitFor(3));
    EXPECT_TRUE(pop->IsVirusScannerPresent());
    for (const Completion& c : owner.completions)
        EXPECT_EQ(c.code, 0) << c.text;
    const auto lines = Received(*server_);
    // 1,500 characters are cut into pieces of 700, 700 and 100. The first and the last have their
    // own keywords, which tell the server where the command begins and ends.
    EXPECT_TRUE(Has(lines, "XBIG_LINE_START " + presence.substr(0, 700)));
    EXPECT_TRUE(Has(lines, "XBIG_LINE " + presence.substr(700, 700)));
    EXPECT_TRUE(Has(lines, "XBIG_LINE_END " + presence.substr(1400)));
    // Exactly 700 characters still go as an ordinary line; framing begins above that.
    EXPECT_TRUE(Has(lines, exact));
    // The second argument of DoCommand announces a multi-line reply. With a scanner such a command
    // is sent behind "top ", while the two status commands, whose replies are one line, are not.
    EXPECT_TRUE(Has(lines, "top xcal_list"));
}

TEST_F(PopTest, CommandsThatCannotGoOutWholeAreRefusedAndTheSessionGoesOn) {
    StartServer();
    auto pop = MakePop();
    PopOwner owner(pop.get());
    // 10,012 characters without a line break, so the length is the only ground for refusing it.
    const std::string huge = "xstatus_set " + std::string(10'000, 'x');
    owner.then = [&](int, const std::string&) {
        pop->DoCommand("xstatus_set online\r\nxfile_delete web/a.txt", false, true);
        owner.then = [&](int, const std::string&) { pop->DoCommand("xget_userdom", false, true); };
    };
    pop->DoCommand(huge.c_str(), false, true);
    ASSERT_TRUE(owner.WaitFor(3));
    EXPECT_EQ(owner.completions[0].code, 3);
    EXPECT_EQ(owner.completions[0].text, "Command refused: it is too long for one line");
    EXPECT_EQ(owner.completions[1].code, 3);
    EXPECT_EQ(owner.completions[1].text, "Command refused: it holds a line break or zero byte");
    EXPECT_EQ(owner.completions[2].code, 0);
    // Not even a beginning of a refused command may reach the server: half a command could be
    // carried out as a different one.
    for (const std::string& l : Received(*server_))
        EXPECT_EQ(l.rfind("xstatus_set", 0), std::string::npos) << l.substr(0, 40);
    // A refusal made by the client leaves the connection as it is, and the third command uses the
    // same one.
    EXPECT_EQ(server_->Connections(), 1);
}

// A long command (an event's text) goes framed when it does not fit one line, whole when it
// does; a framing line the server refuses is the command's reply and ends it.
TEST_F(PopTest, ALongCommandGoesFramedAndARefusedFrameEndsIt) {
    StartServer();
    auto pop = MakePop();
    PopOwner owner(pop.get());
    // 9,020 characters. No scanner mode is set here, so the limit is that of a whole line and not
    // the 700 characters of WithAScannerLongCommandsAreFramedAndListingsGetTop.
    const std::string fits = "xcal_set 7 x_name=\"" + std::string(9'000, 's') + "\"";
    const std::string text(20'000, 'e');
    const std::string event = "xcal_set 8 x_name=\"Long\" x_note=\"" + text + "\"";
    const std::string refused = "xcal_set 9 x_note=\"" + text + "\"";
    owner.then = [&](int, const std::string&) {
        pop->DoLongCommand(event.c_str(), true);
        owner.then = [&](int, const std::string&) {
            // Set only now, from the report of the second command, because that command needs the
            // same framing lines to be accepted.
            server_->Refuse("XBIG_LINE", "-ERR no room");
            pop->DoLongCommand(refused.c_str(), true);
            owner.then = [&](int, const std::string&) {
                pop->DoCommand("xget_userdom", false, true);
            };
        };
    };
    pop->DoLongCommand(fits.c_str(), true);
    ASSERT_TRUE(owner.WaitFor(4));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    EXPECT_EQ(owner.completions[1].code, 0) << owner.completions[1].text;
    EXPECT_EQ(owner.completions[1].text.rfind("+OK id=8", 0), 0u) << owner.completions[1].text;
    EXPECT_EQ(owner.completions[2].code, 3);
    EXPECT_EQ(owner.completions[2].text, "-ERR no room");
    EXPECT_EQ(owner.completions[3].code, 0) << "the session goes on";
    const auto lines = Received(*server_);
    EXPECT_TRUE(Has(lines, fits)) << "a command that fits goes in one line";
    EXPECT_TRUE(Has(lines, "XBIG_LINE_START " + event.substr(0, 700)));
    // The command has 20,034 characters: 20,034 / 700 is 28, and 28 * 700 is 19,600, so the last
    // piece is the 434 characters from there on. The expression finds the last piece only while
    // the length is not a multiple of 700.
    EXPECT_TRUE(Has(lines, "XBIG_LINE_END " + event.substr(event.size() / 700 * 700)));
    const auto stored = server_->store().GetEvent("alice", 8);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->first.find(text), std::string::npos) << "the server holds the text whole";
    EXPECT_FALSE(server_->store().GetEvent("alice", 9));
    // The long text consists of the letter 'e', so a line starting with it would be a piece sent
    // without its keyword, for instance after the refusal had ended the framing.
    for (const std::string& l : lines)
        EXPECT_EQ(l.rfind("e", 0), std::string::npos) << "a piece went alone: " << l.substr(0, 40);
    EXPECT_EQ(server_->Connections(), 1);
}

TEST_F(PopTest, NoResponseCancelAndACommandAfterQuitEachReportOnce) {
    StartServer();
    // No response within the time-out.
    {
        // Longer than the time-out of one second set below, so the time-out must come first.
        server_->Delay("xget_userdom", 3s);
        auto pop = MakePop();
        pop->time_out = 1;
        PopOwner owner(pop.get());
        pop->DoCommand("xget_userdom", false, true);
        ASSERT_TRUE(owner.WaitFor(1, 8s));
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 1u);
        EXPECT_EQ(owner.completions[0].code, 1);
        EXPECT_EQ(owner.completions[0].text,
                  "No response from server (127.0.0.1:" + std::to_string(server_->plain_port()) +
                      ") after 1 seconds");
        // Running into the time-out also closes the connection, and that close adds no completion.
        EXPECT_EQ(owner.closed, 1);
        server_->ClearFaults();
    }
    // Cancel while the reply is awaited: 4 once, the close says nothing more.
    {
        server_->Delay("xget_userdom", 2s);
        auto pop = MakePop();
        PopOwner owner(pop.get());
        pop->DoCommand("xget_userdom", false, true);
        // Cancel has to hit a command that is waiting for its reply. Without this wait it could
        // come while the session is still logging in.
        ASSERT_TRUE(PumpUntil([&] { return pop->CanCancelCommand(); }));
        pop->Cancel();
        PumpFor(100ms);
        ASSERT_EQ(owner.completions.size(), 1u);
        EXPECT_EQ(owner.completions[0].code, 4);
        EXPECT_EQ(owner.completions[0].text, "Canceled");
        EXPECT_EQ(owner.closed, 1);
        pop->Cancel(); // after the report: nothing
        EXPECT_EQ(owner.completions.size(), 1u);
        server_->ClearFaults();
    }
    // A command given after "QUIT" went out: a new connection carries it.
    {
        server_->Delay("QUIT", 500ms); // the session rests in E_QUIT meanwhile
        auto pop = MakePop();
        PopOwner owner(pop.get());
        // The server has already counted the connections of the blocks above, so only the
        // difference is meaningful.
        const int before = server_->Connections();
        pop->DoCommand("xget_userdom", false, true);
        ASSERT_TRUE(owner.WaitFor(1));
        // The report of the first command and the sending of "QUIT" go together: as soon as the
        // reply has been reported, the session is already waiting for the close.
        ASSERT_EQ(pop->State(), E_QUIT);
        pop->DoCommand("xfile_url", false, true);
        ASSERT_TRUE(owner.WaitFor(2));
        // Both connections have to end, the one that was quitting and the one opened for the
        // second command.
        ASSERT_TRUE(PumpUntil([&] { return owner.closed >= 2; }));
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 2u);
        EXPECT_EQ(owner.completions[1].code, 0);
        EXPECT_EQ(owner.completions[1].text.rfind("+OK http", 0), 0u);
        EXPECT_EQ(server_->Connections(), before + 2);
        server_->ClearFaults();
    }
}

TEST_F(PopTest, RawAndBase64TransfersCarryEveryByte) {
    StartServer();
    // The length is given because the text holds a zero byte. The dot lines, one in the middle and
    // one at the very end, would end a multi-line reply, so they show whether a raw transfer goes
    // by its size. In total 100,029 bytes are sent.
    std::string content("line one\r\n.\r\nzero\0byte\n", 23);
    content.append(100'000, '\x7f');
    content += std::string("\0\r\n.\r\n", 6);
    // Mode 2 gives raw transfers and mode 1 base64, as the verbs expected below show.
    for (int scanner : {2, 1}) {
        auto pop = MakePop();
        pop->SetVirusScanner(scanner);
        PopOwner owner(pop.get());
        const std::string name = scanner == 1 ? "web/b64.bin" : "web/raw.bin";
        // True means that the upload was accepted, not that it is done. Its outcome comes as a
        // completion.
        ASSERT_TRUE(pop->PutFile(name.c_str(),
                                 AnsiString(content.data(), static_cast<int>(content.size())), 0,
                                 false, "u_x=\"1\""));
        EXPECT_FALSE(pop->GetFile("web/other", "")); // a transfer is pending
        // In the upload's report the transfer is no longer pending, so the same call that was just
        // refused is now accepted.
        owner.then = [&](int, const std::string&) { EXPECT_TRUE(pop->GetFile(name.c_str(), "")); };
        ASSERT_TRUE(owner.WaitFor(2, 20s)) << scanner;
        ASSERT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
        EXPECT_EQ(owner.completions[0].text.rfind("+OK time=", 0), 0u);
        EXPECT_GT(pop->server_time, 0);
        auto stored = server_->store().GetFile("alice", name);
        ASSERT_TRUE(stored.has_value());
        // Compared as a bool so that a failure prints the size and not 100,000 bytes.
        EXPECT_TRUE(stored->data == content) << scanner << ": " << stored->data.size();
        ASSERT_EQ(owner.completions[1].code, 0) << owner.completions[1].text;
        EXPECT_EQ(owner.completions[1].text.rfind("+OK size=" + std::to_string(content.size()), 0),
                  0u);
        EXPECT_TRUE(owner.downloaded == content) << scanner << ": " << owner.downloaded.size();
        EXPECT_EQ(pop->download_data, nullptr); // freed after the report
        bool upload_progress = false;
        for (const std::string& p : owner.progress)
            upload_progress = upload_progress || p == "Uploaded file. Waiting for reply";
        EXPECT_TRUE(upload_progress);
        const auto lines = Received(*server_);
        const std::string verb = scanner == 1 ? "xfile_put_base64 x" : "xfile_put x";
        // The additional text is appended after the size as it was given. An expiry of 0 and a
        // merge of false leave no field in the line.
        EXPECT_TRUE(Has(lines, verb + " name=\"" + name + "\" size=\"" +
                                   std::to_string(content.size()) + "\" u_x=\"1\""));
        EXPECT_TRUE(
            Has(lines, scanner == 1 ? "top xfile_get_base64 " + name : "xfile_get " + name));
        // The second round reads the same server's transcript and must not find the lines of the
        // first.
        server_->ClearTranscript();
    }
}

TEST_F(PopTest, UploadEdges) {
    StartServer();
    // 1,201 bytes with a scanner: three "xdata" lines, the last reply completes.
    {
        auto pop = MakePop();
        pop->SetVirusScanner(1);
        PopOwner owner(pop.get());
        ASSERT_TRUE(pop->PutFile("web/q\"uote", std::string(1201, 'a').c_str(), 30, true, ""));
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
        std::vector<std::size_t> sizes;
        // Six characters are the keyword and its blank. 1,201 bytes make 401 groups of three, the
        // last one padded, thus 1,604 base64 characters: 800, 800 and 4.
        for (const std::string& l : Received(*server_))
            if (l.rfind("xdata ", 0) == 0) sizes.push_back(l.size() - 6);
        EXPECT_EQ(sizes, (std::vector<std::size_t>{800, 800, 4}));
        // The quotation mark in the name is escaped with a backslash, as it would otherwise end
        // the name early. The blank at the end stands before the additional text, which is empty
        // here.
        EXPECT_TRUE(Has(
            Received(*server_),
            "xfile_put_base64 x name=\"web/q\\\"uote\" size=\"1201\" expire=\"30\" merge=\"1\" "));
        server_->ClearTranscript();
    }
    // 0 bytes: no data; the command's own reply completes; the download is empty.
    {
        auto pop = MakePop();
        PopOwner owner(pop.get());
        ASSERT_TRUE(pop->PutFile("web/empty", "", 0, false, ""));
        owner.then = [&](int, const std::string&) { pop->GetFile("web/empty", ""); };
        ASSERT_TRUE(owner.WaitFor(2));
        EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
        EXPECT_EQ(owner.completions[0].text.rfind("+OK time=", 0), 0u);
        EXPECT_EQ(owner.completions[1].code, 0);
        EXPECT_EQ(owner.completions[1].text.rfind("+OK size=0", 0), 0u);
        EXPECT_TRUE(Has(Received(*server_), "xfile_put x name=\"web/empty\" size=\"0\" "));
    }
    // A refused "xdata" is noticed: failure, and "QUIT".
    {
        server_->ClearTranscript();
        server_->Refuse("xdata", "-ERR bad data");
        auto pop = MakePop();
        pop->SetVirusScanner(1);
        PopOwner owner(pop.get());
        // 1,300 bytes make 1,736 base64 characters and so more than one "xdata" line. However many
        // of them are refused, there must be one report.
        ASSERT_TRUE(pop->PutFile("web/bad", std::string(1300, 'b').c_str(), 0, false, ""));
        ASSERT_TRUE(owner.WaitFor(1));
        ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 1u);
        EXPECT_EQ(owner.completions[0].code, 3);
        EXPECT_EQ(owner.completions[0].text, "POP PutFile failed (-ERR bad data)");
        EXPECT_TRUE(Has(Received(*server_), "QUIT"));
        server_->ClearFaults();
    }
    // The quota refusal comes back unchanged; the session goes on.
    {
        server_->store().SetQuota("alice", 1);
        auto pop = MakePop();
        PopOwner owner(pop.get());
        ASSERT_TRUE(pop->PutFile("web/big", std::string(5000, 'c').c_str(), 0, false, ""));
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.completions[0].code, 3);
        // The refusal answers the command itself and not a data line, so it is not wrapped in "POP
        // PutFile failed" as the one above is.
        EXPECT_EQ(owner.completions[0].text, "-ERR quota exceeded");
        server_->store().SetQuota("alice", 0);
    }
}

TEST_F(PopTest, NamesHoldingLineBreaksAreNeverSent) {
    StartServer();
    auto pop = MakePop();
    PopOwner owner(pop.get());
    // Refused by the return value at once: no completion follows and no connection is made. The
    // calls cover a bad name, a bad additional text and a zero byte within the name.
    EXPECT_FALSE(pop->PutFile("web/a\r\nxfile_delete b", "x", 0, false, ""));
    EXPECT_FALSE(pop->PutFile("web/a", "x", 0, false, "u_a=\"1\"\nxfile_delete b"));
    EXPECT_FALSE(pop->PutFile(AnsiString("web/a\0b", 7), "x", 0, false, ""));
    EXPECT_FALSE(pop->GetFile("web/a\nb", ""));
    // A blank in the second argument is refused as well, since it would split into a further word
    // of the command line.
    EXPECT_FALSE(pop->GetFile("web/a", "bob xfile_delete"));
    PumpFor(100ms);
    EXPECT_EQ(server_->Connections(), 0);
    AList<AnsiString> names;
    // A list is treated differently from a single name: the entry with the line break is skipped,
    // the others are deleted, and the work still reports success.
    names.Add("web/x\r\nQUIT");
    names.Add("web/kept");
    pop->PutFileDelete(names);
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0);
    const auto lines = Received(*server_);
    EXPECT_TRUE(Has(lines, "xfile_delete web/kept"));
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("web/x"), std::string::npos) << l;
}

TEST_F(PopTest, DeletionsAndRefusedDownloads) {
    StartServer();
    server_->store().PutFile("alice", "web/1", "a", {}, 0);
    server_->store().PutFile("alice", "web/2", "b", {}, 0);
    auto pop = MakePop();
    PopOwner owner(pop.get());
    AList<AnsiString> names;
    names.Add("web/1");
    names.Add("web/2");
    pop->PutFileDelete(names);
    // Both deletions together give one report, so this step runs after the second file is gone and
    // its download is completion number two.
    owner.then = [&](int, const std::string&) { pop->GetFile("web/missing", ""); };
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.completions[0].code, 0);
    EXPECT_EQ(owner.completions[0].text.rfind("+OK xchange=", 0), 0u);
    EXPECT_FALSE(server_->store().GetFile("alice", "web/1").has_value());
    EXPECT_FALSE(server_->store().GetFile("alice", "web/2").has_value());
    EXPECT_EQ(owner.completions[1].code, 0); // the owner tells by the leading '-'
    EXPECT_EQ(owner.completions[1].text.rfind("-ERR", 0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
    // An empty deletion finds no work: "QUIT", and the close is the report.
    owner.completions.clear();
    // The list of completions was emptied above because WaitFor counts from its beginning.
    pop->PutFileDelete(AList<AnsiString>());
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 2);
}

// A scripted server: the greeting, "+OK" to the login lines, then `reply` to the next line.
quillpost::LoopbackPeer::Script Scripted(std::string reply, bool close_after = false) {
    // The reply is captured by value because the script runs after this function has returned.
    return [reply, close_after](quillpost::PeerConnection& c) {
        auto read_line = [&] {
            std::string line;
            while (true) {
                // Reading byte by byte takes nothing beyond the line end, so the next line stays
                // for the next call. An empty read ends the line too, so a client that has gone
                // does not keep the loop running.
                const std::string b = c.Read(1, 5s);
                if (b.empty() || b == "\n") return line;
                line += b;
            }
        };
        c.Send("+OK scripted\r\n");
        for (int i = 0; i < 3; ++i) { // capa, user, pass
            const std::string line = read_line();
            // Refusing "capa" means that "stls" is not offered, so the client goes on in plain
            // with its user name and password.
            c.Send(line.rfind("capa", 0) == 0 ? "-ERR no\r\n" : "+OK\r\n");
        }
        read_line();
        c.Send(reply);
        // Returning ends the connection. Waiting here lets the client judge the reply alone,
        // without a close coming in between.
        if (!close_after) c.ReadUntilClosed(5s);
    };
}

TEST(PopScripted, DownloadsThatEndShortOrAreTooLargeFail) {
    // In base64 the dot line marks the end, so a short download is recognised while the connection
    // is open, with code 3. Raw data has no end mark, and the shortfall shows only when the
    // connection closes, with code 2. In the last case the 6 bytes arrive together with the reply
    // line and contain a dot line, which has to be taken as data.
    const struct {
        const char* name;
        int scanner;
        std::string reply;
        bool close_after;
        int code;
        std::string text;
    } cases[] = {
        {"base64 ends short", 1, "+OK size=10 time=5\r\nYWJj\r\n.\r\n", false, 3,
         "Download incomplete (3 of 10 bytes)"},
        {"too large", 2, "+OK size=999999999999 time=5\r\n", false, 3,
         "Download refused: +OK size=999999999999 time=5"},
        {"raw ends short", 2, "+OK size=10 time=5\r\nabc", true, 2,
         "Connection to server closed unexpectedly"},
        {"no size", 2, "+OK time=5\r\n", false, 0, "+OK time=5"},
        {"raw in the reply's delivery", 2, "+OK size=6 time=7\r\n\r\n.\r\nZ", false, 0,
         "+OK size=6 time=7"},
    };
    for (const auto& c : cases) {
        quillpost::LoopbackPeer peer(Scripted(c.reply, c.close_after));
        GuiPop pop(At(peer.port()), 0, 0, 0);
        pop.SetAuthentication("u", "p");
        pop.SetVirusScanner(c.scanner);
        PopOwner owner(&pop);
        ASSERT_TRUE(pop.GetFile("f", ""));
        ASSERT_TRUE(owner.WaitFor(1)) << c.name;
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 1u) << c.name;
        EXPECT_EQ(owner.completions[0].code, c.code) << c.name;
        // Only the beginning is compared, because a text may go on, for example with the server's
        // address.
        EXPECT_EQ(owner.completions[0].text.rfind(c.text, 0), 0u)
            << c.name << ": " << owner.completions[0].text;
        if (std::string(c.name) == "raw in the reply's delivery") {
            EXPECT_EQ(owner.downloaded, "\r\n.\r\nZ");
        }
        // Ends the script's wait at once instead of after its 5 seconds.
        pop.Close();
    }
}

// A multi-line reply is capped as lines and downloads are: past the cap the work fails with
// a clear text and the connection is closed, however the server goes on.
TEST(PopScripted, AMultiLineReplyAboveTheCapFailsAndCloses) {
    constexpr int kCap = 200'000;
    // Lines of 72 bytes are added until 150,000 is reached: 2,084 lines, 150,048 bytes, which
    // stays below the cap.
    std::string lines;
    while (lines.size() < 150'000)
        lines += std::string(70, 'd') + "\r\n";
    const struct {
        const char* name;
        bool check_mail;
        std::string reply;
        bool endless; // the server keeps sending lines until the client closes
        int code;
        std::string text;
    } cases[] = {
        {"reply below the cap", false, "+OK list\r\n" + lines + ".\r\n", false, 0, "+OK list\n"},
        {"reply above the cap", false, "+OK list\r\n", true, 3,
         "Reply too long from server (more than 200000 bytes)"},
        {"mailbox listing above the cap", true, "+OK listing\r\n", true, 3,
         "Reply too long from server (more than 200000 bytes)"},
    };
    for (const auto& c : cases) {
        // Declared before the peer so that it outlives the script that sets it. It is atomic
        // because the script sets it while the test is pumping.
        std::atomic<bool> client_closed{false};
        quillpost::LoopbackPeer peer([&](quillpost::PeerConnection& conn) {
            // For an endless case the second argument makes the scripted part return after the
            // reply instead of waiting for the close, so the sending below can begin.
            Scripted(c.reply, c.endless)(conn);
            if (!c.endless) return;
            const std::string more = "1 " + std::string(60, 'u') + "\r\n";
            std::string block;
            while (block.size() < 64'000)
                block += more;
            // Normally ends when Send fails because the client has closed. The bound of 2,000
            // blocks of 64,000 bytes stops it at 128,000,000 bytes if the client never does.
            for (int i = 0; i < 2'000 && conn.Send(block); ++i) {
            }
            client_closed = true;
        });
        GuiPop pop(At(peer.port()), 0, 0, 0);
        pop.SetAuthentication("u", "p");
        // Has to be set before the work starts. The small value keeps the amount of data needed to
        // pass it low.
        pop.SetMaxReply(kCap);
        PopOwner owner(&pop);
        // The file CheckMail is given. It is removed before and after each case so that no listing
        // of an earlier run is picked up.
        const fs::path store = fs::temp_directory_path() / "qm_pop_cap_uidl.txt";
        fs::remove(store);
        // The mailbox listing is requested by another method than an ordinary command, so the cap
        // is tested for both.
        if (c.check_mail)
            pop.CheckMail(AnsiString(store.string()), PopMessageCallback(), nullptr);
        else
            pop.DoCommand("xfile_liste", true, false);
        ASSERT_TRUE(owner.WaitFor(1, 20s)) << c.name;
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 1u) << c.name;
        EXPECT_EQ(owner.completions[0].code, c.code) << c.name;
        EXPECT_EQ(owner.completions[0].text.rfind(c.text, 0), 0u)
            << c.name << ": " << owner.completions[0].text.substr(0, 80);
        if (c.code == 0) {
            // "+OK list\n" has 9 characters, each line shrinks from 72 to 71 when "\r\n" becomes
            // "\n", and ".\n" adds 2. For 2,084 lines that is 147,975, so not a single line was
            // lost.
            EXPECT_EQ(owner.completions[0].text.size(), 9 + lines.size() / 72 * 71 + 2) << c.name;
            pop.Close();
        } else {
            // Here the session closes by itself; the test has not called Close.
            EXPECT_GE(owner.closed, 1) << c.name;
            EXPECT_FALSE(pop.Socket()->Connected()) << c.name;
            // The server's sending fails once the client has closed.
            EXPECT_TRUE(PumpUntil([&] { return client_closed.load(); }, 20s)) << c.name;
        }
        fs::remove(store);
    }
}

TEST(PopScripted, AConnectionThatClosesDuringACommandGivesCodeTwo) {
    // The script reads the command, sends nothing and closes, so the client loses the connection
    // while it waits for a reply.
    quillpost::LoopbackPeer peer(Scripted("", true));
    GuiPop pop(At(peer.port()), 0, 0, 0);
    pop.SetAuthentication("u", "p");
    PopOwner owner(&pop);
    pop.DoCommand("xget_userdom", false, false);
    ASSERT_TRUE(owner.WaitFor(1));
    PumpFor(50ms);
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].code, 2);
    EXPECT_EQ(owner.completions[0].text, "Connection to server closed unexpectedly (127.0.0.1:" +
                                             std::to_string(peer.port()) + ")");
    EXPECT_EQ(owner.closed, 1);
    // A refused port: code 1.
    const int port = quillpost::RefusedPort();
    // No credentials are set, as the connection fails before a login could begin.
    GuiPop refused(At(port), 0, 0, 0);
    PopOwner refused_owner(&refused);
    refused.DoCommand("xget_userdom", false, false);
    ASSERT_TRUE(refused_owner.WaitFor(1));
    EXPECT_EQ(refused_owner.completions[0].code, 1);
    EXPECT_EQ(refused_owner.completions[0].text,
              "Failed to connect to server (127.0.0.1:" + std::to_string(port) + ")");
}

// Against a real POP3 server: dovecot.
class PopDovecot : public ::testing::Test {
  protected:
    // False when the test cannot go on (skipped, or the server did not start).
    bool Start(bool tls) {
        if (!quillpost::Dovecot::Installed()) {
            // ADD_FAILURE records the failure without leaving the function, which the ASSERT
            // macros cannot do in a function that returns a value. Callers therefore have to test
            // the result.
            ADD_FAILURE() << "dovecot-pop3d is not installed (scripts/setup.sh installs it)";
            return false;
        }
        quillpost::DovecotConfig config;
        config.tls = tls;
        // The first message has lines that begin with dots. POP3 sends them with one dot more,
        // which the client has to take off again.
        config.users.push_back(
            {"carol",
             "s3cret",
             {"From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n.dot line\r\n..two\r\n",
              "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n"}});
        dovecot_ = std::make_unique<quillpost::Dovecot>(config);
        std::string error;
        if (!dovecot_->Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        // Dovecot brings its own certificate, whose path is asked for after a successful start.
        // The TLS layer is restarted once that path is set.
        tcp_ssl_set_trusted_file_for_tests(dovecot_->certificate_file().c_str());
        tcp_ssl_restart_for_tests();
        return true;
    }
    void TearDown() override {
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        dovecot_.reset();
    }
    std::unique_ptr<quillpost::Dovecot> dovecot_;
};

TEST_F(PopDovecot, APlainChoiceUsesStlsWhenOfferedAndCommandsGetTheirReplies) {
    if (!Start(true)) return;
    // Both types use the same port. Type 0 finds out whether the server offers "stls", type 1
    // insists on it.
    for (int type : {0, 1}) {
        GuiPop pop(At(dovecot_->port()), type, 0, 0);
        pop.SetAuthentication("carol", "s3cret");
        PopOwner owner(&pop);
        owner.then = [&](int, const std::string&) {
            pop.DoCommand("uidl", true, false);
            owner.then = [&](int, const std::string&) {
                pop.DoCommand("retr 1", true, false);
                owner.then = [&](int, const std::string&) {
                    pop.DoCommand("nonsense", false, false);
                };
            };
        };
        pop.DoCommand("stat", false, false);
        ASSERT_TRUE(owner.WaitFor(4)) << type;
        // The last step starts nothing new, so the session quits by itself after the fourth
        // report.
        ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 4u) << type;
        EXPECT_EQ(owner.completions[0].code, 0);
        EXPECT_EQ(owner.completions[0].text.rfind("+OK 2 ", 0), 0u) << owner.completions[0].text;
        const std::string uidl = owner.completions[1].text;
        EXPECT_EQ(uidl.rfind("+OK", 0), 0u);
        EXPECT_NE(uidl.find("\n1 "), std::string::npos) << uidl;
        EXPECT_NE(uidl.find("\n2 "), std::string::npos) << uidl;
        EXPECT_EQ(uidl.substr(uidl.size() - 3), "\n.\n");
        const std::string message = owner.completions[2].text;
        // The lines ".dot line" and "..two" come back exactly as stored, without the dot added for
        // the transfer, while the closing dot line of the reply is kept.
        EXPECT_NE(message.find("\nfirst\n.dot line\n..two\n.\n"), std::string::npos) << message;
        EXPECT_EQ(owner.completions[3].code, 3);
        EXPECT_EQ(owner.completions[3].text.rfind("-ERR", 0), 0u);
    }
}

TEST_F(PopDovecot, TheSessionRunsOverTlsAndAWrongPasswordIsCodeFive) {
    if (!Start(true)) return;
    GuiPop pop(At(dovecot_->port()), 0, 0, 0);
    pop.SetAuthentication("carol", "s3cret");
    PopOwner owner(&pop);
    bool tls_during = false;
    owner.then = [&](int, const std::string&) { tls_during = pop.TlsActive(); };
    pop.DoCommand("stat", false, false);
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0);
    EXPECT_TRUE(tls_during); // dovecot offers STLS: the plain choice was upgraded
    // The close has to be over before the password is changed: the next command then opens a new
    // connection and logs in with the new one.
    ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
    pop.SetAuthentication("carol", "nope");
    pop.DoCommand("stat", false, false);
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.completions[1].code, 5);
    EXPECT_EQ(owner.completions[1].text.rfind("POP Authentication failed (-ERR", 0), 0u);
    EXPECT_EQ(owner.completions[1].text.find("nope"), std::string::npos);
}

TEST_F(PopDovecot, WithoutTlsOnTheServerAPlainChoiceLogsInPlainAndStlsIsRefused) {
    if (!Start(false)) return;
    GuiPop plain(At(dovecot_->port()), 0, 0, 0);
    plain.SetAuthentication("carol", "s3cret");
    PopOwner owner(&plain);
    // Starts as true, so the check below also fails if the step never ran.
    bool tls_during = true;
    owner.then = [&](int, const std::string&) { tls_during = plain.TlsActive(); };
    plain.DoCommand("stat", false, false);
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    EXPECT_FALSE(tls_during);
    GuiPop stls(At(dovecot_->port()), 1, 0, 0);
    stls.SetAuthentication("carol", "s3cret");
    PopOwner refused(&stls);
    stls.DoCommand("stat", false, false);
    ASSERT_TRUE(refused.WaitFor(1));
    // Type 1 does not fall back to a plain login when the server refuses "stls", unlike type 0 on
    // the same server above.
    EXPECT_EQ(refused.completions[0].code, 9);
    EXPECT_EQ(refused.completions[0].text.rfind("-ERR", 0), 0u);
}

} // namespace
