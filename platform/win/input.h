// Keyboard input synthesis and the physical key state, over the X server's XTest extension on
// Qt's own X connection (xevents_private.h). User-interface thread only.
// Key codes are the API's virtual keys (VK_*); the layer maps each to an X key
// symbol and that to the key of the server's current keyboard map. Synthesised keys go to
// whatever window has the keyboard focus, as in the API.
//
// Where the layer departs from the API, and why: without an X server (the offscreen
// platform) or without XTest, keybd_event does nothing, VkKeyScanA gives -1 for every
// character and GetAsyncKeyState reports every key up. Scan codes and the extra information
// of keybd_event are not used: X has its own key codes.
#pragma once

#include "platform/win/windowtypes.h"
#include "platform/win/wintypes.h"

constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;
constexpr BYTE VK_MBUTTON = 0x04;
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_PAUSE = 0x13;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_PRIOR = 0x21;
constexpr BYTE VK_NEXT = 0x22;
constexpr BYTE VK_END = 0x23;
constexpr BYTE VK_HOME = 0x24;
constexpr BYTE VK_LEFT = 0x25;
constexpr BYTE VK_UP = 0x26;
constexpr BYTE VK_RIGHT = 0x27;
constexpr BYTE VK_DOWN = 0x28;
constexpr BYTE VK_SNAPSHOT = 0x2C;
constexpr BYTE VK_INSERT = 0x2D;
constexpr BYTE VK_DELETE = 0x2E;
constexpr BYTE VK_HELP = 0x2F;
// Letters and digits are their upper-case characters: 'A' to 'Z', '0' to '9'.
constexpr BYTE VK_LWIN = 0x5B;
constexpr BYTE VK_RWIN = 0x5C;
constexpr BYTE VK_APPS = 0x5D;
constexpr BYTE VK_NUMPAD0 = 0x60; // VK_NUMPAD0 + n for the keypad's digit n
constexpr BYTE VK_MULTIPLY = 0x6A;
constexpr BYTE VK_ADD = 0x6B;
constexpr BYTE VK_SUBTRACT = 0x6D;
constexpr BYTE VK_DECIMAL = 0x6E;
constexpr BYTE VK_DIVIDE = 0x6F;
constexpr BYTE VK_F1 = 0x70; // VK_F1 + n - 1 for F1 to F24
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_SCROLL = 0x91;
// The punctuation keys, named by their place on a US keyboard.
constexpr BYTE VK_OEM_1 = 0xBA;      // ; :
constexpr BYTE VK_OEM_PLUS = 0xBB;   // = +
constexpr BYTE VK_OEM_COMMA = 0xBC;  // , <
constexpr BYTE VK_OEM_MINUS = 0xBD;  // - _
constexpr BYTE VK_OEM_PERIOD = 0xBE; // . >
constexpr BYTE VK_OEM_2 = 0xBF;      // / ?
constexpr BYTE VK_OEM_3 = 0xC0;      // ` ~
constexpr BYTE VK_OEM_4 = 0xDB;      // [ {
constexpr BYTE VK_OEM_5 = 0xDC;      // \ |
constexpr BYTE VK_OEM_6 = 0xDD;      // ] }
constexpr BYTE VK_OEM_7 = 0xDE;      // ' "
constexpr BYTE VK_OEM_102 = 0xE2;    // the extra key beside the left Shift

constexpr DWORD KEYEVENTF_KEYUP = 0x2;

// Presses (flags 0) or releases (KEYEVENTF_KEYUP) the key of vk. A virtual key without an X
// key symbol or without a key in the current map is ignored.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);

constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;

// Presses and releases the mouse buttons that flags name (in the order above) where the
// pointer is now; moving the pointer is SetCursorPos's (wndmgr.h), so dx and dy are not used.
// Off X11 or without XTest nothing happens.
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extra);

// The key that types c in the current keyboard map: the low byte is its virtual key, the high
// byte the modifiers needed (1 Shift, 2 Ctrl, 4 Alt); -1 when no key types it. c is one byte
// of the program's UTF-8 text, so only an ASCII character is a character of its own: a byte
// of 0x80 or above is part of a longer character and gives -1 (VkKeyScanW takes the whole
// character). '\n' and '\r' give the Enter key and '\t' the Tab key.
SHORT VkKeyScanA(CHAR c);
inline SHORT VkKeyScan(CHAR c) {
    return VkKeyScanA(c);
}
// The same for any character of the Basic Multilingual Plane (its Unicode code point): a
// character that some key of the map types alone or with Shift, on a key that has a virtual
// key ('\u00a7' is Shift and 3 on a German map); -1 otherwise.
SHORT VkKeyScanW(WCHAR c);

