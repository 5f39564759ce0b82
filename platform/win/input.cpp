// Key synthesis and key state over XTest (see input.h).
#include "platform/win/input.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>

#include <atomic>
#include <ctime>
#include <initializer_list>

#include "platform/rtl/hotpath.h"
#include "platform/rtl/clock.h"
#include "platform/win/errors.h"
#include "platform/win/xevents_private.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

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

// The desktop's pointer mapping: map[p - 1] is the logical button that physical button p
// gives. The identity off X11.
struct PointerMap {
    unsigned char map[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int count = 3;
};

PointerMap ReadPointerMap(Display* display) {
    PointerMap m;
    if (!display) return m;
    unsigned char map[256];
    const int n = XGetPointerMapping(display, map, sizeof map);
    if (n <= 0) return m;
    m.count = n < 8 ? n : 8;
    for (int i = 0; i < m.count; ++i)
        m.map[i] = map[i];
    return m;
}

// The physical button (1 left, 2 middle, 3 right) of a mouse virtual key, or 0.
int PhysicalButtonOf(int vk) {
    switch (vk) {
    case VK_LBUTTON:
        return 1;
    case VK_MBUTTON:
        return 2;
    case VK_RBUTTON:
        return 3;
    default:
        return 0;
    }
}

// Per physical button 1 to 3: pressed since the last query, and down as the program's windows
// last saw it (the down state off X11).
std::atomic<bool> g_pressed_since[4];
std::atomic<bool> g_seen_down[4];

// Sees every mouse press and release that Qt delivers to the program's windows.
class ButtonWatch : public QObject {
  public:
    QM_IDLE_PATH bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        // One press reaches several objects (the window, then the widget, each with its own
        // event of the same time stamp): count it once.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Seen seen{type, mouse->button(), mouse->timestamp()};
        if (seen.type == last_.type && seen.button == last_.button && seen.time == last_.time)
            return false;
        last_ = seen;
        int logical = 0;
        switch (mouse->button()) {
        case Qt::LeftButton:
            logical = 1;
            break;
        case Qt::MiddleButton:
            logical = 2;
            break;
        case Qt::RightButton:
            logical = 3;
            break;
        default:
            return false;
        }
        // Qt reports the button after the desktop's mapping; the key state is the physical one.
        const PointerMap m = ReadPointerMap(reinterpret_cast<Display*>(qm::x11::XDisplay()));
        int physical = logical;
        for (int i = 0; i < m.count && i < 3; ++i)
            if (m.map[i] == logical) physical = i + 1;
        if (physical < 1 || physical > 3) return false;
        if (type == QEvent::MouseButtonRelease) {
            g_seen_down[physical] = false;
        } else {
            g_seen_down[physical] = true;
            g_pressed_since[physical] = true;
        }
        return false;
    }

  private:
    struct Seen {
        QEvent::Type type = static_cast<QEvent::Type>(0);
        Qt::MouseButton button = Qt::NoButton;
        quint64 time = 0;
    };
    Seen last_;
};

void InstallButtonWatch() {
    static ButtonWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance()) return;
    watch = new ButtonWatch;
    QCoreApplication::instance()->installEventFilter(watch);
}
// Installed as soon as the application object exists, so that a click made before the first
// query is counted.
Q_COREAPP_STARTUP_FUNCTION(InstallButtonWatch)

SHORT MouseButtonState(int physical) {
    InstallButtonWatch();
    const bool since = g_pressed_since[physical].exchange(false);
    bool down = g_seen_down[physical];
    if (Display* display = reinterpret_cast<Display*>(qm::x11::XDisplay())) {
        const PointerMap m = ReadPointerMap(display);
        const int logical = physical <= m.count ? m.map[physical - 1] : physical;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy,
                      &mask);
        down = logical >= 1 && logical <= 5 && (mask & (Button1Mask << (logical - 1))) != 0;
    }
    return static_cast<SHORT>((down ? 0x8000 : 0) | (since ? 1 : 0));
}

