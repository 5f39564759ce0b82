// Tests of the block pool: block sizes, counters, alignment, reset and the shared empty text.
#include "baselib/pool.h"

#include "baselib/bounded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The reserved counter includes the head of each block, so an expected value adds one kHead per
// block.
constexpr int kHead = sizeof(pool_block);
// The pool's own header is the first piece served and counts as used, which is why a fresh pool
// already reports this many bytes.
constexpr int kHeader = sizeof(pool);

TEST(Pool, BlockSizesAndCounters) {
    // Each case: the size asked of pool_new, the requests made after the header, and the
    // reserved bytes (usable sizes plus heads of every block) afterwards.
    struct Case {
        int size;
        std::vector<int> requests;
        int reserved;
    } cases[] = {
        {10, {}, 2000 + kHead},
        {1000, {}, 2000 + kHead},
        {3000, {}, 6000 + kHead},
        {10, {2000 - kHeader - 1}, 2000 + kHead},            // leaves one byte
        {10, {2000 - kHeader}, 2000 + kHead + 4000 + kHead}, // exact fit: new block
        {10, {50000}, 2000 + kHead + 50000 + kHead},         // a large request sets the size
        {10, {50000, 1}, 2000 + kHead + 50000 + kHead + 100000 + kHead},
        {10, {1500, 1500}, 2000 + kHead + 4000 + kHead},
        {10, {1500, 1500, 2499}, 2000 + kHead + 4000 + kHead}, // room 2,500 less 2,499
        {10, {1500, 1500, 2499, 1}, 2000 + kHead + 4000 + kHead + 8000 + kHead},
        {10, {0, 0}, 2000 + kHead},
    };
    // Take {10, {50000, 1}}: the next block would have 4,000 bytes, so the request raises it to
    // 50,000 and fills it. With no room left, the single byte starts a third block of twice that
    // size, 100,000.
    for (const Case& c : cases) {
        pool* p = pool_new(c.size, __FILE__, __LINE__);
        int used = kHeader;
        EXPECT_EQ(used, pool_used(p));
        for (int request : c.requests) {
            auto* piece = static_cast<char*>(pool_alloc(p, request));
            ASSERT_NE(nullptr, piece);
            for (int i = 0; i < request; ++i)
                ASSERT_EQ(0, piece[i]) << "blocks are zero-filled";
            // Dirtying the piece makes the zero check above catch overlaps too: a later piece that
            // reached into this one would not read as zeros.
            memset(piece, 0x5A, static_cast<size_t>(request));
            used += request;
        }
        EXPECT_EQ(c.reserved, pool_reserved(p)) << "size " << c.size;
        EXPECT_EQ(used, pool_used(p));
        EXPECT_EQ(0, pool_garbage(p));
        pool_free(p, __FILE__, __LINE__);
    }
}

TEST(Pool, PiecesNeverOverlapAndStayPut) {
    pool* p = pool_new(10, __FILE__, __LINE__);
    std::vector<char*> pieces;
    // The sizes run from 1 to 37 and add up to 5,634 bytes, more than the first block's 2,000, so
    // the pieces spread over more than one block.
    for (int i = 0; i < 300; ++i) {
        auto* piece = static_cast<char*>(pool_alloc(p, 1 + i % 37));
        memset(piece, i & 0xFF, static_cast<size_t>(1 + i % 37));
        pieces.push_back(piece);
    }
    // The check waits until the last piece is written, so it also finds an early piece that a
    // later one overwrote or that moved when a block was added.
    for (int i = 0; i < 300; ++i)
        for (int k = 0; k < 1 + i % 37; ++k)
            ASSERT_EQ(static_cast<char>(i & 0xFF), pieces[i][k]);
    pool_free(p, __FILE__, __LINE__);
}

TEST(Pool, AlignmentSkipsBytesWithoutCountingThem) {
    pool* p = pool_new(10, __FILE__, __LINE__);
    auto* a = static_cast<char*>(pool_alloc(p, 4));
    auto* b = static_cast<char*>(pool_alloc(p, 3)); // the offset now stands 3 past a multiple
    auto* c = static_cast<char*>(pool_alloc_aligned(p, 4, 4));
    EXPECT_EQ(a + 4, b);
    EXPECT_EQ(b + 4, c) << "moved up by one byte";
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c) % 4);
    // The byte skipped before c is missing from the sum: 4 + 3 + 4 is 11, although the offset
    // moved by 12.
    EXPECT_EQ(kHeader + 4 + 3 + 4, pool_used(p));
    auto* d = static_cast<char*>(pool_alloc_aligned(p, 8, 4));
    EXPECT_EQ(c + 4, d) << "already aligned: nothing skipped";
    pool_free(p, __FILE__, __LINE__);
}

TEST(Pool, StrdupAndGarbage) {
    pool* p = pool_new(10, __FILE__, __LINE__);
    EXPECT_EQ(nullptr, pool_strdup(p, nullptr));
    const char* e1 = pool_strdup(p, "");
    const char* e2 = pool_strdup(p, "");
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(lib_empty, e1);
    EXPECT_EQ(kHeader, pool_used(p)) << "the empty text takes nothing";
    const char* copy = pool_strdup(p, "hello");
    EXPECT_STREQ("hello", copy);
    EXPECT_EQ(kHeader + 6, pool_used(p));

    // The shared empty text took nothing from the pool, yet it counts as its length plus 1, so the
    // garbage goes up by 1. The copy of "hello" then adds 6, which gives 7.
    pool_release_str(p, e1);
    EXPECT_EQ(1, pool_garbage(p));
    pool_release_str(p, copy);
    pool_release_str(p, nullptr);
    EXPECT_EQ(7, pool_garbage(p));
    EXPECT_EQ(5, pool_release(p, 5));
    EXPECT_EQ(12, pool_garbage(p));
    EXPECT_EQ(0, pool_garbage(nullptr));
    pool_free(p, __FILE__, __LINE__);
    pool_free(nullptr, __FILE__, __LINE__);
}

TEST(Pool, ResetKeepsFirstBlockAndGarbage) {
    pool* p = pool_new(10, __FILE__, __LINE__);
    char* first_piece = static_cast<char*>(pool_alloc(p, 10));
    // This request is larger than the 4,000 bytes planned for the second block, so that block gets
    // 5,000; the next one is doubled to 10,000 and holds the 9,000.
    pool_alloc(p, 5000);
    pool_alloc(p, 9000);
    pool_release(p, 77);
    ASSERT_GT(pool_reserved(p), 2000 + kHead);
    pool_reset(p);
    EXPECT_EQ(2000 + kHead, pool_reserved(p));
    EXPECT_EQ(kHeader, pool_used(p));
    EXPECT_EQ(77, pool_garbage(p));
    EXPECT_EQ(first_piece, pool_alloc(p, 10)) << "as right after pool_new";
    // The block sizes start again from the first.
    pool_alloc(p, 2000 - kHeader - 10);
    // After the 10 bytes, the request before this line asks for exactly the room left, which
    // starts a new block. Its 4,000 bytes show that the reset also restored the next block size,
    // which had grown past 10,000.
    EXPECT_EQ(2000 + kHead + 4000 + kHead, pool_reserved(p));
    pool_reset(nullptr);
    pool_free(p, __FILE__, __LINE__);
}

} // namespace
