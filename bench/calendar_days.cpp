// Speed of the calendar's day questions as the calendar window asks them: the day lists of
// the 42 dates of a month view (CalendarGetDayEvents) and of one date, in Berlin's zone, for
// 1,000, 10,000 and 100,000 events over a year from March 2026, either all single events or
// six in ten repeating (daily for a month, weekly with a cancelled date, every third day
// without Sundays, the second Tuesday of each month, the last day of each month, yearly),
// each repeating event starting on a date of its rule.
//
// Beside each, two yardsticks over the same dates: the walk over the whole store that the day
// lists made before they had the index (a copy of every shown event asked whether it occurs
// on the date), and, when the build found libical, libical expanding the same events (written
// as iCalendar with floating local times, read once before the timing) into the view's day
// buckets with icalcomponent_foreach_recurrence. Each run checks that every side finds the
// same number of occurrences on each date and skips with an error when they differ.
//
// The Month lines forget the index before each round, so each round includes working it out
// again as after a save or a merge; MonthWarm asks the same month again with the index kept;
// Day asks one date with the index kept. The day lists keep the times of a date asked a
// second time with the store and the zone unchanged and give them again at later questions,
// so the MonthWarm and Day lines AsTheWindow measure mostly those kept times. The lines
// WithoutCopies ask the same dates for the stored events themselves (CalendarGetDayOccurrences,
// as the day's hint text does); the lines AsTheWindow do what the calendar window does for its
// panels: the stored events of each date and their times on that date
// (CalendarDayOccurrenceTimes), and check once that those times are the ones a copy placed by
// CalendarEventAdjustTimeForDate gets; the others take the copies of CalendarGetDayEvents;
// ByPlacedCopies takes those copies and places each with CalendarEventAdjustTimeForDate, as the
// window did before it kept the stored events.
// Items are dates asked. Run them interleaved:
//   bench_calendar_days --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "calendar/model/dayindex.h"
#include "calendar/model/daylists.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store_testing.h"
#include "foundation/timeconv.h"

#ifdef QM_HAVE_LIBICAL
#include <libical/ical.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMonthDays = 42;

std::filesystem::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "bench_calendar_days";
}

// The TDateTime day number of a civil date and back.
constexpr int kUnixDay = 25569; // 1 January 1970
std::chrono::year_month_day Civil(int day) {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day - kUnixDay}}};
}
int DayOf(std::chrono::year_month_day date) {
    return static_cast<int>(std::chrono::sys_days{date}.time_since_epoch().count()) + kUnixDay;
}

// The second Tuesday on or after the day.
int SecondTuesdayFrom(int day) {
    using namespace std::chrono;
    const year_month_day date = Civil(day);
    for (year_month month = date.year() / date.month();; month += months{1}) {
        const int found = DayOf(year_month_day{year_month_weekday{month / Tuesday[2]}});
        if (found >= day) return found;
    }
}

// The last day of the day's month.
int LastOfMonth(int day) {
    using namespace std::chrono;
    const year_month_day date = Civil(day);
    return DayOf(year_month_day{date.year() / date.month() / last});
}

// The kind of rule of event i: 0-5 the repeats of the header, 9 a single event.
int Kind(int i, bool repeats) {
    return repeats ? i % 10 : 9;
}

