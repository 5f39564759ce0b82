// A long memo over a picture scrolled by its scroll messages: the text moves, the picture stays
// fixed to the form with no smeared remains of the text that scrolled away, and each scroll
// ends in a whole redraw.
#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"
#include "controls/icommon.h"
#include "controls/iedit.h"
#include "platform/win/messages.h"

namespace {

class ScrolledMemo : public IMemo {
  public:
    using IMemo::IMemo;
    int scrolls = 0;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_VSCROLL) scrolls++;
        IMemo::WndProc(message);
    }
};

TEST_F(Backdrop, AScrolledMemoMovesItsTextOverAFixedPicture) {
    auto* memo = new ScrolledMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(20, 20, 240, 150);
    memo->SetScrollBars(ssVertical);
    memo->BackPicture = picture;
    // Short lines at the left, the first one long: what lies right of the short lines is the
    // picture unless the long line's text stays behind after it scrolled away.
    AnsiString text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\r\n";
    for (int i = 2; i <= 300; ++i)
        text += "ii\r\n";
    memo->SetText(text);
    auto before = Grab();
    ASSERT_FALSE(Empty(InkOf(before.get(), TRect(80, 20, 200, 45), clBlack)));

    for (WPARAM code : {SB_PAGEDOWN, SB_LINEDOWN, SB_PAGEDOWN}) {
        SendMessage(memo->Handle(), WM_VSCROLL, code, 0);
        auto after = Grab();
        EXPECT_GT(SendMessage(memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0) << code;
        // Right of the short lines, inside the frame and left of the bar: the picture alone,
        // where the form's grid puts it.
        EXPECT_TRUE(PictureIn(after.get(), TRect(60, 26, 220, 160))) << code;
        // The short lines' text still shows at the left.
        EXPECT_FALSE(Empty(InkOf(after.get(), TRect(22, 26, 50, 160), clBlack))) << code;
    }
    EXPECT_EQ(memo->scrolls, 3);
    SendMessage(memo->Handle(), WM_VSCROLL, SB_TOP, 0);
    auto top = Grab();
    EXPECT_EQ(SendMessage(memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_FALSE(Empty(InkOf(top.get(), TRect(80, 20, 200, 45), clBlack)));
}

} // namespace
