// The tracking memory manager: cleared blocks with spare bytes, alignment of every operator
// new form, failed requests (through a previous manager that refuses large requests, since
// this system grants 2 GB), reallocation, and the leak report grouped by allocation site.
#include "runtime/memtrack.h"

#include "baselib/files.h"
#include "baselib/strlist.h"
#include "runtime/logring_testing.h"
#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/memtrack_testing.h"
#include "runtime/trace.h"

#include "platform/rtl/rtl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the log switches from args (the program name first), which also starts the rings.
void ReadLogOptions(std::vector<const char*> args) {
    args.insert(args.begin(), "quillmate");
    ReplaceProgramArgs(static_cast<int>(args.size()), args.data());
    log_options();
}

bool AnyLineHas(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Each test starts as a process does: no log options read, nothing failed, no report made;
// and leaves the same for the tests after it.
class MemoryTracking : public testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Fresh(); }
    static void Fresh() {
        log_testing_reset();
        mem_testing_reset();
    }
};

bool AllZero(const void* block, std::size_t n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i]) return false;
    return true;
}

// Blocks of either side of the size up to which the layer clears blocks itself, each taken
// again right after a block of its size was filled and freed (the place the run-time library
// hands out next): every one comes back cleared, its spare bytes too.
TEST_F(MemoryTracking, BlocksOfEverySizeComeBackClearedAfterAFilledOneWasFreed) {
    for (std::size_t size : {1, 16, 100, 1000, 1023, 1024, 1025, 4096, 70000, 300000}) {
        for (int round = 0; round < 3; ++round) {
            char* block = static_cast<char*>(mem_get(size));
            ASSERT_NE(block, nullptr) << size;
            EXPECT_TRUE(AllZero(block, size + 8)) << size << " round " << round;
            std::memset(block, 0xAA, size + 8);
            mem_free(block);
            char* object = static_cast<char*>(::operator new(size));
            EXPECT_TRUE(AllZero(object, size)) << size << " round " << round;
            std::memset(object, 0x55, size);
            ::operator delete(object);
        }
    }
}

TEST_F(MemoryTracking, ABlockOfTenBytesComesBackWithEighteenClearedBytes) {
    for (int round = 0; round < 3; ++round) {
        char* block = static_cast<char*>(mem_get(10));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AllZero(block, 18));
        std::memset(block, 0xAA, 18);
        mem_free(block);
        char* object = static_cast<char*>(::operator new(10));
        EXPECT_TRUE(AllZero(object, 10));
        std::memset(object, 0x55, 10);
        ::operator delete(object);
    }
}

struct alignas(64) Wide {
    char bytes[64];
};

TEST_F(MemoryTracking, EveryFormKeepsItsAlignment) {
    std::vector<void*> blocks;
    for (std::size_t size : {1, 7, 16, 33, 1000, 100000}) {
        void* plain = ::operator new(size);
        void* array = ::operator new[](size);
        void* nothrow = ::operator new(size, std::nothrow);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(nothrow) % 16, 0u);
        ::operator delete(plain, size);
        ::operator delete[](array);
        ::operator delete(nothrow, std::nothrow);
    }
    for (std::size_t alignment : {32, 64, 4096}) {
        void* block = ::operator new(100, std::align_val_t(alignment));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
        EXPECT_TRUE(AllZero(block, 108));
        ::operator delete(block, std::align_val_t(alignment));
    }
    Wide* wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    delete[] wide;
}

TEST_F(MemoryTracking, ARefusedRequestIsLoggedWithItsSizeAndRemembered) {
    ReadLogOptions({});
    RefuseLargeRequests refuse;
    EXPECT_EQ(mem_failed_size(), 0u);
    EXPECT_EQ(mem_get(2000000000), nullptr);
    EXPECT_EQ(mem_failed_size(), 2000000008u);
    EXPECT_FALSE(AnyLineHas("Failed to allocate")) << "not from inside the allocation";
    imsg("the next line");
    EXPECT_TRUE(AnyLineHas("Alloc 2000000000 bytes. Tot="));
    EXPECT_TRUE(AnyLineHas("stack=["));
    EXPECT_TRUE(AnyLineHas("Failed to allocate 2000000008 bytes of memory"));
}

