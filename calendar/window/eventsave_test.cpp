// The event editor's saving and commands offscreen: every repeat row loaded and saved again
// unchanged, the weekday times and their rounding, stop dates and midnights across
// daylight-saving changes, the description message, the 2038 limit, a calendar file that
// cannot be written, the reminder warnings (settable clock), the close question's outcomes
// (scripted answers), the delete pop-up and its scopes, and the frequency summary's texts.
#include "calendar/window/eventeditor.h"
#include "calendar/window/windowtest_testing.h"

#include "appearance/popupmenu.h"
#include "calendar/model/delete.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "contacts/contact.h"
#include "foundation/timeconv.h"
#include "lang/confirm_testing.h"
#include "platform/vcl/timers.h"
#include "shell/messagequeue.h"
#include "foundation/timebind.h"
#include "platform/vcl/menus.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <functional>

namespace {

namespace fs = std::filesystem;

using calendar_window_testing::SetZone;
using calendar_window_testing::Text;

// Runs the editor's own controls and Save against the calendar store, with scripted answers for
// its questions. The base fixture supplies the account and the preferences reached through P();
// this class adds fixed date formats and switches the default reminders off. Most tests build an
// editor, set controls, call Save(false) so that the window outlives the call, and then read the
// event back from CalendarEvents.
class EventSave : public calendar_window_testing::EventEditorTest {
  protected:
    EventSave() : EventEditorTest("eventsave") {}
    void SetUp() override {
        EventEditorTest::SetUp();
        // The formats are globals, so they are remembered here and put back in TearDown; otherwise
        // other tests in the same program would see the changed ones.
        long_date_ = LongDateFormat;
        short_date_ = ShortDateFormat;
        LongDateFormat = "d mmmm yyyy";
        ShortDateFormat = "m/d/yyyy";
        // New events take their reminders from these defaults. With both off, a test gets only the
        // reminders it sets itself.
        P().calendar_default_notify = false;
        P().calendar_default_notify_prior = false;
        CalendarEventLoadDisk();
    }
    void TearDown() override {
        EventEditorTest::TearDown();
        LongDateFormat = long_date_;
        ShortDateFormat = short_date_;
    }
    AnsiString long_date_, short_date_;
};

} // namespace

