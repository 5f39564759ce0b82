// Window placement text and taskbar buttons (see placement.h).
#include "runtime/placement.h"

#include "foundation/valuelist.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include "platform/vcl/application.h"
#include "platform/win/wndmgr.h"

#include <cstdlib>

namespace {

// The last state set through SetTaskBar, not one read from Windows. It starts as true, so a first
// SetTaskBar(true) does nothing.
bool taskbar_shown = true;

// Moves the application window out of sight with no size; shows it with the move when asked.
void HideAway(HWND window, UINT extra) {
    QM_TRACE();
    SetWindowPos(window, nullptr, -100, -100, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | extra);
}

} // namespace

// The text order differs from the parameter order: width 300, height 200, left 50, top 40 and
// state 2 give "50:40:300:200:2:". ParseWinInfoEntry relies on this order.
AnsiString SaveWinInfoEntry(int width, int height, int left, int top, std::uint8_t state) {
    QM_TRACE();
    return AnsiString(left) + ":" + AnsiString(top) + ":" + AnsiString(width) + ":" +
           AnsiString(height) + ":" + AnsiString(static_cast<int>(state)) + ":";
}

WinInfo ParseWinInfoEntry(char* text) {
    QM_TRACE();
    WinInfo info;
    WinInfoClear(info);
    if (!text) return info;
    char* cursor = text;
    // Each call moves cursor on, so these reads must stay in the order of the text.
    info.left = std::atol(next_value_from(&cursor, false));
    info.top = std::atol(next_value_from(&cursor, false));
    info.width = std::atol(next_value_from(&cursor, false));
    info.height = std::atol(next_value_from(&cursor, false));
    // Keeps the low eight bits, so 258 becomes 2.
    info.state = static_cast<std::uint8_t>(std::atol(next_value_from(&cursor, false)) & 0xFF);
    return info;
}

void WinInfoClear(WinInfo& info) {
    QM_TRACE();
    info = WinInfo{};
}

void SetTaskBar(bool show) {
    QM_TRACE();
    if (show == taskbar_shown) return;
    dmsg("SetTaskBar(%d)\n", show ? 1 : 0);
    HWND window = Application->Handle();
    HideAway(window, 0);
    taskbar_shown = show;
    if (show) {
        ShowWindow(window, SW_SHOW);
        ShowWindow(window, SW_HIDE);
        ShowWindow(window, SW_SHOW);
    } else {
        ShowWindow(window, SW_HIDE);
    }
    // Only WS_EX_TOOLWINDOW, which keeps a window off the taskbar, changes; the other style bits
    // are kept.
    LONG style = GetWindowLong(window, GWL_EXSTYLE);
    if (show)
        style &= ~WS_EX_TOOLWINDOW;
    else
        style |= WS_EX_TOOLWINDOW;
    SetWindowLong(window, GWL_EXSTYLE, style);
    if (show) {
        // Hiding and showing again lets the taskbar take up the changed style. The move after it
        // puts the window out of sight while Windows still counts it as visible.
        ShowWindow(window, SW_HIDE);
        ShowWindow(window, SW_SHOW);
        HideAway(window, SWP_SHOWWINDOW);
    }
    dmsg("Done SetTaskBar(%d)\n", show ? 1 : 0);
}

// WS_EX_APPWINDOW asks for a taskbar button of the window's own. The values count only if set
// before the window is created from params.
void CreateParamsForTaskBarIcon(TCreateParams& params) {
    QM_TRACE();
    params.ExStyle |= WS_EX_APPWINDOW;
    params.WndParent = GetDesktopWindow();
}
