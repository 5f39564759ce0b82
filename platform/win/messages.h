// Window classes, hidden windows and message passing.
//
// A window class is a name and a window procedure (RegisterClass). CreateWindowEx makes a
// window of a class: here always a hidden top-level window that exists to receive messages
// (the program makes no other kind through this call; forms and controls come from the class
// library). Messages reach a window's procedure in two ways:
//   - SendMessage calls the procedure at once on the calling thread and gives its result;
//   - PostMessage queues the message in the user-interface loop; the loop calls the procedure
//     later, in the order the messages were posted. Messages to a window destroyed meanwhile
//     are dropped. A posted message's exception goes to Application->OnException.
//
// Where the layer departs from the API, and why:
//   - There is one thread with windows (the user-interface thread); calls from other threads
//     are not supported, except PostMessage, which is safe from any thread: the messages go
//     to the user-interface thread's loop whichever thread posts first, and a post made
//     before the application object exists waits until it does.
//   - RegisterWindowMessage keeps its table in the user's private run-time folder, so the same
//     name gives the same number (0xC000 to 0xFFFF) in every process of the user, not of the
//     machine.
//   - A window with a non-empty title can be found by other processes of the same user:
//     FindWindow returns a proxy for it, and SendMessage/PostMessage to a proxy travel over a
//     Unix socket (remotewindow_private.h). Across processes only the message number, WPARAM and,
//     for WM_COPYDATA, the copied record travel; any other LPARAM arrives as 0. A handle passed in
//     WPARAM is only a number in the other process. SendMessage to a proxy waits at most
//     SetRemoteTimeout milliseconds (5000 unless set) and gives 0 on a time-out or refusal.
//     Only processes of the same user can send: the socket's folder and file are the user's
//     own (mode 0700 and 0600), and the receiver also checks the connecting peer's user id
//     (SO_PEERCRED) and refuses the record of any other user unanswered (the sender gets 0),
//     so a window procedure never sees another user's WM_COPYDATA. Windows can be named
//     across processes by number (windownumber.h).
//     While it waits, records that other processes send to this process's windows and wait
//     for are handled (as the API handles sent messages while a thread waits in
//     SendMessage), so a receiver may send back to its waiting sender.
#pragma once

#include "platform/win/windowtypes.h"

// A window class as the program registers it. Only lpfnWndProc and lpszClassName matter here;
// the icon, cursor and brush are accepted and kept by nobody, since hidden windows show none.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
using WNDCLASS = WNDCLASSA;

// The stock icon, cursor and brush that a window class names. Hidden windows show none of
// them: the calls give stand-in handles that only say which stock object was meant.
inline const LPCSTR IDI_APPLICATION = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(32512));
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(32512));
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
inline HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    return LoadIconA(instance, name);
}
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    return LoadCursorA(instance, name);
}
HGDIOBJ GetStockObject(int object);

// Registers a window class. Gives a non-zero atom, or 0 when the name is empty, the procedure
// is null or a class of that name exists in this process (GetLastError:
// ERROR_CLASS_ALREADY_EXISTS).
ATOM RegisterClassA(const WNDCLASSA* window_class);
inline ATOM RegisterClass(const WNDCLASSA* window_class) {
    return RegisterClassA(window_class);
}

// Removes a class; TRUE when it existed. Windows of the class keep working.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
inline BOOL UnregisterClass(LPCSTR class_name, HINSTANCE instance) {
    return UnregisterClassA(class_name, instance);
}

// Creates a hidden window of a registered class with that title, style and bounds. The window
// procedure receives WM_CREATE before the call returns. When the title is not empty the
// window is published for other processes (see above). Gives null when the class does not
// exist (ERROR_CLASS_DOES_NOT_EXIST). Parent, menu and parameter are accepted and ignored: the
// program creates only parentless message windows this way.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
inline HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                           int x, int y, int width, int height, HWND parent, HMENU menu,
                           HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(ex_style, class_name, window_name, style, x, y, width, height, parent,
                           menu, instance, param);
}
inline HWND CreateWindowA(LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) {
    return CreateWindowExA(0, class_name, window_name, style, x, y, width, height, parent, menu,
                           instance, param);
}
inline HWND CreateWindow(LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                         LPVOID param) {
    return CreateWindowA(class_name, window_name, style, x, y, width, height, parent, menu,
                         instance, param);
}

