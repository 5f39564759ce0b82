// Where a window may stand on the screen: the work area, centring and fitting windows into it,
// the top-most band, bringing a minimised window back, hit-testing a screen point against a
// window, a control's screen position and a mouse position that survives a failing system
// call. Windows are centred on and fitted to the primary display's work area only.
//
// Log lines: debug, information and error at the log's levels 3, 2 and 1; the numbered lines
// go to the numbered debug logger with the number 3. User-interface thread only.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/win/windowtypes.h"

// The work area (left, top, exclusive right and bottom) of the primary display; the virtual
// desktop's rectangle, with the error line "Failed to get the workarea", when the system
// cannot tell it.
RECT GetDesktopDimensions();
// Centres the control on the work area (each half rounded toward zero), then FitToDesktop.
void CentreToDesktop(TControl* control);
// Sets the control's bounds to the rectangle after widening it to its bold caption's width
// plus 100 (equally on both sides), capping its size to the work area and pulling it inside.
void FitToDesktop(TControl* control, int left, int top, int width, int height);
// FitToDesktop with the control's current bounds.
void FitToDesktop(TControl* control);
// Moves the control inside the work area and, only when it is still too large, shrinks it to
// the work area's width or height; no widening.
void FitToDesktop2(TControl* control);
// Records the hidden form on whose canvas texts are measured (textmeasure.h).
void SetDummyForm(TCustomForm* form);
// The screen coordinates of the control's client-area origin.
void GetRealLocation(TControl* control, int& x, int& y);
// Whether the form's window has a taskbar button of its own (WS_EX_APPWINDOW); false for a
// null form.
bool IsTaskBar(TCustomForm* form);
// Restores the whole application from the minimised state.
void RestoreApplication();
// Makes a form that is about to be shown visible again after minimising: restores the
// application first when it is minimised and the form has no taskbar button of its own, and
// a minimised form becomes normal.
void RestoreWindow(TCustomForm* form);
// Puts the form into the top-most band at its recorded bounds, shown, activated unless
// activate is false.
void MakeTopMost(TCustomForm* form, bool activate = true);
// Creates the form's window when it has none and, when the form is visible, takes it out of
// the top-most band without activating it.
void MakeNotTopMost(TCustomForm* form);
// Whether the window at the screen point is the window or one of its descendants; false when
// no window is there.
bool IsWindowAtPos(HWND window, int x, int y);
// The mouse position; after a failing reading the last good one, (0, 0) before any.
TPoint MyMouseCursorPos();
