// Colours, fonts, pens, brushes, the canvas and the graphic objects, drawn with QPainter on
// QImage (see graphics.h).
#include "platform/vcl/graphics.h"

#include <QFont>
#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/rtl/paths.h"
#include "platform/vcl/gdi_private.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/layerwindow_private.h"

namespace {

// The classic scheme of the API, indexed by system colour number.
constexpr std::uint32_t kSystemColors[] = {
    0xC8C8C8, 0x808000, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0x808080, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080,
    0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF,
};

// Alpha is dropped and the channel order turns round: a QRgb holds red in its high colour byte, a
// TColor in its lowest. QRgb 0xFFFF8000 (red FF, green 80, blue 00) becomes 0x000080FF.
TColor FromQColor(QRgb rgb) {
    return static_cast<TColor>(RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)));
}

using qm::ToQColor;
using qm::ToQPath;
using qm::ToQString;

} // namespace

// The text is taken as UTF-8, and its length is passed so that a zero byte inside the string does
// not end it early.
QString qm::ToQString(const AnsiString& text) {
    return QString::fromUtf8(text.c_str(), text.Length());
}

QString qm::ToQPath(const AnsiString& path) {
    return QString::fromStdString(rtl_native_path(path.c_str()));
}

AnsiString qm::FromQString(const QString& text) {
    // The length handed on is that of the UTF-8 bytes, not of the characters: a single "é" gives
    // 2.
    QByteArray utf8 = text.toUtf8();
    return AnsiString(utf8.constData(), static_cast<int>(utf8.size()));
}

