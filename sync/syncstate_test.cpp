// The session's display state and texts, its animation step and the notice the tray and the
// account page listen to.
#include "sync/syncstate.h"

#include "net/guipop.h"
#include "sync/session_testing.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using SyncStateTest = SessionTest;

// The sync and the upgrade name the session's states from one list.
static_assert(std::is_same_v<decltype(POP_UPGRADE1), decltype(POP_XFILE_PUT)>);
// Both checks run at compile time. Declaring the long poll apart from the other states, or having
// SyncPopState() return a plain int, stops the build before a test runs.
static_assert(std::is_same_v<decltype(POP_S_LISTENING), PopState>);
static_assert(std::is_same_v<decltype(SyncPopState()), PopState>);

// States 0 to 19 read as "number:name", and a value outside that range reads as the bare number.
// The cases take both sides of the upper end (19 and 20) and one value below zero.
TEST(PopStateEnumName, NamesEveryStateAndNumbersTheRest) {
    const std::pair<int, const char*> cases[] = {
        {0, "0:POP_S_AVAIL"},
        {5, "5:POP_S_LISTENING"},
        {11, "11:POP_ID_RANGE_GET"},
        {16, "16:POP_UPGRADE1"},
        {17, "17:POP_UPGRADE2"},
        {19, "19:POP_XCONTACT_STATUS"},
        {20, "20"},
        {-1, "-1"},
    };
    for (const auto& [state, name] : cases)
        EXPECT_STREQ(PopStateEnumName(state).c_str(), name) << state;
}

// The display texts are read after SyncStatusChanged, so the test calls it after each change of
// the preferences and only then looks at SyncStatusNow.
TEST_F(SyncStateTest, ShowsPreferencesNotSetUntilTheAccountIsFilledIn) {
    SyncStatusChanged();
    EXPECT_EQ(SyncState(), 0);
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Preferences not set");
    EXPECT_STREQ(SyncStatusNow().detail.c_str(), "Preferences not set");
    EXPECT_STREQ(SyncStatusNow().button.c_str(), "Preferences");

    prefs_->upload_pop_server = "127.0.0.1";
    prefs_->upload_email = "alice@example.org";
    prefs_->upload_smtp_server = "127.0.0.1";
    prefs_->upload_smtp_auth_user = "alice";
    SyncStatusChanged();
    // Four of the five account fields are filled by now, and that has to read the same as none:
    // the account counts as set only with the password, too.
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Preferences not set")
        << "the password is still missing";
    prefs_->upload_smtp_auth_pass = "secret";
    SyncStatusChanged();
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Not synchronized with server");
    EXPECT_STREQ(SyncStatusNow().detail.c_str(), "");
    EXPECT_STREQ(SyncStatusNow().button.c_str(), "Synchronize");
}

TEST_F(SyncStateTest, ShowsTheFailureTextAndThenSynchronizing) {
    SetAccount("127.0.0.1:1");
    // The failure text goes to two places: appended to the status after a full stop, and alone as
    // the detail.
    SyncFail("POP Authentication failed (-ERR invalid login)");
    SyncStatusChanged();
    EXPECT_EQ(SyncState(), 0);
    EXPECT_STREQ(SyncStatusNow().status.c_str(),
                 "Status: Not synchronized with server. POP Authentication failed (-ERR invalid "
                 "login)");
    EXPECT_STREQ(SyncStatusNow().detail.c_str(), "POP Authentication failed (-ERR invalid login)");

    // With a command in flight the failure text is gone from both texts, and the button loses its
    // caption, which a strip shows as a button of width 0.
    SyncSetPopState(POP_GET_QUOTA);
    SyncStatusChanged();
    EXPECT_EQ(SyncState(), 2);
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Synchronizing with server ...");
    EXPECT_STREQ(SyncStatusNow().detail.c_str(), "Synchronizing with server");
    EXPECT_STREQ(SyncStatusNow().button.c_str(), "");

    // A long poll without a logged-in session still counts as synchronising.
    SyncSetPopState(POP_S_LISTENING);
    SyncStatusChanged();
    EXPECT_EQ(SyncState(), 2);
}

TEST_F(SyncStateTest, ShowsTheSessionsProgressOnlyWithExtraInformationOn) {
    SetAccount("127.0.0.1:1");
    CalendarCreatePop();
    // ASSERT rather than EXPECT: the next line goes through sync_pop, so the test must end here
    // when there is no session.
    ASSERT_TRUE(sync_pop);
    sync_pop->progress_text = "Authentication complete";
    SyncSetPopState(POP_CHECK_VERSION);
    SyncStatusChanged();
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Synchronizing with server ...");
    prefs_->sync_extra_info = true;
    SyncStatusChanged();
    EXPECT_STREQ(SyncStatusNow().status.c_str(),
                 "Status: Synchronizing with server (Authentication complete) ...");
    // An empty progress text must not leave an empty pair of brackets, even with the preference
    // on.
    sync_pop->progress_text = "";
    SyncStatusChanged();
    EXPECT_STREQ(SyncStatusNow().status.c_str(), "Status: Synchronizing with server ...");
}

