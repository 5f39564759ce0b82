// The block pool: an arena of chained, zero-filled memory blocks from which small pieces are
// taken and never given back one by one; the whole pool is freed at once. The first block
// holds twice the larger of the requested size and 1,000 bytes, and each further block
// doubles (or is as large as a bigger request). Because pieces are never freed, the pool
// counts the bytes its user reports as no longer needed (garbage), so that an owner can
// decide when to copy its live data into a fresh pool. One thread only; no locks.
#pragma once

struct pool_block;

// The pool's header. It is the first piece of the pool's own first block, so freeing the
// blocks frees it too. Read the counters through the functions below.
struct pool {
    pool_block* first;
    pool_block* current;
    int garbage;   // bytes reported as no longer needed
    int used;      // sum of all requests served, the header's own included
    int room;      // bytes left in the current block
    int offset;    // next free byte in the current block, from the block's start
    int next_size; // usable size of the next block to obtain
    int reserved;  // everything obtained from the system, block heads included
    const char* file;
    int line;
    int saved_next_size; // next_size, used and offset right after the header was placed,
    int saved_used;      // which pool_reset restores
    int saved_offset;
};

// The head in front of each block's usable bytes; offsets count from the block's start.
struct pool_block {
    pool_block* base;
    pool_block* next;
};

// A new pool whose first block holds twice max(size, 1000) usable bytes. file and line name
// the creator for diagnostics. Running out of memory ends the process (lib_abort).
pool* pool_new(int size, const char* file, int line);

// count bytes from the pool (alignment 1). A request never takes the last byte of a block:
// one equal to or larger than the room left starts a new block. 0 bytes gives the current
// position and takes nothing.
void* pool_alloc(pool* p, int count);

// As pool_alloc, after moving the offset up to a multiple of align when align is above 1
// (the skipped bytes are not counted as used). A new block is not aligned again.
void* pool_alloc_aligned(pool* p, int count, int align);

// A copy of text in the pool: null for null, the shared constant empty text (lib_empty,
// nothing taken) for "", else the copy with its terminator.
const char* pool_strdup(pool* p, const char* text);

// Adds count to the garbage bytes and returns count.
int pool_release(pool* p, int count);

// Adds the text's length plus 1 to the garbage bytes (also for the shared empty text);
// nothing for null.
void pool_release_str(pool* p, const char* text);

// The garbage bytes; 0 for a null pool.
int pool_garbage(const pool* p);

// The used and reserved bytes (see pool); 0 for a null pool.
int pool_used(const pool* p);
int pool_reserved(const pool* p);

// Frees every block but the first and makes the pool as it was right after pool_new; the
// garbage count is kept. A null pool, or one without a first block, is left alone.
void pool_reset(pool* p);

// Frees every block, the header with the first one. A null pool does nothing; file and line
// are not used.
void pool_free(pool* p, const char* file, int line);
