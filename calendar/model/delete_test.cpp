// Deleting events and exception dates with real files and the real confirmation window: the
// question over scope, repeating and count (its text, buttons, check box and the preference
// that governs it) and what the store, the calendar file and the server queue hold after it;
// declining; rights; the exception lists' order and their parallel entries; the list texts.
#include "calendar/model/delete.h"

#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "controls/zrichedit.h"
#include "foundation/timeconv.h"
#include "lang/confirm_testing.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/application.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/stdctrls.h"
#include "prefs/store/preferences.h"
#include "shell/messagequeue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::lang::test::ModalSteps;

fs::path Root() {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "caldelete" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

CalendarStoreRecord& Rec() {
    return CalendarStoreFixture::record();
}

int32_t At(int month, int day, int hour) {
    return DateTimeToTm(EncodeDate(2026, month, day) + hour / 24.0);
}

// A stored event of the own calendar (or of owner), an hour long.
void Store(int number, int32_t start, bool daily, const char* owner = "") {
    CalendarEvent event;
    event.id.id = number;
    event.id.user = owner;
    event.x_event_start = start;
    event.x_duration = 3600;
    event.x_name = ("event " + std::to_string(number)).c_str();
    if (daily) {
        event.x_repeat_type = 1;
        event.x_repeat_interval = 86400;
    }
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
}

std::string Day(int32_t t) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", TmToDateTime(t)).c_str();
}

// The store in its order: each event's number, the end of its repeats and its exception dates
// with their time entries.
std::string Describe() {
    std::string text;
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        const CalendarEvent& e = *CalendarEvents.Item(i);
        if (!text.empty()) text += "; ";
        text += std::to_string(e.id.id);
        if (e.x_event_last_repeat_at > 0) text += " until " + Day(e.x_event_last_repeat_at);
        for (int k = 0; k < e.x_repeat_exceptions.Count(); ++k)
            text += " except " + Day(static_cast<int32_t>(e.x_repeat_exceptions.Item(k))) + "=" +
                    std::to_string(e.x_repeat_exceptions_time.Item(k));
    }
    return text;
}

// The server calls recorded, without the queue reloads of a file load.
std::string ServerCalls() {
    std::string text;
    for (const std::string& call : Rec().calls) {
        if (call.rfind("event_", 0) != 0) continue;
        if (!text.empty()) text += ", ";
        // The own calendar's owner "" leaves a trailing blank.
        text += call.back() == ' ' ? call.substr(0, call.size() - 1) : call;
    }
    return text;
}

// The message as one line: the window breaks long ones between words.
std::string Flat(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    for (size_t at; (at = text.find("  ")) != std::string::npos;)
        text.erase(at, 1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class CalDelete : public testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        SetEnglishFormatSettings();
        Application->Initialize();
        ConfirmCreationCheck();
        fixture_ = new CalendarStoreFixture(Root());
    }
    void TearDown() override {
        delete fixture_;
        ConfirmFree();
        WaitingMessagesFree();
    }
    TPreferences& P() { return fixture_->prefs(); }
    void Prefs(bool single, bool repeating, bool multiple) {
        P().calendar_confirm_delete = single;
        P().calendar_confirm_delete_repeating = repeating;
        P().calendar_confirm_delete_multiple = multiple;
    }
    CalendarStoreFixture* fixture_ = nullptr;
};

// What the question showed, read off the window while it was up.
struct Seen {
    bool asked = false;
    std::string text, buttons, check;
};

// Shows the question's texts and then presses one of its buttons (or closes it).
std::vector<std::function<void()>> LookAndAnswer(Seen& seen, int answer, bool toggle) {
    return {[&seen, answer, toggle] {
        seen.asked = true;
        seen.text = Flat(Confirm->message->Text().c_str());
        seen.buttons = std::string(Confirm->FirstButton->Caption().c_str()) + "|" +
                       Confirm->SecondButton->Caption().c_str() +
                       (Confirm->ThirdButton->Visible() ? "|third" : "");
        seen.check = Confirm->Checkbox1->Visible() ? Confirm->Checkbox1->Caption().c_str() : "";
        if (toggle) Confirm->Checkbox1->Toggle();
        if (answer == 1)
            Confirm->SecondButton->Click();
        else if (answer == 7)
            Confirm->FirstButton->Click();
        else
            Confirm->Close();
    }};
}

