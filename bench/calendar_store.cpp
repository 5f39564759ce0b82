// Speed of the calendar file as the program uses it: loading "calendar.txt" (the derived fields
// of every event included), saving the whole store after one event changed, and the call that
// saves one event as the event editor makes it (CalendarEventSave with save_now), for 1,000,
// 10,000 and 100,000 events (mixed repeats, reminders, shared per-user values and a
// description, one in ten of a contact).
//
// Beside them, the yardsticks over the same file: reading its bytes whole (ReadBytes) and line
// by line with std::getline (ReadLines), writing
// the same bytes as a whole-or-nothing replacement (WriteBytes: a temporary file flushed to
// disk and renamed, as every save of the program must), and, when the build found libical,
// libical parsing the same events written as iCalendar (LibicalParse).
//
// Save counts until the new file is in place (its flush to disk included); SaveOneEvent counts
// the call alone, which is what holds the user-interface thread (the rest of the write goes on
// beside it and is waited for outside the timing), with ui_ms_max the longest call (and
// ui_cpu_ms_max its longest in processor time), on a store
// loaded from its file as the program loads it. Items are
// events. Run the lines interleaved on a loaded machine:
//   bench_calendar_store --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "platform/rtl/atomicfile.h"

#ifdef QM_HAVE_LIBICAL
#include <libical/ical.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp ? tmp : "/tmp") / "bench_calendar_store";
}

constexpr int32_t kFirstStart = 1767225600; // 1 January 2026, 00:00 UTC

CalendarEvent MakeEvent(int i) {
    CalendarEvent ev;
    ev.id.id = i + 1;
    if (i % 10 == 0) ev.id.user = AnsiString("contact" + std::to_string(i % 7) + "@example.com");
    ev.x_event_start = kFirstStart + i * 3607;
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
    return ev;
}

