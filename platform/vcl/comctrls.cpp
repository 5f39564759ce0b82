// The status bar, drawn by the layer on its backing image (see comctrls.h).
#include "platform/vcl/comctrls.h"

#include "platform/vcl/extctrls.h"

// Keeps a status bar's panels and paints them. The panel setters and the list's Add, Delete and
// Clear store the change and invalidate the bar through its back pointer, so nothing is drawn
// until Paint runs. Paint then draws either the single simple text or a frame for each panel,
// placed by PanelRect and filled with text or by OnDrawPanel.
void TStatusPanel::SetText(const AnsiString& text) {
    if (text == text_) return;
    text_ = text;
    bar_->Invalidate();
}

void TStatusPanel::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    bar_->Invalidate();
}

void TStatusPanel::SetStyle(TStatusPanelStyle style) {
    style_ = style;
    bar_->Invalidate();
}

void TStatusPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    bar_->Invalidate();
}

int TStatusPanel::Index() const {
    return bar_->Panels()->IndexOf(this);
}

TStatusPanel* TStatusPanels::Add() {
    panels_.push_back(std::make_unique<TStatusPanel>(bar_));
    bar_->Invalidate();
    // The list owns the panel through a unique_ptr, so this pointer survives later Adds but
    // dangles after Delete or Clear.
    return panels_.back().get();
}

TStatusPanel* TStatusPanels::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + AnsiString(i) + ")");
    return panels_[static_cast<size_t>(i)].get();
}

void TStatusPanels::Delete(int i) {
    // Called only for its range check: it raises EListError before erase can see a bad index.
    Items(i);
    panels_.erase(panels_.begin() + i);
    bar_->Invalidate();
}

void TStatusPanels::Clear() {
    panels_.clear();
    bar_->Invalidate();
}

int TStatusPanels::IndexOf(const TStatusPanel* panel) const {
    for (int i = 0; i < Count(); ++i)
        if (panels_[static_cast<size_t>(i)].get() == panel) return i;
    return -1;
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner), panels_(this) {
    height_ = 19;
    width_ = 200;
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool on) {
    simple_panel_ = on;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& text) {
    simple_text_ = text;
    Invalidate();
}

TRect TStatusBar::PanelRect(int i) {
    int x = 0;
    for (int k = 0; k < i && k < panels_.Count(); ++k)
        x += panels_.Items(k)->Width();
    // The last panel ignores its own Width. With widths 50, 80, 50 in a 200-pixel client area,
    // panel 2 starts at 130 and gets 70, so its rectangle runs from 130 to 198 after the 2-pixel
    // gap.
    bool last = i == panels_.Count() - 1;
    int w = last ? std::max(0, ClientWidth() - x) : panels_.Items(i)->Width();
    return TRect(x, 2, x + w - 2, ClientHeight());
}

void TStatusBar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    auto text_in = [&](TRect r, const AnsiString& text, TAlignment a) {
        // Set on every call because FillRect needed a solid brush and an OnDrawPanel handler may
        // have left another one.
        c->Brush()->SetStyle(bsClear);
        int w = c->TextWidth(text);
        int x = a == taCenter         ? r.Left + (r.Width() - w) / 2
                : a == taRightJustify ? r.Right - w - 2
                                      : r.Left + 2;
        c->TextOut(x, r.Top + (r.Height() - c->TextHeight(text)) / 2, text);
    };
    if (simple_panel_) {
        text_in(TRect(0, 2, ClientWidth(), ClientHeight()), simple_text_, taLeftJustify);
        return;
    }
    for (int i = 0; i < panels_.Count(); ++i) {
        TStatusPanel* p = panels_.Items(i);
        TRect r = PanelRect(i);
        TRect frame = r;
        Frame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
        if (p->Style() == psOwnerDraw) {
            if (OnDrawPanel) OnDrawPanel(this, p, frame);
        } else {
            text_in(frame, p->Text(), p->Alignment());
        }
    }
}