// The physical state of the key: the top bit (0x8000) set while it is down.
// The mouse buttons VK_LBUTTON, VK_RBUTTON and VK_MBUTTON are the physical buttons 1, 3 and 2,
// whatever the desktop's button mapping (GetSystemMetrics(SM_SWAPBUTTON) tells when left and
// right are swapped). For them the low bit (1) is also set when the button was pressed since
// the previous query of that button, and the query clears it. Presses are counted as the
// program's windows receive them (a click on a menu or a form), since X tells a client only of
// presses on its own windows; the top bit is the server's pointer state. Off X11 both bits
// come from the presses and releases the program's windows received.
SHORT GetAsyncKeyState(int vk);

struct LASTINPUTINFO {
    UINT cbSize; // sizeof(LASTINPUTINFO)
    DWORD dwTime;
};
using PLASTINPUTINFO = LASTINPUTINFO*;

// The moment of the user's last input (key or pointer, on any window of the desktop) as a
// GetTickCount value, so that GetTickCount() - dwTime is the idle time in milliseconds. It is
// the X screen saver extension's idle time. While a test holds the program's clock
// (platform/rtl/clock.h) the time stays on that clock: moving the clock forwards without input
// makes the user that much longer idle, and input seen after the clock was set counts as made
// at the clock's present moment. The same input read again gives the same moment: the server's
// idle time and the tick count are read a moment apart, so only a moment more than 50 ms after
// the last one given is taken as new input.
// FALSE with ERROR_INVALID_PARAMETER when info is null or cbSize is wrong; FALSE with
// ERROR_CALL_NOT_IMPLEMENTED without an X server (the offscreen platform) or without the
// extension, since the time of the desktop's last input cannot be known there.
BOOL GetLastInputInfo(PLASTINPUTINFO info);

namespace qm {
// The pointer's place and the desktop's last input, asked for at one moment and collected at a
// later one, for a caller that looks at them on a timer: Ask sends the two questions to the X
// server and returns at once, Take (at the next tick) gives the answers, so that the thread
// never sleeps waiting on a round trip. The questions go over a connection of the query's own,
// not Qt's: answers on Qt's connection wake Qt's reader thread, these wake nobody. The answers
// are those of the moment of Ask. Off X11, without the screen saver extension, or when the
// connection fails, Ask gives false and the caller asks GetCursorPos and GetLastInputInfo
// instead. User-interface thread only.
class InputQuery {
  public:
    InputQuery();
    ~InputQuery();
    InputQuery(const InputQuery&) = delete;
    InputQuery& operator=(const InputQuery&) = delete;

    // Sends both questions (the connection is opened at the first call); a question asked
    // before and not taken is dropped. False when they cannot be asked.
    bool Ask();
    // The answers to the last Ask, taken by one read of the connection when the server has
    // sent them and waited for only if it has not yet: the pointer's place in screen
    // coordinates as GetCursorPos gives it, and the last input as GetLastInputInfo's dwTime
    // (the same moment for the same input, either way it was read). False (and nothing
    // written) when nothing was asked or an answer is an error; then the question is asked
    // again by the next Ask.
    bool Take(POINT* cursor, DWORD* last_input_tick);
    // Whether the server has answered the last Ask (the answers are read and kept for Take);
    // false when nothing is asked. A caller that must know the moment the answers describe,
    // such as a test that then moves the pointer, waits for it: the server orders the
    // requests of one connection, not those of two.
    bool Answered();

  private:
    struct Private;
    Private* d_;
};

// True when the desktop's pointer mapping swaps the left and right buttons (physical button 1
// gives the right button's action); GetSystemMetrics(SM_SWAPBUTTON) reports it. False off X11.
bool PointerButtonsSwapped();
} // namespace qm

// The X key symbol that stands for the virtual key, or 0 when none does.
unsigned long VirtualKeyToKeysym(int vk);
