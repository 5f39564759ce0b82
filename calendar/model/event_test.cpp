// The event record, its identity, copies, resets and the freeing of the store at shutdown.
#include "calendar/model/event.h"

#include <gtest/gtest.h>

namespace {

// Checks the event record and the global store that holds events: comparing identities, resetting,
// copying and freeing. The reset, copy and store tests all start from the record filled() builds,
// so a field that is missed shows up as a leftover or lost value. The last test works on the
// global lists and the window hook, and counts the hook's calls through a counter of its own.
TEST(EventID, EqualWhenNumberAndOwnerBytesAreEqual) {
    const struct {
        int a_id;
        const char* a_user;
        int b_id;
        const char* b_user;
        bool equal;
    } cases[] = {
        {5, "Ann@example.com", 5, "ann@example.com", false},
        {5, "ann@example.com", 5, "ann@example.com", true},
        {5, "", 5, "", true},
        {5, "", 6, "", false},
        {0, "", 0, "x", false},
    };
    for (const auto& c : cases) {
        EventID a, b;
        a.id = c.a_id;
        a.user = c.a_user;
        b.id = c.b_id;
        b.user = c.b_user;
        EXPECT_EQ(a == b, c.equal) << c.a_user << " " << c.b_user;
        EXPECT_EQ(a != b, !c.equal) << c.a_user << " " << c.b_user;
    }
    EventID a;
    a.id = 9;
    a.user = "bob";
    EventID b;
    EXPECT_EQ((b = a), a);
    // Clearing the source after the assignment shows that b has its own owner text: a falls back
    // to 0 and "", b still reads "bob".
    a.Clear();
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(b.user, "bob");
}

// A field added to the record needs a value here that differs from the empty record's, or the
// reset test passes even when the field is not reset.
CalendarEvent filled() {
    CalendarEvent ev;
    ev.x_event_start = 1000;
    ev.x_duration = 60;
    ev.p_change = 4;
    ev.z_save_on_server_failed = true;
    ev.x_name = "Lunch";
    ev.id.id = 3;
    ev.id.user = "bob";
    ev.pairs.Set("x_color", "255");
    ev.x_repeat_exceptions.Add(86400);
    ev.x_repeat_exceptions_time.Add(0);
    ev.x_repeat_exceptions_duration.Add(0);
    ev.exception_dates.Add(TDateTime(2024, 1, 1));
    ev.time_text = "9:00 AM";
    ev.short_time_text = "9:00 AM";
    ev.x_alternative_day_mask[2] = 1;
    ev.panel_half = 2;
    ev.list_mark = true;
    return ev;
}

TEST(CalendarEvent, ClearGivesTheEmptyRecord) {
    CalendarEvent ev = filled();
    CalendarEventStructClear(ev);
    // The empty record's time texts are "0", while its name is "".
    EXPECT_EQ(ev.time_text, "0");
    EXPECT_EQ(ev.short_time_text, "0");
    EXPECT_EQ(ev.x_duration, 0);
    EXPECT_EQ(ev.p_change, 0);
    EXPECT_FALSE(ev.z_save_on_server_failed);
    EXPECT_EQ(ev.x_event_last_repeat_at, 0);
    EXPECT_EQ(ev.x_name, "");
    EXPECT_EQ(ev.id, EventID());
    EXPECT_EQ(ev.pairs.Get("x_color"), "");
    EXPECT_EQ(ev.x_alternative_day_mask[2], 0);
    EXPECT_EQ(ev.panel_half, 0);
    EXPECT_FALSE(ev.list_mark);
    for (int count : {ev.x_repeat_exceptions.Count(), ev.x_repeat_exceptions_time.Count(),
                      ev.x_repeat_exceptions_duration.Count(), ev.exception_dates.Count(),
                      ev.exception_tms.Count()})
        EXPECT_EQ(count, 0);
    // A count of 0 would also hold for a list that kept its block; a capacity of 0 means the
    // storage is gone too.
    EXPECT_EQ(ev.x_repeat_exceptions.Capacity(), 0);
    EXPECT_EQ(ev.exception_dates.Capacity(), 0);
}

TEST(CalendarEvent, CopyIsIndependentOfItsSource) {
    CalendarEvent stored = filled();
    CalendarEvent copy = CalendarEventCopy(stored);
    EXPECT_EQ(copy.x_name, "Lunch");
    EXPECT_EQ(copy.id, stored.id);
    EXPECT_EQ(copy.pairs.Get("x_color"), "255");
    EXPECT_EQ(copy.panel_half, 2);
    // Written in place before the Add, since growing may move the copy to a new block and hide
    // storage shared with the source.
    copy.x_repeat_exceptions.Item(0) = 5;
    copy.x_repeat_exceptions.Add(7);
    copy.exception_dates.SetCount(0);
    copy.pairs.Set("x_color", "1");
    copy.x_alternative_day_mask[2] = 0;
    EXPECT_EQ(stored.x_repeat_exceptions.Count(), 1);
    EXPECT_EQ(stored.x_repeat_exceptions.Item(0), 86400);
    EXPECT_EQ(stored.exception_dates.Count(), 1);
    EXPECT_EQ(stored.pairs.Get("x_color"), "255");
    EXPECT_EQ(stored.x_alternative_day_mask[2], 1);

    CalendarEvent to;
    CalendarEventStructCopy(to, stored);
    EXPECT_EQ(to.time_text, "9:00 AM");
    EXPECT_TRUE(to.list_mark);
    // Copying a record onto itself must keep its values; clearing the target first would lose
    // "Lunch".
    CalendarEventStructCopy(to, to);
    EXPECT_EQ(to.x_name, "Lunch");
}

int day_table_frees = 0;
void count_day_table_free() {
    ++day_table_frees;
}

TEST(CalendarEvents, FreeAllEmptiesTheStoreAndTheWindowsTable) {
    // The hook runs once per freeing, not once per event: one call for 0 events and for 3. A null
    // hook is skipped.
    const struct {
        int events;
        bool hook;
    } cases[] = {{0, true}, {3, true}, {2, false}};
    for (const auto& c : cases) {
        day_table_frees = 0;
        CalendarWindowCalls.day_free_all = c.hook ? count_day_table_free : nullptr;
        for (int i = 0; i < c.events; ++i)
            CalendarEvents.Add(new CalendarEvent(filled()));
        CalendarChangeValues.Add(ChangeValue{"", 5, 9});
        CalendarEventsFreeAll();
        EXPECT_EQ(CalendarEvents.Count(), 0);
        EXPECT_EQ(CalendarChangeValues.Count(), 0);
        EXPECT_EQ(day_table_frees, c.hook ? 1 : 0);
    }
    // The hook is global and outlives this test, so it is put back to null.
    CalendarWindowCalls.day_free_all = nullptr;
}

} // namespace
