// The bit set.
#include "baselib/bits.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"

#include <cstdlib>
#include <cstring>

// Keeps a fixed number of bits packed eight to a byte, in a block separate from the set's header;
// both are freed together. Setting and testing check the index against count first.
bit_set* bits_new(int count) {
    if (count < 0) count = 0;
    auto* set = static_cast<bit_set*>(lib_malloc(sizeof(bit_set)));
    auto* bytes = static_cast<unsigned char*>(lib_calloc(static_cast<size_t>(count) / 8 + 10, 1));
    // Either allocation failing ends the process, so callers never get null.
    if (!set || !bytes) lib_abort(__FILE__, __LINE__);
    set->bytes = bytes;
    set->count = count;
    return set;
}

void bits_clear(bit_set* set) {
    if (set) memset(set->bytes, 0, static_cast<size_t>(set->count) / 8 + 1);
}

int bits_set(bit_set* set, int index, int on) {
    if (!set || index < 0 || index >= set->count) return 0;
    // Bit 10 is in byte 1 (10 / 8) under mask 4 (1 << 2).
    auto mask = static_cast<unsigned char>(1u << (index % 8));
    if (on)
        set->bytes[index / 8] |= mask;
    else
        set->bytes[index / 8] &= static_cast<unsigned char>(~mask);
    return 1;
}

int bits_test(const bit_set* set, int index) {
    if (!set || index < 0 || index >= set->count) return 0;
    return (set->bytes[index / 8] >> (index % 8)) & 1;
}

void bits_free(bit_set* set) {
    if (!set) return;
    lib_free(set->bytes);
    lib_free(set);
}
