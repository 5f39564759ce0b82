// The session against the Quillpost test server: making it from the preferences and its
// port, the login and the daily time zone, the chain of value commands up to the long poll,
// the long poll's text and answers, interruption for new work, every stop code with its text,
// the pacing of the picks and the back-off, and the presence commands with the messaging
// feature off.
#include "sync/session.h"

#include "calendar/model/store.h"
#include "contacts/addressbook.h"
#include "contacts/contact.h"
#include "contacts/presence.h"
#include "net/guipop.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "platform/rtl/clock.h"
#include "runtime/version.h"
#include "shell/upgradesession.h"
#include "shell/upgradewindow.h"
#include "shell/userdata.h"
#include "sync/session_testing.h"
#include "tests/quillpost/dovecot.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Fixture for the tests that talk to a live server. server_ stays empty until a test calls
// StartServer, so a test can first prepare a configuration. The session then runs on the test's
// own loop: a request such as SyncDoNextPendingOperation starts the chain, the pump helpers carry
// it forward, and the server's transcript shows what was sent.
class SessionServerTest : public SessionTest {
  public:
    // The clock is put back to real time after the base set-up, because some tests pin or advance
    // it and the clock is shared by the whole process.
    void SetUp() override {
        SessionTest::SetUp();
        rtl_clock_real();
    }
    // The session goes first, while its server still exists, so that dropping the server is not
    // seen by a live session as a broken connection. The clock is restored before the base class
    // tears down.
    void TearDown() override {
        SyncTestingReset();
        server_.reset();
        rtl_clock_real();
        SessionTest::TearDown();
    }

    // Replaces any earlier server; the new one gets its own port, so the account is set again
    // here. A failed ASSERT returns from this helper only, not from the test that called it, and
    // the account is then left unset. Bob exists for the tests on contacts' calendars and
    // presence.
    void StartServer(quillpost::Config config = {}) {
        server_ = std::make_unique<quillpost::Server>(std::move(config));
        server_->store().AddUser("alice", "secret", "alice@example.org");
        server_->store().AddUser("bob", "hunter2", "bob@example.org");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        // The port is known once Start has succeeded, and it reaches the session as the part after
        // the colon in the host.
        SetAccount("127.0.0.1:" + std::to_string(server_->plain_port()));
        // The files as the server counts them: a poll carrying them is held.
        prefs_->xfile_last_change_value = 0;
    }

    // The lines the server received, in order.
    std::vector<std::string> Received() const {
        // The transcript holds both directions; 'C' marks the client's lines. The password is
        // already masked there, which is why the tests expect "quillmate_pass ****".
        std::vector<std::string> lines;
        for (const quillpost::TranscriptEntry& e : server_->Transcript())
            if (e.direction == 'C') lines.push_back(e.line);
        return lines;
    }
    // Counts the lines that begin with the prefix, so a short prefix also counts longer commands.
    // A trailing space, as in "xfile_time ", ends the word and keeps longer command names out.
    int CountReceived(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : Received())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // Gives an empty string before the first line has arrived, so callers can compare without
    // checking for an empty transcript.
    std::string LastReceived() const {
        const std::vector<std::string> lines = Received();
        return lines.empty() ? "" : lines.back();
    }

    // Runs the loop until the long poll is held at the server (sent whole or as "xrepeat").
    bool UntilListening(std::chrono::milliseconds limit = 10s) {
        // Is true at once if a poll is already held. After asking for new work, first wait for
        // that work's own command to be counted, and only then call this; otherwise the old poll
        // can satisfy it.
        return PumpUntil(
            [&] {
                // The client's state can say listening before the server has read the line, so the
                // last received line is checked too. Without that, a count taken right afterwards
                // could miss the poll.
                return SyncPopState() == POP_S_LISTENING && SyncIsConnectedAndAuthenticated() &&
                       (LastReceived().rfind("xlisten", 0) == 0 || LastReceived() == "xrepeat");
            },
            limit);
    }

    // Empty outside the span from StartServer to the reset. Resetting it mid-test is allowed, and
    // the tests that run several cases do so.
    std::unique_ptr<quillpost::Server> server_;
};

// ---- making the session ----

struct PortCase {
    // May carry a port after a colon, which the cases below weigh against the connection type.
    const char* host;
    // 0 uses the plain port and upgrades with "stls" where that is offered, 1 uses the plain port
    // and stops if the upgrade is refused, 2 speaks TLS from the start on the secure port.
    int type;
    // The two port preferences. Zero means not set, and the standard 110 or 995 is used in its
    // place.
    int plain, secure;
    int port;
    // Whether a switch to the standard port may be offered. The cases expect it where the
    // preference moved the port away from the standard one and the host names no port.
    bool could_110, could_995;
};

TEST_F(SessionTest, ChoosesThePortFromTheHostTheTypeAndThePortPreferences) {
    // Three cases show the order of precedence. ":2110" beats the preference 7110. ":995" with
    // type 0 does not fit a plain connection, so 7110 is used. ":110" with type 2 does not fit a
    // secure one, so 7995 is used. In these three the host has a colon, so neither switch is
    // offered.
    const PortCase cases[] = {
        {"mail.example.org:2110", 0, 7110, 7995, 2110, false, false},
        {"mail.example.org", 0, 0, 0, 110, false, false},
        {"mail.example.org", 0, 7110, 7995, 7110, true, false},
        {"mail.example.org", 1, 7110, 7995, 7110, true, false},
        {"mail.example.org", 2, 7110, 0, 995, false, false},
        {"mail.example.org", 2, 7110, 7995, 7995, false, true},
        {"mail.example.org:995", 0, 7110, 7995, 7110, false, false},
        {"mail.example.org:110", 2, 7110, 7995, 7995, false, false},
    };
    for (const PortCase& c : cases) {
        // CalendarCreatePop keeps a session whose settings have not changed, so each case starts
        // from none.
        SyncTestingReset();
        SetAccount(c.host);
        prefs_->pop_connection_type = c.type;
        prefs_->default_quillmate_port = c.plain;
        prefs_->default_quillmate_port_secure = c.secure;
        CalendarCreatePop();
        ASSERT_TRUE(sync_pop) << c.host;
        EXPECT_EQ(sync_pop->Port(), c.port) << c.host << " type " << c.type;
        EXPECT_EQ(SyncCouldSwitchToPort110(), c.could_110) << c.host << " type " << c.type;
        EXPECT_EQ(SyncCouldSwitchToPort995(), c.could_995) << c.host << " type " << c.type;
    }
}