namespace {

// The weekday matters: the summaries expect "Weekly on Monday", and the day 11 returns in the
// monthly and yearly texts.
const TDateTime kStart = EncodeDate(2027, 1, 11) + EncodeTime(9, 30, 0, 0); // a Monday

// A stored event of the own calendar starting at kStart for 75 minutes.
CalendarEvent Stored(int id) {
    CalendarEvent ev;
    ev.id.id = id;
    ev.x_name = "Planning";
    ev.x_event_start = DateTimeToTm(kStart);
    ev.x_duration = 4500;
    return ev;
}

// The rule fields of an event as one line, for comparing.
std::string Rule(const CalendarEvent& e) {
    // Each weekday reads as mask:time+duration, so a Tuesday with its own half hour from 8:00
    // appears as 2:28800+1800. The letters before the other numbers show in a failure which field
    // differs.
    std::string s =
        std::to_string(e.x_repeat_type) + " " + std::to_string(e.x_repeat_interval) + " m" +
        std::to_string(e.x_repeat_every_month) + " y" + std::to_string(e.x_repeat_on_month) + " t" +
        std::to_string(e.x_repeat_day_type) + " n" + std::to_string(e.x_repeat_day_num) + " last" +
        std::to_string(e.x_event_last_repeat_at) + " masks";
    for (int i = 0; i < 7; i++)
        s += " " + std::to_string(e.x_alternative_day_mask[i]) + ":" +
             std::to_string(e.x_alternative_day_time[i]) + "+" +
             std::to_string(e.x_alternative_day_duration[i]);
    return s;
}

// Finds an event by its full id, null when the store does not have it. The pointer belongs to the
// store, so the tests fetch it again after each Save instead of keeping one across it.
const CalendarEvent* InStore(const EventID& id) {
    for (int i = 0; i < CalendarEvents.Count(); i++)
        if (CalendarEvents.Item(i)->id == id) return CalendarEvents.Item(i);
    return nullptr;
}

// Loading a rule into the controls and saving it untouched must give back the same fields. The
// cases cover all the rows of the repeat list, so a field that Save clears or rebuilds wrongly
// shows up as a difference between two Rule lines.
TEST_F(EventSave, EveryRepeatRowLoadsAndSavesAgainUnchanged) {
    struct Case {
        const char* name;
        // Sets only the rule fields, on top of the event that Stored returns.
        void (*make)(CalendarEvent&);
        const char* combo; // the row it loads as
        const char* summary;
    };
    const Case cases[] = {
        {"daily every 10 days",
         [](CalendarEvent& e) {
             e.x_repeat_type = 1;
             e.x_repeat_interval = 864000;
         },
         "Daily", "Every 10 days"},
        {"weekly",
         [](CalendarEvent& e) {
             e.x_repeat_type = 1;
             e.x_repeat_interval = 604800;
         },
         "Weekly", "Weekly on Monday"},
        {"every 2 weeks",
         [](CalendarEvent& e) {
             e.x_repeat_type = 1;
             e.x_repeat_interval = 1209600;
             // Midnight of 2 June less one second is the last second of 1 June, which is why the
             // summary names 1 June as the end.
             e.x_event_last_repeat_at = DateTimeToTm(EncodeDate(2027, 6, 2)) - 1;
         },
         "Weekly", "Every 2 weeks on Monday until Tuesday, June 1, 2027"},
        {"monthly on day 15",
         [](CalendarEvent& e) {
             e.x_repeat_type = 2;
             e.x_repeat_every_month = 1;
             e.x_repeat_day_type = 9;
             e.x_repeat_day_num = 15;
         },
         "Monthly", "On day 15 of every month"},
        {"monthly on the last day",
         [](CalendarEvent& e) {
             e.x_repeat_type = 2;
             e.x_repeat_every_month = 2;
             e.x_repeat_day_type = 9;
             // Day number 99 with day type 9 is the last day of the month, whatever its length.
             e.x_repeat_day_num = 99;
         },
         "Monthly", "On the Last Day of every 2 months"},
        {"monthly on the third Tuesday",
         [](CalendarEvent& e) {
             e.x_repeat_type = 2;
             e.x_repeat_every_month = 1;
             // Weekday types count from Sunday as 0, so 2 is Tuesday, and the 3 below makes it the
             // third one.
             e.x_repeat_day_type = 2;
             e.x_repeat_day_num = 3;
         },
         "Monthly", "On the Third Tuesday of every month"},
        {"yearly",
         [](CalendarEvent& e) {
             e.x_repeat_type = 2;
             // A month and no month step make this rule yearly, although its type is the same as
             // for the monthly cases.
             e.x_repeat_on_month = 3;
             e.x_repeat_day_type = 9;
             e.x_repeat_day_num = 5;
         },
         "Yearly", "Yearly on March 5"},
        {"yearly on the first Monday",
         [](CalendarEvent& e) {
             e.x_repeat_type = 2;
             e.x_repeat_on_month = 10;
             e.x_repeat_day_type = 1;
             e.x_repeat_day_num = 1;
         },
         "Yearly", "Yearly on the First Monday of October"},
        {"daily with weekdays",
         [](CalendarEvent& e) {
             e.x_repeat_type = 1;
             e.x_repeat_interval = 86400;
             // The 1 at both ends leaves out Sunday and Saturday. The 2 gives Tuesday a time of
             // its own, which the summary does not mention but the saved fields must keep.
             const int masks[7] = {1, 0, 2, 0, 0, 0, 1};
             for (int i = 0; i < 7; i++)
                 e.x_alternative_day_mask[i] = masks[i];
             e.x_alternative_day_time[2] = 8 * 3600;
             e.x_alternative_day_duration[2] = 1800;
         },
         "Daily", "Daily (Monday Tuesday Wednesday Thursday Friday only)"},
        {"once, with fields of other rules",
         [](CalendarEvent& e) {
             // These values have no effect while the repeat type is 0. Save must still leave them
             // alone, because the row was not changed.
             e.x_repeat_interval = 86400;
             e.x_repeat_day_type = 4;
             e.x_repeat_day_num = 2;
         },
         "Once only", "Does not repeat"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent ev = Stored(id++);
        c.make(ev);
        ev.pairs.Set(AnsiString("x_color"), AnsiString("255"));
        // Save never writes this name, so it shows that unknown pairs survive the trip through the
        // editor.
        ev.pairs.Set(AnsiString("x_custom"), AnsiString("kept"));
        CalendarEventCalculate(ev);
        // The event is put in the store first, so that Save meets an existing one under the same
        // id. The cases share one store, which is why each takes a new number.
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
        TCalendarEditEvent editor(Application);
        editor.SetEvent(ev);
        EXPECT_EQ(Text(editor.RepeatTypeCombo->Text()), c.combo);
        EXPECT_EQ(Text(editor.FrequencyLabel2->Caption()), c.summary);
        ASSERT_TRUE(editor.Save(false));
        const CalendarEvent* saved = InStore(ev.id);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(Rule(*saved), Rule(ev));
        EXPECT_EQ(saved->x_event_start, ev.x_event_start);
        EXPECT_EQ(saved->x_duration, 4500);
        EXPECT_EQ(Text(saved->x_name), "Planning");
        EXPECT_EQ(Text(saved->pairs.Get("x_custom")), "kept");
        EXPECT_EQ(Text(saved->pairs.Get("x_color")), "255");
        // A successful save clears the mark, so closing now would ask nothing.
        EXPECT_FALSE(editor.Changed);
    }
}

// Follows the daily row's weekday panel into the three tables, including the thousandths that Save
// adds before it truncates, and then checks that a second save replaces the event.
TEST_F(EventSave, WeekdayTimesAreStoredInSecondsPastMidnight) {
    TCalendarEditEvent editor(Application);
    editor.NewEvent(kStart, 3600, 0, "");
    editor.EventData->SetText("Gym");
    editor.RepeatTypeCombo->SetItemIndex(1);
    // The handler is called directly, so the test does not depend on whether setting the row from
    // code fires it.
    editor.RepeatTypeComboChange(editor.RepeatTypeCombo);
    // Three days must come out as an interval of 259200 seconds.
    editor.DayEdit1->SetText("3");
    editor.EventDayCheck->SetChecked(true);
    // Tuesday at 09:30 to 10:45; Saturday unchecked.
    TEventTime* tuesday = editor.DayTimes[2];
    tuesday->Checkbox->SetChecked(true);
    tuesday->EventTimeStart->SetTime(EncodeTime(9, 30, 0, 0));
    tuesday->EventTimeEnd->SetTime(EncodeTime(10, 45, 0, 0));
    // A time of day whose fraction lies a hair under the second: the rounding lifts it.
    TEventTime* thursday = editor.DayTimes[4];
    // A ten-thousand-millionth of a day is about 9 microseconds, so 10:00 arrives as roughly
    // 35999.99999 seconds. Plain truncation would store 35999.
    thursday->Checkbox->SetChecked(true);
    thursday->EventTimeStart->SetTime(36000.0 / 86400 - 1e-10);
    thursday->EventTimeEnd->SetTime(39600.0 / 86400 - 1e-10);
    ASSERT_TRUE(editor.Save(false));
    ASSERT_EQ(CalendarEvents.Count(), 1);
    const CalendarEvent& e = *CalendarEvents.Item(0);
    EXPECT_EQ(e.x_repeat_type, 1);
    EXPECT_EQ(e.x_repeat_interval, 259200);
    EXPECT_EQ(e.x_alternative_day_mask[2], 2);
    EXPECT_EQ(e.x_alternative_day_time[2], 34200);
    // From 9:30 to 10:45 is 75 minutes. The table holds this length, not the end time.
    EXPECT_EQ(e.x_alternative_day_duration[2], 4500);
    EXPECT_EQ(e.x_alternative_day_time[4], 36000);
    EXPECT_EQ(e.x_alternative_day_duration[4], 3600);
    // Saturday is left out, so its mask is 1 and its time stays 0. Monday below is an ordinary day
    // with mask 0, which follows the event's own start.
    EXPECT_EQ(e.x_alternative_day_mask[6], 1);
    EXPECT_EQ(e.x_alternative_day_time[6], 0);
    EXPECT_EQ(e.x_alternative_day_mask[1], 0);
    // NewEvent leaves the number unset; Save assigns it before handing the event to the model, and
    // the editor keeps it for the next save.
    EXPECT_GT(e.id.id, 0);
    EXPECT_EQ(editor.EventCopy.id.id, e.id.id) << "the window goes on with the stored number";
    // Saved again: the same event, not a second one.
    editor.EventData->SetText("Gym twice");
    ASSERT_TRUE(editor.Save(false));
    ASSERT_EQ(CalendarEvents.Count(), 1);
    EXPECT_EQ(Text(CalendarEvents.Item(0)->x_name), "Gym twice");
}

// Days on which the clock changes last 23 or 25 hours, so arithmetic with 86400 seconds would miss
// midnight by an hour. Each case uses such a day both as the start and as the stop date.
TEST_F(EventSave, StopDatesAndMidnightsFollowTheLocalClockAcrossDaylightSaving) {
    struct Case {
        const char* zone;
        int y, m, d; // a stop date and a start on which the clock changes
    };
    // Both changes of the year are covered in three zones. In Sydney the seasons are reversed, so
    // the day in April is the long one and the day in October the short one.
    const Case cases[] = {
        {"America/New_York", 2027, 3, 14}, {"America/New_York", 2027, 11, 7},
        {"Europe/Berlin", 2027, 3, 28},    {"Europe/Berlin", 2027, 10, 31},
        {"Australia/Sydney", 2027, 4, 4},  {"Australia/Sydney", 2027, 10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.m) + "/" + std::to_string(c.d));
        // The zone has to be set before the first conversion, since the expected values are worked
        // out with it as well.
        SetZone(c.zone);
        CalendarEvents.Clear();
        const TDateTime day = EncodeDate(c.y, c.m, c.d);
        TCalendarEditEvent editor(Application);
        // Noon lies well clear of the hour that is skipped or repeated. The cleared check box
        // further down then takes the start back to midnight.
        editor.NewEvent(day + EncodeTime(12, 0, 0, 0), 3600, 0, "");
        editor.EventData->SetText("Across");
        editor.RepeatTypeCombo->SetItemIndex(1);
        editor.RepeatTypeComboChange(editor.RepeatTypeCombo);
        editor.RepeatStopCheck->SetChecked(true);
        editor.RepeatStopDate->SetDate(day);
        // No time of day: the start at the local midnight of the day.
        editor.MainEventTime->Checkbox->SetChecked(false);
        ASSERT_TRUE(editor.Save(false));
        ASSERT_EQ(CalendarEvents.Count(), 1);
        const CalendarEvent& e = *CalendarEvents.Item(0);
        EXPECT_EQ(e.x_duration, -1);
        EXPECT_EQ(e.x_event_start, DateTimeToTm(day));
        // The same midnight reached another way: half a day added to the date, converted, and then
        // cut back to the start of its day.
        EXPECT_EQ(e.x_event_start, StartOfDay(DateTimeToTm(day + 0.5)));
        // The last second of the stop date, local time.
        EXPECT_EQ(e.x_event_last_repeat_at, DateTimeToTm(day + 1) - 1);
        // Read back as a local date and time, the stored second must be 23:59:59 of the stop date
        // itself, which an error of one hour would not give.
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", TmToDateTime(e.x_event_last_repeat_at)),
                  FormatDateTime("yyyy-mm-dd", day) + " 23:59:59");
    }
}

} // namespace

