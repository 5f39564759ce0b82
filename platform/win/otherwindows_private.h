// Other programs' windows on the X server, inside the layer only (wndmgr.cpp and
// messages.cpp use it; program code sees only HWND).
//
// A top-level window of another X client gets a handle of its own, a layer window that stands
// for the X window: GetForegroundWindow gives it while that program is active, and
// WindowFromPoint gives it over that program's window, so the program can tell that its
// window is covered or that another program has the keyboard. The handle keeps naming the
// same X window for the rest of the run; once that window is gone, IsWindow gives false for
// it.
//
// Where the X server's windows come from: with a window manager (one that publishes a valid
// _NET_SUPPORTING_WM_CHECK), the active window is its _NET_ACTIVE_WINDOW and the stacking
// order its _NET_CLIENT_LIST_STACKING; without one (a bare X server), the active window is
// the top-level window that holds the input focus and the stacking order is the X server's
// own list of top-level windows. Everything is asked on Qt's own X connection.
//
// Off X11 (the offscreen platform) OnX() is false and nothing here is used.
#pragma once

#include "platform/win/windowtypes.h"

namespace qm::x11 {

// Whether the layer shows its windows on an X server (Qt's xcb platform).
bool OnX();

// The active top-level window: our own (its layer window; null for a Qt window of ours that
// has none, such as a system dialog) or another program's; null when no window is active.
HWND ActiveWindow();

// The window at the screen point, the highest in the stacking order: for our own window the
// deepest of its child controls at the point, for another program's its top-level window;
// null over the desktop.
HWND WindowAtPoint(POINT point);

// Whether the handle stands for another program's window, and that window's X id (0 for
// every other handle).
bool IsOtherWindow(HWND window);
unsigned long OtherWindowId(HWND window);

// Whether another program's window still exists, and whether it is mapped and viewable.
bool OtherWindowExists(HWND window);
bool OtherWindowViewable(HWND window);

// Asks for another program's window to become the active one: through the window manager's
// _NET_ACTIVE_WINDOW request, or without one by raising it and giving it the input focus.
bool ActivateOtherWindow(HWND window);

} // namespace qm::x11
