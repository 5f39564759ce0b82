// Random numbers for the modules above (see random.h).
#include "net/random.h"

#include "platform/rtl/clock.h"
#include "platform/rtl/random.h"

#include <cstdlib>

int RandomBelow(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(rtl_secure_random_below(static_cast<uint32_t>(n)));
}

void RandomSeedFromTime() {
    std::srand(static_cast<unsigned>(rtl_time()));
}
