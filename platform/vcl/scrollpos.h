// The scroll positions of a window with scroll bars (a tree view, a list, a text box): the
// horizontal one in pixels; the vertical one in lines for a tree view (as the API's), in
// pixels elsewhere.
#pragma once

#include "platform/win/wintypes.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

// The position of the window's horizontal (SB_HORZ) or vertical (SB_VERT) scroll bar; 0 for a
// window without one, a window that no longer exists, or another bar.
int GetScrollPos(HWND window, int bar);
