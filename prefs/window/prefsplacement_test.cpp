// The preferences window keeps its placement in the store's preferences_window record: first
// opened centred at its first size (the record holds no size), then where it was closed, also
// after the store is read back from its local file, at the stored size even where that is
// narrower than the first size.
#include "prefs/window/prefsplacement.h"

#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "shell/prefshooks.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<int> Bounds(const TCustomForm& f) {
    return {f.Left(), f.Top(), f.Width(), f.Height()};
}

class PrefsPlacement : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        // A message another test left queued is answered instead of waiting for a person.
        qm::SetDialogScript([](const qm::DialogRequest&) { return qm::DialogAnswer(); });
        QuillmateSetKeepRunning(true);
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.width = 1280;
        layout.height = 1024;
        layout.work_area = RECT{0, 0, 1280, 1000};
        qm::SetScreenLayout(layout);
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("prefsplacement_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        saved_ = Preferences;
        first_ = NewStore();
        Preferences = first_.get();
        SetPreferencesSaver([] { Preferences->Save(); });
        AddPreferencesWindowPlacementFinder();
    }
    void TearDown() override {
        qm::SetDialogScript(nullptr);
        QuillmateCloseAllWindows();
        RemoveWindowPlacementFinder(&PreferencesWindowPlacement);
        SetPreferencesSaver(nullptr);
        Preferences = saved_;
        qm::ResetScreenLayout();
        fs::remove_all(root_);
    }
    std::unique_ptr<TPreferences> NewStore() {
        auto store = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store->Load();
        return store;
    }
    fs::path root_;
    TPreferences* saved_ = nullptr;
    std::unique_ptr<TPreferences> first_;
};

TEST_F(PrefsPlacement, TheWindowComesBackWhereItWasClosed) {
    {
        TPreferencesWindow window(Preferences);
        EXPECT_EQ(&Preferences->preferences_window, PreferencesWindowPlacement(&window));
        // The first size: the designed height, and the designed width or wider, as the
        // pages' captions need in these fonts.
        const int first_width = window.Width();
        EXPECT_GE(first_width, 623);
        OpenWindow(&window);
        // Nothing stored: centred at the first size, in its designed state.
        EXPECT_EQ(Bounds(window),
                  (std::vector<int>{(1280 - first_width) / 2, 273, first_width, 455}));
        EXPECT_EQ(wsNormal, window.WindowState());
        window.SetBounds(50, 60, 700, 500);
        ASSERT_TRUE(QuillCloseWindow(&window));
    }
    std::ifstream in(root_ / "user" / "Quillmate_Local_Prefs.txt");
    const std::string local((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(std::string::npos, local.find(":preferences_window 50:60:700:500:0:")) << local;

    std::unique_ptr<TPreferences> again = NewStore();
    Preferences = again.get();
    TPreferencesWindow window(Preferences);
    OpenWindow(&window);
    EXPECT_EQ(Bounds(window), (std::vector<int>{50, 60, 700, 500}));
    ASSERT_TRUE(QuillCloseWindow(&window));
    Preferences = first_.get();
    // Other forms have no record.
    TIForm other(nullptr);
    EXPECT_EQ(nullptr, PreferencesWindowPlacement(&other));
}

} // namespace
