// Key synthesis and key state over XTest (see input.h).
#include "platform/win/input.h"

#include <initializer_list>

#include "platform/win/xevents_private.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Qt's own connection, so that synthesised keys are ordered with the key grabs and the other
// requests the program makes; null off X11 or when the server lacks XTest.
Display* InputDisplay() {
    Display* display = reinterpret_cast<Display*>(qm::x11::XDisplay());
    if (!display) return nullptr;
    static const bool has_xtest = [display] {
        int event, error, major, minor;
        return XTestQueryExtension(display, &event, &error, &major, &minor) != 0;
    }();
    return has_xtest ? display : nullptr;
}

// The server's key map as it is at the moment of the call. Xlib keeps a copy read at its first
// lookup and refreshes it only at the server's notice of a change, which it never sees here
// (Qt reads the connection's events): a layout chosen while the program runs would be missed,
// and keys of the old layout typed and looked up.
class KeyMap {
  public:
    explicit KeyMap(Display* display) {
        XDisplayKeycodes(display, &min_, &max_);
        if (max_ >= min_)
            syms_ =
                XGetKeyboardMapping(display, static_cast<KeyCode>(min_), max_ - min_ + 1, &per_);
        if (!syms_) per_ = 0;
    }
    ~KeyMap() {
        if (syms_) XFree(syms_);
    }
    KeyMap(const KeyMap&) = delete;
    KeyMap& operator=(const KeyMap&) = delete;

    // The symbol in a column of the key's list (0 unshifted, 1 shifted), or NoSymbol.
    KeySym At(int code, int column) const {
        if (code < min_ || code > max_ || column < 0 || column >= per_) return NoSymbol;
        return syms_[(code - min_) * per_ + column];
    }
    // The first key with the symbol, every key's first column before any second one, as
    // XKeysymToKeycode looks; 0 when no key has it.
    KeyCode CodeOf(KeySym keysym) const {
        if (keysym == NoSymbol) return 0;
        for (int column = 0; column < per_; ++column)
            for (int code = min_; code <= max_; ++code)
                if (At(code, column) == keysym) return static_cast<KeyCode>(code);
        return 0;
    }

  private:
    int min_ = 0;
    int max_ = -1;
    int per_ = 0;
    KeySym* syms_ = nullptr;
};

struct VkKeysym {
    int vk;
    KeySym keysym;
};

const VkKeysym kTable[] = {
    {VK_BACK, XK_BackSpace},    {VK_TAB, XK_Tab},
    {VK_RETURN, XK_Return},     {VK_SHIFT, XK_Shift_L},
    {VK_CONTROL, XK_Control_L}, {VK_MENU, XK_Alt_L},
    {VK_ESCAPE, XK_Escape},     {VK_SPACE, XK_space},
    {VK_PRIOR, XK_Prior},       {VK_NEXT, XK_Next},
    {VK_END, XK_End},           {VK_HOME, XK_Home},
    {VK_LEFT, XK_Left},         {VK_UP, XK_Up},
    {VK_RIGHT, XK_Right},       {VK_DOWN, XK_Down},
    {VK_INSERT, XK_Insert},     {VK_DELETE, XK_Delete},
    {0xBA, XK_semicolon},       {0xBB, XK_equal},
    {0xBC, XK_comma},           {0xBD, XK_minus},
    {0xBE, XK_period},          {0xBF, XK_slash},
    {0xC0, XK_grave},           {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},       {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},      {0xE2, XK_less},
};

// The virtual key of a key's unshifted symbol, or -1.
int KeysymToVirtualKey(KeySym keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F24) return VK_F1 + static_cast<int>(keysym - XK_F1);
    for (const VkKeysym& entry : kTable)
        if (entry.keysym == keysym) return entry.vk;
    return -1;
}

} // namespace

unsigned long VirtualKeyToKeysym(int vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return XK_F1 + (vk - VK_F1);
    for (const VkKeysym& entry : kTable)
        if (entry.vk == vk) return entry.keysym;
    return 0;
}

void keybd_event(BYTE vk, BYTE, DWORD flags, ULONG_PTR) {
    Display* display = InputDisplay();
    if (!display) return;
    KeySym keysym = VirtualKeyToKeysym(vk);
    if (!keysym) return;
    KeyCode code = KeyMap(display).CodeOf(keysym);
    if (!code) return;
    XTestFakeKeyEvent(display, code, (flags & KEYEVENTF_KEYUP) ? False : True, CurrentTime);
    XFlush(display);
}

void mouse_event(DWORD flags, DWORD, DWORD, DWORD, ULONG_PTR) {
    Display* display = InputDisplay();
    if (!display) return;
    const struct {
        DWORD flag;
        unsigned button;
        Bool press;
    } steps[] = {{MOUSEEVENTF_LEFTDOWN, 1, True},
                 {MOUSEEVENTF_LEFTUP, 1, False},
                 {MOUSEEVENTF_RIGHTDOWN, 3, True},
                 {MOUSEEVENTF_RIGHTUP, 3, False}};
    for (const auto& step : steps)
        if (flags & step.flag) XTestFakeButtonEvent(display, step.button, step.press, CurrentTime);
    XFlush(display);
}

SHORT VkKeyScanW(WCHAR c) {
    Display* display = InputDisplay();
    if (!display) return -1;
    const unsigned code_point = c;
    if (code_point == '\n' || code_point == '\r') return VK_RETURN;
    if (code_point == '\t') return VK_TAB;
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return -1;
    // Latin-1 key symbols equal their code points; the others are the code point marked as
    // Unicode.
    const KeySym wanted = code_point < 0x100 ? code_point : 0x01000000 | code_point;
    const KeyMap map(display);
    KeyCode code = map.CodeOf(wanted);
    if (!code) return -1;
    int modifiers = 0;
    KeySym base = map.At(code, 0);
    if (base != wanted) {
        if (map.At(code, 1) != wanted) return -1;
        modifiers = 1;
    }
    int vk = KeysymToVirtualKey(base);
    if (vk < 0) return -1;
    return static_cast<SHORT>((modifiers << 8) | vk);
}

SHORT VkKeyScanA(CHAR c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return -1;
    return VkKeyScanW(static_cast<WCHAR>(byte));
}

SHORT GetAsyncKeyState(int vk) {
    Display* display = InputDisplay();
    if (!display) return 0;
    KeySym keysym = VirtualKeyToKeysym(vk);
    if (!keysym) return 0;
    char keys[32];
    XQueryKeymap(display, keys);
    // A modifier counts as down when its left or right key is.
    KeySym other = keysym == XK_Shift_L     ? XK_Shift_R
                   : keysym == XK_Control_L ? XK_Control_R
                   : keysym == XK_Alt_L     ? XK_Alt_R
                                            : 0;
    const KeyMap map(display);
    for (KeySym sym : {keysym, other}) {
        if (!sym) continue;
        KeyCode code = map.CodeOf(sym);
        if (code && (keys[code / 8] & (1 << (code % 8)))) return static_cast<SHORT>(0x8000);
    }
    return 0;
}
