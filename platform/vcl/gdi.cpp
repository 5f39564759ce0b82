// Device contexts, graphics objects and the drawing calls on them (see gdi.h), drawn with
// QPainter on the targets of the class library's canvases.
#include "platform/vcl/gdi.h"
#include "platform/vcl/gdi_private.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"

// --- objects --------------------------------------------------------------------------------

struct LayerGdiObject {
    // The tag says which derived struct an object is. Code that holds only a base pointer tests it
    // before the static_cast down, since no dynamic_cast is used here.
    enum Kind { kFont, kBrush, kPen, kRegion };
    explicit LayerGdiObject(Kind k) : kind(k) {}
    virtual ~LayerGdiObject() = default;
    Kind kind;
};

struct LayerFont : LayerGdiObject {
    explicit LayerFont(const QFont& f, bool of_tfont)
        : LayerGdiObject(kFont), font(f), owned_by_tfont(of_tfont) {}
    QFont font;
    // True for fonts made by TFont::Handle. DeleteObject refuses these, because the TFont's handle
    // slot deletes them itself.
    bool owned_by_tfont;
};

struct LayerBrush : LayerGdiObject {
    LayerBrush(bool is_clear, COLORREF c) : LayerGdiObject(kBrush), clear(is_clear), color(c) {}
    bool clear;
    COLORREF color;
};

struct LayerPen : LayerGdiObject {
    LayerPen(int s, int w, COLORREF c) : LayerGdiObject(kPen), style(s), width(w), color(c) {}
    int style;
    int width;
    COLORREF color;
};

struct LayerRegion : LayerGdiObject {
    explicit LayerRegion(const QRegion& r) : LayerGdiObject(kRegion), region(r) {}
    QRegion region;
};

