// The messages of the class library's controls beyond windowtypes.h: the moves of controls,
// the colour requests and the one colour rule of every control, owner-drawn buttons, and the
// redrawing calls that the control library makes on its own windows.
//
// What the layer sends here (each through the control's WndProc, at the dispatch point):
//   - WM_MOVE to a windowed control whose position changed (LPARAM: the new Left and Top,
//     x low), after the change; WM_WINDOWPOSCHANGED (LPARAM 0) to a control without a window
//     whose position or size changed, as the class library tells its graphic controls.
//   - The colour request, before the widget of a control that Qt paints paints (see "Colours"
//     below): CN_CTLCOLOREDIT (an edit, memo or rich edit that can be edited, a combo box),
//     CN_CTLCOLORSTATIC (a read-only or disabled edit, a check box, a radio button, a static
//     text) or CN_CTLCOLORLISTBOX (a list view, a tree view).
//   - CN_DRAWITEM to an owner-drawn button (TBitBtn, buttons.h) as it paints: LPARAM the
//     DRAWITEMSTRUCT. A button whose WndProc handles it draws itself; one that passes it to
//     the default handling is drawn as a standard button.
// WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC and WM_CTLCOLORLISTBOX are the parent's forms of the
// colour requests; the layer never sends them (the control answers its own request here), but a
// control may answer them like its CN_ forms.
//
// Colours: one rule for every control. A control shows its text in Font()->Color() and its
// background in Color(); ParentFont and ParentColor (controls.h) make it follow its parent's.
// Labels, check boxes and radio buttons follow their parent's colour until they are given one
// of their own (ParentColor starts true for them), so that they stand in the colour of the
// panel or window they are on.
// A control that ShowsBehind() (a Transparent label), or whose colour request is answered with
// the hollow brush, paints no background: what lies behind it (its parent's colour or picture,
// the controls under it) shows and only its text (and a check box's mark) is drawn.
//   - Painted controls (labels, panels, list boxes, static texts, group boxes) draw with
//     Canvas, whose font and brush WM_PAINT sets from Font and Color (controls.h).
//   - Controls whose widget Qt paints ask before each paint: the WPARAM context holds the text
//     colour (Font()->Color()) and the background colour (SetBkColor: Color()). The default
//     answer (0) keeps both; a handler may change either in the context (SetTextColor,
//     SetBkColor) and answer any brush, or answer the hollow stock brush
//     (GetStockObject(NULL_BRUSH)) for no background. The widget then draws its text in the
//     context's text colour (greyed while disabled) and fills with the background colour:
//     an edit's, memo's, list view's or tree view's text area, a combo box's face and list,
//     the box a check box or radio button stands in. A rich edit's characters keep the colours
//     of their own format, and its text area its Color, unless the answer is hollow.
//     Buttons keep the system look (an owner-drawn button draws its own).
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
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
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
// (CN_CTLCOLOREDIT, CN_CTLCOLORSTATIC or CN_CTLCOLORLISTBOX, see above), 0 for a control that
// makes none.
UINT CtlColorMessage(TControl* control);
