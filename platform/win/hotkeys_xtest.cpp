// Hot keys on a real X server (run under xvfb-run): a registered combination pressed with
// XTest reaches the window procedure as WM_HOTKEY with every state of Caps Lock and Num Lock;
// a combination that another X client holds is reported as taken; unregistering frees every
// lock variant for other clients.
#include "platform/win/hotkeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "platform/win/errors.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/otherclient_testing.h"
#include "platform/vcl/application_testing.h"

namespace {

using qm::vcl::test::LoopUntil;

using qm::win::test::OtherClient;

// The X key symbols and modifier bits the tests use (X's own numbers; the layer's headers do
// not give them to program code).
constexpr unsigned long kXkK = 0x006b, kXkF7 = 0xffc4, kXkCapsLock = 0xffe5, kXkNumLock = 0xff7f;
constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16;

struct Seen {
    WPARAM id;
    LPARAM lparam;
};
std::vector<Seen> seen;

LRESULT HotKeyProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_HOTKEY) seen.push_back(Seen{wparam, lparam});
    return DefWindowProc(window, msg, wparam, lparam);
}

void Press(std::initializer_list<BYTE> keys) {
    for (BYTE k : keys)
        keybd_event(k, 0, 0, 0);
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
        keybd_event(*k, 0, KEYEVENTF_KEYUP, 0);
}

class HotKeysOnX : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        WNDCLASSA wc{};
        wc.lpfnWndProc = HotKeyProc;
        wc.lpszClassName = "HotKeyTestWindow";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "HotKeyTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
        seen.clear();
    }
    void TearDown() override {
        if (window) DestroyWindow(window);
    }
    HWND window = nullptr;
};

TEST_F(HotKeysOnX, APressedCombinationArrivesAsWmHotKeyWhateverTheLockKeys) {
    ASSERT_TRUE(RegisterHotKey(window, 7, MOD_CONTROL | MOD_SHIFT, 'Y')) << GetLastError();
    OtherClient other;
    struct Case {
        const char* name;
        unsigned long lock; // toggled on before the press and off after it
        unsigned lock_mask;
    } cases[] = {
        {"no lock", 0, 0},
        {"Caps Lock", kXkCapsLock, kLock},
        {"Num Lock", kXkNumLock, kMod2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock) {
            other.Tap(c.lock);
            ASSERT_TRUE(other.ModifierState() & c.lock_mask);
        }
        const size_t before = seen.size();
        Press({VK_CONTROL, VK_SHIFT, 'Y'});
        EXPECT_TRUE(LoopUntil([&] { return seen.size() > before; }));
        if (seen.size() > before) {
            EXPECT_EQ(7u, seen.back().id);
            EXPECT_EQ(static_cast<LPARAM>(MAKELONG(MOD_CONTROL | MOD_SHIFT, 'Y')),
                      seen.back().lparam);
        }
        if (c.lock) other.Tap(c.lock);
    }
    // Ctrl+Y alone is another combination.
    const size_t before = seen.size();
    Press({VK_CONTROL, 'Y'});
    Press({VK_CONTROL, VK_SHIFT, 'Y'});
    ASSERT_TRUE(LoopUntil([&] { return seen.size() > before; }));
    EXPECT_EQ(before + 1, seen.size());
    EXPECT_TRUE(UnregisterHotKey(window, 7));
}

TEST_F(HotKeysOnX, ACombinationHeldByAnotherClientIsReportedAsTaken) {
    OtherClient other;
    ASSERT_TRUE(other.Grab(kXkK, kControl | kMod1));
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(window, 1, MOD_CONTROL | MOD_ALT, 'K'));
    EXPECT_EQ(ERROR_HOTKEY_ALREADY_REGISTERED, GetLastError());
    // Only the other client's variant was held: ours were all given back, so the other client
    // can now take the Caps Lock variant itself.
    EXPECT_TRUE(other.Grab(kXkK, kControl | kMod1 | kLock));
    other.Ungrab(kXkK, kControl | kMod1 | kLock);
    other.Ungrab(kXkK, kControl | kMod1);

    EXPECT_TRUE(RegisterHotKey(window, 1, MOD_CONTROL | MOD_ALT, 'K')) << GetLastError();
}

TEST_F(HotKeysOnX, RegisteredVariantsAreHeldUntilUnregistered) {
    OtherClient other;
    const std::uint16_t base = kControl | kShift;
    const std::uint16_t variants[] = {base, static_cast<std::uint16_t>(base | kLock),
                                      static_cast<std::uint16_t>(base | kMod2),
                                      static_cast<std::uint16_t>(base | kLock | kMod2)};
    ASSERT_TRUE(RegisterHotKey(window, 3, MOD_CONTROL | MOD_SHIFT, VK_F1 + 6));
    for (std::uint16_t m : variants)
        EXPECT_FALSE(other.Grab(kXkF7, m)) << "mask " << m;

    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(window, 4, MOD_CONTROL | MOD_SHIFT, VK_F1 + 6));
    EXPECT_EQ(ERROR_HOTKEY_ALREADY_REGISTERED, GetLastError());
    EXPECT_FALSE(RegisterHotKey(window, 3, MOD_ALT, 'Q'));
    EXPECT_EQ(ERROR_HOTKEY_ALREADY_REGISTERED, GetLastError());

    EXPECT_TRUE(UnregisterHotKey(window, 3));
    for (std::uint16_t m : variants) {
        EXPECT_TRUE(other.Grab(kXkF7, m)) << "mask " << m;
        other.Ungrab(kXkF7, m);
    }
    EXPECT_FALSE(UnregisterHotKey(window, 3));
    EXPECT_EQ(ERROR_HOTKEY_NOT_REGISTERED, GetLastError());
}

} // namespace
