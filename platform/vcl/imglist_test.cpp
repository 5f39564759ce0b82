// Tests of TImageList: adding single images and strips (and refusing sizes that do not fit),
// masks and mask colours as transparent pixels when drawn, greyed drawing, bitmaps of an
// image, deleting and clearing, shared handles that the sharing list never frees, and the
// change links that controls register.
#include "platform/vcl/imglist.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/vcl/sysutils.h"

namespace {

// A w by h bitmap in one colour, with the pixel (0, 0) in another.
std::unique_ptr<TBitmap> Filled(int w, int h, TColor colour, TColor corner) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(colour);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    b->Canvas()->SetPixel(0, 0, corner);
    return b;
}

// A 4 by 4 canvas in grey, to draw images on.
std::unique_ptr<TBitmap> Backdrop() {
    return Filled(4, 4, clGray, clGray);
}

struct Listener : TObject {
    int changes = 0;
    void Changed(TObject*) { ++changes; }
};

TEST(ImageList, AddsImagesAndStripsOfItsSizeOnly) {
    TImageList list(nullptr);
    EXPECT_EQ(list.Width(), 16);
    EXPECT_EQ(list.Height(), 16);
    list.SetWidth(2);
    list.SetHeight(2);
    EXPECT_EQ(list.Count(), 0);
    struct Case {
        int w, h;
        int index; // -1: refused
        int count_after;
    } cases[] = {
        {2, 2, 0, 1}, // one image
        {6, 2, 1, 4}, // a strip of three
        {3, 2, -1, 4}, {2, 3, -1, 4}, {1, 2, -1, 4}, {2, 1, -1, 4},
    };
    for (const Case& c : cases) {
        auto b = Filled(c.w, c.h, clRed, clRed);
        EXPECT_EQ(list.Add(b.get(), nullptr), c.index) << c.w << "x" << c.h;
        EXPECT_EQ(list.Count(), c.count_after) << c.w << "x" << c.h;
    }
    TBitmap empty;
    EXPECT_EQ(list.Add(&empty, nullptr), -1);
    EXPECT_EQ(list.Add(nullptr, nullptr), -1);
    auto image = Filled(2, 2, clRed, clRed);
    auto small_mask = Filled(1, 1, clBlack, clBlack);
    EXPECT_EQ(list.Add(image.get(), small_mask.get()), -1);
    EXPECT_EQ(list.Count(), 4);
    // Another size empties the list; sizes out of range change nothing.
    list.SetWidth(3);
    EXPECT_EQ(list.Count(), 0);
    list.SetWidth(0);
    list.SetHeight(257);
    EXPECT_EQ(list.Width(), 3);
    EXPECT_EQ(list.Height(), 2);
}

