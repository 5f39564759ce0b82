// The messages of the class library's controls beyond windowtypes.h: the moves of controls,
// the colour requests of edits and static controls, owner-drawn buttons, and the redrawing
// calls that the control library makes on its own windows.
//
// What the layer sends here (each through the control's WndProc, at the dispatch point):
//   - WM_MOVE to a windowed control whose position changed (LPARAM: the new Left and Top,
//     x low), after the change; WM_WINDOWPOSCHANGED (LPARAM 0) to a control without a window
//     whose position or size changed, as the class library tells its graphic controls.
//   - CN_CTLCOLOREDIT (an edit or memo that can be edited) or CN_CTLCOLORSTATIC (a read-only
//     or disabled edit, a check box, a radio button, a static text) before the control's widget
//     paints, WPARAM a context whose text colour and background mode the answer may set. An
//     answer of the hollow stock brush (GetStockObject(NULL_BRUSH)) lets what lies under the
//     widget show through an edit's text area (the erase's painting) and draws the text of
//     any of them in the context's text colour (the font colour unless the answer set
//     another); any other answer paints a one-line edit's or memo's text area in the control's
//     Color and its text in the context's text colour (greyed while disabled), other widgets
//     as usual. The default answer is 0.
//   - CN_DRAWITEM to an owner-drawn button (TBitBtn, buttons.h) as it paints: LPARAM the
//     DRAWITEMSTRUCT. A button whose WndProc handles it draws itself; one that passes it to
//     the default handling is drawn as a standard button.
// WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC are the parent's forms of the colour requests; the
// layer never sends them (the control answers its own request here), but a control may answer
// them like its CN_ forms.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/gdi.h"
// The edit messages (EM_GETSEL, EM_SETSEL, EM_SCROLLCARET ...) have their one list there.
#include "platform/vcl/richedit.h"

constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;

// The scroll codes of WM_VSCROLL and WM_HSCROLL beyond richedit.h's (low word of WPARAM; the
// high word holds the position of the two thumb codes).
constexpr WPARAM SB_THUMBPOSITION = 4;
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;

// The item states of DRAWITEMSTRUCT.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_UPDATENOW = 0x0100;
// Asks the window to repaint whole (the rectangle and region are accepted; the whole window is
// repainted); with RDW_UPDATENOW at once. Without RDW_ERASE the next paint of a control whose
// widget Qt paints comes without WM_ERASEBKGND. FALSE for a window of no form or control.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

// The message number of the class library's colour request for the control as it paints
// (CN_CTLCOLOREDIT or CN_CTLCOLORSTATIC, see above), 0 for a control that makes none.
UINT CtlColorMessage(TControl* control);
