// The preferences that the appearance reads, and the saving of every preference.
//
// The preference store and the preferences window (prefs/) sit above this folder. The one
// instance, Preferences, lives for the whole run: the store fills its fields when it loads
// the preferences and installs its saver when it starts. Until then (and in this folder's
// tests) the fields keep their defaults, and Save writes only through a saver that is set.
//
// A setting that this folder changes for the user (a check item of the shared pop-up menu)
// is saved at once through Save, so that it is not lost when the program ends before some
// other action saves.
#pragma once

#include "platform/vcl/ansistring.h"

// Writes every preference to its file; true when the file now holds them.
using PreferencesStoreSaver = bool (*)();

class TPreferences {
  public:
    // "font_name": the chosen font family; empty means "Windows Default".
    AnsiString font_name;
    // "font_size": the chosen size in points; 0 means the default size.
    int font_size = 0;
    // "font_name2", "font_size2": the fixed-pitch font; kept by the store, not applied here.
    AnsiString font_name2;
    int font_size2 = 0;

    // Saves every preference through the store's saver. False when no saver is set or the
    // saver failed (the file on disk is then as it was before).
    bool Save();
};

// The one instance; never null.
extern TPreferences* Preferences;

// The store sets its saver here; null removes it.
void SetPreferencesStoreSaver(PreferencesStoreSaver saver);
