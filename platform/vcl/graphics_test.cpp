// Tests of the graphics: colours, font sizes, canvas drawing on bitmaps (rectangles, ellipses,
// counter-clockwise arcs, clipping), JPEG images through libjpeg, and ".ico" files.
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/jpeg.h"
#include "platform/win/messages.h"

namespace {

// Needs TMPDIR in the environment. The names under it are fixed, so two tests that use the same
// name share one file.
std::string TempPath(const char* name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

TEST(Graphics, ColorToRGBResolvesSystemColours) {
    // A TColor holds red in its low byte and blue in its third, so clRed is 0x0000FF and clBlue
    // 0xFF0000. Plain colours come back unchanged, clNone is expected as white, and a system index
    // without a colour, here 200, as 0.
    struct Case {
        TColor in;
        TColor out;
    } cases[] = {
        {clRed, 0x0000FF},    {clBlue, 0xFF0000},       {0x123456, 0x123456},
        {clWindow, 0xFFFFFF}, {clWindowText, 0x000000}, {clBtnFace, 0xC8D0D4},
        {clNone, 0xFFFFFF},   {SystemColor(200), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGB(c.in), c.out) << std::hex << c.in;
    // System colours are 0x80000000 plus the index: files store clBtnFace as -2147483633.
    EXPECT_EQ(clBtnFace, -2147483633);
    // 0x80000000 read as a signed 32-bit number is -2147483648. Index 8 gives -2147483640 for
    // clWindowText, and index 15 gives the clBtnFace value above.
    EXPECT_EQ(clWindowText, -2147483640);
}

TEST(Graphics, ScanLinesAreBlueGreenRedUnusedAndShowOpaque) {
    TBitmap b;
    b.SetSize(3, 2);
    b.SetPixelFormat(pf32bit);
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    std::uint8_t* row = b.ScanLine(1);
    // At four bytes a pixel, pixel 1 starts at byte 4 and holds blue 0x10, green 0x20, red 0x30.
    // Pixel() puts blue highest, hence 0x102030. The fourth byte is 0, which would mean fully
    // transparent if it were taken as alpha; the Draw below shows that it is not.
    row[4] = 0x10, row[5] = 0x20, row[6] = 0x30, row[7] = 0; // pixel (1, 1)
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), 0x102030);
    TBitmap shown;
    shown.SetSize(3, 2);
    shown.Canvas()->Draw(0, 0, &b);
    EXPECT_EQ(shown.Canvas()->Pixel(1, 1), 0x102030);
    // The bitmap is two rows high, so rows 0 and 1 exist and 2 is the first one past the end.
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(b.SetPixelFormat(pf8bit), EInvalidGraphic);
}

TEST(Graphics, TransparentBitmapsLeaveTheirColourOut) {
    TBitmap b;
    b.SetSize(2, 1);
    b.Canvas()->SetPixel(0, 0, clRed);
    b.Canvas()->SetPixel(1, 0, clLime);
    // The mode has to be read before SetTransparentColor, because naming a colour switches the
    // bitmap from tmAuto to tmFixed.
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clRed); // the bottom-left pixel
    b.SetTransparentColor(clLime);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    // The colour alone leaves nothing out; this flag turns it on for Draw. Lime is now the colour
    // to skip, so pixel 0 is drawn red and pixel 1 keeps what the target had.
    b.SetTransparent(true);
    TBitmap target;
    target.SetSize(2, 1);
    // Blue occurs nowhere in the source, so a blue pixel after the Draw can only be one that was
    // left out.
    target.Canvas()->Brush()->SetColor(clBlue);
    target.Canvas()->FillRect(Rect(0, 0, 2, 1));
    target.Canvas()->Draw(0, 0, &b);
    EXPECT_EQ(target.Canvas()->Pixel(0, 0), clRed);
    EXPECT_EQ(target.Canvas()->Pixel(1, 0), clBlue);
    // The picture's copy must carry the flag and the fixed colour along with the pixels. With
    // tmAuto the colour would be red, the bottom-left pixel, so lime shows that the setting itself
    // was copied.
    TPicture copy;
    copy.SetGraphic(&b);
    EXPECT_TRUE(copy.Graphic()->Transparent());
    EXPECT_EQ(copy.Bitmap()->TransparentColor(), clLime);
}

