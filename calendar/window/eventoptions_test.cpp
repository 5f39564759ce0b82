// The event editor's exceptions, enabled states and sharing offscreen: the exception lists
// and their lines kept in step through adding, selecting several, removing and moving to
// another time; the view-only table; the share list read from and written back to its stored
// texts (display names, quoted names with commas, an address in both texts, 1,500 addresses
// kept whole), its order and removal, the tab caption; and which edits make closing ask.
#include "calendar/window/eventeditor.h"
#include "calendar/window/windowtest_testing.h"

#include "calendar/model/dates.h"
#include "calendar/model/delete.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "foundation/timeconv.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using calendar_window_testing::Text;

class EventOptions : public calendar_window_testing::EventEditorTest {
  protected:
    EventOptions() : EventEditorTest("eventoptions") {}
    void SetUp() override {
        EventEditorTest::SetUp();
        long_date_ = LongDateFormat;
        LongDateFormat = "d mmmm yyyy";
        CalendarEventLoadDisk();
    }
    void TearDown() override {
        EventEditorTest::TearDown();
        LongDateFormat = long_date_;
    }
    AnsiString long_date_;
};

const TDateTime kStart = EncodeDate(2027, 1, 11) + EncodeTime(9, 30, 0, 0); // a Monday

// A weekly event of the own calendar at kStart for 75 minutes, stored in the model.
CalendarEvent Weekly(int id) {
    CalendarEvent ev;
    ev.id.id = id;
    ev.x_name = "Planning";
    ev.x_event_start = DateTimeToTm(kStart);
    ev.x_duration = 4500;
    ev.x_repeat_type = 1;
    ev.x_repeat_interval = 604800;
    CalendarEventCalculate(ev);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    return ev;
}

TDateTime Day(int month, int day) {
    return EncodeDate(2027, month, day);
}

// The editor's exceptions as "day:time:duration" items, each with its line when the line is
// not the list's own text for it, and "*" when it is selected: the four lists and the list
// box in one text.
std::string Exceptions(TCalendarEditEvent& e) {
    const CalendarEvent& ev = e.EventCopy;
    std::string out;
    const int n = ev.x_repeat_exceptions.Count();
    EXPECT_EQ(ev.x_repeat_exceptions_time.Count(), n);
    EXPECT_EQ(ev.x_repeat_exceptions_duration.Count(), n);
    EXPECT_EQ(ev.exception_dates.Count(), n);
    EXPECT_EQ(e.ExceptionList->Items()->Count(), n);
    for (int i = 0; i < n; i++) {
        int y = 0, m = 0, d = 0;
        DecodeDate(ev.exception_dates.Item(i), y, m, d);
        EXPECT_EQ(ev.x_repeat_exceptions.Item(i), DateTimeToTm(std::floor(double(ev.exception_dates.Item(i)))));
        if (!out.empty()) out += " ";
        out += std::to_string(m) + "/" + std::to_string(d) + ":" +
               std::to_string(ev.x_repeat_exceptions_time.Item(i)) + ":" +
               std::to_string(ev.x_repeat_exceptions_duration.Item(i));
        if (i < e.ExceptionList->Items()->Count()) {
            if (e.ExceptionList->Items()->Get(i) != CalendarExceptionListBoxText(ev, i))
                out += "(stale line)";
            if (e.ExceptionList->Selected(i)) out += "*";
        }
    }
    return out;
}

// Which exception radio buttons are checked and enabled: "1", "2" or "-", then "e" or "d".
std::string Radios(TCalendarEditEvent& e) {
    std::string out = e.ExceptionRadio1->Checked()   ? "1"
                      : e.ExceptionRadio2->Checked() ? "2"
                                                     : "-";
    out += e.ExceptionRadio1->Enabled() && e.ExceptionRadio2->Enabled() ? "e" : "d";
    return out;
}