struct DeleteCase {
    int scope;
    std::vector<int> ids; // 1 repeats daily from 1 March 09:00; 2 single on 10 March 14:00;
                          // 3 single on 8 March 09:00
    std::string text;
    std::string button;
    std::string check;
    bool TPreferences::*governing;
    std::string store; // the store after a confirmed deletion
    std::string server;
};

TEST_F(CalDelete, TheQuestionAndTheResultFollowScopeRepeatingAndCount) {
    const std::string kSingle = "Are you sure you want to delete this event?";
    const std::string kAll = "Are you sure you want to delete all these events?";
    const std::string kEvents = "Confirm deleting events in future";
    const std::string kRepeating = "Confirm deleting repeating events in future";
    const std::string kMultiple = "Confirm deleting multiple events in future";
    const std::string kCut = "1 until 2026-03-10 08:59:59";
    const std::string kException = "1 except 2026-03-10 00:00:00=0";
    bool TPreferences::*single = &TPreferences::calendar_confirm_delete;
    bool TPreferences::*repeating = &TPreferences::calendar_confirm_delete_repeating;
    bool TPreferences::*multiple = &TPreferences::calendar_confirm_delete_multiple;
    const DeleteCase cases[] = {
        // scope 0: whole events
        {0, {2}, kSingle, "Delete", kEvents, single, "1; 3", "event_del_server 2"},
        {0,
         {1},
         "Are you sure you want to delete all occurances of this event?",
         "Delete all occurances",
         kRepeating,
         repeating,
         "2; 3",
         "event_del_server 1"},
        {0,
         {2, 3},
         kAll,
         "Delete",
         kMultiple,
         multiple,
         "1",
         "event_del_server 2, event_del_server 3"},
        {0,
         {1, 2},
         "Are you sure you want to delete all occurances of all these events?",
         "Delete all occurances",
         kMultiple,
         multiple,
         "3",
         "event_del_server 1, event_del_server 2"},
        // scope 1: this date only
        {1, {2}, kSingle, "Delete", kEvents, single, "1; 3", "event_del_server 2"},
        {1, {3}, kSingle, "Delete", kEvents, single, "1; 2; 3", ""},
        {1, {1}, kSingle, "Delete", kEvents, single, kException + "; 2; 3", "event_save_server 1"},
        {1, {2, 3}, kAll, "Delete", kMultiple, multiple, "1; 3", "event_del_server 2"},
        {1,
         {1, 2},
         "Are you sure you want to delete all these events on this date (3/10/2026)?",
         "Delete all selected events on this date",
         kMultiple,
         multiple,
         kException + "; 3",
         "event_save_server 1, event_del_server 2"},
        // scope 2: this date and later
        {2, {2}, kSingle, "Delete", kEvents, single, "1; 3", "event_del_server 2"},
        {2, {3}, kSingle, "Delete", kEvents, single, "1; 2; 3", ""},
        {2,
         {1},
         "Are you sure you want to delete all future occurances of this event?",
         "Delete all future occurances",
         kEvents,
         single,
         kCut + "; 2; 3",
         "event_save_server 1"},
        {2, {2, 3}, kAll, "Delete", kMultiple, multiple, "1; 3", "event_del_server 2"},
        {2,
         {1, 3},
         "Are you sure you want to delete all future occurances of all these events?",
         "Delete all future occurances",
         kMultiple,
         multiple,
         kCut + "; 2; 3",
         "event_save_server 1"},
        // any other scope: whole events, asked about as a plain deletion
        {9, {1}, kSingle, "Delete", kEvents, single, "2; 3", "event_del_server 1"},
        {9,
         {1, 3},
         kAll,
         "Delete",
         kMultiple,
         multiple,
         "2",
         "event_del_server 1, event_del_server 3"},
    };
    // The occurrence picked: the repeating event's of 10 March, at 09:00.
    const TDateTime edit = EncodeDate(2026, 3, 10) + 9 / 24.0;
    for (const DeleteCase& c : cases) {
        // Twice: once with only the governing preference on (the question shows, its check box
        // is ticked off, the deletion confirmed), once with it off and the others on (no
        // question). Both give the same store, the same file and the same server calls.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(std::string("scope ") + std::to_string(c.scope) + " ids " +
                         std::to_string(c.ids[0]) +
                         (c.ids.size() > 1 ? "+" + std::to_string(c.ids[1]) : "") + " pass " +
                         std::to_string(pass));
            CalendarStoreFixture fresh(Root());
            Store(1, At(3, 1, 9), true);
            Store(2, At(3, 10, 14), false);
            Store(3, At(3, 8, 9), false);
            ASSERT_TRUE(CalendarEventSaveDisk());
            TPreferences& p = fresh.prefs();
            for (bool TPreferences::*pref : {single, repeating, multiple})
                p.*pref = pass == 1;
            p.*c.governing = pass == 0;
            AList<EventID> ids;
            for (int n : c.ids) {
                EventID id;
                id.id = n;
                ids.Add(id);
            }
            Seen seen;
            ModalSteps steps(LookAndAnswer(seen, 1, true));
            EXPECT_TRUE(CalendarEventDeleteAsk(nullptr, ids, edit, c.scope));
            EXPECT_EQ(seen.asked, pass == 0);
            if (pass == 0) {
                EXPECT_EQ(seen.text, c.text);
                EXPECT_EQ(seen.buttons, "Cancel|" + c.button);
                EXPECT_EQ(seen.check, c.check);
                EXPECT_FALSE(p.*c.governing) << "the ticked-off check box turns it off";
            }
            EXPECT_EQ(Describe(), c.store);
            EXPECT_EQ(ServerCalls(), c.server);
            // The calendar file holds what the store holds.
            CalendarEventLoadDisk();
            EXPECT_EQ(Describe(), c.store);
        }
    }
}

