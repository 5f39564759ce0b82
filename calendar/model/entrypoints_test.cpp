// The calendar's entry points with real files, real offscreen forms and the real window
// registry and action table: initialising once per run, "New event" at the next whole minute
// under the settable clock, the four actions in their order, the calendar window made once,
// prepared when it is not open and placed from its preference, the week start, the changed
// preferences and the forms of the phrase generator.
#include "calendar/model/entrypoints.h"

#include "calendar/model/event.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "lang/langforms.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/startmodules.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Needs a running test, since current_test_info() is null outside one. Taking the test's name into
// the path keeps each test's calendar files apart from those of the others.
fs::path Root() {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "calentry" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

// What the hooks of the windows above were asked, in order.
std::vector<std::string> asked;

// In these format strings "nn" is the minutes and "mm" the month. The std::string result copies
// the characters before the temporary AnsiString is destroyed.
std::string Stamp(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", value).c_str();
}

// A stand-in for each window kind above the model: a plain form of its own class.
struct DayWindow : TIForm {
    // The 300 by 200 size differs from the placement record used below (420 by 330), so a restored
    // placement can be told from the size the form was made with.
    DayWindow() : TIForm(Application) { SetBounds(0, 0, 300, 200); }
};
struct EditorWindow : TIForm {
    EditorWindow() : TIForm(Application) { SetBounds(0, 0, 300, 200); }
};
struct ReminderWindow : TIForm {
    ReminderWindow() : TIForm(Application) { SetBounds(0, 0, 300, 200); }
};

// The hooks are plain function pointers, so the lambdas capture nothing and write to the file-wide
// `asked`. Hooks not assigned here, such as print_preview_create, keep the null they start with.
void InstallWindowHooks() {
    CalendarWindowHooks& w = CalendarWindowCalls;
    w.day_window_create = [] {
        asked.push_back("create day window");
        return static_cast<TIForm*>(new DayWindow);
    };
    w.editor_create = [] {
        asked.push_back("create editor");
        return static_cast<TIForm*>(new EditorWindow);
    };
    // Each window kind has its own class so that dynamic_cast can tell them apart; a
    // ReminderWindow answers false to both questions.
    w.is_day_window = [](TCustomForm* f) { return dynamic_cast<DayWindow*>(f) != nullptr; };
    w.is_editor = [](TCustomForm* f) { return dynamic_cast<EditorWindow*>(f) != nullptr; };
    w.day_set_mode = [](TIForm*, int mode) { asked.push_back("mode " + std::to_string(mode)); };
    w.day_make_day_visible = [](TIForm*, TDateTime d) { asked.push_back("visible " + Stamp(d)); };
    w.day_redo_events = [](TIForm*) { asked.push_back("redo"); };
    // Only the number of the identity is recorded: "fill -1" is a refill that selects no event.
    w.day_fill_events = [](TIForm*, const EventID& id) {
        asked.push_back("fill " + std::to_string(id.id));
    };
    w.day_set_mode_do = [](TIForm*) { asked.push_back("mode again"); };
    w.editor_new = [](TDateTime start, int duration, int days, const AnsiString& owner) {
        asked.push_back("new " + Stamp(start) + " " + std::to_string(duration) + " " +
                        std::to_string(days) + " '" + owner.str() + "'");
    };
    CalendarModelCalls.notify_form_create = [] {
        asked.push_back("create reminder");
        return static_cast<TIForm*>(new ReminderWindow);
    };
}

// Writes a calendar file of `count` events and leaves the store empty.
void WriteCalendar(int count) {
    for (int i = 1; i <= count; ++i) {
        auto* event = new CalendarEvent;
        event->id.id = i;
        // The base is 2026-03-10 00:00:00 UTC, so event 1 starts at 01:00, event 2 at 02:00 and so
        // on, each an hour long.
        event->x_event_start = 1773100800 + i * 3600;
        event->x_duration = 3600;
        CalendarEvents.Add(event);
    }
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
    ASSERT_TRUE(CalendarEventSaveDisk());
    // The tests rename or load the file right after this helper, so the save has to be finished
    // first.
    CalendarEventSaveDiskFinish();
    // The list holds raw pointers, and SetCount(0) drops them without deleting the records. The
    // store must end up empty so that a count seen later can only come from a load.
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        delete CalendarEvents.Item(i);
    CalendarEvents.SetCount(0);
}

// Gives every test a fresh account, recording hooks and a calendar that counts as not yet
// initialised. What is process-wide (the clock, the hooks, the three form pointers, the action
// table) is put back in TearDown, because the tests share one process.
class CalEntry : public testing::Test {
  protected:
    void SetUp() override {
        // With UTC as local time, the clock settings and the expected stamps do not depend on the
        // machine's zone.
        setenv("TZ", "UTC", 1);
        Application->Initialize();
        fixture_ = new CalendarStoreFixture(Root());
        InstallWindowHooks();
        asked.clear();
        CalendarInitCheckReset();
    }
    void TearDown() override {
        // Windows are closed while their forms still exist; the forms are deleted only afterwards.
        QuillmateCloseAllWindows();
        // The loop goes over the addresses of the globals so that each can be set to null, which
        // makes the next test create its own form. Deleting one that is already null does nothing.
        for (TIForm** form : {&CalendarDay, &CalendarEditEvent, &NotifyCalendarEvent}) {
            delete *form;
            *form = nullptr;
        }
        CalendarWindowCalls = CalendarWindowHooks();
        StartupModuleHooks().import_or_export = nullptr;
        QuillmateActionsFree();
        delete fixture_;
        rtl_clock_real();
        CalendarInitCheckReset();
    }
    TPreferences& P() { return fixture_->prefs(); }
    CalendarStoreFixture* fixture_ = nullptr;
};

// Two files make a second load visible: the one-event file is loaded first, then the two-event
// file takes its name. A repeated load would change the count from 1, and a repeated
// initialisation would move the time by the hour the clock advances.
TEST_F(CalEntry, TheCalendarIsInitialisedOncePerRun) {
    const fs::path file = fixture_->Account() / "calendar.txt";
    WriteCalendar(2);
    // Parks the two-event file under another name, since the next WriteCalendar saves to
    // calendar.txt again.
    fs::rename(file, fixture_->Account() / "two events");
    WriteCalendar(1);
    rtl_clock_set_local(2026, 3, 10, 12, 0, 0, 0);
    P().calendar_notify_while_not_running = false;
    CalendarInitCheck();
    EXPECT_EQ(CalendarEvents.Count(), 1);
    EXPECT_EQ(P().calendar_dont_notify_before, rtl_time());
    // Later calls, also through a start and "New event", neither load again nor move the time.
    const int32_t first = P().calendar_dont_notify_before;
    fs::rename(fixture_->Account() / "two events", file);
    // One hour in microseconds. The LL suffix matters: 3,600,000,000 does not fit a 32-bit int.
    rtl_clock_advance(3600 * 1000000LL);
    CalendarInitCheck();
    CalendarStart(false);
    CalendarNewEvent();
    EXPECT_EQ(CalendarEvents.Count(), 1);
    EXPECT_EQ(P().calendar_dont_notify_before, first);
}

TEST_F(CalEntry, RemindersMissedWhileNotRunningAreKeptWhenThePreferenceSaysSo) {
    rtl_clock_set_local(2026, 3, 10, 12, 0, 0, 0);
    P().calendar_notify_while_not_running = true;
    P().calendar_dont_notify_before = 12345;
    CalendarInitCheck();
    EXPECT_EQ(P().calendar_dont_notify_before, 12345);
}

// Also shows that a call without an account does not use up the one initialisation: once the
// account is back, the next call still loads the event.
TEST_F(CalEntry, BeforeThePreferencesHoldAnAccountNothingIsInitialised) {
    TPreferences no_account({AnsiString((Root() / "empty").string() + "/"),
                             AnsiString((Root() / "program").string() + "/")});
    TPreferences* with_account = Preferences;
    Preferences = &no_account;
    no_account.calendar_dont_notify_before = 5;
    CalendarInitCheck();
    EXPECT_EQ(no_account.calendar_dont_notify_before, 5);
    // The global must stop pointing at the local `no_account` before that goes out of scope, and
    // the save below needs the account's preferences.
    Preferences = with_account;
    WriteCalendar(1);
    CalendarInitCheck();
    EXPECT_EQ(CalendarEvents.Count(), 1);
}

TEST_F(CalEntry, NewEventStartsAtTheNextWholeMinute) {
    // The third case shows that a time already on a whole minute still moves on: 10:15:00 gives
    // 10:16:00. The last two carry into the next day and the next year.
    struct Case {
        int month, day, hour, minute, second, ms;
        const char* start;
    } cases[] = {
        {3, 10, 10, 15, 30, 0, "2026-03-10 10:16:00"},
        {3, 10, 10, 59, 10, 0, "2026-03-10 11:00:00"},
        {3, 10, 10, 15, 0, 0, "2026-03-10 10:16:00"},
        {3, 10, 23, 59, 30, 0, "2026-03-11 00:00:00"},
        {12, 31, 23, 59, 59, 999, "2027-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        asked.clear();
        ASSERT_TRUE(rtl_clock_set_local(2026, c.month, c.day, c.hour, c.minute, c.second, c.ms));
        CalendarNewEvent();
        // The first pass also initialises the calendar; that asks nothing of the windows, so one
        // entry is expected in every pass.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], std::string("new ") + c.start + " 3600 1 ''");
    }
}

TEST_F(CalEntry, TheFourActionsAreRegisteredInOrderAndDoTheirWork) {
    std::vector<std::string> wizard;
    StartupModuleHooks().import_or_export = [](int choice, bool at_file_stage) {
        asked.push_back("wizard " + std::to_string(choice) + (at_file_stage ? " file" : ""));
    };
    // The table is process-wide; emptying it first makes the count of 4 and the indexes below hold
    // whatever was registered before.
    QuillmateActionsFree();
    CalendarCreateActions();
    const AList<QuillmateAction>& actions = QuillmateActions();
    ASSERT_EQ(actions.Count(), 4);
    const char* names[] = {"View calendar", "New event", "Export calendar", "Import calendar"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions.Item(i).name, names[i]);
        EXPECT_EQ(actions.Item(i).module, kActionModuleCalendar);
        EXPECT_EQ(actions.Item(i).primary, i == 0);
        EXPECT_TRUE(actions.Item(i).show_in_menu);
    }
    rtl_clock_set_local(2026, 3, 10, 8, 30, 5, 0);
    // Run from last to first, so that the single entries of the wizard and the editor come before
    // the five that "View calendar" adds: 3 + 5 = 8.
    for (int i = 3; i >= 0; --i)
        actions.Item(i).callback(nullptr);
    ASSERT_EQ(asked.size(), 8u);
    // The import action (index 3) ran first and passes choice 0; the export action passes 1.
    EXPECT_EQ(asked[0], "wizard 0 file");
    EXPECT_EQ(asked[1], "wizard 1 file");
    EXPECT_EQ(asked[2], "new 2026-03-10 08:31:00 3600 1 ''");
    EXPECT_EQ(asked[3], "create day window");
    EXPECT_EQ(asked[4], "mode 0");
    // The window is given the date alone: the clock stands at 08:30:05, yet the stamp is midnight.
    EXPECT_EQ(asked[5], "visible 2026-03-10 00:00:00");
    EXPECT_EQ(asked[6], "redo");
    EXPECT_EQ(asked[7], "fill -1");
    ASSERT_NE(CalendarDay, nullptr);
    EXPECT_TRUE(CalendarDay->Visible());
}

TEST_F(CalEntry, TheCalendarWindowIsMadeOnceAndPreparedWhenItIsNotOpen) {
    P().calendar_mode = 3;
    // The first four values are width, height, left and top, as the checks below read them back.
    P().calendar_day_window = {420, 330, 25, 35, 0};
    // The registry asks the finders for a window's record, so the placement above is restored only
    // while this one is added. It is removed at the end because the registry outlives the test.
    AddWindowPlacementFinder(&CalendarWindowPlacement);
    rtl_clock_set_local(2026, 3, 10, 8, 0, 0, 0);
    CalendarStart(true);
    TIForm* window = CalendarDay;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->Width(), 420);
    EXPECT_EQ(window->Height(), 330);
    EXPECT_EQ(window->Left(), 25);
    EXPECT_EQ(window->Top(), 35);
    const std::vector<std::string> prepared = {"create day window", "mode 3",
                                               "visible 2026-03-10 00:00:00", "redo", "fill -1"};
    EXPECT_EQ(asked, prepared);

    // Open: brought forward as it is, not prepared again.
    asked.clear();
    CalendarShow();
    EXPECT_TRUE(asked.empty());
    // `asked` is not cleared after this call, so the comparison with `again` at the end also
    // proves that finding an open window prepares nothing.
    EXPECT_EQ(QuillmateFindCalendarDayWindow(), window);

    // Closed: the same window, prepared again for its next showing.
    ASSERT_TRUE(QuillCloseWindow(window));
    // Two days later, so that the second preparation must take today's date anew instead of
    // keeping the 10th.
    rtl_clock_set_local(2026, 3, 12, 8, 0, 0, 0);
    CalendarShow();
    EXPECT_EQ(CalendarDay, window);
    const std::vector<std::string> again = {"mode 3", "visible 2026-03-12 00:00:00", "redo",
                                            "fill -1"};
    EXPECT_EQ(asked, again);
    RemoveWindowPlacementFinder(&CalendarWindowPlacement);
}

