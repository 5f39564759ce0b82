// The working core of the installer (see installcore.h).
#include "shell/installcore.h"

#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "foundation/wholechars.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/handover.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/shelllink.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/wildlist.h"
#include "shell/installmanifest.h"

#include <cstdlib>
#include <cstring>

namespace {

// InstallCopyFiles takes at most this many names from the front of the list and reports a longer
// list without failing.
constexpr int kMaxCopyEntries = 4'999;
constexpr int kMaxUsedEntries = 999;
// Files that the program itself writes into its folder while it runs (the argument record, the
// logs, the crash log, the kill markers, the chosen language, the accepted server
// certificates): they are the installation's own and go with it.
const std::vector<std::string> kRunTimeFiles = {"last_args.txt",
                                                "log.txt",
                                                "ring.txt",
                                                "Crash.log",
                                                "program.die",
                                                "rapid.program.die",
                                                "current_language.txt",
                                                "trusted_server_certificates.pem"};
// The name dont_delete.txt in this text has to match the one GuiInstallUpgradeKeep looks for;
// renaming the readme is how the user turns deletion off.
constexpr const char* kReadmeText =
    "When a new version is downloaded it is saved in here and during the upgrade all previous "
    "version installers are deleted. If you don't want the upgrade installation files deleted, "
    "rename this file to dont_delete.txt";

// AnsiString counts characters from 1, so text[Length()] is the last one; the empty test comes
// first because an empty text has no last character.
bool EndsInSeparator(const AnsiString& text) {
    return !text.IsEmpty() && (text[text.Length()] == '\\' || text[text.Length()] == '/');
}

// Matches the extension anywhere in the name and in lower case only, so "a.gif.bak" counts as a
// picture and "A.GIF" does not.
bool IsPicture(const std::string& name) {
    return name.find(".gif") != std::string::npos || name.find(".jpg") != std::string::npos ||
           name.find(".ico") != std::string::npos;
}

// The copy rules: whether the manifest's name is copied into the destination.
bool ShouldCopy(const std::string& name, const AnsiString& source, const AnsiString& target,
                bool pictures_replaced) {
    // Keeps what follows the last '/': for "skins/a.gif" rfind gives 5 and the leaf is "a.gif". A
    // name ending in '/' leaves an empty leaf, which is refused below.
    const std::string leaf =
        name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (leaf.empty() || leaf.front() == '.') return false;
    if (lib_is_dir(source.c_str()) || lib_is_dir(target.c_str())) return false;
    // These two hold choices made at the destination, so an upgrade copies them only where they
    // are absent.
    if (leaf == "lang_override.dat" || leaf == "current_language.txt")
        return !lib_exists(target.c_str());
    // With KeepIcons.txt at the destination, pictures already there stay and only absent ones are
    // copied.
    if (!pictures_replaced && IsPicture(leaf)) return !lib_exists(target.c_str());
    return true;
}

// The question after the automatic tries: IDABORT, IDRETRY or IDIGNORE.
int AskAfterFailure(const AnsiString& source, const AnsiString& target) {
    AnsiString inner = alang_getf("Could not copy %s to %s", source.c_str(), target.c_str());
    // The limit applies to the inner text with the two paths; the surrounding sentence and
    // brackets are added afterwards.
    inner = CutToWholeCharacters(inner, 499);
    const AnsiString text =
        alang_get("An error has occurred while installing files") + " (" + inner + ")";
    return MessageBox(nullptr, text.c_str(), alang_get("Error").c_str(), MB_ABORTRETRYIGNORE);
}

} // namespace

// The table is built on the first call and returned by reference, so whoever fills it and
// AfterInstallFiles, which reads it, share one object.
InstallCallbacks& InstallCallbackTable() {
    static InstallCallbacks table;
    return table;
}

