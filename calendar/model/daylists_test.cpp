// Day lists: which stored events a day shows (own, shown calendars, shared with the user),
// their order with the tie rule of the selection sort, the hint text, repeating and
// overnight events, and the year view's marks.
#include "calendar/model/daylists.h"

#include "calendar/model/dayindex.h"

#include "calendar/model/repeats.h"
#include "calendar/model/store_testing.h"
#include "foundation/timeconv.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// The fields in which a copy of a stored record differs from it, of all but start_date.
std::string DifferentFields(const CalendarEvent& copy, const CalendarEvent& stored) {
    std::string out;
    const auto differ = [&out](bool different, const char* name) {
        if (different) out += std::string(out.empty() ? "" : ",") + name;
    };
    const auto same_tm = [](const hl_tm& a, const hl_tm& b) {
        return std::memcmp(&a, &b, sizeof(hl_tm)) == 0;
    };
    const auto same_list = [](const auto& a, const auto& b, auto same) {
        if (a.Count() != b.Count() || a.Capacity() != b.Capacity()) return false;
        for (int i = 0; i < a.Count(); ++i)
            if (!same(a.Item(i), b.Item(i))) return false;
        return true;
    };
    const auto equal = [](const auto& a, const auto& b) { return a == b; };
    const auto same_date = [](TDateTime a, TDateTime b) { return double(a) == double(b); };
    const auto same_days = [](const int32_t(&a)[7], const int32_t(&b)[7]) {
        return std::memcmp(a, b, sizeof a) == 0;
    };
    differ(copy.x_event_start != stored.x_event_start, "x_event_start");
    differ(copy.x_repeat_type != stored.x_repeat_type, "x_repeat_type");
    differ(copy.x_repeat_interval != stored.x_repeat_interval, "x_repeat_interval");
    differ(!same_days(copy.x_alternative_day_mask, stored.x_alternative_day_mask), "day_mask");
    differ(!same_days(copy.x_alternative_day_time, stored.x_alternative_day_time), "day_time");
    differ(!same_days(copy.x_alternative_day_duration, stored.x_alternative_day_duration),
           "day_duration");
    differ(copy.x_event_type != stored.x_event_type, "x_event_type");
    differ(copy.x_event_last_repeat_at != stored.x_event_last_repeat_at, "last_repeat_at");
    differ(copy.x_repeat_day_type != stored.x_repeat_day_type ||
               copy.x_repeat_day_num != stored.x_repeat_day_num ||
               copy.x_repeat_on_month != stored.x_repeat_on_month ||
               copy.x_repeat_every_month != stored.x_repeat_every_month,
           "month rule");
    // A copy of a list walks its pairs in the reverse order (foundation/pairs.h).
    differ(copy.pairs != stored.pairs || copy.pairs.ToText() != APairs(stored.pairs).ToText(),
           "pairs");
    differ(copy.id != stored.id, "id");
    differ(!same_list(copy.x_repeat_exceptions, stored.x_repeat_exceptions, equal), "exceptions");
    differ(!same_list(copy.x_repeat_exceptions_time, stored.x_repeat_exceptions_time, equal),
           "exceptions_time");
    differ(
        !same_list(copy.x_repeat_exceptions_duration, stored.x_repeat_exceptions_duration, equal),
        "exceptions_duration");
    differ(!same_tm(copy.start_tm, stored.start_tm) || !same_tm(copy.end_tm, stored.end_tm), "tm");
    differ(copy.z_save_on_server_failed != stored.z_save_on_server_failed, "save_failed");
    differ(copy.x_duration != stored.x_duration, "x_duration");
    differ(copy.x_name != stored.x_name, "x_name");
    differ(copy.p_change != stored.p_change, "p_change");
    differ(!same_list(copy.exception_dates, stored.exception_dates, same_date), "exception_dates");
    differ(!same_list(copy.exception_tms, stored.exception_tms, same_tm), "exception_tms");
    differ(copy.time_text != stored.time_text || copy.short_time_text != stored.short_time_text,
           "time texts");
    differ(!same_date(copy.end_date, stored.end_date) ||
               !same_date(copy.last_repeat_date, stored.last_repeat_date) ||
               !same_date(copy.next_occurrence, stored.next_occurrence) ||
               !same_date(copy.previous_occurrence, stored.previous_occurrence),
           "dates");
    differ(copy.panel != stored.panel || copy.panel_left != stored.panel_left ||
               copy.panel_top != stored.panel_top || copy.panel_width != stored.panel_width ||
               copy.panel_height != stored.panel_height ||
               copy.reserved_object != stored.reserved_object ||
               copy.panel_half != stored.panel_half,
           "layout");
    differ(copy.occurrence_start != stored.occurrence_start ||
               copy.occurrence_end != stored.occurrence_end,
           "occurrence");
    differ(copy.list_mark != stored.list_mark, "list_mark");
    return out;
}

