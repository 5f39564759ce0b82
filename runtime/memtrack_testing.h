// For tests: puts a manager under the memory layer that refuses every request above
// 1,000,000,000 bytes and hands the others to the manager it replaced (this system grants a
// 2 GB request, which the failing path needs refused). The old manager comes back at the end
// of the scope.
#pragma once

#include "runtime/memtrack.h"

namespace memtrack_testing {

inline mem_manager& Wrapped() {
    static mem_manager wrapped;
    return wrapped;
}
inline void* RefusingGet(std::size_t size) {
    return size > 1000000000 ? nullptr : Wrapped().get(size);
}
inline void* RefusingReallocate(void* block, std::size_t size) {
    return size > 1000000000 ? nullptr : Wrapped().reallocate(block, size);
}
inline void WrappedFree(void* block) {
    Wrapped().free(block);
}

} // namespace memtrack_testing

struct RefuseLargeRequests {
    RefuseLargeRequests() {
        memtrack_testing::Wrapped() =
            mem_set_previous_manager({memtrack_testing::RefusingGet, memtrack_testing::WrappedFree,
                                      memtrack_testing::RefusingReallocate});
    }
    ~RefuseLargeRequests() { mem_set_previous_manager(memtrack_testing::Wrapped()); }
    RefuseLargeRequests(const RefuseLargeRequests&) = delete;
    RefuseLargeRequests& operator=(const RefuseLargeRequests&) = delete;
};