TEST_F(SessionTest, NoSessionUntilTheAccountIsSetAndOneAlternativePortAfterTheHost) {
    // With no account set, neither making the session nor asking for the next operation may create
    // one, and the state stays at available.
    CalendarCreatePop();
    EXPECT_FALSE(sync_pop);
    SyncDoNextPendingOperation();
    EXPECT_FALSE(sync_pop);
    EXPECT_EQ(SyncPopState(), POP_S_AVAIL);

    SetAccount("mail.example.org");
    prefs_->default_quillmate_port = 7110;
    // The call records the wish and leaves the making to the queue, so the flag is set while
    // sync_pop is still null. The pump below runs the queue.
    SyncTryAltPort(995);
    EXPECT_TRUE(SyncSwitchingToAltPortNow());
    EXPECT_FALSE(sync_pop) << "the session is made from the call-soon queue, not in the call";
    PumpUntil([] { return sync_pop != nullptr; });
    ASSERT_TRUE(sync_pop);
    // The alternative port is treated like a port typed after the host. This is the ":995" with
    // type 0 case of the port table, so the preference 7110 wins.
    EXPECT_EQ(sync_pop->Port(), 7110) << "type 0 ignores 995 after the colon";
    EXPECT_FALSE(SyncSwitchingToAltPortNow());
    // With 0 the session must be there without pumping the queue.
    SyncTryAltPort(0);
    ASSERT_TRUE(sync_pop);

    SyncTestingReset();
    SetAccount("mail.example.org:2110");
    // The host already ends in ":2110", so adding ":110" would give two ports; the given one is
    // kept.
    SyncTryAltPort(110);
    PumpUntil([] { return sync_pop != nullptr; });
    ASSERT_TRUE(sync_pop);
    EXPECT_EQ(sync_pop->Port(), 2110) << "a host with a colon gets no second port";
}

TEST_F(SessionTest, ChangedSettingsMakeANewSessionAtOnceButNotOnAnAlternativePort) {
    SetAccount("mail.example.org");
    CalendarCreatePop();
    // The old pointers are kept for comparing addresses only. Once a new session has been made
    // they must not be dereferenced.
    GuiPop* first = sync_pop;
    ASSERT_TRUE(first);
    CalendarCreatePop();
    EXPECT_EQ(sync_pop, first) << "nothing changed";

    prefs_->upload_smtp_auth_pass = "new password";
    SyncPrefsChanged();
    EXPECT_TRUE(sync_pop);
    EXPECT_NE(sync_pop, first) << "a new password makes a new session within the call";
    GuiPop* second = sync_pop;
    prefs_->pop_connection_type = 1;
    // SyncPrefsChanged is not needed for this: CalendarCreatePop itself compares the settings with
    // those of the running session.
    CalendarCreatePop();
    EXPECT_NE(sync_pop, second) << "a new connection type too";

    SyncTryAltPort(995);
    // sync_pop is already set here, so waiting for it to be non-null would end at once. The
    // switching flag tells when the queue has made the alternative session.
    PumpUntil([] { return !SyncSwitchingToAltPortNow(); });
    GuiPop* alternative = sync_pop;
    prefs_->upload_pop_server = "other.example.org";
    CalendarCreatePop();
    EXPECT_EQ(sync_pop, alternative) << "a session on an alternative port stays";
}

TEST_F(SessionTest, MakesTheSharedFolderAndListsFilesFirstWhenFavoritesIsMissing) {
    SetAccount("mail.example.org");
    CalendarCreatePop();
    ASSERT_TRUE(sync_pop);
    EXPECT_STREQ(sync_shared_folder.c_str(), FileUserDocuments("Quillmate Shared Files").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(sync_shared_folder.c_str()));
    // The folder has just been made and holds no Favorites, so the file listing is wanted before
    // other file work. The second half creates Favorites first and expects neither flag.
    EXPECT_TRUE(sync_favorites_missing);
    EXPECT_TRUE(sync_get_file_list) << "the listing makes the special folders";
    EXPECT_TRUE(sync_rescan_needed);
    EXPECT_TRUE(disk_watcher);

    std::filesystem::create_directories(std::string(sync_shared_folder.c_str()) + "/Favorites");
    // The check for Favorites is made when a session is created, so the old session has to go
    // before the folder's new content can count.
    SyncTestingReset();
    CalendarCreatePop();
    EXPECT_FALSE(sync_favorites_missing);
    EXPECT_FALSE(sync_get_file_list);
    // The folder lies in the user's documents and outlives the test. Left behind, its Favorites
    // would make the first half fail on the next run.
    std::filesystem::remove_all(sync_shared_folder.c_str());
}

TEST_F(SessionTest, TheLongPollCarriesContactCalendarsOnlyWhenAnyAreShownAndFetched) {
    SetAccount("mail.example.org");
    // The three values are different so that each number in the expected text shows its source: 4
    // for files, 9 for the user's own calendar under the empty owner, 3 for Bob's.
    prefs_->xfile_last_change_value = 4;
    Contact bob;
    bob.SetEmail("bob@example.org");
    Contacts.Add(bob);
    CalendarChangeValueSet("bob@example.org", 3);
    CalendarChangeValueSet("", 9);
    const struct {
        // on_server is whether calendars are kept on the server; without it the text has neither
        // xcal= nor a contact. shared shows all contacts' events, whatever the list below says.
        bool on_server, shared;
        std::vector<const char*> shown;
        const char* text;
    } cases[] = {
        {true, false, {}, "xlisten timeout=60 xcal=9 xfile=4"},
        {true, false, {"me"}, "xlisten timeout=60 xcal=9 xfile=4"},
        {true, false, {""}, "xlisten timeout=60 xcal=9 xfile=4"},
        {true, false, {"bob@example.org"}, "xlisten timeout=60 xcal=9 xfile=4 bob@example.org=3"},
        {true, false, {"me", "me"}, "xlisten timeout=60 xcal=9 xfile=4 bob@example.org=3"},
        {true, true, {"me"}, "xlisten timeout=60 xcal=9 xfile=4 bob@example.org=3"},
        {false, false, {}, "xlisten timeout=60 xfile=4"},
        // Not kept on the server: no contact's calendar is fetched, so none is listened for.
        {false, true, {}, "xlisten timeout=60 xfile=4"},
        {false, false, {"bob@example.org"}, "xlisten timeout=60 xfile=4"},
    };
    for (const auto& c : cases) {
        prefs_->store_calendar_on_server = c.on_server;
        prefs_->calendar_show_shared_events = c.shared;
        // The preferences live through the whole loop, so entries of the previous case must be
        // removed before this case adds its own.
        prefs_->calendar_show_for_list.Clear();
        for (const char* item : c.shown)
            prefs_->calendar_show_for_list.Add(item);
        EXPECT_STREQ(PopListenText().c_str(), c.text);
    }
}

// ---- the chain against the server ----

TEST_F(SessionServerTest, LogsInAndAsksTheValuesBeforeTheLongPoll) {
    StartServer();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening()) << LastReceived();
    // Guards the index 3 used next; a shorter transcript ends the test here instead of reading
    // past the vector.
    ASSERT_GE(Received().size(), 4u);
    EXPECT_EQ(Received()[3].rfind("xfile_time ", 0), 0u) << Received()[3];
    // The order is the contract: greeting and login, then the time zone, then the values, and the
    // poll last, since it holds the connection until something changes. The time zone line depends
    // on the machine, so its prefix is checked above and the received line is put in here
    // unchanged.
    const std::vector<std::string> expected = {
        "capa",
        "quillmate_user alice " + std::string(ProgramVersion()),
        "quillmate_pass ****",
        Received()[3],
        "xfile_version",
        "xget_userdom",
        "xcal_id_range",
        "xfile_url",
        "xfile_quota",
        "xlisten timeout=60 xfile=0",
    };
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(SyncState(), 1);
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Synchronized with server");
    EXPECT_STREQ(prefs_->user_dom.c_str(), "alice@example.org");
    EXPECT_STREQ(prefs_->current_server_version.c_str(), "1.4e");
    EXPECT_STREQ(prefs_->upload_base_url.c_str(), "http://127.0.0.1/quillpost/alice/");
    // The empty owner is the user's own calendar, and 1000 is the first range the test server
    // hands out.
    EXPECT_EQ(CalendarIDRangeGet(""), 1000);
    EXPECT_GT(HeardCount(kSyncNoticeStatus), 5);
}

