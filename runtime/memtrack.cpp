// The tracking memory manager: the replacement of the global allocator, the request
// accounting, and the allocation table behind the leak report. Not traced (no QM_TRACE and no
// statement hooks): it runs inside every allocation, also while the trace is being reported.
#include "runtime/memtrack.h"

#include "baselib/alloc.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/tracesite.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#if defined(__GNUC__) && !defined(__clang__)
#define QM_NO_HOOKS __attribute__((no_sanitize_coverage))
#else
#define QM_NO_HOOKS
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QM_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

constexpr std::size_t kSpare = 8;
constexpr std::uint32_t kMark = 0x516d4d6b;
constexpr std::uint32_t kLargeRequest = 10000000;
constexpr std::uint32_t kTotalStep = 50000000;
constexpr int kBuckets = 10000;
constexpr int kStackText = 500;
constexpr int kMaxGroups = 1000;
constexpr int kContent = 28;
constexpr int kMaxIgnored = 100;

// Sits right before the caller's bytes.
struct Header {
    std::uint64_t size;   // requested
    std::uint32_t mark;   // kMark while the block is handed out
    std::uint32_t offset; // from the previous manager's block to the caller's bytes
};
static_assert(sizeof(Header) == 16, "the header keeps the 16-byte alignment");

// Blocks up to this size are taken with malloc and cleared here: the run-time library's
// calloc serves every block through its general path, past the per-thread cache of freed
// small blocks that malloc takes from first, so where the program drops and makes many small
// blocks in turn (a calendar load drops the old store's and makes the new one's) each of them
// went through the sorting and merging of freed blocks. Larger blocks keep calloc, which
// leaves fresh pages from the system as they are (already zero) instead of writing them.
constexpr std::size_t kClearedHere = 1024;

QM_NO_HOOKS void* DefaultGet(std::size_t size) {
    if (size > kClearedHere) return std::calloc(1, size);
    void* block = std::malloc(size);
    if (!block) return nullptr;
    // Keeps the compiler from joining the two calls back into calloc.
    asm volatile("" : : "r"(block) : "memory");
    std::memset(block, 0, size);
    return block;
}
QM_NO_HOOKS void DefaultFree(void* block) {
    std::free(block);
}
QM_NO_HOOKS void* DefaultReallocate(void* block, std::size_t size) {
    return std::realloc(block, size);
}

mem_manager previous = {DefaultGet, DefaultFree, DefaultReallocate};

std::atomic<std::uint32_t> running_total{0};
std::atomic<std::uint32_t> logged_total{0};
std::atomic<std::size_t> failed_size{0};
std::atomic<bool> report_made{false};
std::atomic<std::thread::id> ui_thread{};

// Set while this thread is inside the layer's own logging or recording, whose allocations are
// then served without either.
thread_local bool busy = false;

struct Record {
    void* block;
    const char* file;
    int line;
    std::size_t size;
    char stack[kStackText];
};

struct Bucket {
    Record* records;
    int count;
    int capacity;
};

std::mutex table_lock;
Bucket table[kBuckets];

struct Site {
    const char* file;
    int line;
};
Site ignored[kMaxIgnored];
int ignored_count = 0;

const char* const kLongLived[] = {"tcp_SSL_load_error_strings", "tcp_ssl_read_cert_list",
                                  "tcp_SSL_library_init", "CreatecommonQuillmateForms",
                                  "FocusDummyWindow"};

QM_NO_HOOKS bool OnUiThread() {
    return ui_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

QM_NO_HOOKS bool Tracking() {
    return !report_made.load(std::memory_order_relaxed) && log_leak_tracking_asked();
}

QM_NO_HOOKS Header* HeaderOf(void* block) {
    return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header));
}

QM_NO_HOOKS int BucketOf(const void* block) {
    return static_cast<int>((reinterpret_cast<std::uintptr_t>(block) & 0x00FFFFF0u) % kBuckets);
}

// The notes of requests and failures wait here until the next safe point (mem_log_pending):
// a line logged from inside an allocation would write the log from wherever that allocation
// was made, such as inside the run-time layer's own lock of its text streams, which opening
// the log file takes again. Each kind keeps its latest note; a note taken meanwhile replaces
// an older one of its kind.
std::atomic<std::uint32_t> pending_total{0};       // the total to note, 0 for none
std::atomic<std::uint64_t> pending_large{0};       // the size of a large request, 0 for none
std::atomic<std::uint32_t> pending_large_total{0}; // the total at that request
std::atomic<std::uint64_t> pending_failure{0};     // the size of a failed request, 0 for none
std::atomic<bool> pending_failure_reallocation{false};
// The call stack of the large request, taken on the user-interface thread; the flag is
// claimed by the writer of the text and given back once the text has been logged.
char pending_stack[9999];
std::atomic<int> pending_stack_state{0}; // 0 free, 1 being written, 2 ready, 3 being logged
std::atomic<bool> anything_pending{false};

