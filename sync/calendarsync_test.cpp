// The calendar's copy on the server, against the Quillpost test server with the real calendar
// store and its files: two computers of one user saving and receiving events through the
// long poll, the listing and the fetches; deletions kept in "calendar.del" across a restart;
// events the server no longer has, with the question asked from the message loop; a fetch
// the server refuses; a contact's calendar with its rights and its owner's letter case; the
// replies to a save.
#include "sync/calendarsync.h"

#include "calendar/model/daylists.h"
#include "calendar/model/delete.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/store.h"
#include "foundation/timeconv.h"
#include "contacts/addressbook.h"
#include "contacts/addressbookpage_testing.h"
#include "contacts/contact.h"
#include "controls/zrichedit.h"
#include "lang/confirm_testing.h"
#include "lang/guiconfirm.h"
#include "net/guipop.h"
#include "net/tcpstate.h"
#include "net/tcptest_testing.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/stdctrls.h"
#include "prefs/store/accounts.h"
#include "runtime/scheduler.h"
#include "shell/messagequeue.h"
#include "sync/session.h"
#include "sync/session_testing.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using qm::lang::test::ModalSteps;

namespace {

std::vector<std::string> shown_messages;

int RecordMessage(const ConfirmParameters& confirm) {
    std::string text;
    for (int i = 0; i < confirm.Lines.Count(); ++i)
        text += std::string(i ? " " : "") + confirm.Lines.Item(i).c_str();
    shown_messages.push_back(text);
    return 1;
}

// Raised while the session's completion runs: the test wraps the session's callback.
int in_completion = 0;
PopCompletion session_completion;
void WrappedCompletion(void*, int id, int code, AnsiString text) {
    ++in_completion;
    session_completion(id, code, text);
    --in_completion;
}
void WrapCompletion() {
    ASSERT_TRUE(sync_pop);
    session_completion = sync_pop->OnCompletion;
    sync_pop->OnCompletion = PopCompletion(&WrappedCompletion, nullptr);
}

// The file as it stands once the calendar's saves under way have taken their place.
std::string ReadAll(const std::string& path) {
    CalendarEventSaveDiskFinish();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The question's message as one line (the window breaks long ones between words).
std::string Flat(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    for (size_t at; (at = text.find('\n')) != std::string::npos;)
        text.replace(at, 1, " ");
    for (size_t at; (at = text.find("  ")) != std::string::npos;)
        text.erase(at, 1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class CalendarSyncTest : public SessionTest {
  public:
    void SetUp() override {
        SessionTest::SetUp();
        rtl_clock_real();
        Application->Initialize();
        ConfirmCreationCheck();
        shown_messages.clear();
        SetQueuedMessageShow(&RecordMessage);
        SyncCalendarClear();
        SyncCalendarStart();
    }
    void TearDown() override {
        SyncTestingReset();
        SyncCalendarClear();
        CalendarModelCalls = CalendarModelHooks();
        server_.reset();
        WaitingMessagesFree();
        SetQueuedMessageShow(nullptr);
        ConfirmFree();
        rtl_clock_real();
        for (auto& prefs : computers_)
            if (Preferences == prefs.get()) Preferences = prefs_.get();
        SessionTest::TearDown();
        computers_.clear();
    }

    void StartServer(quillpost::Config config = {}) {
        server_ = std::make_unique<quillpost::Server>(std::move(config));
        server_->store().AddUser("alice", "secret", "alice@example.org");
        server_->store().AddUser("bob", "hunter2", "bob@example.org");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        UseAccount(*prefs_);
    }
    void UseAccount(TPreferences& p) {
        p.upload_pop_server = ("127.0.0.1:" + std::to_string(server_->plain_port())).c_str();
        p.upload_email = "alice@example.org";
        p.upload_smtp_server = "127.0.0.1";
        p.upload_smtp_auth_user = "alice";
        p.upload_smtp_auth_pass = "secret";
        p.AccountsInit();
        p.xfile_last_change_value = 0;
        p.store_calendar_on_server = true;
    }

    // Another computer of the same user, or this one started again (same folder): the session,
    // the queues and the store as at the start of a run, then the calendar loaded from the
    // computer's files.
    void SwitchTo(const std::string& name) {
        SyncTestingReset();
        SyncCalendarClear();
        SyncCalendarStart();
        CalendarEventsFreeAll();
        CalendarChangeValues.SetCount(0);
        if (name.empty()) {
            Preferences = prefs_.get();
        } else {
            std::filesystem::create_directories(dir_ + "/" + name + "/user");
            std::filesystem::create_directories(dir_ + "/" + name + "/program");
            computers_.push_back(std::make_unique<TPreferences>(
                PrefsFolders{(dir_ + "/" + name + "/user/").c_str(),
                             (dir_ + "/" + name + "/program/").c_str()}));
            Preferences = computers_.back().get();
            UseAccount(*Preferences);
        }
        CalendarEventLoadDisk();
    }

    // A third computer of alice's, speaking the protocol itself.
    std::unique_ptr<quillpost::RawClient> Other(const std::string& user = "alice",
                                                const std::string& password = "secret") {
        auto client = std::make_unique<quillpost::RawClient>();
        EXPECT_TRUE(client->Connect(server_->plain_port()));
        client->ReadLine();
        EXPECT_EQ(client->Command("user " + user), "+OK");
        EXPECT_EQ(client->Command("pass " + password), "+OK logged in");
        return client;
    }

    std::vector<std::string> Received() const {
        std::vector<std::string> lines;
        for (const quillpost::TranscriptEntry& e : server_->Transcript())
            if (e.direction == 'C') lines.push_back(e.line);
        return lines;
    }
    int CountReceived(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : Received())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    bool UntilListening(std::chrono::milliseconds limit = 10s) {
        return PumpUntil(
            [&] {
                const std::vector<std::string> lines = Received();
                const std::string last = lines.empty() ? "" : lines.back();
                return SyncPopState() == POP_S_LISTENING &&
                       (last.rfind("xlisten", 0) == 0 || last == "xrepeat");
            },
            limit);
    }

    // Runs the loop until the long poll is held again after a command with the prefix was sent.
    bool UntilListeningAfter(const std::string& prefix, std::chrono::milliseconds limit = 10s) {
        return PumpUntil(
            [&] {
                const std::vector<std::string> lines = Received();
                size_t sent = lines.size();
                for (size_t i = 0; i < lines.size(); ++i)
                    if (lines[i].rfind(prefix, 0) == 0) sent = i;
                if (sent == lines.size() || SyncPopState() != POP_S_LISTENING) return false;
                const std::string& last = lines.back();
                return last.rfind("xlisten", 0) == 0 || last == "xrepeat";
            },
            limit);
    }

    // A new own event, stored as the event editor stores it.
    static int32_t Save(const char* name, int32_t start = 1'800'000'000) {
        CalendarEvent event;
        event.x_name = name;
        event.x_event_start = start;
        event.x_duration = 3600;
        EXPECT_TRUE(CalendarEventSave(event, false, true));
        return CalendarEvents.Item(CalendarEvents.Count() - 1)->id.id;
    }
    // The store: "number owner name p_change" per event, sorted.
    static std::vector<std::string> Events() {
        std::vector<std::string> rows;
        for (int i = 0; i < CalendarEvents.Count(); ++i) {
            const CalendarEvent& e = *CalendarEvents.Item(i);
            rows.push_back(std::to_string(e.id.id) + " " + e.id.user.c_str() + "|" +
                           e.x_name.c_str() + "|" + std::to_string(e.p_change));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static const CalendarEvent* Find(int32_t number, const char* owner = "") {
        EventID id;
        id.id = number;
        id.user = owner;
        const int index = CalendarEventFindIndex(id);
        return index < 0 ? nullptr : CalendarEvents.Item(index);
    }
    std::string AccountFile(const char* name) const {
        return FileUserAccount(AnsiString(name)).c_str();
    }
    size_t ServerEvents(const std::string& owner = "alice") const {
        return server_->store().CalendarList(owner).size();
    }

    std::unique_ptr<quillpost::Server> server_;
    std::vector<std::unique_ptr<TPreferences>> computers_;
};

// ---- two computers of one user ----

TEST_F(CalendarSyncTest, TwoComputersOfOneUserSeeEachOthersEventsThroughTheLongPoll) {
    StartServer();
    SwitchTo("laptop");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    const int32_t lunch = Save("Lunch");
    const int32_t tea = Save("Tea");
    ASSERT_TRUE(PumpUntil([&] { return ServerEvents() == 2 && SyncSaveList.Count() == 0; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_GT(lunch, 1000) << "numbers come from the id range the server gave";
    ASSERT_TRUE(Find(lunch) && Find(tea));
    EXPECT_EQ(Find(lunch)->p_change, 1);
    EXPECT_EQ(Find(tea)->p_change, 2);
    EXPECT_EQ(CalendarChangeValueGet(""), 2) << "each save reply is the next change value";
    EXPECT_EQ(CountReceived("xcal_set " + std::to_string(lunch) + " "), 1);
    EXPECT_NE(ReadAll(AccountFile("calendar.txt")).find("p_change=\"2\""), std::string::npos)
        << "the change numbers are kept in the calendar file";

    // The desktop starts empty: its poll carries the change value 0, the server says XCAL,
    // the listing names both events and each is fetched and merged.
    SwitchTo("desktop");
    EXPECT_TRUE(Events().empty());
    server_->ClearTranscript();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return CalendarEvents.Count() == 2; }));
    ASSERT_TRUE(UntilListening());
    const std::string l = std::to_string(lunch), t = std::to_string(tea);
    EXPECT_EQ(Events(), (std::vector<std::string>{l + " |Lunch|1", t + " |Tea|2"}));
    EXPECT_EQ(CalendarChangeValueGet(""), 2);
    EXPECT_EQ(CountReceived("xcal_list"), 1);
    EXPECT_EQ(CountReceived("xcal_get"), 2);

    // A third computer renames the tea: one listing, one fetch, the merge replaces it.
    auto other = Other();
    EXPECT_EQ(other->Command("xcal_set " + t + " x_name=\"Tea at five\" x_duration=\"3600\""),
              "+OK id=" + t + " p_change=\"3\"");
    ASSERT_TRUE(PumpUntil([&] { return Find(tea) && Find(tea)->p_change == 3; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(Events(), (std::vector<std::string>{l + " |Lunch|1", t + " |Tea at five|3"}));
    EXPECT_EQ(CountReceived("xcal_get"), 3);
    EXPECT_EQ(CountReceived("xcal_get " + t), 2);

    // It deletes the lunch: one of two events goes without a question.
    EXPECT_EQ(other->Command("xcal_del " + l), "+OK 4");
    ASSERT_TRUE(PumpUntil([&] { return !Find(lunch); }));
    ASSERT_TRUE(UntilListening());
    EXPECT_FALSE(SyncCalendarQuestionPending());
    EXPECT_EQ(Events(), (std::vector<std::string>{t + " |Tea at five|3"}));
    EXPECT_EQ(CalendarChangeValueGet(""), 4);
    EXPECT_EQ(ReadAll(AccountFile("calendar.txt")).find("Lunch"), std::string::npos);

    // The laptop, started again, catches up the same way.
    SwitchTo("laptop");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([&] { return CalendarChangeValueGet("") == 4; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(Events(), (std::vector<std::string>{t + " |Tea at five|3"}));
}

// ---- deletions across a restart ----

TEST_F(CalendarSyncTest, DeletionsWaitInCalendarDelAcrossARestart) {
    StartServer();
    SwitchTo("");
    const int32_t a = Save("A"), b = Save("B"), c = Save("C"), d = Save("D");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([&] { return ServerEvents() == 4 && SyncSaveList.Count() == 0; }));
    ASSERT_TRUE(UntilListening());

    // Deleted while the calendar is not kept on the server: the deletions wait in the file.
    Preferences->store_calendar_on_server = false;
    for (int32_t number : {a, b, c})
        CalendarEventDelete(*Find(number));
    EXPECT_EQ(ReadAll(AccountFile("calendar.del")), std::to_string(a) + " \r\n" +
                                                        std::to_string(b) + " \r\n" +
                                                        std::to_string(c) + " \r\n");
    PumpFor(300ms);
    EXPECT_EQ(CountReceived("xcal_del"), 0);

    // Started again: the model reads the file back into the queue, and the server is told.
    // One deletion the server refuses is reported and not tried again.
    SwitchTo("");
    Preferences->store_calendar_on_server = true;
    EXPECT_EQ(SyncDelList.Count(), 3);
    EXPECT_EQ(Events(), (std::vector<std::string>{std::to_string(d) + " |D|4"}));
    server_->store().DeleteEvent("alice", b);
    server_->ClearTranscript();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return SyncDelList.Count() == 0; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xcal_del"), 3);
    EXPECT_FALSE(std::filesystem::exists(AccountFile("calendar.del")))
        << "the file never exists empty";
    EXPECT_EQ(ServerEvents(), 1u);
    PumpUntil([] { return !shown_messages.empty(); }, 2s);
    ASSERT_EQ(shown_messages.size(), 1u);
    EXPECT_EQ(shown_messages[0],
              "Failed to delete calendar event from server. Error message: -ERR no such event");
    EXPECT_EQ(Events(), (std::vector<std::string>{std::to_string(d) + " |D|4"}));
}

// ---- events the server no longer has ----

struct GoneCase {
    int stored;       // own events stored on the server and here
    int deleted;      // how many of them another computer deletes
    int answer;       // 0 no question expected; 1 "Delete Them"; 7 "Keep Them"; 2 closed
    size_t left_here; // stored events here afterwards (the unsent one not counted)
    size_t on_server; // events on the server afterwards
};

TEST_F(CalendarSyncTest, EventsGoneFromTheServerGoAfterAQuestionFromTheMessageLoop) {
    const GoneCase cases[] = {
        {10, 2, 0, 8, 8}, {10, 3, 1, 7, 7}, {10, 3, 7, 10, 10},
        {1, 1, 2, 1, 1},  {2, 2, 1, 0, 0},  {3, 1, 0, 2, 2},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + " deleted " +
                     std::to_string(c.deleted) + " answer " + std::to_string(c.answer));
        StartServer();
        SwitchTo("");
        for (int i = 1; i <= c.stored; ++i) {
            const std::string name = "event " + std::to_string(i);
            const long long change = server_->store().SetEvent(
                "alice", 100 + i, "x_name=\"" + name + "\" x_duration=\"60\"");
            CalendarEvent event;
            event.id.id = 100 + i;
            event.x_name = name.c_str();
            event.x_duration = 60;
            event.p_change = static_cast<int32_t>(change);
            CalendarEventCalculate(event);
            CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
        }
        // Never stored on the server: never counted as gone, whatever the listing says.
        CalendarEvent unsent;
        unsent.id.id = 999;
        unsent.x_name = "unsent";
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(unsent)));
        for (int i = 1; i <= c.deleted; ++i)
            server_->store().DeleteEvent("alice", 100 + i);
        CalendarChangeValueSetForced("", 0);

        struct Seen {
            bool asked = false;
            int in_socket_callback = -1, in_completion = -1;
            std::string text, buttons;
        } seen;
        const int answer = c.answer;
        ModalSteps steps({[&seen, answer] {
                             seen.asked = true;
                             seen.in_socket_callback = tcp_doing_callback();
                             seen.in_completion = in_completion;
                             seen.text = Flat(Confirm->message->Text().c_str());
                             seen.buttons = std::string(Confirm->FirstButton->Caption().c_str()) +
                                            "|" + Confirm->SecondButton->Caption().c_str();
                             if (answer == 1)
                                 Confirm->SecondButton->Click();
                             else if (answer == 7)
                                 Confirm->FirstButton->Click();
                             else
                                 Confirm->Close();
                         }},
                         [] { return Confirm && Confirm->Visible(); });
        SyncDoNextPendingOperation();
        WrapCompletion();
        ASSERT_TRUE(PumpUntil([&] {
            return CountReceived("xcal_list") >= 1 && !SyncCalendarQuestionPending() &&
                   SyncSaveList.Count() == 0 && SyncPopState() == POP_S_LISTENING;
        }));
        EXPECT_EQ(seen.asked, c.answer != 0) << seen.text;
        if (c.answer != 0) {
            EXPECT_EQ(seen.in_socket_callback, 0) << "asked from the message loop";
            EXPECT_EQ(seen.in_completion, 0) << "not inside the session's callback";
            EXPECT_EQ(seen.text,
                      std::to_string(c.deleted) +
                          " of your calendar events have been deleted while you used the "
                          "calendar from another location. Are you sure you want these "
                          "deleted from your copy on this computer too?");
            EXPECT_EQ(seen.buttons, "Keep Them|Delete Them");
        }
        EXPECT_EQ(static_cast<size_t>(CalendarEvents.Count()), c.left_here + 1);
        EXPECT_TRUE(Find(999)) << "the event never sent stays";
        EXPECT_EQ(ServerEvents(), c.on_server);
        if (c.answer == 7 || c.answer == 2) {
            for (int i = 1; i <= c.deleted; ++i) {
                const CalendarEvent* kept = Find(100 + i);
                ASSERT_TRUE(kept);
                EXPECT_GT(kept->p_change, 0) << "sent again and stored anew";
                EXPECT_TRUE(server_->store().GetEvent("alice", 100 + i));
            }
        }
        const std::string file = ReadAll(AccountFile("calendar.txt"));
        for (int i = 1; i <= c.stored; ++i) {
            const bool here = Find(100 + i) != nullptr;
            EXPECT_EQ(file.find("x_name=\"event " + std::to_string(i) + "\"") != std::string::npos,
                      here)
                << "the file follows the store, event " << i;
        }
        SyncTestingReset();
        SyncCalendarClear();
        SyncCalendarStart();
        CalendarEventsFreeAll();
        server_.reset();
        std::filesystem::remove(AccountFile("calendar.txt"));
    }
}

// ---- a fetch the server refuses ----

TEST_F(CalendarSyncTest, AFetchTheServerRefusesIsDroppedAndTheRestGoOn) {
    StartServer();
    for (int id : {5, 9, 12})
        server_->store().SetEvent("alice", id, "x_name=\"e" + std::to_string(id) + "\"");
    SwitchTo("");
    server_->Refuse("xcal_get", "-ERR event unreadable");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListeningAfter("xcal_list"));
    const std::vector<std::string> lines = Received();
    std::vector<std::string> fetches;
    for (const std::string& line : lines)
        if (line.rfind("xcal_get", 0) == 0) fetches.push_back(line);
    EXPECT_EQ(fetches, (std::vector<std::string>{"xcal_get 12", "xcal_get 9", "xcal_get 5"}))
        << "each refused once, from the end of the list, and the chain went on to the poll";
    EXPECT_EQ(SyncLoadList.Count(), 0);
    EXPECT_TRUE(Events().empty());

    // The next change of the calendar lists it again, and every event is fetched.
    server_->ClearFaults();
    Other()->Command("xcal_set 9 x_name=\"e9 again\"");
    ASSERT_TRUE(PumpUntil([] { return CalendarEvents.Count() > 0; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(Events(), (std::vector<std::string>{"12 |e12|3", "5 |e5|1", "9 |e9 again|4"}))
        << "the next listing asks again for the events dropped before";
    EXPECT_EQ(CountReceived("xcal_get 5"), 2);
}

// ---- a contact's calendar ----

struct OwnerCase {
    const char* address_book; // the contact's address in the address book
    const char* stored_owner; // the owner text the stored copy of event 7 carries
};

TEST_F(CalendarSyncTest, AContactsCalendarFollowsItsRightsAndOneOwnerRule) {
    const OwnerCase cases[] = {
        {"bob@example.org", "bob@example.org"},
        {"Bob@Example.org", "bob@example.org"},
        {"bob@example.org", "BOB@EXAMPLE.ORG"},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(std::string(c.address_book) + " / " + c.stored_owner);
        StartServer();
        const long long seven = server_->store().SetEvent("bob", 7, "x_name=\"Bob's seven\"");
        server_->store().SetEvent("bob", 8, "x_name=\"Bob's eight\"");
        server_->store().SetRights("bob", "alice", {true, false});
        SwitchTo("");
        Preferences->calendar_show_for_list.Clear();
        Preferences->calendar_show_for_list.Add("me");
        Preferences->calendar_show_for_list.Add(c.address_book);
        ContactsFree();
        Contact bob;
        bob.SetEmail(c.address_book);
        Contacts.Add(bob); // may see and edit by default
        CalendarEvent stored;
        stored.id.id = 7;
        stored.id.user = c.stored_owner;
        stored.x_name = "Bob's seven";
        stored.p_change = static_cast<int32_t>(seven);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(stored)));
        // Bob's event 3, known here from an earlier listing, is gone from his calendar.
        stored.id.id = 3;
        stored.id.user = "bob@example.org";
        stored.x_name = "Bob's old";
        stored.p_change = 1;
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(stored)));

        SyncDoNextPendingOperation();
        const std::string fetch8 = std::string("xcal_do_for ") + c.address_book + " xcal_get 8";
        ASSERT_TRUE(PumpUntil([&] {
            return CountReceived(fetch8) == 1 && SyncLoadList.Count() == 0 &&
                   CalendarEvents.Count() == 2;
        }));
        ASSERT_TRUE(UntilListening());
        EXPECT_EQ(CountReceived(std::string("xcal_do_for ") + c.address_book + " xcal_list"), 1);
        EXPECT_EQ(CountReceived(std::string("xcal_do_for ") + c.address_book + " xcal_get 8"), 1);
        EXPECT_EQ(CountReceived(std::string("xcal_do_for ") + c.address_book + " xcal_get 7"), 0)
            << "the stored copy of 7 is found whatever the letter case of its owner";
        EXPECT_EQ(
            Events(),
            (std::vector<std::string>{
                std::string("7 ") + c.stored_owner + "|Bob's seven|" + std::to_string(seven),
                std::string("8 ") + c.address_book + "|Bob's eight|" + std::to_string(seven + 1)}))
            << "one copy of each, event 3 gone without a question";
        EXPECT_FALSE(SyncCalendarQuestionPending());
        ASSERT_TRUE(ContactFind("bob@example.org"));
        EXPECT_FALSE(ContactFind("bob@example.org")->GetCanEditTheirCalendar());
        EXPECT_TRUE(ContactFind("bob@example.org")->GetCanViewTheirCalendar());
        EXPECT_NE(ReadAll(ContactsFile().c_str()).find("abk_can_not_edit_their_calendar 1"),
                  std::string::npos)
            << "the changed right is saved in the address book";
        EXPECT_EQ(CalendarChangeValueGet(c.address_book), seven + 1);

        // The right to read withdrawn: the listing clears it and drops bob's events.
        server_->store().SetRights("bob", "alice", {false, false});
        sync_calendar_list_user = c.address_book;
        sync_get_calendar_list = true;
        SyncDoNextPendingOperation();
        ASSERT_TRUE(PumpUntil([] { return CalendarEvents.Count() == 0; }));
        EXPECT_FALSE(ContactFind("bob@example.org")->GetCanViewTheirCalendar());
        EXPECT_EQ(CalendarChangeValueGet(c.address_book), 0);

        SyncTestingReset();
        SyncCalendarClear();
        SyncCalendarStart();
        CalendarEventsFreeAll();
        CalendarChangeValues.SetCount(0);
        server_.reset();
        std::filesystem::remove(AccountFile("calendar.txt"));
    }
}

// ---- the replies to a save ----

TEST_F(CalendarSyncTest, ASaveTheServerRefusesIsMarkedReportedAndNotSentAgain) {
    StartServer();
    SwitchTo("");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    server_->Refuse("xcal_set", "-ERR calendar full");
    const int32_t id = Save("Meeting");
    ASSERT_TRUE(PumpUntil([] { return !shown_messages.empty(); }));
    EXPECT_EQ(
        shown_messages[0],
        "Failed to save calendar event 'Meeting' on server. Error message: -ERR calendar full");
    ASSERT_TRUE(Find(id));
    EXPECT_TRUE(Find(id)->z_save_on_server_failed);
    EXPECT_EQ(SyncSaveList.Count(), 0);
    server_->ClearFaults();
    SwitchTo("");
    EXPECT_EQ(SyncSaveList.Count(), 0) << "a failed save is not queued again at the next start";
    ASSERT_TRUE(Find(id));
    EXPECT_TRUE(Find(id)->z_save_on_server_failed);
}

TEST_F(CalendarSyncTest, AnEventLongerThanOneLineReachesTheServerWholeAndComesBackWhole) {
    StartServer();
    SwitchTo("laptop");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    std::string note;
    for (int i = 0; note.size() < 25'000; ++i)
        note += "line " + std::to_string(i) + " of the agenda; ";
    CalendarEvent event;
    event.x_name = "Board meeting";
    event.x_event_start = 1'800'000'000;
    event.x_duration = 3600;
    event.pairs.Set("x_notes", note.c_str());
    ASSERT_TRUE(CalendarEventSave(event, false, true));
    const int32_t id = CalendarEvents.Item(CalendarEvents.Count() - 1)->id.id;
    ASSERT_TRUE(PumpUntil([&] { return SyncSaveList.Count() == 0; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_TRUE(shown_messages.empty()) << shown_messages[0];
    ASSERT_TRUE(Find(id));
    EXPECT_FALSE(Find(id)->z_save_on_server_failed);
    EXPECT_EQ(Find(id)->p_change, 1);
    const auto stored = server_->store().GetEvent("alice", id);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->first.find(note), std::string::npos) << "the server holds the note whole";

    // The other computer fetches it whole.
    SwitchTo("desktop");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([&] { return Find(id) != nullptr; }));
    EXPECT_EQ(Find(id)->pairs.Get("x_notes"), AnsiString(note.c_str()));

    // A framing the server refuses is the save's failure, reported, and no piece of the
    // event goes alone.
    server_->Refuse("XBIG_LINE", "-ERR no room");
    CalendarEvent longer = *Find(id);
    longer.pairs.Set("x_notes", (note + note).c_str());
    ASSERT_TRUE(CalendarEventSave(longer, false, true));
    ASSERT_TRUE(PumpUntil([] { return !shown_messages.empty(); }));
    EXPECT_EQ(shown_messages[0], "Failed to save calendar event 'Board meeting' on server. "
                                 "Error message: -ERR no room");
    EXPECT_TRUE(Find(id)->z_save_on_server_failed);
    EXPECT_EQ(server_->store().GetEvent("alice", id)->first, stored->first);
    for (const std::string& line : Received())
        EXPECT_EQ(line.rfind("line ", 0), std::string::npos) << line.substr(0, 40);
}

TEST_F(CalendarSyncTest, SavingTwiceSendsTwiceAndTheLastReplyCountsAndReloadIsFetched) {
    quillpost::Config config;
    config.calendar_reload_on_save = true;
    StartServer(config);
    SwitchTo("");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListening());
    server_->Delay("xcal_set", 200ms);
    const int32_t id = Save("Draft");
    CalendarEvent second = *Find(id);
    second.x_name = "Final";
    ASSERT_TRUE(CalendarEventSave(second, false, true));
    ASSERT_TRUE(PumpUntil([] { return SyncSaveList.Count() == 0; }));
    ASSERT_TRUE(UntilListening());
    EXPECT_EQ(CountReceived("xcal_set " + std::to_string(id)), 2);
    ASSERT_TRUE(Find(id));
    EXPECT_EQ(Find(id)->x_name, "Final");
    EXPECT_EQ(Find(id)->p_change, 2) << "the first reply only offered its change number";
    EXPECT_EQ(CountReceived("xcal_get " + std::to_string(id)), 2)
        << "each x_reload asked for the event to be fetched again; the fetch after the first "
           "reply found the second save pending here and kept it";
    EXPECT_EQ(server_->store().GetEvent("alice", id)->first.find("Final") != std::string::npos,
              true);
}

// ---- the listing's handling, without a server ----

class CalendarListTest : public CalendarSyncTest {
  public:
    void SetUp() override {
        CalendarSyncTest::SetUp();
        // An account folder but no session: nothing is sent.
        prefs_->upload_email = "alice@example.org";
        prefs_->AccountsInit();
        prefs_->store_calendar_on_server = false;
    }
    static void Own(int32_t number, int32_t p_change) {
        CalendarEvent event;
        event.id.id = number;
        event.x_name = ("event " + std::to_string(number)).c_str();
        event.x_duration = 60;
        event.p_change = p_change;
        CalendarEventCalculate(event);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    }
    static std::string LoadList() {
        std::string text;
        for (int i = 0; i < SyncLoadList.Count(); ++i)
            text += (i ? "," : "") + std::to_string(SyncLoadList.Item(i).id);
        return text;
    }
};

TEST_F(CalendarListTest, ListingLinesAreReadByTable) {
    const struct {
        const char* reply;
        const char* fetched;
        int change;
    } cases[] = {
        {"+OK change=7 write=1 read=1\n5 2\n6 3\n.\n", "6", 7},
        {"+OK\n5 2\n6 3\n.\n", "6", 0},
        {"+OK change=4\n5 9\n6 3 and more text\n0 5\n-1 2\n7 0\nnoblank\n.\n", "5,6", 4},
        {"+OK change=4\n5 2\n8 1\n.\n", "", 4}, // 8 waits for its deletion
        {"+OK change=4\n5 2\n12 1\n9 1\n.\n", "12,9", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        SyncCalendarClear();
        CalendarEventsFreeAll();
        Own(5, 2);
        EventID eight;
        eight.id = 8;
        SyncDelListAdd(eight);
        sync_calendar_list_user = "";
        PopListCallback(c.reply);
        EXPECT_EQ(LoadList(), c.fetched);
        // The change value is kept once the listing's fetches are done.
        EXPECT_EQ(CalendarChangeValueGet(""), *c.fetched ? 0 : c.change);
        EXPECT_EQ(CalendarEvents.Count(), 1);
        EXPECT_FALSE(SyncCalendarQuestionPending());
    }
}

TEST_F(CalendarListTest, AListingWhileTheQuestionWaitsNarrowsItAndChangedEventsStay) {
    for (int i = 1; i <= 5; ++i)
        Own(i, i);
    sync_calendar_list_user = "";
    PopListCallback("+OK change=9\n5 5\n.\n");
    EXPECT_TRUE(SyncCalendarQuestionPending());
    EXPECT_EQ(CalendarEvents.Count(), 5) << "nothing goes before the answer";
    // The server has event 1 again; this computer changes event 2 meanwhile.
    PopListCallback("+OK change=10\n1 1\n5 5\n.\n");
    EXPECT_EQ(CalendarEvents.Count(), 5);
    CalendarEvent two = *Find(2);
    two.x_name = "changed here";
    ASSERT_TRUE(CalendarEventSave(two, false, true));

    std::string text;
    ModalSteps steps({[&text] {
                         text = Flat(Confirm->message->Text().c_str());
                         Confirm->SecondButton->Click();
                     }},
                     [] { return Confirm && Confirm->Visible(); });
    ASSERT_TRUE(PumpUntil([] { return !SyncCalendarQuestionPending(); }));
    EXPECT_EQ(text.substr(0, 43), "3 of your calendar events have been deleted");
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"1 |event 1|1", "2 |changed here|0", "5 |event 5|5"}));
    const std::string file = ReadAll(AccountFile("calendar.txt"));
    EXPECT_EQ(file.find("event 3"), std::string::npos);
    EXPECT_EQ(file.find("event 4"), std::string::npos);
    EXPECT_NE(file.find("changed here"), std::string::npos);
}

TEST_F(CalendarListTest, AContactsListingUpdatesTheAddressBookPagesCopy) {
    AddressBookPageHost host("calsync");
    Preferences = prefs_.get();
    Contact bob;
    bob.SetEmail("bob@example.org");
    Contact carol;
    carol.SetEmail("carol@example.org");
    Contacts.Add(bob);
    Contacts.Add(carol);
    host.Show();
    Preferences = prefs_.get();
    ASSERT_EQ(host.page->ContactCopy.Count(), 2);
    ASSERT_TRUE(host.page->ContactCopy.Item(0).GetCanEditTheirCalendar());

    sync_calendar_list_user = "BOB@example.org";
    PopListCallback("+OK change=3 write=0 read=1\n.\n");
    EXPECT_FALSE(ContactFind("bob@example.org")->GetCanEditTheirCalendar());
    EXPECT_FALSE(host.page->ContactCopy.Item(0).GetCanEditTheirCalendar())
        << "the page's working copy follows";
    EXPECT_TRUE(host.page->ContactCopy.Item(0).GetCanViewTheirCalendar());
    EXPECT_TRUE(host.page->ContactCopy.Item(1).GetCanEditTheirCalendar()) << "carol untouched";
    EXPECT_FALSE(host.page->ContactsChanged()) << "the copy holds no edit of the user's";

    // An owner not in the address book changes no rights.
    sync_calendar_list_user = "dave@example.org";
    PopListCallback("+OK change=1 write=0 read=0\n.\n");
    EXPECT_TRUE(ContactFind("carol@example.org")->GetCanEditTheirCalendar());
    EXPECT_EQ(CalendarChangeValueGet("dave@example.org"), 1);
}

// A question about events gone from the server that cannot be asked now (another question or
// modal window is up) is not answered for the user: the events stay, nothing is sent again,
// and it is asked once the window has gone.
TEST_F(CalendarListTest, TheQuestionWaitsWhileAnotherWindowIsUp) {
    for (int i = 1; i <= 5; ++i)
        Own(i, i);
    Confirm->Show(); // another question is up
    const int delayed = CallMeCount();
    sync_calendar_list_user = "";
    PopListCallback("+OK change=9\n5 5\n.\n");
    ASSERT_TRUE(SyncCalendarQuestionPending());
    ASSERT_TRUE(PumpUntil([delayed] { return CallMeCount() > delayed; }))
        << "the question found the window up and waits";
    EXPECT_TRUE(SyncCalendarQuestionPending());
    EXPECT_EQ(CalendarEvents.Count(), 5);
    EXPECT_EQ(SyncSaveList.Count(), 0) << "nothing is sent again as if kept";
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(Find(i)->p_change, i);

    Confirm->Hide();
    std::string text;
    ModalSteps steps({[&text] {
                         text = Flat(Confirm->message->Text().c_str());
                         Confirm->SecondButton->Click();
                     }},
                     [] { return Confirm && Confirm->Visible(); });
    for (int tick = 0; tick < 20; ++tick)
        CallMePoint1(); // the scheduler's tenths: two seconds
    ASSERT_TRUE(PumpUntil([] { return !SyncCalendarQuestionPending(); }));
    EXPECT_EQ(text.substr(0, 43), "4 of your calendar events have been deleted");
    EXPECT_EQ(Events(), (std::vector<std::string>{"5 |event 5|5"}));
}

// The fetches of a contact's listing merge into the copies stored under another letter case
// of the owner, and the listing's change value is kept only once every fetch it asked for
// has been merged: a stop in between lists the calendar again.
TEST_F(CalendarListTest, FetchesMergeIntoTheStoredOwnerAndTheChangeValueWaitsForThem) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped after the first fetch" : "every fetch merged");
        SyncCalendarClear();
        CalendarEventsFreeAll();
        CalendarEvent stored;
        stored.id.id = 5;
        stored.id.user = "bob@example.org";
        stored.x_name = "old";
        stored.p_change = 1;
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(stored)));
        sync_calendar_list_user = "BOB@example.org";
        PopListCallback("+OK change=3\n9 3\n5 2\n.\n");
        ASSERT_EQ(LoadList(), "9,5");
        EXPECT_EQ(CalendarChangeValueGet("BOB@example.org"), 0) << "not before the fetches";
        PopListOneCallback("+OK id=\"5\" p_change=\"2\" x_name=\"changed\" ");
        EXPECT_EQ(Events(), (std::vector<std::string>{"5 bob@example.org|changed|2"}))
            << "one event, one record";
        EXPECT_EQ(CalendarChangeValueGet("BOB@example.org"), 0);
        if (stopped) {
            SyncCalendarClear(); // the session stopped or the connection was lost
            EXPECT_EQ(CalendarChangeValueGet("BOB@example.org"), 0);
            continue;
        }
        PopListOneCallback("+OK id=\"9\" p_change=\"3\" x_name=\"new\" ");
        EXPECT_EQ(CalendarChangeValueGet("BOB@example.org"), 3);
        EXPECT_EQ(CalendarEvents.Count(), 2);
    }
}

