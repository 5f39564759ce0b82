// A themed button pressed by the real mouse on a real X server (xdotool, as a person's hand):
// while the left button is held over it the face shows the pressed look (its picture two
// pixels further right and down than at rest), the release clicks it once and the face comes
// back; a press that leaves the button before the release does not click.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/ibutton.h"
#include "controls/iform.h"
#include "controls/testpicture_testing.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"

namespace {

void Settle(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

template <class Fn> bool SettleUntil(Fn&& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    return done();
}

// Runs xdotool with the arguments; gives whether it succeeded.
bool Xdotool(std::initializer_list<std::string> args) {
    std::vector<const char*> argv{"xdotool"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int pid = 0;
    int code = -1;
    if (rtl_spawn(argv.data(), rtl_spawn_options(), &pid) != 0) return false;
    return rtl_spawn_wait(pid, 10000, &code) == 1 && code == 0;
}

TColor PictureAt(int x, int y) {
    return static_cast<TColor>(RGB(x * 6, y * 6, 100));
}

struct Clicks {
    int count = 0;
    void Click(TObject*) { count++; }
};

class RealPress : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        TBitmap tile;
        tile.SetSize(40, 40);
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++)
                tile.Canvas()->SetPixel(x, y, PictureAt(x, y));
        picture->SetGraphic(&tile);
        form = std::make_unique<TIForm>(nullptr);
        form->SetCaption("Press");
        form->SetBounds(100, 100, 400, 300);
        form->BackPicture = picture;
        button = new IButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(60, 60, 120, 32);
        button->SetCaption("Send");
        button->BackPicture = picture;
        button->OnClick = TNotifyEvent(&clicks, &Clicks::Click);
        form->Show();
        Settle(300);
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", "10", "10"}));
        Settle(100);
    }
    void TearDown() override {
        if (button) Xdotool({"mouseup", "1"});
    }
    // The face of the button at a point of the form's client area.
    TColor Face(int x, int y) {
        std::unique_ptr<TBitmap> image(form->GetFormImage());
        return image->Canvas()->Pixel(x, y);
    }
    void PointerTo(int x, int y) {
        TPoint p = button->ClientToScreen(TPoint(x, y));
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}));
    }
    TestPicture picture;
    std::unique_ptr<TIForm> form;
    IButton* button = nullptr;
    Clicks clicks;
};

TEST_F(RealPress, TheHeldButtonShowsThePressedLookAndTheReleaseClicksOnce) {
    const int x = 60 + 10;
    const int y = 60 + 8;
    const TColor rest = Face(x, y);
    const TColor pressed_should = Face(x - 2, y - 2); // the picture two pixels on
    ASSERT_NE(rest, pressed_should);
    PointerTo(10, 8);
    Settle(100);
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    EXPECT_TRUE(SettleUntil([&] { return Face(x, y) == pressed_should; }));
    EXPECT_EQ(clicks.count, 0); // not before the release
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    EXPECT_TRUE(SettleUntil([&] { return clicks.count == 1; }));
    EXPECT_TRUE(SettleUntil([&] { return Face(x, y) == rest; }));
    Settle(200);
    EXPECT_EQ(clicks.count, 1);
}

TEST_F(RealPress, ReleasedElsewhereItComesBackWithoutAClick) {
    const int x = 60 + 10;
    const int y = 60 + 8;
    const TColor rest = Face(x, y);
    const TColor pressed_should = Face(x - 2, y - 2);
    PointerTo(10, 8);
    Settle(100);
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    EXPECT_TRUE(SettleUntil([&] { return Face(x, y) == pressed_should; }));
    PointerTo(300, 8); // off the button, held
    EXPECT_TRUE(SettleUntil([&] { return Face(x, y) == rest; }));
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    Settle(300);
    EXPECT_EQ(clicks.count, 0);
}

} // namespace
