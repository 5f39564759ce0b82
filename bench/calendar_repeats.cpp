// Speed of the calendar's repeats: expanding one year of occurrences for 10,000 events of
// mixed repeat rules (daily, weekly with cancelled and moved dates, every third day with a
// dropped weekday, monthly by weekday, the last day of each month, yearly), by repeated
// forward searches in Berlin's zone, beside as many plain mktime calls as the expansion found
// occurrences, and beside 10,000 of them. Items are occurrences (or mktime calls).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "calendar/model/dates.h"
#include "calendar/model/repeats.h"

namespace {

constexpr int kEvents = 10000;

void use_berlin() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

int32_t year_start() {
    return date_local_to_utc(2025, 0, 1, 0, 0, 0);
}
int32_t year_end() {
    return date_local_to_utc(2026, 0, 1, 0, 0, 0);
}

CalendarEvent make_event(int i) {
    CalendarEvent ev;
    ev.x_event_start = date_local_to_utc(2024, i % 12, 1 + i % 28, 7 + i % 12, (i * 5) % 60, 0);
    ev.x_duration = 1800 + (i % 4) * 900;
    switch (i % 6) {
    case 0: // daily
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 86400;
        break;
    case 1: // weekly, one date cancelled and one moved
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 7 * 86400;
        for (int k = 0; k < 2; ++k) {
            ev.x_repeat_exceptions.Add(date_local_to_utc(2025, 2 + 4 * k, 1 + i % 28, 0, 0, 0));
            ev.x_repeat_exceptions_time.Add(k == 0 ? 0 : 34201);
            ev.x_repeat_exceptions_duration.Add(1800);
        }
        break;
    case 2: // every third day, never on Sundays, Saturdays later
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 3 * 86400;
        ev.x_alternative_day_mask[0] = 1;
        ev.x_alternative_day_mask[6] = 2;
        ev.x_alternative_day_time[6] = 50400;
        ev.x_alternative_day_duration[6] = 3600;
        break;
    case 3: // the second Tuesday of every month
        ev.x_repeat_type = 2;
        ev.x_repeat_day_type = 2;
        ev.x_repeat_day_num = 2;
        ev.x_repeat_every_month = 1;
        break;
    case 4: // the last day of every other month
        ev.x_repeat_type = 2;
        ev.x_repeat_day_type = 9;
        ev.x_repeat_day_num = 99;
        ev.x_repeat_every_month = 2;
        break;
    default: // yearly on the 15th of its month
        ev.x_repeat_type = 2;
        ev.x_repeat_day_type = 9;
        ev.x_repeat_day_num = 15;
        ev.x_repeat_on_month = 1 + i % 12;
        break;
    }
    CalendarEventCalculate(ev);
    return ev;
}

std::vector<CalendarEvent> make_events() {
    std::vector<CalendarEvent> events;
    events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i)
        events.push_back(make_event(i));
    return events;
}

// Every occurrence of the events in 2025, by forward searches from each found one.
long expand_year(const std::vector<CalendarEvent>& events) {
    const int32_t start = year_start();
    const int32_t end = year_end();
    long found = 0;
    for (const CalendarEvent& ev : events) {
        for (int32_t t = date_occurrence_find(ev, start, false); t != 0 && t < end;
             t = date_occurrence_find(ev, t + 1, false))
            ++found;
    }
    return found;
}

void BM_ExpandYear(benchmark::State& state) {
    use_berlin();
    const std::vector<CalendarEvent> events = make_events();
    long found = 0;
    for (auto _ : state) {
        found = expand_year(events);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * found);
    state.counters["occurrences"] = static_cast<double>(found);
}
BENCHMARK(BM_ExpandYear)->Unit(benchmark::kMillisecond);

void plain_mktime(benchmark::State& state, long calls) {
    for (auto _ : state) {
        for (long i = 0; i < calls; ++i) {
            std::tm fields{};
            fields.tm_year = 125;
            fields.tm_mon = static_cast<int>(i % 12);
            fields.tm_mday = 1 + static_cast<int>(i % 28);
            fields.tm_hour = 9;
            fields.tm_isdst = 0;
            benchmark::DoNotOptimize(std::mktime(&fields));
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}

// As many plain conversions as the year's expansion found occurrences.
void BM_MktimeAsManyAsOccurrences(benchmark::State& state) {
    use_berlin();
    static const long occurrences = expand_year(make_events());
    plain_mktime(state, occurrences);
}
BENCHMARK(BM_MktimeAsManyAsOccurrences)->Unit(benchmark::kMillisecond);

// One plain conversion per event.
void BM_MktimeAsManyAsEvents(benchmark::State& state) {
    use_berlin();
    plain_mktime(state, kEvents);
}
BENCHMARK(BM_MktimeAsManyAsEvents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