TEST(Graphics, BitmapsReadFromStreamsAndPicturesKnowTheirExtensions) {
    // An 8-bit bottom-up bitmap of 2 x 1 pixels: palette entry 1 is pure green.
    std::vector<unsigned char> bmp(1078 + 4, 0);
    // Bitmap headers store numbers low byte first, so 1082 (0x43A) is written as 3A 04 00 00.
    auto put32 = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            bmp[static_cast<std::size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    // In order: the file size, the offset of the pixel data, the info header's size, the width and
    // the height. A positive height means that the rows run bottom-up.
    put32(2, 1082), put32(10, 1078), put32(14, 40), put32(18, 2), put32(22, 1);
    // One plane, 8 bits per pixel.
    bmp[26] = 1, bmp[28] = 8;
    put32(46, 256);
    // The palette starts at byte 54 with 4 bytes per entry, in the order blue, green, red, unused.
    // Entry 1 is therefore at 58 and its green byte at 59.
    bmp[54 + 4 + 1] = 255;
    // The pixel data starts at 1078, so this is the second pixel, set to entry 1. The first stays
    // at entry 0, which is black.
    bmp[1079] = 1;
    TMemoryStream stream;
    stream.Write(bmp.data(), static_cast<int>(bmp.size()));
    // Writing leaves the position at the end of the stream, so it has to go back to 0 before the
    // bitmap can read its header.
    stream.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(&stream);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Canvas()->Pixel(0, 0), 0);
    EXPECT_EQ(b.Canvas()->Pixel(1, 0), clLime);
    // 40 bytes end inside the 54 bytes of headers. The load has to raise and leave the earlier 2 x
    // 1 picture in place.
    stream.SetSize(40);
    stream.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(&stream), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 2);
    TPicture picture;
    EXPECT_THROW(picture.LoadFromFile(TempPath("x.bmp.gif").c_str()), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(TempPath("x.gif").c_str()), EInvalidGraphic);
}

TEST(Graphics, FontSizeAndHeightFollowTheClassLibrary) {
    TFont f;
    f.SetSize(8);
    // At 96 dots per inch, 8 points are 8 * 96 / 72 = 10.67 pixels, rounded to 11. The minus sign
    // marks a character height rather than a cell height. The other way round, 16 * 72 / 96 = 12.
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
}

TEST(Graphics, RectangleIsOutlinedWithThePenAndFilledWithTheBrush) {
    TBitmap b;
    b.SetSize(20, 20);
    b.Canvas()->Pen()->SetColor(clBlack);
    b.Canvas()->Brush()->SetColor(clRed);
    // The rectangle covers pixels 2 to 11 each way, so (11, 11) is the outline's bottom-right
    // corner and (6, 6) lies in the filled inside.
    b.Canvas()->Rectangle(2, 2, 12, 12);
    EXPECT_EQ(b.Canvas()->Pixel(2, 2), clBlack);
    EXPECT_EQ(b.Canvas()->Pixel(11, 11), clBlack);
    EXPECT_EQ(b.Canvas()->Pixel(6, 6), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(12, 12), clWhite); // right and bottom edges are outside
}

