// Tests of the random numbers: their range, that every value comes up, and that seeding the
// run time's generator with one time twice does not repeat the digits (they come from the
// secure source).
#include "net/random.h"

#include "platform/rtl/clock.h"
#include "platform/rtl/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

TEST(RandomBelow, StaysInItsRangeAndReachesEveryValue) {
    struct Case {
        int n;
        int draws;
    } cases[] = {{1, 50}, {2, 200}, {10, 2000}, {7, 2000}, {1000, 100000}};
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < c.draws; ++i) {
            const int v = RandomBelow(c.n);
            ASSERT_GE(v, 0) << c.n;
            ASSERT_LT(v, c.n) << c.n;
            seen.insert(v);
        }
        // Each value is missed by chance with odds far below one in a million.
        EXPECT_EQ(static_cast<int>(seen.size()), c.n) << c.n;
    }
    for (int n : {0, -1, -1000})
        EXPECT_EQ(RandomBelow(n), 0) << n;
}

TEST(RandomBelow, DigitsDoNotRepeatWhenTheGeneratorIsSeededWithTheSameTime) {
    struct Restore {
        ~Restore() { rtl_clock_real(); }
    } restore;
    rtl_clock_set(int64_t(1700000000) * 1000000);
    auto ten_digits = [] {
        RandomSeedFromTime();
        std::string digits;
        for (int i = 0; i < 10; ++i)
            digits += char('0' + RandomBelow(10));
        return digits;
    };
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.insert(ten_digits());
    EXPECT_EQ(names.size(), 20u);
}

TEST(RandomSeedFromTime, SeedsTheRunTimesGeneratorWithTheClocksSeconds) {
    struct Restore {
        ~Restore() { rtl_clock_real(); }
    } restore;
    for (int64_t seconds : {int64_t(1700000000), int64_t(1234567890)}) {
        std::srand(static_cast<unsigned>(seconds));
        const int a = std::rand(), b = std::rand();
        rtl_clock_set(seconds * 1000000 + 999999);
        std::srand(1);
        RandomSeedFromTime();
        EXPECT_EQ(std::rand(), a) << seconds;
        EXPECT_EQ(std::rand(), b) << seconds;
    }
}

TEST(SecureRandom, FillsTheWholeBuffer) {
    // A buffer left partly unwritten keeps its zeros; 8192 random bytes miss a byte value with
    // odds near one in 10^11.
    std::string bytes(8192, '\0');
    ASSERT_EQ(rtl_secure_random(bytes.data(), bytes.size()), 0);
    std::set<char> values(bytes.begin(), bytes.end());
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(rtl_secure_random(nullptr, 0), 0);
}
