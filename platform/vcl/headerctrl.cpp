// The header control (see headerctrl.h).
#include "platform/vcl/headerctrl.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/gdi.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/sysutils.h"

namespace {

// How far either side of a section's right edge a press takes the edge rather than the section.
constexpr int kEdgeReach = 3;

} // namespace

// control_ is used unchecked here and in the other setters, so a section needs a live control,
// which Add gives it.
void THeaderSection::SetText(const AnsiString& text) {
    text_ = text;
    control_->Invalidate();
}

void THeaderSection::SetWidth(int width) {
    // std::clamp needs min_width_ <= max_width_; SetMinWidth and SetMaxWidth keep that true. With
    // limits 40 and 10000, a width of 10 becomes 40.
    width_ = std::clamp(width, min_width_, max_width_);
    control_->Invalidate();
}

void THeaderSection::SetMinWidth(int width) {
    min_width_ = std::max(width, 0);
    // The maximum is raised before SetWidth clamps again. With a maximum of 100, SetMinWidth(120)
    // leaves the minimum, the maximum and the width all at 120.
    max_width_ = std::max(max_width_, min_width_);
    SetWidth(width_);
}

void THeaderSection::SetMaxWidth(int width) {
    max_width_ = std::max(width, min_width_);
    SetWidth(width_);
}

void THeaderSection::SetStyle(THeaderSectionStyle style) {
    style_ = style;
    control_->Invalidate();
}

int THeaderSection::Index() const {
    return control_->Sections()->IndexOf(this);
}

THeaderSection* THeaderSections::Add() {
    // The vector holds pointers, so a section handed out earlier stays at its address when the
    // vector grows.
    sections_.push_back(std::make_unique<THeaderSection>(control_));
    control_->Invalidate();
    return sections_.back().get();
}