TEST(Graphics, EllipseAndCounterClockwiseArc) {
    TBitmap b;
    b.SetSize(40, 40);
    b.Canvas()->Brush()->SetColor(clLime);
    b.Canvas()->Pen()->SetColor(clLime);
    b.Canvas()->Ellipse(0, 0, 20, 20);
    EXPECT_EQ(b.Canvas()->Pixel(10, 10), clLime);
    // This pixel is inside the bounding box but about 12 pixels from the centre, beyond the radius
    // of 10, so the ellipse must leave it alone.
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clWhite);

    TBitmap a;
    a.SetSize(41, 41);
    a.Canvas()->Pen()->SetColor(clBlack);
    // From the ray towards 3 o'clock to the ray towards 12 o'clock, counter-clockwise: the
    // upper right quarter only.
    a.Canvas()->Arc(0, 0, 41, 41, 40, 20, 20, 0);
    // Counts the pixels in a 20 x 20 block that are no longer white. With blocks starting at 0 or
    // 21, the middle column and row (20) belong to none, so the ends of the arc at the two axes
    // cannot count for a neighbouring quarter.
    auto dark_in = [&](int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 20; ++y)
            for (int x = x0; x < x0 + 20; ++x)
                n += a.Canvas()->Pixel(x, y) != clWhite;
        return n;
    };
    // A quarter of a circle with radius 20 is about 31 pixels long, so more than 10 dark ones
    // leaves room for how the curve is stepped.
    EXPECT_GT(dark_in(21, 0), 10);
    EXPECT_EQ(dark_in(0, 21), 0);
    EXPECT_EQ(dark_in(21, 21), 0);
}

TEST(Graphics, ClipRectLimitsDrawing) {
    TBitmap b;
    b.SetSize(20, 20);
    // The fill below is larger than the clip on purpose: (15, 15) lies inside the filled rectangle
    // and stays white only because of the clip.
    b.Canvas()->SetClipRect(Rect(0, 0, 10, 10));
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(b.Canvas()->Pixel(5, 5), clBlue);
    EXPECT_EQ(b.Canvas()->Pixel(15, 15), clWhite);
}

TEST(Graphics, JpegRoundTripThroughLibjpeg) {
    TBitmap b;
    b.SetSize(32, 16);
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(Rect(0, 0, 32, 16));
    TJPEGImage jpeg;
    jpeg.Assign(&b);
    std::string path = TempPath("red.jpg");
    jpeg.SaveToFile(path.c_str());
    TJPEGImage back;
    back.LoadFromFile(path.c_str());
    EXPECT_EQ(back.Width(), 32);
    EXPECT_EQ(back.Height(), 16);
    TBitmap shown;
    shown.SetSize(32, 16);
    shown.Canvas()->Draw(0, 0, &back);
    std::uint32_t c = static_cast<std::uint32_t>(shown.Canvas()->Pixel(16, 8));
    // JPEG is lossy, so the red that comes back need not be exactly 255, 0, 0. The limits leave
    // some room and still tell red from any mix with much green.
    EXPECT_GT(GetRValue(c), 230);
    EXPECT_LT(GetGValue(c), 25);
    TPicture picture;
    picture.LoadFromFile(path.c_str());
    // The picture was given just a path, so it had to choose the graphic class itself. The cast
    // yields null for any other class.
    EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
}

TEST(Graphics, BadJpegFilesRaise) {
    std::string path = TempPath("bad.jpg");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // FF D8 is the marker that opens a JPEG file, so the file starts correctly and fails in what
    // follows. The space after \xD8 also ends the hex escape, which would otherwise take in
    // further hex digits.
    std::fputs("\xFF\xD8 not really a jpeg", f);
    std::fclose(f);
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromFile(path.c_str()), EInvalidGraphic);
    EXPECT_THROW(jpeg.LoadFromFile(TempPath("missing.jpg").c_str()), EInvalidGraphic);
    // Neither failed load may leave a half-read image behind.
    EXPECT_TRUE(jpeg.Empty());
}