// The check has a side effect: it tries to create the folder and then judges by whether a folder
// is there. Texts of one character or none, such as "x" or "/", are refused before anything is
// created.
bool InstallDirectoryOK(AnsiString folder) {
    QM_TRACE();
    if (folder.Length() > 9'999) {
        emsg("install folder refused: longer than 9999 characters");
        return false;
    }
    if (folder.Length() <= 1) return false;
    if (EndsInSeparator(folder)) folder = folder.SubString(1, folder.Length() - 1);
    // Neither creation result is looked at, because the folder may already exist; the lib_is_dir
    // test below decides.
    lib_mkdir(folder.c_str());
    lib_mkdir_real(folder.c_str());
    return lib_is_dir(folder.c_str()) == 1;
}

// FALSE lets CopyFileA overwrite an existing target, which an upgrade needs.
bool do_copy(AnsiString source, AnsiString destination) {
    QM_TRACE();
    if (CopyFileA(source.c_str(), destination.c_str(), FALSE)) return true;
    // The same file under two names: installing into the folder the installer runs from.
    if (GetLastError() == ERROR_SHARING_VIOLATION) return true;
    dmsg("copy [%s] to [%s] failed (%u)", source.c_str(), destination.c_str(),
         (unsigned)GetLastError());
    return false;
}

// The size comes from the total that wild_scan fills in; the names are collected only as a
// by-product, and each one must be freed here.
long long wild_used(AnsiString wildcard) {
    QM_TRACE();
    char* list[kMaxUsedEntries];
    unsigned int total = 0;
    const int count = wild_scan(wildcard.c_str(), list, kMaxUsedEntries, &total);
    for (int i = 0; i < count; ++i)
        std::free(list[i]);
    return total;
}

// The result always contains the program file. If the manifest omits it, it goes to the front, so
// it is copied first and stays within the copy limit.
std::vector<std::string> InstallSourceFiles(AnsiString source_folder, AnsiString program_file) {
    QM_TRACE();
    if (!InstallManifestExists(source_folder)) {
        imsg("no install manifest in [%s]: installing the program file alone",
             source_folder.c_str());
        return {program_file.str()};
    }
    std::vector<std::string> names = InstallManifestRead(source_folder);
    bool has_program = false;
    for (const std::string& name : names)
        if (name == program_file.str()) has_program = true;
    if (!has_program) names.insert(names.begin(), program_file.str());
    return names;
}

// Sums the list InstallCopyAndRun would copy, without applying the ShouldCopy rules, so files that
// would be skipped count too. A file that cannot be examined adds nothing.
long long InstallSourceBytes() {
    QM_TRACE();
    long long total = 0;
    for (const std::string& name : InstallSourceFiles(GetPath(), GetExe())) {
        rtl_stat_t status;
        if (rtl_stat(PathFile(name.c_str()).c_str(), &status) == 0) total += status.size;
    }
    return total;
}

// Returns false for an empty or overlong destination and after an abort. A file the user chose to
// ignore does not make the result false.
bool InstallCopyFiles(AnsiString source_folder, AnsiString program_file, AnsiString destination,
                      bool ask, bool mark) {
    QM_TRACE();
    if (destination.IsEmpty()) return false;
    if (destination.Length() > 998) {
        emsg("install destination refused: longer than 998 characters");
        return false;
    }
    if (!EndsInSeparator(destination)) destination += "/";
    bool success = true;
    bool aborted = false;
    int wait = 1;
    // Looked up once before the first copy, so a KeepIcons.txt arriving with this very install
    // does not change the rule halfway.
    const bool pictures_replaced = !lib_exists((destination + "KeepIcons.txt").c_str());
    const std::vector<std::string> names = InstallSourceFiles(source_folder, program_file);
    if (static_cast<int>(names.size()) > kMaxCopyEntries)
        emsg("install manifest lists %d files; only %d are copied", (int)names.size(),
             kMaxCopyEntries);
    // Only names whose copy succeeded enter this list; skipped and ignored files stay out of the
    // destination's manifest.
    std::vector<std::string> copied;
    for (size_t i = 0; i < names.size() && static_cast<int>(i) < kMaxCopyEntries; ++i) {
        const std::string& name = names[i];
        const AnsiString source = source_folder + name.c_str();
        const AnsiString target = destination + name.c_str();
        // The break after an abort leaves only the retry loop; this one ends the walk over the
        // files.
        if (aborted) break;
        if (!ShouldCopy(name, source, target, pictures_replaced)) continue;
        if (name.find('/') != std::string::npos) lib_mkdir(target.c_str());
        for (;;) {
            if (do_copy(source, target)) {
                copied.push_back(name);
                break;
            }
            // Waits 500, 1000 and 1500 ms, three seconds in all, before asking. A successful copy
            // does not reset the counter, so the files share these three tries until the user
            // answers Retry or Ignore.
            if (wait <= 3) {
                Sleep(static_cast<DWORD>(wait) * 500);
                ++wait;
                continue;
            }
            // Without permission to ask, the failure counts as Abort, so an unattended run cannot
            // hang on a dialog.
            const int answer = ask ? AskAfterFailure(source, target) : IDABORT;
            if (answer == IDRETRY) {
                wait = 1;
                continue;
            }
            if (answer == IDIGNORE) {
                wait = 1;
                break;
            }
            success = false;
            aborted = true;
            break;
        }
    }
    if (mark) file_create((destination + "UseThisDirectory.dat").c_str());
    // Reached after an abort as well, so files that did arrive are still listed. A failed write is
    // reported but leaves the result unchanged.
    if (!copied.empty() && !InstallManifestAdd(destination, copied))
        emsg("install manifest of [%s] could not be written", destination.c_str());
    return success;
}

