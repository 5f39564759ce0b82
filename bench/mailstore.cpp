// Speed of the message store's folder files: loading a folder of 100,000 messages (the index
// read and every record completed) beside reading the same index file with the whole-line
// reader alone; appending 10,000 messages beside plain writes of the same bytes; and reading
// and parsing 100,000 stored messages beside the MIME reader over the same texts, with the
// peak memory of that pass. Items are messages. The data folder lies in a temporary folder, never
// the user's.
#include <benchmark/benchmark.h>

#include "baselib/linereader.h"
#include "mail/cache.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/unseen.h"

#include "net/mimeparse.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kLoaded = 100000;
constexpr int kAppended = 10000;

std::filesystem::path BenchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "bench_mailstore";
}

// Points the user data folder into the bench's own folder (the first call of the run fixes
// it) and starts with no mail folder.
void FreshStore() {
    static bool placed = false;
    if (!placed) {
        std::filesystem::remove_all(BenchRoot());
        setenv("XDG_DATA_HOME", (BenchRoot() / "data").c_str(), 1);
        setenv("HOME", (BenchRoot() / "home").c_str(), 1);
        placed = true;
    }
    MessagesFreeAll();
    std::filesystem::remove_all(MessageFolderFile("").c_str());
}

AList<EmailAccount> OneAccount() {
    AList<EmailAccount> accounts;
    EmailAccount account;
    account.name = "bench@example.com";
    accounts.Add(account);
    return accounts;
}

std::string Message(int i) {
    return "From: Sender " + std::to_string(i % 97) + " <sender" + std::to_string(i % 97) +
           "@example.com>\r\nTo: Me <me@example.com>, other@example.com\r\nSubject: Message " +
           std::to_string(i) +
           " about the plans\r\nDate: Mon, 08 Nov 2004 10:00:00 +0000\r\n"
           "Message-ID: <" +
           std::to_string(i) + "@example.com>\r\n\r\n" + std::string(400, 'b') +
           "\r\nFrom the desk of\r\nbye\r\n";
}

const char kInbox[] = "bench@example.com/Inbox";

void BM_LoadFolderOf100000(benchmark::State& state) {
    FreshStore();
    MessagesLoad(OneAccount());
    for (int i = 0; i < kLoaded; ++i) {
        if (!MessageAdd(kInbox, Message(i).c_str(), MessageReadFlags(), false, false, nullptr)) {
            state.SkipWithError("the folder could not be filled");
            return;
        }
    }
    MessagesFreeAll();
    for (auto _ : state) {
        MessagesLoad(OneAccount());
        if (MessageFolderFind(kInbox)->messages.Count() != kLoaded)
            state.SkipWithError("the folder did not load whole");
        state.PauseTiming();
        MessagesFreeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoaded);
}
BENCHMARK(BM_LoadFolderOf100000)->Unit(benchmark::kMillisecond);

// The yardstick: the same index file read line by line, nothing done with the lines.
void BM_ReadSameIndexWithLineReader(benchmark::State& state) {
    const std::string path = MessageFolderFile(kInbox, true).c_str();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("run with the load benchmark first");
        return;
    }
    for (auto _ : state) {
        LineReader reader(path.c_str());
        std::string line;
        size_t lines = 0;
        while (reader.Next(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kLoaded);
}
BENCHMARK(BM_ReadSameIndexWithLineReader)->Unit(benchmark::kMillisecond);

void BM_Append10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshStore();
        MessagesLoad(OneAccount());
        state.ResumeTiming();
        for (int i = 0; i < kAppended; ++i)
            MessageAdd(kInbox, Message(i).c_str(), MessageReadFlags(), false, false, nullptr);
        MessageFoldersFlush();
    }
    state.SetItemsProcessed(state.iterations() * kAppended);
}
BENCHMARK(BM_Append10000)->Unit(benchmark::kMillisecond);

