// The notification queue with the real calendar store (its files in a folder of the test's
// own), the real reminder pop-ups shown offscreen through the window registry, the shell's
// real alert sound (its beep, as the log tells it) and a held clock: what is queued and when
// the sound plays, in which order reminders are shown, what the pop-up says, snoozing,
// done marks, Dismiss All, and that no reminder is lost or shown twice across a restart.
#include "notify/notifyqueue.h"

#include "appearance/fixform.h"
#include "appearance/popupmenu.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/event.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "appearance/colorschemes.h"
#include "controls/iedit.h"
#include "notify/messagefrom.h"
#include "notify/notifycalendarevent.h"
#include "notify/notifystart.h"
#include "notify/online.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/timers.h"
#include "platform/win/wndmgr.h"
#include "runtime/logring_testing.h"
#include "runtime/scheduler.h"
#include "shell/prefshooks.h"
#include "shell/upgradewindow.h"
#include "shell/windowregistry.h"
#include "sync/syncstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2026-03-10 09:00:00 UTC, a Tuesday.
constexpr int32_t T = 1773133200;

fs::path Root() {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "notifyqueue" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

void At(int32_t t) {
    rtl_clock_set(int64_t(t) * 1000000);
}

// A stored event of the own calendar, starting at start, with a reminder `prior` seconds
// before it (0: none) and, with when_occurs, one when it starts.
CalendarEvent* Add(int number, int32_t start, int prior, bool when_occurs, const char* name,
                   int duration = 3600) {
    CalendarEvent event;
    event.id.id = number;
    event.x_event_start = start;
    event.x_duration = duration;
    event.x_name = name;
    if (prior) event.pairs.SetInt("x_notify_prior", prior);
    if (when_occurs) event.pairs.Set("x_notify_when_occurs", "1");
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    return CalendarEvents.Item(CalendarEvents.Count() - 1);
}

EventID Id(int number) {
    EventID id;
    id.id = number;
    return id;
}

// The beeps the alert sound made since the last call.
int Beeps() {
    int count = 0;
    for (const std::string& line : LogRingLines())
        if (line.find("sound: the simple beep") != std::string::npos) ++count;
    msg_ring_init(200);
    return count;
}

// The reminder pop-ups open now, in the order they opened.
std::vector<TNotifyCalendarEvent*> Popups() {
    std::vector<TNotifyCalendarEvent*> found;
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    for (int i = 0; i < windows->Count(); ++i)
        if (auto* popup = dynamic_cast<TNotifyCalendarEvent*>(windows->Item(i)))
            found.push_back(popup);
    return found;
}

// The waiting list as "number@due-offset" items.
std::string Waiting() {
    std::string text;
    for (int i = 0; i < NotifyEvents.Count(); ++i) {
        const NotifyEvent& e = NotifyEvents.Item(i);
        if (!text.empty()) text += " ";
        text += std::to_string(e.type == 0 ? e.event_id.id : e.number) + "@" +
                std::to_string(e.due - T);
    }
    return text;
}

// The own done mark and snooze time stored for the event in the calendar file on disk.
// The file as it stands once the calendar's saves under way have taken their place.
std::string FileText(const fs::path& file) {
    CalendarEventSaveDiskFinish();
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Closes the shown menu without a choice (as a person pressing Escape), once it is open.
struct MenuCloser : TObject {
    TTimer timer{nullptr};
    int closed = 0;
    MenuCloser() {
        timer.SetInterval(30);
        timer.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        if (EndMenu()) closed++;
    }
};

// The program's first window fixes the fonts that every later window copies and lives for
// the whole run; the test program keeps one so, so that no pop-up becomes the font owner.
void FirstWindowOfTheRun() {
    static TIForm* first = nullptr;
    if (first) return;
    first = new TIForm(nullptr);
    GuiAppearanceFixForm(first);
}

class NotifyQueueTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        Application->Initialize();
        FirstWindowOfTheRun();
        // The last window closing would end the program (and a later test's loops).
        QuillmateSetKeepRunning(true);
        fixture_ = new CalendarStoreFixture(Root());
        NotifyQueueReset();
        NotifyQueueStart();
        // The program's default: reminders missed while not running are raised at the start.
        Preferences->calendar_notify_while_not_running = true;
        ShellPrefs().play_sound = true;
        ShellPrefs().sound_internal_speaker = true;
        msg_ring_init(200);
        log_set_level(3);
        At(T - 3600);
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        DeleteSoonDo();
        NotifyQueueReset();
        TrayInputs() = TrayStateSources{};
        TrayAlerts() = TrayAlertCalls{};
        ShellPrefs() = ShellPreferences();
        // The close checks that the closing windows queued run while the program still keeps
        // running.
        qm::vcl::test::RunLoopFor(100);
        EXPECT_FALSE(Application->Terminated());
        QuillmateSetKeepRunning(false);
        delete fixture_;
        rtl_clock_real();
    }
    fs::path File() const { return fixture_->Account() / "calendar.txt"; }
    // The program ends and starts again: the queue is empty, the store is read from its file.
    void Restart() {
        QuillmateCloseAllWindows();
        DeleteSoonDo();
        ASSERT_TRUE(CalendarEventSaveDisk());
        NotifyQueueReset();
        for (int i = 0; i < CalendarEvents.Count(); ++i)
            delete CalendarEvents.Item(i);
        CalendarEvents.SetCount(0);
        CalendarNextNotifyTime = 0;
        CalendarInitCheckReset();
        CalendarInitCheck();
    }
    CalendarStoreFixture* fixture_ = nullptr;
};

