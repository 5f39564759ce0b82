// Tests of the GIF reader: files made by an independent encoder (giflib's gifbuild, in
// testdata/) decoded pixel for pixel against the class library's own GIF reading, and files
// laid out by the test writer (gif_testing.h) for each rule: delays, loops, canvas growth,
// transparency, disposal, interlacing, truncation, damaged code sizes and the bounds.
#include "appearance/gif.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appearance/gif_testing.h"
#include "appearance/pictures.h"
#include "foundation/filetext.h"

namespace {

using giftest::Frame;
using giftest::Gif;
using giftest::Solid;

AnsiString Bytes(const std::string& s) {
    return AnsiString(s.data(), static_cast<int>(s.size()));
}

AnsiString Fixture(const char* name) {
    AnsiString data;
    EXPECT_EQ(LoadFile(AnsiString(QM_SOURCE_DIR) + "/appearance/testdata/" + name, data), 1)
        << name;
    return data;
}

// The composed frames of the data, owned.
struct Frames {
    std::vector<GifImage*> images = std::vector<GifImage*>(GIF_MAX_FRAMES, nullptr);
    int count = 0;
    explicit Frames(const AnsiString& data) { count = gif_read_frames(data, images.data(), 100); }
    Frames(const Frames&) = delete;
    ~Frames() {
        for (int i = 0; i < count; ++i)
            gif_image_destroy(images[i]);
    }
    GifImage* operator[](int i) const { return images[static_cast<std::size_t>(i)]; }
};

// The colour (0xRRGGBB) of a pixel of a composed frame.
giftest::Rgb ColourAt(const GifImage* image, int x, int y) {
    int i = gif_image_get_pixel(image, x, y);
    return static_cast<giftest::Rgb>(image->red[i] << 16 | image->green[i] << 8 | image->blue[i]);
}

const std::vector<giftest::Rgb> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

TEST(Gif, GiflibFilesDecodeAsTheClassLibraryReadsThem) {
    for (const char* name : {"giflib_noise.gif", "giflib_anim.gif"}) {
        SCOPED_TRACE(name);
        AnsiString path = AnsiString(QM_SOURCE_DIR) + "/appearance/testdata/" + name;
        TBitmap reference; // Qt's own GIF reader, the first frame
        reference.LoadFromFile(path);
        int transparent = 0xFFFFFE;
        std::unique_ptr<DPicture, void (*)(DPicture*)> ours(
            CreatePictureFromBmpData(gif_first_frame_bmp_data(path, true, &transparent)),
            DPicture::Release);
        ASSERT_TRUE(ours);
        TBitmap* bitmap = ours->Bitmap();
        ASSERT_EQ(bitmap->Width(), reference.Width());
        ASSERT_EQ(bitmap->Height(), reference.Height());
        int differ = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                differ += bitmap->Canvas()->Pixel(x, y) != reference.Canvas()->Pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST(Gif, GiflibAnimationComposesInterlacedTransparentFrameOverTheFirst) {
    Frames f(Fixture("giflib_anim.gif"));
    ASSERT_EQ(f.count, 2);
    EXPECT_EQ(f[0]->delay, 7);
    EXPECT_EQ(f[1]->delay, 25);
    EXPECT_EQ(f[0]->loop_count, 3); // two repetitions: three plays
    // The second frame (at 3,2, interlaced, white transparent, disposal 2 ignored) draws its
    // blue ring, red middle and green bottom row over the first; its white stays see-through.
    EXPECT_EQ(ColourAt(f[1], 3, 2), 0x0000FFu); // white in the frame: the first frame shows
    EXPECT_EQ(ColourAt(f[1], 4, 3), 0x0000FFu); // blue ring
    EXPECT_EQ(ColourAt(f[1], 5, 4), 0xFF0000u); // red middle
    EXPECT_EQ(ColourAt(f[1], 3, 8), 0x00FF00u); // green bottom row
    EXPECT_EQ(ColourAt(f[1], 0, 0), 0xFF0000u); // outside the frame: the first frame
    EXPECT_EQ(ColourAt(f[0], 4, 3), 0xFFFFFFu);
}

TEST(Gif, InterlacedAndPlainFramesGiveTheSamePixels) {
    Gif plain;
    plain.global = kPalette;
    Frame f;
    f.width = 7, f.height = 19;
    for (int i = 0; i < 7 * 19; ++i)
        f.pixels.push_back(static_cast<std::uint8_t>(i / 7 % 4));
    plain.frames = {f};
    Gif interlaced = plain;
    interlaced.frames[0].interlaced = true;
    Frames a(Bytes(Encode(plain))), b(Bytes(Encode(interlaced)));
    ASSERT_EQ(a.count, 1);
    ASSERT_EQ(b.count, 1);
    EXPECT_EQ(a[0]->pixels, f.pixels);
    EXPECT_EQ(b[0]->pixels, f.pixels);
}

TEST(Gif, DelaysAndLoopCounts) {
    struct Case {
        int repetitions;
        int loop_count;
    } cases[] = {{-1, 1}, {0, 0}, {2, 3}};
    for (const Case& c : cases) {
        Gif gif;
        gif.global = kPalette;
        gif.repetitions = c.repetitions;
        for (int delay : {0, 3, 10, 25}) {
            gif.frames.push_back(Solid(0, 0, 4, 4, 1));
            gif.frames.back().delay = delay;
        }
        AList<DPicture*> frames;
        AList<int> delays;
        int loops = -5;
        ASSERT_TRUE(DataToPictures(Bytes(Encode(gif)), "image/gif", &frames, &delays, &loops));
        EXPECT_EQ(loops, c.loop_count) << c.repetitions;
        ASSERT_EQ(frames.Count(), 4);
        EXPECT_EQ(delays.Get(0), 50);
        EXPECT_EQ(delays.Get(1), 50);
        EXPECT_EQ(delays.Get(2), 100);
        EXPECT_EQ(delays.Get(3), 250);
        for (int i = 0; i < frames.Count(); ++i)
            DPicture::Release(frames.Get(i));
    }
}

TEST(Gif, LaterFrameGrowsTheCanvasAndEveryStoredFrame) {
    Gif gif;
    gif.global = kPalette;
    gif.frames = {Solid(0, 0, 16, 16, 1), Solid(10, 10, 20, 20, 2)};
    Frames f(Bytes(Encode(gif)));
    ASSERT_EQ(f.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f[i]->width, 30);
        EXPECT_EQ(f[i]->height, 30);
    }
    EXPECT_EQ(gif_image_get_pixel(f[0], 5, 5), 1);
    EXPECT_EQ(gif_image_get_pixel(f[0], 25, 25), 0); // the new area is index 0
    EXPECT_EQ(gif_image_get_pixel(f[1], 5, 5), 1);
    EXPECT_EQ(ColourAt(f[1], 25, 25), 0x00FF00u);
    EXPECT_EQ(ColourAt(f[1], 12, 12), 0x00FF00u);
}

TEST(Gif, GrowingKeepsTheCanvasBesideANarrowFrame) {
    // A tall narrow frame at (0, 0) grows the canvas downwards; the canvas to its right keeps
    // the first frame's pixels.
    Gif gif;
    gif.global = kPalette;
    gif.frames = {Solid(0, 0, 8, 8, 1), Solid(0, 0, 2, 12, 3)};
    Frames f(Bytes(Encode(gif)));
    ASSERT_EQ(f.count, 2);
    EXPECT_EQ(f[1]->width, 8);
    EXPECT_EQ(f[1]->height, 12);
    EXPECT_EQ(ColourAt(f[1], 5, 5), 0xFF0000u);
    EXPECT_EQ(ColourAt(f[1], 1, 10), 0x0000FFu);
}

TEST(Gif, TransparencyStaysAndDisposalIsIgnored) {
    Gif gif;
    gif.global = kPalette;
    Frame first = Solid(0, 0, 6, 6, 1);
    first.delay = 10;
    Frame second = Solid(0, 0, 6, 6, 3);
    for (int x = 0; x < 6; ++x)
        second.pixels[static_cast<std::size_t>(x)] = 2; // top row green, the rest transparent
    second.delay = 10;
    second.transparent = 3;
    second.disposal = 2;
    Frame third = Solid(0, 5, 6, 1, 3); // no graphic control: index 3 stays transparent
    gif.frames = {first, second, third};
    Frames f(Bytes(Encode(gif)));
    ASSERT_EQ(f.count, 3);
    EXPECT_EQ(ColourAt(f[1], 2, 0), 0x00FF00u);
    EXPECT_EQ(ColourAt(f[1], 2, 3), 0xFF0000u); // the first frame shows through
    EXPECT_EQ(ColourAt(f[2], 2, 0), 0x00FF00u); // disposal 2 did not clear it
    EXPECT_EQ(ColourAt(f[2], 2, 5), 0xFF0000u); // the third frame is all transparent
    EXPECT_EQ(f[2]->delay, 10);
}

TEST(Gif, TransparentColourOfTheOutput) {
    Gif gif;
    gif.global = {0x102030, 0x405060};
    Frame frame = Solid(0, 0, 2, 2, 0);
    frame.pixels[3] = 1;
    frame.delay = 0;
    frame.transparent = 1;
    gif.frames = {frame};
    AnsiString data = Bytes(Encode(gif));
    int colour = 0xFFFFFE, delay = 0, loops = 0;
    AList<AnsiString> bmps = gif_data_frames_to_bmp_data(data, true, &colour, &delay, 1, &loops);
    ASSERT_EQ(bmps.Count(), 1);
    EXPECT_EQ(colour, 0x605040); // red 0x40, green 0x50, blue 0x60
    // Without fetching, the entry takes the given colour: palette entry 1 of the bitmap.
    int white = 0xFFFFFF;
    bmps = gif_data_frames_to_bmp_data(data, false, &white, &delay, 1, &loops);
    const unsigned char* entry1 = reinterpret_cast<const unsigned char*>(bmps.Get(0).c_str()) + 58;
    EXPECT_EQ(entry1[0], 255);
    EXPECT_EQ(entry1[1], 255);
    EXPECT_EQ(entry1[2], 255);
}

TEST(Gif, AtMostOneHundredFramesAreRead) {
    Gif gif;
    gif.global = kPalette;
    for (int i = 0; i < 105; ++i)
        gif.frames.push_back(Solid(0, 0, 2, 2, i % 4));
    Frames f(Bytes(Encode(gif)));
    EXPECT_EQ(f.count, 100);
}

TEST(Gif, CutOffDataKeepsTheFramesSoFar) {
    Gif gif;
    gif.global = kPalette;
    Frame third;
    third.width = 40, third.height = 40;
    for (int i = 0; i < 1600; ++i)
        third.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / 3) % 3 + 1));
    gif.frames = {Solid(0, 0, 40, 40, 1), Solid(0, 0, 40, 40, 2), third};
    std::string whole = Encode(gif);
    // Cut in the middle of the third raster: three frames, the third partly filled.
    std::string cut = whole.substr(0, whole.size() - 60);
    Frames f(Bytes(cut));
    ASSERT_EQ(f.count, 3);
    EXPECT_EQ(gif_image_get_pixel(f[2], 0, 0), third.pixels[0]);
    EXPECT_EQ(ColourAt(f[2], 39, 39), 0x000000u); // not reached: index 0 (black)
    // Cut right after an extension introducer: no frames at all.
    Frames none(Bytes(whole.substr(0, whole.size() - 1) + "!"));
    EXPECT_EQ(none.count, 0);
    // Not a GIF, or a short header: nothing.
    EXPECT_EQ(Frames(Bytes("GIF88a" + whole.substr(6))).count, 0);
    EXPECT_EQ(Frames(Bytes(whole.substr(0, 10))).count, 0);
}

