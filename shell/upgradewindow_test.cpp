// The upgrade window's states without a session: the offer, declining and postponing it, the
// buttons of each state, the sync's progress texts, and refused download names.
#include "shell/upgradewindow.h"

#include "foundation/paths.h"
#include "platform/rtl/clock.h"
#include "shell/prefshooks.h"
#include "shell/upgradeoffer.h"
#include "shell/upgradesession.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>


namespace {

PopState session_state = POP_S_AVAIL;

class UpgradeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The upgrade window is a registered window: closing it as the last one queues the
        // check that ends the application, which would end the loops of the later tests of
        // this process. The program's tray keeps it running in the same way.
        QuillmateSetKeepRunning(true);
        UpgradePreferences() = UpgradeSettings();
        UpgradePreferences().upgrade_latest_release = "99.0";
        UpgradePreferences().upgrade_latest_beta = "99.1b";
        UpgradeSyncHooks hooks;
        hooks.session_state = [] { return session_state; };
        SetUpgradeSyncHooks(hooks);
        session_state = POP_S_AVAIL;
        // A publisher key of the build (its checks are the process tests'): downloads are on.
        SetUpgradePublicKey("-----BEGIN PUBLIC KEY-----\nstand-in\n-----END PUBLIC KEY-----\n");
        window = UpgradeWindowCreate();
        window->download_names.clear();
        window->downloading = false;
        window->download_name = "";
        window->upgrade_when_downloaded = false;
    }
    TUpgrade* window = nullptr;
};

TEST_F(UpgradeWindow, AnOfferWaitsForItsDownloadNameAndThenNotifies) {
    QuillmateUpgradeAskCheck();
    EXPECT_EQ(window->version.str(), "99.0");
    EXPECT_FALSE(window->is_beta);
    EXPECT_EQ(window->button_status, 0);
    EXPECT_TRUE(window->download_name.IsEmpty());
    window->GetRefSuccess("99.0", "setup99.exe");
    EXPECT_EQ(window->download_name.str(), "setup99.exe");
    EXPECT_EQ(window->status_text.str(), "Ready to download");
    EXPECT_TRUE(window->notifying);
    EXPECT_FALSE(window->downloading);
    // The name is remembered for the run: the next offer of that version is ready at once.
    window->download_name = "";
    window->UpgradeBegin(false);
    EXPECT_EQ(window->download_name.str(), "setup99.exe");
}

TEST_F(UpgradeWindow, DownloadNamesThatNameNoFileAreRefused) {
    window->UpgradeBegin(false);
    for (const char* name : {"dir/..", "dir/", ".hidden", "a\\.."}) {
        window->GetRefSuccess("99.0", name);
        EXPECT_TRUE(window->download_name.IsEmpty()) << name;
        EXPECT_EQ(window->status_text.Pos("Ready to prepare for download"), 1) << name;
    }
    window->GetRefSuccess("99.0", "dir/sub\\setup.exe");
    EXPECT_EQ(window->FName().str(), PathFile("Upgrade/setup.exe").str());
}

TEST_F(UpgradeWindow, DecliningABetaLeadsToTheReleaseOfferAndTheSameBetaIsNotOfferedAgain) {
    UpgradePreferences().notify_new_beta_versions = true;
    QuillmateUpgradeAskCheck();
    ASSERT_TRUE(window->is_beta);
    EXPECT_EQ(window->version.str(), "99.1b");
    window->NoButtonClick(nullptr);
    EXPECT_EQ(UpgradePreferences().upgrade_notified_about_beta.str(), "99.1b");
    EXPECT_FALSE(window->is_beta);
    EXPECT_EQ(window->version.str(), "99.0");
}

TEST_F(UpgradeWindow, RemindingPostponesEveryOffer) {
    // The program's clock stands still, so the postponement is exact however busy the machine.
    rtl_clock_set(rtl_clock_now_us());
    const long long now = rtl_time();
    window->RemindDo(kRemindSeconds[kRemindCount - 1]);
    EXPECT_EQ(UpgradePreferences().upgrade_dont_notify_before, now + 1'209'600);
    window->version = "";
    QuillmateUpgradeAskCheck();
    EXPECT_TRUE(window->version.IsEmpty());
    rtl_clock_real();
}