TEST_F(SessionServerTest, SendsTheTimeZoneAfterALoginAtMostOnceADay) {
    StartServer();
    // Pinned so that the day's limit can be tested to the second. The clock counts microseconds,
    // and the int64_t keeps the product 1.8e15 from overflowing an int.
    rtl_clock_set(int64_t{1'800'000'000} * 1'000'000);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xfile_time "), 1);

    // A new connection of the same session within the day: no time zone.
    CalendarClosePop();
    // Waits until the close has taken effect, so that the next request must connect and log in
    // again.
    PumpUntil([] { return !SyncIsConnectedAndAuthenticated(); });
    // 86,000 seconds is 400 short of a day of 86,400, so the new login must not send the time
    // zone.
    rtl_clock_advance(int64_t{86'000} * 1'000'000);
    SyncDoNextPendingOperation();
    // The password count proves that this is the new login. The inner wait gets 1 ms, so the outer
    // one keeps control of the time limit.
    ASSERT_TRUE(
        PumpUntil([&] { return CountReceived("quillmate_pass") == 2 && UntilListening(1ms); }));
    EXPECT_EQ(CountReceived("xfile_time "), 1);

    // A day after the last request: asked again, sent after the next login.
    CalendarClosePop();
    PumpUntil([] { return !SyncIsConnectedAndAuthenticated(); });
    // 86,000 + 401 = 86,401 seconds since the first request, one second past the day.
    rtl_clock_advance(int64_t{401} * 1'000'000);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(
        PumpUntil([&] { return CountReceived("quillmate_pass") == 3 && UntilListening(1ms); }));
    EXPECT_EQ(CountReceived("xfile_time "), 2);
}

TEST_F(SessionServerTest, TheLongPollCarriesTheChangeValuesAndIsRepeatedShort) {
    StartServer();
    prefs_->store_calendar_on_server = true;
    prefs_->calendar_show_shared_events = true;
    const char* addresses[] = {"bob@example.org", "alice@example.org", "noatsign", "hidden@x.org",
                               "carol@example.org"};
    for (const char* address : addresses) {
        Contact contact;
        contact.SetEmail(address);
        if (std::string(address) == "hidden@x.org")
            contact.SetFlag("calendar_not_show_their_shared_events", true);
        // Without the edit right no id range is asked for this contact, so no "xcal_do_for" lines
        // get between the values and the poll.
        contact.SetCanEditTheirCalendar(false);
        Contacts.Add(contact);
    }
    CalendarChangeValueSet("", 0);
    CalendarChangeValueSet("carol@example.org", 7);
    // Bob's calendar has to be readable by alice at the server. Carol is not a user there, yet her
    // value 7 is still carried, because the text is built from the local contacts.
    server_->store().SetRights("bob", "alice", {true, false});
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(LastReceived(), "xlisten timeout=60 xcal=0 xfile=0 bob@example.org=0 "
                              "carol@example.org=7");

    // An unchanged poll after an interruption goes as "xrepeat".
    const int polls = CountReceived("xlisten");
    // New work for the next tick, which ends the held poll, sends the quota command and polls
    // again.
    sync_get_quota = true;
    SyncEvery1();
    ASSERT_TRUE(PumpUntil(
        [&] { return CountReceived("xrepeat") == 1 || CountReceived("xlisten") > polls; }));
    // The first quota request belonged to the login chain; this is the second.
    EXPECT_EQ(CountReceived("xfile_quota"), 2);
    EXPECT_EQ(CountReceived("xrepeat"), 0) << "another command came between the two polls";
}

TEST_F(SessionServerTest, TheLongPollLeavesOutAddressesThatCannotBeSentAndKeepsToOneLine) {
    StartServer();
    prefs_->calendar_show_shared_events = true;
    prefs_->store_calendar_on_server = true; // contacts' calendars are fetched
    // The addresses are 40 to 42 characters long, 16,690 in all before the spaces and values are
    // added, which puts the limit on the line's length to work.
    for (int i = 0; i < 400; ++i) {
        Contact contact;
        const std::string address =
            "contact" + std::to_string(i) + std::string(20, 'x') + "@example.org";
        contact.SetEmail(address.c_str());
        contact.SetCanEditTheirCalendar(false);
        Contacts.Add(contact);
    }
    // The poll is a list of words of the form address=value. A blank or a tab would split an
    // address into two words, and a second "=" would make the value ambiguous.
    for (const char* bad : {"two words@example.org", "a=b@example.org", "tab\there@example.org"}) {
        Contact contact;
        contact.SetEmail(bad);
        contact.SetCanEditTheirCalendar(false);
        Contacts.Add(contact);
    }
    const AnsiString text = PopListenText();
    // The 2 is for the CR and LF that end a command line.
    EXPECT_LE(text.Length() + 2, GuiPop::kMaxCommandLine);
    EXPECT_EQ(std::string(text.c_str()).find("two words"), std::string::npos);
    EXPECT_EQ(std::string(text.c_str()).find("a=b@"), std::string::npos);
    EXPECT_EQ(std::string(text.c_str()).find('\t'), std::string::npos);
    // Makes sure that the text was not kept short by leaving out the contacts altogether.
    EXPECT_NE(std::string(text.c_str()).find(" contact0xxxx"), std::string::npos);

    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening()) << LastReceived();
    // The same text computed before the login must arrive unchanged, so no step of the chain may
    // alter a change value here.
    EXPECT_EQ(LastReceived(), std::string(text.c_str())) << "the poll is sent, never refused";
}

TEST_F(SessionServerTest, ReadsEachAnswerOfTheLongPoll) {
    StartServer();
    prefs_->store_calendar_on_server = true;
    prefs_->calendar_show_shared_events = true;
    Contact bob;
    bob.SetEmail("bob@example.org");
    bob.SetCanEditTheirCalendar(false);
    Contacts.Add(bob);
    // The server reports Bob's changes to alice only with this right; the later steps on his
    // calendar depend on it.
    server_->store().SetRights("bob", "alice", {true, false});
    CalendarChangeValueSet("", 0);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());

    // Files: "XFILE" asks for the listing; with no listing part linked in, the chain waits
    // for a timed pick rather than polling again at once.
    server_->store().PutFile("alice", "web/a.txt", "a", {}, 0);
    // The new file makes the server's value differ from the xfile=0 in the poll, so the server
    // answers it.
    ASSERT_TRUE(PumpUntil([] { return sync_get_file_list; }, 3s))
        << testing::PrintToString(Received());
    PumpFor(100ms);
    EXPECT_EQ(SyncPopState(), POP_S_AVAIL);
    // Both forms are counted, since a new poll can go out whole or as "xrepeat".
    const int polls = CountReceived("xlisten") + CountReceived("xrepeat");
    PumpFor(300ms);
    EXPECT_EQ(CountReceived("xlisten") + CountReceived("xrepeat"), polls);

    // Listing parts that send their listings and take the change values from the replies, as
    // the real ones do: the chain goes on.
    static std::vector<std::string> owners;
    // The hooks below capture nothing, so what they record must be static, and a static keeps its
    // content when the test is repeated in one process.
    owners.clear();
    // The state is set before the command goes out, because it says which reply is awaited. The
    // reply hook then ends the request.
    SyncWork().file_list = [] {
        SyncSetPopState(POP_XFILE_LIST);
        sync_pop->DoCommand("xfile_liste web,web/*", true, true);
    };
    SyncWork().file_list_reply = [](AnsiString reply) {
        // Ends the request. Left set, the flag would ask for the listing again and the wait below
        // would not finish.
        sync_get_file_list = false;
        // The next poll carries this value. With the old one the server would see a difference and
        // answer at once instead of holding the poll.
        Preferences->xfile_last_change_value = PopResponseIntValue(reply);
    };
    SyncWork().calendar_get_server_list = [] {
        owners.push_back(sync_calendar_list_user.c_str());
        SyncSetPopState(POP_S_GET_LIST);
        AnsiString command = "xcal_list";
        if (!sync_calendar_list_user.IsEmpty())
            command = "xcal_do_for " + sync_calendar_list_user + " xcal_list";
        sync_pop->DoCommand(command, true, true);
    };
    SyncWork().calendar_list_reply = [](AnsiString reply) {
        // Stored under the same owner the request was made for, so that the next poll matches the
        // server and is held.
        CalendarChangeValueSetForced(sync_calendar_list_user,
                                     std::atoi(PopGetValue(reply, "change=").c_str()));
    };
    // The chain was left waiting for a timed pick, and this test makes no ticks, so the new hooks
    // have to be started by hand.
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_get_file_list; }));
    ASSERT_TRUE(UntilListening());

    // The own calendar: "XCAL -" names the user's own (the empty owner).
    server_->store().SetEvent("alice", 1, "subject=\"x\"");
    ASSERT_TRUE(PumpUntil([] { return owners.size() == 1; }));
    EXPECT_EQ(owners[0], "");

    // A contact's calendar: "XCAL bob@example.org".
    server_->store().SetEvent("bob", 1, "subject=\"y\"");
    ASSERT_TRUE(PumpUntil([] { return owners.size() == 2; }, 3s))
        << testing::PrintToString(Received());
    EXPECT_EQ(owners[1], "bob@example.org");
    ASSERT_TRUE(UntilListening());

    // A contact's presence: "XSTATUS bob@example.org PRESENCE" goes to the presence table.
    server_->store().SetPresence("bob", "state=idle ago=5");
    ASSERT_TRUE(PumpUntil([] { return online_find("bob@example.org", false) != nullptr; }));
    // An idle contact is kept as state 2; the presence test further down expects 3 for an online
    // one.
    EXPECT_EQ(online_find("bob@example.org", false)->state, 2);
    ASSERT_TRUE(UntilListening()) << "the chain goes on into the next poll";

    // Words of another case, or a time-out, change nothing.
    sync_get_file_list = false;
    sync_get_calendar_list = false;
    for (const char* answer : {"+OK xfile", "+OK TIMEOUT", "+OK", "+OK Xcal bob@example.org"}) {
        PopListenCallback(answer);
        EXPECT_FALSE(sync_get_file_list) << answer;
        EXPECT_FALSE(sync_get_calendar_list) << answer;
    }
}

