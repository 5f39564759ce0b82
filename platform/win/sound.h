// Sounds: the desktop's warning beep and playing a sound file.
//
// Where the layer departs from the API, and why:
//  - MessageBeep sounds the display's bell whatever the type: the desktop has one beep.
//  - PlaySoundA knows only a file name played without waiting (SND_FILENAME with SND_ASYNC).
//    The file is handed to the first of the desktop's players that is installed ("paplay",
//    "pw-play", "aplay"), started with an argument vector, never through a shell. TRUE when
//    the file exists and a player started (whether it could play the file is not known);
//    FALSE for a missing or unreadable file, another kind of request, or no player.
#pragma once

#include "platform/win/wintypes.h"

constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_FILENAME = 0x00020000;

BOOL MessageBeep(UINT type);
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
inline BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags) {
    return PlaySoundA(sound, module, flags);
}
