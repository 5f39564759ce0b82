// Random numbers nobody can guess, from the system's secure random source (the kernel's
// getrandom), for names that must not be foreseen (the random shared folder's names). The
// run time's own generator (rand, seeded by srand) is predictable from its seed and is never
// used for them.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills out with size random bytes: 0, or the errno value when the source cannot give them
// (out is then cleared).
int rtl_secure_random(void* out, size_t size);

// A random number from 0 to n - 1, each equally likely; 0 when n is 0. Ends the process when
// the secure source fails, which a running Linux system never lets happen: a guessable
// number in its place would be a silent fault.
uint32_t rtl_secure_random_below(uint32_t n);
