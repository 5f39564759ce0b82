// The themed containers (see ipanel.h).
#include "controls/ipanel.h"

#include "controls/icommon.h"
#include "platform/vcl/ctlmsgs.h"

// --- IPanel ----------------------------------------------------------------------------------

IPanel::IPanel(TComponent* owner) : TPanel(owner) {}

void IPanel::FetchBevelColors(TPanelBevel cut, TColor& top, TColor& bottom) {
    top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}

// Returns true from EraseWithPicture end the erase here, otherwise the base does it. Like the
// three handlers below, it calls TPanel::WndProc and not the panel's own WndProc, which would
// dispatch the same message straight back and recurse without end.
void IPanel::WMEraseBkgnd2(TMessage& message) {
    if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
    TPanel::WndProc(message);
}

void IPanel::WMSetText(TMessage& message) {
    TPanel::WndProc(message);
    Repaint();
}

// The base handles the message first, so the invalidation of the panel and the controls in it
// follows the finished move.
void IPanel::WMMove(TMessage& message) {
    TPanel::WndProc(message);
    InvalidateControlTree(this);
}

void IPanel::WMSize(TMessage& message) {
    TPanel::WndProc(message);
    InvalidateControlTree(this);
}

// The four handlers include the base's handling, so their cases return; going on to the base from
// here would process the message twice.
void IPanel::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        WMEraseBkgnd2(message);
        return;
    case WM_SETTEXT:
        WMSetText(message);
        return;
    case WM_MOVE:
        WMMove(message);
        return;
    case WM_SIZE:
        WMSize(message);
        return;
    default:
        TPanel::WndProc(message);
    }
}

void IPanel::Paint() {
    if (!HasPicture(BackPicture.Get())) {
        TPanel::Paint();
        return;
    }
    TCanvas* c = Canvas();
    ExcludeTransparentRichEdits(this, c->Handle());
    TRect r = ClientRect();
    TColor top;
    TColor bottom;
    if (BevelOuter() != bvNone) {
        FetchBevelColors(BevelOuter(), top, bottom);
        // Frame3D also shrinks r by the bevel width, so the inner bevel lands inside the outer one
        // and the caption is centred in what remains: a 200 by 60 panel with a 1 pixel outer bevel
        // leaves 1 to 199 by 1 to 59.
        Frame3D(c, r, top, bottom, BevelWidth());
    }
    if (BevelInner() != bvNone) {
        FetchBevelColors(BevelInner(), top, bottom);
        Frame3D(c, r, top, bottom, BevelWidth());
    }
    AnsiString caption = Caption();
    if (caption.IsEmpty()) return;
    c->Font()->Assign(Font());
    // A clear brush keeps the text output from filling its background, so the picture stays
    // visible between the letters.
    c->Brush()->SetStyle(bsClear);
    const int h = c->TextHeight(caption);
    // The vertical centring is worked out here, because DrawText honours DT_VCENTER only together
    // with DT_SINGLELINE. With r from 0 to 60 and a text height of 14, the text runs from 23 to
    // 37.
    RECT text{r.Left, (r.Top + r.Bottom) / 2 - h / 2, r.Right, 0};
    text.bottom = text.top + h;
    DrawText(c->Handle(), caption.c_str(), -1, &text, DT_CENTER | DT_EXPANDTABS | DT_VCENTER);
}

// --- IScrollBox ------------------------------------------------------------------------------

IScrollBox::IScrollBox(TComponent* owner) : TScrollBox(owner) {}

void IScrollBox::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND) {
        int x = 0;
        int y = 0;
        if (BackPicture) {
            // Scrolling right by 30 gives x = -30, so the box's pixel 5 shows the picture's pixel
            // 35, in step with the controls that moved left.
            x = -HorzScrollBar()->Position();
            y = -VertScrollBar()->Position();
        }
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, x, y, Color())) return;
    }
    TScrollBox::WndProc(message);
}