TEST(NotifyEventEquality, TypeThenIdNumberOrText) {
    auto make = [](int type, int id, const char* owner, int number, const char* text, int due) {
        NotifyEvent e;
        e.type = type;
        e.event_id.id = id;
        e.event_id.user = owner;
        e.number = number;
        e.text = text;
        e.due = due;
        return e;
    };
    const struct {
        NotifyEvent a, b;
        bool equal;
    } cases[] = {
        // Reminders by event id (number and owner); the due time plays no part.
        {make(0, 5, "", 0, "", 10), make(0, 5, "", 9, "x", 20), true},
        {make(0, 5, "", 0, "", 10), make(0, 6, "", 0, "", 10), false},
        {make(0, 5, "a@x", 0, "", 10), make(0, 5, "A@X", 0, "", 10), false},
        {make(0, 5, "a@x", 0, "", 10), make(0, 5, "a@x", 0, "", 99), true},
        // Messages by number.
        {make(1, 0, "", 7, "", 1), make(1, 3, "", 7, "x", 2), true},
        {make(2, 0, "", 7, "", 1), make(2, 0, "", 8, "", 1), false},
        {make(1, 0, "", 7, "", 1), make(2, 0, "", 7, "", 1), false},
        // Notices: numbers when either is above 0, else texts (letter case counts).
        {make(3, 0, "", 0, "Hello", 1), make(3, 0, "", 0, "Hello", 2), true},
        {make(3, 0, "", 0, "Hello", 1), make(3, 0, "", 0, "hello", 1), false},
        {make(3, 0, "", -1, "Hello", 1), make(3, 0, "", 0, "Hello", 1), true},
        {make(3, 0, "", 2, "Hello", 1), make(3, 0, "", 0, "Hello", 1), false},
        {make(3, 0, "", 2, "A", 1), make(3, 0, "", 2, "B", 1), true},
        {make(0, 5, "", 0, "", 1), make(3, 0, "", 0, "", 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotifyEventEqual(c.a, c.b), c.equal) << c.a.type << " " << c.a.text.c_str();
        EXPECT_EQ(NotifyEventEqual(c.b, c.a), c.equal);
    }
}

TEST_F(NotifyQueueTest, QueueingReplacesEqualOnesAndSoundsOnlyIntoAnEmptyQueue) {
    Add(1, T, 0, true, "One");
    Add(2, T, 0, true, "Two");
    NotifyForCalendarEvent(Id(1), T);
    EXPECT_EQ(Waiting(), "1@0");
    EXPECT_EQ(Beeps(), 1);
    // The same event with another due time replaces the waiting one, silently.
    NotifyForCalendarEvent(Id(1), T + 60);
    EXPECT_EQ(Waiting(), "1@60");
    EXPECT_EQ(Beeps(), 0);
    // Another one joins without a sound.
    NotifyForCalendarEvent(Id(2), T - 60);
    EXPECT_EQ(Waiting(), "1@60 2@-60");
    EXPECT_EQ(Beeps(), 0);
    // On screen with the same due time: not queued again; with another due time: queued.
    NotifyClear();
    NotifyEvent shown;
    shown.event_id = Id(1);
    shown.due = T;
    DisplayingEvents.Add(shown);
    NotifyForCalendarEvent(Id(1), T);
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(Beeps(), 0);
    NotifyForCalendarEvent(Id(1), T + 86400);
    EXPECT_EQ(Waiting(), "1@86400");
    EXPECT_EQ(Beeps(), 1);
    // While display is switched off nothing sounds, into an empty queue or not.
    NotifyClear();
    NotifyCheckStateEnabled(false);
    NotifyForCalendarEvent(Id(2), T);
    EXPECT_EQ(Beeps(), 0);
    NotifyCheckStateEnabled(true);
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(NotifyQueueTest, ARecomputationSoundsOnceIntoAnEmptyQueueAndNeverWhenSomeWaited) {
    Add(1, T, 0, true, "One");
    Add(2, T + 600, 0, true, "Two");
    Add(3, T + 1200, 0, true, "Three");
    const struct {
        int32_t now;
        std::string waiting;
        int beeps;
    } steps[] = {
        {T - 10, "", 0},                   // nothing due
        {T + 10, "1@0", 1},                // the first arrives in an empty queue
        {T + 20, "1@0", 0},                // the same again: no new sound
        {T + 610, "1@0 2@600", 0},         // a second one joins a waiting one
        {T + 1210, "1@0 2@600 3@1200", 0}, // and a third
    };
    for (const auto& s : steps) {
        At(s.now);
        CalendarGenerateNotifies();
        EXPECT_EQ(Waiting(), s.waiting) << s.now - T;
        EXPECT_EQ(Beeps(), s.beeps) << s.now - T;
        EXPECT_EQ(NotifyChanging(), 0);
    }
    // Emptied (all shown and closed), the next arrival sounds again.
    NotifyDismissAll();
    EXPECT_EQ(Waiting(), "");
    Add(4, T + 1800, 0, true, "Four");
    At(T + 1810);
    CalendarGenerateNotifies();
    EXPECT_EQ(Waiting(), "4@1800");
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(NotifyQueueTest, TheEarliestDueIsShownFirstTheEarlierQueuedOnATieAndVanishedOnesWait) {
    const int32_t starts[] = {300, 100, 100, 200};
    for (int n = 1; n <= 4; ++n)
        Add(n, T + starts[n - 1], 0, true, ("Event " + std::to_string(n)).c_str());
    NotifyForCalendarEvent(Id(1), T + 300);
    NotifyForCalendarEvent(Id(2), T + 100);
    NotifyForCalendarEvent(Id(3), T + 100);
    NotifyForCalendarEvent(Id(9), T - 500); // its event is not in the store
    NotifyForCalendarEvent(Id(4), T + 200);
    At(T + 400);
    std::vector<std::string> shown;
    while (NotifyNumEvents() > 1) {
        const int before = NotifyNumEvents();
        NotifyDisplayNext();
        ASSERT_EQ(NotifyNumEvents(), before - 1);
        ASSERT_FALSE(Popups().empty());
        TNotifyCalendarEvent* popup = Popups().back();
        shown.push_back(popup->event.x_name.str() + "@" + std::to_string(popup->due - T));
        EXPECT_EQ(DisplayingEvents.Item(DisplayingEvents.Count() - 1).shown, T + 400);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Event 2@100", "Event 3@100", "Event 4@200",
                                               "Event 1@300"}));
    // Each reminder has a pop-up of its own; the one of the vanished event stays waiting.
    EXPECT_EQ(Popups().size(), 4u);
    EXPECT_EQ(Waiting(), "9@-500");
    NotifyDisplayNext();
    EXPECT_EQ(Waiting(), "9@-500");
    EXPECT_EQ(Popups().size(), 4u);
    // Dismiss All drops it without a mark.
    NotifyDismissAll();
    EXPECT_EQ(Waiting(), "");
}

TEST_F(NotifyQueueTest, ThePopUpTellsDateTimeDurationAndHowFarOff) {
    At(T); // Tuesday 09:00
    const struct {
        int32_t start;
        int duration;
        std::string text;
    } cases[] = {
        {T + 180, 3600,
         "Date: Tuesday, March 10, 2026 (Today)\nTime: 9:03 AM - 10:03 AM (in 3 minutes)\n"
         "Duration: 1 hour\n\nLunch"},
        {T + 86400, 5400,
         "Date: Wednesday, March 11, 2026 (Tomorrow)\nTime: 9:00 AM - 10:30 AM\n"
         "Duration: 2 hours\n\nLunch"},
        {T - 3 * 86400, 0, "Date: Saturday, March 7, 2026 (3 days ago)\nTime: 9:00 AM\n\nLunch"},
        {T + 5 * 86400 - 9 * 3600, 0,
         "Date: Sunday, March 15, 2026 (In 5 days)\nTime: 12:00 AM\n\nLunch"},
        {T - 86400 + 14 * 3600, 600,
         "Date: Monday, March 9, 2026 (Yesterday)\nTime: 11:00 PM - 11:10 PM\n"
         "Duration: 10 minutes\n\nLunch"},
        {T - 30, 0, "Date: Tuesday, March 10, 2026 (Today)\nTime: 8:59 AM (Now)\n\nLunch"},
    };
    for (const auto& c : cases) {
        CalendarEvent event;
        event.id.id = 1;
        event.x_event_start = c.start;
        event.x_duration = c.duration;
        event.x_name = "Lunch";
        std::unique_ptr<TNotifyCalendarEvent> popup(new TNotifyCalendarEvent(nullptr));
        popup->SetEvent(event, c.start);
        EXPECT_EQ(popup->Caption().str(), "Calendar Event");
        EXPECT_EQ(popup->Message->ShownText.str(), c.text);
    }
}

TEST_F(NotifyQueueTest, OkReadsNextWithTheWaitingCountAndDismissAllShowsOnlyThen) {
    Add(1, T, 0, true, "One");
    Add(2, T + 60, 0, true, "Two");
    Add(3, T + 120, 0, true, "Three");
    At(T + 10);
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    ASSERT_EQ(Popups().size(), 1u);
    TNotifyCalendarEvent* popup = Popups()[0];
    EXPECT_EQ(popup->OKButton->Caption().str(), "OK");
    EXPECT_FALSE(popup->DismissAllButton->Visible());
    // Two more fall due while it is open: they wait, and the caption follows at the end of
    // each recomputation.
    At(T + 70);
    CalendarGenerateNotifiesEvery1();
    EXPECT_EQ(Waiting(), "2@60");
    EXPECT_EQ(popup->OKButton->Caption().str(), "Next (1 more)");
    At(T + 130);
    CalendarGenerateNotifiesEvery1();
    EXPECT_EQ(Waiting(), "2@60 3@120");
    EXPECT_EQ(popup->OKButton->Caption().str(), "Next (2 more)");
    EXPECT_TRUE(popup->DismissAllButton->Visible());
    // The buttons stand left to right, 5 pixels apart.
    EXPECT_EQ(popup->RemindButton->Left(), popup->OKButton->Left() + popup->OKButton->Width() + 5);
    EXPECT_EQ(popup->DismissAllButton->Left(),
              popup->EditButton->Left() + popup->EditButton->Width() + 5);
    // Next: this one closes (marked done), the next due opens.
    popup->OKButton->Click();
    DeleteSoonDo();
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0]->event.x_name.str(), "Two");
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "Next (1 more)");
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(0)), T + 10);
}

