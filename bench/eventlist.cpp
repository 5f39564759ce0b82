// Speed of the calendar window's event list (run with QT_QPA_PLATFORM=offscreen or under an
// X server): the list of a store of 10,000 events (a third of them repeating) filled and
// sorted by "Next Occurance", beside filling the class library's list view with the same
// texts and sorting the same keys with std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/window/calendarday.h"
#include "calendar/window/eventlist.h"
#include "foundation/timeconv.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "shell/windowregistry.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEvents = 10000;

// A store of 10,000 events from March 2026 on, every third repeating weekly, in a temporary
// folder, with the window's calls filled in and the clock on Wednesday 16 December 2026.
struct Calendar {
    std::unique_ptr<CalendarStoreFixture> fixture;
    Calendar() {
        setenv("TZ", "UTC", 1);
        Application->Initialize();
        const char* tmp = std::getenv("TMPDIR");
        fixture = std::make_unique<CalendarStoreFixture>(fs::path(tmp ? tmp : "/tmp") /
                                                         "bench_eventlist");
        fixture->prefs().PrefsCreate();
        fixture->prefs().calendar_list_on = true;
        rtl_clock_set_local(2026, 12, 16, 10, 0, 0, 0);
        CalendarWindowStart();
        for (int i = 0; i < kEvents; i++) {
            CalendarEvent event;
            event.id.id = i + 1;
            event.x_event_start =
                DateTimeToTm(EncodeDate(2026, 3, 1) + i % 400 + (7 * 60 + (i * 37) % 720) / 1440.0);
            event.x_duration = 3600;
            event.x_name = ("Event " + std::to_string((i * 7919) % kEvents)).c_str();
            if (i % 3 == 0) {
                event.x_repeat_type = 1;
                event.x_repeat_interval = 7 * 86400;
            }
            event.pairs.SetInt("x_last_modified", 1760000000 + i);
            CalendarEventCalculate(event);
            CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
        }
    }
    ~Calendar() {
        QuillmateCloseAllWindows();
        delete CalendarDay;
        CalendarDay = nullptr;
        CalendarWindowCalls = CalendarWindowHooks();
        fixture.reset();
        rtl_clock_real();
    }
};

void BM_TheListOfTenThousandEventsFilledAndSortedByNextOccurance(benchmark::State& state) {
    Calendar calendar;
    auto* w = dynamic_cast<TCalendarDay*>(QuillmateFindCalendarDayWindow());
    EventID none;
    none.id = -1;
    for (auto _ : state)
        w->FillEvents(none);
    state.counters["rows"] = w->EventList->Items()->Count();
}
BENCHMARK(BM_TheListOfTenThousandEventsFilledAndSortedByNextOccurance)
    ->Unit(benchmark::kMillisecond);

// The same texts into a bare list view, and the same keys sorted alone.
void BM_TheSameTextsIntoAListViewAndTheSameKeysSorted(benchmark::State& state) {
    Calendar calendar;
    auto* w = dynamic_cast<TCalendarDay*>(QuillmateFindCalendarDayWindow());
    std::vector<std::vector<AnsiString>> texts;
    std::vector<EventListKey> keys;
    TListItems* rows = w->EventList->Items();
    for (int i = 0; i < rows->Count(); i++) {
        TListItem* row = rows->Item(i);
        texts.push_back({row->Caption(), row->SubItems()->Strings(0), row->SubItems()->Strings(1)});
    }
    for (int i = 0; i < CalendarEvents.Count(); i++) {
        const CalendarEvent& event = *CalendarEvents.Item(i);
        EventListKey key;
        key.description = event.x_name;
        key.next_occurrence = event.next_occurrence;
        key.previous_occurrence = event.previous_occurrence;
        key.last_modified = event.pairs.GetInt("x_last_modified");
        keys.push_back(key);
    }
    TListView list(nullptr);
    for (int c = 0; c < 3; c++)
        list.Columns()->Add();
    for (auto _ : state) {
        list.Items()->BeginUpdate();
        list.Items()->Clear();
        for (size_t i = 0; i < texts.size(); i++) {
            TListItem* row = list.Items()->Add();
            row->SetCaption(texts[i][0]);
            row->SubItems()->Add(texts[i][1]);
            row->SubItems()->Add(texts[i][2]);
            row->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        }
        list.Items()->EndUpdate();
        std::vector<EventListKey> sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const EventListKey& a, const EventListKey& b) {
                             return EventListCompareKeys(a, b, kListNextOccurance, true) < 0;
                         });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_TheSameTextsIntoAListViewAndTheSameKeysSorted)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