// Writes a one-image ".ico" file: size x size, 32 bits per pixel, all one colour.
void WriteIcon(const std::string& path, int size) {
    std::vector<unsigned char> out;
    // Icon files store numbers low byte first. u32 writes its low half before its high half
    // through u16, so 22 becomes 16 00 00 00 in hex.
    auto u16 = [&](unsigned v) { out.push_back(v & 255), out.push_back((v >> 8) & 255); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The mask has one bit per pixel with each row padded to 4 bytes, so size * 4 is right for
    // sizes from 1 to 32. A size of 32 gives 4096 bytes of pixels and 128 of mask.
    unsigned pixels = static_cast<unsigned>(size * size * 4),
             mask = static_cast<unsigned>(size * 4);
    u16(0), u16(1), u16(1); // icon directory, one image
    // Width and height take one byte each in the directory entry.
    out.push_back(static_cast<unsigned char>(size)),
        out.push_back(static_cast<unsigned char>(size));
    out.push_back(0), out.push_back(0), u16(1), u16(32); // colours, planes, bits
    // The image data starts after the 6-byte directory and its one 16-byte entry, at 22. Its size
    // counts the 40-byte info header, the pixels and the mask.
    u32(40 + pixels + mask), u32(22);                    // size and offset of the image
    // The header's height covers the colour rows and the mask rows together, so a 32-pixel icon
    // states 64.
    u32(40), u32(static_cast<unsigned>(size)), u32(static_cast<unsigned>(size * 2)), u16(1),
        u16(32), u32(0), u32(pixels + mask), u32(0), u32(0), u32(0), u32(0);
    // Blue 0, green 0, red 255, alpha 255: opaque red.
    for (int i = 0; i < size * size; ++i)
        out.push_back(0), out.push_back(0), out.push_back(255), out.push_back(255);
    // A 0 bit in the mask marks a pixel as drawn, so no part of the icon is cut out.
    out.insert(out.end(), mask, 0);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

TEST(Graphics, IconsLoadFromIcoFiles) {
    std::string path = TempPath("Main.ico");
    WriteIcon(path, 32);
    TIcon icon;
    EXPECT_TRUE(icon.Empty());
    icon.LoadFromFile(path.c_str());
    EXPECT_FALSE(icon.Empty());
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_NE(icon.Handle(), nullptr);
    HICON big = nullptr, small = nullptr;
    // The result counts icons, not handles: one icon gives 1 although a large and a small handle
    // come back. Each handle belongs to the caller and is destroyed on its own.
    EXPECT_EQ(ExtractIconEx(path.c_str(), 0, &big, &small, 1), 1u);
    EXPECT_NE(big, nullptr);
    EXPECT_NE(small, nullptr);
    EXPECT_TRUE(DestroyIcon(big));
    EXPECT_TRUE(DestroyIcon(small));
    EXPECT_FALSE(DestroyIcon(small)); // once only
    // LoadIcon hands out a shared system icon that the caller does not own, so DestroyIcon must
    // refuse it.
    EXPECT_FALSE(DestroyIcon(LoadIcon(nullptr, IDI_APPLICATION)));
    TPicture picture;
    picture.LoadFromFile(path.c_str());
    EXPECT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
}

TEST(Graphics, MissingOrBrokenIconFilesRaiseAndExtractNothing) {
    TIcon icon;
    EXPECT_THROW(icon.LoadFromFile(TempPath("none.ico").c_str()), EInvalidGraphic);
    std::string path = TempPath("broken.ico");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("not an icon", f);
    std::fclose(f);
    EXPECT_THROW(icon.LoadFromFile(path.c_str()), EInvalidGraphic);
    // The handles start as 1, not null, so finding null afterwards proves that the failed call
    // cleared them.
    HICON big = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
    EXPECT_EQ(ExtractIconEx(path.c_str(), 0, &big, &small, 1), 0u);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(small, nullptr);
}

// Every picture call takes paths written with '\\' as well as '/': each kind is saved and read
// back through a path in a sub-folder written with '\\', and a missing file still raises.
TEST(Graphics, PicturesSaveAndLoadThroughBackslashPaths) {
    // dir and back name the same folder, once with '/' for the standard library calls and once
    // with '\\' for the picture calls under test. The space in the name is tried along with them.
    const std::string dir = TempPath("pictures back");
    std::filesystem::create_directories(dir);
    const std::string back = std::string(std::getenv("TMPDIR")) + "\\pictures back\\";
    // WriteIcon opens the file with plain fopen, so it gets the '/' form. The icon is then read
    // through back.
    WriteIcon(dir + "/icon.ico", 16);

    TBitmap source;
    source.SetSize(8, 6);
    source.Canvas()->Brush()->SetColor(clBlue);
    source.Canvas()->FillRect(Rect(0, 0, 8, 6));
    source.SaveToFile((back + "plain.bmp").c_str());
    source.SaveToFile((back + "plain.png").c_str());
    TJPEGImage jpeg;
    jpeg.Assign(&source);
    jpeg.SaveToFile((back + "photo.jpg").c_str());
    TIcon made;
    made.LoadFromFile((back + "icon.ico").c_str());
    // The copy is checked by loading it again below, which covers saving an icon as well as
    // reading one.
    made.SaveToFile((back + "copy.ico").c_str());

    struct Case {
        const char* name;
        int width;
    } cases[] = {
        {"plain.bmp", 8}, {"plain.png", 8}, {"photo.jpg", 8}, {"icon.ico", 16}, {"copy.ico", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = back + c.name;
        TPicture picture;
        // An assertion rather than an expectation, since the width of a picture that did not load
        // tells nothing.
        ASSERT_NO_THROW(picture.LoadFromFile(path.c_str()));
        EXPECT_EQ(c.width, picture.Width());
    }
    TBitmap bitmap;
    ASSERT_NO_THROW(bitmap.LoadFromFile((back + "plain.png").c_str()));
    EXPECT_EQ(6, bitmap.Height());
    TJPEGImage photo;
    ASSERT_NO_THROW(photo.LoadFromFile((back + "photo.jpg").c_str()));
    EXPECT_EQ(6, photo.Height());
    HICON big = nullptr;
    // The small handle is optional: with null in its place just the large one is made, and the
    // count is still 1.
    EXPECT_EQ(1u, ExtractIconEx((back + "icon.ico").c_str(), 0, &big, nullptr, 1));
    EXPECT_TRUE(DestroyIcon(big));
    EXPECT_THROW(bitmap.LoadFromFile((back + "missing.bmp").c_str()), EInvalidGraphic);
    EXPECT_THROW(photo.LoadFromFile((back + "missing.jpg").c_str()), EInvalidGraphic);
}

} // namespace

// --- pictures from outside: bounded before decoding, normal ones exact -----------------------

namespace hostile {

// These files are read from the source tree, unlike those the tests write under TMPDIR.
std::string Fixture(const char* name) {
    return std::string(QM_SOURCE_DIR) + "/platform/vcl/testdata/" + name;
}

// Gives an empty vector when the file cannot be opened, the same as for an empty file, so a caller
// that depends on the bytes has to check for that.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int, so that EOF stays distinct from the byte 0xFF, which starts every marker in a JPEG
    // file.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// The message of the exception that the call raised, or "no exception".
template <class Fn> std::string Refusal(Fn&& load) {
    // Other exception types are not caught and fail the calling test. "no exception" contains none
    // of the texts the callers search for, so a load that wrongly succeeds fails their checks too.
    try {
        load();
    } catch (const EInvalidGraphic& e) {
        return e.Message.c_str();
    }
    return "no exception";
}

// A 3 x 2 bitmap of known pixels, loaded first so that a refused load shows it kept.
const char* const kKept = "colours.bmp";

} // namespace hostile

TEST(HostilePictures, AreRefusedByTheirHeaderAndLeaveTheGraphicAsItWas) {
    using namespace hostile;
    // 65500 x 65500 is 4,290,250,000 pixels, about 17 GB at 4 bytes each and more than a signed
    // 32-bit number holds. side_over.jpg has few pixels (16385 x 8 = 131,080) but one long side.
    struct Case {
        const char* file;
        const char* size; // as the message gives it
    } jpegs[] = {
        {"huge_65500.jpg", "65500 x 65500"},
        {"huge_16000.jpg", "16000 x 16000"},
        {"huge_progressive.jpg", "65500 x 65500"},
        {"side_over.jpg", "16385 x 8"},
    };
    TJPEGImage kept_jpeg;
    kept_jpeg.LoadFromFile(Fixture("grey16.jpg").c_str());
    for (const Case& c : jpegs) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        TJPEGImage jpeg;
        // A small good image goes in first, so a size of 16 x 16 after each refusal shows that the
        // old picture was kept.
        jpeg.LoadFromFile(Fixture("grey16.jpg").c_str());
        std::string message = Refusal([&] { jpeg.LoadFromFile(path.c_str()); });
        EXPECT_NE(std::string::npos, message.find("too large")) << message;
        EXPECT_NE(std::string::npos, message.find(c.size)) << message;
        EXPECT_NE(std::string::npos, message.find(c.file)) << message;
        EXPECT_EQ(16, jpeg.Width());
        EXPECT_EQ(16, jpeg.Height());

        std::vector<unsigned char> bytes = FileBytes(path);
        // Without this check an unreadable fixture would send an empty stream on to the loader,
        // which is a different failure from the one meant here.
        ASSERT_FALSE(bytes.empty());
        TMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.SetPosition(0);
        // The second way in: the same bytes from memory. There is no path here, so the message is
        // searched for the size and not for the file name.
        message = Refusal([&] { jpeg.LoadFromStream(&stream); });
        EXPECT_NE(std::string::npos, message.find(c.size)) << message;
        EXPECT_EQ(16, jpeg.Width());

        TPicture picture;
        message = Refusal([&] { picture.LoadFromFile(path.c_str()); });
        EXPECT_NE(std::string::npos, message.find("too large")) << message;
        // The third way in. This picture held nothing before, so after the refusal it must still
        // have no graphic.
        EXPECT_EQ(nullptr, picture.Graphic());
    }

    // Bitmaps state a negative height when their rows run top-down. The message is expected to
    // give the plain size without a sign for both files.
    for (const Case& c :
         {Case{"huge_65500.bmp", "65500 x 65500"}, Case{"huge_topdown.bmp", "65500 x 65500"}}) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        TBitmap bitmap;
        bitmap.LoadFromFile(Fixture(kKept).c_str());
        std::string message = Refusal([&] { bitmap.LoadFromFile(path.c_str()); });
        EXPECT_NE(std::string::npos, message.find("too large")) << message;
        EXPECT_NE(std::string::npos, message.find(c.size)) << message;
        EXPECT_EQ(3, bitmap.Width());
        EXPECT_EQ(2, bitmap.Height());

        std::vector<unsigned char> bytes = FileBytes(path);
        TMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.SetPosition(0);
        message = Refusal([&] { bitmap.LoadFromStream(&stream); });
        EXPECT_NE(std::string::npos, message.find("too large")) << message;
        EXPECT_EQ(3, bitmap.Width());

        TPicture picture;
        message = Refusal([&] { picture.LoadFromFile(path.c_str()); });
        EXPECT_NE(std::string::npos, message.find("too large")) << message;
        EXPECT_EQ(nullptr, picture.Graphic());
    }
}

