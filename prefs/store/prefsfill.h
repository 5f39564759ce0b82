// The settings that lower folders read, filled by the store (and what those folders change
// in them, taken back before a save), and the store's start in the running program.
//
// The one list of what the store fills: the appearance's fonts (appearance/preferences.h),
// the shell's preferences (shell/prefshooks.h) and the upgrade's settings
// (shell/upgradeoffer.h). Start-up's table (shell/startmodules.h) reads the store through
// the functions below.
#pragma once

class TPreferences;

// Copies the store's values into every lower folder's settings.
void FillLowerSettings(const TPreferences& store);
// Copies back what the lower folders may change in their settings (the upgrade's state).
void TakeLowerSettings(TPreferences& store);

// Creates the program's store (Preferences), installs the savers of the lower folders and
// loads the preference files; in the phrase generator's run ("-dolang") it first writes the
// two default files into the program folder. The start-up table's create_preferences: there is no
// preferences window yet, so it gives null.
class TIForm;
TIForm* PreferencesStoreCreate();
// The start-up table's check_connected_to_internet and hot_keys_enabled (false before the
// store is created).
bool PrefsCheckConnectedToInternet();
bool PrefsHotKeysEnabled();