TEST_F(CalDelete, DecliningOrClosingTheQuestionDeletesNothing) {
    Store(1, At(3, 1, 9), true);
    Store(2, At(3, 10, 14), false);
    ASSERT_TRUE(CalendarEventSaveDisk());
    Prefs(true, true, true);
    for (int answer : {7, 2}) {
        for (int scope : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(answer) + " scope " + std::to_string(scope));
            Rec().calls.clear();
            Seen seen;
            ModalSteps steps(LookAndAnswer(seen, answer, false));
            EventID id;
            id.id = 1;
            EXPECT_FALSE(CalendarEventDeleteAsk(nullptr, id, EncodeDate(2026, 3, 10), scope));
            EXPECT_TRUE(seen.asked);
            EXPECT_EQ(Describe(), "1; 2");
            EXPECT_EQ(ServerCalls(), "");
            EXPECT_TRUE(P().calendar_confirm_delete_repeating);
        }
    }
}

TEST_F(CalDelete, IdentitiesNotInTheStoreAreSkippedAndNoneLeftAsksNothing) {
    Store(1, At(3, 1, 9), true);
    Store(2, At(3, 10, 14), false, "bob@x");
    Prefs(true, true, true);
    AList<EventID> ids;
    EventID missing;
    missing.id = 7;
    ids.Add(missing);
    EventID other_owner; // number 2 of the own calendar: not the event of bob@x
    other_owner.id = 2;
    ids.Add(other_owner);
    Seen seen;
    {
        ModalSteps steps(LookAndAnswer(seen, 1, false));
        EXPECT_FALSE(CalendarEventDeleteAsk(nullptr, ids, EncodeDate(2026, 3, 10), 0));
    }
    EXPECT_FALSE(seen.asked);
    // With one stored identity among them the question counts one event.
    EventID own;
    own.id = 1;
    ids.Add(own);
    ModalSteps steps(LookAndAnswer(seen, 1, false));
    EXPECT_TRUE(CalendarEventDeleteAsk(nullptr, ids, EncodeDate(2026, 3, 10), 0));
    EXPECT_EQ(seen.text, "Are you sure you want to delete all occurances of this event?");
    EXPECT_EQ(Describe(), "2");
}

TEST_F(CalDelete, CuttingShortKeepsAnEarlierEndAndCutsOneThatNeverEnds) {
    struct Case {
        int32_t last;
        const char* store;
    } cases[] = {
        {At(3, 5, 9), "1 until 2026-03-05 09:00:00"}, // earlier: kept, still saved
        {At(3, 20, 9), "1 until 2026-03-10 08:59:59"},
        {0, "1 until 2026-03-10 08:59:59"},
        {-5, "1 until 2026-03-10 08:59:59"}, // below 0 never ends too
    };
    Prefs(false, false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        CalendarStoreFixture fresh(Root());
        fresh.prefs().calendar_confirm_delete = false;
        Store(1, At(3, 1, 9), true);
        CalendarEvents.Item(0)->x_event_last_repeat_at = c.last;
        EventID id;
        id.id = 1;
        EXPECT_TRUE(CalendarEventDeleteAsk(nullptr, id, EncodeDate(2026, 3, 10) + 9 / 24.0, 2));
        EXPECT_EQ(Describe(), c.store);
        EXPECT_EQ(ServerCalls(), "event_save_server 1");
    }
}