TEST_F(CalEntry, WithoutACalendarWindowNothingIsShown) {
    // Replaces the hooks from SetUp with unset ones, as in a build without the windows; each entry
    // point has to check for null before it calls one.
    CalendarWindowCalls = CalendarWindowHooks();
    CalendarStart(true);
    EXPECT_EQ(CalendarDay, nullptr);
    // The caller owns the list that QuillmateGetWindows returns.
    std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
    EXPECT_EQ(open->Count(), 0);
    CalendarNewEvent(); // no editor to ask
    CalendarPrint();
    EXPECT_TRUE(asked.empty());
}

TEST_F(CalEntry, PlacementRecordsOfTheCalendarsWindows) {
    DayWindow day;
    EditorWindow editor;
    ReminderWindow other;
    WinInfo given;
    WinInfo* info = &given;
    CalendarWindowPrefsDo(&other, info);
    EXPECT_EQ(info, &given);
    CalendarWindowPrefsDo(&day, info);
    EXPECT_EQ(info, &P().calendar_day_window);
    // `info` still points at the day window's record here, so the check shows that an earlier
    // answer is replaced.
    CalendarWindowPrefsDo(&editor, info);
    EXPECT_EQ(info, &P().calendar_event_window);
    EXPECT_EQ(CalendarWindowPlacement(&other), nullptr);
}

