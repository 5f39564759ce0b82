// The installer check and the installer (see installer.h).
#include "shell/installer.h"

#include "foundation/osversion.h"
#include "runtime/log.h"
#include "platform/win/process.h"
#include "platform/vcl/dialogs.h"
#include "foundation/paths.h"
#include "foundation/fileops.h"
#include "lang/langforms.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/handover.h"
#include "runtime/log.h"
#include "runtime/framestate.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "foundation/format.h"
#include "shell/guicustom.h"
#include "shell/guiinstall.h"
#include "shell/installitems.h"
#include "shell/startup.h"
#include "shell/uninstaller.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Turns the process's arguments into a folder deletion, an install or an uninstall, or into
// nothing, so that the program starts normally. GuiInstallInit stores the callbacks in the shared
// table, then tests the switches in that order. InstallDo tries a direct copy when it is given a
// destination and falls back to the installer window. Failures pass through InstallFailed, whose
// stored code InstallExitCode hands back when the process ends.
InstallSwitches ReadInstallSwitches(int count, const char* const* args) {
    QM_TRACE();
    InstallSwitches found;
    for (int i = 0; i < count; ++i) {
        const char* arg = args[i];
        if (std::strcmp(arg, "-path") == 0 && i + 1 < count) {
            // Takes the value along with the switch, so the value is never read as a switch
            // itself: "-path -install" sets the destination to "-install" and leaves install
            // false.
            found.destination = args[++i];
        } else if (std::strcmp(arg, "-install") == 0 || std::strcmp(arg, "-setup") == 0) {
            found.install = true;
        } else if (std::strcmp(arg, "-uninstall") == 0) {
            found.uninstall = true;
        } else if (std::strcmp(arg, "-stop") == 0) {
            found.stop = true;
        } else if (std::strcmp(arg, "-deldir") == 0 && i + 2 < count) {
            // Flags set by earlier arguments stay set: "-install -deldir 12 /f/" returns with both
            // install and delete_folder true, and GuiInstallInit lets the deletion win by testing
            // it first.
            found.delete_folder = true;
            found.process_id = std::atoi(args[i + 1]);
            found.folder = args[i + 2];
            return found;
        }
    }
    return found;
}

namespace {

AnsiString WithFolderSeparator(AnsiString folder) {
    const int n = folder.Length();
    // AnsiString counts from 1, so folder[n] is the last character. An empty text stays empty
    // instead of becoming the root "/".
    if (n && folder[n] != '/' && folder[n] != '\\') folder += "/";
    return folder;
}

} // namespace

AnsiString InstallDefaultFolder() {
    return ProgramFilesDir() + "/" + ProgramName();
}

bool GuiInstallInit(const InstallCallbacks& callbacks) {
    QM_TRACE();
    // Done before any branch, because InstallDo reads the table and is not handed the callbacks.
    InstallCallbackTable() = callbacks;
    const InstallSwitches switches = ReadInstallSwitches(ProgramArgCount(), ProgramArgs());
    if (switches.delete_folder) {
        WaitThenDelete(switches.process_id, switches.folder);
        DummyRun();
        return true;
    }
    if (switches.install) {
        if (callbacks.appearance_init) callbacks.appearance_init();
        Application->ShowMainForm = false;
        // False means that the files are in place but the copy did not start. InstallFailed has
        // already set the code to 1, and no window is there to run a loop for.
        if (!InstallDo(switches.destination, switches.stop)) ExitProcess(InstallExitCode());
        // The window is the process's one window: the loop runs until it is closed (which
        // ends the process with InstallExitCode) or the application is ended.
        Application->SetMainForm(GuiInstall);
        Application->Run();
        // The install branch never returns to the caller, so with both "-install" and "-uninstall"
        // given only the install runs.
        ExitProcess(InstallExitCode());
    }
    if (switches.uninstall) {
        if (callbacks.appearance_init) callbacks.appearance_init();
        // A refused uninstall ends with an error, after its message.
        if (!UninstallPrompt()) ExitProcess(1);
        DummyRun();
        return true;
    }
    return false;
}

