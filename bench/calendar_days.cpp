// Speed of the calendar's day questions as the calendar window asks them: the day lists of
// the 42 dates of a month view (CalendarGetDayEvents) and of one date, in Berlin's zone, for
// 1,000, 10,000 and 100,000 events over a year from March 2026, either all single events or
// six in ten repeating (daily, weekly with a cancelled date, every third day without Sundays,
// the second Tuesday of each month, the last day of each month, yearly).
//
// Beside each: the yardstick, the walk over the whole store that the day lists made before
// they had the index (a copy of every shown event asked whether it occurs on the date), over
// the same dates. Each run checks that both sides find the same occurrences and skips with an
// error when they do not.
//
// The Month lines forget the index before each round, so each round includes working it out
// again as after a save or a merge; MonthWarm asks the same month again with the index kept;
// Day asks one date with the index kept. Items are dates asked.
#include <benchmark/benchmark.h>

#include "calendar/model/dayindex.h"
#include "calendar/model/daylists.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store_testing.h"
#include "foundation/timeconv.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kMonthDays = 42;

std::filesystem::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "bench_calendar_days";
}

CalendarEvent MakeEvent(int i, bool repeats) {
    CalendarEvent ev;
    ev.id.id = i + 1;
    ev.x_name = ("Meeting " + std::to_string(i)).c_str();
    const TDateTime day = double(EncodeDate(2026, 3, 1)) + i % 365;
    ev.x_event_start = DateTimeToTm(double(day) + (7 * 60 + (i * 37) % 720) / 1440.0);
    ev.x_duration = 3600;
    switch (repeats ? i % 10 : 9) {
    case 0: // daily
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 86400;
        break;
    case 1: // weekly, one date cancelled
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 7 * 86400;
        ev.x_repeat_exceptions.Add(DateTimeToTm(double(day) + 14));
        ev.x_repeat_exceptions_time.Add(0);
        ev.x_repeat_exceptions_duration.Add(0);
        break;
    case 2: // every third day, never on Sundays
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 3 * 86400;
        ev.x_alternative_day_mask[0] = 1;
        break;
    case 3: // the second Tuesday of every month
        ev.x_repeat_type = 2;
        ev.x_repeat_every_month = 1;
        ev.x_repeat_day_type = 2;
        ev.x_repeat_day_num = 2;
        break;
    case 4: // the last day of every month
        ev.x_repeat_type = 2;
        ev.x_repeat_every_month = 1;
        ev.x_repeat_day_type = 9;
        ev.x_repeat_day_num = 99;
        break;
    case 5: // yearly on its date
        ev.x_repeat_type = 2;
        ev.x_repeat_on_month = 1 + (2 + (i % 365) / 31) % 12;
        ev.x_repeat_day_type = 9;
        ev.x_repeat_day_num = 1 + i % 28;
        break;
    default:
        break;
    }
    // Daily repeats end after a month, so that a day does not hold thousands of them.
    if (ev.x_repeat_type == 1 && ev.x_repeat_interval == 86400)
        ev.x_event_last_repeat_at = ev.x_event_start + 30 * 86400;
    CalendarEventCalculate(ev);
    return ev;
}

// A store of `count` events with the own calendar shown.
struct Store {
    Store(int count, bool repeats) {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        fixture = std::make_unique<CalendarStoreFixture>(BenchRoot());
        fixture->prefs().calendar_show_for_list.Add("me");
        for (int i = 0; i < count; ++i)
            CalendarEvents.Add(new CalendarEvent(MakeEvent(i, repeats)));
    }
    std::unique_ptr<CalendarStoreFixture> fixture;
};

// The day list as it was made before the index: every event of the store asked in turn.
AList<CalendarEvent> WalkedDayEvents(TDateTime day) {
    AList<CalendarEvent> result;
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        CalendarEvent copy = CalendarEventCopy(*CalendarEvents.Item(i));
        if (!CalendarEventOccursOn(copy, day)) continue;
        copy.start_date +=
            std::floor(static_cast<double>(day)) - std::floor(static_cast<double>(copy.start_date));
        result.Add(CalendarEventCopy(copy));
    }
    CalenderOrderEvents(result);
    return result;
}

// The month view of October 2026: its 42 dates from the Monday before the 1st.
TDateTime FirstOfView() {
    return EncodeDate(2026, 9, 28);
}

// The occurrences of the view's dates, a checksum of the numbers in their order.
template <class Ask> long long Occurrences(Ask ask, int days, TDateTime first) {
    long long sum = 0;
    for (int c = 0; c < days; ++c) {
        const AList<CalendarEvent> events = ask(double(first) + c);
        for (int k = 0; k < events.Count(); ++k)
            sum = sum * 31 + events.Item(k).id.id + 1;
        sum += events.Count();
    }
    return sum;
}

bool SameOnBothSides(int days, TDateTime first) {
    return Occurrences(CalendarGetDayEvents, days, first) ==
           Occurrences(WalkedDayEvents, days, first);
}

void Run(benchmark::State& state, int days, TDateTime first, bool forget, bool walk) {
    Store store(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (walk && !SameOnBothSides(days, first)) {
        state.SkipWithError("the index and the walk found different occurrences");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        if (forget) CalendarDayIndexForget();
        found = 0;
        for (int c = 0; c < days; ++c)
            found += (walk ? WalkedDayEvents : CalendarGetDayEvents)(double(first) + c).Count();
    }
    state.counters["occurrences"] = found;
    state.SetItemsProcessed(state.iterations() * days);
}

void BM_Month(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), true, false);
}
void BM_MonthWarm(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, false);
}
void BM_MonthByWalk(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, true);
}
void BM_Day(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, false);
}
void BM_DayByWalk(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, true);
}

// Events, and whether six in ten repeat.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int count : {1000, 10000, 100000})
        for (int repeats : {0, 1})
            b->Args({count, repeats});
    b->ArgNames({"events", "repeats"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Month)->Apply(Sizes);
BENCHMARK(BM_MonthWarm)->Apply(Sizes);
BENCHMARK(BM_MonthByWalk)->Apply(Sizes)->Iterations(2);
BENCHMARK(BM_Day)->Apply(Sizes);
BENCHMARK(BM_DayByWalk)->Apply(Sizes)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