namespace {

// The registry of live objects. A handle is looked up here before it is dereferenced, so a number,
// a null or a deleted object's handle fails the lookup instead of being followed. Whatever deletes
// an object has to erase it here first.
std::unordered_set<LayerGdiObject*>& LiveObjects() {
    static std::unordered_set<LayerGdiObject*> live;
    return live;
}

template <class T, class... Args> T* NewObject(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    LiveObjects().insert(object);
    return object;
}

// Only the pointer's value is compared, so nothing behind the handle is read until it is found.
// Null and the small stock handles are not in the set and give nullptr.
LayerGdiObject* LiveObject(HGDIOBJ handle) {
    auto* object = static_cast<LayerGdiObject*>(handle);
    return LiveObjects().count(object) ? object : nullptr;
}

// GetStockObject (messages.cpp) gives the stock object's number plus one.
int StockIndex(HGDIOBJ handle) {
    // Handle 1 is stock object 0 and handle 32 is number 31. Null gives -1, as does a larger
    // value, which is then looked up as an object pointer.
    auto v = reinterpret_cast<ULONG_PTR>(handle);
    return v >= 1 && v <= 32 ? static_cast<int>(v - 1) : -1;
}

// These numbers serve as indexes into the brush colour tables of SelectObject and FillRect, so
// they must keep to the order of those tables.
constexpr int kLtGrayBrush = 1, kGrayBrush = 2, kDkGrayBrush = 3;

QColor ToQColorRef(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF RefOf(TColor c) {
    return static_cast<COLORREF>(ColorToRGB(c));
}

QFont DefaultFont() {
    static const TFont font;
    return font.ToQFont();
}

// A rectangle that holds any target: the region of "everything" that clipping cuts from.
const QRect kEverything(-32768, -32768, 65536, 65536);

// RECT's right and bottom lie one past the last pixel, so the differences are the width and height
// as they stand: left 2 and right 5 give a width of 3.
QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

// --- contexts -------------------------------------------------------------------------------

struct LayerDC {
    // The kind decides which call may free the context: ReleaseDC takes only kWindow, DeleteDC
    // only kCreated, and a kLayer context goes through qm::FreeDC.
    enum Kind { kLayer, kWindow, kCreated };
    // What can be saved and restored (SaveDC).
    struct State {
        // The state holds copies of the attributes of the selected objects. The handles beside
        // them are kept only to be returned by the next SelectObject, so deleting a selected
        // object does not change what the context draws with.
        QFont font = DefaultFont();
        HGDIOBJ font_handle = GetStockObject(SYSTEM_FONT);
        COLORREF text = 0x000000;
        COLORREF bk = 0xFFFFFF;
        int bk_mode = OPAQUE;
        bool brush_clear = false;
        COLORREF brush = 0xFFFFFF;
        HGDIOBJ brush_handle = GetStockObject(WHITE_BRUSH);
        int pen_style = PS_SOLID;
        int pen_width = 1;
        COLORREF pen = 0x000000;
        HGDIOBJ pen_handle = GetStockObject(BLACK_PEN);
        // A separate flag, because an empty clip region means that nothing may be drawn, while an
        // unclipped context may draw everywhere.
        bool clipped = false;
        QRegion clip;
    };
    LayerDC(Kind k, TCanvasTarget* t) : kind(k), target(t) {}
    Kind kind;
    // Not owned: freeing the context leaves the target alone. It may be null; selecting, measuring
    // and clipping then still work, and drawing calls paint nothing.
    TCanvasTarget* target;
    State state;
    // A stack of saved states. Level n, as SaveDC returns it, is the element at index n - 1.
    std::vector<State> saved;
};

namespace {

std::unordered_set<LayerDC*>& LiveDCs() {
    static std::unordered_set<LayerDC*> live;
    return live;
}

LayerDC* Live(HDC dc) {
    return dc && LiveDCs().count(dc) ? dc : nullptr;
}

HDC NewDC(LayerDC::Kind kind, TCanvasTarget* target) {
    // This has to come before the context is built, because the initial State creates a QFont, and
    // Qt's fonts need the application object.
    QmEnsureGuiApplication();
    auto* dc = new LayerDC(kind, target);
    LiveDCs().insert(dc);
    return dc;
}

// The painting windows (WindowPaintScope) and their contexts.
std::map<HWND, HDC>& PaintingWindows() {
    // GetDC looks here first, so that a context asked for in the middle of a paint draws on the
    // target being painted.
    static std::map<HWND, HDC> windows;
    return windows;
}

// The target's own bounds: the image's, the painter's device's, or nothing.
QRect TargetBounds(LayerDC* dc) {
    // The painter is asked before the image, the same order as in BeginDcPaint, so the bounds
    // belong to the surface that drawing would reach.
    if (!dc->target) return QRect();
    if (QPainter* p = dc->target->CanvasPainter(); p && p->device())
        return QRect(0, 0, p->device()->width(), p->device()->height());
    if (QImage* image = dc->target->CanvasImage()) return image->rect();
    return QRect();
}

int RegionKind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The region the context may draw on, "everything" when it is not clipped.
QRegion ClipOf(LayerDC* dc) {
    return dc->state.clipped ? dc->state.clip : QRegion(kEverything);
}

// Replaces the clip outright. Callers that want to narrow it combine the new region with ClipOf
// first. The result is the region kind that the clipping calls return.
int SetClip(LayerDC* dc, const QRegion& region) {
    dc->state.clipped = true;
    dc->state.clip = region;
    return RegionKind(region);
}

// One operation on a context: the painter opened and closed around it.
struct Paint {
    // The members are initialised in the order of their declaration, so own_ must stay declared
    // before p: BeginDcPaint receives own_ by reference and may open it. When p is null there is
    // nothing to draw on, and callers test for that.
    explicit Paint(HDC dc) : dc_(dc), p(qm::BeginDcPaint(dc, own_)) {}
    ~Paint() { qm::EndDcPaint(dc_, own_, p); }
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

  private:
    HDC dc_;
    QPainter own_;

  public:
    QPainter* p;
};

} // namespace

HDC qm::NewTargetDC(TCanvasTarget* target) {
    return NewDC(LayerDC::kLayer, target);
}

// Only the target changes. The font, colours, clip and saved states of the context stay as they
// were.
void qm::SetDcTarget(HDC dc, TCanvasTarget* target) {
    if (LayerDC* d = Live(dc)) d->target = target;
}

TCanvasTarget* qm::DcTarget(HDC dc) {
    LayerDC* d = Live(dc);
    return d ? d->target : nullptr;
}

// The context leaves the registry before it is deleted, so later calls with this handle fail the
// Live test. An unknown or null handle is ignored.
void qm::FreeDC(HDC dc) {
    if (!Live(dc)) return;
    LiveDCs().erase(dc);
    delete dc;
}

bool qm::IsLiveDC(HDC dc) {
    return Live(dc) != nullptr;
}

// Uses the target's own painter if it has one, saving its state first, and otherwise opens own on
// the target's image. A null result means that nothing was saved or opened. Each call is to be
// paired with EndDcPaint, which undoes whichever of the two was done.
QPainter* qm::BeginDcPaint(HDC dc, QPainter& own) {
    LayerDC* d = Live(dc);
    if (!d || !d->target) return nullptr;
    QPainter* p = d->target->CanvasPainter();
    if (p) {
        if (!p->isActive()) return nullptr;
        p->save();
    } else {
        QImage* image = d->target->CanvasImage();
        if (!image || image->isNull() || !own.begin(image)) return nullptr;
        p = &own;
    }
    // A shared painter may already be clipped by whoever is painting. The context's clip is then
    // intersected with it, so a context can narrow that area but not draw outside it.
    if (d->state.clipped)
        p->setClipRegion(d->state.clip, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return p;
}

// Comparing used with own tells which way BeginDcPaint went. The restore also undoes the clip,
// pen, font and composition mode that the operation set on a shared painter.
void qm::EndDcPaint(HDC dc, QPainter& own, QPainter* used) {
    if (!used) return;
    if (used == &own)
        own.end();
    else
        used->restore();
    // The context is looked up again rather than kept from the start of the operation. The target
    // is told of a change after each operation that had a painter, even if no pixel came out
    // different.
    if (LayerDC* d = Live(dc); d && d->target) d->target->CanvasChanged();
}

// Copies a canvas's font, brush and pen into the context, so that plain drawing calls on its
// handle look like the canvas's own. The brush also gives the text background: its colour when it
// is not clear, and a transparent background when it is.
void qm::SelectCanvasObjects(HDC dc, TFont& font, TBrush& brush, TPen& pen) {
    LayerDC* d = Live(dc);
    if (!d) return;
    LayerDC::State& s = d->state;
    s.font_handle = font.Handle();
    // Handle() may have just replaced the font object, so the QFont is read through the handle it
    // returned.
    s.font = static_cast<LayerFont*>(s.font_handle)->font;
    s.text = RefOf(font.Color());
    s.brush_clear = brush.Style() == bsClear;
    s.brush = RefOf(brush.Color());
    // No brush object stands behind these values, so there is no handle to give. The next
    // SelectObject of a brush returns null as the previous one; the same goes for the pen below.
    s.brush_handle = nullptr;
    s.bk = s.brush;
    s.bk_mode = s.brush_clear ? TRANSPARENT : OPAQUE;
    // Indexed by the pen's style, so the entries must follow the order of that enum. Three of the
    // styles share PS_DASH.
    static const int pen_styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASH, PS_DASH, PS_NULL};
    s.pen_style = pen_styles[pen.Style()];
    s.pen_width = pen.Width();
    s.pen = RefOf(pen.Color());
    s.pen_handle = nullptr;
}

// Sets the clip to this rectangle, whatever it was before; it is not intersected with the old one.
void qm::SetDcClipRect(HDC dc, const TRect& r) {
    if (LayerDC* d = Live(dc)) SetClip(d, QRegion(r.Left, r.Top, r.Width(), r.Height()));
}

void qm::ClearDcClip(HDC dc) {
    if (LayerDC* d = Live(dc)) {
        d->state.clipped = false;
        d->state.clip = QRegion();
    }
}

// Paints of one window can nest. The context registered before is remembered here and put back by
// the destructor, so scopes on the same window must end in the reverse order of their start.
qm::WindowPaintScope::WindowPaintScope(HWND window, HDC dc) : window_(window) {
    auto& windows = PaintingWindows();
    auto it = windows.find(window);
    outer_ = it == windows.end() ? nullptr : it->second;
    windows[window] = dc;
}

qm::WindowPaintScope::~WindowPaintScope() {
    if (outer_)
        PaintingWindows()[window_] = outer_;
    else
        PaintingWindows().erase(window_);
}

HDC GetDC(HWND window) {
    if (!window) return NewDC(LayerDC::kWindow, nullptr); // the screen: measuring only
    if (!LayerWindow::IsLive(window)) return nullptr;
    auto& painting = PaintingWindows();
    // The new context shares only the target of the painting one. It starts with the default font,
    // colours and no clip of its own, and it is freed separately.
    if (auto it = painting.find(window); it != painting.end())
        return NewDC(LayerDC::kWindow, qm::DcTarget(it->second));
    // Outside a paint the control's canvas supplies the target. A window without a control or
    // canvas still gets a context, which can measure but draws nothing.
    TControl* control = window->Widget() ? qm::ControlOfWidget(window->Widget()) : nullptr;
    TCanvas* canvas = control ? control->PaintCanvas() : nullptr;
    return NewDC(LayerDC::kWindow, canvas ? canvas->Target() : nullptr);
}

// The window is not compared; the context's kind decides. A context from CreateDCA or a layer's
// own is refused with 0 and stays alive.
int ReleaseDC(HWND, HDC dc) {
    LayerDC* d = Live(dc);
    if (!d || d->kind != LayerDC::kWindow) return 0;
    qm::FreeDC(dc);
    return 1;
}

// Only the exact string "DISPLAY" is accepted. The context has no target, so it serves for
// measuring and for device values, which then come from the screen.
HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
    if (!driver || std::strcmp(driver, "DISPLAY") != 0) return nullptr;
    return NewDC(LayerDC::kCreated, nullptr);
}

BOOL DeleteDC(HDC dc) {
    LayerDC* d = Live(dc);
    if (!d || d->kind != LayerDC::kCreated) return FALSE;
    qm::FreeDC(dc);
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (!paint) return nullptr;
    // Cleared before the window is tested, so after a failure hdc is null and EndPaint on the same
    // structure returns FALSE.
    std::memset(paint, 0, sizeof *paint);
    if (!window) return nullptr;
    HDC dc = GetDC(window);
    if (!dc) return nullptr;
    paint->hdc = dc;
    // No update region is kept, so the whole client area is reported as the part to paint.
    GetClientRect(window, &paint->rcPaint);
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    return paint && ReleaseDC(window, paint->hdc) == 1;
}

// The rectangle and the erase flag are ignored: the whole control is invalidated. A live window
// without a control counts as success although nothing is repainted.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (!window || !LayerWindow::IsLive(window)) return FALSE;
    if (TControl* c = window->Widget() ? qm::ControlOfWidget(window->Widget()) : nullptr)
        c->Invalidate();
    return TRUE;
}

