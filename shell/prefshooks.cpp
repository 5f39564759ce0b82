// The preference store's hook (see prefshooks.h).
#include "shell/prefshooks.h"

namespace {
PreferencesSaver saver = nullptr;
ShellPreferences values;
} // namespace

ShellPreferences& ShellPrefs() {
    return values;
}

void SetPreferencesSaver(PreferencesSaver s) {
    saver = s;
}

void SavePreferences() {
    if (saver) saver();
}
