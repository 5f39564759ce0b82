// The shared painting functions (see icommon.h).
#include "controls/icommon.h"

#include "platform/win/library.h"

bool PaintControlPicture(TWinControl* control, DPicture* picture, bool align, HDC dc, int x, int y,
                         TColor fill) {
    // False tells the caller that nothing was drawn and that it has to paint the background
    // itself.
    if (!HasPicture(picture)) return false;
    PaintPictureAligned(GetTopForm(control), picture, dc, control, align, x, y, fill);
    return true;
}

bool EraseWithPicture(TWinControl* control, DPicture* picture, bool align, TMessage& message, int x,
                      int y, TColor fill) {
    if (!message.WParam) return false;
    bool painted = PaintControlPicture(control, picture, align,
                                       reinterpret_cast<HDC>(message.WParam), x, y, fill);
    // A Result of 1 tells Windows the background is done. When nothing was painted the message is
    // left untouched, and the caller must pass it on to its base class.
    if (painted) message.Result = 1;
    return painted;
}

namespace {
TPoint FormCorner(TForm* form, bool* read) {
    RECT r{};
    *read = qm_detail::ReadWindowRect(form, r);
    // If the window's rectangle cannot be read, the form's stored position stands in for it.
    return *read ? TPoint(r.left, r.top) : TPoint(form->Left(), form->Top());
}
} // namespace

void GetFormOffset(TControl* control, int& dx, int& dy) {
    dx = 0;
    dy = 0;
    TForm* form = GetTopForm(control);
    if (!form) return;
    bool read = false;
    TPoint o = FormCorner(form, &read);
    TPoint c = control->ClientOrigin();
    // The offset leads from the control's client corner back to the form's window corner, so it is
    // usually negative. A form at (100, 100) and a control whose client area starts at (163, 190)
    // give (-63, -90). A picture drawn from there lines up across all controls of the form.
    // Without a form both stay zero.
    dx = o.x - c.x;
    dy = o.y - c.y;
}

// x and y say where the picture's grid starts, and left to bottom say which area gets painted.
// With a control the grid is moved to the form's corner and corrected for scrolling; without one
// both are plain canvas coordinates.
void TilePicture(DPicture* picture, TCanvas* canvas, int x, int y, int left, int top, int right,
                 int bottom, TControl* control, TColor fill) {
    if (!HasPicture(picture) || !canvas) return;
    TBitmap* bitmap = MakePictureBitmap(picture);
    const int w = bitmap->Width();
    const int h = bitmap->Height();
    bool centred = false;
    TForm* form = control ? GetTopForm(control) : nullptr;
    // A picture that is not tiled is shown once, in the middle of the form: in a form 400 wide,
    // one 100 wide starts at 150. If the form or its rectangle is not to be had, the picture is
    // tiled after all.
    if (form && !picture->Tiled) {
        RECT r{};
        if (qm_detail::ReadWindowRect(form, r)) {
            centred = true;
            x += (r.right - r.left) / 2 - w / 2;
            y += (r.bottom - r.top) / 2 - h / 2;
        }
    }
    if (control) {
        int dx = 0;
        int dy = 0;
        GetFormOffset(control, dx, dy);
        x += dx;
        y += dy;
        SubtractScrollOffsets(control, x, y);
    }
    // Remembers where the centred copy belongs before the loops below step x and y back to cover
    // the left and top edges. They move by whole cells, so the copy's corner stays on the grid:
    // from 150 with a width of 100 and left at 0, the columns start at -50, 50 and 150.
    const int copy_x = x;
    const int copy_y = y;
    while (x > left)
        x -= w;
    while (y > top)
        y -= h;
    HDC dc = canvas->Handle();
    HDC source = bitmap->Canvas()->Handle();
    HBRUSH brush = centred ? CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(fill))) : nullptr;
    for (int col = x; col < right; col += w) {
        for (int row = y; row < bottom; row += h) {
            int l = col < left ? left : col;
            int t = row < top ? top : row;
            int r = col + w > right ? right : col + w;
            int b = row + h > bottom ? bottom : row + h;
            // Cells wholly outside the area are skipped; they occur when the grid starts far left
            // of it or above it.
            if (l >= r || t >= b) continue;
            // The copy's cell is found by the cell's unclipped corner.
            bool is_copy = centred && col == copy_x && row == copy_y;
            if (!centred || is_copy) {
                // A cell cut off at the left or top starts as far inside the picture: a column at
                // -50 clipped to 0 is read from 50.
                BitBlt(dc, l, t, r - l, b - t, source, l - col, t - row, SRCCOPY);
            } else {
                RECT cell{l, t, r, b};
                // Around the single centred copy the other cells are filled with the plain colour,
                // so no old pixels remain.
                FillRect(dc, &cell, brush);
            }
        }
    }
    if (brush) DeleteObject(brush);
}

