// HashInt, a hash table from text keys to integers with a fixed number of buckets (the POP3
// client's message ids, the shared-file index's names), and the two string hashes: StrHash,
// the bucket function of HashInt, and str_hash, whose values the mail store keeps in its
// index records (so they must never change).
//
// User-interface thread only; nothing is locked.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// One entry of a bucket.
struct AListHashEntry {
    AnsiString key;
    int value = 0;
};

// One bucket: entries in the order of their addition, except where a removal moved the last
// one into a gap.
using AListHashList = AList<AListHashEntry>;

class HashInt {
  public:
    // A table of `buckets` empty buckets; buckets must be at least 1.
    explicit HashInt(int buckets);

    // Empties every bucket and gives its storage back; the bucket count stays.
    void Clear();

    // The value stored for the key (keys compare by exact bytes, up to their first zero
    // byte), or -1 when it is absent; -1 is never stored by the users.
    int HashLookup(AnsiString key) const;
    int HashLookup(const char* key) const;
    // Replaces the key's value, or appends a new entry at the end of its bucket.
    void HashSet(AnsiString key, int value);
    // Removes the key's entry by moving the bucket's last entry into its place; an absent
    // key changes nothing.
    void HashDelete(AnsiString key);
    // Makes this table a copy of other: its bucket count, and each bucket's entries in the
    // same order.
    void CopyFrom(const HashInt& other);
    // Logs "sz %d = %d" at the debug level for each bucket size (0 to 99; larger buckets
    // count as 99) held by at least one bucket: the size and the number of such buckets.
    void HashLog() const;

  private:
    // The index of the key's entry in its bucket, or -1.
    int Find(const AListHashList& bucket, const char* key) const;

    AList<AListHashList> buckets_;
    int bucket_count_;
};

// The bucket of a key among `buckets`: the sum of its bytes, each taken as a signed value and
// shifted left by 0, 8, 16 or 24 bits for its position modulo 4, in a wrapping unsigned
// 32-bit sum, modulo buckets. The same function as qpair_hash; "abc" gives 49 of 100.
int StrHash(AnsiString key, int buckets);

// The ELF symbol hash with the bytes added as signed values (so bytes of 0x80 and above give
// other results than the textbook form), modulo `modulus`: 0 to modulus - 1. "abc" gives
// 26499 before the modulus, the byte 0xE9 268435225.
int str_hash(const char* text, unsigned modulus);
