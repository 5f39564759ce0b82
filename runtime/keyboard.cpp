// Key synthesis, program start, shell opening, clipboard and drops (see keyboard.h).
#include "runtime/keyboard.h"

#include "runtime/trace.h"

#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "platform/rtl/rtl.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/clipbrd.h"
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/input.h"
#include "platform/win/process.h"
#include "platform/win/shell.h"
#include "platform/win/wndmgr.h"
#include "runtime/log.h"

#include <cctype>
#include <cstdint>
#include <vector>
#include <cstring>
#include <ctime>

namespace {

struct SpecialKey {
    const char* name;
    int vk;
};

const SpecialKey kSpecialKeys[] = {
    {"ctrl", VK_CONTROL},  {"shift", VK_SHIFT},    {"alt", VK_MENU}, {"esc", VK_ESCAPE},
    {"enter", VK_RETURN},  {"tab", VK_TAB},        {"up", VK_UP},    {"down", VK_DOWN},
    {"left", VK_LEFT},     {"right", VK_RIGHT},    {"end", VK_END},  {"home", VK_HOME},
    {"page-up", VK_PRIOR}, {"page-down", VK_NEXT}, {nullptr, 0},
};

constexpr int kMaxComboKeys = 99;
constexpr int kPastesPerSecond = 5;

// The paste rate record: the second of the last accepted paste and the calls since.
long paste_second = 0;
int paste_count = 0;

long SystemSeconds() {
    return static_cast<long>(rtl_time());
}
PasteClock paste_clock = SystemSeconds;

void KeyDown(int vk) {
    keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
}
void KeyUp(int vk) {
    keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
}

bool IsDown(int vk) {
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// The length in bytes of the character at text[i] (1 to 4), with its code point; a byte that
// does not begin a whole, valid UTF-8 sequence counts as a character of one byte.
int CharacterAt(const char* text, int length, int i, unsigned* code_point) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    *code_point = lead;
    const int n = lead < 0x80                   ? 1
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF5 ? 4
                                                : 0;
    if (n <= 1 || i + n > length) return 1;
    unsigned value = lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 1;
        value = (value << 6) | (next & 0x3F);
    }
    static const unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[n] || value > 0x10FFFF) return 1;
    *code_point = value;
    return n;
}

// The key scan of the character at text[i] (VkKeyScan's form) and its length in bytes: a
// character of several bytes is looked up whole, never byte by byte; a character outside the
// Basic Multilingual Plane or a stray byte has no key (-1).
SHORT ScanAt(const char* text, int length, int i, int* bytes) {
    unsigned code_point = 0;
    *bytes = CharacterAt(text, length, i, &code_point);
    if (*bytes == 1) return VkKeyScan(text[i]);
    return code_point <= 0xFFFF ? VkKeyScanW(static_cast<WCHAR>(code_point)) : -1;
}

// Presses the key of a scan result (see LibPressChar).
void PressScan(SHORT scan, bool modifiers) {
    int vk = scan & 0xFF;
    int shifts = scan / 256;
    if (scan == -1) {
        vk = 255;
        shifts = 0;
    }
    if (!modifiers) shifts = 0;
    LibPressKey(vk, (shifts & 2) != 0, (shifts & 1) != 0, (shifts & 4) != 0);
}

// Reads one combination from text at *at (just after '<') up to '>' or the text's end, and
// presses it; leaves *at after the closing '>' (or at the end).
void PressCombination(const char* text, int length, int* at) {
    QM_TRACE();
    int keys[kMaxComboKeys];
    int count = 0;
    int i = *at;
    while (i < length && text[i] != '>' && count < kMaxComboKeys) {
        if (text[i] == '-') ++i;
        if (i >= length || text[i] == '>') break;
        bool named = false;
        for (const SpecialKey* key = kSpecialKeys; key->name; ++key) {
            int n = static_cast<int>(std::strlen(key->name));
            if (i + n <= length && strnicmp_strlen(text + i, key->name) == 0) {
                keys[count++] = key->vk;
                i += n;
                named = true;
                break;
            }
        }
        if (named) continue;
        if ((text[i] == 'F' || text[i] == 'f') && i + 1 < length &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            int number = text[i + 1] - '0';
            i += 2;
            if (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) {
                number = number * 10 + (text[i] - '0');
                ++i;
            }
            if (number >= 1 && number <= 24) keys[count++] = VK_F1 + number - 1;
            continue;
        }
        int bytes = 1;
        keys[count++] = ScanAt(text, length, i, &bytes) & 0xFF;
        i += bytes;
    }
    for (int k = 0; k < count; ++k)
        KeyDown(keys[k]);
    for (int k = count - 1; k >= 0; --k)
        KeyUp(keys[k]);
    if (i < length && text[i] == '>') ++i;
    *at = i;
}

} // namespace

void LibPressKey(int vk, bool ctrl, bool shift, bool alt) {
    QM_TRACE();
    if (ctrl) KeyDown(VK_CONTROL);
    if (alt) KeyDown(VK_MENU);
    if (shift) KeyDown(VK_SHIFT);
    KeyDown(vk & 0xFF);
    KeyUp(vk & 0xFF);
    if (shift) KeyUp(VK_SHIFT);
    if (alt) KeyUp(VK_MENU);
    if (ctrl) KeyUp(VK_CONTROL);
}

