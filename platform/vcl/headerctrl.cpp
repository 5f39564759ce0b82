// The header control (see headerctrl.h).
#include "platform/vcl/headerctrl.h"

#include "platform/vcl/gdi.h"
#include "platform/vcl/sysutils.h"

void THeaderSection::SetText(const AnsiString& text) {
    text_ = text;
    control_->Invalidate();
}

void THeaderSection::SetWidth(int width) {
    width_ = width;
    control_->Invalidate();
}

void THeaderSection::SetStyle(THeaderSectionStyle style) {
    style_ = style;
    control_->Invalidate();
}

int THeaderSection::Index() const {
    return control_->Sections()->IndexOf(this);
}

THeaderSection* THeaderSections::Add() {
    sections_.push_back(std::make_unique<THeaderSection>(control_));
    control_->Invalidate();
    return sections_.back().get();
}

THeaderSection* THeaderSections::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
    return sections_[static_cast<size_t>(i)].get();
}

int THeaderSections::IndexOf(const THeaderSection* section) const {
    for (int i = 0; i < Count(); ++i)
        if (sections_[static_cast<size_t>(i)].get() == section) return i;
    return -1;
}

THeaderControl::THeaderControl(TComponent* owner) : TCustomControl(owner), sections_(this) {
    width_ = 200;
    height_ = 17;
    TabStop = false;
}

THeaderControl::~THeaderControl() = default;

TRect THeaderControl::SectionRect(int i) {
    int x = 0;
    for (int k = 0; k < i && k < sections_.Count(); ++k)
        x += sections_.Items(k)->Width();
    return TRect(x, 0, x + sections_.Items(i)->Width(), ClientHeight());
}

int THeaderControl::SectionAt(int x) {
    for (int i = 0; i < sections_.Count(); ++i) {
        TRect r = SectionRect(i);
        if (x >= r.Left && x < r.Right) return i;
    }
    return -1;
}

void THeaderControl::Paint() {
    // The erase has filled the face in Color (or a subclass's picture); the area right of the
    // last section keeps it.
    TCanvas* c = Canvas();
    for (int i = 0; i < sections_.Count(); ++i) {
        THeaderSection* s = sections_.Items(i);
        TRect r = SectionRect(i);
        if (s->Style() == hsOwnerDraw && OnDrawSection) {
            OnDrawSection(this, s, r, i == pressed_);
            continue;
        }
        RECT edge{r.Left, r.Top, r.Right, r.Bottom};
        DrawEdge(c->Handle(), &edge, i == pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        c->Brush()->SetStyle(bsClear);
        RECT text{r.Left + 4, r.Top, r.Right - 4, r.Bottom};
        AnsiString t = s->Text();
        DrawText(c->Handle(), t.c_str(), -1, &text,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        c->Brush()->SetStyle(bsSolid);
    }
}

void THeaderControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        pressed_ = SectionAt(x);
        Invalidate();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void THeaderControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && pressed_ >= 0) {
        int section = pressed_;
        pressed_ = -1;
        Invalidate();
        if (SectionAt(x) == section && OnSectionClick)
            OnSectionClick(this, sections_.Items(section));
    }
    TCustomControl::MouseUp(button, shift, x, y);
}
