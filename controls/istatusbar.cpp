// The program's status bar (see istatusbar.h).
#include "controls/istatusbar.h"

#include "controls/icommon.h"
#include "platform/vcl/extctrls.h"
#include "runtime/statusbar.h"

// Paints the bar's panels over a background picture and turns mouse messages into a hot panel, a
// cursor and click reports. WndProc is the hub: with a picture it frames the panels itself and
// hands their insides to OnDrawPanel, or to MyDrawStatusPanel when no handler is set; without one
// the base paints. PanelBounds serves both painting and hit testing, so the two agree. The status
// icon is drawn by two routes, as part of its panel or alone through RedrawIconIfVisible, both
// using StatusIconPhase.
IStatusBar::IStatusBar(TComponent* owner) : TStatusBar(owner) {}

IStatusBar::~IStatusBar() {
    if (OnBarDestroyed) OnBarDestroyed(this);
}

// Needs i to be a valid panel index. With widths 50, 80 and 40 in a bar 300 wide, panel 1 spans 50
// to 130 and panel 2 spans 130 to 300, its own width ignored.
TRect IStatusBar::PanelBounds(int i) {
    TStatusPanels* panels = Panels();
    int x = 0;
    for (int k = 0; k < i; ++k)
        x += panels->Items(k)->Width();
    int right = i == panels->Count() - 1 ? Width() : x + panels->Items(i)->Width();
    return TRect(x, 0, right, Height());
}

void IStatusBar::RedrawIconIfVisible() {
    if (!StatusIconOn || SimplePanel()) return;
    TStatusPanels* panels = Panels();
    if (StatusIconPanel < 0 || StatusIconPanel >= panels->Count()) return;
    int x = 0;
    for (int i = 0; i < StatusIconPanel; ++i)
        x += panels->Items(i)->Width();
    Canvas()->Brush()->SetColor(Color());
    // The 4 must match MyDrawStatusPanel, which adds 2 to a rect that WM_PAINT has already inset
    // by 2; otherwise the icon would jump between a full paint and a phase change.
    DrawStatusIcon(this, panels->Items(StatusIconPanel), x + 4, Height() / 2 - 5, StatusIconPhase);
}

void IStatusBar::MyDrawStatusPanel(TStatusBar*, TStatusPanel* panel, const TRect& rect) {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    if (HasPicture(BackPicture.Get()))
        TilePicture(BackPicture.Get(), c, 0, 0, rect.Left, rect.Top, rect.Right, rect.Bottom, this,
                    Color());
    else
        c->FillRect(rect);
    AnsiString text = panel->Text();
    // Works on a local copy of the text; a CR LF pair becomes two blanks.
    for (int i = 1; i <= text.Length(); ++i)
        if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
    const int index = panel->Index();
    int offset = 1;
    if (StatusIconOn && !SimplePanel() && index == StatusIconPanel) {
        DrawStatusIcon(this, panel, rect.Left + 2, Height() / 2 - 5, StatusIconPhase);
        offset += 15;
    }
    // Set before font_color is saved below, so the restore at the end keeps the mark colour for
    // later panels, whereas the link colour is undone.
    if (Marked && !SimplePanel() && Panels()->Count() >= 2 && index == 1)
        c->Font()->SetColor(MarkColor);
    // A negative font height is a character height in pixels: -13 starts the text 2 pixels down,
    // -12 only 1.
    const int top = rect.Top + (c->Font()->Height() < -12 ? 2 : 1);
    const TBrushStyle brush_style = c->Brush()->Style();
    if (HasPicture(BackPicture.Get())) c->Brush()->SetStyle(bsClear);
    const TColor font_color = c->Font()->Color();
    const TFontStyles font_style = c->Font()->Style();
    if (index == LinkPanel) {
        c->Font()->SetColor(LinkColor);
        TFontStyles underlined = font_style;
        c->Font()->SetStyle(underlined << fsUnderline);
    }
    int left = rect.Left + offset;
    // Measured after the link style is set. With a right edge of 200 and a text 40 wide, the text
    // starts at 155; the icon offset plays no part here.
    if (panel->Alignment() == taRightJustify) left = rect.Right - c->TextWidth(text) - 5;
    c->TextOut(left, top, text);
    c->Brush()->SetStyle(brush_style);
    c->Font()->SetColor(font_color);
    c->Font()->SetStyle(font_style);
}