TEST(Gif, DamagedCodeSizeKeepsTheFrameEmptyAndGoesOn) {
    for (int size : {0, 9, 12, 255}) {
        Gif gif;
        gif.global = kPalette;
        gif.frames = {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2), Solid(0, 0, 4, 1, 3)};
        gif.frames[1].code_size = size;
        Frames f(Bytes(Encode(gif)));
        ASSERT_EQ(f.count, 3) << size;
        // The damaged frame is all index 0 of its own palette (black here).
        EXPECT_EQ(ColourAt(f[1], 2, 2), 0x000000u) << size;
        EXPECT_EQ(ColourAt(f[2], 2, 0), 0x0000FFu) << size;
    }
}

TEST(Gif, OversizedCanvasesAreRefused) {
    Gif huge;
    huge.global = kPalette;
    huge.frames = {Solid(0, 0, 1, 1, 1)};
    huge.frames[0].width = 5000, huge.frames[0].height = 5000; // 25 M pixels, almost no data
    huge.frames[0].pixels.assign(1, 1);
    EXPECT_EQ(Frames(Bytes(Encode(huge))).count, 0);

    // A first frame placed far out asks for a canvas of 65535 + 65535 squared.
    Gif far;
    far.global = kPalette;
    far.frames = {Solid(65535, 65535, 1, 1, 1)};
    EXPECT_EQ(Frames(Bytes(Encode(far))).count, 0);

    // A later frame that would pass the bound ends the reading with the frames so far.
    Gif later;
    later.global = kPalette;
    later.frames = {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2), Solid(60000, 60000, 1, 1, 3)};
    EXPECT_EQ(Frames(Bytes(Encode(later))).count, 2);
}

