// The notification area ("tray"): Shell_NotifyIcon adds, changes and removes the icons that a
// window owns, and clicks on an icon come back to that window as its callback message. When
// another program becomes the desktop's tray (a new owner of the X selection
// "_NET_SYSTEM_TRAY_S<screen>" announces itself), every top-level window of this process is
// posted the registered message "TaskbarCreated", as the API's shell broadcasts it when
// its task bar is re-created.
//
// An icon is shown with Qt's tray icon when a tray exists; otherwise the layer keeps the icon's
// state (TrayIcons) without showing it and says once on standard error that there is no tray.
// A click is posted to the owning window as its uCallbackMessage with WPARAM = the icon's id
// and LPARAM = the mouse message, in the API's order: a left click gives WM_LBUTTONDOWN,
// WM_LBUTTONUP; a double click WM_LBUTTONDBLCLK, WM_LBUTTONUP (after the click that its first
// press made); a right click (the context request) WM_RBUTTONDOWN, WM_RBUTTONUP; a middle
// click WM_MBUTTONDOWN, WM_MBUTTONUP. The posted messages reach the window procedure through
// the dispatch point.
//
// Where the layer departs from the API, and why:
//   - When a new tray appears, the layer forgets the icons it had added (as the API's
//     re-created task bar has none), so that the program's answer to "TaskbarCreated", adding
//     each icon again, succeeds; until then they are not shown.
//   - The record is the first, shortest form: cbSize must be 88 (the API's size of that
//     form) or sizeof(NOTIFYICONDATAA) (the same fields with this system's pointer size).
//   - The tip is UTF-8 text up to its zero byte within the 64 bytes; a character cut off by the
//     end of the field is dropped rather than shown broken.
//   - Icons are only looked at, never freed; an icon handle that is not one of the layer's
//     icons (a stock stand-in) shows a plain square.
#pragma once

#include <string>
#include <vector>

#include "platform/win/windowtypes.h"

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};
using NOTIFYICONDATA = NOTIFYICONDATAA;
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 1;
constexpr UINT NIF_ICON = 2;
constexpr UINT NIF_TIP = 4;

// NIM_ADD adds the icon (hWnd, uID) with the fields that uFlags names; FALSE when the window
// is not a live window or the icon exists. NIM_MODIFY changes the named fields of an existing
// icon; NIM_DELETE removes one (only cbSize, hWnd and uID are read); both FALSE when the icon
// does not exist. FALSE for a null record, a bad cbSize and any other message.
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);
inline BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAA data) {
    return Shell_NotifyIconA(message, data);
}

namespace qm {

// What the layer holds of an icon, for tests and for runs without a tray.
struct TrayIconState {
    HWND window;
    UINT id;
    UINT callback_message;
    HICON icon;
    std::string tip;
    bool shown; // shown in a tray
};
// The icons in the order they were added.
std::vector<TrayIconState> TrayIcons();

// What the user did to an icon (Qt's activation reasons); the layer turns each into the
// callback messages above. Layer only: called by the tray icon, and by tests.
enum class TrayAction { kClick, kDoubleClick, kContext, kMiddleClick };
void TrayActivated(HWND window, UINT id, TrayAction action);

} // namespace qm
