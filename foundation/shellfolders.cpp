// Special folders, shortcuts and the recycle bin (see shellfolders.h).
#include "foundation/shellfolders.h"

#include "runtime/trace.h"

#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "platform/rtl/rtl.h"
#include "platform/vcl/application.h"
#include "platform/win/shelllink.h"
#include "platform/win/system.h"
#include "platform/win/trash.h"
#include "runtime/log.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Looks up the user's shell folders, makes and removes start menu links, and moves files to the
// recycle bin. A folder look-up takes the registry value first and a sub-folder from FileWindows
// second. The menu functions build each path whole in a fixed buffer before they touch the disk,
// and refuse a path that does not fit. List and single-folder deletions meet in ShellDelete, which
// expects paths that each end in a zero byte.
constexpr const char* kShellFolders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Room for 260 characters and the closing zero.
constexpr int kPathSize = 261;

// A string value of the shell folder key; empty when it is missing.
AnsiString ShellFolderValue(const char* name) {
    QM_TRACE();
    return GetRegistryAnsiString(HKEY_CURRENT_USER, kShellFolders, name);
}

// printf into buffer of size bytes; false (the buffer holding the cut text) when the whole
// text does not fit.
bool FormatWhole(char* buffer, int size, const char* format, ...) QM_PRINTF(3, 4);
// vsnprintf returns the length the whole text would need, without its zero, so a result equal to
// size already means a lost character: with size 1000, 999 characters fit and 1000 do not. A
// negative result is a formatting error.
bool FormatWhole(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    return n >= 0 && n < size;
}

// The cast matters where char is signed: there a byte such as 0xC3 is negative and would never
// reach 0x80.
bool HasHighByte(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return true;
    return false;
}

// The shell's delete into the recycle bin of the zero-separated block.
int ShellDelete(const std::string& block) {
    QM_TRACE();
    SHFILEOPSTRUCTA operation;
    // Fields not set below, such as the destination, must be null or zero for the shell.
    std::memset(&operation, 0, sizeof operation);
    operation.hwnd = Application ? Application->Handle() : nullptr;
    operation.wFunc = FO_DELETE;
    // The shell reads paths until it meets two zeros in a row. The block brings the zero after its
    // last path and c_str() adds the second.
    operation.pFrom = block.c_str();
    // FOF_ALLOWUNDO is what sends the files to the bin; without it they would be deleted for good.
    // The other flags suppress the question and the progress window.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
    return SHFileOperationA(&operation);
}

} // namespace

AnsiString FileWindows(AnsiString sub) {
    QM_TRACE();
    AnsiString folder;
    const char* profile = rtl_getenv("USERPROFILE");
    if (profile) {
        // SubString counts from 1, so this keeps the first 260 characters.
        folder = AnsiString(profile).SubString(1, 260);
        if (HasHighByte(folder.c_str())) {
            folder = ShellFolderValue("AppData").SubString(1, 260);
            emsg("high char so using [%s] instead", folder.c_str());
        } else {
            dmsg("using5=[%s]", folder.c_str());
        }
    } else {
        char windows[kPathSize] = {};
        if (GetWindowsDirectoryA(windows, 260) == 0) return sub;
        folder = windows;
        emsg("using4=[%s]", folder.c_str());
    }
    return folder + "\\" + sub;
}

// A missing value reads as empty, so one test covers both cases. The closing "\" lets callers
// append a file name directly.
AnsiString ShellFolderDir(AnsiString name, AnsiString fallback) {
    QM_TRACE();
    AnsiString value = ShellFolderValue(name.c_str());
    dmsg("Got reg value=[%s][%s]\n", name.c_str(), value.c_str());
    if (!value.IsEmpty()) return value + "\\";
    return FileWindows(fallback) + "\\";
}

AnsiString AppDataFolder() {
    QM_TRACE();
    return ShellFolderDir("AppData", "Application Data");
}
AnsiString LibFavoritesFolder() {
    QM_TRACE();
    return ShellFolderDir("Favorites", "Favorites");
}
AnsiString DocumentsFolder() {
    QM_TRACE();
    return ShellFolderDir("Personal", "Personal");
}
// The fallback is relative to the profile: for C:\Users\ann it gives C:\Users\ann\Start
// Menu\Programs\.
AnsiString StartMenuProgramsDir() {
    QM_TRACE();
    return ShellFolderDir("Programs", "Start Menu\\Programs");
}
AnsiString StartMenuStartupDir() {
    QM_TRACE();
    return ShellFolderDir("Startup", "Start Menu\\Programs\\Startup");
}
AnsiString SendToDir() {
    QM_TRACE();
    return ShellFolderDir("SendTo", "SendTo");
}

int LibFileNamesEqual(AnsiString a, AnsiString b) {
    QM_TRACE();
    return ToForwardSlash(a) == ToForwardSlash(b) ? 1 : 0;
}

HRESULT CreateLink(const char* target, const char* link, const char* description,
                   const char* folder, const char* arguments, const char* icon,
                   const char* categories) {
    QM_TRACE();
    // The link may be on disk under its own name or as the file that stands for it, so both are
    // looked for.
    if (lib_exists(link) || lib_exists(ShellLinkFile(link).c_str())) return 0;
    ShellLink record;
    record.target = target ? target : "";
    record.description = description ? description : "";
    record.folder = folder ? folder : "";
    record.arguments = arguments ? arguments : "";
    record.icon = icon ? icon : "";
    record.categories = categories ? categories : "";
    HRESULT result = SaveShellLink(link, record);
    // The link can appear between the check above and the save; that counts as already existing
    // too.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) return 0;
    if (result != 0) imsg("Saving the link %s failed %d\n", link, (int)result);
    return result;
}