// Step 1 and 2 of a get: the running total and the notes on very large requests.
QM_NO_HOOKS void CountRequest(std::size_t size) {
    const std::uint32_t total =
        running_total.fetch_add(static_cast<std::uint32_t>(size), std::memory_order_relaxed) +
        static_cast<std::uint32_t>(size);
    if (busy || !log_options_read()) return;
    busy = true;
    const std::uint32_t last = logged_total.load(std::memory_order_relaxed);
    if (total - last > kTotalStep) {
        logged_total.store(total, std::memory_order_relaxed);
        pending_total.store(total ? total : 1, std::memory_order_relaxed);
        anything_pending.store(true, std::memory_order_release);
    }
    if (size > kLargeRequest) {
        pending_large_total.store(total, std::memory_order_relaxed);
        int free_state = 0;
        if (pending_stack_state.compare_exchange_strong(free_state, 1)) {
            pending_stack[0] = 0;
            if (OnUiThread()) fmsg_stack(pending_stack, sizeof(pending_stack));
            pending_stack_state.store(2, std::memory_order_release);
        }
        pending_large.store(size, std::memory_order_relaxed);
        anything_pending.store(true, std::memory_order_release);
    }
    busy = false;
}

// Remembers a failed get (reallocation false) or reallocation of size bytes; its log line
// waits for the next safe point.
QM_NO_HOOKS void NoteFailure(bool reallocation, std::size_t size) {
    failed_size.store(size, std::memory_order_relaxed);
    pending_failure_reallocation.store(reallocation, std::memory_order_relaxed);
    pending_failure.store(size, std::memory_order_relaxed);
    anything_pending.store(true, std::memory_order_release);
}

// Appends the block's record to its bucket; a bucket that cannot grow leaves it unrecorded.
// Adds a record to the table (dropped when its bucket cannot grow).
QM_NO_HOOKS void InsertRecord(const Record& record) {
    if (busy) return;
    busy = true;
    {
        std::lock_guard<std::mutex> hold(table_lock);
        Bucket& bucket = table[BucketOf(record.block)];
        if (bucket.count == bucket.capacity) {
            const int capacity = bucket.capacity ? 2 * bucket.capacity + 10 : 100;
            void* grown = bucket.records
                              ? previous.reallocate(bucket.records, capacity * sizeof(Record))
                              : previous.get(capacity * sizeof(Record));
            if (grown) {
                bucket.records = static_cast<Record*>(grown);
                bucket.capacity = capacity;
            }
        }
        if (bucket.count < bucket.capacity) bucket.records[bucket.count++] = record;
    }
    busy = false;
}

QM_NO_HOOKS void RecordBlock(void* block, std::size_t size) {
    if (busy) return;
    Record record{block, "", 0, size, ""};
    if (OnUiThread()) {
        busy = true;
        fmsg_current_call_site(&record.file, &record.line);
        fmsg_stack(record.stack, kStackText);
        busy = false;
    }
    InsertRecord(record);
}

// Takes the block's record out of the table into taken (when given); false when there was none.
QM_NO_HOOKS bool RemoveBlock(void* block, Record* taken = nullptr) {
    std::lock_guard<std::mutex> hold(table_lock);
    Bucket& bucket = table[BucketOf(block)];
    for (int i = 0; i < bucket.count; ++i)
        if (bucket.records[i].block == block) {
            if (taken) *taken = bucket.records[i];
            bucket.records[i] = bucket.records[--bucket.count];
            return true;
        }
    return false;
}

// A block of size bytes at alignment (16 or more, a power of two); null on failure.
QM_NO_HOOKS void* Get(std::size_t size, std::size_t alignment) {
    CountRequest(size);
    const std::size_t extra = sizeof(Header) + (alignment - sizeof(Header)) + kSpare;
    char* base =
        size <= SIZE_MAX - extra ? static_cast<char*>(previous.get(size + extra)) : nullptr;
    if (!base) {
        NoteFailure(false, size + kSpare);
        return nullptr;
    }
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(base) + sizeof(Header);
    char* block = base + ((first + alignment - 1) & ~(alignment - 1)) -
                  reinterpret_cast<std::uintptr_t>(base);
    Header* header = HeaderOf(block);
    header->size = size;
    header->mark = kMark;
    header->offset = static_cast<std::uint32_t>(block - base);
    if (Tracking()) RecordBlock(block, size);
    return block;
}

