// The splitter: a thin bar that stands between aligned controls and resizes the control
// beside it when the user drags it.
//
// A splitter is aligned like the control it resizes (alLeft by default, 3 pixels wide) and
// stands directly after it in the alignment order: an alLeft splitter to the right of an alLeft
// control, an alTop splitter below an alTop control, an alRight splitter to the left of an
// alRight control, an alBottom splitter above an alBottom control. A left-button press finds
// that neighbour: the visible control of the same parent and the same alignment that holds the
// point just outside the splitter's near edge (a splitter without such a neighbour does not
// drag). Moving the mouse then gives the neighbour a new width (alLeft, alRight) or height
// (alTop, alBottom): its size at the press plus the distance moved towards the far side. The
// new size is kept between MinSize and the most that leaves MinSize pixels to the rest of the
// parent's aligned area (the parent's AlignRect less the sizes of the other visible controls
// aligned on the same axis, this splitter included); MinSize wins when both cannot hold.
// OnCanResize may change the proposed size or refuse it (the size then stays where it was).
//
// ResizeStyle says when the neighbour takes its new size: rsUpdate at every move; rsLine and
// rsPattern at the release, showing meanwhile a dark bar of the splitter's size where the
// splitter will stand (rsPattern hatched, rsLine solid); rsNone at the release, showing
// nothing. OnMoved fires each time the neighbour's size has actually changed.
//
// Painting: Paint fills the splitter with its Color, draws a raised one-pixel frame when
// Beveled, then runs OnPaint, which may draw on Canvas (the appearance layer paints the
// background picture there).
//
// The cursor is crHSplit for a splitter aligned left or right and crVSplit for one aligned at
// the top or bottom; while it is one of those two it follows the alignment when the splitter's
// bounds change and when the mouse comes over it.
//
// Where the layer departs from the API, and why: there is no AutoSnap (a drag below MinSize stops at
// MinSize instead of collapsing the neighbour; no window of the program asks for the snap),
// and Escape does not cancel a drag (the splitter takes no focus, and a drag ends with the
// button's release anyway).
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// NewSize is the neighbour's proposed width or height; the handler may change it, or set
// Accept to false to keep the present size.
using TCanResizeEvent = Closure<void(TObject* Sender, int& NewSize, bool& Accept)>;

class TSplitter : public TGraphicControl {
  public:
    explicit TSplitter(TComponent* owner);
    ~TSplitter() override;

    // The least size of the neighbour and of the area left beside it; at least 1 (30 at
    // construction).
    int MinSize() const { return min_size_; }
    void SetMinSize(int size);
    bool Beveled() const { return beveled_; }
    void SetBeveled(bool on);
    TResizeStyle ResizeStyle = rsPattern;

    TNotifyEvent OnPaint;
    TNotifyEvent OnMoved;
    TCanResizeEvent OnCanResize;

    // The control that a press at this moment would resize; null when none.
    TControl* FindNeighbour() const;
    // Whether a drag is under way.
    bool Dragging() const { return neighbour_ != nullptr; }

    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    bool Horizontal() const { return Align() == alLeft || Align() == alRight; }
    void FollowAlignWithCursor();
    // The neighbour's size for the mouse at (x, y) of the splitter, within the limits and as
    // OnCanResize leaves it.
    int SizeFor(int x, int y);
    void ApplySize(TControl* neighbour, int size);
    void ShowBar(int size);
    void EndDrag();
    struct Bar;
    std::unique_ptr<Bar> bar_;
    int min_size_ = 30;
    bool beveled_ = false;
    TControl* neighbour_ = nullptr;
    int down_pos_ = 0; // the press, along the axis, in the parent's coordinates
    int old_size_ = 0; // the neighbour's size at the press
    int max_size_ = 0;
    int new_size_ = 0; // the size the drag has reached
};
