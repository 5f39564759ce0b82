// The calendar window's event list and find, offscreen: the numbers of event identities, the
// row texts, the order of every column both ways, the fill of the whole store (hidden lists
// filled only when shown), choosing rows, the Delete key with events the user may not change,
// the find cycle, the list's first height, and the event menu a right press opens.
#include "calendar/window/calendarday.h"
#include "calendar/window/eventidlist.h"
#include "calendar/window/eventlist.h"
#include "calendar/window/windowtest_testing.h"

#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "contacts/contact.h"
#include "foundation/timeconv.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"
#include "appearance/popupmenu.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "shell/messagequeue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using calendar_window_testing::Text;

// The time of day is added as a fraction of a day: At(12, 17, 9) is 17 December plus 540 / 1440 =
// 0.375.
TDateTime At(int month, int day, int hour = 0, int minute = 0) {
    return EncodeDate(2026, month, day) + (hour * 60 + minute) / 1440.0;
}

// A stored event of the owner: its start, duration (-1 none), title and repeat (0 none, else
// every that many days).
CalendarEvent& Store(int number, TDateTime start, int duration, const char* name,
                     const char* owner = "", int every_days = 0, int32_t modified = 0) {
    CalendarEvent event;
    event.id.id = number;
    event.id.user = owner;
    event.x_event_start = DateTimeToTm(start);
    event.x_duration = duration;
    event.x_name = name;
    if (every_days > 0) {
        event.x_repeat_type = 1;
        // The interval is in seconds: 1 day gives 86400.
        event.x_repeat_interval = every_days * 86400;
    }
    // Without a change time the pair is not set at all, and the row's last column stays empty.
    if (modified > 0) event.pairs.SetInt("x_last_modified", modified);
    // The derived fields are worked out before the copy is made, so the stored event has them too.
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    return *CalendarEvents.Item(CalendarEvents.Count() - 1);
}

// The default owner matches that of Store, so Id(1) is the identity of an event stored as number 1
// without an owner.
EventID Id(int number, const char* owner = "") {
    EventID id;
    id.id = number;
    id.user = owner;
    return id;
}

// The three columns are joined with " | ", so a row without a change time ends in a bar and a
// blank.
std::string Row(TCalendarDay* w, int i) {
    TListItem* row = w->EventList->Items()->Item(i);
    return Text(row->Caption()) + " | " + Text(row->SubItems()->Strings(0)) + " | " +
           Text(row->SubItems()->Strings(1));
}

std::vector<std::string> Captions(TCalendarDay* w) {
    std::vector<std::string> captions;
    for (int i = 0; i < w->EventList->Items()->Count(); i++)
        captions.push_back(Text(w->EventList->Items()->Item(i)->Caption()));
    return captions;
}

// The window keeps these numbers in its rows in place of whole identities, so a number must lead
// back to exactly one event number and owner text.
TEST(EventIDList, EqualIdentitiesShareANumberThatKeepsItsMeaning) {
    const int first = EventIDToInt(Id(7001, "bob@x.com"));
    EXPECT_EQ(EventIDToInt(Id(7001, "bob@x.com")), first);
    // Another owner text, letter case included, or another number: a new number.
    const int other = EventIDToInt(Id(7001, "Bob@x.com"));
    EXPECT_NE(other, first);
    EXPECT_NE(EventIDToInt(Id(7002, "bob@x.com")), first);
    EXPECT_NE(EventIDToInt(Id(7001, "")), first);
    // Numbers are handed out in sequence from 0, so the newest identity has the count less one.
    // The empty owner was registered by the check just above, so asking again here adds nothing
    // and the order in which the two sides are evaluated does not matter.
    EXPECT_EQ(EventIDListCount() - 1, EventIDToInt(Id(7001, "")));
    // Numbers are never reused: the identity comes back whatever became of its event.
    EXPECT_EQ(IntToEventID(first), Id(7001, "bob@x.com"));
    EXPECT_EQ(IntToEventID(other), Id(7001, "Bob@x.com"));
    // One below the range, the first number not yet given out, and one far beyond. The window
    // itself asks for -1 when no row is selected, and relies on the id of -1 that comes back.
    for (int outside : {-1, EventIDListCount(), 1 << 30}) {
        EXPECT_EQ(IntToEventID(outside).id, -1) << outside;
        EXPECT_EQ(Text(IntToEventID(outside).user), "") << outside;
    }
}

