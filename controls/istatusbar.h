// IStatusBar: the program's status bar. It adds to the class library's status bar the painting
// of all its panels over the background picture, an animated round status icon in one panel,
// a marked look for the second panel's text, a link look for one panel, a report of clicks on
// panels and, while the mouse is over it, the panel under the mouse with a hand cursor over
// the clickable one.
//
// The runtime's status bar registry (runtime/statusbar.h) sets StatusIconOn, StatusIconPanel,
// Marked and OnBarDestroyed, advances the phase ten times a second while StatusIconOn is set
// and calls RedrawIconIfVisible. The appearance layer sets the picture and installs
// MyDrawStatusPanel as OnDrawPanel.
//
// Panel geometry throughout: panel i spans from the sum of the widths of the panels before it
// to that sum plus its own Width, the last one to the bar's Width; every panel runs from 0 to
// the bar's Height. Hit tests include the edges, so a point on the border of two panels lies
// in both.
//
// Mouse tracking needs TrackMouseEvent (LoadTrackMouseEvent, icommon.h); without it the
// cursor never changes and clicks are still reported. User-interface thread only.
#pragma once

#include "controls/formpaint.h"
#include "platform/vcl/comctrls.h"
#include "runtime/statusbar.h"

using TBarDestroyedEvent = StatusIconBar::DestroyedEvent;
using TPanelClickEvent = Closure<void(int panel)>;

// The fields the registry uses (StatusIconOn, StatusIconPanel, StatusIconPhase, Marked,
// MarkColor, OnBarDestroyed) come from StatusIconBar (runtime/statusbar.h).
class IStatusBar : public TStatusBar, public StatusIconBar {
  public:
    explicit IStatusBar(TComponent* owner);
    // Calls OnBarDestroyed with the bar when it is set, before the bar goes.
    ~IStatusBar() override;

    // Held by a counted reference (dpicture.h).
    DPictureRef BackPicture;
    bool AlignToForm = true;
    // A left-button release over a panel (once per panel that holds the point).
    TPanelClickEvent OnPanelClick;
    // The panel that shows the hand cursor while the mouse is over it; -2 for none.
    int ClickablePanel = -2;
    // The panel under the mouse, -1 for none.
    int HotPanel = -1;
    // The panel whose text is drawn underlined in LinkColor, -1 for none.
    int LinkPanel = -1;
    TColor LinkColor = static_cast<TColor>(0xFF0000);
    bool MouseOver = false;
    bool Tracking = false;
    // Milliseconds, for the hover part of the tracking requests.
    int HoverTime = 1000;

    // Draws the status icon in the icon panel now, on the bar's canvas, for the current
    // phase; nothing unless StatusIconOn is set, the bar is not a simple bar and
    // StatusIconPanel names one of its panels. The new icon covers the old one completely.
    void RedrawIconIfVisible() override;
    // Draws one panel in rect (inside its frame): the picture (or the bar's Color) behind it,
    // the icon in the icon panel (the text then starts 15 pixels further right), the mark
    // colour in the second panel of a marked bar, the link look in LinkPanel, and the text on
    // one line (line breaks shown as blanks), right-justified panels ending 5 pixels before
    // the right edge. The mark colour stays in force for the panels drawn after the second
    // one in the same pass, as the class library's canvas keeps its font colour.
    void MyDrawStatusPanel(TStatusBar* bar, TStatusPanel* panel, const TRect& rect);
    // Arms a hover and leave request unless one is armed.
    void BeginTracking();

    void WndProc(TMessage& message) override;

  private:
    // The rectangle of panel i by the geometry above.
    TRect PanelBounds(int i);
};

// Draws the status icon of a phase at (x, y) on the bar's canvas: a 10 by 10 ball, green at
// phase 0 turning to blue at phase 5 and back (phases 6 to 9 count back), with a grey rim and a
// dark grey shade on its lower right. Nothing when phase is negative or x is 0.
void DrawStatusIcon(IStatusBar* bar, TStatusPanel* panel, int x, int y, int phase);
