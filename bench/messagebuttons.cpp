// Speed of a selection change in a message list of 1,000,000 messages: setting the message
// buttons of a message window for a message in the middle of the full list (its eight
// neighbour lookups: previous and next, of anyone and of the same sender, each also unread
// only) beside
// one row's redraw (the list's data for the row, as the list asks for it when it repaints
// it); and the eight lookups alone, the first after a new sort (which works out each
// message's place and its sender's neighbours) apart from the later ones. Items are
// selections. The window is offscreen; the store lives in memory, in a home of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/listsort.h"
#include "mail/messagelist.h"
#include "mail/messagewindow.h"
#include "mail/nextmessage.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"

namespace {

constexpr int kMessages = 1000000;
constexpr int kSenders = 5000;

// "big" holds 1,000,000 read records in memory from 5,000 senders; the list window shows them
// all (the fill builds the full list too).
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
    MESSAGE_FOLDER* big = MessageFolderFind("bench/big");
    static std::string addresses[kSenders];
    for (int s = 0; s < kSenders; ++s)
        addresses[s] = "sender" + std::to_string(s) + "@example.org";
    for (int i = 0; i < kMessages; ++i) {
        MessageIndex record;
        record.date = 1100000000 - i * 37;
        record.from = record.to_from = record.from_address = addresses[i % kSenders].c_str();
        record.from_hash = msg_user_hash(record.from_address);
        record.to = "me@example.com";
        record.subject = "Hello";
        record.read = true;
        record.folder_number = big->number;
        record.position = i;
        record.id = MessageFolderIndexToID(*big, i);
        big->messages.Add(record);
    }
    big->count = kMessages;
    QuillmateFindMessageListWindow();
    MakeCallSoonCancel(TNotifyEvent(MessageList, &TMessageList::FillListDo), MessageList);
    MessageList->FillListDo();
}

TMessageWindow* Window() {
    static TMessageWindow* window = new TMessageWindow(nullptr);
    return window;
}

int Middle() {
    return MessageFolderIndexToID(*MessageFolderFind("bench/big"), kMessages / 2);
}

void BM_SelectionChangeButtonsOf1000000(benchmark::State& state) {
    MakeStore();
    const MessageIndex* record = MessageFolderRecordGet(Middle());
    MessageButtonsSet(record, Window()->MessageButtonPanel, true); // the places, once
    for (auto _ : state)
        MessageButtonsSet(record, Window()->MessageButtonPanel, true);
    state.SetItemsProcessed(state.iterations());
}

void BM_OneRowRedrawOf1000000(benchmark::State& state) {
    MakeStore();
    TListItem* item = MessageList->List->Items()->Item(kMessages / 2);
    for (auto _ : state) {
        MessageList->ListData(MessageList->List, item);
        benchmark::DoNotOptimize(item->Data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EightNeighbourLookupsOf1000000(benchmark::State& state) {
    MakeStore();
    const int id = Middle();
    MessageListNextMessage(id, false, false, false);
    for (auto _ : state)
        for (int k = 0; k < 8; ++k)
            benchmark::DoNotOptimize(MessageListNextMessage(id, k & 1, k & 2, k & 4));
    state.SetItemsProcessed(state.iterations());
}

// The first lookup after a sort of the full list: the places are worked out again.
void BM_FirstLookupAfterASortOf1000000(benchmark::State& state) {
    MakeStore();
    const int id = Middle();
    for (auto _ : state) {
        state.PauseTiming();
        DoFullListSort();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MessageListNextMessage(id, true, false, false));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_SelectionChangeButtonsOf1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRowRedrawOf1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightNeighbourLookupsOf1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLookupAfterASortOf1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A home of its own, offscreen windows.
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       ("qm-bench-buttons-" + std::to_string(std::rand()));
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TPreferences preferences({"/nonexistent-user/", "/nonexistent-program/"});
    preferences.message_show_prev_and_next_buttons = true;
    preferences.message_show_prev_and_next_buttons_same_user = true;
    Preferences = &preferences;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Window();
    delete MessageList;
    MessagesFreeAll();
    Preferences = nullptr;
    std::filesystem::remove_all(home);
    return 0;
}