THeaderSection* THeaderSections::Items(int i) const {
    // A negative index has to be refused before the cast to size_t, which would turn it into a
    // huge one.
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

void THeaderControl::SetHotTrack(bool on) {
    hot_track_ = on;
    // Without this the last hot section would stay highlighted, as MouseMove no longer updates
    // hot_ once tracking is off.
    if (!on) SetHot(-1);
}

TRect THeaderControl::SectionRect(int i) {
    // The left edge is the sum of the widths before i: with three sections of 60, section 2 spans
    // 120 to 180. An index out of range ends in the EListError of Items(i).
    int x = 0;
    for (int k = 0; k < i && k < sections_.Count(); ++k)
        x += sections_.Items(k)->Width();
    return TRect(x, 0, x + sections_.Items(i)->Width(), ClientHeight());
}

int THeaderControl::SectionAt(int x, int y) {
    if (y < 0 || y >= ClientHeight()) return -1;
    for (int i = 0; i < sections_.Count(); ++i) {
        TRect r = SectionRect(i);
        // The right side is exclusive, so x = 60 belongs to the second of two 60-pixel sections,
        // and a section of width 0 is never found.
        if (x >= r.Left && x < r.Right) return i;
    }
    return -1;
}

int THeaderControl::EdgeAt(int x) {
    int found = -1;
    int right = 0;
    for (int i = 0; i < sections_.Count(); ++i) {
        right += sections_.Items(i)->Width();
        // The search goes on after a match so that the last edge within reach wins. An edge at 60
        // takes x from 57 to 63.
        if (x >= right - kEdgeReach && x <= right + kEdgeReach) found = i;
    }
    return found;
}

void THeaderControl::ShowCursor(TCursor cursor) {
    // The edge's cursor is the control's passing look, not its Cursor property.
    if (widget_) widget_->setCursor(static_cast<Qt::CursorShape>(qm::ToQtCursor(cursor)));
}

void THeaderControl::SetHot(int section) {
    // MouseMove calls this at every move; only a change of section costs a repaint.
    if (section == hot_) return;
    hot_ = section;
    Invalidate();
}

void THeaderControl::SetPressedShown(bool shown) {
    if (shown == pressed_shown_) return;
    pressed_shown_ = shown;
    Invalidate();
}

void THeaderControl::Paint() {
    // The erase has filled the face in Color (or a subclass's picture); the area right of the
    // last section keeps it.
    TCanvas* c = Canvas();
    for (int i = 0; i < sections_.Count(); ++i) {
        THeaderSection* s = sections_.Items(i);
        TRect r = SectionRect(i);
        const bool pressed = i == pressed_ && pressed_shown_;
        // An owner-drawn section without a handler falls through and is drawn as text.
        if (s->Style() == hsOwnerDraw && OnDrawSection) {
            OnDrawSection(this, s, r, pressed);
            continue;
        }
        RECT edge{r.Left, r.Top, r.Right, r.Bottom};
        DrawEdge(c->Handle(), &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        c->Brush()->SetStyle(bsClear);
        const int shift = pressed ? 1 : 0;
        RECT text{r.Left + 4 + shift, r.Top + shift, r.Right - 4 + shift, r.Bottom + shift};
        // The canvas keeps its font between sections, so the colour is put back after the text;
        // otherwise the sections after the hot one would be highlighted too.
        const TColor ink = c->Font()->Color();
        if (i == hot_) c->Font()->SetColor(clHighlight);
        AnsiString t = s->Text();
        DrawText(c->Handle(), t.c_str(), -1, &text,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        c->Font()->SetColor(ink);
        c->Brush()->SetStyle(bsSolid);
    }
}

void THeaderControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A left press during a drag or a held click starts nothing new.
    if (button == mbLeft && dragged_ < 0 && pressed_ < 0) {
        const int edge = EdgeAt(x);
        if (edge >= 0) {
            THeaderSection* s = sections_.Items(edge);
            dragged_ = edge;
            // Signed distance from the edge: a press at 122 on an edge at 120 gives 2, one at 117
            // gives -3. MouseMove subtracts it, so the edge does not jump to the pointer.
            drag_offset_ = x - SectionRect(edge).Right;
            drag_start_width_ = s->Width();
            SetHot(-1);
            if (OnSectionTrack) OnSectionTrack(this, s, s->Width(), tsTrackBegin);
        } else {
            const int section = SectionAt(x, y);
            if (section >= 0 && sections_.Items(section)->AllowClick) {
                pressed_ = section;
                SetPressedShown(true);
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void THeaderControl::MouseMove(TShiftState shift, int x, int y) {
    if (dragged_ >= 0) {
        THeaderSection* s = sections_.Items(dragged_);
        const int left = SectionRect(dragged_).Left;
        // With the left side at 60, an offset of 2 and the pointer at 152, the width becomes 90.
        // SetWidth clamps it, so the report below carries the width really taken.
        s->SetWidth(x - drag_offset_ - left);
        if (OnSectionTrack) OnSectionTrack(this, s, s->Width(), tsTrackMove);
    } else if (pressed_ >= 0) {
        SetPressedShown(SectionAt(x, y) == pressed_);
    } else {
        // EdgeAt looks at x only, so the height has to be checked here.
        const bool inside = y >= 0 && y < ClientHeight() && x >= 0 && x < ClientWidth();
        ShowCursor(inside && EdgeAt(x) >= 0 ? crHSplit : Cursor());
        if (hot_track_) SetHot(inside ? SectionAt(x, y) : -1);
    }
    TCustomControl::MouseMove(shift, x, y);
}

void THeaderControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && dragged_ >= 0) {
        THeaderSection* s = sections_.Items(dragged_);
        // The drag is over before the handlers run, so mouse moves that arrive during a handler no
        // longer resize the section.
        dragged_ = -1;
        if (OnSectionTrack) OnSectionTrack(this, s, s->Width(), tsTrackEnd);
        // Compared with the width at the press, so a drag out and back to the same width reports
        // no resize.
        if (s->Width() != drag_start_width_ && OnSectionResize) OnSectionResize(this, s);
    } else if (button == mbLeft && pressed_ >= 0) {
        // The index is kept aside because pressed_ is cleared before the click is reported.
        const int section = pressed_;
        pressed_ = -1;
        SetPressedShown(false);
        if (SectionAt(x, y) == section && OnSectionClick)
            OnSectionClick(this, sections_.Items(section));
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void THeaderControl::MouseLeave() {
    // Only the hot mark goes; a drag or a held press lasts until MouseUp.
    SetHot(-1);
    TCustomControl::MouseLeave();
}
