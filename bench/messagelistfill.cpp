// Speed of the message list's fill: the whole fill of the list window (the full list, the walk
// of the folder, the shown list and its sort) over a folder of 1,000,000 messages, beside the
// bucket sort of the same keys alone; and a slow search (bodies read back from the folder's
// data file through the message cache) over 100,000 stored messages, beside `grep -c` of the
// same word over that data file, with the peak resident memory of the search. Items are
// messages. The window is offscreen; the store lives in a folder of its own that the run
// removes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/procstatus.h"
#include "controls/iedit.h"
#include "controls/itreeview.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/listsort.h"
#include "mail/messagelist.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"

namespace {

constexpr int kFillMessages = 1000000;

// One whole fill, run now: a queued fill request (the window's own at its making) would stop
// it in its first turn of the loop and fill again.
void Fill() {
    MakeCallSoonCancel(TNotifyEvent(MessageList, &TMessageList::FillListDo), MessageList);
    MessageList->FillListDo();
    MakeCallSoonCancel(TNotifyEvent(MessageList, &TMessageList::FillListDo), MessageList);
}
constexpr int kSearchMessages = 100000;

void SelectFolder(const char* name) {
    const int number = MessageFolderFind(name)->number;
    TTreeNodes* nodes = MessageList->FolderList->Items();
    for (int i = 0; i < nodes->Count(); ++i)
        if (reinterpret_cast<intptr_t>(nodes->Item(i)->Data()) == number) {
            ++MessageList->folderSelecting;
            MessageList->FolderList->SetSelected(nodes->Item(i));
            --MessageList->folderSelecting;
        }
}

// The store: "big" holds 1,000,000 records in memory only (the fill reads nothing else of
// them), "disk" 100,000 messages written to its files, one in ten with the word in its body.
void MakeStore() {
    static bool made = false;
    if (made) return;
    made = true;
    AList<EmailAccount> accounts;
    EmailAccount account;
    account.name = "bench";
    accounts.Add(account);
    MessagesLoad(accounts);
    MessageFolderAdd(0, "bench/big", kFolderOther);
    MessageFolderAdd(0, "bench/disk", kFolderOther);
    static const char* names[] = {"Ann Example", "Bob", "Carol", "Dave", "Eve"};
    static const char* subjects[] = {"Lunch", "Re: report", "Meeting", "Invoice", "Hello"};
    MESSAGE_FOLDER* big = MessageFolderFind("bench/big");
    for (int i = 0; i < kFillMessages; ++i) {
        MessageIndex record;
        record.date = 1100000000 - i * 37;
        record.from = record.to_from = names[i % 5];
        record.to = "me@example.com";
        record.subject = subjects[(i / 5) % 5];
        record.read = true;
        record.folder_number = big->number;
        record.position = i;
        record.id = MessageFolderIndexToID(*big, i);
        big->messages.Add(record);
    }
    big->count = kFillMessages;
    for (int i = 0; i < kSearchMessages; ++i) {
        const std::string text = "From: " + std::string(names[i % 5]) +
                                 " <x@example.org>\r\nTo: me@example.com\r\nSubject: " +
                                 subjects[i % 5] + "\r\nDate: Tue, 09 Nov 2004 11:00:00 +0000\r\n\r\n" +
                                 "A body of a few words" + (i % 10 == 0 ? " with a zebra" : "") +
                                 " in it.\r\n";
        MessageAdd("bench/disk", text.c_str(), MessageReadFlags(), false, false, nullptr);
    }
    MessageFoldersFlush();
    QuillmateFindMessageListWindow();
}

void BM_FillListOf1000000(benchmark::State& state) {
    MakeStore();
    SelectFolder("bench/big");
    MessageList->SearchFor->SetText("");
    for (auto _ : state) {
        Fill();
        benchmark::DoNotOptimize(MessageShownListGet().count);
    }
    state.counters["shown"] = MessageShownListGet().count;
    state.SetItemsProcessed(state.iterations() * kFillMessages);
}

// The sort of the same keys alone (the shown list as the fill left it, by date).
void BM_BucketSortOf1000000(benchmark::State& state) {
    MakeStore();
    SelectFolder("bench/big");
    MessageList->SearchFor->SetText("");
    Fill();
    for (auto _ : state) {
        DoSort(0, false);
        benchmark::DoNotOptimize(MessageShownListGet().order[0]);
    }
    state.SetItemsProcessed(state.iterations() * MessageShownListGet().count);
}

void BM_SlowSearchOf100000(benchmark::State& state) {
    MakeStore();
    SelectFolder("bench/disk");
    MessageList->SearchFor->SetText("zebra");
    ResetPeakMemory();
    const long before = ProcMemoryKb("VmRSS:");
    for (auto _ : state) {
        MessageList->slow_search = true;
        Fill();
        benchmark::DoNotOptimize(MessageShownListGet().count);
    }
    state.counters["found"] = MessageShownListGet().count;
    state.counters["peak_rss_kb"] = ProcMemoryKb("VmHWM:");
    state.counters["peak_above_start_kb"] = ProcMemoryKb("VmHWM:") - before;
    state.SetItemsProcessed(state.iterations() * kSearchMessages);
}

void BM_GrepCountOf100000(benchmark::State& state) {
    MakeStore();
    const std::string data = MessageFolderFile("bench/disk", false).c_str();
    const std::string command = "grep -c zebra '" + data + "' > /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    state.SetItemsProcessed(state.iterations() * kSearchMessages);
}

} // namespace

BENCHMARK(BM_FillListOf1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BucketSortOf1000000)->Unit(benchmark::kMillisecond);
// Wall-clock time for these two: grep runs in a process of its own, whose CPU time the
// benchmark's own CPU clock never sees.
BENCHMARK(BM_SlowSearchOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepCountOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // A home of its own, offscreen windows.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("qm-bench-fill-" + std::to_string(std::rand()));
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TPreferences preferences({"/nonexistent-user/", "/nonexistent-program/"});
    Preferences = &preferences;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete MessageList;
    MessagesFreeAll();
    Preferences = nullptr;
    std::filesystem::remove_all(home);
    return 0;
}
