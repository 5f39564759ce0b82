// The Upgrading page: which versions the two upgrade buttons offer (from the latest versions
// the server reported, against the running one), where they stand, what the shown window
// draws there, and a click handing the offer to the upgrade window as asked for by the user.
#include "prefs/window/upgradingpage.h"

#include "controls/ibutton.h"
#include "controls/zrichedit.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/comctrls.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/version.h"
#include "shell/upgradeoffer.h"
#include "shell/upgradewindow.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folders, store and preferences window, and puts back the state shared by
// the whole program afterwards.
class UpgradingPageTest : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        // A message another test left queued is answered instead of waiting for a person.
        qm::SetDialogScript([](const qm::DialogRequest&) { return qm::DialogAnswer(); });
        QuillmateSetKeepRunning(true);
        // The folder carries the test's name, so tests of this fixture don't share files; anything
        // left by an earlier run is removed before use.
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("upgradingpage_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
        window_ = std::make_unique<TPreferencesWindow>(store_.get());
        page_ = dynamic_cast<TTabSheet*>(window_->FindComponent("UpgradingTab"));
    }
    void TearDown() override {
        qm::SetDialogScript(nullptr);
        if (Upgrade) Upgrade->Hide();
        QuillmateCloseAllWindows();
        // The window works on a pointer to the store, so it goes first; the store is destroyed
        // later with the fixture.
        window_.reset();
        // These settings are shared by the whole program, and a test may have written versions
        // into them. Resetting them keeps one test's offers out of the next.
        UpgradePreferences() = UpgradeSettings();
        fs::remove_all(root_);
    }
    // Shows the window on the Upgrading page and grabs it.
    std::unique_ptr<TBitmap> ShowPage() {
        window_->Show();
        window_->MainTab()->SetActivePage(page_);
        // Showing and painting queue messages, so a few rounds are handled before the picture is
        // taken.
        for (int i = 0; i < 3; i++)
            Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(window_->GetFormImage());
    }
    // Dark pixels (text) inside the control's rectangle on the grab.
    int InkIn(TBitmap* grab, TControl* control) {
        // The grab is addressed from the form's client origin, so screen positions are turned into
        // offsets from it. With the control at x 400 and the form at x 100, x = 3 reads column
        // 303.
        TPoint origin = control->ClientToScreen(TPoint(0, 0));
        TPoint form = window_->ClientToScreen(TPoint(0, 0));
        int ink = 0;
        // A margin of 3 pixels on each side keeps the button's border out of the count.
        for (int y = 3; y < control->Height() - 3; y++)
            for (int x = 3; x < control->Width() - 3; x++) {
                const auto p = static_cast<std::uint32_t>(
                    grab->Canvas()->Pixel(origin.x - form.x + x, origin.y - form.y + y));
                // The three channels are summed: black gives 0 and counts, while a grey of 100 in
                // each channel gives 300 and does not.
                if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 200) ++ink;
            }
        return ink;
    }

    fs::path root_;
    std::unique_ptr<TPreferences> store_;
    std::unique_ptr<TPreferencesWindow> window_;
    // Owned by the window, so not to be used once window_ is reset.
    TTabSheet* page_ = nullptr;
};

// Runs all cases through one window, in order, so each case also has to undo what the case before
// it showed. The rows cover empty, equal, older and newer versions, with release and beta judged
// independently: an offer of one must not bring up the other.
TEST_F(UpgradingPageTest, ButtonsOfferOnlyVersionsNewerThanTheRunningOne) {
    const std::string running = ProgramVersion();
    struct Case {
        std::string release, beta;
        const char* release_caption; // null: hidden
        const char* beta_caption;
    };
    // The fixed numbers rely on the running version lying between 0.9z and 999.1; the equal case
    // takes the running version itself.
    const Case cases[] = {
        {"", "", nullptr, nullptr},
        {running, running, nullptr, nullptr},
        {"0.9", "0.9z", nullptr, nullptr},
        {"999.1", "", "Upgrade to release version 999.1", nullptr},
        {"", "999.2b", nullptr, "Upgrade to beta version 999.2b"},
        {"999.1", "999.2b", "Upgrade to release version 999.1", "Upgrade to beta version 999.2b"},
        {"", "", nullptr, nullptr}, // shown again after an offer: hidden again
    };
    IButton* release = window_->Upgrading()->ReleaseButton();
    IButton* beta = window_->Upgrading()->BetaButton();
    auto* release_box = dynamic_cast<TControl*>(window_->FindComponent("Cnotify_new_versions"));
    auto* beta_box = dynamic_cast<TControl*>(window_->FindComponent("Cnotify_new_beta_versions"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release + "/" + c.beta);
        store_->upgrade_latest_release = c.release.c_str();
        store_->upgrade_latest_beta = c.beta.c_str();
        // Leaving for the first page makes ShowPage show the Upgrading page anew, and only that
        // showing reads the versions just stored.
        window_->MainTab()->SetActivePageIndex(0);
        std::unique_ptr<TBitmap> grab = ShowPage();
        EXPECT_EQ(c.release_caption != nullptr, release->Visible());
        EXPECT_EQ(c.beta_caption != nullptr, beta->Visible());
        if (c.release_caption) {
            EXPECT_STREQ(c.release_caption, release->Caption().c_str());
            // The button is built at left 300, so this fails if it was never aligned. A box still
            // at its built left of 10 and width of 280 would put the button at 295.
            EXPECT_EQ(release_box->Left() + release_box->Width() + 5, release->Left());
            EXPECT_GT(InkIn(grab.get(), release), 20); // its caption is drawn
        }
        if (c.beta_caption) {
            EXPECT_STREQ(c.beta_caption, beta->Caption().c_str());
            EXPECT_EQ(beta_box->Left() + beta_box->Width() + 5, beta->Left());
            EXPECT_GT(InkIn(grab.get(), beta), 20);
        }
    }
}

