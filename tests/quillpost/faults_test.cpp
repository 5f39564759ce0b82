// The scripted faults of the test server: close after N bytes, delay, refuse a named
// command and split a reply; and the transcript that records each connection's lines.
#include "tests/quillpost/fixture.h"

#include <numeric>

namespace quillpost {
namespace {

using std::chrono::milliseconds;

const std::string kGreetingLine = "+OK Quillpost test server ready\r\n";

TEST_F(ServerTest, CloseAfterBytesCutsTheStreamExactlyThere) {
    struct Case {
        size_t bytes;
        std::string received;
    } cases[] = {
        {0, ""},
        {10, kGreetingLine.substr(0, 10)},
        {kGreetingLine.size() + 3, kGreetingLine + "+OK"},
    };
    for (const Case& c : cases) {
        server().CloseAfterBytes(c.bytes);
        RawClient client;
        ASSERT_TRUE(client.Connect(server().plain_port()));
        client.SendLine("user alice");
        std::vector<std::string> pieces = client.ReadDeliveries(c.received.size() + 1);
        std::string all = std::accumulate(pieces.begin(), pieces.end(), std::string());
        EXPECT_EQ(all, c.received) << c.bytes;
        EXPECT_TRUE(client.ClosedByServer());
    }
    server().ClearFaults();
    EXPECT_EQ(LoggedIn()->Command("xfile_quota"), "+OK cur=0 max=0");
    bool recorded = false;
    for (const TranscriptEntry& entry : server().Transcript())
        recorded = recorded || entry.line == "[closed after 10 bytes]";
    EXPECT_TRUE(recorded);
}

TEST_F(ServerTest, DelayHoldsTheReplyToTheNamedCommandOnly) {
    auto client = LoggedIn();
    server().Delay("xfile_quota", milliseconds(500));
    client->SendLine("xfile_quota");
    EXPECT_FALSE(client->DataWithin(milliseconds(150)));
    EXPECT_EQ(client->ReadLine(), "+OK cur=0 max=0");
    EXPECT_EQ(client->Command("xget_userdom"), "+OK alice@quillpost.test");

    server().Delay("greeting", milliseconds(500));
    RawClient late;
    ASSERT_TRUE(late.Connect(server().plain_port()));
    EXPECT_FALSE(late.DataWithin(milliseconds(150)));
    EXPECT_EQ(late.ReadLine(), "+OK Quillpost test server ready");
}

TEST_F(ServerTest, RefuseAnswersWithTheScriptedLineAndDoesNothing) {
    server().Refuse("user", "-ERR MSG Your account is locked");
    server().Refuse("xfile_put");
    server().Refuse("xcal_list", "-ERR calendar offline");
    RawClient client;
    ASSERT_TRUE(client.Connect(server().plain_port()));
    client.ReadLine();
    EXPECT_EQ(client.Command("user alice"), "-ERR MSG Your account is locked");
    EXPECT_EQ(client.Command("pass alice-pw"), "-ERR not logged in");
    client.Close();

    auto logged = LoggedIn(); // the product login is not refused
    EXPECT_EQ(logged->Command("xfile_put x name=\"web/r\" size=\"3\" "), "-ERR refused");
    // No data was expected: the next line is a command.
    EXPECT_EQ(logged->Command("xfile_quota"), "+OK cur=0 max=0");
    EXPECT_FALSE(server().store().GetFile("alice", "web/r"));
    // A verb matches behind the prefixes and inside a framed command.
    EXPECT_EQ(logged->Command("top xcal_list"), "-ERR calendar offline");
    EXPECT_EQ(logged->Command("xcal_do_for bob xcal_list"), "-ERR calendar offline");
    logged->Command("XBIG_LINE_START xcal_");
    EXPECT_EQ(logged->Command("XBIG_LINE_END list"), "-ERR calendar offline");

    server().ClearFaults();
    server().Refuse("greeting", "-ERR busy");
    RawClient refused;
    ASSERT_TRUE(refused.Connect(server().plain_port()));
    EXPECT_EQ(refused.ReadLine(), "-ERR busy");
    EXPECT_EQ(refused.Command("QUIT"), "+OK bye");
}

TEST_F(ServerTest, RefusingTheRepeatedVerbRefusesXrepeat) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=0 max=0");
    server().Refuse("xfile_quota", "-ERR later");
    EXPECT_EQ(client->Command("xrepeat"), "-ERR later");
}

TEST_F(ServerTest, SplitWritesTheReplyInPiecesWithPauses) {
    auto client = LoggedIn();
    server().Split("xfile_url", 8, milliseconds(60));
    std::string line = "+OK http://127.0.0.1/quillpost/alice/\r\n";
    client->SendLine("xfile_url");
    std::vector<std::string> pieces = client->ReadDeliveries(line.size());
    EXPECT_GE(pieces.size(), 2u);
    for (const std::string& piece : pieces)
        EXPECT_LE(piece.size(), 8u * pieces.size());
    EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::string()), line);

    // Splitting the proxy probe's reply is how a test imitates a scanning proxy: the first
    // line arrives without the '.' behind it.
    server().Split("xvirus_scanner_detect", 5, milliseconds(100));
    client->SendLine("xvirus_scanner_detect");
    pieces = client->ReadDeliveries(8);
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], "+OK\r\n");
}

TEST_F(ServerTest, TranscriptNumbersConnectionsAndRecordsRawData) {
    auto first = LoggedIn();
    auto second = LoggedIn("bob");
    first->Command("xfile_put x name=\"web/d\" size=\"4\" ");
    first->Send("data");
    first->ReadLine();
    second->SendLine("xfile_get web/none");
    second->ReadLine();
    std::vector<std::string> lines;
    for (const TranscriptEntry& entry : server().Transcript())
        if (entry.line.find("web/") != std::string::npos || entry.line[0] == '[' ||
            entry.line.find("no such") != std::string::npos)
            lines.push_back(std::to_string(entry.connection) + entry.direction + " " + entry.line);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"1C xfile_put x name=\"web/d\" size=\"4\" ", "1C [4 bytes]",
                                        "2C xfile_get web/none", "2S -ERR no such file"}));
    EXPECT_EQ(server().Connections(), 2);
    server().ClearTranscript();
    EXPECT_TRUE(server().Transcript().empty());
}

// A server stopped and started again is one come back after a restart: the clients' held
// polls and connections end, it listens on the same port, and what it stored is still there.
TEST_F(ServerTest, AServerStartedAgainListensOnItsPortWithItsStore) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Command("xcal_set 1001 x_name=\"Kept\""), "+OK id=1001 p_change=\"1\"");
    client->SendLine("xlisten timeout=60 xcal=1 xfile=0");
    const int port = server().plain_port();
    server().Stop();
    EXPECT_TRUE(client->ClosedByServer());
    RawClient refused;
    EXPECT_FALSE(refused.Connect(port));
    ASSERT_TRUE(server().Start());
    EXPECT_EQ(server().plain_port(), port);
    auto again = LoggedIn();
    EXPECT_EQ(again->Command("xcal_get 1001"), "+OK id=\"1001\" p_change=\"1\" x_name=\"Kept\" ");
    // The long poll works on the new listener: a change from another connection wakes it.
    again->SendLine("xlisten timeout=60 xcal=1 xfile=0");
    EXPECT_FALSE(again->DataWithin(std::chrono::milliseconds(300)));
    LoggedIn()->Command("xcal_set 1002 x_name=\"New\"");
    EXPECT_EQ(again->ReadLine(), "+OK XCAL -");
}

} // namespace
} // namespace quillpost
