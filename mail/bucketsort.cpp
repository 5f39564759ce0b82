// The bucket sort (see bucketsort.h).
#include "mail/bucketsort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/pool.h"
#include "runtime/assertions.h"
#include "runtime/log.h"

namespace {

// Sorts by copying through a second array. One pass reads the keys and finds their smallest and
// largest value, a second puts each element's position into the bucket of its key. The buckets are
// then copied one after another into the output array, sorted there in place, and the whole is
// copied back. The pool behind these arrays belongs to the caller's workspace, or to the single
// call when there is none.
constexpr int kPoolFirstBlock = 1000;
constexpr int kLocalSwap = 100;

thread_local BucketSortStats last_stats;

// Only forgets the pointers; the pool has to be freed before this, as it owns all they point to.
void ClearHandle(BucketSortHandle* workspace) {
    *workspace = BucketSortHandle();
}

template <class T> T* PoolArray(pool* p, long long count) {
    return static_cast<T*>(
        pool_alloc_aligned(p, static_cast<int>(count * static_cast<long long>(sizeof(T))),
                           static_cast<int>(alignof(T))));
}

} // namespace

const BucketSortStats& bucket_sort_last_stats() {
    return last_stats;
}

void bucket_sort_handle_free(BucketSortHandle* workspace) {
    if (!workspace) return;
    if (workspace->memory) pool_free(workspace->memory, __FILE__, __LINE__);
    ClearHandle(workspace);
}

