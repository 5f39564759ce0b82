// A fixed-size set of bits.
#pragma once

struct bit_set {
    unsigned char* bytes; // count / 8 + 10 bytes
    int count;
};

// A set of count bits, all clear.
bit_set* bits_new(int count);
// Clears every bit.
void bits_clear(bit_set* set);
// Sets (on) or clears bit index; 1, or 0 for a null set or an index outside 0 to count - 1.
int bits_set(bit_set* set, int index, int on);
// 1 when bit index is set; 0 otherwise or when out of range.
int bits_test(const bit_set* set, int index);
// Frees the set; null does nothing.
void bits_free(bit_set* set);
