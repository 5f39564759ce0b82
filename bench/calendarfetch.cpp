// The fetch of a large event: a daily event with 60,000 exception dates (about 1 MB on the
// wire) or 600,000 (about 11 MB) handed to the fetch's reply handler and merged into a
// calendar of no other events or of 10,000, over passes of the call-soon queue, with the
// processor time of the longest pass (the goal: none above 50 ms), beside parsing the same
// text alone. The file's write is finished (its flush and rename, beside the user-interface
// thread) after each fetch, outside the timing. Items are events.
#include <benchmark/benchmark.h>

#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "runtime/scheduler.h"
#include "sync/calendarsync.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {


std::filesystem::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "bench_calendar_fetch";
}

const AnsiString& Reply(int exceptions) {
    static std::map<int, AnsiString> replies;
    AnsiString& reply = replies[exceptions];
    if (reply.IsEmpty()) reply = [exceptions] {
        CalendarEvent ev;
        ev.id.id = 77;
        ev.p_change = 2;
        ev.x_name = "Daily stand-up";
        ev.x_event_start = 1767225600;
        ev.x_duration = 900;
        ev.x_repeat_type = 1;
        ev.x_repeat_interval = 86400;
        for (int i = 0; i < exceptions; ++i) {
            ev.x_repeat_exceptions.Add(ev.x_event_start + (i + 1) * 86400L);
            ev.x_repeat_exceptions_time.Add(i % 3 == 0 ? 3600 * 10 + 1 : 0);
            ev.x_repeat_exceptions_duration.Add(i % 3 == 0 ? 1800 : 0);
        }
        return "+OK id=\"77\" " + CalendarEventToText(ev, false);
    }();
    return reply;
}

// Other events of the calendar, as a user's store holds them.
void FillStore(int count) {
    for (int i = 0; i < count; ++i) {
        CalendarEvent ev;
        ev.id.id = 1000 + i;
        ev.x_event_start = 1767225600 + i * 3607;
        ev.x_duration = 1800;
        ev.x_name = ("Meeting " + std::to_string(i)).c_str();
        ev.p_change = i + 1;
        ev.pairs.Set("x_description", std::string(200, 'd').c_str());
        CalendarEventCalculate(ev);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    }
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
    const AnsiString& reply = Reply(static_cast<int>(state.range(0)));
    const int others = static_cast<int>(state.range(1));
    double longest = 0;
    int longest_at = 0;
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CalendarEventSaveDiskFinish();
        CalendarEventsFreeAll();
        FillStore(others);
        // Saved once before, as a store that was loaded or saved has its lines.
        if (!CalendarEventSaveDisk()) state.SkipWithError("the save failed");
        CalendarEventSaveDiskFinish();
        SyncLoadList.Clear();
        EventID id;
        id.id = 77;
        SyncLoadList.Add(id);
        state.ResumeTiming();
        std::vector<double> times{CpuMs([&] { PopListOneCallback(reply); })};
        while (SyncCalendarMergeRunning())
            times.push_back(CpuMs([] { PendingCallsTimerCall(nullptr); }));
        const auto at = std::max_element(times.begin(), times.end());
        if (*at > longest) {
            longest = *at;
            longest_at = static_cast<int>(at - times.begin()) + 1;
        }
        passes = static_cast<int>(times.size());
    }
    CalendarEventSaveDiskFinish();
    if (CalendarEvents.Count() != others + 1) state.SkipWithError("the event was not merged");
    state.counters["reply_KB"] = reply.Length() / 1024.0;
    state.counters["longest_pass_ms"] = longest;
    state.counters["passes"] = passes;
    // Which pass was the longest: 1 the reply handler, 2 the read of the text, then the
    // exception dates, the merge and the write of the file.
    state.counters["longest_pass_no"] = longest_at;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchOfALargeEvent)
    ->ArgsProduct({{60000, 600000}, {0, 10000}})
    ->ArgNames({"exceptions", "others"})
    ->Unit(benchmark::kMillisecond);

void BM_ParseTheSameText(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    const AnsiString& reply = Reply(static_cast<int>(state.range(0)));
    const AnsiString text = reply.SubString(5, reply.Length());
    for (auto _ : state) {
        CalendarEvent event;
        CalendarEventParse(text, event);
        benchmark::DoNotOptimize(event.x_repeat_exceptions.Count());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTheSameText)
    ->Arg(60000)
    ->Arg(600000)
    ->ArgName("exceptions")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