// Copies, registers, starts the installed program and ends this process, so a full success never
// returns. False means the copy was refused or aborted; true means the files are in place but the
// program could not be started.
bool InstallCopyAndRun(AnsiString destination, bool ask, bool add_stop, bool mark) {
    QM_TRACE();
    if (destination.IsEmpty() || destination.Length() > 998) return false;
    // InstallCopyFiles completes only its own copy of the text; the separator is needed here too,
    // for AfterInstallFiles and the command line.
    if (!EndsInSeparator(destination)) destination += "/";
    const AnsiString program_file = GetExe();
    if (!InstallCopyFiles(GetPath(), program_file, destination, ask, mark)) return false;
    AfterInstallFiles(destination, program_file);
    // The quotes keep a path with spaces in one piece: "/opt/My P/" and "q" give "/opt/My P/q" in
    // quotes, then -after_install.
    AnsiString command = "\"" + destination + program_file + "\" -after_install";
    if (add_stop) command += " -stop";
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    // With no application name given, the program is taken from the quoted start of the command,
    // which is passed as a writable buffer. The new process starts in the destination folder.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        destination.c_str(), &startup, &info)) {
        emsg("could not start the installed program [%s] (%u)", command.c_str(),
             (unsigned)GetLastError());
        return true;
    }
    ExitProcess(0);
}

AnsiString UninstallCommand(AnsiString program_path) {
    return "\"" + program_path + "\" -uninstall";
}

// The path is relative to HKEY_LOCAL_MACHINE; Windows builds its list of installed programs from
// the subkeys here.
AnsiString UninstallKey(AnsiString name) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
}

// The results of the two registry writes are not examined, so the return value says nothing about
// them.
bool AddUninstallOptions(AnsiString name, AnsiString command) {
    QM_TRACE();
    const AnsiString key = UninstallKey(name);
    AddRegistryValue(HKEY_LOCAL_MACHINE, key.c_str(), "DisplayName", name.c_str());
    AddRegistryValue(HKEY_LOCAL_MACHINE, key.c_str(), "UninstallString", command.c_str());
    return true;
}

// The folder must end in a separator, since names are joined straight onto it; InstallCopyAndRun
// sees to that.
void AfterInstallFiles(AnsiString folder, AnsiString program_file) {
    QM_TRACE();
    const AnsiString program_path = folder + program_file;
    AddUninstallOptions(ProgramName(), UninstallCommand(program_path));
    if (InstallCallbackTable().install_items)
        InstallCallbackTable().install_items(folder.c_str(), program_file.c_str());
    InstallRecordAdd(folder, kRunTimeFiles);
    // The batch file first changes to the drive's root, since Windows does not remove a folder
    // that is a process's current directory.
    const AnsiString batch = "cd \\\r\n\"" + program_path + "\" -uninstall\r\n";
    if (SaveFile(folder + "uninstall.bat", batch.c_str(), batch.Length()))
        InstallRecordAdd(folder, {"uninstall.bat"});
}

