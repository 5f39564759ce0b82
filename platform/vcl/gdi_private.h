// Inside the class library only: making device contexts (gdi.h) on canvas targets, and the
// one way every drawing operation, of a canvas or of a context, opens its painter.
#pragma once

#include "platform/vcl/gdi.h"

class QPainter;

namespace qm {

// A context that draws on the target (not owned; null: a context that only measures).
HDC NewTargetDC(TCanvasTarget* target);
// Points a context at another target (a canvas whose target changed).
void SetDcTarget(HDC dc, TCanvasTarget* target);
TCanvasTarget* DcTarget(HDC dc);
// Frees a context made by NewTargetDC (or any other of the layer's contexts).
void FreeDC(HDC dc);
// Whether the handle is a context that still exists.
bool IsLiveDC(HDC dc);

// Opens the painter for one operation on the context: the target's own active painter
// (its state saved) or `own`, begun on the target's image. The context's clipping region is
// applied. Null when there is nothing to draw on; EndDcPaint closes what BeginDcPaint opened
// and tells the target that it changed.
QPainter* BeginDcPaint(HDC dc, QPainter& own);
void EndDcPaint(HDC dc, QPainter& own, QPainter* used);

// Selects a canvas's font, brush and pen into its context (TCanvas::Handle): the font and its
// colour, the brush (and the background: OPAQUE in the brush colour, TRANSPARENT when clear)
// and the pen.
void SelectCanvasObjects(HDC dc, TFont& font, TBrush& brush, TPen& pen);
// Limits the context to the rectangle (replacing any region), or lifts every limit.
void SetDcClipRect(HDC dc, const TRect& rect);
void ClearDcClip(HDC dc);

// While a window runs its paint (the scope's lifetime), GetDC and BeginPaint of that window
// draw where its paint draws: on that context's target.
class WindowPaintScope {
  public:
    WindowPaintScope(HWND window, HDC dc);
    ~WindowPaintScope();
    WindowPaintScope(const WindowPaintScope&) = delete;
    WindowPaintScope& operator=(const WindowPaintScope&) = delete;

  private:
    HWND window_;
    HDC outer_;
};

// A target that draws with a painter that someone else has open: a widget's paint event, an
// owner-drawn item's painter. The painter must outlive every operation drawn through it.
class PainterTarget : public TCanvasTarget {
  public:
    explicit PainterTarget(QPainter* painter) : painter_(painter) {}
    QImage* CanvasImage() override { return nullptr; }
    QPainter* CanvasPainter() override { return painter_; }

  private:
    QPainter* painter_;
};

} // namespace qm
