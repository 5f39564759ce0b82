// Tests of the SMTP client against a real SMTP server (aiosmtpd, started on a loopback port
// by each test) and against a port that nobody listens on.
#include "net/guismtp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/guisocket.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/smtpd.h"

using namespace std::chrono_literals;

namespace {

// Runs a GuiSmtp client through whole conversations and checks both ends: what the client reported
// to its owner and what the server recorded. SmtpOwner hooks itself into the client's callbacks
// and collects completions, progress texts and percentages, while its WaitFor and WaitIdle pump
// the event loop until the awaited count or state is reached. SmtpTest holds the server of one
// test; Start has to succeed before At or Records is used, since both reach through server_. The
// usual order is Start, client, owner, SendEmail, WaitFor, WaitIdle and then the records, because
// a result is reported while the conversation is still ending. Failures that need no real server
// use a refused port or a scripted loopback peer.
struct Completion {
    int code;
    std::string text;
};

struct SmtpOwner : TObject {
    // The callbacks hold this object's address from here on, so an owner must stay where it is and
    // stay alive while events are pumped; a copy would leave the callbacks on the original.
    explicit SmtpOwner(GuiSmtp* s) : smtp(s) {
        smtp->OnCompletion = SmtpCompletion(this, &SmtpOwner::Completed);
        smtp->OnProgress = SmtpProgress(this, &SmtpOwner::Progress);
    }
    void Completed(int, int code, const char* text) { completions.push_back({code, text}); }
    // Immediate repeats of a text are folded into one entry, so a step reported many times stands
    // once in progress. The percentages are kept for every call, so the two vectors do not match
    // index by index.
    void Progress(int, const char* text, double percent) {
        if (progress.empty() || progress.back() != text) progress.push_back(text);
        percents.push_back(percent);
    }
    // The count is cumulative over the owner's life: after a second send, wait for 2, not 1. More
    // completions than asked for also satisfy it, so a test that demands exactly one has to check
    // the size itself.
    bool WaitFor(std::size_t count) {
        return PumpUntil([&] { return completions.size() >= count; }, 20s);
    }
    // The conversation ends with QUIT and the close.
    bool WaitIdle() {
        // This looks at the client's side only. The server may not have logged the QUIT yet, which
        // is why tests also wait on its own count.
        return PumpUntil([&] { return smtp->State() == 0; }, 20s);
    }
    GuiSmtp* smtp;
    std::vector<Completion> completions;
    std::vector<std::string> progress;
    std::vector<double> percents;
};

AList<AnsiString> List(std::initializer_list<const char*> items) {
    AList<AnsiString> list;
    for (const char* item : items)
        list.Add(item);
    return list;
}

// Keeps the order of the server's records, which the tests rely on: ehlo[0] is the greeting in
// plain text and ehlo[1] the one under TLS.
std::vector<quillpost::SmtpdRecord> OfKind(const std::vector<quillpost::SmtpdRecord>& all,
                                           const std::string& kind) {
    std::vector<quillpost::SmtpdRecord> some;
    for (const auto& r : all)
        if (r.kind == kind) some.push_back(r);
    return some;
}

class SmtpTest : public ::testing::Test {
  protected:
    // A gtest ASSERT macro returns without a value and cannot be used in a function returning
    // bool, so failures are added by hand and false is returned. The caller must then leave the
    // test, as server_ may be null or not running.
    bool Start(quillpost::SmtpdConfig config = {}) {
        if (!quillpost::Smtpd::Installed()) {
            ADD_FAILURE() << "python3-aiosmtpd is not installed (scripts/setup.sh installs it)";
            return false;
        }
        server_ = std::make_unique<quillpost::Smtpd>(config);
        std::string error;
        if (!server_->Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        // The certificate file is asked for once the server has started, and set before the
        // restart so that the restarted TLS layer works with it.
        tcp_ssl_set_trusted_file_for_tests(server_->certificate_file().c_str());
        tcp_ssl_restart_for_tests();
        return true;
    }
    // gtest runs this after an early return or a fatal assertion too, so server_ may be null here;
    // reset accepts that. Clients that are locals of the test body are already destroyed by then.
    void TearDown() override {
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        server_.reset();
    }
    AnsiString At() const { return AnsiString("127.0.0.1:" + std::to_string(server_->port())); }
    // The records once the server has seen the QUIT.
    std::vector<quillpost::SmtpdRecord> Records() {
        // The result is ignored on purpose of the flow: after 10 seconds without a QUIT the
        // records come back as they are and the caller's checks decide. One QUIT is enough, so a
        // test with several conversations on one server has to compare the count itself.
        PumpUntil([&] { return server_->Count("quit") > 0; }, 10s);
        return server_->Records();
    }

    std::unique_ptr<quillpost::Smtpd> server_;
};

// The user presses Send again at once after a refusal, while the client still ends that
// conversation: the new send has a conversation of its own and goes out.
TEST_F(SmtpTest, ASendRightAfterARefusalGoesOutOnAConnectionOfItsOwn) {
    if (!Start()) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    smtp.SetAuthentication("sender", "s3cret");
    const AnsiString message = "From: me@example.org\r\nTo: you@example.org\r\n\r\nHello\r\n";
    // The server answers this recipient with a temporary refusal (450), which the client reports
    // as code 3.
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"later@example.org"}), message));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(3, owner.completions[0].code);
    // The refused conversation is ending (its QUIT on the way) as the refusal is reported; on
    // a quick machine it may have ended before the test gets here, and the send must go out
    // either way.
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), message));
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(0, owner.completions[1].code) << owner.completions[1].text;
    ASSERT_TRUE(owner.WaitIdle());
    // Two sends but one message: the first was refused at its recipient.
    EXPECT_EQ(1u, OfKind(Records(), "message").size());
}

