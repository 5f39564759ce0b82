// The working core of the installer: the table of the installer's callbacks, the check of a
// destination folder, the copy of the program's files into it with their keep rules and
// retries, the registration of the installation (the uninstall entry, the install-items
// callback, the uninstall batch file), the start of the installed copy, the shortcuts that the
// install items make, and the "Upgrade" folder beside the program into which downloaded
// installers are saved.
//
// Choices, and why:
//  - Only the files of the running program's manifest (installmanifest.h) are copied, never
//    every file of the folder the installer runs from: run from a download or build folder it
//    would otherwise install whatever else lies there. Everything an install puts into the
//    destination is added to the destination's manifest (the copied files) or record (what the
//    install made there), which is what the uninstaller removes.
//  - Each file is copied whole into a temporary file beside its target and renamed over it,
//    keeping the source's permission bits (the program must stay executable): a running
//    program file is replaced, not overwritten in place, and a failed copy leaves the old file.
//    A file copied onto itself (installing into the folder the installer runs from) is left as
//    it is and counts as copied.
// All of it runs on the user-interface thread of the installer process.
#pragma once

#include "platform/vcl/ansistring.h"

#include <string>
#include <vector>

// The five callbacks that the installer check fills once (any may be null: its step is
// skipped).
struct InstallCallbacks {
    // After a successful copy: the install folder (ending in a separator) and the program
    // file's name.
    void (*install_items)(const char* folder, const char* program_file) = nullptr;
    // Before the installer window or the uninstall question is made.
    void (*appearance_init)() = nullptr;
    // Once, by the uninstaller.
    void (*uninstall_items)() = nullptr;
    // The folder of the previous installation, or an empty text.
    AnsiString (*existing_install_path)() = nullptr;
    // With check_only: true when a copy of the program runs in the folder. Without: stops such
    // a copy; true when none runs any more, false when it could not be stopped or the folder
    // holds no program file.
    bool (*stop_existing)(const char* folder, bool check_only) = nullptr;
};

// The process-wide table.
InstallCallbacks& InstallCallbackTable();

// True when the folder (a trailing separator allowed) exists as a folder or could be made
// with every missing folder above it; false for a text of 1 character or less.
bool InstallDirectoryOK(AnsiString folder);

// Copies source to destination (see above): true when destination holds the whole file.
bool do_copy(AnsiString source, AnsiString destination);

// The sum of the sizes of the entries that match the wildcard (at most 999 entries).
long long wild_used(AnsiString wildcard);

// The bytes the files of the running program's manifest take.
long long InstallSourceBytes();

// The names the program folder's manifest lists, or the program file alone when it has none.
std::vector<std::string> InstallSourceFiles(AnsiString source_folder, AnsiString program_file);

// Steps of a copy run, for the callers that run one themselves: copies the manifest's files of
// source_folder (ending in a separator) into destination by the keep rules, with the automatic
// retries and then, with ask, the Abort/Retry/Ignore question (without ask every file that
// still fails aborts the run); with mark writes "UseThisDirectory.dat" into the destination.
// Adds every copied file to the destination's manifest. True unless the run was aborted.
bool InstallCopyFiles(AnsiString source_folder, AnsiString program_file, AnsiString destination,
                      bool ask, bool mark);

// The whole install: InstallCopyFiles from the running program's folder, AfterInstallFiles,
// then the installed program is started with "-after_install" (and "-stop" with add_stop) and
// this process ends with exit code 0. False when the destination is empty or the copy failed;
// true only when the installed program could not be started.
bool InstallCopyAndRun(AnsiString destination, bool ask, bool add_stop, bool mark);

// Registers the installation in folder (ending in a separator): the uninstall entry, the
// install-items callback, "uninstall.bat"; the files the program writes into its folder while
// it runs (its logs, its argument record, the crash log...) join the folder's record.
void AfterInstallFiles(AnsiString folder, AnsiString program_file);

// The uninstall command of a program path: the path in double quotes and " -uninstall".
AnsiString UninstallCommand(AnsiString program_path);

// The uninstall entry's registry key (below HKEY_LOCAL_MACHINE) for the program name.
AnsiString UninstallKey(AnsiString name);

// Writes "DisplayName" (name) and "UninstallString" (command) under the uninstall key; a
// failure is logged. Always true.
bool AddUninstallOptions(AnsiString name, AnsiString command);

// Makes the shortcut called name in install_folder and in menu_folder (both ending in a
// separator) to working_folder + program_file with the arguments, the description, the icon
// (a file name in install_folder, or the name of an icon of the desktop's icon theme,
// IsThemeIconName; empty: none) and the desktop menu's categories (empty: none). An existing
// shortcut is left as it is. The shortcut and the icon copy made in the install folder join
// its record.
void AddStartMenuOption(AnsiString install_folder, AnsiString menu_folder, AnsiString name,
                        AnsiString description, AnsiString working_folder, AnsiString program_file,
                        AnsiString arguments, AnsiString icon, AnsiString categories = "");

// The "Upgrade" folder beside the running program: its "readme.txt", whether an install folder
// keeps its downloaded installers ("Upgrade/dont_delete.txt"), and the deletion of the old
// installers of an install folder that does not keep them: the files of its "Upgrade" folder
// that its record names (the saved installers and their signatures), never others.
void GuiInstallUpgradeCreateReadme();
bool GuiInstallUpgradeKeep(AnsiString folder);
void GuiInstallUpgradeDelete(AnsiString folder);
