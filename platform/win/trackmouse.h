// Mouse tracking: the notices that tell a window that the pointer has rested over it for a
// while (WM_MOUSEHOVER) or has left it (WM_MOUSELEAVE), asked for with TrackMouseEvent.
//
// A request is one-shot, as in the API: each notice ends its part of the request (a
// hover notice the hover part, a leave notice the whole request), and a window that wants
// more asks again. A leave request made while the pointer is not over the window gets its
// WM_MOUSELEAVE at once (posted). The pointer rests when it stays within a
// HOVER_RECT_SIZE by HOVER_RECT_SIZE square for the hover time; moving out of the square
// starts the time again. Notices are posted to the window (PostMessage, messages.h), so they
// reach its window procedure through the loop after the current message.
//
// TrackMouseEvent is also what GetProcAddress(LoadLibrary("user32.dll"), "TrackMouseEvent")
// gives (library.h), since the program binds it at run time.
//
// Where the layer departs from the API, and why:
//   - TME_NONCLIENT is refused (FALSE): no window here has a non-client area of its own.
//   - The requests of a window end when its widget goes (its handle is destroyed or
//     re-created); the API's end with the window, which is the same moment.
//
// User-interface thread only.
#pragma once

#include "platform/win/windowtypes.h"

constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_NONCLIENT = 0x00000010;
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
// The hover time of the system (dwHoverTime), 400 milliseconds here.
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
constexpr int HOVER_RECT_SIZE = 4;

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// Arms (TME_HOVER and/or TME_LEAVE), cancels (with TME_CANCEL: the named parts) or reads
// (TME_QUERY: fills the record with the window's armed parts, or with 0 flags) the tracking of
// the window in hwndTrack. FALSE (ERROR_INVALID_PARAMETER) for a record of the wrong size or
// TME_NONCLIENT, (ERROR_INVALID_WINDOW_HANDLE) for a window of no form or control of this
// process or one without a widget.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT request);

namespace qm::win {

// Whether the user library's module exports TrackMouseEvent (true unless a test takes it
// away to see the program work without it; GetProcAddress then gives null).
void SetTrackMouseEventExported(bool exported);
bool TrackMouseEventExported();

} // namespace qm::win