int SaveDC(HDC dc) {
    LayerDC* d = Live(dc);
    if (!d) return 0;
    // The level returned is the depth after the push: the first save gives 1, which leaves 0 free
    // to mean failure.
    d->saved.push_back(d->state);
    return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
    LayerDC* d = Live(dc);
    if (!d) return FALSE;
    int count = static_cast<int>(d->saved.size());
    // A negative level counts back from the newest save. With three saved, -1 becomes 3 and -3
    // becomes 1, while -4 becomes 0 and is refused below.
    if (level < 0) level = count + level + 1;
    if (level < 1 || level > count) return FALSE;
    d->state = d->saved[static_cast<size_t>(level - 1)];
    // Drops the restored level and those above it, after the copy has been taken. Restoring level
    // 2 of 3 leaves one saved state, and level 2 cannot be restored again.
    d->saved.resize(static_cast<size_t>(level - 1));
    return TRUE;
}

// --- objects --------------------------------------------------------------------------------

TFont::HandleSlot::~HandleSlot() {
    // The font object is unregistered before it is deleted. Contexts that had it selected go on
    // with their own copy of the QFont.
    if (!font) return;
    LiveObjects().erase(font);
    delete font;
}

// The object is kept as long as the TFont still yields an equal QFont. After a change the old
// object is deleted and a new one made, so a handle obtained earlier must not be kept across
// changes to the font.
LayerFont* TFont::Handle() {
    QFont f = ToQFont();
    if (handle_.font && handle_.font->font == f) return handle_.font;
    if (handle_.font) {
        LiveObjects().erase(handle_.font);
        delete handle_.font;
    }
    handle_.font = NewObject<LayerFont>(f, true);
    return handle_.font;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    // Only the low 24 bits are kept, so that the colours handed back by the context compare equal
    // to plain RGB values.
    return NewObject<LayerBrush>(false, color & 0xFFFFFF);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // A width of 0 or less becomes 1, in line with the Windows rule that a zero-width pen draws a
    // line of one pixel.
    return NewObject<LayerPen>(style, std::max(1, width), color & 0xFFFFFF);
}

