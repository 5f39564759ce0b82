// The random numbers the modules above the network layer draw (the random shared folder's
// names).
//
// RandomBelow draws from the system's secure random source (platform/rtl/random.h), so that
// a name made of its digits cannot be guessed from the time it was made: a generator seeded
// with the time would let anyone who knows the second (the name starts with it) compute the
// digits. RandomSeedFromTime still seeds the run time's own generator (rand), which
// RandomBelow does not use.
#pragma once

// A random integer from 0 to n - 1, each equally likely; 0 when n is 0 or less.
int RandomBelow(int n);

// Seeds the run time's generator (srand) with the current time in seconds of the program's
// clock (platform/rtl/clock.h).
void RandomSeedFromTime();
