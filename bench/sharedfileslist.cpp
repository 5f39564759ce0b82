// Speed of the shared files list over a large index: 100,000 records in 1,000 top folders
// (99 files each; the first folder, in expand mode, holds 9 sub-folders of 10 files instead).
//
//   - Opening the top folder (the listing walks the whole index once and gives the 1,000
//     folder rows, with their Status, Comment and Shared Time texts, sorted into a shown list),
//     beside filling a bare explorer of the same six columns from a ready list of the same
//     rows and texts (the explorer's own work; the goal is at most 1.5 times that).
//   - Opening the expanded folder (its sub-folders' 90 files, "sub-folder\file"), beside the
//     same fill from a ready list of its rows.
//   - A status push during an upload ("Uploading 45%" for a file row of the shown folder), beside
//     one row's redraw; and the same push for the item the settings panel shows (the panel is
//     filled again each time).
//
// Each opening empties the list's rows first (outside the timing), so that every pass builds
// them; the folder sizes are computed once, before the first pass, as one computation serves
// every later listing. Windows are offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/iexplorer.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "prefs/store/preferences.h"
#include "runtime/trace.h"
#include "sharing/putfile.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindex.h"
#include "sync/xfilestatus.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesEach = 99;

std::string FolderName(int f) {
    char name[32];
    std::snprintf(name, sizeof name, "Folder %04d/", f);
    return name;
}

void MakeIndex() {
    XFileClear();
    auto add = [](const std::string& name, int64_t size) {
        XFileIndex r;
        r.name = name.c_str();
        r.size = size;
        r.local_write_time = 1700000000;
        r.server_time = 1700000000;
        r.saved_on_server = true;
        r.info_saved_on_server = true;
        XFileAdd(r, true);
    };
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = FolderName(f);
        add(folder, 0);
        if (f == 0) {
            for (int s = 0; s < 9; ++s) {
                const std::string sub = folder + "Part " + std::to_string(s) + "/";
                add(sub, 0);
                for (int i = 0; i < 10; ++i)
                    add(sub + "page " + std::to_string(i) + ".txt", 1000 + i);
            }
            continue;
        }
        for (int i = 0; i < kFilesEach; ++i)
            add(folder + "file " + std::to_string(i) + ".txt", 1000 + i);
    }
    XFiles.Item(XFileFindIndex(AnsiString(FolderName(0).c_str()), -1)).pairs.Set("u_expand", "1");
    XFileComputeFolderSizes();
}

TPutFile* Window() {
    static TPutFile* window = [] {
        MakeIndex();
        PutFileModuleStart();
        PutFileStart(false);
        PutFile->SetBounds(0, 0, 1200, 700);
        PutFile->Show();
        Application->ProcessMessages();
        return PutFile;
    }();
    return window;
}

// A shown explorer of the list's six columns, filled from a ready list.
struct ReadyExplorer : TObject {
    ReadyExplorer() {
        form.SetBounds(0, 0, 1200, 700);
        list = new IExplorer(&form);
        list->SetBounds(0, 0, 1180, 680);
        list->offset_mode = true;
        list->extra_columns = 3;
        for (int i = 0; i < 6; ++i)
            list->Columns()->Add()->SetWidth(130);
        list->SetParent(&form);
        list->OnGetFileList = TExplorerFileListEvent(this, &ReadyExplorer::Listing);
        list->OnGetExtraColumnText = TExplorerExtraTextEvent(this, &ReadyExplorer::Extra);
        form.Show();
        list->SetShowColumnSortingArrows(true);
        list->SetSortColumn(0);
    }
    AList<FileEntry> Listing(AnsiString, bool& scan_disk) {
        scan_disk = false;
        return ready;
    }
    // The texts of the row asked for (the rows are asked for in the listing's order).
    AnsiString Extra(AnsiString name, int column) {
        for (size_t k = cursor; k < texts.size() && k <= cursor + 1; ++k)
            if (texts[k].name == name) {
                cursor = k;
                return texts[k].columns[column];
            }
        return AnsiString();
    }
    TForm form{nullptr};
    IExplorer* list = nullptr;
    AList<FileEntry> ready;
    struct Texts {
        AnsiString name;
        AnsiString columns[3];
    };
    std::vector<Texts> texts;
    size_t cursor = 0;
};

void OpenFolder(benchmark::State& state, const char* folder) {
    TPutFile* w = Window();
    w->UploadList->SetFolder(folder);
    for (auto _ : state) {
        state.PauseTiming();
        w->UploadList->file_entries.Clear();
        state.ResumeTiming();
        w->UploadList->ScanFolder(true);
        benchmark::DoNotOptimize(w->UploadList->Items()->Count());
    }
    state.counters["rows"] = w->UploadList->Items()->Count();
    state.SetItemsProcessed(state.iterations() * XFiles.Count());
}