QColor qm::ToQColor(TColor color) {
    std::uint32_t c = static_cast<std::uint32_t>(ColorToRGB(color));
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor ColorToRGB(TColor color) {
    // These two are tested before the system colour check, so they come out as white whatever bits
    // their values have.
    if (color == clNone || color == clDefault) return clWhite;
    std::uint32_t c = static_cast<std::uint32_t>(color);
    // A top byte of 0x80 marks a system colour whose number is the low byte. 0x8000000F gives
    // index 15 and so 0xC8D0D4, which is blue C8, green D0, red D4. The table has 25 entries, and
    // an index of 25 or more gives black.
    if ((c & 0xFF000000u) == 0x80000000u) {
        std::uint32_t index = c & 0xFF;
        return index < std::size(kSystemColors) ? static_cast<TColor>(kSystemColors[index])
                                                : clBlack;
    }
    // Whatever else the top byte held is cut off, so callers get a plain 0x00BBGGRR value.
    return static_cast<TColor>(c & 0x00FFFFFF);
}

// --- graphics objects -------------------------------------------------------------------------

void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

TFont::TFont() = default;

void TFont::SetName(const AnsiString& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

// Gives the size in points whatever the sign of the stored height; adding half the divisor rounds
// to the nearest point. With 96 PixelsPerInch, a height of -13 gives (936 + 48) / 96 = 10.
int TFont::Size() const {
    // Height = -Size * PixelsPerInch / 72, rounded as the class library's MulDiv rounds.
    int h = height_ < 0 ? -height_ : height_;
    return (h * 72 + PixelsPerInch / 2) / PixelsPerInch;
}

// The inverse of Size(): the points become a negative height, which ToQFont takes as the character
// height. With 96 PixelsPerInch, 10 points give (960 + 36) / 72 = 13, stored as -13. The height
// depends on PixelsPerInch at the time of the call and does not follow later changes to it.
void TFont::SetSize(int points) {
    SetHeight(-((points * PixelsPerInch + 36) / 72));
}

void TFont::SetHeight(int pixels) {
    if (pixels == height_) return;
    height_ = pixels;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::Assign(TPersistent* source) {
    if (auto* f = dynamic_cast<TFont*>(source)) {
        // The fields are copied directly and not through the setters, so listeners get one
        // notification after the whole font is in place instead of one for each property.
        name_ = f->name_;
        height_ = f->height_;
        color_ = f->color_;
        style_ = f->style_;
        PixelsPerInch = f->PixelsPerInch;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

QFont TFont::ToQFont() const {
    // Qt needs its GUI application object before fonts can be used, and a canvas may measure text
    // before anything else has created it.
    QmEnsureGuiApplication();
    QFont f(ToQString(name_));
    f.setStyleHint(QFont::SansSerif);
    // A positive height is the cell height; the character height is about 80% of it.
    f.setPixelSize(std::max(1, height_ < 0 ? -height_ : height_ * 4 / 5));
    f.setBold(style_.Contains(fsBold));
    f.setItalic(style_.Contains(fsItalic));
    f.setUnderline(style_.Contains(fsUnderline));
    f.setStrikeOut(style_.Contains(fsStrikeOut));
    return f;
}

void TPen::SetColor(TColor color) {
    color_ = color;
    Changed();
}
void TPen::SetWidth(int width) {
    // Zero and negative widths become 1, so a pen is hidden by its psClear style and not by its
    // width.
    width_ = std::max(1, width);
    Changed();
}
void TPen::SetStyle(TPenStyle style) {
    style_ = style;
    Changed();
}
void TPen::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPen*>(source)) {
        color_ = p->color_;
        width_ = p->width_;
        style_ = p->style_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TBrush::SetColor(TColor color) {
    color_ = color;
    if (style_ == bsClear) style_ = bsSolid; // as the API: a colour makes the brush solid
    Changed();
}
void TBrush::SetStyle(TBrushStyle style) {
    style_ = style;
    Changed();
}
void TBrush::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TBrush*>(source)) {
        color_ = b->color_;
        style_ = b->style_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// --- canvas -------------------------------------------------------------------------------

// One drawing operation: the painter of the canvas's current device context (gdi_private.h:
// its target and clipping region) with the canvas's pen, brush and font. Nothing is drawn when
// the context has nothing to draw on.
struct TCanvas::Painter {
    // BeginDcPaint receives own by reference, so own must already be constructed when painter is
    // initialised. Members are initialised in the order of their declaration, which is why dc, own
    // and painter must stay in that order below.
    explicit Painter(TCanvas& c) : dc(c.CurrentDC()), painter(qm::BeginDcPaint(dc, own)) {
        if (!painter) return;
        QPen pen(ToQColor(c.pen_.Color()));
        pen.setWidth(c.pen_.Width());
        // Indexed directly by the pen's TPenStyle value, so the entries must stay in the order of
        // that enumeration.
        static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
        pen.setStyle(styles[c.pen_.Style()]);
        // Qt's default join is bevelled, which would cut the corners of outlines drawn with a wide
        // pen.
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        if (c.brush_.Style() == bsClear)
            painter->setBrush(Qt::NoBrush);
        else
            painter->setBrush(ToQColor(c.brush_.Color()));
        painter->setFont(c.font_.ToQFont());
    }
    // Runs on every path out of a drawing method, including the early returns when ok() is false,
    // so each BeginDcPaint is paired with one EndDcPaint.
    ~Painter() { qm::EndDcPaint(dc, own, painter); }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    bool ok() const { return painter != nullptr; }
    HDC dc;
    QPainter own;
    QPainter* painter;
};

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() {
    qm::FreeDC(own_dc_);
}

void TCanvas::SetTarget(TCanvasTarget* target) {
    // The target is kept here as well as in the context, because the canvas's own context is made
    // only when first needed and CurrentDC() then builds it from target_.
    target_ = target;
    qm::SetDcTarget(own_dc_, target);
}

// Chooses the context for each operation: the one set through SetHandle while it is still live,
// otherwise the canvas's own, made on first use. A handle that has died is forgotten here, so the
// canvas goes back to its own target without the caller having to reset it.
HDC TCanvas::CurrentDC() {
    if (dc_ && qm::IsLiveDC(dc_)) return dc_;
    dc_ = nullptr;
    if (!own_dc_) own_dc_ = qm::NewTargetDC(target_);
    return own_dc_;
}

HDC TCanvas::Handle() {
    HDC dc = CurrentDC();
    // Selects the current font, brush and pen into the context, so that code drawing through the
    // returned handle starts with the canvas's settings.
    qm::SelectCanvasObjects(dc, font_, brush_, pen_);
    return dc;
}

void TCanvas::SetHandle(HDC dc) {
    // Giving the canvas its own context back counts as having no foreign one. The destructor frees
    // only own_dc_; a handle set here stays the caller's to release.
    dc_ = dc == own_dc_ ? nullptr : dc;
}

QImage* TCanvas::Image() {
    TCanvasTarget* target = qm::DcTarget(CurrentDC());
    return target ? target->CanvasImage() : nullptr;
}

// True when there is something to draw on: a target with a painter of its own, or one with a
// non-null image. An empty bitmap as target gives false. The question itself can create the
// canvas's own context, through CurrentDC().
bool TCanvas::HandleAllocated() {
    TCanvasTarget* target = qm::DcTarget(CurrentDC());
    if (!target) return false;
    if (target->CanvasPainter()) return true;
    QImage* image = target->CanvasImage();
    return image && !image->isNull();
}

int TCanvas::TextWidth(const AnsiString& text) {
    if (text.IsEmpty()) return 0;
    return QFontMetrics(font_.ToQFont()).horizontalAdvance(ToQString(text));
}

int TCanvas::TextHeight(const AnsiString& text) {
    (void)text;
    // The height is that of the font's line, so it is the same for every text, the empty one
    // included.
    return QFontMetrics(font_.ToQFont()).height();
}

// The point (x, y) is the top left corner of the text, while Qt places text by its baseline, hence
// the added ascent. With a brush that is not clear, the text's box is filled first. PenPos moves
// to the right end of the text, but stays put when there is nothing to draw on.
void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    Painter p(*this);
    if (!p.ok()) return;
    QFontMetrics m(font_.ToQFont());
    QString s = ToQString(text);
    if (brush_.Style() != bsClear)
        p.painter->fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()),
                            ToQColor(brush_.Color()));
    // Qt draws text in the pen's colour, so the canvas pen set by Painter is replaced by the
    // font's colour for this operation.
    p.painter->setPen(ToQColor(font_.Color()));
    p.painter->drawText(x, y + m.ascent(), s);
    PenPos = TPoint(x + m.horizontalAdvance(s), y);
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text) {
    Painter p(*this);
    if (!p.ok()) return;
    QRect r(rect.Left, rect.Top, rect.Width(), rect.Height());
    if (brush_.Style() != bsClear) p.painter->fillRect(r, ToQColor(brush_.Color()));
    // Intersecting keeps the clipping region already in force; replacing it would let the text
    // show outside that region. Text that starts or runs outside the rectangle is cut at its
    // edges.
    p.painter->setClipRect(r, Qt::IntersectClip);
    QFontMetrics m(font_.ToQFont());
    p.painter->setPen(ToQColor(font_.Color()));
    p.painter->drawText(x, y + m.ascent(), ToQString(text));
}

void TCanvas::MoveTo(int x, int y) {
    PenPos = TPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
    {
        Painter p(*this);
        if (p.ok()) p.painter->drawLine(PenPos.x, PenPos.y, x, y);
    }
    // The position moves even when nothing could be drawn, so a chain of LineTo calls keeps its
    // course.
    PenPos = TPoint(x, y);
}

// The right and bottom edges are exclusive. The fill and the outline are drawn separately, since
// the outline has to be moved inwards by half the pen's width to stay within the box.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Painter p(*this);
    if (!p.ok()) return;
    int w = pen_.Style() == psClear ? 0 : pen_.Width();
    if (brush_.Style() != bsClear)
        p.painter->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(brush_.Color()));
    if (w > 0) {
        p.painter->setBrush(Qt::NoBrush);
        // The outline lies inside the box, as the API draws it.
        p.painter->drawRect(QRectF(x1 + w / 2.0, y1 + w / 2.0, x2 - x1 - w, y2 - y1 - w));
    }
}

