// Tests of the image animator: frame timing and loop counts with the timer's ticks driven by
// the test, clearing, failed files, and the sizing of the image control in a scroll box.
#include "appearance/imageanimator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appearance/gif_testing.h"
#include "platform/vcl/scrollbox.h"

namespace {

// Plays small GIFs built in memory through ImageAnimator and ticks its timer handler by hand, so
// frame delays and loop counts are checked without waiting. Animation produces the bytes, which go
// either straight to SetImageData or through WriteFile to SetFile. Play then takes the clock's
// place, noting each interval and calling OnTimer until the animator switches its timer off. The
// remaining tests read the control's size, place and picture after a load. The file helpers write
// under TMPDIR, which has to be set, as a std::string cannot be built from a null pointer.
AnsiString Animation(std::vector<int> delays, int repetitions) {
    giftest::Gif gif;
    gif.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    gif.repetitions = repetitions;
    int index = 1;
    for (int delay : delays) {
        // The palette index starts at 1 and wraps after 3, so up to four successive frames differ
        // in colour and a pixel tells which one is shown.
        gif.frames.push_back(giftest::Solid(0, 0, 6, 4, index++ % 4));
        gif.frames.back().delay = delay;
    }
    std::string bytes = giftest::Encode(gif);
    return AnsiString(bytes.data(), static_cast<int>(bytes.size()));
}

AnsiString WriteFile(const char* name, const AnsiString& bytes) {
    std::string path = std::string(std::getenv("TMPDIR")) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.c_str(), 1, static_cast<std::size_t>(bytes.Length()), f);
    std::fclose(f);
    return path.c_str();
}

// Runs the animation by hand: the interval of each frame shown until the timer stops (at
// most limit ticks).
std::vector<unsigned> Play(ImageAnimator& a, int limit) {
    std::vector<unsigned> intervals;
    // For an animation that repeats for ever the timer stays enabled, and the limit is what ends
    // the loop.
    while (a.FrameTimer->Enabled() && static_cast<int>(intervals.size()) < limit) {
        // The interval is read before the tick, because OnTimer moves on and sets the next frame's
        // interval.
        intervals.push_back(a.FrameTimer->Interval());
        a.OnTimer(a.FrameTimer);
    }
    return intervals;
}

TEST(ImageAnimator, FrameDelaysHaveA50MillisecondFloor) {
    TImage image(nullptr);
    // Declared after the image so that it is destroyed first: its destructor calls Clear, which
    // still writes to the control.
    ImageAnimator a(&image, false);
    ASSERT_TRUE(a.SetImageData(Animation({0, 7}, -1), "image/gif"));
    EXPECT_EQ(a.FrameCount, 2);
    // GIF delays count hundredths of a second: 7 becomes 70 ms, while 0 is raised to 50.
    EXPECT_EQ(Play(a, 10), (std::vector<unsigned>{50, 70}));
    EXPECT_FALSE(a.FrameTimer->Enabled());
    EXPECT_EQ(image.Picture()->Width(), 6); // the last frame stays shown
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixel(0, 0), 0x00FF00);
}

TEST(ImageAnimator, LoopCounts) {
    struct Case {
        int repetitions;
        // One run of three frames takes 3 ticks and 2 repetitions make three runs, 9 ticks; the 50
        // is just Play's limit cutting off the endless case.
        std::size_t ticks;
    } cases[] = {{-1, 3}, {2, 9}, {0, 50}};
    for (const Case& c : cases) {
        TImage image(nullptr);
        ImageAnimator a(&image, false);
        ASSERT_TRUE(a.SetImageData(Animation({10, 20, 30}, c.repetitions), "image/gif"));
        EXPECT_EQ(Play(a, 50).size(), c.ticks) << c.repetitions;
        if (c.repetitions == 0) {
            EXPECT_TRUE(a.FrameTimer->Enabled()); // for ever, until cleared
            a.Clear();
            EXPECT_FALSE(a.FrameTimer->Enabled());
            EXPECT_EQ(image.Picture()->Graphic(), nullptr);
            a.DoImage(); // after Clear: nothing
            EXPECT_FALSE(a.FrameTimer->Enabled());
        }
    }
}

TEST(ImageAnimator, FilesAndFailures) {
    TImage image(nullptr);
    image.SetBounds(0, 0, 30, 30);
    ImageAnimator a(&image, true);
    a.SetFile(WriteFile("anim.GIF", Animation({5, 5}, 0)));
    EXPECT_EQ(a.FrameCount, 2);
    EXPECT_TRUE(a.FrameTimer->Enabled());
    // The image has no scroll box as parent, so it goes from 30 pixels to the picture's own width.
    EXPECT_EQ(image.Width(), 6);
    a.SetFile(WriteFile("broken.gif", "GIF89a nothing"));
    EXPECT_EQ(a.FrameCount, 0);
    EXPECT_FALSE(a.FrameTimer->Enabled());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Picture()->Graphic(), nullptr);
    a.SetFile(AnsiString(QM_SOURCE_DIR) + "/appearance/testdata/halves.jpg");
    EXPECT_EQ(image.Width(), 64);
    EXPECT_FALSE(a.FrameTimer->Enabled());
    a.SetFile("/nonexistent/picture.jpg");
    EXPECT_EQ(image.Width(), 0);
    EXPECT_FALSE(a.SetImageData("text", "text/plain"));
}

TEST(ImageAnimator, SizingInAScrollBox) {
    struct Case {
        bool shrink;
        // Shrinking 400 x 100 into 200 x 100 halves both sides to 200 x 50, which leaves (100 -
        // 50) / 2 = 25 above; unshrunk, the picture is not smaller than the box either way and
        // starts at 0, 0.
        int width, height, left, top;
    } cases[] = {{true, 200, 50, 0, 25}, {false, 400, 100, 0, 0}};
    // A 400 x 100 picture as bitmap data.
    TBitmap big;
    big.SetSize(400, 100);
    std::string path = std::string(std::getenv("TMPDIR")) + "/wide.bmp";
    big.SaveToFile(path.c_str());
    for (const Case& c : cases) {
        TScrollBox box(nullptr);
        box.SetBounds(0, 0, 200, 100);
        TImage image(nullptr);
        image.SetParent(&box);
        image.SetStretch(true);
        ImageAnimator a(&image, true);
        // Has to be set before SetFile, since the sizing reads it while the picture is being
        // shown.
        a.ShrinkToFit = c.shrink;
        a.SetFile(path.c_str());
        EXPECT_EQ(image.Width(), c.width) << c.shrink;
        EXPECT_EQ(image.Height(), c.height) << c.shrink;
        EXPECT_EQ(image.Left(), c.left) << c.shrink;
        EXPECT_EQ(image.Top(), c.top) << c.shrink;
        EXPECT_EQ(box.AutoScroll, !c.shrink);
        EXPECT_EQ(box.HorzScrollBar()->Visible, !c.shrink);
        image.SetParent(nullptr);
    }
}

} // namespace
