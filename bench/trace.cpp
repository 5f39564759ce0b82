// The cost of the trace service on its hot paths: a traced call and return, and the stack
// text that the memory tracker takes at every allocation. Built like a traced unit.
#include <benchmark/benchmark.h>

#include "runtime/trace.h"

namespace {

int g_sink = 0;

void TracedLeaf(int i) {
    QM_TRACE();
    g_sink += i;
}

template <int N> void Nest(benchmark::State& state) {
    QM_TRACE();
    if constexpr (N > 0) {
        Nest<N - 1>(state);
    } else {
        char buffer[500];
        for (auto _ : state) {
            fmsg_stack(buffer, 499);
            benchmark::DoNotOptimize(buffer);
        }
    }
}

void TracedCall(benchmark::State& state) {
    fmsg_init(250);
    int i = 0;
    for (auto _ : state)
        TracedLeaf(i++);
    fmsg_free();
}
BENCHMARK(TracedCall);

void StackTextAtAllocation(benchmark::State& state) {
    fmsg_init(250);
    Nest<48>(state);
    fmsg_free();
}
BENCHMARK(StackTextAtAllocation);

} // namespace

BENCHMARK_MAIN();
