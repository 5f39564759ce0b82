// What a large address book costs the user-interface thread while the session sweeps it for
// the contacts' event id ranges (run with QT_QPA_PLATFORM=offscreen or under an X server).
// The address book holds 50,000 contacts, none of whom is to be asked (half without the
// right to edit their calendar, half with their calendar hidden), so that every step of the
// sweep looks at its whole slice of the list, the most a step does:
//   - Pick: one step of the sweep (SyncContactIDRangeNext), as the scheduler takes it between
//     its other work; the goal is a small part of the 0.5 s in which the tray menu must open;
//   - Round: the steps of one whole round of the list (counter "steps");
//   - TrayMenu: beside them, building the tray's right-click menu, which a click on the icon
//     waits for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "appearance/popupmenu.h"
#include "contacts/contact.h"
#include "notify/traymenu.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "shell/actions.h"
#include "sync/session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 50000;

struct Book {
    fs::path folder;
    std::unique_ptr<TPreferences> prefs;
    Book() {
        Application->Initialize();
        const char* tmp = std::getenv("TMPDIR");
        folder = fs::path(tmp ? tmp : "/tmp") / "bench_contactranges";
        fs::remove_all(folder);
        fs::create_directories(folder / "user");
        fs::create_directories(folder / "program");
        prefs = std::make_unique<TPreferences>(PrefsFolders{
            AnsiString(((folder / "user").string() + "/").c_str()),
            AnsiString(((folder / "program").string() + "/").c_str())});
        prefs->PrefsCreate();
        prefs->store_calendar_on_server = true;
        prefs->calendar_show_shared_events = true;
        Preferences = prefs.get();
        Contacts.SetCount(0);
        for (int i = 0; i < kContacts; ++i) {
            Contact c;
            const std::string n = std::to_string(i);
            c.nickname = ("Friend " + n).c_str();
            c.SetEmail(("friend" + n + "@example.org").c_str());
            if (i % 2 == 0)
                c.SetCanEditTheirCalendar(false);
            else
                c.SetFlag("calendar_not_show_their_shared_events", true);
            Contacts.Add(c);
        }
        SyncContactRangesReset(false);
        QuillmateAddAction("View calendar", TNotifyEvent(), kActionModuleCalendar);
        QuillmateAddAction("New event", TNotifyEvent(), kActionModuleCalendar);
    }
    ~Book() {
        PopupFree();
        QuillmateActionsFree();
        SyncContactRangesReset(false);
        ContactsFree();
        Preferences = nullptr;
        fs::remove_all(folder);
    }
};

void BM_Pick(benchmark::State& state) {
    Book book;
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncContactIDRangeNext());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);

void BM_Round(benchmark::State& state) {
    Book book;
    // A step looks at 256 contacts (sync/valuecmds.cpp): a round is this many steps.
    constexpr int kSteps = (kContacts + 255) / 256;
    for (auto _ : state) {
        SyncContactRangesReset(false);
        for (int n = 0; n < kSteps; ++n)
            SyncContactIDRangeNext();
    }
    state.counters["steps"] = kSteps;
}
BENCHMARK(BM_Round)->Unit(benchmark::kMillisecond);

void BM_TrayMenu(benchmark::State& state) {
    Book book;
    for (auto _ : state) {
        SyncContactIDRangeNext();
        BuildRightClickMenu();
    }
}
BENCHMARK(BM_TrayMenu)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
