// A scroll box: a control that holds other controls and scrolls them when they are larger
// than its client area.
//
// Differences from the original, and why:
//   - Only what the program reads and sets is kept here: AutoScroll and the two scroll bars'
//     Visible and Position. The view itself does not scroll yet (the children show at their
//     own places), and the client area is the whole box: the original shows its bars only
//     when the children need them, and none of the program's layouts leaves them needed.
#pragma once

#include "platform/vcl/controls.h"

// One scroll bar of a scroll box.
class TControlScrollBar : public TPersistent {
  public:
    // Whether the bar may show.
    bool Visible = true;
    // The scrolled distance in pixels.
    int Position = 0;
};

class TScrollBox : public TWinControl {
  public:
    explicit TScrollBox(TComponent* owner);
    bool AutoScroll = true;
    TControlScrollBar* HorzScrollBar() { return &horz_; }
    TControlScrollBar* VertScrollBar() { return &vert_; }

  private:
    TControlScrollBar horz_;
    TControlScrollBar vert_;
};
