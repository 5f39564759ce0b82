// Speed of the CSV import and export of contacts: importing a file of contacts in the layout a
// mail program exports ("First Name", "Last Name", "E-mail Address", "Nickname" and more
// columns, every field quoted) into the address book page of a form, as the wizard does (the
// duplicate checks and the page's list refilled once at the end included), at 1,000, 10,000
// and 100,000 contacts, beside libcsv (Debian's libcsv-dev) reading the same file and building
// the same records (nickname, the name joined from its three parts, the address) in each
// round, the two interleaved (reported: both medians and the ratio, in real time and in the
// thread's processor time, `*_cpu_ms` and `cpu_ratio`; the goal is at most 2x);
// the same file again when every contact is already there (every row a duplicate); and the
// export of an address book of 10,000 contacts. Items are contacts. Windows are offscreen
// unless QT_QPA_PLATFORM says otherwise; the home folder is a temporary one of the run.
#include <benchmark/benchmark.h>

#include <csv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "contacts/importexport.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/trace.h"

namespace {

constexpr int kContacts = 10000; // unless the benchmark's argument says otherwise

struct Setting {
    std::filesystem::path folder;
    std::unique_ptr<TPreferences> prefs;
    TIForm* form = nullptr;
    std::unique_ptr<TAddressBookPage> page;
    std::string csv;
    explicit Setting(int count = kContacts) {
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
        for (int i = 0; i < count; ++i) {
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

// What libcsv's reading builds of each row: the record the import makes of it.
struct Record {
    std::string nickname, name, email;
};

struct CsvReading {
    std::vector<std::string> fields;
    std::vector<Record> records;
    int first = -1, middle = -1, last = -1, email = -1, nickname = -1;
    bool header = true;
};

void OnField(void* data, size_t length, void* reading) {
    static_cast<CsvReading*>(reading)->fields.emplace_back(static_cast<const char*>(data), length);
}

void OnRow(int, void* context) {
    CsvReading& r = *static_cast<CsvReading*>(context);
    if (r.header) {
        for (int i = 0; i < static_cast<int>(r.fields.size()); ++i) {
            const std::string& f = r.fields[static_cast<size_t>(i)];
            if (f == "First Name") r.first = i;
            if (f == "Middle Name") r.middle = i;
            if (f == "Last Name") r.last = i;
            if (f == "E-mail Address") r.email = i;
            if (f == "Nickname") r.nickname = i;
        }
        r.header = false;
    } else {
        const auto field = [&](int i) {
            return i >= 0 && i < static_cast<int>(r.fields.size())
                       ? r.fields[static_cast<size_t>(i)]
                       : std::string();
        };
        Record record;
        record.nickname = field(r.nickname);
        record.email = field(r.email);
        for (int part : {r.first, r.middle, r.last}) {
            const std::string value = field(part);
            if (value.empty()) continue;
            if (!record.name.empty()) record.name += ' ';
            record.name += value;
        }
        r.records.push_back(std::move(record));
    }
    r.fields.clear();
}

// libcsv reading the file in blocks and building the records: their number, or -1.
long LibcsvRecords(const std::string& path) {
    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0) return -1;
    CsvReading reading;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    char block[65536];
    size_t got = 0;
    bool ok = true;
    while (ok && (got = std::fread(block, 1, sizeof block, file)) > 0)
        ok = csv_parse(&parser, block, got, OnField, OnRow, &reading) == got;
    std::fclose(file);
    ok = ok && csv_fini(&parser, OnField, OnRow, &reading) == 0;
    csv_free(&parser);
    return ok ? static_cast<long>(reading.records.size()) : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The calling thread's processor time in seconds.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ImportNewContacts(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Setting s(count);
    std::vector<double> ours, theirs, our_cpus, their_cpus;
    int round = 0;
    for (auto _ : state) {
        // The page takes the emptied book as it does when it is shown, so that its duplicate
        // check forgets the contacts of the round before.
        Contacts.SetCount(0);
        s.page->Fill("");
        AnsiString result;
        const auto import = [&] {
            const double cpu = ThreadSeconds();
            const auto begin = std::chrono::steady_clock::now();
            result = ImportContacts(s.csv.c_str());
            ours.push_back(Seconds(begin));
            our_cpus.push_back(ThreadSeconds() - cpu);
        };
        long records = 0;
        const auto libcsv = [&] {
            const double cpu = ThreadSeconds();
            const auto begin = std::chrono::steady_clock::now();
            records = LibcsvRecords(s.csv);
            theirs.push_back(Seconds(begin));
            their_cpus.push_back(ThreadSeconds() - cpu);
        };
        if (++round % 2) {
            import();
            libcsv();
        } else {
            libcsv();
            import();
        }
        state.SetIterationTime(ours.back());
        if (s.page->ContactCopy.Count() != count) {
            state.SkipWithError(result.c_str());
            break;
        }
        if (records != count) {
            state.SkipWithError("libcsv did not read every record");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["import_ms"] = Median(ours) * 1000;
    state.counters["libcsv_ms"] = Median(theirs) * 1000;
    state.counters["ratio"] = Median(ours) / std::max(Median(theirs), 1e-9);
    state.counters["import_cpu_ms"] = Median(our_cpus) * 1000;
    state.counters["libcsv_cpu_ms"] = Median(their_cpus) * 1000;
    state.counters["cpu_ratio"] = Median(our_cpus) / std::max(Median(their_cpus), 1e-9);
}
BENCHMARK(BM_ImportNewContacts)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    // Applying the default preferences writes into the user's home folder (the "Send To"
    // entry, Qt's settings and cache): the benchmark gives them a home folder of its own,
    // removed at the end, so that a run leaves the real one as it was.
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path home = std::filesystem::path(tmp ? tmp : "/tmp") /
                                       ("bench_csvimport_home." + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    for (const char* name :
         {"USERPROFILE", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
    fmsg_init(250); // as the program starts it: the default ring
    Application->Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fmsg_free();
    std::filesystem::remove_all(home);
    return 0;
}
