// Tests of the picture toolbox: the pixel arithmetic of adjusting, tinting and greying, the
// average colour, loading by name (a real JPEG file made by libjpeg's cjpeg, GIF through the
// program's reader), the cache and its references, and picture data turned into frames.
#include "appearance/pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "appearance/gif_testing.h"
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "platform/vcl/jpeg.h"
#include "runtime/logring_testing.h"

namespace {

struct Pixel {
    int r, g, b;
};

// A new one-colour picture (as a bitmap) of w by h.
DPicture* Filled(int w, int h, Pixel p) {
    auto* picture = new DPicture;
    TBitmap* bitmap = picture->Bitmap();
    bitmap->SetSize(w, h);
    bitmap->Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(p.r, p.g, p.b)));
    bitmap->Canvas()->FillRect(Rect(0, 0, w, h));
    return picture;
}

Pixel At(TPicture* picture, int x, int y) {
    std::uint32_t c = static_cast<std::uint32_t>(picture->Bitmap()->Canvas()->Pixel(x, y));
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

struct Held {
    DPicture* p;
    explicit Held(DPicture* picture) : p(picture) {}
    Held(const Held&) = delete;
    ~Held() { DPicture::Release(p); }
};

std::string TempDir() {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
}

AnsiString WriteTemp(const std::string& name, const std::string& bytes) {
    std::string path = TempDir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return AnsiString(path.c_str());
}

std::string GifBytes(int transparent = -1) {
    giftest::Gif gif;
    gif.global = {0x000000, 0xFF0000, 0x00FF00, 0xFEFFFF};
    giftest::Frame f = giftest::Solid(0, 0, 4, 4, 1);
    f.pixels[0] = 3;
    f.delay = 0;
    f.transparent = transparent;
    gif.frames = {f};
    return giftest::Encode(gif);
}

TEST(Pictures, AdjustPictureTable) {
    struct Case {
        Pixel in;
        int r, g, b;
        Pixel out;
    } cases[] = {
        {{10, 20, 30}, 100, 0, -100, {255, 20, 0}},
        {{10, 20, 30}, 150, 0, 0, {255, 20, 30}},      // clamped to 100
        {{100, 100, 100}, 50, -50, 0, {177, 50, 100}}, // half way up, halved
        {{255, 0, 1}, -100, 100, 1, {0, 255, 3}},
        {{200, 200, 200}, -150, 0, 25, {0, 200, 213}},
    };
    for (const Case& c : cases) {
        Held p(Filled(3, 2, c.in));
        AdjustPicture(p.p, c.r, c.g, c.b);
        Pixel out = At(p.p, 2, 1);
        EXPECT_EQ(out.r, c.out.r) << c.r;
        EXPECT_EQ(out.g, c.out.g) << c.g;
        EXPECT_EQ(out.b, c.out.b) << c.b;
    }
}

TEST(Pictures, AdjustedPixelsAreOpaqueWhenDrawn) {
    // The adjusted pixels' fourth byte is 0; drawing must still show them.
    Held p(Filled(4, 4, {0, 0, 0}));
    AdjustPicture(p.p, 100, 0, 0);
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas()->Draw(0, 0, p.p->Graphic());
    EXPECT_EQ(target.Canvas()->Pixel(1, 1), 0x0000FF);
}

TEST(Pictures, TowardsColorPercentages) {
    struct Case {
        int c, t, percentage;
    } cases[] = {
        {100, 200, 43},  {100, 0, -44}, {100, 100, 0}, {255, 255, 0},
        {1, 255, 11000}, {0, 200, 0}, // a zero channel stays as it is: nothing to divide by
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TowardsColorPercentage(c.c, c.t), c.percentage) << c.c << " " << c.t;
}

TEST(Pictures, TintingTowardsAColourLeavesAZeroChannelUnchanged) {
    Held p(Filled(2, 2, {100, 100, 100}));
    AdjustPictureTowardsColor(p.p, 0, static_cast<int>(RGB(200, 0, 100)));
    Pixel out = At(p.p, 0, 0);
    // Percentages 43, -44, 0 (the average colour is the picture's own).
    EXPECT_EQ(out.r, 166); // (255 - 100) * 0.43 + 100
    EXPECT_EQ(out.g, 56);
    EXPECT_EQ(out.b, 100);

    Held zero(Filled(2, 2, {0, 80, 0}));
    AdjustPictureTowardsColor(zero.p, static_cast<int>(RGB(0, 80, 0)),
                              static_cast<int>(RGB(255, 80, 255)));
    out = At(zero.p, 1, 1);
    EXPECT_EQ(out.r, 0);
    EXPECT_NEAR(out.g, 80, 1);
    EXPECT_EQ(out.b, 0);
}

TEST(Pictures, AverageColour) {
    Held p(Filled(4, 2, {10, 20, 30}));
    TBitmap* bitmap = p.p->Bitmap();
    bitmap->Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(13, 21, 255)));
    bitmap->Canvas()->FillRect(Rect(0, 0, 1, 1));
    // Sums 10*7+13, 20*7+21, 30*7+255 over 8 pixels, rounded down.
    EXPECT_EQ(AveragePictureColor(p.p), 10 + 20 * 256 + 58 * 65536);
    Held empty(new DPicture);
    EXPECT_EQ(AveragePictureColor(empty.p), 0);
}

