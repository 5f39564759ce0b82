// The appearance's settings and the store's saver (see preferences.h).
#include "appearance/preferences.h"

namespace {
AppearanceSettings instance;
PreferencesStoreSaver store_saver = nullptr;
} // namespace

AppearanceSettings& AppearancePrefs() {
    return instance;
}

bool SavePreferencesStore() {
    return store_saver && store_saver();
}

void SetPreferencesStoreSaver(PreferencesStoreSaver saver) {
    store_saver = saver;
}