void bucket_sort(BucketSortHandle* workspace, void* array, int count, int size, int buckets,
                 BucketCompare compare, BucketKey key) {
    last_stats = BucketSortStats();
    if (!array || count <= 1 || size <= 0) return;
    char* elements = static_cast<char*>(array);
    // The offset is computed in size_t: element 3,000,000 of 1,000 bytes each lies beyond the
    // range of an int.
    auto element = [&](int i) { return elements + static_cast<std::size_t>(i) * size; };
    auto whole_quicksort = [&] {
        std::qsort(array, static_cast<std::size_t>(count), static_cast<std::size_t>(size), compare);
        last_stats.quicksort_calls = 1;
        last_stats.whole_quicksort = true;
    };
    if (count < 5 || buckets < 2) {
        whole_quicksort();
        return;
    }

    // The keys, once each; their spread decides the buckets.
    std::vector<int> keys(static_cast<std::size_t>(count));
    int min = 0, max = 0;
    for (int i = 0; i < count; ++i) {
        const int k = key(element(i));
        keys[static_cast<std::size_t>(i)] = k;
        // The first key sets both limits; starting from 0 would give a wrong minimum for keys that
        // are all positive.
        if (i == 0 || k < min) min = k;
        if (i == 0 || k > max) max = k;
    }
    const long long spread = static_cast<long long>(max) - min;
    if (spread <= 0) {
        whole_quicksort();
        return;
    }
    // With 1000 elements in 10 buckets each array starts with room for 100; with more buckets than
    // elements the division gives 0 and the room is 2.
    const int start_capacity = std::max(2, count / buckets);

    // Memory: the workspace's, made anew when it is too small for this sort.
    pool* p = nullptr;
    if (workspace) {
        if (workspace->memory &&
            (workspace->output_capacity < count || workspace->bucket_number < buckets ||
             workspace->output_element_size != size))
            bucket_sort_handle_free(workspace);
        // Also reached after the workspace was freed just above: that cleared its pointers, so the
        // arrays below are taken anew from the new pool.
        if (!workspace->memory) workspace->memory = pool_new(kPoolFirstBlock, __FILE__, __LINE__);
        p = workspace->memory;
    } else {
        p = pool_new(kPoolFirstBlock, __FILE__, __LINE__);
    }
    char* output = workspace ? workspace->output : nullptr;
    if (!output) {
        // A workspace gets half as much again, 1500 places for 1000 elements, so a slightly larger
        // sort later still fits.
        const long long room = workspace ? static_cast<long long>(count) * 3 / 2 : count;
        output = PoolArray<char>(p, room * size);
        if (workspace) {
            workspace->output = output;
            workspace->output_capacity = static_cast<int>(room);
            workspace->output_element_size = size;
        }
    }
    int** items = workspace ? workspace->buckets : nullptr;
    int* counts = workspace ? workspace->counts : nullptr;
    int* capacities = workspace ? workspace->capacities : nullptr;
    if (!items) {
        const long long number = workspace ? static_cast<long long>(buckets) * 3 / 2 : buckets;
        items = PoolArray<int*>(p, number);
        counts = PoolArray<int>(p, number);
        capacities = PoolArray<int>(p, number);
        // The pool's blocks are zero-filled: every capacity starts at 0, every array empty.
        if (workspace) {
            workspace->buckets = items;
            workspace->counts = counts;
            workspace->capacities = capacities;
            workspace->bucket_number = static_cast<int>(number);
        }
    }
    // A reused workspace still has the counts of its last sort. The capacities are kept, because
    // the bucket arrays they describe are used again.
    std::fill(counts, counts + buckets, 0);

    // At least 1, since a spread smaller than the number of buckets would give 0 and the division
    // below would fail.
    const long long range = std::max(1LL, spread / buckets);
    for (int i = 0; i < count; ++i) {
        long long b = (static_cast<long long>(keys[static_cast<std::size_t>(i)]) - min) / range;
        // Rounding the range down can push the highest keys past the end. Keys 0 to 99 in 10
        // buckets give a range of 9, so key 99 lands in 11 and is moved to bucket 9; the order
        // between buckets still holds.
        if (b > buckets - 1) b = buckets - 1;
        const std::size_t at = static_cast<std::size_t>(b);
        if (capacities[at] == 0) {
            capacities[at] = start_capacity;
            items[at] = PoolArray<int>(p, start_capacity);
        } else if (counts[at] == capacities[at]) {
            // The old array is not given back; it stays in the pool until the pool is freed.
            const int grown = capacities[at] * 2;
            int* bigger = PoolArray<int>(p, grown);
            std::memcpy(bigger, items[at], sizeof(int) * static_cast<std::size_t>(counts[at]));
            items[at] = bigger;
            capacities[at] = grown;
            ++last_stats.bucket_resizes;
        }
        // Only the position is stored; the elements stay where they are until the copy below.
        items[at][counts[at]++] = i;
    }

    char local_swap[kLocalSwap];
    char* swap = size > kLocalSwap ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size)))
                                   : local_swap;
    int placed = 0;
    for (int b = 0; b < buckets; ++b) {
        const int n = counts[b];
        char* first = output + static_cast<std::size_t>(placed) * size;
        for (int j = 0; j < n; ++j)
            std::memcpy(output + static_cast<std::size_t>(placed + j) * size, element(items[b][j]),
                        static_cast<std::size_t>(size));
        // Two elements need one comparison and at most one swap, so no quicksort is started or
        // counted. A single element is already in place.
        if (n == 2) {
            char* second = first + size;
            if (compare(first, second) > 0) {
                std::memcpy(swap, first, static_cast<std::size_t>(size));
                std::memcpy(first, second, static_cast<std::size_t>(size));
                std::memcpy(second, swap, static_cast<std::size_t>(size));
            }
        } else if (n > 2) {
            std::qsort(first, static_cast<std::size_t>(n), static_cast<std::size_t>(size), compare);
            ++last_stats.quicksort_calls;
        }
        placed += n;
    }
    lib_assert(placed == count, __FILE__, __LINE__, "bucket sort placed every element");
    // The caller's array is unchanged until here, as the buckets refer to positions in it.
    std::memcpy(array, output, static_cast<std::size_t>(count) * size);
    dmsg("min=%d max=%d diff=%lld", min, max, spread);
    dmsg("count=%d num_buckets=%d range_per_bucket=%lld", count, buckets, range);
    dmsg("did %d bucket resizes", last_stats.bucket_resizes);
    dmsg("done=%d list_size=%d qsort calls=%d", placed, count, last_stats.quicksort_calls);
    if (swap != local_swap) std::free(swap);
    // With a workspace the pool stays for the next sort, until bucket_sort_handle_free.
    if (!workspace) pool_free(p, __FILE__, __LINE__);
}