TEST_F(NotifyQueueTest, ASnoozedReminderReturnsAfterItsTimeAndIsNotMarkedDone) {
    Add(1, T, 0, true, "One");
    At(T + 5);
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    ASSERT_EQ(Popups().size(), 1u);
    // The snooze menu offers the durations in order, each with its seconds; shown and left
    // without a choice, it changes nothing.
    {
        MenuCloser closer; // never left open, whatever the display
        Popups()[0]->RemindButton->Click();
    }
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_FALSE(Popups()[0]->snoozed);
    ASSERT_NE(SharedPopupMenu, nullptr);
    TMenuItem* items = SharedPopupMenu->Items();
    ASSERT_EQ(items->Count(), kNotifySnoozeCount);
    const char* captions[] = {"1 minute",   "2 minutes",  "3 minutes",  "4 minutes",  "5 minutes",
                              "10 minutes", "15 minutes", "20 minutes", "30 minutes", "45 minutes",
                              "1 hour",     "1.5 hours",  "2 hours",    "3 hours",    "4 hours",
                              "5 hours",    "6 hours",    "10 hours",   "12 hours",   "1 day",
                              "2 days",     "3 days"};
    for (int i = 0; i < items->Count(); ++i) {
        EXPECT_EQ(items->Items(i)->Caption().str(), captions[i]);
        EXPECT_EQ(items->Items(i)->Tag, kNotifySnoozeSeconds[i]);
    }
    // Five minutes.
    items->Items(4)->Click();
    DeleteSoonDo();
    EXPECT_TRUE(Popups().empty());
    EXPECT_TRUE(DisplayingEvents.Count() == 0);
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(0)), 0);
    EXPECT_EQ(CalendarEventGetDelayNotifyUntil(*CalendarEvents.Item(0)), T + 305);
    EXPECT_NE(FileText(File()).find("sh_delay_notify_until=\"me@x.com=" + std::to_string(T + 305)),
              std::string::npos);
    // Not back at its time, back one second after it, with its own due time.
    At(T + 305);
    CalendarGenerateNotifiesEvery1();
    EXPECT_EQ(Waiting(), "");
    At(T + 306);
    CalendarGenerateNotifiesEvery1();
    EXPECT_EQ(Waiting(), "1@0");
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(NotifyQueueTest, EveryWayOfClosingButSnoozeMarksDoneAtTheTimeItWasShown) {
    const struct {
        const char* what;
        void (*close)(TNotifyCalendarEvent*);
    } ways[] = {
        {"close box", [](TNotifyCalendarEvent* p) { p->Close(); }},
        {"OK", [](TNotifyCalendarEvent* p) { p->OKButton->Click(); }},
        {"Edit Event", [](TNotifyCalendarEvent* p) { p->EditButton->Click(); }},
        {"program's end", [](TNotifyCalendarEvent*) { QuillmateCloseAllWindows(); }},
    };
    int number = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ++number;
        const int32_t start = T + number * 7200;
        Add(number, start, 0, true, way.what);
        At(start + 30);
        CalendarGenerateNotifies();
        NotifyDisplayNext();
        ASSERT_EQ(Popups().size(), 1u);
        // Read a while later: the mark is the opening time.
        At(start + 900);
        way.close(Popups()[0]);
        DeleteSoonDo();
        EXPECT_TRUE(Popups().empty());
        EXPECT_EQ(DisplayingEvents.Count(), 0);
        const CalendarEvent* stored = CalendarEvents.Item(number - 1);
        EXPECT_EQ(CalendarEventGetLastDoneAt(*stored), start + 30);
        // The recomputation after it queues nothing again.
        EXPECT_EQ(Waiting(), "");
    }
}