TEST_F(SessionServerTest, NewWorkInterruptsTheLongPollWithinASecond) {
    StartServer();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    const int polls = CountReceived("xlisten") + CountReceived("xrepeat");

    // Nothing to do: a tick leaves the poll running.
    SyncEvery1();
    // Gives an unwanted interruption time to reach the server before the counts are compared.
    PumpFor(200ms);
    EXPECT_EQ(SyncPopState(), POP_S_LISTENING);
    EXPECT_EQ(CountReceived("xlisten") + CountReceived("xrepeat"), polls);

    // New work: the next tick ends the poll, sends the work, then polls again.
    SyncReGetUserDom();
    prefs_->user_dom = "";
    SyncEvery1();
    ASSERT_TRUE(PumpUntil([&] { return CountReceived("xget_userdom") == 2; }));
    ASSERT_TRUE(UntilListening());
    // Exactly one more poll: the interrupted one is replaced once, not restarted several times.
    EXPECT_EQ(CountReceived("xlisten") + CountReceived("xrepeat"), polls + 1);
    EXPECT_EQ(server_->Connections(), 1) << "the poll is ended on the same connection";
}

// ---- stop codes ----

struct StopCase {
    // Shown as the trace of a failing case.
    const char* name;
    // Runs after the server has started and the account is set, so it can stop the server, plant a
    // fault or change the login before the first connection.
    std::function<void(SessionServerTest&, quillpost::Server&)> arrange;
    int code;
    // Compared as a prefix, because the connection texts go on with the port, which differs from
    // run to run.
    std::string text; // the failure text, a prefix
    // True for codes 1 and 2, where the connection itself failed; an answer from the server, even
    // a refusal, is not a connection failure.
    bool connect_failure;
    // Whether the timed picks stay on afterwards. Among these cases only the refused login turns
    // them off, since repeating a wrong password cannot help.
    bool automated_after;
};

