// Day lists: which stored events a day shows (own, shown calendars, shared with the user),
// their order with the tie rule of the selection sort, the hint text, repeating and
// overnight events, and the year view's marks.
#include "calendar/model/daylists.h"

#include "calendar/model/repeats.h"
#include "calendar/model/store_testing.h"
#include "foundation/timeconv.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Root() {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "caldaylists" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

int32_t At(int day, int hour, int minute = 0) {
    return DateTimeToTm(EncodeDate(2026, 3, day) + (hour * 60 + minute) / 1440.0);
}

CalendarEvent& Store(int number, int32_t start, const char* name, const char* owner = "",
                     int duration = 3600) {
    CalendarEvent event;
    event.id.id = number;
    event.id.user = owner;
    event.x_event_start = start;
    event.x_duration = duration;
    event.x_name = name;
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    return *CalendarEvents.Item(CalendarEvents.Count() - 1);
}

// The names of the day's events in their order.
std::string Names(TDateTime day) {
    const AList<CalendarEvent> events = CalendarGetDayEvents(day);
    std::string text;
    for (int i = 0; i < events.Count(); ++i)
        text += (i ? "," : "") + events.Item(i).x_name.str();
    return text;
}

class CalDayLists : public testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        SetEnglishFormatSettings();
        fixture_ = new CalendarStoreFixture(Root());
        P().calendar_show_shared_events = true;
    }
    void TearDown() override { delete fixture_; }
    TPreferences& P() { return fixture_->prefs(); }
    void Show(std::vector<const char*> users) {
        P().calendar_show_for_list.SetCount(0);
        for (const char* user : users)
            P().calendar_show_for_list.Add(user);
    }
    CalendarStoreFixture* fixture_ = nullptr;
};

TEST_F(CalDayLists, EventsComeInTimeOrderWithTheTieRuleAndTheHintFollowsThem) {
    const TDateTime day = EncodeDate(2026, 3, 10);
    EXPECT_EQ(Names(day), "");
    EXPECT_EQ(CalendarGetDayList(day), "");

    Store(1, At(10, 14), "late");
    Store(2, At(10, 9), "early");
    Store(3, At(10, 11), "middle");
    EXPECT_EQ(Names(day), "early,middle,late");
    EXPECT_EQ(CalendarGetDayList(day), "9:00 AM - 10:00 AM: early\n"
                                       "11:00 AM - 12:00 PM: middle\n"
                                       "2:00 PM - 3:00 PM: late");

    // Two at one time, then an earlier one, in store order: the earlier first, the two others
    // in reverse store order.
    CalendarStoreFixture fresh(Root());
    Store(1, At(10, 10), "first at ten");
    Store(2, At(10, 10), "second at ten");
    Store(3, At(10, 8), "eight");
    EXPECT_EQ(Names(day), "eight,second at ten,first at ten");
    // An event without a time of day is its name alone.
    Store(4, At(10, 7), "all day", "", -1);
    EXPECT_EQ(CalendarGetDayList(day), "all day\n"
                                       "8:00 AM - 9:00 AM: eight\n"
                                       "10:00 AM - 11:00 AM: second at ten\n"
                                       "10:00 AM - 11:00 AM: first at ten");
}

TEST_F(CalDayLists, OrderingIsTheSelectionSortOverStartDates) {
    struct Case {
        std::vector<int> minutes; // start_date in minutes, in list order
        std::string order;        // the positions they came from, in the result's order
    } cases[] = {
        {{}, ""},
        {{5}, "0"},
        {{3, 2, 1}, "210"},
        {{1, 1, 1}, "012"},
        {{2, 2, 1}, "210"},
        {{1, 2, 2, 1}, "0321"},
        {{4, 1, 3, 1, 2}, "13420"},
    };
    for (const Case& c : cases) {
        AList<CalendarEvent> events;
        for (size_t i = 0; i < c.minutes.size(); ++i) {
            CalendarEvent e;
            e.start_date = EncodeDate(2026, 3, 10) + c.minutes[i] / 1440.0;
            e.id.id = static_cast<int>(i);
            events.Add(e);
        }
        CalenderOrderEvents(events);
        std::string order;
        for (int i = 0; i < events.Count(); ++i)
            order += std::to_string(events.Item(i).id.id);
        EXPECT_EQ(order, c.order);
    }
}