QM_NO_HOOKS void Free(void* block) {
    if (!block) return;
    Header* header = HeaderOf(block);
    if (header->mark != kMark) {
        std::free(block);
        return;
    }
    if (Tracking()) RemoveBlock(block);
    header->mark = 0;
    previous.free(static_cast<char*>(block) - header->offset);
}

// One allocation site of the leak report.
struct Group {
    const char* file;
    int line;
    int count;
    long long total;
    char content[kContent + 1];
    char stack[kStackText];
};

QM_NO_HOOKS int ByTotal(const void* a, const void* b) {
    const long long x = static_cast<const Group*>(a)->total;
    const long long y = static_cast<const Group*>(b)->total;
    return x < y ? -1 : x > y ? 1 : 0;
}

QM_NO_HOOKS bool Ignored(const Group& group) {
    for (const char* name : kLongLived)
        if (std::strstr(group.stack, name)) return true;
    for (int i = 0; i < ignored_count; ++i)
        if (ignored[i].line == group.line &&
            std::strcmp(trace_file_name(ignored[i].file), group.file) == 0)
            return true;
    return false;
}

// Groups the recorded blocks by site and stack (at most kMaxGroups); gives the group count.
QM_NO_HOOKS int GroupBlocks(Group* groups) {
    int count = 0;
    std::lock_guard<std::mutex> hold(table_lock);
    for (const Bucket& bucket : table)
        for (int r = 0; r < bucket.count; ++r) {
            const Record& record = bucket.records[r];
            Group* group = nullptr;
            for (int g = 0; g < count && !group; ++g)
                if (groups[g].line == record.line &&
                    std::strcmp(groups[g].file, record.file) == 0 &&
                    std::strcmp(groups[g].stack, record.stack) == 0)
                    group = &groups[g];
            if (!group) {
                if (count == kMaxGroups) continue;
                group = &groups[count++];
                group->file = record.file;
                group->line = record.line;
                const char* bytes = static_cast<const char*>(record.block);
                const long long room = static_cast<long long>(record.size) - 1;
                int n = 0;
                while (n < kContent && n < room && bytes[n]) {
                    group->content[n] = bytes[n];
                    ++n;
                }
                group->content[n] = 0;
                std::memcpy(group->stack, record.stack, sizeof(record.stack));
            }
            group->count++;
            group->total += static_cast<long long>(record.size);
        }
    return count;
}

} // namespace

void mem_tracking_install() {
    ui_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    lib_set_allocator({mem_get, mem_free, mem_reallocate});
}

mem_manager mem_previous_manager() {
    return previous;
}

mem_manager mem_set_previous_manager(const mem_manager& manager) {
    mem_manager old = previous;
    previous = manager;
    return old;
}

QM_NO_HOOKS void* mem_get(std::size_t size) {
    return Get(size, sizeof(Header));
}

QM_NO_HOOKS void mem_free(void* block) {
    Free(block);
}

QM_NO_HOOKS void* mem_reallocate(void* block, std::size_t size) {
    if (!block) return mem_get(size);
    Header* header = HeaderOf(block);
    // A block of the run-time library's allocator from before the installation stays with it.
    if (header->mark != kMark) return std::realloc(block, size ? size : 1);
    if (header->offset != sizeof(Header) || size > SIZE_MAX - sizeof(Header) - kSpare) {
        NoteFailure(true, size + kSpare);
        return nullptr;
    }
    // The old record goes before the block is given back: once it is, another thread may be
    // given the same address and record it, and that record must not be the one removed.
    Record old{};
    const bool tracked = Tracking() && RemoveBlock(block, &old);
    char* base = static_cast<char*>(previous.reallocate(static_cast<char*>(block) - sizeof(Header),
                                                        sizeof(Header) + size + kSpare));
    if (!base) {
        if (tracked) InsertRecord(old); // the block stays as it was
        NoteFailure(true, size + kSpare);
        return nullptr;
    }
    void* moved = base + sizeof(Header);
    reinterpret_cast<Header*>(base)->size = size;
    if (Tracking()) RecordBlock(moved, size);
    return moved;
}

std::size_t mem_failed_size() {
    return failed_size.load(std::memory_order_relaxed);
}

void mem_leak_ignore(const char* file, int line) {
    if (!file) return;
    for (int i = 0; i < ignored_count; ++i)
        if (ignored[i].line == line && std::strcmp(ignored[i].file, file) == 0) return;
    if (ignored_count == kMaxIgnored) return;
    ignored[ignored_count++] = Site{file, line};
}

bool mem_leak_tracking() {
    return Tracking();
}

