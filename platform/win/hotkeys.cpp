// Hot keys as passive key grabs on the root window of Qt's X connection (see hotkeys.h).
#include "platform/win/hotkeys.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/input.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/xevents_private.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;
    UINT vk;
    xcb_keycode_t code;
    std::uint16_t mask; // the X modifier mask, without the lock keys
};

std::vector<HotKey>& HotKeys() {
    static std::vector<HotKey> keys;
    return keys;
}

// The modifiers that tell hot keys apart; the lock keys and the mouse buttons are ignored.
constexpr std::uint16_t kRelevant =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

std::uint16_t XMask(UINT modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & MOD_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_CONTROL) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_ALT) mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_WIN) mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit that Num Lock sets in the current keyboard map (0 when it sets none).
std::uint16_t NumLockMask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    if (!num_lock) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    std::uint16_t mask = 0;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
                mask = static_cast<std::uint16_t>(1u << modifier);
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

// The four states of Caps Lock and Num Lock added to mask.
std::vector<std::uint16_t> LockVariants(std::uint16_t mask, std::uint16_t num_lock) {
    std::vector<std::uint16_t> variants{mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK)};
    if (num_lock) {
        variants.push_back(static_cast<std::uint16_t>(mask | num_lock));
        variants.push_back(static_cast<std::uint16_t>(mask | num_lock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

void Ungrab(xcb_connection_t* connection, xcb_keycode_t code,
            const std::vector<std::uint16_t>& masks) {
    for (std::uint16_t m : masks)
        xcb_ungrab_key(connection, code, qm::x11::Root(), m);
    // A round trip, so that the key is free for other clients when the call returns.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void Release(const HotKey& key) {
    xcb_connection_t* connection = qm::x11::Connection();
    Display* display = reinterpret_cast<Display*>(qm::x11::XDisplay());
    if (!connection || !display) return;
    Ungrab(connection, key.code, LockVariants(key.mask, NumLockMask(display)));
}

bool HandleKeyEvent(const void* data) {
    const auto* event = static_cast<const xcb_generic_event_t*>(data);
    const int type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(data);
    if (key->event != qm::x11::Root()) return false;
    auto& keys = HotKeys();
    auto found = std::find_if(keys.begin(), keys.end(), [&](const HotKey& k) {
        return k.code == key->detail && k.mask == (key->state & kRelevant);
    });
    if (found == keys.end()) return false;
    if (type == XCB_KEY_PRESS) {
        if (!LayerWindow::IsLive(found->window)) {
            Release(*found);
            keys.erase(found);
            return true;
        }
        PostMessageA(found->window, WM_HOTKEY, static_cast<WPARAM>(found->id),
                     static_cast<LPARAM>(MAKELONG(static_cast<WORD>(found->modifiers & 0xF),
                                                  static_cast<WORD>(found->vk))));
    }
    return true;
}

} // namespace

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT vk) {
    xcb_connection_t* connection = qm::x11::Connection();
    Display* display = reinterpret_cast<Display*>(qm::x11::XDisplay());
    if (!connection || !display) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (window && !LayerWindow::IsLive(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const unsigned long keysym = VirtualKeyToKeysym(static_cast<int>(vk));
    const KeyCode code = keysym ? XKeysymToKeycode(display, keysym) : 0;
    if (!code) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint16_t mask = XMask(modifiers);
    for (const HotKey& k : HotKeys())
        if ((k.window == window && k.id == id) || (k.code == code && k.mask == mask)) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }

    qm::x11::AddEventHandler(&HandleKeyEvent);
    const std::vector<std::uint16_t> variants = LockVariants(mask, NumLockMask(display));
    std::vector<std::uint16_t> grabbed;
    DWORD failure = ERROR_SUCCESS;
    for (std::uint16_t m : variants) {
        // Reported to us against the root window whichever window has the focus, ours too.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 0, qm::x11::Root(), m, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            failure = error->error_code == XCB_ACCESS ? ERROR_HOTKEY_ALREADY_REGISTERED
                                                      : ERROR_INVALID_PARAMETER;
            std::free(error);
            break;
        }
        grabbed.push_back(m);
    }
    if (failure != ERROR_SUCCESS) {
        Ungrab(connection, code, grabbed);
        SetLastError(failure);
        return FALSE;
    }
    HotKeys().push_back(HotKey{window, id, modifiers, vk, code, mask});
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
    auto& keys = HotKeys();
    auto found = std::find_if(keys.begin(), keys.end(),
                              [&](const HotKey& k) { return k.window == window && k.id == id; });
    if (found == keys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    Release(*found);
    keys.erase(found);
    return TRUE;
}