void TCanvas::FillRect(const TRect& r) {
    Painter p(*this);
    if (p.ok() && brush_.Style() != bsClear)
        p.painter->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(brush_.Color()));
}

void TCanvas::FrameRect(const TRect& r) {
    Painter p(*this);
    if (!p.ok()) return;
    // The frame takes the brush's colour, not the pen's. Setting a pen from a colour alone also
    // gives a solid line one pixel wide, whatever width and style the canvas pen has.
    p.painter->setPen(ToQColor(brush_.Color()));
    p.painter->setBrush(Qt::NoBrush);
    // Qt's outline with a thin pen covers one pixel more than the given width and height, so one
    // is taken off to keep the frame inside the exclusive right and bottom edges.
    p.painter->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Painter p(*this);
    if (!p.ok()) return;
    p.painter->setRenderHint(QPainter::Antialiasing, false);
    p.painter->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

// Draws along the ellipse inscribed in the box (x1, y1, x2, y2), counter-clockwise from the ray
// through (x3, y3) to the ray through (x4, y4). Those two points only give directions from the
// centre and need not lie on the ellipse.
void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Painter p(*this);
    if (!p.ok()) return;
    double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
    // Screen y grows downwards; angles are measured counter-clockwise as seen on the screen.
    double a1 = std::atan2(-(y3 - cy), x3 - cx) * 180.0 / M_PI;
    double a2 = std::atan2(-(y4 - cy), x4 - cx) * 180.0 / M_PI;
    double span = a2 - a1;
    // Keeps the sweep counter-clockwise. From the top (90 degrees) to the right (0) the difference
    // is -90, which becomes 270. Equal directions give 360, the whole ellipse.
    if (span <= 0) span += 360.0;
    p.painter->setBrush(Qt::NoBrush);
    // Qt takes angles in sixteenths of a degree, so a sweep of 270 degrees is passed as 4320.
    p.painter->drawArc(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), static_cast<int>(a1 * 16),
                       static_cast<int>(span * 16));
}

