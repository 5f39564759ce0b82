// IStatusBar: the program's status bar. It adds to the class library's status bar an
// animated round status icon in one panel and a marked look for the second panel's text.
// The runtime's status bar registry (runtime/statusbar.h) sets the fields below, advances
// the phase ten times a second while StatusIconOn is set and calls RedrawIconIfVisible.
//
// This is the part the registry needs; the painting of the panels over a background picture,
// the panel clicks and the mouse tracking come with the rest of the control library.
#pragma once

#include "platform/vcl/comctrls.h"
#include "runtime/statusbar.h"

using TBarDestroyedEvent = StatusIconBar::DestroyedEvent;

// The fields the registry uses (StatusIconOn, StatusIconPanel, StatusIconPhase, Marked,
// MarkColor, OnBarDestroyed) come from StatusIconBar (runtime/statusbar.h).
class IStatusBar : public TStatusBar, public StatusIconBar {
  public:
    explicit IStatusBar(TComponent* owner);
    // Calls OnBarDestroyed with the bar when it is set, before the bar goes.
    ~IStatusBar() override;

    // Draws the status icon in the icon panel now, on the bar's canvas, for the current
    // phase; nothing unless StatusIconOn is set, the bar is not a simple bar and
    // StatusIconPanel names one of its panels. The new icon covers the old one completely.
    void RedrawIconIfVisible() override;
};

// Draws the status icon of a phase at (x, y) on the bar's canvas: a 10 by 10 ball, green at
// phase 0 turning to blue at phase 5 and back (phases 6 to 9 count back), with a grey rim and a
// dark grey shade on its lower right. Nothing when phase is negative or x is 0.
void DrawStatusIcon(IStatusBar* bar, TStatusPanel* panel, int x, int y, int phase);