// Makes the same entry twice, in the install folder and in the menu folder; only the one in the
// install folder is entered in the install record. install_folder must end in a separator.
void AddStartMenuOption(AnsiString install_folder, AnsiString menu_folder, AnsiString name,
                        AnsiString description, AnsiString working_folder, AnsiString program_file,
                        AnsiString arguments, AnsiString icon, AnsiString categories) {
    QM_TRACE();
    const bool theme_icon = IsThemeIconName(icon.c_str());
    AnsiString icon_path = icon;
    // A theme icon name is passed on as it stands, and an empty icon stays empty; anything else is
    // a file inside the install folder.
    if (!icon.IsEmpty() && !theme_icon) icon_path = install_folder + icon;
    AddStartMenuItem(install_folder.c_str(), name.c_str(), description.c_str(),
                     working_folder.c_str(), program_file.c_str(), arguments.c_str(),
                     icon_path.c_str(), categories.c_str());
    AddStartMenuItem(menu_folder.c_str(), name.c_str(), description.c_str(), working_folder.c_str(),
                     program_file.c_str(), arguments.c_str(), icon_path.c_str(),
                     categories.c_str());
    std::vector<std::string> made;
    // The link's real file name is asked of ShellLinkFile rather than assumed to be name plus
    // ".lnk", and it is recorded only if that file exists.
    const std::string link =
        LibFileNameOnly(ShellLinkFile((install_folder + name + ".lnk").c_str()).c_str()).str();
    if (lib_exists((install_folder + link.c_str()).c_str())) made.push_back(link);
    if (!icon.IsEmpty() && !theme_icon) {
        // For version 2.1 and icon a.ico this is "tmp/2.1_a.ico" below the working folder. The
        // record belongs to the install folder, so the copy is entered only when both folders are
        // the same.
        const AnsiString copy = AnsiString("tmp/") + ProgramVersion() + "_" + icon;
        if (lib_exists((working_folder + copy).c_str()) &&
            LibFileNamesEqual(working_folder, install_folder))
            made.push_back(copy.str());
    }
    if (!made.empty()) InstallRecordAdd(install_folder, made);
}

void GuiInstallUpgradeCreateReadme() {
    QM_TRACE();
    const AnsiString path = PathFile("Upgrade/readme.txt");
    if (SaveFile(path, kReadmeText, static_cast<int>(std::strlen(kReadmeText))))
        InstallRecordAdd(GetPath(), {"Upgrade/readme.txt"});
}

bool GuiInstallUpgradeKeep(AnsiString folder) {
    QM_TRACE();
    return lib_exists(LibPathNameCombine(folder, "Upgrade/dont_delete.txt").c_str()) == 1;
}

// Deletes only files the install record lists under Upgrade/, so anything else in that folder
// survives, as does the readme. A dont_delete.txt there stops it altogether.
void GuiInstallUpgradeDelete(AnsiString folder) {
    QM_TRACE();
    if (folder.Length() > 999) {
        emsg("old installers kept: folder longer than 999 characters");
        return;
    }
    if (EndsInSeparator(folder)) folder = folder.SubString(1, folder.Length() - 1);
    if (GuiInstallUpgradeKeep(folder)) return;
    const AnsiString base = folder + "/";
    for (const std::string& name : InstallListRead(base, kInstallRecord)) {
        // rfind from position 0 can match only at the very start: "Upgrade/a.exe" passes,
        // "x/Upgrade/a.exe" is skipped.
        if (name.rfind("Upgrade/", 0) != 0 || name == "Upgrade/readme.txt") continue;
        const AnsiString path = base + name.c_str();
        // Deleted names are not taken out of the record here, so a later call can meet names whose
        // file is gone.
        if (lib_is_file(path.c_str())) rtl_unlink(path.c_str());
    }
}