TEST(Pictures, DisabledImageGreysAndKeepsTheTransparentColour) {
    Held red(Filled(2, 1, {255, 0, 0}));
    MakeDisabledImage(red.p);
    Pixel out = At(red.p, 0, 0);
    EXPECT_EQ(out.r, 145);
    EXPECT_EQ(out.g, 145);
    EXPECT_EQ(out.b, 145);
    Held white(Filled(1, 1, {255, 255, 255}));
    MakeDisabledImage(white.p);
    EXPECT_EQ(At(white.p, 0, 0).r, 255);

    Held keyed(Filled(2, 1, {0, 0, 255}));
    keyed.p->Bitmap()->Canvas()->SetPixel(1, 0, clRed);
    keyed.p->Bitmap()->SetTransparentColor(clRed);
    keyed.p->Bitmap()->SetTransparent(true);
    MakeDisabledImage(keyed.p);
    EXPECT_EQ(At(keyed.p, 1, 0).r, 255); // the transparent colour stays
    EXPECT_EQ(At(keyed.p, 1, 0).g, 0);
    EXPECT_EQ(At(keyed.p, 0, 0).r, 145);
}

TEST(Pictures, RealJpegFileDecodesThroughLibjpeg) {
    AnsiString path = AnsiString(QM_SOURCE_DIR) + "/appearance/testdata/halves.jpg";
    Held p(LoadPicture(path));
    ASSERT_NE(p.p, nullptr);
    EXPECT_NE(dynamic_cast<TJPEGImage*>(p.p->Graphic()), nullptr);
    EXPECT_EQ(p.p->Width(), 64);
    EXPECT_EQ(p.p->Height(), 32);
    EXPECT_TRUE(p.p->Tiled);
    // The file was made from a red left half (230, 20, 20) and a blue right half.
    Held copy(CopyPicture(p.p));
    Pixel left = At(copy.p, 8, 16), right = At(copy.p, 56, 16);
    EXPECT_NEAR(left.r, 230, 8);
    EXPECT_NEAR(left.b, 20, 8);
    EXPECT_NEAR(right.r, 20, 8);
    EXPECT_NEAR(right.b, 230, 8);
}

TEST(Pictures, LoadPictureChoosesByTheNamesExtensions) {
    std::string gif = GifBytes();
    AnsiString upper = WriteTemp("x.GIF", gif);
    Held loaded(LoadPicture(upper));
    ASSERT_NE(loaded.p, nullptr);
    EXPECT_EQ(loaded.p->Width(), 4);
    EXPECT_FALSE(loaded.p->Graphic()->Transparent());
    // The same bytes named .png, or .bmp.gif (tried as a bitmap), give nothing.
    EXPECT_EQ(LoadPicture(WriteTemp("x.png", gif)), nullptr);
    EXPECT_EQ(LoadPicture(WriteTemp("x.bmp.gif", gif)), nullptr);
    // a.gif.jpg is read as JPEG.
    AnsiString jpeg;
    ASSERT_EQ(LoadFile(AnsiString(QM_SOURCE_DIR) + "/appearance/testdata/halves.jpg", jpeg), 1);
    Held j(LoadPicture(WriteTemp("a.gif.jpg", std::string(jpeg.c_str(), jpeg.Length()))));
    ASSERT_NE(j.p, nullptr);
    EXPECT_NE(dynamic_cast<TJPEGImage*>(j.p->Graphic()), nullptr);
    EXPECT_EQ(LoadPicture(AnsiString(TempDir().c_str()) + "/missing.jpg"), nullptr);
}

