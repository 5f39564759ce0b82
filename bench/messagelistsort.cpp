// Speed of the message list's sort: the bucket sort of a shown list of 1,000,000 rows by each
// column (Date, From/To, Subject), with the list's own workspace kept between runs as the
// window keeps it, beside std::sort of the same order table by the same comparison. Items are
// rows. The goal: the bucket sort takes at most std::sort's time.
#include <benchmark/benchmark.h>

#include "baselib/text.h"
#include "mail/listsort.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;

// A million rows of a mailbox: dates over ten years, some thousand correspondents, subjects
// with reply prefixes and repeats; the texts live as long as the run.
const std::vector<std::string>& Texts() {
    static std::vector<std::string> texts = [] {
        std::mt19937 random(7);
        const char* names[] = {"Ann",   "bob",  "Carol", "dave",         "Eve",
                               "Frank", "gail", "Hugo",  "\xC3\x89mile", "Ida"};
        const char* words[] = {"Re: ", "Lunch", "report", "Fwd: ", "meeting", "invoice", "Hello"};
        std::vector<std::string> out;
        for (int i = 0; i < 4000; ++i)
            out.push_back(std::string(names[random() % 10]) + " " + std::to_string(random() % 500) +
                          " " + words[random() % 7] + words[random() % 7]);
        return out;
    }();
    return texts;
}

void FillShownList() {
    MessageShownList& l = MessageShownListGet();
    if (l.count == kRows) return;
    l.count = 0;
    std::mt19937 random(11);
    const std::vector<std::string>& texts = Texts();
    for (int i = 0; i < kRows; ++i)
        MessageShownListAdd(i, 1100000000 - static_cast<int32_t>(random() % (10 * 365 * 86400)),
                            texts[random() % texts.size()].c_str(),
                            texts[random() % texts.size()].c_str());
}

void BM_BucketSort(benchmark::State& state) {
    FillShownList();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DoSort(column, false);
        benchmark::DoNotOptimize(MessageShownListGet().order[0]);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same order by the same criteria, descending, through std::sort.
void BM_StdSort(benchmark::State& state) {
    FillShownList();
    const int column = static_cast<int>(state.range(0));
    MessageShownList& l = MessageShownListGet();
    auto descending = [&](int a, int b) {
        const int date = l.date[b] < l.date[a] ? -1 : l.date[b] > l.date[a] ? 1 : 0;
        const int from = text_casecmp(l.to_from[b], l.to_from[a]);
        const int subject = text_casecmp(l.subject[b], l.subject[a]);
        const int c = column == 0   ? (date   ? date
                                       : from ? from
                                              : subject)
                      : column == 1 ? (from   ? from
                                       : date ? date
                                              : subject)
                                    : (subject ? subject
                                       : date  ? date
                                               : from);
        return c < 0;
    };
    for (auto _ : state) {
        for (int i = 0; i < l.count; ++i)
            l.order[i] = i;
        std::sort(l.order, l.order + l.count, descending);
        benchmark::DoNotOptimize(l.order[0]);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_BucketSort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