TEST(SmtpSetup, ServerTextsGiveHostAndPort) {
    // Without a colon the port is 25. After a colon the leading digits count and the rest is
    // dropped, so "587x" gives 587, and no digits at all give 0 rather than 25.
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"mail.example", "mail.example", 25},
        {"mail.example:2525", "mail.example", 2525},
        {"10.0.0.1:587x", "10.0.0.1", 587},
        {"m:", "m", 0},
        {"m:abc", "m", 0},
    };
    for (const auto& c : cases) {
        GuiSmtp smtp(c.text);
        EXPECT_EQ(std::string(smtp.Host().c_str()), c.host) << c.text;
        EXPECT_EQ(smtp.Port(), c.port) << c.text;
    }
}

TEST_F(SmtpTest, AMessageGoesOutUnderTlsWithAuthDotStuffingAndWithoutBcc) {
    if (!Start()) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    smtp.SetAuthentication("sender", "s3cret");
    // The text mixes line ends (CRLF, a bare LF, a bare CR and none at the end), a Bcc header in
    // two spellings, one of them folded onto a tabbed line, and body lines that begin with a dot.
    // The last Bcc line stands after the blank line, so it is body text and has to survive.
    const std::string message = "From: me@example.org\r\n"
                                "To: you@example.org\r\n"
                                "bcc: hidden@example.org\r\n"
                                "BCC: folded@example.org,\r\n"
                                "\tfolded2@example.org\r\n"
                                "Subject: dots\r\n"
                                "\r\n"
                                ".\r\n"
                                "..two\n"
                                ".x\r"
                                "Bcc: a body line stays\r\n"
                                "\n"
                                "last";
    // The hidden recipient is passed in the list, so it reaches the envelope although its header
    // line is taken out of the text.
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org", "hidden@example.org"}),
                               AnsiString(message)));
    EXPECT_TRUE(smtp.Busy());
    // A send while another one runs is turned down with false and leaves no trace: the server
    // records a single message below.
    EXPECT_FALSE(smtp.SendEmail("x@example.org", List({"y@example.org"}), "Subject: x\r\n\r\nx"));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    EXPECT_EQ(owner.completions[0].text, "OK");
    // Busy ends with the completion, before the conversation has finished; only State tells about
    // the rest, hence the WaitIdle that follows.
    EXPECT_FALSE(smtp.Busy());
    ASSERT_TRUE(owner.WaitIdle());

    const auto records = Records();
    const auto ehlo = OfKind(records, "ehlo");
    ASSERT_EQ(ehlo.size(), 2u); // once in plain text, once more under TLS
    EXPECT_EQ(ehlo[0].fields[0], "localhost");
    EXPECT_FALSE(ehlo[0].tls);
    EXPECT_TRUE(ehlo[1].tls);
    const auto auth = OfKind(records, "auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_TRUE(auth[0].tls);
    EXPECT_EQ(auth[0].fields[0], "sender");
    EXPECT_EQ(auth[0].fields[1], "s3cret");
    const auto messages = OfKind(records, "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].tls);
    EXPECT_EQ(messages[0].fields[0], "me@example.org");
    EXPECT_EQ(messages[0].fields[1], "you@example.org,hidden@example.org");
    // The line with a single dot would have ended the data early had the client not doubled it;
    // the server takes the extra dot off again. The line ends arrive as CRLF throughout, and
    // "last" has gained one.
    EXPECT_EQ(messages[0].fields[2], "From: me@example.org\r\n"
                                     "To: you@example.org\r\n"
                                     "Subject: dots\r\n"
                                     "\r\n"
                                     ".\r\n"
                                     "..two\r\n"
                                     ".x\r\n"
                                     "Bcc: a body line stays\r\n"
                                     "\r\n"
                                     "last\r\n");
    EXPECT_EQ(OfKind(records, "quit").size(), 1u);
    EXPECT_TRUE(smtp.LastSent() == "QUIT");

    const std::vector<std::string> steps = {
        "Connecting to server",    "Sending greeting message", "Sending user name and password",
        "Sending message headers", "Sending message data",     "Sent message. Waiting for reply"};
    EXPECT_EQ(owner.progress, steps);
}

TEST_F(SmtpTest, RefusalsGiveTheirCodesAndEndWithQuit) {
    if (!Start()) return;
    const struct {
        const char* password;
        std::vector<const char*> recipients;
        const char* body;
        // The class of the server's reply decides: 450 gives 3, while 503, 535, 550 and 554 give
        // 4.
        int code;
        const char* text; // the completion text begins with it
        int messages;
    } cases[] = {
        {"s3cret",
         {"refuse@example.org", "you@example.org"},
         "x",
         4,
         "Bad email server response (550 5.1.1 no such user) (sent RCPT TO:<refuse@example.org>)",
         0},
        {"s3cret",
         {"you@example.org", "later@example.org"},
         "x",
         3,
         "Bad email server response (450 4.2.1 try again later) (sent RCPT "
         "TO:<later@example.org>)",
         0},
        {"s3cret",
         {"you@example.org"},
         "REJECT-ME",
         4,
         "Email rejected (554 5.6.0 message rejected)",
         0},
        {"wrong-password", {"you@example.org"}, "x", 4, "SMTP Authentication failed (535", 0},
        {"s3cret", {}, "x", 4, "Bad email server response (503", 0}, // DATA without recipients
    };
    int quits = 0;
    for (const auto& c : cases) {
        GuiSmtp smtp(At());
        SmtpOwner owner(&smtp);
        smtp.SetAuthentication("sender", c.password);
        // Stays empty for the last case, where the client goes on to DATA and the server's 503 is
        // what ends the send.
        AList<AnsiString> to;
        for (const char* r : c.recipients)
            to.Add(r);
        ASSERT_TRUE(smtp.SendEmail("me@example.org", to,
                                   AnsiString(std::string("Subject: s\r\n\r\n") + c.body)));
        ASSERT_TRUE(owner.WaitFor(1)) << c.text;
        ASSERT_TRUE(owner.WaitIdle()) << c.text;
        // Gives a second completion time to show up, so that the size check proves the refusal was
        // reported once.
        PumpFor(20ms);
        ASSERT_EQ(owner.completions.size(), 1u) << c.text;
        EXPECT_EQ(owner.completions[0].code, c.code) << c.text;
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // test for a prefix.
        EXPECT_EQ(owner.completions[0].text.rfind(c.text, 0), 0u) << owner.completions[0].text;
        // The password must not leak into a text that may be shown to the user.
        EXPECT_EQ(owner.completions[0].text.find(c.password), std::string::npos);
        // The client is new for each case but the server is shared, so its QUIT count keeps
        // growing: the third case waits for 3.
        ++quits;
        EXPECT_TRUE(PumpUntil([&] { return server_->Count("quit") == quits; })) << c.text;
    }
    EXPECT_TRUE(OfKind(server_->Records(), "message").empty());
}

TEST_F(SmtpTest, LongCredentialsGoWholeOnEverySendOfOneClient) {
    quillpost::SmtpdConfig config;
    // The name is 150 + 12 = 162 characters and the password 120 + 4 = 124. The distinct endings
    // make a cut visible in the comparison below.
    config.user = std::string(150, 'u') + "@example.org";
    config.password = std::string(120, 'p') + "tail";
    if (!Start(config)) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    smtp.SetAuthentication(AnsiString(config.user), AnsiString(config.password));
    // The second send starts again in plain text on a new connection and upgrades again.
    for (std::size_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(
            smtp.SendEmail("me@example.org", List({"you@example.org"}), "Subject: s\r\n\r\nx"));
        ASSERT_TRUE(owner.WaitFor(i));
        EXPECT_EQ(owner.completions.back().code, 0) << owner.completions.back().text;
        ASSERT_TRUE(owner.WaitIdle());
        ASSERT_TRUE(PumpUntil([&] { return server_->Count("quit") == static_cast<int>(i); }));
    }
    const auto auth = OfKind(server_->Records(), "auth");
    // The credentials were set once, before the loop, so two records show that the client kept
    // them for its second send.
    ASSERT_EQ(auth.size(), 2u);
    for (const auto& a : auth) {
        EXPECT_TRUE(a.tls);
        EXPECT_EQ(a.fields[0], config.user);
        EXPECT_EQ(a.fields[1], config.password);
    }
    EXPECT_EQ(OfKind(server_->Records(), "message").size(), 2u);
    EXPECT_TRUE(smtp.LastSent() == "QUIT");
}

TEST_F(SmtpTest, WithoutStartTlsThePasswordGoesOnlyWhenThePlainConnectionWasChosen) {
    quillpost::SmtpdConfig config;
    config.tls = false;
    config.auth_needs_tls = false; // the server would take it in plain text
    if (!Start(config)) return;
    {
        // SendEmail still returns true here; the refusal to go on without encryption comes later
        // as a completion with code 4.
        GuiSmtp smtp(At());
        SmtpOwner owner(&smtp);
        smtp.SetAuthentication("sender", "s3cret");
        ASSERT_TRUE(
            smtp.SendEmail("me@example.org", List({"you@example.org"}), "Subject: s\r\n\r\nx"));
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.completions[0].code, 4);
        EXPECT_NE(owner.completions[0].text.find("offers no encryption"), std::string::npos)
            << owner.completions[0].text;
        ASSERT_TRUE(owner.WaitIdle());
        const auto records = Records();
        // Neither the password nor the message may have left, even though this server would have
        // accepted both.
        EXPECT_TRUE(OfKind(records, "auth").empty());
        EXPECT_TRUE(OfKind(records, "message").empty());
    }
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    smtp.SetAuthentication("sender", "s3cret");
    smtp.SetPlainConnection(true);
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), "Subject: s\r\n\r\nx"));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    // The first client's QUIT is already counted, so Records would return at once; the wait has to
    // be for the second one.
    ASSERT_TRUE(PumpUntil([&] { return server_->Count("quit") == 2; }));
    const auto auth = OfKind(server_->Records(), "auth");
    // The server has seen both conversations, so a single record also confirms that the first
    // client sent no credentials.
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_FALSE(auth[0].tls);
}