// Long lists, as a busy day of a large calendar gives them, are ordered as the selection sort
// orders them: ties (many occurrences at one time) keep the sort's own unstable order.
TEST_F(CalDayLists, ALongListIsOrderedExactlyAsTheSelectionSortOrdersIt) {
    std::srand(5);
    for (int count : {15, 16, 17, 100, 1000, 3000}) {
        for (int distinct : {1, 3, 50, 100000}) {
            SCOPED_TRACE(std::to_string(count) + " entries, " + std::to_string(distinct) +
                         " distinct times");
            AList<CalendarEvent> events;
            std::vector<std::pair<double, int>> sorted;
            for (int i = 0; i < count; ++i) {
                CalendarEvent e;
                e.start_date = EncodeDate(2026, 3, 10) + (std::rand() % distinct) / 1440.0;
                e.id.id = i;
                events.Add(e);
                sorted.push_back({double(e.start_date), i});
            }
            // The selection sort itself, each position with the first strictly earliest.
            for (size_t i = 0; i < sorted.size(); ++i) {
                size_t earliest = i;
                for (size_t j = i + 1; j < sorted.size(); ++j)
                    if (sorted[j].first < sorted[earliest].first) earliest = j;
                std::swap(sorted[i], sorted[earliest]);
            }
            CalenderOrderEvents(events);
            ASSERT_EQ(events.Count(), count);
            int differ = 0;
            for (int i = 0; i < count; ++i)
                differ += events.Item(i).id.id != sorted[static_cast<size_t>(i)].second;
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST_F(CalDayLists, RepeatingAndOvernightEventsBelongToTheirStartDay) {
    CalendarEvent& daily = Store(1, At(2, 9, 30), "daily");
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    CalendarEventCalculate(daily);
    Store(2, At(10, 23), "overnight", "", 2 * 3600);
    const AList<CalendarEvent> tenth = CalendarGetDayEvents(EncodeDate(2026, 3, 10) + 0.5);
    ASSERT_EQ(tenth.Count(), 2);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", tenth.Item(0).start_date), "2026-03-10 09:30");
    EXPECT_EQ(tenth.Item(0).x_event_start, At(2, 9, 30)) << "the other time fields stay";
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", tenth.Item(1).start_date), "2026-03-10 23:00");
    EXPECT_EQ(Names(EncodeDate(2026, 3, 11)), "daily");
    EXPECT_EQ(Names(EncodeDate(2026, 3, 1)), "");
    // The store itself is not moved.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", CalendarEvents.Item(0)->start_date), "2026-03-02");
}

TEST_F(CalDayLists, WhoseEventsAreShown) {
    // The user is me@x.com. Contacts: ann shows her calendar, bob is in the book but hides it.
    CalendarStoreFixture::record().contacts["ann@x.com"] = 1;
    CalendarStoreFixture::record().contacts["bob@x.com"] = 0;
    Store(1, At(10, 8), "own");
    Store(2, At(10, 9), "carl listed", "carl@x.com");
    Store(3, At(10, 10), "ann to me", "ann@x.com").pairs.Set("p_share_with", "zed@x.com ME@x.com");
    Store(4, At(10, 11), "ann write", "ann@x.com").pairs.Set("p_share_write_with", "me@x.com");
    Store(5, At(10, 12), "ann others", "ann@x.com").pairs.Set("p_share_with", "xme@x.com");
    Store(6, At(10, 13), "bob to me", "bob@x.com").pairs.Set("p_share_with", "me@x.com");
    Store(7, At(10, 14), "dan to me", "dan@x.com").pairs.Set("p_share_with", "me@x.com");
    struct Case {
        std::vector<const char*> shown;
        bool shared;
        std::string names;
    } cases[] = {
        {{"me"}, true, "own,ann to me,ann write"},
        {{"me", "carl@x.com"}, true, "own,carl listed,ann to me,ann write"},
        {{"me"}, false, "own"},
        // Without the own calendar neither own nor shared events; listed calendars still.
        {{"carl@x.com"}, true, "carl listed"},
        {{"carl@x.com", "ann@x.com"}, true, "carl listed,ann to me,ann write,ann others"},
        // The list compares names exactly.
        {{"me", "Carl@x.com"}, false, "own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        Show(c.shown);
        P().calendar_show_shared_events = c.shared;
        EXPECT_EQ(Names(EncodeDate(2026, 3, 10)), c.names);
    }
    // The year view's mark counts every event, shown or not.
    Show({"me"});
    CalendarStoreFixture fresh(Root());
    fresh.prefs().calendar_show_for_list.Add("me");
    Store(1, At(12, 8), "dan's", "dan@x.com");
    EXPECT_EQ(Names(EncodeDate(2026, 3, 12)), "");
    EXPECT_TRUE(CalendarDayHasEvents(EncodeDate(2026, 3, 12)));
    EXPECT_FALSE(CalendarDayHasEvents(EncodeDate(2026, 3, 13)));
}

} // namespace
