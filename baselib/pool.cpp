// The block pool.
#include "baselib/pool.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Hands out pieces of memory from a chain of blocks by moving an offset forward; a released piece
// is only counted as garbage, not reused. A request that does not fit gets a new current block,
// sized from twice the previous size. pool_reset keeps the first block and goes back to the
// position saved by pool_new, while pool_free releases the whole chain. The pool record itself
// lies in the first block, so the order of steps matters when blocks are created or freed.
constexpr int kHead = static_cast<int>(sizeof(pool_block));
constexpr int kSmallestBlock = 108;

// Chains a new current block for a request of count bytes, doubling the block size.
void add_block(pool* p, int count) {
    // Doubling in long long avoids int overflow before the cap is applied. pool_new with size 500
    // starts from 1,000, so its first block has 2,000 usable bytes.
    long long size = 2LL * p->next_size;
    if (size < count) size = count;
    if (size > INT_MAX - kHead) size = INT_MAX - kHead;
    p->next_size = static_cast<int>(size);
    int usable = p->next_size < kSmallestBlock ? kSmallestBlock : p->next_size;
    auto* block = static_cast<pool_block*>(lib_calloc(1, static_cast<size_t>(usable) + kHead));
    if (!block) lib_abort(__FILE__, __LINE__);
    block->base = block;
    block->next = nullptr;
    p->reserved += usable + kHead;
    if (p->current)
        p->current->next = block;
    else
        p->first = block;
    p->current = block;
    p->offset = kHead;
    p->room = usable;
}

} // namespace

pool* pool_new(int size, const char* file, int line) {
    pool temp = {};
    temp.next_size = size < 1000 ? 1000 : size;
    temp.file = file;
    temp.line = line;
    // The temporary pool has no room, so this call creates the first block; the copy below must
    // come after it to carry over the block pointers and counts.
    auto* p = static_cast<pool*>(pool_alloc(&temp, static_cast<int>(sizeof(pool))));
    *p = temp;
    p->saved_next_size = p->next_size;
    p->saved_used = p->used;
    p->saved_offset = p->offset;
    return p;
}

void* pool_alloc(pool* p, int count) {
    return pool_alloc_aligned(p, count, 1);
}

void* pool_alloc_aligned(pool* p, int count, int align) {
    if (count <= 0 && p->current) return reinterpret_cast<char*>(p->current->base) + p->offset;
    if (align > 1 && p->offset % align != 0) {
        // At offset 45 with align 8, 45 % 8 is 5, so 3 bytes are skipped and the piece starts at
        // 48.
        int skip = align - p->offset % align;
        p->offset += skip;
        p->room -= skip;
    }
    if (count >= p->room) add_block(p, count);
    char* piece = reinterpret_cast<char*>(p->current->base) + p->offset;
    p->offset += count;
    p->used += count;
    p->room -= count;
    return piece;
}

const char* pool_strdup(pool* p, const char* text) {
    if (!text) return nullptr;
    if (!*text) return lib_empty;
    int size = static_cast<int>(strlen(text)) + 1;
    auto* copy = static_cast<char*>(pool_alloc(p, size));
    memcpy(copy, text, static_cast<size_t>(size));
    return copy;
}

int pool_release(pool* p, int count) {
    p->garbage += count;
    return count;
}

void pool_release_str(pool* p, const char* text) {
    if (text) p->garbage += static_cast<int>(strlen(text)) + 1;
}

int pool_garbage(const pool* p) {
    return p ? p->garbage : 0;
}

int pool_used(const pool* p) {
    return p ? p->used : 0;
}

int pool_reserved(const pool* p) {
    return p ? p->reserved : 0;
}

void pool_reset(pool* p) {
    if (!p || !p->first) return;
    // Freeing starts at the second block because p itself lies in the first.
    for (pool_block* block = p->first->next; block;) {
        pool_block* next = block->next;
        lib_free(block);
        block = next;
    }
    p->first->next = nullptr;
    p->current = p->first;
    p->next_size = p->saved_next_size;
    p->used = p->saved_used;
    p->offset = p->saved_offset;
    p->room = p->saved_next_size - p->saved_used;
    p->reserved = p->saved_next_size + kHead;
}

void pool_free(pool* p, const char*, int) {
    if (!p) return;
    for (pool_block* block = p->first; block;) {
        // p is gone once the first block is freed, so the loop relies only on block and next from
        // then on.
        pool_block* next = block->next;
        lib_free(block);
        block = next;
    }
}