namespace {

using qm::lang::test::ModalSteps;

// Closes the shared pop-up menu once it shows, leaving its items to read.
struct MenuCloser : TObject {
    TTimer timer{nullptr};
    int closed = 0;
    // The timer runs while the menu is showing, so the click that opened the menu can return
    // without a user. It polls every 30 milliseconds because the moment the menu appears is not
    // known beforehand.
    MenuCloser() {
        timer.SetInterval(30);
        timer.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        // EndMenu's answer tells whether there was a menu to close; ticks before it shows count
        // nothing.
        if (EndMenu()) closed++;
    }
};

// Makes a message comparable whatever its line breaks: they turn into spaces, runs of spaces
// shrink to one and trailing ones go, so "a\r\n b " becomes "a b".
std::string Flat(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    std::string out;
    for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// What a question showed, and the answer given: 1 the middle button, 7 the left, 4 the
// right, 0 closing it.
struct Asked {
    // Stays false when the scripted step never ran, which is how a test proves that no question
    // came up.
    bool asked = false;
    // The captions are joined from left to right, as in "Cancel|Yes", and the third is added only
    // when its button is visible.
    std::string text, buttons;
};
std::function<void()> Answer(Asked& seen, int answer, bool untick = false) {
    // `seen` is captured by reference, so the Asked object has to outlive the ModalSteps that run
    // this step. The tests declare it first for that reason.
    return [&seen, answer, untick] {
        seen.asked = true;
        seen.text = Flat(Confirm->message->Text().c_str());
        seen.buttons = std::string(Confirm->FirstButton->Caption().c_str()) + "|" +
                       Confirm->SecondButton->Caption().c_str() +
                       (Confirm->ThirdButton->Visible()
                            ? "|" + std::string(Confirm->ThirdButton->Caption().c_str())
                            : "");
        // The box is toggled before a button is pressed, because the press ends the question.
        if (untick) Confirm->Checkbox1->Toggle();
        if (answer == 1)
            Confirm->SecondButton->Click();
        else if (answer == 7)
            Confirm->FirstButton->Click();
        else if (answer == 4)
            Confirm->ThirdButton->Click();
        else
            Confirm->Close();
    };
}

// Each case runs twice, first declined and then accepted, with the clock standing at 10:00. The
// last part saves a stored event whose start and reminders are untouched and expects no question
// at all.
TEST_F(EventSave, ARemindersTimeThatHasPassedIsWarnedAboutOnlyWhenItChanged) {
    const TDateTime today = EncodeDate(2026, 12, 16);
    struct Case {
        const char* name;
        double start_hours; // today, from midnight; now is 10:00
        int repeat;
        bool when_occurs;
        int prior_minutes, email_minutes, sms_minutes; // -1: not set
        bool warn;
        const char* text; // the start of the warning, "" for none
    };
    // A start of 10.1 hours is 10:06, so a notice 15 minutes ahead was due at 9:51 and one 30
    // minutes ahead at 9:36, both past. For the 11:00 case the earliest reminder is due at 10:30,
    // still to come.
    const Case cases[] = {
        {"occurred, notify when it occurs", 9, 0, true, -1, -1, -1, true,
         "You have chosen to be notified when this event occurs, but it has already occurred."},
        {"prior time passed", 10.1, 0, false, 15, -1, -1, true,
         "You have chosen to be notified about this event 15 minutes before it occurs."},
        {"e-mail time passed", 10.1, 0, false, -1, 30, -1, true,
         "You have chosen to be notified via email about this event 30 minutes before"},
        {"text message replaces e-mail", 10.1, 0, false, -1, 30, 30, true,
         "You have chosen to be notified via SMS about this event 30 minutes before"},
        {"in time", 11, 0, true, 15, 30, 30, true, ""},
        {"repeating", 9, 1, true, 15, -1, -1, true, ""},
        {"warning off", 9, 0, true, -1, -1, -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The left button, Cancel, goes first and Yes second. A case without a warning needs only
        // one pass and leaves the loop early.
        for (int answer : {7, 1}) {
            CalendarEvents.Clear();
            // Set again for each pass, since accepting with the box cleared turns this preference
            // off.
            P().calendar_warn_if_occured = c.warn;
            // Without this, the reminders of one case would become the defaults of the next
            // editor.
            P().calendar_default_notify_sticky = false;
            TCalendarEditEvent editor(Application);
            editor.NewEvent(today + c.start_hours / 24, 3600, c.repeat == 0 ? 0 : -1, "");
            editor.EventData->SetText("Call");
            editor.NotifyWhenOccurs->SetChecked(c.when_occurs);
            if (c.prior_minutes >= 0) {
                editor.NotifyPrior->SetChecked(true);
                editor.NotifyPriorNum->SetText(AnsiString(c.prior_minutes));
                // Row 0 of the units is minutes, as the expected "15 minutes" confirms.
                editor.NotifyPriorUnits->SetItemIndex(0);
            }
            if (c.email_minutes >= 0) {
                editor.EmailToCheckbox->SetChecked(true);
                editor.EmailToCombo->SetText("me@x.com");
                editor.EmailPriorCombo->SetText(AnsiString(c.email_minutes) + " minutes");
            }
            if (c.sms_minutes >= 0) {
                editor.SMSToCheckbox->SetChecked(true);
                editor.SMSToCombo->SetText("555@sms.example");
                editor.SMSPriorCombo->SetText(AnsiString(c.sms_minutes) + " minutes");
            }
            Asked seen;
            // The box is cleared only together with Yes, so the end of the pass can check that the
            // preference followed it.
            ModalSteps steps({Answer(seen, answer, answer == 1)});
            const bool stored = editor.Save(false);
            EXPECT_EQ(seen.asked, c.text[0] != '\0');
            if (!seen.asked) {
                EXPECT_TRUE(stored);
                break;
            }
            // Searching backwards from position 0 matches only at the very start, so this tests a
            // prefix.
            EXPECT_EQ(seen.text.rfind(c.text, 0), 0u) << seen.text;
            EXPECT_NE(seen.text.find("Are you sure you want to set this event anyway?"),
                      std::string::npos);
            EXPECT_EQ(seen.buttons, "Cancel|Yes");
            if (answer == 7) {
                // Declining must leave no trace: nothing in the store, the edits still marked as
                // changed, and EventCopy without a notification stamp.
                EXPECT_FALSE(stored);
                EXPECT_EQ(CalendarEvents.Count(), 0);
                EXPECT_TRUE(editor.Changed);
                EXPECT_EQ(editor.EventCopy.pairs.Get("x_dont_notify_before"), AnsiString());
            } else {
                EXPECT_TRUE(stored);
                ASSERT_EQ(CalendarEvents.Count(), 1);
                // The test clock does not move, so the stamp can be compared for equality with the
                // present time.
                EXPECT_EQ(CalendarEvents.Item(0)->pairs.GetInt("x_dont_notify_before"),
                          timelib_time(nullptr));
                EXPECT_FALSE(P().calendar_warn_if_occured) << "the cleared box turns it off";
            }
        }
    }

    // A stored event whose start and reminders did not change is not asked about, and its
    // "do not notify before" stays; its last change is renewed.
    P().calendar_warn_if_occured = true;
    CalendarEvent ev = Stored(3);
    // The start at 9:00 is already past, so this event would be warned about if Save took its
    // timing for new.
    ev.x_event_start = DateTimeToTm(today + 9.0 / 24);
    ev.pairs.SetInt("x_notify_when_occurs", 1);
    // An old stamp that Save must keep. Had the timing counted as changed, it would be replaced by
    // the present time.
    ev.pairs.SetInt("x_dont_notify_before", 1000);
    ev.pairs.SetInt("x_last_modified", 1000);
    CalendarEventCalculate(ev);
    CalendarEvents.Clear();
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    TCalendarEditEvent editor(Application);
    editor.SetEvent(ev);
    Asked seen;
    // If a question did appear, this answer would decline it and the save would fail too, so the
    // mistake would show in two places.
    ModalSteps steps({Answer(seen, 7)});
    EXPECT_TRUE(editor.Save(false));
    EXPECT_FALSE(seen.asked);
    const CalendarEvent* saved = InStore(ev.id);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->pairs.GetInt("x_dont_notify_before"), 1000);
    EXPECT_EQ(saved->pairs.GetInt("x_last_modified"), timelib_time(nullptr));
}

// Closes the window the way a user would and follows each answer through FormCloseQuery. The
// window may go only after a completed save or an explicit discard.
TEST_F(EventSave, TheCloseQuestionKeepsTheWindowUnlessTheEventWasStoredOrDiscarded) {
    struct Case {
        const char* name;
        const char* description;
        int answer;
        bool closed;
        int stored;
    };
    const Case cases[] = {
        {"cancel close", "Lunch", 7, false, 0},
        {"save changes", "Lunch", 1, true, 1},
        {"save changes without a description", "", 1, false, 0},
        {"discard changes", "Lunch", 4, true, 0},
        {"question closed", "Lunch", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvents.Clear();
        // Opened through the entry point and not built on the stack, because closing needs a
        // window that the registry knows.
        CalendarNewEvent();
        // The list itself is released by the unique_ptr; the windows in it are not.
        std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
        TCalendarEditEvent* editor = nullptr;
        for (int i = 0; i < windows->Count(); i++)
            if (auto* e = dynamic_cast<TCalendarEditEvent*>(windows->Item(i))) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->EventData->SetText(c.description);
        // Marked by hand, because setting the empty description may count as no change and the
        // question would then not appear.
        editor->Changed = true;
        Asked seen, message;
        std::vector<std::function<void()>> answers{Answer(seen, c.answer)};
        // An empty description brings up a second box from inside Save, so a second step has to be
        // ready for it.
        if (c.description[0] == '\0') answers.push_back(Answer(message, 0));
        ModalSteps steps(answers);
        const bool closed = QuillCloseWindow(editor);
        EXPECT_TRUE(seen.asked);
        EXPECT_EQ(seen.text, "You have not saved your changes");
        EXPECT_EQ(seen.buttons, "Cancel Close|Save Changes|Discard Changes");
        EXPECT_EQ(closed, c.closed);
        // The editor is still read after it was closed; the pending calls are run only at the end
        // of the case.
        EXPECT_EQ(editor->Visible(), !c.closed);
        EXPECT_EQ(CalendarEvents.Count(), c.stored);
        EXPECT_EQ(message.asked, c.description[0] == '\0');
        if (message.asked) {
            EXPECT_EQ(message.text, "You must give this event a description");
        }
        if (!c.closed) {
            EXPECT_TRUE(editor->Changed) << "the user's edits stay";
            editor->Cancel(); // closes at once, asking nothing
            EXPECT_FALSE(editor->Visible());
        }
        // Runs what closing left in the queue before the next case starts. The limit of ten rounds
        // keeps a call that queues itself again from hanging the test.
        for (int i = 0; i < 10 && CallSoonCount() > 0; i++)
            PendingCallsTimerCall(nullptr);
    }
}

// Covers the two early exits of FormCloseQuery: a window that cannot save, and one without
// changes.
TEST_F(EventSave, AViewOnlyOrUnchangedWindowClosesWithoutAQuestion) {
    Contact bob;
    bob.SetEmail("bob@y.com");
    // This makes the contact's calendar read-only for the user, and the editor then opens with its
    // Save button disabled.
    bob.SetCanEditTheirCalendar(false);
    Contacts.Add(bob);
    CalendarEvent ev = Stored(5);
    ev.id.user = "bob@y.com";
    CalendarEventCalculate(ev);
    for (bool view_only : {true, false}) {
        CalendarWindowCalls.editor_open(view_only ? ev : Stored(6), 0, false);
        TCalendarEditEvent* editor = EventEditorFind(view_only ? ev.id : Stored(6).id);
        ASSERT_NE(editor, nullptr);
        // Only the read-only window is marked as changed, so the disabled button alone must hold
        // back the question. The other window depends on Changed being false.
        if (view_only) editor->Changed = true;
        Asked seen;
        // The scripted answer would keep the window open, so a question asked by mistake also
        // fails the close.
        ModalSteps steps({Answer(seen, 7)});
        EXPECT_TRUE(QuillCloseWindow(editor));
        EXPECT_FALSE(seen.asked);
    }
}

// Makes the write fail and then succeed within one editor, to check that a failed save loses no
// edits and that the retry does not add a second event.
TEST_F(EventSave, ACalendarFileThatCannotBeWrittenKeepsTheWindowOpenAndTheEditsChanged) {
    // Messages waiting from before would spoil the count of one below.
    WaitingMessagesFree();
    // A directory under the calendar file's name makes the write fail without touching
    // permissions.
    fs::create_directories(fixture_->Account() / "calendar.txt"); // its place is taken
    TCalendarEditEvent editor(Application);
    editor.NewEvent(EncodeDate(2026, 12, 17) + 0.5, 3600, 0, "");
    editor.EventData->SetText("Dentist");
    editor.Changed = true;
    EXPECT_FALSE(editor.Save(false));
    EXPECT_TRUE(editor.Changed);
    EXPECT_EQ(WaitingMessageCount(), 1) << "the user is told why";
    ASSERT_EQ(CalendarEvents.Count(), 1) << "the model keeps it and sends it to the server";
    // The number was given before the failed write, and the retry must use it again.
    const int number = CalendarEvents.Item(0)->id.id;
    // Once the file can be written, saving again replaces that event.
    fs::remove_all(fixture_->Account() / "calendar.txt");
    EXPECT_TRUE(editor.Save(false));
    ASSERT_EQ(CalendarEvents.Count(), 1);
    EXPECT_EQ(CalendarEvents.Item(0)->id.id, number);
    EXPECT_FALSE(editor.Changed);
    WaitingMessagesFree();
}

// Opens the menu for a repeating event, checks its three entries, then clicks each one in turn and
// looks at what is left in the store. A single event must skip the menu.
TEST_F(EventSave, DeleteOffersTheOccurrenceDateAndItsThreeScopes) {
    ShortDateFormat = "m/d/yyyy";
    struct Case {
        int item; // -1: a single event, no menu
        int scope_answer;
        const char* store; // what is left
    };
    CalendarEvent daily = Stored(7);
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    CalendarEventCalculate(daily);
    // A later date of the daily event, not its first, so that deleting one date, the rest or
    // everything gives three different results.
    const TDateTime edit = EncodeDate(2027, 1, 14);
    for (int item = 0; item < 3; item++) {
        SCOPED_TRACE(item);
        CalendarEvents.Clear();
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(daily)));
        CalendarWindowCalls.editor_open(daily, edit, false);
        TCalendarEditEvent* editor = EventEditorFind(daily.id);
        ASSERT_NE(editor, nullptr);
        // With unsaved edits present, closing would raise the question unless the deletion clears
        // the mark.
        editor->Changed = true;
        {
            // The inner block ends the closer's timer as soon as the click has returned, before
            // the menu entries are used.
            MenuCloser closer;
            editor->DeleteButton->Click();
        }
        ASSERT_NE(SharedPopupMenu, nullptr);
        // The shared menu keeps its items after it was closed, so they can still be read and
        // clicked.
        TMenuItem* items = SharedPopupMenu->Items();
        ASSERT_EQ(items->Count(), 3);
        EXPECT_EQ(Text(items->Items(0)->Caption()), "Delete event on this date (1/14/2027)");
        EXPECT_EQ(Text(items->Items(1)->Caption()), "Delete event on this and all future dates");
        EXPECT_EQ(Text(items->Items(2)->Caption()), "Delete event on all dates");
        Asked seen;
        // The middle button agrees to the model's question.
        ModalSteps steps({Answer(seen, 1)});
        items->Items(item)->Click();
        EXPECT_FALSE(editor->Visible()) << "deleted: closed without the close question";
        const CalendarEvent* left = InStore(daily.id);
        if (item == 2) {
            EXPECT_EQ(left, nullptr);
        } else {
            ASSERT_NE(left, nullptr);
            if (item == 0) {
                ASSERT_EQ(left->x_repeat_exceptions.Count(), 1);
                // Deleting one date keeps the event and records that date's midnight as an
                // exception.
                EXPECT_EQ(left->x_repeat_exceptions.Item(0), DateTimeToTm(edit));
            } else {
                // Deleting from 14 January on ends the rule one second earlier, at 23:59:59 on the
                // 13th.
                EXPECT_EQ(left->x_event_last_repeat_at, DateTimeToTm(edit) - 1);
            }
        }
        for (int i = 0; i < 10 && CallSoonCount() > 0; i++)
            PendingCallsTimerCall(nullptr);
    }
    // A single event goes to the model's question at once; declined, the window stays.
    CalendarEvents.Clear();
    CalendarEvent single = Stored(8);
    CalendarEventCalculate(single);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(single)));
    CalendarWindowCalls.editor_open(single, 0, false);
    TCalendarEditEvent* editor = EventEditorFind(single.id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Text(editor->DeleteButton->Caption()), "Delete");
    // Switched on so that the model does ask; the step below then answers with the left button,
    // which declines.
    P().calendar_confirm_delete = true;
    Asked seen;
    ModalSteps steps({Answer(seen, 7)});
    editor->DeleteButton->Click();
    EXPECT_TRUE(editor->Visible());
    EXPECT_NE(InStore(single.id), nullptr);
}

