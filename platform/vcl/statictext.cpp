// The static text (see statictext.h).
#include "platform/vcl/statictext.h"

#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/gdi.h"
#include "platform/win/messages.h"

// Sizes and paints a text that has a window of its own. Setters and change hooks store their
// value, then go through AdjustSize when the size may differ and Invalidate when the look does;
// the alignment moves the text only, so it just repaints. TextFormat gives measuring and drawing
// the same flags, so the measured box fits what Paint draws. Paint settles the colours first, then
// draws background, border and caption in that order.
TCustomStaticText::TCustomStaticText(TComponent* owner) : TCustomControl(owner) {
    width_ = 65;
    height_ = 17;
    TabStop = false;
}

void TCustomStaticText::SetAutoSize(bool on) {
    auto_size_ = on;
    AdjustSize();
}

void TCustomStaticText::SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
}

void TCustomStaticText::SetBorderStyle(TStaticBorderStyle style) {
    border_style_ = style;
    AdjustSize();
    Invalidate();
}

void TCustomStaticText::SetShowAccelChar(bool on) {
    show_accel_char_ = on;
    AdjustSize();
    Invalidate();
}

UINT TCustomStaticText::TextFormat() const {
    const UINT align = alignment_ == taCenter         ? DT_CENTER
                       : alignment_ == taRightJustify ? DT_RIGHT
                                                      : DT_LEFT;
    return align | DT_EXPANDTABS | (show_accel_char_ ? 0 : DT_NOPREFIX);
}

void TCustomStaticText::AdjustSize() {
    if (!auto_size_) return;
    TCanvas measure;
    measure.Font()->Assign(Font());
    AnsiString text = Caption();
    RECT r{0, 0, 0, 0};
    // An empty caption keeps the height of one line.
    DrawText(measure.Handle(), text.IsEmpty() ? "W" : text.c_str(), -1, &r,
             TextFormat() | DT_CALCRECT);
    // The "W" lends an empty caption its height only; its width counts as 0, which leaves a
    // control as wide as the frame.
    const int w = text.IsEmpty() ? 0 : r.right - r.left;
    // One pixel of padding and the border on both sides: 2 without a border, 4 with one. Paint
    // insets the caption by half of this, so the two must change together.
    const int frame = 2 + 2 * BorderWidth();
    SetBounds(left_, top_, w + frame, r.bottom - r.top + frame);
}

void TCustomStaticText::TextChanged() {
    AdjustSize();
    Invalidate();
}

void TCustomStaticText::FontChanged() {
    TCustomControl::FontChanged();
    AdjustSize();
}

void TCustomStaticText::EnabledChanged() {
    TCustomControl::EnabledChanged();
    Invalidate();
}

void TCustomStaticText::Paint() {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    HDC dc = c->Handle();
    // Asked after the font and brush are set, because the answer may change the context's colours
    // and must have the last word.
    const LRESULT answer = Perform(CN_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
    RECT r{0, 0, width_, height_};
    if (answer != 0 && answer != reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)))
        FillRect(dc, &r, reinterpret_cast<HBRUSH>(answer));
    if (border_style_ == sbsSunken) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    } else if (border_style_ == sbsSingle) {
        HBRUSH frame = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clWindowFrame)));
        // Right and bottom are exclusive, so each strip is exactly one pixel thick.
        const RECT sides[] = {{0, 0, width_, 1},
                              {0, height_ - 1, width_, height_},
                              {0, 0, 1, height_},
                              {width_ - 1, 0, width_, height_}};
        for (const RECT& side : sides)
            FillRect(dc, &side, frame);
        DeleteObject(frame);
    }
    const int inset = 1 + BorderWidth();
    RECT text{inset, inset, width_ - inset, height_ - inset};
    AnsiString caption = Caption();
    if (!Enabled()) {
        const COLORREF ink = GetTextColor(dc);
        // With an opaque background the second text would wipe out the light copy beneath it.
        const int mode = SetBkMode(dc, TRANSPARENT);
        RECT shadow{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
        DrawText(dc, caption.c_str(), -1, &shadow, TextFormat());
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
        DrawText(dc, caption.c_str(), -1, &text, TextFormat());
        SetTextColor(dc, ink);
        SetBkMode(dc, mode);
        return;
    }
    DrawText(dc, caption.c_str(), -1, &text, TextFormat());
}