CalendarEvent MakeEvent(int i, bool repeats) {
    CalendarEvent ev;
    ev.id.id = i + 1;
    ev.x_name = ("Meeting " + std::to_string(i)).c_str();
    int day = static_cast<int>(double(EncodeDate(2026, 3, 1))) + i % 365;
    const int kind = Kind(i, repeats);
    if (kind == 3) day = SecondTuesdayFrom(day);
    if (kind == 4) day = LastOfMonth(day);
    if (kind == 5 && static_cast<unsigned>(Civil(day).day()) > 28) day -= 3;
    ev.x_event_start = DateTimeToTm(double(day) + (7 * 60 + (i * 37) % 720) / 1440.0);
    ev.x_duration = 3600;
    switch (kind) {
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
        ev.x_repeat_on_month = static_cast<int>(static_cast<unsigned>(Civil(day).month()));
        ev.x_repeat_day_type = 9;
        ev.x_repeat_day_num = static_cast<int>(static_cast<unsigned>(Civil(day).day()));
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

// The occurrences on each of the dates, as the day lists count them.
std::vector<int> CountsByDay(int days, TDateTime first) {
    std::vector<int> counts;
    for (int c = 0; c < days; ++c)
        counts.push_back(CalendarGetDayEvents(double(first) + c).Count());
    return counts;
}

#ifdef QM_HAVE_LIBICAL
// The local wall time of the moment as iCalendar writes a floating time.
std::string Floating(int32_t seconds) {
    const time_t t = seconds;
    struct tm local;
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

// Event i as iCalendar: its start as a floating local time, its hour, its rule.
std::string ICalendarOf(int i, bool repeats) {
    const CalendarEvent ev = MakeEvent(i, repeats);
    const std::string start = Floating(ev.x_event_start);
    std::string out = "BEGIN:VEVENT\r\nUID:" + std::to_string(ev.id.id) +
                      "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start +
                      "\r\nDURATION:PT1H\r\nSUMMARY:" + ev.x_name.str() + "\r\n";
    switch (Kind(i, repeats)) {
    case 0:
        // The repeats end with the date of x_event_last_repeat_at, whatever its time of day.
        out += "RRULE:FREQ=DAILY;UNTIL=" + Floating(ev.x_event_last_repeat_at).substr(0, 9) +
               "235959\r\n";
        break;
    case 1: {
        // The cancelled date at the start's time of day.
        const std::string date = Floating(static_cast<int32_t>(ev.x_repeat_exceptions.Item(0)));
        out += "RRULE:FREQ=WEEKLY\r\nEXDATE:" + date.substr(0, 9) + start.substr(9) + "\r\n";
        break;
    }
    case 2:
        out += "RRULE:FREQ=DAILY;INTERVAL=3;BYDAY=MO,TU,WE,TH,FR,SA\r\n";
        break;
    case 3:
        out += "RRULE:FREQ=MONTHLY;BYDAY=2TU\r\n";
        break;
    case 4:
        out += "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n";
        break;
    case 5:
        out += "RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(ev.x_repeat_on_month) +
               ";BYMONTHDAY=" + std::to_string(ev.x_repeat_day_num) + "\r\n";
        break;
    default:
        break;
    }
    return out + "END:VEVENT\r\n";
}

// The same events read by libical, once.
struct IcalStore {
    IcalStore(int count, bool repeats) {
        for (int i = 0; i < count; ++i)
            events.push_back(icalparser_parse_string(ICalendarOf(i, repeats).c_str()));
    }
    ~IcalStore() {
        for (icalcomponent* event : events)
            icalcomponent_free(event);
    }
    std::vector<icalcomponent*> events;
};

struct Buckets {
    time_t first = 0; // the first date's midnight, floating times read as UTC as libical does
    std::vector<int> counts;
};

void Bucket(icalcomponent*, struct icaltime_span* span, void* data) {
    Buckets& buckets = *static_cast<Buckets*>(data);
    if (span->start < buckets.first) return; // began the day before and runs into the view
    const size_t day = static_cast<size_t>((span->start - buckets.first) / 86400);
    if (day < buckets.counts.size()) ++buckets.counts[day];
}

// libical's occurrences of every event on each of the dates.
std::vector<int> LibicalCountsByDay(const IcalStore& store, int days, TDateTime first) {
    const std::string from = Floating(DateTimeToTm(double(first)));
    const std::string to = Floating(DateTimeToTm(double(first) + days));
    Buckets buckets;
    buckets.first = icaltime_as_timet(icaltime_from_string(from.c_str()));
    buckets.counts.assign(static_cast<size_t>(days), 0);
    const icaltimetype start = icaltime_from_string(from.c_str());
    const icaltimetype end = icaltime_from_string(to.c_str());
    for (icalcomponent* event : store.events)
        icalcomponent_foreach_recurrence(event, start, end, &Bucket, &buckets);
    return buckets.counts;
}

void RunLibical(benchmark::State& state, int days, TDateTime first) {
    const int count = static_cast<int>(state.range(0));
    const bool repeats = state.range(1) != 0;
    Store store(count, repeats);
    const IcalStore ical(count, repeats);
    const std::vector<int> theirs = LibicalCountsByDay(ical, days, first);
    const std::vector<int> ours = CountsByDay(days, first);
    for (size_t d = 0; d < ours.size(); ++d) {
        if (theirs[d] == ours[d]) continue;
        static std::string why;
        why = "libical and the day lists found different occurrences: day " + std::to_string(d) +
              " libical " + std::to_string(theirs[d]) + ", day lists " + std::to_string(ours[d]);
        state.SkipWithError(why.c_str());
        return;
    }
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (int n : LibicalCountsByDay(ical, days, first))
            found += n;
    }
    state.counters["occurrences"] = found;
    state.SetItemsProcessed(state.iterations() * days);
}
#endif

// The occurrences of the stored events on the dates, as CalendarGetDayOccurrences gives them.
long long OccurrencesWithoutCopies(int days, TDateTime first) {
    long long sum = 0;
    for (int c = 0; c < days; ++c) {
        const std::vector<CalendarDayOccurrence> day = CalendarGetDayOccurrences(double(first) + c);
        for (const CalendarDayOccurrence& occurrence : day)
            sum = sum * 31 + occurrence.event->id.id + 1;
        sum += static_cast<long long>(day.size());
    }
    return sum;
}

// The occurrences of the dates as the calendar window places them: the stored events and
// each one's start on the date.
long long OccurrencesAsTheWindow(int days, TDateTime first) {
    long long sum = 0;
    for (int c = 0; c < days; ++c) {
        const TDateTime date = double(first) + c;
        const std::vector<CalendarDayOccurrence> day = CalendarGetDayOccurrences(date);
        const CalendarOccurrenceDate on = CalendarOccurrenceDateOf(date);
        const std::vector<CalendarOccurrenceTimes> times = CalendarDayOccurrenceTimes(day, on);
        for (size_t k = 0; k < day.size(); ++k) {
            sum = sum * 31 + day[k].event->id.id + 1;
            sum = sum * 31 + times[k].start;
        }
        sum += static_cast<long long>(day.size());
    }
    return sum;
}

// The same from the copies placed by CalendarEventAdjustTimeForDate, as the window placed
// them before it kept the stored events.
long long OccurrencesFromPlacedCopies(int days, TDateTime first) {
    long long sum = 0;
    for (int c = 0; c < days; ++c) {
        const TDateTime date = double(first) + c;
        AList<CalendarEvent> events = CalendarGetDayEvents(date);
        for (int k = 0; k < events.Count(); ++k) {
            CalendarEvent& copy = events.Item(k);
            CalendarEventAdjustTimeForDate(&copy, date);
            sum = sum * 31 + copy.id.id + 1;
            sum = sum * 31 + copy.x_event_start;
        }
        sum += events.Count();
    }
    return sum;
}

// How a line asks: the copies of CalendarGetDayEvents, the stored events without copies, the
// stored events with their times as the calendar window asks, or the walk over the whole
// store.
enum class Ask { kCopies, kWithoutCopies, kAsTheWindow, kPlacedCopies, kWalk };

void Run(benchmark::State& state, int days, TDateTime first, bool forget, Ask ask) {
    Store store(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (ask == Ask::kWalk && !SameOnBothSides(days, first)) {
        state.SkipWithError("the index and the walk found different occurrences");
        return;
    }
    if (ask == Ask::kWithoutCopies &&
        OccurrencesWithoutCopies(days, first) != Occurrences(WalkedDayEvents, days, first)) {
        state.SkipWithError("the occurrences without copies and the walk differ");
        return;
    }
    if (ask == Ask::kAsTheWindow &&
        (OccurrencesAsTheWindow(days, first) != OccurrencesFromPlacedCopies(days, first) ||
         OccurrencesWithoutCopies(days, first) != Occurrences(WalkedDayEvents, days, first))) {
        state.SkipWithError("the window's occurrences and the placed copies differ");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        if (forget) CalendarDayIndexForget();
        found = 0;
        for (int c = 0; c < days; ++c) {
            const TDateTime day = double(first) + c;
            if (ask == Ask::kWithoutCopies) {
                found += static_cast<int>(CalendarGetDayOccurrences(day).size());
            } else if (ask == Ask::kAsTheWindow) {
                const std::vector<CalendarDayOccurrence> occurrences =
                    CalendarGetDayOccurrences(day);
                const CalendarOccurrenceDate on = CalendarOccurrenceDateOf(day);
                const std::vector<CalendarOccurrenceTimes> times =
                    CalendarDayOccurrenceTimes(occurrences, on);
                benchmark::DoNotOptimize(times.data());
                found += static_cast<int>(times.size());
            } else if (ask == Ask::kPlacedCopies) {
                AList<CalendarEvent> events = CalendarGetDayEvents(day);
                for (int k = 0; k < events.Count(); ++k)
                    CalendarEventAdjustTimeForDate(&events.Item(k), day);
                found += events.Count();
            } else
                found += (ask == Ask::kWalk ? WalkedDayEvents : CalendarGetDayEvents)(day).Count();
        }
    }
    state.counters["occurrences"] = found;
    state.SetItemsProcessed(state.iterations() * days);
}

void BM_Month(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), true, Ask::kCopies);
}
void BM_MonthWarm(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, Ask::kCopies);
}
void BM_MonthWithoutCopies(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), true, Ask::kWithoutCopies);
}
void BM_MonthWarmWithoutCopies(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, Ask::kWithoutCopies);
}
void BM_MonthAsTheWindow(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), true, Ask::kAsTheWindow);
}
void BM_MonthWarmAsTheWindow(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, Ask::kAsTheWindow);
}
void BM_MonthWarmByPlacedCopies(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, Ask::kPlacedCopies);
}
void BM_DayByPlacedCopies(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, Ask::kPlacedCopies);
}
void BM_DayAsTheWindow(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, Ask::kAsTheWindow);
}
void BM_MonthByWalk(benchmark::State& state) {
    Run(state, kMonthDays, FirstOfView(), false, Ask::kWalk);
}
void BM_Day(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, Ask::kCopies);
}
void BM_DayWithoutCopies(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, Ask::kWithoutCopies);
}
void BM_DayByWalk(benchmark::State& state) {
    Run(state, 1, EncodeDate(2026, 10, 13), false, Ask::kWalk);
}
#ifdef QM_HAVE_LIBICAL
void BM_MonthByLibical(benchmark::State& state) {
    RunLibical(state, kMonthDays, FirstOfView());
}
void BM_DayByLibical(benchmark::State& state) {
    RunLibical(state, 1, EncodeDate(2026, 10, 13));
}
#endif

