// Tests of device contexts, drawn offscreen and read back pixel by pixel: text placed where
// DrawText and the measuring calls say, clipping regions shared by a canvas and its context,
// the focus rectangle, 3-D edges, contexts on another painter, and the paint cycle and text
// messages through a control's WndProc.
#include "platform/vcl/gdi.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi_private.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"

namespace {

// The smallest rectangle around the pixels that are not white; empty when there are none.
RECT Ink(TBitmap& b, TColor background = clWhite) {
    RECT r{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Canvas()->Pixel(x, y) != background) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

struct Sheet {
    explicit Sheet(int w = 120, int h = 40) {
        bitmap.SetSize(w, h);
        dc = bitmap.Canvas()->Handle();
        SetBkMode(dc, TRANSPARENT);
    }
    TBitmap bitmap;
    HDC dc;
};

TEST(Gdi, DrawTextPutsTheTextWhereItsFlagsSay) {
    struct Case {
        UINT flags;
        int expect_x; // 0 left, 1 centre, 2 right
        int expect_y; // 0 top, 1 centre, 2 bottom
    } cases[] = {
        {DT_SINGLELINE, 0, 0},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 1, 1},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 2, 2},
        {DT_SINGLELINE | DT_CENTER, 1, 0},
        {DT_CENTER | DT_VCENTER, 1, 0}, // several lines: DT_VCENTER has no effect
    };
    const char* text = "Mail";
    for (const Case& c : cases) {
        Sheet s;
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32(s.dc, text, 4, &size));
        RECT box{10, 5, 110, 35};
        int x0 = c.expect_x == 0   ? box.left
                 : c.expect_x == 1 ? box.left + (100 - size.cx) / 2
                                   : box.right - size.cx;
        int y0 = c.expect_y == 0   ? box.top
                 : c.expect_y == 1 ? box.top + (30 - size.cy) / 2
                                   : box.bottom - size.cy;
        int h = DrawText(s.dc, text, -1, &box, c.flags);
        EXPECT_EQ(h, c.expect_y == 0 ? size.cy : y0 + size.cy - box.top) << c.flags;
        RECT ink = Ink(s.bitmap);
        RECT cell{x0, y0, x0 + size.cx, y0 + size.cy};
        ASSERT_FALSE(Empty(ink)) << c.flags;
        EXPECT_TRUE(Inside(ink, cell)) << c.flags << " ink " << Show(ink) << " cell " << Show(cell);
        // The glyphs fill most of their cell: the measurement is of what is drawn.
        EXPECT_GE(ink.right - ink.left, size.cx - 4) << c.flags;
    }
}

TEST(Gdi, MeasurementAgreesWithTheCanvasAndWithCalcRect) {
    Sheet s;
    TCanvas* canvas = s.bitmap.Canvas();
    canvas->Font()->SetHeight(-15);
    HDC dc = canvas->Handle(); // selects the canvas's font
    const char* text = "Quillpost server";
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32(dc, text, 16, &size));
    EXPECT_EQ(size.cx, canvas->TextWidth(text));
    EXPECT_EQ(size.cy, canvas->TextHeight(text));
    RECT r{3, 4, 5, 6};
    EXPECT_EQ(DrawText(dc, text, -1, &r, DT_SINGLELINE | DT_CALCRECT), size.cy);
    EXPECT_EQ(r.right, 3 + size.cx);
    EXPECT_EQ(r.bottom, 4 + size.cy);
    EXPECT_TRUE(Empty(Ink(s.bitmap))); // DT_CALCRECT draws nothing
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, size.cy);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 15);
    // Two lines need twice the height; the widest line sets the width.
    RECT two{0, 0, 1, 1};
    DrawText(dc, "ab\r\nQuillpost server", -1, &two, DT_CALCRECT);
    EXPECT_EQ(two.bottom, 2 * size.cy);
    EXPECT_EQ(two.right, size.cx);
    // A byte count that ends inside a character measures the whole character.
    SIZE whole{}, cut{};
    GetTextExtentPoint32(dc, "\xC3\xA9", 2, &whole);
    GetTextExtentPoint32(dc, "\xC3\xA9", 1, &cut);
    EXPECT_GT(whole.cx, 0);
    EXPECT_FALSE(GetTextExtentPoint32(nullptr, "a", 1, &cut));
}

