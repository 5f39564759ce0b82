// A bucket sort for large tables (the message list's up to a million rows): the elements are
// spread over buckets by an integer key that orders them as the comparison does, each bucket
// is sorted with the run-time quicksort, and the buckets are joined in key order. With about
// two buckets per element most buckets hold one or two elements, so the work stays near
// linear.
//
// A workspace (BucketSortHandle) keeps its memory between sorts: one block pool from which
// the output array and the bucket arrays are taken, grown by half as much again whenever a
// sort needs more, so that repeated sorts up to the same size allocate nothing. A cleared
// workspace is valid and holds nothing yet.
//
// Soundness: keys are taken as 64-bit differences, so any pair of 32-bit keys works; every
// bucket index is kept inside the bucket arrays; the arrays are sized with the platform's
// pointer width; counts below 5, bucket numbers below 2 and tables whose keys are all equal go
// to one quicksort. A key function that does not agree with the comparison gives an order
// that is sorted inside each bucket and by key across buckets.
#pragma once

struct pool;

struct BucketSortHandle {
    ::pool* memory = nullptr;    // the block pool everything below comes from
    int** buckets = nullptr;     // per bucket: the positions of its elements
    char* output = nullptr;      // the elements in their final order before the copy back
    int output_capacity = 0;     // in elements of output_element_size bytes
    int* counts = nullptr;       // per bucket: elements in it
    int* capacities = nullptr;   // per bucket: room of its array
    int bucket_number = 0;       // buckets the three arrays hold
    int output_element_size = 0; // the element size the output array was sized for
};

using BucketCompare = int (*)(const void* a, const void* b);
using BucketKey = int (*)(const void* element);

// What the last sort did, for the debug log and tests.
struct BucketSortStats {
    int quicksort_calls = 0; // quicksorts of a bucket or of the whole table
    int bucket_resizes = 0;  // bucket arrays that had to double
    bool whole_quicksort = false;
};

// Sorts count elements of size bytes at array in place. workspace may be null (the memory
// is then taken and freed by this call). buckets is the number of buckets to use.
void bucket_sort(BucketSortHandle* workspace, void* array, int count, int size, int buckets,
                 BucketCompare compare, BucketKey key);
// Frees the workspace's pool and clears it; nothing for null.
void bucket_sort_handle_free(BucketSortHandle* workspace);
// The statistics of the last bucket_sort of this thread.
const BucketSortStats& bucket_sort_last_stats();