TEST_F(EventOptions, ExceptionsAreAddedSelectedRemovedAndMovedInStepWithTheirLines) {
    CalendarEvent ev = Weekly(1);
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    EXPECT_EQ(Exceptions(e), "");
    EXPECT_FALSE(e.DeleteExceptionButton->Enabled()) << "nothing selected";

    e.ExceptionDateAdd(Day(1, 25));
    e.ExceptionDateAdd(Day(2, 8));
    e.ExceptionDateAdd(Day(1, 18)); // before the others: the first line
    EXPECT_EQ(Exceptions(e), "1/18:0:0* 1/25:0:0 2/8:0:0");
    EXPECT_EQ(Radios(e), "1e") << "a new date does not occur";
    EXPECT_TRUE(e.Changed);
    EXPECT_TRUE(e.DeleteExceptionButton->Enabled());

    // 25 January moved to 14:00-15:30; adding it again only selects it, its time kept.
    e.SetSelectedExceptionItem(1);
    e.ExceptionSelectionChanged();
    e.ExceptionTime->EventTimeStart->SetTime(EncodeTime(14, 0, 0, 0));
    e.ExceptionTime->EventTimeEnd->SetTime(EncodeTime(15, 30, 0, 0));
    e.ExceptionRadio2->SetChecked(true);
    EXPECT_EQ(Exceptions(e), "1/18:0:0 1/25:50401:5400* 2/8:0:0");
    e.ExceptionDateAdd(Day(1, 18));
    e.ExceptionDateAdd(Day(1, 25));
    EXPECT_EQ(Exceptions(e), "1/18:0:0 1/25:50401:5400* 2/8:0:0");
    EXPECT_EQ(Radios(e), "2e");
    EXPECT_EQ(FormatDateTime("hh:nn", e.ExceptionTime->EventTimeStart->Time()), "14:00")
        << "the selected date's time is shown";
    EXPECT_EQ(FormatDateTime("hh:nn", e.ExceptionTime->EventTimeEnd->Time()), "15:30");

    // One cancelled and one moved date: neither radio; choosing the alternative time moves
    // both, and the lines stay selected after their texts are replaced.
    e.ExceptionList->SetSelected(0, true);
    e.ExceptionSelectionChanged();
    EXPECT_EQ(Radios(e), "-e");
    e.ExceptionTime->EventTimeStart->SetTime(EncodeTime(8, 0, 0, 0));
    e.ExceptionTime->EventTimeEnd->SetTime(EncodeTime(9, 0, 0, 0));
    e.ExceptionRadio2->SetChecked(true);
    EXPECT_EQ(Exceptions(e), "1/18:28801:3600* 1/25:28801:3600* 2/8:0:0");
    // An end before the start stores no negative length.
    e.ExceptionTime->EventTimeEnd->SetTime(EncodeTime(7, 0, 0, 0));
    EXPECT_EQ(Exceptions(e), "1/18:28801:0* 1/25:28801:0* 2/8:0:0");
    // And back to "does not occur".
    e.ExceptionRadio1->SetChecked(true);
    EXPECT_EQ(Exceptions(e), "1/18:0:0* 1/25:0:0* 2/8:0:0");

    // Removing the two selected: the one after them moves up and is selected.
    e.Changed = false;
    e.DeleteExceptionButtonClick(nullptr);
    EXPECT_EQ(Exceptions(e), "2/8:0:0*");
    EXPECT_TRUE(e.Changed) << "a removed exception is an edit: closing asks";
    e.DeleteExceptionButtonClick(nullptr);
    EXPECT_EQ(Exceptions(e), "");
    EXPECT_EQ(Radios(e), "-d");
    EXPECT_FALSE(e.DeleteExceptionButton->Enabled());

    // The lists reach the model as they stand.
    e.ExceptionDateAdd(Day(3, 1));
    ASSERT_TRUE(e.Save(false));
    CalendarEvent stored;
    ASSERT_TRUE(CalendarEventFind(ev.id, stored));
    const CalendarEvent* saved = &stored;
    ASSERT_EQ(saved->x_repeat_exceptions.Count(), 1);
    EXPECT_EQ(saved->x_repeat_exceptions.Item(0), DateTimeToTm(Day(3, 1)));
    EXPECT_EQ(saved->x_repeat_exceptions_time.Item(0), 0);
}

