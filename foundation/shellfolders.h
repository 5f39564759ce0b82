// The user's special folders, shortcuts in the start menu, start-up and Send To folders, and
// deletion into the recycle bin (the desktop's trash here).
//
// Special folders come from the shell folder values of the registry (seeded from the desktop's
// own folders), falling back to a sub-folder of the user's profile. Shortcuts are the system
// layer's links (desktop entry files beside the ".lnk" names the program gives); an existing
// shortcut is never replaced. Everything runs on the user-interface thread.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/wintypes.h"
#include "runtime/alist.h"

// The profile folder ("USERPROFILE", or the "AppData" shell folder value when the profile
// holds a byte of 0x80 or above; without the variable the Windows folder), "\" and sub. When
// no folder can be found, sub alone.
AnsiString FileWindows(AnsiString sub);

// The shell folder value `name`, or FileWindows(fallback) when it is missing or empty,
// followed by "\".
AnsiString ShellFolderDir(AnsiString name, AnsiString fallback);

AnsiString AppDataFolder();        // "AppData", else "Application Data"
AnsiString LibFavoritesFolder();   // "Favorites", else "Favorites"
AnsiString DocumentsFolder();      // "Personal", else "Personal"
AnsiString StartMenuProgramsDir(); // "Programs", else "Start Menu\Programs"
AnsiString StartMenuStartupDir();  // "Startup", else "Start Menu\Programs\Startup"
AnsiString SendToDir();            // "SendTo", else "SendTo"

// 1 when the paths are equal once every '\' is '/' (case counts), else 0.
int LibFileNamesEqual(AnsiString a, AnsiString b);

// Writes the shortcut `link` to target with the description, working folder, arguments,
// icon (null: none) and the desktop menu's categories (null: none; see ShellLink). Gives 0
// when it was written and 0 also when the link (or the file that stands for it) exists
// already, which is left as it was; otherwise the failure's result code.
HRESULT CreateLink(const char* target, const char* link, const char* description,
                   const char* folder, const char* arguments, const char* icon,
                   const char* categories = nullptr);

// Whether an icon given for a shortcut is the name of an icon of the desktop's icon theme
// ("quillmate": no folder and no file name ending) rather than a file.
bool IsThemeIconName(const char* icon);

// Creates the folder and the shortcut "<folder><name>.lnk" to the program
// "<program_folder><program_file>", in the desktop menu's categories (null: none). A theme
// icon's name (IsThemeIconName) is the shortcut's icon as it stands; an existing icon file is
// copied to "<program_folder>tmp\<version>_<icon name>" and used; otherwise the program is its
// icon. False when the shortcut was not made; an item whose link, target or icon copy path
// would be longer than 999 bytes is not made at all (a log line says so).
bool AddStartMenuItem(const char* folder, const char* name, const char* description,
                      const char* program_folder, const char* program_file, const char* arguments,
                      const char* icon, const char* categories = nullptr);

// Deletes the shortcut "<folder><name>.lnk"; a missing one is not an error. False, deleting
// nothing, when that path would be longer than 999 bytes.
bool DelStartMenuItem(const char* folder, const char* name);

// Moves the paths (a trailing separator dropped first) to the recycle bin: 1 when all were
// moved (also for an empty list, without asking the shell), else 0.
int RecycleBin(AList<AnsiString> paths);
int RecycleBin(AnsiString path);

// Moves a folder given with a trailing '\' or '/' to the recycle bin: 1, else 0 (also for an
// empty path, one without the trailing separator or one longer than 999 bytes, which delete
// nothing).
int DeleteDirectory(const char* path);