// Without a user name too, the message goes under TLS when the server offers STARTTLS.
TEST_F(SmtpTest, WithoutAUserNoAuthIsSentAndOneClientSendsAgain) {
    if (!Start()) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    // An empty user name switches authentication off, whatever the password holds.
    smtp.SetAuthentication("", "a password alone");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}),
                                   AnsiString("Subject: " + std::to_string(i) + "\r\n\r\nx")));
        ASSERT_TRUE(owner.WaitFor(static_cast<std::size_t>(i) + 1));
        EXPECT_EQ(owner.completions.back().code, 0) << owner.completions.back().text;
        ASSERT_TRUE(owner.WaitIdle());
        ASSERT_TRUE(PumpUntil([&] { return server_->Count("quit") == static_cast<int>(i) + 1; }));
    }
    const auto records = server_->Records();
    EXPECT_TRUE(OfKind(records, "auth").empty());
    const auto messages = OfKind(records, "message");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].tls);
    EXPECT_TRUE(messages[1].tls);
    // The subject number tells the two messages apart, and the body "x" has gained its missing
    // line end.
    EXPECT_EQ(messages[1].fields[2], "Subject: 1\r\n\r\nx\r\n");
    const auto ehlo = OfKind(records, "ehlo");
    ASSERT_EQ(ehlo.size(), 4u); // each send greets in plain text, then again under TLS
    EXPECT_FALSE(ehlo[0].tls);
    EXPECT_TRUE(ehlo[1].tls);
}