// The preferences are set before a test calls Window(), so that the window opens with its list
// shown and filled. Tests that need a hidden list change the preference before that call.
class EventList : public calendar_window_testing::CalendarWindowTest {
  protected:
    EventList() : CalendarWindowTest("eventlist") {}
    void SetUp() override {
        CalendarWindowTest::SetUp();
        P().calendar_list_on = true;
        // With the questions turned off, a Delete key press removes the events within the call,
        // and a test can check the store right after it.
        P().calendar_confirm_delete = false;
        P().calendar_confirm_delete_multiple = false;
        P().calendar_confirm_delete_repeating = false;
    }
    void TearDown() override {
        // Messages a test leaves waiting, such as the refusal in the Delete test, are freed before
        // the base class takes down its own set-up.
        WaitingMessagesFree();
        CalendarWindowTest::TearDown();
    }
};

// The expected words "Today", "Tomorrow" and "Yesterday" hold only against the fixture's fixed
// clock. The cases also cover an event that has both occurrences, where the next one wins, and the
// dash, which keeps its trailing blank for a timed event.
TEST_F(EventList, TheRowTextsNameTheNextOrElseThePreviousOccurrence) {
    // The clock stands on Wednesday 16 December 2026, 10:00.
    struct Case {
        TDateTime next, previous;
        bool timed;
        const char* text;
    } cases[] = {
        {At(12, 17, 9), 0, true, "Tomorrow 9:00 AM"},
        {At(12, 21), 0, false, "Mon, Dec 21, 2026"},
        {0, At(12, 1, 14, 30), true, "(Previous) Tue, Dec 1, 2026 2:30 PM"},
        {0, At(11, 30), false, "(Previous) Mon, Nov 30, 2026"},
        {At(12, 16, 11), At(12, 9, 11), true, "Today 11:00 AM"},
        {0, 0, true, "- "},
        {0, 0, false, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(EventListNextText(c.next, c.previous, c.timed)), c.text) << c.text;
    EXPECT_EQ(Text(EventListModifiedText(DateTimeToTm(At(12, 15, 16, 5)))), "Yesterday 4:05 PM");
    EXPECT_EQ(Text(EventListModifiedText(0)), "");
}

// Each table lists its keys in ascending order, and every pair is compared in both directions.
// This also proves that swapping the two keys, or the direction, flips the sign.
TEST(EventListOrder, EachColumnBothWaysWithNoneAPreviousAndANextOccurrence) {
    auto key = [](const char* name, TDateTime next, TDateTime previous, int32_t modified) {
        EventListKey k;
        k.description = name;
        k.next_occurrence = next;
        k.previous_occurrence = previous;
        k.last_modified = modified;
        return k;
    };
    // In ascending order of the column; descending is the exact reverse.
    const std::vector<EventListKey> by_next = {
        key("soon", At(12, 17), At(12, 10), 0), key("later", At(12, 25), 0, 0),
        key("never", 0, 0, 0), key("long ago", 0, At(1, 5), 0), key("lately", 0, At(12, 1), 0)};
    // "apple" before "Banana" holds only when letter case is ignored, as a capital B has a lower
    // character code than a small a. The empty description comes last in ascending order.
    const std::vector<EventListKey> by_name = {key("apple", 0, 0, 0), key("Banana", 0, 0, 0),
                                               key("cherry", 0, 0, 0), key("", 0, 0, 0)};
    // The two keys with 500 tie on the time and are told apart by description. The key without a
    // time counts as 0, and so as the oldest.
    const std::vector<EventListKey> by_change = {key("none b", 0, 0, 0), key("old", 0, 0, 100),
                                                 key("same a", 0, 0, 500), key("Same b", 0, 0, 500),
                                                 key("new", 0, 0, 900)};
    struct Table {
        int column;
        const std::vector<EventListKey>* keys;
    } tables[] = {{kListNextOccurance, &by_next},
                  {kListDescription, &by_name},
                  {kListLastModified, &by_change}};
    for (const Table& t : tables) {
        const std::vector<EventListKey>& keys = *t.keys;
        for (bool ascending : {true, false})
            for (size_t i = 0; i < keys.size(); i++)
                for (size_t j = 0; j < keys.size(); j++) {
                    const int got = EventListCompareKeys(keys[i], keys[j], t.column, ascending);
                    // The lower index must come first when ascending and last when descending. For
                    // i = 0 and j = 1, ascending gives -1 and descending gives 1; a key against
                    // itself is 0 both ways.
                    const int want = i == j ? 0 : (i < j) == ascending ? -1 : 1;
                    // Only the sign is checked, because the text comparison behind the description
                    // column promises no particular size.
                    EXPECT_EQ(got < 0   ? -1
                              : got > 0 ? 1
                                        : 0,
                              want)
                        << "column " << t.column << (ascending ? " ascending " : " descending ")
                        << Text(keys[i].description) << " against " << Text(keys[j].description);
                }
    }
    // Two events with the same next occurrence are equal, whatever lies behind them.
    EXPECT_EQ(EventListCompareKeys(key("a", At(12, 20), At(12, 1), 0), key("b", At(12, 20), 0, 0),
                                   kListNextOccurance, true),
              0);
    EXPECT_EQ(ACompare("", ""), 0);
    EXPECT_EQ(ACompare("", "x"), -1);
    EXPECT_EQ(ACompare("x", ""), 1);
    // The result is the descending order, so "a" comes after "B".
    EXPECT_GT(ACompare("a", "B"), 0);
}

TEST_F(EventList, TheFillListsEveryEventOfEveryOwnerSortedSoonestFirst) {
    Contact bob;
    bob.SetEmail("bob@x.com");
    // The flag concerns the display of Bob's shared events, yet his event is expected in the list
    // below: the fill goes through the whole store without asking about owners.
    bob.SetFlag("calendar_not_show_their_shared_events", true);
    Contacts.Add(bob);
    Store(1, At(12, 1, 9), 3600, "Old review", "", 0, DateTimeToTm(At(12, 15, 16, 5)));
    // The title starts with a line break and blanks. The caption shows its first line with text,
    // "Holiday", while the sort key keeps the whole title.
    Store(2, At(12, 21, 14), -1, "\r\n  Holiday\nat the lake");
    // Repeats daily at 8:30. At 10:00 on the 16th that day's occurrence has passed, so the next is
    // the 17th and the previous is the 16th.
    Store(3, At(12, 2, 8, 30), 1800, "Standup", "", 1);
    Store(4, At(12, 18, 10), 3600, "Bob's hidden review", "bob@x.com");
    TCalendarDay* w = Window();
    ASSERT_TRUE(w->ListOn);
    ASSERT_EQ(w->EventList->Items()->Count(), 4);
    // A new list sorts by "Next Occurance", ascending; a click on a header starts
    // descending only on "Last Modified".
    EXPECT_EQ(w->EventList->sort_column, kListNextOccurance);
    EXPECT_TRUE(w->EventList->sort_up);
    EXPECT_TRUE(w->EventList->default_sort_up[kListDescription]);
    EXPECT_TRUE(w->EventList->default_sort_up[kListNextOccurance]);
    EXPECT_FALSE(w->EventList->default_sort_up[kListLastModified]);
    EXPECT_EQ(Row(w, 0), "Standup | Tomorrow 8:30 AM | ");
    EXPECT_EQ(Row(w, 1), "Bob's hidden review | Fri, Dec 18, 2026 10:00 AM | ");
    EXPECT_EQ(Row(w, 2), "Holiday | Mon, Dec 21, 2026 | ");
    // The one event without a next occurrence comes after all those that have one.
    EXPECT_EQ(Row(w, 3), "Old review | (Previous) Tue, Dec 1, 2026 9:00 AM | Yesterday 4:05 PM");
    // Each row carries its event's number; the store keeps the occurrences the fill found.
    EXPECT_EQ(IntToEventID(static_cast<int>(
                  reinterpret_cast<intptr_t>(w->EventList->Items()->Item(1)->Data()))),
              Id(4, "bob@x.com"));
    EXPECT_EQ(double(CalendarEvents.Item(2)->next_occurrence), double(At(12, 17, 8, 30)));
    EXPECT_EQ(double(CalendarEvents.Item(2)->previous_occurrence), double(At(12, 16, 8, 30)));
    EXPECT_EQ(double(CalendarEvents.Item(0)->next_occurrence), 0.0);

    // Sorted again by description, descending: the rows are ordered by the keys of the fill.
    w->EventList->SetSortColumn(kListDescription);
    w->EventList->SetSortColumnUp(false);
    w->EventList->AlphaSort();
    // Whole descriptions: the one that begins with a line break sorts below every letter.
    EXPECT_EQ(Captions(w), (std::vector<std::string>{"Standup", "Old review", "Bob's hidden review",
                                                     "Holiday"}));
}

// Counts fills through ListFillCount, which goes up only when the rows are really rebuilt, not
// when the list is merely marked stale.
TEST_F(EventList, AHiddenListIsFilledWhenShownNotAtEveryChange) {
    P().calendar_list_on = false;
    Store(1, At(12, 17, 9), 3600, "Dentist");
    TCalendarDay* w = Window();
    ASSERT_FALSE(w->ListOn);
    // Taken after the window has opened, so that whatever the opening did does not count.
    const int fills = w->ListFillCount;
    for (int i = 0; i < 5; i++)
        w->FillEvents(Id(1));
    EXPECT_EQ(w->ListFillCount, fills);
    EXPECT_EQ(w->EventList->Items()->Count(), 0);
    // Selected all the same, for the grid.
    EXPECT_EQ(w->SelectedEventID, Id(1));
    w->ListButtonClick(nullptr);
    EXPECT_TRUE(w->ListOn);
    EXPECT_EQ(w->ListFillCount, fills + 1);
    ASSERT_EQ(w->EventList->Items()->Count(), 1);
    // The selection made while the list was hidden reaches the row once showing the list fills it.
    EXPECT_TRUE(w->EventList->Items()->Item(0)->Selected());
    // With the list shown, a call fills it at once, even though nothing in the store has changed.
    w->FillEvents(Id(1));
    EXPECT_EQ(w->ListFillCount, fills + 2);
}

// The stored splitter position counts only from the top panel's height plus 20 upwards. One less
// still gives the standard 150, so 19 and 20 test both sides of the limit.
TEST_F(EventList, TheListOpens150HighUntilTheUserDragsItHigher) {
    TCalendarDay* w = Window();
    for (int stored : {0, 40, w->TopPanel->Height() + 19}) {
        P().calendar_splitter_position = stored;
        w->SetListOn(false);
        w->SetListOn(true);
        EXPECT_EQ(w->EventListPanel->Height(), 150) << stored;
    }
    P().calendar_splitter_position = w->TopPanel->Height() + 20;
    // The list is already on here, so a repeated SetListOn(true) must still take up the new stored
    // position.
    w->SetListOn(true);
    EXPECT_EQ(w->EventListPanel->Height(), w->TopPanel->Height() + 20);
    EXPECT_TRUE(w->ListButton->ButtonSelected());
    w->SetListOn(false);
    EXPECT_FALSE(w->EventListPanel->Visible());
    EXPECT_FALSE(w->ListButton->ButtonSelected());
}

TEST_F(EventList, ChoosingARowSelectsTheEventAndShowsItsNextOccurrence) {
    Store(1, At(12, 30, 9), 3600, "Year end");
    Store(2, At(12, 1, 9), 3600, "Old review");
    TCalendarDay* w = Window();
    // The rows follow the default order, in which an event with a next occurrence precedes one
    // with only a previous one. The row indexes below depend on it.
    ASSERT_EQ(Captions(w), (std::vector<std::string>{"Year end", "Old review"}));
    w->EventList->Items()->Item(0)->SetSelected(true);
    // The handlers are called directly, after the row has been selected by hand, as they read the
    // list's selection and not their arguments.
    w->EventListClick(nullptr);
    EXPECT_EQ(w->SelectedEventID, Id(1));
    // 30 December 2026 is a Wednesday, and the visible week starts on the Sunday before it, the
    // 27th.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", w->FirstDate).c_str(), std::string("2026-12-27"));
    // An event with only past occurrences: its last one.
    w->EventList->ClearSelection();
    // The earlier selection had to be cleared first: the window goes by the first selected row,
    // which would still be "Year end".
    w->EventList->Items()->Item(1)->SetSelected(true);
    WORD key = VK_DOWN;
    w->EventListKeyUp(nullptr, key, TShiftState());
    EXPECT_EQ(w->SelectedEventID, Id(2));
    // The last occurrence, 1 December, is a Tuesday, so its week starts on Sunday 29 November.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", w->FirstDate).c_str(), std::string("2026-11-29"));
}

// The selection mixes an event of the user with one of Bob, whose calendar may not be changed. The
// refused one must neither be deleted nor hold back the other.
TEST_F(EventList, DeleteRemovesOnlyEventsTheUserMayChangeAndNamesTheOthers) {
    Contact bob;
    bob.SetEmail("bob@x.com");
    bob.SetCanEditTheirCalendar(false);
    Contacts.Add(bob);
    Store(1, At(12, 17, 9), 3600, "Mine");
    Store(2, At(12, 18, 9), 3600, "Bob's review", "bob@x.com");
    Store(3, At(12, 19, 9), 3600, "Also mine");
    TCalendarDay* w = Window();
    ASSERT_EQ(w->EventList->Items()->Count(), 3);
    // By next occurrence the rows are "Mine", "Bob's review" and "Also mine", so this selects the
    // first two and leaves the third as a witness that unselected events stay.
    for (int i = 0; i < 2; i++)
        w->EventList->Items()->Item(i)->SetSelected(true);
    // Messages may be waiting already, so the check below is for one more and not for a fixed
    // number.
    const int waiting = WaitingMessageCount();
    WORD key = VK_DELETE;
    w->EventListKeyDown(nullptr, key, TShiftState());
    EXPECT_EQ(key, 0) << "the key is swallowed";
    ASSERT_EQ(CalendarEvents.Count(), 2);
    EXPECT_EQ(CalendarEvents.Item(0)->id, Id(2, "bob@x.com"));
    EXPECT_EQ(CalendarEvents.Item(1)->id, Id(3));
    // Refused events are gathered by owner, with one message for each owner, so a single message
    // is expected.
    EXPECT_EQ(WaitingMessageCount(), waiting + 1) << "Bob's event is named in a message";
    // Another key does nothing here.
    key = 'A';
    w->EventListKeyDown(nullptr, key, TShiftState());
    EXPECT_EQ(CalendarEvents.Count(), 2);
}

// "meet" is found in a title, on the second line of another and in capitals in a third, while
// "Dentist" does not match. The matches come in the order of the store.
TEST_F(EventList, FindStepsThroughTheMatchesOnAnyLineAndStartsAgainAfterAKey) {
    Store(1, At(12, 20, 9), 3600, "Team Meeting");
    Store(2, At(12, 17, 9), 3600, "Dentist");
    Store(3, At(12, 24, 12), 3600, "Lunch\nmeet Bob at noon");
    Store(4, At(12, 28, 15), 3600, "MEETUP", "bob@x.com");
    TCalendarDay* w = Window();
    w->FindButtonClick(nullptr);
    EXPECT_EQ(Text(w->FindLabel->Caption()), "Type some text to find in the text box");
    w->FindText2->SetText("meet");
    const struct {
        const char* label;
        EventID id;
        const char* week;
    } steps[] = {{"Match 1 of 3", Id(1), "2026-12-20"},
                 {"Match 2 of 3", Id(3), "2026-12-20"},
                 {"Match 3 of 3", Id(4, "bob@x.com"), "2026-12-27"},
                 {"Match 1 of 3", Id(1), "2026-12-20"}};
    // Three matches and four presses: the index goes 0, 1, 2, and then 3 reaches the count and
    // wraps to 0, which is the first match again.
    for (const auto& step : steps) {
        // A fresh variable for each press, since the handler sets the key to 0 once it has used
        // it.
        char enter = VK_RETURN;
        w->FindText2KeyPress(nullptr, enter);
        EXPECT_EQ(enter, 0);
        EXPECT_EQ(Text(w->FindLabel->Caption()), step.label);
        EXPECT_EQ(w->SelectedEventID, step.id) << step.label;
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd", w->FirstDate).c_str(), std::string(step.week));
        // The match's row alone is selected, so that the list acts on what was found.
        ASSERT_EQ(w->EventList->SelCount(), 1) << step.label;
        EXPECT_EQ(IntToEventID(static_cast<int>(
                      reinterpret_cast<intptr_t>(w->EventList->Selected()->Data()))),
                  step.id);
    }
    // The button goes on from where the Enter key stopped, as both share FindIndex: 0 becomes 1,
    // shown as match 2.
    w->FindButtonClick(nullptr);
    EXPECT_EQ(Text(w->FindLabel->Caption()), "Match 2 of 3");
    char typed = 's';
    // Calling the handler does not change the box's text. The next search is again for "meet", and
    // only the position has been reset.
    w->FindText2KeyPress(nullptr, typed);
    EXPECT_EQ(typed, 's');
    EXPECT_EQ(Text(w->FindLabel->Caption()), "");
    EXPECT_EQ(w->FindIndex, -1);
    w->FindButtonClick(nullptr);
    EXPECT_EQ(Text(w->FindLabel->Caption()), "Match 1 of 3");
    // Setting the text from code presses no key, so FindIndex is not reset here. The search
    // without a match sets it back to -1 itself.
    w->FindText2->SetText("nothing like it");
    w->FindButtonClick(nullptr);
    EXPECT_EQ(Text(w->FindLabel->Caption()), "No matching results");
    EXPECT_EQ(w->FindIndex, -1);
    // With the list hidden the event is still selected and shown, without a row.
    w->SetListOn(false);
    // The selection of the last match is cleared, so that a count of 0 at the end shows that the
    // find selected no row.
    w->EventList->ClearSelection();
    w->FindText2->SetText("DENTIST");
    w->FindButtonClick(nullptr);
    EXPECT_EQ(w->SelectedEventID, Id(2));
    EXPECT_EQ(w->EventList->SelCount(), 0);
}

// Closes the shared pop-up menu once it shows, leaving its items to read.
struct MenuCloser : TObject {
    // The timer is a member, so it goes away together with the object its event points to.
    TTimer timer{nullptr};
    MenuCloser() {
        // The timer keeps ticking every 20 ms, so a tick that comes before the menu is up has no
        // effect and a later one closes it.
        timer.SetInterval(20);
        timer.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer.SetEnabled(true);
    }
    // EndMenu closes the calling thread's active menu. The tick arrives through the messages
    // handled while the menu is open, so the call that opened the menu can return to the test.
    void Tick(TObject*) { EndMenu(); }
};

std::vector<std::string> MenuItems() {
    std::vector<std::string> items;
    // Before any pop-up has been made there is no shared menu, and the result is empty.
    TMenuItem* menu = SharedPopupMenu ? SharedPopupMenu->Items() : nullptr;
    for (int i = 0; menu && i < menu->Count(); i++)
        items.push_back(Text(menu->Items(i)->Caption()));
    return items;
}

TEST_F(EventList, ARightPressOpensTheEventMenuOfTheFocusedSelectedRow) {
    Store(1, At(12, 2, 8), 600, "Vitamins", "", 1);
    Store(2, At(12, 21, 12), 3600, "Lunch");
    Store(3, At(12, 22, 12), 3600, "Walk");
    TCalendarDay* w = Window();
    ASSERT_EQ(Captions(w), (std::vector<std::string>{"Vitamins", "Lunch", "Walk"}));
    TListItems* rows = w->EventList->Items();
    rows->Item(0)->SetSelected(true);
    rows->Item(1)->SetSelected(true);
    // Two rows are selected, but the focus picks the event the menu is for. "Lunch" is not the
    // first selected row, so the test can tell the two rules apart.
    rows->Item(1)->SetFocused(true);
    {
        // The closer must be running before the press, and the block ends it as soon as the menu
        // has gone.
        MenuCloser closer;
        w->EventListMouseDown(nullptr, mbRight, TShiftState(), 5, 5);
    }
    // For the focused row's event on its next occurrence, with the entries for the selection.
    EXPECT_EQ(w->PopupEventID, Id(2));
    EXPECT_EQ(double(w->PopupTime), double(At(12, 21, 12)));
    // Two selected rows, one of them repeating daily, make the handler pass true for both of its
    // last arguments to EventPopup.
    EXPECT_EQ(w->ListSelectedEventIDs.Count(), 2);
    const std::vector<std::string> items = MenuItems();
    EXPECT_NE(std::find(items.begin(), items.end(), "Delete all selected events on all dates"),
              items.end());
    // No menu for a focused row that is not selected, nor for another button.
    w->PopupEventID = Id(-1);
    // "Vitamins" stays selected, so the selection is not empty; it is the focused row's own state
    // that holds the menu back.
    rows->Item(1)->SetSelected(false);
    {
        // No menu is expected here, but should one open, the closer keeps the test from waiting on
        // it.
        MenuCloser closer;
        w->EventListMouseDown(nullptr, mbRight, TShiftState(), 5, 5);
        w->EventListMouseDown(nullptr, mbLeft, TShiftState(), 5, 5);
    }
    EXPECT_EQ(w->PopupEventID, Id(-1));
}

// A panel chosen in the grid with several rows selected: its event's row alone is selected
// afterwards, and it is the window's selected event with its panels marked.
TEST_F(EventList, APanelChosenInTheGridTakesTheListsSelectionWhole) {
    Store(1, At(12, 17, 9), 3600, "Dentist");
    Store(2, At(12, 18, 9), 3600, "Lunch");
    Store(3, At(12, 19, 9), 3600, "Walk");
    TCalendarDay* w = Window();
    TListItems* rows = w->EventList->Items();
    // This fixes the row order, on which the checks of row 2 for event 3 depend.
    ASSERT_EQ(Captions(w), (std::vector<std::string>{"Dentist", "Lunch", "Walk"}));
    rows->Item(0)->SetSelected(true);
    rows->Item(1)->SetSelected(true);
    // Neither of the two selected rows belongs to event 3, so both must be let go and the third
    // row selected instead.
    w->EventPanelSelect(Id(3));
    EXPECT_EQ(w->EventList->SelCount(), 1);
    EXPECT_TRUE(rows->Item(2)->Selected());
    EXPECT_EQ(w->SelectedEventID, Id(3));
    for (int c = 0; c < w->DayCount; c++)
        for (int i = 0; i < w->DayEvents[c].Count(); i++) {
            const DayEntry& entry = w->DayEvents[c].Item(i);
            // Marking passes over entries without a panel, so the test first makes sure that each
            // entry has one before it reads the mark.
            ASSERT_NE(entry.panel, nullptr);
            EXPECT_EQ(entry.panel->IsGroupSelected(), entry.id == Id(3)) << Text(entry.x_name);
        }
}

} // namespace
