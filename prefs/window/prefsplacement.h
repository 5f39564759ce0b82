// The preferences window's placement record: the store's preferences_window entry, given to
// the window registry (shell/windowregistry.h) by the finder below, which the window's start
// adds. User-interface thread only.
#pragma once

#include "runtime/placement.h"

class TCustomForm;

// The record of the program's store (Preferences) for a preferences window, else null.
WinInfo* PreferencesWindowPlacement(TCustomForm* form);
// Adds the finder; adding again adds nothing.
void AddPreferencesWindowPlacementFinder();
