// Tests of the background picture settings and the picture sets made from them: the
// comparison order, what each group makes, unchanged settings doing nothing, the preview
// copying the applied set, and replaced pictures outliving the windows that still show them.
#include "appearance/background.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "appearance/pictures.h"
#include "runtime/scheduler.h"

namespace {

// A 4 x 4 bitmap file of one colour; its path.
AnsiString WriteBitmap(const char* name, TColor colour) {
    // TMPDIR has to be set in the environment of the test run, because the path is built directly
    // from its value.
    std::string path = std::string(std::getenv("TMPDIR")) + "/" + name;
    TBitmap b;
    b.SetSize(4, 4);
    b.Canvas()->Brush()->SetColor(colour);
    b.Canvas()->FillRect(Rect(0, 0, 4, 4));
    b.SaveToFile(path.c_str());
    return path.c_str();
}

// Only the switch and the file differ from the defaults, so a test that wants recolouring sets
// those fields itself and the rest stay neutral.
BackgroundImageType Settings(AnsiString file) {
    BackgroundImageType s;
    s.enabled = true;
    s.image_file = file;
    return s;
}

// Frees both sets' pictures and empties them, so that every test starts from nothing.
void Reset() {
    // The settings go back to their defaults along with the pictures. Otherwise a test that used
    // the same settings as the one before could be taken for a repeat, for which nothing is made.
    for (BackgroundImageDataType* d : {&CurrentBackgroundImageData, &PreviewBackgroundImageData}) {
        BackgroundImageDataFree(d);
        BackgroundImageTypeClear(d->settings);
        BackgroundImageDataTypeClear(d);
    }
    // Runs the deletions that the frees above have put off, so that no picture of one test is
    // still waiting when the next begins.
    DeleteSoonDo();
    IgnoreTextAdjust = false;
}

// Two default settings compare as 0. Each case then changes one field of a copy, so the number
// returned must be the one belonging to that field.
TEST(Background, ComparisonGivesTheFirstDifference) {
    IgnoreTextAdjust = false;
    BackgroundImageType a, b;
    EXPECT_EQ(BackgroundImageCompareDo(a, b), 0);
    struct Case {
        void (*change)(BackgroundImageType&);
        int difference;
    } cases[] = {
        {[](BackgroundImageType& s) { s.image_file = "Back.jpg"; }, 1},
        {[](BackgroundImageType& s) { s.enabled = true; }, 2},
        {[](BackgroundImageType& s) { s.adjust_green = 5; }, 5},
        {[](BackgroundImageType& s) { s.text_on = 1; }, 7},
        {[](BackgroundImageType& s) { s.text_blue = 1; }, 10},
        {[](BackgroundImageType& s) { s.highlight_red = 1; }, 12},
        {[](BackgroundImageType& s) { s.button_on = 1; }, 15},
        {[](BackgroundImageType& s) { s.apply_text_image = true; }, 19},
        {[](BackgroundImageType& s) { s.tile = true; }, 20},
    };
    for (const Case& c : cases) {
        BackgroundImageType changed;
        // Case 1 starts from "back.jpg" and changes to "Back.jpg", so a difference in letter case
        // alone must count. The other cases share an empty name, which keeps the file out of their
        // result.
        changed.image_file = c.difference == 1 ? "back.jpg" : "";
        BackgroundImageType other = changed;
        c.change(other);
        EXPECT_EQ(BackgroundImageCompareDo(changed, other), c.difference);
    }
    BackgroundImageType text;
    // The text group is switched off here and only its red value differs. That counts as a
    // difference while IgnoreTextAdjust is false and is passed over while it is true.
    text.text_red = 30;
    IgnoreTextAdjust = true;
    EXPECT_TRUE(BackgroundImageCompare(a, text));
    IgnoreTextAdjust = false;
    EXPECT_FALSE(BackgroundImageCompare(a, text));
}

// All channels of the source are 100, so each expected value shows one adjustment: +100 ends at
// 255, -100 at 0 and -50 at 50. The button and text pictures both start from the adjusted
// background, which is why their red is 255 as well.
TEST(Background, SettingsMakeTheirPictures) {
    Reset();
    BackgroundImageType s =
        Settings(WriteBitmap("grey.bmp", static_cast<TColor>(RGB(100, 100, 100))));
    s.adjust_on = 1, s.adjust_red = 100; // the background itself: red 255
    s.button_on = 1, s.button_blue = -100;
    s.apply_text_image = true, s.text_on = 1, s.text_green = -50;
    s.tile = true;
    BackgroundImageDataType& d = CurrentBackgroundImageData;
    BackgroundImageDataInit(&d, s);
    ASSERT_NE(d.background_image, nullptr);
    EXPECT_TRUE(d.background_image->Tiled);
    EXPECT_EQ(d.background_image->Bitmap()->Canvas()->Pixel(1, 1),
              static_cast<TColor>(RGB(255, 100, 100)));
    ASSERT_NE(d.button_image, nullptr); // made from the adjusted background
    EXPECT_EQ(d.button_image->Bitmap()->Canvas()->Pixel(1, 1),
              static_cast<TColor>(RGB(255, 100, 0)));
    EXPECT_EQ(d.effective_button_image, d.button_image);
    ASSERT_NE(d.button_highlight_image, nullptr); // an unchanged copy
    EXPECT_NE(d.button_highlight_image, d.background_image);
    EXPECT_EQ(d.button_highlight_image->Bitmap()->Canvas()->Pixel(1, 1),
              static_cast<TColor>(RGB(255, 100, 100)));
    ASSERT_NE(d.text_area_image, nullptr);
    EXPECT_EQ(d.text_area_average_color, static_cast<int>(RGB(255, 50, 100)));
    EXPECT_EQ(d.effective_text_area_image, d.text_area_image);
    // This compares pointers: the highlight of the text area is the button picture itself, not
    // another copy of it.
    EXPECT_EQ(d.text_area_highlight_image, d.button_image);

    // The same settings again: nothing is made anew.
    DPicture* before = d.background_image;
    BackgroundImageDataInit(&d, s);
    EXPECT_EQ(d.background_image, before);
    Reset();
}

// Covers three ways to end without a picture: switched off although the file exists, no file name,
// and a name with no file behind it.
TEST(Background, NoPictureWithoutAFileOrWhenOff) {
    Reset();
    AnsiString file = WriteBitmap("off.bmp", clRed);
    BackgroundImageType off = Settings(file);
    off.enabled = false;
    BackgroundImageType nameless = Settings("");
    BackgroundImageType missing = Settings(AnsiString(std::getenv("TMPDIR")) + "/missing.bmp");
    // There is no Reset between the rounds. Each settings value differs from the one before, so
    // none is skipped as unchanged.
    for (const BackgroundImageType& s : {off, nameless, missing}) {
        BackgroundImageDataInit(&CurrentBackgroundImageData, s);
        EXPECT_EQ(CurrentBackgroundImageData.background_image, nullptr);
        EXPECT_EQ(CurrentBackgroundImageData.button_highlight_image, nullptr);
        EXPECT_EQ(CurrentBackgroundImageData.effective_button_image, nullptr);
    }
    Reset();
}

TEST(Background, PreviewOfTheAppliedSettingsCopiesWithoutReadingTheFile) {
    Reset();
    std::string path = WriteBitmap("applied.bmp", clBlue).c_str();
    BackgroundImageType s = Settings(path.c_str());
    s.button_on = 1, s.button_red = 100;
    BackgroundImageDataInit(&CurrentBackgroundImageData, s);
    ASSERT_NE(CurrentBackgroundImageData.background_image, nullptr);
    // A made-up average that the blue picture would not give. Finding 1234 in the preview shows
    // that the value was copied and not worked out again.
    CurrentBackgroundImageData.background_average_known = true;
    CurrentBackgroundImageData.background_average_color = 1234;
    // With the file gone, the preview can get its pictures only from the applied set.
    std::remove(path.c_str());
    BackgroundImageDataInit(&PreviewBackgroundImageData, s);
    BackgroundImageDataType& p = PreviewBackgroundImageData;
    ASSERT_NE(p.background_image, nullptr);
    // The preview must have a picture object of its own, so that either set can be freed without
    // touching the other.
    EXPECT_NE(p.background_image, CurrentBackgroundImageData.background_image);
    ASSERT_NE(p.button_image, nullptr);
    EXPECT_EQ(p.button_image->Bitmap()->Canvas()->Pixel(0, 0),
              static_cast<TColor>(RGB(255, 0, 255)));
    EXPECT_TRUE(p.background_average_known);
    EXPECT_EQ(p.background_average_color, 1234);
    Reset();
}

TEST(Background, ReplacedPicturesLiveOnWhileAWindowShowsThem) {
    Reset();
    BackgroundImageDataInit(&CurrentBackgroundImageData, Settings(WriteBitmap("old.bmp", clLime)));
    // Stands in for a window: a counted reference taken while the picture still belongs to the
    // applied set.
    DPictureRef shown(CurrentBackgroundImageData.background_image);
    ASSERT_TRUE(shown);
    BackgroundImageDataInit(&CurrentBackgroundImageData, Settings(WriteBitmap("new.bmp", clRed)));
    EXPECT_NE(CurrentBackgroundImageData.background_image, shown.Get());
    DeleteSoonDo(); // the deferred deletions of the old set run
    // One reference is left, the test's own, so the replaced set has given up its hold and the
    // picture lives through this reference alone.
    EXPECT_EQ(shown->References(), 1);
    EXPECT_EQ(shown->Bitmap()->Canvas()->Pixel(0, 0), clLime);
    Reset();
}

} // namespace
