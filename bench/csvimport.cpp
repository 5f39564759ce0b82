// Speed of the CSV import and export of contacts: importing a file of 10,000 contacts in the
// layout a mail program exports ("First Name", "Last Name", "E-mail Address", "Nickname" and
// more columns, every field quoted) into the address book page of a form, as the wizard does
// (the duplicate checks and the page's list refilled once at the end included); the same file
// again when every contact is already there (every row a duplicate); and the export of an
// address book of 10,000 contacts. Items are contacts. Windows are offscreen unless
// QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "contacts/importexport.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/trace.h"

namespace {

constexpr int kContacts = 10000;

struct Setting {
    std::filesystem::path folder;
    std::unique_ptr<TPreferences> prefs;
    TIForm* form = nullptr;
    std::unique_ptr<TAddressBookPage> page;
    std::string csv;
    Setting() {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp ? tmp : "/tmp") / "bench_csvimport";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        prefs = std::make_unique<TPreferences>(
            PrefsFolders{AnsiString((folder.string() + "/").c_str()), AnsiString()});
        prefs->PrefsCreate();
        Preferences = prefs.get();
        Contacts.SetCount(0);
        form = new TIForm(nullptr);
        form->SetBounds(0, 0, 560, 420);
        auto* tabs = new IPageControl(form);
        tabs->SetParent(form);
        tabs->SetAlign(alClient);
        auto* tab = new ITabSheet(form);
        tab->SetPageControl(tabs);
        page = std::make_unique<TAddressBookPage>(form, tab);
        form->Show();
        page->Fill("");
        csv = (folder / "contacts.csv").string();
        std::ofstream out(csv, std::ios::binary);
        out << "\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Company\","
               "\"Business Phone\",\"Notes\",\"E-mail Address\",\"Nickname\"\r\n";
        for (int i = 0; i < kContacts; ++i) {
            const std::string n = std::to_string(i);
            out << "\"\",\"Given" << n << "\",\"\",\"Family\",\"Company " << n << " Ltd\",\"555-"
                << n << "\",\"a note, with a comma\",\"friend" << n << "@example.org\",\"friend"
                << n << "\"\r\n";
        }
    }
    ~Setting() {
        page.reset();
        delete form;
        Contacts.SetCount(0);
        Preferences = nullptr;
        std::filesystem::remove_all(folder);
    }
};

void BM_ImportNewContacts(benchmark::State& state) {
    Setting s;
    for (auto _ : state) {
        state.PauseTiming();
        // The page takes the emptied book as it does when it is shown, so that its duplicate
        // check forgets the contacts of the round before.
        Contacts.SetCount(0);
        s.page->Fill("");
        state.ResumeTiming();
        const AnsiString result = ImportContacts(s.csv.c_str());
        if (s.page->ContactCopy.Count() != kContacts) state.SkipWithError(result.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ImportNewContacts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportEveryContactAgain(benchmark::State& state) {
    Setting s;
    ImportContacts(s.csv.c_str());
    for (auto _ : state) {
        ImportContacts(s.csv.c_str());
        if (s.page->ContactCopy.Count() != kContacts) state.SkipWithError("a duplicate added");
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ImportEveryContactAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportContacts(benchmark::State& state) {
    Setting s;
    ImportContacts(s.csv.c_str());
    Contacts = s.page->ContactCopy;
    const std::string out = (s.folder / "export.csv").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportContacts(out.c_str()));
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ExportContacts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fmsg_init(250); // as the program starts it: the default ring
    Application->Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fmsg_free();
    return 0;
}