// Sets the repeat controls directly and compares both labels, without saving. It also pins down
// how odd counts read.
TEST_F(EventSave, TheFrequencySummaryReadsTheControls) {
    struct Case {
        int type;
        const char* count; // the day, week or month count
        bool radio1;       // monthly and yearly: the first radio
        bool stop;         // "Event no longer occurs after" 1 June 2027
        const char* rule;  // FrequencyLabel2
    };
    // Daily counts of "0", "-3" and "x" all read as plain "Daily", while a month count of "0" is
    // shown as it was typed. In the first case the stop date is ticked but ignored, because the
    // event does not repeat.
    const Case cases[] = {
        {0, "1", true, true, "Does not repeat"},
        {1, "1", true, false, "Daily"},
        {1, "0", true, false, "Daily"},
        {1, "-3", true, false, "Daily"},
        {1, "x", true, false, "Daily"},
        {1, "2", true, false, "Every 2 days"},
        {2, "1", true, false, "Weekly on Monday"},
        {2, "2", true, true, "Every 2 weeks on Monday until Tuesday, June 1, 2027"},
        {3, "1", true, false, "On day 11 of every month"},
        {3, "0", true, false, "On day 11 of every 0 months"},
        {3, "3", false, false, "On the First Sunday of every 3 months"},
        {4, "1", true, false, "Yearly on January 11"},
        {4, "1", false, false, "Yearly on the First Sunday of January"},
    };
    LongDateFormat = "d mmmm yyyy";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TCalendarEditEvent editor(Application);
        editor.NewEvent(kStart, 3600, 0, "");
        editor.RepeatTypeCombo->SetItemIndex(c.type);
        editor.RepeatTypeComboChange(editor.RepeatTypeCombo);
        // The count goes into all four edits, and the summary must take it from the one that
        // belongs to the chosen row.
        editor.DayEdit1->SetText(c.count);
        editor.WeekEdit1->SetText(c.count);
        editor.MonthEdit2->SetText(c.count);
        editor.MonthEdit3->SetText(c.count);
        (c.radio1 ? editor.MonthRadio1 : editor.MonthRadio2)->SetChecked(true);
        (c.radio1 ? editor.YearRadio1 : editor.YearRadio2)->SetChecked(true);
        // With every list on row 0, the second radio reads as "First Sunday", in the yearly case
        // of January.
        editor.MonthCombo1->SetItemIndex(0);
        editor.MonthCombo2->SetItemIndex(0);
        editor.YearCombo2->SetItemIndex(0);
        editor.YearCombo3->SetItemIndex(0);
        editor.RepeatStopCheck->SetChecked(c.stop);
        editor.RepeatStopDate->SetDate(EncodeDate(2027, 6, 1));
        editor.FrequencyLabelCheck();
        EXPECT_EQ(Text(editor.FrequencyLabel2->Caption()), c.rule);
        // From the test's today, 16 December 2026, to the start are 26 days, which the label
        // rounds to 4 weeks.
        const std::string start = "At 9:30 AM on Mon, Jan 11, 2027 (in 4 weeks)";
        EXPECT_EQ(Text(editor.FrequencyLabel->Caption()),
                  c.type == 0 ? start : start + ". Repeats: " + c.rule);
    }
}