void FillRectWithPicture(DPicture* picture, TCanvas* canvas, int x, int y, int left, int top,
                         int right, int bottom) {
    if (!HasPicture(picture)) return;
    // Pictures are shared by reference, so the setting is put back once the drawing is done.
    bool tiled = picture->Tiled;
    picture->Tiled = true;
    TilePicture(picture, canvas, x, y, left, top, right, bottom, nullptr, clBtnFace);
    picture->Tiled = tiled;
}

void InvalidateWholeControl(TWinControl* control) {
    // A rich edit paints its own background (zrichedit.h).
    if (!control || !control->Visible() || dynamic_cast<TRichEdit*>(control)) return;
    control->Invalidate();
    // Update paints at once instead of waiting for the next paint message, so a parent is finished
    // before InvalidateControlTree goes on to its children.
    control->Update();
}

void InvalidateControlTree(TControl* control) {
    auto* win = dynamic_cast<TWinControl*>(control);
    // Stops at null and at controls without a window of their own.
    if (!win) return;
    InvalidateWholeControl(win);
    // Nothing inside a hidden control can be seen, so its children are left alone.
    if (!win->Visible()) return;
    for (int i = 0; i < win->ControlCount(); i++)
        InvalidateControlTree(win->Controls(i));
}

namespace {
// Written only by LoadTrackMouseEvent (and the tests' ForgetTrackMouseEvent).
HMODULE g_user_library = nullptr;
BOOL (*g_track_mouse_event)(TRACKMOUSEEVENT*) = nullptr;
} // namespace

bool LoadTrackMouseEvent() {
    // The library is loaded once and stays loaded. A failed load or lookup is tried again on the
    // next call.
    if (!g_user_library) g_user_library = LoadLibraryA("user32.DLL");
    if (g_user_library && !g_track_mouse_event)
        g_track_mouse_event = reinterpret_cast<BOOL (*)(TRACKMOUSEEVENT*)>(
            GetProcAddress(g_user_library, "TrackMouseEvent"));
    return g_track_mouse_event != nullptr;
}

BOOL MyTrackMouseEvent(TRACKMOUSEEVENT* request) {
    if (!LoadTrackMouseEvent()) return FALSE;
    return g_track_mouse_event(request);
}

void BeginMouseTracking(HWND window, bool& tracking, bool hover, int hover_time) {
    // Windows ends a tracking request once it has reported the leave or hover, so the caller must
    // clear its flag then, or the next entry is not tracked. While the flag is set, further mouse
    // moves ask for nothing.
    if (tracking) return;
    tracking = true;
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT),
                            static_cast<DWORD>(hover ? TME_HOVER | TME_LEAVE : TME_LEAVE), window,
                            static_cast<DWORD>(hover_time)};
    MyTrackMouseEvent(&request);
}

// Declared for the tests in icommon_testing.h.
void ForgetTrackMouseEvent() {
    // The library handle is kept, so the next LoadTrackMouseEvent only looks up the function
    // again.
    g_track_mouse_event = nullptr;
}
