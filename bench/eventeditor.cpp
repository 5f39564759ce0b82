// Speed of the event editor (run with QT_QPA_PLATFORM=offscreen or under an X server):
//   - "New event" as the tray's menu runs it, to the editor's first paint: the model's new
//     event at the next minute, the editor made, filled with the new event's hour and its
//     defaults, shown and painted;
//   - beside it, the same window with the same controls made, shown and painted without an
//     event put into it: what "New event" adds is the filling.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "calendar/model/entrypoints.h"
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

} // namespace

BENCHMARK_MAIN();
