// Speed of the explorer list on a folder of 10,000 files, beside `ls -l` listing the same
// folder: entering the folder (listing, size and time texts, rows sorted by name in a shown
// list, the folder watcher started), a rescan of the unchanged folder (one listing and a
// comparison), and `ls -l` started as a process with its output thrown away. The folder is
// built once under $TMPDIR (or /tmp) in "quillmate-bench-explorer" and kept for later runs.
// Windows are offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "controls/iexplorer.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "runtime/trace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

const std::string& Folder() {
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        fs::path path = fs::path(tmp && *tmp ? tmp : "/tmp") / "quillmate-bench-explorer";
        fs::path files = path / "files";
        fs::path done = path / "complete";
        if (!fs::exists(done)) {
            fs::remove_all(path);
            fs::create_directories(files);
            for (int i = 0; i < kFiles; ++i)
                std::ofstream(files / ("file" + std::to_string(i) + ".txt"))
                    << std::string(i % 5000, 'x');
            std::ofstream(done) << "ok";
        }
        return files.string();
    }();
    return root;
}

// A shown list of the explorer's three columns, sorted by name.
struct ShownExplorer {
    ShownExplorer() {
        form.SetBounds(0, 0, 800, 600);
        list = new IExplorer(&form);
        list->SetBounds(0, 0, 780, 580);
        for (int i = 0; i < 3; ++i)
            list->Columns()->Add()->SetWidth(200);
        list->SetParent(&form);
        form.Show();
        list->SetShowColumnSortingArrows(true);
        list->SetSortColumn(0);
    }
    TForm form{nullptr};
    IExplorer* list = nullptr;
};

void BM_ExplorerEntersFolder(benchmark::State& state) {
    const AnsiString folder = Folder().c_str();
    ShownExplorer shown;
    for (auto _ : state) {
        shown.list->SetFolder(AnsiString());
        if (!shown.list->SetFolder(folder)) state.SkipWithError("folder not listed");
        benchmark::DoNotOptimize(shown.list->Items()->Count());
    }
    state.counters["rows"] = shown.list->Items()->Count();
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExplorerEntersFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExplorerRescansUnchangedFolder(benchmark::State& state) {
    ShownExplorer shown;
    shown.list->SetFolder(Folder().c_str());
    for (auto _ : state) {
        shown.list->ScanFolder(false);
        benchmark::DoNotOptimize(shown.list->Items()->Count());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExplorerRescansUnchangedFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsLongSameFolder(benchmark::State& state) {
    const std::string folder = Folder();
    const char* argv[] = {"ls", "-l", folder.c_str(), nullptr};
    rtl_spawn_options options;
    options.quiet = true;
    for (auto _ : state) {
        int pid = 0;
        if (rtl_spawn(argv, options, &pid) != 0) {
            state.SkipWithError("ls cannot be started");
            return;
        }
        rtl_spawn_wait(pid, -1, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LsLongSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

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