TEST_F(SessionServerTest, EveryStopCodeStopsTheChainWithItsText) {
    const StopCase cases[] = {
        {"1 no server",
         [](SessionServerTest& t, quillpost::Server& s) {
             // Read before the stop, while the server still has its port; the account must then
             // point at a port where nobody answers.
             const int port = s.plain_port();
             s.Stop();
             t.SetAccount("127.0.0.1:" + std::to_string(port));
         },
         1, "Failed to connect to server (127.0.0.1:", true, true},
        {"2 closed", [](SessionServerTest&, quillpost::Server& s) { s.CloseAfterBytes(60); }, 2,
         "Connection to server closed unexpectedly (127.0.0.1:", true, true},
        {"3 refused poll",
         [](SessionServerTest&, quillpost::Server& s) { s.Refuse("xlisten", "-ERR not now"); }, 3,
         "-ERR not now", false, true},
        {"5 login refused",
         [](SessionServerTest& t, quillpost::Server&) {
             t.prefs_->upload_smtp_auth_pass = "wrong";
         },
         5, "POP Authentication failed (-ERR invalid login)", false, false},
        {"6 not a Quillpost server",
         [](SessionServerTest&, quillpost::Server& s) {
             // Quillpost servers know this command, so a plain refusal of it is taken to mean
             // another kind of server. The next case differs only by the word MSG.
             s.Refuse("quillmate_user", "-ERR unknown command");
         },
         6, "Your email provider must use Quillpost (https://www.quillpost.example/)", false, true},
        {"10 a message",
         [](SessionServerTest&, quillpost::Server& s) {
             // "-ERR MSG " marks a text meant for the user: the prefix is dropped and the rest is
             // shown as it stands.
             s.Refuse("quillmate_user", "-ERR MSG Your account is suspended");
         },
         10, "Your account is suspended", false, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyncTestingReset();
        StartServer();
        c.arrange(*this, *server_);
        bool auth_failed = false;
        static bool* flag = nullptr;
        // The hook captures nothing and reaches the result through this pointer, which is set anew
        // in each pass because auth_failed is a new variable each time.
        flag = &auth_failed;
        SyncWindows().auth_failed = [] { *flag = true; };
        SyncDoNextPendingOperation();
        ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
        // The text can appear before the chain has finished stopping, so the loop runs on a little
        // before the final state is checked.
        PumpFor(100ms);
        EXPECT_EQ(std::string(sync_fail_message.c_str()).rfind(c.text, 0), 0u)
            << sync_fail_message.c_str();
        EXPECT_EQ(SyncFailedConnect(), c.connect_failure);
        EXPECT_EQ(sync_automated, c.automated_after);
        EXPECT_EQ(auth_failed, c.code == 5);
        EXPECT_EQ(SyncPopState(), POP_S_AVAIL);
        EXPECT_EQ(SyncState(), 0);
        EXPECT_STREQ(SyncStatusNow().button.c_str(), "Synchronize");
        // The status line is the fixed sentence followed by the failure text, so the user sees the
        // reason without opening anything.
        EXPECT_EQ(std::string(SyncStatusNow().status.c_str()),
                  "Status: Not synchronized with server. " +
                      std::string(sync_fail_message.c_str()));
        if (c.code != 1) {
            EXPECT_FALSE(SyncIsConnectedAndAuthenticated());
        }
        server_->ClearFaults();
        server_.reset();
    }
}

TEST_F(SessionServerTest, APlainPop3ServerIsToldApartFromAQuillpostServer) {
    // A missing Dovecot fails the test instead of skipping it, so that a machine without it is
    // noticed.
    ASSERT_TRUE(quillpost::Dovecot::Installed())
        << "dovecot-pop3d is not installed (scripts/setup.sh installs it)";
    quillpost::DovecotConfig config;
    config.tls = false;
    config.users.push_back({"carol", "s3cret", {}});
    quillpost::Dovecot dovecot(config);
    std::string error;
    ASSERT_TRUE(dovecot.Start(&error)) << error;
    SetAccount("127.0.0.1:" + std::to_string(dovecot.port()), "carol", "s3cret");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_STREQ(sync_fail_message.c_str(),
                 "Your email provider must use Quillpost (https://www.quillpost.example/)");
    EXPECT_FALSE(SyncFailedConnect());
    EXPECT_EQ(SyncPopState(), POP_S_AVAIL);
    // The clock is real here, so one of the first wait's 10 seconds may already have passed.
    EXPECT_GE(SyncBackoffSecondsLeft(), 9) << "the timed picks wait before they try again";
    EXPECT_LE(SyncBackoffSecondsLeft(), 10);
}

TEST_F(SessionServerTest, LogsInUnderTlsOnTheSecurePortAndAfterStls) {
    quillpost::Config config;
    std::string error;
    ASSERT_TRUE(
        quillpost::WriteTestCertificate(dir_, &config.certificate_file, &config.key_file, &error))
        << error;
    // The test certificate has no known issuer, so it is made trusted itself. The restart follows
    // so that the TLS library takes up the new setting.
    tcp_ssl_set_trusted_file_for_tests(config.certificate_file.c_str());
    tcp_ssl_restart_for_tests();
    StartServer(config);
    for (int type : {2, 0}) {
        SCOPED_TRACE(type);
        SyncTestingReset();
        // One server serves both passes, and the "stls" count below must cover this pass alone.
        server_->ClearTranscript();
        const int port = type == 2 ? server_->tls_port() : server_->plain_port();
        SetAccount("127.0.0.1:" + std::to_string(port));
        prefs_->pop_connection_type = type;
        SyncDoNextPendingOperation();
        ASSERT_TRUE(UntilListening()) << testing::PrintToString(Received());
        EXPECT_TRUE(sync_pop->TlsActive());
        // The secure port is encrypted from the first byte, so "stls" is sent only on the plain
        // port.
        EXPECT_EQ(CountReceived("stls"), type == 0 ? 1 : 0);
        EXPECT_EQ(SyncState(), 1);
    }
    // The session is dropped before TLS is restarted under it. The trusted file is a process-wide
    // setting, so it is removed for the tests that follow.
    SyncTestingReset();
    tcp_ssl_set_trusted_file_for_tests(nullptr);
    tcp_ssl_restart_for_tests();
}

TEST_F(SessionServerTest, ASecureUpgradeRefusedStopsWithItsText) {
    quillpost::Config config;
    std::string error;
    ASSERT_TRUE(
        quillpost::WriteTestCertificate(dir_, &config.certificate_file, &config.key_file, &error))
        << error;
    StartServer(config);
    // The server has a certificate, so the refusal is the sole reason why the upgrade cannot go
    // on.
    server_->Refuse("stls", "-ERR no TLS today");
    prefs_->pop_connection_type = 1;
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_STREQ(sync_fail_message.c_str(),
                 "You are not able to use a secure connection. Try using a regular connection");
    // Type 1 asks for a secure connection, so going on in plain text would expose the password.
    EXPECT_EQ(CountReceived("quillmate_pass"), 0) << "no password after a refused upgrade";
}

TEST_F(SessionServerTest, CancelStopsTheChainWithCanceled) {
    StartServer();
    // The delay holds the chain in the middle of a command, so that the cancel meets one in
    // progress.
    server_->Delay("xfile_version", 2s);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([&] { return CountReceived("xfile_version") == 1; }));
    SyncCancel();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_STREQ(sync_fail_message.c_str(), "Canceled");
    EXPECT_EQ(SyncPopState(), POP_S_AVAIL);
    // Unlike a refused login, a cancel leaves the timed picks on.
    EXPECT_TRUE(sync_automated);
}

TEST_F(SessionServerTest, AServerTooOldOrAProgramTooOldStopsTheTimedPicks) {
    quillpost::Config config;
    config.server_version = "1.2";
    StartServer(config);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_EQ(std::string(sync_fail_message.c_str()),
              "The server (version 1.2) is too old to handle your version (" +
                  std::string(ProgramVersion()) + ")");
    EXPECT_FALSE(sync_automated);
    // The version check stays wanted, so a later request asks the server for its version again.
    EXPECT_TRUE(sync_check_version);
    // Twenty ticks would cover two timed picks of ten seconds.
    for (int i = 0; i < 20; ++i)
        SyncEvery1();
    PumpFor(200ms);
    EXPECT_EQ(CountReceived("xfile_version"), 1) << "no timed pick while stopped";

    SyncTestingReset();
    // StartServer takes the configuration by value, so the same variable can be changed and used
    // again.
    config.server_version = "1.4e";
    config.required_version = "9.0";
    server_.reset();
    StartServer(config);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_EQ(std::string(sync_fail_message.c_str()),
              "Your version (" + std::string(ProgramVersion()) +
                  ") is too old. You need to upgrade to version 9.0 or later");
}

// ---- pacing ----

TEST_F(SessionServerTest, TimedPicksRunEveryTenthSecondAndEverySecondWhileListening) {
    StartServer();
    int picks = 0;
    static int* counter = nullptr;
    counter = &picks;
    // The rescan runs at the head of every pick while it is wanted: it counts the picks.
    SyncWork().rescan_local = [](AnsiString) {
        // The rescan flag has to be set again on each run, or the hook would be called once and
        // stop counting. The counter is reached through a static pointer because the hook captures
        // nothing.
        ++*counter;
        sync_rescan_needed = true;
    };
    for (int i = 0; i < 8; ++i)
        SyncEvery1();
    EXPECT_EQ(picks, 0) << "no session yet, and not the tenth second";
    // The ninth tick after the reset is the first that picks: the eight before it count for
    // nothing, and this one also makes the session.
    SyncEvery1();
    EXPECT_EQ(picks, 1);
    ASSERT_TRUE(UntilListening());
    picks = 0;
    // Called before the list is cleared, so that its notice is not counted against the ticks
    // below.
    SyncStatusChanged();
    heard_.clear();
    for (int i = 0; i < 5; ++i)
        SyncEvery1();
    EXPECT_EQ(picks, 5) << "every second while the long poll runs";
    EXPECT_EQ(HeardCount(kSyncNoticeStatus), 0)
        << "a pick that finds the long poll held shows nothing new";
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Synchronized with server");
}

