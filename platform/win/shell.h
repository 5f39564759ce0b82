// The shell's opening of documents, folders and addresses, the record of files dropped on a
// window, and files dragged out of a window.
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
//
// Files are dragged out of a window with DoDragDropFiles, the API's DoDragDrop with a data
// object of files and the system's drop source rolled into one call: the desktop's drag and
// drop (XDND) carries them to any program that takes files, as "text/uri-list".
#pragma once

#include <functional>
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

// --- Dragging files out of a window -------------------------------------------------------

// DoDragDropFiles's results: dropped (the target took the files), cancelled (Escape, a release
// where no target took them, or a refusal), or a call that was not carried out.
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Drags the files at paths (full paths, UTF-8; '\' or '/') out of the window, from the
// pointer's place, to the desktop's drag and drop, and returns once they are dropped or the
// drag is cancelled. Call it while the user holds a mouse button down (from a mouse-move
// handler); the release ends the drag, and with no button held nothing is dragged
// (DRAGDROP_S_CANCEL). Only the copy effect is offered: ok_effects must hold
// DROPEFFECT_COPY, and *effect (when given) gets the effect the target took, DROPEFFECT_COPY
// for a drop, else DROPEFFECT_NONE. Gives DRAGDROP_S_DROP or DRAGDROP_S_CANCEL; E_INVALIDARG
// (nothing dragged) for no paths, a path that is not a full path, no copy effect or a window
// without a widget; E_UNEXPECTED while a drag of this call runs already.
//
// What the target gets: the type "text/uri-list", one file: address per path (every byte
// but letters, digits, "-._~" and "/" written as %XX, so that blanks, "#", "%", "?" and bytes
// above 127 reach the target as they are), each line ended by CR LF as RFC 2483 says. The
// program's own windows that take drops (DragAcceptFiles) get the paths back.
//
// Where the layer departs from the API, and why:
//   - No drag image is shown, as the program asks of its drags, and the drag source offers
//     nothing else (no other types, no move or link): the program has no use for them.
//   - The drag runs a loop of its own in which timers fire and posted messages, socket notices
//     and the other windows' painting go on as in the program's loop; the mouse and the
//     keyboard belong to the drag while it lasts (the release that ends it reaches the window
//     afterwards, as a release). So whatever the program scheduled keeps running, but the
//     caller must expect that anything may have happened (a window closed, a list refilled)
//     by the time the call returns.
//   - Without the desktop's drag and drop (the offscreen platform) nothing is dragged and the
//     call gives DRAGDROP_S_CANCEL at once, unless a script stands in (SetDragFilesScript).
HRESULT DoDragDropFiles(HWND window, const std::vector<std::string>& paths, DWORD ok_effects,
                        DWORD* effect);

// The "text/uri-list" text DoDragDropFiles hands over for the paths.
std::string FileUriList(const std::vector<std::string>& paths);

// A drag as DoDragDropFiles would hand it to the desktop: for tests without a desktop.
struct DragFilesRequest {
    HWND window;
    std::vector<std::string> paths; // with '/' separators
    std::string uri_list;
    DWORD ok_effects;
};
// Answers with the effect the target took (DROPEFFECT_NONE: the drag is cancelled).
using DragFilesScript = std::function<DWORD(const DragFilesRequest&)>;
// With a script set, DoDragDropFiles hands each valid drag to it instead of the desktop (null
// returns to the desktop's drag and drop).
void SetDragFilesScript(DragFilesScript script);
