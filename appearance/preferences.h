// The settings that the appearance reads, and the saving of every preference.
//
// The preference store (prefs/store/) sits above this folder: it fills these settings at
// every load and change, and installs its saver when it starts. Until then (and in this
// folder's tests) the fields keep their defaults, and SavePreferencesStore writes only
// through a saver that is set.
//
// A setting that this folder changes for the user (a check item of the shared pop-up menu)
// is saved at once through SavePreferencesStore, so that it is not lost when the program
// ends before some other action saves.
#pragma once

#include "platform/vcl/ansistring.h"

struct AppearanceSettings {
    // "font_name": the chosen font family; empty means "Windows Default".
    AnsiString font_name;
    // "font_size": the chosen size in points; 0 means the default size.
    int font_size = 0;
    // "font_name2", "font_size2": the fixed-pitch font; kept by the store, not applied here.
    AnsiString font_name2;
    int font_size2 = 0;
};

// The one instance, for the whole run.
AppearanceSettings& AppearancePrefs();

// Writes every preference to its file; true when the file now holds them.
using PreferencesStoreSaver = bool (*)();

// Saves every preference through the store's saver. False when no saver is set or the
// saver failed (the file on disk is then as it was before).
bool SavePreferencesStore();

// The store sets its saver here; null removes it.
void SetPreferencesStoreSaver(PreferencesStoreSaver saver);