TEST_F(EventOptions, AdjustingAnOccurrenceOpensTheAdvancedPageOnItAtTheEventsTime) {
    CalendarEvent ev = Weekly(2);
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    e.SetAdjustDate(Day(1, 25) + EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(e.OptionsPageControl->ActivePage(), e.FrequencyTab2);
    EXPECT_EQ(Exceptions(e), "1/25:34201:4500*") << "moved to the event's own time";
    EXPECT_EQ(Radios(e), "2e");
    EXPECT_TRUE(e.Changed);
}

TEST_F(EventOptions, AViewOnlyEditorDisablesEveryEditingControlAndSaving) {
    CalendarEvent ev = Weekly(3);
    ev.pairs.SetInt("x_notify_prior", 600);
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "view-only" : "editable");
        TCalendarEditEvent e(Application);
        e.ReadOnly = read_only;
        e.SaveDisabled = read_only;
        e.SetEvent(ev);
        e.ExceptionDateAdd(Day(1, 25));
        const bool on = !read_only;
        for (TControl* c :
             {static_cast<TControl*>(e.EventType), static_cast<TControl*>(e.StartsOnRadio),
              static_cast<TControl*>(e.StartsInRadio), static_cast<TControl*>(e.RepeatTypeCombo),
              static_cast<TControl*>(e.WeekEdit1), static_cast<TControl*>(e.RepeatStopCheck),
              static_cast<TControl*>(e.AddExceptionButton),
              static_cast<TControl*>(e.ExceptionRadio1),
              static_cast<TControl*>(e.DeleteExceptionButton),
              static_cast<TControl*>(e.EmailToCheckbox), static_cast<TControl*>(e.SMSToCheckbox),
              static_cast<TControl*>(e.ShareAddButton),
              static_cast<TControl*>(e.SharingPreferencesButton),
              static_cast<TControl*>(e.ShareRadio3), static_cast<TControl*>(e.NotifyWhenOccurs),
              static_cast<TControl*>(e.NotifyPrior), static_cast<TControl*>(e.NotifyPriorNum),
              static_cast<TControl*>(e.NotifyPriorUnits), static_cast<TControl*>(e.ColorCombo),
              static_cast<TControl*>(e.ColorPanel), static_cast<TControl*>(e.EventDate)})
            EXPECT_EQ(c->Enabled(), on) << c->Name.c_str();
        EXPECT_EQ(e.OKButton->Enabled(), on);
        EXPECT_EQ(e.DeleteButton->Enabled(), on);
        EXPECT_FALSE(e.OwnerEdit->Enabled());
        EXPECT_TRUE(e.ExceptionDatePicker->Enabled());
        EXPECT_TRUE(e.ShareList->Enabled());
        EXPECT_EQ(e.EventData->ReadOnly(), read_only);
    }
    // Unchecking "Notify ... prior" disables its amount at once and is an edit.
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    ASSERT_TRUE(e.NotifyPrior->Checked());
    EXPECT_TRUE(e.NotifyPriorNum->Enabled());
    e.NotifyPrior->SetChecked(false);
    EXPECT_FALSE(e.NotifyPriorNum->Enabled());
    EXPECT_FALSE(e.NotifyPriorUnits->Enabled());
    EXPECT_TRUE(e.Changed);
    // The label "Starts in" picks its radio button and the controls follow.
    e.StartsInLabelClick(nullptr);
    EXPECT_TRUE(e.StartsInRadio->Checked());
    EXPECT_TRUE(e.EventStartIn->Enabled());
    EXPECT_FALSE(e.EventDate->Enabled());
}

// The share list's entries in list order as "name|address|edit" items.
std::string Shares(const TCalendarEditEvent& e) {
    std::string out;
    for (int i = 0; i < e.ShareUsers.Count(); i++) {
        const ShareWithUser& u = e.ShareUsers.Item(i);
        if (!out.empty()) out += "; ";
        out += Text(u.name) + "|" + Text(u.email) + (u.can_edit ? "|edit" : "");
    }
    return out;
}

