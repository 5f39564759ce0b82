// The older generation of the control library's controls (see dcontrols.h).
#include "controls/dcontrols.h"

#include "controls/iheader.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/gdi.h"
#include "platform/win/messages.h"

// --- DButton ---------------------------------------------------------------------------------

DButton::DButton(TComponent* owner) : TBitBtn(owner) {}

DButton::~DButton() = default;

// Paints through a temporary canvas on the context that came with the item. The order counts:
// edge, fill, focus rectangle, caption, since each is drawn over the one before.
void DButton::DrawButton(DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    TCanvas canvas;
    canvas.SetHandle(dc);
    // Assign copies the font into the canvas, so the colour changes further down leave the
    // button's own Font as it was.
    canvas.Font()->Assign(Font());
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    RECT r = item->rcItem;
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(BackgroundColor);
    // DrawEdge is called without BF_ADJUST and leaves r unchanged, so the two edge pixels are cut
    // off by hand: a 120 by 30 item at 0,0 is filled from 2,2 to 118,28.
    canvas.FillRect(TRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2));
    if (item->itemState & ODS_FOCUS) {
        RECT focus{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        DrawFocusRect(dc, &focus);
    }
    RECT t{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2};
    if (pressed) {
        // All four sides move by one, so the rectangle keeps its size and the centred caption
        // shifts instead of being centred anew: 1,1,118,28 becomes 2,2,119,29.
        t.left += 1;
        t.top += 1;
        t.right += 1;
        t.bottom += 1;
    }
    // Has to follow the fill, which needs the solid brush; from here on text must not paint a box
    // behind its letters.
    canvas.Brush()->SetStyle(bsClear);
    SetBkMode(dc, TRANSPARENT);
    const AnsiString caption = Caption();
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (item->itemState & ODS_DISABLED) {
        // The shifted copy goes first, so that the one in DisabledColorB covers it where the
        // letters overlap.
        RECT lower{t.left + 1, t.top + 1, t.right + 1, t.bottom + 1};
        canvas.Font()->SetColor(DisabledColorA);
        DrawText(canvas.Handle(), caption.c_str(), -1, &lower, flags);
        canvas.Font()->SetColor(DisabledColorB);
        DrawText(canvas.Handle(), caption.c_str(), -1, &t, flags);
    } else {
        canvas.Font()->SetColor(Font()->Color());
        DrawText(canvas.Handle(), caption.c_str(), -1, &t, flags);
    }
    // The context belongs to the sender of the item, so the canvas gives it up before it is
    // destroyed.
    canvas.SetHandle(nullptr);
}

void DButton::WndProc(TMessage& message) {
    // The colours are compared as constants, not as the shades they stand for: a plain RGB value
    // equal to the current face colour still counts as an own colour. Returning early keeps
    // TBitBtn from drawing over the result.
    if (message.Msg == CN_DRAWITEM &&
        (BackgroundColor != clBtnFace || Font()->Color() != clWindowText)) {
        DrawButton(reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam));
        message.Result = TRUE;
        return;
    }
    TBitBtn::WndProc(message);
}

// --- DCheckBox -------------------------------------------------------------------------------

DCheckBox::DCheckBox(TComponent* owner) : TCheckBox(owner) {}

DCheckBox::~DCheckBox() = default;

void DCheckBox::CreateParams(TCreateParams& params) {
    TCheckBox::CreateParams(params);
    // Added once the base has filled params, so its other extended styles survive.
    params.ExStyle |= WS_EX_TRANSPARENT;
}

void DCheckBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        // Whatever lies behind the box stays.
        message.Result = 1;
        return;
    case CN_CTLCOLORSTATIC:
        // The base answers first and its background mode and brush are then replaced. NULL_BRUSH
        // paints nothing and, as a stock object, needs no deletion.
        TCheckBox::WndProc(message);
        SetBkMode(reinterpret_cast<HDC>(message.WParam), TRANSPARENT);
        message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return;
    default:
        break;
    }
    TCheckBox::WndProc(message);
}

// --- DHeaderControl --------------------------------------------------------------------------

DHeaderControl::DHeaderControl(TComponent* owner) : THeaderControl(owner) {
    OnDrawSection = TDrawSectionEvent(this, &DHeaderControl::DDrawSection);
}

DHeaderControl::~DHeaderControl() = default;

void DHeaderControl::SetBColor(TColor color) {
    section_colour_ = color;
    CheckOwnerDraw();
}

void DHeaderControl::SetArrow(int index, int value) {
    if (index < 0 || index >= kArrowSections) return;
    // SortArrows is public; a value written to it directly changes no section's style until
    // CheckOwnerDraw runs.
    SortArrows[index] = value;
    CheckOwnerDraw();
}

void DHeaderControl::CheckOwnerDraw() {
    // Reaches only the sections that exist now. An arrow stored for a later section waits in
    // SortArrows, so call this again after adding sections.
    for (int i = 0; i < Sections()->Count() && i < kArrowSections; ++i) {
        const bool own = SortArrows[i] != 0 || section_colour_ != clBtnFace;
        Sections()->Items(i)->SetStyle(own ? hsOwnerDraw : hsText);
    }
}

void DHeaderControl::DDrawSection(THeaderControl* control, THeaderSection* section,
                                  const TRect& rect, bool pressed) {
    TCanvas* c = control->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(section_colour_);
    c->FillRect(rect);
    TRect r = rect;
    if (r.Right > Width()) r.Right = Width();
    const int index = section->Index();
    const int arrow = index >= 0 && index < kArrowSections ? SortArrows[index] : 0;
    // A 100-pixel section leaves 88 pixels for its caption, or 79 with an arrow.
    int room = r.Width() - 12;
    if (arrow != 0) room -= 9;
    const AnsiString caption = FitSectionCaption(c, section->Text(), room);
    RECT text = SectionTextRect(r, pressed);
    c->Brush()->SetStyle(bsClear);
    DrawText(c->Handle(), caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
    c->Brush()->SetStyle(bsSolid);
    if (arrow != 0)
        DrawArrowMark(c, arrow == 1, r.Right - 9, (r.Top + r.Bottom) / 2, 8, ArrowLightColor,
                      ArrowDarkColor);
}

// --- DPageControl ----------------------------------------------------------------------------

DPageControl::DPageControl(TComponent* owner) : TPageControl(owner) {
    SetOwnerDraw(true);
    OnDrawTab = TDrawTabEvent(this, &DPageControl::DDrawTab);
}

DPageControl::~DPageControl() = default;

void DPageControl::DDrawTab(TCustomTabControl* control, int tab, const TRect& rect, bool) {
    TCanvas* c = control->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(tab_colour_);
    c->FillRect(rect);
    TTabSheet* page = nullptr;
    // `tab` counts visible pages only, while i counts all. With page 0 hidden and pages 1 and 2
    // visible, tab 1 passes page 1 (visible was 0) and stops at page 2.
    for (int i = 0, visible = 0; i < PageCount(); ++i) {
        if (!Pages(i)->TabVisible()) continue;
        if (visible++ == tab) {
            page = Pages(i);
            break;
        }
    }
    if (!page) return;
    TFontStyles style = c->Font()->Style();
    // Bold is taken off as well as put on, because the canvas font can still carry it from a tab
    // drawn earlier.
    if (page->Tag > 0)
        style << fsBold;
    else
        style >> fsBold;
    c->Font()->SetStyle(style);
    c->Brush()->SetStyle(bsClear);
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawText(c->Handle(), page->Caption().c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}
