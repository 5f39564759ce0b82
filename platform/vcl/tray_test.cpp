// Tests of the notification area without a tray (offscreen): the icon table's rules for adding,
// changing and removing, the tip field read safely, and clicks posted to the owning window as
// its callback messages in the API's order.
#include "platform/vcl/tray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/win/messages.h"

namespace {

// At namespace scope because the window procedure is a plain function and cannot reach the
// fixture.
std::vector<std::pair<WPARAM, LPARAM>> clicks;

LRESULT TrayProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    // 2227 is the callback message that Record sets; other messages only get the default handling.
    if (msg == 2227) clicks.emplace_back(wparam, lparam);
    return DefWindowProc(window, msg, wparam, lparam);
}

class Tray : public testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = TrayProc;
        wc.lpszClassName = "TrayTestWindow";
        // The result is not checked: the class is not unregistered after a test, so from the
        // second test on the name is already taken.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "TrayTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
        clicks.clear();
    }
    void TearDown() override {
        // The icon table lives as long as the process, so an icon left by one test would show up
        // in the next. The tests add only ids 1 and 2, and deleting one that is not there just
        // gives FALSE.
        NOTIFYICONDATA d = Record(1, "");
        Shell_NotifyIcon(NIM_DELETE, &d);
        d.uID = 2;
        Shell_NotifyIcon(NIM_DELETE, &d);
        DestroyWindow(window);
    }
    NOTIFYICONDATA Record(UINT id, const char* tip) {
        NOTIFYICONDATA d{};
        d.cbSize = 88;
        d.hWnd = window;
        d.uID = id;
        d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        d.uCallbackMessage = 2227;
        // At most 63 bytes are copied into the zeroed record, so the tip made here ends in a zero
        // byte.
        std::strncpy(d.szTip, tip, sizeof d.szTip - 1);
        return d;
    }
    HWND window = nullptr;
};

TEST_F(Tray, AddChangeAndRemoveFollowTheApisRules) {
    NOTIFYICONDATA d = Record(1, "Quillmate");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d)); // not there yet
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d)); // already there
    auto icons = qm::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Quillmate");
    EXPECT_EQ(icons[0].callback_message, 2227u);
    EXPECT_FALSE(icons[0].shown); // no tray offscreen: kept, not shown
    NOTIFYICONDATA tip_only = Record(1, "3 new messages");
    tip_only.uFlags = NIF_TIP;
    // A decoy: NIF_MESSAGE is not set, so the 9 must be ignored.
    tip_only.uCallbackMessage = 9;
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &tip_only));
    icons = qm::TrayIcons();
    EXPECT_EQ(icons[0].tip, "3 new messages");
    EXPECT_EQ(icons[0].callback_message, 2227u); // not named in uFlags
    NOTIFYICONDATA second = Record(2, "two");
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &second));
    EXPECT_EQ(qm::TrayIcons().size(), 2u);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    EXPECT_EQ(qm::TrayIcons()[0].id, 2u);
}

TEST_F(Tray, BadRecordsAndWindowsAreRefused) {
    NOTIFYICONDATA d = Record(1, "x");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, nullptr));
    // Neither 88 nor the record's real size, which the 64-byte tip alone puts above 40.
    d.cbSize = 40;
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));
    d.cbSize = sizeof(NOTIFYICONDATA);
    // The size is now accepted, so it is the unknown message 7 that gets refused.
    EXPECT_FALSE(Shell_NotifyIcon(7, &d));
    HWND gone =
        CreateWindowExA(0, "TrayTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // The handle is not null but its window has been destroyed, so the refusal comes from the
    // live-window test and not the null test.
    d.hWnd = gone;
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));
    EXPECT_TRUE(qm::TrayIcons().empty());
}

TEST_F(Tray, TheTipIsReadWithinItsFieldAndNeverEndsInACutCharacter) {
    // Each case pairs the raw bytes of the field with the tip that must come out. Cases two and
    // three end within a character and lose it; the fourth ends exactly with one and keeps it.
    struct Case {
        std::string field; // the 64 bytes, zero-padded
        std::string tip;
    } cases[] = {
        {std::string(64, 'a'), std::string(64, 'a')},          // no zero byte: the field
        {std::string(63, 'a') + "\xC3", std::string(63, 'a')}, // cut after a lead byte
        {std::string(62, 'a') + "\xE2\x82", std::string(62, 'a')},
        {std::string(61, 'a') + "\xE2\x82\xAC", std::string(61, 'a') + "\xE2\x82\xAC"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        NOTIFYICONDATA d = Record(1, "");
        std::memset(d.szTip, 0, sizeof d.szTip);
        // Copies up to the full 64 bytes directly, because Record's strncpy would stop at 63 and a
        // field without a zero byte could not be made.
        std::memcpy(d.szTip, c.field.data(), std::min<size_t>(64, c.field.size()));
        ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
        EXPECT_EQ(qm::TrayIcons().at(0).tip, c.tip) << c.field.size();
        // Without this the next NIM_ADD for id 1 would be refused as a duplicate, and at(0) would
        // still be the old tip.
        Shell_NotifyIcon(NIM_DELETE, &d);
    }
}

TEST_F(Tray, ClicksArePostedAsCallbackMessagesInTheApisOrder) {
    NOTIFYICONDATA d = Record(1, "x");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    qm::TrayActivated(window, 1, qm::TrayAction::kClick);
    qm::TrayActivated(window, 1, qm::TrayAction::kDoubleClick);
    qm::TrayActivated(window, 1, qm::TrayAction::kContext);
    qm::TrayActivated(window, 1, qm::TrayAction::kMiddleClick);
    qm::TrayActivated(window, 5, qm::TrayAction::kClick); // no such icon
    EXPECT_TRUE(clicks.empty());                          // posted, not sent
    // The posted messages reach TrayProc only when the queue is run.
    Application->ProcessMessages();
    // Four actions with two messages each make eight entries; the click on id 5 adds none.
    // Comparing the whole vector also checks the order.
    std::vector<std::pair<WPARAM, LPARAM>> expect = {
        {1, WM_LBUTTONDOWN}, {1, WM_LBUTTONUP}, {1, WM_LBUTTONDBLCLK}, {1, WM_LBUTTONUP},
        {1, WM_RBUTTONDOWN}, {1, WM_RBUTTONUP}, {1, WM_MBUTTONDOWN},   {1, WM_MBUTTONUP},
    };
    EXPECT_EQ(clicks, expect);
}

} // namespace
