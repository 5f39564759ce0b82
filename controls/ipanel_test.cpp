// The themed containers: tab captions bold by their sheets' Tags (hidden tabs skipped), the
// panel's caption centred over its picture, and the scroll box's picture moving with its
// content.
#include "controls/ipanel.h"

#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"

namespace {

class PagesOverPicture : public Backdrop {
  protected:
    void SetUp() override {
        Backdrop::SetUp();
        pages = new IPageControl(form.get());
        pages->SetParent(form.get());
        pages->SetBounds(10, 10, 370, 200);
        pages->SetTabWidth(110);
        for (int tag : {-1, 0, 5}) {
            auto* sheet = new ITabSheet(form.get());
            sheet->SetPageControl(pages);
            sheet->SetCaption("Mailbox");
            sheet->Tag = tag;
        }
    }
    // The black pixels of visible tab i, in the form's coordinates.
    TRect TabInk(TBitmap* grab, int i) {
        TRect r = pages->TabRect(i);
        return InkOf(grab,
                     TRect(10 + r.Left + 3, 10 + r.Top + 3, 10 + r.Right - 3, 10 + r.Bottom - 2),
                     clBlack);
    }
    int TabCentre(int i) {
        TRect r = pages->TabRect(i);
        return 10 + (r.Left + r.Right) / 2;
    }
    IPageControl* pages = nullptr;
};

TEST_F(PagesOverPicture, TagsMakeTheWholeCaptionOrItsEndBoldAndKeepItCentred) {
    auto grab = Grab();
    TRect bold = TabInk(grab.get(), 0);
    TRect normal = TabInk(grab.get(), 1);
    TRect part = TabInk(grab.get(), 2);
    ASSERT_FALSE(Empty(normal));
    EXPECT_GT(bold.Width(), normal.Width());
    EXPECT_GT(part.Width(), normal.Width());
    EXPECT_LT(part.Width(), bold.Width());
    for (int i = 0; i < 3; i++) {
        TRect ink = TabInk(grab.get(), i);
        EXPECT_NEAR((ink.Left + ink.Right) / 2, TabCentre(i), 2) << i;
    }
}

TEST_F(PagesOverPicture, AHiddenSheetIsSkippedWhenTabsAreMatchedToPages) {
    int normal_width = TabInk(Grab().get(), 1).Width();
    pages->Pages(0)->SetTabVisible(false);
    auto grab = Grab();
    EXPECT_EQ(TabInk(grab.get(), 0).Width(), normal_width); // the Tag 0 sheet now comes first
}

TEST_F(Backdrop, APanelOverAPictureCentresItsCaptionWhateverItsAlignment) {
    auto* panel = new IPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(20, 20, 200, 60);
    panel->BackPicture = picture;
    panel->SetAlignment(taLeftJustify);
    panel->SetCaption("Centre");
    auto grab = Grab();
    TRect ink = InkOf(grab.get(), TRect(22, 22, 218, 78), clBlack);
    ASSERT_FALSE(Empty(ink));
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 20 + 100, 2);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 20 + 30, 3);
    // Around the caption the picture runs on, inside the bevels.
    EXPECT_TRUE(PictureIn(grab.get(), TRect(22, 22, 60, 40)));
}

TEST_F(Backdrop, AScrolledBoxMovesItsPictureWithItsContent) {
    auto* box = new IScrollBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 300, 200);
    box->HorzScrollBar()->Range = 600;
    box->BackPicture = picture;
    box->HorzScrollBar()->SetPosition(30);
    auto grab = Grab();
    for (auto [x, y] : {std::pair{5, 5}, std::pair{150, 120}})
        EXPECT_EQ(grab->Canvas()->Pixel(x, y), Tiled(x + 30, y)) << x << "," << y;
}

} // namespace
