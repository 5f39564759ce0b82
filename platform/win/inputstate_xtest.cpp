// The user's input state on a real X server (run under xvfb-run): mouse buttons pressed with
// XTest on a window of the program read as down and then as "pressed since the last query",
// by physical button also when the desktop swaps left and right; the time of the last input
// follows real input and the program's settable clock.
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/rtl/clock.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/errors.h"
#include "platform/win/system.h"
#include "platform/win/wndmgr.h"
#include "platform/win/xevents_private.h"

#include <xcb/xcb.h>

namespace {

using qm::vcl::test::LoopUntil;

// Waits until the server has handled every request sent so far on the program's connection.
void Sync() {
    xcb_connection_t* c = qm::x11::Connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Sets the desktop's pointer mapping for buttons 1 to 3; true when the server took it.
bool SetPointerMapping(uint8_t one, uint8_t two, uint8_t three) {
    xcb_connection_t* c = qm::x11::Connection();
    // The server takes only a map of all its buttons: the others keep their place.
    xcb_get_pointer_mapping_reply_t* now =
        xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr);
    if (!now) return false;
    std::vector<uint8_t> map(xcb_get_pointer_mapping_map(now),
                             xcb_get_pointer_mapping_map(now) + now->map_len);
    free(now);
    if (map.size() < 3) return false;
    map[0] = one;
    map[1] = two;
    map[2] = three;
    xcb_set_pointer_mapping_reply_t* reply = xcb_set_pointer_mapping_reply(
        c, xcb_set_pointer_mapping(c, static_cast<uint8_t>(map.size()), map.data()), nullptr);
    const bool ok = reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
    free(reply);
    return ok;
}

// A shown window of the program under the pointer, so that its presses reach the program.
class UnderPointer : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        ASSERT_NE(nullptr, qm::x11::Connection()); // makes the application object
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(100, 100, 200, 200);
        window_->show();
        ASSERT_TRUE(LoopUntil([&] { return window_->isVisible() && window_->windowHandle(); }));
        SetCursorPos(200, 200);
        Sync();
        LoopUntil([] { return false; }, 200);
        for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
            GetAsyncKeyState(vk); // clears what earlier tests left
    }
    void TearDown() override {
        if (qm::x11::Connection()) SetPointerMapping(1, 2, 3);
    }
    // Presses (or releases) with XTest and lets the program read the events it brings.
    void Send(DWORD flags) {
        mouse_event(flags, 0, 0, 0, 0);
        Sync();
        LoopUntil([] { return false; }, 150);
    }

    std::unique_ptr<QWidget> window_;
};

struct ButtonCase {
    const char* what;
    DWORD down, up;
    int vk;
};
const ButtonCase kButtons[] = {
    {"left", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_LBUTTON},
    {"right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, VK_RBUTTON},
    {"middle", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, VK_MBUTTON},
};

TEST_F(UnderPointer, AButtonReadsDownThenPressedSinceTheLastQueryOnceThenUp) {
    EXPECT_EQ(0, GetSystemMetrics(SM_SWAPBUTTON));
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.what);
        Send(c.down);
        EXPECT_EQ(static_cast<SHORT>(0x8001), GetAsyncKeyState(c.vk));
        EXPECT_EQ(static_cast<SHORT>(0x8000), GetAsyncKeyState(c.vk)) << "the low bit is cleared";
        for (const ButtonCase& other : kButtons)
            if (other.vk != c.vk) {
                EXPECT_EQ(0, GetAsyncKeyState(other.vk)) << other.what;
            }
        Send(c.up);
        EXPECT_EQ(0, GetAsyncKeyState(c.vk)) << "pressed before the last query, not since";
        // A whole click between two queries: up now, pressed since.
        Send(c.down);
        Send(c.up);
        EXPECT_EQ(1, GetAsyncKeyState(c.vk));
        EXPECT_EQ(0, GetAsyncKeyState(c.vk));
    }
}