// Null and empty are ruled out first because strpbrk needs a text. One slash, backslash or dot is
// enough to make the icon a file.
bool IsThemeIconName(const char* icon) {
    return icon && *icon && !std::strpbrk(icon, "/\\.");
}

// The length checks come before the first folder or file is made, so a refused item leaves nothing
// behind. The folder arguments are joined to the names as they stand and must bring their own
// trailing separator.
bool AddStartMenuItem(const char* folder, const char* name, const char* description,
                      const char* program_folder, const char* program_file, const char* arguments,
                      const char* icon, const char* categories) {
    QM_TRACE();
    dmsg("AddStartMenuItem(%s,%s,%s,%s,%s,%s)", folder, name, description, program_folder,
         program_file, arguments);
    char link[1000];
    char target[1000];
    // A cut link would be written in another place, a cut target would start another program:
    // an item whose paths do not fit is not made at all.
    if (!FormatWhole(link, sizeof link, "%s%s.lnk", folder, name) ||
        !FormatWhole(target, sizeof target, "%s%s", program_folder, program_file)) {
        emsg("Menu item %s not made: a path is longer than %d bytes", name, int(sizeof link) - 1);
        return false;
    }
    char icon_copy[1000];
    const bool theme_icon = IsThemeIconName(icon);
    const bool with_icon = !theme_icon && icon && *icon && lib_exists(icon);
    // icon_copy is filled only when with_icon is true, and must not be read otherwise.
    if (with_icon && !FormatWhole(icon_copy, sizeof icon_copy, "%stmp\\%s_%s", program_folder,
                                  ProgramVersion(), lib_file_name(const_cast<char*>(icon)))) {
        emsg("Menu item %s not made: its icon's copy would be longer than %d bytes", name,
             int(sizeof icon_copy) - 1);
        return false;
    }
    lib_mkdir_real(folder);
    // A null, empty or missing icon ends up here with the program as its icon.
    AnsiString icon_used = theme_icon ? AnsiString(icon) : AnsiString(target);
    if (with_icon) {
        lib_mkdir(icon_copy);
        file_copy(icon, icon_copy);
        icon_used = icon_copy;
    }
    imsg("Creating Link(%s,%s,%s,%s\n", target, link, description, program_folder);
    HRESULT result = CreateLink(target, link, description, program_folder, arguments,
                                icon_used.c_str(), categories);
    dmsg("r=%d", (int)result);
    // CreateLink also gives 0 for a link that was there before, so true does not prove that this
    // call wrote it.
    return result == 0;
}

bool DelStartMenuItem(const char* folder, const char* name) {
    QM_TRACE();
    char link[1000];
    // A cut name is another file's: nothing is deleted then.
    if (!FormatWhole(link, sizeof link, "%s%s.lnk", folder, name)) {
        emsg("Menu item %s not deleted: its path is longer than %d bytes", name,
             int(sizeof link) - 1);
        return false;
    }
    // Either name may be the one on disk, so both are removed; the results are ignored because a
    // missing link is no error.
    rtl_unlink(link);
    rtl_unlink(ShellLinkFile(link).c_str());
    return true;
}

int RecycleBin(AList<AnsiString> paths) {
    QM_TRACE();
    // Without this an empty block, naming no path, would go to the shell.
    if (paths.Count() == 0) return 1;
    std::string block;
    for (int i = 0; i < paths.Count(); ++i) {
        AnsiString path = LibRemoveTrailingPathSep(paths.Item(i));
        dmsg("***** recyclebin(%s)", path.c_str());
        block.append(path.c_str());
        // The paths "a" and "b" give a, zero, b, zero; ShellDelete supplies the final zero.
        block.push_back('\0');
    }
    SetBusy();
    dmsg("Pre SHFileOperation()");
    // The shell gives one result for the whole block, so a single failure makes the answer 0 even
    // if other paths were moved.
    int ok = ShellDelete(block) == 0 ? 1 : 0;
    dmsg("Post SHFileOperation(%d)", ok);
    ClearBusy();
    return ok;
}

int RecycleBin(AnsiString path) {
    QM_TRACE();
    AList<AnsiString> paths;
    paths.Add(path);
    return RecycleBin(paths);
}

int DeleteDirectory(const char* path) {
    QM_TRACE();
    // A null path becomes an empty one, which is refused below.
    std::string copy(path ? path : "");
    // Cut at a separator, the path would name a folder above the one meant: a path that does
    // not fit deletes nothing.
    if (copy.size() > 999) {
        emsg("Folder not deleted: its path is longer than 999 bytes: %.999s...", copy.c_str());
        return 0;
    }
    // The empty test must come first, since back() on an empty string is undefined.
    if (copy.empty() || (copy.back() != '\\' && copy.back() != '/')) return 0;
    copy.back() = '\0'; // the block's end: the path's zero and one more
    return ShellDelete(copy) == 0 ? 1 : 0;
}