// A fetched event of tens of thousands of exception dates is read, worked out and merged over
// several passes of the call-soon queue, not inside the reply: it ends up stored, worked out
// and written as a fetch merged at once would be; a fetch answered meanwhile is merged after
// it; the listing's change value waits for both; a stop drops the unmerged events.
TEST_F(CalendarListTest, ALargeFetchedEventIsMergedOverSeveralPassesAsOneAtOnceWouldBe) {
    setenv("TZ", "Europe/Berlin", 1);
    CalendarEvent large;
    large.id.id = 77;
    large.p_change = 2;
    large.x_name = "Daily stand-up";
    large.x_event_start = 1767225600;
    large.x_duration = 900;
    large.x_repeat_type = 1;
    large.x_repeat_interval = 86400;
    for (int i = 0; i < 25000; ++i) {
        large.x_repeat_exceptions.Add(large.x_event_start + (i + 1) * 86400L);
        large.x_repeat_exceptions_time.Add(i % 3 == 0 ? 3600 * 10 + 1 : 0);
        large.x_repeat_exceptions_duration.Add(i % 3 == 0 ? 1800 : 0);
    }
    // The name after the lists (the event's own text form leaves free text out past its limit).
    const AnsiString reply =
        "+OK id=\"77\" " + CalendarEventToText(large, false) + " x_name=\"Daily stand-up\"";
    ASSERT_GE(reply.Length(), 64 * 1024);
    const AnsiString small = "+OK id=\"3\" p_change=\"4\" x_name=\"small\" ";

    // What the merge at once stores and writes.
    CalendarEventsFreeAll();
    CalendarEvent at_once;
    CalendarEventParse(reply.SubString(5, reply.Length()), at_once);
    CalendarEventSetFromServer(CalendarEventCopy(at_once));
    ASSERT_EQ(CalendarEvents.Count(), 1);
    const CalendarEvent expected = CalendarEventCopy(*CalendarEvents.Item(0));
    const std::string expected_file = ReadAll(AccountFile("calendar.txt"));

    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the session stops before the merge" : "merged");
        SyncCalendarClear();
        CalendarEventsFreeAll();
        CalendarChangeValueSetForced("", 0);
        sync_calendar_list_user = "";
        PopListCallback("+OK change=4\n3 4\n77 2\n.\n");
        ASSERT_EQ(LoadList(), "3,77");
        PopListOneCallback(reply);
        EXPECT_TRUE(SyncCalendarMergeRunning());
        EXPECT_EQ(CalendarEvents.Count(), 0) << "nothing merged inside the reply";
        PopListOneCallback(small);
        EXPECT_EQ(CalendarEvents.Count(), 0) << "the small one waits behind the large one";
        EXPECT_EQ(SyncLoadListLength(), 1) << "in step only once merged";
        if (stopped) SyncCalendarClear();
        int passes = 0;
        while (SyncCalendarMergeRunning() && passes < 100) {
            PendingCallsTimerCall(nullptr);
            ++passes;
        }
        ASSERT_FALSE(SyncCalendarMergeRunning());
        if (stopped) {
            EXPECT_EQ(CalendarEvents.Count(), 0);
            EXPECT_EQ(CalendarChangeValueGet(""), 0) << "listed again next time";
            continue;
        }
        EXPECT_GE(passes, 5) << "read, three parts of the dates, merged, and the small one";
        ASSERT_EQ(Events(), (std::vector<std::string>{"3 |small|4", "77 |Daily stand-up|2"}));
        EXPECT_EQ(CalendarEvents.Item(0)->id.id, 77) << "merged in the order of the replies";
        EXPECT_EQ(CalendarChangeValueGet(""), 4) << "stored once both are merged";
        const CalendarEvent& stored = *CalendarEvents.Item(0);
        ASSERT_EQ(stored.exception_dates.Count(), expected.exception_dates.Count());
        for (int i = 0; i < stored.exception_dates.Count(); i += 997) {
            EXPECT_EQ(double(stored.exception_dates.Item(i)),
                      double(expected.exception_dates.Item(i))) << i;
            EXPECT_EQ(stored.exception_tms.Item(i).tm_mday, expected.exception_tms.Item(i).tm_mday);
            EXPECT_EQ(stored.exception_tms.Item(i).tm_hour, expected.exception_tms.Item(i).tm_hour);
        }
        EXPECT_EQ(double(stored.start_date), double(expected.start_date));
        EXPECT_EQ(stored.time_text, expected.time_text);
        // The file as the merge at once wrote it, with the small event after it.
        const std::string file = ReadAll(AccountFile("calendar.txt"));
        const std::size_t line = expected_file.find("77 ");
        ASSERT_NE(line, std::string::npos);
        EXPECT_NE(file.find(expected_file.substr(line)), std::string::npos)
            << "the large event's line differs";
    }
}

