// Panels, images and paint boxes (see extctrls.h).
#include "platform/vcl/extctrls.h"

// Draws bevelled panels, pictures and surfaces painted by the program. Setters store a value and
// call Invalidate, and Paint reads it later; those that change a panel's inset call Realign first,
// because AlignRect depends on them. A change to a TImage's picture goes through PictureChanged,
// which may resize the control before it repaints.
void Frame3D(TCanvas* c, TRect& r, TColor top_left, TColor bottom_right, int width) {
    for (int i = 0; i < width; ++i) {
        c->Pen()->SetColor(top_left);
        c->MoveTo(r.Left, r.Bottom - 1);
        c->LineTo(r.Left, r.Top);
        c->LineTo(r.Right - 1, r.Top);
        c->Pen()->SetColor(bottom_right);
        c->LineTo(r.Right - 1, r.Bottom - 1);
        // LineTo leaves out its end point, so the line runs to Left - 1 to cover the corner pixel.
        c->LineTo(r.Left - 1, r.Bottom - 1);
        // The caller's rectangle shrinks by one on each side per pass: 0,0,185,41 becomes
        // 1,1,184,40.
        r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

// --- TPanel -------------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    width_ = 185;
    height_ = 41;
}

void TPanel::SetBevelOuter(TPanelBevel b) {
    bevel_outer_ = b;
    Realign();
    Invalidate();
}
void TPanel::SetBevelInner(TPanelBevel b) {
    bevel_inner_ = b;
    Realign();
    Invalidate();
}
void TPanel::SetBevelWidth(int w) {
    bevel_width_ = w;
    Realign();
    Invalidate();
}
void TPanel::SetBorderWidth(int w) {
    border_width_ = w;
    Realign();
    Invalidate();
}
void TPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
}

TRect TPanel::AlignRect() {
    // With the default bevels the inset is 0 + 1 + 0 = 1. It must match what Paint takes off, or
    // aligned children would cover the bevels.
    int inset = border_width_ + (bevel_outer_ != bvNone ? bevel_width_ : 0) +
                (bevel_inner_ != bvNone ? bevel_width_ : 0);
    return TRect(inset, inset, ClientWidth() - inset, ClientHeight() - inset);
}

void TPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    auto bevel = [&](TPanelBevel b) {
        if (b == bvNone) return;
        Frame3D(c, r, b == bvRaised ? clBtnHighlight : clBtnShadow,
                b == bvRaised ? clBtnShadow : clBtnHighlight, bevel_width_);
    };
    bevel(bevel_outer_);
    r = TRect(r.Left + border_width_, r.Top + border_width_, r.Right - border_width_,
              r.Bottom - border_width_);
    bevel(bevel_inner_);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    AnsiString text = Caption();
    if (text.IsEmpty()) return;
    // Keeps the text from painting a box behind itself.
    c->Brush()->SetStyle(bsClear);
    int w = c->TextWidth(text), h = c->TextHeight(text);
    // Centred text uses the whole client width: 45 wide in 185 starts at 70. The other two keep 2
    // pixels from the inner edge.
    int x = alignment_ == taCenter        ? (ClientWidth() - w) / 2
            : alignment_ == taLeftJustify ? r.Left + 2
                                          : r.Right - w - 2;
    c->TextOut(x, (ClientHeight() - h) / 2, text);
}

// --- TImage -------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    width_ = 105;
    height_ = 105;
    picture_.OnChange = TNotifyEvent(this, &TImage::PictureChanged);
}

TCanvas* TImage::Canvas() {
    TBitmap* bitmap = picture_.Bitmap();
    if (bitmap->Empty()) bitmap->SetSize(width_, height_);
    // Drawing on the bitmap must reach PictureChanged, or the image would not repaint.
    bitmap->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
    return bitmap->Canvas();
}

void TImage::SetStretch(bool on) {
    stretch_ = on;
    Invalidate();
}

void TImage::SetCenter(bool on) {
    center_ = on;
    Invalidate();
}

void TImage::PictureChanged(TObject*) {
    // Without the width test an empty picture would shrink the control to nothing.
    if (AutoSize && picture_.Width() > 0)
        SetBounds(left_, top_, picture_.Width(), picture_.Height());
    Invalidate();
}

void TImage::Paint() {
    TGraphic* g = picture_.Graphic();
    if (!g || g->Empty()) return;
    TCanvas* c = PaintCanvas();
    // Stretching wins when both flags are set.
    if (stretch_) {
        c->StretchDraw(ClientRect(), g);
    } else if (center_) {
        // A picture larger than the control gets a negative offset: 205 wide in 105 starts at -50.
        c->Draw((width_ - g->Width()) / 2, (height_ - g->Height()) / 2, g);
    } else {
        c->Draw(0, 0, g);
    }
}

// --- TPaintBox ----------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
    width_ = 105;
    height_ = 105;
}

void TPaintBox::Paint() {
    if (OnPaint) OnPaint(this);
}
