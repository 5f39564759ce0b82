// The themed list box over the form's picture: owner drawing switched on and off by its
// colours, pictures and ellipsis (never over a window's own handler), the selection in the
// highlight colours and hidden while unfocused with HideSelection, the picture scrolling with
// the items, an empty list showing only the picture, and paths shortened in the middle.
#include "controls/ilistbox.h"

#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"
#include "controls/testpicture_testing.h"
#include "platform/vcl/stdctrls.h"

namespace {

constexpr int kLeft = 20;
constexpr int kTop = 30;

class ListOverPicture : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        list = new IListBox(form.get());
        list->SetParent(form.get());
        list->SetBounds(kLeft, kTop, 150, 80);
        list->SetItemHeight(16);
        list->Font()->SetColor(clBlack);
        for (const char* s : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"})
            list->Items()->Add(s);
    }
    // The grab's pixel at a client position of the list.
    static TColor At(TBitmap* grab, int x, int y) {
        return grab->Canvas()->Pixel(kLeft + x, kTop + y);
    }

  public:
    void Foreign(TWinControl*, int, const TRect&, TOwnerDrawState) {}

  protected:
    IListBox* list = nullptr;
};

TEST_F(ListOverPicture, OwnerDrawingFollowsColoursPicturesAndEllipsisButKeepsAForeignHandler) {
    EXPECT_EQ(lbStandard, list->Style());
    EXPECT_FALSE(list->OnDrawItem);
    list->SetHImage(picture); // alone it changes nothing
    EXPECT_EQ(lbStandard, list->Style());
    list->SetHImage(nullptr);
    struct Case {
        void (*change)(IListBox*, DPicture*);
    };
    const Case cases[] = {
        {[](IListBox* l, DPicture*) { l->SetBColor(clRed); }},
        {[](IListBox* l, DPicture*) { l->SetFColor(clLime); }},
        {[](IListBox* l, DPicture* p) { l->SetBImage(p); }},
        {[](IListBox* l, DPicture*) { l->SetPathEllipsis(true); }},
    };
    const TDrawItemEvent mine(list, &IListBox::MyDrawItem);
    for (const Case& c : cases) {
        c.change(list, picture);
        EXPECT_EQ(lbOwnerDrawFixed, list->Style());
        EXPECT_TRUE(list->OnDrawItem == mine);
        // All back to the system's look: standard drawing again.
        list->SetBColor(clHighlight);
        list->SetFColor(clHighlightText);
        list->SetBImage(nullptr);
        list->SetPathEllipsis(false);
        EXPECT_EQ(lbStandard, list->Style());
        EXPECT_FALSE(list->OnDrawItem);
    }
    // A window's own handler is neither replaced nor removed.
    const TDrawItemEvent foreign(this, &ListOverPicture::Foreign);
    list->OnDrawItem = foreign;
    list->SetBColor(clRed);
    EXPECT_TRUE(list->OnDrawItem == foreign);
    list->SetBColor(clHighlight);
    EXPECT_TRUE(list->OnDrawItem == foreign);
}

TEST_F(ListOverPicture, TheSelectionShowsInTheHighlightColoursAndHidesWhileUnfocused) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(200, 200, 80, 22);
    list->SetBColor(clRed);
    list->SetFColor(clWhite);
    list->SetItemIndex(1);
    Grab();
    edit->SetFocus();
    auto grab = Grab();
    // Not hiding: the selected row is red with white text also while the edit has the focus.
    EXPECT_EQ(clRed, At(grab.get(), 120, 16 + 8));
    EXPECT_FALSE(Empty(InkOf(grab.get(), TRect(kLeft, kTop + 16, kLeft + 60, kTop + 32), clWhite)));
    EXPECT_EQ(ColorToRGB(clWindow), ColorToRGB(At(grab.get(), 120, 8)));
    list->HideSelection = true;
    list->Invalidate();
    grab = Grab();
    EXPECT_EQ(ColorToRGB(clWindow), ColorToRGB(At(grab.get(), 120, 16 + 8)));
    // The text in the font's colour (black) on the window colour (white).
    EXPECT_FALSE(Empty(InkOf(grab.get(), TRect(kLeft, kTop + 16, kLeft + 60, kTop + 32), clBlack)));
    list->SetFocus();
    ASSERT_TRUE(list->Focused());
    grab = Grab();
    EXPECT_EQ(clRed, At(grab.get(), 120, 16 + 8));
}

TEST_F(ListOverPicture, ThePictureLiesBehindTheItemsAndScrollsWithThem) {
    list->SetBImage(picture);
    auto grab = Grab();
    // Right of the texts the items show the form's grid unchanged.
    for (int y : {2, 20, 70})
        EXPECT_EQ(Tiled(kLeft + 100, kTop + y), At(grab.get(), 100, y)) << y;
    EXPECT_FALSE(Empty(InkOf(grab.get(), TRect(kLeft, kTop, kLeft + 60, kTop + 16), clBlack)));
    list->SetTopIndex(2);
    grab = Grab();
    for (int y : {2, 20, 70})
        EXPECT_EQ(Tiled(kLeft + 100, kTop + y + 32), At(grab.get(), 100, y)) << y;
    // A selected item without a highlight picture shows the highlight colour; with a tiled
    // one, that picture; with one that is not tiled, the colour again.
    list->SetBColor(clRed);
    list->SetItemIndex(3); // the second row now
    grab = Grab();
    EXPECT_EQ(clRed, At(grab.get(), 100, 16 + 8));
    TestPicture other;
    {
        TBitmap b;
        b.SetSize(8, 8);
        b.Canvas()->Brush()->SetColor(clLime);
        b.Canvas()->FillRect(Rect(0, 0, 8, 8));
        other->SetGraphic(&b);
    }
    list->SetHImage(other);
    list->Invalidate();
    grab = Grab();
    EXPECT_EQ(clLime, At(grab.get(), 100, 16 + 8));
    EXPECT_EQ(Tiled(kLeft + 100, kTop + 2 + 32), At(grab.get(), 100, 2));
    other->Tiled = false;
    list->Invalidate();
    grab = Grab();
    EXPECT_EQ(clRed, At(grab.get(), 100, 16 + 8));
}

TEST_F(ListOverPicture, AnEmptyListShowsOnlyThePicture) {
    list->SetBImage(picture);
    list->Items()->Clear();
    auto grab = Grab();
    EXPECT_TRUE(PictureIn(grab.get(), TRect(kLeft, kTop, kLeft + 150, kTop + 80)));
}

TEST_F(ListOverPicture, PathEllipsisShortensLongItemsInTheMiddleWithinFivePixels) {
    list->Items()->Clear();
    list->Items()->Add("/home/someone/a/rather/long/folder/name/that/goes/on/file.txt");
    list->Items()->Add("short");
    list->SetPathEllipsis(true);
    auto grab = Grab();
    TRect ink = InkOf(grab.get(), TRect(kLeft, kTop, kLeft + 150, kTop + 16), clBlack);
    ASSERT_FALSE(Empty(ink));
    EXPECT_GE(ink.Left, kLeft + 5);
    EXPECT_LE(ink.Right, kLeft + 150 - 5);
    // The file name at the end is kept: the ink reaches near the right edge.
    EXPECT_GE(ink.Right, kLeft + 150 - 5 - 12);
    TRect second = InkOf(grab.get(), TRect(kLeft, kTop + 16, kLeft + 150, kTop + 32), clBlack);
    EXPECT_GE(second.Left, kLeft + 5);
    EXPECT_LE(second.Right, kLeft + 60);
}

} // namespace