// The screen saver extension's idle time in milliseconds, or false without it.
bool ServerIdleMs(unsigned long* idle) {
    Display* display = reinterpret_cast<Display*>(qm::x11::XDisplay());
    if (!display) return false;
    static const bool has_extension = [display] {
        int event = 0, error = 0;
        return XScreenSaverQueryExtension(display, &event, &error) != 0;
    }();
    if (!has_extension) return false;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return false;
    const Status ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    *idle = info->idle;
    XFree(info);
    return ok != 0;
}

int64_t RealMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

namespace qm {
bool PointerButtonsSwapped() {
    Display* display = reinterpret_cast<Display*>(qm::x11::XDisplay());
    if (!display) return false;
    const PointerMap m = ReadPointerMap(display);
    return m.count >= 3 && m.map[0] == 3;
}
} // namespace qm

namespace {

// The tick given for the server's idle time read at the moment (now, real, held): the real
// moment of the last input, to tell new input from the old, and the tick given for it. The
// server's idle time and this clock are read a moment apart, so the same input reads a few
// milliseconds apart between queries: only a later moment beyond that counts as new input.
// One record for GetLastInputInfo and InputQuery, so that either gives the same moment for the
// same input.
DWORD LastInputTick(unsigned long idle, DWORD now, int64_t real_now, bool held) {
    static int64_t last_real = 0;
    static DWORD last_tick = 0;
    static bool known = false;
    static bool given_on_held_clock = false;
    constexpr int64_t kJitterMs = 50;
    const int64_t real = real_now - static_cast<int64_t>(idle);
    const bool fresh = !known || real > last_real + kJitterMs;
    // A tick given on the other clock counts from another start: it is worked out again.
    const bool rebase = !known || held != given_on_held_clock;
    // A moment that is not fresh is the same input read again: the tick given for it stays,
    // or the reading's jitter of a millisecond would look like new input at every query.
    if (fresh || rebase) {
        if (!held || rebase)
            last_tick = now - static_cast<DWORD>(idle);
        else
            // The held clock stands still while real time passes: input since the last query
            // was made at the clock's present moment.
            last_tick = now;
        last_real = real;
        given_on_held_clock = held;
    }
    known = true;
    return last_tick;
}

} // namespace

BOOL GetLastInputInfo(PLASTINPUTINFO info) {
    if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    unsigned long idle = 0;
    if (!ServerIdleMs(&idle)) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    info->dwTime = LastInputTick(idle, rtl_tick_ms(), RealMonotonicMs(), rtl_clock_is_set());
    return TRUE;
}

namespace qm {

struct InputQuery::Private {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    bool failed = false; // no connection or no extension: never tried again
    bool asked = false;
    xcb_query_pointer_cookie_t pointer{};
    xcb_screensaver_query_info_cookie_t idle{};
    // Answers already read by Answered (null for an error), kept for Take.
    bool pointer_read = false, idle_read = false;
    void* pointer_answer = nullptr;
    void* idle_answer = nullptr;
    // The clocks at the moment of the questions, which the answers describe.
    DWORD tick = 0;
    int64_t real = 0;
    bool held = false;

    // The questions of an Ask that was never taken: their answers are read and dropped, so
    // that the connection holds nothing for them.
    void Drop() {
        if (!asked) return;
        if (!pointer_read) xcb_discard_reply(connection, pointer.sequence);
        if (!idle_read) xcb_discard_reply(connection, idle.sequence);
        Forget();
        asked = false;
    }
    // Frees the answers kept by Answered.
    void Forget() {
        free(pointer_answer);
        free(idle_answer);
        pointer_answer = idle_answer = nullptr;
        pointer_read = idle_read = false;
    }