// Choosing a weekday moves the start back to that day, or a week further on when the earlier date
// has already passed.
TEST_F(EventSave, TheWeekdayMovesTheStartToItsLatestDayOrTheWeekAfter) {
    // Today is Wednesday 16 December 2026.
    struct Case {
        int y, m, d; // the start date
        // Counts from Sunday as 0, so 1 is Monday.
        int weekday;
        const char* moved;
    };
    const Case cases[] = {
        {2026, 12, 24, 1, "2026-12-21"}, // Thursday -> Monday before
        {2026, 12, 24, 4, "2026-12-24"}, // its own weekday stays
        {2026, 12, 17, 1, "2026-12-21"}, // Monday before (14th) is past: the week after
        {2026, 12, 16, 3, "2026-12-16"}, // today stays
        {2026, 12, 17, 2, "2026-12-22"}, // Tuesday 15th is past
    };
    for (const Case& c : cases) {
        TCalendarEditEvent editor(Application);
        editor.NewEvent(EncodeDate(c.y, c.m, c.d) + 0.5, 3600, 0, "");
        // Cleared after NewEvent, so the last check shows that moving the date through this
        // handler does not mark the event as changed.
        editor.Changed = false;
        editor.WeekCombo->SetItemIndex(c.weekday);
        editor.WeekComboChange(editor.WeekCombo);
        EXPECT_EQ(Text(FormatDateTime("yyyy-mm-dd", editor.EventDate->Date())), c.moved)
            << c.d << " " << c.weekday;
        EXPECT_EQ(editor.WeekCombo->ItemIndex(), c.weekday);
        EXPECT_FALSE(editor.Changed);
    }
}

