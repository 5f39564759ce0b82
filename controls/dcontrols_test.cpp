// The older controls, read back from grabs over the backdrop form: the button in its own
// colours (face, disabled caption, standard drawing with the standard colours); the
// transparent check box showing the picture behind it; the header sections in their colour
// with arrows, and the styles that follow.
#include "controls/dcontrols.h"

#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"

namespace {

// Pixels hold real RGB values, while a TColor may be a system colour constant; expected colours
// are resolved here before they are compared.
TColor Rgb(TColor c) {
    return static_cast<TColor>(ColorToRGB(c));
}

// Grabs are read in the form's coordinates, so a point x,y of a control placed here is found at
// kLeft + x, kTop + y.
constexpr int kLeft = 40;
constexpr int kTop = 40;

class OlderControls : public Backdrop {};

TEST_F(OlderControls, TheButtonDrawsItsOwnColoursAndTheStandardOnesAreTheLibrarys) {
    // The form owns the button and deletes it, hence no delete in the test; the other controls
    // below are made the same way.
    auto* button = new DButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(kLeft, kTop, 120, 30);
    button->SetCaption("Press");
    button->SetBColor(clAqua);
    auto coloured = Grab();
    // This point lies inside the two-pixel edge and left of the centred caption, so only the fill
    // can colour it.
    EXPECT_EQ(coloured->Canvas()->Pixel(kLeft + 10, kTop + 10), Rgb(clAqua));
    EXPECT_FALSE(
        Empty(InkOf(coloured.get(), TRect(kLeft + 3, kTop + 3, kLeft + 117, kTop + 27), clBlack)))
        << "the caption in the font colour";
    // The raised edge: light at the top left, dark at the bottom right.
    EXPECT_NE(coloured->Canvas()->Pixel(kLeft, kTop + 15), Rgb(clAqua));
    // 119 is the last column of the 120-pixel button.
    EXPECT_NE(coloured->Canvas()->Pixel(kLeft + 119, kTop + 15), Rgb(clAqua));

    button->SetBColor(clTeal);
    // White, grey and teal differ from one another and from the black font colour, so each part of
    // the disabled drawing can be found by its ink.
    button->SetDisabledColor1(clWhite);
    button->SetDisabledColor2(clGray);
    button->SetEnabled(false);
    auto disabled = Grab();
    const TRect area(kLeft + 3, kTop + 3, kLeft + 117, kTop + 27);
    const TRect grey = InkOf(disabled.get(), area, clGray);
    const TRect white = InkOf(disabled.get(), area, clWhite);
    ASSERT_FALSE(Empty(grey));
    // Both copies have the same shape, so the bounds of the white ink start one pixel right of and
    // below those of the grey.
    EXPECT_EQ(white.Left, grey.Left + 1);
    EXPECT_EQ(white.Top, grey.Top + 1);
    EXPECT_TRUE(Empty(InkOf(disabled.get(), area, clBlack)));

    button->SetEnabled(true);
    // With the standard face colour back, WndProc leaves the drawing to TBitBtn. Its exact look is
    // not checked, only that neither earlier colour remains.
    button->SetBColor(clBtnFace);
    auto standard = Grab();
    EXPECT_NE(standard->Canvas()->Pixel(kLeft + 10, kTop + 10), Rgb(clTeal));
    EXPECT_NE(standard->Canvas()->Pixel(kLeft + 10, kTop + 10), Rgb(clAqua));
}

TEST_F(OlderControls, TheCheckBoxShowsWhatLiesBehindIt) {
    auto* box = new DCheckBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(kLeft, kTop, 200, 24);
    box->SetCaption("Remember");
    auto grab = Grab();
    // Right of the caption: the form's picture, not a face colour.
    EXPECT_TRUE(PictureIn(grab.get(), TRect(kLeft + 150, kTop + 2, kLeft + 198, kTop + 22)));
    EXPECT_FALSE(
        Empty(InkOf(grab.get(), TRect(kLeft + 15, kTop, kLeft + 150, kTop + 24), clBlack)));
    // The box erases nothing itself, so the longer caption disappears only if the picture behind
    // it is painted again.
    box->SetCaption("R");
    auto changed = Grab();
    EXPECT_TRUE(PictureIn(changed.get(), TRect(kLeft + 60, kTop + 2, kLeft + 198, kTop + 22)))
        << "no remains of the longer caption";
}

TEST_F(OlderControls, HeaderSectionsInTheirColourWithArrowsAndTheirStyles) {
    auto* header = new DHeaderControl(form.get());
    header->SetParent(form.get());
    header->SetBounds(0, 0, 300, 20);
    for (const char* caption : {"Subject of the message", "From"}) {
        THeaderSection* s = header->Sections()->Add();
        s->SetText(caption);
        s->SetWidth(100);
    }
    // The sections were added after construction, so their styles are worked out here; without
    // arrows and in clBtnFace they are text.
    header->CheckOwnerDraw();
    EXPECT_EQ(header->Sections()->Items(0)->Style(), hsText);
    header->SetArrow(1, 1);
    EXPECT_EQ(header->Sections()->Items(1)->Style(), hsOwnerDraw);
    EXPECT_EQ(header->Sections()->Items(0)->Style(), hsText);
    header->SetArrow(100, 1); // none: ignored
    // A colour other than clBtnFace makes every section owner-drawn, even section 0, which has no
    // arrow.
    header->SetBColor(clAqua);
    EXPECT_EQ(header->Sections()->Items(0)->Style(), hsOwnerDraw);
    // The arrow colours play no part in the choice of style, so they are set directly, without
    // CheckOwnerDraw.
    header->ArrowLightColor = clLime;
    header->ArrowDarkColor = clRed;
    auto grab = Grab();
    EXPECT_EQ(grab->Canvas()->Pixel(50, 3), Rgb(clAqua));
    // The arrow of section 1, centred 9 pixels in from its right edge.
    EXPECT_FALSE(Empty(InkOf(grab.get(), TRect(185, 4, 198, 16), clLime)));
    EXPECT_FALSE(Empty(InkOf(grab.get(), TRect(185, 4, 198, 16), clRed)));
    // The same window as for section 1, moved 100 pixels left to section 0.
    EXPECT_TRUE(Empty(InkOf(grab.get(), TRect(85, 4, 98, 16), clLime))) << "no arrow on 0";
    // The cut caption of section 0 fits the section less 12 pixels.
    const TRect ink = InkOf(grab.get(), TRect(1, 1, 100, 19), clBlack);
    ASSERT_FALSE(Empty(ink));
    // The bound is 94: the 88 pixels of room that DDrawSection reckons for a 100-pixel section
    // without an arrow, after 6 at the left.
    EXPECT_LE(ink.Right, 6 + 100 - 12);
    // Section 1 stays owner-drawn because its arrow is still stored.
    header->SetBColor(clBtnFace);
    EXPECT_EQ(header->Sections()->Items(0)->Style(), hsText);
    EXPECT_EQ(header->Sections()->Items(1)->Style(), hsOwnerDraw);
}

TEST_F(OlderControls, TabsInTheirColourWithBoldCaptionsForTagsAboveZero) {
    auto* pages = new DPageControl(form.get());
    pages->SetParent(form.get());
    pages->SetBounds(10, 10, 370, 200);
    pages->SetTabWidth(110);
    pages->SetBColor(clAqua);
    // The captions are equal, so any difference in width comes from the weight. The plain tabs
    // after the bold one also show that bold does not carry over.
    for (int tag : {1, 0, -1}) {
        auto* sheet = new TTabSheet(form.get());
        sheet->SetPageControl(pages);
        sheet->SetCaption("Mailbox");
        sheet->Tag = tag;
    }
    auto grab = Grab();
    // TabRect is relative to the page control, which sits at 10,10 on the form, hence the added
    // 10; the inset keeps the tab's border out of the ink.
    auto ink = [&](int i) {
        const TRect r = pages->TabRect(i);
        return InkOf(grab.get(),
                     TRect(10 + r.Left + 3, 10 + r.Top + 3, 10 + r.Right - 3, 10 + r.Bottom - 2),
                     clBlack);
    };
    const TRect r0 = pages->TabRect(0);
    EXPECT_EQ(grab->Canvas()->Pixel(10 + r0.Left + 5, 10 + r0.Top + 4), Rgb(clAqua));
    ASSERT_FALSE(Empty(ink(1)));
    EXPECT_GT(ink(0).Width(), ink(1).Width()) << "Tag above 0: bold";
    EXPECT_EQ(ink(2).Width(), ink(1).Width()) << "Tag below 0: plain";
    for (int i = 0; i < 3; i++) {
        const TRect r = pages->TabRect(i);
        EXPECT_NEAR((ink(i).Left + ink(i).Right) / 2, 10 + (r.Left + r.Right) / 2, 2) << i;
    }
}

TEST_F(OlderControls, TheHotKeyBoxNamesItsShortcutAndKeepsItsTextToItself) {
    auto* box = new DHotKey(form.get());
    box->SetParent(form.get());
    box->SetBounds(kLeft, kTop, 150, 24);
    box->SetHotKey(ShortCut('K', ssCtrl));
    EXPECT_EQ(box->HotKeyToText(box->HotKey()), ShortCutToText(ShortCut('K', ssCtrl)));
    EXPECT_EQ(box->HotKeyToText(0), AnsiString("None"));
    // Text sent straight to the window must not alter the stored shortcut.
    box->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    EXPECT_EQ(box->HotKey(), ShortCut('K', ssCtrl));
}

} // namespace
