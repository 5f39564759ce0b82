// The mouse-over rule that the caption bar (IHeader, iheader.h) and the static text
// (IStaticText, iedit.h) share: a move enters the mouse-over state and arms a leave-only
// tracking request; the leave notice ends the state. Each change repaints at once. Without
// TrackMouseEvent (icommon.h) a move changes nothing and no leave notice comes.
#pragma once

#include "controls/icommon.h"

// For a control with the fields MouseOver and Tracking and the calls MouseOverDo(bool),
// BeginTracking() and Repaint(): does the control's part of WM_MOUSEMOVE and WM_MOUSELEAVE
// (other messages are left alone). The caller passes the message on to its default handling
// afterwards in every case, so the mouse-move event still fires.
template <class Control> void LeaveOnlyMouseOver(Control* control, UINT msg) {
    if (msg == WM_MOUSEMOVE) {
        if (!LoadTrackMouseEvent()) return;
        const bool was = control->MouseOver;
        control->MouseOverDo(true);
        if (!was) control->Repaint();
        control->BeginTracking();
    } else if (msg == WM_MOUSELEAVE) {
        control->Tracking = false;
        control->MouseOverDo(false);
        control->Repaint();
    }
}
