// The system's secure random source (see random.h).
#include "platform/rtl/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

int rtl_secure_random(void* out, size_t size) {
    auto* at = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(at + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            std::memset(out, 0, size);
            return error;
        }
        done += size_t(got);
    }
    return 0;
}

uint32_t rtl_secure_random_below(uint32_t n) {
    if (n == 0) return 0;
    // Values at or above the largest multiple of n would make the low numbers more likely:
    // draw again instead.
    const uint32_t limit = uint32_t(0x100000000ULL - 0x100000000ULL % n);
    for (;;) {
        uint32_t value;
        if (const int error = rtl_secure_random(&value, sizeof value)) {
            std::fprintf(stderr, "secure random source failed: %s\n", std::strerror(error));
            std::abort();
        }
        if (limit == 0 || value < limit) return value % n;
    }
}
