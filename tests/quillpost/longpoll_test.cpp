// The long poll of the test server: held until a value it carries is out of date, woken
// from any other connection, ended by its time-out, and answered with exactly one line
// when the client abandons it by sending its next command.
#include "tests/quillpost/fixture.h"

namespace quillpost {
namespace {

using std::chrono::milliseconds;

// Long enough that an answer that should not come would have come.
constexpr milliseconds kQuiet{300};

TEST_F(ServerTest, AValueOutOfDateIsAnsweredAtOnce) {
    auto client = LoggedIn();
    client->Command("xfile_put x name=\"web/\" size=\"0\" ");
    client->Command("xcal_set 5 x_name=\"e\"");
    struct Case {
        const char* command;
        const char* answer;
    } cases[] = {
        {"xlisten timeout=60 xcal=0 xfile=1", "+OK XCAL -"},
        {"xlisten timeout=60 xcal=1 xfile=0", "+OK XFILE"},
        {"xlisten timeout=60 xfile=7", "+OK XFILE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client->Command(c.command), c.answer) << c.command;
}

TEST_F(ServerTest, AChangeFromAnotherConnectionWakesTheHeldPoll) {
    auto listener = LoggedIn();
    auto other = LoggedIn(); // the same user on a second computer
    listener->SendLine("xlisten timeout=60 xcal=0 xfile=0");
    EXPECT_FALSE(listener->DataWithin(kQuiet));
    other->Command("xfile_put x name=\"web/new/\" size=\"0\" ");
    EXPECT_EQ(listener->ReadLine(), "+OK XFILE");
    // Answered once: a further change sends nothing more.
    other->Command("xfile_put x name=\"web/more/\" size=\"0\" ");
    EXPECT_FALSE(listener->DataWithin(kQuiet));

    listener->SendLine("xlisten timeout=60 xcal=0 xfile=2");
    EXPECT_FALSE(listener->DataWithin(kQuiet));
    other->Command("xcal_set 9 x_name=\"meeting\"");
    EXPECT_EQ(listener->ReadLine(), "+OK XCAL -");
}

TEST_F(ServerTest, AReadableContactCalendarWakesThePollWithItsOwner) {
    auto alice = LoggedIn();
    auto bob = LoggedIn("bob");
    // Without the right to read, bob's changes are not alice's business.
    alice->SendLine("xlisten timeout=1 xfile=0 bob@quillpost.test=0");
    bob->Command("xcal_set 1 x_name=\"private\"");
    EXPECT_EQ(alice->ReadLine(), "+OK TIMEOUT");

    server().store().SetRights("bob", "alice", {true, false});
    alice->SendLine("xlisten timeout=60 xfile=0 bob@quillpost.test=1");
    EXPECT_FALSE(alice->DataWithin(kQuiet));
    bob->Command("xcal_set 2 x_name=\"shared\"");
    EXPECT_EQ(alice->ReadLine(), "+OK XCAL bob@quillpost.test");
}

TEST_F(ServerTest, AnotherUsersPresenceChangeWakesThePollOnce) {
    auto alice = LoggedIn();
    auto alice_elsewhere = LoggedIn();
    auto bob = LoggedIn("bob");
    alice->SendLine("xlisten timeout=60 xfile=0");
    alice_elsewhere->Command("xstatus_set state=online ago=0 msg=\"\"");
    EXPECT_FALSE(alice->DataWithin(kQuiet));
    bob->Command("xstatus_set state=idle ago=5 msg=\"away\"");
    EXPECT_EQ(alice->ReadLine(), "+OK XSTATUS bob@quillpost.test state=idle ago=5 msg=\"away\"");
    // The same change is not reported twice.
    alice->SendLine("xlisten timeout=1 xfile=0");
    EXPECT_EQ(alice->ReadLine(), "+OK TIMEOUT");
}

TEST_F(ServerTest, ThePollEndsWithItsTimeOutOrTheConfiguredCap) {
    auto client = LoggedIn();
    client->SendLine("xlisten timeout=1 xfile=0");
    EXPECT_FALSE(client->DataWithin(milliseconds(200)));
    EXPECT_EQ(client->ReadLine(), "+OK TIMEOUT");

    Config config;
    config.max_listen = milliseconds(100);
    StartWith(config);
    client = LoggedIn();
    EXPECT_EQ(client->Command("xlisten timeout=60 xfile=0"), "+OK TIMEOUT");
}

TEST_F(ServerTest, TheNextCommandGetsExactlyOneAnswerLineForTheAbandonedPoll) {
    auto client = LoggedIn();
    auto other = LoggedIn();
    client->SendLine("xlisten timeout=60 xfile=0");
    EXPECT_FALSE(client->DataWithin(kQuiet));
    client->SendLine("xfile_quota");
    EXPECT_EQ(client->ReadLine(), "+OK TIMEOUT");
    EXPECT_EQ(client->ReadLine(), "+OK cur=0 max=0");
    // Nothing is left over from the abandoned poll, even after a change.
    other->Command("xfile_put x name=\"web/\" size=\"0\" ");
    EXPECT_FALSE(client->DataWithin(kQuiet));
    EXPECT_EQ(client->Command("xget_userdom"), "+OK alice@quillpost.test");
}

TEST_F(ServerTest, XrepeatRepeatsTheLongPoll) {
    auto client = LoggedIn();
    auto other = LoggedIn();
    client->SendLine("xlisten timeout=60 xfile=0");
    other->Command("xfile_put x name=\"web/\" size=\"0\" ");
    EXPECT_EQ(client->ReadLine(), "+OK XFILE");
    // The repeated poll still carries xfile=0, which is out of date now.
    EXPECT_EQ(client->Command("xrepeat"), "+OK XFILE");
    client->SendLine("xlisten timeout=60 xfile=1");
    EXPECT_FALSE(client->DataWithin(kQuiet));
    client->SendLine("xrepeat");
    EXPECT_EQ(client->ReadLine(), "+OK TIMEOUT"); // the abandoned poll
    EXPECT_FALSE(client->DataWithin(kQuiet));     // the repeated one is held
    other->Command("xfile_delete web/");
    EXPECT_EQ(client->ReadLine(), "+OK XFILE");
}

TEST_F(ServerTest, AClientThatClosesDuringThePollLeavesTheServerWorking) {
    {
        auto client = LoggedIn();
        client->SendLine("xlisten timeout=60 xfile=0");
        EXPECT_FALSE(client->DataWithin(milliseconds(100)));
    }
    auto other = LoggedIn();
    other->Command("xfile_put x name=\"web/\" size=\"0\" ");
    other->SendLine("xlisten timeout=60 xfile=1");
    EXPECT_FALSE(other->DataWithin(milliseconds(100)));
    // Stopping ends a held poll without an answer.
    server().Stop();
    EXPECT_TRUE(other->ClosedByServer());
}

} // namespace
} // namespace quillpost