// Copies the object's attributes into the state and returns the handle it replaces, so that the
// caller can select that one again afterwards. Brush, pen and font each have their own slot, and
// the old handle is that of the same slot. An unknown object changes nothing and returns null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    LayerDC* d = Live(dc);
    if (!d || !object) return nullptr;
    LayerDC::State& s = d->state;
    HGDIOBJ old = nullptr;
    // Stock handles are small numbers that are not in the registry, so they must be sorted out
    // before the LiveObject lookup.
    if (int stock = StockIndex(object); stock >= 0) {
        switch (stock) {
        case WHITE_BRUSH:
        case kLtGrayBrush:
        case kGrayBrush:
        case kDkGrayBrush:
        case BLACK_BRUSH:
        case NULL_BRUSH: {
            // Indexed by the stock number: 0 is white, 2 is 0x808080, 4 is black. The last entry
            // belongs to NULL_BRUSH, whose colour does not matter because the brush is clear.
            static const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0, 0};
            old = s.brush_handle;
            s.brush_handle = object;
            s.brush_clear = stock == NULL_BRUSH;
            s.brush = colors[stock];
            return old;
        }
        case WHITE_PEN:
        case BLACK_PEN:
        case NULL_PEN:
            old = s.pen_handle;
            s.pen_handle = object;
            s.pen_style = stock == NULL_PEN ? PS_NULL : PS_SOLID;
            s.pen_width = 1;
            s.pen = stock == WHITE_PEN ? 0xFFFFFF : 0;
            return old;
        case SYSTEM_FONT:
        case DEFAULT_GUI_FONT:
            old = s.font_handle;
            s.font_handle = object;
            s.font = DefaultFont();
            return old;
        default:
            return nullptr;
        }
    }
    LayerGdiObject* o = LiveObject(object);
    if (!o) return nullptr;
    switch (o->kind) {
    case LayerGdiObject::kFont:
        old = s.font_handle;
        s.font_handle = object;
        s.font = static_cast<LayerFont*>(o)->font;
        return old;
    case LayerGdiObject::kBrush:
        old = s.brush_handle;
        s.brush_handle = object;
        s.brush_clear = static_cast<LayerBrush*>(o)->clear;
        s.brush = static_cast<LayerBrush*>(o)->color;
        return old;
    case LayerGdiObject::kPen: {
        auto* pen = static_cast<LayerPen*>(o);
        old = s.pen_handle;
        s.pen_handle = object;
        s.pen_style = pen->style;
        s.pen_width = pen->width;
        s.pen = pen->color;
        return old;
    }
    case LayerGdiObject::kRegion:
        // For a region the return value is the region kind, cast to a handle, and not the previous
        // object. The region itself is copied into the clip, so the caller may delete it at once.
        return reinterpret_cast<HGDIOBJ>(
            static_cast<ULONG_PTR>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    }
    return nullptr;
}

// Stock objects are not in the registry, so deleting one returns FALSE and does no harm. An object
// that is still selected can be deleted, because the context holds copies of its values.
BOOL DeleteObject(HGDIOBJ object) {
    LayerGdiObject* o = LiveObject(object);
    if (!o) return FALSE;
    // A TFont's handle slot still points to this object and will delete it, so deleting it here
    // would free it twice.
    if (o->kind == LayerGdiObject::kFont && static_cast<LayerFont*>(o)->owned_by_tfont)
        return FALSE;
    LiveObjects().erase(o);
    delete o;
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    LayerDC* d = Live(dc);
    if (!d) return CLR_INVALID;
    // Stores the new colour and returns the old one. Stored colours have only 24 bits, so
    // CLR_INVALID cannot be mistaken for one of them.
    return std::exchange(d->state.text, color & 0xFFFFFF);
}

COLORREF GetTextColor(HDC dc) {
    LayerDC* d = Live(dc);
    return d ? d->state.text : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    LayerDC* d = Live(dc);
    if (!d) return CLR_INVALID;
    return std::exchange(d->state.bk, color & 0xFFFFFF);
}

COLORREF GetBkColor(HDC dc) {
    LayerDC* d = Live(dc);
    return d ? d->state.bk : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    LayerDC* d = Live(dc);
    // Neither mode has the value 0, so 0 is free to mean a dead context or an unknown mode.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(d->state.bk_mode, mode);
}

int GetBkMode(HDC dc) {
    LayerDC* d = Live(dc);
    return d ? d->state.bk_mode : 0;
}

// --- drawing --------------------------------------------------------------------------------

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!Live(dc) || !rect) return 0;
    bool clear = false;
    COLORREF color = 0;
    if (int stock = StockIndex(brush); stock >= 0) {
        static const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0, 0};
        // Keeps the index within the table: stock numbers beyond NULL_BRUSH are pens, fonts and
        // other objects, not brushes.
        if (stock > NULL_BRUSH) return 0;
        clear = stock == NULL_BRUSH;
        color = colors[stock];
    } else if (LayerGdiObject* o = LiveObject(brush); o && o->kind == LayerGdiObject::kBrush) {
        clear = static_cast<LayerBrush*>(o)->clear;
        color = static_cast<LayerBrush*>(o)->color;
    } else {
        return 0;
    }
    // A clear brush succeeds without opening a painter, so the target is not told of a change.
    if (clear) return 1;
    Paint paint(dc);
    if (paint.p) paint.p->fillRect(ToQRect(*rect), ToQColorRef(color));
    return 1;
}

namespace {

// The length counts bytes of UTF-8, not characters: a letter with an accent may take two. A
// negative length means that the text ends at its zero byte.
QString TextOf(LPCSTR text, int length) {
    if (!text) return QString();
    if (length < 0) length = static_cast<int>(std::strlen(text));
    return QString::fromUtf8(text, length);
}

} // namespace

// The point given is the top left corner of the text, while QPainter places text by its baseline,
// hence the added ascent: y 10 with an ascent of 12 draws at 22. Unlike DrawTextA, a negative
// length is refused.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    LayerDC* d = Live(dc);
    if (!d || !text || length < 0) return FALSE;
    QString s = TextOf(text, length);
    QFontMetrics m(d->state.font);
    Paint paint(dc);
    // Without anything to draw on the call still succeeds, as the other drawing calls do for a
    // context without a target.
    if (!paint.p) return TRUE;
    if (d->state.bk_mode == OPAQUE)
        paint.p->fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()),
                          ToQColorRef(d->state.bk));
    paint.p->setFont(d->state.font);
    paint.p->setPen(ToQColorRef(d->state.text));
    paint.p->drawText(x, y + m.ascent(), s);
    return TRUE;
}

namespace {

// A line of DrawText: its characters and the one to underline (-1 for none).
struct TextLine {
    QString text;
    int underline = -1;
};

// Takes the ampersands out of a line (see DT_NOPREFIX, DT_HIDEPREFIX).
TextLine StripPrefixes(const QString& s, UINT format) {
    TextLine line;
    if (format & DT_NOPREFIX) {
        line.text = s;
        return line;
    }
    // Examples: "E&xit" gives "Exit" with the underline at 1, and "A&&B" gives "A&B" with none.
    // When several characters are marked, only the first is underlined, though each single
    // ampersand is removed.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            line.text += s[i];
            continue;
        }
        if (i + 1 >= s.size()) break; // a lone ampersand at the end shows nothing
        if (s[i + 1] == u'&') {
            line.text += u'&';
            ++i;
            continue;
        }
        // The size of the text so far is the index that the next character will get. With
        // DT_HIDEPREFIX the ampersand still goes, but no underline is recorded.
        if (line.underline < 0 && !(format & DT_HIDEPREFIX))
            line.underline = static_cast<int>(line.text.size());
    }
    return line;
}