TEST_F(NotifyQueueTest, DismissAllMarksTheWaitingNowAndTheShownOneAtItsTime) {
    Add(1, T, 0, true, "One");
    Add(2, T + 60, 0, true, "Two");
    Add(3, T + 120, 0, true, "Three");
    At(T + 10);
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    At(T + 200);
    CalendarGenerateNotifies();
    EXPECT_EQ(Waiting(), "2@60 3@120");
    At(T + 300);
    ASSERT_EQ(Popups().size(), 1u);
    Popups()[0]->DismissAllButton->Click();
    DeleteSoonDo();
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(0)), T + 10);
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(1)), T + 300);
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(2)), T + 300);
    // From the tray menu with a pop-up open: the one on screen stays and keeps its entry.
    Add(4, T + 400, 0, true, "Four");
    Add(5, T + 500, 0, true, "Five");
    At(T + 410);
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    At(T + 510);
    CalendarGenerateNotifies();
    EXPECT_EQ(Waiting(), "5@500");
    TrayAlerts().dismiss_all();
    EXPECT_EQ(Waiting(), "");
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(DisplayingEvents.Count(), 1);
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(4)), T + 510);
    At(T + 600);
    Popups()[0]->Close();
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(3)), T + 410);
}

// A daily reminder whose next day falls due while yesterday's pop-up is still open: it waits,
// Dismiss All marks it done, and closing the old pop-up afterwards does not put the older
// mark back, so it is not shown again, in this run or the next.
TEST_F(NotifyQueueTest, ADismissedReminderOfTheEventOnScreenStaysDismissedAcrossARestart) {
    CalendarEvent* e = Add(1, T, 0, true, "Daily");
    e->x_repeat_type = 1;
    e->x_repeat_interval = 86400;
    CalendarEventCalculate(*e);
    At(T + 10);
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    ASSERT_EQ(Popups().size(), 1u);
    At(T + 86400 + 10);
    CalendarGenerateNotifiesEvery1();
    EXPECT_EQ(Waiting(), "1@86400");
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "Next (1 more)");
    Popups()[0]->DismissAllButton->Click();
    DeleteSoonDo();
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(0)), T + 86400 + 10);
    At(T + 86400 + 20);
    Restart();
    EXPECT_EQ(Waiting(), "");
    EXPECT_TRUE(Popups().empty());
}