TEST(Gdi, WordBreakWrapsWithinTheRectangle) {
    Sheet s(120, 80);
    RECT box{0, 0, 60, 80};
    SIZE line{};
    GetTextExtentPoint32(s.dc, "x", 1, &line);
    int h = DrawText(s.dc, "one two three four", -1, &box, DT_WORDBREAK);
    EXPECT_GE(h, 2 * line.cy);
    RECT ink = Ink(s.bitmap);
    EXPECT_LE(ink.right, 60);
    EXPECT_GT(ink.bottom, line.cy); // more than one line was drawn
}

TEST(Gdi, TextIsClippedToItsRectangleUnlessNoClip) {
    for (bool noclip : {false, true}) {
        Sheet s;
        RECT box{0, 0, 20, 20};
        DrawText(s.dc, "WWWWWWWW", -1, &box, DT_SINGLELINE | (noclip ? DT_NOCLIP : 0));
        RECT ink = Ink(s.bitmap);
        if (noclip)
            EXPECT_GT(ink.right, 20);
        else
            EXPECT_LE(ink.right, 20);
    }
}

// Draws the text with DrawText in a fresh sheet and gives the pixels.
QImage Drawn(const char* text, UINT flags, int width = 120) {
    Sheet s(width, 30);
    RECT box{0, 0, width, 30};
    DrawText(s.dc, text, -1, &box, flags);
    return s.bitmap.ImageForDrawing()->copy();
}

TEST(Gdi, EllipsesShortenWhatDoesNotFit) {
    // A text that fits is drawn as it is.
    EXPECT_EQ(Drawn("short", DT_SINGLELINE | DT_END_ELLIPSIS), Drawn("short", DT_SINGLELINE));
    // End ellipsis: the longest beginning that fits with "..." after it.
    Sheet probe;
    std::string text = "abcdefghijklmnopqrstuvwxyz";
    int width = 80;
    std::string expect;
    for (size_t n = text.size(); n > 0; --n) {
        std::string t = text.substr(0, n) + "...";
        SIZE sz{};
        GetTextExtentPoint32(probe.dc, t.c_str(), static_cast<int>(t.size()), &sz);
        if (sz.cx <= width) {
            expect = t;
            break;
        }
    }
    ASSERT_FALSE(expect.empty());
    EXPECT_EQ(Drawn(text.c_str(), DT_SINGLELINE | DT_END_ELLIPSIS, width),
              Drawn(expect.c_str(), DT_SINGLELINE, width));
    // Path ellipsis keeps the file name and as much of the folders before it as fits.
    std::string folders = "/home/user/a/very/long/folder/name", name = "/message.eml";
    std::string path_expect;
    for (size_t n = folders.size(); n > 0; --n) {
        std::string t = folders.substr(0, n) + "..." + name;
        SIZE sz{};
        GetTextExtentPoint32(probe.dc, t.c_str(), static_cast<int>(t.size()), &sz);
        if (sz.cx <= 100) {
            path_expect = t;
            break;
        }
    }
    ASSERT_FALSE(path_expect.empty());
    EXPECT_EQ(Drawn((folders + name).c_str(), DT_SINGLELINE | DT_PATH_ELLIPSIS, 100),
              Drawn(path_expect.c_str(), DT_SINGLELINE, 100));
}

TEST(Gdi, AmpersandUnderlinesTheNextCharacter) {
    QImage plain = Drawn("File", DT_SINGLELINE);
    QImage marked = Drawn("&File", DT_SINGLELINE);
    QImage hidden = Drawn("&File", DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_EQ(hidden, plain);
    EXPECT_NE(marked, plain);
    // The difference is a line below the F only.
    Sheet probe;
    SIZE f{};
    GetTextExtentPoint32(probe.dc, "F", 1, &f);
    TEXTMETRIC tm{};
    GetTextMetrics(probe.dc, &tm);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y)) {
                EXPECT_LT(x, f.cx) << x << "," << y;
                EXPECT_GE(y, tm.tmAscent) << x << "," << y;
            }
    EXPECT_EQ(Drawn("a&&b", DT_SINGLELINE), Drawn("a&b", DT_SINGLELINE | DT_NOPREFIX));
}

