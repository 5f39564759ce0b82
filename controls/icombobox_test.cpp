// The themed combo box: owner drawing taken on by drop-down boxes when their window is made
// (never over a window's handler, never for the simple and owner-drawn styles), its items
// drawn in the highlight and disabled colours over the picture, the face of a drop-down list
// over the form's picture, and the drop-down length fitted to the room on the screen.
#include "controls/icombobox.h"

#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"
#include "controls/testpicture_testing.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kLeft = 20;
constexpr int kTop = 30;

class ComboOverPicture : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        box = new IComboBox(form.get());
        box->SetStyle(csDropDownList);
        box->SetBounds(kLeft, kTop, 160, 24);
        box->Font()->SetColor(clBlack);
        for (const char* s : {"alpha", "beta", "gamma"})
            box->Items()->Add(s);
        box->SetItemIndex(1);
    }

  public:
    void Foreign(TWinControl*, int, const TRect&, TOwnerDrawState) {}

  protected:
    IComboBox* box = nullptr;
};

TEST_F(ComboOverPicture, DropDownBoxesTakeOwnerDrawingWhenTheirWindowIsMade) {
    const TDrawItemEvent foreign(this, &ComboOverPicture::Foreign);
    struct Case {
        TComboBoxStyle style;
        bool foreign;
        bool owner_drawn; // after the window is made
        bool mine;
    };
    const Case cases[] = {
        {csDropDownList, false, true, true},    {csDropDown, false, true, true},
        {csDropDownList, true, true, false},    {csSimple, false, false, false},
        {csOwnerDrawFixed, false, true, false}, {csOwnerDrawVariable, false, true, false},
    };
    for (const Case& c : cases) {
        auto* b = new IComboBox(form.get());
        const TDrawItemEvent mine(b, &IComboBox::MyDrawItem);
        b->SetStyle(c.style);
        if (c.foreign) b->OnDrawItem = foreign;
        EXPECT_FALSE(b->OnDrawItem == mine);
        b->SetParent(form.get());
        b->Handle();
        EXPECT_EQ(c.owner_drawn, b->OwnerDrawn()) << c.style;
        EXPECT_EQ(c.mine, b->OnDrawItem == mine) << c.style;
        EXPECT_EQ(c.foreign, b->OnDrawItem == foreign) << c.style;
        // Switching off leaves a window's handler alone.
        b->SetMyOwnerDraw(false);
        EXPECT_EQ(c.foreign, b->OnDrawItem == foreign) << c.style;
        EXPECT_FALSE(b->OnDrawItem == mine);
        b->SetMyOwnerDraw(true);
        EXPECT_TRUE(c.foreign ? b->OnDrawItem == foreign : b->OnDrawItem == mine) << c.style;
        delete b;
    }
}

