// The settings of the lower folders that the store fills, and its start (see prefsfill.h).
#include "prefs/store/prefsfill.h"

#include "appearance/preferences.h"
#include "lang/langforms.h"
#include "prefs/store/placements.h"
#include "prefs/store/preferences.h"
#include "shell/prefshooks.h"
#include "shell/upgradeoffer.h"

namespace {

// The settings changed in the lower folders are taken over first; Save compares the store's own
// values and would otherwise see no change.
void SaveFromShell() {
    if (!Preferences) return;
    TakeLowerSettings(*Preferences);
    Preferences->Save();
}

// True means the settings are on disk, which includes the case that there was nothing to write.
// SaveDo is called directly because the caller needs its result.
bool SaveFromAppearance() {
    if (!Preferences) return false;
    TakeLowerSettings(*Preferences);
    return !Preferences->OldValuesChanged() || Preferences->SaveDo();
}

} // namespace

// Copies from the store down to the lower folders; TakeLowerSettings goes the other way. A new
// font or upgrade field belongs in both, or an edit made below is never saved.
void FillLowerSettings(const TPreferences& p) {
    AppearanceSettings& look = AppearancePrefs();
    look.font_name = p.font_name;
    look.font_size = p.font_size;
    look.font_name2 = p.font_name2;
    look.font_size2 = p.font_size2;

    // These go down only. TakeLowerSettings does not read them back, so their changes have to be
    // made in the store.
    ShellPreferences& shell = ShellPrefs();
    shell.play_sound = p.play_sound;
    shell.sound_internal_speaker = p.sound_internal_speaker;
    shell.sound_filename = p.sound_filename;
    shell.add_shell_menus = p.add_shell_menus;
    shell.show_calendar_options = p.show_calendar_options;
    shell.show_file_sharing_options = p.show_file_sharing_options;
    shell.messaging_options = p.show_messaging_options;

    UpgradeSettings& up = UpgradePreferences();
    up.notify_new_versions = p.notify_new_versions;
    up.notify_new_beta_versions = p.notify_new_beta_versions;
    up.upgrade_auto_download = p.upgrade_auto_download;
    up.upgrade_after_download = p.upgrade_after_download;
    up.upgrade_dont_notify_before = p.upgrade_dont_notify_before;
    up.upgrade_notified_about = p.upgrade_notified_about;
    up.upgrade_notified_about_beta = p.upgrade_notified_about_beta;
    up.upgrade_latest_release = p.upgrade_latest_release;
    up.upgrade_latest_beta = p.upgrade_latest_beta;
}

// Overwrites the store's font and upgrade values, so the lower settings must have been filled from
// the store before, or their initial values would replace the loaded ones.
void TakeLowerSettings(TPreferences& p) {
    const UpgradeSettings& up = UpgradePreferences();
    p.notify_new_versions = up.notify_new_versions;
    p.notify_new_beta_versions = up.notify_new_beta_versions;
    p.upgrade_auto_download = up.upgrade_auto_download;
    p.upgrade_after_download = up.upgrade_after_download;
    // The store keeps this as a 32-bit number, so the value has to stay within that range.
    p.upgrade_dont_notify_before = int32_t(up.upgrade_dont_notify_before);
    p.upgrade_notified_about = up.upgrade_notified_about;
    p.upgrade_notified_about_beta = up.upgrade_notified_about_beta;
    p.upgrade_latest_release = up.upgrade_latest_release;
    p.upgrade_latest_beta = up.upgrade_latest_beta;

    const AppearanceSettings& look = AppearancePrefs();
    p.font_name = look.font_name;
    p.font_size = look.font_size;
    p.font_name2 = look.font_name2;
    p.font_size2 = look.font_size2;
}

TIForm* PreferencesStoreCreate() {
    // A store that already exists is kept, so a second call only registers the hooks and loads
    // again.
    if (!Preferences) Preferences = new TPreferences();
    SetPreferencesSaver(&SaveFromShell);
    SetPreferencesStoreSaver(&SaveFromAppearance);
    AddStoreWindowPlacementFinders();
    // The phrase generator's run ("-dolang") writes the default files from the table first.
    if (!lang_do_change()) Preferences->CreateDefaultFiles();
    // Comes after the default files are written, as the load reads them beneath the user's own
    // files.
    Preferences->Load();
    // There is no form to hand back; the store lives on in the global pointer.
    return nullptr;
}

// May be asked before the store exists and then answers no.
bool PrefsCheckConnectedToInternet() {
    return Preferences && Preferences->check_connected_to_internet;
}

bool PrefsHotKeysEnabled() {
    return Preferences && Preferences->hot_keys_enabled;
}