TEST_F(CalDelete, DeletingOneEventNeedsANumberAStoredRecordAndTheRight) {
    Store(1, At(3, 1, 9), false);
    Store(2, At(3, 2, 9), false, "bob@x");
    Store(3, At(3, 3, 9), false, "ann@x");
    Store(4, At(3, 4, 9), false);
    Rec().contacts["Ann@X"] = 2; // may edit ann's calendar, not bob's
    CalendarEvent never_saved;
    never_saved.id.id = 0;
    CalendarEventDelete(never_saved);
    CalendarEvent missing;
    missing.id.id = 9;
    CalendarEventDelete(missing);
    EXPECT_EQ(Describe(), "1; 2; 3; 4");
    EXPECT_EQ(ServerCalls(), "");
    EXPECT_EQ(WaitingMessageCount(), 0);

    CalendarEvent bob;
    bob.id.id = 2;
    bob.id.user = "bob@x";
    CalendarEventDelete(bob);
    EXPECT_EQ(Describe(), "1; 2; 3; 4");
    EXPECT_EQ(ServerCalls(), "");
    EXPECT_EQ(WaitingMessageCount(), 1);

    CalendarEvent ann;
    ann.id.id = 3;
    ann.id.user = "ann@x";
    CalendarEventDelete(ann);
    CalendarEvent own;
    own.id.id = 1;
    const int refreshes = Rec().refreshes;
    CalendarEventDelete(own);
    EXPECT_EQ(Rec().refreshes, refreshes + 1);
    // The others keep their order; the file follows the store.
    EXPECT_EQ(Describe(), "2; 4");
    EXPECT_EQ(ServerCalls(), "event_del_server 3 ann@x, event_del_server 1");
    CalendarEventLoadDisk();
    EXPECT_EQ(Describe(), "2; 4");
}

// The notice of saved and deleted events reaches every module that listens, in the order they
// started. (A listener that keeps the event: Keep, below.)
std::vector<std::string> heard;
void Hear(void* who, CalendarEventChange& change) {
    heard.push_back(std::string(static_cast<const char*>(who)) +
                    (change.deleted ? " deleted " : " saved ") + std::to_string(change.event.id.id));
}
void Keep(void*, CalendarEventChange& change) {
    if (change.deleted) change.kept = true;
}

TEST_F(CalDelete, EveryListenerHearsEachSaveAndDeletion) {
    static const char first[] = "first", second[] = "second";
    const Closure<void(CalendarEventChange&)> a(&Hear, const_cast<char*>(first));
    const Closure<void(CalendarEventChange&)> b(&Hear, const_cast<char*>(second));
    heard.clear();
    CalendarEventChangeNotice().Add(a);
    CalendarEventChangeNotice().Add(b);
    Store(1, At(3, 1, 9), false);
    Store(2, At(3, 2, 9), false);
    CalendarEvent changed = CalendarEventCopy(*CalendarEvents.Item(0));
    changed.x_name = "renamed";
    EXPECT_TRUE(CalendarEventSave(changed, false, true));
    CalendarEvent own;
    own.id.id = 2;
    CalendarEventDelete(own);
    EXPECT_EQ(heard, (std::vector<std::string>{"first saved 1", "second saved 1",
                                               "first deleted 2", "second deleted 2"}));
    EXPECT_EQ(Describe(), "1");
    for (const auto& listener : {a, b})
        CalendarEventChangeNotice().Remove(listener);
}

// ---- exception dates ----

