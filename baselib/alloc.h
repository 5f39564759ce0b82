// The program's own heap blocks: every malloc, calloc, realloc and free of the program's code
// (the base library's buffers, lists and readers, and the blocks the folders above take the
// same way) goes through these four functions, so that the memory tracker above sees them.
//
// The functions call an allocator that starts as the run-time library's calloc, free and
// realloc. The memory tracker (runtime/memtrack.h) puts itself in its place when the frame
// starts; from then on a block counts towards the totals, a failed size reaches the crash
// report and, with "-mlog", a block never freed reaches the leak report. The base library
// links nothing above it, so its own tests run on the run-time library's allocator.
//
// A block taken here is given back with lib_free (or grown with lib_realloc), never with the
// run-time library's free: the tracker's blocks carry a header of their own.
//
// What stays outside: the blocks of the platform layer, of Qt, X11, OpenSSL and the other
// system libraries, and the run-time library's own (fopen's buffers, strdup, getline).
// Objects and containers (operator new) are tracked already; the tracker replaces the global
// operators at link time.
#pragma once

#include <cstddef>

// The allocator under the four functions. get(size) gives a block of size bytes cleared to
// zero (null on failure); free(block) takes null too; reallocate(block, size) gives the block
// grown or shrunk (the new bytes not cleared), or null with the block left as it was. A
// replacement must accept the blocks of the allocator it replaces in free and reallocate.
struct lib_allocator {
    void* (*get)(std::size_t size);
    void (*free)(void* block);
    void* (*reallocate)(void* block, std::size_t size);
};

// Sets the allocator; called once, before any thread but the user-interface thread runs.
void lib_set_allocator(const lib_allocator& allocator);

// A block of size bytes, cleared to zero; null when it cannot be had.
void* lib_malloc(std::size_t size);
// A block of count elements of size bytes, cleared to zero; null when it cannot be had or when
// count times size does not fit in a size_t.
void* lib_calloc(std::size_t count, std::size_t size);
// The block grown or shrunk to size bytes, its contents kept; a null block is a lib_malloc.
// Null when it cannot be had, with the block left as it was.
void* lib_realloc(void* block, std::size_t size);
// Gives the block back; null does nothing.
void lib_free(void* block);
