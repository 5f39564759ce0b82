// The uninstaller (see uninstaller.h).
#include "shell/uninstaller.h"

#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "lang/langforms.h"
#include "platform/vcl/application.h"
#include "platform/win/files.h"
#include "platform/win/handover.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "runtime/confirm.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/guicustom.h"
#include "shell/installcore.h"
#include "shell/installmanifest.h"

namespace {

// Removes the recorded installation in two stages, because a running program cannot reliably
// delete its own folder. The prompt first checks that this copy is the recorded one, then asks the
// user. On consent the running copy is stopped, the entries are removed, and a helper copy is
// started from a private folder with this process's id and the program folder. The helper's stage
// is WaitThenDelete, which outlasts the first process before removing the files listed in the
// manifest.
AnsiString WithSeparator(AnsiString folder) {
    const int n = folder.Length();
    if (n && folder[n] != '/' && folder[n] != '\\') folder += "/";
    return folder;
}

} // namespace

bool UninstallOfThisInstallation(AnsiString running_folder, AnsiString installed_folder) {
    // Without this test two empty folders would compare equal, and a program with no recorded
    // installation would pass as the installed one.
    if (running_folder.IsEmpty() || installed_folder.IsEmpty()) return false;
    return WithSeparator(running_folder) == WithSeparator(installed_folder);
}

bool UninstallPrompt() {
    QM_TRACE();
    GuiCustomCreateUninstallForms();
    lang_set_created(3);
    Application->ShowMainForm = false;
    const AnsiString folder = GetPath();
    const InstallCallbacks& callbacks = InstallCallbackTable();
    // A missing callback gives an empty path, which the check below refuses just like an
    // installation that was never recorded.
    const AnsiString installed =
        callbacks.existing_install_path ? callbacks.existing_install_path() : AnsiString();
    if (!UninstallOfThisInstallation(folder, installed)) {
        // The menu entries, the start-up entry and the user's data belong to the installation
        // in the recorded folder, which this copy is not.
        emsg("uninstall refused: [%s] is not the installation [%s]", folder.c_str(),
             installed.c_str());
        const AnsiString text =
            installed.IsEmpty()
                ? alang_getf("%s cannot be uninstalled from %s: no installation of %s is "
                             "recorded.",
                             ProgramName(), folder.c_str(), ProgramName())
                : alang_getf("This copy of %s in %s is not the installed one. Only the program "
                             "installed in %s can remove its installation.",
                             ProgramName(), folder.c_str(), installed.c_str());
        ShowOKMessage(text);
        return false;
    }
    const AnsiString question =
        alang_getf("Are you sure you want to remove %s?\n \nThis will remove all automatically "
                   "created %s\nlinks and menu items and delete the folder\n%s",
                   ProgramName(), ProgramName(), folder.c_str());
    if (ShowConfirm(nullptr, question, alang_get("Remove"), alang_get("Cancel"), "") == 1)
        UninstallDo();
    // True only says that this copy is the recorded installation; it is also returned when the
    // user cancels.
    return true;
}

void UninstallDo() {
    QM_TRACE();
    const AnsiString folder = GetPath();
    const InstallCallbacks& callbacks = InstallCallbackTable();
    // This comes before the first deletion, so when the running copy cannot be stopped the
    // installation is left complete.
    if (callbacks.stop_existing && !callbacks.stop_existing(folder.c_str(), false)) return;
    const AnsiString menu = StartMenuProgramsDir() + ProgramName();
    if (lib_is_dir(menu.c_str())) DeleteDirectory((menu + "/").c_str());
    if (callbacks.uninstall_items) callbacks.uninstall_items();
    RemoveUninstallOptions(ProgramName());
    // The helper copy runs from a new folder of the user's own, where no other user can have
    // put a link or a file under the names it writes and reads beside itself.
    std::string reason;
    const std::string helper_folder = qm::win::MakePrivateFolder("uninstall", &reason);
    if (helper_folder.empty()) {
        emsg("no private folder for the uninstaller's copy: %s", reason.c_str());
        return;
    }
    const AnsiString copy = UninstallCopyPath(helper_folder.c_str(), GetExe());
    if (!CopyFileA((folder + GetExe()).c_str(), copy.c_str(), FALSE)) {
        emsg("could not copy the uninstaller to [%s] (%u)", copy.c_str(), (unsigned)GetLastError());
        return;
    }
    // Not const, because CreateProcessA takes a writable command line. The process id lets the
    // copy wait for this process to end.
    AnsiString command = DelDirCommandLine(copy, GetCurrentProcessId(), folder);
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    // With no program name given, the quoted first part of the command names the program. The
    // helper folder is also the working directory, so the copy does not start inside the folder it
    // is to remove.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        helper_folder.c_str(), &startup, &info)) {
        emsg("could not start [%s] (%u)", command.c_str(), (unsigned)GetLastError());
        return;
    }
    // Closing the handles only drops this process's references; the copy keeps running.
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

int RemoveUninstallOptions(AnsiString name) {
    QM_TRACE();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey(name).c_str());
    return 1;
}

AnsiString DelDirCommandLine(AnsiString copy_path, unsigned process_id, AnsiString folder) {
    return "\"" + copy_path + "\" -deldir " + AnsiStringf("%u", process_id) + " \"" + folder;
}

AnsiString UninstallCopyPath(AnsiString temp_folder, AnsiString program_file) {
    const int n = temp_folder.Length();
    // AnsiString counts from 1, so index n is the last character; testing n first keeps an empty
    // folder from being indexed.
    if (n && temp_folder[n] != '/' && temp_folder[n] != '\\') temp_folder += "/";
    return temp_folder + program_file;
}

bool WaitThenDelete(int process_id, AnsiString folder) {
    QM_TRACE();
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(process_id));
    if (process) {
        DWORD code = 0;
        // The loop also ends when the exit code can no longer be read, so a failing query cannot
        // keep it waiting forever.
        while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE)
            Sleep(1'000);
        CloseHandle(process);
    }
    return InstallManifestRemove(folder, true);
}