TEST_F(UpgradeWindow, WhileDownloadingOnlyTheMainAndOptionsButtonsShowAndProgressFollowsTheSync) {
    window->UpgradeBegin(false);
    window->GetRefSuccess("99.0", "setup99.exe");
    window->StartDownload();
    EXPECT_TRUE(window->downloading);
    EXPECT_EQ(window->button_status, 2);
    EXPECT_EQ(window->UpgradeButton->Caption().str(), "Cancel");
    EXPECT_FALSE(window->RemindButton->Visible());
    EXPECT_FALSE(window->NoButton->Visible());
    // A new offer does not disturb a running download.
    window->UpgradeBegin(true);
    EXPECT_FALSE(window->is_beta);
    session_state = POP_UPGRADE2;
    window->SetProgressMessage("[12%] Downloading x.exe");
    EXPECT_EQ(window->Caption().str(), "[12%] Upgrade");
    EXPECT_EQ(window->ProgressLabel->Caption().str(), "Download Status: [12%] Downloading x.exe");
    window->SetProgressMessage("Connection lost");
    EXPECT_EQ(window->ProgressLabel->Caption().str(), "Download Status: Connection lost");
    EXPECT_EQ(window->Caption().str(), "[12%] Upgrade");
    window->DownloadFailed("Canceled");
    EXPECT_EQ(window->button_status, 0);
    EXPECT_EQ(window->UpgradeButton->Caption().str(), "Download and Upgrade");
    // With the name known and no download running, the sync's texts change nothing.
    window->SetProgressMessage("[50%] Downloading y.exe");
    EXPECT_EQ(window->status_text.str(), "Canceled");
}

// Without a publisher key neither a download nor an upgrade starts, and the window says why.
TEST_F(UpgradeWindow, WithoutAPublisherKeyTheWindowSaysUpgradesAreOff) {
    SetUpgradePublicKey("");
    window->UpgradeBegin(false);
    window->GetRefSuccess("99.0", "setup99.exe");
    for (void (TUpgrade::*step)() : {&TUpgrade::StartDownload, &TUpgrade::StartUpgrade}) {
        window->status_text = "";
        (window->*step)();
        EXPECT_FALSE(window->downloading);
        EXPECT_EQ(window->button_status, 0);
        EXPECT_EQ(window->status_text.Pos("Upgrades are off in this build"), 1)
            << window->status_text.c_str();
        EXPECT_EQ(UpgradePreferences().upgrade_notified_about.str(), "") << "nothing declined";
    }
}

TEST_F(UpgradeWindow, TheOptionsPanelGrowsTheWindowAndKeepsTheMessageArea) {
    const int height = window->ClientHeight();
    const bool shown = window->OptionsPanel->Visible();
    window->OptionsButtonClick(nullptr);
    EXPECT_NE(window->OptionsPanel->Visible(), shown);
    const int grown = window->OptionsPanel->Visible() ? window->OptionsPanel->Height()
                                                      : -window->OptionsPanel->Height();
    EXPECT_EQ(window->ClientHeight(), height + grown);
    EXPECT_EQ(window->OptionsButton->Caption().str(),
              window->OptionsPanel->Visible() ? "Hide Options" : "Show Options");
    window->OptionsButtonClick(nullptr);
    EXPECT_EQ(window->ClientHeight(), height);
}

} // namespace

namespace {

int preference_saves = 0;
int pending_saves = 0;

TEST_F(UpgradeWindow, TheHandOverWritesWhatTheShutdownWouldSaveBeforeItStartsTheInstaller) {
    SetPreferencesSaver([] { ++preference_saves; });
    SetPendingSavesWriter([] { ++pending_saves; });
    window->UpgradeBegin(false);
    window->GetRefSuccess("99.0", "missing/no-such-installer");
    // The installer cannot be started, so the program goes on and the test can look.
    window->SpawnUpdate();
    EXPECT_EQ(preference_saves, 1);
    EXPECT_EQ(pending_saves, 1);
    SetPendingSavesWriter(nullptr);
    SetPreferencesSaver(nullptr);
}

} // namespace

namespace {

TEST_F(UpgradeWindow, TheNameReplyGivesTheNameAfterOkOrAFailure) {
    struct Case {
        std::string reply;
        const char* name; // empty: the request failed
    };
    const Case cases[] = {
        {"+OK setup14f.exe", "setup14f.exe"},
        {"+OK setup14f.exe\r\n", "setup14f.exe"},
        {"+OK ", ""},
        {"-ERR no installer", ""},
        {"+OK " + std::string(996, 'a'), ""}, // longer than 999 characters: never cut
    };
    for (const Case& c : cases) {
        window->UpgradeBegin(false);
        window->download_name = "";
        PopState state = POP_UPGRADE1;
        PopUpgrade1Callback(&state, c.reply.c_str());
        EXPECT_EQ(state, POP_S_AVAIL);
        EXPECT_EQ(window->download_name.str(), c.name) << c.reply.substr(0, 30);
        if (!*c.name) {
            EXPECT_EQ(window->status_text.Pos("Ready to prepare for download"), 1);
        }
    }
}

} // namespace