TEST(Pictures, GifTransparentColourBecomesTheBitmapsFixedColour) {
    Held p(LoadPicture(WriteTemp("t.gif", GifBytes(2))));
    ASSERT_NE(p.p, nullptr);
    TBitmap* bitmap = p.p->Bitmap();
    EXPECT_TRUE(bitmap->Transparent());
    EXPECT_EQ(bitmap->TransparentMode(), tmFixed);
    EXPECT_EQ(bitmap->TransparentColor(), 0x00FF00);
    // Drawn over blue, the transparent green leaves the blue.
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas()->Brush()->SetColor(clBlue);
    target.Canvas()->FillRect(Rect(0, 0, 4, 4));
    target.Canvas()->Draw(0, 0, bitmap);
    EXPECT_EQ(target.Canvas()->Pixel(2, 2), 0x0000FF); // red index 1
    // Entry (254, 255, 255) is the reader's marker for none: the picture is opaque.
    Held marker(LoadPicture(WriteTemp("m.gif", GifBytes(3))));
    ASSERT_NE(marker.p, nullptr);
    EXPECT_FALSE(marker.p->Bitmap()->Transparent());
}

TEST(Pictures, CacheLoadsEachNameAndFormOnce) {
    FreePictureCache();
    AnsiString b = WriteTemp("b.gif", GifBytes());
    DPictureRef first = LoadPictureAndCache(b);
    ASSERT_NE(first, nullptr);
    std::remove(b.c_str()); // a second load would fail now
    EXPECT_EQ(LoadPictureAndCache(b), first);
    EXPECT_EQ(PictureCacheCount(), 1);
    // The greyed form is a second entry and a second load (the file is gone: cached as none).
    EXPECT_EQ(LoadPictureAndCache(b, true), nullptr);
    EXPECT_EQ(PictureCacheCount(), 2);
    WriteTemp("b.gif", GifBytes());
    EXPECT_EQ(LoadPictureAndCache(b, true), nullptr); // never retried
    // Another letter case is another name.
    AnsiString upper = WriteTemp("B.gif", GifBytes());
    DPictureRef other = LoadPictureAndCache(upper, true);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(At(other.Get(), 1, 1).r, At(other.Get(), 1, 1).g); // greyed
    EXPECT_EQ(PictureCacheCount(), 3);
    FreePictureCache();
    EXPECT_EQ(PictureCacheCount(), 0);
    FreePictureCache();
}

TEST(Pictures, AShownPictureOutlivesTheCache) {
    FreePictureCache();
    DPictureRef shown = LoadPictureAndCache(WriteTemp("shown.gif", GifBytes()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->References(), 2); // the cache's and the one handed out
    EXPECT_EQ(LoadPictureAndCache(WriteTemp("shown.gif", GifBytes()))->References(), 3);
    EXPECT_EQ(shown->References(), 2); // a reference not kept is let go at once
    FreePictureCache();
    EXPECT_EQ(shown->References(), 1);
    EXPECT_EQ(shown->Width(), 4); // still a whole picture
}

TEST(Pictures, PictureDataKinds) {
    AnsiString jpeg;
    ASSERT_EQ(LoadFile(AnsiString(QM_SOURCE_DIR) + "/appearance/testdata/halves.jpg", jpeg), 1);
    AnsiString gif(GifBytes().c_str(), static_cast<int>(GifBytes().size()));
    struct Case {
        AnsiString data;
        const char* type;
        bool ok;
        const char* log;
    } cases[] = {
        {jpeg, "IMAGE/PJPEG", true, nullptr},
        {jpeg, "image/jpg", true, nullptr},
        {gif, "image/gif", true, nullptr},
        {jpeg, "image/x-icon", false, "Unknown content-type {image/x-icon}"},
        {jpeg, "text/plain", false, nullptr},
        {"not a jpeg", "image/jpeg", false, "XLoad Failed"},
        {"", "image/bmp", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        msg_ring_init(50);
        AList<DPicture*> frames;
        AList<int> delays;
        int loops = 1;
        EXPECT_EQ(DataToPictures(c.data, c.type, &frames, &delays, &loops), c.ok);
        EXPECT_EQ(frames.Count(), c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(delays.Get(0), std::string(c.type) == "image/gif" ? 50 : 0);
        }
        bool logged = false;
        for (const std::string& line : LogRingLines())
            logged = logged || (c.log && line.find(c.log) != std::string::npos);
        EXPECT_EQ(logged, c.log != nullptr);
        for (int i = 0; i < frames.Count(); ++i)
            DPicture::Release(frames.Get(i));
    }
    // Nothing was written beside the program.
    EXPECT_FALSE(LoadFile(GetPath() + "temp_image122.gif", jpeg));
    EXPECT_FALSE(LoadFile(GetPath() + "temp_image122.jpg", jpeg));
}

TEST(Pictures, BitmapDataAndHasPath) {
    EXPECT_EQ(CreatePictureFromBmpData(""), nullptr);
    EXPECT_EQ(CreatePictureFromBmpData("BM but nothing else"), nullptr);
    EXPECT_TRUE(HasPath("a/b.gif"));
    EXPECT_TRUE(HasPath("a\\b.gif"));
    EXPECT_FALSE(HasPath("b.gif"));
}

} // namespace