// Reminders that fell due while the program was not running are shown once at the next
// start, and a reminder shown and closed is not shown again after a restart; one on screen
// when the program ends counts as closed.
TEST_F(NotifyQueueTest, MissedRemindersAreShownOnceAtTheNextStartAndNeverTwice) {
    Add(1, T, 0, true, "Missed");
    Add(2, T + 7200, 600, false, "Later");
    ASSERT_TRUE(CalendarEventSaveDisk());
    // Not running from T - 3600 to T + 3600.
    At(T + 3600);
    Restart();
    EXPECT_EQ(Waiting(), "1@0");
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(NotifyGetState(), 1);
    ASSERT_TRUE(NotifyTrayLeftClick());
    ASSERT_EQ(Popups().size(), 1u);
    At(T + 3700);
    Popups()[0]->OKButton->Click();
    DeleteSoonDo();
    At(T + 3800);
    Restart();
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(Beeps(), 0);
    // The second one falls due while running; the program ends with its pop-up open.
    At(T + 7200 - 590);
    CalendarGenerateNotifiesEvery1();
    EXPECT_EQ(Waiting(), "2@7200");
    NotifyDisplayNext();
    ASSERT_EQ(Popups().size(), 1u);
    At(T + 7200 - 500);
    Restart();
    EXPECT_EQ(Waiting(), "");
    EXPECT_NE(FileText(File()).find("sh_notify_when_occurs_done_at=\"me@x.com=" +
                                    std::to_string(T + 7200 - 590)),
              std::string::npos);
    // With the preference off, what fell due while not running is not raised.
    Add(3, T + 9000, 0, true, "Off");
    Preferences->calendar_notify_while_not_running = false;
    ASSERT_TRUE(CalendarEventSaveDisk());
    At(T + 9100);
    Restart();
    EXPECT_EQ(Waiting(), "");
}

