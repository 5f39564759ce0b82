// The icon cache: each ".ico" file beside the program is read once, and its large and small
// icon handles are handed to every window that asks, until IconCacheFree destroys them.
// LoadIcon gives the tray an icon object of its own, outside the cache.
//
// A file that is missing or holds no icon is cached all the same (no large icon, the
// application's own icon as the small one), so it is not read again in the run. The key is
// the full path as exact text, letter case included. User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/windowtypes.h"

class TIcon;

struct IconCacheElement {
    AnsiString file;       // full path of the icon file
    HICON large = nullptr; // may be null
    HICON small = nullptr; // the application icon when the file gave none
};

// The cache's entry for the file named relative to the program folder, loading it on the
// first request. The handles stay owned by the cache.
IconCacheElement IconFindOrLoad(AnsiString name);
// Posts WM_SETICON to the window: ICON_BIG with the large handle and ICON_SMALL with the small
// handle, each only when not null. Without a name, "Main.ico".
void SetWindowIcon(HWND window, AnsiString name);
void SetWindowIcon(HWND window);
// Writes the icon widths to the debug log, loads the file into the cache and sets it on the
// application's own window.
void LoadAppIcon(AnsiString name);
// Destroys every cached icon except the application's own and empties the cache; a request
// after it loads the file again.
void IconCacheFree();
// A new icon object read from the file, owned by the caller; null when the file is missing,
// cannot be read as an icon or holds an empty one. Not cached.
TIcon* LoadIcon(AnsiString path);
// The number of entries in the cache.
int IconCacheCount();
// How many times IconCacheFree emptied the cache: a handle taken from the cache stays valid
// while this number stays the same, so a caller may keep it instead of asking again.
int IconCacheFrees();