namespace {
// The second argument is the index of the last point, not the number of points: 3 copies four
// points, and -1 copies none.
std::vector<QPoint> ToQPoints(const TPoint* points, int last_index) {
    std::vector<QPoint> out;
    for (int i = 0; i <= last_index; ++i)
        out.emplace_back(points[i].x, points[i].y);
    return out;
}
} // namespace

void TCanvas::Polygon(const TPoint* points, int last_index) {
    Painter p(*this);
    if (!p.ok() || last_index < 0) return;
    auto q = ToQPoints(points, last_index);
    p.painter->drawPolygon(q.data(), static_cast<int>(q.size()));
}

void TCanvas::Polyline(const TPoint* points, int last_index) {
    Painter p(*this);
    if (!p.ok() || last_index < 0) return;
    auto q = ToQPoints(points, last_index);
    p.painter->drawPolyline(q.data(), static_cast<int>(q.size()));
}

// Reads the target's image directly; a position outside it, or a target without an image, gives
// clNone.
TColor TCanvas::Pixel(int x, int y) {
    QImage* image = Image();
    if (!image || !image->valid(x, y)) return clNone;
    return FromQColor(image->pixel(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    QImage* image = Image();
    if (!image || !image->valid(x, y)) return;
    image->setPixel(x, y, ToQColor(color).rgb());
    // The pixel is written straight into the image without a Painter, so the target has to be told
    // of the change here. The canvas's clipping region plays no part in it either.
    if (TCanvasTarget* target = qm::DcTarget(CurrentDC())) target->CanvasChanged();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic) return;
    const QImage* image = graphic->ImageForDrawing();
    if (!image) return;
    Painter p(*this);
    if (p.ok()) p.painter->drawImage(x, y, *image);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (!graphic) return;
    const QImage* image = graphic->ImageForDrawing();
    if (!image) return;
    Painter p(*this);
    if (p.ok()) p.painter->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), *image);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sr) {
    if (!source) return;
    QImage* from = source->Image();
    if (!from) return;
    // The source area is copied out before painting starts, so source may be this same canvas and
    // the two rectangles may overlap. The copy is stretched when their sizes differ.
    QImage copy = from->copy(QRect(sr.Left, sr.Top, sr.Width(), sr.Height()));
    Painter p(*this);
    if (p.ok()) p.painter->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), copy);
}

void TCanvas::SetClipRect(const TRect& rect) {
    // The region belongs to the context and not to the canvas, so it holds for the later
    // operations on that context until ClearClip, and does not follow the canvas to another
    // handle.
    qm::SetDcClipRect(CurrentDC(), rect);
}

void TCanvas::ClearClip() {
    qm::ClearDcClip(CurrentDC());
}

// --- bitmap -------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool on) {
    if (on == transparent_) return;
    transparent_ = on;
    if (OnChange) OnChange(this);
}

TBitmap::TBitmap() {
    // The bitmap is its own canvas's target: the canvas asks it for CanvasImage() and reports
    // drawing through CanvasChanged(), which raises OnChange.
    canvas_.SetTarget(this);
}
TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
    return image_ ? image_->width() : 0;
}
int TBitmap::Height() const {
    return image_ ? image_->height() : 0;
}
bool TBitmap::Empty() const {
    return !image_ || image_->isNull();
}

