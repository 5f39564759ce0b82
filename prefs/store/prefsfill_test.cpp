// The program's own store, started as start-up starts it: it loads the files of the user
// data folder (the tests' private home), fills the settings of the lower folders at the load
// and at every save, and saves what the shell and the appearance change through their savers.
#include "prefs/store/prefsfill.h"

#include "appearance/preferences.h"
#include "prefs/store/preferences.h"
#include "shell/prefshooks.h"
#include "shell/upgradeoffer.h"
#include "shell/userdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(ProgramStore, FillsTheLowerSettingsAndSavesWhatTheyChange) {
    const std::string local = FileUser("Quillmate_Local_Prefs.txt").str();
    const std::string global = FileUser("Quillmate_Global_Prefs.txt").str();
    fs::create_directories(fs::path(local).parent_path());
    std::ofstream(local, std::ios::binary)
        << "4:font_name DejaVu Sans:\n4:font_size 11\n4:play_sound 0\n"
           "4:sound_filename /usr/share/sounds/bell.wav:\n4:upgrade_latest_release 2.0:\n";
    std::ofstream(global, std::ios::binary)
        << "4:show_file_sharing_options 0\n4:notify_new_beta_versions 1\n";

    EXPECT_EQ(nullptr, PreferencesStoreCreate());
    ASSERT_NE(nullptr, Preferences);
    EXPECT_EQ("DejaVu Sans", AppearancePrefs().font_name.str());
    EXPECT_EQ(11, AppearancePrefs().font_size);
    EXPECT_FALSE(ShellPrefs().play_sound);
    EXPECT_EQ("/usr/share/sounds/bell.wav", ShellPrefs().sound_filename.str());
    EXPECT_TRUE(ShellPrefs().show_calendar_options);
    EXPECT_FALSE(ShellPrefs().show_file_sharing_options);
    EXPECT_EQ("2.0", UpgradePreferences().upgrade_latest_release.str());
    EXPECT_TRUE(UpgradePreferences().notify_new_beta_versions);
    EXPECT_TRUE(PrefsCheckConnectedToInternet());
    EXPECT_FALSE(PrefsHotKeysEnabled());

    // The shell changes its upgrade settings and saves through its hook.
    UpgradePreferences().upgrade_notified_about = "2.0";
    SavePreferences();
    EXPECT_NE(std::string::npos, Read(local).find(":upgrade_notified_about 2.0:"));
    // The appearance saves a bool of the store that a menu switched.
    Preferences->calendar_tray_merge = false;
    EXPECT_TRUE(SavePreferencesStore());
    EXPECT_NE(std::string::npos, Read(global).find(":calendar_tray_merge 0"));
    // A change made in the store reaches the lower settings at the save.
    Preferences->play_sound = true;
    Preferences->Save();
    EXPECT_TRUE(ShellPrefs().play_sound);
    // With nothing changed, the savers write nothing and say the file holds the values.
    fs::remove(global);
    EXPECT_TRUE(SavePreferencesStore());
    SavePreferences();
    EXPECT_FALSE(fs::exists(global));

    SetPreferencesSaver(nullptr);
    SetPreferencesStoreSaver(nullptr);
    delete Preferences;
    EXPECT_EQ(nullptr, Preferences);
    EXPECT_FALSE(PrefsCheckConnectedToInternet());
}

} // namespace