// A deletion's reply moves the counter of the calendar the event was deleted from.
TEST_F(CalendarListTest, ADeletionsChangeNumberGoesToItsOwnCalendar) {
    const struct {
        const char* owner;
        int own, bob;
    } cases[] = {{"bob@example.org", 4, 5}, {"", 5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        SyncCalendarClear();
        CalendarChangeValueSetForced("", 4);
        CalendarChangeValueSetForced("bob@example.org", 4);
        EventID id;
        id.id = 7;
        id.user = c.owner;
        SyncDelListAdd(id);
        PopDelOneCallback(true, "+OK 5");
        EXPECT_EQ(CalendarChangeValueGet(""), c.own);
        EXPECT_EQ(CalendarChangeValueGet("bob@example.org"), c.bob);
    }
}

// A deletion that "calendar.del" cannot hold would be lost at a restart: the event stays.
TEST_F(CalendarListTest, ADeletionThatCannotBeRecordedKeepsTheEvent) {
    CalendarEventLoadDisk();
    Own(4, 2);
    ASSERT_TRUE(CalendarEventSaveDisk());
    std::filesystem::create_directories(AccountFile("calendar.del")); // cannot be written
    CalendarEventDelete(*Find(4));
    EXPECT_TRUE(Find(4)) << "kept, with the reason shown";
    EXPECT_EQ(SyncDelList.Count(), 0);
    ASSERT_TRUE(PumpUntil([] { return !shown_messages.empty(); }));
    EXPECT_NE(shown_messages[0].find("was not deleted"), std::string::npos) << shown_messages[0];
    std::filesystem::remove(AccountFile("calendar.del"));
}

// An event a contact shares with the user, its share text written with display names as the
// event editor writes it, is in the user's day list and reminds once.
TEST_F(CalendarSyncTest, AContactsEventSharedWithDisplayNamesIsShownAndRemindsOnce) {
    StartServer();
    server_->store().SetRights("bob", "alice", {true, false});
    SwitchTo("");
    ContactsFree();
    Contact bob;
    bob.SetEmail("bob@example.org");
    Contacts.Add(bob);
    Preferences->calendar_show_shared_events = true;
    static int reminders;
    reminders = 0;
    CalendarModelCalls.contact_show_their_calendar = [](const AnsiString& owner) {
        const Contact* contact = ContactFind(owner);
        return contact && contact->GetShowTheirCalendar();
    };
    CalendarModelCalls.notify_for_calendar_event = [](const EventID&, int32_t) { ++reminders; };
    const int32_t start = static_cast<int32_t>(std::time(nullptr)) - 60;
    Other("bob", "hunter2")
        ->Command("xcal_set 7 x_name=\"Planning\" x_event_start=\"" + std::to_string(start) +
                  "\" x_duration=\"3600\" x_notify_when_occurs=\"1\" p_share_with=\"Ann Lee "
                  "<ann@example.org>, <ALICE@example.org>, \\\"Smith, John\\\" "
                  "<john@example.org>\"");
    SyncDoNextPendingOperation();
    ASSERT_TRUE(PumpUntil([] { return Find(7, "bob@example.org") != nullptr; })) << [this] {
        std::string text;
        for (const std::string& line : Received())
            text += line + "\n";
        return text;
    }();
    EXPECT_EQ(std::string(CalendarGetDayList(TmToDateTime(start)).c_str()).find("Planning") !=
                  std::string::npos,
              true)
        << CalendarGetDayList(TmToDateTime(start)).c_str();
    reminders = 0;
    CalendarGenerateNotifies();
    EXPECT_EQ(reminders, 1);
}

// The program started without an account and one was set since: the session loads the
// account's calendar before its replies merge into it or save it.
TEST_F(CalendarSyncTest, TheFirstSessionOfANewAccountLoadsItsCalendarFirst) {
    StartServer();
    const long long change = server_->store().SetEvent("alice", 12, "x_name=\"On the server\"");
    std::filesystem::create_directories(dir_ + "/late/user/alice@example.org");
    std::filesystem::create_directories(dir_ + "/late/program");
    {
        std::ofstream(dir_ + "/late/user/alice@example.org/calendar.txt", std::ios::binary)
            << "Version 2\r\n5  x_name=\"Only here\"\r\n";
    }
    // The store as a start without an account leaves it: nothing loaded.
    CalendarEventsFreeAll();
    computers_.push_back(std::make_unique<TPreferences>(
        PrefsFolders{(dir_ + "/late/user/").c_str(), (dir_ + "/late/program/").c_str()}));
    Preferences = computers_.back().get();
    UseAccount(*Preferences);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(UntilListeningAfter("xcal_list"));
    const std::string file = ReadAll(dir_ + "/late/user/alice@example.org/calendar.txt");
    EXPECT_NE(file.find("Only here"), std::string::npos) << file;
    EXPECT_NE(file.find("On the server"), std::string::npos) << file;
    EXPECT_TRUE(Find(5));
    ASSERT_TRUE(Find(12));
    EXPECT_EQ(Find(12)->p_change, change);
}

} // namespace