TEST_F(MemoryTracking, OperatorNewThrowsBadAllocAndNothrowGivesNull) {
    RefuseLargeRequests refuse;
    EXPECT_THROW(
        {
            // Kept in a volatile so that an optimising build cannot drop the new/delete pair.
            char* volatile big = new char[1500000000];
            delete[] big;
        },
        std::bad_alloc);
    EXPECT_EQ(mem_failed_size(), 1500000008u);
    EXPECT_EQ(::operator new(1600000000, std::nothrow), nullptr);
    EXPECT_EQ(mem_failed_size(), 1600000008u);
}

TEST_F(MemoryTracking, LargeRequestsAreNotLoggedBeforeTheOptionsAreRead) {
    msg_ring_init(20);
    RefuseLargeRequests refuse;
    EXPECT_EQ(mem_get(2000000000), nullptr);
    EXPECT_EQ(mem_failed_size(), 2000000008u);
    EXPECT_FALSE(AnyLineHas("Alloc 2000000000"));
}

TEST_F(MemoryTracking, ReallocationKeepsTheContentsAndAFailureKeepsTheBlock) {
    ReadLogOptions({});
    char* block = static_cast<char*>(mem_get(5));
    std::memcpy(block, "abcd", 5);
    char* grown = static_cast<char*>(mem_reallocate(block, 5000));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abcd");
    {
        RefuseLargeRequests refuse;
        EXPECT_EQ(mem_reallocate(grown, 1200000000), nullptr);
        EXPECT_EQ(mem_failed_size(), 1200000008u);
        imsg("the next line");
        EXPECT_TRUE(AnyLineHas("Failed to re-allocate 1200000008 bytes of memory"));
    }
    EXPECT_STREQ(grown, "abcd");
    mem_free(grown);
}

// Every 50,000,000 bytes of requests bring a note of the running total, written with the next
// line of the log and never from inside the allocation that crossed the step.
TEST_F(MemoryTracking, TheRunningTotalIsLoggedEveryFiftyMillionBytesAtTheNextLine) {
    ReadLogOptions({});
    for (int i = 0; i < 6; ++i)
        mem_free(mem_get(9000000));
    imsg("the next line");
    EXPECT_TRUE(AnyLineHas("Alloc. Tot="));

    log_testing_reset();
    ReadLogOptions({});
    mem_testing_set_requested(50000000);
    mem_free(mem_get(16));
    EXPECT_FALSE(AnyLineHas("Alloc. Tot=")) << "written from inside the allocation";
    imsg("the next line");
    EXPECT_TRUE(AnyLineHas("Alloc. Tot="));
}

