// The class library's graphics: colours, fonts, pens, brushes, the canvas, and the graphic
// objects (bitmaps, icons, pictures; JPEG images are in jpeg.h).
//
// Property style, as in the rest of the class library here: a value whose setting has an
// effect is read with X() and written with SetX(v); plain values and events are fields.
//
// A canvas draws on an image: a bitmap's own pixels, or the backing image of a control (see
// controls.h), which the control shows at its next repaint. Drawing works at any time, not only
// while the control paints. Coordinates are pixels; rectangles exclude their right and bottom
// edges, as the class library's do.
//
// Where the layer departs from the API, and why:
//   - Fonts are matched by Qt's font database: a face that is not installed (the default
//     "Tahoma") is replaced by the closest installed sans-serif face; widths differ from the
//     API's accordingly. Sizes follow the class library: Height = -Size * 96 / 72.
//   - Every bitmap is held at 32 bits per pixel: PixelFormat answers pf32bit, and setting
//     pf32bit lays the pixels out as blue, green, red and a fourth byte that is never shown
//     (the bitmap is opaque), which is what ScanLine gives. Other formats are not offered.
//   - A transparent bitmap (Transparent() true) is drawn without the pixels of its
//     TransparentColor, as the API draws it; a bitmap is never partly transparent
//     otherwise.
//   - TBitmap::SaveToFile writes PNG when the name ends in ".png" (for screenshots), otherwise
//     the API's BMP.
//   - Pictures come from other users (shared files) and from schemes, so a file is measured
//     before it is decoded: one wider or taller than kMaxPictureSide pixels, or with more than
//     kMaxPicturePixels pixels in all, is refused with EInvalidGraphic before any pixel memory
//     is taken (bitmaps, icons and JPEG images alike).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/classes.h"
#include "platform/win/windowtypes.h"

// The largest picture the loaders decode: 16384 pixels either way and 32 Mi pixels in all,
// which is 128 MiB at the 4 bytes a pixel that every picture is held at (a 32-megapixel photo
// still loads).
constexpr int kMaxPictureSide = 16384;
constexpr long long kMaxPicturePixels = 32LL * 1024 * 1024;
// Whether a picture of the size may be decoded (both sides at least 1).
bool PictureSizeAllowed(long long width, long long height);

class QImage;
class QFont;
class QPainter;
struct LayerFont;

// A colour: 0x00BBGGRR for a plain colour; a system colour is 0x80000000 plus the system
// colour index (clBtnFace is 0x8000000F, stored in files as the signed number -2147483633)
// and is resolved by ColorToRGB.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index));
}
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

// The plain 0x00BBGGRR value of a colour: system colours become the layer's fixed palette
// (the API's classic scheme, so that screens look alike in every run); clNone and
// clDefault give white.
TColor ColorToRGB(TColor color);

