// The messaging window: the one hidden window of a running copy through which other processes
// of the user reach it. A second copy hands over its command line (the second-instance record
// below), the installer asks for a stop with "QuillmateSpawn", an upload client sends its
// requests ("QuillmateCmdLine"), and the system delivers the program's hot keys. Start-up
// (startup.h) registers the message numbers and creates the window with QuillmateLoop as its
// procedure; the system layer checks that a sender from another process is of the same user
// and bounds the record's size before it reaches the procedure (platform/win/messages.h).
//
// The second-instance record is the data of one WM_COPYDATA: wParam the sender's application
// window, dwData the number of "QuillmateCommandLineArgs", and as data every argument of the
// sender's command line in order (argument 0, the program path, first), each followed by one
// zero byte, then two more zero bytes; cbData counts them all. The list ends at the first empty
// argument. Example: "a.exe" and "-cal" give the 13 bytes
// 61 2E 65 78 65 00 2D 63 61 6C 00 00 00.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/windowtypes.h"

// At most this many arguments (argument 0 included) are taken from a record.
constexpr int kMaxForwardedArguments = 1000;

// The record's bytes for the arguments (see above); its Length() is the cbData to send.
AnsiString QuillmateArgumentBlock(const char* const* arguments, int count);

// The window procedure of the messaging window. "TaskbarCreated" is logged; "QuillmateSpawn"
// with wParam 0 or 1 acts as a left click on the tray icon, with other flags carries them out
// (QuillmateStartDo); WM_COPYDATA of either known kind gives its handler's result at once;
// WM_HOTKEY runs the hot key of that id; WM_DESTROY ends the message loop. Everything else,
// and a WM_COPYDATA of another kind, goes to DefWindowProc.
LRESULT QuillmateLoop(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Obeys a second-instance record of length bytes (null or 0: no arguments): works on a copy of
// its own closed by two zero bytes, so bytes that lack their closing zeros end at its end,
// takes at most kMaxForwardedArguments arguments, turns them into start flags
// (QuillmateParseArgs, which also hands on the files after "-sharefile") and carries them out.
// Gives 1.
LRESULT QuillmateProcessCommandLineArguments(const char* data, int length);