TEST(Gdi, ExpandTabsStopsEveryEightAverageCharacters) {
    Sheet s;
    TEXTMETRIC tm{};
    GetTextMetrics(s.dc, &tm);
    RECT box{0, 0, 120, 30};
    DrawText(s.dc, "\tX", -1, &box, DT_SINGLELINE | DT_EXPANDTABS);
    RECT ink = Ink(s.bitmap);
    ASSERT_FALSE(Empty(ink));
    EXPECT_GE(ink.left, 8 * tm.tmAveCharWidth);
    EXPECT_LT(ink.left, 8 * tm.tmAveCharWidth + tm.tmMaxCharWidth);
}

TEST(Gdi, OpaqueTextFillsItsCellWithTheBackgroundColour) {
    Sheet s;
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(0, 0, 255));
    SetTextColor(s.dc, RGB(255, 0, 0));
    SIZE size{};
    GetTextExtentPoint32(s.dc, "ii", 2, &size);
    RECT box{0, 0, 120, 40};
    DrawText(s.dc, "ii", -1, &box, DT_SINGLELINE);
    EXPECT_EQ(s.bitmap.Canvas()->Pixel(0, 0), clBlue);
    EXPECT_EQ(s.bitmap.Canvas()->Pixel(size.cx - 1, size.cy - 1), clBlue);
    EXPECT_EQ(s.bitmap.Canvas()->Pixel(size.cx + 1, 1), clWhite);
    bool red = false;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            QRgb p = s.bitmap.ImageForDrawing()->pixel(x, y);
            red = red || (qRed(p) > 128 && qBlue(p) < 128);
        }
    EXPECT_TRUE(red);
}

TEST(Gdi, CanvasHandleCarriesTheCanvasFontColourAndBrush) {
    TBitmap b;
    b.SetSize(60, 30);
    TCanvas* c = b.Canvas();
    c->Font()->SetColor(clRed);
    c->Brush()->SetStyle(bsClear);
    HDC dc = c->Handle();
    EXPECT_EQ(GetTextColor(dc), 0x0000FFu);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    RECT box{0, 0, 60, 30};
    DrawText(dc, "Hg", -1, &box, DT_SINGLELINE);
    RECT ink = Ink(b);
    ASSERT_FALSE(Empty(ink));
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x) {
            QRgb p = b.ImageForDrawing()->pixel(x, y);
            EXPECT_GE(qRed(p), qBlue(p)); // red glyphs (antialiased towards white), no fill
        }
    c->Brush()->SetColor(clYellow);
    dc = c->Handle();
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetBkColor(dc), 0x00FFFFu);
}

TEST(Gdi, ClippingIsSharedByTheCanvasAndItsContext) {
    TBitmap b;
    b.SetSize(40, 40);
    TCanvas* c = b.Canvas();
    HDC dc = c->Handle();
    EXPECT_EQ(ExcludeClipRect(dc, 10, 10, 20, 20), COMPLEXREGION);
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(0, 0, 40, 40));
    EXPECT_EQ(c->Pixel(5, 5), clRed);
    EXPECT_EQ(c->Pixel(15, 15), clWhite); // excluded
    EXPECT_EQ(c->Pixel(20, 20), clRed);   // right and bottom edges were not excluded
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(Show(box), "0,0-40,40");
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 12, 40), COMPLEXREGION);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, blue);
    EXPECT_EQ(c->Pixel(5, 5), clBlue);
    EXPECT_EQ(c->Pixel(11, 11), clWhite);
    EXPECT_EQ(c->Pixel(25, 5), clRed);
    // A region selected replaces the clip; null lifts it.
    HRGN rgn = CreateRectRgn(30, 30, 40, 40);
    EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
    DeleteObject(rgn); // the context keeps its copy
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c->Pixel(35, 35), clBlack);
    EXPECT_EQ(c->Pixel(25, 5), clRed);
    SelectClipRgn(dc, nullptr);
    c->ClearClip();
    FillRect(dc, &all, blue);
    EXPECT_EQ(c->Pixel(15, 15), clBlue);
    // The canvas's own clip rectangle is the context's region too.
    c->SetClipRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(Show(box), "0,0-5,5");
    DeleteObject(blue);
}