void LibPressChar(char c, bool modifiers) {
    QM_TRACE();
    PressScan(VkKeyScan(c), modifiers);
}

bool LibPasteText(AnsiString text) {
    QM_TRACE();
    HWND window = GetForegroundWindow();
    if (!window) return false;
    dmsg("h=%p\n", static_cast<void*>(window));
    const long now = paste_clock();
    if (now == paste_second) {
        if (++paste_count >= kPastesPerSecond) return false;
    } else {
        paste_second = now;
        paste_count = 0;
    }
    // The text may be a password: only its length goes to the log.
    dmsg("LibPasteText(%d characters)", text.Length());
    const bool shift = IsDown(VK_SHIFT);
    const bool ctrl = IsDown(VK_CONTROL);
    const bool alt = IsDown(VK_MENU);
    dmsg("shift=%d alt=%d ctrl=%d", shift, alt, ctrl);
    if (ctrl) KeyUp(VK_CONTROL);
    if (shift) KeyUp(VK_SHIFT);
    if (alt) KeyUp(VK_MENU);

    const char* t = text.c_str();
    const int length = text.Length();
    int i = 0;
    while (i < length) {
        if (t[i] != '<') {
            int bytes = 1;
            PressScan(ScanAt(t, length, i, &bytes), true);
            i += bytes;
        } else if (i + 2 < length && (t[i + 1] == '>' || t[i + 1] == '<') && t[i + 2] == '>') {
            LibPressChar(t[i + 1], true);
            i += 3;
        } else {
            ++i;
            PressCombination(t, length, &i);
        }
    }

    if (ctrl) KeyDown(VK_CONTROL);
    if (shift) KeyDown(VK_SHIFT);
    if (alt) KeyDown(VK_MENU);
    return true;
}

void SetPasteClock(PasteClock clock) {
    paste_clock = clock ? clock : SystemSeconds;
}

AnsiString LibPasteTextKeys() {
    QM_TRACE();
    AnsiString keys;
    for (const SpecialKey* key = kSpecialKeys; key->name; ++key) {
        if (key != kSpecialKeys) keys += ", ";
        keys += AnsiString("<") + key->name + ">";
    }
    return keys;
}

bool LibRunCommandLine(AnsiString command_line) {
    QM_TRACE();
    STARTUPINFO startup;
    GetStartupInfo(&startup);
    PROCESS_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    AnsiString line = command_line;
    if (!CreateProcess(nullptr, const_cast<char*>(line.c_str()), nullptr, nullptr, FALSE,
                       DETACHED_PROCESS, nullptr, nullptr, &startup, &info)) {
        emsg("Starting [%s] failed: %s", command_line.c_str(), LastError().c_str());
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool MyShellExecute(AnsiString target, bool open_as) {
    QM_TRACE();
    // Addresses ("mailto:", "http:", "www." ...) go to the desktop exactly as given; only a
    // local path takes the system's separator.
    if (!rtl_is_address(target.c_str())) target = ToForwardSlash(target);
    emsg("Before ShellExecute(%s)", target.c_str());
    SHELLEXECUTEINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = 60;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = target.c_str();
    info.nShow = SW_SHOW;
    info.lpVerb = open_as ? "openas" : nullptr;
    ShellExecuteEx(&info);
    const int value = static_cast<int>(reinterpret_cast<std::intptr_t>(info.hInstApp));
    if (info.hProcess) CloseHandle(info.hProcess);
    emsg("After ShellExecute(%s)=%d", target.c_str(), value);
    imsg("ShellExecute returned %d\n", value);
    return value >= 32;
}

void SetClipboardText(AnsiString text) {
    QM_TRACE();
    Clipboard->SetTextBuf(text.c_str());
}

AList<AnsiString> GetDragDropFiles(TMessage message) {
    QM_TRACE();
    AList<AnsiString> files;
    HDROP drop = reinterpret_cast<HDROP>(message.WParam);
    int count = static_cast<int>(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
    if (count < 0) count = 0;
    for (int i = 0; i < count; ++i) {
        // Each path is read at its full length: a cut path would name another file or none.
        const UINT length = DragQueryFile(drop, static_cast<UINT>(i), nullptr, 0);
        if (length == 0) continue;
        std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
        DragQueryFile(drop, static_cast<UINT>(i), name.data(), length + 1);
        files.Add(AnsiString(name.data()));
    }
    return files;
}

TPoint GetDragPoint(TMessage message, bool from_lparam) {
    QM_TRACE();
    if (from_lparam) return GetDragPointNew(message);
    POINT point = {0, 0};
    DragQueryPoint(reinterpret_cast<HDROP>(message.WParam), &point);
    return TPoint(point.x, point.y);
}

TPoint GetDragPointNew(TMessage message) {
    QM_TRACE();
    const auto bits = static_cast<std::uintptr_t>(message.LParam);
    return TPoint(static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>((bits >> 16) & 0xFFFF));
}