// Checks what SetEvent puts on the form for a birthday that has started, a description above the
// typing limit, and an event without a time of day.
TEST_F(EventSave, LoadingShowsTheTypeTheStartInAndTheWholeDescription) {
    CalendarEvent ev = Stored(2);
    ev.x_event_type = 5;
    // Longer than the 500 characters that can be typed, so that an old long text is seen to load
    // uncut.
    ev.x_name = AnsiString(std::string(600, 'w'));
    ev.x_event_start = timelib_time(nullptr) - 3600; // started an hour ago
    CalendarEventCalculate(ev);
    TCalendarEditEvent editor(Application);
    editor.SetEvent(ev);
    EXPECT_EQ(Text(editor.EventType->Text()), "Birthday");
    EXPECT_FALSE(editor.MainEventTime->Visible());
    EXPECT_FALSE(editor.FrequencyTab->TabVisible());
    EXPECT_FALSE(editor.FrequencyTab2->TabVisible());
    EXPECT_TRUE(editor.StartsOnRadio->Checked());
    // The start is in the past, so no time remaining can be shown; the field holds 15 and the
    // first unit instead.
    EXPECT_EQ(Text(editor.EventStartIn->Text()), "15");
    EXPECT_EQ(editor.EventStartInUnits->ItemIndex(), 0);
    EXPECT_EQ(editor.EventData->Text().Length(), 600) << "shown whole";
    EXPECT_FALSE(editor.Changed);
    // Typing past 500 characters is not taken; shortening is.
    editor.EventData->SetText(AnsiString(std::string(601, 'w')));
    // The refused text leaves the old one in place, so the length is still 600 and not 500 or 601.
    EXPECT_EQ(editor.EventData->Text().Length(), 600);
    editor.EventData->SetText("short");
    EXPECT_EQ(Text(editor.EventData->Text()), "short");
    EXPECT_TRUE(editor.Changed);
    // No time of day: "At:" cleared, "0 minutes", the end on the start.
    CalendarEvent untimed = Stored(3);
    // A duration of -1 marks an event that has no time of day.
    untimed.x_duration = -1;
    CalendarEventCalculate(untimed);
    TCalendarEditEvent other(Application);
    other.SetEvent(untimed);
    EXPECT_FALSE(other.MainEventTime->Checkbox->Checked());
    EXPECT_EQ(Text(other.MainEventTime->EventDuration->Text()), "0 minutes");
    EXPECT_DOUBLE_EQ(double(other.MainEventTime->EventTimeEnd->DateTime()),
                     double(other.MainEventTime->EventTimeStart->DateTime()));
    EXPECT_FALSE(other.RepeatStopCheck->Checked());
    // Without a stop date of its own, the event shows one two weeks after its start on 11 January.
    EXPECT_EQ(Text(FormatDateTime("yyyy-mm-dd", other.RepeatStopDate->Date())), "2027-01-25");
}