// A left-handed desktop: physical button 1 acts as the right button. The key state stays the
// physical one, and SM_SWAPBUTTON says so, so a caller that swaps finds the right click.
TEST_F(UnderPointer, SwappedButtonsKeepThePhysicalStateAndReportTheSwap) {
    ASSERT_TRUE(SetPointerMapping(3, 2, 1));
    EXPECT_EQ(1, GetSystemMetrics(SM_SWAPBUTTON));
    Qt::MouseButtons seen;
    struct Watch : QObject {
        Qt::MouseButtons* seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress)
                *seen |= static_cast<QMouseEvent*>(e)->button();
            return false;
        }
    } watch;
    watch.seen = &seen;
    window_->installEventFilter(&watch);
    Send(MOUSEEVENTF_LEFTDOWN);
    Send(MOUSEEVENTF_LEFTUP);
    window_->removeEventFilter(&watch);
    EXPECT_EQ(Qt::MouseButtons(Qt::RightButton), seen) << "the window got a right click";
    EXPECT_EQ(1, GetAsyncKeyState(VK_LBUTTON));
    EXPECT_EQ(0, GetAsyncKeyState(VK_RBUTTON));
    Send(MOUSEEVENTF_RIGHTDOWN);
    EXPECT_EQ(static_cast<SHORT>(0x8001), GetAsyncKeyState(VK_RBUTTON));
    EXPECT_EQ(0, GetAsyncKeyState(VK_LBUTTON));
    Send(MOUSEEVENTF_RIGHTUP);
}

DWORD IdleMs() {
    LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
    EXPECT_TRUE(GetLastInputInfo(&info));
    return GetTickCount() - info.dwTime;
}

void TypeShift() {
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    Sync();
}

TEST(LastInputOnX, FollowsRealInputAndTheProgramsClock) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    TypeShift();
    EXPECT_LT(IdleMs(), 5000u) << "input was just made";
    QThread::msleep(300);
    EXPECT_GE(IdleMs(), 300u) << "no input since";

    rtl_clock_set_local(2026, 3, 1, 9, 0, 0, 0);
    const DWORD held = IdleMs();
    EXPECT_GE(held, 300u);
    EXPECT_LT(held, 10000u);
    ASSERT_TRUE(rtl_clock_advance(3600LL * 1000 * 1000));
    EXPECT_EQ(held + 3600u * 1000, IdleMs()) << "an hour on the clock without input";
    QThread::msleep(200);
    TypeShift();
    EXPECT_EQ(0u, IdleMs()) << "input at the held moment";
    ASSERT_TRUE(rtl_clock_advance(5LL * 1000 * 1000));
    EXPECT_EQ(5000u, IdleMs());
    rtl_clock_real();
    EXPECT_LT(IdleMs(), 5000u) << "the system's clock again";
}

TEST(LastInputOnX, AWrongSizeIsRefused) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    LASTINPUTINFO info{sizeof(LASTINPUTINFO) + 4, 0};
    SetLastError(0);
    EXPECT_FALSE(GetLastInputInfo(&info));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(0);
    EXPECT_FALSE(GetLastInputInfo(nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

// Puts the pointer at (x, y) and waits until the server has moved it.
void PointerAt(int x, int y) {
    SetCursorPos(x, y);
    Sync();
}

DWORD LastInput() {
    LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
    EXPECT_TRUE(GetLastInputInfo(&info));
    return info.dwTime;
}

// The query answers for the moment it asked, whatever happened before the answers were taken,
// and its last input is GetLastInputInfo's moment for the same input.
TEST(InputQueryOnX, TheAnswersAreThoseOfTheMomentOfTheQuestions) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    qm::InputQuery query;
    POINT cursor{-1, -1};
    DWORD tick = 0;
    EXPECT_FALSE(query.Take(&cursor, &tick)) << "nothing asked";

    PointerAt(100, 120);
    TypeShift();
    const DWORD typed = LastInput();
    ASSERT_TRUE(query.Ask());
    PointerAt(300, 320);
    QThread::msleep(200);
    TypeShift();
    ASSERT_TRUE(query.Take(&cursor, &tick));
    EXPECT_EQ(100, cursor.x);
    EXPECT_EQ(120, cursor.y);
    EXPECT_EQ(typed, tick) << "the input before the questions, read again";
    EXPECT_FALSE(query.Take(&cursor, &tick)) << "the answers are taken once";

    const DWORD typed_again = LastInput();
    EXPECT_GT(typed_again, typed);
    ASSERT_TRUE(query.Ask());
    ASSERT_TRUE(query.Take(&cursor, &tick));
    EXPECT_EQ(300, cursor.x);
    EXPECT_EQ(320, cursor.y);
    EXPECT_EQ(typed_again, tick);

    // Questions asked again before their answers were taken: the later ones answer.
    ASSERT_TRUE(query.Ask());
    PointerAt(50, 60);
    ASSERT_TRUE(query.Ask());
    ASSERT_TRUE(query.Take(&cursor, &tick));
    EXPECT_EQ(50, cursor.x);
    EXPECT_EQ(60, cursor.y);
}

} // namespace