TEST_F(SessionServerTest, FailuresBackOffAndNewWorkEndsTheWait) {
    StartServer();
    const int port = server_->plain_port();
    // The port was noted first, and the account keeps pointing at it, so each attempt is a failed
    // connection.
    server_->Stop();
    SetAccount("127.0.0.1:" + std::to_string(port));
    rtl_clock_set(int64_t{1'800'000'000} * 1'000'000);
    std::vector<int> waits;
    for (int failure = 0; failure < 8; ++failure) {
        // An empty text is how the loop recognises the next failure; the old one would end the
        // wait at once.
        sync_fail_message = "";
        if (failure == 0) {
            SyncDoNextPendingOperation();
        } else {
            // The timed picks run only once the wait has passed.
            for (int i = 0; i < 10; ++i)
                SyncEvery1();
            // Ten ticks include a timed pick, and the pinned clock has not moved, so it must have
            // been held back.
            EXPECT_TRUE(sync_fail_message.IsEmpty()) << "picked while waiting";
            rtl_clock_advance(int64_t{SyncBackoffSecondsLeft()} * 1'000'000);
            for (int i = 0; i < 10; ++i)
                SyncEvery1();
        }
        ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); })) << failure;
        waits.push_back(SyncBackoffSecondsLeft());
    }
    // The wait doubles from 10 seconds at each failure. After 640 it would be 1,280, and the limit
    // of 900 applies.
    EXPECT_EQ(waits, (std::vector<int>{10, 20, 40, 80, 160, 320, 640, 900}));
    SyncDoNextPendingOperation();
    EXPECT_EQ(SyncBackoffSecondsLeft(), 0) << "an explicit request does not wait";
}

TEST_F(SessionServerTest, ARefusedLoginIsNotRepeatedByTheTicks) {
    StartServer();
    prefs_->upload_smtp_auth_pass = "wrong";
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    // Sixty ticks would make six timed picks, each of them another wrong password at the server.
    for (int i = 0; i < 60; ++i)
        SyncEvery1();
    PumpFor(200ms);
    EXPECT_EQ(CountReceived("quillmate_pass"), 1);
    prefs_->upload_smtp_auth_pass = "secret";
    // The changed password makes a new session, which is allowed to log in again.
    SyncPrefsChanged();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
}

// ---- requests that wait ----

TEST_F(SessionServerTest, UnsatisfyingRepliesWaitForTheNextHourOrSession) {
    StartServer();
    server_->Refuse("xcal_id_range", "-ERR no ranges");
    // Refuse sends whatever answer it is given; this one is a success without an address in it, so
    // the request stays unsatisfied.
    server_->Refuse("xfile_url", "+OK");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    for (int i = 0; i < 3; ++i) {
        sync_get_quota = true; // new work, so that the picks run the chain again
        SyncDoNextPendingOperation();
        // The login chain asked for the quota once, so the first round waits for count 2 and the
        // last for 4.
        ASSERT_TRUE(PumpUntil([&] { return CountReceived("xfile_quota") == i + 2; }));
        ASSERT_TRUE(UntilListening());
    }
    EXPECT_EQ(CountReceived("xcal_id_range"), 1);
    EXPECT_EQ(CountReceived("xfile_url"), 1);

    // The next hour asks again; an id near the end of its block waits again.
    server_->ClearFaults();
    // 1950 lies in the last hundred of its block, so the range is stored and yet counts as nearly
    // used up. Asking again at once would repeat in each chain.
    server_->Refuse("xcal_id_range", "+OK 1950");
    SyncEveryHour();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(
        PumpUntil([&] { return CountReceived("xfile_version") == 2 && UntilListening(1ms); }));
    EXPECT_EQ(CountReceived("xcal_id_range"), 2);
    EXPECT_EQ(CountReceived("xfile_url"), 2);
    EXPECT_EQ(CalendarIDRangeGet(""), 1950);
    sync_get_quota = true;
    SyncDoNextPendingOperation();
    // One request at login, three in the loop and this one make 5; the hourly chain asks for no
    // quota.
    ASSERT_TRUE(
        PumpUntil([&] { return CountReceived("xfile_quota") == 5 && UntilListening(1ms); }));
    EXPECT_EQ(CountReceived("xcal_id_range"), 2);
}

TEST_F(SessionServerTest, AsksForAnIdRangeOnlyWhenTheLastHundredOfTheBlockAreReached) {
    const struct {
        int range;
        bool asked;
    } cases[] = {{1900, false}, {1901, true}, {0, true}, {2500, false}, {999, true}};
    for (const auto& c : cases) {
        SyncTestingReset();
        // Ranges stored by the previous case would decide this one, so the models are dropped
        // before the new range is set.
        FreeModels();
        StartServer();
        // The case 0 stands for no range stored at all.
        if (c.range) CalendarIDRangeSet("", c.range);
        SyncDoNextPendingOperation();
        ASSERT_TRUE(UntilListening()) << c.range;
        EXPECT_EQ(CountReceived("xcal_id_range"), c.asked ? 1 : 0) << c.range;
        server_.reset();
    }
}

TEST_F(SessionServerTest, ContactRangesSkipOwnersThatCannotBeSent) {
    StartServer();
    prefs_->store_calendar_on_server = true;
    prefs_->calendar_show_shared_events = true;
    // At the start of a block, the user's own range needs no request, which leaves the contacts'
    // requests to be seen alone.
    CalendarIDRangeSet("", 1000);
    // This address alone is longer than a whole command line, so no command naming it could be
    // sent.
    const std::string long_owner = std::string(GuiPop::kMaxCommandLine, 'l') + "@example.org";
    const char* owners[] = {"blank owner@example.org", "bob@example.org", "no-right@example.org"};
    for (const char* owner : owners) {
        Contact contact;
        contact.SetEmail(owner);
        // The contacts without this call keep the edit right they start with, which is what makes
        // them candidates for a range.
        if (std::string(owner) == "no-right@example.org") contact.SetCanEditTheirCalendar(false);
        Contacts.Add(contact);
    }
    Contact longest;
    longest.SetEmail(long_owner.c_str());
    Contacts.Add(longest);
    server_->store().SetRights("bob", "alice", {true, true});
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    // Of four contacts one is asked. The blank would split the command, the long address does not
    // fit, and the last has no edit right.
    EXPECT_EQ(CountReceived("xcal_do_for"), 1);
    EXPECT_EQ(CountReceived("xcal_do_for bob@example.org xcal_id_range"), 1);
    EXPECT_GT(CalendarIDRangeGet("bob@example.org"), 0);
}

TEST_F(SessionServerTest, ARefusedContactRangeWithdrawsTheEditRight) {
    StartServer();
    prefs_->store_calendar_on_server = true;
    prefs_->calendar_show_shared_events = true;
    CalendarIDRangeSet("", 1000);
    Contact bob;
    bob.SetEmail("bob@example.org");
    // Bob starts with the edit right, but no right is set for alice at the server, so his range is
    // refused.
    Contacts.Add(bob);
    static AnsiString updated;
    SyncWindows().contact_copy_update_cal_values = [](AnsiString address) { updated = address; };
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xcal_do_for bob@example.org xcal_id_range"), 1);
    EXPECT_FALSE(ContactFind("bob@example.org")->GetCanEditTheirCalendar());
    // Open windows may hold a copy of the contact; the hook tells them whose values changed.
    EXPECT_STREQ(updated.c_str(), "bob@example.org");
}