constexpr std::uint32_t RGB(int r, int g, int b) {
    return static_cast<std::uint32_t>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr int GetRValue(std::uint32_t c) {
    return c & 255;
}
constexpr int GetGValue(std::uint32_t c) {
    return (c >> 8) & 255;
}
constexpr int GetBValue(std::uint32_t c) {
    return (c >> 16) & 255;
}

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A set of font styles (the class library's Set<TFontStyle>): s << fsBold adds, s >> fsBold
// removes, s.Contains(fsBold) tests.
class TFontStyles {
  public:
    TFontStyles() = default;
    TFontStyles& operator<<(TFontStyle s) {
        bits_ |= s;
        return *this;
    }
    TFontStyles& operator>>(TFontStyle s) {
        bits_ &= ~static_cast<unsigned>(s);
        return *this;
    }
    bool Contains(TFontStyle s) const { return (bits_ & s) != 0; }
    unsigned Bits() const { return bits_; }
    friend bool operator==(TFontStyles a, TFontStyles b) { return a.bits_ == b.bits_; }

  private:
    unsigned bits_ = 0;
};

// A graphics object whose change a control or canvas wants to hear about.
class TGraphicsObject : public TPersistent {
  public:
    TNotifyEvent OnChange;

  protected:
    void Changed();
};

class TFont : public TGraphicsObject {
  public:
    TFont();

    AnsiString Name() const { return name_; }
    void SetName(const AnsiString& name);
    // Points.
    int Size() const;
    void SetSize(int points);
    // Pixels: negative for the character height (what Size sets), positive for the cell.
    int Height() const { return height_; }
    void SetHeight(int pixels);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    // Pixels per inch of the device the font measures on (96).
    int PixelsPerInch = 96;

    void Assign(TPersistent* source) override;

    // The Qt font (layer only).
    QFont ToQFont() const;

    // The font as a handle to select into a device context (gdi.h); the font owns it and
    // makes a new one when it has changed since.
    LayerFont* Handle();

  private:
    // Held apart so that a copy of the font never shares (and frees) the original's handle.
    struct HandleSlot {
        HandleSlot() = default;
        HandleSlot(const HandleSlot&) {}
        HandleSlot& operator=(const HandleSlot&) { return *this; }
        ~HandleSlot();
        LayerFont* font = nullptr;
    };
    HandleSlot handle_;
    AnsiString name_ = "Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

class TPen : public TGraphicsObject {
  public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    void Assign(TPersistent* source) override;

  private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
  public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    void Assign(TPersistent* source) override;

  private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

struct TPoint {
    int x = 0;
    int y = 0;
    TPoint() = default;
    TPoint(int ax, int ay) : x(ax), y(ay) {}
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    TRect() = default;
    TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(int l, int t, int r, int b) {
    return TRect(l, t, r, b);
}
inline TPoint Point(int x, int y) {
    return TPoint(x, y);
}

class TGraphic;

// Where a canvas draws. The canvas asks its owner for the image each time it draws, so that an
// image that is replaced (a control resized) is always the current one.
class TCanvasTarget {
  public:
    virtual ~TCanvasTarget() = default;
    // The image to draw on; null when there is none (nothing is drawn then).
    virtual QImage* CanvasImage() = 0;
    // A painter that is already open (a paint event's, an owner-drawn item's); drawing uses it
    // instead of the image when it is not null.
    virtual QPainter* CanvasPainter() { return nullptr; }
    // Called after each drawing operation.
    virtual void CanvasChanged() {}
};

class TCanvas : public TPersistent {
  public:
    TCanvas();
    ~TCanvas() override;

    TFont* Font() { return &font_; }
    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }
    // Current position for MoveTo/LineTo.
    TPoint PenPos;

    // Width and height in pixels of the text in the canvas's font (0 for the empty text).
    int TextWidth(const AnsiString& text);
    int TextHeight(const AnsiString& text);
    // Draws the text with its top-left corner at (x, y): the brush fills its cell unless the
    // brush is bsClear.
    void TextOut(int x, int y, const AnsiString& text);
    // As TextOut, clipped to the rectangle, which the brush fills first.
    void TextRect(const TRect& rect, int x, int y, const AnsiString& text);

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Outlined with the pen and filled with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void Ellipse(int x1, int y1, int x2, int y2);
    // The arc of the ellipse in the box (x1,y1)-(x2,y2), counter-clockwise from the ray
    // towards (x3,y3) to the ray towards (x4,y4).
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Polygon(const TPoint* points, int last_index);
    void Polyline(const TPoint* points, int last_index);
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    // Draws the graphic at (x, y) in its own size, or stretched to the rectangle.
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    // Copies a rectangle of another canvas.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect);

    // Limits drawing to the rectangle; ClearClip lifts the limit. The limit is the clipping
    // region of the canvas's device context (Handle), which the clipping calls of gdi.h
    // change as well.
    void SetClipRect(const TRect& rect);
    void ClearClip();

    // The canvas's device context (gdi.h), with the canvas's font, brush and pen selected
    // into it. Each canvas has its own; SetHandle makes the canvas draw through another
    // context instead (an owner-drawn item's, one from GetDC), and null returns it to its own.
    // A context that is freed while the canvas uses it leaves the canvas on its own again.
    HDC Handle();
    void SetHandle(HDC dc);

    // Whether the canvas has something to draw on.
    bool HandleAllocated();

    // Layer only: where the canvas's own context draws (not owned).
    void SetTarget(TCanvasTarget* target);
    TCanvasTarget* Target() const { return target_; }
    QImage* Image();
    // The context that drawing goes through now.
    HDC CurrentDC();

  private:
    struct Painter;
    friend struct Painter;
    TFont font_;
    TPen pen_;
    TBrush brush_;
    TCanvasTarget* target_ = nullptr;
    HDC own_dc_ = nullptr;
    HDC dc_ = nullptr;
};

// A picture that can draw itself on a canvas.
class TGraphic : public TPersistent {
  public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    // Loads the file (its path written with either separator); raises EInvalidGraphic (an
    // Exception) when it cannot be read. Saving takes either separator too.
    virtual void LoadFromFile(const AnsiString& file_name) = 0;
    virtual void SaveToFile(const AnsiString& file_name) = 0;
    TNotifyEvent OnChange;

    // Whether drawing leaves the graphic's transparent parts out (false at creation). Only a
    // bitmap has such parts (its TransparentColor); for the other graphics the flag is kept
    // and changes nothing.
    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool on);

    // Layer only: the picture as an image (null when empty).
    virtual const QImage* ImageForDrawing() const = 0;

  protected:
    bool transparent_ = false;
};

class EInvalidGraphic : public Exception {
  public:
    using Exception::Exception;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// How a bitmap's transparent colour is chosen: tmAuto takes the colour of its bottom-left
// pixel, tmFixed the colour that SetTransparentColor stored.
enum TTransparentMode { tmAuto, tmFixed };

class TStream;

class TBitmap : public TGraphic, private TCanvasTarget {
  public:
    TBitmap();
    ~TBitmap() override;

    // Always pf32bit (see the top of this file). Setting pf32bit makes every pixel's fourth
    // byte unshown and keeps the colours; any other format raises EInvalidGraphic.
    TPixelFormat PixelFormat() const { return pf32bit; }
    void SetPixelFormat(TPixelFormat format);
    // The pixels of one row, left to right, 4 bytes each: blue, green, red, unused. Writing
    // them changes the bitmap (drawing shows the change; OnChange is not called, as in the
    // API). Raises EInvalidGraphic for a row outside 0..Height()-1.
    std::uint8_t* ScanLine(int row);

    // The colour (0x00BBGGRR) that drawing leaves out while the bitmap is Transparent():
    // by the mode, the bottom-left pixel's colour (white for an empty bitmap) or the stored one.
    TColor TransparentColor() const;
    // Stores the colour and makes the mode tmFixed.
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return transparent_mode_; }
    void SetTransparentMode(TTransparentMode mode);

    int Width() const override;
    int Height() const override;
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    bool Empty() const override;
    // Reads BMP, PNG, GIF and JPEG files; raises EInvalidGraphic for one that cannot be read or
    // whose header gives a size past the picture bounds (above), the bitmap then unchanged.
    void LoadFromFile(const AnsiString& file_name) override;
    // Writes BMP, or PNG when the name ends in ".png"; raises EInvalidGraphic on failure.
    void SaveToFile(const AnsiString& file_name) override;
    // Reads a Windows bitmap file (".bmp" bytes: 1 to 32 bits per pixel, palettes, rows
    // bottom-up or top-down) from the stream's position to its end. Raises EInvalidGraphic
    // when the bytes are no readable bitmap, one of width or height 0, or one past the picture
    // bounds; the bitmap is then unchanged.
    void LoadFromStream(TStream* stream);
    // Copies the pixels, the transparency flag, colour and mode of another bitmap; the
    // pixels of any other graphic.
    void Assign(TPersistent* source) override;
    TCanvas* Canvas() { return &canvas_; }

    const QImage* ImageForDrawing() const override;
    // Layer only: replaces the pixels.
    void SetImage(const QImage& image);

  private:
    QImage* CanvasImage() override;
    void CanvasChanged() override;
    std::unique_ptr<QImage> image_;
    // The pixels as drawn while the bitmap is transparent: made anew at each draw, since
    // ScanLine writes leave no trace.
    mutable std::unique_ptr<QImage> keyed_;
    TCanvas canvas_;
    TTransparentMode transparent_mode_ = tmAuto;
    TColor transparent_color_ = clWhite;
};

// An icon, read from ".ico" files. Handle gives an HICON that window-manager calls and
// WM_SETICON take; the icon owns it.
class TIcon : public TGraphic {
  public:
    TIcon();
    ~TIcon() override;
    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    // Reads an ".ico" file (its largest image); raises EInvalidGraphic for a missing file or one
    // that holds no icon.
    void LoadFromFile(const AnsiString& file_name) override;
    void SaveToFile(const AnsiString& file_name) override;
    void Assign(TPersistent* source) override;
    HICON Handle();
    // Takes over an icon handle (the icon destroys it with itself).
    void SetHandle(HICON icon);

    const QImage* ImageForDrawing() const override;

  private:
    HICON handle_ = nullptr;
};

// The layer's icon object behind an HICON.
struct LayerIcon {
    std::unique_ptr<QImage> image;
};

// Reads the icon images of an ".ico" file: the largest as big, the one nearest 16 by 16 as
// small (either may be null when not wanted). Gives the number of icons the file holds (0 when
// it is missing or not an icon file); the handles belong to the caller (DestroyIcon).
UINT ExtractIconExA(LPCSTR file, int index, HICON* big, HICON* small, UINT count);
inline UINT ExtractIconEx(LPCSTR file, int index, HICON* big, HICON* small, UINT count) {
    return ExtractIconExA(file, index, big, small, count);
}
namespace qm {
// Whether the handle is an icon object of the layer (not null, not a stock stand-in).
bool IsLayerIcon(HICON icon);
} // namespace qm

// Frees an icon that ExtractIconEx gave; FALSE (and nothing freed) for any other handle.
BOOL DestroyIcon(HICON icon);

// Holds one graphic of any kind.
class TPicture : public TPersistent {
  public:
    TPicture();
    ~TPicture() override;
    TGraphic* Graphic() const { return graphic_; }
    // Takes a copy of the graphic (null empties the picture).
    void SetGraphic(TGraphic* graphic);
    // Loads by the name's last extension, case ignored: ".ico" as TIcon, ".jpg"/".jpeg" as
    // TJPEGImage, ".bmp" (and the layer's ".png", for screenshots) as TBitmap. Raises
    // EInvalidGraphic when it cannot be read, and for any other extension ("Unknown picture file
    // extension (.gif)"): the loader knows no GIF, which the program decodes itself. The picture is
    // unchanged when loading fails.
    void LoadFromFile(const AnsiString& file_name);
    // The graphic as a bitmap: when it is another kind (or none), it is first replaced by a
    // bitmap of the same pixels (an empty one).
    TBitmap* Bitmap();
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    void Assign(TPersistent* source) override;
    TNotifyEvent OnChange;

  private:
    TGraphic* graphic_ = nullptr;
};
