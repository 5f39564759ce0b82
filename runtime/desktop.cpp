// Desktop and window placement (see desktop.h).
#include "runtime/desktop.h"

#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include "platform/vcl/application.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/wndmgr.h"

namespace {

// Places and sizes windows against the work area, falling back to the whole desktop when the
// system call fails. CentreToDesktop and the short FitToDesktop end in the long FitToDesktop,
// which does the clamping and may widen a control for its caption; FitToDesktop2 clamps by edges
// and leaves the caption out. The rest restores windows, switches their topmost state and tests
// screen points. The one value kept between calls here is the last cursor position.
TPoint last_cursor_pos;

// The virtual desktop's origin and size, or the work area's when the system tells it.
struct Extent {
    int left;
    int top;
    int width;
    int height;
};

Extent DesktopExtent() {
    QM_TRACE();
    Extent e{Screen->DesktopLeft(), Screen->DesktopTop(), Screen->DesktopWidth(),
             Screen->DesktopHeight()};
    RECT wa;
    // SPI_GETWORKAREA describes the primary monitor only, so on success a control placed on
    // another monitor is pulled back to the primary one.
    if (SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0)) {
        nmsg(3, "Got the work area");
        nmsg(3, "(%d,%d) (%d,%d)", static_cast<int>(wa.left), static_cast<int>(wa.top),
             static_cast<int>(wa.right), static_cast<int>(wa.bottom));
        // RECT holds edges while Extent holds sizes: edges (0,40) (1920,1080) become left 0, top
        // 40, width 1920, height 1040.
        e = Extent{static_cast<int>(wa.left), static_cast<int>(wa.top),
                   static_cast<int>(wa.right - wa.left), static_cast<int>(wa.bottom - wa.top)};
    } else {
        emsg("Failed to get the workarea");
    }
    return e;
}

} // namespace

RECT GetDesktopDimensions() {
    QM_TRACE();
    RECT wa;
    if (SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0)) return wa;
    emsg("Failed to get the workarea");
    wa.left = Screen->DesktopLeft();
    wa.top = Screen->DesktopTop();
    wa.right = Screen->DesktopLeft() + Screen->DesktopWidth();
    wa.bottom = Screen->DesktopTop() + Screen->DesktopHeight();
    return wa;
}

void CentreToDesktop(TControl* control) {
    QM_TRACE();
    const Extent d = DesktopExtent();
    // With left 0, width 1920 and a control 400 wide, this gives 960 - 200 = 760.
    control->SetLeft(d.width / 2 + d.left - control->Width() / 2);
    control->SetTop(d.height / 2 + d.top - control->Height() / 2);
    FitToDesktop(control);
}

void FitToDesktop(TControl* control, int left, int top, int width, int height) {
    QM_TRACE();
    const Extent d = DesktopExtent();
    nmsg(3, "dleft=%d", d.left);
    nmsg(3, "dtop=%d", d.top);
    nmsg(3, "dwidth=%d", d.width);
    nmsg(3, "dheight=%d", d.height);
    nmsg(3, "fleft=%d", left);
    nmsg(3, "ftop=%d", top);
    nmsg(3, "fwidth=%d", width);
    nmsg(3, "fheight=%d", height);
    // The caption's measured width plus 100 is the least width. A narrower control grows evenly on
    // both sides: width 200 with a minimum of 260 moves left by 30, so a centred control stays
    // centred.
    const int minimum = TextWidth(control, control->Font(), control->Caption(), true) + 100;
    if (width < minimum) {
        left -= (minimum - width) / 2;
        width = minimum;
    }
    // Sizes are cut before positions. Once the width is no more than the desktop's, the right-edge
    // correction below cannot push left back past d.left; the same holds for the height.
    if (width > d.width) width = d.width;
    if (height > d.height) height = d.height;
    if (left < d.left) left = d.left;
    if (top < d.top) top = d.top;
    if (left + width > d.left + d.width) left = d.left + d.width - width;
    if (top + height > d.top + d.height) top = d.top + d.height - height;
    control->SetLeft(left);
    control->SetTop(top);
    control->SetWidth(width);
    control->SetHeight(height);
    nmsg(3, "new fleft=%d", control->Left());
    nmsg(3, "new ftop=%d", control->Top());
    nmsg(3, "new fwidth=%d", control->Width());
    nmsg(3, "new fheight=%d", control->Height());
}