// Growing or shrinking keeps the old pixels at the top left without scaling, and new area is
// white. A side of zero or less drops the image altogether. Pointers into the old image, such as
// those from ScanLine, are dead after a change of size.
void TBitmap::SetSize(int width, int height) {
    if (width == Width() && height == Height()) return;
    if (width <= 0 || height <= 0) {
        image_.reset();
    } else {
        auto image = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
        image->fill(Qt::white);
        if (image_) {
            QPainter p(image.get());
            p.drawImage(0, 0, *image_);
        }
        image_ = std::move(image);
    }
    if (OnChange) OnChange(this);
}
void TBitmap::SetWidth(int width) {
    SetSize(width, Height());
}
void TBitmap::SetHeight(int height) {
    SetSize(Width(), height);
}

// The sides are tested before the product, and the arguments are 64 bits wide, so a huge size from
// a file header cannot overflow the multiplication and pass as a small one.
bool PictureSizeAllowed(long long width, long long height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

namespace {

EInvalidGraphic TooLarge(const AnsiString& what, long long width, long long height) {
    return EInvalidGraphic("Picture " + what + " is too large: " + AnsiString(width) + " x " +
                           AnsiString(height) + " pixels (at most " + AnsiString(kMaxPictureSide) +
                           " either way and " + AnsiString(kMaxPicturePixels) + " pixels in all)");
}

// The size that the start of a Windows bitmap file gives (its info header's or its older core
// header's width and height; a negative height is a top-down bitmap); false when the bytes are
// no bitmap header.
bool BmpHeaderSize(const QByteArray& start, long long& width, long long& height) {
    // Reads a little-endian number by going from the last byte to the first: 80 02 00 00 gives
    // 0x280 = 640. The cast to unsigned char stops bytes from 0x80 up from being sign-extended.
    auto u = [&](int at, int bytes) {
        unsigned long long v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(start[at + i]);
        return v;
    };
    // 26 bytes reach just past the height field of the longer form, which starts at 22 and takes
    // four bytes. Both callers therefore pass at most the first 26 bytes.
    if (start.size() < 26 || start[0] != 'B' || start[1] != 'M') return false;
    if (u(14, 4) == 12) {
        width = static_cast<long long>(u(18, 2));
        height = static_cast<long long>(u(20, 2));
        return true;
    }
    // The 32-bit cast recovers the sign, and the value is widened before it is negated, so even
    // -2147483648 has a valid positive counterpart.
    width = static_cast<std::int32_t>(u(18, 4));
    height = static_cast<std::int32_t>(u(22, 4));
    if (width < 0) width = -width;
    if (height < 0) height = -height;
    return true;
}

// Reads the reader's picture once its header has shown a size within the bounds; raises
// EInvalidGraphic naming what (the file or "data") otherwise. start is the first bytes of the
// data: a bitmap header is measured by its own fields, since the toolkit's reader gives no size
// for one it would refuse.
QImage ReadBounded(QImageReader& reader, const QByteArray& start, const AnsiString& what) {
    long long width = 0, height = 0;
    if (BmpHeaderSize(start, width, height) && !PictureSizeAllowed(width, height))
        throw TooLarge(what, width, height);
    // Asked before read(), because read() allocates and decodes the whole picture.
    const QSize size = reader.size();
    if (size.isValid() && !PictureSizeAllowed(size.width(), size.height()))
        throw TooLarge(what, size.width(), size.height());
    QImage image = reader.read();
    // A header that gave no size is measured now, before the pixels are converted.
    if (!image.isNull() && !PictureSizeAllowed(image.width(), image.height()))
        throw TooLarge(what, image.width(), image.height());
    return image;
}

} // namespace

void TBitmap::LoadFromFile(const AnsiString& file_name) {
    QmEnsureGuiApplication();
    QFile file(ToQPath(file_name));
    QByteArray start;
    // If the file cannot be opened, start stays empty and the header check is passed over; the
    // reader then fails too and the null image raises the exception below. The bitmap keeps its
    // old picture on every failure, since SetImage comes last.
    if (file.open(QIODevice::ReadOnly)) start = file.read(26);
    file.close();
    QImageReader reader(ToQPath(file_name));
    QImage image = ReadBounded(reader, start, "\"" + file_name + "\"");
    if (image.isNull()) throw EInvalidGraphic("Cannot open file \"" + file_name + "\"");
    SetImage(image);
}

void TBitmap::SaveToFile(const AnsiString& file_name) {
    QString name = ToQPath(file_name);
    // Only a name ending in ".png", in either case, selects PNG; every other name is written as
    // BMP.
    const char* format = name.endsWith(".png", Qt::CaseInsensitive) ? "PNG" : "BMP";
    QImage empty(1, 1, QImage::Format_RGB32);
    const QImage& image = image_ ? *image_ : empty;
    if (!image.save(name, format))
        throw EInvalidGraphic("Cannot create file \"" + file_name + "\"");
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format != pf32bit) throw EInvalidGraphic("Only 32-bit bitmaps are supported");
    if (image_ && image_->format() != QImage::Format_RGB32)
        *image_ = image_->convertToFormat(QImage::Format_RGB32);
}