// A server without STARTTLS still gets a message without a user name, in plain text.
TEST_F(SmtpTest, WithoutAUserAServerWithoutStartTlsGetsTheMessageInPlainText) {
    quillpost::SmtpdConfig config;
    config.tls = false;
    if (!Start(config)) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    // No user name is set, so there is no password to protect and the lack of STARTTLS does not
    // stop the send.
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), "Subject: p\r\n\r\nx"));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    const auto messages = OfKind(Records(), "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].tls);
}

// An address that would end its path early and add ESMTP parameters, hold a blank or a
// control character, or not fit in one command line is refused before anything is sent;
// the server never sees a connection, and the same client then sends a sound message.
TEST_F(SmtpTest, AddressesThatWouldChangeTheirCommandAreRefusedBeforeAnythingIsSent) {
    if (!Start()) return;
    // At 9,990 + 12 = 10,002 characters the address alone exceeds the 9,999 a whole command may
    // have.
    const std::string long_address = std::string(9'990, 'a') + "@example.org";
    const struct {
        const char* name;
        std::string sender;
        std::string recipient;
        // The line break case holds control characters as well but expects its own text, so that
        // check has to win over the general one.
        const char* text;
    } cases[] = {
        {"parameters after the sender", "me@example.org> SIZE=1 BODY=8BITMIME", "you@example.org",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"parameters after a recipient", "me@example.org", "you@example.org> NOTIFY=NEVER",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"opening bracket", "<me@example.org", "you@example.org",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"blank", "me@example.org", "you @example.org",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"tab", "me\t@example.org", "you@example.org",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"control character", "me@example.org", "you\x01@example.org",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"delete character", "me\x7f@example.org", "you@example.org",
         "An email address holds an angle bracket, a blank or a control character; nothing was "
         "sent"},
        {"line break", "me@example.org", "you@example.org\r\nRSET",
         "An email address holds a line break; nothing was sent"},
        {"too long a sender", long_address, "you@example.org",
         "An email address is too long for one command; nothing was sent"},
        {"too long a recipient", "me@example.org", long_address,
         "An email address is too long for one command; nothing was sent"},
    };
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    for (const auto& c : cases) {
        // One client and one owner serve the whole table; clearing keeps the result of the current
        // case at index 0.
        owner.completions.clear();
        ASSERT_TRUE(smtp.SendEmail(AnsiString(c.sender), List({c.recipient.c_str()}),
                                   "Subject: s\r\n\r\nx"));
        // Nothing has been pumped since the call, so the completion must have come before
        // SendEmail returned. The call returns true all the same: the refusal is reported only
        // through the callback.
        ASSERT_EQ(owner.completions.size(), 1u) << c.name; // inside SendEmail
        EXPECT_EQ(owner.completions[0].code, 4) << c.name;
        EXPECT_EQ(owner.completions[0].text, c.text) << c.name;
        EXPECT_FALSE(smtp.Busy()) << c.name;
    }
    // No socket was even created. The pump that follows gives a stray connection time to reach the
    // server's records.
    EXPECT_EQ(smtp.Socket(), nullptr);
    PumpFor(100ms);
    EXPECT_TRUE(server_->Records().empty());
    // An address of the longest length that fits goes out whole; this server's own line limit
    // then refuses the command (RFC 5321 allows it 512 octets).
    const std::string longest = std::string(9'999 - 14 - 12, 'b') + "@example.org";
    owner.completions.clear();
    ASSERT_TRUE(
        smtp.SendEmail(AnsiString(longest), List({"you@example.org"}), "Subject: s\r\n\r\nx"));
    // Unlike the cases above, this refusal comes from the server, so the event loop has to run
    // before it arrives.
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 4);
    const std::string& text = owner.completions[0].text;
    // The text quotes the whole command of nearly 10,000 characters, so only its start is printed
    // on a failure.
    EXPECT_EQ(text.rfind("Bad email server response (500", 0), 0u) << text.substr(0, 60);
    EXPECT_NE(text.find("(sent MAIL FROM:<" + longest + ">)"), std::string::npos);
    ASSERT_TRUE(owner.WaitIdle());
}

TEST_F(SmtpTest, AMessageOfBccLinesOnlyIsOneEmptyLine) {
    if (!Start()) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    // Both lines go, the second without a line end of its own, and nothing is left of the text;
    // the server then receives a lone line end.
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}),
                               "Bcc: a@example.org\r\nbCc: b@example.org"));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    const auto messages = OfKind(Records(), "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].fields[2], "\r\n");
}