void IStatusBar::BeginTracking() {
    BeginMouseTracking(Handle(), Tracking, true, HoverTime);
}

void IStatusBar::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT: {
        // Decided before BeginPaint, which validates the update region and would leave the base
        // nothing to paint.
        if (!HasPicture(BackPicture.Get())) break;
        PAINTSTRUCT ps;
        BeginPaint(Handle(), &ps);
        TCanvas* c = Canvas();
        // Resets the canvas font for each pass, which also ends a mark colour left over from the
        // previous one.
        c->Font()->Assign(Font());
        for (int i = 0; i < Panels()->Count(); ++i) {
            TStatusPanel* panel = Panels()->Items(i);
            TRect r = PanelBounds(i);
            c->Brush()->SetColor(Color());
            c->FrameRect(r);
            // The outline and the sunken edge take a pixel each, so a panel from 50 to 130 reaches
            // the drawing handler as 52 to 128.
            r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
            Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
            if (OnDrawPanel)
                OnDrawPanel(this, panel, r);
            else
                MyDrawStatusPanel(this, panel, r);
        }
        EndPaint(Handle(), &ps);
        return;
    }
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case WM_SIZE:
        TStatusBar::WndProc(message);
        // The last panel stretches with the bar, so everything is redrawn. The check avoids
        // creating a window just to invalidate it.
        if (HandleAllocated()) {
            InvalidateRect(Handle(), nullptr, TRUE);
            Update();
        }
        return;
    case WM_MOUSEMOVE:
        if (LoadTrackMouseEvent()) {
            MouseOver = true;
            const int x = GET_X_LPARAM(message.LParam);
            const int y = GET_Y_LPARAM(message.LParam);
            HotPanel = -1;
            // The loop runs on after a hit, so on a shared border the later panel wins. Over no
            // panel HotPanel stays -1, which differs from ClickablePanel's default of -2, so no
            // hand appears.
            for (int i = 0; i < Panels()->Count(); ++i) {
                TRect r = PanelBounds(i);
                if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) HotPanel = i;
            }
            SetCursor(HotPanel == ClickablePanel ? crHandPoint : crDefault);
            BeginTracking();
        }
        break;
    case WM_MOUSEHOVER:
        // A hover notice uses up its request, so the flag is cleared first to let BeginTracking
        // arm another.
        Tracking = false;
        BeginTracking();
        break;
    case WM_MOUSELEAVE:
        // Leaving ends the tracking request too; clearing the flag lets the next mouse move arm a
        // new one.
        Tracking = false;
        MouseOver = false;
        HotPanel = -1;
        SetCursor(crDefault);
        break;
    case WM_LBUTTONUP: {
        const int x = GET_X_LPARAM(message.LParam);
        const int y = GET_Y_LPARAM(message.LParam);
        for (int i = 0; i < Panels()->Count(); ++i) {
            TRect r = PanelBounds(i);
            if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom && OnPanelClick)
                OnPanelClick(i);
        }
        break;
    }
    default:
        break;
    }
    TStatusBar::WndProc(message);
}

void DrawStatusIcon(IStatusBar* bar, TStatusPanel*, int x, int y, int phase) {
    if (phase < 0 || x == 0) return;
    // Phases above 5 mirror back: phase 7 gives p = 3 and the colour RGB(0, 102, 153), the same as
    // phase 3.
    const int p = phase > 5 ? 10 - phase : phase;
    StatusDrawIconDo2(bar->Canvas(), x, y,
                      static_cast<TColor>(RGB(0, 255 * (5 - p) / 5, 255 * p / 5)));
}
