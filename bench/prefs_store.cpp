// Speed of the preference files: loading the whole table (139 entries, every one changed
// from its default, in the local and the global file) and saving it again, and the same with
// a global file that also holds 10,000 lines of keys no entry takes, which are kept and
// written back. Real files in a temporary folder; the password is left empty so that the
// data protection's key holder does not enter the figures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "prefs/store/preferences.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : "/tmp") / ("qm-bench-prefs-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder / "user");
    fs::create_directories(folder / "program");
    return folder;
}

PrefsFolders FoldersOf(const fs::path& folder) {
    return {AnsiString((folder / "user").string() + "/"),
            AnsiString((folder / "program").string() + "/")};
}

// Files holding every entry with a value of its own: written by a store whose values were
// all changed.
void WriteFullFiles(const fs::path& folder, int unknown_lines) {
    TPreferences p(FoldersOf(folder));
    p.PrefsCreate();
    p.CreateDefaultFiles();
    for (AList<PrefEntry>* list :
         {&p.check_entries, &p.radio_entries, &p.int_entries, &p.combo_entries, &p.text_entries,
          &p.memo_entries, &p.list_entries, &p.win_info_entries}) {
        for (int i = 0; i < list->Count(); ++i) {
            PrefEntry& e = list->Item(i);
            if (e.key == "upload_smtp_auth_pass") continue;
            if (e.bool_value) *e.bool_value = !*e.bool_value;
            if (e.int_value) *e.int_value += 7;
            if (e.text_value) *e.text_value = "value: of " + e.key + " with \\ and more text";
            if (e.list_value) {
                e.list_value->Add("first item of " + e.key);
                e.list_value->Add("second: item");
            }
            if (e.win_value) *e.win_value = WinInfo{800, 600, 10, 20, 2};
        }
    }
    p.SaveDo();
    if (unknown_lines > 0) {
        std::ofstream out(folder / "user" / "Quillmate_Global_Prefs.txt",
                          std::ios::binary | std::ios::app);
        for (int i = 0; i < unknown_lines; ++i)
            out << 1765000000 + i << ":future_key_" << i << " a value of a newer version:\r\n";
    }
}

void LoadAndSave(benchmark::State& state, int unknown_lines) {
    const fs::path folder = Folder(std::to_string(unknown_lines));
    WriteFullFiles(folder, unknown_lines);
    const auto bytes = fs::file_size(folder / "user" / "Quillmate_Global_Prefs.txt") +
                       fs::file_size(folder / "user" / "Quillmate_Local_Prefs.txt");
    for (auto _ : state) {
        TPreferences p(FoldersOf(folder));
        p.Load();
        // One change, so that the save writes both files whole.
        p.calendar_splitter_position ^= 1;
        p.Save();
        benchmark::DoNotOptimize(p.unknown_global_lines.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * 2);
    fs::remove_all(folder);
}

void BM_LoadAndSaveTheWholeTable(benchmark::State& state) {
    LoadAndSave(state, 0);
}
BENCHMARK(BM_LoadAndSaveTheWholeTable)->Unit(benchmark::kMicrosecond);

void BM_LoadAndSaveWithTenThousandUnknownLines(benchmark::State& state) {
    LoadAndSave(state, 10000);
}
BENCHMARK(BM_LoadAndSaveWithTenThousandUnknownLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
