// What the shell asks of the preference store, which sits above it: saving the preferences
// after a change that the shell made in them (a message's check box bound to a preference, a
// window's placement). The store sets the hook when it starts; unset, nothing is saved.
#pragma once

using PreferencesSaver = void (*)();
void SetPreferencesSaver(PreferencesSaver saver);
// Saves the preferences through the hook; nothing when it is unset.
void SavePreferences();