// The copies of a day list hold every field of their stored events (texts longer than a
// short text's room, pairs, exception lists with their room, derived and layout fields) with
// the start moved onto the date, and belong to the caller: changing them leaves the store as
// it was, on the first question of the date and on the later ones that its kept order answers.
TEST_F(CalDayLists, EachCopyHoldsEveryFieldOfItsStoredEventWithItsStartMoved) {
    CalendarEvent& weekly = Store(1, At(3, 9), "A weekly meeting with a long name");
    weekly.x_repeat_type = 1;
    weekly.x_repeat_interval = 7 * 86400;
    weekly.x_alternative_day_mask[3] = 2;
    weekly.x_alternative_day_time[3] = 8 * 3600;
    weekly.x_alternative_day_duration[3] = 1800;
    weekly.x_event_type = 5;
    weekly.x_repeat_exceptions.Add(DateTimeToTm(EncodeDate(2026, 3, 17)));
    weekly.x_repeat_exceptions_time.Add(10 * 3600 + 1);
    weekly.x_repeat_exceptions_duration.Add(600);
    weekly.pairs.Set("x_color", "255");
    weekly.pairs.Set("x_location", "the large room on the third floor");
    weekly.p_change = 7;
    weekly.z_save_on_server_failed = true;
    CalendarEventCalculate(weekly);
    weekly.next_occurrence = EncodeDate(2026, 3, 17);
    weekly.previous_occurrence = EncodeDate(2026, 3, 3);
    weekly.panel_left = 3;
    weekly.panel_top = 4;
    weekly.panel_width = 5;
    weekly.panel_height = 6;
    weekly.panel_half = 2;
    weekly.list_mark = true;
    Store(2, At(10, 8), "single", "", 5400);
    CalendarDayIndexForget();
    const CalendarEvent before = CalendarEventCopy(weekly);
    ASSERT_GT(weekly.time_text.Length(), 15) << "a time text longer than a short text's room";

    const TDateTime day = EncodeDate(2026, 3, 10);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        AList<CalendarEvent> events = CalendarGetDayEvents(day);
        ASSERT_EQ(events.Count(), 2);
        EXPECT_EQ(events.Item(0).id.id, 2);
        CalendarEvent& copy = events.Item(1);
        EXPECT_EQ(DifferentFields(copy, weekly), "");
        EXPECT_EQ(double(copy.start_date),
                  double(weekly.start_date) + (double(day) - double(EncodeDate(2026, 3, 3))));
        copy.pairs.Set("x_color", "1");
        copy.x_repeat_exceptions.Add(1);
        copy.exception_dates.SetCount(0);
        copy.time_text = "changed";
        copy.x_name = "changed";
        copy.id.user = "changed";
        EXPECT_EQ(DifferentFields(before, weekly), "");
        EXPECT_EQ(double(weekly.start_date), double(before.start_date));
    }
}

} // namespace