// A large address book: only the contacts whose calendars this computer follows are asked,
// one request per two seconds of the program's clock, and the withdrawn rights are saved
// together, not at each refusal.
TEST_F(SessionServerTest, ContactRangesAreAskedForFollowedCalendarsAtABoundedRateAndSavedTogether) {
    StartServer();
    CalendarIDRangeSet("", 1000);
    // Strangers have no account on the server, so each of their requests is refused and withdraws
    // one right.
    constexpr int kStrangers = 40;
    for (int i = 0; i < kStrangers; ++i) {
        Contact contact;
        contact.SetEmail(("stranger" + std::to_string(i) + "@example.org").c_str());
        Contacts.Add(contact);
    }
    Contact hidden;
    hidden.SetEmail("hidden@example.org");
    hidden.SetFlag("calendar_not_show_their_shared_events", true);
    Contacts.Add(hidden);
    Contact bob;
    bob.SetEmail("bob@example.org");
    Contacts.Add(bob);
    server_->store().SetRights("bob", "alice", {true, true});
    const std::string book = ContactsFile().c_str();
    std::filesystem::remove(book); // the program's data folder is shared by the tests
    // Pinned, so that the two seconds between requests pass only when the test advances the clock.
    rtl_clock_set(1'800'000'000LL * 1'000'000);

    // Not following contacts' calendars: nobody is asked.
    prefs_->store_calendar_on_server = true;
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xcal_do_for"), 0);

    // Following them: one request, then none until two seconds have passed.
    prefs_->calendar_show_shared_events = true;
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([&] { return CountReceived("xcal_do_for") == 1; }));
    ASSERT_TRUE(UntilListening());
    // Ticks do not move the pinned clock, so they may not release the next request.
    for (int i = 0; i < 3; ++i)
        SyncEvery1();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xcal_do_for"), 1) << "the next request waits for the clock";
    // The first request is already out. Forty more rounds, one request each, reach 41: the forty
    // strangers and Bob.
    for (int asked = 1; asked < kStrangers + 1; ++asked) {
        rtl_clock_advance(2'000'000);
        SyncDoNextPendingOperation();
        ASSERT_TRUE(PumpUntil([&] { return CountReceived("xcal_do_for") == asked + 1; })) << asked;
        ASSERT_TRUE(UntilListening());
        // At the half-way mark many rights have been withdrawn, but the file removed above must
        // still be missing.
        if (asked == kStrangers / 2) {
            EXPECT_FALSE(std::filesystem::exists(book))
                << "no save at each refusal: the address book waits for the batch";
        }
    }
    EXPECT_EQ(CountReceived("xcal_do_for bob@example.org xcal_id_range"), 1);
    EXPECT_EQ(CountReceived("xcal_do_for hidden@"), 0) << "a hidden calendar is not followed";
    EXPECT_GT(CalendarIDRangeGet("bob@example.org"), 0);
    for (int i = 0; i < kStrangers; ++i) {
        const std::string address = "stranger" + std::to_string(i) + "@example.org";
        // The space after the address ends the word, so the whole owner is matched.
        EXPECT_EQ(CountReceived("xcal_do_for " + address + " "), 1) << address;
        EXPECT_FALSE(ContactFind(address.c_str())->GetCanEditTheirCalendar()) << address;
    }
    // The round of the list after the last answer asks for nobody: every withdrawn right is
    // saved at once, and nothing is asked again.
    for (int i = 0; i < 3; ++i) {
        rtl_clock_advance(2'000'000);
        SyncDoNextPendingOperation();
        ASSERT_TRUE(UntilListening());
    }
    EXPECT_EQ(CountReceived("xcal_do_for"), kStrangers + 1);
    ASSERT_TRUE(std::filesystem::exists(book));
    std::ifstream in(book);
    std::stringstream text;
    text << in.rdbuf();
    int flags = 0;
    // Counts the occurrences; the step of one past each find keeps the search from finding the
    // same place again.
    for (size_t at = 0;
         (at = text.str().find("can_not_edit_their_calendar", at)) != std::string::npos; ++at)
        ++flags;
    // One flag for each stranger; Bob, whose range was granted, and the hidden contact, who was
    // not asked, have none.
    EXPECT_EQ(flags, kStrangers);
}

// ---- replies of the parts built on the session ----

TEST_F(SessionServerTest, AnUploadRefusedForTheQuotaHoldsUploadsButTheChainGoesOn) {
    StartServer();
    server_->store().SetQuota("alice", 1);
    // An upload part that sends one file bigger than the quota.
    static int uploads = 0;
    // The static keeps its value when the test is repeated, so it is set back here.
    uploads = 0;
    SyncWork().file_save = [] {
        // False means that nothing was sent and the chain goes on to its next step. Without the
        // count, the same file would be offered on each pick after the hold ends.
        if (uploads > 0 || quota_exceeded) return false;
        ++uploads;
        SyncSetPopState(POP_XFILE_PUT);
        return sync_pop->PutFile("web/big.bin", AnsiString(std::string(4000, 'b').c_str()), 0,
                                 false, "");
    };
    SyncDoNextPendingOperation();
    // The refusal is an answer to one command, not a stop, so the chain must still reach the poll.
    ASSERT_TRUE(UntilListening()) << testing::PrintToString(Received());
    EXPECT_TRUE(quota_exceeded);
    EXPECT_STREQ(sync_fail_message.c_str(), "-ERR quota exceeded");
    EXPECT_FALSE(SyncIsSynchronized());
    EXPECT_STREQ(SyncStatusNow().status.c_str(),
                 "Status: Not synchronized with server. -ERR quota exceeded");
    EXPECT_STREQ(SyncStatusNow().button.c_str(), "Synchronize");
    SyncDoNextPendingOperation();
    // The hold ends with an explicit request. The hook has no second file to offer, so the session
    // counts as synchronized again.
    EXPECT_FALSE(quota_exceeded) << "new work ends the hold";
    EXPECT_TRUE(SyncIsSynchronized());
}

TEST_F(SessionServerTest, TheCalendarListRequestEndsWithAReplyButNotWithAFailure) {
    StartServer();
    prefs_->store_calendar_on_server = true;
    SyncWork().calendar_get_server_list = [] {
        SyncSetPopState(POP_S_GET_LIST);
        sync_pop->DoCommand("xcal_list", true, true);
    };
    server_->Refuse("xcal_list", "-ERR no list");
    sync_get_calendar_list = true;
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_FALSE(sync_get_calendar_list) << "an error reply ends the request";
    EXPECT_STREQ(sync_fail_message.c_str(), "-ERR no list");

    // A connection that breaks during the listing keeps the request.
    server_->ClearFaults();
    // The delay leaves time to break the connection after the command has arrived and before its
    // reply.
    server_->Delay("xcal_list", 300ms);
    sync_get_calendar_list = true;
    sync_fail_message = "";
    SyncDoNextPendingOperation();
    // The first "xcal_list" is the one refused above.
    ASSERT_TRUE(PumpUntil([&] { return CountReceived("xcal_list") == 2; }));
    server_->CloseAfterBytes(0);
    ASSERT_TRUE(PumpUntil([] { return !sync_fail_message.IsEmpty(); }));
    EXPECT_TRUE(SyncFailedConnect()) << sync_fail_message.c_str();
    // The listing was never answered, so the request has to survive for the next connection.
    EXPECT_TRUE(sync_get_calendar_list);
}