TEST(SmtpFailures, AddressesWithLineBreaksAreRefusedBeforeAnythingIsSent) {
    GuiSmtp smtp("127.0.0.1:1");
    SmtpOwner owner(&smtp);
    // Sent as it stands, this address would close its path and add a second RCPT command. It is
    // refused before connecting, so the port in the client's address does not matter.
    ASSERT_TRUE(smtp.SendEmail("me@example.org",
                               List({"you@example.org>\r\nRCPT TO:<other@example.org"}), "x"));
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].code, 4);
    EXPECT_EQ(smtp.Socket(), nullptr);
    EXPECT_FALSE(smtp.Busy());
}

// As the hook, this makes GuiSocket::Open report a close with code 2 and return before it creates
// a channel.
bool Refuse() {
    return false;
}

TEST(SmtpFailures, NoConnectionIsCodeOne) {
    const int port = quillpost::RefusedPort();
    GuiSmtp smtp(AnsiString("127.0.0.1:" + std::to_string(port)));
    SmtpOwner owner(&smtp);
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), "x"));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 1);
    EXPECT_EQ(owner.completions[0].text, "Failed to connect to outgoing email (SMTP) server "
                                         "(127.0.0.1:" +
                                             std::to_string(port) + ")");

    // The hook is one pointer for the whole program, so it is cleared right after the send. That
    // is early enough because the answer comes inside SendEmail.
    SocketSetOnCanAttemptNetworkConnections(&Refuse);
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), "x"));
    SocketSetOnCanAttemptNetworkConnections(nullptr);
    ASSERT_EQ(owner.completions.size(), 2u); // inside SendEmail
    EXPECT_EQ(owner.completions[1].code, 1);
    // The socket's own wording for this case is "Internet connection not available"; the owner
    // gets the client's text instead.
    EXPECT_EQ(owner.completions[1].text.rfind("No internet connection available.", 0), 0u);
}