void FillFromReadyList(benchmark::State& state, const char* folder) {
    TPutFile* w = Window();
    w->UploadList->SetFolder(folder);
    ReadyExplorer ready;
    ready.ready = w->UploadList->file_entries;
    // The same rows with the same texts as the shared files list shows them.
    for (int i = 0; i < ready.ready.Count(); ++i) {
        const FileEntry& entry = ready.ready.Item(i);
        ReadyExplorer::Texts texts;
        texts.name = entry.is_folder ? entry.file_name + "/" : entry.file_name;
        TStrings* subs =
            w->UploadList->Items()->Item(w->UploadList->FindItemIndex(entry.file_name))->SubItems();
        for (int c = 0; c < 3; ++c)
            texts.columns[c] = subs->Get(c + 2);
        ready.texts.push_back(texts);
    }
    ready.list->ScanFolder(true);
    for (auto _ : state) {
        state.PauseTiming();
        ready.list->file_entries.Clear();
        ready.cursor = 0;
        state.ResumeTiming();
        ready.list->ScanFolder(true);
        benchmark::DoNotOptimize(ready.list->Items()->Count());
    }
    state.counters["rows"] = ready.list->Items()->Count();
    state.SetItemsProcessed(state.iterations() * XFiles.Count());
}

void BM_OpenTopFolderOf100000(benchmark::State& state) {
    OpenFolder(state, "");
}
void BM_FillTopFolderRowsFromReadyList(benchmark::State& state) {
    FillFromReadyList(state, "");
}
void BM_OpenExpandedFolderOf100000(benchmark::State& state) {
    OpenFolder(state, "Folder 0000");
}
void BM_FillExpandedFolderRowsFromReadyList(benchmark::State& state) {
    FillFromReadyList(state, "Folder 0000");
}

// The shown folder's file row that the upload pushes its progress for.
const char kUploading[] = "Folder 0500/file 42.txt";

void BM_StatusPushDuringUpload(benchmark::State& state) {
    TPutFile* w = Window();
    w->UploadList->SetFolder("Folder 0500");
    w->CurrentItem = "Folder 0500/";
    int percent = 0;
    for (auto _ : state) {
        const std::string text = "Uploading " + std::to_string(percent++ % 100) + "%";
        SharedFilesWindow().set_xfile_status(kUploading, text.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StatusPushForTheItemInTheSettingsPanel(benchmark::State& state) {
    TPutFile* w = Window();
    w->UploadList->SetFolder("Folder 0500");
    w->CurrentItem = kUploading;
    int percent = 0;
    for (auto _ : state) {
        const std::string text = "Uploading " + std::to_string(percent++ % 100) + "%";
        SharedFilesWindow().set_xfile_status(kUploading, text.c_str());
    }
    w->CurrentItem = AnsiString();
    state.SetItemsProcessed(state.iterations());
}

void BM_OneRowRedraw(benchmark::State& state) {
    TPutFile* w = Window();
    w->UploadList->SetFolder("Folder 0500");
    for (auto _ : state)
        w->UploadList->RedrawItem("file 42.txt");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_OpenTopFolderOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillTopFolderRowsFromReadyList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenExpandedFolderOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillExpandedFolderRowsFromReadyList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatusPushDuringUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatusPushForTheItemInTheSettingsPanel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OneRowRedraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    // A home of its own with the shared folder in it, offscreen windows.
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       ("qm-bench-sharedfiles-" + std::to_string(std::rand()));
    std::filesystem::create_directories(home / "user" / "ann@example.org");
    std::filesystem::create_directories(home / "shared");
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fmsg_init(250);
    Application->Initialize();
    {
        TPreferences preferences(
            PrefsFolders{(home / "user/").c_str(), (home / "program/").c_str()});
        preferences.upload_email = "ann@example.org";
        preferences.upload_pop_server = "mail.example.org:110";
        preferences.upload_smtp_server = "mail.example.org";
        preferences.upload_smtp_auth_user = "ann";
        preferences.upload_smtp_auth_pass = "secret";
        preferences.upload_base_url = "http://web.example.org/users/ann@example.org/";
        preferences.AccountsInit();
        Preferences = &preferences;
        sync_shared_folder = (home / "shared").c_str();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        delete PutFile;
        PutFile = nullptr;
        Preferences = nullptr;
    }
    fmsg_free();
    std::filesystem::remove_all(home);
    return 0;
}
