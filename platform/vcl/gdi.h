// Device contexts and the drawing calls of the system API that the program makes on them:
// GetDC/ReleaseDC, BeginPaint/EndPaint, fonts, brushes and pens selected into a context,
// DrawText, DrawEdge, DrawFocusRect, FillRect, BitBlt, clipping regions and the measurement of
// text in a context's font.
//
// A device context (HDC) draws where the class library's canvases draw (graphics.h): on a
// painted control's backing image, on a bitmap, or on the painter that Qt opened for a paint
// event or an owner-drawn item. Every canvas has one (TCanvas::Handle), so the calls here and
// the canvas's own drawing mix freely and share one clipping region. Asking a canvas for its
// Handle selects the canvas's font, brush and pen into the context, as the class library does:
// DrawText on Canvas->Handle draws in the canvas's font and font colour, with an opaque
// background in the brush colour unless the brush is clear.
//
// The paint cycle of a control (controls.h) runs through its WndProc: WM_ERASEBKGND carries
// the context to erase in its WPARAM (the default fills the client area with the control's
// Color and answers 1), then WM_PAINT (the default runs Paint). A clipping region set during
// the cycle lasts until the cycle ends.
//
// Coordinates are the target's pixels; rectangles exclude their right and bottom edges.
//
// Where the layer departs from the API, and why:
//   - A context made by GetDC of a control whose widget Qt paints itself (an edit, a button)
//     measures text but draws nothing outside that control's paint event: Qt keeps no pixels
//     of such a widget that could be drawn on. Inside its paint event the WM_ERASEBKGND
//     context draws on the widget, under what the widget paints.
//   - The default font of a fresh context is the class library's default font ("Tahoma",
//     11 pixels, matched to an installed face), not the API's bold system font.
//   - Texts are UTF-8 and are measured and drawn as such; a count of bytes that ends inside a
//     character takes the whole character.
//   - DrawEdge's colours come from the layer's fixed classic scheme (graphics.h, ColorToRGB).
//   - Only the SRCCOPY raster operation exists for BitBlt; the others are refused.
#pragma once

#include "platform/vcl/graphics.h"
#include "platform/win/windowtypes.h"

// The layer's graphics objects behind the handles; opaque to the program.
struct LayerFont;
struct LayerPen;
struct LayerRegion;
using HFONT = LayerFont*;
using HPEN = LayerPen*;
using HRGN = LayerRegion*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

// The metrics of a context's font. tmHeight is the cell (ascent + descent); tmInternalLeading
// is the part of the cell above the characters' own height (the cell less the font's pixel
// size, 0 when the cell is not larger); tmExternalLeading is the font's extra line spacing.
struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;
using LPTEXTMETRICA = TEXTMETRICA*;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// --- contexts -------------------------------------------------------------------------------

// A context on the window's client area: a painted control's backing image (what is drawn
// shows at the next repaint), otherwise see the top of this file. Null for a null or dead
// handle and for windows that are not forms or controls of this process. Each context is
// released with ReleaseDC.
HDC GetDC(HWND window);
// Frees a context from GetDC; 1 when it was one, 0 otherwise.
int ReleaseDC(HWND window, HDC dc);
// A context that only measures (the screen: "DISPLAY"; any other driver name gives null);
// freed with DeleteDC.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
inline HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
    return CreateDCA(driver, device, output, init);
}
BOOL DeleteDC(HDC dc);

// Starts painting the window: a context as GetDC gives, the whole client area as the
// rectangle to paint; inside the control's WM_PAINT it is the context of that paint. EndPaint
// frees it. Null (and the record cleared) for a window without a client area to paint.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Asks the window to repaint (the whole client area: the rectangle and the erase flag are
// accepted; every repaint erases).
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

// Remembers the context's state (selected objects, colours, background mode, clip region) and
// gives its level (above 0); RestoreDC goes back to a level (negative: that many levels back).
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

// --- objects --------------------------------------------------------------------------------

constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
// GetStockObject (messages.h) gives the stock objects that these and WHITE_BRUSH/BLACK_BRUSH
// name; SelectObject knows them.

HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
// Selects a font, brush or pen (from the calls above, TFont::Handle, or a stock object) into
// the context and gives the one selected before; a region selects as SelectClipRgn. Null for
// anything else (nothing changes).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a font, brush, pen or region made by the calls here; FALSE for stock objects, a
// font that belongs to a TFont, and unknown handles. A context keeps what was selected into
// it even when the object is freed.
BOOL DeleteObject(HGDIOBJ object);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// The colours and the background mode of text (TRANSPARENT or OPAQUE); each gives the old
// value (CLR_INVALID, or 0 for the mode, for a bad context).
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// --- drawing --------------------------------------------------------------------------------

// Fills the rectangle with the brush (not the selected one); 0 for a bad context or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Draws the text at (x, y) (its top-left corner), with the background in OPAQUE mode.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
inline BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
    return TextOutA(dc, x, y, text, length);
}