TEST_F(EventOptions, TheShareTextsReadBackAsTheyWereWrittenAndAnAddressInBothCannotEdit) {
    CalendarEvent ev = Weekly(4);
    ev.pairs.Set(AnsiString("p_share_with"),
                 AnsiString("Ann Lee <a@x.com>, <b@y.com>, \"Smith, John\" <c@z.com>, "
                            "Say \"Hi\" <q@x.com>"));
    ev.pairs.Set(AnsiString("p_share_write_with"), AnsiString("d@w.com, a@x.com"));
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    EXPECT_EQ(Shares(e), "Ann Lee|a@x.com; |b@y.com; Smith, John|c@z.com; Say \"Hi\"|q@x.com; "
                         "|d@w.com|edit");
    EXPECT_EQ(e.ShareList->Items()->Count(), 5);
    EXPECT_FALSE(e.Changed) << "loading is no edit";
    EXPECT_EQ(Text(e.SharingTab->Caption()), "Sharing (Ann Lee, b@y.com, Smith, John, Say \"Hi\")")
        << "the first four entries only";

    ASSERT_TRUE(e.Save(false));
    CalendarEvent stored;
    ASSERT_TRUE(CalendarEventFind(ev.id, stored));
    const CalendarEvent* saved = &stored;
    EXPECT_EQ(Text(saved->pairs.Get("p_share_with")),
              "Ann Lee <a@x.com>, <b@y.com>, \"Smith, John\" <c@z.com>, Say \"Hi\" <q@x.com>");
    EXPECT_EQ(Text(saved->pairs.Get("p_share_write_with")), "<d@w.com>");
    // A name holding a comma loses its own quotes when written.
    e.AddShareUser("Doe, \"JD\" Jane", "j@x.com", false, false);
    EXPECT_EQ(Text(e.GetShareUsers(false)).substr(Text(e.GetShareUsers(false)).rfind(", \"D")),
              ", \"Doe, JD Jane\" <j@x.com>");

    // The right is read by the model from the same texts.
    EXPECT_TRUE(ShareListContains(saved->pairs.Get("p_share_with"), "C@Z.COM"));
}

TEST_F(EventOptions, ARemovalMovesTheLastEntryIntoPlaceAndAddingAListedAddressOnlySelectsIt) {
    CalendarEvent ev = Weekly(5);
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    e.AddShareUser("Ann", "a@x.com", false, false);
    e.AddShareUser("Bob", "b@x.com", true, false);
    e.AddShareUser("Cy", "c@x.com", false, false);
    e.AddShareUser("Cy Other", "C@x.com", false, false); // another address: letter case counts
    EXPECT_EQ(Shares(e), "Ann|a@x.com; Bob|b@x.com|edit; Cy|c@x.com; Cy Other|C@x.com");
    e.Changed = false;
    e.AddShareUser("Robert", "b@x.com", false, true);
    EXPECT_EQ(Shares(e), "Ann|a@x.com; Bob|b@x.com|edit; Cy|c@x.com; Cy Other|C@x.com")
        << "name and right kept";
    EXPECT_TRUE(e.Changed);
    ASSERT_NE(e.ShareList->Selected(), nullptr);
    EXPECT_EQ(Text(e.ShareList->Selected()->Caption()), "Bob");
    EXPECT_TRUE(e.ShareRemoveButton->Enabled());

    // Removing Ann (entry 0): the last entry takes her place.
    for (int r = 0; r < e.ShareList->Items()->Count(); r++)
        e.ShareList->Items()->Item(r)->SetSelected(Text(e.ShareList->Items()->Item(r)->Caption()) == "Ann");
    e.Changed = false;
    e.ShareRemoveButtonClick(nullptr);
    EXPECT_EQ(Shares(e), "Cy Other|C@x.com; Bob|b@x.com|edit; Cy|c@x.com");
    EXPECT_EQ(e.ShareList->Items()->Count(), 3);
    EXPECT_TRUE(e.Changed) << "a removed share is an edit: closing asks";
    for (int r = 0; r < e.ShareList->Items()->Count(); r++) {
        TListItem* row = e.ShareList->Items()->Item(r);
        const int k = static_cast<int>(reinterpret_cast<intptr_t>(row->Data()));
        ASSERT_LT(k, e.ShareUsers.Count());
        EXPECT_EQ(row->Caption(), e.ShareUsers.Item(k).name) << "each row names its entry";
        EXPECT_EQ(row->SubItems()->Get(0), e.ShareUsers.Item(k).email);
    }

    // Toggling the right is an edit too, and the box shows it.
    e.Changed = false;
    int cy = -1;
    for (int r = 0; r < e.ShareList->Items()->Count(); r++)
        if (Text(e.ShareList->Items()->Item(r)->Caption()) == "Cy") cy = r;
    ASSERT_GE(cy, 0);
    e.ContactCheckboxClick(2, cy);
    bool checked = false, enabled = false;
    e.GetContactCheckState(cy, 2, checked, enabled);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(e.Changed);
    e.GetContactCheckState(99, 2, checked, enabled);
    EXPECT_FALSE(checked) << "a row outside the list draws an unchecked box";
}

