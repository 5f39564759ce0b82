// The index of occurrences by date against the plain walk over the whole store: random stores
// of a table of rules, exceptions, weekday codes and ends, in several time zones, asked over
// two years, and again after events are saved, merged from the server, deleted and added or
// removed behind the index's back.
#include "calendar/model/dayindex.h"

#include "calendar/model/daylists.h"
#include "calendar/model/delete.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store_testing.h"
#include "foundation/timeconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Root() {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "caldayindex" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// The rules the random events are drawn from.
struct RuleCase {
    int type;
    int interval_days;
    int every_month, on_month, day_num, day_type;
} const kRules[] = {
    {0, 0, 0, 0, 0, 0},      // once
    {-1, 0, 0, 0, 0, 0},     // an unknown type below 0: its start alone
    {3, 0, 0, 0, 0, 0},      // an unknown type above 2: never
    {1, 1, 0, 0, 0, 0},      // daily
    {1, 3, 0, 0, 0, 0},      // every three days
    {1, 7, 0, 0, 0, 0},      // weekly
    {1, 14, 0, 0, 0, 0},     // every two weeks
    {1, 0, 0, 0, 0, 0},      // a step below a day: its start alone
    {2, 0, 1, 0, 15, 9},     // the 15th of every month
    {2, 0, 1, 0, 31, 9},     // the 31st, where the month has one
    {2, 0, 1, 0, 99, 9},     // the last day of the month
    {2, 0, 2, 0, 2, 1},      // the second Monday every two months
    {2, 0, 1, 0, 99, 5},     // the last Friday
    {2, 0, 3, 0, 3, 7},      // the third working day every quarter
    {2, 0, 1, 0, 99, 8},     // the last weekend day
    {2, 0, 1, 0, 1, 6},      // the first Saturday
    {2, 0, 0, 2, 29, 9},     // 29 February, once a year
    {2, 0, 0, 12, 24, 9},    // 24 December, once a year
    {2, 0, 0, 0, 1, 9},      // neither step: never
};

const char* const kZones[] = {"UTC", "America/New_York", "Australia/Lord_Howe",
                              "Pacific/Kiritimati", "America/St_Johns", "Asia/Kathmandu"};

int32_t LocalMidnight(TDateTime date) {
    return DateTimeToTm(double(static_cast<int>(double(date))));
}

CalendarEvent RandomEvent(std::mt19937& random, int number) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const TDateTime from = EncodeDate(2025, 6, 1);
    const TDateTime start_day = double(from) + pick(500);
    const RuleCase& rule = kRules[pick(std::size(kRules))];
    CalendarEvent ev;
    ev.id.id = number;
    ev.x_name = ("event " + std::to_string(number)).c_str();
    // Some events of other owners, one of whom shares with the user.
    static const char* const kOwners[] = {"", "", "", "ann@x.com", "carl@x.com"};
    ev.id.user = kOwners[pick(std::size(kOwners))];
    if (ev.id.user == "ann@x.com" && pick(2) == 0) ev.pairs.Set("p_share_with", "me@x.com");
    // Times near midnight too, and some without a time of day.
    const int minute = pick(4) == 0 ? 23 * 60 + 30 + pick(30) : pick(24 * 60);
    ev.x_event_start = DateTimeToTm(double(start_day) + minute / 1440.0);
    ev.x_duration = pick(6) == 0 ? -1 : 60 * (15 + pick(600));
    ev.x_repeat_type = rule.type;
    ev.x_repeat_interval = rule.interval_days * 86400 + (rule.interval_days ? 0 : 3600);
    ev.x_repeat_every_month = rule.every_month;
    ev.x_repeat_on_month = rule.on_month;
    ev.x_repeat_day_num = rule.day_num;
    ev.x_repeat_day_type = rule.day_type;
    if (pick(3) == 0) ev.x_event_last_repeat_at = ev.x_event_start + 86400 * (pick(400) - 20);
    for (int w = 0; w < 7; ++w)
        if (pick(6) == 0) {
            ev.x_alternative_day_mask[w] = 1 + pick(2);
            ev.x_alternative_day_time[w] = 3600 * pick(24);
            ev.x_alternative_day_duration[w] = 1800;
        }
    const int exceptions = pick(4) == 0 ? 1 + pick(4) : 0;
    for (int k = 0; k < exceptions; ++k) {
        ev.x_repeat_exceptions.Add(LocalMidnight(double(start_day) + pick(120)));
        ev.x_repeat_exceptions_time.Add(pick(2) ? 0 : 1 + 3600 * pick(24));
        ev.x_repeat_exceptions_duration.Add(600);
    }
    CalendarEventCalculate(ev);
    return ev;
}

