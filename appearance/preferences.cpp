// The appearance's view of the preferences (see preferences.h).
#include "appearance/preferences.h"

namespace {
TPreferences instance;
PreferencesStoreSaver store_saver = nullptr;
} // namespace

TPreferences* Preferences = &instance;

bool TPreferences::Save() {
    return store_saver && store_saver();
}

void SetPreferencesStoreSaver(PreferencesStoreSaver saver) {
    store_saver = saver;
}