// Row 0 is the top one. The image is brought to RGB32 first, so callers can count on four bytes a
// pixel. Writing through the pointer raises no OnChange, and the pointer lasts only until the
// image is replaced or converted.
std::uint8_t* TBitmap::ScanLine(int row) {
    if (!image_ || row < 0 || row >= image_->height())
        throw EInvalidGraphic("Scan line index out of range");
    SetPixelFormat(pf32bit);
    return image_->scanLine(row);
}

// In tmFixed mode this is the stored colour; otherwise it is the bottom left pixel, read anew on
// each call, so drawing over that corner changes which colour is transparent.
TColor TBitmap::TransparentColor() const {
    if (transparent_mode_ == tmFixed) return transparent_color_;
    if (!image_) return clWhite;
    return FromQColor(image_->pixel(0, image_->height() - 1));
}

void TBitmap::SetTransparentColor(TColor color) {
    // A system colour is resolved to its RGB value now, because ImageForDrawing compares pixels
    // with plain colours. Setting a colour also ends the choice by corner pixel.
    transparent_color_ = static_cast<TColor>(ColorToRGB(color));
    transparent_mode_ = tmFixed;
    if (OnChange) OnChange(this);
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparent_mode_) return;
    transparent_mode_ = mode;
    if (OnChange) OnChange(this);
}

void TBitmap::LoadFromStream(TStream* stream) {
    if (!stream) throw EInvalidGraphic("Bitmap image is not valid");
    // Takes everything from the stream's current position to its end, then trims the buffer to the
    // bytes really read. The stream is therefore left past the bitmap and any data after it.
    QByteArray bytes(stream->Size() - stream->Position(), 0);
    bytes.resize(stream->Read(bytes.data(), static_cast<int>(bytes.size())));
    QmEnsureGuiApplication();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "BMP");
    // The toolkit's own reader of the format, without asking each image plugin first (see
    // ReadIconImages).
    reader.setAutoDetectImageFormat(false);
    QImage image = ReadBounded(reader, bytes.left(26), "data");
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw EInvalidGraphic("Bitmap image is not valid");
    SetImage(image);
}

void TBitmap::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        // Another bitmap passes on its transparency settings along with its pixels. Any other
        // graphic, handled below, passes on only its picture, and this bitmap's own settings stay.
        if (b == this) return;
        transparent_ = b->transparent_;
        transparent_mode_ = b->transparent_mode_;
        transparent_color_ = b->transparent_color_;
        if (b->image_)
            image_ = std::make_unique<QImage>(*b->image_);
        else
            image_.reset();
        if (OnChange) OnChange(this);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        const QImage* image = g->ImageForDrawing();
        if (image)
            SetImage(*image);
        else
            SetSize(0, 0);
        return;
    }
    TGraphic::Assign(source);
}

// An opaque bitmap hands out its own image; a transparent one builds a copy in keyed_ with the key
// colour cleared. The bitmap owns the result, and the next call on a transparent bitmap replaces
// the copy, so callers must not keep the pointer.
const QImage* TBitmap::ImageForDrawing() const {
    if (Empty()) return nullptr;
    if (!transparent_) return image_.get();
    QRgb key = ToQColor(TransparentColor()).rgb() & 0xFFFFFF;
    keyed_ = std::make_unique<QImage>(image_->convertToFormat(QImage::Format_ARGB32));
    // Alpha is masked out of the comparison, so with a white key the pixel 0xFFFFFFFF matches
    // 0xFFFFFF and becomes 0, fully transparent. Matching is exact: 0xFFFEFEFE stays.
    for (int y = 0; y < keyed_->height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed_->scanLine(y));
        for (int x = 0; x < keyed_->width(); ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
    }
    return keyed_.get();
}

