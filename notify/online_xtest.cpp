// Presence detection on a real X server (run under xvfb-run): the last-input time comes from
// the X screen saver extension, real key presses (XTest) are the user's activity, and the
// program's clock is held and advanced so that idle and offline come without waiting.
#include "notify/online.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contacts/presence.h"
#include "notify/traystate.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "runtime/desktop.h"
#include "prefs/store/preferences.h"
#include "sync/syncstate.h"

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

// Puts back what a presence test set, also when one of its assertions ended it early: the
// sink, the detector's state and X connection, the preferences and the clock.
struct PresenceTestEnd {
    ~PresenceTestEnd() {
        SetOnlineStatusSink(nullptr);
        OnlineFreeAll();
        OnlineStartValues();
        Preferences = nullptr;
        rtl_clock_real();
    }
};

TEST(PresenceOnX, RealInputIsActivityAndTheIdleTimeOfTheServerGrowsWithTheClock) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    constexpr int64_t start = 1'800'000'000LL;
    rtl_clock_set(start * 1'000'000);
    TPreferences store({"/nonexistent-u/", "/nonexistent-p/"});
    PresenceTestEnd end;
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

}

TEST(PresenceOnX, NoInputInTheLastFiveSecondsBeforeStartLeavesTheUserOffline) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    rtl_clock_set(1'800'000'000LL * 1'000'000);
    TypeAKey();
    rtl_clock_advance(6'000'000); // the last input lies 6 s back when the program starts
    TPreferences store({"/nonexistent-u/", "/nonexistent-p/"});
    PresenceTestEnd end;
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
}

// The tenth-second hook asks for a check's readings on the tick before it: a pointer move made
// between the two ticks is not yet seen by that check, and is seen by the next one.
TEST(PresenceOnX, TheHooksCheckSeesTheReadingsOfTheTickBeforeAndMissesNoMove) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    constexpr int64_t start = 1'800'000'000LL;
    rtl_clock_set(start * 1'000'000);
    TPreferences store({"/nonexistent-u/", "/nonexistent-p/"});
    PresenceTestEnd end;
    Preferences = &store;
    store.online_manual_status = 3;
    store.messaging_offline_idle_on = true; // 45 s
    SetOnlineStatusSink(&Sink);
    OnlineStartValues();
    SetCursorPos(200, 200);
    MyMouseCursorPos(); // a round trip: the server has moved the pointer
    TypeAKey();
    OnlinePrefsChangedOrLoaded();
    OnlineEveryPoint1(); // the first call checks at once
    EXPECT_EQ(last_status, 3);

    rtl_clock_advance(46'000'000);
    OnlineEveryPoint1(); // asks
    OnlineEveryPoint1(); // checks
    EXPECT_EQ(last_status, 1) << "no input for 46 s";

    OnlineEveryPoint1(); // asks
    // The move goes over another connection than the questions: it comes after them only
    // once they are answered (a loaded server may take it first otherwise).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!OnlineReadingsAnswered() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(OnlineReadingsAnswered()) << "the X server never answered";
    SetCursorPos(260, 200);
    MyMouseCursorPos();
    OnlineEveryPoint1();
    EXPECT_EQ(last_status, 1) << "the move came after the readings were asked for";
    OnlineEveryPoint1();
    OnlineEveryPoint1();
    EXPECT_EQ(last_status, 3) << "the next check sees the move";
    EXPECT_EQ(last_time, start + 46);

}

// Runs xdotool with the words; true when it ended with 0.
bool Xdotool(std::vector<std::string> words) {
    words.insert(words.begin(), "xdotool");
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    rtl_spawn_options options;
    options.quiet = true;
    int pid = 0, code = -1;
    if (rtl_spawn(argv.data(), options, &pid) != 0) return false;
    return rtl_spawn_wait(pid, 10000, &code) == 1 && code == 0;
}

// What the tray and the server would show of the status the session holds.
struct Shown {
    int status;
    TrayPicture picture;
    std::string presence;
};
Shown ShownNow() {
    char text[200];
    online_status_build(text, static_cast<int>(sizeof text), SyncGetStatus(), 0, "");
    return {SyncGetStatus(), TrayPresencePicture(SyncGetStatus()), text};
}

