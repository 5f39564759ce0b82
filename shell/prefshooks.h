// What the shell asks of the preference store, which sits above it: saving the preferences
// after a change that the shell made in them (a message's check box bound to a preference, a
// window's placement), and the values of the preferences that act on the shell, which the
// store copies here at every load and save before it calls QuillmatePrefsChangedOrLoaded
// (userdata.h). The store sets the hook when it starts; unset, nothing is saved, and the
// values keep their defaults.
#pragma once

#include "platform/vcl/ansistring.h"

struct ShellPreferences {
    bool play_sound = false;
    bool sound_internal_speaker = false;
    AnsiString sound_filename;              // with or without a path (without: beside the program)
    bool add_shell_menus = false;           // keep the Send To entry
    bool show_calendar_options = false;     // the calendar's actions in the tray's menus
    bool show_file_sharing_options = false; // the file sharing's actions in the tray's menus
    // The messaging actions in the tray's menus: bound to no preference, always off.
    bool messaging_options = false;
};
ShellPreferences& ShellPrefs();

using PreferencesSaver = void (*)();
void SetPreferencesSaver(PreferencesSaver saver);
// Saves the preferences through the hook; nothing when it is unset.
void SavePreferences();