// With the log written to a file, an allocation made inside the run-time layer's lock of its
// text streams (opening one) may cross the running total's step: the note must not open the log
// file there, which takes that lock again. Every position of the step within the open is tried
// on a thread of its own, so that a deadlock shows as a failure rather than a hung test.
TEST_F(MemoryTracking, ANoteTakenInsideTheTextStreamsLockDoesNotDeadlockTheLog) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("memtrack-lock-" + std::to_string(rtl_getpid()));
    std::filesystem::create_directories(dir);
    const std::string log_file = (dir / "log.txt").string();
    const std::string stream = (dir / "text.txt").string();
    ReadLogOptions({});
    log_set_path(log_file.c_str());
    EnableFileLogging(true);
    std::atomic<bool> done{false};
    std::thread([&] {
        for (int before = 200; before >= 0; before -= 4) {
            mem_testing_set_requested(50000000 - before);
            for (int i = 0; i < 3; ++i) {
                FILE* f = rtl_fopen(stream.c_str(), "w");
                if (f) std::fclose(f);
            }
        }
        imsg("done");
        done = true;
    }).detach();
    for (int i = 0; i < 1000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
        // The lock is held for good: nothing after this could run.
        std::fprintf(stderr, "FAILED: the log deadlocked inside the text streams' lock\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    EnableFileLogging(false);
    std::ifstream in(log_file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Alloc. Tot="), std::string::npos);
    std::filesystem::remove_all(dir);
}

// Traced allocation sites for the leak report.
void* LeakFromSite(int size, const char* text) {
    QM_TRACE();
    void* block = mem_get(size);
    std::memcpy(block, text, std::strlen(text) + 1);
    return block;
}
void* FocusDummyWindow(int size) {
    QM_TRACE();
    return mem_get(size);
}
void* LeakOneBlock(int size) {
    QM_TRACE();
    return mem_get(size);
}
// A site of its own: two blocks of one site and stack count together.
void* LeakEmptyBlock() {
    QM_TRACE();
    return mem_get(0);
}

TEST_F(MemoryTracking, TheLeakReportNamesSignificantSitesOnly) {
    void* before = mem_get(3000);
    mem_tracking_install();
    ReadLogOptions({"-mlog"});
    ASSERT_TRUE(mem_leak_tracking());
    mem_free(before);
    // Untraced code's blocks belong to the last traced position: make the list's room first.
    std::vector<void*> kept;
    kept.reserve(8);
    for (int i = 0; i < 2; ++i)
        kept.push_back(LeakFromSite(600, "leak\tfrom a site"));
    kept.push_back(LeakOneBlock(1500));
    kept.push_back(FocusDummyWindow(3000));
    kept.push_back(LeakEmptyBlock());
    void* freed = LeakOneBlock(5000);
    mem_free(freed);

    mem_leak_report();
    EXPECT_FALSE(mem_leak_tracking());
    std::vector<std::string> lines = LogRingLines();
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    const std::regex twice(
        "MEMORY-LEAK: memtrack_test\\.cpp:[0-9]+ n=2 sz=1200 \"leak from a site\"");
    EXPECT_TRUE(std::regex_search(all, twice)) << all;
    EXPECT_NE(all.find("Rough Stack (that might be wrong):"), std::string::npos);
    EXPECT_NE(all.find("LeakFromSite"), std::string::npos);
    EXPECT_EQ(all.find("sz=1500 "), std::string::npos) << all;
    EXPECT_EQ(all.find("sz=3000 "), std::string::npos) << all;
    EXPECT_EQ(all.find("sz=5000 "), std::string::npos) << all;
    std::smatch total;
    const std::regex summary("Total leaks=([0-9]+) B\\. ([0-9]+) significant\\. Tot=([0-9]+) B");
    ASSERT_TRUE(std::regex_search(all, total, summary)) << all;
    EXPECT_GE(std::stoll(total[1]), 1200 + 1500 + 3000);
    EXPECT_GE(std::stoi(total[2]), 1);
    EXPECT_GE(std::stoll(total[3]), 1200);
    EXPECT_LT(std::stoll(total[3]), std::stoll(total[1]));

    // After the report, blocks are neither recorded nor removed, and a second call is silent.
    for (void* block : kept)
        mem_free(block);
    const int messages = msg_count();
    mem_leak_report();
    EXPECT_EQ(msg_count(), messages);
}

TEST_F(MemoryTracking, TheReportKeepsTwentyEightBytesOfContent) {
    mem_tracking_install();
    ReadLogOptions({"-mlog"});
    // Untraced code's blocks belong to the last traced position: make the list's room first.
    std::vector<void*> kept;
    kept.reserve(8);
    for (int i = 0; i < 2; ++i)
        kept.push_back(LeakFromSite(1000, "0123456789abcdefghijklmnopqrstuvwxyz"));
    mem_leak_report();
    std::string all;
    for (const std::string& line : LogRingLines())
        all += line + "\n";
    EXPECT_NE(all.find("n=2 sz=2000 \"0123456789abcdefghijklmnopqr\""), std::string::npos) << all;
    for (void* block : kept)
        mem_free(block);
}

// The program's own malloc family (the base library's blocks) after the installation.
// What reaches the manager under the layer for a 4,999-byte file: its bytes and a zero, the
// spare bytes and the layer's header.
constexpr std::size_t kRefusedRequest = 4999 + 1 + 8 + 16;
mem_manager& Refused() {
    static mem_manager under;
    return under;
}
void* RefuseOneSize(std::size_t size) {
    return size == kRefusedRequest ? nullptr : Refused().get(size);
}
void FreeUnder(void* block) {
    Refused().free(block);
}
void* ReallocateUnder(void* block, std::size_t size) {
    return Refused().reallocate(block, size);
}

TEST_F(MemoryTracking, AFailedRequestOfTheBaseLibraryReachesTheReport) {
    mem_tracking_install();
    ReadLogOptions({});
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "memtrack-baselib-request.txt";
    std::ofstream(path, std::ios::binary) << std::string(4999, 'a');
    Refused() = mem_set_previous_manager({RefuseOneSize, FreeUnder, ReallocateUnder});
    char* data = nullptr;
    long long length = 0;
    const int read = file_read_all(path.c_str(), &data, &length);
    mem_set_previous_manager(Refused());
    std::filesystem::remove(path);
    EXPECT_EQ(0, read) << "the whole-file read takes its buffer through the tracker";
    EXPECT_EQ(mem_failed_size(), 5008u);
    imsg("the next line");
    EXPECT_TRUE(AnyLineHas("Failed to allocate 5008 bytes of memory"));
}

// A traced site that keeps a list of the base library: two nodes, each with a heap copy of
// the text (the four blocks share the site and the stack). An optimised build unrolls the
// loop, and the statement hook before the first call then carries the line above it: the
// site is the line of the call all the same.
string_list* KeepTwoTexts(const std::string& text) {
    QM_TRACE();
    string_list* list = nullptr;
    for (int i = 0; i < 2; ++i)
        string_list_add(&list, text.c_str(), __FILE__, __LINE__, 1);
    return list;
}

TEST_F(MemoryTracking, ABlockOfTheBaseLibraryNeverFreedReachesTheLeakReport) {
    mem_tracking_install();
    ReadLogOptions({"-mlog"});
    ASSERT_TRUE(mem_leak_tracking());
    string_list* kept = KeepTwoTexts("kept by the base library" + std::string(676, '.'));
    mem_leak_report();
    std::string all;
    for (const std::string& line : LogRingLines())
        all += line + "\n";
    const std::regex site("MEMORY-LEAK: memtrack_test\\.cpp:[0-9]+ n=4 sz=1434 ");
    EXPECT_TRUE(std::regex_search(all, site)) << all;
    EXPECT_NE(all.find("KeepTwoTexts"), std::string::npos) << all;
    string_list_free(&kept);
}

// A manager under the layer that places two blocks where the test wants them (160,000 bytes
// apart, so that the layer files both under one entry of its table), and whose reallocation
// moves such a block and hands its old place at once to a request of another thread, as a
// busy allocator may. Every other request goes to the manager it wraps.
namespace placing {
mem_manager base;
alignas(64) char arena[2 * 160000];
int placed = 0;
void* handed_back = nullptr; // the moved-from place, for the other thread's request
void* other_block = nullptr; // what the other thread got
void* earlier = nullptr;     // a block that the other thread frees after its request
bool InArena(const void* block) {
    return block >= arena && block < arena + sizeof arena;
}
void* Get(std::size_t size) {
    if (void* block = handed_back) {
        handed_back = nullptr;
        std::memset(block, 0, size); // the place is larger than the request made here
        return block;
    }
    if (size >= 5000 && size < 5100 && placed < 2) {
        char* block = arena + 160000 * placed++;
        std::memset(block, 0, size);
        return block;
    }
    return base.get(size);
}
void Free(void* block) {
    if (!InArena(block)) base.free(block); // a place is never given back
}
void* Reallocate(void* block, std::size_t size) {
    if (!InArena(block)) return base.reallocate(block, size);
    void* fresh = base.get(size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, size); // the test only shrinks, so the old place has size bytes
    std::thread([block] {
        handed_back = block;
        other_block = mem_get(2000);
        std::memcpy(other_block, "the other thread's block", 25);
        mem_free(earlier);
    }).join();
    return fresh;
}
} // namespace placing

TEST_F(MemoryTracking, AReallocationForgetsItsOldBlockBeforeAnotherThreadCanBeGivenIt) {
    mem_tracking_install();
    ReadLogOptions({"-mlog"});
    ASSERT_TRUE(mem_leak_tracking());
    placing::placed = 0;
    placing::handed_back = placing::other_block = nullptr;
    placing::base = mem_set_previous_manager({placing::Get, placing::Free, placing::Reallocate});
    placing::earlier = mem_get(5000);
    void* block = mem_get(5000);
    ASSERT_EQ(placing::placed, 2);
    // The other thread is given the old place of the block and then frees the earlier block,
    // which moves the other thread's record ahead of the old one in their shared entry.
    void* moved = mem_reallocate(block, 100);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(placing::other_block, block) << "the other thread was given the old place";
    mem_free(moved);
    // The other thread's block, at the old address, is still known: the leak report names
    // it, and nothing of the old block's record is left.
    mem_leak_report();
    mem_set_previous_manager(placing::base);
    std::string all;
    for (const std::string& line : LogRingLines())
        all += line + "\n";
    EXPECT_NE(all.find("n=1 sz=2000 \"the other thread's b"), std::string::npos) << all;
    EXPECT_EQ(all.find("sz=5000 "), std::string::npos) << all;
}

TEST_F(MemoryTracking, AFailedReallocationKeepsTheBlocksRecordAndSite) {
    mem_tracking_install();
    ReadLogOptions({"-mlog"});
    ASSERT_TRUE(mem_leak_tracking());
    // From one call site and stack, so that the two make one group of the report.
    std::vector<void*> kept;
    kept.reserve(2);
    for (int i = 0; i < 2; ++i)
        kept.push_back(LeakFromSite(600, "kept whole"));
    {
        RefuseLargeRequests refuse;
        ASSERT_EQ(mem_reallocate(kept[0], 1200000000), nullptr);
    }
    mem_leak_report();
    std::string all;
    for (const std::string& line : LogRingLines())
        all += line + "\n";
    EXPECT_TRUE(std::regex_search(
        all, std::regex("MEMORY-LEAK: memtrack_test\\.cpp:[0-9]+ n=2 sz=1200 \"kept whole\"")))
        << all;
    for (void* block : kept)
        mem_free(block);
}

TEST_F(MemoryTracking, BlocksOfSeveralThreadsAtOnceAreEachRecordedAndForgottenOnce) {
    mem_tracking_install();
    ReadLogOptions({"-mlog"});
    ASSERT_TRUE(mem_leak_tracking());
    constexpr int kThreads = 4, kKept = 50, kRounds = 4000;
    constexpr std::size_t kKeptSize = 1000;
    static void* kept[kThreads][kKept];
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &damaged] {
            const unsigned char mark = static_cast<unsigned char>(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t size = 16 + static_cast<std::size_t>(round * 37 + t * 11) % 700;
                auto* block = static_cast<unsigned char*>(mem_get(size));
                std::memset(block, mark, size);
                const std::size_t resized = round % 2 ? size * 3 : size / 2;
                block = static_cast<unsigned char*>(mem_reallocate(block, resized));
                for (std::size_t i = 0; i < std::min(size, resized); ++i)
                    if (block[i] != mark) {
                        ++damaged;
                        break;
                    }
                mem_free(block);
                if (round % (kRounds / kKept) == 0) {
                    void* keep = mem_get(kKeptSize);
                    std::memset(keep, 'k', kKeptSize - 1);
                    kept[t][round / (kRounds / kKept)] = keep;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);

    // The other threads' blocks carry no site and no stack: one group, of the kept ones only
    // (told from the blocks of this thread without a traced position by their content).
    mem_leak_report();
    std::string all;
    for (const std::string& line : LogRingLines())
        all += line + "\n";
    std::smatch found;
    ASSERT_TRUE(std::regex_search(all, found,
                                  std::regex("MEMORY-LEAK: :0 n=([0-9]+) sz=([0-9]+) \"k{28}\"")))
        << all;
    EXPECT_EQ(std::stoi(found[1]), kThreads * kKept);
    EXPECT_EQ(std::stoll(found[2]), static_cast<long long>(kThreads * kKept * kKeptSize));
    for (auto& list : kept)
        for (void* block : list)
            mem_free(block);
}

} // namespace