bool InstallDo(AnsiString destination, bool add_stop) {
    QM_TRACE();
    Application->ShowMainForm = false;
    GuiCustomCreateInstallForms();
    // Created before the copy is tried but shown only at the end, so an install that succeeds ends
    // the process without the window appearing.
    TGuiInstall* window = GuiInstallCreate();
    lang_set_created(2);
    Application->SetTitle(alang_getf("%s Installation", ProgramName()));
    const InstallCallbacks& callbacks = InstallCallbackTable();
    if (callbacks.existing_install_path)
        window->SetExistingLocation(callbacks.existing_install_path());
    // The marker cannot hide a usable folder: InstallDirectoryOK refuses any text of one
    // character.
    if (destination == "x") destination = InstallDefaultFolder();
    if (!destination.IsEmpty()) {
        if (!InstallDirectoryOK(destination)) {
            InstallFailed(alang_get("Invalid Installation Directory"), MB_OKCANCEL);
        } else {
            // Back from the copy only when it failed or the installed copy did not start.
            if (InstallCopyAndRun(destination, false, add_stop, false)) {
                InstallFailed(alang_getf("%s was installed to %s but could not be started",
                                         ProgramName(), destination.c_str()));
                return false;
            }
            // Read at once, since the file check, the logging and the process start below can each
            // replace the last error.
            const DWORD error = GetLastError();
            // The copy failed over an installed program (as in an upgrade's hand-over, where
            // the old program ended so that its file could be replaced, and a full disk stops
            // the copy): the old file is intact, so it runs again and the user is told.
            const AnsiString folder = WithFolderSeparator(destination);
            const AnsiString installed = folder + GetExe();
            // When the destination is the installer's own folder, the file there is this running
            // program, so it is not started again; the window is offered instead.
            if (lib_is_file(installed.c_str()) && folder != GetPath()) {
                emsg("install into [%s] failed (%u): starting [%s] again", folder.c_str(),
                     (unsigned)error, installed.c_str());
                // CreateProcessA may write into its command line, so it needs a buffer of its own.
                // The quotes keep a path with spaces as one argument.
                AnsiString command = "\"" + installed + "\" -tray";
                STARTUPINFOA startup;
                GetStartupInfoA(&startup);
                PROCESS_INFORMATION info{};
                const bool restarted = CreateProcessA(nullptr, command.data(), nullptr, nullptr,
                                                      FALSE, DETACHED_PROCESS, nullptr,
                                                      folder.c_str(), &startup, &info) == TRUE;
                if (restarted) {
                    CloseHandle(info.hProcess);
                    CloseHandle(info.hThread);
                }
                std::string reason = ErrorMessage(static_cast<int>(error)).str();
                // Trailing line breaks would split the message, which puts the reason in
                // parentheses. If no text is left, the number stands in, as in "error 28".
                while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
                    reason.pop_back();
                if (reason.empty()) reason = "error " + std::to_string(error);
                // Comes after the restart, because the message box blocks until it is answered and
                // the old program should not have to wait for that.
                InstallFailed(alang_getf("The new version of %s could not be installed in %s (%s).",
                                         ProgramName(), folder.c_str(), reason.c_str()) +
                              "\n\n" +
                              (restarted
                                   ? alang_get("The version installed there was started again.")
                                   : alang_get("The version installed there could not be started "
                                               "again.")));
                ExitProcess(1);
            }
            InstallFailed(alang_getf("The files could not be copied to %s", destination.c_str()));
            // Replaces the location that the callback supplied above, so the window starts from
            // the folder that was asked for.
            window->SetExistingLocation(destination);
        }
    }
    window->LayOut();
    window->Show();
    return true;
}

namespace {
// Only ever raised to 1: a later cancel in the window does not clear an earlier failure.
int install_exit_code = 0;
} // namespace

void InstallFailed(AnsiString message, UINT type) {
    QM_TRACE();
    emsg("install failed: %s", message.c_str());
    // Set before the message box, which blocks until the user closes it.
    install_exit_code = 1;
    MessageBox(nullptr, message.c_str(), alang_get("Error").c_str(), type);
}

int InstallExitCode() {
    return install_exit_code;
}

bool QuillmateInstallCheck() {
    QM_TRACE();
    // A local is enough here, since GuiInstallInit copies the whole table.
    InstallCallbacks callbacks;
    callbacks.install_items = &QuillmateInstallMenuItems;
    callbacks.appearance_init = &QuillmateAppearanceInit;
    callbacks.uninstall_items = &QuillmateUninstallMenuItems;
    callbacks.existing_install_path = &QuillmateGetExistingInstallPath;
    callbacks.stop_existing = &QuillmateStopExistingVersion;
    return GuiInstallInit(callbacks);
}
