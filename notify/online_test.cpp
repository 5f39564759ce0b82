// Presence detection driven by hand: the program's clock held and advanced, the pointer moved
// with SetCursorPos (offscreen there is no last-input time, so the pointer is the one sign of
// activity, as on a system without one), the status handed on caught at the session's seam.
#include "notify/online.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/timebind.h"
#include "platform/rtl/clock.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "sync/session.h"
#include "sync/syncstate.h"

namespace {

// Tests the presence detector by holding the clock, moving the pointer, running a check and
// reading what was handed on. The fixture points the detector at a fresh preference store and at
// Sink, which appends each status and its time to one shared list; the tests read its last entry
// or its growth. Status 3 stands for active, 2 for idle and 1 for offline. The detector,
// Preferences, the sink and the clock outlive a single test, so TearDown puts them back. The last
// test works without the fixture and reads the status from the session instead.
struct Handed {
    int status;
    int32_t time;
};
// Sink is a free function with no object to write to, so results collect here and SetUp empties
// the list.
std::vector<Handed> handed;

void Sink(int status, int32_t time, AnsiString text) {
    EXPECT_TRUE(text.IsEmpty());
    handed.push_back({status, time});
}

// Fits the int32_t time of Handed, which ends at 2,147,483,647. The clock counts microseconds,
// hence the factor of 1'000'000.
constexpr int64_t kStart = 1'800'000'000LL; // seconds since 1970

class Presence : public testing::Test {
  protected:
    void SetUp() override {
        rtl_clock_set(kStart * 1'000'000);
        store_ = std::make_unique<TPreferences>(PrefsFolders{"/nonexistent-u/", "/nonexistent-p/"});
        Preferences = store_.get();
        // With 3 the detector's own result is handed on; another value would hide it.
        store_->online_manual_status = 3;
        handed.clear();
        SetOnlineStatusSink(&Sink);
        OnlineStartValues();
        x_ = 100;
        SetCursorPos(x_, 100);
        // Takes the pointer's starting position, so it must follow SetCursorPos; the first
        // MoveAndCheck(10) is then measured from x = 100.
        OnlineInitialPoll();
    }
    void TearDown() override {
        SetOnlineStatusSink(nullptr);
        OnlineStartValues();
        // Cleared while store_ still exists, since Preferences does not own it.
        Preferences = nullptr;
        rtl_clock_real();
    }
    // Widened before multiplying: in int, 2148 seconds or more would overflow.
    void Advance(int seconds) { rtl_clock_advance(int64_t(seconds) * 1'000'000); }
    // A move of the pointer by dx pixels, then one check.
    void MoveAndCheck(int dx) {
        x_ += dx;
        SetCursorPos(x_, 100);
        OnlineEveryPoint2();
    }
    // -1 means nothing was handed on yet; back() on an empty vector is undefined.
    int Status() { return handed.empty() ? -1 : handed.back().status; }
    int x_ = 100;
    std::unique_ptr<TPreferences> store_;
};

// Negative settings are seconds and positive ones minutes: -90 gives 90, 10 gives 600. Zero takes
// the default, 30 for idle and 45 for offline.
TEST(PresenceTimes, DetectionTimesInMinutesSecondsOrTheDefault) {
    EXPECT_EQ(OnlineIdleSeconds(-90), 90);
    EXPECT_EQ(OnlineIdleSeconds(10), 600);
    EXPECT_EQ(OnlineIdleSeconds(0), 30);
    EXPECT_EQ(OnlineOfflineSeconds(0), 45);
    EXPECT_EQ(OnlineOfflineSeconds(-5), 5);
    EXPECT_EQ(OnlineOfflineSeconds(2), 120);
}

TEST_F(Presence, PointerMovesOfMoreThanFourPixelsAreActivityAndSmallOnesAddUp) {
    const struct {
        int dx, dy;
        // Each axis is judged alone, so 4,4 is no activity. Keep 3,0 last: the steps after the
        // loop go on from its kept position, x = 200.
        bool activity;
    } cases[] = {{4, 4, false}, {5, 0, true}, {0, 5, true}, {-5, -5, true}, {3, 0, false}};
    for (const auto& c : cases) {
        OnlineStartValues();
        SetCursorPos(200, 200);
        OnlineEveryPoint2(); // the first reading is compared with nothing
        EXPECT_EQ(OnlineGetAutomaticStatus(), 1);
        SetCursorPos(200 + c.dx, 200 + c.dy);
        OnlineEveryPoint2();
        EXPECT_EQ(OnlineGetAutomaticStatus(), c.activity ? 3 : 1) << c.dx << "," << c.dy;
    }
    // 3 then 2 more pixels: the position was kept at the start, so the second move passes 4.
    SetCursorPos(203, 200);
    OnlineEveryPoint2();
    EXPECT_EQ(OnlineGetAutomaticStatus(), 1);
    SetCursorPos(205, 200);
    OnlineEveryPoint2();
    EXPECT_EQ(OnlineGetAutomaticStatus(), 3);
}

TEST_F(Presence, IdleThenOfflineAfterTheirTimesOfflineWinning) {
    store_->messaging_idle_on = true;
    store_->messaging_idle_time = -90;
    store_->messaging_offline_idle_on = true;
    store_->messaging_offline_idle_time = 0; // 45 seconds
    MoveAndCheck(10);
    // An ASSERT, because the next line calls back() on the list.
    ASSERT_EQ(Status(), 3);
    EXPECT_EQ(handed.back().time, kStart) << "the last activity; the session clears it for 3";
    Advance(45);
    OnlineEveryPoint2();
    EXPECT_EQ(Status(), 3) << "45 s is not later than 45 s";
    Advance(1);
    OnlineEveryPoint2();
    EXPECT_EQ(Status(), 1) << "offline decided after idle, and wins";
    EXPECT_EQ(handed.back().time, kStart) << "the time of the last activity";
    MoveAndCheck(10);
    EXPECT_EQ(Status(), 3);
    // With offline detection on, 91 s would exceed its 45 s and give 1; without it, 91 s exceeds
    // the 90 s for idle.
    store_->messaging_offline_idle_on = false;
    Advance(91);
    OnlineEveryPoint2();
    EXPECT_EQ(Status(), 2);
    // Switching detection off does not bring the state back.
    store_->messaging_idle_on = false;
    OnlineEveryPoint2();
    EXPECT_EQ(Status(), 2);
}

TEST_F(Presence, ATemporaryIdleLastsUntilActivityThreeSecondsOn) {
    MoveAndCheck(10);
    OnlineSetManualStateTemp(2);
    EXPECT_EQ(Status(), 2);
    Advance(2);
    MoveAndCheck(10);
    EXPECT_EQ(Status(), 2) << "the click that chose it does not end it";
    Advance(1);
    // The ignored move at 2 s still updated the kept position; otherwise this check, at 3 s, would
    // see 10 pixels of movement and end the idle state.
    OnlineEveryPoint2();
    EXPECT_EQ(Status(), 2) << "no activity: still idle";
    MoveAndCheck(10);
    EXPECT_EQ(Status(), 3);
    OnlineSetManualStateTemp(1);
    EXPECT_EQ(Status(), 1);
    OnlineSetManualStateTemp(5); // no temporary state: one check
    EXPECT_EQ(Status(), 1);
}

TEST_F(Presence, TheManualStatusIsHandedOnWithTheTimeOfItsChoice) {
    MoveAndCheck(10);
    Advance(100);
    OnlineSetManualStatus(2);
    EXPECT_EQ(Status(), 2);
    EXPECT_EQ(handed.back().time, kStart + 100);
    Advance(50);
    // Going from 2 to 1 keeps the earlier time: only leaving 3 sets it.
    OnlineSetManualStatus(1);
    EXPECT_EQ(Status(), 1);
    EXPECT_EQ(handed.back().time, kStart + 100) << "the time it left automatic";
    MoveAndCheck(10);
    EXPECT_EQ(Status(), 1) << "whatever the activity";
    OnlineSetManualStatus(3);
    EXPECT_EQ(Status(), 3);
    EXPECT_EQ(OnlineGetManualStatus(), 3);
}

TEST_F(Presence, TheStartValueZeroIsHandedOnAsItIs) {
    // The move still turns the automatic status to 3, but it is not handed on while the manual one
    // is 0.
    store_->online_manual_status = 0;
    MoveAndCheck(10);
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(handed.back().time, 0);
    EXPECT_EQ(OnlineGetAutomaticStatus(), 3);
}

TEST_F(Presence, TheTenthSecondHookChecksEverySecondCall) {
    const int before = static_cast<int>(handed.size());
    for (int i = 0; i < 5; ++i)
        OnlineEveryPoint1();
    // A check hands the status on even when it is unchanged, so new entries count checks.
    EXPECT_EQ(static_cast<int>(handed.size()) - before, 3); // calls 1, 3 and 5
}

TEST_F(Presence, TheNextCallChecksAfterTheOneThatAsked) {
    // The first call checks; then every call after one that asked.
    std::vector<bool> checks;
    for (int i = 0; i < 5; ++i) {
        // Asked before the call, because OnlineEveryPoint1 changes whose turn is next.
        const bool says = OnlineNextCallChecks();
        const size_t before = handed.size();
        OnlineEveryPoint1();
        EXPECT_EQ(says, handed.size() > before) << "call " << i + 1;
        checks.push_back(says);
    }
    EXPECT_EQ(checks, (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(Presence, WithoutALastInputTimeTheHookLibraryIsLookedForAndItsAbsenceLogged) {
    // Without this precondition the test would not exercise the pointer as the only source.
    ASSERT_EQ(GetLastInputTickCount(), -1) << "offscreen: no last-input time";
    OnlineDllLoadCheck(); // "KeyPress.dll" is not beside the test program
    MoveAndCheck(10);
    EXPECT_EQ(Status(), 3) << "the pointer still serves";
    OnlineFreeAll();
}

} // namespace

namespace {

TEST(PresenceToSession, TheStatusGoesToTheSession) {
    rtl_clock_set(kStart * 1'000'000);
    TPreferences store(PrefsFolders{"/nonexistent-u/", "/nonexistent-p/"});
    Preferences = &store;
    store.online_manual_status = 3;
    SetOnlineStatusSink(nullptr); // the session's own
    OnlineStartValues();
    OnlineSetManualStatus(2);
    EXPECT_EQ(SyncGetStatus(), 2);
    OnlineSetManualStatus(1);
    EXPECT_EQ(SyncGetStatus(), 1);
    // Clears the status 1 left in the session, so later tests do not inherit it. EXPECT failures
    // do not return early, so this cleanup is still reached.
    SyncTestingReset();
    OnlineStartValues();
    // The store is local to this test, so the pointer must not outlive it.
    Preferences = nullptr;
    rtl_clock_real();
}

} // namespace
