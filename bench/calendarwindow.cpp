// Speed of the calendar window (run with QT_QPA_PLATFORM=offscreen or under an X server):
//   - opening it as the tray's calendar entry does (the window made, prepared on today's week,
//     shown and painted), beside making, showing and painting an empty form of the same size;
//   - switching between the week and the month view, beside filling the same grid cells
//     directly;
//   - the month view of a store of 10,000 events (one day holding 500 of them) filled and laid
//     out, beside the model's 42 day lists alone for the same month (the stored events of each
//     date, CalendarGetDayOccurrences, as the window asks them; the goal is at most 1.3 times
//     the day lists);
//   - a burst of 500 merged events: the rebuilds it causes (counter "rebuilds", the goal 1);
//   - switching to the year view of a store of 10,000 events (one in five repeating daily,
//     weekly or monthly), beside one pass that expands the year's occurrences of every event
//     (forward searches from each found one, as the calendar repeats benchmark does);
//   - a mouse move over a month view of 500 panels (the grid's mouse-over hook with the
//     pointer on a panel), beside one cell lookup of the grid.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "calendar/model/dayindex.h"
#include "calendar/model/daylists.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/window/calendarday.h"
#include "platform/win/wndmgr.h"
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
            benchmark::DoNotOptimize(CalendarGetDayOccurrences(double(first) + c));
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

// 10,000 events over 2026: every fifth repeats (daily, weekly or monthly on its day).
void StoreTenThousandRepeating() {
    for (int i = 0; i < 10000; i++) {
        Calendar::Add(i + 1, EncodeDate(2026, 1, 1) + i % 365, 7 * 60 + (i * 37) % 720, 3600);
        if (i % 5 != 0) continue;
        CalendarEvent& e = *CalendarEvents.Item(CalendarEvents.Count() - 1);
        switch (i / 5 % 3) {
        case 0:
            e.x_repeat_type = 1;
            e.x_repeat_interval = 86400;
            e.x_event_last_repeat_at = e.x_event_start + 30 * 86400;
            break;
        case 1:
            e.x_repeat_type = 1;
            e.x_repeat_interval = 7 * 86400;
            break;
        default:
            e.x_repeat_type = 2;
            e.x_repeat_day_type = 9;
            e.x_repeat_day_num = 1 + i % 28;
            e.x_repeat_every_month = 1;
            break;
        }
        CalendarEventCalculate(e);
    }
}

// The month view of June 2026 over the repeating store, filled and laid out, beside the
// model's day lists of the same dates.
void BM_MonthOfTenThousandRepeatingEventsFilledAndLaidOut(benchmark::State& state) {
    Calendar calendar;
    StoreTenThousandRepeating();
    TCalendarDay* w = calendar.Window();
    w->SetMode(kMonthView);
    w->MakeDayVisible(EncodeDate(2026, 6, 15));
    for (auto _ : state)
        w->RedoEvents();
    int panels = 0;
    for (int c = 0; c < w->DayCount; c++)
        panels += w->DayEvents[c].Count();
    state.counters["panels"] = panels;
}
BENCHMARK(BM_MonthOfTenThousandRepeatingEventsFilledAndLaidOut)->Unit(benchmark::kMillisecond);

void BM_TheModelsDayListsOfTheSameRepeatingMonth(benchmark::State& state) {
    Calendar calendar;
    StoreTenThousandRepeating();
    TCalendarDay* w = calendar.Window();
    w->SetMode(kMonthView);
    w->MakeDayVisible(EncodeDate(2026, 6, 15));
    const TDateTime first = w->FirstDate;
    const int days = w->DayCount;
    for (auto _ : state)
        for (int c = 0; c < days; c++)
            benchmark::DoNotOptimize(CalendarGetDayOccurrences(double(first) + c));
}
BENCHMARK(BM_TheModelsDayListsOfTheSameRepeatingMonth)->Unit(benchmark::kMillisecond);

void BM_SwitchToTheYearOfTenThousandEvents(benchmark::State& state) {
    Calendar calendar;
    StoreTenThousandRepeating();
    TCalendarDay* w = calendar.Window();
    for (auto _ : state) {
        // The store changed: the day index is worked out again, as after a save or a merge.
        CalendarDayIndexForget();
        w->SwitchToYear(EncodeDate(2026, 6, 1));
    }
}
BENCHMARK(BM_SwitchToTheYearOfTenThousandEvents)->Unit(benchmark::kMillisecond);

void BM_ExpandTheYearsOccurrencesOfEveryEvent(benchmark::State& state) {
    Calendar calendar;
    StoreTenThousandRepeating();
    const int32_t start = DateTimeToTm(EncodeDate(2026, 1, 1));
    const int32_t end = DateTimeToTm(EncodeDate(2027, 1, 1));
    long found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; i < CalendarEvents.Count(); i++) {
            const CalendarEvent& ev = *CalendarEvents.Item(i);
            for (int32_t t = date_occurrence_find(ev, start, false); t != 0 && t < end;
                 t = date_occurrence_find(ev, t + 1, false))
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["occurrences"] = static_cast<double>(found);
}
BENCHMARK(BM_ExpandTheYearsOccurrencesOfEveryEvent)->Unit(benchmark::kMillisecond);

// A month view with 500 panels: about 12 on each of its days.
TCalendarDay* MonthOf500Panels(Calendar& calendar) {
    for (int i = 0; i < 500; i++)
        Calendar::Add(i + 1, EncodeDate(2026, 11, 29) + i % 35, 8 * 60 + i % 600, 1800);
    TCalendarDay* w = calendar.Window();
    w->SetBounds(0, 0, 1200, 900);
    w->SetMode(kMonthView);
    return w;
}

void BM_AMouseMoveOverAMonthOf500Panels(benchmark::State& state) {
    Calendar calendar;
    TCalendarDay* w = MonthOf500Panels(calendar);
    const EventPanel* panel = w->DayEvents[17].Item(0).panel;
    const TPoint on = w->MainGrid->ClientToScreen(
        TPoint(panel->Left() + panel->Width() / 2, panel->Top() + panel->Height() / 2));
    const TPoint off = w->MainGrid->ClientToScreen(TPoint(2, 2));
    int panels = 0;
    for (int c = 0; c < w->DayCount; c++)
        panels += w->DayEvents[c].Count();
    bool inside = false;
    for (auto _ : state) {
        // On a panel and off it again: each move changes what the mouse is over.
        SetCursorPos(on.x, on.y);
        inside = w->MainGridMouseOver(w->MainGrid, true);
        SetCursorPos(off.x, off.y);
        benchmark::DoNotOptimize(w->MainGridMouseOver(w->MainGrid, true));
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["panels"] = panels;
    state.counters["on_a_panel"] = inside;
}
BENCHMARK(BM_AMouseMoveOverAMonthOf500Panels)->Unit(benchmark::kMicrosecond);

void BM_OneCellLookupOfTheGrid(benchmark::State& state) {
    Calendar calendar;
    TCalendarDay* w = MonthOf500Panels(calendar);
    const EventPanel* panel = w->DayEvents[17].Item(0).panel;
    const int x = panel->Left() + panel->Width() / 2, y = panel->Top() + panel->Height() / 2;
    for (auto _ : state) {
        int col = -1, row = -1;
        w->MainGrid->MouseToCell(x, y, col, row);
        benchmark::DoNotOptimize(col);
        w->MainGrid->MouseToCell(2, 2, col, row);
        benchmark::DoNotOptimize(row);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_OneCellLookupOfTheGrid)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