void FitToDesktop(TControl* control) {
    QM_TRACE();
    FitToDesktop(control, control->Left(), control->Top(), control->Width(), control->Height());
}

void FitToDesktop2(TControl* control) {
    QM_TRACE();
    const RECT wa = GetDesktopDimensions();
    // Moving comes before shrinking, so a control that fits keeps its size. One 2000 wide in a
    // work area from 0 to 1920 goes to left -80, then to 0, and only then is cut to 1920.
    if (control->Left() + control->Width() > wa.right)
        control->SetLeft(wa.right - control->Width());
    if (control->Top() + control->Height() > wa.bottom)
        control->SetTop(wa.bottom - control->Height());
    if (control->Left() < wa.left) control->SetLeft(wa.left);
    if (control->Top() < wa.top) control->SetTop(wa.top);
    if (control->Left() + control->Width() > wa.right) control->SetWidth(wa.right - wa.left);
    if (control->Top() + control->Height() > wa.bottom) control->SetHeight(wa.bottom - wa.top);
}

void SetDummyForm(TCustomForm* form) {
    QM_TRACE();
    TextWidthSetMeasuringForm(form);
}

void GetRealLocation(TControl* control, int& x, int& y) {
    QM_TRACE();
    const TPoint origin = control->ClientOrigin();
    x = origin.x;
    y = origin.y;
}

bool IsTaskBar(TCustomForm* form) {
    QM_TRACE();
    if (!form) return false;
    return (GetWindowLong(form->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0;
}

void RestoreApplication() {
    QM_TRACE();
    Application->Restore();
}

void RestoreWindow(TCustomForm* form) {
    QM_TRACE();
    if (IsMinimised()) {
        dmsg("RestoreWindow(%s)", form->Name.c_str());
        // The application is restored only for a form without WS_EX_APPWINDOW; the form's own
        // minimized state is handled separately below.
        if (!IsTaskBar(form)) {
            dmsg("restoreing app");
            RestoreApplication();
        }
    }
    if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
}

void MakeTopMost(TCustomForm* form, bool activate) {
    QM_TRACE();
    dmsg("MakeTopMost(%s)", form->Name.c_str());
    const UINT flags = activate ? SWP_SHOWWINDOW : SWP_SHOWWINDOW | SWP_NOACTIVATE;
    SetWindowPos(form->Handle(), HWND_TOPMOST, form->Left(), form->Top(), form->Width(),
                 form->Height(), flags);
}

void MakeNotTopMost(TCustomForm* form) {
    QM_TRACE();
    imsg("MakeNotTopMost");
    HWND window = form->Handle();
    // A hidden form is left as it is, topmost state included.
    if (!form->Visible()) return;
    SetWindowPos(window, HWND_NOTOPMOST, form->Left(), form->Top(), form->Width(), form->Height(),
                 SWP_NOACTIVATE);
}

bool IsWindowAtPos(HWND window, int x, int y) {
    QM_TRACE();
    POINT p{x, y};
    // The window under the point may be a child control, so the walk goes up through its parents;
    // a hit on a button inside the window counts too.
    for (HWND at = WindowFromPoint(p); at; at = GetParent(at))
        if (at == window) return true;
    return false;
}

TPoint MyMouseCursorPos() {
    QM_TRACE();
    try {
        // When the read throws, the assignment does not happen and the caller gets the position
        // from the last successful call.
        last_cursor_pos = Mouse->CursorPos();
    } catch (const Exception&) {
    }
    return last_cursor_pos;
}
