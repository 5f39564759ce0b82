// System hot keys: key combinations that the user presses in any application to run one of
// the program's named actions or free-form commands (actions.h). The table holds pairs of a
// shortcut number and an action text; an entry's 0-based position is its hot key id. While
// the hot keys are enabled every entry is registered under its current position on the
// program's messaging window, whose WM_HOTKEY runs the action; while disabled, none is.
//
// Shortcut numbers are the class library's: the virtual key in bits 0 to 12, Shift 0x2000,
// Ctrl 0x4000, Alt 0x8000; bits 16 and up are ignored. A combination that another program
// holds cannot be registered: that is logged ("RegisterHotKey(id,shortcut)=0") and the key
// does nothing until it is registered again (the hot keys switched off and on, or the table
// refilled).
//
// The preference store fills the table at every load and save: QuillmateHotKeysClear, then
// QuillmateHotKeyAssign for each entry. It says whether the entry was entered on this
// computer; a free-form command that acts on the computer ("Run program:", "Paste text:")
// from anywhere else is logged and ignored.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

struct QMHotKey {
    int shortcut = 0;
    AnsiString action;
    bool entered_here = false; // the text was entered on this computer
};

// Registers the shortcut under id on the messaging window (nothing when there is none yet).
void MyRegisterHotKey(int id, int shortcut);
// Unregisters id on the messaging window; a failure is ignored.
void MyUnregisterHotKey(int id);
// Switches the registration of the whole table; nothing when already in that state.
void QuillmateEnableAllHotKeys(bool on);
bool QuillmateHotKeysEnabled();
// Unregisters every id of the table and empties it; the enabled state stays.
void QuillmateHotKeysClear();
// Adds, changes or (with an empty action) removes the entry of the shortcut, keeping the
// registrations in step while enabled. A shortcut of 0 does nothing. The form without
// entered_here counts the text as not entered on this computer.
void QuillmateHotKeyAssign(int shortcut, AnsiString action, bool entered_here);
void QuillmateHotKeyAssign(int shortcut, AnsiString action);
// Runs the action of the entry with that id (menus allowed); nothing out of range.
void QuillmateHotKeyPressed(int id);
// The table, for reading.
const AList<QMHotKey>& QuillmateHotKeys();