// The dates asked: two years, and one moment of each date late in its evening.
std::vector<TDateTime> Dates() {
    std::vector<TDateTime> dates;
    for (int d = 0; d < 730; ++d)
        dates.push_back(double(EncodeDate(2025, 5, 1)) + d + (d % 3 == 0 ? 0.9 : 0.0));
    return dates;
}

// What the store answers without an index: every event asked in turn.
std::vector<int> Walked(TDateTime day) {
    std::vector<int> positions;
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        if (CalendarEventOccursOn(*CalendarEvents.Item(i), day)) positions.push_back(i);
    return positions;
}

// What the index gives with each position, read from the event itself.
std::vector<CalendarDayIndexEntry> WalkedEntries(TDateTime day) {
    std::vector<CalendarDayIndexEntry> entries;
    for (int position : Walked(day)) {
        const CalendarEvent& ev = *CalendarEvents.Item(position);
        entries.push_back({position, ev.id.user.IsEmpty(), double(ev.start_date)});
    }
    return entries;
}

// The number of dates on which the index and the walk differ; the first is reported.
int Differences(const std::string& what) {
    int differences = 0;
    std::vector<int> indexed;
    std::vector<CalendarDayIndexEntry> entries;
    for (TDateTime day : Dates()) {
        CalendarDayIndexEvents(day, indexed);
        const std::vector<int> walked = Walked(day);
        EXPECT_TRUE(CalendarDayIndexEntries(day, entries));
        if (indexed == walked && entries == WalkedEntries(day)) continue;
        if (differences++ == 0)
            ADD_FAILURE() << what << ": " << FormatDateTime("yyyy-mm-dd hh:nn", day).c_str()
                          << " indexed " << indexed.size() << ", walked " << walked.size();
    }
    return differences;
}

class CalDayIndex : public testing::Test {
  protected:
    void SetUp() override { fixture_ = std::make_unique<CalendarStoreFixture>(Root()); }
    void TearDown() override {
        fixture_.reset();
        SetZone("UTC");
    }
    std::unique_ptr<CalendarStoreFixture> fixture_;
};

TEST_F(CalDayIndex, RandomStoresInEveryZoneGiveTheWalksAnswers) {
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        SetZone(zone);
        for (unsigned seed : {1u, 2u, 3u}) {
            CalendarStoreFixture fresh(Root());
            std::mt19937 random(seed);
            for (int i = 0; i < 300; ++i) {
                const CalendarEvent ev = RandomEvent(random, i + 1);
                CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
            }
            EXPECT_EQ(Differences(std::string(zone) + " seed " + std::to_string(seed)), 0);
        }
    }
}

// The identity of the stored event of that number, whoever owns it.
EventID IdOf(int number) {
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        if (CalendarEvents.Item(i)->id.id == number) return CalendarEvents.Item(i)->id;
    ADD_FAILURE() << "no event " << number;
    return EventID();
}

