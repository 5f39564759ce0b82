// The background picture of forms and themed controls: the painter that anchors every picture
// at one point, so that a form and its controls show one continuous picture (the picture
// class, DPicture, is in dpicture.h).
//
// The anchoring rule: all pictures behind windows and controls lie on one grid whose origin is
// the outer top-left corner of the top form's window (frame and caption included). A form
// passes that corner in its own client coordinates; a control's painter converts it with the
// difference between the form's window corner and the control's client origin, both on the
// screen. Inside a scroll box the grid moves back by the scroll positions, so that a
// background inside a scrolled box moves with the box's content. A picture that is not tiled
// is drawn once, centred on the top form's window, and the rest is filled with a colour.
//
// The base form (iform.h) paints through this header, and the runtime's hidden forms derive
// from the base form without linking the control library: so this header is complete in itself
// (inline functions, no .cpp). The remaining painting functions are in icommon.h.
//
// User-interface thread only.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/scrollbox.h"
#include "platform/win/wndmgr.h"

// Whether the picture is set and has a width and a height.
inline bool HasPicture(DPicture* picture) {
    return picture && picture->Width() > 0 && picture->Height() > 0;
}

// The top-level form a control stands on, through its owner (and the owners of frames): none
// for no control or a control whose owner is on no form.
inline TForm* GetTopForm(TControl* control) {
    if (!control) return nullptr;
    TComponent* owner = control->Owner();
    while (owner && dynamic_cast<TFrame*>(owner))
        owner = owner->Owner();
    auto* top = dynamic_cast<TControl*>(owner);
    if (!top) return nullptr;
    while (top->Parent())
        top = top->Parent();
    return dynamic_cast<TForm*>(top);
}

// Subtracts the scroll positions of every scroll box among the control's parents.
inline void SubtractScrollOffsets(TControl* control, int& x, int& y) {
    if (!control) return;
    for (TWinControl* p = control->Parent(); p; p = p->Parent())
        if (auto* box = dynamic_cast<TScrollBox*>(p)) {
            y -= box->VertScrollBar()->Position();
            x -= box->HorzScrollBar()->Position();
        }
}

// Gives the picture's graphic as a bitmap (converted once, kept for the picture's life).
inline TBitmap* MakePictureBitmap(DPicture* picture) {
    TGraphic* graphic = picture->Graphic();
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) return bitmap;
    TBitmap copy;
    copy.SetSize(picture->Width(), picture->Height());
    copy.Canvas()->Draw(0, 0, graphic);
    picture->SetGraphic(&copy);
    return dynamic_cast<TBitmap*>(picture->Graphic());
}

namespace qm_detail {
// The window rectangle of a form or control whose window exists; false when it can't be read.
inline bool ReadWindowRect(TWinControl* control, RECT& rect) {
    if (!control || !control->HandleAllocated()) return false;
    return GetWindowRect(control->Handle(), &rect) != FALSE;
}
} // namespace qm_detail

// A child control that paints the picture behind itself: the transparent rich edit
// (zrichedit.h). A parent painting its own picture leaves such a child's rectangle alone and
// tells the child, so that the child's next erase paints the picture again. The class is
// complete here (inline), so that this header still needs no .cpp.
class OwnBackgroundChild {
  public:
    virtual ~OwnBackgroundChild() = default;
    // Whether the child has a background picture of its own to paint.
    virtual bool HasOwnBackground() const = 0;
    // The parent has painted around the child: the child's next erase must paint.
    virtual void MarkBackgroundDirty() = 0;
};

// For each direct child, in index order, that paints its own background (above), is visible
// and has its picture: takes the child's rectangle out of the context's clipping region (for
// the rest of this painting) and marks the child's background dirty. Nothing for no control.
inline void ExcludeTransparentRichEdits(TWinControl* control, HDC dc) {
    if (!control) return;
    for (int i = 0; i < control->ControlCount(); i++) {
        TControl* child = control->Controls(i);
        auto* own = dynamic_cast<OwnBackgroundChild*>(child);
        if (!own || !child->Visible() || !own->HasOwnBackground()) continue;
        ExcludeClipRect(dc, child->Left(), child->Top(), child->Left() + child->Width(),
                        child->Top() + child->Height());
        own->MarkBackgroundDirty();
    }
}

// The core painter: fills the context with the picture on the form's grid (see the top of this
// file). form may be none (the control's own window then stands in); control is none when a
// form paints itself; x, y place the grid's origin in the context before alignment; fill is
// the colour around a picture that is not tiled. The picture must satisfy HasPicture.
inline void PaintPictureAligned(TForm* form, DPicture* picture, HDC dc, TWinControl* control,
                                bool align, int x, int y, TColor fill) {
    ExcludeTransparentRichEdits(control, dc);
    TBitmap* bitmap = MakePictureBitmap(picture);
    if (!bitmap) return;
    const int w = bitmap->Width();
    const int h = bitmap->Height();
    RECT rect{};
    TWinControl* reference = form ? static_cast<TWinControl*>(form) : control;
    bool rect_read = qm_detail::ReadWindowRect(reference, rect);
    int W = rect_read ? rect.right - rect.left : (reference ? reference->Width() : 0);
    int H = rect_read ? rect.bottom - rect.top : (reference ? reference->Height() : 0);
    const bool centred = !picture->Tiled;
    const int cx = W / 2 - w / 2;
    const int cy = H / 2 - h / 2;
    int copy_x = 0;
    int copy_y = 0;
    if (control && align && form) {
        RECT form_rect{};
        bool read = qm_detail::ReadWindowRect(form, form_rect);
        TPoint o = read ? TPoint(form_rect.left, form_rect.top) : TPoint(form->Left(), form->Top());
        TPoint c = control->ClientOrigin();
        if (centred && read) {
            x += cx;
            y += cy;
        }
        x += o.x - c.x;
        y += o.y - c.y;
        SubtractScrollOffsets(control, x, y);
        copy_x = x;
        copy_y = y;
    } else if (!control) {
        copy_x = x + cx;
        copy_y = y + cy;
    }
    while (x > 0)
        x -= w;
    while (y > 0)
        y -= h;
    if (control && !(align && form)) {
        // The copy's cell is the one whose corner lies within the first picture size.
        copy_x = x;
        copy_y = y;
        while (copy_x < 0)
            copy_x += w;
        while (copy_y < 0)
            copy_y += h;
    }
    if (control) {
        if (control->Width() > W) W = control->Width();
        if (control->Height() > H) H = control->Height();
    }
    HDC source = bitmap->Canvas()->Handle();
    // A centred picture: the cells are filled, then the one copy is drawn where it belongs
    // (a form's own copy need not lie on its grid's cells).
    HBRUSH brush = centred ? CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(fill))) : nullptr;
    for (int col = x; col < W; col += w) {
        if (control && (col < -w || col > control->Width() + w)) continue;
        for (int row = y; row < H; row += h) {
            if (control && (row < -h || row > control->Height() + h)) continue;
            if (centred) {
                RECT cell{col, row, col + w, row + h};
                FillRect(dc, &cell, brush);
            } else {
                BitBlt(dc, col, row, w, h, source, 0, 0, SRCCOPY);
            }
        }
    }
    if (centred) {
        BitBlt(dc, copy_x, copy_y, w, h, source, 0, 0, SRCCOPY);
        DeleteObject(brush);
    }
}
