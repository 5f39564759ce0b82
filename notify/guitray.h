// The tray icon library: the program's icons in the desktop's notification area. It keeps a
// table of icons (id, icon handle, tip) in the order their ids were first set, adds and
// changes them through Shell_NotifyIcon, receives their mouse messages on a hidden window of
// its own ("GuiTrayWindow" of the class "TrayIconEventGetter"), turns those messages into
// single and double clicks of the left or right button for one click callback, and adds every
// icon again when a new tray host appears ("TaskbarCreated").
//
// Click decoding: a button-down sets the button-down flag; a button-up reports a single click
// when the flag is set and sets it in every case; a double click clears it, queues a redraw of
// the task bar and reports the double click. The system sends a double click as down, up,
// double-click, up: the first up reports the single click, the double-click message the
// double click, and the final up nothing (the flag was cleared) but sets the flag again. The
// flag starts set, so a button released over the icon after a press elsewhere still counts.
// Callback message numbers from 1124 to 3023 are taken as icon messages (the library adds its
// icons with 2227).
//
// Icon handles belong to the caller (the tray state takes them from the icon cache) and are
// never destroyed here. User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/windowtypes.h"

#include <vector>

// The click callback: the icon id, whether the left button was used, whether it was a double
// click.
using GuiTrayClick = void (*)(int id, bool left, bool double_click);

struct GuiTrayIcon {
    int id = 0;
    HICON icon = nullptr;
    AnsiString tip;
};

// The callback message number of the icons, and the range of numbers decoded as icon messages.
constexpr UINT kGuiTrayCallbackMessage = 2227;
constexpr UINT kGuiTrayFirstIconMessage = 1124;
constexpr UINT kGuiTrayLastIconMessage = 3023;

// Registers "TaskbarCreated", stores the callback (may be null) and makes the hidden window.
// False when the window class cannot be registered or the window cannot be made; then no icon
// is ever shown.
bool GuiTrayInit(GuiTrayClick callback);
// Shows the icon and tip (the shell keeps its first 63 characters) for the id: changes the
// entry of the id, or appends a new one and adds it. Nothing before a successful GuiTrayInit.
void GuiTraySetIcon(HICON icon, AnsiString tip, int id);
// Adds every icon of the table again, in table order.
void GuiTrayReAdd();
// Removes every icon, empties the table, destroys the hidden window (which posts the quit
// message) and unregisters the window class. A second call only repeats the unregistration.
void GuiTrayShutdown();
HWND GuiTrayGetWindow();
// Around a pop-up menu shown for a tray click: brings the hidden window to the foreground
// before, posts it WM_NULL after, so that the menu closes when the user clicks elsewhere.
void GuiTrayPrePopupBugFix();
void GuiTrayPostPopupBugFix();
// Queues a redraw of the "Shell_TrayWnd" window (when there is one) on the call-soon queue.
void GuiTrayRedrawTaskBarSoon();

// The shell calls behind the table; each true when the shell call succeeded. Setting falls
// back to adding when the shell refuses the change ("MODIFY FAILED - MUST RE_ADD" is logged).
bool MyTaskBarAddIcon(HWND window, int id, HICON icon, AnsiString tip);
bool MyTaskBarSetIcon(HWND window, int id, HICON icon, AnsiString tip);
bool MyTaskBarDeleteIcon(HWND window, int id);

// The hidden window's procedure.
LRESULT myTrayloop(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The table, for reading.
const std::vector<GuiTrayIcon>& GuiTrayIcons();
// The button-down flag, for tests of the decoding.
bool GuiTrayButtonDown();