// The detector on the real clock, run as the shell runs it (a check every 0.2 s), with its
// state changes recorded as a table of seconds and states.
class PresenceRun {
  public:
    // Runs the checks until done() holds or limit_ms passed; gives done().
    template <class Pred> bool Until(Pred done, int limit_ms) {
        return qm::vcl::test::LoopUntil(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (now - last_check_ >= std::chrono::milliseconds(100)) {
                    last_check_ = now;
                    OnlineEveryPoint1();
                    const int status = SyncGetStatus();
                    if (table_.empty() || table_.back().second != status)
                        table_.push_back({Seconds(), status});
                }
                return done();
            },
            limit_ms);
    }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    std::string Table() const {
        std::string text;
        for (const auto& [at, status] : table_) {
            char line[80];
            std::snprintf(line, sizeof line, "  %6.1f s  %d\n", at, status);
            text += line;
        }
        return text;
    }
    size_t Changes() const { return table_.size(); }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_check_{};
    std::vector<std::pair<double, int>> table_;
};

// The desktop's own last-input time read again and again without input is the same input:
// the presence goes idle and offline after its times and stays so, however long, until the
// pointer really moves.
TEST(PresenceOnX, WithoutInputThePresenceStaysOfflineUntilThePointerMoves) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    rtl_clock_real();
    ASSERT_TRUE(Xdotool({"mousemove", "200", "200"})) << "xdotool moves the pointer";
    TPreferences store({"/nonexistent-u/", "/nonexistent-p/"});
    PresenceTestEnd end;
    Preferences = &store;
    store.online_manual_status = 3;
    store.messaging_idle_on = true;
    store.messaging_idle_time = -2; // seconds
    store.messaging_offline_idle_on = true;
    store.messaging_offline_idle_time = -4;
    SetOnlineStatusSink(nullptr); // the session's own SyncSetStatus
    OnlineStartValues();
    ASSERT_NE(GetLastInputTickCount(), -1) << "the server's screen saver extension answers";
    OnlinePrefsChangedOrLoaded();

    PresenceRun run;
    ASSERT_TRUE(run.Until([] { return SyncGetStatus() == 3; }, 5000)) << run.Table();
    EXPECT_EQ(ShownNow().picture, TrayPicture::kConnected);
    ASSERT_TRUE(run.Until([] { return SyncGetStatus() == 2; }, 10000)) << run.Table();
    EXPECT_EQ(ShownNow().picture, TrayPicture::kIdle);
    EXPECT_NE(ShownNow().presence.find("state=idle"), std::string::npos) << ShownNow().presence;
    ASSERT_TRUE(run.Until([] { return SyncGetStatus() == 1; }, 10000)) << run.Table();
    const double offline_at = run.Seconds();

    // A minute without input: no check may see activity.
    const size_t changes = run.Changes();
    run.Until([&] { return SyncGetStatus() != 1 || run.Seconds() > offline_at + 60; }, 70000);
    EXPECT_EQ(SyncGetStatus(), 1) << "no input, yet the state left offline:\n" << run.Table();
    EXPECT_EQ(run.Changes(), changes) << run.Table();
    EXPECT_EQ(ShownNow().picture, TrayPicture::kOffline);
    EXPECT_NE(ShownNow().presence.find("state=offline"), std::string::npos) << ShownNow().presence;

    // A real pointer move brings it back online.
    ASSERT_TRUE(Xdotool({"mousemove", "400", "300"}));
    EXPECT_TRUE(run.Until([] { return SyncGetStatus() == 3; }, 5000)) << run.Table();
    EXPECT_EQ(ShownNow().picture, TrayPicture::kConnected);
    EXPECT_NE(ShownNow().presence.find("state=online"), std::string::npos) << ShownNow().presence;
    std::printf("presence over the run (seconds, state):\n%s", run.Table().c_str());

}

} // namespace