// The store of `count` events in a fixture of its own, its file written once.
struct Store {
    explicit Store(int count) {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        fixture = std::make_unique<CalendarStoreFixture>(BenchRoot());
        for (int i = 0; i < count; ++i)
            CalendarEvents.Add(new CalendarEvent(MakeEvent(i)));
        saved = CalendarEventSaveDisk();
        CalendarEventSaveDiskFinish();
    }
    fs::path File() const { return fixture->Account() / "calendar.txt"; }
    std::string Bytes() const {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<CalendarStoreFixture> fixture;
    bool saved = false;
};

// The processor time of this thread so far, in milliseconds: what a call costs the
// user-interface thread whatever else the machine runs meanwhile.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One event changed as a user's edit changes it: its title, each time another one.
void ChangeOne(int round) {
    CalendarEvent& ev = *CalendarEvents.Item(round % CalendarEvents.Count());
    ev.x_name = ("Meeting moved " + std::to_string(round)).c_str();
}

void BM_Load(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Store store(count);
    if (!store.saved) state.SkipWithError("the save failed");
    for (auto _ : state) {
        CalendarEventLoadDisk();
        if (CalendarEvents.Count() != count) state.SkipWithError("the load lost events");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(store.File())) / 1e6;
    state.SetItemsProcessed(state.iterations() * count);
}

// The yardstick of the load: the file's bytes read whole.
void BM_ReadBytes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Store store(count);
    const std::string path = store.File().string();
    std::string bytes(fs::file_size(store.File()), '\0');
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
            state.SkipWithError("the file could not be read");
        if (in) std::fclose(in);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same file read line by line, as a reader of lines gets it.
void BM_ReadLines(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Store store(count);
    for (auto _ : state) {
        std::ifstream in(store.File(), std::ios::binary);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        if (lines < count) state.SkipWithError("the file could not be read");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Save(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Store store(count);
    int round = 0;
    for (auto _ : state) {
        ChangeOne(++round);
        if (!CalendarEventSaveDisk()) state.SkipWithError("the save failed");
        CalendarEventSaveDiskFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The yardstick of the save: the same bytes written whole-or-nothing.
void BM_WriteBytes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Store store(count);
    const std::string bytes = store.Bytes();
    const std::string path = store.File().string();
    for (auto _ : state) {
        if (rtl_save_bytes(path.c_str(), "wb", bytes.data(), bytes.size()) != 0)
            state.SkipWithError("the write failed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The editor's save of one changed event; the file's flush and rename that go on after the
// call are waited for outside the timing.
void BM_SaveOneEvent(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Store store(count);
    // The reminders queued go where the program's notification queue has them: emptied at
    // each recompute, before the reminders due are queued again (the fixture's record of them
    // would otherwise grow by every due reminder at every save, and its growth be timed).
    CalendarModelCalls.notify_clear = [] { CalendarStoreFixture::record().reminders.clear(); };
    // As the program starts the calendar: the file loaded, the reminders worked out.
    CalendarLoadEvents();
    if (CalendarEvents.Count() != count) state.SkipWithError("the load lost events");
    int round = 0;
    double longest = 0;
    double longest_cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One of the user's own events (every tenth is a contact's, which the user may not edit).
        int at = ++round % count;
        if (at % 10 == 0) ++at;
        CalendarEvent edited = CalendarEventCopy(*CalendarEvents.Item(at));
        edited.x_name = ("Meeting moved " + std::to_string(round)).c_str();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = ThreadCpuMs();
        const bool saved = CalendarEventSave(edited, false, true);
        const double cpu = ThreadCpuMs() - cpu_start;
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (!saved) {
            state.SkipWithError("the save failed");
            break;
        }
        longest = std::max(longest, took.count());
        longest_cpu = std::max(longest_cpu, cpu);
        state.PauseTiming();
        CalendarEventSaveDiskFinish();
        state.ResumeTiming();
    }
    state.counters["ui_ms_max"] = longest;
    state.counters["ui_cpu_ms_max"] = longest_cpu;
    state.SetItemsProcessed(state.iterations() * count);
}

#ifdef QM_HAVE_LIBICAL
// A text value of iCalendar, escaped, folded at 75 bytes.
void AddProperty(std::string& out, const std::string& name, const std::string& value) {
    std::string line = name + ":";
    for (char c : value) {
        if (c == '\\' || c == ';' || c == ',') line += '\\';
        if (c == '\n') {
            line += "\\n";
            continue;
        }
        line += c;
    }
    for (size_t at = 0; at < line.size(); at += 74) {
        if (at > 0) out += "\r\n ";
        out += line.substr(at, 74);
    }
    out += "\r\n";
}

std::string LocalStamp(int32_t seconds) {
    const time_t t = seconds;
    struct tm local;
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

// The same events as iCalendar: start in Berlin's zone, duration, the weekly rule with its
// exception date, the reminder as an alarm, the shared value and the owner as properties.
std::string ICalendarText(int count) {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    for (int i = 0; i < count; ++i) {
        const CalendarEvent ev = MakeEvent(i);
        out += "BEGIN:VEVENT\r\n";
        AddProperty(out, "UID", std::to_string(ev.id.id) + "-" + ev.id.user.str());
        out += "DTSTAMP:20260101T000000Z\r\n";
        out += "DTSTART;TZID=Europe/Berlin:" + LocalStamp(ev.x_event_start) + "\r\n";
        out += "DURATION:PT30M\r\n";
        AddProperty(out, "SUMMARY", ev.x_name.str());
        AddProperty(out, "DESCRIPTION", ev.pairs.Get("x_description").str());
        if (ev.x_repeat_type == 1) {
            out += "RRULE:FREQ=WEEKLY\r\n";
            out += "EXDATE;TZID=Europe/Berlin:" +
                   LocalStamp(static_cast<int32_t>(ev.x_repeat_exceptions.Item(0))) + "\r\n";
        }
        if (ev.p_change != 0) out += "SEQUENCE:" + std::to_string(ev.p_change) + "\r\n";
        AddProperty(out, "X-SHARED-DONE-AT", ev.pairs.Get("sh_notify_when_occurs_done_at").str());
        out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT10M\r\n"
               "END:VALARM\r\n";
        out += "END:VEVENT\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

void BM_LibicalParse(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const std::string text = ICalendarText(count);
    for (auto _ : state) {
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        if (!calendar ||
            icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT) != count)
            state.SkipWithError("libical did not read every event");
        if (calendar) icalcomponent_free(calendar);
    }
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * count);
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
    for (int count : {1000, 10000, 100000})
        b->Arg(count);
    b->ArgName("events")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_ReadBytes)->Apply(Sizes);
BENCHMARK(BM_ReadLines)->Apply(Sizes);
BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_WriteBytes)->Apply(Sizes);
BENCHMARK(BM_SaveOneEvent)->Apply(Sizes);
#ifdef QM_HAVE_LIBICAL
BENCHMARK(BM_LibicalParse)->Apply(Sizes);
#endif

} // namespace

BENCHMARK_MAIN();
