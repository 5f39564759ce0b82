// The fetch of a large event: a daily event with 60,000 exception dates (about 1 MB on the
// wire) handed to the fetch's reply handler and merged into the calendar over passes of the
// call-soon queue, with the processor time of the longest pass (the goal: none above 50 ms),
// beside parsing the same text alone. Items are events.
#include <benchmark/benchmark.h>

#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "runtime/scheduler.h"
#include "sync/calendarsync.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kExceptions = 60000;

std::filesystem::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "bench_calendar_fetch";
}

const AnsiString& Reply() {
    static const AnsiString reply = [] {
        CalendarEvent ev;
        ev.id.id = 77;
        ev.p_change = 2;
        ev.x_name = "Daily stand-up";
        ev.x_event_start = 1767225600;
        ev.x_duration = 900;
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 86400;
        for (int i = 0; i < kExceptions; ++i) {
            ev.x_repeat_exceptions.Add(ev.x_event_start + (i + 1) * 86400L);
            ev.x_repeat_exceptions_time.Add(i % 3 == 0 ? 3600 * 10 + 1 : 0);
            ev.x_repeat_exceptions_duration.Add(i % 3 == 0 ? 1800 : 0);
        }
        return "+OK id=\"77\" " + CalendarEventToText(ev, false);
    }();
    return reply;
}

// The processor time of one call, in milliseconds (the machine's load does not lengthen it).
template <class F> double CpuMs(F call) {
    const std::clock_t start = std::clock();
    call();
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// The reply handler and every pass of the call-soon queue it leads to, until the event is
// merged and written; the longest of them is what holds the user-interface thread at a time.
void BM_FetchOfALargeEvent(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    CalendarStoreFixture fixture(BenchRoot());
    const AnsiString& reply = Reply();
    double longest = 0;
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CalendarEventsFreeAll();
        SyncLoadList.Clear();
        EventID id;
        id.id = 77;
        SyncLoadList.Add(id);
        state.ResumeTiming();
        longest = std::max(longest, CpuMs([&] { PopListOneCallback(reply); }));
        passes = 1;
        while (SyncCalendarMergeRunning()) {
            longest = std::max(longest, CpuMs([] { PendingCallsTimerCall(nullptr); }));
            ++passes;
        }
    }
    if (CalendarEvents.Count() != 1) state.SkipWithError("the event was not merged");
    state.counters["reply_KB"] = reply.Length() / 1024.0;
    state.counters["longest_pass_ms"] = longest;
    state.counters["passes"] = passes;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchOfALargeEvent)->Unit(benchmark::kMillisecond);

void BM_ParseTheSameText(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    const AnsiString text = Reply().SubString(5, Reply().Length());
    for (auto _ : state) {
        CalendarEvent event;
        CalendarEventParse(text, event);
        benchmark::DoNotOptimize(event.x_repeat_exceptions.Count());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTheSameText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