class LineMeasure {
  public:
    LineMeasure(const QFont& font, UINT format)
        : metrics_(font), expand_tabs_(format & DT_EXPANDTABS),
          tab_width_(8 * std::max(1, metrics_.averageCharWidth())) {}

    // Where the character at index starts (index == size: the line's end), with tabs expanded
    // when asked: the advance of the run of text since the last tab stop, measured whole (one
    // measurement per run, so that a long line costs a measure of its length, not of every
    // prefix of it).
    int XOf(const QString& s, qsizetype index) const {
        int at = 0;
        qsizetype run_start = 0;
        if (expand_tabs_)
            for (qsizetype i = 0; i < index; ++i) {
                if (s[i] != u'\t') continue;
                at += metrics_.horizontalAdvance(s.mid(run_start, i - run_start));
                // Moving run_start past the tab keeps the tab itself from being measured. With
                // stops every 56 pixels and "a" 7 wide, the "b" of "a<tab>b" starts at 56.
                at = NextTabStop(at);
                run_start = i + 1;
            }
        if (index > run_start)
            at += metrics_.horizontalAdvance(s.mid(run_start, index - run_start));
        return at;
    }
    int Width(const QString& s) const { return XOf(s, s.size()); }
    // Goes to the next stop even from a position that is on one, so that a tab has some width:
    // with stops every 40, 39 goes to 40 and 40 goes to 80.
    int NextTabStop(int at) const { return (at / tab_width_ + 1) * tab_width_; }
    const QFontMetrics& Metrics() const { return metrics_; }
    bool ExpandTabs() const { return expand_tabs_; }

  private:
    // Must stay declared before tab_width_, whose initial value is computed from it. The tab width
    // is at least 8, so NextTabStop does not divide by zero.
    QFontMetrics metrics_;
    bool expand_tabs_;
    int tab_width_;
};

// Breaks a line between words so that each piece fits the width (a word wider than the
// width keeps a line of its own). The underlined character keeps its place.
std::vector<TextLine> WrapLine(const TextLine& line, int width, const LineMeasure& measure) {
    std::vector<TextLine> out;
    const QString& s = line.text;
    qsizetype start = 0;
    // Each pass cuts one piece off the front. With characters 10 wide and a width of 50, "aa bbb
    // cccc" gives "aa", "bbb" and "cccc", since "aa bbb" would need 60. An empty line yields one
    // empty piece, so it still takes up a line's height.
    while (true) {
        qsizetype end = s.size();
        if (measure.Width(s.mid(start)) > width) {
            // The last space after which the rest would not fit, or the first after the
            // first word.
            qsizetype best = -1;
            // The search starts one past the start, so a piece has at least one character and the
            // loop moves forward.
            for (qsizetype i = start + 1; i < s.size(); ++i) {
                if (s[i] != u' ') continue;
                // The second condition takes the first space even when the word before it is too
                // wide, which gives that word a line to itself. If there is no space at all, the
                // rest stays whole.
                if (measure.Width(s.mid(start, i - start)) <= width || best < 0) best = i;
                if (measure.Width(s.mid(start, i - start)) > width) break;
            }
            if (best > 0) end = best;
        }
        TextLine piece;
        piece.text = s.mid(start, end - start);
        // The index becomes relative to the piece: an underline at 4 in a piece that starts at 3
        // is at 1.
        if (line.underline >= start && line.underline < end)
            piece.underline = static_cast<int>(line.underline - start);
        out.push_back(piece);
        if (end >= s.size()) break;
        start = end;
        // The spaces at the break belong to neither piece, so the next one starts with a word. If
        // only spaces remained, no further piece is added.
        while (start < s.size() && s[start] == u' ')
            ++start;
        if (start >= s.size()) break;
    }
    return out;
}

// Shortens a line that is wider than the width (see DT_END_ELLIPSIS, DT_WORD_ELLIPSIS,
// DT_PATH_ELLIPSIS).
void Ellipsize(TextLine& line, int width, UINT format, const LineMeasure& m) {
    const QString dots = QStringLiteral("...");
    if (m.Width(line.text) <= width) return;
    const QString s = line.text;
    auto fits = [&](const QString& t) { return m.Width(t) <= width; };
    QString result;
    // The path form wins if several ellipsis flags are set. The part from the last separator on is
    // kept and the front is shortened: "/home/work/notes.txt" may become "/hom.../notes.txt".
    // Without a separator the whole text counts as the last part.
    if (format & DT_PATH_ELLIPSIS) {
        qsizetype sep = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
        QString tail = sep >= 0 ? s.mid(sep) : s;
        QString head = sep >= 0 ? s.left(sep) : QString();
        while (!head.isEmpty() && !fits(head + dots + tail))
            head.chop(1);
        result = head + dots + tail;
        if (!fits(result)) {
            // Even the last part does not fit: it is cut at its end.
            QString t = tail;
            while (!t.isEmpty() && !fits(dots + t + dots))
                t.chop(1);
            result = dots + t + dots;
        }
    } else {
        QString head = s;
        // Shortens until the text fits together with the dots. In the worst case only the dots are
        // left, even if they are wider than the width.
        while (!head.isEmpty() && !fits(head + dots)) {
            if (format & DT_WORD_ELLIPSIS) {
                qsizetype space = head.lastIndexOf(u' ');
                // Cuts back to the last space, so "one two three" becomes "one two..." first. If
                // there is no space, or only one at the very front, a single character goes, so
                // that the loop still ends.
                head = space > 0 ? head.left(space) : head.left(head.size() - 1);
            } else {
                head.chop(1);
            }
        }
        result = head + dots;
    }
    // The underline survives only if the text up to and including its character is unchanged. An
    // underline at 5 in "abcdefgh" is dropped when the line becomes "abc...", because index 5 is
    // now a dot.
    if (line.underline >= 0 && (result.size() < line.underline + 1 ||
                                result.mid(0, line.underline + 1) != s.mid(0, line.underline + 1)))
        line.underline = -1;
    line.text = result;
}

