// The POP3 side of the test server over raw sockets: greeting, both logins, TLS by "stls"
// and from connect, QUIT, "capa", "noop" and "rset", and the mailbox commands of the mail
// check.
#include "tests/quillpost/fixture.h"

#include <cstdlib>
#include <filesystem>

namespace quillpost {
namespace {

TEST_F(ServerTest, GreetsAndLogsInWithUserAndPass) {
    RawClient client;
    ASSERT_TRUE(client.Connect(server().plain_port()));
    EXPECT_EQ(client.ReadLine(), "+OK Quillpost test server ready");
    EXPECT_EQ(client.Command("user alice"), "+OK");
    EXPECT_EQ(client.Command("pass alice-pw"), "+OK logged in");
    EXPECT_EQ(client.Command("stat"), "+OK 0 0");
    EXPECT_EQ(client.Command("QUIT"), "+OK bye");
    EXPECT_TRUE(client.ClosedByServer());
}

// Each pair runs on a connection of its own and tries a command before and after the login. A
// wrong user name is not refused at the user line: "user nobody" gets "+OK" like the others, and
// the failure shows only at the pass line.
TEST_F(ServerTest, RefusesWrongLoginsAndCommandsBeforeLogin) {
    struct Case {
        const char* user_line;
        const char* pass_line;
    } cases[] = {
        {"user alice", "pass wrong"},
        {"user nobody", "pass alice-pw"},
        {"quillmate_user alice 1.0.0", "quillmate_pass wrong"},
        {"user alice", "quillmate_pass alice-pw"}, // the two logins are not mixed
        {"user $quillmate", "pass "},              // the installer owner cannot log in
    };
    for (const Case& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.Connect(server().plain_port()));
        client.ReadLine();
        EXPECT_EQ(client.Command("xfile_quota"), "-ERR not logged in");
        EXPECT_EQ(client.Command(c.user_line), "+OK");
        EXPECT_EQ(client.Command(c.pass_line), "-ERR invalid login") << c.user_line;
        // A failed pass line leaves the connection open but not logged in.
        EXPECT_EQ(client.Command("stat"), "-ERR not logged in");
    }
}

TEST_F(ServerTest, ProductLoginRecordsTheVersionAndTheVerbsAreSettings) {
    // The version comes from the second argument of the product's user line, here the one LoggedIn
    // sends.
    auto client = LoggedIn("bob");
    EXPECT_EQ(server().store().ClientVersion("bob"), "1.0.0");

    Config config;
    config.product_user_verb = "acme_user";
    config.product_pass_verb = "acme_pass";
    // The settings take effect with this start, so the port is asked for again below and a new
    // connection is made.
    StartWith(config);
    RawClient other;
    ASSERT_TRUE(other.Connect(server().plain_port()));
    other.ReadLine();
    // The configured verb replaces the default one; the two do not work side by side.
    EXPECT_EQ(other.Command("quillmate_user alice 2.0"), "-ERR unknown command");
    EXPECT_EQ(other.Command("acme_user alice 2.0"), "+OK");
    EXPECT_EQ(other.Command("acme_pass alice-pw"), "+OK logged in");
    EXPECT_EQ(server().store().ClientVersion("alice"), "2.0");
}

TEST_F(ServerTest, TranscriptHoldsEveryLineButNeverThePassword) {
    auto client = LoggedIn();
    client->Command("QUIT");
    std::vector<std::string> lines;
    // Each entry becomes connection number, direction and line: the greeting on connection 1 gives
    // "1S +OK Quillpost test server ready", the client's QUIT gives "1C QUIT".
    for (const TranscriptEntry& entry : server().Transcript())
        lines.push_back(std::to_string(entry.connection) + entry.direction + " " + entry.line);
    // The whole transcript is compared, so an extra, missing or reordered line fails as well. The
    // password line keeps its verb, and only its argument is replaced by "****".
    EXPECT_EQ(lines, (std::vector<std::string>{"1S +OK Quillpost test server ready",
                                               "1C quillmate_user alice 1.0.0", "1S +OK",
                                               "1C quillmate_pass ****", "1S +OK logged in",
                                               "1C QUIT", "1S +OK bye"}));
}

TEST_F(TlsTest, StlsSwitchesThePlainConnectionToTls) {
    RawClient client;
    ASSERT_TRUE(client.Connect(server().plain_port()));
    client.ReadLine();
    // This answer still travels in plain text; the handshake may start only after it has been
    // read, and commands after that are encrypted.
    EXPECT_EQ(client.Command("stls"), "+OK Begin TLS");
    ASSERT_TRUE(client.StartTls(cert_));
    EXPECT_EQ(client.Command("user alice"), "+OK");
    EXPECT_EQ(client.Command("pass alice-pw"), "+OK logged in");
    // By now the connection is both encrypted and logged in.
    EXPECT_EQ(client.Command("stls"), "-ERR not allowed now");
    EXPECT_EQ(client.Command("QUIT"), "+OK bye");
}

TEST_F(TlsTest, TheTlsPortHandshakesBeforeTheGreeting) {
    RawClient client;
    ASSERT_NE(server().tls_port(), 0);
    ASSERT_TRUE(client.Connect(server().tls_port()));
    // On this port the handshake comes straight after connecting. Reading a greeting first, as on
    // the plain port, would wait for a line that the server sends only once TLS is up.
    ASSERT_TRUE(client.StartTls(cert_));
    EXPECT_EQ(client.ReadLine(), "+OK Quillpost test server ready");
    EXPECT_EQ(client.Command("quillmate_user alice 1"), "+OK");
    EXPECT_EQ(client.Command("quillmate_pass alice-pw"), "+OK logged in");
    EXPECT_EQ(client.Command("stls"), "-ERR not allowed now");
}

// Both certificates come from the same kind of generator, but the server uses the fixture's one
// while the client is given the other to verify against, so the handshake has to fail on the
// client's side.
TEST_F(TlsTest, ACertificateFromElsewhereDoesNotVerify) {
    std::string other_cert, other_key;
    std::filesystem::create_directories(dir_ / "other");
    ASSERT_TRUE(WriteTestCertificate((dir_ / "other").string(), &other_cert, &other_key));
    RawClient client;
    ASSERT_TRUE(client.Connect(server().tls_port()));
    EXPECT_FALSE(client.StartTls(other_cert));
}

// Kept in the form ReadMulti returns: the status line first and the closing "." last. The order
// counts, since the vectors are compared whole.
const std::vector<std::string> kCapabilities{"+OK capability list follows", "TOP", "USER", "UIDL",
                                             "."};
const std::vector<std::string> kCapabilitiesWithStls{
    "+OK capability list follows", "TOP", "USER", "UIDL", "STLS", "."};

// Sent with SendLine because Command reads a single answer line, which would leave the rest of the
// list to be taken for the answers to later commands.
std::vector<std::string> Capabilities(RawClient& client) {
    client.SendLine("capa");
    return client.ReadMulti();
}

// Three connections cover the states: plain before and after "stls", TLS from connect, and plain
// with a user named and then logged in. Only the first of them, before the switch, is offered
// STLS.
TEST_F(TlsTest, CapaOffersStlsOnlyWhereItCanBeUsed) {
    RawClient client;
    ASSERT_TRUE(client.Connect(server().plain_port()));
    client.ReadLine();
    EXPECT_EQ(Capabilities(client), kCapabilitiesWithStls);
    EXPECT_EQ(client.Command("stls"), "+OK Begin TLS");
    ASSERT_TRUE(client.StartTls(cert_));
    EXPECT_EQ(Capabilities(client), kCapabilities);

    RawClient from_connect;
    ASSERT_TRUE(from_connect.Connect(server().tls_port()));
    ASSERT_TRUE(from_connect.StartTls(cert_));
    from_connect.ReadLine();
    EXPECT_EQ(Capabilities(from_connect), kCapabilities);

    RawClient named;
    ASSERT_TRUE(named.Connect(server().plain_port()));
    named.ReadLine();
    EXPECT_EQ(named.Command("user alice"), "+OK");
    EXPECT_EQ(Capabilities(named), kCapabilities); // stls is for before the user only
    EXPECT_EQ(named.Command("pass alice-pw"), "+OK logged in");
    EXPECT_EQ(Capabilities(named), kCapabilities);
}

TEST_F(ServerTest, CapaNoopAndRsetAnswerInTheirStates) {
    RawClient client;
    ASSERT_TRUE(client.Connect(server().plain_port()));
    client.ReadLine();
    EXPECT_EQ(Capabilities(client), kCapabilities); // no certificate: no STLS
    // Unlike capa, these two need a login; the user line alone, tried below, is not enough.
    for (const char* command : {"noop", "rset"})
        EXPECT_EQ(client.Command(command), "-ERR not logged in") << command;
    // The argument check answers before any login, and in upper case as well.
    for (const char* command : {"capa x", "CAPA all"})
        EXPECT_EQ(client.Command(command), "-ERR capa takes no arguments") << command;
    EXPECT_EQ(client.Command("user alice"), "+OK");
    EXPECT_EQ(client.Command("noop"), "-ERR not logged in");
    EXPECT_EQ(client.Command("pass alice-pw"), "+OK logged in");
    // Run in this order on the one logged-in connection; the mailbox is empty, so rset and stat
    // both report zero.
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"noop", "+OK"},
        {"NOOP", "+OK"},
        {"noop now", "-ERR noop takes no arguments"},
        {"rset", "+OK maildrop has 0 messages (0 octets)"},
        {"rset 1", "-ERR rset takes no arguments"},
        {"stat", "+OK 0 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.Command(c.command), c.reply) << c.command;
    EXPECT_EQ(Capabilities(client), kCapabilities);
}

TEST_F(ServerTest, StlsWithoutCertificateIsRefused) {
    RawClient client;
    ASSERT_TRUE(client.Connect(server().plain_port()));
    client.ReadLine();
    // A different answer from "not allowed now", which the TLS tests get when a certificate exists
    // but the moment is wrong.
    EXPECT_EQ(client.Command("stls"), "-ERR TLS not available");
    EXPECT_EQ(server().tls_port(), 0);
}

// Two messages with known sizes, line ends counted as two bytes. The first is 14 + 2 + 8 = 24
// octets; the second is 14 + 6 + 2 + 9 + 4 + 4 = 39, together the 63 that stat reports. A change
// to either text changes the numbers expected in the tests below.
class MailboxTest : public ServerTest {
  protected:
    void SetUp() override {
        // Has to come first, since the lines below already use server().
        ServerTest::SetUp();
        server().store().AddMail("alice", "uid-1", "Subject: one\r\n\r\nbody 1\r\n");
        server().store().AddMail("alice", "uid-2",
                                 "Subject: two\r\nX: y\r\n\r\n.dotted\r\nl2\r\nl3\r\n");
    }
};

TEST_F(MailboxTest, ListsAndFetchesWithDotStuffing) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Command("stat"), "+OK 2 63");
    client->SendLine("uidl");
    EXPECT_EQ(client->ReadMulti(), (std::vector<std::string>{"+OK unique-id listing follows",
                                                             "1 uid-1", "2 uid-2", "."}));
    client->SendLine("list");
    EXPECT_EQ(client->ReadMulti(),
              (std::vector<std::string>{"+OK scan listing follows", "1 24", "2 39", "."}));
    EXPECT_EQ(client->Command("uidl 2"), "+OK 2 uid-2");
    EXPECT_EQ(client->Command("list 1"), "+OK 1 24");
    // The body line ".dotted" arrives as "..dotted", so that a line holding a lone "." can only
    // mean the end; ReadMulti leaves the extra dot in place. The announced 39 octets count the
    // stored message, without that added dot.
    client->SendLine("retr 2");
    EXPECT_EQ(client->ReadMulti(),
              (std::vector<std::string>{"+OK 39 octets", "Subject: two", "X: y", "", "..dotted",
                                        "l2", "l3", "."}));
    // The 1 limits the body only: both header lines and the blank line come in full, then one body
    // line. The status line still gives the size of the whole message.
    client->SendLine("top 2 1");
    EXPECT_EQ(client->ReadMulti(), (std::vector<std::string>{"+OK 39 octets", "Subject: two",
                                                             "X: y", "", "..dotted", "."}));
    // One past the end, zero and a word that is no number all get the same answer, whichever
    // command carries them.
    for (const char* bad : {"retr 3", "retr 0", "dele x", "list 9", "uidl 3"})
        EXPECT_EQ(client->Command(bad), "-ERR no such message") << bad;
}