TEST_F(ComboOverPicture, ItemsShowTheHighlightAndDisabledColoursOverTheirBackground) {
    box->SetBColor(clRed);
    box->SetFColor(clWhite);
    box->SetDColor(clLime);
    struct Case {
        TOwnerDrawState state;
        bool picture;
        TColor background; // clNone: the picture
        TColor text;
    };
    const Case cases[] = {
        {0, false, clYellow, clBlack},
        {odSelected, false, clRed, clWhite},
        {odDisabled, false, clYellow, clLime},
        {odSelected | odDisabled, false, clRed, clLime}, // disabled wins over selected text
        {0, true, clNone, clBlack},
        {odSelected, true, clNone, clWhite}, // no highlight picture: the picture itself
    };
    box->SetColor(clYellow);
    for (const Case& c : cases) {
        box->BackPicture = c.picture ? static_cast<DPicture*>(picture) : nullptr;
        box->AlignToForm = false;
        TBitmap bitmap;
        bitmap.SetSize(100, 20);
        bitmap.Canvas()->Brush()->SetColor(clBlue);
        bitmap.Canvas()->FillRect(Rect(0, 0, 100, 20));
        box->Canvas()->SetHandle(bitmap.Canvas()->Handle());
        box->MyDrawItem(box, 0, Rect(0, 0, 100, 20), c.state);
        box->Canvas()->SetHandle(nullptr);
        TColor corner = bitmap.Canvas()->Pixel(95, 18);
        if (c.background == clNone)
            EXPECT_EQ(PictureAt(95, 18), corner) << c.state;
        else
            EXPECT_EQ(c.background, corner) << c.state;
        TRect ink = InkOf(&bitmap, TRect(0, 0, 100, 20), c.text);
        ASSERT_FALSE(Empty(ink)) << c.state;
        EXPECT_GE(ink.Left, 2) << c.state;
    }
    // A selected item over the picture takes the highlight picture when one is set.
    TestPicture green;
    {
        TBitmap b;
        b.SetSize(8, 8);
        b.Canvas()->Brush()->SetColor(clGreen);
        b.Canvas()->FillRect(Rect(0, 0, 8, 8));
        green->SetGraphic(&b);
    }
    box->BackPicture = picture;
    box->HighlightBackPicture = green;
    TBitmap bitmap;
    bitmap.SetSize(100, 20);
    box->Canvas()->SetHandle(bitmap.Canvas()->Handle());
    box->MyDrawItem(box, 0, Rect(0, 0, 100, 20), odSelected);
    EXPECT_EQ(clGreen, bitmap.Canvas()->Pixel(95, 18));
    box->MyDrawItem(box, 0, Rect(0, 0, 100, 20), 0);
    EXPECT_EQ(PictureAt(95, 18), bitmap.Canvas()->Pixel(95, 18));
    box->Canvas()->SetHandle(nullptr);
}

TEST_F(ComboOverPicture, TheFaceOfADropDownListShowsItsItemOverTheFormsPicture) {
    box->SetParent(form.get());
    box->BackPicture = picture;
    box->SetFColor(clRed);
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(200, 200, 80, 22);
    Grab();
    other->SetFocus();
    auto grab = Grab();
    TRect face(kLeft, kTop, kLeft + 160, kTop + 24);
    // The item's text in black inside the face, the picture on the form's grid around it
    // (left of the arrow), and no highlight while the box has no focus.
    TRect ink = InkOf(grab.get(), face, clBlack);
    ASSERT_FALSE(Empty(ink));
    EXPECT_EQ(Tiled(kLeft + 100, kTop + 12), grab->Canvas()->Pixel(kLeft + 100, kTop + 12));
    EXPECT_TRUE(Empty(InkOf(grab.get(), face, clRed)));
    // Focused: the face's item shows as selected, its text in the highlight text colour over
    // the picture (there is no highlight picture).
    box->SetFocus();
    grab = Grab();
    EXPECT_FALSE(Empty(InkOf(grab.get(), face, clRed)));
}

TEST_F(ComboOverPicture, TheDropDownLengthFitsTheLargerRoomAboveOrBelow) {
    box->SetParent(form.get());
    struct Case {
        int screen_height;
        int top; // of the box on the screen; the box is 20 high
        int item_height;
        int expected;
    };
    const Case cases[] = {
        {768, 680, 16, 42},     // above: (680 - 5) / 16
        {768, 30, 16, 44},      // below: (768 - 50 - 5) / 16
        {768, 380, 4, 37},      // items under 10 count as 10: above, (380 - 5) / 10
        {200, 80, 16, 10},      // at least 10
        {30000, 100, 10, 1000}, // at most 1000
    };
    for (const Case& c : cases) {
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.height = c.screen_height;
        qm::SetScreenLayout(layout);
        form->SetBounds(0, 0, 400, 300);
        box->SetBounds(kLeft, c.top - form->ClientOrigin().y, 160, 20);
        ASSERT_EQ(c.top, box->ClientToScreen(TPoint(0, 0)).y);
        box->ItemHeight = c.item_height;
        box->DropDownCount = 8;
        box->MyOnDropDown(box);
        EXPECT_EQ(c.expected, box->DropDownCount) << c.screen_height << " " << c.top;
    }
}

} // namespace