TEST(Gif, AllStoredFramesTogetherAreBounded) {
    Gif gif;
    gif.global = kPalette;
    for (int i = 0; i < 60; ++i) {
        gif.frames.push_back(Solid(0, 0, 1, 1, 1));
        gif.frames.back().width = 1024, gif.frames.back().height = 1024;
    }
    Frames f(Bytes(Encode(gif)));
    EXPECT_EQ(f.count, GIF_MAX_TOTAL_PIXELS / (1024 * 1024));
}

TEST(Gif, BitmapLayout) {
    Gif gif;
    gif.global = kPalette;
    gif.frames = {Solid(0, 0, 5, 3, 2)};
    int colour = 0, delay = 0, loops = 0;
    AList<AnsiString> bmps =
        gif_data_frames_to_bmp_data(Bytes(Encode(gif)), true, &colour, &delay, 1, &loops);
    ASSERT_EQ(bmps.Count(), 1);
    const AnsiString& bmp = bmps.Item(0);
    auto u32 = [&](int at) {
        auto* p = reinterpret_cast<const unsigned char*>(bmp.c_str()) + at;
        return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
    };
    EXPECT_EQ(bmp.Length(), 8 * 3 + 1078);
    EXPECT_EQ(bmp.SubString(1, 2), "BM");
    EXPECT_EQ(u32(2), 8 * 3 + 1078); // file size
    EXPECT_EQ(u32(10), 1078);        // pixel offset
    EXPECT_EQ(u32(14), 40);
    EXPECT_EQ(u32(18), 5);
    EXPECT_EQ(u32(22), 3);
    EXPECT_EQ(u32(46), 256);
    EXPECT_EQ(bmp[1078 + 1], 2);     // first pixel of the bottom row
    EXPECT_EQ(bmp[1078 + 1 + 5], 0); // row padding
    std::unique_ptr<DPicture, void (*)(DPicture*)> picture(CreatePictureFromBmpData(bmp),
                                                           DPicture::Release);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 5);
    EXPECT_EQ(picture->Bitmap()->Canvas()->Pixel(4, 2), 0x00FF00);
}

