// Speed of the shared files window on a folder of 10,000 items: selecting a row as the list
// reports it (the selection moved to the next row, then the settings panel filled for it, as
// the list's OnSelectItem does), beside the same selection with no panel fill; and deleting
// all 10,000 selected files (Delete with its question turned off: the trash, the records
// marked, the rescan started and the list read again), beside `trash-put` of the same paths
// started as one process. The desktop's trash is in the benchmark's own XDG_DATA_HOME under
// $TMPDIR (or /tmp), emptied between passes; windows are offscreen unless QT_QPA_PLATFORM says
// otherwise. Interleave the four with --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "sharing/putfile.h"
#include "sync/session.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 10000;

fs::path Root() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "quillmate-bench-sharedpanel";
}

std::string Name(int i) {
    return "file" + std::to_string(10000 + i) + ".txt";
}

// The account, its preferences and the shared folder, made once.
struct Setting {
    Setting() {
        fs::remove_all(Root());
        fs::create_directories(Root() / "user/ann@example.org");
        fs::create_directories(Root() / "shared");
        setenv("XDG_DATA_HOME", (Root() / "data").c_str(), 1);
        prefs = std::make_unique<TPreferences>(PrefsFolders{
            (Root() / "user").string().append("/").c_str(),
            (Root() / "program").string().append("/").c_str()});
        prefs->upload_email = "ann@example.org";
        prefs->AccountsInit();
        prefs->upload_pop_server = "mail.example.org:110";
        prefs->upload_smtp_server = "mail.example.org";
        prefs->upload_smtp_auth_user = "ann";
        prefs->upload_smtp_auth_pass = "secret";
        prefs->upload_base_url = "http://web.example.org/users/ann@example.org/";
        prefs->fs_advanced_mode = true;
        prefs->putfile_confirm_delete = false;
        prefs->putfile_confirm_delete_multi = false;
        Preferences = prefs.get();
        sync_shared_folder = (Root() / "shared").c_str();
        PutFileModuleStart();
        PutFileStart(true);
    }
    std::unique_ptr<TPreferences> prefs;
};

Setting& Set() {
    static Setting* setting = new Setting;
    return *setting;
}

// The folder "Big" with its 10,000 files on disk and in the index, every one in step with the
// server, and the window's list showing it.
void MakeFolder(bool files_on_disk) {
    Set();
    XFileClear();
    const fs::path folder = Root() / "shared/Big";
    fs::remove_all(folder);
    fs::create_directories(folder);
    XFileIndex top;
    top.name = "Big/";
    top.saved_on_server = true;
    XFileAdd(top, true);
    for (int i = 0; i < kItems; ++i) {
        if (files_on_disk) std::ofstream(folder / Name(i)) << "data " << i;
        XFileIndex r;
        r.name = ("Big/" + Name(i)).c_str();
        r.size = 6;
        r.saved_on_server = true;
        r.info_saved_on_server = true;
        XFileAdd(r, true);
    }
    PutFile->UploadList->SetFolder("Big");
}

void EmptyTrash() {
    fs::remove_all(Root() / "data/Trash");
}

// Moves the selection to the next row, as the down arrow does; with fill the panel is filled
// for it as the list's report does.
void SelectRows(benchmark::State& state, bool fill) {
    MakeFolder(false);
    TListItems* items = PutFile->UploadList->Items();
    if (items->Count() != kItems) {
        state.SkipWithError("the folder's rows are not listed");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        PutFile->UploadList->ClearSelection();
        TListItem* row = items->Item(i);
        row->SetSelected(true);
        if (fill) PutFile->UploadListSelectItem(row->Caption());
        i = (i + 1) % kItems;
    }
    state.counters["rows"] = items->Count();
    state.SetItemsProcessed(state.iterations());
}

void BM_SelectRowFillingTheSettings(benchmark::State& state) {
    SelectRows(state, true);
}
BENCHMARK(BM_SelectRowFillingTheSettings)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SelectRowPlain(benchmark::State& state) {
    SelectRows(state, false);
}
BENCHMARK(BM_SelectRowPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DeleteTenThousandSelectedFiles(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        EmptyTrash();
        MakeFolder(true);
        AList<AnsiString> all;
        for (int i = 0; i < kItems; ++i)
            all.Add(Name(i).c_str());
        PutFile->UploadList->SetSelectedFiles(all);
        state.ResumeTiming();
        PutFile->DeleteKeyPress(nullptr);
        state.PauseTiming();
        int deleted = 0;
        for (int i = 0; i < XFiles.Count(); ++i)
            deleted += XFiles.Item(i).deleted;
        state.counters["marked"] = deleted;
        state.counters["left"] = static_cast<double>(std::distance(
            fs::directory_iterator(Root() / "shared/Big"), fs::directory_iterator()));
        SyncRescanTestingReset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DeleteTenThousandSelectedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrashPutSamePaths(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        EmptyTrash();
        MakeFolder(true);
        std::vector<std::string> paths{"trash-put"};
        for (int i = 0; i < kItems; ++i)
            paths.push_back((Root() / "shared/Big" / Name(i)).string());
        std::vector<const char*> argv;
        for (const std::string& p : paths)
            argv.push_back(p.c_str());
        argv.push_back(nullptr);
        rtl_spawn_options options;
        options.quiet = true;
        state.ResumeTiming();
        int pid = 0;
        if (rtl_spawn(argv.data(), options, &pid) != 0) {
            state.SkipWithError("trash-put cannot be started");
            return;
        }
        rtl_spawn_wait(pid, -1, nullptr);
        state.PauseTiming();
        state.counters["left"] = static_cast<double>(std::distance(
            fs::directory_iterator(Root() / "shared/Big"), fs::directory_iterator()));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TrashPutSamePaths)->Unit(benchmark::kMillisecond)->UseRealTime();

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