// Here y is the top of the line, not the baseline. The painter's font and pen must already be set;
// DrawTextA does this once for all lines.
void DrawLine(QPainter* p, const TextLine& line, int x, int y, const LineMeasure& measure,
              const LayerDC::State& s) {
    const QFontMetrics& m = measure.Metrics();
    if (s.bk_mode == OPAQUE)
        p->fillRect(QRect(x, y, measure.Width(line.text), m.height()), ToQColorRef(s.bk));
    // Runs between tabs are drawn where the tab stops put them.
    qsizetype start = 0;
    int at = 0;
    // Runs one step past the last character, so that the end of the text closes the last run just
    // as a tab does. Without tab expansion the whole line is a single run.
    for (qsizetype i = 0; i <= line.text.size(); ++i) {
        if (i < line.text.size() && !(measure.ExpandTabs() && line.text[i] == u'\t')) continue;
        const QString run = line.text.mid(start, i - start);
        if (i > start) p->drawText(x + at, y + m.ascent(), run);
        if (i < line.text.size()) {
            // The same sum as in LineMeasure::XOf. The two must agree, or the underline and the
            // background width would not match the drawn text.
            at += m.horizontalAdvance(run);
            at = measure.NextTabStop(at);
        }
        start = i + 1;
    }
    if (line.underline >= 0 && line.underline < line.text.size()) {
        int u0 = measure.XOf(line.text, line.underline);
        int u1 = measure.XOf(line.text, line.underline + 1);
        // The underline is drawn as a small rectangle in the text colour, at least one pixel in
        // each direction so that it stays visible.
        p->fillRect(QRect(x + u0, y + m.ascent() + m.underlinePos(), std::max(1, u1 - u0),
                          std::max(1, m.lineWidth())),
                    ToQColorRef(s.text));
    }
}

} // namespace

// Works in stages: split into lines, strip the prefixes, wrap, shorten, measure, then paint. With
// DT_CALCRECT it stops after measuring and changes only the rectangle. The return value is a
// height, with 0 for bad arguments.
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
    LayerDC* d = Live(dc);
    if (!d || !rect || !text) return 0;
    QString all = TextOf(text, length);
    LineMeasure measure(d->state.font, format);
    const QFontMetrics& m = measure.Metrics();
    int width = rect->right - rect->left;
    bool single = format & DT_SINGLELINE;

    std::vector<TextLine> lines;
    if (single) {
        // Line breaks are deleted, not replaced by spaces, so the words on either side run
        // together. DT_WORDBREAK has no effect on a single line.
        all.remove(u'\r');
        all.remove(u'\n');
        lines.push_back(StripPrefixes(all, format));
    } else {
        // The pairs have to be replaced first; otherwise the next replacement would turn each one
        // into two line breaks.
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all.replace(u'\r', u'\n');
        // Empty parts are kept, so blank lines take up height and a break at the end of the text
        // adds one more line.
        for (const QString& part : all.split(u'\n')) {
            TextLine line = StripPrefixes(part, format);
            if (format & DT_WORDBREAK) {
                for (const TextLine& piece : WrapLine(line, width, measure))
                    lines.push_back(piece);
            } else {
                lines.push_back(line);
            }
        }
    }
    // Skipped when measuring, so that DT_CALCRECT reports the size of the full text.
    if (!(format & DT_CALCRECT) &&
        (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)))
        for (TextLine& line : lines)
            Ellipsize(line, width, format, measure);

    int line_height = m.height();
    int total = line_height * static_cast<int>(lines.size());
    int widest = 0;
    for (const TextLine& line : lines)
        widest = std::max(widest, measure.Width(line.text));

    if (format & DT_CALCRECT) {
        // Without wrapping the width becomes that of the widest line, larger or smaller than
        // before. With wrapping the right edge only moves outward, when a single word is wider
        // than the rectangle.
        if (single || !(format & DT_WORDBREAK))
            rect->right = rect->left + widest;
        else
            rect->right = std::max(rect->right, rect->left + widest);
        rect->bottom = rect->top + total;
        return total;
    }

    int top = rect->top;
    // Vertical placement applies to single lines only. A text 16 high in a rectangle from 0 to 40
    // starts at 12; one taller than the rectangle starts above its top.
    if (single && (format & DT_VCENTER))
        top = rect->top + (rect->bottom - rect->top - total) / 2;
    else if (single && (format & DT_BOTTOM))
        top = rect->bottom - total;

    Paint paint(dc);
    if (paint.p) {
        QPainter* p = paint.p;
        // This clip needs no undoing here: the Paint object restores or closes the painter at the
        // end of the call.
        if (!(format & DT_NOCLIP)) p->setClipRect(ToQRect(*rect), Qt::IntersectClip);
        p->setFont(d->state.font);
        p->setPen(ToQColorRef(d->state.text));
        int y = top;
        for (const TextLine& line : lines) {
            int lw = measure.Width(line.text);
            // A centred or right-aligned line that is wider than the rectangle starts left of it;
            // its overhang shows only with DT_NOCLIP.
            int x = (format & DT_CENTER)  ? rect->left + (width - lw) / 2
                    : (format & DT_RIGHT) ? rect->right - lw
                                          : rect->left;
            DrawLine(p, line, x, y, measure, d->state);
            y += line_height;
        }
    }
    // The result is the distance from the rectangle's top to the bottom of the text, not the
    // text's height: in the example of 16 in 40 it is 12 + 16 = 28.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top + total - rect->top;
    return total;
}

