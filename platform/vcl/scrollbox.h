// Scroll boxes and frames.
//
// A TScrollBox holds controls whose area may be larger than the box. Setting a scroll bar's
// Position scrolls the content as the class library does: every child moves by the difference
// (a child of a box scrolled down by 40 stands 40 pixels higher, its Top 40 less), and painters
// that anchor pictures read the positions back (controls/formpaint.h).
//
// A TFrame is a reusable group of controls placed on a form; its controls' owner is the frame.
//
// Differences from the original, and why: the box shows no scroll bars of its own yet; the
// positions are set by code (no window of the program lets the user scroll one so far), and
// Range only bounds them (0 to Range). AutoScroll and a bar's Visible are kept for the
// windows that set them; they change nothing yet, since no bar is shown.
#pragma once

#include "platform/vcl/controls.h"

class TScrollBox;

class TControlScrollBar {
  public:
    int Position() const { return position_; }
    // Scrolls the box's content to the position, kept within 0 to Range.
    void SetPosition(int position);
    int Range = 0;
    // Whether the bar may show.
    bool Visible = true;

  private:
    friend class TScrollBox;
    TControlScrollBar(TScrollBox* box, bool horizontal) : box_(box), horizontal_(horizontal) {}
    TScrollBox* box_;
    bool horizontal_;
    int position_ = 0;
};

class TScrollBox : public TCustomControl {
  public:
    explicit TScrollBox(TComponent* owner);
    bool AutoScroll = true;
    TControlScrollBar* HorzScrollBar() { return &horz_; }
    TControlScrollBar* VertScrollBar() { return &vert_; }
    // Moves every child by dx, dy.
    void ScrollBy(int dx, int dy);

  private:
    TControlScrollBar horz_{this, true};
    TControlScrollBar vert_{this, false};
};

class TFrame : public TCustomControl {
  public:
    explicit TFrame(TComponent* owner) : TCustomControl(owner) {}
};
