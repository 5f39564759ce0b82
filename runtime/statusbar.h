// Status bar texts, the registry of animated status bars and the status ball.
//
// Windows show a general text in the first panel of their status bar and a status in the
// second. The functions below set those texts, size the panels to them and make the bar's
// hint from them. A status may be marked to draw attention: on a StatusIconBar the bar draws
// the second panel in its mark colour, on any other bar a "*" goes before the text (and is
// left out of the hint).
//
// Every StatusIconBar whose texts are set joins the registry; the scheduler's 100 ms tick calls
// StatusEveryPoint1, which advances the status ball of each registered bar that shows it. A
// bar leaves the registry as it is destroyed. User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/graphics.h"

class TStatusBar;

// What the registry needs of an animated status bar: the fields it sets and reads and the
// redraw of the ball. The control library's status bar (IStatusBar, controls/istatusbar.h)
// is one; the registry finds it behind a TStatusBar with a cast, so the runtime needs nothing
// of the control library.
class StatusIconBar {
  public:
    using DestroyedEvent = Closure<void(StatusIconBar* bar)>;

    virtual ~StatusIconBar() = default;
    // Draws the status icon in the icon panel now for the current phase (see IStatusBar).
    virtual void RedrawIconIfVisible() = 0;

    // The status icon is shown (set by the window that owns the bar).
    bool StatusIconOn = false;
    // The panel that shows the icon; the registry sets it to 1.
    int StatusIconPanel = 0;
    // Animation phase, 0 to 9.
    int StatusIconPhase = 0;
    // The second panel's text is drawn in MarkColor.
    bool Marked = false;
    TColor MarkColor = clRed;
    // Called by the bar's destructor; the registry sets it to leave its list.
    DestroyedEvent OnBarDestroyed;
};

// Logs "Status Text <mark> <(NULL) or nothing>{text}" at the information level; for a bar:
// Tag := -1, "*" before a marked text, the text into panel 0, then StatusUpdate. The bar must
// have a first panel.
void StatusText(TStatusBar* bar, const AnsiString& text, bool mark = false);
// For a bar (a null bar does nothing, not even the log line): logs "Status Text2 ...",
// Tag := -1 when reset_tag is set, the mark as the StatusIconBar's Marked flag or as a "*" before
// the text on another bar, the text into panel 1, then StatusUpdate. The bar must have a
// second panel.
void StatusText2(TStatusBar* bar, const AnsiString& text, bool mark = false, bool reset_tag = true);
// Registers a StatusIconBar; with resize sets each panel's width to its text's width plus 10
// (0 for an empty text); sets the hint to the non-empty panel texts joined by " - " (a leading
// "*" left out) and ShowHint to whether it is non-empty.
void StatusUpdate2(TStatusBar* bar, bool resize);
// StatusUpdate2 with resize.
void StatusUpdate(TStatusBar* bar);
// Adds the bar to the registry unless it is there: its icon panel becomes 1 and its
// OnBarDestroyed takes it out again.
void StatusRegister(StatusIconBar* bar);
// Whether the bar is in the registry.
bool StatusRegistered(const StatusIconBar* bar);

// The animation step: each registered bar that shows its ball moves to the next phase
// (modulo 10) and redraws the ball.
void StatusEveryPoint1();
// Whether a registered bar shows its ball (which then moves at every tick).
bool StatusBallsMoving();

// The status ball: a 10 by 10 ellipse at (x, y) with a grey rim, filled with colour
// (0x00BBGGRR), and a dark grey shade on its lower right. The canvas's pen and brush colours
// are kept.
void StatusDrawIconDo2(TCanvas* canvas, int x, int y, TColor colour);
// The ball in a colour between first and second for the phase: the second at 0 and 10, the
// first at 5. Nothing for a negative phase or x.
void StatusDrawIconDo(TCanvas* canvas, int phase, TColor first, TColor second, int x, int y);
// Draws the picture's graphic twice on the same spot, its top-left corner at (x, y).
void CanvasDrawImage(TCanvas* canvas, int x, int y, TPicture* picture);