// Inverts every other pixel of the border with an exclusive or, so a second call with the same
// rectangle removes the frame again. This works only if each point is drawn once per call.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!Live(dc) || !rect) return FALSE;
    int l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
    if (r < l || b < t) return TRUE;
    std::vector<QPoint> points;
    auto add = [&](int x, int y) {
        // Counting from the top left corner keeps the dots alternating round the corners: with
        // that corner at 0,0, the points 2,0 and 0,2 are drawn and 1,0 and 0,1 are not.
        if (((x - l) + (y - t)) % 2 == 0) points.emplace_back(x, y);
    };
    for (int x = l; x <= r; ++x) {
        add(x, t);
        // In a rectangle one pixel high the top and bottom rows are the same, and inverting its
        // points twice would cancel them. The test for the right column below guards against the
        // same thing.
        if (b > t) add(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        add(l, y);
        if (r > l) add(r, y);
    }
    Paint paint(dc);
    if (!paint.p) return TRUE;
    paint.p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White has all colour bits set, so the exclusive or flips each of them.
    paint.p->setPen(QColor(255, 255, 255));
    paint.p->drawPoints(points.data(), static_cast<int>(points.size()));
    return TRUE;
}

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
    if (!Live(dc) || !rect) return FALSE;
    bool soft = flags & BF_SOFT;
    struct Edge {
        TColor top_left;
        TColor bottom_right;
    };
    // At most two rings, the outer one first. If the raised and the sunken bit of the same ring
    // are both set, raised wins.
    std::vector<Edge> edges;
    if (edge & BDR_RAISEDOUTER)
        edges.push_back({soft ? clBtnHighlight : cl3DLight, cl3DDkShadow});
    else if (edge & BDR_SUNKENOUTER)
        edges.push_back({soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight});
    if (edge & BDR_RAISEDINNER)
        edges.push_back({soft ? cl3DLight : clBtnHighlight, clBtnShadow});
    else if (edge & BDR_SUNKENINNER)
        edges.push_back({soft ? clBtnShadow : cl3DDkShadow, cl3DLight});
    RECT r = *rect;
    {
        Paint paint(dc);
        for (const Edge& e : edges) {
            if (r.right <= r.left || r.bottom <= r.top) break;
            if (paint.p) {
                QColor tl = qm::ToQColor(e.top_left), br = qm::ToQColor(e.bottom_right);
                int w = r.right - r.left, h = r.bottom - r.top;
                // The bottom and right sides are drawn last, so when all four are asked for, the
                // top right and bottom left corners take the darker or lighter colour of those
                // sides.
                if (flags & BF_TOP) paint.p->fillRect(QRect(r.left, r.top, w, 1), tl);
                if (flags & BF_LEFT) paint.p->fillRect(QRect(r.left, r.top, 1, h), tl);
                if (flags & BF_BOTTOM) paint.p->fillRect(QRect(r.left, r.bottom - 1, w, 1), br);
                if (flags & BF_RIGHT) paint.p->fillRect(QRect(r.right - 1, r.top, 1, h), br);
            }
            // Only the sides that were asked for move in, and they do so without a painter too, so
            // BF_ADJUST gives the same result on a context that cannot draw. Two full rings turn
            // 0,0,20,20 into 2,2,18,18.
            if (flags & BF_TOP) ++r.top;
            if (flags & BF_LEFT) ++r.left;
            if (flags & BF_BOTTOM) --r.bottom;
            if (flags & BF_RIGHT) --r.right;
        }
        if ((flags & BF_MIDDLE) && paint.p && r.right > r.left && r.bottom > r.top)
            paint.p->fillRect(ToQRect(r), qm::ToQColor(clBtnFace));
    }
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

BOOL BitBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop) {
    LayerDC* from = Live(source);
    if (!Live(dc) || !from || rop != SRCCOPY || !from->target) return FALSE;
    // Pixels can be read only from a target that has an image; one that offers just a painter
    // makes the call fail.
    QImage* image = from->target->CanvasImage();
    if (!image || image->isNull()) return FALSE;
    // The block is copied out before the painter opens, so source and destination may be the same
    // image and may overlap.
    QImage block = image->copy(sx, sy, w, h);
    Paint paint(dc);
    if (paint.p) paint.p->drawImage(x, y, block);
    return TRUE;
}

// --- clipping -------------------------------------------------------------------------------

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    LayerDC* d = Live(dc);
    if (!d) return 0;
    // An unclipped context is treated as clipped to kEverything, which gives the subtraction
    // something to cut from. From here on the context counts as clipped.
    return SetClip(d, ClipOf(d).subtracted(QRegion(left, top, right - left, bottom - top)));
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    LayerDC* d = Live(dc);
    if (!d) return 0;
    return SetClip(d, ClipOf(d).intersected(QRegion(left, top, right - left, bottom - top)));
}

int SelectClipRgn(HDC dc, HRGN region) {
    LayerDC* d = Live(dc);
    if (!d) return 0;
    // A null region removes the clip. An object that is not a region is refused with 0 and leaves
    // the clip as it was.
    if (!region) {
        qm::ClearDcClip(dc);
        return SIMPLEREGION;
    }
    LayerGdiObject* o = LiveObject(region);
    if (!o || o->kind != LayerGdiObject::kRegion) return 0;
    return SetClip(d, static_cast<LayerRegion*>(o)->region);
}