void TBitmap::SetImage(const QImage& image) {
    image_ = std::make_unique<QImage>(image.convertToFormat(QImage::Format_ARGB32));
    if (OnChange) OnChange(this);
}

QImage* TBitmap::CanvasImage() {
    return image_.get();
}

void TBitmap::CanvasChanged() {
    if (OnChange) OnChange(this);
}

// --- icons --------------------------------------------------------------------------------

namespace {

// Reads every image of an ".ico" file.
std::vector<QImage> ReadIconImages(const QString& file) {
    std::vector<QImage> images;
    QImageReader reader(file, "ico");
    // Straight to the plugin of the format: with detection on, a reader given a format asks
    // every image plugin in turn whether it reads it, and loaded the SVG plugin, with Qt's SVG
    // library, and the GIF plugin before the icon plugin at the first icon of a run.
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) return images;
    do {
        const QSize size = reader.size();
        // In a do-while loop, continue goes on to the condition, so an image that is too large is
        // skipped and the reader still moves to the next one.
        if (size.isValid() && !PictureSizeAllowed(size.width(), size.height())) continue;
        QImage image = reader.read();
        if (!image.isNull()) images.push_back(image);
    } while (reader.jumpToNextImage());
    return images;
}

// The icons the layer made; DestroyIcon frees only these (a stock icon handle from LoadIcon is
// a stand-in, not an object).
std::unordered_set<HICON>& MadeIcons() {
    static std::unordered_set<HICON> icons;
    return icons;
}

// Entering the icon in MadeIcons is what makes its handle usable elsewhere: IsLayerIcon and
// DestroyIcon know icons only by that set. The caller owns the handle and must release it with
// DestroyIcon.
HICON MakeIcon(const QImage& image) {
    auto* icon = new LayerIcon;
    icon->image = std::make_unique<QImage>(image.convertToFormat(QImage::Format_ARGB32));
    MadeIcons().insert(icon);
    return icon;
}

} // namespace

UINT ExtractIconExA(LPCSTR file, int index, HICON* big, HICON* small, UINT count) {
    // Cleared before anything can fail, so callers may test the handles whatever is returned.
    if (big) *big = nullptr;
    if (small) *small = nullptr;
    if (!file) return 0;
    QmEnsureGuiApplication();
    std::vector<QImage> images = ReadIconImages(ToQPath(file));
    if (images.empty()) return 0;
    if (index == -1) return 1; // the number of icons; an ".ico" file holds one icon
    if (index != 0 || count == 0) return 0;
    auto area = [](const QImage& i) { return i.width() * i.height(); };
    // The large icon is the image with the greatest area, the small one that whose width is
    // nearest to 16. From widths 16, 32 and 48, all square, they are 48 and 16. Each is a separate
    // copy to be destroyed on its own.
    if (big)
        *big = MakeIcon(*std::max_element(images.begin(), images.end(),
                                          [&](auto& a, auto& b) { return area(a) < area(b); }));
    if (small)
        *small = MakeIcon(*std::min_element(images.begin(), images.end(), [](auto& a, auto& b) {
            return std::abs(a.width() - 16) < std::abs(b.width() - 16);
        }));
    return 1;
}

// Looks the handle up by value without following it, so it can be asked about a stock handle. Code
// here does so before reading handle_->image.
bool qm::IsLayerIcon(HICON icon) {
    return icon && MadeIcons().count(icon) != 0;
}

BOOL DestroyIcon(HICON icon) {
    // The handle leaves the set before the object is deleted, so a second call with it finds
    // nothing and returns FALSE.
    if (!icon || !MadeIcons().erase(icon)) return FALSE;
    delete icon;
    return TRUE;
}

TIcon::TIcon() = default;
TIcon::~TIcon() {
    DestroyIcon(handle_);
}