TEST_F(CalDayIndex, TheIndexFollowsSavesMergesDeletesAndChangesBehindItsBack) {
    SetZone("Europe/Berlin");
    // The user may edit the other owners' calendars.
    CalendarStoreFixture::record().contacts["ann@x.com"] = 3;
    CalendarStoreFixture::record().contacts["carl@x.com"] = 3;
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const CalendarEvent ev = RandomEvent(random, i + 1);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
    ASSERT_EQ(Differences("built"), 0);

    // Saved in place with another rule: the index forgets what it knew of it.
    for (int number : {3, 50, 120}) {
        CalendarEvent changed = RandomEvent(random, number);
        changed.id = IdOf(number);
        changed.x_repeat_type = 1;
        changed.x_repeat_interval = 2 * 86400;
        ASSERT_TRUE(CalendarEventSave(changed, false, false));
    }
    EXPECT_EQ(Differences("saved"), 0);

    // Merged from the server, in place and as new events.
    for (int number : {10, 11, 500, 501}) {
        CalendarEvent merged = RandomEvent(random, number);
        merged.p_change = 5;
        const int at = CalendarEventFindIndex(merged.id);
        if (at >= 0) CalendarEvents.Item(at)->p_change = 1; // the server's older version
        CalendarEventSetFromServer(merged);
    }
    EXPECT_EQ(Differences("merged"), 0);

    // Deleted: the positions after it move up.
    for (int number : {1, 77, 500}) {
        CalendarEvent gone;
        ASSERT_TRUE(CalendarEventFind(IdOf(number), gone));
        CalendarEventDelete(gone);
    }
    EXPECT_EQ(Differences("deleted"), 0);

    // Added, replaced and removed directly in the list, as the store's loaders do.
    CalendarEvents.Add(new CalendarEvent(RandomEvent(random, 900)));
    EXPECT_EQ(Differences("added"), 0);
    CalendarEvent* last = CalendarEvents.Item(CalendarEvents.Count() - 1);
    CalendarEvents.Item(CalendarEvents.Count() - 1) = CalendarEvents.Item(0);
    CalendarEvents.Item(0) = last;
    EXPECT_EQ(Differences("exchanged"), 0);
    delete CalendarEvents.Item(5);
    CalendarEvents.Delete(5);
    EXPECT_EQ(Differences("removed"), 0);

    // Changed in place and told.
    CalendarEvent& daily = *CalendarEvents.Item(8);
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    daily.x_event_last_repeat_at = 0;
    CalendarEventCalculate(daily);
    CalendarDayIndexForget();
    EXPECT_EQ(Differences("told"), 0);

    // Worked out again under another zone, as a load there does.
    SetZone("Asia/Tokyo");
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        CalendarEventCalculate(*CalendarEvents.Item(i));
    CalendarDayIndexForget();
    EXPECT_EQ(Differences("another zone"), 0);
}

// Makes the event one that the index asks at every question: a daily repeat whose end is no
// number.
void AskedAtEveryQuestion(CalendarEvent& ev) {
    ev.x_repeat_type = 1;
    ev.x_repeat_interval = 86400;
    ev.x_event_last_repeat_at = ev.x_event_start + 10 * 86400;
    CalendarEventCalculate(ev);
    ev.last_repeat_date = std::nan("");
}

// Every build of the index starts from nothing, though it keeps the room of its arrays: events
// changed in place into other kinds (single, rule, month rule, cancelled dates, asked at every
// question), and a store that shrinks, leave nothing behind of what the index held before.
TEST_F(CalDayIndex, EveryBuildLeavesNothingOfTheLastBehind) {
    SetZone("Europe/Berlin");
    std::mt19937 random(11);
    for (int i = 0; i < 60; ++i) {
        CalendarEvent ev = RandomEvent(random, i + 1);
        if (i % 3 == 0) AskedAtEveryQuestion(ev);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
    ASSERT_EQ(Differences("built"), 0);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < CalendarEvents.Count(); ++i) {
            CalendarEvent changed = RandomEvent(random, i + 1);
            if ((i + round) % 3 == 0) AskedAtEveryQuestion(changed);
            CalendarEventStructCopy(*CalendarEvents.Item(i), changed);
        }
        CalendarDayIndexForget();
        EXPECT_EQ(Differences("changed in place, round " + std::to_string(round)), 0);
    }
    while (CalendarEvents.Count() > 7) {
        delete CalendarEvents.Item(CalendarEvents.Count() - 1);
        CalendarEvents.Delete(CalendarEvents.Count() - 1);
    }
    EXPECT_EQ(Differences("shrunk"), 0);
}

