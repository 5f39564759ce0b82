// The shell's icons of files and folders: one shared list of small (16 by 16) icons for the
// whole program, and SHGetFileInfo, which answers the index of a path's icon in it (adding
// the icon the first time a kind of file is asked for).
//
// The icons come from the desktop's icon theme by the file's type (its MIME type, told by
// the name or, for a real file, by its contents too) and fall back to the widget style's
// file and folder icons. With the offscreen platform (tests, headless runs) the theme is not
// asked, so the same files always give the same pictures there; a picture that cannot be
// made at all is drawn by the layer (a page, a folder), so an icon is never empty.
//
// For the user-interface thread only (the icons are Qt images).
//
// Where the layer departs from the API, and why:
//   - Only SHGFI_SYSICONINDEX with SHGFI_SMALLICON is answered (the index in the shared
//     small list); the other answers (SHGFI_ICON handles, large icons, display and type
//     names) are not offered, as nothing here asks for them: hIcon is always null, and a
//     call without these two flags fails (0).
//   - Icons are per type of file, not per file: a program or an icon file shows its type's
//     icon, since Linux files carry no icon resources.
//   - A path longer than a path may be (4,095 bytes) is refused (0), never cut.
#pragma once

#include "platform/win/imagelist.h"
#include "platform/win/windowtypes.h"

constexpr UINT SHGFI_SMALLICON = 0x000001;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x000010;
constexpr UINT SHGFI_ICON = 0x000100;
constexpr UINT SHGFI_SYSICONINDEX = 0x004000;

struct SHFILEINFOA {
    HICON hIcon; // always null here
    int iIcon;   // the icon's index in the shared small list
    DWORD dwAttributes;
    char szDisplayName[260];
    char szTypeName[80];
};

// Answers the icon of path in the shared list: with SHGFI_USEFILEATTRIBUTES without looking
// at the disk, as a folder when attributes hold FILE_ATTRIBUTE_DIRECTORY (files.h) and else
// as a file of that name (a name that is only an ending, ".txt", as a file with that
// ending); without it, of the real file or folder, which must exist. flags
// must hold SHGFI_SYSICONINDEX and SHGFI_SMALLICON. Gives the shared list's handle (as a
// number) with info->iIcon set, info->hIcon null; 0 (info's iIcon -1) when the path is null,
// too long or, without SHGFI_USEFILEATTRIBUTES, missing, when size is below the record's
// size, or for other flags.
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags);
inline DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size,
                               UINT flags) {
    return SHGetFileInfoA(path, attributes, info, size, flags);
}
using SHFILEINFO = SHFILEINFOA;
