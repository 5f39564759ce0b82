// The tray icon library (see guitray.h).
#include "notify/guitray.h"

#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/tray.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

constexpr const char* kClassName = "TrayIconEventGetter";
constexpr const char* kWindowName = "GuiTrayWindow";
// Invalidate, erase, all children and the frame.
constexpr UINT kRedrawTaskBarFlags = 0x485;

// Null until GuiTrayInit makes the window and again from GuiTrayShutdown on.
HWND tray_window = nullptr;
// 0 until GuiTrayInit registers the message. myTrayloop tests for 0 first, since WM_NULL, which
// GuiTrayPostPopupBugFix posts, is also message 0.
UINT taskbar_created = 0;
GuiTrayClick click_callback = nullptr;
bool initialised = false;
bool button_down = true;
std::vector<GuiTrayIcon> icons;

// The record of an add or a change: the message, icon and tip fields, the tip cut to 63
// characters.
NOTIFYICONDATA IconRecord(HWND window, int id, HICON icon, const AnsiString& tip) {
    NOTIFYICONDATA data{};
    data.cbSize = 88;
    data.hWnd = window;
    data.uID = static_cast<UINT>(id);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kGuiTrayCallbackMessage;
    data.hIcon = icon;
    // strncpy writes no terminator when the tip fills the count, so the next line sets the last
    // byte. A tip of 70 characters leaves 63 and the zero.
    std::strncpy(data.szTip, tip.c_str(), sizeof(data.szTip) - 1);
    data.szTip[sizeof(data.szTip) - 1] = '\0';
    return data;
}

void RedrawTaskBar(void*, TObject*) {
    QM_TRACE();
    HWND task_bar = FindWindow("Shell_TrayWnd", nullptr);
    if (task_bar) RedrawWindow(task_bar, nullptr, nullptr, kRedrawTaskBarFlags);
}

// Without a callback the click is dropped here, after myTrayloop has already updated the button
// flag.
void Report(int id, bool left, bool double_click) {
    if (click_callback) click_callback(id, left, double_click);
}

} // namespace

bool MyTaskBarAddIcon(HWND window, int id, HICON icon, AnsiString tip) {
    QM_TRACE();
    NOTIFYICONDATA data = IconRecord(window, id, icon, tip);
    return Shell_NotifyIcon(NIM_ADD, &data) != FALSE;
}

// The record carries the message, icon and tip in full, so the same one serves for the add when
// the change is refused.
bool MyTaskBarSetIcon(HWND window, int id, HICON icon, AnsiString tip) {
    QM_TRACE();
    NOTIFYICONDATA data = IconRecord(window, id, icon, tip);
    if (Shell_NotifyIcon(NIM_MODIFY, &data)) return true;
    emsg("MODIFY FAILED - MUST RE_ADD");
    return Shell_NotifyIcon(NIM_ADD, &data) != FALSE;
}

bool MyTaskBarDeleteIcon(HWND window, int id) {
    QM_TRACE();
    NOTIFYICONDATA data{};
    data.cbSize = 88;
    data.hWnd = window;
    data.uID = static_cast<UINT>(id);
    return Shell_NotifyIcon(NIM_DELETE, &data) != FALSE;
}

// The message number and the callback are stored before the window is made, because the window
// procedure can already run inside CreateWindowExA. The initialised flag comes last, so after a
// failure GuiTraySetIcon does nothing.
bool GuiTrayInit(GuiTrayClick callback) {
    QM_TRACE();
    taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    click_callback = callback;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = &myTrayloop;
    window_class.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = kClassName;
    if (!RegisterClassA(&window_class)) return false;
    // An ordinary top-level window of no size, not a message-only one: the shell broadcasts
    // "TaskbarCreated", and broadcasts reach top-level windows only.
    tray_window = CreateWindowExA(0, kClassName, kWindowName, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!tray_window) return false;
    ShowWindow(tray_window, SW_HIDE);
    initialised = true;
    return true;
}

// The table is updated whatever the shell answers, so an icon it refused is tried again by the
// next GuiTrayReAdd.
void GuiTraySetIcon(HICON icon, AnsiString tip, int id) {
    QM_TRACE();
    if (!initialised) return;
    for (GuiTrayIcon& entry : icons) {
        if (entry.id != id) continue;
        entry.icon = icon;
        entry.tip = tip;
        MyTaskBarSetIcon(tray_window, id, icon, tip);
        return;
    }
    icons.push_back(GuiTrayIcon{id, icon, tip});
    MyTaskBarAddIcon(tray_window, id, icon, tip);
}

void GuiTrayReAdd() {
    QM_TRACE();
    for (const GuiTrayIcon& entry : icons)
        MyTaskBarAddIcon(tray_window, entry.id, entry.icon, entry.tip);
}

// The icons go first, while the window that identifies them to the shell still exists. The handle
// is cleared before DestroyWindow, so code run during the destruction finds no window, and a
// second call skips this part.
void GuiTrayShutdown() {
    QM_TRACE();
    for (const GuiTrayIcon& entry : icons)
        MyTaskBarDeleteIcon(tray_window, entry.id);
    icons.clear();
    if (tray_window) {
        HWND window = tray_window;
        tray_window = nullptr;
        DestroyWindow(window);
    }
    UnregisterClassA(kClassName, nullptr);
}

HWND GuiTrayGetWindow() {
    return tray_window;
}

void GuiTrayPrePopupBugFix() {
    QM_TRACE();
    SetForegroundWindow(tray_window);
}

void GuiTrayPostPopupBugFix() {
    QM_TRACE();
    PostMessage(tray_window, WM_NULL, 0, 0);
}

// Queued, so the redraw does not run inside the mouse message that asks for it. RedrawTaskBar is a
// free function, hence the null object.
void GuiTrayRedrawTaskBarSoon() {
    MakeCallSoon(TNotifyEvent(&RedrawTaskBar, nullptr), nullptr);
}

LRESULT myTrayloop(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    QM_TRACE();
    if (taskbar_created && message == taskbar_created) {
        emsg("TASK BAR RESTART");
        GuiTrayReAdd();
        return DefWindowProc(window, message, wparam, lparam);
    }
    // For an icon message wparam holds the icon id and lparam the mouse message, so lparam alone
    // decides between button and kind of click.
    if (message >= kGuiTrayFirstIconMessage && message <= kGuiTrayLastIconMessage) {
        const int id = static_cast<int>(wparam);
        switch (static_cast<UINT>(lparam)) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            button_down = true;
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (button_down) Report(id, lparam == WM_LBUTTONUP, false);
            button_down = true;
            return 0;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            // The flag is cleared before the callback runs: if the callback pumps messages, the
            // final button-up may arrive inside it and must already find the flag cleared.
            button_down = false;
            GuiTrayRedrawTaskBarSoon();
            Report(id, lparam == WM_LBUTTONDBLCLK, true);
            return 0;
        default:
            break;
        }
        return DefWindowProc(window, message, wparam, lparam);
    }
    // Destroying the hidden window ends the message loop of the thread, so GuiTrayShutdown also
    // ends the program's loop.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return DefWindowProc(window, message, wparam, lparam);
    }
    return DefWindowProc(window, message, wparam, lparam);
}

const std::vector<GuiTrayIcon>& GuiTrayIcons() {
    return icons;
}

bool GuiTrayButtonDown() {
    return button_down;
}