// --- ITabSheet -------------------------------------------------------------------------------

ITabSheet::ITabSheet(TComponent* owner) : TTabSheet(owner) {}

void ITabSheet::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND &&
        EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color()))
        return;
    TTabSheet::WndProc(message);
}

// --- IPageControl ----------------------------------------------------------------------------

IPageControl::IPageControl(TComponent* owner) : TPageControl(owner) {
    SetOwnerDraw(true);
    OnDrawTab = TDrawTabEvent(this, &IPageControl::DDrawTab);
}

void IPageControl::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND &&
        EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color()))
        return;
    TPageControl::WndProc(message);
    // The docked size: the height while docked at the top or bottom, the width at a side.
    if (message.Msg == WM_SIZE && !placing_) {
        // Read after the base has handled WM_SIZE. A control docked left at 200 by 600 stores 200
        // as its width and leaves the remembered height alone.
        if (Align() == alTop || Align() == alBottom) docked_height_ = Height();
        if (Align() == alLeft || Align() == alRight) docked_width_ = Width();
    }
}

void IPageControl::DDrawTab(TCustomTabControl* control, int tab, const TRect& rect, bool) {
    TCanvas* c = control->Canvas();
    c->Brush()->SetColor(bcolor_);
    TTabSheet* page = nullptr;
    // The tab index counts visible tabs only, while Pages counts hidden sheets too. With page 0
    // hidden, tab 0 is page 1; if the index matches no visible page, page stays null and no face
    // or caption is drawn.
    for (int i = 0, visible = 0; i < PageCount(); ++i) {
        if (!Pages(i)->TabVisible()) continue;
        if (visible++ == tab) {
            page = Pages(i);
            break;
        }
    }
    if (!page) return;
    // The face, inside the frame the layer drew, in the tab colour: the caption is in the
    // scheme's text colour, which the style's own face (light in every scheme) may hide.
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 1));
    c->Brush()->SetStyle(bsClear);
    AnsiString caption = page->Caption();
    // The canvas font may still be bold from the previous tab, since the split drawing below ends
    // in bold. Bold is therefore taken out first, while other styles such as italic are kept.
    TFontStyles plain = c->Font()->Style();
    plain >> fsBold;
    TFontStyles bold = plain;
    bold << fsBold;
    c->Font()->SetStyle(page->Tag < 0 ? bold : plain);
    AnsiString first = caption;
    AnsiString second;
    // Strings count from 1, so "Mailbox" with Tag 5 splits into "Mail" and "box". Tag 1 leaves the
    // first part empty and makes everything bold; a Tag beyond the end is cut to the length, so 20
    // gives "Mailbo" and "x".
    if (page->Tag > 0) {
        int n = static_cast<int>(page->Tag);
        if (n > caption.Length()) n = caption.Length();
        first = caption.SubString(1, n - 1);
        second = caption.SubString(n, caption.Length() - n + 1).TrimLeft();
    }
    // Tags of 0 and below come here with the style set above, and so does a positive Tag with only
    // blanks, or nothing, from its position on.
    if (second.IsEmpty()) {
        RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
        DrawText(c->Handle(), caption.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        return;
    }
    // Each part is measured in the style it is drawn in, as bold text is usually wider. For a tab
    // from 0 to 110 with widths 30 and 26, x is 55 - 28 = 27 and the bold part starts at 57.
    const int w1 = c->TextWidth(first);
    c->Font()->SetStyle(bold);
    const int w2 = c->TextWidth(second);
    c->Font()->SetStyle(plain);
    const int x = (rect.Left + rect.Right) / 2 - (w1 + w2) / 2;
    RECT r{x, rect.Top, rect.Right, rect.Bottom};
    DrawText(c->Handle(), first.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
    c->Font()->SetStyle(bold);
    r = RECT{x + w1, rect.Top, rect.Right, rect.Bottom};
    DrawText(c->Handle(), second.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
}
