// Tests of a list view's row images: each row shows image ImageIndex of SmallImages in its
// first column, rows without an image (or with an index the list does not hold) show none,
// and the list forgets an image list that is emptied or destroyed.
#include "platform/vcl/listview.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"

namespace {

// A shown list of one column with four rows; row 0 is the widget's current row, over which
// the style draws its focus, so the images are looked for on the other rows.
class RowImages : public testing::Test {
  protected:
    void SetUp() override {
        form.SetBounds(0, 0, 300, 200);
        list = new TListView(&form);
        list->SetBounds(10, 10, 200, 150);
        list->Columns()->Add()->SetWidth(150);
        for (const char* name : {"zero", "one", "two", "three"})
            list->Items()->Add()->SetCaption(name);
        list->SetParent(&form);
        images->SetWidth(16);
        images->SetHeight(16);
        TBitmap red;
        red.SetSize(16, 16);
        red.Canvas()->Brush()->SetColor(clRed);
        red.Canvas()->FillRect(Rect(0, 0, 16, 16));
        ASSERT_EQ(images->AddMasked(&red, clNone), 0);
        form.Show();
        Application->ProcessMessages();
    }
    // The number of pure red pixels in a row's first cell, as the form shows it.
    int RedIn(int row) {
        list->Invalidate();
        Application->ProcessMessages();
        TRect cell;
        EXPECT_TRUE(list->SubItemRect(row, 0, cell));
        std::unique_ptr<TBitmap> image(form.GetFormImage());
        int red = 0;
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Left + 150 && x < cell.Right; ++x)
                if (image->Canvas()->Pixel(list->Left() + x, list->Top() + y) == clRed) ++red;
        return red;
    }
    TForm form{nullptr};
    TListView* list = nullptr;
    std::unique_ptr<TImageList> images = std::make_unique<TImageList>(nullptr);
};

TEST_F(RowImages, ARowShowsItsImageAndOnlyItsOwn) {
    list->Items()->Item(1)->SetImageIndex(0);
    list->Items()->Item(3)->SetImageIndex(7); // not in the list
    // Without an image list, and with an empty one, no row shows red.
    EXPECT_EQ(RedIn(1), 0);
    TImageList empty(nullptr);
    list->SetSmallImages(&empty);
    EXPECT_EQ(RedIn(1), 0);
    list->SetSmallImages(images.get());
    EXPECT_EQ(list->SmallImages(), images.get());
    // The image is drawn whole (16 by 16: the rows are as high as the images, also the
    // first one, which has none) in row 1; nothing in the rows without one.
    EXPECT_EQ(RedIn(1), 16 * 16);
    EXPECT_EQ(RedIn(2), 0);
    EXPECT_EQ(RedIn(3), 0);
    // A row whose index changes shows the new image at once.
    list->Items()->Item(2)->SetImageIndex(0);
    EXPECT_EQ(RedIn(2), 16 * 16);
    list->Items()->Item(2)->SetImageIndex(-1);
    EXPECT_EQ(RedIn(2), 0);
}

TEST_F(RowImages, AnEmptiedOrDestroyedImageListIsNoLongerShown) {
    list->Items()->Item(1)->SetImageIndex(0);
    list->SetSmallImages(images.get());
    ASSERT_EQ(RedIn(1), 16 * 16);
    images->Clear();
    EXPECT_EQ(RedIn(1), 0);
    TBitmap red;
    red.SetSize(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images->AddMasked(&red, clNone);
    EXPECT_EQ(RedIn(1), 16 * 16);
    images.reset();
    EXPECT_EQ(list->SmallImages(), nullptr);
    EXPECT_EQ(RedIn(1), 0);
}

} // namespace
