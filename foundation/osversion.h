// System queries that other parts branch on: the family and version of the system, a one-line
// version text for the crash report, string values of the registry, the free space of a drive
// and the logged-on user's name. Each is a thin call of the system layer with fixed
// fall-backs; none raises or shows a message.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/registry.h"

// 1 when the system is of the NT family, else 0 (also when the version cannot be read).
int Is_NT();
// 1 for version 4.10 and above with major version 4 (98, Me) and for major version 5 and
// above, else 0; the platform family is not consulted.
int Is_Win_98_or_Win_2000_or_later();
// 1 when the major version is 5 or more, else 0.
int Is_Win_2000_or_later();
// "<family>;<major>.<minor>;<build>;<service pack text>" ("Windows 3.1", "Windows 95",
// "Windows NT" or "Windows" by platform id); empty when the version cannot be read.
AnsiString GetSystemVersion();

// The bytes of the value name under root\path as a new zero-terminated text that the caller
// frees with delete[], whatever the value's type; null when path or name is null, the key or
// value is missing, the value is larger than 10,000 bytes or cannot be read.
char* GetRegistryString(HKEY root, const char* path, const char* name);
// GetRegistryString as an AnsiString; empty when there is none.
AnsiString GetRegistryAnsiString(HKEY root, const char* path, const char* name);
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion ProgramFilesDir, or
// "\Program Files" when that is missing or empty.
AnsiString ProgramFilesDir();

// Free megabytes of the drive with that letter (either case); -1 for a character that is not
// a letter, 0 for a drive that cannot be examined.
int FreeDiskSpaceMB(char letter);

// Writes text as a REG_SZ value name under root\path, creating the key; true when written.
// Failures are logged at the information level.
bool AddRegistryValue(HKEY root, const char* path, const char* name, const char* text);
// The same under HKEY_LOCAL_MACHINE.
bool AddRegistryValue(const char* path, const char* name, const char* text);

// The logged-on user's name; empty when it cannot be read.
AnsiString GetCurrentWindowsUser();
