// Scroll boxes and frames.
//
// A TScrollBox holds controls whose area may be larger than the box. Setting a scroll bar's
// Position scrolls the content as the class library does: every child moves by the difference
// (a child of a box scrolled down by 40 stands 40 pixels higher, its Top 40 less), and painters
// that anchor pictures read the positions back (controls/formpaint.h).
//
// A TFrame is a reusable group of controls placed on a form; its controls' owner is the frame.
//
// The box shows a scroll bar of its own along its right edge (vertical) and its bottom edge
// (horizontal) while that bar's Visible is set and the content is larger than the client area
// beside the bars: the content's extent is the bar's Range, and with AutoScroll at least the
// farthest right (bottom) edge of a visible child, scroll position included. A bar reaches from
// 0 to the extent less the client width (height), and the user's moves of it set Position
// through the dispatch point. The client area is what the shown bars leave. The box looks at
// its content again when it is resized, when a child's widget moves, changes size or is shown
// or hidden (on the next pass of the message loop), when a position is set, and on
// UpdateScrollBars.
//
// Where the layer departs from the API, and why: a bar is a plain Qt scroll bar 16 pixels wide
// (not the system's metrics); Range set by code is kept as the least extent even with
// AutoScroll (the API recomputes it), so code that sets it keeps what it set.
#pragma once

#include "platform/vcl/controls.h"

class QObject;
class QScrollBar;
class TScrollBox;

class TControlScrollBar {
  public:
    int Position() const { return position_; }
    // Scrolls the box's content to the position, kept within 0 to the extent less the client
    // size (0 while the content fits).
    void SetPosition(int position);
    // Whether the bar is shown now.
    bool IsScrollBarVisible() const { return shown_; }
    int Range = 0;
    // Whether the bar may show.
    bool Visible = true;

  private:
    friend class TScrollBox;
    TControlScrollBar(TScrollBox* box, bool horizontal) : box_(box), horizontal_(horizontal) {}
    TScrollBox* box_;
    bool horizontal_;
    int position_ = 0;
    bool shown_ = false;
    QScrollBar* bar_ = nullptr;
};

class TScrollBox : public TCustomControl {
  public:
    explicit TScrollBox(TComponent* owner);
    ~TScrollBox() override;
    bool AutoScroll = true;
    TControlScrollBar* HorzScrollBar() { return &horz_; }
    TControlScrollBar* VertScrollBar() { return &vert_; }
    // Moves every child by dx, dy.
    void ScrollBy(int dx, int dy);
    // Shows or hides the bars for the content as it is now and gives them their ranges (see
    // above); a position beyond the new end scrolls back.
    void UpdateScrollBars();
    // The content's extent across (horizontal) or down, as the bar uses it.
    int ScrollExtent(bool horizontal) const;
    // The client area beside the shown bars.
    int ClientWidth() const override;
    int ClientHeight() const override;
    void DestroyWidgetTree() override;
    // Places the aligned children, then looks at the content again.
    void Realign() override;
    static constexpr int kBarThickness = 16;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;

  private:
    friend class TControlScrollBar;
    void PlaceBars();
    TControlScrollBar horz_{this, true};
    TControlScrollBar vert_{this, false};
    QObject* watcher_ = nullptr;
    bool updating_ = false;
};

class TFrame : public TCustomControl {
  public:
    explicit TFrame(TComponent* owner) : TCustomControl(owner) {}
};
