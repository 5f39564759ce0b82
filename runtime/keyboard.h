// Reaching out of the program's own windows: typing a text into the focused window by
// synthesised keys (with a small notation for special keys and combinations), starting a
// command line as a detached program, opening a file or address with the desktop, putting a
// text on the clipboard, and reading the files dropped on a window. User-interface thread
// only; nothing waits between keys or for a started program.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "platform/win/windowtypes.h"
#include "runtime/alist.h"

// One key stroke of vk (its low 8 bits) with the modifiers asked for: Ctrl, Alt, Shift down,
// the key down and up, then Shift, Alt, Ctrl up.
void LibPressKey(int vk, bool ctrl, bool shift, bool alt);

// Types the character with the key of the current keyboard map, holding the modifiers it
// needs when modifiers is true; an untypable character sends key code 255.
void LibPressChar(char c, bool modifiers);

// Types the text into the focused window. Ordinary characters are typed as themselves;
// "<<>" types '<' and "<>>" types '>'; "<...>" is a combination of special key names (ctrl,
// shift, alt, esc, enter, tab, up, down, left, right, end, home, page-up, page-down, case
// ignored), function keys F1 to F24 and single characters (their keys without modifiers),
// each optionally after one '-', pressed in order and released in reverse; "<>" types
// nothing. Modifiers that the user holds are released first and pressed again after. False
// (nothing typed) without a foreground window or from the sixth call within one second on;
// true otherwise. Only the text's length is logged, never the text.
bool LibPasteText(AnsiString text);

// The clock of the paste rate limit, in whole seconds; the system's time (seconds since 1970)
// unless set; null sets it back. Tests set it to decide which calls fall in one second.
using PasteClock = long (*)();
void SetPasteClock(PasteClock clock);

// The special key names for the help text: "<ctrl>, <shift>, ... <page-down>".
AnsiString LibPasteTextKeys();

// Starts the command line (the first word names the program, searched for as CreateProcess
// searches) as a detached program with our environment and folder, without waiting.
// True when it started, false (with the reason logged) when it could not.
bool LibRunCommandLine(AnsiString command_line);

// Opens a file, folder or address with the desktop's program for it (open_as: the open-with
// choice, which fails here). Separators of local paths become the system's own; addresses
// ("scheme:...", "www." and "ftp." names) pass unchanged. True when it was handed over: a
// local path must exist; the opener is started and never waited for, so the call returns at
// once and a target that no program takes is not reported.
bool MyShellExecute(AnsiString target, bool open_as);

// Puts the text on the clipboard as plain text, replacing what was there.
void SetClipboardText(AnsiString text);

// The paths dropped with a WM_DROPFILES message (its WParam is the drop handle, which is not
// released here); empty for a drop without files.
AList<AnsiString> GetDragDropFiles(TMessage message);

// The drop point: from the message's LParam with from_lparam, else the drop handle's point
// ((0, 0) when it gives none).
TPoint GetDragPoint(TMessage message, bool from_lparam);

// The point packed in LParam: x its low 16 bits, y its high 16 bits, each signed.
TPoint GetDragPointNew(TMessage message);