TEST(ImageList, DrawsWithoutTheMaskedPixelsAndGreyedWhenDisabled) {
    TImageList list(nullptr);
    list.SetWidth(2);
    list.SetHeight(2);
    // Image 0: red with a blue corner, the mask leaves the corner out (white in the mask).
    auto red = Filled(2, 2, clRed, clBlue);
    auto mask = Filled(2, 2, clBlack, clWhite);
    ASSERT_EQ(list.Add(red.get(), mask.get()), 0);
    // Image 1: lime with a fuchsia corner, the mask colour fuchsia leaves it out.
    auto lime = Filled(2, 2, clLime, clFuchsia);
    ASSERT_EQ(list.AddMasked(lime.get(), clFuchsia), 1);
    // Image 2: the same with clNone: every pixel is drawn.
    ASSERT_EQ(list.AddMasked(lime.get(), clNone), 2);
    // Image 3: no mask: every pixel, even of a bitmap that is itself transparent.
    red->SetTransparent(true);
    ASSERT_EQ(list.Add(red.get(), nullptr), 3);

    struct Case {
        int index;
        TColor corner, rest;
    } cases[] = {
        {0, clGray, clRed},
        {1, clGray, clLime},
        {2, clFuchsia, clLime},
        {3, clBlue, clRed},
    };
    for (const Case& c : cases) {
        auto canvas = Backdrop();
        list.Draw(canvas->Canvas(), 1, 1, c.index);
        EXPECT_EQ(canvas->Canvas()->Pixel(1, 1), c.corner) << c.index;
        EXPECT_EQ(canvas->Canvas()->Pixel(2, 2), c.rest) << c.index;
        EXPECT_EQ(canvas->Canvas()->Pixel(0, 0), clGray) << c.index;
        EXPECT_EQ(canvas->Canvas()->Pixel(3, 1), clGray) << c.index; // right of the image
    }
    // Greyed: the masked corner stays out, the red is drawn as a light grey.
    auto canvas = Backdrop();
    list.Draw(canvas->Canvas(), 0, 0, 0, false);
    EXPECT_EQ(canvas->Canvas()->Pixel(0, 0), clGray);
    const TColor greyed = canvas->Canvas()->Pixel(1, 1);
    EXPECT_EQ(GetRValue(greyed), GetGValue(greyed));
    EXPECT_EQ(GetGValue(greyed), GetBValue(greyed));
    EXPECT_GT(GetRValue(greyed), 128);
    // Indices that hold no image draw nothing.
    auto untouched = Backdrop();
    list.Draw(untouched->Canvas(), 0, 0, 4);
    list.Draw(untouched->Canvas(), 0, 0, -1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(untouched->Canvas()->Pixel(x, y), clGray);
}

TEST(ImageList, GivesAnImageAsABitmapOverItsBrushColour) {
    TImageList list(nullptr);
    list.SetWidth(2);
    list.SetHeight(2);
    auto red = Filled(2, 2, clRed, clBlue);
    ASSERT_EQ(list.AddMasked(red.get(), clBlue), 0);
    TBitmap out;
    out.Canvas()->Brush()->SetColor(clYellow);
    ASSERT_TRUE(list.GetBitmap(0, &out));
    EXPECT_EQ(out.Width(), 2);
    EXPECT_EQ(out.Height(), 2);
    EXPECT_EQ(out.Canvas()->Pixel(0, 0), clYellow);
    EXPECT_EQ(out.Canvas()->Pixel(1, 1), clRed);
    TBitmap unchanged;
    EXPECT_FALSE(list.GetBitmap(1, &unchanged));
    EXPECT_TRUE(unchanged.Empty());
    EXPECT_FALSE(list.GetBitmap(0, nullptr));
}

TEST(ImageList, AddsIconsScaledWithTheirTransparency) {
    QImage pixels(32, 32, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.setPixel(x, y, qRgb(0, 0, 255)); // the lower half blue
    const std::string file = std::string(std::getenv("TMPDIR")) + "/halfblue.ico";
    ASSERT_TRUE(pixels.save(QString::fromStdString(file), "ICO"));
    TIcon icon;
    icon.LoadFromFile(file.c_str());
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    ASSERT_EQ(list.AddIcon(&icon), 0);
    auto canvas = Backdrop();
    list.Draw(canvas->Canvas(), 0, 0, 0);
    EXPECT_EQ(canvas->Canvas()->Pixel(1, 0), clGray); // the transparent upper half
    EXPECT_EQ(canvas->Canvas()->Pixel(1, 3), clBlue);
    TIcon empty;
    EXPECT_EQ(list.AddIcon(&empty), -1);
    EXPECT_EQ(list.AddIcon(nullptr), -1);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ImageList, DeletesMovingTheLaterImagesDownAndClears) {
    TImageList list(nullptr);
    list.SetWidth(1);
    list.SetHeight(1);
    const TColor colours[] = {clRed, clLime, clBlue};
    for (TColor c : colours) {
        auto b = Filled(1, 1, c, c);
        list.Add(b.get(), nullptr);
    }
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    TBitmap out;
    ASSERT_TRUE(list.GetBitmap(1, &out));
    EXPECT_EQ(out.Canvas()->Pixel(0, 0), clBlue);
    EXPECT_THROW(list.Delete(2), EInvalidOperation);
    EXPECT_THROW(list.Delete(-1), EInvalidOperation);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, ASharedHandleOutlivesTheListThatSharesIt) {
    auto owner = std::make_unique<TImageList>(nullptr);
    owner->SetWidth(3);
    owner->SetHeight(2);
    auto b = Filled(3, 2, clRed, clRed);
    owner->Add(b.get(), nullptr);
    HIMAGELIST handle = owner->Handle();
    {
        TImageList sharer(nullptr);
        sharer.ShareImages = true;
        HIMAGELIST own = sharer.Handle();
        sharer.SetHandle(handle);
        EXPECT_EQ(sharer.Handle(), handle);
        EXPECT_EQ(sharer.Width(), 3);
        EXPECT_EQ(sharer.Height(), 2);
        EXPECT_EQ(sharer.Count(), 1);
        // The list's own first handle is freed even though it shares the new one.
        EXPECT_EQ(ImageList_GetImageCount(own), 0);
        EXPECT_FALSE(ImageList_GetIconSize(own, nullptr, nullptr));
    }
    // The sharer is gone, the images are not.
    EXPECT_EQ(ImageList_GetImageCount(handle), 1);
    EXPECT_TRUE(ImageList_GetIconSize(handle, nullptr, nullptr));
    owner.reset();
    EXPECT_FALSE(ImageList_GetIconSize(handle, nullptr, nullptr));
    // A dead handle is refused.
    TImageList late(nullptr);
    HIMAGELIST own = late.Handle();
    late.SetHandle(handle);
    EXPECT_EQ(late.Handle(), own);
    late.SetHandle(nullptr);
    EXPECT_EQ(late.Handle(), own);
}

TEST(ImageList, ChangeLinksHearOfChangesUntilEitherSideGoes) {
    Listener heard;
    auto link = std::make_unique<TChangeLink>();
    link->OnChange = TNotifyEvent(&heard, &Listener::Changed);
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetWidth(1);
    list->SetHeight(1);
    list->RegisterChanges(link.get());
    EXPECT_EQ(link->Sender(), list.get());
    auto b = Filled(1, 1, clRed, clRed);
    list->Add(b.get(), nullptr);
    list->AddMasked(b.get(), clNone);
    list->Delete(0);
    list->Clear();
    list->SetWidth(2);
    EXPECT_EQ(heard.changes, 5);
    // A destroyed link is unregistered; a destroyed list leaves its links without a sender.
    auto second = std::make_unique<TChangeLink>();
    list->RegisterChanges(second.get());
    second.reset();
    list->Clear();
    EXPECT_EQ(heard.changes, 6);
    list.reset();
    EXPECT_EQ(link->Sender(), nullptr);
}

TEST(ImageList, CallsOnDeadOrNullHandlesAreRefused) {
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 0, 0), nullptr);
    EXPECT_EQ(ImageList_Create(16, 257, ILC_COLOR32, 0, 0), nullptr);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 0);
    ASSERT_NE(list, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &w, &h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    EXPECT_FALSE(ImageList_Remove(list, 0));
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(nullptr));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_FALSE(ImageList_Remove(list, -1));
}

} // namespace