TEST(HostilePictures, TheBoundsAreTheDocumentedOnes) {
    // The cases sit on each limit and one step past it. kMaxPicturePixels / kMaxPictureSide rounds
    // down, so it is the greatest height allowed at full width, and one more row goes over the
    // pixel count. Zero and negative sides are refused too.
    struct Case {
        long long width, height;
        bool allowed;
    } cases[] = {
        {1, 1, true},
        {kMaxPictureSide, 1, true},
        {1, kMaxPictureSide, true},
        {kMaxPictureSide + 1, 1, false},
        {1, kMaxPictureSide + 1, false},
        {kMaxPictureSide, kMaxPicturePixels / kMaxPictureSide, true},
        {kMaxPictureSide, kMaxPicturePixels / kMaxPictureSide + 1, false},
        {0, 10, false},
        {10, 0, false},
        {-1, 10, false},
        {65500, 65500, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, PictureSizeAllowed(c.width, c.height)) << c.width << " x " << c.height;
}

TEST(HostilePictures, NormalFilesStillLoadPixelForPixel) {
    using namespace hostile;
    struct Case {
        const char* file;
        int width, height;
        // The expected colour (0xRRGGBB) of every pixel, row after row; one entry: all alike.
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {"grey16.jpg", 16, 16, {0x808080}},
        {"grey_progressive.jpg", 24, 8, {0x808080}},
        {"side_limit.jpg", kMaxPictureSide, 8, {0x808080}},
        {"colours.bmp", 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x0A141E}},
        {"palette.bmp", 2, 2, {0xFFFFFF, 0xFF8000, 0x3264C8, 0x000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPicture picture;
        ASSERT_NO_THROW(picture.LoadFromFile(Fixture(c.file).c_str()));
        ASSERT_NE(nullptr, picture.Graphic());
        const QImage* image = picture.Graphic()->ImageForDrawing();
        ASSERT_NE(nullptr, image);
        ASSERT_EQ(c.width, image->width());
        ASSERT_EQ(c.height, image->height());
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Pixels are listed row by row: in colours.bmp, 3 wide, pixel (2, 1) is entry 1 *
                // 3 + 2 = 5, which is 0x0A141E. A list with one entry stands for the whole
                // picture.
                std::uint32_t want = c.pixels.size() == 1
                                         ? c.pixels[0]
                                         : c.pixels[static_cast<std::size_t>(y * c.width + x)];
                std::uint32_t got = image->pixel(x, y);
                // QImage gives 0xAARRGGBB, with red above blue, the reverse of TColor. The top
                // byte must be 0xFF, so a pixel with the right colour that is not opaque counts as
                // wrong.
                if ((got & 0xFFFFFF) != want || (got >> 24) != 0xFF) {
                    // Every wrong pixel is counted, but just the first five are printed, so a
                    // picture that is wrong throughout does not flood the log.
                    if (wrong++ < 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << got;
                }
            }
        EXPECT_EQ(0, wrong);
    }
}

TEST(HostilePictures, JpegImagesDecodeAsTheToolkitsOwnReaderDecodesThem) {
    // Photos of several shapes written by the encoder, read back by the loader and by Qt's
    // JPEG reader (libjpeg with its own set-up): the pixels agree exactly.
    struct Case {
        // JPEG works in blocks of 8 or 16 pixels. 16 x 16 fills them exactly, while the other
        // sizes leave partly used blocks at the right or bottom edge; 640 x 3 is less than one
        // block high.
        int width, height;
    } cases[] = {{1, 1}, {7, 5}, {16, 16}, {33, 17}, {640, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TBitmap source;
        source.SetSize(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            std::uint8_t* row = source.ScanLine(y);
            for (int x = 0; x < c.width; ++x) {
                // The products wrap at 256 (x = 7, y = 0 gives 259, stored as 3), so each channel
                // has steep, different steps. Flat colours would hide differences between two
                // decoders.
                row[x * 4] = static_cast<std::uint8_t>(x * 37 + y * 11);
                row[x * 4 + 1] = static_cast<std::uint8_t>(x * 5 + y * 71);
                row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) * 29);
            }
        }
        TJPEGImage photo;
        photo.Assign(&source);
        const std::string path = TempPath("photo-exact.jpg");
        photo.SaveToFile(path.c_str());
        TJPEGImage back;
        back.LoadFromFile(path.c_str());
        QImage theirs(QString::fromStdString(path), "JPEG");
        // QImage reports a failed read by being null instead of throwing.
        ASSERT_FALSE(theirs.isNull());
        theirs = theirs.convertToFormat(QImage::Format_ARGB32);
        const QImage* ours = back.ImageForDrawing();
        ASSERT_NE(nullptr, ours);
        // Checked before the loop, which takes its range from the case and reads both images at
        // the same positions.
        ASSERT_EQ(theirs.size(), ours->size());
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (theirs.pixel(x, y) != ours->pixel(x, y)) ++wrong;
        EXPECT_EQ(0, wrong);
    }
}