// DrawText's flags. The horizontal ones (DT_LEFT, DT_CENTER, DT_RIGHT) apply to every line;
// DT_VCENTER and DT_BOTTOM only with DT_SINGLELINE. Without DT_SINGLELINE the text breaks at
// its line ends (CR LF, LF or CR), and with DT_WORDBREAK also between words that would pass
// the rectangle's right edge. DT_EXPANDTABS stops tabs every 8 average character widths. An
// ampersand underlines the next character ("&&" is one ampersand) unless DT_NOPREFIX;
// DT_HIDEPREFIX drops the ampersands without underlining. DT_END_ELLIPSIS and
// DT_WORD_ELLIPSIS end a line that is too wide with "..." (the second after a whole word);
// DT_PATH_ELLIPSIS keeps the part after the last '\' or '/' and puts "..." in place of what
// does not fit before it. The text is clipped to the rectangle unless DT_NOCLIP. DT_CALCRECT
// draws nothing and sets the rectangle's right edge (single line) or bottom edge (several
// lines) to what the text needs. DT_RTLREADING lays the text out right to left.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_RTLREADING = 0x20000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
constexpr UINT DT_HIDEPREFIX = 0x100000;
// Draws the text (length bytes, or up to its zero byte when length is -1) in the rectangle
// in the context's font, text colour and background mode. Gives the height of the text, or
// with DT_VCENTER/DT_BOTTOM the distance from the rectangle's top to the text's bottom; 0 for
// a bad context or a null rectangle.
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
inline int DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
    return DrawTextA(dc, text, length, rect, format);
}

// Inverts every second pixel of the rectangle's border (starting at its top-left corner), so
// that drawing it twice restores what was there.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// DrawEdge: the outer and inner edges (BDR_*) are drawn one pixel wide each, the outer on the
// rectangle's border and the inner just inside it; the sides come from BF_LEFT, BF_TOP,
// BF_RIGHT, BF_BOTTOM. Raised: the top and left sides light, the right and bottom dark;
// sunken the other way round. The colours (scheme colours of ColorToRGB):
//   raised outer: cl3DLight / cl3DDkShadow    raised inner: clBtnHighlight / clBtnShadow
//   sunken outer: clBtnShadow / clBtnHighlight sunken inner: cl3DDkShadow / cl3DLight
// BF_SOFT gives the top and left sides of a raised outer edge clBtnHighlight and of a
// raised inner cl3DLight (and of a sunken outer cl3DDkShadow, of a sunken inner
// clBtnShadow). The right and bottom sides are drawn last and own the two corners they share
// with the top and left ones. BF_MIDDLE fills the inside with clBtnFace; BF_ADJUST shrinks
// the rectangle by the sides drawn.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);

// Copies a w by h block from the source context at (sx, sy) to (x, y). The source must draw on
// an image (a bitmap's canvas, a backing image); FALSE otherwise or for another operation.
constexpr DWORD SRCCOPY = 0x00CC0020;
BOOL BitBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop);

// --- clipping -------------------------------------------------------------------------------

// Region kinds that the clipping calls give (0 for a bad context).
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// Takes the rectangle out of what the context may draw on / limits it to the rectangle.
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// Makes a copy of the region the context's clipping region (null: no clipping).
int SelectClipRgn(HDC dc, HRGN region);
// The smallest rectangle around what the context may draw on (the target's bounds when it
// is not clipped).
int GetClipBox(HDC dc, LPRECT rect);

HRGN CreateRectRgn(int left, int top, int right, int bottom);
inline HRGN CreateRectRgnIndirect(const RECT* r) {
    return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}
// An ellipse filling the rectangle (right and bottom edges outside, as for CreateRectRgn).
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
// A rectangle whose corners are rounded by quarters of an ellipse of width by height pixels.
// Corner ellipses of 2 by 2 pixels or less cut the one corner pixel of each corner.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
// Makes the region (in the window's own coordinates, from its top-left corner) the only part
// of the window that is drawn and takes clicks; null gives the whole window back. The window
// then owns the region: it is freed here and must not be used or deleted by the caller.
// redraw is accepted for the shape of the call: the window is always redrawn. Returns FALSE
// for a window that is not one of this program's.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
// dest = a op b (b is not read for RGN_COPY).
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);

// --- measuring ------------------------------------------------------------------------------

// The width and height of the text (length bytes) in the context's font; FALSE for a bad
// context.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
inline BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, LPSIZE size) {
    return GetTextExtentPoint32A(dc, text, length, size);
}
// The metrics of the context's font (see TEXTMETRICA); FALSE for a bad context.
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
inline BOOL GetTextMetrics(HDC dc, LPTEXTMETRICA metrics) {
    return GetTextMetricsA(dc, metrics);
}

// What the context's device is. For a context of the screen or of a window (CreateDC
// "DISPLAY", GetDC, BeginPaint): NUMCOLORS the size of the screen's colour table, 1 << depth
// at 8 bits per pixel or fewer, else -1 (no table: more than 256 colours); BITSPIXEL the
// screen's depth. A canvas's own context (TCanvas::Handle) has no table (-1) and 32 bits. The depth
// is the screen layout's (wndmgr.h), so tests can set it. LOGPIXELSX/LOGPIXELSY give the screen's
// pixels per inch, HORZRES/VERTRES the target's size.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

// a * b / c rounded to the nearest integer, -1 when c is 0.
int MulDiv(int a, int b, int c);