void mem_leak_report() {
    if (!Tracking()) return;
    report_made.store(true, std::memory_order_relaxed);
    Group* groups = static_cast<Group*>(previous.get(kMaxGroups * sizeof(Group)));
    if (!groups) return;
    const int count = GroupBlocks(groups);
    std::qsort(groups, count, sizeof(Group), ByTotal);
    long long overall = 0;
    long long significant_total = 0;
    int significant = 0;
    for (int g = 0; g < count; ++g) {
        Group& group = groups[g];
        overall += group.total;
        const bool large = group.total >= 2000 || (group.total >= 1000 && group.count > 1);
        if (!large || Ignored(group)) continue;
        for (char* c = group.content; *c; ++c)
            if (static_cast<unsigned char>(*c) < 32 || static_cast<unsigned char>(*c) > 126)
                *c = ' ';
        smsg("MEMORY-LEAK: %s:%d n=%d sz=%lld \"%s\"", trace_file_name(group.file), group.line,
             group.count, group.total, group.content);
        smsg("Rough Stack (that might be wrong):\n%s\n", group.stack);
        ++significant;
        significant_total += group.total;
    }
    smsg("Total leaks=%lld B. %d significant. Tot=%lld B", overall, significant, significant_total);
    previous.free(groups);
}

void mem_log_pending() {
    if (!anything_pending.load(std::memory_order_acquire) || busy) return;
    busy = true;
    anything_pending.store(false, std::memory_order_relaxed);
    if (const std::uint64_t size = pending_failure.exchange(0)) {
        if (pending_failure_reallocation.load(std::memory_order_relaxed))
            emsg("Failed to re-allocate %llu bytes of memory",
                 static_cast<unsigned long long>(size));
        else
            emsg("Failed to allocate %llu bytes of memory", static_cast<unsigned long long>(size));
    }
    if (const std::uint32_t total = pending_total.exchange(0)) emsg("Alloc. Tot=%u", total);
    if (const std::uint64_t size = pending_large.exchange(0)) {
        emsg("Alloc %llu bytes. Tot=%u", static_cast<unsigned long long>(size),
             pending_large_total.load(std::memory_order_relaxed));
        int ready = 2;
        if (pending_stack_state.compare_exchange_strong(ready, 3)) {
            emsg("stack=[%s]", pending_stack);
            pending_stack_state.store(0, std::memory_order_release);
        } else {
            emsg("stack=[]");
        }
    }
    busy = false;
}

void mem_testing_set_requested(std::uint32_t since_last_note) {
    running_total.store(logged_total.load() + since_last_note);
}

void mem_testing_reset() {
    failed_size.store(0, std::memory_order_relaxed);
    pending_failure.store(0);
    pending_total.store(0);
    pending_large.store(0);
    anything_pending.store(false);
    report_made.store(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(table_lock);
    for (Bucket& bucket : table)
        bucket.count = 0;
}

void log_new(const char*) {}
void log_delete(const char*) {}

#ifndef QM_SANITIZER_ALLOCATOR

namespace {

QM_NO_HOOKS void* GetOrThrow(std::size_t size, std::size_t alignment) {
    void* block = Get(size, alignment < sizeof(Header) ? sizeof(Header) : alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

QM_NO_HOOKS void* GetOrNull(std::size_t size, std::size_t alignment) noexcept {
    return Get(size, alignment < sizeof(Header) ? sizeof(Header) : alignment);
}

} // namespace

QM_NO_HOOKS void* operator new(std::size_t size) {
    return GetOrThrow(size, 0);
}
QM_NO_HOOKS void* operator new[](std::size_t size) {
    return GetOrThrow(size, 0);
}
QM_NO_HOOKS void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return GetOrNull(size, 0);
}
QM_NO_HOOKS void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return GetOrNull(size, 0);
}
QM_NO_HOOKS void* operator new(std::size_t size, std::align_val_t alignment) {
    return GetOrThrow(size, static_cast<std::size_t>(alignment));
}
QM_NO_HOOKS void* operator new[](std::size_t size, std::align_val_t alignment) {
    return GetOrThrow(size, static_cast<std::size_t>(alignment));
}
QM_NO_HOOKS void* operator new(std::size_t size, std::align_val_t alignment,
                               const std::nothrow_t&) noexcept {
    return GetOrNull(size, static_cast<std::size_t>(alignment));
}
QM_NO_HOOKS void* operator new[](std::size_t size, std::align_val_t alignment,
                                 const std::nothrow_t&) noexcept {
    return GetOrNull(size, static_cast<std::size_t>(alignment));
}

QM_NO_HOOKS void operator delete(void* block) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete[](void* block) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete(void* block, std::align_val_t) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete[](void* block, std::align_val_t) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(block);
}
QM_NO_HOOKS void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(block);
}

#endif
