// Presence detection on a real X server (run under xvfb-run): the last-input time comes from
// the X screen saver extension, real key presses (XTest) are the user's activity, and the
// program's clock is held and advanced so that idle and offline come without waiting.
#include "notify/online.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/rtl/clock.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"

namespace {

int last_status = -1;
int32_t last_time = -1;

void Sink(int status, int32_t time, AnsiString) {
    last_status = status;
    last_time = time;
}

void TypeAKey() {
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    qm::vcl::test::RunLoopFor(100);
    // The layer dates input on the held clock when it sees it: at its next reading, as the
    // detector's own reading five times a second would.
    GetLastInputTickCount();
}

TEST(PresenceOnX, RealInputIsActivityAndTheIdleTimeOfTheServerGrowsWithTheClock) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    constexpr int64_t start = 1'800'000'000LL;
    rtl_clock_set(start * 1'000'000);
    TPreferences store({"/nonexistent-u/", "/nonexistent-p/"});
    Preferences = &store;
    store.online_manual_status = 3;
    store.messaging_idle_on = true;         // 30 s
    store.messaging_offline_idle_on = true; // 45 s
    SetOnlineStatusSink(&Sink);
    OnlineStartValues();
    TypeAKey(); // input just now: the first check counts the user as active
    ASSERT_NE(GetLastInputTickCount(), -1) << "the server's screen saver extension answers";
    OnlinePrefsChangedOrLoaded();
    OnlineEveryPoint2();
    EXPECT_EQ(last_status, 3);
    EXPECT_EQ(last_time, start);

    rtl_clock_advance(31'000'000);
    OnlineEveryPoint2();
    EXPECT_EQ(last_status, 2) << "no input for 31 s of the program's clock";
    rtl_clock_advance(15'000'000);
    OnlineEveryPoint2();
    EXPECT_EQ(last_status, 1) << "no input for 46 s";
    EXPECT_EQ(last_time, start);

    TypeAKey();
    OnlineEveryPoint2();
    EXPECT_EQ(last_status, 3) << "a real key press";
    EXPECT_EQ(last_time, start + 46);

    SetOnlineStatusSink(nullptr);
    OnlineFreeAll();
    OnlineStartValues();
    Preferences = nullptr;
    rtl_clock_real();
}

TEST(PresenceOnX, NoInputInTheLastFiveSecondsBeforeStartLeavesTheUserOffline) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    rtl_clock_set(1'800'000'000LL * 1'000'000);
    TypeAKey();
    rtl_clock_advance(6'000'000); // the last input lies 6 s back when the program starts
    TPreferences store({"/nonexistent-u/", "/nonexistent-p/"});
    Preferences = &store;
    store.online_manual_status = 3;
    SetOnlineStatusSink(&Sink);
    OnlineStartValues();
    OnlineInitialPoll();
    OnlineEveryPoint2();
    EXPECT_EQ(last_status, 1) << "the first check sees no activity";
    TypeAKey();
    OnlineEveryPoint2();
    EXPECT_EQ(last_status, 3);
    SetOnlineStatusSink(nullptr);
    OnlineStartValues();
    Preferences = nullptr;
    rtl_clock_real();
}

} // namespace
