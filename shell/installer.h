// The installer check and the installer: started with "-install" or "-setup" the program file
// installs itself (into the "-path" folder at once, or into the folder chosen in the installer
// window), with "-uninstall" it removes its installation (uninstaller.h), and with "-deldir" it
// removes an uninstalled program folder once the uninstaller's process has ended. The entry
// calls the check through the frame's installer hook, before any module of the program starts.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/dialogs.h"
#include "shell/installcore.h"

// The installer switches of an argument list, read from the first argument on.
struct InstallSwitches {
    bool install = false;       // "-install" or "-setup"
    bool uninstall = false;     // "-uninstall"
    bool stop = false;          // "-stop"
    bool delete_folder = false; // "-deldir" with a process id and a folder
    AnsiString destination;     // the last "-path" that has a folder after it
    int process_id = 0;         // of "-deldir"
    AnsiString folder;          // of "-deldir"
};

// Reads the switches: "-deldir" with two more arguments ends the reading (what follows is not
// read, and it wins over every other switch); a "-deldir" with fewer, a "-path" without a next
// argument and anything unknown are passed over.
InstallSwitches ReadInstallSwitches(int count, const char* const* args);

// The installer check: stores the callbacks, then installs, uninstalls or deletes a folder as
// the program's arguments ask. True when it did one of them and the process must end.
bool GuiInstallInit(const InstallCallbacks& callbacks);

// Installs into the destination ("x": the default folder) at once when it is accepted and the
// copy works (the process then ends with exit code 0); otherwise shows the installer window.
// A destination that is refused or cannot be copied to is reported (InstallFailed) before the
// window shows. True when the window is shown and the message loop must run; false when the
// files were copied but the installed program could not be started (reported too).
bool InstallDo(AnsiString destination, bool add_stop);

// Reports a failed install step to the user (a message box titled "Error" with the message and
// the buttons and icon of type; logged) and makes the installer's exit code 1.
void InstallFailed(AnsiString message, UINT type = MB_OK | MB_ICONERROR);
// The exit code of an installer process that ends without having installed: 0 while no step
// failed (the user closed the window or pressed Cancel), 1 after a failure. An install that
// succeeds ends the process with 0 when it has started the installed copy.
int InstallExitCode();

// The default install folder: the program files folder, a separator and the program name.
AnsiString InstallDefaultFolder();

// GuiInstallInit with the program's own callbacks (installitems.h): the frame's installer hook.
bool QuillmateInstallCheck();