TEST_F(SyncStateTest, TheStepPulsesOnlyWhileSynchronizingAndEveryTickIsHeard) {
    SetAccount("127.0.0.1:1");
    SyncStatusChanged();
    // Drops what the set-up sent, so the counts below begin at the three ticks and, at the end, at
    // the first status change after them.
    heard_.clear();
    for (int i = 0; i < 3; ++i)
        SyncEveryPoint1();
    EXPECT_EQ(SyncSubState(), 0) << "not synchronising: the step stands";
    EXPECT_EQ(HeardCount(kSyncNoticeTick), 3);

    SyncSetPopState(POP_S_SAVE);
    SyncStatusChanged();
    std::vector<int> steps;
    for (int i = 0; i < 12; ++i) {
        SyncEveryPoint1();
        steps.push_back(SyncSubState());
    }
    // The step starts at 0, so the first tick gives 1, the tenth wraps from 9 to 0 and the twelfth
    // leaves it at 2, the value the next check expects to survive a status change.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
    SyncStatusChanged();
    EXPECT_EQ(SyncSubState(), 2) << "a new status in state 2 keeps the step";

    SyncSetPopState(POP_S_AVAIL);
    SyncStatusChanged();
    EXPECT_EQ(SyncSubState(), 0);
    // One for each SyncStatusChanged since heard_ was cleared: entering state 2, repeating it and
    // leaving it. The fifteen ticks between are of another kind and do not count here.
    EXPECT_EQ(HeardCount(kSyncNoticeStatus), 3);
}

// The recheck at the end of every pick and progress line tells the listeners only of what
// they would read differently: the state, a text, the command in flight or the login.
TEST_F(SyncStateTest, ARecheckIsHeardOnlyWhenWhatTheListenersReadDiffers) {
    SetAccount("127.0.0.1:1");
    CalendarCreatePop();
    ASSERT_TRUE(sync_pop);
    // heard_ is not cleared in this test, so the count of 1 also shows that neither setting the
    // account nor creating the session sent a status notice.
    SyncStatusRecheck();
    EXPECT_EQ(HeardCount(kSyncNoticeStatus), 1) << "the first recheck of a run is always told";
    SyncStatusRecheck();
    EXPECT_EQ(HeardCount(kSyncNoticeStatus), 1);

    // The cases run in order and each starts from what the one before left: the login happens
    // while POP_S_SAVE is in flight, and the command's end reads as synchronised because of that
    // login. Moving one changes what the others test. The functions capture nothing, as a plain
    // function pointer requires, and reach the session through the global sync_pop.
    const struct {
        const char* change;
        void (*make)();
    } cases[] = {
        {"a command starts (another state and texts)", [] { SyncSetPopState(POP_GET_QUOTA); }},
        {"another command, the same texts", [] { SyncSetPopState(POP_S_SAVE); }},
        {"the session logs in, the same texts", [] { sync_pop->authenticated = true; }},
        {"the command ends (synchronised)", [] { SyncSetPopState(POP_S_AVAIL); }},
        {"a failure text",
         [] {
             SyncSetPopState(POP_S_AVAIL);
             sync_pop->authenticated = false;
             SyncFail("POP Authentication failed (-ERR invalid login)");
         }},
    };
    // Starts at 1 for the first recheck above. Five cases bring it to 6, and the direct
    // SyncStatusChanged after the loop makes 7.
    int told = 1;
    for (const auto& c : cases) {
        // Copied before the change, so that a failure message can still show the earlier text.
        const std::string before = SyncStatusNow().status.c_str();
        c.make();
        SyncStatusRecheck();
        EXPECT_EQ(HeardCount(kSyncNoticeStatus), ++told) << c.change << " (was " << before << ")";
        SyncStatusRecheck();
        SyncStatusRecheck();
        EXPECT_EQ(HeardCount(kSyncNoticeStatus), told) << "nothing new after: " << c.change;
    }
    // Unlike a recheck, this call compares nothing and is heard although no text differs. The
    // recheck after it stays silent.
    SyncStatusChanged();
    EXPECT_EQ(HeardCount(kSyncNoticeStatus), told + 1) << "a change said by its caller is told";
    SyncStatusRecheck();
    EXPECT_EQ(HeardCount(kSyncNoticeStatus), told + 1);
}

TEST_F(SyncStateTest, OwnPresenceIsHeardOnlyWhenItChanges) {
    EXPECT_EQ(SyncGetStatus(), 0);
    SyncSetStatus(2, 1'000, "");
    EXPECT_EQ(SyncGetStatus(), 2);
    EXPECT_EQ(HeardCount(kSyncNoticeOwnStatus), 1);
    // The state decides alone: with 2 already set, the new text is neither told nor stored.
    SyncSetStatus(2, 1'000, "a new text alone");
    EXPECT_EQ(HeardCount(kSyncNoticeOwnStatus), 1);
    EXPECT_EQ(sync_online_text, AnsiString(""));
    SyncSetStatus(3, 1'234, "");
    EXPECT_EQ(SyncGetStatus(), 3);
    EXPECT_EQ(sync_online_since, 0) << "online carries no since time";
    EXPECT_EQ(HeardCount(kSyncNoticeOwnStatus), 2);
    // Another since time with the state still 3 is no change either, so the count stays at 2.
    SyncSetStatus(3, 99, "");
    EXPECT_EQ(HeardCount(kSyncNoticeOwnStatus), 2);
    EXPECT_FALSE(sync_online_sent);
    // A listener (the tray's icon) reads the new presence, not the one it replaces.
    EXPECT_EQ(own_status_heard_, (std::vector<int>{2, 3}));
}

} // namespace
