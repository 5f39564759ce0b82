// Speed of the event editor (run with QT_QPA_PLATFORM=offscreen or under an X server):
//   - "New event" as the tray's menu runs it, to the editor's first paint: the model's new
//     event at the next minute, the editor made, filled with the new event's hour and its
//     defaults, shown and painted;
//   - beside it, the same window with the same controls made, shown and painted without an
//     event put into it: what "New event" adds is the filling;
//   - a daily event with 1,000 exceptions and 1,000 share addresses loaded into the editor
//     and saved from it (the calendar file written), beside the model's own round trip of the
//     same event through its text form: what the editor adds is its lists and rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "calendar/model/entrypoints.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/window/eventeditor.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

namespace {

namespace fs = std::filesystem;

// A calendar store in a temporary folder, the editor's calls filled in, the clock on
// Wednesday 16 December 2026 at 10:00; the program runs on without windows.
struct Editors {
    std::unique_ptr<CalendarStoreFixture> fixture;
    Editors() {
        setenv("TZ", "UTC", 1);
        Application->Initialize();
        const char* tmp = std::getenv("TMPDIR");
        fixture = std::make_unique<CalendarStoreFixture>(fs::path(tmp ? tmp : "/tmp") /
                                                         "bench_eventeditor");
        fixture->prefs().PrefsCreate();
        fixture->prefs().upload_email = "me@x.com";
        rtl_clock_set_local(2026, 12, 16, 10, 0, 0, 0);
        QuillmateSetKeepRunning(true);
        EventEditorStart();
    }
    ~Editors() {
        CloseAll();
        CalendarWindowCalls = CalendarWindowHooks();
        fixture.reset();
        rtl_clock_real();
    }
    // The editor that is open (nullptr when none).
    static TCalendarEditEvent* Open() {
        std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
        for (int i = 0; i < open->Count(); i++)
            if (auto* editor = dynamic_cast<TCalendarEditEvent*>(open->Item(i))) return editor;
        return nullptr;
    }
    // Closes every window without the close question and frees the editors.
    static void CloseAll() {
        if (TCalendarEditEvent* editor = Open()) editor->Changed = false;
        QuillmateCloseAllWindows();
        for (int i = 0; i < 10 && CallSoonCount() > 0; i++)
            PendingCallsTimerCall(nullptr);
        Application->ProcessMessages();
    }
};

void BM_NewEventToTheEditorsFirstPaint(benchmark::State& state) {
    Editors editors;
    for (auto _ : state) {
        CalendarNewEvent();
        TCalendarEditEvent* editor = Editors::Open();
        if (!editor) {
            state.SkipWithError("New event opened no editor");
            break;
        }
        editor->Update();
        state.PauseTiming();
        Editors::CloseAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewEventToTheEditorsFirstPaint)->Unit(benchmark::kMillisecond);

void BM_TheSameFormShownWithoutAnEvent(benchmark::State& state) {
    Editors editors;
    for (auto _ : state) {
        auto* form = new TCalendarEditEvent(Application);
        form->Show();
        form->Update();
        state.PauseTiming();
        form->Hide();
        delete form;
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TheSameFormShownWithoutAnEvent)->Unit(benchmark::kMillisecond);

// A daily event with 1,000 exceptions (every other one at another time) and 1,000 share
// addresses (every fourth one may edit), stored in the model.
CalendarEvent BigEvent() {
    CalendarEvent ev;
    ev.id.id = 1;
    ev.x_name = "Weekly planning";
    ev.x_event_start = 1767945600; // 9 January 2026
    ev.x_duration = 3600;
    ev.x_repeat_type = 1;
    ev.x_repeat_interval = 86400;
    for (int i = 0; i < 1000; i++) {
        ev.x_repeat_exceptions.Add(ev.x_event_start + i * 86400);
        ev.x_repeat_exceptions_time.Add(i % 2 ? 36001 : 0);
        ev.x_repeat_exceptions_duration.Add(i % 2 ? 1800 : 0);
    }
    std::string with, write_with;
    for (int i = 0; i < 1000; i++) {
        std::string& text = i % 4 == 0 ? write_with : with;
        text += (text.empty() ? "" : ", ") + std::string("User ") + std::to_string(i) + " <u" +
                std::to_string(i) + "@x.com>";
    }
    ev.pairs.Set(AnsiString("p_share_with"), AnsiString(with.c_str()));
    ev.pairs.Set(AnsiString("p_share_write_with"), AnsiString(write_with.c_str()));
    CalendarEventCalculate(ev);
    CalendarEvents.Clear();
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    return ev;
}

void BM_ABigEventLoadedIntoTheEditorAndSaved(benchmark::State& state) {
    Editors editors;
    const CalendarEvent ev = BigEvent();
    for (auto _ : state) {
        auto* editor = new TCalendarEditEvent(Application);
        editor->SetEvent(CalendarEventCopy(ev));
        if (editor->ShareUsers.Count() != 1000 || editor->ExceptionList->Items()->Count() != 1000) {
            state.SkipWithError("the editor did not load the whole event");
            break;
        }
        if (!editor->Save(false)) {
            state.SkipWithError("the editor did not save");
            break;
        }
        state.PauseTiming();
        delete editor;
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ABigEventLoadedIntoTheEditorAndSaved)->Unit(benchmark::kMillisecond);

void BM_TheSameEventsTextFormRoundTrip(benchmark::State& state) {
    Editors editors;
    CalendarEvent ev = BigEvent();
    for (auto _ : state) {
        const AnsiString text = CalendarEventToText(ev, true);
        CalendarEvent back;
        if (!CalendarEventParse(text, back)) {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(back.x_repeat_exceptions.Count());
    }
}
BENCHMARK(BM_TheSameEventsTextFormRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