TEST(Gif, PaletteOperations) {
    GifImage* image = gif_image_create(2, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gif_color_closest(image, 1, 2, 3), -1);
    EXPECT_EQ(gif_color_allocate(image, 10, 20, 30), 0);
    EXPECT_EQ(gif_color_allocate(image, 200, 200, 200), 1);
    EXPECT_EQ(gif_color_exact(image, 200, 200, 200), 1);
    EXPECT_EQ(gif_color_exact(image, 200, 200, 201), -1);
    EXPECT_EQ(gif_color_closest(image, 190, 190, 190), 1);
    EXPECT_EQ(gif_color_closest(image, 0, 0, 0), 0);
    for (int i = 2; i < 256; ++i)
        gif_color_allocate(image, i, i, i);
    EXPECT_EQ(gif_color_allocate(image, 1, 1, 1), -1);
    gif_image_set_pixel(image, 5, 5, 9); // outside: ignored
    EXPECT_EQ(gif_image_get_pixel(image, 5, 5), 0);
    gif_image_destroy(image);
    EXPECT_EQ(gif_image_create(-1, 4), nullptr);
    EXPECT_EQ(gif_image_create(4097, 4096), nullptr);
}

TEST(Gif, MissingFileLeavesTheOutputsAlone) {
    int colour = 7, delay = 8, loops = 9;
    EXPECT_EQ(
        gif_frames_to_bmp_data("/nonexistent/a.gif", true, &colour, &delay, 1, &loops).Count(), 0);
    EXPECT_EQ(colour, 7);
    EXPECT_EQ(loops, 9);
}

} // namespace

