// The shell's opening of documents, folders and addresses, and the record of files dropped
// on a window.
//
// Opening is xdg-open, started with an argument vector (never through a shell), so a target
// is only ever a target. Dropped files arrive as a WM_DROPFILES message whose WParam is a
// drop handle made with MakeDropHandle.
//
// Differences from the original platform, and why:
//   - ShellExecuteExA knows the default verb and "open" only; "openas" (the open-with choice)
//     and other verbs fail with SE_ERR_NOASSOC, as the desktop has no such chooser to call.
//   - hInstApp is 42 when the desktop took the target, SE_ERR_NOASSOC (31) when it has no
//     program for it or the target does not exist. No process handle is ever given (hProcess
//     stays null): xdg-open hands over to a program that is not ours to wait for.
#pragma once

#include <string>
#include <vector>

#include "platform/win/windowtypes.h"

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x40;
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
// hInstApp holding the reason, otherwise. Waits at most a few seconds for xdg-open's answer.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
inline BOOL ShellExecuteEx(LPSHELLEXECUTEINFOA info) {
    return ShellExecuteExA(info);
}

// A drop: the dropped paths and the point in the receiving window's client area.
struct LayerDrop;
using HDROP = LayerDrop*;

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