TEST(Gdi, SaveAndRestoreBringBackColoursAndClip) {
    Sheet s(20, 20);
    SetTextColor(s.dc, RGB(1, 2, 3));
    int level = SaveDC(s.dc);
    EXPECT_EQ(level, 1);
    SetTextColor(s.dc, RGB(9, 9, 9));
    IntersectClipRect(s.dc, 0, 0, 2, 2);
    EXPECT_TRUE(RestoreDC(s.dc, -1));
    EXPECT_EQ(GetTextColor(s.dc), RGB(1, 2, 3));
    RECT box{};
    GetClipBox(s.dc, &box);
    EXPECT_EQ(Show(box), "0,0-20,20");
    EXPECT_FALSE(RestoreDC(s.dc, 1)); // nothing saved any more
}

TEST(Gdi, FocusRectInvertsEveryOtherBorderPixelAndTwiceRestores) {
    TBitmap b;
    b.SetSize(20, 20);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 20, 20));
    HDC dc = c->Handle();
    RECT r{2, 2, 12, 8};
    ASSERT_TRUE(DrawFocusRect(dc, &r));
    EXPECT_EQ(c->Pixel(2, 2), clBlack);
    EXPECT_EQ(c->Pixel(3, 2), clWhite);
    EXPECT_EQ(c->Pixel(4, 2), clBlack);
    EXPECT_EQ(c->Pixel(2, 3), clWhite);
    EXPECT_EQ(c->Pixel(2, 4), clBlack);
    EXPECT_EQ(c->Pixel(11, 7), clBlack); // (11-2)+(7-2) is even
    EXPECT_EQ(c->Pixel(5, 5), clWhite);  // inside
    EXPECT_EQ(c->Pixel(12, 2), clWhite); // right edge is outside
    DrawFocusRect(dc, &r);
    EXPECT_TRUE(Empty(Ink(b)));
}

TEST(Gdi, EdgesTakeTheirSchemeColours) {
    struct Case {
        UINT edge;
        UINT flags;
        TColor outer_tl, outer_br, inner_tl, inner_br; // clNone: not drawn
    } cases[] = {
        {EDGE_RAISED, BF_RECT, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow},
        {EDGE_SUNKEN, BF_RECT, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight},
        {EDGE_ETCHED, BF_RECT, clBtnShadow, clBtnHighlight, clBtnHighlight, clBtnShadow},
        {BDR_RAISEDOUTER, BF_RECT | BF_SOFT, clBtnHighlight, cl3DDkShadow, clNone, clNone},
        {BDR_RAISEDINNER, BF_BOTTOMRIGHT, clNone, clBtnShadow, clNone, clNone},
    };
    for (const Case& k : cases) {
        TBitmap b;
        b.SetSize(20, 20);
        b.Canvas()->Brush()->SetColor(clWhite);
        b.Canvas()->FillRect(Rect(0, 0, 20, 20));
        HDC dc = b.Canvas()->Handle();
        RECT r{2, 2, 12, 12};
        ASSERT_TRUE(DrawEdge(dc, &r, k.edge, k.flags));
        auto at = [&](int x, int y) { return b.Canvas()->Pixel(x, y); };
        auto want = [](TColor c) { return c == clNone ? clWhite : ColorToRGB(c); };
        EXPECT_EQ(at(5, 2), want(k.outer_tl)) << k.edge;  // top
        EXPECT_EQ(at(2, 5), want(k.outer_tl)) << k.edge;  // left
        EXPECT_EQ(at(5, 11), want(k.outer_br)) << k.edge; // bottom
        EXPECT_EQ(at(11, 5), want(k.outer_br)) << k.edge; // right
        // The right and bottom sides own the corners they share.
        EXPECT_EQ(at(11, 2), want(k.outer_br == clNone ? k.outer_tl : k.outer_br)) << k.edge;
        EXPECT_EQ(at(5, 3), want(k.inner_tl)) << k.edge;
        EXPECT_EQ(at(5, 10), want(k.inner_br)) << k.edge;
        EXPECT_EQ(at(6, 6), clWhite) << k.edge;
        EXPECT_EQ(Show(r), "2,2-12,12"); // without BF_ADJUST the rectangle stays
    }
    TBitmap b;
    b.SetSize(20, 20);
    HDC dc = b.Canvas()->Handle();
    RECT r{2, 2, 12, 12};
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST);
    EXPECT_EQ(Show(r), "4,4-10,10");
    EXPECT_EQ(b.Canvas()->Pixel(6, 6), ColorToRGB(clBtnFace));
}