// Goes through the refusals that come before Save writes anything, one after another in the same
// editor, and expects the store to stay empty each time.
TEST_F(EventSave, NothingIsStoredWithoutADescriptionOrBeyondTheCalendarsRange) {
    TCalendarEditEvent editor(Application);
    editor.NewEvent(kStart, 3600, 0, "");
    editor.Changed = true;
    Asked shown;
    // Closing the message is enough, since it only informs and Save returns false anyway.
    ModalSteps steps({Answer(shown, 0)});
    EXPECT_FALSE(editor.Save(false));
    EXPECT_EQ(shown.text, "You must give this event a description");
    EXPECT_EQ(CalendarEvents.Count(), 0);
    EXPECT_TRUE(editor.Changed);

    editor.EventData->SetText("Far away");
    // Signed 32-bit seconds run out on 19 January 2038, so the first date lies just past the end
    // and the second far past it.
    for (const TDateTime day : {EncodeDate(2038, 1, 20), EncodeDate(2040, 5, 1)}) {
        editor.EventDate->SetDate(day);
        Asked refused;
        ModalSteps later({Answer(refused, 0)});
        EXPECT_FALSE(editor.Save(false));
        EXPECT_NE(refused.text.find("cannot be stored"), std::string::npos) << refused.text;
        EXPECT_EQ(CalendarEvents.Count(), 0);
    }
    // A stop date beyond the range is refused the same way.
    editor.EventDate->SetDate(EncodeDate(2030, 5, 1));
    editor.RepeatTypeCombo->SetItemIndex(2);
    editor.RepeatTypeComboChange(editor.RepeatTypeCombo);
    editor.RepeatStopCheck->SetChecked(true);
    editor.RepeatStopDate->SetDate(EncodeDate(2039, 1, 1));
    Asked last_seen;
    ModalSteps last({Answer(last_seen, 0)});
    EXPECT_FALSE(editor.Save(false));
    // The box did appear, so the save was refused with a message and not silently.
    EXPECT_TRUE(last_seen.asked);
    EXPECT_EQ(CalendarEvents.Count(), 0);
}

} // namespace