int TIcon::Width() const {
    return qm::IsLayerIcon(handle_) ? handle_->image->width() : 32;
}
int TIcon::Height() const {
    return qm::IsLayerIcon(handle_) ? handle_->image->height() : 32;
}
bool TIcon::Empty() const {
    return handle_ == nullptr;
}

void TIcon::LoadFromFile(const AnsiString& file_name) {
    HICON big = nullptr;
    if (ExtractIconExA(file_name.c_str(), 0, &big, nullptr, 1) == 0 || !big)
        throw EInvalidGraphic("Invalid icon file \"" + file_name + "\"");
    SetHandle(big);
}

void TIcon::SaveToFile(const AnsiString& file_name) {
    if (!qm::IsLayerIcon(handle_) || !handle_->image->save(ToQPath(file_name), "ICO"))
        throw EInvalidGraphic("Cannot create file \"" + file_name + "\"");
}

void TIcon::Assign(TPersistent* source) {
    if (auto* icon = dynamic_cast<TIcon*>(source)) {
        // Each TIcon destroys its handle, so two of them must not share one; the image is copied
        // into a new icon. The copy is made before SetHandle destroys the old handle, which keeps
        // assigning an icon to itself valid.
        SetHandle(qm::IsLayerIcon(icon->handle_) ? MakeIcon(*icon->handle_->image) : nullptr);
        return;
    }
    TGraphic::Assign(source);
}

HICON TIcon::Handle() {
    return handle_;
}

void TIcon::SetHandle(HICON icon) {
    // The icon takes over the handle and destroys the one it held. Without this test, setting the
    // same handle again would destroy the icon that is about to be kept.
    if (icon == handle_) return;
    DestroyIcon(handle_);
    handle_ = icon;
    if (OnChange) OnChange(this);
}

const QImage* TIcon::ImageForDrawing() const {
    return qm::IsLayerIcon(handle_) ? handle_->image.get() : nullptr;
}

// --- picture ------------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() {
    delete graphic_;
}

void TPicture::SetGraphic(TGraphic* graphic) {
    TGraphic* copy = nullptr;
    if (graphic) {
        if (dynamic_cast<TIcon*>(graphic))
            copy = new TIcon;
        else if (dynamic_cast<TJPEGImage*>(graphic))
            copy = new TJPEGImage;
        else
            copy = new TBitmap;
        // The picture keeps its own copy, and the caller keeps the graphic passed in. The copy is
        // finished before the old graphic is deleted, so passing the picture's own graphic works.
        // Transparency is set separately because Assign does not carry it over between different
        // kinds of graphic.
        copy->Assign(graphic);
        copy->SetTransparent(graphic->Transparent());
    }
    delete graphic_;
    graphic_ = copy;
    if (OnChange) OnChange(this);
}

void TPicture::LoadFromFile(const AnsiString& file_name) {
    AnsiString lower = file_name.LowerCase();
    const std::string name(lower.c_str(), static_cast<std::size_t>(lower.Length()));
    const std::size_t dot = name.find_last_of('.'), slash = name.find_last_of("/\\");
    // A dot counts only after the last slash: "a/b.bmp" gives ".bmp", while "dir.v2/photo" has no
    // extension and is refused below.
    AnsiString ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? AnsiString(name.c_str() + dot)
                         : AnsiString();
    std::unique_ptr<TGraphic> g;
    if (ext == ".ico")
        g = std::make_unique<TIcon>();
    else if (ext == ".jpg" || ext == ".jpeg")
        g = std::make_unique<TJPEGImage>();
    else if (ext == ".bmp" || ext == ".png")
        g = std::make_unique<TBitmap>();
    else
        throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
    // Loading goes into the new object first, so a file that fails to load leaves the picture's
    // present graphic untouched.
    g->LoadFromFile(file_name);
    delete graphic_;
    graphic_ = g.release();
    if (OnChange) OnChange(this);
}

// Never returns null: a graphic of another kind is converted to a bitmap and replaced by it, and
// an empty picture gets an empty bitmap. Pointers to the replaced graphic are dead afterwards. The
// picture keeps ownership of the result.
TBitmap* TPicture::Bitmap() {
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_);
    if (!bitmap) {
        auto* fresh = new TBitmap;
        if (graphic_) fresh->Assign(graphic_);
        delete graphic_;
        graphic_ = bitmap = fresh;
    }
    return bitmap;
}

void TPicture::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        SetGraphic(p->graphic_);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}