int GetClipBox(HDC dc, LPRECT rect) {
    LayerDC* d = Live(dc);
    if (!d || !rect) return 0;
    // Limiting the clip to the target makes an unclipped context report its target's size. Without
    // a target the region is empty, the box is all zeros and the result is NULLREGION.
    QRegion visible = ClipOf(d).intersected(TargetBounds(d));
    QRect box = visible.boundingRect();
    *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return RegionKind(visible);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // The corners may come in either order. This QRect constructor takes the last pixel inside,
    // hence the - 1: 10 and 4 give the columns 4 to 9, a width of 6.
    return NewObject<LayerRegion>(
        QRegion(QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                      QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1))));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    const int l = std::min(left, right), t = std::min(top, bottom);
    return NewObject<LayerRegion>(QRegion(
        QRect(l, t, std::max(left, right) - l, std::max(top, bottom) - t), QRegion::Ellipse));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    const int l = std::min(left, right), t = std::min(top, bottom);
    const int w = std::max(left, right) - l, h = std::max(top, bottom) - t;
    // The corner ellipse cannot be larger than the region. If either of its sizes is 0, the result
    // is the plain rectangle below.
    const int ew = std::clamp(width, 0, w), eh = std::clamp(height, 0, h);
    // The body is two crossed rectangles that leave the corners out; each corner is then
    // filled with its quarter of the ellipse.
    const int rx = std::max(1, ew / 2), ry = std::max(1, eh / 2);
    if (ew <= 0 || eh <= 0) return CreateRectRgn(l, t, l + w, t + h);
    // For a region of 100 by 60 with ellipses of 20 by 20, this joins 80 by 60 with 100 by 40,
    // leaving out four corners of 10 by 10.
    QRegion region = QRegion(l + rx, t, w - 2 * rx, h).united(QRegion(l, t + ry, w, h - 2 * ry));
    // With ellipses of at most 2 by 2 the step is skipped, and each corner simply lacks one pixel.
    if (ew > 2 || eh > 2) {
        const QRect corners[] = {{l, t, ew, eh},
                                 {l + w - ew, t, ew, eh},
                                 {l, t + h - eh, ew, eh},
                                 {l + w - ew, t + h - eh, ew, eh}};
        // Whole ellipses are added, but only the quarter towards the corner lies outside the body
        // and changes its shape.
        for (const QRect& c : corners)
            region = region.united(QRegion(c, QRegion::Ellipse));
    }
    return NewObject<LayerRegion>(region);
}

int SetWindowRgn(HWND window, HRGN region, BOOL) {
    if (!LayerWindow::IsLive(window) || window->IsRemote()) return FALSE;
    LayerGdiObject* o = region ? LiveObject(region) : nullptr;
    if (region && (!o || o->kind != LayerGdiObject::kRegion)) return FALSE;
    QWidget* widget = window->Widget();
    if (!widget) return FALSE;
    if (o)
        widget->setMask(static_cast<LayerRegion*>(o)->region);
    else
        widget->clearMask();
    widget->update();
    // On success the window takes over the region, so the handle is deleted here and the caller
    // must not use it again. On failure the caller still owns it.
    if (region) DeleteObject(region);
    return TRUE;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    auto region = [](HRGN h) -> LayerRegion* {
        LayerGdiObject* o = LiveObject(h);
        return o && o->kind == LayerGdiObject::kRegion ? static_cast<LayerRegion*>(o) : nullptr;
    };
    LayerRegion *to = region(dest), *ra = region(a), *rb = region(b);
    // The destination must be an existing region, since its contents are replaced rather than a
    // new object made. RGN_COPY does not look at b, which may then be null.
    if (!to || !ra || (mode != RGN_COPY && !rb)) return 0;
    switch (mode) {
    case RGN_AND:
        // The result is built before it is assigned, so the destination may also be one of the
        // sources.
        to->region = ra->region.intersected(rb->region);
        break;
    case RGN_OR:
        to->region = ra->region.united(rb->region);
        break;
    case RGN_XOR:
        to->region = ra->region.xored(rb->region);
        break;
    case RGN_DIFF:
        to->region = ra->region.subtracted(rb->region);
        break;
    case RGN_COPY:
        to->region = ra->region;
        break;
    default:
        return 0;
    }
    return RegionKind(to->region);
}

// --- measuring ------------------------------------------------------------------------------

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    LayerDC* d = Live(dc);
    // A null text is accepted with length 0. The width is then 0, while the height is still that
    // of the font.
    if (!d || !size || length < 0 || (!text && length > 0)) return FALSE;
    QFontMetrics m(d->state.font);
    size->cx = m.horizontalAdvance(TextOf(text, length));
    size->cy = m.height();
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA tm) {
    LayerDC* d = Live(dc);
    if (!d || !tm) return FALSE;
    std::memset(tm, 0, sizeof *tm);
    const QFont& f = d->state.font;
    QFontMetrics m(f);
    tm->tmHeight = m.height();
    tm->tmAscent = m.ascent();
    tm->tmDescent = m.descent();
    // The part of the height beyond the font's pixel size. Qt reports -1 for a font sized in
    // points; this is taken as 0, and the whole height then counts as leading.
    tm->tmInternalLeading = std::max(0, m.height() - std::max(0, f.pixelSize()));
    tm->tmExternalLeading = std::max(0, m.leading());
    tm->tmAveCharWidth = m.averageCharWidth();
    tm->tmMaxCharWidth = m.maxWidth();
    // Only two weights are told apart: whatever QFont counts as bold gives 700, the rest 400.
    tm->tmWeight = f.bold() ? 700 : 400;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = qm::GetScreenLayout().dpi;
    tm->tmFirstChar = 32;
    tm->tmLastChar = 255;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = f.italic();
    tm->tmUnderlined = f.underline();
    tm->tmStruckOut = f.strikeOut();
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    LayerDC* d = Live(dc);
    if (!d) return 0;
    qm::ScreenLayout screen = qm::GetScreenLayout();
    QRect bounds = TargetBounds(d);
    switch (index) {
    case NUMCOLORS:
        // Layers count as true colour whatever the screen is. Otherwise depths of 1 to 8 give a
        // number of colours, such as 256 for 8, and other depths give -1.
        if (d->kind == LayerDC::kLayer || screen.depth > 8 || screen.depth < 1) return -1;
        return 1 << screen.depth;
    case BITSPIXEL:
        return d->kind == LayerDC::kLayer ? 32 : screen.depth;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return screen.dpi;
    case HORZRES:
        // A context without a target answers for the screen. One whose target has neither a
        // painter nor an image gives 0.
        return d->target ? bounds.width() : screen.width;
    case VERTRES:
        return d->target ? bounds.height() : screen.height;
    default:
        return 0;
    }
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product is taken in double so that it cannot overflow an int. Halves round away from
    // zero: 7 * 1 / 2 gives 4 and -7 * 1 / 2 gives -4.
    double v = std::round(static_cast<double>(a) * b / c);
    // Checked before the cast, because converting a double outside the range of int is undefined.
    // The -1 for failure can also be a true result, so callers cannot tell the two apart by the
    // value alone.
    if (v > 2147483647.0 || v < -2147483648.0) return -1;
    return static_cast<int>(v);
}
