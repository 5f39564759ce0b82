// The event editor offscreen, opened through the calendar model's entries as the program
// opens it: a new event's record (days, the notify and e-mail defaults, the colour), the time
// frame's start, end and duration kept in step, the time values with units, the weekday rows,
// the view-only rule of another user's event, and one editor per event, never reached again
// once it has closed.
#include "calendar/window/eventeditor.h"
#include "calendar/window/windowtest_testing.h"

#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "contacts/contact.h"
#include "foundation/timeconv.h"
#include "foundation/calendardate.h"
#include "foundation/timecaption.h"
#include "lang/layout.h"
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
#include <set>
#include <string>
#include <vector>
#include <climits>
#include <cmath>

namespace {

namespace fs = std::filesystem;
using calendar_window_testing::Text;

// Shows the hour and minute alone, so a value that had slipped to another day would look the same.
// Tests that care about the day compare the whole-number part of the TDateTime separately.
std::string Hm(TDateTime value) {
    return FormatDateTime("hh:nn", value).c_str();
}

class EventEditor : public calendar_window_testing::EventEditorTest {
  protected:
    EventEditor() : EventEditorTest("eventeditor") {}
    // A new editor, as the model's "New event" makes it.
    std::unique_ptr<TCalendarEditEvent> Fresh(TDateTime start, int duration, int days) {
        // Application is named as the owner, yet the unique_ptr decides the lifetime: the editor
        // is destroyed when the caller's variable goes out of scope, so each turn of a case loop
        // starts with a new one.
        auto editor = std::make_unique<TCalendarEditEvent>(Application);
        editor->NewEvent(start, duration, days, "");
        return editor;
    }
};

// A TDateTime counts days, with the time of day as the fraction, so adding the two parts gives
// 10:00 on that Monday. The expected dates and weekdays below are reckoned from this value.
const TDateTime kMonday10 = EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);