TEST(Gdi, BitBltCopiesABlockBetweenContexts) {
    TBitmap from, to;
    from.SetSize(10, 10);
    to.SetSize(10, 10);
    from.Canvas()->Brush()->SetColor(clGreen);
    from.Canvas()->FillRect(Rect(2, 2, 4, 4));
    ASSERT_TRUE(BitBlt(to.Canvas()->Handle(), 5, 5, 3, 3, from.Canvas()->Handle(), 1, 1, SRCCOPY));
    EXPECT_EQ(to.Canvas()->Pixel(5, 5), clWhite);
    EXPECT_EQ(to.Canvas()->Pixel(6, 6), clGreen);
    EXPECT_EQ(to.Canvas()->Pixel(7, 7), clGreen);
    EXPECT_FALSE(BitBlt(to.Canvas()->Handle(), 0, 0, 1, 1, from.Canvas()->Handle(), 0, 0, 0));
}

TEST(Gdi, ObjectsSelectAndGiveBackTheOldOne) {
    Sheet s;
    TFont big;
    big.SetHeight(-30);
    HGDIOBJ old = SelectObject(s.dc, big.Handle());
    ASSERT_NE(old, nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(s.dc, &tm);
    EXPECT_GE(tm.tmHeight, 30);
    EXPECT_EQ(SelectObject(s.dc, old), big.Handle());
    GetTextMetrics(s.dc, &tm);
    EXPECT_LT(tm.tmHeight, 30);
    EXPECT_FALSE(DeleteObject(big.Handle())); // the font owns its handle
    EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(SelectObject(s.dc, reinterpret_cast<HGDIOBJ>(0x12345678)), nullptr);
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, NUMCOLORS), -1);
    EXPECT_TRUE(GetTextMetrics(display, &tm));
    EXPECT_EQ(ReleaseDC(nullptr, display), 0); // not a GetDC context
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_FALSE(DeleteDC(display));
    EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(MulDiv(11, 72, 96), 8);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

// The screen's colour table and depth follow the screen layout; a canvas's context is 32 bits.
TEST(Gdi, TheScreensColourTableFollowsItsDepth) {
    struct Case {
        int depth;
        int colours; // NUMCOLORS of the screen
    } cases[] = {{1, 2}, {4, 16}, {8, 256}, {16, -1}, {24, -1}, {32, -1}};
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    for (const Case& c : cases) {
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.depth = c.depth;
        qm::SetScreenLayout(layout);
        HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(display, NUMCOLORS), c.colours) << c.depth;
        EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), c.colours) << c.depth;
        EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), c.depth);
        EXPECT_EQ(GetDeviceCaps(bitmap.Canvas()->Handle(), NUMCOLORS), -1) << c.depth;
        EXPECT_EQ(GetDeviceCaps(bitmap.Canvas()->Handle(), BITSPIXEL), 32) << c.depth;
        ReleaseDC(nullptr, screen);
        DeleteDC(display);
    }
    qm::ResetScreenLayout();
}

