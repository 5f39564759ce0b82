// What the program adds to the general installer and uninstaller: the callbacks the entry
// hands to the installer check (the start-menu items and the start-up shortcut of an install,
// their removal at uninstall, the remembered install folder, the stop of a running copy) and
// the option of starting the program when the user logs in.
//
// Here start-menu items are desktop entries in the applications menu folder, the start-up
// shortcut is one in the autostart folder (the shell folders of foundation/shellfolders.h).
//
// Choices, and why: the running copy is looked for under the
// program file's real name (the name of the program file that runs the installer, which the
// installed copy keeps), not under a fixed "quillmate.exe": under any other name a running copy
// would never be found and would be copied over while it runs.
#pragma once

#include "platform/vcl/ansistring.h"

// The install-items callback: deletes old downloaded installers of the folder (unless kept),
// remembers the folder, makes the four start-menu items in the folder and in the program's
// start-menu folder, and the start-up shortcut unless "added_startup.dat" says it was handled.
void QuillmateInstallMenuItems(const char* folder, const char* program_file);

// The uninstall-items callback: removes the start-up shortcut and moves the user data to the
// recycle bin: the user data folder in the application-data folder, or, when the data live
// beside the program, its "data" folder and the marker "UseThisDirectory.dat".
void QuillmateUninstallMenuItems();

// "install_location.txt" in the program's application-data folder: its first line, or empty.
AnsiString QuillmateGetExistingInstallPath();
// Rewrites it with the folder and a line end; a failure is not reported.
void QuillmateSaveExistingInstallPath(AnsiString folder);

// The stop callback (see installcore.h): the program path is the folder, a separator when it
// lacks one, and the running program's file name. False for an empty folder and a folder
// without that file. Stopping sends the running copy's messaging window the stop request and
// waits for its instance mutex, giving up after 10 seconds.
bool QuillmateStopExistingVersion(const char* folder, bool check_only);

// The start-up shortcut's name: the program name.
AnsiString QuillmateStartupFolderItemName();

// Adds (on) or removes the start-up shortcut to folder + program_file, and writes the marker
// "added_startup.dat" into the folder; without forced nothing happens when the marker exists.
void AddQuillmateStartupOptionDo(AnsiString folder, AnsiString program_file, bool on, bool forced);
// AddQuillmateStartupOptionDo for the running program, forced.
void AddQuillmateStartupOption(bool on);
// True when the start-up shortcut exists.
bool GetQuillmateStartupOption();
