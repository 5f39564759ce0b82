// Speed of the address book file: saving and loading 10,000 contacts (nickname, name,
// address, colour and two rights each) in a temporary user folder, the save both changed
// (the file replaced and marked for upload) and unchanged (compared and left alone). Items
// are contacts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "contacts/addressbook.h"
#include "contacts/contact.h"
#include "prefs/store/preferences.h"

namespace {

constexpr int kContacts = 10000;

struct Book {
    std::filesystem::path folder;
    std::unique_ptr<TPreferences> prefs;
    Book() {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp ? tmp : "/tmp") / "bench_addressbook";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        prefs = std::make_unique<TPreferences>(
            PrefsFolders{AnsiString((folder.string() + "/").c_str()), AnsiString()});
        prefs->PrefsCreate();
        Preferences = prefs.get();
        Contacts.SetCount(0);
        for (int i = 0; i < kContacts; ++i) {
            Contact c;
            const std::string n = std::to_string(i);
            c.nickname = ("Friend " + n).c_str();
            c.SetFullName(("Given" + n + " Family Name").c_str());
            c.SetEmail(("friend" + n + "@example.org").c_str());
            c.PairSet("u_color", std::to_string(i * 4099 % 16777216).c_str());
            c.SetCanViewMyCalendar(i % 2 == 0);
            c.SetCanEditTheirCalendar(i % 3 != 0);
            Contacts.Add(c);
        }
    }
    ~Book() {
        ContactsFree();
        Preferences = nullptr;
        std::filesystem::remove_all(folder);
    }
};

void BM_SaveChanged(benchmark::State& state) {
    Book book;
    int round = 0;
    for (auto _ : state) {
        Contacts.Item(0).PairSet("round", std::to_string(++round).c_str());
        benchmark::DoNotOptimize(ContactsSave());
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_SaveChanged)->Unit(benchmark::kMillisecond);

void BM_SaveUnchanged(benchmark::State& state) {
    Book book;
    ContactsSave();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContactsSave());
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_SaveUnchanged)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    Book book;
    ContactsSave();
    for (auto _ : state) {
        ContactsLoad();
        if (Contacts.Count() != kContacts) state.SkipWithError("contacts lost");
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
