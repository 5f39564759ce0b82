// Shell links (shortcuts) for the start menu, the start-up folder and the Send To menu. Here a
// link is a desktop entry file (freedesktop.org desktop entry specification): a link that the
// program names "X.lnk" is written as "X.desktop" beside it, so the desktop's menus and its
// autostart find it.
//
// Where the layer departs from the API, and why: there is no link object to build through
// COM; the program hands over the link's fields in one record and the file is written at
// once (atomically: a failed write leaves no file). An existing link file is never replaced.
#pragma once

#include <string>

#include "platform/win/wintypes.h"

struct ShellLink {
    std::string target;      // the program (either separator)
    std::string description; // the menu's comment for the entry
    std::string folder;      // the program's working folder; empty: none
    std::string arguments;   // the arguments as one command line (the API's quoting)
    std::string icon;        // an icon file, or an icon of the desktop's icon theme by its
                             // name (themeicons.h); empty: the desktop's default
    std::string categories;  // the desktop menu's categories, each followed by ';'; empty:
                             // none (the API's links carry none: the menu is the folder)
};

// The file that stands for the link named `link_path`: a name ending in ".lnk" (any case)
// with ".desktop" in place of it, any other name with ".desktop" added.
std::string ShellLinkFile(const char* link_path);

// Writes the link as the desktop entry ShellLinkFile(link_path): Type "Application", Name the
// link's file name without ".lnk", Comment the description (none when it is the name), Exec the
// target followed by each argument (each quoted and escaped as the desktop-entry format asks, so no
// argument is read as a field code or split), Path the folder, Icon the icon (a file as its path, a
// theme icon's name as it stands) and Categories the categories, each given and each on one line.
// Gives 0 (S_OK); HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when the file exists already (it is left
// as it was), or HRESULT_FROM_WIN32 of the system error when it cannot be written.
HRESULT SaveShellLink(const char* link_path, const ShellLink& link);

// The HRESULT that carries a system error code.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return code == 0 ? 0 : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}
