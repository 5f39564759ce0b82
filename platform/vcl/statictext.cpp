// The static text (see statictext.h).
#include "platform/vcl/statictext.h"

TStaticText::TStaticText(TComponent* owner) : TCustomControl(owner) {
    width_ = 65;
    height_ = 17;
    TabStop = false;
}

void TStaticText::SetAutoSize(bool on) {
    auto_size_ = on;
    AdjustSize();
}

void TStaticText::SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
}

void TStaticText::AdjustSize() {
    if (!auto_size_) return;
    TCanvas measure;
    measure.Font()->Assign(Font());
    AnsiString text = Caption();
    SetBounds(left_, top_, measure.TextWidth(text) + 2,
              measure.TextHeight(text.IsEmpty() ? "W" : text) + 2);
}

void TStaticText::TextChanged() {
    AdjustSize();
    Invalidate();
}

void TStaticText::FontChanged() {
    TCustomControl::FontChanged();
    AdjustSize();
}

void TStaticText::Paint() {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    AnsiString text = Caption();
    int w = c->TextWidth(text);
    int x = alignment_ == taCenter         ? (width_ - w) / 2
            : alignment_ == taRightJustify ? width_ - w - 1
                                           : 1;
    c->TextOut(x, 1, text);
}
