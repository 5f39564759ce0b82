// The tracking memory manager: a thin layer under every block the program allocates.
//
// The layer replaces the global allocator (every form of operator new and delete, so objects,
// texts and containers of the program and of the libraries it uses alike). It is part of the
// program from the first allocation of the process on: the replacement is made by the linker,
// not at run time, so no block of the process was taken from another manager before it, and
// its state is constant-initialised and never destroyed, so allocations during static
// construction and after static destruction are served like all others.
//
// Each block is laid out as a 16-byte header (requested size, a mark of the layer, the
// distance from the previous manager's block) followed by the caller's bytes, so the caller's
// pointer keeps the 16-byte alignment of the previous manager; requests for a larger alignment
// are placed at that alignment inside a larger block. Every block is 8 bytes larger than asked
// and comes back cleared to zero.
//
// What the layer adds:
//   - a failed request is logged ("Failed to allocate %d bytes of memory" with the size plus
//     the 8 spare bytes) and its size remembered for the crash report (mem_failed_size);
//     operator new then throws std::bad_alloc, the nothrow forms give null;
//   - once the log options have been read, every request above 10,000,000 bytes is logged with
//     the call stack, and every further 50,000,000 bytes of requests ("Alloc. Tot=%d");
//   - these lines are never written from inside the allocation itself, which may be made
//     while a lock is held that writing the log takes again (the run-time layer's text streams):
//     each is noted and written at the next safe point, the next line that the log writes
//     (mem_log_pending), the latest note of each kind kept;
//   - with the log switch "-mlog", each live block is recorded with the trace's current file
//     and line and the call stack of its allocation; mem_leak_report logs the blocks still
//     alive grouped by allocation site and ends the recording.
//
// Threads: the totals are atomic and the allocation table is guarded by a lock, since the
// class library's own threads allocate too; sites and call stacks are recorded for the
// user-interface thread (the one that called mem_tracking_install), other threads' blocks are
// recorded without them.
//
// The program's own malloc, calloc, realloc and free (baselib/alloc.h: the base library's
// buffers, lists and readers and the like in the folders above) come here too once
// mem_tracking_install has run. What stays outside: the blocks of the platform layer, of Qt,
// X11, OpenSSL and the other system libraries, and the run-time library's own (fopen's
// buffers, strdup); the interposing of the system malloc under them is not done, since those
// libraries free their blocks with the system free.
//
// AddressSanitizer builds keep the sanitizer's allocator: there the operators are not
// replaced, and only the functions below go through the layer.
#pragma once

#include <cstddef>
#include <cstdint>

// The manager under the layer, which does the real work and holds the layer's own tables.
//   get(size): a block of size bytes cleared to zero, aligned to 16 bytes, or null;
//   free(block): gives the block back (null is allowed);
//   reallocate(block, size): the block grown or shrunk to size (new bytes not cleared), or
//     null with the block left as it was.
// The default is the run-time library's malloc with the block cleared by the layer for blocks
// up to 1,024 bytes and its calloc for larger ones, its free and its realloc.
struct mem_manager {
    void* (*get)(std::size_t size);
    void (*free)(void* block);
    void* (*reallocate)(void* block, std::size_t size);
};

// Marks the calling thread as the user-interface thread whose allocations carry sites and
// call stacks, and puts the layer under the program's own malloc family (lib_set_allocator;
// blocks taken there before stay with the run-time library and are given back to it). Called
// among the first steps of the frame's start-up; a second call only moves the mark.
void mem_tracking_install();

// The manager under the layer now.
mem_manager mem_previous_manager();
// Puts manager under the layer and gives the one it replaces. Blocks already handed out stay
// with the old manager's bookkeeping, so the new one must accept them in free and reallocate
// (tests wrap the old manager, for instance to make one request fail).
mem_manager mem_set_previous_manager(const mem_manager& manager);

// The layer's get: a block of size usable bytes (8 more are reserved), cleared to zero; null
// when the previous manager fails (logged, and the failed size set).
void* mem_get(std::size_t size);
// The layer's free: drops the block's record and frees it through the previous manager. Null
// does nothing; a block that the layer did not hand out goes to the run-time library's free.
void mem_free(void* block);
// The layer's reallocate: the block with room for size bytes (and 8 spare), its contents kept
// and the new part not cleared; on failure logs "Failed to re-allocate %d bytes of memory",
// sets the failed size and gives null, leaving the block and its record as they were. A null
// block is a get; a block of an over-aligned operator new fails the same way; a block that the
// layer did not hand out goes to the run-time library's realloc and stays outside the layer.
void* mem_reallocate(void* block, std::size_t size);

// The size (with the spare bytes) of the last request that failed; 0 while none failed.
std::size_t mem_failed_size();

// Adds the allocation site (source path and line, as __FILE__ and __LINE__ give them) to the
// sites whose blocks the leak report does not call significant: blocks kept for the whole
// run. A site already listed, or a 101st site, is not added.
void mem_leak_ignore(const char* file, int line);

// When leak tracking is on: turns it off and logs the leak report with smsg: one
// "MEMORY-LEAK: <file>:<line> n=<count> sz=<total> \"<first bytes>\"" line and one
// "Rough Stack (that might be wrong):\n<stack>\n" line per significant allocation site (a
// total of at least 2,000 bytes, or 1,000 bytes from more than one block; sites ignored with
// mem_leak_ignore and stacks through the known long-lived start-up functions excepted), in
// ascending order of total, then "Total leaks=%d B. %d significant. Tot=%d B". Called by the
// shell's shutdown; does nothing without "-mlog" or the second time.
void mem_leak_report();

// True while live blocks are being recorded ("-mlog" read and no report made yet).
bool mem_leak_tracking();

// Writes the noted lines of requests and failures (see above); the log calls it before each
// line it writes. Nothing when nothing is noted, or from inside the layer's own logging.
void mem_log_pending();

// For tests: counts since_last_note bytes of requests since the last running-total note, as if
// they had been made, so that the next request of any size crosses the next note's step when
// since_last_note is 50,000,000.
void mem_testing_set_requested(std::uint32_t since_last_note);

// For tests: forgets the failed size, the leak report once made and every block recorded for
// it, so that a test run in the same process as others starts as a process does (leak
// tracking then follows the log options again). Blocks recorded before stay valid: freeing
// one that has no record is what a block of the time before tracking does. The program never
// calls it.
void mem_testing_reset();

// Hooks for counting live objects by kind; object counting is off, so neither does anything.
void log_new(const char* kind);
void log_delete(const char* kind);
