// Window numbers: 32-bit names of published windows (windows with a title, messages.h) that
// every process of the user can use.
//
// The API's window handles are 32-bit values that mean the same window in every
// process, so records exchanged between programs carry them in 4 bytes (the upload client's
// request names its reply window that way). Here a handle is only meaningful inside its own
// process; a published window's number is what travels instead, and the receiver turns it
// back into a window to send to. Only windows of the same user are found, and sends to them
// are refused for other users as every cross-process send is (messages.h).
#pragma once

#include "platform/win/windowtypes.h"

namespace qm {

// The number of a published window of this process, or of another process's window found by
// FindWindow; 0 for a window that is not published (no title) or not live.
DWORD RemoteWindowNumber(HWND window);

// The window with that number: one of this process's published windows, or a proxy for a
// live published window of another process of the user (SendMessage reaches it). Null when no
// live window has the number (0 never names one).
HWND WindowFromRemoteNumber(DWORD number);

} // namespace qm
