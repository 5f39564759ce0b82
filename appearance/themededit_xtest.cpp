// A themed edit over the scheme's text-area picture clicked and typed into with the real
// mouse and keyboard of an X server: the picture stays behind its text while it has the focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "controls/backdrop_testing.h"
#include "controls/iedit.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/controls.h"
#include "platform/win/input.h"

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

// Gives an edit its picture through a colour scheme written to temporary files, then drives it
// with real pointer and key events and checks the pixels. The fixture writes the scheme, puts the
// edit on the form, applies the scheme and waits for a foreground window; the test then clicks,
// types and grabs an image after each. Input takes effect only as the message loop runs, so the
// loop is run before a result is read.
std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

class ThemedEditInput : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        std::string file = Temp("edit-input.bmp");
        picture->Bitmap()->SaveToFile(file.c_str());
        std::string colours = "colors";
        // Slot i gets 0x303000 + i, written in decimal: 3158016 for slot 0, 3158017 for slot 1.
        for (int i = 0; i < COLOR_SLOTS; ++i)
            colours += " " + std::to_string(0x303000 + i);
        std::ofstream(Temp("edit-input-default.txt"), std::ios::binary)
            << "*name Look\n"
            << colours << "\nbackground_image 1 " << file
            << "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 1 1 0 0 0 0\n";
        std::ofstream(Temp("edit-input-user.txt"), std::ios::binary) << "";
        PreviewingColors = false;
        // The streams above are temporaries, closed at the end of their statements, so both files
        // are complete by now.
        AppearanceInit(Temp("edit-input-user.txt").c_str(), Temp("edit-input-default.txt").c_str());
        form->BackPicture.Reset();
        edit = new IEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(10, 10, 150, 24);
        edit->SetText("ab");
        ApplyAppearance(form.get());
        Mouse->SetCursorPos(TPoint(5, 5));
        form->Show();
        ASSERT_TRUE(LoopUntil([&] { return GetForegroundWindow() != nullptr; }));
        RunLoopFor(200);
    }
    void TearDown() override {
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        Backdrop::TearDown();
    }
    IEdit* edit = nullptr;
};

TEST_F(ThemedEditInput, TheClickedAndTypedEditKeepsThePicture) {
    ASSERT_TRUE(edit->BackPicture);
    // Well to the right of the two letters, so the click leaves the caret behind them and the key
    // gives "abc".
    Mouse->SetCursorPos(edit->ClientToScreen(TPoint(100, 12)));
    RunLoopFor(60);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    ASSERT_TRUE(LoopUntil([&] { return edit->Focused(); }, 5000));
    RunLoopFor(300);
    auto clicked = Grab();
    // The edit covers x 10 to 160 and y 10 to 34, so this rectangle lies inside it, clear of the
    // text at its left.
    EXPECT_TRUE(PictureIn(clicked.get(), TRect(60, 24, 150, 32)));
    keybd_event('C', 0, 0, 0);
    keybd_event('C', 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(LoopUntil([&] { return edit->Text() == "abc"; }, 5000));
    RunLoopFor(300);
    auto typed = Grab();
    EXPECT_TRUE(PictureIn(typed.get(), TRect(60, 24, 150, 32)));
}

} // namespace
