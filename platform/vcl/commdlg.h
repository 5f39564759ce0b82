// The system's common dialogs with the records the program fills: open and save file
// (GetOpenFileName, GetSaveFileName), colour (ChooseColor) and the folder browser
// (SHBrowseForFolder). Each is one request to the dialog provider (dialogs.h), so tests
// answer them by script.
//
// Where the layer departs from the API, and why:
//   - The hook procedure of an open dialog (OFN_ENABLEHOOK) gets two messages only, each
//     through the dispatch point: WM_INITDIALOG (lparam: the record) once the dialog is shown,
//     then WM_NOTIFY with CDN_INITDONE (lparam: an NMHDR whose hwndFrom is the dialog's
//     top-level window) once it is laid out. The window it is given is the dialog's inner
//     window, whose parent is the top-level window. Its answers are not used.
//   - The record's size field is not checked (the program sets the older or newer layout's
//     size; the layout here is one).
//   - The folder browser always starts at the user's home folder (the API's desktop);
//     its item list is a layer object that holds the chosen path.
#pragma once

#include "platform/vcl/dialogs.h"

#include <string>

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // name\0pattern\0 ... \0
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile; // in: the proposed name (save); out: the result
    DWORD nMaxFile;  // bytes of lpstrFile
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAMEA = OPENFILENAMEA*;

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_ENABLESIZING = 0x800000;

// WM_NOTIFY codes of the open dialog, and the notification header.
constexpr UINT CDN_INITDONE = static_cast<UINT>(-601);
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Shows an open dialog. On success lpstrFile holds the full path of the chosen file, or with
// OFN_ALLOWMULTISELECT and several files the folder followed by each name, each ended by a
// zero byte, and one more zero byte after the last; TRUE. FALSE when cancelled, or when the
// result does not fit nMaxFile (CommDlgExtendedError then gives FNERR_BUFFERTOOSMALL).
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEA ofn) {
    return GetOpenFileNameA(ofn);
}
// Shows a save dialog starting with the name in lpstrFile; lpstrDefExt is added to a name
// typed without an extension; OFN_OVERWRITEPROMPT asks before a file is replaced.
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetSaveFileName(LPOPENFILENAMEA ofn) {
    return GetSaveFileNameA(ofn);
}

constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
// The reason of the last failed common dialog (0 for a cancel).
DWORD CommDlgExtendedError();

struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;     // in with CC_RGBINIT; out
    COLORREF* lpCustColors; // 16 custom colours, read and written back
    DWORD Flags;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using CHOOSECOLOR = CHOOSECOLORA;
constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_ANYCOLOR = 0x100;

// Shows the colour dialog; TRUE with rgbResult set when a colour was chosen. The custom
// colours are handed in and written back either way.
BOOL ChooseColorA(CHOOSECOLORA* cc);
inline BOOL ChooseColor(CHOOSECOLORA* cc) {
    return ChooseColorA(cc);
}

// The folder browser.
struct LayerItemList;
using LPITEMIDLIST = LayerItemList*;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);
struct BROWSEINFOA {
    HWND hwndOwner;
    LPITEMIDLIST pidlRoot;
    LPSTR pszDisplayName; // MAX_PATH bytes: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using BROWSEINFO = BROWSEINFOA;
constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
constexpr UINT BIF_EDITBOX = 0x10;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x40;

// The shell's allocator, which frees item lists.
struct IMalloc {
    void Free(void* item);
    unsigned long Release() { return 0; }
};
using LPMALLOC = IMalloc*;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
HRESULT SHGetMalloc(LPMALLOC* allocator);

// Shows the folder browser; gives the chosen folder as an item list (free it with the
// allocator), or null when cancelled.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* bi);
inline LPITEMIDLIST SHBrowseForFolder(BROWSEINFOA* bi) {
    return SHBrowseForFolderA(bi);
}
// Copies the item's path (at most MAX_PATH bytes with its zero) into path; FALSE when it does
// not fit or the item is null.
BOOL SHGetPathFromIDListA(LPITEMIDLIST item, LPSTR path);
inline BOOL SHGetPathFromIDList(LPITEMIDLIST item, LPSTR path) {
    return SHGetPathFromIDListA(item, path);
}
namespace qm {
// The item's whole path, whatever its length (empty for a null item): a folder deeper than
// MAX_PATH bytes is a choice too, which the fixed buffer above cannot hold.
std::string ItemListPath(LPITEMIDLIST item);
} // namespace qm
