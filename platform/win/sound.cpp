// Sounds (see sound.h).
#include "platform/win/sound.h"

#include <QApplication>

#include <cstdio>
#include <string>

#include "platform/rtl/paths.h"
#include "platform/rtl/spawn.h"

// Rings the bell through Qt and plays a sound file by starting an external player process, so
// nothing here decodes audio.
BOOL MessageBeep(UINT) {
    // Without the application object there is no display to ring.
    if (!qApp) return FALSE;
    QApplication::beep();
    return TRUE;
}

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    if (!sound || !*sound || (flags & SND_FILENAME) == 0) return FALSE;
    const std::string file = rtl_native_path(sound);
    // A player that merely starts counts as success below, so a missing or unreadable file has to
    // be caught here.
    std::FILE* readable = std::fopen(file.c_str(), "rb");
    if (!readable) return FALSE;
    std::fclose(readable);
    rtl_spawn_options options;
    options.quiet = true;
    options.new_session = true;
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        const char* argv[] = {player, file.c_str(), nullptr};
        int pid = 0;
        // A player that cannot be started gives way to the next name.
        if (rtl_spawn(argv, options, &pid) != 0) continue;
        if (flags & SND_ASYNC)
            rtl_spawn_release(pid);
        else
            rtl_spawn_wait(pid, -1, nullptr);
        return TRUE;
    }
    return FALSE;
}
