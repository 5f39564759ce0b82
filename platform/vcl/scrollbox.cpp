// Scroll boxes (see scrollbox.h).
#include "platform/vcl/scrollbox.h"

void TControlScrollBar::SetPosition(int position) {
    if (position > Range) position = Range;
    if (position < 0) position = 0;
    int delta = position - position_;
    if (delta == 0) return;
    position_ = position;
    if (horizontal_)
        box_->ScrollBy(-delta, 0);
    else
        box_->ScrollBy(0, -delta);
}

TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner) {
    width_ = 185;
    height_ = 41;
}

void TScrollBox::ScrollBy(int dx, int dy) {
    for (int i = 0; i < ControlCount(); i++) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    Invalidate();
}