// The day count picks the repeat: -1 repeats daily with no last date set, 0 and 1 give a single
// event, and a count above one repeats daily up to a last moment. -5 shows that -1 alone among the
// negatives tried has the endless meaning.
TEST_F(EventEditor, NewEventSetsTheRepeatFromTheDays) {
    struct Case {
        int days;
        int repeat_type, interval;
        int32_t last; // 0: left at its default
    };
    // Midnight after the third day: three days from Monday the 14th are the 14th, 15th and 16th.
    // The expected last repeat is one second before this, so Thursday itself gets no occurrence.
    const int32_t thursday = DateTimeToTm(EncodeDate(2026, 12, 17));
    const Case cases[] = {
        {-1, 1, 86400, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {3, 1, 86400, thursday - 1}, {-5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto e = Fresh(kMonday10, 3600, c.days);
        const CalendarEvent& ev = e->EventCopy;
        EXPECT_TRUE(e->IsNewEvent);
        EXPECT_EQ(ev.x_repeat_type, c.repeat_type) << c.days;
        EXPECT_EQ(ev.x_repeat_interval, c.interval) << c.days;
        EXPECT_EQ(ev.x_event_last_repeat_at, c.last) << c.days;
        EXPECT_EQ(ev.x_event_start, DateTimeToTm(kMonday10));
        EXPECT_EQ(ev.x_duration, 3600);
        EXPECT_EQ(ev.id.id, 0);
        // Filling the controls from the new record must not count as an edit by the user, although
        // it writes to many of the same fields.
        EXPECT_FALSE(e->Changed) << c.days;
        EXPECT_FALSE(e->DeleteButton->Visible());
        EXPECT_EQ(Text(e->Caption()), "New Event");
    }
}

// Each case sets the preferences before the editor is made, because NewEvent reads them then. It
// also writes back: the own address joins the recent recipients, at the end and without a second
// copy if the identical text is already there.
TEST_F(EventEditor, NewEventTakesTheNotifyEmailAndColourDefaults) {
    struct Case {
        bool notify, prior, email;
        std::vector<std::string> list;
        int color;
        // expected
        int when_occurs, notify_prior;
        std::vector<std::string> list_after;
        std::string email_to;
    };
    // In the second row the lead time of 5 in the preferences is stored as 300, that is 5 minutes
    // in seconds. With e-mail on, the recipient is the first address of the list, or the own
    // address when the list was empty.
    const Case cases[] = {
        // Loading offers the own address among the recent recipients in any case.
        {false, false, false, {}, 0, 0, 0, {"me@x.com"}, ""},
        {true, true, false, {}, 255, 1, 300, {"me@x.com"}, ""},
        {false, false, true, {"other@y.com"}, 7, 0, 0, {"other@y.com", "me@x.com"}, "other@y.com"},
        {false, false, true, {"me@x.com"}, 0, 0, 0, {"me@x.com"}, "me@x.com"},
        // The comparison counts letter case: the own address is appended.
        {false, false, true, {"ME@x.com"}, 0, 0, 0, {"ME@x.com", "me@x.com"}, "ME@x.com"},
        {false, false, true, {}, 0, 0, 0, {"me@x.com"}, "me@x.com"},
    };
    for (const Case& c : cases) {
        P().calendar_default_notify = c.notify;
        P().calendar_default_notify_prior = c.prior;
        P().calendar_default_notify_prior_value = 5;
        P().calendar_email_default = c.email;
        // The preferences outlive the turn and the previous editor added an address to this list,
        // so it is emptied before the case's own entries go in.
        P().calendar_email_to_list.SetCount(0);
        for (const std::string& s : c.list)
            P().calendar_email_to_list.Add(s.c_str());
        P().last_chosen_color = c.color;
        auto e = Fresh(kMonday10, 3600, 1);
        const APairs& pairs = e->EventCopy.pairs;
        EXPECT_EQ(pairs.GetInt("x_notify_when_occurs"), c.when_occurs);
        // GetInt gives 0 both for a missing value and for a stored "0". The text tells them apart:
        // with notifying off it is empty, whereas the colour below is written even when it is 0.
        EXPECT_EQ(Text(pairs.Get("x_notify_when_occurs")), c.notify ? "1" : "");
        EXPECT_EQ(pairs.GetInt("x_notify_prior"), c.notify_prior);
        EXPECT_EQ(Text(pairs.Get("x_color")), std::to_string(c.color));
        EXPECT_EQ(Text(pairs.Get("p_email_to")), c.email_to);
        std::vector<std::string> list;
        for (int i = 0; i < P().calendar_email_to_list.Count(); i++)
            list.push_back(Text(P().calendar_email_to_list.Item(i)));
        EXPECT_EQ(list, c.list_after);
        // The reminder row shows the event's lead time, else the default.
        EXPECT_EQ(e->NotifyPrior->Checked(), c.notify_prior > 0);
        // One expectation serves all rows, because a stored 300 seconds shows as 5 minutes and the
        // default for an event without a lead time is 5 as well.
        EXPECT_EQ(Text(e->NotifyPriorNum->Text()), "5");
        EXPECT_EQ(e->NotifyPriorUnits->ItemIndex(), 0);
        EXPECT_EQ(e->NotifyWhenOccurs->Checked(), c.when_occurs != 0);
    }
}

// The frame of a new editor on today at the time, the duration text typed.
struct FrameCase {
    const char* start;
    const char* duration; // typed into the duration box
    const char* end;      // the end it shows
};

// Needs exactly two digits for the hour: atoi stops at the colon and the minutes are read from the
// fourth character. "13:15" gives 13 and 15, but "9:15" would give 5 minutes. The result has no
// date part.
TDateTime At(const char* hm) {
    return EncodeTime(std::atoi(hm), std::atoi(hm + 3), 0, 0);
}

// Changing the start moves the end by the duration, and changing the duration text moves the end
// from the start. Text without a usable number and unit leaves the end where the start put it, one
// hour later: 10:00 for a start of 09:00.
TEST_F(EventEditor, TheEndFollowsTheStartAndTheDuration) {
    const FrameCase cases[] = {
        {"09:00", "1.5 hours", "10:30"}, {"09:00", "2 hours", "11:00"},
        {"23:00", "2 hours", "01:00"},   {"09:00", "45 min", "09:45"},
        {"09:00", "no number", "10:00"}, // does not parse: the end stays
        {"09:00", "2", "10:00"},         // no unit: the end stays
    };
    for (const FrameCase& c : cases) {
        TEventTime frame(Application);
        // The picker's own change moves the end by the "1 hour" the frame starts with.
        frame.EventTimeStart->SetTime(At(c.start));
        // Typing in the duration box runs its OnChange.
        frame.EventDuration->SetText(c.duration);
        // Called by hand because setting the text from code does not stand in for the user's
        // typing, which is what fires the handler.
        frame.EventDurationChange(frame.EventDuration);
        EXPECT_EQ(Hm(frame.EventTimeEnd->DateTime()), c.end) << c.start << " " << c.duration;
        EXPECT_EQ(Text(frame.EventDuration->Text()), c.duration) << "the text stays as typed";
        // The whole part of a TDateTime is its day. For 23:00 plus 2 hours the end reads 01:00 on
        // the same day as the start, so the end may be the smaller value and the frame does not
        // carry into the next date.
        EXPECT_EQ(std::floor(double(frame.EventTimeEnd->DateTime())),
                  std::floor(double(frame.EventTimeStart->DateTime())));
    }
}

// The reverse direction: moving the end rewrites the duration text and leaves the start alone. An
// end before the start shows "0 minutes" rather than a negative length.
TEST_F(EventEditor, TheDurationFollowsTheEnd) {
    struct Case {
        double end_minus_start_seconds;
        const char* duration;
    };
    // 89.6 and 29.9 seconds lie just under a half-minute boundary. Rounding them to whole seconds
    // first, to 90 and 30, and then half up to minutes would show 2 minutes and 1 minute instead
    // of the 1 and 0 expected here.
    const Case cases[] = {
        {-30 * 60, "0 minutes"}, {45 * 60, "45 minutes"}, {90 * 60, "1.5 hours"},
        {89.6, "1 minute"},      {29.9, "0 minutes"},     {120 * 60, "2 hours"},
    };
    for (const Case& c : cases) {
        TEventTime frame(Application);
        int called = 0;
        // The callback takes an object and one of its methods, hence a small TObject. A local
        // class cannot use the function's own variables, so it reaches the count through a
        // pointer.
        struct Counter : TObject {
            int* n;
            void Changed(TObject*) { (*n)++; }
        } counter;
        counter.n = &called;
        frame.ChangeCallback = TNotifyEvent(&counter, &Counter::Changed);
        frame.EventTimeStart->SetTime(At("09:00"));
        // Setting the start may report changes of its own; they are dropped so that the count
        // below belongs to the end alone.
        called = 0;
        // Times are fractions of a day, so seconds are divided by 86400: 45 minutes is 2700 /
        // 86400 = 0.03125.
        frame.EventTimeEnd->SetTime(double(At("09:00")) + c.end_minus_start_seconds / 86400);
        EXPECT_EQ(Text(frame.EventDuration->Text()), c.duration) << c.end_minus_start_seconds;
        // Moving the end also rewrites the duration box, and that inner update must not come back
        // as a second report.
        EXPECT_EQ(called, 1) << "one change reported";
    }
}

TEST_F(EventEditor, ANewFrameShowsAnHourWithItsTimesOffUntilAtIsChecked) {
    TEventTime frame(Application);
    int called = 0;
    struct Counter : TObject {
        int* n;
        void Changed(TObject*) { (*n)++; }
    } counter;
    counter.n = &called;
    frame.ChangeCallback = TNotifyEvent(&counter, &Counter::Changed);
    EXPECT_EQ(Text(frame.EventDuration->Text()), "1 hour");
    ASSERT_EQ(frame.EventDuration->Items()->Count(), 16);
    EXPECT_EQ(Text(frame.EventDuration->Items()->Strings(0)), "15 minutes");
    EXPECT_EQ(Text(frame.EventDuration->Items()->Strings(4)), "1.5 hours");
    EXPECT_EQ(Text(frame.EventDuration->Items()->Strings(15)), "12 hours");
    EXPECT_FALSE(frame.Checkbox->Checked());
    EXPECT_TRUE(frame.Checkbox->Enabled());
    // The controls have different classes, and a braced list in a range-for needs one element
    // type, so each is cast to the common base.
    for (TControl* c :
         {static_cast<TControl*>(frame.EventTimeStart), static_cast<TControl*>(frame.EndLabel),
          static_cast<TControl*>(frame.EventTimeEnd), static_cast<TControl*>(frame.DurationLabel),
          static_cast<TControl*>(frame.EventDuration)})
        EXPECT_FALSE(c->Enabled()) << Text(c->Name);
    frame.Checkbox->SetChecked(true);
    EXPECT_TRUE(frame.EventTimeStart->Enabled());
    EXPECT_TRUE(frame.EventTimeEnd->Enabled());
    EXPECT_TRUE(frame.EventDuration->Enabled());
    EXPECT_TRUE(frame.EndLabel->Enabled());
    // The count was never reset after the callback was attached, so 1 also shows that reading the
    // frame's initial state reported nothing.
    EXPECT_EQ(called, 1);
}

// Fill turns seconds into a number and a unit row (0 minutes, 1 hours, 2 days, 3 weeks); Parse
// turns the two controls back into seconds. Both work on whatever pair of controls they are
// handed, here the reminder's.
TEST_F(EventEditor, TimeValuesWithUnitsFillAndParse) {
    TCalendarEditEvent e(Application);
    struct Fill {
        int seconds;
        const char* number;
        int unit;
    };
    // Hours start at 7200 and days at 172800 unrounded seconds, so 7199 is still "120" minutes.
    // Numbers round half up: 9000 is 2.5 hours and shows 3. Weeks start once the rounded days
    // reach 14, and are then cut, not rounded: 13.5 days become 14 and show 2 weeks, while 20 days
    // also show 2. Below zero the results fit adding half a unit and dividing towards zero: (-100
    // + 30) / 60 gives -1.
    const Fill fills[] = {
        {0, "0", 0},
        {89, "1", 0},
        {90, "2", 0},
        {7199, "120", 0},
        {7200, "2", 1},
        {9000, "3", 1},
        {172799, "48", 1},
        {172800, "2", 2},
        {13 * 86400 + 43199, "13", 2},
        {13 * 86400 + 43200, "2", 3},
        {20 * 86400, "2", 3},
        {-1, "0", 0},
        {-100, "-1", 0},
        {INT_MAX, "3550", 3},
    };
    for (const Fill& f : fills) {
        TCalendarEditEvent::TimeValueUnitsFill(f.seconds, e.NotifyPriorNum, e.NotifyPriorUnits);
        EXPECT_EQ(Text(e.NotifyPriorNum->Text()), f.number) << f.seconds;
        EXPECT_EQ(e.NotifyPriorUnits->ItemIndex(), f.unit) << f.seconds;
        // The same unit box is filled again in each turn, so a fill that appended its choices
        // without clearing the old ones would show here.
        EXPECT_EQ(e.NotifyPriorUnits->Items()->Count(), 4);
    }
    struct Parse {
        const char* text;
        int unit;
        int seconds;
    };
    // A fraction, an empty box and plain words count as 0. "==" and "===" stand for 5 and 10
    // seconds whatever unit is chosen here, and with no unit selected the number is taken as
    // seconds. 4000 weeks are 2,419,200,000 seconds, more than an int holds, so the result stops
    // at INT_MAX instead of wrapping.
    const Parse parses[] = {
        {"15", 0, 900}, {"1", 3, 604800}, {"1.5", 1, 0},    {"==", 3, 5}, {"===", 0, 10},
        {"", 1, 0},     {"abc", 2, 0},    {"-2", 1, -7200}, {"7", -1, 7}, {"4000", 3, INT_MAX},
    };
    for (const Parse& p : parses) {
        e.NotifyPriorNum->SetText(p.text);
        e.NotifyPriorUnits->SetItemIndex(p.unit);
        EXPECT_EQ(TCalendarEditEvent::TimeValueUnitsParse(e.NotifyPriorNum, e.NotifyPriorUnits),
                  p.seconds)
            << p.text;
    }
    // What is shown and read back: 20 days becomes 14, 90 seconds 120.
    for (const auto& [in, out] : {std::pair<int, int>{20 * 86400, 14 * 86400}, {90, 120}}) {
        TCalendarEditEvent::TimeValueUnitsFill(in, e.NotifyPriorNum, e.NotifyPriorUnits);
        EXPECT_EQ(TCalendarEditEvent::TimeValueUnitsParse(e.NotifyPriorNum, e.NotifyPriorUnits),
                  out);
    }
}

TEST_F(EventEditor, TheWeekdayRowsAreMadeOnceAndSizedOnce) {
    auto e = Fresh(kMonday10, 3600, 1);
    // The rows do not exist for a new one-time event; they are built when a repeat type is chosen.
    // The loop below then switches back and forth to show that later choices reuse them.
    EXPECT_FALSE(e->DayPanelsCreated);
    for (int round = 0; round < 3; round++) {
        e->RepeatTypeCombo->SetItemIndex(1); // "Daily"
        // Choosing an item from code does not run the handler, so each choice is followed by the
        // call a user's click would make.
        e->RepeatTypeComboChange(e->RepeatTypeCombo);
        e->RepeatTypeCombo->SetItemIndex(2);
        e->RepeatTypeComboChange(e->RepeatTypeCombo);
    }
    e->RepeatTypeCombo->SetItemIndex(1);
    e->RepeatTypeComboChange(e->RepeatTypeCombo);
    ASSERT_TRUE(e->DayPanelsCreated);
    // A multiset keeps duplicates, so rows built a second time under the same names would make the
    // comparison fail; a plain set would hide them.
    std::multiset<std::string> names;
    for (int i = 0; i < e->ComponentCount(); i++)
        if (Text(e->Components(i)->Name).rfind("WeekDayEventTime", 0) == 0)
            names.insert(Text(e->Components(i)->Name));
    EXPECT_EQ(names, (std::multiset<std::string>{"WeekDayEventTime0", "WeekDayEventTime1",
                                                 "WeekDayEventTime2", "WeekDayEventTime3",
                                                 "WeekDayEventTime4", "WeekDayEventTime5",
                                                 "WeekDayEventTime6"}));
    // The row height is worked out from the editor's own font, so the expected heights hold
    // whatever font size the test runs with.
    const int row = GetLineHeight(e->Font()) + 12;
    EXPECT_EQ(e->DaySubPanel->Height(), 7 * row + 5);
    const int day_panel = e->DayPanel->Height();
    // The adjustment has already run while the rows were being made. Calling it again must give
    // the same heights, so it may not add to the current height each time.
    e->DayPanelsSizeAdjust();
    EXPECT_EQ(e->DaySubPanel->Height(), 7 * row + 5);
    EXPECT_EQ(e->DayPanel->Height(), day_panel) << "a second run adds nothing";
    for (int i = 0; i < 7; i++) {
        // Index 0 is Sunday, so the days ticked at first are Monday to Friday, 1 to 5.
        EXPECT_EQ(e->DayChecks[i]->Checked(), i >= 1 && i <= 5) << i;
        EXPECT_EQ(Text(e->DayChecks[i]->Caption()), Text(GuiTimeDayName(i)));
        EXPECT_EQ(Text(e->DayTimes[i]->Checkbox->Caption()), "Alternative Time:");
        EXPECT_FALSE(e->DayTimes[i]->Checkbox->Checked());
        EXPECT_FALSE(e->DayTimes[i]->EventTimeStart->Enabled());
        // "Event only occurs on " is off: every row is disabled.
        EXPECT_FALSE(e->DayChecks[i]->Enabled());
        EXPECT_FALSE(e->DayTimes[i]->Enabled());
    }
    // Enabling goes in two steps: this box releases the day check boxes, and a day's time frame is
    // released only if its own day is ticked as well. The caption then names the ticked days.
    e->EventDayCheck->SetChecked(true);
    EXPECT_TRUE(e->Changed);
    EXPECT_TRUE(e->DayChecks[0]->Enabled());
    EXPECT_FALSE(e->DayTimes[0]->Enabled()) << "Sunday is not checked";
    EXPECT_TRUE(e->DayTimes[1]->Enabled());
    EXPECT_EQ(Text(e->FrequencyLabel2->Caption()),
              "Daily (Monday Tuesday Wednesday Thursday Friday only)");
}

// The main time is copied to weekday rows that have no alternative time, including unticked days,
// and to the exception's time until the exception is given its own. A row or exception that has
// opted out must keep what it had.
TEST_F(EventEditor, TheMainTimeSpreadsToTheRowsWithoutTheirOwnTimeAndToTheExceptionTime) {
    auto e = Fresh(kMonday10, 3600, -1);
    e->RepeatTypeCombo->SetItemIndex(1);
    e->RepeatTypeComboChange(e->RepeatTypeCombo);
    e->EventDayCheck->SetChecked(true);
    // Wednesday keeps an alternative time of its own.
    e->DayTimes[3]->Checkbox->SetChecked(true);
    e->DayTimes[3]->EventTimeStart->SetTime(At("07:00"));
    // The set-up above has already marked the editor as changed. Clearing the flag lets the later
    // check prove that the main time by itself marks it again.
    e->Changed = false;
    // The text goes in first, without running the duration's handler. The change of start that
    // follows reads the box, so the end becomes 13:15 plus 2 hours, 15:15.
    e->MainEventTime->EventDuration->SetText("2 hours");
    e->MainEventTime->EventTimeStart->SetTime(At("13:15"));
    EXPECT_TRUE(e->Changed);
    EXPECT_EQ(Hm(e->MainEventTime->EventTimeEnd->DateTime()), "15:15");
    for (int i = 0; i < 7; i++) {
        if (i == 3) continue;
        EXPECT_EQ(Hm(e->DayTimes[i]->EventTimeStart->DateTime()), "13:15") << i;
        EXPECT_EQ(Hm(e->DayTimes[i]->EventTimeEnd->DateTime()), "15:15") << i;
        EXPECT_EQ(Text(e->DayTimes[i]->EventDuration->Text()), "2 hours") << i;
    }
    EXPECT_EQ(Hm(e->DayTimes[3]->EventTimeStart->DateTime()), "07:00");
    EXPECT_EQ(Hm(e->ExceptionTime->EventTimeStart->DateTime()), "13:15");
    EXPECT_EQ(Text(e->ExceptionTime->EventDuration->Text()), "2 hours");
    // An exception at its own time keeps it.
    e->ExceptionRadio2->SetChecked(true);
    e->MainEventTime->EventTimeStart->SetTime(At("16:00"));
    EXPECT_EQ(Hm(e->ExceptionTime->EventTimeStart->DateTime()), "13:15");
}

// Editing is allowed for an event without an owner, for one whose owner is a contact granting the
// right, or when the event's list of writers names the own address. Otherwise the editor still
// opens and shows the event, but cannot save.
TEST_F(EventEditor, AnotherUsersEventOpensViewOnlyUnlessThisUserMayEditIt) {
    struct Case {
        const char* own;     // upload_email
        const char* owner;   // the event's owner
        int contact;         // -1 none, 0 may not edit their calendar, 1 may
        const char* writers; // p_share_write_with
        bool read_only;
    };
    const Case cases[] = {
        {"me@x.com", "", -1, "", false},
        {"me@x.com", "bob@y.com", 1, "", false},
        {"me@x.com", "bob@y.com", 0, "", true},
        {"me@x.com", "bob@y.com", -1, "", true},
        {"me@x.com", "bob@y.com", 0, "ann@y.com, ME@X.COM", false},
        {"me@x.com", "bob@y.com", 0, "\"Me\" <me@x.com>", false},
        {"me@x.com", "bob@y.com", 0, "home@x.com", true}, // contains the address, is not it
        {"me@x.com", "bob@y.com", -1, "me@x.com.evil", true},
        {"", "bob@y.com", 0, "a@b.c", true}, // an empty own address never has the right
        {"", "bob@y.com", 0, "", true},
    };
    for (const Case& c : cases) {
        // The contact list is shared between turns; a contact left from the case before could
        // grant the right where this case expects none.
        Contacts.Clear();
        if (c.contact >= 0) {
            Contact contact;
            contact.SetEmail("Bob@y.com");
            contact.SetCanEditTheirCalendar(c.contact == 1);
            Contacts.Add(contact);
        }
        P().upload_email = c.own;
        P().user_dom = "";
        CalendarEvent ev;
        ev.id.id = 4;
        ev.id.user = c.owner;
        ev.x_event_start = DateTimeToTm(kMonday10);
        ev.x_duration = 1800;
        ev.x_name = "Review";
        ev.pairs.Set(AnsiString("p_share_write_with"), AnsiString(c.writers));
        CalendarEventCalculate(ev);
        TCalendarEditEvent e(Application);
        e.SetEvent(ev);
        EXPECT_EQ(e.ReadOnly, c.read_only) << c.owner << " " << c.writers << " " << c.own;
        EXPECT_EQ(e.SaveDisabled, c.read_only);
        EXPECT_EQ(e.OKButton->Enabled(), !c.read_only);
        EXPECT_EQ(e.EventType->Enabled(), !c.read_only);
        // View-only does not hide the delete button. Its caption is the plain "Delete" because
        // this event does not repeat; a repeating one shows "Delete >>".
        EXPECT_TRUE(e.DeleteButton->Visible());
        EXPECT_EQ(Text(e.DeleteButton->Caption()), "Delete");
        EXPECT_EQ(e.OwnerPanel->Visible(), c.owner[0] != '\0');
        EXPECT_EQ(Text(e.EventData->Text()), "Review");
        EXPECT_EQ(Hm(e.MainEventTime->EventTimeStart->DateTime()), "10:00");
        EXPECT_EQ(Hm(e.MainEventTime->EventTimeEnd->DateTime()), "10:30");
        EXPECT_EQ(Text(e.MainEventTime->EventDuration->Text()), "30 minutes");
        EXPECT_FALSE(e.Changed);
    }
}

// Goes through the calls the calendar model uses to reach windows: open, bring forward, close,
// then open again. The event repeats daily from Monday, so both dates used, Tuesday and Friday,
// are occurrences of it.
TEST_F(EventEditor, OneEditorPerEventAndAClosedOneIsNeverReachedAgain) {
    CalendarEvent ev;
    ev.id.id = 9;
    ev.x_event_start = DateTimeToTm(kMonday10);
    ev.x_duration = 3600;
    ev.x_repeat_type = 1;
    ev.x_repeat_interval = 86400;
    CalendarEventCalculate(ev);
    const TDateTime first = EncodeDate(2026, 12, 15), second = EncodeDate(2026, 12, 18);
    // The caller owns the list it is given, not the windows in it, so the unique_ptr frees just
    // the list. Counting by dynamic_cast leaves other kinds of window out.
    auto editors = [] {
        std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
        int n = 0;
        for (int i = 0; i < windows->Count(); i++)
            if (dynamic_cast<TCalendarEditEvent*>(windows->Item(i))) n++;
        return n;
    };
    ASSERT_FALSE(CalendarWindowCalls.editor_bring_forward(ev.id, first));
    CalendarWindowCalls.editor_open(ev, first, false);
    TCalendarEditEvent* editor = EventEditorFind(ev.id);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(Text(editor->DeleteButton->Caption()), "Delete >>");
    // Asking for another date of an event already open moves the existing editor to that date
    // instead of opening a second window or adding an exception.
    EXPECT_TRUE(CalendarWindowCalls.editor_bring_forward(ev.id, second));
    EXPECT_EQ(editors(), 1);
    EXPECT_DOUBLE_EQ(double(editor->EditDate), double(second));
    EXPECT_EQ(editor->ExceptionList->Items()->Count(), 0) << "no exception added";
    EXPECT_TRUE(CalendarWindowCalls.is_editor(editor));

    // Closing and freeing are separate steps. From here the lookup must no longer find the editor
    // though its memory still exists, and after RunCallSoon the pointer held in this test is dead
    // until it is assigned again.
    ASSERT_TRUE(QuillCloseWindow(editor));
    EXPECT_EQ(EventEditorFind(ev.id), nullptr) << "closed, not yet freed";
    EXPECT_FALSE(CalendarWindowCalls.editor_bring_forward(ev.id, first));
    RunCallSoon(); // the closed editor is freed here
    EXPECT_EQ(EventEditorFind(ev.id), nullptr);
    EXPECT_EQ(editors(), 0);

    // Opened to adjust one date: an alternative-time exception on the advanced page.
    CalendarWindowCalls.editor_open(ev, second, true);
    editor = EventEditorFind(ev.id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->OptionsPageControl->ActivePage(), editor->FrequencyTab2);
    EXPECT_EQ(editor->ExceptionList->Items()->Count(), 1);
    EXPECT_EQ(editor->ExceptionList->ItemIndex(), 0);
    EXPECT_TRUE(editor->ExceptionRadio2->Checked());
    EXPECT_TRUE(editor->Changed);
}

// The start is rounded up to a whole minute, so 09:41:30 becomes 09:42, and the end is an hour
// after that. The clock is set first because the start is taken from it when the editor is made.
TEST_F(EventEditor, NewEventOfTheTrayOpensOnTheNextWholeMinuteForAnHour) {
    rtl_clock_set_local(2026, 12, 16, 9, 41, 30, 0);
    CalendarNewEvent();
    // CalendarNewEvent returns nothing, so the editor it opened is looked up among the program's
    // windows.
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    TCalendarEditEvent* editor = nullptr;
    for (int i = 0; i < windows->Count(); i++)
        if (auto* e = dynamic_cast<TCalendarEditEvent*>(windows->Item(i))) editor = e;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(Hm(editor->MainEventTime->EventTimeStart->DateTime()), "09:42");
    EXPECT_EQ(Hm(editor->MainEventTime->EventTimeEnd->DateTime()), "10:42");
    EXPECT_EQ(Text(editor->MainEventTime->EventDuration->Text()), "1 hour");
    EXPECT_TRUE(editor->MainEventTime->Checkbox->Checked());
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", editor->EventDate->Date()), AnsiString("2026-12-16"));
    EXPECT_EQ(editor->OptionsPageControl->ActivePage(), editor->EventPage);
    // The advanced page has settings for repeating events, so it stays hidden while the event
    // occurs once.
    EXPECT_FALSE(editor->FrequencyTab2->TabVisible());
    EXPECT_EQ(Text(editor->RepeatTypeCombo->Text()), "Once only");
    EXPECT_EQ(Text(editor->FrequencyLabel2->Caption()), "Does not repeat");
}

} // namespace
