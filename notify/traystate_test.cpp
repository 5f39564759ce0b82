// The tray icon state: the picture chosen for every combination of the inputs that matters,
// the hint, and that the icon is handed on only when its handle changes, with real icon files
// beside the test program read through the icon cache.
#include "notify/traystate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/setaside_testing.h"
#include "notify/guitray.h"
#include "notify/notifystart.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/tray.h"
#include "prefs/store/preferences.h"
#include "runtime/iconcache.h"
#include "runtime/version.h"
#include "sync/session.h"
#include "sync/syncstate.h"
#include "notify/trayhost_testing.h"

namespace {

using P = TrayPicture;

struct PictureCase {
    int n, p, s, a, u;
    TrayPicture expected;
};

TEST(TrayPictureChoice, FollowsAlertThenConnectionThenPresence) {
    const PictureCase cases[] = {
        // Connected, nothing waiting: the presence picture.
        {0, 0, 1, 0, 3, P::kConnected},
        {0, 0, 1, 0, 2, P::kIdle},
        {0, 0, 1, 0, 1, P::kOffline},
        {0, 0, 1, 0, 0, P::kConnected},
        {0, 0, 1, 0, 7, P::kConnected},
        // Not connected, and an unknown state.
        {0, 0, 0, 0, 3, P::kNotConnected},
        {0, 0, 5, 0, 3, P::kNotConnected},
        // Synchronising: steps 2 to 6 show the second picture.
        {0, 0, 2, 0, 3, P::kConnecting},
        {0, 0, 2, 1, 3, P::kConnecting},
        {0, 0, 2, 2, 3, P::kConnecting2},
        {0, 0, 2, 6, 3, P::kConnecting2},
        {0, 0, 2, 7, 3, P::kConnecting},
        {0, 0, 2, 9, 3, P::kConnecting},
        // A calendar reminder waits, not connected: half a cycle each.
        {1, 0, 0, 0, 3, P::kCalendar},
        {1, 4, 0, 0, 3, P::kCalendar},
        {1, 5, 0, 0, 3, P::kNotConnected},
        {1, 9, 0, 0, 3, P::kNotConnected},
        // A message waits, synchronising.
        {3, 2, 2, 3, 3, P::kMessage},
        {3, 5, 2, 3, 3, P::kConnecting2},
        // Another alert (an upgrade) while not connected: phases 6 to 9 show the presence.
        {2, 0, 0, 0, 3, P::kAlert1},
        {2, 3, 0, 0, 3, P::kAlert1},
        {2, 4, 0, 0, 3, P::kAlert2},
        {2, 5, 0, 0, 3, P::kAlert2},
        {2, 6, 0, 0, 2, P::kIdle},
        {2, 9, 0, 0, 1, P::kOffline},
        {4, 8, 0, 0, 0, P::kConnected},
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(TrayPictureFor(c.n, c.p, c.s, c.a, c.u), c.expected)
            << "N " << c.n << " P " << c.p << " S " << c.s << " A " << c.a << " U " << c.u;
}

TEST(TrayHintText, NameAddressAndTheConnectionInBrackets) {
    const std::string name = ProgramName();
    const struct {
        const char* address;
        int state;
        std::string expected;
    } cases[] = {
        {"ann@example.org", 1, name + " - ann@example.org"},
        {"ann@example.org", 0, name + " - ann@example.org (Not Connected)"},
        {"ann@example.org", 2, name + " - ann@example.org (Synchronizing with server...)"},
        {"", 0, name + " (Not Connected)"},
        {"", 1, name},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayHint(c.address, c.state).str(), c.expected);
}

int status = 3;
int sync_state = 1;
int alert_phase = 0;

TEST(TrayIconHandOver, TheIconGoesToTheTrayOnlyWhenItsHandleChanges) {
    qm::vcl::test::FreshApplication fresh;
    // The program's own pictures, built beside the test program; the offline one is set aside
    // while the tray first reads its files, so that the cache holds it as missing.
    foundation_test::ProgramFilesSetAside offline({"TrayOffline.ico"});
    for (int i = 0; i < kTrayPictureCount; ++i)
        ASSERT_TRUE(i == static_cast<int>(P::kOffline) ||
                    std::filesystem::exists(PathFile(kTrayIconFiles[i]).c_str()))
            << kTrayIconFiles[i] << " is built beside the test program (pictures/)";
    IconCacheFree();
    TPreferences store({"/nonexistent-user/", "/nonexistent-program/"});
    store.upload_email = "ann@example.org";
    Preferences = &store;
    TrayInputs().sync_state = [] { return sync_state; };
    TrayInputs().own_status = [] { return status; };
    ASSERT_TRUE(GuiTrayInit(nullptr));

    TrayStateChanged(); // before the start: nothing, not even an icon load
    EXPECT_TRUE(qm::TrayIcons().empty());
    EXPECT_EQ(IconCacheCount(), 0);
    QuillmateTrayStart();
    offline.PutBack();
    EXPECT_TRUE(QuillmateTrayVisible());
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    EXPECT_EQ(IconCacheCount(), kTrayPictureCount);
    EXPECT_EQ(qm::TrayIcons()[0].id, 1u);
    EXPECT_EQ(qm::TrayIcons()[0].icon, IconFindOrLoad("TrayConnected.ico").small);
    EXPECT_EQ(qm::TrayIcons()[0].tip, std::string(ProgramName()) + " - ann@example.org");

    // A new address reaches the hint at once, with the same icon.
    store.upload_email = "bob@example.org";
    TrayStateChanged();
    EXPECT_EQ(qm::TrayIcons()[0].icon, IconFindOrLoad("TrayConnected.ico").small);
    EXPECT_EQ(qm::TrayIcons()[0].tip, std::string(ProgramName()) + " - bob@example.org");
    sync_state = 0;
    TrayStateChanged();
    EXPECT_EQ(qm::TrayIcons()[0].icon, IconFindOrLoad("TrayNotConnected.ico").small);
    EXPECT_EQ(qm::TrayIcons()[0].tip,
              std::string(ProgramName()) + " - bob@example.org (Not Connected)");
    // The missing offline icon is the application's own.
    sync_state = 1;
    status = 1;
    TrayStateChanged();
    EXPECT_EQ(TrayLastIcon(), Application->Icon()->Handle());
    EXPECT_EQ(TrayConnectedIcon(), Application->Icon()->Handle());
    status = 2;
    EXPECT_EQ(TrayConnectedIcon(), IconFindOrLoad("TrayIdle.ico").small);

    // The session's notices reach the tray: the status the presence detection hands to the
    // session is the one the icon shows. The own-status notice comes before the session
    // stores the new status, so the icon follows it at the session's next tenth-second tick.
    TrayInputs().own_status = &SyncGetStatus;
    NotifyStart();
    SyncSetStatus(2, 1000, "");
    SyncEveryPoint1();
    EXPECT_EQ(TrayLastIcon(), IconFindOrLoad("TrayIdle.ico").small);
    SyncSetStatus(3, 0, "");
    SyncEveryPoint1();
    EXPECT_EQ(TrayLastIcon(), IconFindOrLoad("TrayConnected.ico").small);

    // The tick carries what changed without a notice (the own status, the address), and the
    // alert's blink, phase by phase.
    TrayInputs().own_status = [] { return status; };
    status = 2;
    SyncEveryPoint1();
    EXPECT_EQ(TrayLastIcon(), IconFindOrLoad("TrayIdle.ico").small);
    store.upload_email = "cy@example.org";
    SyncEveryPoint1();
    EXPECT_EQ(qm::TrayIcons()[0].tip, std::string(ProgramName()) + " - cy@example.org");
    TrayInputs().alert_state = [] { return 1; };
    TrayInputs().alert_phase = [] { return alert_phase; };
    for (const int phase : {0, 5, 4, 9}) {
        alert_phase = phase;
        SyncEveryPoint1();
        EXPECT_EQ(TrayLastIcon(),
                  IconFindOrLoad(phase <= 4 ? "TrayCalendar.ico" : "TrayIdle.ico").small)
            << "phase " << phase;
    }
    TrayInputs().alert_state = nullptr;
    TrayInputs().alert_phase = nullptr;
    SyncEveryPoint1();
    EXPECT_EQ(TrayLastIcon(), IconFindOrLoad("TrayIdle.ico").small);
    SyncTestingReset();

    GuiTrayShutdown(); // its quit message is handled here, not in a later test's loop
    qm::vcl::test::LoopUntil([] { return Application->Terminated(); }, 5000);
    TrayInputs() = TrayStateSources{};
    Preferences = nullptr;
    IconCacheFree();
}

} // namespace

namespace {

// In a process of its own (the death test's re-run of this program): the tray is started
// once per run.
TEST(TrayIconHandOverWithoutFiles, TheFirstEvaluationShowsTheIconEvenWithoutAnyIconFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IconCacheFree();
            bool ok = GuiTrayInit(nullptr);
            static int state = 0;
            TrayInputs().sync_state = [] { return state; };
            std::vector<std::string> all(kTrayIconFiles, kTrayIconFiles + kTrayPictureCount);
            foundation_test::ProgramFilesSetAside none(all);
            QuillmateTrayStart(); // no "Tray*.ico" beside the test program
            none.PutBack();
            ok = ok && qm::TrayIcons().size() == 1 &&
                 qm::TrayIcons()[0].tip == std::string(ProgramName()) + " (Not Connected)";
            // Every state shows the one stand-in picture; the hint follows each state still.
            const std::string name = ProgramName();
            for (auto [next, hint] :
                 {std::pair<int, std::string>{2, name + " (Synchronizing with server...)"},
                  {1, name},
                  {0, name + " (Not Connected)"}}) {
                state = next;
                TrayStateChanged();
                ok = ok && qm::TrayIcons()[0].tip == hint;
            }
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