TEST_F(NotifyQueueTest, TheTrayAlertStateLooksAtTheOldestWaitingEntry) {
    Add(1, T, 0, true, "One");
    EXPECT_EQ(TrayInputs().alert_state(), 0);
    EXPECT_FALSE(TrayAlerts().tray_left_click());
    int calls = 0;
    struct Counter {
        int* calls;
        void Called(TObject* sender) {
            EXPECT_EQ(sender, nullptr);
            ++*calls;
        }
    } counter{&calls};
    const TNotifyEvent callback(&counter, &Counter::Called);
    const struct {
        void (*queue)(const TNotifyEvent&);
        int state;
    } firsts[] = {
        {[](const TNotifyEvent&) { NotifyForCalendarEvent(Id(1), T); }, 1},
        {[](const TNotifyEvent&) { NotifyForMessageReminder(7, T); }, 3},
        {[](const TNotifyEvent&) { NotifyForMessageUnSeen(8, T); }, 3},
        {[](const TNotifyEvent& c) { NotifyWithCallback("Files deleted", c, 1); }, 3},
        {[](const TNotifyEvent& c) { NotifyWithCallback("Notice", c, 0); }, 2},
    };
    for (const auto& first : firsts) {
        NotifyClear();
        first.queue(callback);
        // A later calendar reminder does not change what the oldest entry says.
        NotifyForCalendarEvent(Id(1), T - 100);
        EXPECT_EQ(NotifyGetState(), first.state);
        EXPECT_EQ(TrayInputs().alert_state(), first.state);
        EXPECT_EQ(TrayAlerts().num_events(), first.state == 1 ? 1 : 2);
    }
    // The blink phase runs 0 to 9 and starts at 0 with a queue that was empty.
    for (int i = 0; i < 13; ++i)
        NotifyEveryPoint1();
    EXPECT_EQ(TrayInputs().alert_phase(), 3);
    NotifyClear();
    NotifyWithCallback("Notice", callback, 0);
    EXPECT_EQ(NotifyGetSubState(), 0);
    // A notice runs its callback and leaves the displayed list at once; messages, with the
    // mail client switched off, open nothing and leave too.
    NotifyForMessageReminder(7, T + 100);
    NotifyForMessageUnSeen(8, T + 200);
    At(T);
    EXPECT_TRUE(TrayAlerts().tray_left_click());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(TrayAlerts().tray_left_click());
    EXPECT_TRUE(TrayAlerts().tray_left_click());
    EXPECT_EQ(DisplayingEvents.Count(), 0);
    EXPECT_EQ(NotifyNumEvents(), 0);
    EXPECT_EQ(NotifyGetState(), 0);
    EXPECT_FALSE(TrayAlerts().tray_left_click());
    EXPECT_TRUE(Popups().empty());
}

