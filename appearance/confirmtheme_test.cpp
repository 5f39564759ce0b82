// The confirmation window of the translation layer shown in a dark scheme, as a person sees
// it: its surfaces in the scheme's window colour, its buttons drawn by themselves in the
// scheme's colours with their pictures left of their captions, and nothing of the class
// library's light grey left on its face.
#include <gtest/gtest.h>

#include <memory>

#include "appearance/theme_testing.h"
#include "controls/ibutton.h"
#include "controls/ipanel.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/application.h"

namespace {

using themetest::CountNear;

// Where a control lies in its form's client grab.
TRect PlaceIn(TControl* control, TCustomForm* form) {
    TPoint at = control->ClientOrigin();
    TPoint origin = form->ClientOrigin();
    int left = at.x - origin.x, top = at.y - origin.y;
    return TRect(left, top, left + control->Width(), top + control->Height());
}

TEST(ConfirmTheme, TheWindowShowsTheSchemeAndItsButtonPictures) {
    themetest::DarkScheme scheme("confirm-theme");
    ConfirmParameters p;
    ConfirmParametersClear(p);
    p.Title = "Themed";
    p.Lines.Add("Restore all the default colour schemes?");
    p.FirstCaption = "Keep mine";
    p.SecondCaption = "Restore";
    p.FirstImageName = scheme.ButtonPicture("ConfirmThemeFirst", 0xFF0000).c_str();
    p.SecondImageName = scheme.ButtonPicture("ConfirmThemeSecond", 0x00FF00).c_str();
    ConfirmCreationCheck();
    ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
    Confirm->Show();
    Application->ProcessMessages();
    Application->ProcessMessages();
    std::unique_ptr<TBitmap> grab(Confirm->GetFormImage());

    // The panels behind the message and the buttons show the scheme's window colour.
    TRect buttons = PlaceIn(Confirm->ButtonPanel, Confirm);
    EXPECT_GT(CountNear(grab.get(), buttons, themetest::kBack, 6), buttons.Width() * 10);
    EXPECT_EQ(CountNear(grab.get(), buttons, static_cast<TColor>(RGB(240, 240, 240)), 6), 0);

    struct Case {
        TButton* button;
        TColor picture;
    };
    for (const Case& c : {Case{Confirm->FirstButton, clRed}, Case{Confirm->SecondButton, clLime}}) {
        SCOPED_TRACE(c.button->Caption().c_str());
        TRect r = PlaceIn(c.button, Confirm);
        // The whole 12 by 12 picture, the face in the scheme's colour, the caption in its text
        // colour, and the caption right of the picture.
        EXPECT_EQ(CountNear(grab.get(), r, c.picture, 0), 144);
        EXPECT_GT(CountNear(grab.get(), r, themetest::kBack, 6), 200);
        int picture_right = -1, text_left = 10000;
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++) {
                TColor shown = grab->Canvas()->Pixel(x, y);
                if (shown == c.picture) picture_right = std::max(picture_right, x);
                if (themetest::Near(shown, themetest::kText, 60))
                    text_left = std::min(text_left, x);
            }
        EXPECT_LT(picture_right, text_left);
        EXPECT_LT(text_left, r.Right);
    }
    Confirm->Hide();
    ConfirmFree();
}

} // namespace