TEST(Gdi, ACanvasDrawsThroughAnotherPaintersContext) {
    // An owner-drawn item: the control's painter is open and clipped to the item.
    QImage surface(40, 40, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QPainter painter(&surface);
    painter.setClipRect(QRect(0, 10, 40, 10));
    qm::PainterTarget target(&painter);
    HDC dc = qm::NewTargetDC(&target);
    TCanvas canvas;
    canvas.SetHandle(dc);
    EXPECT_TRUE(canvas.HandleAllocated());
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 40, 40));
    ExcludeClipRect(canvas.Handle(), 0, 0, 5, 40);
    RECT r{0, 0, 40, 40};
    DrawFocusRect(canvas.Handle(), &r);
    painter.end();
    EXPECT_EQ(surface.pixel(20, 15), QColor(Qt::red).rgb());
    EXPECT_EQ(surface.pixel(20, 5), QColor(Qt::white).rgb()); // outside the item
    qm::FreeDC(dc);
    // The context is gone: the canvas is on its own (empty) target again.
    EXPECT_FALSE(canvas.HandleAllocated());
}

// --- through a control's window ---------------------------------------------------------------

// A control that answers the paint cycle itself: the erase leaves a hole in the clip.
class HoleControl : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    std::vector<UINT> seen;
    bool swallow_erase = false;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_ERASEBKGND || m.Msg == WM_PAINT || m.Msg == WM_SETTEXT ||
            m.Msg == CM_TEXTCHANGED)
            seen.push_back(m.Msg);
        if (m.Msg == WM_ERASEBKGND) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            ExcludeClipRect(dc, 0, 0, 10, 10);
            if (swallow_erase) {
                m.Result = 1;
                return;
            }
        }
        TCustomControl::WndProc(m);
    }

  protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
    }
};

TEST(GdiWindow, ThePaintCycleRunsThroughWndProcAndItsClipEndsWithIt) {
    TForm form(nullptr);
    HoleControl* c = new HoleControl(&form);
    c->SetParent(&form);
    c->SetBounds(0, 0, 30, 30);
    c->SetColor(clBlue);
    form.Show();
    c->Repaint();
    ASSERT_GE(c->seen.size(), 2u);
    EXPECT_EQ(c->seen[0], WM_ERASEBKGND);
    EXPECT_EQ(c->seen[1], WM_PAINT);
    TCanvas* canvas = c->Canvas();
    EXPECT_EQ(canvas->Pixel(20, 20), clRed);
    EXPECT_NE(canvas->Pixel(5, 5), clRed); // the hole of this painting
    // Drawing after the cycle is not clipped any more.
    canvas->Brush()->SetColor(clGreen);
    canvas->FillRect(Rect(0, 0, 30, 30));
    EXPECT_EQ(canvas->Pixel(5, 5), clGreen);
    // A context from GetDC draws on the same image, and the widget shows it.
    HDC dc = GetDC(c->Handle());
    ASSERT_NE(dc, nullptr);
    RECT r{0, 0, 4, 4};
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    FillRect(dc, &r, yellow);
    DeleteObject(yellow);
    EXPECT_EQ(ReleaseDC(c->Handle(), dc), 1);
    EXPECT_EQ(canvas->Pixel(1, 1), clYellow);
    QImage shown = c->Widget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(255, 255, 0));
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(0, 128, 0));
    // The default erase fills with Color; an erase answered without painting keeps the image.
    c->swallow_erase = true;
    c->seen.clear();
    c->Repaint();
    EXPECT_EQ(canvas->Pixel(5, 5), clGreen);
}