TEST_F(SmtpTest, ALargeBodyReportsItsShareWhileItIsWritten) {
    if (!Start()) return;
    GuiSmtp smtp(At());
    SmtpOwner owner(&smtp);
    std::string body = "Subject: big\r\n\r\n";
    while (body.size() < 600'000)
        body += std::string(76, 'x') + "\r\n";
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), AnsiString(body)));
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.completions[0].code, 0) << owner.completions[0].text;
    for (double p : owner.percents) {
        EXPECT_GE(p, 0.0);
        // The share stays below 100 even at the end of the body, since the server's reply is still
        // awaited.
        EXPECT_LT(p, 100.0);
    }
    ASSERT_GE(owner.progress.size(), 2u);
    EXPECT_EQ(owner.progress.back(), "Sent message. Waiting for reply");
    const auto messages = OfKind(Records(), "message");
    ASSERT_EQ(messages.size(), 1u);
    // The body has CRLF ends throughout and no line starting with a dot, so it must arrive byte
    // for byte as it was given.
    EXPECT_EQ(messages[0].fields[2], body);
}

// Peers that misbehave in ways a real server does not: silence, and a close in mid-send.
TEST(SmtpFailures, SilenceAndACloseEndTheSendOnce) {
    {
        // Greets and then never answers the EHLO, so the client's own time-out has to end the
        // send, well before the peer gives up after 5 seconds.
        quillpost::LoopbackPeer silent([](quillpost::PeerConnection& c) {
            c.Send("220 hello\r\n");
            c.ReadUntilClosed(5s);
        });
        GuiSmtp smtp(AnsiString("127.0.0.1:" + std::to_string(silent.port())));
        // Set before SendEmail, so that the connection it opens works with one second; the owner
        // would wait for up to 20.
        smtp.time_out = 1;
        SmtpOwner owner(&smtp);
        ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), "x"));
        ASSERT_TRUE(owner.WaitFor(1));
        // The time-out also closes the connection, and that close must not be reported as a second
        // completion.
        PumpFor(50ms);
        ASSERT_EQ(owner.completions.size(), 1u);
        EXPECT_EQ(owner.completions[0].code, 1);
        EXPECT_EQ(owner.completions[0].text,
                  "No response from outgoing email (SMTP) server (127.0.0.1:" +
                      std::to_string(silent.port()) + ") after 1 seconds");
    }
    quillpost::LoopbackPeer closing([](quillpost::PeerConnection& c) {
        // A one-character final line is a reply too.
        c.Send("220 hello\r\n");
        // "EHLO localhost" is 14 characters and CRLF two, so exactly one command is consumed
        // before the reply goes out.
        c.Read(16, 5s); // EHLO localhost
        c.Send("2\r\n");
        // Once part of the next command has arrived the handler returns and the connection ends in
        // the middle of the send.
        c.Read(8, 5s); // MAIL FROM...
    });
    GuiSmtp smtp(AnsiString("127.0.0.1:" + std::to_string(closing.port())));
    SmtpOwner owner(&smtp);
    ASSERT_TRUE(smtp.SendEmail("me@example.org", List({"you@example.org"}), "x"));
    ASSERT_TRUE(owner.WaitFor(1));
    PumpFor(50ms);
    ASSERT_EQ(owner.completions.size(), 1u);
    // A close by the server in an established conversation is code 2, apart from the code 1 of a
    // time-out or a failed connection.
    EXPECT_EQ(owner.completions[0].code, 2);
    EXPECT_EQ(owner.completions[0].text,
              "Connection to SMTP server closed unexpectedly (127.0.0.1:" +
                  std::to_string(closing.port()) + ")");
    // Shows that the one-character reply was taken as consent to the EHLO; otherwise the client
    // would not have got as far as the sender.
    EXPECT_TRUE(smtp.LastSent() == "MAIL FROM:<me@example.org>");
}

} // namespace