// The day list as the walk makes it: a copy of every shown event that occurs on the date,
// moved onto it, in the selection sort's order.
AList<CalendarEvent> WalkedDayList(TDateTime day) {
    AList<CalendarEvent> walked;
    const bool own = CalendarShowForUser("");
    const bool shared = Preferences->calendar_show_shared_events;
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        if (!CalendarEventOccursOn(*CalendarEvents.Item(i), day)) continue;
        CalendarEvent copy = CalendarEventCopy(*CalendarEvents.Item(i));
        const AnsiString owner = copy.id.user;
        const bool shown = (owner.IsEmpty() && own) || CalendarShowForUser(owner) ||
                           (own && shared && owner == "ann@x.com" &&
                            copy.pairs.Get("p_share_with") == "me@x.com");
        if (!shown) continue;
        copy.start_date +=
            std::floor(double(day)) - std::floor(static_cast<double>(copy.start_date));
        walked.Add(copy);
    }
    CalenderOrderEvents(walked);
    return walked;
}

// Whether the times of the date's stored events, as the calendar window asks them for the
// date's midnight, are those of the walk's copies placed on the date.
bool SameTimesAsThePlacedCopies(TDateTime day, const std::vector<CalendarDayOccurrence>& stored,
                                const AList<CalendarEvent>& walked) {
    const TDateTime date = std::floor(double(day));
    const std::vector<CalendarOccurrenceTimes> times =
        CalendarDayOccurrenceTimes(stored, CalendarOccurrenceDateOf(date));
    if (times.size() != static_cast<size_t>(walked.Count())) return false;
    for (size_t i = 0; i < times.size(); ++i) {
        CalendarEvent placed = CalendarEventCopy(walked.Item(static_cast<int>(i)));
        CalendarEventAdjustTimeForDate(&placed, date);
        const CalendarOccurrenceTimes& t = times[i];
        if (t.start != placed.x_event_start || t.duration != placed.x_duration ||
            double(t.start_date) != double(placed.start_date) ||
            t.occurrence_end != placed.occurrence_end || t.time_text != placed.time_text ||
            t.short_time_text != placed.short_time_text)
            return false;
    }
    return true;
}

// The number of dates whose day lists (the copies, the stored events without copies, their
// times, the hint) differ from the walk's, over every fourth date; each date is asked twice,
// the second time from what the first kept.
int ListDifferences(const std::string& what) {
    int differences = 0;
    const std::vector<TDateTime> dates = Dates();
    for (size_t k = 0; k < dates.size(); k += 4) {
        const TDateTime day = dates[k];
        const AList<CalendarEvent> walked = WalkedDayList(day);
        AnsiString hint;
        for (int i = 0; i < walked.Count(); ++i) {
            const CalendarEvent& e = walked.Item(i);
            hint += (i ? "\n" : "") +
                    (e.time_text.IsEmpty() ? e.x_name : e.time_text + ": " + e.x_name);
        }
        for (int round = 0; round < 2; ++round) {
            const AList<CalendarEvent> listed = CalendarGetDayEvents(day);
            const std::vector<CalendarDayOccurrence> stored = CalendarGetDayOccurrences(day);
            bool same = listed.Count() == walked.Count() &&
                        stored.size() == static_cast<size_t>(walked.Count()) &&
                        CalendarGetDayList(day) == hint;
            for (int i = 0; same && i < listed.Count(); ++i) {
                const CalendarEvent& w = walked.Item(i);
                same = listed.Item(i).id == w.id &&
                       double(listed.Item(i).start_date) == double(w.start_date) &&
                       listed.Item(i).x_event_start == w.x_event_start &&
                       listed.Item(i).time_text == w.time_text &&
                       stored[static_cast<size_t>(i)].event->id == w.id &&
                       double(stored[static_cast<size_t>(i)].start_date) == double(w.start_date);
            }
            same = same && SameTimesAsThePlacedCopies(day, stored, walked);
            if (same) continue;
            if (differences++ == 0)
                ADD_FAILURE() << what << ": " << FormatDateTime("yyyy-mm-dd", day).c_str()
                              << " round " << round << ": listed " << listed.Count()
                              << ", walked " << walked.Count();
        }
        EXPECT_EQ(CalendarDayHasEvents(day), !Walked(day).empty());
    }
    return differences;
}