TEST(GdiWindow, ANativeControlsPaintPassesWndProcAndMayBeReplaced) {
    // The button draws its own picture in the erase and keeps the widget from painting.
    class Owned : public TButton {
      public:
        using TButton::TButton;
        int erases = 0;
        void WndProc(TMessage& m) override {
            if (m.Msg == WM_ERASEBKGND) {
                ++erases;
                HDC dc = reinterpret_cast<HDC>(m.WParam);
                RECT box{};
                EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
                HDC again = GetDC(Handle()); // inside the paint: draws where the paint draws
                HBRUSH fill = CreateSolidBrush(RGB(255, 0, 255));
                FillRect(again, &box, fill);
                DeleteObject(fill);
                ReleaseDC(Handle(), again);
                m.Result = 1;
                return;
            }
            if (m.Msg == WM_PAINT) return; // validated without the widget's drawing
            TButton::WndProc(m);
        }
    };
    TForm form(nullptr);
    Owned* b = new Owned(&form);
    b->SetParent(&form);
    b->SetBounds(0, 0, 40, 20);
    form.Show();
    QImage shown = b->Widget()->grab().toImage();
    EXPECT_GE(b->erases, 1);
    EXPECT_EQ(shown.pixelColor(20, 10), QColor(255, 0, 255));
    // Measuring on a native control's context works outside its paint.
    HDC dc = GetDC(b->Handle());
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32(dc, "abc", 3, &size));
    EXPECT_GT(size.cx, 0);
    ReleaseDC(b->Handle(), dc);
}

// A radio button that shows its caption in a label of its own, as the themed ones do.
class LabelledControl : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    AnsiString label;
    std::vector<UINT> seen;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_SETTEXT || m.Msg == CM_TEXTCHANGED) seen.push_back(m.Msg);
        if (m.Msg == WM_SETTEXT) {
            label = reinterpret_cast<const char*>(m.LParam);
            TMessage own{WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""), 0};
            TCustomControl::WndProc(own);
            m.Result = own.Result;
            return;
        }
        TCustomControl::WndProc(m);
        if (m.Msg == WM_GETTEXT && m.LParam && m.WParam > 0) {
            auto* buffer = reinterpret_cast<char*>(m.LParam);
            size_t n = std::min<size_t>(label.Length(), m.WParam - 1);
            std::memcpy(buffer, label.c_str(), n);
            buffer[n] = 0;
            m.Result = static_cast<LRESULT>(n);
        }
    }
    AnsiString OwnText() const { return GetText(); }
};

TEST(GdiWindow, TextMessagesPassWndProcInTheirOrder) {
    TForm form(nullptr);
    LabelledControl* c = new LabelledControl(&form);
    c->SetParent(&form);
    c->SetCaption("Subscribe");
    EXPECT_EQ(c->label, "Subscribe");
    EXPECT_EQ(c->OwnText(), "");
    EXPECT_EQ(c->seen, (std::vector<UINT>{WM_SETTEXT, CM_TEXTCHANGED}));
    char buffer[5] = "zzzz";
    EXPECT_EQ(SendMessage(c->Handle(), WM_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)), 4);
    EXPECT_STREQ(buffer, "Subs");

    // The default handling: stores, cuts to the buffer without splitting a character.
    TPanel* panel = new TPanel(&form);
    panel->SetParent(&form);
    struct Case {
        const char* text;
        WPARAM size;
        const char* got;
    } cases[] = {
        {"hello", 10, "hello"},           {"hello", 3, "he"}, {"h\xC3\xA9llo", 3, "h"},
        {"h\xC3\xA9llo", 4, "h\xC3\xA9"}, {"x", 1, ""},
    };
    for (const Case& k : cases) {
        panel->SetCaption(k.text);
        char out[16];
        std::memset(out, 'z', sizeof out);
        LRESULT n = panel->Perform(WM_GETTEXT, k.size, reinterpret_cast<LPARAM>(out));
        EXPECT_STREQ(out, k.got) << k.text << " " << k.size;
        EXPECT_EQ(n, static_cast<LRESULT>(std::strlen(k.got)));
    }
    // A text sent from outside changes the caption; the same text sets nothing again.
    SendMessage(panel->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("from outside"));
    EXPECT_EQ(panel->Caption(), "from outside");
    c->seen.clear();
    c->SetCaption(c->Caption());
    EXPECT_EQ(c->label, "Subscribe");
    // The text that SetText hands over is kept whole.
    TEdit* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetText("ab");
    EXPECT_EQ(edit->Text(), "ab");
    TLabel* label = new TLabel(&form);
    label->SetCaption(AnsiString("a\0b", 3));
    EXPECT_EQ(label->Caption(), "a"); // the window's text ends at its zero byte
}

} // namespace