TEST_F(MailboxTest, RsetUndoesEveryDeleSoThatQuitRemovesNothing) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Command("dele 1"), "+OK message 1 deleted");
    EXPECT_EQ(client->Command("dele 2"), "+OK message 2 deleted");
    // Marked messages drop out of the count at once, although they are still in the store.
    EXPECT_EQ(client->Command("stat"), "+OK 0 0");
    EXPECT_EQ(client->Command("rset"), "+OK maildrop has 2 messages (63 octets)");
    EXPECT_EQ(client->Command("stat"), "+OK 2 63");
    EXPECT_EQ(client->Command("list 1"), "+OK 1 24");
    // A dele after the rset still counts.
    EXPECT_EQ(client->Command("dele 2"), "+OK message 2 deleted");
    EXPECT_EQ(client->Command("QUIT"), "+OK bye");
    // A new login shows what QUIT really removed: only message 2, whose mark was set after the
    // rset.
    auto later = LoggedIn();
    later->SendLine("uidl");
    EXPECT_EQ(later->ReadMulti(),
              (std::vector<std::string>{"+OK unique-id listing follows", "1 uid-1", "."}));
}

TEST_F(MailboxTest, DeleTakesEffectAtQuitOnly) {
    auto first = LoggedIn();
    EXPECT_EQ(first->Command("dele 1"), "+OK message 1 deleted");
    // Within its own connection a marked message is gone already, so neither fetching it nor
    // marking it again works.
    EXPECT_EQ(first->Command("retr 1"), "-ERR no such message");
    EXPECT_EQ(first->Command("dele 1"), "-ERR no such message");
    // Only uid-2 with its 39 octets is left in this connection's view, while the store still holds
    // both.
    EXPECT_EQ(first->Command("stat"), "+OK 1 39");
    EXPECT_EQ(server().store().Mailbox("alice").size(), 2u);

    // A connection that ends without QUIT deletes nothing.
    auto dropped = LoggedIn();
    // The number 2 means uid-2 here, because the other connection's mark on message 1 has not
    // changed the store.
    EXPECT_EQ(dropped->Command("dele 2"), "+OK message 2 deleted");
    dropped->Close();

    EXPECT_EQ(first->Command("QUIT"), "+OK bye");
    auto later = LoggedIn();
    later->SendLine("uidl");
    // uid-2 survives the dropped connection and is now number 1: message numbers belong to a
    // login, whereas the unique id stays with the message.
    EXPECT_EQ(later->ReadMulti(),
              (std::vector<std::string>{"+OK unique-id listing follows", "1 uid-2", "."}));
}

} // namespace
} // namespace quillpost