TEST_F(NotifyQueueTest, TicksPairOnlyWhileNothingWaitsAndThePresenceChecksNext) {
    SetOnlineStatusSink([](int, int32_t, AnsiString) {});
    OnlineStartValues();
    ASSERT_NE(SyncState(), 2);
    EXPECT_TRUE(NotifyTicksMayPair());
    OnlineEveryPoint1(); // the first check; the next call asks
    EXPECT_FALSE(NotifyTicksMayPair());
    OnlineEveryPoint1();
    EXPECT_TRUE(NotifyTicksMayPair());
    // A waiting reminder blinks the tray with the tenths.
    NotifyForCalendarEvent(Id(1), T);
    EXPECT_FALSE(NotifyTicksMayPair());
    NotifyClear();
    EXPECT_TRUE(NotifyTicksMayPair());
    OnlineStartValues();
    SetOnlineStatusSink(nullptr);
}

// The texts of the ticker's list of id 0, in order.
std::vector<std::string> TickerTexts() {
    std::vector<std::string> texts;
    for (const MsgFrom& entry : MessageFrom->List(0))
        texts.push_back(entry.text.str());
    return texts;
}

TEST_F(NotifyQueueTest, NoticesGoOnTheTickerWhoseClickShowsTheNextAndCancellingTakesThemOff) {
    MessageFrom = new TMessageFrom(nullptr);
    Add(1, T, 0, true, "One");
    NotifyForCalendarEvent(Id(1), T + 60); // a reminder has no ticker text
    NotifyForMessageUnSeen(8, T);          // no message while the mail client is off: none either
    EXPECT_TRUE(MessageFrom->List(0).empty());
    EXPECT_FALSE(MessageFrom->ClickCallback);
    int runs = 0;
    struct Counter {
        int* runs;
        void Run(TObject*) { ++*runs; }
    } counter{&runs};
    NotifyWithCallback("A", TNotifyEvent(&counter, &Counter::Run), 0);
    NotifyWithCallback("B", TNotifyEvent(), 5);
    NotifyWithCallback("C", TNotifyEvent(), 0);
    EXPECT_EQ(TickerTexts(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(MessageFrom->TheLabel->Color(), ColorPopupBackground());
    // A click on the ticker shows the waiting notification due first: notice A (queued at
    // T - 3600), whose text leaves the ticker.
    ASSERT_TRUE(MessageFrom->ClickCallback);
    MessageFrom->ClickCallback(MessageFrom);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(TickerTexts(), (std::vector<std::string>{"B", "C"}));
    NotifyCancel(3, 5);
    EXPECT_EQ(TickerTexts(), (std::vector<std::string>{"C"}));
    NotifyWithCallback("D", TNotifyEvent(), 0);
    NotifyWithCallbackCancel();
    EXPECT_TRUE(MessageFrom->List(0).empty());
    EXPECT_EQ(Waiting(), "1@60 8@0");
    NotifyClearAllOfType(0);
    EXPECT_EQ(Waiting(), "8@0");
    delete MessageFrom;
    MessageFrom = nullptr;
}

TEST_F(NotifyQueueTest, TheTrayIconBlinksWithTheCalendarPictureWhileAReminderWaits) {
    EXPECT_EQ(TrayPictureFor(NotifyGetState(), NotifyGetSubState(), 1, 0, 3),
              TrayPicture::kConnected);
    Add(1, T, 0, true, "One");
    At(T + 1);
    CalendarGenerateNotifies();
    const TrayPicture expected[10] = {TrayPicture::kCalendar,  TrayPicture::kCalendar,
                                      TrayPicture::kCalendar,  TrayPicture::kCalendar,
                                      TrayPicture::kCalendar,  TrayPicture::kConnected,
                                      TrayPicture::kConnected, TrayPicture::kConnected,
                                      TrayPicture::kConnected, TrayPicture::kConnected};
    for (int phase = 0; phase < 10; ++phase) {
        EXPECT_EQ(TrayPictureFor(TrayInputs().alert_state(), TrayInputs().alert_phase(), 1, 0, 3),
                  expected[phase])
            << phase;
        NotifyEveryPoint1();
    }
    // Shown, the reminder no longer counts.
    NotifyDisplayNext();
    EXPECT_EQ(TrayInputs().alert_state(), 0);
}

TEST_F(NotifyQueueTest, WithNothingWaitingANotifyingUpgradeOfferTakesTheAlertAndTheClick) {
    std::unique_ptr<TUpgrade> upgrade(new TUpgrade(nullptr));
    Upgrade = upgrade.get();
    EXPECT_EQ(NotifyGetState(), 0);
    EXPECT_FALSE(NotifyTrayLeftClick());
    upgrade->notifying = true;
    EXPECT_EQ(NotifyGetState(), 2);
    // A waiting reminder comes first, for the state and for the click.
    Add(1, T, 0, true, "One");
    At(T + 1);
    CalendarGenerateNotifies();
    EXPECT_EQ(NotifyGetState(), 1);
    EXPECT_TRUE(NotifyTrayLeftClick());
    EXPECT_EQ(Popups().size(), 1u);
    EXPECT_FALSE(upgrade->Visible());
    // Then the offer: the click shows the upgrade window.
    EXPECT_EQ(NotifyGetState(), 2);
    EXPECT_TRUE(NotifyTrayLeftClick());
    EXPECT_TRUE(upgrade->Visible());
    EXPECT_FALSE(upgrade->notifying);
    EXPECT_EQ(NotifyGetState(), 0);
    QuillmateCloseAllWindows();
    Upgrade = nullptr;
}

// The captions of the shared menu's top level, one a line.
std::string TopMenu() {
    std::string text;
    TMenuItem* items = SharedPopupMenu->Items();
    for (int i = 0; i < items->Count(); ++i)
        text += items->Items(i)->Caption().str() + "\n";
    return text;
}

TEST_F(NotifyQueueTest, TheTraysClickAndMenuShowAndDismissWhatWaits) {
    Add(1, T, 0, true, "One");
    Add(2, T + 60, 0, true, "Two");
    Add(3, T + 120, 0, true, "Three");
    At(T + 130);
    CalendarGenerateNotifies();
    BuildRightClickMenu();
    EXPECT_NE(TopMenu().find("Display next alert\nDismiss all alerts (3 in total)\n"),
              std::string::npos)
        << TopMenu();
    // A single left click shows the reminder due first.
    MainTrayClick(true, false);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0]->event.x_name.str(), "One");
    // "Display next alert" shows the next one in a pop-up of its own.
    BuildRightClickMenu();
    TMenuItem* items = SharedPopupMenu->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Caption() == "Display next alert") items->Items(i)->Click();
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_EQ(Popups()[1]->event.x_name.str(), "Two");
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "Next (1 more)");
    // "Dismiss all alerts" marks the waiting one done now; the two on screen stay.
    At(T + 200);
    BuildRightClickMenu();
    items = SharedPopupMenu->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Caption() == "Dismiss all alerts (1 in total)")
            items->Items(i)->Click();
    EXPECT_EQ(Waiting(), "");
    EXPECT_EQ(CalendarEventGetLastDoneAt(*CalendarEvents.Item(2)), T + 200);
    EXPECT_EQ(Popups().size(), 2u);
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "OK");
    BuildRightClickMenu();
    EXPECT_EQ(TopMenu().find("Display next alert"), std::string::npos);
}

TEST_F(NotifyQueueTest, ABatchHoldsBackCaptionsAndTheInnerRecomputation) {
    Add(1, T, 0, true, "One");
    Add(2, T + 60, 0, true, "Two");
    At(T + 10);
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    ASSERT_EQ(Popups().size(), 1u);
    At(T + 70);
    NotifySetChanging();
    // Inside the batch: the recomputation is skipped, the caption left alone.
    CalendarGenerateNotifies();
    EXPECT_EQ(Waiting(), "");
    NotifyForCalendarEvent(Id(2), T + 60);
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "OK");
    NotifySetChanging();
    NotifyClearChanging(true);
    EXPECT_EQ(NotifyChanging(), 1);
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "OK");
    // The outermost end recomputes, and the caption follows.
    NotifyClearChanging(true);
    EXPECT_EQ(NotifyChanging(), 0);
    EXPECT_EQ(Waiting(), "2@60");
    EXPECT_EQ(Popups()[0]->OKButton->Caption().str(), "Next (1 more)");
}

} // namespace