// Events, and whether six in ten repeat.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int count : {1000, 10000, 100000})
        for (int repeats : {0, 1})
            b->Args({count, repeats});
    b->ArgNames({"events", "repeats"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Month)->Apply(Sizes);
BENCHMARK(BM_MonthWarm)->Apply(Sizes);
BENCHMARK(BM_MonthWithoutCopies)->Apply(Sizes);
BENCHMARK(BM_MonthWarmWithoutCopies)->Apply(Sizes);
BENCHMARK(BM_MonthAsTheWindow)->Apply(Sizes);
BENCHMARK(BM_MonthWarmAsTheWindow)->Apply(Sizes);
BENCHMARK(BM_DayAsTheWindow)->Apply(Sizes);
BENCHMARK(BM_MonthWarmByPlacedCopies)->Apply(Sizes);
BENCHMARK(BM_DayByPlacedCopies)->Apply(Sizes);
BENCHMARK(BM_MonthByWalk)->Apply(Sizes)->Iterations(2);
BENCHMARK(BM_Day)->Apply(Sizes);
BENCHMARK(BM_DayWithoutCopies)->Apply(Sizes);
BENCHMARK(BM_DayByWalk)->Apply(Sizes)->Iterations(3);
#ifdef QM_HAVE_LIBICAL
BENCHMARK(BM_MonthByLibical)->Apply(Sizes);
BENCHMARK(BM_DayByLibical)->Apply(Sizes);
#endif

} // namespace

BENCHMARK_MAIN();