TEST_F(SessionServerTest, AnUpgradeAsksForItsDownloadNameAfterTheValuesAndBeforeThePoll) {
    StartServer();
    server_->store().AddInstaller("1.5b", "1.5b/quillmate", "installer bytes");
    // The window belongs to the program, not to the test, which must not delete it.
    TUpgrade* window = UpgradeWindowCreate();
    window->version = "1.5b";
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening()) << testing::PrintToString(Received());
    const std::vector<std::string> lines = Received();
    const auto at = [&](const std::string& line) {
        // A line that was not sent gives the size of the list. The second comparison then fails,
        // so a missing command cannot pass as an early one.
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(at("xfile_quota"), at("xquillmate_download_name 1.5b"));
    // The last line is the poll, so the name has to be asked for before it.
    EXPECT_LT(at("xquillmate_download_name 1.5b"), static_cast<long>(lines.size()) - 1);
    EXPECT_STREQ(window->download_name.c_str(), "1.5b/quillmate");
    // The window stays, as in the program (it lives until shutdown); its offer is forgotten.
    window->version = "";
    window->download_name = "";
    window->download_names.clear();
}

TEST_F(SessionServerTest, AnUpgradeNameTheServerDoesNotGiveIsNotAskedAgainAtOnce) {
    StartServer();
    server_->store().AddInstaller("1.5b", "1.5b/quillmate", "installer bytes");
    SyncInstallUpgradeHooks();
    TUpgrade* window = UpgradeWindowCreate();
    // The server has no installer for this version and gives no name, so the request stays open.
    window->version = "9.9";
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening()) << testing::PrintToString(Received());
    // Each round runs the whole chain once more, which gives the unanswered request three chances
    // to be repeated.
    for (int i = 0; i < 3; ++i) {
        sync_get_quota = true;
        SyncDoNextPendingOperation();
        ASSERT_TRUE(PumpUntil([&] { return CountReceived("xfile_quota") == i + 2; }));
        ASSERT_TRUE(UntilListening());
    }
    EXPECT_EQ(CountReceived("xquillmate_download_name 9.9"), 1);

    // Another version is asked for at once.
    window->version = "1.5b";
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([&] { return !window->download_name.IsEmpty(); }));
    EXPECT_EQ(CountReceived("xquillmate_download_name 1.5b"), 1);
    // The hooks are global; empty ones are put back so that later tests are not affected.
    SetUpgradeSyncHooks(UpgradeSyncHooks());
    window->version = "";
    window->download_name = "";
    window->download_names.clear();
}

// ---- quota ----

TEST_F(SessionServerTest, KeepsTheQuotaInSixtyFourBits) {
    StartServer();
    // The reply counts in units of 1,024 bytes: 3,000,000,000 of them are 3,072,000,000,000 bytes,
    // far past 32 bits.
    server_->Refuse("xfile_quota", "+OK cur=3000000000 max=0");
    static int refreshed = 0;
    SyncWindows().refresh_quota_caption = [] { ++refreshed; };
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(SyncQuotaCur(), int64_t{3'000'000'000} * 1024);
    EXPECT_EQ(SyncQuotaMax(), 0);
    EXPECT_EQ(refreshed, 1);
    struct QuotaCase {
        const char* reply;
        int64_t cur, max;
    };
    // The cases build on each other, since a value that a reply does not give is kept. 1500 gives
    // 1,536,000, and 20 then gives a maximum of 20,480. The error changes neither. The number too
    // long for 64 bits is passed over, while the 5 beside it is still read as 5,120.
    const QuotaCase cases[] = {
        {"+OK cur=1500 max=0", 1'536'000, 0},
        {"+OK max=20", 1'536'000, 20'480},
        {"-ERR no quota", 1'536'000, 20'480},
        {"+OK cur=99999999999999999999 max=5", 1'536'000, 5'120},
    };
    for (const QuotaCase& c : cases) {
        PopGetQuotaCallback(c.reply);
        EXPECT_EQ(SyncQuotaCur(), c.cur) << c.reply;
        EXPECT_EQ(SyncQuotaMax(), c.max) << c.reply;
    }
}

// ---- presence ----

TEST_F(SessionServerTest, PresenceCommandsStaySilentWithTheMessagingFeatureOff) {
    StartServer();
    server_->store().SetPresence("bob", "state=online");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    // Idle for 30 seconds, then active again: both changes would be worth sending if the feature
    // were on.
    SyncSetStatus(2, static_cast<int32_t>(rtl_time()) - 30, "");
    ASSERT_TRUE(UntilListening());
    SyncSetStatus(1, static_cast<int32_t>(rtl_time()) - 5, "");
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xstatus_set"), 0);
    EXPECT_EQ(CountReceived("xcontact_status"), 0);
    // Called directly, both commands must report that nothing was sent.
    EXPECT_FALSE(PopXStatusSet());
    EXPECT_FALSE(PopXContactStatus());

    // The contacts' presence is asked for once per connection when the flag is set.
    prefs_->show_messaging_options = true;
    SyncPrefsChanged();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(
        PumpUntil([&] { return CountReceived("xcontact_status") == 1 && UntilListening(1ms); }));
    EXPECT_TRUE(sync_contact_status_got);
    ASSERT_TRUE(online_find("bob@example.org", false));
    // The "state=online" set at the server before the login.
    EXPECT_EQ(online_find("bob@example.org", false)->state, 3);
    SyncDoNextPendingOperation();
    PumpFor(200ms);
    // The flag from the first answer holds for the connection, so another chain does not ask
    // again.
    EXPECT_EQ(CountReceived("xcontact_status"), 1);
    EXPECT_EQ(CountReceived("xstatus_set"), 0) << "the feature switch stays off";
}

// ---- deferred deletion ----

TEST_F(SessionServerTest, ASessionReplacedInsideItsOwnCallbackIsDeletedAfterIt) {
    StartServer();
    static SessionServerTest* self = nullptr;
    static GuiPop* replaced = nullptr;
    // The hook captures nothing, so the fixture is reached through this static.
    self = this;
    // Inside the quota reply (within the session's own completion) the password changes.
    SyncWindows().refresh_quota_caption = [] {
        // The new session asks for its quota too and comes back here; without the check it would
        // be replaced in turn.
        if (replaced) return;
        replaced = sync_pop;
        self->prefs_->upload_smtp_auth_pass = "hunter3";
        // The server must know the new password before the new session logs in, or its login would
        // be refused.
        self->server_->store().AddUser("alice", "hunter3", "alice@example.org");
        // Replaces the session while its own completion is still on the stack. The old object has
        // to live until that call has returned.
        SyncPrefsChanged();
    };
    SyncDoNextPendingOperation();
    ASSERT_TRUE(
        PumpUntil([&] { return CountReceived("quillmate_pass") == 2 && UntilListening(1ms); }));
    // Compares the address only; the old session may be gone by now.
    EXPECT_NE(sync_pop, replaced);
    EXPECT_EQ(server_->Connections(), 2) << "the new session logged in on its own connection";
    // A static outlives the test; left set, the hook would do nothing when the test is repeated.
    replaced = nullptr;
}

} // namespace
