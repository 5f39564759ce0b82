// The painting functions that the themed controls share: a control's share of the form's
// background picture (on the grid of formpaint.h), tiling a picture over a rectangle of a
// canvas, and invalidating control trees.
#pragma once

#include "controls/iform.h"
#include "platform/win/trackmouse.h"

// Paints the picture behind the control (PaintPictureAligned with the control's top form) and
// gives true; false and nothing painted when the picture is empty.
bool PaintControlPicture(TWinControl* control, DPicture* picture, bool align, HDC dc, int x, int y,
                         TColor fill);
// The WM_ERASEBKGND handling of the themed controls: PaintControlPicture into the message's
// context; when it painted, the message's Result is 1. Gives whether it painted (a control
// that gets false passes the message to the default handling).
bool EraseWithPicture(TWinControl* control, DPicture* picture, bool align, TMessage& message, int x,
                      int y, TColor fill);
// The form's window corner on the screen less the control's client origin (0, 0 without a
// top form).
void GetFormOffset(TControl* control, int& dx, int& dy);
// Fills left, top up to but excluding right, bottom of the canvas with the picture; with a
// control (windowed or not) the grid is anchored at its top form (always), x, y otherwise
// place its origin.
void TilePicture(DPicture* picture, TCanvas* canvas, int x, int y, int left, int top, int right,
                 int bottom, TControl* control, TColor fill);
// TilePicture with no control and clBtnFace around; it tiles whatever Tiled says.
void FillRectWithPicture(DPicture* picture, TCanvas* canvas, int x, int y, int left, int top,
                         int right, int bottom);
// Invalidates a visible windowed control whole, erasing included, and paints it at once; a
// rich edit is left alone (it paints its own background).
void InvalidateWholeControl(TWinControl* control);
// InvalidateWholeControl on the control and, depth first, on its children.
void InvalidateControlTree(TControl* control);

// The control library's own message: a themed edit, memo or combo box posts it to itself to be
// redrawn whole over its picture after the edit control's own partial painting.
constexpr UINT WM_MYINVALIDATE = WM_USER + 1111;

// Mouse tracking of the themed controls, bound at run time: the user library "user32.DLL" and
// its TrackMouseEvent are looked up until found and then kept for the process's life. Gives
// whether the call is known; without it the controls show no hover effects.
bool LoadTrackMouseEvent();
// TrackMouseEvent(request) when LoadTrackMouseEvent() is true; otherwise FALSE and nothing done.
BOOL MyTrackMouseEvent(TRACKMOUSEEVENT* request);
// Asks once for a themed control's leave notice, and with hover true also its hover notice
// after hover_time ms: nothing while tracking is already set (the control clears it when the
// pointer has left).
void BeginMouseTracking(HWND window, bool& tracking, bool hover = false, int hover_time = 0);