// Destroys a window made by CreateWindowEx: its procedure receives WM_DESTROY, it stops being
// published, and messages still queued for it are dropped. FALSE for any other handle.
BOOL DestroyWindow(HWND window);

// Whether the handle is a live window (for a proxy: whether its process still listens).
BOOL IsWindow(HWND window);

// The default answer to a message: WM_CLOSE destroys a CreateWindowEx window (for a form or
// control window it is the class library's own handling); every other message gives 0.
LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
inline LRESULT DefWindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, msg, wparam, lparam);
}

// Calls the window's procedure at once and gives its result; 0 for a dead handle. An exception
// from the procedure passes to the caller.
LRESULT SendMessageA(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
inline LRESULT SendMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    return SendMessageA(window, msg, wparam, lparam);
}

// Queues a message for the window; FALSE for a dead handle. A null window posts a message to
// the thread: only WM_QUIT has an effect (as PostQuitMessage).
BOOL PostMessageA(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
inline BOOL PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    return PostMessageA(window, msg, wparam, lparam);
}

// Asks the application's message loop to end with that exit code, once the messages queued
// before it have been handled (Application->Run returns).
void PostQuitMessage(int exit_code);

// Gives the number for a registered message name: the same for the same name (compared
// exactly) in every process of this user; 0 for an empty name or when the table cannot be
// used.
UINT RegisterWindowMessageA(LPCSTR name);
inline UINT RegisterWindowMessage(LPCSTR name) {
    return RegisterWindowMessageA(name);
}

// Finds a top-level window by class and title (either may be null: a null class matches any
// class, a null title any title). Windows of this process are searched first, then the
// published windows of the user's other processes, which need the title. Gives null when none.
HWND FindWindowA(LPCSTR class_name, LPCSTR window_name);
inline HWND FindWindow(LPCSTR class_name, LPCSTR window_name) {
    return FindWindowA(class_name, window_name);
}

namespace qm {

// The largest WM_COPYDATA record (cbData) that reaches a window of another process; a larger
// one is refused (SendMessage gives 0) without being sent.
constexpr DWORD kRemoteCopyDataMax = 1u << 20;

// Sets how long SendMessage waits for another process's answer (milliseconds, at least 1).
// The time bounds the whole exchange: reaching the other process, handing the record over
// and its answer, so a stopped or hung process never holds the sender for longer.
void SetRemoteTimeout(int milliseconds);

// Handles the records that other processes sent to published windows and that have arrived
// whole (a reader thread accepts and reads them, so a slow or stalled sender never holds the
// user-interface thread). The loop does this by itself; tests call it to drive a receiver
// without a loop.
void ProcessRemoteMessages();

// Makes the posted-message queue on the user-interface thread and sends what other threads
// posted before it existed; called once the Qt application object exists.
//
// From then on the queue also watches for changes of the desktop's settings, which Qt
// reports as a new application font, palette, system locale or theme: after each change the
// loop sends WM_SETTINGCHANGE (wparam and lparam 0) to every top-level window of the process
// (forms and hidden windows; child windows get none), each through the dispatch point, so a
// handler that throws keeps it from no other window. The notices of one change (a theme
// brings a font and a palette) that arrive before the message goes out make one message. A
// widget's own font or locale is no desktop setting and sends nothing.
void StartMessagePump();

// The hook that WM_QUIT (PostQuitMessage) calls in the user-interface loop; the application
// object sets it to end its loop.
using QuitHandler = void (*)(int exit_code);
void SetQuitHandler(QuitHandler handler);

// The hook that a remote SetForegroundWindow request calls (another process of the user asks
// this one to bring its window forward); the application object sets it.
using ForegroundHandler = void (*)(HWND window);
void SetForegroundHandler(ForegroundHandler handler);

// Sends another process's window the request to come forward. FALSE when it is not a proxy or
// the process did not answer. Used by SetForegroundWindow (wndmgr.h).
BOOL RequestRemoteForeground(HWND window);

} // namespace qm
