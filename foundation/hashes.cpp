// HashInt and the string hashes (see hashes.h).
#include "foundation/hashes.h"

#include <cstring>

#include "baselib/qpair.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// Keeps integers under text keys in a fixed array of buckets, each an unsorted list searched from
// its start. Lookup, set and delete pick a bucket through qpair_hash, directly or by way of
// StrHash, and then call Find, so both routes must give the same bucket number for a key.
// bucket_count_ must stay equal to the length of buckets_, because it bounds the index used there.
// str_hash shares nothing with the table.
constexpr int kLoggedSizes = 100;

} // namespace

HashInt::HashInt(int buckets) : bucket_count_(buckets) {
    QM_TRACE();
    buckets_.SetCount(buckets);
}

void HashInt::Clear() {
    QM_TRACE();
    for (int i = 0; i < buckets_.Count(); ++i)
        buckets_.Item(i).Clear();
}

int HashInt::Find(const AListHashList& bucket, const char* key) const {
    QM_TRACE();
    for (int i = 0; i < bucket.Count(); ++i) {
        if (std::strcmp(bucket.Item(i).key.c_str(), key) == 0) return i;
    }
    return -1;
}

int HashInt::HashLookup(AnsiString key) const {
    QM_TRACE();
    return HashLookup(key.c_str());
}

int HashInt::HashLookup(const char* key) const {
    QM_TRACE();
    const AListHashList& bucket = buckets_.Item(static_cast<int>(qpair_hash(key, bucket_count_)));
    const int i = Find(bucket, key);
    return i < 0 ? -1 : bucket.Item(i).value;
}

void HashInt::HashSet(AnsiString key, int value) {
    QM_TRACE();
    AListHashList& bucket = buckets_.Item(StrHash(key, bucket_count_));
    const int i = Find(bucket, key.c_str());
    if (i >= 0) {
        bucket.Item(i).value = value;
    } else {
        bucket.Add(AListHashEntry{key, value});
    }
}

void HashInt::HashDelete(AnsiString key) {
    QM_TRACE();
    AListHashList& bucket = buckets_.Item(StrHash(key, bucket_count_));
    const int i = Find(bucket, key.c_str());
    if (i >= 0) bucket.DeleteFast(i);
}

void HashInt::CopyFrom(const HashInt& other) {
    QM_TRACE();
    // Copying a table onto itself must stop here, since the next step empties the buckets that
    // would then be read.
    if (&other == this) return;
    buckets_.Clear();
    bucket_count_ = other.bucket_count_;
    buckets_.SetCount(bucket_count_);
    for (int i = 0; i < bucket_count_; ++i)
        buckets_.Item(i).Assign(other.buckets_.Item(i));
}

void HashInt::HashLog() const {
    QM_TRACE();
    int counts[kLoggedSizes] = {};
    for (int i = 0; i < buckets_.Count(); ++i) {
        const int size = buckets_.Item(i).Count();
        // Sizes past the last slot share it: a bucket of 150 entries is counted at index 99.
        ++counts[size < kLoggedSizes ? size : kLoggedSizes - 1];
    }
    for (int size = 0; size < kLoggedSizes; ++size) {
        if (counts[size] > 0) dmsg("sz %d = %d", size, counts[size]);
    }
}

int StrHash(AnsiString key, int buckets) {
    QM_TRACE();
    return static_cast<int>(qpair_hash(key.c_str(), buckets));
}

int str_hash(const char* text, unsigned modulus) {
    QM_TRACE();
    unsigned h = 0;
    for (const char* p = text; *p; ++p) {
        // The byte 0xE9 is added as -23, which wraps h from 0 to 0xFFFFFFE9.
        h = (h << 4) + static_cast<unsigned>(static_cast<signed char>(*p));
        const unsigned g = h & 0xF0000000u;
        if (g != 0) {
            // Folds the top four bits into bits 4 to 7, then clears them, so the next shift loses
            // nothing. For 0xFFFFFFE9, g is 0xF0000000 and h becomes 0xFFFFFF19, then 0x0FFFFF19,
            // which is 268435225.
            h ^= g >> 24;
            h ^= g;
        }
    }
    // h is below 2^28 here, so the result fits an int; modulus must not be 0.
    return static_cast<int>(h % modulus);
}