std::string Lists(const CalendarEvent& e) {
    std::string text;
    const int n = e.x_repeat_exceptions.Count();
    EXPECT_EQ(e.x_repeat_exceptions_time.Count(), n);
    EXPECT_EQ(e.x_repeat_exceptions_duration.Count(), n);
    EXPECT_EQ(e.exception_dates.Count(), n);
    EXPECT_EQ(e.exception_tms.Count(), n);
    for (int i = 0; i < n; ++i) {
        if (!text.empty()) text += ", ";
        const hl_tm& tm = e.exception_tms.Item(i);
        text += Day(static_cast<int32_t>(e.x_repeat_exceptions.Item(i))).substr(5, 5) + " " +
                FormatDateTime("mm-dd", e.exception_dates.Item(i)).c_str() + " " +
                std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + " " +
                std::to_string(e.x_repeat_exceptions_time.Item(i)) + "/" +
                std::to_string(e.x_repeat_exceptions_duration.Item(i));
    }
    return text;
}

TEST_F(CalDelete, ExceptionDatesGoIntoEveryListInDateOrder) {
    CalendarEvent event;
    event.x_event_start = At(3, 1, 9);
    event.x_repeat_type = 1;
    event.x_repeat_interval = 86400;
    CalendarEventCalculate(event);
    TListBox list(nullptr);
    EXPECT_EQ(CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 10) + 0.75, &list, false), 0);
    EXPECT_EQ(CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 5), &list, false), 0);
    EXPECT_EQ(CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 20) + 0.1, &list, true), 2);
    EXPECT_EQ(Lists(event), "03-05 03-05 3/5 0/0, 03-10 03-10 3/10 0/0, 03-20 03-20 3/20 0/0");
    ASSERT_EQ(list.Items()->Count(), 3);
    EXPECT_EQ(list.Items()->Strings(0), "Thursday, March 5, 2026 - does not occur on this date");
    EXPECT_EQ(list.Items()->Strings(1), "Tuesday, March 10, 2026 - does not occur on this date");
    EXPECT_EQ(list.Items()->Strings(2), "Friday, March 20, 2026 - does not occur on this date");

    // A date already present: without cancel nothing changes; with cancel its time becomes 0
    // and its duration stays; the list is left alone either way.
    event.x_repeat_exceptions_time.Item(1) = 36001;
    event.x_repeat_exceptions_duration.Item(1) = 1800;
    EXPECT_EQ(CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 10) + 0.2, &list, false), 1);
    EXPECT_EQ(event.x_repeat_exceptions_time.Item(1), 36001);
    EXPECT_EQ(CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 10), &list, true), 1);
    EXPECT_EQ(event.x_repeat_exceptions_time.Item(1), 0);
    EXPECT_EQ(event.x_repeat_exceptions_duration.Item(1), 1800);
    EXPECT_EQ(list.Items()->Count(), 3);
}

TEST_F(CalDelete, AnAddedExceptionKeepsTheMovedTimesOfTheOthersOnTheirDates) {
    // 20 March moved to 15:00 for two hours; then 5 March is added before it and moved to
    // 10:00. Each date comes out at its own time and with its own duration, and so do the
    // list texts.
    CalendarEvent event;
    event.x_event_start = At(3, 1, 9);
    event.x_duration = 3600;
    event.x_repeat_type = 1;
    event.x_repeat_interval = 86400;
    event.x_repeat_exceptions.Add(At(3, 20, 0));
    event.x_repeat_exceptions_time.Add(15 * 3600 + 1);
    event.x_repeat_exceptions_duration.Add(7200);
    CalendarEventCalculate(event);
    const int at = CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 5), nullptr, false);
    ASSERT_EQ(at, 0);
    event.x_repeat_exceptions_time.Item(at) = 10 * 3600 + 1;
    event.x_repeat_exceptions_duration.Item(at) = 1800;
    struct Case {
        int day;
        const char* start;
        int duration;
    } cases[] = {{20, "2026-03-20 15:00:00", 7200},
                 {5, "2026-03-05 10:00:00", 1800},
                 {6, "2026-03-06 09:00:00", 3600}};
    for (const Case& c : cases) {
        CalendarEvent copy = CalendarEventCopy(event);
        CalendarEventAdjustTimeForDate(&copy, EncodeDate(2026, 3, c.day));
        EXPECT_EQ(Day(copy.x_event_start), c.start);
        EXPECT_EQ(copy.x_duration, c.duration) << c.day;
    }
    EXPECT_EQ(CalendarExceptionListBoxText(event, 0),
              "Thursday, March 5, 2026 - from 10:00 AM to 10:30 AM");
    EXPECT_EQ(CalendarExceptionListBoxText(event, 1),
              "Friday, March 20, 2026 - from 3:00 PM to 5:00 PM");
}

