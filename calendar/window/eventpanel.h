// The drawn box of one shown occurrence in the calendar window's day, week and month views
// (EventPanel). A panel never gets a parent, so it has no window of its own: it is a record of
// bounds (in the client pixels of the grid it is drawn on, `Surface`), caption, font, colours
// and marks, and knows how to draw itself there.
//
// The grid draws the panels: after each of its paints the window draws every panel that meets
// the painted area (PaintOn), so a full repaint never loses one nor draws one twice. A change
// of a panel's state (the mouse over it, its event under the mouse or selected) asks the grid
// to repaint the panel's rectangle alone (MyPaint), and the panel is drawn again in that
// paint.
//
// Look: a one-pixel frame (the scheme's 3D colours; green under the mouse, blue when its
// event is selected, cyan and blue for both), the fill in the event's colour (the scheme's
// button picture tinted towards it, when the scheme has one; the highlight picture while the
// mouse is over it), a 20-pixel strip on the left in the owner's colour for an event of
// another user, grey once the occurrence has ended with calendar_gray_past_events on, and the
// texts: the time line when the panel is two lines high, then the caption, wrapped; the marks
// "SharedByOthers.gif" or "SharedByMe.gif" and below it "Repeat.gif" at the top left. Texts are
// drawn as they stand ("&" is no accelerator).
//
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "controls/ipanel.h"
#include "platform/vcl/closure.h"

#include <cstdint>

class EventPanel;
class TControl;

using TPanelMouseOver = Closure<void(EventPanel* panel, bool over)>;

class EventPanel : public IPanel {
  public:
    // The owner (the calendar window) frees the panel.
    explicit EventPanel(TComponent* owner);

    bool IsGroupSelected() const { return is_group_selected_; }
    bool IsGroupOver() const { return is_group_over_; }
    // A new value is stored and the panel drawn again; an equal value does nothing.
    void SetIsGroupSelected(bool on);
    void SetIsGroupOver(bool on);
    // The mouse came over the panel or left it: a change is stored, told to OnMouseOver and
    // drawn; an equal value does nothing.
    void MouseOverDo(bool over);
    // Asks the surface to repaint the panel's rectangle; the panel is drawn in that paint.
    void MyPaint();
    // Draws the panel now on the canvas (the surface's, in its client pixels), clipped to its
    // rectangle: the background, then PaintDo.
    void PaintOn(TCanvas* canvas);
    // The frame, the texts and the marks, in the rectangle.
    void PaintDo(TCanvas* canvas, const TRect& rect);
    // The panel's rectangle on the surface.
    TRect PanelRect() const { return TRect(Left(), Top(), Left() + Width(), Top() + Height()); }

    TPanelMouseOver OnMouseOver;
    // End of the shown occurrence, seconds since 1970; 0 on a month-name panel.
    int32_t EndTime = 0;
    // The event's colour (0 none); light grey once drawn as past.
    TColor EventColor = 0;
    // The owner's colour, drawn as a strip on the left (0 none).
    TColor StripColor = 0;
    bool IsPast = false;
    bool SharedByOthers = false;
    bool SharedByMe = false;
    bool IsRepeating = false;
    bool HasTextColor = false;
    TColor TextColor = 0;
    // The fill when there is neither an event colour nor a scheme picture.
    TColor BaseColor = 0;
    EventID ID;
    // The control the panel is drawn on (the window's grid).
    TControl* Surface = nullptr;
    // The date of the day column the occurrence is shown in.
    TDateTime Day = 0;
    // The start and end times joined by " - " (or the start alone), and the start alone.
    AnsiString TimeText;
    AnsiString ShortTimeText;
    bool IsMouseOver = false;

  private:
    bool is_group_selected_ = false;
    bool is_group_over_ = false;
};

// The frame colours of a panel in its state: top and left edges, bottom and right edges.
struct PanelFrameColours {
    TColor first;
    TColor second;
};
PanelFrameColours EventPanelFrameColours(bool selected, bool over);

// Whether a point lies strictly inside the panel's rectangle (a point on its edge is not on
// the panel): the hit test of clicks, hints and the mouse-over.
inline bool PanelContains(const TRect& panel, int x, int y) {
    return panel.Left < x && x < panel.Right && panel.Top < y && y < panel.Bottom;
}
// Whether the panel meets a painted rectangle, edges included (a panel that only touches it is
// drawn again, so that no edge of it is left unpainted).
inline bool PanelMeets(const TRect& panel, const TRect& painted) {
    return panel.Left <= painted.Right && panel.Right >= painted.Left &&
           panel.Top <= painted.Bottom && panel.Bottom >= painted.Top;
}
