// Window-manager calls: placement and z-order (SetWindowPos, the top-most band), styles
// (Get/SetWindowLong with the tool-window and app-window styles), showing and activating,
// visibility and rectangles, hit-testing (WindowFromPoint, GetParent), the work area, system
// metrics and the cursor position; and the screen layout that tests can set.
//
// On X11 these go through the usual window-manager hints, by way of Qt: the top-most band is
// _NET_WM_STATE_ABOVE, a tool window skips the taskbar (_NET_WM_STATE_SKIP_TASKBAR), activation
// is _NET_ACTIVE_WINDOW, the work area is _NET_WORKAREA. Without a window manager (a bare
// X server, or the offscreen platform) the layer keeps the z-order of its own windows itself:
// raising a window that is not top-most keeps every top-most window above it.
//
// Where the layer departs from the API, and why:
//   - Another program's top-level window has a handle of its own on the X server (see
//     otherwindows_private.h): GetForegroundWindow gives it while that program is active and
//     WindowFromPoint over it; GetWindowRect, IsWindowVisible, IsWindow and
//     SetForegroundWindow accept it. The handle stands for the top-level window only (not its
//     controls), and the calls that move or show a window do nothing to it. On the offscreen
//     platform only this process's windows exist.
//   - SetForegroundWindow on another process's published window (messages.h) asks that
//     process to bring its window forward; the system decides whether it may.
//   - GetDesktopWindow gives a fixed stand-in handle: it is a valid argument to the calls
//     below (its rectangle is the screen) and the WndParent that means "no owner".
#pragma once

#include "platform/win/windowtypes.h"

// SetWindowPos: the z-order position and flags.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<LONG_PTR>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// Get/SetWindowLong indexes.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

// SystemParametersInfo actions and GetSystemMetrics indexes.
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_SWAPBUTTON = 23; // nonzero when left and right mouse buttons are swapped
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

// Places a window: insert_after is HWND_TOPMOST (enter the top-most band), HWND_NOTOPMOST
// (leave it), HWND_TOP/HWND_BOTTOM or a window; flags as above. For a form, the new bounds go
// through the form's own Left/Top/Width/Height. FALSE for a dead handle.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);

// Reads and writes GWL_STYLE and GWL_EXSTYLE. Setting WS_EX_TOOLWINDOW or WS_EX_APPWINDOW
// changes whether the window has a taskbar button (it takes effect at the next showing, as on
// the API); WS_EX_TOPMOST cannot be set this way (use SetWindowPos), as in the API.
// SetWindowLong gives the previous value; both give 0 for a dead handle or another index.
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
inline LONG GetWindowLong(HWND window, int index) {
    return GetWindowLongA(window, index);
}
inline LONG SetWindowLong(HWND window, int index, LONG value) {
    return SetWindowLongA(window, index, value);
}

// Shows, hides, minimises, maximises or restores a window; gives whether it was visible.
BOOL ShowWindow(HWND window, int command);
// Paints what is pending now.
BOOL UpdateWindow(HWND window);
// Raises the window to the top of its band (activating it, as in the API).
BOOL BringWindowToTop(HWND window);
// Raises and activates the window (for another process's window: see above).
BOOL SetForegroundWindow(HWND window);
// The active top-level window (this process's or another program's), or null.
HWND GetForegroundWindow();
// Whether the window and all its parents are shown.
BOOL IsWindowVisible(HWND window);
// The window's screen rectangle (frame included).
BOOL GetWindowRect(HWND window, LPRECT rect);
// The window's client rectangle (left and top 0).
BOOL GetClientRect(HWND window, LPRECT rect);
// The window at the screen point, the highest in the stacking order: of ours the deepest
// visible window there (a child control's window when the point lies over one), of another
// program its top-level window; null over the desktop.
HWND WindowFromPoint(POINT point);
// The parent window, or null for a top-level window.
HWND GetParent(HWND window);
// The stand-in for the desktop (see above).
HWND GetDesktopWindow();

// A font as the system describes it: the height in pixels (negative: the character height,
// positive: the cell), the weight, the style flags, the pitch (low four bits: 1 fixed, 2
// variable) and the family name.
constexpr int LF_FACESIZE = 32;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;

// The sizes of the window frame parts and the fonts of captions, menus, status bars and
// messages. Here only lfMessageFont is filled in (the desktop's standard font: its pixel
// height, family and pitch); every other member is 0.
struct NONCLIENTMETRICSA {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};
using NONCLIENTMETRICS = NONCLIENTMETRICSA;

// SPI_GETWORKAREA writes the primary screen's work area into param (a RECT*). SPI_GETNONCLIENT
// METRICS fills param (a NONCLIENTMETRICSA whose cbSize is its size; another size fails) as
// above. Other actions fail. Each fails (FALSE) when the screen layout says so (tests).
BOOL SystemParametersInfoA(UINT action, UINT uparam, PVOID param, UINT winini);
inline BOOL SystemParametersInfo(UINT action, UINT uparam, PVOID param, UINT winini) {
    return SystemParametersInfoA(action, uparam, param, winini);
}
int GetSystemMetrics(int index);
// The pointer's screen position; FALSE when it cannot be read.
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

namespace qm {

// What the screen looks like. Taken from the real primary screen unless a test has set it.
struct ScreenLayout {
    int width = 0;
    int height = 0;
    RECT work_area{};
    bool work_area_fails = false; // SystemParametersInfo(SPI_GETWORKAREA) fails
    // The frame that the window manager adds around a form's client area.
    int frame_left = 0;
    int frame_top = 0;
    int frame_right = 0;
    int frame_bottom = 0;
    int depth = 24;
    int dpi = 96;
    // The desktop's standard font height in pixels (negative: the character height), the
    // message font of SPI_GETNONCLIENTMETRICS.
    int message_font_height = -11;
    bool metrics_fail = false; // SystemParametersInfo(SPI_GETNONCLIENTMETRICS) fails
    bool cursor_fails = false; // GetCursorPos fails
};

ScreenLayout GetScreenLayout();
// Sets the layout that every call above and the class library's Screen report (tests and
// offscreen runs); ResetScreenLayout returns to the real screen.
void SetScreenLayout(const ScreenLayout& layout);
void ResetScreenLayout();

} // namespace qm
