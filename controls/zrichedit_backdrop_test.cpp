// The rich edit with links over a background picture: a transparent one shows the form's
// picture behind its text, also where a longer text stood before; an opaque one keeps its
// colour; a parent painting its own picture leaves a transparent rich edit's rectangle to it
// and marks its background dirty; the painting cycle's flags; drawing held while painting is
// not allowed.
#include "controls/zrichedit.h"

#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"
#include "controls/formpaint.h"
#include "platform/vcl/extctrls.h"

namespace {

class RichBackdrop : public Backdrop {
  protected:
    ZRichEdit* MakeRich(bool transparent, const TRect& r) {
        auto* rich = new ZRichEdit(form.get());
        rich->SetParent(form.get());
        rich->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        rich->SetReadOnly(true);
        rich->SetColor(clWhite);
        rich->SetTransparent(transparent);
        rich->BackPicture = picture;
        return rich;
    }
    static void SetText(ZRichEdit* rich, const char* text) {
        rich->LinksSetText(text, true, false, false, clBlack, clBlack, clRed);
    }
};

TEST_F(RichBackdrop, ATransparentRichEditShowsThePictureBehindItsTextAndNoRemainsAfterAChange) {
    ZRichEdit* rich = MakeRich(true, TRect(20, 20, 260, 140));
    SetText(rich, "WWWWWWWWWWWWWWWWWW\nWWWWWWWWWWWWWWWWWW\nWWWWWWWWWWWWWWWWWW");
    auto before = Grab();
    ASSERT_FALSE(Empty(InkOf(before.get(), TRect(150, 20, 260, 140), clBlack)));
    // Below the three lines, inside the frame, the picture on the form's grid.
    EXPECT_TRUE(PictureIn(before.get(), TRect(40, 110, 240, 130)));

    SetText(rich, "ab www.example.com");
    auto changed = Grab();
    EXPECT_FALSE(Empty(InkOf(changed.get(), TRect(20, 20, 50, 50), clBlack)));
    EXPECT_FALSE(Empty(InkOf(changed.get(), TRect(50, 20, 200, 50), clRed))) << "the link";
    // Where the long lines stood, only the picture shows now.
    EXPECT_TRUE(PictureIn(changed.get(), TRect(40, 60, 240, 130)));
    EXPECT_TRUE(PictureIn(changed.get(), TRect(200, 26, 240, 40)));
    EXPECT_TRUE(rich->PaintedOnce);
}

TEST_F(RichBackdrop, AnOpaqueRichEditKeepsItsColourAndTransparencyWaitsForANewWindow) {
    ZRichEdit* rich = MakeRich(false, TRect(20, 20, 260, 140));
    SetText(rich, "ab");
    auto opaque = Grab();
    EXPECT_FALSE(PictureIn(opaque.get(), TRect(40, 80, 240, 130)));
    EXPECT_EQ(static_cast<TColor>(ColorToRGB(clWhite)), opaque->Canvas()->Pixel(120, 100));

    rich->SetTransparent(true); // stored only
    auto still = Grab();
    EXPECT_EQ(static_cast<TColor>(ColorToRGB(clWhite)), still->Canvas()->Pixel(120, 100));

    rich->MyDestroyHandle();
    rich->MyCreateHandle();
    EXPECT_FALSE(rich->PaintedOnce) << "a new window starts the painting cycle again";
    auto shown = Grab();
    EXPECT_TRUE(PictureIn(shown.get(), TRect(40, 80, 240, 130)));
    EXPECT_EQ(rich->ShownText, AnsiString("ab"));
}

TEST_F(RichBackdrop, WhilePaintingIsHeldTheOldLookStaysAndComesRightAfterwards) {
    ZRichEdit* rich = MakeRich(true, TRect(20, 20, 260, 140));
    SetText(rich, "WWWWWWWWWWWWWWWWWW");
    auto before = Grab();
    rich->PaintingAllowed = false;
    rich->Invalidate();
    auto held = Grab();
    EXPECT_TRUE(SameIn(before.get(), held.get(), TRect(20, 20, 260, 140)));
    rich->PaintingAllowed = true;
    SetText(rich, "ab");
    auto after = Grab();
    EXPECT_TRUE(PictureIn(after.get(), TRect(60, 26, 240, 40)));
}

// A parent's own picture painting: the transparent rich edits among its direct children that
// are visible and have a picture keep their rectangles; each is marked dirty.
TEST(ExcludeTransparentRichEdits, KeepsTheRectanglesOfVisibleRichEditsWithAPicture) {
    DPicture* picture = new DPicture;
    TBitmap tile;
    tile.SetSize(4, 4);
    picture->SetGraphic(&tile);
    TPanel parent(nullptr);
    parent.SetBounds(0, 0, 100, 100);
    auto child = [&](int left, bool with_picture, bool visible) {
        auto* rich = new ZRichEdit(&parent);
        rich->SetParent(&parent);
        rich->SetBounds(left, 10, 20, 30);
        rich->BackPicture = with_picture ? picture : nullptr;
        rich->SetVisible(visible);
        return rich;
    };
    ZRichEdit* kept = child(10, true, true);
    ZRichEdit* no_picture = child(40, false, true);
    ZRichEdit* hidden = child(70, true, false);

    TBitmap bitmap;
    bitmap.SetSize(100, 100);
    bitmap.Canvas()->Brush()->SetColor(clBlue);
    bitmap.Canvas()->FillRect(TRect(0, 0, 100, 100));
    HDC dc = bitmap.Canvas()->Handle();
    ExcludeTransparentRichEdits(&parent, dc);
    bitmap.Canvas()->Brush()->SetColor(clRed);
    bitmap.Canvas()->FillRect(TRect(0, 0, 100, 100));

    const TColor blue = static_cast<TColor>(ColorToRGB(clBlue));
    const TColor red = static_cast<TColor>(ColorToRGB(clRed));
    EXPECT_EQ(blue, bitmap.Canvas()->Pixel(10, 10));
    EXPECT_EQ(blue, bitmap.Canvas()->Pixel(29, 39));
    EXPECT_EQ(red, bitmap.Canvas()->Pixel(30, 20));
    EXPECT_EQ(red, bitmap.Canvas()->Pixel(20, 40));
    EXPECT_EQ(red, bitmap.Canvas()->Pixel(45, 20)) << "no picture";
    EXPECT_EQ(red, bitmap.Canvas()->Pixel(75, 20)) << "hidden";
    EXPECT_TRUE(kept->BackgroundDirty);
    EXPECT_FALSE(no_picture->BackgroundDirty);
    EXPECT_FALSE(hidden->BackgroundDirty);

    ExcludeTransparentRichEdits(nullptr, dc); // nothing
    delete kept;
    delete no_picture;
    delete hidden;
    DPicture::Release(picture);
}

} // namespace
