// System hot keys: key combinations that reach the program while any application has the
// keyboard.
//
// RegisterHotKey grabs the key on the root window of Qt's own X connection (xevents_private.h), once
// for each state of Caps Lock and Num Lock, so that the hot key works whichever of them is on.
// A press arrives as WM_HOTKEY, posted to the window (wParam the id, lParam the modifiers in
// the low word and the virtual key in the high word), and so reaches the window procedure
// through the message loop and the dispatch point. Key codes are the API's
// virtual keys (input.h maps them to X key symbols). Everything here runs on the
// user-interface thread.
//
// Where the layer departs from the API, and why:
//  - Off X11 (the offscreen platform) every registration fails with ERROR_NOT_SUPPORTED.
//  - A combination that another X client has grabbed fails with
//    ERROR_HOTKEY_ALREADY_REGISTERED, as in the API; so does one this process has
//    registered already, and an id already registered on the same window (the API would
//    keep both; the program always unregisters first).
//  - A virtual key with no X key symbol, or whose symbol is on no key of the current keyboard
//    map, fails with ERROR_INVALID_PARAMETER: there is nothing to grab.
//  - MOD_NOREPEAT is accepted and ignored: a held key repeats its WM_HOTKEY, as it does in the
//    API without the flag. MOD_WIN is the Super key (Mod4).
//  - Registrations do not follow a later change of the keyboard map; a hot key of a window
//    that has been destroyed is dropped at its next press.
#pragma once

#include "platform/win/windowtypes.h"

constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
constexpr UINT MOD_NOREPEAT = 0x4000;

// Registers the combination of modifiers (MOD_*) and the virtual key vk under id for window.
// TRUE when the key is grabbed; FALSE with the last error otherwise (see above).
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT vk);

// Releases the hot key registered under id for window. FALSE with
// ERROR_HOTKEY_NOT_REGISTERED when there is none.
BOOL UnregisterHotKey(HWND window, int id);
