// The start flags: the one set of bits that the command line, a command line forwarded by a
// second copy, the "QuillmateSpawn" message and the upload client deliver to start-up, and
// the switches that produce them. Each switch is compared byte for byte with the whole
// argument; anything else (the switches of the frame or the installer among them) adds
// nothing. "-sharefile" is no flag: every argument after it is a file offered for sharing.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

constexpr int kStartTray = 0x1;
constexpr int kStartCalendar = 0x2;
constexpr int kStartFileSharing = 0x4;
constexpr int kStartStop = 0x10;
constexpr int kStartCrashTest = 0x20;
constexpr int kStartTestMode = 0x40;
constexpr int kStartMessaging = 0x80;
constexpr int kStartMemoryTest = 0x100;
constexpr int kStartKeepRunning = 0x200;
constexpr int kStartPreferences = 0x400;

// The flags of one argument: the flag of the switch it equals, or 0 when it is no start
// switch (the empty argument and "-sharefile" included).
int QuillmateParseArg(const char* argument);
// The flags of a whole command line (index 0 the program path, not read): the tray flag,
// plus the flags of every argument up to "-sharefile", whose followers are handed to
// QuillmateParseShareFileArgs at once; the keep-running flag removes the tray flag.
int QuillmateParseArgs(const char* const* arguments, int count);
// Hands the names (exactly as given, in order) to the shared files window's share dialog;
// nothing for a count of 0 or less. Gives 0.
int QuillmateParseShareFileArgs(const char* const* names, int count);
// Whether the name already holds a path: it begins with a separator ('/' or '\'), or its
// second character is ':' (a drive letter, as a path from a system with drives is written).
bool LibHasPath(AnsiString name);

// Where QuillmateParseShareFileArgs hands its names: the shared files window sets it when it
// starts. Unset, the names are logged and dropped.
using ShareFilesHandler = void (*)(const AList<AnsiString>& names);
void SetShareFilesHandler(ShareFilesHandler handler);