    // The same server and screen as Qt's connection: the display Qt was given may not be
    // $DISPLAY.
    bool Open() {
        Display* display = reinterpret_cast<Display*>(x11::XDisplay());
        if (!display) return false;
        int screen = 0;
        connection = xcb_connect(DisplayString(display), &screen);
        if (xcb_connection_has_error(connection)) return false;
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection, &xcb_screensaver_id);
        if (!extension || !extension->present) return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; it.rem && i < screen; ++i)
            xcb_screen_next(&it);
        if (!it.rem) return false;
        root = it.data->root;
        return true;
    }
};

namespace {

// The answer to a question (null for an error), taken by one read of what the server sent
// when it has come, as it has a tick after the question: xcb's wait for an answer polls the
// connection before it reads. Waited for only when it has not come yet.
QM_IDLE_PATH void* Answer(xcb_connection_t* connection, unsigned int sequence) {
    void* answer = nullptr;
    if (xcb_poll_for_reply(connection, sequence, &answer, nullptr)) return answer;
    return xcb_wait_for_reply(connection, sequence, nullptr);
}

} // namespace

InputQuery::InputQuery() : d_(new Private) {}

InputQuery::~InputQuery() {
    d_->Forget();
    if (d_->connection) xcb_disconnect(d_->connection);
    delete d_;
}

QM_IDLE_PATH bool InputQuery::Ask() {
    if (d_->failed) return false;
    if (!d_->connection && !d_->Open()) {
        d_->failed = true;
        return false;
    }
    if (xcb_connection_has_error(d_->connection)) return false;
    d_->Drop();
    d_->pointer = xcb_query_pointer(d_->connection, d_->root);
    d_->idle = xcb_screensaver_query_info(d_->connection, d_->root);
    d_->tick = rtl_tick_ms();
    d_->real = RealMonotonicMs();
    d_->held = rtl_clock_is_set();
    d_->asked = true;
    xcb_flush(d_->connection);
    return true;
}

bool InputQuery::Answered() {
    if (!d_->asked) return false;
    if (!d_->pointer_read)
        d_->pointer_read =
            xcb_poll_for_reply(d_->connection, d_->pointer.sequence, &d_->pointer_answer, nullptr);
    if (!d_->idle_read)
        d_->idle_read =
            xcb_poll_for_reply(d_->connection, d_->idle.sequence, &d_->idle_answer, nullptr);
    return d_->pointer_read && d_->idle_read;
}

QM_IDLE_PATH bool InputQuery::Take(POINT* cursor, DWORD* last_input_tick) {
    if (!d_->asked) return false;
    d_->asked = false;
    auto* pointer = static_cast<xcb_query_pointer_reply_t*>(
        d_->pointer_read ? d_->pointer_answer : Answer(d_->connection, d_->pointer.sequence));
    auto* idle = static_cast<xcb_screensaver_query_info_reply_t*>(
        d_->idle_read ? d_->idle_answer : Answer(d_->connection, d_->idle.sequence));
    d_->pointer_answer = d_->idle_answer = nullptr;
    d_->pointer_read = d_->idle_read = false;
    // The server sends every client the keyboard's mapping notices, asked for or not.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(d_->connection))
        free(event);
    const bool ok = pointer && idle;
    if (ok) {
        // Qt's positions are in its device-independent pixels, the server's in the screen's.
        QScreen* screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
        cursor->x = static_cast<LONG>(pointer->root_x / ratio);
        cursor->y = static_cast<LONG>(pointer->root_y / ratio);
        *last_input_tick = LastInputTick(idle->ms_since_user_input, d_->tick, d_->real, d_->held);
    }
    free(pointer);
    free(idle);
    return ok;
}

} // namespace qm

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
    } steps[] = {{MOUSEEVENTF_LEFTDOWN, 1, True},   {MOUSEEVENTF_LEFTUP, 1, False},
                 {MOUSEEVENTF_RIGHTDOWN, 3, True},  {MOUSEEVENTF_RIGHTUP, 3, False},
                 {MOUSEEVENTF_MIDDLEDOWN, 2, True}, {MOUSEEVENTF_MIDDLEUP, 2, False}};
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
    if (const int physical = PhysicalButtonOf(vk)) return MouseButtonState(physical);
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