TEST_F(EventOptions, TheShareListSortsByNameAddressOrRightInBothDirections) {
    CalendarEvent ev = Weekly(6);
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    e.AddShareUser("bob", "z@x.com", true, false);
    e.AddShareUser("Ann", "y@x.com", false, false);
    e.AddShareUser("cy", "a@x.com", false, false);
    struct Case {
        int column;
        bool up;
        const char* order; // captions top to bottom
    };
    const Case cases[] = {
        {0, true, "Ann bob cy"}, {0, false, "cy bob Ann"}, {1, true, "cy Ann bob"},
        {1, false, "bob Ann cy"}, {2, true, "Ann cy bob"}, {2, false, "bob Ann cy"},
    };
    for (const Case& c : cases) {
        e.ShareList->SetSortColumn(c.column);
        e.ShareList->SetSortColumnUp(c.up);
        e.ShareList->AlphaSort();
        std::string order;
        for (int r = 0; r < e.ShareList->Items()->Count(); r++)
            order += (r ? " " : "") + Text(e.ShareList->Items()->Item(r)->Caption());
        EXPECT_EQ(order, c.order) << "column " << c.column << (c.up ? " up" : " down");
    }
}

TEST_F(EventOptions, AShareListOf1500AddressesIsKeptWhole) {
    const int kShares = getenv("QM_SHARES") ? atoi(getenv("QM_SHARES")) : 1500;
    CalendarEvent ev = Weekly(7);
    std::string with, write_with;
    for (int i = 0; i < kShares; i++) {
        std::string item = "User " + std::to_string(i) + " <u" + std::to_string(i) + "@x.com>";
        std::string& text = i % 3 == 0 ? write_with : with;
        text += (text.empty() ? "" : ", ") + item;
    }
    ev.pairs.Set(AnsiString("p_share_with"), AnsiString(with.c_str()));
    ev.pairs.Set(AnsiString("p_share_write_with"), AnsiString(write_with.c_str()));
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    EXPECT_EQ(e.ShareUsers.Count(), kShares);
    ASSERT_TRUE(e.Save(false));
    CalendarEvent stored;
    ASSERT_TRUE(CalendarEventFind(ev.id, stored));
    const CalendarEvent* saved = &stored;
    EXPECT_EQ(Text(saved->pairs.Get("p_share_with")), with);
    EXPECT_EQ(Text(saved->pairs.Get("p_share_write_with")), write_with);
}

// Text typed into an editable combo box: its text, then the change it reports.
void Type(IComboBox* combo, const char* text) {
    combo->SetText(text);
    combo->OnChange(combo);
}

TEST_F(EventOptions, EveryEditOfTheRemindersAndSharingMakesClosingAsk) {
    CalendarEvent ev = Weekly(8);
    ev.pairs.Set(AnsiString("p_email_to"), AnsiString("me@x.com"));
    ev.pairs.SetInt("p_email_offset", 600);
    struct Case {
        const char* edit;
        void (*make)(TCalendarEditEvent& e);
    };
    const Case cases[] = {
        {"e-mail box", [](TCalendarEditEvent& e) { e.EmailToCheckbox->SetChecked(false); }},
        {"SMS box", [](TCalendarEditEvent& e) { e.SMSToCheckbox->SetChecked(true); }},
        {"e-mail address", [](TCalendarEditEvent& e) { Type(e.EmailToCombo, "other@x.com"); }},
        {"SMS address", [](TCalendarEditEvent& e) { Type(e.SMSToCombo, "5551234@sms.x"); }},
        {"hide event", [](TCalendarEditEvent& e) { e.ShareRadio3->SetChecked(true); }},
        {"show as busy", [](TCalendarEditEvent& e) { e.ShareRadio2->SetChecked(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        TCalendarEditEvent e(Application);
        e.SetEvent(ev);
        ASSERT_FALSE(e.Changed);
        EXPECT_TRUE(e.EmailToCheckbox->Checked());
        EXPECT_EQ(Text(e.EmailToCombo->Text()), "me@x.com");
        c.make(e);
        EXPECT_TRUE(e.Changed);
    }
    // The tab captions follow the recipients and the entire-calendar sharing.
    TCalendarEditEvent e(Application);
    e.SetEvent(ev);
    e.SMSToCheckbox->SetChecked(true);
    Type(e.SMSToCombo, "5551234@sms.x");
    e.ShareRadio2->SetChecked(true);
    EXPECT_EQ(Text(e.EmailTab->Caption()), "Email (me@x.com) / SMS (5551234@sms.x)");
    EXPECT_EQ(Text(e.SharingTab->Caption()), "Sharing (busy)");
}

} // namespace
