// The program's installer callbacks and the start-up option (see installitems.h).
#include "shell/installitems.h"

#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "platform/win/shelllink.h"
#include "platform/win/themeicons.h"
#include "platform/win/wndmgr.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/installcore.h"
#include "shell/installmanifest.h"
#include "shell/userdata.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr WPARAM kStopFlag = 0x10;

// The program's own icon in the desktop's icon theme, and the menu categories of the program
// as a whole (its calendar and address book; its file sharing has an entry of its own, under
// file transfer), with one main category so that it is listed once.
constexpr const char* kThemeIcon = "quillmate";
constexpr const char* kMenuCategories = "Office;Calendar;ContactManagement;";
constexpr int kStopSeconds = 10;

AnsiString WithSeparator(AnsiString folder) {
    const int n = folder.Length();
    if (n && folder[n] != '/' && folder[n] != '\\') folder += "/";
    return folder;
}

AnsiString InstallLocationFile() {
    return FileAppDataQuillmate("install_location.txt");
}

AnsiString StartupLinkPath() {
    return StartMenuStartupDir() + QuillmateStartupFolderItemName() + ".lnk";
}

} // namespace

void QuillmateInstallMenuItems(const char* folder_text, const char* program_file) {
    QM_TRACE();
    const AnsiString folder = folder_text;
    GuiInstallUpgradeDelete(folder);
    QuillmateSaveExistingInstallPath(folder);
    const AnsiString menu = StartMenuProgramsDir() + ProgramName() + "/";
    const AnsiString name = ProgramName();
    // The entries name the program's icons in the desktop's icon theme, installed first.
    InstallThemeIcons(folder.str());
    struct Item {
        AnsiString name;
        AnsiString description;
        const char* arguments;
        const char* icon;
        const char* categories;
    };
    const AnsiString tray = name + " " + alang_get("Tray Icon");
    const Item items[] = {
        {tray, tray, "-tray", kThemeIcon, kMenuCategories},
        {name + " " + alang_get("File Sharing"), alang_get("Quick and easy file sharing"), "-fs",
         "quillmate-filesharing", "Network;FileTransfer;"},
        {name + " " + alang_get("Calendar"), alang_get("Manage your schedule from anywhere"),
         "-cal", "quillmate-calendar", "Office;Calendar;"},
        {alang_get("Uninstall") + " " + name, "", "-uninstall", "quillmate-uninstall",
         "Settings;PackageManager;"},
    };
    for (const Item& item : items)
        AddStartMenuOption(folder, menu, item.name, item.description, folder, program_file,
                           item.arguments, item.icon, item.categories);
    AddQuillmateStartupOptionDo(folder, program_file, true, false);
}

void QuillmateUninstallMenuItems() {
    QM_TRACE();
    AddQuillmateStartupOption(false);
    RemoveThemeIcons(GetPath().str());
    // The data of every user kept beside the program are the installation's too; they go to
    // the recycle bin with the marker that put them there, so the folder can be removed.
    if (QuillmateDataInUserDirectory()) {
        DeleteDirectory(FileUser("").c_str());
    } else {
        if (lib_is_dir(PathFile("data").c_str())) DeleteDirectory(PathFile("data/").c_str());
        RecycleBin(PathFile("UseThisDirectory.dat"));
    }
}

void QuillmateSaveExistingInstallPath(AnsiString folder) {
    QM_TRACE();
    FILE* file = fopen_mkdir_dir(InstallLocationFile().c_str(), "w");
    if (!file) return;
    std::fprintf(file, "%s\n", folder.c_str());
    std::fclose(file);
}

AnsiString QuillmateGetExistingInstallPath() {
    QM_TRACE();
    FILE* file = std::fopen(InstallLocationFile().c_str(), "r");
    if (!file) return "";
    char line[1000] = "";
    if (!std::fgets(line, 999, file)) line[0] = 0;
    // A line that does not fit would offer a cut folder: none is offered then.
    const bool whole = std::strchr(line, '\n') || std::feof(file);
    std::fclose(file);
    if (!whole) {
        emsg("install_location.txt: the folder is longer than 998 characters");
        return "";
    }
    line[std::strcspn(line, "\r\n")] = 0;
    return line;
}

bool QuillmateStopExistingVersion(const char* folder_text, bool check_only) {
    QM_TRACE();
    if (!folder_text || !*folder_text) return false;
    const AnsiString path = WithSeparator(folder_text) + GetExe();
    if (!lib_is_file(path.c_str())) return false;
    if (check_only) {
        if (!GetInstanceMutexDo(path.c_str())) return true;
        FreeInstanceMutex();
        return false;
    }
    const std::time_t start = std::time(nullptr);
    const UINT stop_message = RegisterWindowMessageA("QuillmateSpawn");
    for (;;) {
        if (std::time(nullptr) > start + kStopSeconds) {
            dmsg("Failed to stop");
            return false;
        }
        if (GetInstanceMutexDo(path.c_str())) {
            FreeInstanceMutex();
            return true;
        }
        HWND window = FindWindowA(nullptr, GuiUtilitiesMessagingNameDo(path.c_str()).c_str());
        if (window) {
            SetForegroundWindow(window);
            SendMessageA(window, stop_message, kStopFlag, 0);
            Sleep(1'000);
        } else {
            Sleep(20); // a copy starting or ending holds the mutex without its window
        }
    }
}

AnsiString QuillmateStartupFolderItemName() {
    return ProgramName();
}

void AddQuillmateStartupOptionDo(AnsiString folder, AnsiString program_file, bool on, bool forced) {
    QM_TRACE();
    folder = WithSeparator(folder);
    const AnsiString marker = folder + "added_startup.dat";
    if (lib_exists(marker.c_str()) && !forced) return;
    if (file_create(marker.c_str())) InstallRecordAdd(folder, {"added_startup.dat"});
    const AnsiString startup = StartMenuStartupDir();
    const AnsiString name = QuillmateStartupFolderItemName();
    if (on)
        AddStartMenuItem(startup.c_str(), name.c_str(), name.c_str(), folder.c_str(),
                         program_file.c_str(), "-tray", kThemeIcon, kMenuCategories);
    else
        DelStartMenuItem(startup.c_str(), name.c_str());
}

void AddQuillmateStartupOption(bool on) {
    QM_TRACE();
    AddQuillmateStartupOptionDo(GetPath(), GetExe(), on, true);
}

bool GetQuillmateStartupOption() {
    QM_TRACE();
    return lib_exists(ShellLinkFile(StartupLinkPath().c_str()).c_str()) == 1;
}
