// The program's heap blocks through one replaceable allocator.
#include "baselib/alloc.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Sends heap requests through a replaceable table of three functions, with null blocks and
// overflowing counts dealt with before the table is reached.
void* RuntimeGet(std::size_t size) {
    return std::calloc(1, size ? size : 1);
}

void RuntimeFree(void* block) {
    std::free(block);
}

void* RuntimeReallocate(void* block, std::size_t size) {
    // A size of 0 becomes 1, since realloc to 0 bytes may free the block and return null.
    return std::realloc(block, size ? size : 1);
}

lib_allocator current = {RuntimeGet, RuntimeFree, RuntimeReallocate};

} // namespace

void lib_set_allocator(const lib_allocator& allocator) {
    current = allocator;
}

void* lib_malloc(std::size_t size) {
    return current.get(size);
}

void* lib_calloc(std::size_t count, std::size_t size) {
    // Dividing avoids the overflow that count * size could hide.
    if (size && count > SIZE_MAX / size) return nullptr;
    return current.get(count * size);
}

void* lib_realloc(void* block, std::size_t size) {
    if (!block) return current.get(size);
    return current.reallocate(block, size);
}

void lib_free(void* block) {
    if (block) current.free(block);
}