// Clicks the release button and then the beta button, and checks that the upgrade window took over
// the right kind, version and wording.
TEST_F(UpgradingPageTest, AClickOffersItsVersionInTheUpgradeWindowAsAskedByTheUser) {
    for (bool beta : {false, true}) {
        SCOPED_TRACE(beta);
        store_->upgrade_latest_release = "999.1";
        store_->upgrade_latest_beta = "999.2b";
        // The store decides whether the buttons show, but a click passes on only the release or
        // beta choice. The upgrade code's own settings therefore get the same versions.
        UpgradePreferences().upgrade_latest_release = "999.1";
        UpgradePreferences().upgrade_latest_beta = "999.2b";
        // Both versions are on offer in both passes, so the second pass needs no switch to another
        // page: its button is already visible from the first.
        ShowPage();
        IButton* button =
            beta ? window_->Upgrading()->BetaButton() : window_->Upgrading()->ReleaseButton();
        ASSERT_TRUE(button->Visible());
        button->Click();
        // An assertion that ends the test, since the lines after it read through the pointer.
        ASSERT_NE(nullptr, Upgrade);
        EXPECT_TRUE(Upgrade->from_preferences);
        EXPECT_EQ(beta, Upgrade->is_beta);
        EXPECT_STREQ(beta ? "999.2b" : "999.1", Upgrade->version.c_str());
        EXPECT_TRUE(Upgrade->Visible());
        const std::string question = Upgrade->Message->Text().c_str();
        EXPECT_NE(std::string::npos,
                  question.find(beta ? "new beta version (999.2b)" : "new release version (999.1)"))
            << question;
        // Closed here so that the beta pass does not begin with the release offer still open.
        QuillCloseWindow(Upgrade);
    }
}

// Follows two settings from the store to the controls and back, then changes the language to see
// that the selection survives.
TEST_F(UpgradingPageTest, TheSettingsAreBoundToThePagesControls) {
    store_->notify_new_beta_versions = true;
    store_->upgrade_after_download = 1;
    window_->FillForm(false);
    auto* beta = dynamic_cast<TCheckBox*>(window_->FindComponent("Cnotify_new_beta_versions"));
    auto* after = dynamic_cast<TCustomComboBox*>(window_->FindComponent("Cupgrade_after_download"));
    ASSERT_TRUE(beta && after);
    EXPECT_TRUE(beta->Checked());
    // The selected index is the stored number itself, with no mapping between them, which ties the
    // setting to the order of the items.
    EXPECT_EQ(1, after->ItemIndex());
    EXPECT_STREQ("Upgrade immediately", after->Items()->Get(1).c_str());
    beta->SetChecked(false);
    after->SetItemIndex(0);
    // Changing the controls is not enough; ParseForm is the step that carries their values into
    // the store.
    window_->ParseForm();
    EXPECT_FALSE(store_->notify_new_beta_versions);
    EXPECT_EQ(0, store_->upgrade_after_download);
    // A translation keeps the choice.
    after->SetItemIndex(1);
    window_->DoLang(false);
    EXPECT_EQ(1, after->ItemIndex());
    // The list is emptied before it is refilled; if the texts were only added again, there would
    // be four items.
    EXPECT_EQ(2, after->Items()->Count());
}

} // namespace
