// The user's input state without an X server (the offscreen platform): the time of the last
// input is refused with a clear error, the buttons are never swapped, and the mouse buttons'
// state comes from the presses and releases the program's windows receive.
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/win/errors.h"
#include "platform/win/wndmgr.h"
#include "platform/win/xevents_private.h"

namespace {

TEST(InputStateOffscreen, TheLastInputTimeIsRefusedWithAClearError) {
    ASSERT_EQ(nullptr, qm::x11::Connection()) << "runs without an X server";
    LASTINPUTINFO info{sizeof(LASTINPUTINFO), 1234};
    SetLastError(0);
    EXPECT_FALSE(GetLastInputInfo(&info));
    EXPECT_EQ(ERROR_CALL_NOT_IMPLEMENTED, GetLastError());
    EXPECT_EQ(1234u, info.dwTime) << "left alone";
    info.cbSize = 4;
    EXPECT_FALSE(GetLastInputInfo(&info));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(0, GetSystemMetrics(SM_SWAPBUTTON));
}

void SendMouse(QWidget& to, QEvent::Type type, Qt::MouseButton button, quint64 time) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button, held, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(&to, &event);
}

TEST(InputStateOffscreen, ButtonsFollowThePressesTheWindowsReceive) {
    ASSERT_EQ(nullptr, qm::x11::Connection());
    QWidget window;
    window.resize(20, 20);
    window.show();
    const struct {
        const char* what;
        Qt::MouseButton button;
        int vk;
    } cases[] = {{"left", Qt::LeftButton, VK_LBUTTON},
                 {"right", Qt::RightButton, VK_RBUTTON},
                 {"middle", Qt::MiddleButton, VK_MBUTTON}};
    for (const auto& c : cases)
        GetAsyncKeyState(c.vk); // clears what earlier presses of the process left
    quint64 time = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendMouse(window, QEvent::MouseButtonPress, c.button, ++time);
        EXPECT_EQ(static_cast<SHORT>(0x8001), GetAsyncKeyState(c.vk));
        EXPECT_EQ(static_cast<SHORT>(0x8000), GetAsyncKeyState(c.vk));
        for (const auto& other : cases) {
            if (other.vk != c.vk) {
                EXPECT_EQ(0, GetAsyncKeyState(other.vk)) << other.what;
            }
        }
        SendMouse(window, QEvent::MouseButtonRelease, c.button, ++time);
        EXPECT_EQ(0, GetAsyncKeyState(c.vk));
        SendMouse(window, QEvent::MouseButtonPress, c.button, ++time);
        SendMouse(window, QEvent::MouseButtonRelease, c.button, ++time);
        EXPECT_EQ(1, GetAsyncKeyState(c.vk)) << "a click between two queries";
        EXPECT_EQ(0, GetAsyncKeyState(c.vk));
    }
}

} // namespace