TEST_F(CalDelete, ARecordWithoutItsDerivedListsGetsThemWhole) {
    // The exception lists as read from a text, the derived dates never computed: adding a
    // date fills them first, so every list has one entry per date.
    CalendarEvent event;
    event.x_repeat_type = 1;
    event.x_repeat_interval = 86400;
    event.x_repeat_exceptions.Add(At(3, 2, 0));
    event.x_repeat_exceptions.Add(At(3, 9, 0));
    event.x_repeat_exceptions_time.Add(0);
    EXPECT_EQ(CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 4), nullptr, false), 1);
    EXPECT_EQ(Lists(event), "03-02 03-02 3/2 0/0, 03-04 03-04 3/4 0/0, 03-09 03-09 3/9 0/0");
}

TEST_F(CalDelete, TheListTextOfAnExceptionAtMidnight) {
    CalendarEvent event;
    CalendarEventExceptionAdd(event, EncodeDate(2026, 3, 10), nullptr, false);
    event.x_repeat_exceptions_time.Item(0) = 1;
    event.x_repeat_exceptions_duration.Item(0) = 3600;
    EXPECT_EQ(CalendarExceptionListBoxText(event, 0),
              "Tuesday, March 10, 2026 - from 12:00 AM to 1:00 AM");
    event.x_repeat_exceptions_time.Item(0) = -4;
    EXPECT_EQ(CalendarExceptionListBoxText(event, 0),
              "Tuesday, March 10, 2026 - does not occur on this date");
}

} // namespace

namespace {

// A merge from the server while the question is open: the copy taken before it is neither
// saved over the newer event nor brings back an event the server removed; the user is told.
TEST_F(CalDelete, AnEventChangedOrRemovedWhileTheQuestionIsOpenIsLeftAsItNowIs) {
    const TDateTime edit = EncodeDate(2026, 3, 10) + 9 / 24.0;
    const struct {
        int scope;
        bool removed; // else changed
    } cases[] = {{1, false}, {1, true}, {2, false}, {2, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scope " + std::to_string(c.scope) + (c.removed ? " removed" : " changed"));
        CalendarStoreFixture fresh(Root());
        fresh.prefs().calendar_confirm_delete = true;
        fresh.prefs().calendar_confirm_delete_repeating = true;
        Store(1, At(3, 1, 9), true);
        ASSERT_TRUE(CalendarEventSaveDisk());
        WaitingMessagesFree();
        const bool removed = c.removed;
        ModalSteps steps({[removed] {
            // What a merge of the server's copy does meanwhile.
            CalendarEvent* stored = CalendarEvents.Item(0);
            if (removed) {
                CalendarEventStructClear(*stored);
                delete stored;
                CalendarEvents.Delete(0);
            } else {
                stored->x_name = "changed on the server";
            }
            Confirm->SecondButton->Click();
        }});
        CalendarEventDeleteAsk(nullptr, CalendarEvents.Item(0)->id, edit, c.scope);
        EXPECT_TRUE(steps.Done());
        if (c.removed) {
            EXPECT_EQ(Describe(), "") << "not brought back";
        } else {
            EXPECT_EQ(Describe(), "1") << "neither cut short nor given an exception";
            EXPECT_EQ(CalendarEvents.Item(0)->x_name, "changed on the server");
        }
        EXPECT_EQ(ServerCalls(), "");
        EXPECT_EQ(WaitingMessageCount(), 1) << "the user is told";
    }
}

// A deletion that the session cannot record would be lost at a restart, and the event fetched
// back: the event stays, and the user is told why.
TEST_F(CalDelete, AnEventWhoseDeletionCannotBeRecordedStays) {
    Store(1, At(3, 1, 9), false);
    ASSERT_TRUE(CalendarEventSaveDisk());
    const Closure<void(CalendarEventChange&)> keep(&Keep, nullptr);
    CalendarEventChangeNotice().Add(keep);
    CalendarEvent own;
    own.id.id = 1;
    CalendarEventDelete(own);
    CalendarEventChangeNotice().Remove(keep);
    EXPECT_EQ(Describe(), "1");
    EXPECT_EQ(WaitingMessageCount(), 1);
    CalendarEventLoadDisk();
    EXPECT_EQ(Describe(), "1") << "the file keeps it too";
}

} // namespace