// The day lists built on the index keep the walk's order, ties and copies, whose calendars
// are shown deciding which events they hold, and follow the store's changes.
TEST_F(CalDayIndex, DayListsAreTheWalksInItsOrder) {
    SetZone("UTC");
    fixture_->prefs().calendar_show_for_list.Add("me");
    fixture_->prefs().calendar_show_shared_events = true;
    CalendarStoreFixture::record().contacts["ann@x.com"] = 1;
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        CalendarEvent ev = RandomEvent(random, i + 1);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
    // Many occurrences at one time of day, so that the order's ties count.
    for (int i = 0; i < 60; ++i) {
        CalendarEvent ev = RandomEvent(random, 1000 + i);
        ev.id.user = "";
        ev.x_event_start = DateTimeToTm(EncodeDate(2025, 6, 1) + i % 5 + 10 / 24.0);
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 86400 * (1 + i % 3);
        CalendarEventCalculate(ev);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
    EXPECT_EQ(ListDifferences("own and shared"), 0);

    fixture_->prefs().calendar_show_for_list.Add("carl@x.com");
    EXPECT_EQ(ListDifferences("carl's shown too"), 0);

    fixture_->prefs().calendar_show_shared_events = false;
    EXPECT_EQ(ListDifferences("no shared events"), 0);

    // A change of the store: another start time for a tied event, one deleted.
    CalendarEvent moved;
    EventID id;
    id.id = 1003;
    ASSERT_TRUE(CalendarEventFind(id, moved));
    moved.x_event_start -= 3600;
    ASSERT_TRUE(CalendarEventSave(moved, false, false));
    delete CalendarEvents.Item(7);
    CalendarEvents.Delete(7);
    EXPECT_EQ(ListDifferences("changed"), 0);
}

// Whether two answers for one occurrence's times are the same, field by field.
bool SameTimes(const CalendarOccurrenceTimes& a, const CalendarOccurrenceTimes& b) {
    return a.start == b.start && a.duration == b.duration &&
           double(a.start_date) == double(b.start_date) && a.occurrence_end == b.occurrence_end &&
           a.time_text == b.time_text && a.short_time_text == b.short_time_text;
}

// The number of occurrences over 100 dates whose times as the calendar window asks them
// (CalendarDayOccurrenceTimes, from what it keeps of earlier questions and the conversions it
// keeps for the zone) differ from CalendarEventOccurrenceTimes of the stored event itself
// with conversions of its own, or, with `placed` and for an event whose derived fields are
// those of its start in the zone in force, from a copy placed on the date by
// CalendarEventAdjustTimeForDate; each date is asked three times, the later times from what
// the first ones kept. The first difference is reported.
int TimesDifferences(const std::string& what, int odd_from, bool placed) {
    int differences = 0;
    for (int d = 0; d < 100; ++d) {
        const TDateTime date = double(EncodeDate(2025, 9, 20)) + d;
        for (int round = 0; round < 3; ++round) {
            const std::vector<CalendarDayOccurrence> found = CalendarGetDayOccurrences(date);
            const CalendarOccurrenceDate on = CalendarOccurrenceDateOf(date);
            CalendarOccurrenceDate unkept = on;
            unkept.question = 0;
            const std::vector<CalendarOccurrenceTimes> times =
                CalendarDayOccurrenceTimes(found, on);
            if (times.size() != found.size()) {
                ADD_FAILURE() << what << ": " << times.size() << " times of " << found.size();
                return differences + 1;
            }
            for (size_t k = 0; k < found.size(); ++k) {
                const CalendarEvent& stored = *found[k].event;
                bool same = SameTimes(
                    times[k], CalendarEventOccurrenceTimes(stored, unkept, found[k].start_date));
                if (same && placed && stored.id.id < odd_from) {
                    CalendarEvent copy = CalendarEventCopy(stored);
                    copy.start_date = found[k].start_date;
                    CalendarEventAdjustTimeForDate(&copy, date);
                    CalendarOccurrenceTimes expected;
                    expected.start = copy.x_event_start;
                    expected.duration = copy.x_duration;
                    expected.start_date = copy.start_date;
                    expected.occurrence_end = copy.occurrence_end;
                    expected.time_text = copy.time_text;
                    expected.short_time_text = copy.short_time_text;
                    same = SameTimes(times[k], expected);
                }
                if (same) continue;
                if (differences++ == 0)
                    ADD_FAILURE() << what << ": " << FormatDateTime("yyyy-mm-dd", date).c_str()
                                  << " round " << round << ", event " << stored.id.id << ": "
                                  << times[k].start << " " << times[k].time_text.c_str();
            }
        }
    }
    return differences;
}

// The window's times of a date come from what earlier questions of the date kept, until the
// store or the zone changes, and from conversions kept for the zone: they stay those of each
// stored event, on a random store with exception lists of uneven lengths and events whose
// derived fields are missing, after a change of zone alone, after changes in place that the
// index is told and after events change places in the store.
TEST_F(CalDayIndex, TheWindowsKeptTimesAreThoseOfEachStoredEvent) {
    SetZone("Europe/Berlin");
    fixture_->prefs().calendar_show_for_list.Add("me");
    fixture_->prefs().calendar_show_for_list.Add("ann@x.com");
    fixture_->prefs().calendar_show_for_list.Add("carl@x.com");
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i)
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(RandomEvent(random, i + 1))));
    // Events whose records the times read in their less usual ways: a list of exception times
    // shorter than the dates', exception fields, start fields or an occurrence start missing.
    constexpr int kOdd = 1000;
    for (int i = 0; i < 40; ++i) {
        CalendarEvent ev = RandomEvent(random, kOdd + i);
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 86400 * (1 + i % 3);
        const double start = std::floor(double(ev.start_date));
        for (int k = 0; k < 3; ++k) {
            ev.x_repeat_exceptions.Add(LocalMidnight(start + 1 + k * (1 + i % 3)));
            ev.x_repeat_exceptions_time.Add(k == 1 ? 0 : 1 + 3600 * (8 + k));
            ev.x_repeat_exceptions_duration.Add(900);
        }
        CalendarEventCalculate(ev);
        if (i % 4 == 0) ev.x_repeat_exceptions_time.SetCount(1);
        if (i % 4 == 1) ev.exception_tms.SetCount(0);
        if (i % 4 == 2) ev.start_tm = hl_tm{};
        if (i % 4 == 3) ev.occurrence_start = 0;
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
    EXPECT_EQ(TimesDifferences("built", kOdd, true), 0);

    SetZone("America/New_York");
    EXPECT_EQ(TimesDifferences("another zone", kOdd, false), 0);
    SetZone("Europe/Berlin");
    EXPECT_EQ(TimesDifferences("the first zone again", kOdd, true), 0);

    for (int i = 0; i < CalendarEvents.Count(); i += 7) {
        CalendarEvent& ev = *CalendarEvents.Item(i);
        if (ev.id.id >= kOdd) continue;
        ev.x_duration = ev.x_duration < 0 ? 1800 : ev.x_duration + 600;
        ev.x_alternative_day_mask[3] = 2;
        ev.x_alternative_day_time[3] = 6 * 3600;
        CalendarEventCalculate(ev);
    }
    CalendarDayIndexForget();
    EXPECT_EQ(TimesDifferences("changed in place", kOdd, true), 0);

    for (int i = 0; i + 1 < CalendarEvents.Count(); i += 2) {
        CalendarEvent* first = CalendarEvents.Item(i);
        CalendarEvents.Item(i) = CalendarEvents.Item(i + 1);
        CalendarEvents.Item(i + 1) = first;
    }
    EXPECT_EQ(TimesDifferences("moved in the store", kOdd, true), 0);
}

} // namespace
