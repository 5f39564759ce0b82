// The waits of refused work on the program's settable clock: each table's delays grow from its
// first to its longest, an item is due again once its delay has passed, items wait apart, and a
// success forgets the item.
#include "sync/retrywait.h"

#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the retry delays by moving a settable clock instead of sleeping, so that delays of up to
// an hour take no real time. The fixture puts the clock at one fixed moment before each test and
// gives back the real clock after it. One test takes a single item through a long run of refusals,
// and the other follows two items refused ten seconds apart.
class RetryWaits : public ::testing::Test {
  protected:
    void SetUp() override { rtl_clock_set(int64_t{1'700'000'000} * 1'000'000); }
    void TearDown() override { rtl_clock_real(); }
    // The clock counts microseconds: a step of 3599 s is 3,599,000,000, more than a 32-bit int
    // holds, hence the widening before the product.
    static void Pass(int seconds) { rtl_clock_advance(int64_t{seconds} * 1'000'000); }
};

TEST_F(RetryWaits, EachRefusalInARowDoublesTheDelayUpToTheLongest) {
    const struct {
        const char* what;
        SyncRetryWaits waits;
        std::vector<int> delays;
    } cases[] = {
        {"downloads", SyncRetryWaits(), {5, 10, 20, 40, 80, 160, 320, 640, 900, 900}},
        {"uploads", SyncRetryWaits(30, 3600), {30, 60, 120, 240, 480, 960, 1920, 3600, 3600}},
    };
    // Each case is copied, since the array is const and a refusal changes the waits.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.delays.size(); ++i) {
            EXPECT_EQ(c.delays[i], c.waits.Refused("web/a.txt", "-ERR no"));
            EXPECT_EQ(static_cast<int>(i + 1), c.waits.Refusals("web/a.txt"));
            EXPECT_FALSE(c.waits.Due("web/a.txt"));
            EXPECT_EQ(c.delays[i], c.waits.SecondsLeft("web/a.txt"));
            Pass(c.delays[i] - 1);
            EXPECT_FALSE(c.waits.Due("web/a.txt")) << "a second before its delay has passed";
            Pass(1);
            EXPECT_TRUE(c.waits.Due("web/a.txt"));
            EXPECT_TRUE(c.waits.Held("web/a.txt")) << "due, but still held until it goes";
        }
    }
}

TEST_F(RetryWaits, ItemsWaitApartAndASuccessForgetsOne) {
    SyncRetryWaits waits(30, 3600);
    EXPECT_TRUE(waits.Due("web/never.txt"));
    EXPECT_EQ("", waits.First());
    waits.Refused("web/a.txt", "-ERR quota");
    Pass(10);
    waits.Refused("web/b.txt", "-ERR not here");
    EXPECT_EQ("web/a.txt", waits.First()) << "the one due first";
    EXPECT_EQ("-ERR quota", waits.Reason("web/a.txt"));
    EXPECT_EQ("-ERR not here", waits.Reason("web/b.txt"));
    // Now 30 s after the first refusal: a was due at 30, b is due at 10 + 30 = 40.
    Pass(20);
    EXPECT_TRUE(waits.Due("web/a.txt"));
    EXPECT_FALSE(waits.Due("web/b.txt"));
    waits.Forget("web/a.txt");
    EXPECT_FALSE(waits.Held("web/a.txt"));
    EXPECT_EQ(0, waits.Refusals("web/a.txt"));
    // Without the Forget above, this second refusal would give 60.
    EXPECT_EQ(30, waits.Refused("web/a.txt", "-ERR again")) << "a new run of refusals";
    waits.Clear();
    EXPECT_TRUE(waits.Empty());
}

} // namespace
