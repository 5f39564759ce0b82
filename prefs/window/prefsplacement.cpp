/*
 * Hands the window registry the preferences window's stored placement.
 */
#include "prefs/window/prefsplacement.h"

#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "shell/windowregistry.h"

// The result points into the store itself, not a copy.
WinInfo* PreferencesWindowPlacement(TCustomForm* form) {
    if (!Preferences || !dynamic_cast<TPreferencesWindow*>(form)) return nullptr;
    return &Preferences->preferences_window;
}

// Removing first keeps repeated calls from registering twice.
void AddPreferencesWindowPlacementFinder() {
    RemoveWindowPlacementFinder(&PreferencesWindowPlacement);
    AddWindowPlacementFinder(&PreferencesWindowPlacement);
}