// The yardstick: the bytes the append wrote, written by plain unbuffered writes of one
// message's data and one record each, as many writes as the store makes.
void BM_PlainWritesOfTheSameBytes(benchmark::State& state) {
    FreshStore();
    MessagesLoad(OneAccount());
    for (int i = 0; i < kAppended; ++i)
        MessageAdd(kInbox, Message(i).c_str(), MessageReadFlags(), false, false, nullptr);
    const MESSAGE_FOLDER& folder = *MessageFolderFind(kInbox);
    std::vector<std::string> data, records;
    {
        std::FILE* in = std::fopen(MessageFolderFile(kInbox, false).c_str(), "rb");
        for (int i = 0; i < kAppended; ++i) {
            const MessageIndex& r = folder.messages.Item(i);
            const int64_t end = i + 1 < kAppended ? folder.messages.Item(i + 1).data_offset
                                                  : r.data_offset + r.data_length + 200;
            std::string chunk(size_t(end - r.data_offset), '\0');
            std::fseek(in, long(r.data_offset), SEEK_SET);
            chunk.resize(std::fread(chunk.data(), 1, chunk.size(), in));
            data.push_back(chunk);
            records.push_back(MessageIndexEncode(r));
        }
        std::fclose(in);
    }
    MessagesFreeAll();
    const std::filesystem::path plain = BenchRoot() / "plain";
    std::filesystem::create_directories(plain);
    for (auto _ : state) {
        std::FILE* index = std::fopen((plain / "x.index").c_str(), "wb");
        std::FILE* bytes = std::fopen((plain / "x.data").c_str(), "wb");
        std::setvbuf(index, nullptr, _IONBF, 0);
        std::setvbuf(bytes, nullptr, _IONBF, 0);
        for (int i = 0; i < kAppended; ++i) {
            std::fwrite(data[i].data(), 1, data[i].size(), bytes);
            std::fwrite(records[i].data(), 1, records[i].size(), index);
        }
        std::fclose(index);
        std::fclose(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kAppended);
}
BENCHMARK(BM_PlainWritesOfTheSameBytes)->Unit(benchmark::kMillisecond);

// The peak resident memory of the process so far, in kilobytes (VmHWM).
long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Every stored message read back from the data file and parsed whole (bodies and parts), as
// a search through every body does; the cache keeps at most its limit of them. The counter
// peak_kb is the process's peak resident memory after the pass.
void BM_ReadAndParse100000(benchmark::State& state) {
    FreshStore();
    MessagesLoad(OneAccount());
    for (int i = 0; i < kLoaded; ++i)
        MessageAdd(kInbox, Message(i).c_str(), MessageReadFlags(), false, false, nullptr);
    MessagesFreeAll();
    MessagesLoad(OneAccount());
    const MESSAGE_FOLDER& folder = *MessageFolderFind(kInbox);
    for (auto _ : state) {
        state.PauseTiming();
        msg_cache_free();
        state.ResumeTiming();
        for (int i = 0; i < folder.messages.Count(); ++i) {
            if (!MessageGet(folder.messages.Item(i).id, false)) {
                state.SkipWithError("a message could not be read");
                return;
            }
        }
    }
    state.counters["peak_kb"] = double(PeakKilobytes());
    state.counters["cached"] = double(msg_cache_count());
    state.SetItemsProcessed(state.iterations() * kLoaded);
}
BENCHMARK(BM_ReadAndParse100000)->Unit(benchmark::kMillisecond);

// The yardstick: the MIME reader alone over the same message texts, held in memory.
void BM_MimeReaderOverTheSameBytes(benchmark::State& state) {
    std::vector<std::vector<char>> texts;
    for (int i = 0; i < kLoaded; ++i) {
        const std::string m = Message(i);
        texts.emplace_back(m.begin(), m.end());
        texts.back().push_back('\0');
    }
    std::vector<char> out;
    for (auto _ : state) {
        for (auto& text : texts) {
            out.resize(size_t(mime_output_size(text.data())));
            MimeState mime;
            mime_start(text.data(), out.data(), (long long)out.size(), &mime);
            while (mime_next_part(&mime) == 1) {
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoaded);
}
BENCHMARK(BM_MimeReaderOverTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
