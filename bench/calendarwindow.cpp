// Speed of the calendar window (run with QT_QPA_PLATFORM=offscreen or under an X server):
//   - opening it as the tray's calendar entry does (the window made, prepared on today's week,
//     shown and painted), beside making, showing and painting an empty form of the same size;
//   - switching between the week and the month view, beside filling the same grid cells
//     directly;
//   - the month view of a store of 10,000 events (one day holding 500 of them) filled and laid
//     out, beside the model's 42 day lists alone for the same month (the goal is at most 1.3
//     times the day lists);
//   - a burst of 500 merged events: the rebuilds it causes (counter "rebuilds", the goal 1).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "calendar/model/daylists.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/window/calendarday.h"
#include "foundation/timeconv.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

namespace {

namespace fs = std::filesystem;

// A calendar store in a temporary folder, the window's calls filled in, the clock on
// Wednesday 16 December 2026.
struct Calendar {
    std::unique_ptr<CalendarStoreFixture> fixture;
    Calendar() {
        setenv("TZ", "UTC", 1);
        Application->Initialize();
        const char* tmp = std::getenv("TMPDIR");
        fixture = std::make_unique<CalendarStoreFixture>(fs::path(tmp ? tmp : "/tmp") /
                                                         "bench_calendarwindow");
        fixture->prefs().PrefsCreate();
        rtl_clock_set_local(2026, 12, 16, 10, 0, 0, 0);
        CalendarWindowStart();
    }
    ~Calendar() {
        QuillmateCloseAllWindows();
        delete CalendarDay;
        CalendarDay = nullptr;
        CalendarWindowCalls = CalendarWindowHooks();
        fixture.reset();
        rtl_clock_real();
    }
    TCalendarDay* Window() { return dynamic_cast<TCalendarDay*>(QuillmateFindCalendarDayWindow()); }
    static void Add(int number, TDateTime day, int minutes, int duration) {
        CalendarEvent event;
        event.id.id = number;
        event.x_event_start = DateTimeToTm(day + minutes / 1440.0);
        event.x_duration = duration;
        event.x_name = ("Event " + std::to_string(number)).c_str();
        CalendarEventCalculate(event);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    }
};

void BM_OpenFromTheTray(benchmark::State& state) {
    Calendar calendar;
    for (auto _ : state) {
        auto* w = calendar.Window();
        w->Show();
        w->Update();
        state.PauseTiming();
        w->Hide();
        delete CalendarDay;
        CalendarDay = nullptr;
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFromTheTray)->Unit(benchmark::kMillisecond);

void BM_OpenAnEmptyFormOfTheSameSize(benchmark::State& state) {
    Calendar calendar;
    int width = 0, height = 0;
    {
        auto* w = calendar.Window();
        width = w->Width();
        height = w->Height();
        delete CalendarDay;
        CalendarDay = nullptr;
    }
    for (auto _ : state) {
        auto* form = new TIForm(Application);
        form->SetBounds(0, 0, width, height);
        form->Show();
        form->Update();
        state.PauseTiming();
        form->Hide();
        delete form;
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAnEmptyFormOfTheSameSize)->Unit(benchmark::kMillisecond);

void BM_SwitchWeekAndMonth(benchmark::State& state) {
    Calendar calendar;
    TCalendarDay* w = calendar.Window();
    for (auto _ : state) {
        w->SetMode(kMonthView);
        w->SetMode(kWeekView);
    }
}
BENCHMARK(BM_SwitchWeekAndMonth)->Unit(benchmark::kMicrosecond);

void BM_FillTheSameCellsDirectly(benchmark::State& state) {
    Calendar calendar;
    TCalendarDay* w = calendar.Window();
    IStringGrid* grid = w->MainGrid;
    for (auto _ : state) {
        grid->SetRowCount(6);
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 7; c++)
                grid->SetCells(c, r, AnsiString(r * 7 + c + 1));
        grid->SetRowCount(20);
        for (int r = 0; r < 20; r++)
            for (int c = 0; c < 7; c++)
                grid->SetCells(c, r, "");
    }
}
BENCHMARK(BM_FillTheSameCellsDirectly)->Unit(benchmark::kMicrosecond);

// 10,000 events over the year from March 2026, 500 of them on 16 December.
void StoreTenThousand() {
    for (int i = 0; i < 500; i++)
        Calendar::Add(i + 1, EncodeDate(2026, 12, 16), 8 * 60 + i % 600, 1800);
    for (int i = 500; i < 10000; i++)
        Calendar::Add(i + 1, EncodeDate(2026, 3, 1) + i % 365, 7 * 60 + (i * 37) % 720, 3600);
}

void BM_MonthOfTenThousandEventsFilledAndLaidOut(benchmark::State& state) {
    Calendar calendar;
    StoreTenThousand();
    TCalendarDay* w = calendar.Window();
    w->SetMode(kMonthView);
    for (auto _ : state)
        w->RedoEvents();
    state.counters["panels"] = [&] {
        int n = 0;
        for (int c = 0; c < w->DayCount; c++)
            n += w->DayEvents[c].Count();
        return n;
    }();
}
BENCHMARK(BM_MonthOfTenThousandEventsFilledAndLaidOut)->Unit(benchmark::kMillisecond);

void BM_TheModelsDayListsOfTheSameMonth(benchmark::State& state) {
    Calendar calendar;
    StoreTenThousand();
    TCalendarDay* w = calendar.Window();
    w->SetMode(kMonthView);
    const TDateTime first = w->FirstDate;
    const int days = w->DayCount;
    for (auto _ : state)
        for (int c = 0; c < days; c++)
            benchmark::DoNotOptimize(CalendarGetDayEvents(double(first) + c));
}
BENCHMARK(BM_TheModelsDayListsOfTheSameMonth)->Unit(benchmark::kMillisecond);

void BM_ABurstOf500MergedEvents(benchmark::State& state) {
    Calendar calendar;
    TCalendarDay* w = calendar.Window();
    CalendarShow();
    int rebuilds = 0, number = 1;
    for (auto _ : state) {
        const int before = w->RebuildCount;
        for (int i = 0; i < 500; i++) {
            Calendar::Add(number++, EncodeDate(2026, 12, 14 + i % 7), 8 * 60 + i, 1800);
            CalendarDaysRefresh();
        }
        PendingCallsTimerCall(nullptr);
        rebuilds = w->RebuildCount - before;
    }
    state.counters["rebuilds"] = rebuilds;
}
BENCHMARK(BM_ABurstOf500MergedEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
