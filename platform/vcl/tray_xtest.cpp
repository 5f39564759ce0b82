// The notification area on a real X server (run under xvfb-run): a second X client that takes
// the tray selection and announces itself, as a tray host starting on the desktop does, makes
// every top-level window receive "TaskbarCreated"; the icons added before are forgotten, and an
// icon added again is shown in the new tray.
#include "platform/vcl/tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "platform/win/messages.h"
#include "platform/vcl/application_testing.h"

#include <xcb/xcb.h>

namespace {

using qm::vcl::test::LoopUntil;

UINT g_created = 0;
int g_created_seen = 0;

LRESULT TrayProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (g_created && msg == g_created) ++g_created_seen;
    return DefWindowProc(window, msg, wparam, lparam);
}

// A tray host of its own connection: owns the tray selection of its screen and tells the
// root window's listeners so (the freedesktop system tray protocol).
class TrayOwner {
  public:
    TrayOwner() {
        c_ = xcb_connect(nullptr, &screen_);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen_; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        selection_ = Atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screen_)).c_str());
        xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = root_;
        m.type = Atom("MANAGER");
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = selection_;
        m.data.data32[2] = window_;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }
    ~TrayOwner() { xcb_disconnect(c_); }
    TrayOwner(const TrayOwner&) = delete;
    TrayOwner& operator=(const TrayOwner&) = delete;

  private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    xcb_connection_t* c_;
    int screen_ = 0;
    xcb_window_t root_;
    xcb_window_t window_;
    xcb_atom_t selection_;
};

TEST(TrayOnX, ANewTrayOwnerBringsTaskbarCreatedAndShowsTheIconsAddedAgain) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    g_created = RegisterWindowMessageA("TaskbarCreated");
    ASSERT_NE(g_created, 0u);
    WNDCLASSA wc{};
    wc.lpfnWndProc = TrayProc;
    wc.lpszClassName = "TrayIconEventGetter";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "TrayIconEventGetter", "GuiTrayWindow", WS_OVERLAPPEDWINDOW, 0,
                                  0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    NOTIFYICONDATA d{};
    d.cbSize = 88;
    d.hWnd = window;
    d.uID = 1;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = 2227;
    std::strcpy(d.szTip, "Quillmate");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    EXPECT_FALSE(qm::TrayIcons()[0].shown); // no tray on a bare server
    Application->ProcessMessages();
    EXPECT_EQ(g_created_seen, 0);

    TrayOwner owner;
    ASSERT_TRUE(LoopUntil([] { return g_created_seen > 0; }));
    EXPECT_EQ(g_created_seen, 1);
    // The new tray has none of the icons: the program's answer, adding them again, succeeds.
    EXPECT_TRUE(qm::TrayIcons().empty());
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    EXPECT_TRUE(qm::TrayIcons()[0].shown);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    DestroyWindow(window);
    UnregisterClassA("TrayIconEventGetter", nullptr);
}

} // namespace
