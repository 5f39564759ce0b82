// The header control: a row of sections side by side (column captions), each as wide as its
// Width, the first at the left edge. A section of style hsOwnerDraw is drawn by OnDrawSection
// on Canvas, with the section's rectangle and whether it shows pressed; the others show their
// text on the control's face.
//
// The user's mouse, as in the class library:
//   - Resizing: the pointer over a section's right edge (3 pixels either side of it) shows the
//     resize cursor (crHSplit; the control's own Cursor elsewhere). Pressing the left button
//     there drags the edge: OnSectionTrack reports tsTrackBegin with the width at the press,
//     tsTrackMove with the new width at every move, tsTrackEnd with the final width at the
//     release. The section follows the pointer at once (the sections right of it move with
//     it), kept between its MinWidth and MaxWidth. OnSectionResize fires once, at the
//     release, when the drag has changed the width. Where edges meet (a section of width 0)
//     the later section's edge is taken, so that a hidden section can be pulled open.
//   - Clicks: a press elsewhere on a section with AllowClick shows it pressed while the
//     pointer stays over it; a release over the same section fires OnSectionClick once.
//   - Hot tracking (HotTrack, off by default): the section under the pointer is hot while no
//     button is held; a text section draws its text in clHighlight while hot (owner-drawn
//     sections are drawn alike hot or not). The pointer leaving the control clears it.
// Changes made by code (Width, MinWidth, MaxWidth, Text, Style) repaint the control and fire
// no event. Setting Width keeps it between MinWidth and MaxWidth.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

class THeaderControl;

enum THeaderSectionStyle { hsText, hsOwnerDraw };
enum TSectionTrackState { tsTrackBegin, tsTrackMove, tsTrackEnd };

class THeaderSection : public TPersistent {
  public:
    explicit THeaderSection(THeaderControl* control) : control_(control) {}
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& text);
    int Width() const { return width_; }
    // Kept between MinWidth and MaxWidth.
    void SetWidth(int width);
    int MinWidth() const { return min_width_; }
    // At least 0; raises MaxWidth to it when above; the width follows.
    void SetMinWidth(int width);
    int MaxWidth() const { return max_width_; }
    // At least MinWidth; the width follows.
    void SetMaxWidth(int width);
    THeaderSectionStyle Style() const { return style_; }
    void SetStyle(THeaderSectionStyle style);
    // Whether a click on the section shows it pressed and fires OnSectionClick.
    bool AllowClick = true;
    int Index() const;

  private:
    THeaderControl* control_;
    AnsiString text_;
    int width_ = 50;
    int min_width_ = 0;
    int max_width_ = 10000;
    THeaderSectionStyle style_ = hsText;
};

class THeaderSections : public TPersistent {
  public:
    explicit THeaderSections(THeaderControl* control) : control_(control) {}
    THeaderSection* Add();
    int Count() const { return static_cast<int>(sections_.size()); }
    // Raises EListError for an index out of range.
    THeaderSection* Items(int i) const;
    THeaderSection* operator[](int i) const { return Items(i); }
    int IndexOf(const THeaderSection* section) const;

  private:
    THeaderControl* control_;
    std::vector<std::unique_ptr<THeaderSection>> sections_;
};

using TDrawSectionEvent = Closure<void(THeaderControl* HeaderControl, THeaderSection* Section,
                                       const TRect& Rect, bool Pressed)>;
using TSectionNotifyEvent = Closure<void(THeaderControl* HeaderControl, THeaderSection* Section)>;
using TSectionTrackEvent = Closure<void(THeaderControl* HeaderControl, THeaderSection* Section,
                                        int Width, TSectionTrackState State)>;

class THeaderControl : public TCustomControl {
  public:
    explicit THeaderControl(TComponent* owner);
    ~THeaderControl() override;
    THeaderSections* Sections() { return &sections_; }
    TDrawSectionEvent OnDrawSection;
    TSectionNotifyEvent OnSectionClick;
    TSectionNotifyEvent OnSectionResize;
    TSectionTrackEvent OnSectionTrack;
    bool HotTrack() const { return hot_track_; }
    // Switching it off clears the hot section.
    void SetHotTrack(bool on);
    // The rectangle of section i in client coordinates.
    TRect SectionRect(int i);
    // The hot section's index, -1 when none is.
    int HotSection() const { return hot_; }

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;

  private:
    int SectionAt(int x, int y);
    // The section whose right edge lies within reach of x, -1 when none.
    int EdgeAt(int x);
    void ShowCursor(TCursor cursor);
    void SetHot(int section);
    void SetPressedShown(bool shown);
    THeaderSections sections_;
    bool hot_track_ = false;
    int hot_ = -1;
    // The section held down by a click, and whether the pointer is over it (pressed look).
    int pressed_ = -1;
    bool pressed_shown_ = false;
    // The section whose edge is dragged, the pointer's distance from that edge at the press,
    // and the width at the press.
    int dragged_ = -1;
    int drag_offset_ = 0;
    int drag_start_width_ = 0;
};
