// The uninstaller: started with "-uninstall", it asks the user, stops a running copy, removes
// the start-menu folder, lets the uninstall-items callback remove the start-up shortcut and the
// user data, deletes the uninstall entry, and has a copy of itself in the temporary folder
// remove the program's files once this process has ended ("-deldir"). The copy runs from a new
// folder of the user's own (qm::win::MakePrivateFolder), never from the shared temporary folder.
//
// Choices, and why: the copy removes only the files of the
// program folder's manifest (installmanifest.h), and the folder itself only when nothing else
// is left in it, instead of moving the whole folder to the recycle bin. "-deldir" comes from a
// command line, and the folder it names may hold anything; a folder without a manifest is not
// touched at all.
#pragma once

#include "platform/vcl/ansistring.h"

// Whether a program running from running_folder is the installation recorded in
// installed_folder (a trailing separator on either is ignored); never for an empty one.
bool UninstallOfThisInstallation(AnsiString running_folder, AnsiString installed_folder);

// Asks whether to remove the installation and runs UninstallDo when the user says so. A copy
// that is not the recorded installation (existing_install_path of the installer callbacks) is
// refused with a message and removes nothing: false then.
bool UninstallPrompt();

// The removal itself (see above).
void UninstallDo();

// Deletes the uninstall entry of the program name; a failure is ignored. Gives 1.
int RemoveUninstallOptions(AnsiString name);

// The "-deldir" command line for the copy at copy_path: the copy's path in double quotes,
// " -deldir ", the process id, " \"" and the folder (ending in a separator) with no closing
// quote, so that the receiver gets the folder with its trailing separator.
AnsiString DelDirCommandLine(AnsiString copy_path, unsigned process_id, AnsiString folder);

// The path of the uninstaller's copy: the folder, a separator when it lacks one, and the
// program file's name.
AnsiString UninstallCopyPath(AnsiString temp_folder, AnsiString program_file);

// Waits until the process has ended (at once when it cannot be opened), polling once a second,
// then removes the folder's installation (InstallManifestRemove to the recycle bin). True when
// the folder is gone.
bool WaitThenDelete(int process_id, AnsiString folder);
