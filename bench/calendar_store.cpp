// Speed of the calendar file: saving a store of 10,000 events (mixed repeats, reminders and
// shared per-user values, one in ten of a contact) to "calendar.txt" and loading it back, the
// load including the derived fields of every event. Items are events.
#include <benchmark/benchmark.h>

#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEvents = 10000;

std::filesystem::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "bench_calendar_store";
}

void FillStore() {
    for (int i = 0; i < kEvents; ++i) {
        CalendarEvent ev;
        ev.id.id = i + 1;
        if (i % 10 == 0)
            ev.id.user = AnsiString("contact" + std::to_string(i % 7) + "@example.com");
        ev.x_event_start = 1767225600 + i * 3607;
        ev.x_duration = 1800;
        ev.x_name = ("Meeting " + std::to_string(i) + " with \"the team\"").c_str();
        ev.p_change = i % 3 == 0 ? 0 : i;
        if (i % 4 == 0) {
            ev.x_repeat_type = 1;
            ev.x_repeat_interval = 7 * 86400;
            ev.x_repeat_exceptions.Add(ev.x_event_start + 14 * 86400);
            ev.x_repeat_exceptions_time.Add(0);
            ev.x_repeat_exceptions_duration.Add(0);
        }
        ev.pairs.Set("x_notify_prior", "600");
        ev.pairs.Set("sh_notify_when_occurs_done_at",
                     ("me@x.com=" + std::to_string(ev.x_event_start) + " other@x.com=5").c_str());
        ev.pairs.Set("x_description", std::string(200, 'd').c_str());
        CalendarEventCalculate(ev);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
}

void BM_SaveCalendarFile(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    CalendarStoreFixture fixture(BenchRoot());
    FillStore();
    for (auto _ : state) {
        if (!CalendarEventSaveDisk()) state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_SaveCalendarFile)->Unit(benchmark::kMillisecond);

void BM_LoadCalendarFile(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    CalendarStoreFixture fixture(BenchRoot());
    FillStore();
    if (!CalendarEventSaveDisk()) state.SkipWithError("the save failed");
    for (auto _ : state) {
        CalendarEventLoadDisk();
        if (CalendarEvents.Count() != kEvents) state.SkipWithError("the load lost events");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_LoadCalendarFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