TEST_F(CalEntry, TheWeekStartsOnTheChosenDay) {
    // With Monday first (1), Sunday the 15th belongs to the week of the 9th; with Saturday first
    // (6), Friday the 13th goes back to the 7th. The values 9 and -1 are out of range and count as
    // Sunday, so Thursday the 12th gives the 8th.
    struct Case {
        int first;
        int day; // of March 2026; the 15th is a Sunday
        int start;
    } cases[] = {{1, 15, 9},  {1, 9, 9},  {1, 10, 9}, {0, 15, 15}, {0, 14, 8},
                 {6, 14, 14}, {6, 13, 7}, {9, 12, 8}, {-1, 12, 8}};
    for (const Case& c : cases) {
        P().calendar_weekday_start = c.first;
        // A quarter of a day is 06:00; the same fraction in the expected value checks that the
        // time of day is kept.
        const TDateTime date = EncodeDate(2026, 3, c.day) + 0.25;
        EXPECT_EQ(Stamp(CalendarStartOfWeek(date)), Stamp(EncodeDate(2026, 3, c.start) + 0.25))
            << c.first << " " << c.day;
    }
}

TEST_F(CalEntry, ChangedPreferencesSwitchOnlyOpenCalendarWindowsToTheirModeAgain) {
    CalendarPrefsManuallyChanged();
    EXPECT_TRUE(asked.empty());
    // An open window that is not a calendar window: it must add nothing to `asked` when the
    // preferences change.
    EditorWindow editor;
    OpenWindow(&editor);
    CalendarStart(true);
    asked.clear();
    CalendarPrefsManuallyChanged();
    EXPECT_EQ(asked, std::vector<std::string>{"mode again"});
    // The editor lives on the stack, so it is closed before it goes out of scope and before
    // TearDown closes the remaining windows.
    QuillCloseWindow(&editor);
}

TEST_F(CalEntry, ThePhraseGeneratorGetsTheThreeFormsInOrder) {
    // Forms registered earlier in the process may still be listed, so the new ones are counted and
    // indexed from here.
    const int before = LangFormCount();
    CalendarCreateAllForms();
    EXPECT_EQ(asked,
              (std::vector<std::string>{"create editor", "create day window", "create reminder"}));
    ASSERT_EQ(LangFormCount(), before + 3);
    EXPECT_EQ(LangFormAt(before).name, "CalendarEditEvent");
    EXPECT_EQ(LangFormAt(before + 1).name, "CalendarDay");
    EXPECT_EQ(LangFormAt(before + 2).name, "NotifyCalendarEvent");
    EXPECT_EQ(LangFormAt(before + 1).form, CalendarDay);
    EXPECT_NE(CalendarEditEvent, nullptr);
    EXPECT_NE(NotifyCalendarEvent, nullptr);
    EXPECT_EQ(CalendarShortName(), "Calendar");
    EXPECT_EQ(CalendarProgramName(), AProgramName() + " Calendar");
}

} // namespace
