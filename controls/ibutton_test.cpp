// The themed button: the arrow-mark trimming of captions, the face drawn over the picture
// (shifted when pressed), the standard look for default colours, the embossed disabled text
// and the focus rectangle.
#include "controls/ibutton.h"

#include <gtest/gtest.h>

#include "controls/testpicture_testing.h"

#include "controls/backdrop_testing.h"
#include "controls/iedit.h"

namespace {

// Checks caption trimming with a table of cases, and the drawn button by its pixels. The later
// tests share a fixture with one button over a tiled picture: they change its state, grab an
// image, and compare single pixels or the rectangle that holds a given colour. Expected positions
// follow from the 120 by 30 button at (40, 30) and the insets used in the drawing. In the table,
// "<< Both >>" shows that one mark at most is removed, and "A >> B" that a mark in the middle
// stays.
TEST(ButtonCaption, TheArrowMarkIsTakenOffEitherEnd) {
    struct Case {
        const char* caption;
        const char* trimmed;
    };
    for (const Case& c : {Case{"<< Back", "Back"}, Case{"<<Back", "Back"}, Case{"< Back", "Back"},
                          Case{"<Back", "Back"}, Case{"More Options >>", "More Options"},
                          Case{"Add >>", "Add"}, Case{"Next>>", "Next"}, Case{"Next >", "Next"},
                          Case{"Next>", "Next"}, Case{"A >> B", "A >> B"}, Case{"Plain", "Plain"},
                          Case{"", ""}, Case{"<< Both >>", "Both >>"}, Case{">>", ""}})
        EXPECT_EQ(IButton::CaptionTrim(c.caption), c.trimmed) << c.caption;
}

// The button is owned by the form, so the tests hold a plain pointer and do not delete it.
class ButtonOverPicture : public Backdrop {
  protected:
    static constexpr int kLeft = 40;
    static constexpr int kTop = 30;
    void SetUp() override {
        Backdrop::SetUp();
        button = new IButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(kLeft, kTop, 120, 30);
        button->BackPicture = picture;
        button->SetCaption("OK");
    }
    IButton* button = nullptr;
};

TEST_F(ButtonOverPicture, TheFaceShowsThePictureOnePixelOffAndTwoFurtherWhenSelected) {
    // Not pressed the grid moves 1 pixel left and up; pressed 1 right and down.
    auto up = Grab();
    // A grid moved one pixel left shows at x what would otherwise stand at x + 1, hence the plus
    // here and the minus once selected.
    for (auto [x, y] : {std::pair{kLeft + 10, kTop + 10}, std::pair{kLeft + 100, kTop + 22}})
        EXPECT_EQ(up->Canvas()->Pixel(x, y), Tiled(x + 1, y + 1)) << x << "," << y;
    // Gives the pressed look without a mouse press, since the drawing treats the flag and the
    // item's selected state alike.
    button->SetButtonSelected(true);
    auto down = Grab();
    for (auto [x, y] : {std::pair{kLeft + 10, kTop + 10}, std::pair{kLeft + 100, kTop + 22}})
        EXPECT_EQ(down->Canvas()->Pixel(x, y), Tiled(x - 1, y - 1)) << x << "," << y;
    // The caption moves 2 pixels right and down with it.
    TRect text_up = InkOf(up.get(), TRect(kLeft + 3, kTop + 3, kLeft + 117, kTop + 27), clBlack);
    TRect text_down =
        InkOf(down.get(), TRect(kLeft + 3, kTop + 3, kLeft + 117, kTop + 27), clBlack);
    // Without any black ink the two position checks below would say nothing about the caption.
    ASSERT_FALSE(Empty(text_up));
    EXPECT_EQ(text_down.Left, text_up.Left + 2);
    EXPECT_EQ(text_down.Top, text_up.Top + 2);
}

TEST_F(ButtonOverPicture,
       AColouredFaceWithoutPictureIsFilledAndDefaultColoursDrawTheStandardButton) {
    button->BackPicture = nullptr;
    button->SetBColor(clAqua);
    auto coloured = Grab();
    EXPECT_EQ(coloured->Canvas()->Pixel(kLeft + 10, kTop + 10), clAqua);
    // With no picture, no selection and standard colours, nothing asks for the button's own
    // drawing any more, so the class library draws it.
    button->SetBColor(clBtnFace);
    auto standard = Grab();
    EXPECT_NE(standard->Canvas()->Pixel(kLeft + 10, kTop + 10), clAqua);
    // The picture's colour at this point under a raised face, with its shift of one pixel, must
    // not show either.
    EXPECT_NE(standard->Canvas()->Pixel(kLeft + 10, kTop + 10), Tiled(kLeft + 11, kTop + 11));
}

TEST_F(ButtonOverPicture, ADisabledCaptionIsGreyOverAWhiteCopyOnePixelLowerRight) {
    button->BackPicture = nullptr;
    // Teal differs from the white, grey and black searched for, so the face is not mistaken for
    // text.
    button->SetBColor(clTeal);
    button->SetDisabledColor1(clWhite);
    button->SetDisabledColor2(clGray);
    button->SetEnabled(false);
    auto grab = Grab();
    // Starts three pixels in, past the two-pixel edges, whose light and dark lines could otherwise
    // count as ink.
    TRect area(kLeft + 3, kTop + 3, kLeft + 117, kTop + 27);
    TRect grey = InkOf(grab.get(), area, clGray);
    TRect white = InkOf(grab.get(), area, clWhite);
    ASSERT_FALSE(Empty(grey));
    EXPECT_EQ(white.Left, grey.Left + 1);
    EXPECT_EQ(white.Top, grey.Top + 1);
    // Black would mean that the caption was also drawn in its enabled colour.
    EXPECT_TRUE(Empty(InkOf(grab.get(), area, clBlack)));
}

TEST_F(ButtonOverPicture, TheFocusedButtonShowsItsFocusRectangleFourPixelsIn) {
    // A second control takes the focus, so that the two grabs differ in whether the button has it.
    auto* other = new IEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(40, 100, 100, 22);
    Grab();
    other->SetFocus();
    auto unfocused = Grab();
    button->SetFocus();
    auto focused = Grab();
    // The dotted rectangle inverts every second pixel of its border; off it nothing changes.
    TRect focus(kLeft + 4, kTop + 4, kLeft + 116, kTop + 26);
    int changed = 0;
    for (int x = focus.Left; x < focus.Right; x++)
        if (focused->Canvas()->Pixel(x, focus.Top) != unfocused->Canvas()->Pixel(x, focus.Top))
            changed++;
    // The border is 112 pixels wide, and with every second one inverted at least 55 must change.
    EXPECT_GE(changed, (focus.Width() - 1) / 2);
    // This strip lies two pixels inside the focus border.
    EXPECT_TRUE(
        SameIn(focused.get(), unfocused.get(), TRect(kLeft + 6, kTop + 6, kLeft + 20, kTop + 24)));
}

TEST_F(ButtonOverPicture, ImagesTakeTheirRoomAndStandForTheArrowMark) {
    TestPicture image;
    TBitmap red;
    red.SetSize(10, 10);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(Rect(0, 0, 10, 10));
    image->SetGraphic(&red);
    button->ImagePicture = image;
    button->SetCaption(">>");
    auto arrow_only = Grab();
    TRect area(kLeft + 2, kTop + 2, kLeft + 118, kTop + 28);
    TRect drawn = InkOf(arrow_only.get(), area, clRed);
    // At the left, 4 pixels in from the text area, centred in height.
    EXPECT_EQ(drawn.Left, kLeft + 1 + 4);
    EXPECT_EQ(drawn.Width(), 10);
    // The text area runs from 1 to 28 in height, so its middle is 14 and a 10-pixel image starts
    // at 9, which is 39 on the form.
    EXPECT_EQ(drawn.Top, kTop + (1 + 28) / 2 - 5);
    EXPECT_TRUE(Empty(InkOf(arrow_only.get(), area, clBlack))); // ">>" became empty
    button->ImageAlignRight = true;
    button->CompactWidth = true;
    button->SetCaption("Add >>");
    auto right = Grab();
    // The text area ends 2 pixels before the button's right edge, and the compact margin takes 1
    // more: 40 + 120 - 2 - 1 = 157.
    EXPECT_EQ(InkOf(right.get(), area, clRed).Right, kLeft + 120 - 2 - 1);
}

} // namespace
