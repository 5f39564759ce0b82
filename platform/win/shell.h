// The shell's opening of documents, folders and addresses, and the record of files dropped
// on a window.
//
// Opening is xdg-open, started with an argument vector (never through a shell), so a target
// is only ever a target. Dropped files arrive as a WM_DROPFILES message whose WParam is a
// drop handle made with MakeDropHandle.
//
// Drops come from the desktop's drag and drop (XDND on X11, which Qt speaks on its own
// connection): a window that DragAcceptFiles has opened takes drags that carry local files
// (file: addresses), or, once DragAskOnMove is set, those it takes when asked at each move
// (WM_DRAGOVERFILES), and each drop is posted to it as WM_DROPFILES, so that it reaches the
// window procedure through the loop and the dispatch point. The drop handle holds the files'
// local paths (UTF-8) and the drop point in the window's client coordinates; the window
// procedure frees it with DragFinish, as in the API.
//
// Where the layer departs from the API, and why:
//   - ShellExecuteExA knows the default verb and "open" only; "openas" (the open-with choice)
//     and other verbs fail with SE_ERR_NOASSOC, as the desktop has no such chooser to call.
//   - WM_DROPFILES also carries the drop point in its LParam (x in the low 16 bits, y in the
//     high 16 bits, each signed), where the API leaves LParam 0. Addresses that are not
//     local files (web addresses, files of other machines) are not offered as files: a drag
//     that carries only such addresses is refused. Dropping works only while the window has
//     its handle; a window whose handle is made again must call DragAcceptFiles again.
//   - hInstApp is 42 when the opener (xdg-open) was started, SE_ERR_FNF (2) when a local
//     path does not exist, SE_ERR_NOASSOC (31) when the opener is missing or the verb is not
//     known. Nothing waits for the opener: it is started and left to itself (its end is
//     collected in the background), so the call returns at once and an address or file type
//     for which the desktop has no program is not reported here. No process handle is ever
//     given (hProcess stays null): xdg-open hands over to a program that is not ours to wait
//     for.
//   - A local path may be written with '\' or '/'; an address ("http:", "mailto:", "www." ...,
//     see rtl_is_address) is handed over exactly as given.
#pragma once

#include <string>
#include <vector>

#include "platform/win/windowtypes.h"

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x40;
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb; // null: the default verb
    LPCSTR lpFile; // a path (either separator) or an address
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp; // out: 42 on success, else the error number (below 32)
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess; // out: always null here
};
using LPSHELLEXECUTEINFOA = SHELLEXECUTEINFOA*;

// Opens lpFile with the desktop's program for it. TRUE when it was handed over; FALSE, with
// hInstApp holding the reason, otherwise. Returns without waiting for the opener.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
inline BOOL ShellExecuteEx(LPSHELLEXECUTEINFOA info) {
    return ShellExecuteExA(info);
}

// The short form: opens file with verb (null or "open": the default verb), as
// ShellExecuteExA does; parameters and directory are not used (targets are opened, not
// started). Gives the same value as hInstApp: 42 when handed over, below 32 otherwise.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int show);
inline HINSTANCE ShellExecute(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                              LPCSTR directory, int show) {
    return ShellExecuteA(window, verb, file, parameters, directory, show);
}

// A drop: the dropped paths and the point in the receiving window's client area.
struct LayerDrop;
using HDROP = LayerDrop*;

// Lets the window take dropped files (accept TRUE) or stops it (FALSE). Nothing for a
// window without a widget (another process's window, or one without its handle yet).
void DragAcceptFiles(HWND window, BOOL accept);

// The effect a window takes for a drag over it (the API's drop effects).
constexpr LRESULT DROPEFFECT_NONE = 0;
constexpr LRESULT DROPEFFECT_COPY = 1;

// Sent (never posted) to a window that DragAskOnMove set up, when a drag that carries local
// files enters it and at every move over it. WParam is a drop handle with the drag's paths
// (known from the drag's entry on) and the point in the window's client coordinates; it lives
// only during the call (the window does not free it). LParam holds the point as in
// WM_DROPFILES. The window answers the effect it takes: DROPEFFECT_COPY, or DROPEFFECT_NONE to
// refuse the drag at that point; the desktop's drag then shows the refusal, and a release there
// drops nothing. The answer holds until the next move.
constexpr UINT WM_DRAGOVERFILES = 0x0234;

// With ask TRUE, the window (which DragAcceptFiles opened) is asked with WM_DRAGOVERFILES at
// every move of a drag over it; with FALSE, every drag that carries local files is taken (the
// default). Nothing for a window without a widget.
void DragAskOnMove(HWND window, BOOL ask);

// Makes the drop handle for a WM_DROPFILES message; DragFinish frees it.
HDROP MakeDropHandle(const std::vector<std::string>& paths, POINT point);
void DragFinish(HDROP drop);

// With index 0xFFFFFFFF the number of files; otherwise copies file `index` (cut to size - 1
// bytes, zero-terminated) into buffer and gives its length (with a null buffer: the length
// without copying); 0 for an index out of range or a null drop.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    return DragQueryFileA(drop, index, buffer, size);
}

// Fills point with the drop point (client coordinates); TRUE, as the layer delivers drops on
// the client area only. FALSE with (0, 0) for a null drop.
BOOL DragQueryPoint(HDROP drop, POINT* point);