TEST(Gif, ReadersOnSeveralThreadsAtOnceEachGetTheirOwnPixels) {
    // Two pictures whose code tables differ: noise over 256 colours (the table fills and is
    // cleared again) and an interlaced animation over four.
    Gif noise;
    for (int i = 0; i < 256; ++i)
        noise.global.push_back(static_cast<giftest::Rgb>(i * 0x010101));
    Frame big;
    big.width = 160, big.height = 120;
    unsigned seed = 12345;
    for (int i = 0; i < big.width * big.height; ++i) {
        seed = seed * 1103515245u + 12345u;
        big.pixels.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    noise.frames = {big};
    Gif anim;
    anim.global = kPalette;
    for (int k = 0; k < 6; ++k) {
        Frame f;
        f.width = 37, f.height = 23, f.interlaced = k % 2 == 1;
        for (int i = 0; i < f.width * f.height; ++i)
            f.pixels.push_back(static_cast<std::uint8_t>((i / (k + 1)) % 4));
        anim.frames.push_back(f);
    }
    const AnsiString data[2] = {Bytes(Encode(noise)), Bytes(Encode(anim))};
    std::vector<std::vector<unsigned char>> expected[2];
    for (int d = 0; d < 2; ++d) {
        Frames f(data[d]);
        for (int i = 0; i < f.count; ++i)
            expected[d].push_back(f[i]->pixels);
    }
    ASSERT_EQ(expected[0].size(), 1u);
    ASSERT_EQ(expected[0][0], big.pixels);
    ASSERT_EQ(expected[1].size(), 6u);

    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            for (int round = 0; round < 40; ++round) {
                const int d = (r + round) % 2;
                Frames f(data[d]);
                bool same = f.count == static_cast<int>(expected[d].size());
                for (int i = 0; same && i < f.count; ++i)
                    same = f[i]->pixels == expected[d][static_cast<std::size_t>(i)];
                wrong += !same;
            }
        });
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Gif, AHundredFramesThatEachWidenTheCanvasAllComeOutAtTheFinalSize) {
    // widen100.gif (platform/vcl/testdata/make_pictures.py): frame i is a 1 x 640 column of
    // palette entry 1 + i % 3 at x = 5 i; the canvas ends 496 x 640.
    Frames f(Fixture("widen100.gif"));
    ASSERT_EQ(f.count, 100);
    const giftest::Rgb colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < f.count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(f[i]->width, 496);
        ASSERT_EQ(f[i]->height, 640);
        int wrong = 0;
        for (int x = 0; x < 496; ++x) {
            const bool drawn = x % 5 == 0 && x / 5 <= i;
            for (int y : {0, 333, 639}) {
                if (drawn) {
                    if (ColourAt(f[i], x, y) != colours[x / 5 % 3]) ++wrong;
                } else if (gif_image_get_pixel(f[i], x, y) != 0) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
