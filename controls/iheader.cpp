// Caption bars and header controls (see iheader.h).
#include "controls/iheader.h"

#include "controls/icommon.h"
#include "controls/mouseover.h"
#include "platform/vcl/ctlmsgs.h"

// Paints and runs two themed controls, a caption bar and a header with self-drawn sections, which
// share one arrow routine. The bar's window procedure turns mouse messages into state changes,
// repaints and events, and Paint reads that state to choose what to show. In the header,
// CheckOwnerDraw decides per section between plain text and DDrawSection, which fits the caption
// and then places the arrow. Paint narrows one rectangle step by step, so its drawing steps cannot
// be reordered.
void DrawArrowMark(TCanvas* canvas, bool up, int x, int y, int size, TColor first, TColor second) {
    // Integer halving gives sizes 8 and 9 the same mark, reaching 4 pixels to each side of the
    // centre.
    const int h = size / 2;
    const int left = x - h;
    const int right = x + h;
    const int top = y - h;
    const int bottom = y + h;
    const TColor old = canvas->Pen()->Color();
    if (up) {
        canvas->Pen()->SetColor(first);
        canvas->MoveTo(left, bottom);
        canvas->LineTo(right, bottom);
        canvas->LineTo(x, top);
        canvas->Pen()->SetColor(second);
        canvas->LineTo(left, bottom);
    } else {
        canvas->Pen()->SetColor(second);
        canvas->MoveTo(right, top);
        canvas->LineTo(left, top);
        canvas->LineTo(x, bottom);
        canvas->Pen()->SetColor(first);
        canvas->LineTo(right, top);
    }
    canvas->Pen()->SetColor(old);
}

// --- IHeader ---------------------------------------------------------------------------------

IHeader::IHeader(TComponent* owner) : TPanel(owner) {
    MouseTrackingInit();
}

IHeader::~IHeader() = default;

void IHeader::MouseTrackingInit() {
    MouseOver = false;
    Tracking = false;
    pressed_ = false;
}

// Every cut but bvLowered gets the raised colours, bvNone included, so Paint tests for bvNone
// before asking.
void IHeader::FetchBevelColors(TPanelBevel cut, TColor& top, TColor& bottom) {
    top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}

void IHeader::MouseOverDo(bool over) {
    if (MouseOver == over) return;
    // Set before the event and the repaint, because Background() picks the hover picture by this
    // flag.
    MouseOver = over;
    if (OnMouseOver) OnMouseOver(this, over);
    Repaint();
}

void IHeader::BeginTracking() {
    BeginMouseTracking(Handle(), Tracking);
}

void IHeader::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, Background(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case WM_SETTEXT:
        // The base class takes the new text first, so that the repaint draws the new caption.
        TPanel::WndProc(message);
        Repaint();
        return;
    case WM_MOVE:
    case WM_SIZE:
        TPanel::WndProc(message);
        InvalidateControlTree(this);
        return;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        LeaveOnlyMouseOver(this, message.Msg);
        break;
    case WM_LBUTTONDOWN:
        Repaint();
        TPanel::WndProc(message);
        if (ShowMenuImage && OnDoMenu) OnDoMenu(this, true);
        return;
    case WM_LBUTTONUP:
        // Toggled before the repaint, so the picture of the new state is drawn and OnExpand below
        // reports that same state.
        if (IsExpandBox) IsExpanded = !IsExpanded;
        Repaint();
        TPanel::WndProc(message);
        if (ShowCloseImage && OnDoClose) OnDoClose(this, true);
        if (IsExpandBox && OnExpand) OnExpand(this, IsExpanded);
        return;
    default:
        break;
    }
    TPanel::WndProc(message);
}

void IHeader::Paint() {
    // Without a BackPicture the base panel does all the painting, and no arrow, close or expand
    // picture is drawn.
    if (!HasPicture(BackPicture.Get())) {
        TPanel::Paint();
        return;
    }
    TCanvas* c = Canvas();
    ExcludeTransparentRichEdits(this, c->Handle());
    TRect r = ClientRect();
    PaintControlPicture(this, Background(), AlignToForm, c->Handle(), 0, 0, Color());
    TColor top;
    TColor bottom;
    if (BevelOuter() != bvNone) {
        FetchBevelColors(BevelOuter(), top, bottom);
        // Frame3D shrinks r by the bevel width, so the inner bevel and the caption land inside the
        // outer one.
        Frame3D(c, r, top, bottom, BevelWidth());
    }
    if (BevelInner() != bvNone) {
        FetchBevelColors(BevelInner(), top, bottom);
        Frame3D(c, r, top, bottom, BevelWidth());
    }
    AnsiString caption = Caption();
    if (!caption.IsEmpty()) {
        c->Font()->Assign(Font());
        c->Brush()->SetStyle(bsClear);
        const int h = c->TextHeight(caption);
        // Narrows r to the caption's line: with r from 0 to 24 and text 13 high, Top is 12 - 6 = 6
        // and Bottom 19. Arrow and picture are then centred on this line; with an empty caption
        // they use the full height.
        r.Top = (r.Top + r.Bottom) / 2 - h / 2;
        r.Bottom = r.Top + h;
        r.Left += 5;
        RECT text{r.Left, r.Top, r.Right, r.Bottom};
        DrawText(c->Handle(), caption.c_str(), -1, &text, DT_EXPANDTABS | DT_VCENTER);
        r.Left += c->TextWidth(caption) + 5;
    }
    if (ShowMenuImage)
        DrawArrowMark(c, false, r.Left + 4, (r.Top + r.Bottom) / 2, 8,
                      static_cast<TColor>(0xFFFFFF), static_cast<TColor>(0x808080));
    DPicture* picture = nullptr;
    if (IsExpandBox) picture = (IsExpanded ? ContractImage : ExpandImage).Get();
    // Assigned last, so that it overrides the expand box's choice.
    if (ShowCloseImage) picture = CloseImage.Get();
    if (HasPicture(picture)) {
        // With r from 50 to 200 and a picture 8 wide, x is (150 - 8) / 2 + 50 = 121.
        const int x = (r.Right - r.Left - picture->Width()) / 2 + r.Left;
        const int y = (r.Bottom - r.Top - picture->Height()) / 2 + r.Top;
        c->Draw(x, y, picture->Graphic());
    }
}

// --- IHeaderControl --------------------------------------------------------------------------

IHeaderControl::IHeaderControl(TComponent* owner) : THeaderControl(owner) {
    OnDrawSection = TDrawSectionEvent(this, &IHeaderControl::DDrawSection);
}

AnsiString FitSectionCaption(TCanvas* canvas, AnsiString caption, int room) {
    bool cut = false;
    while (canvas->TextWidth(caption) > room && caption.Length() > 1) {
        caption = caption.SubString(1, caption.Length() - 1);
        // Room for the dots is taken off once, at the first cut. With 10-pixel letters, 9-pixel
        // dots and room 48, "Subject" (70) leaves 39 for letters and ends as "Sub...".
        if (!cut) room -= canvas->TextWidth("...");
        cut = true;
    }
    if (cut) caption += "...";
    return caption;
}

RECT SectionTextRect(const TRect& section, bool pressed) {
    const int shift = pressed ? 1 : 0;
    return RECT{section.Left + 6 + shift, section.Top + shift, section.Right + shift,
                section.Bottom + shift};
}

void IHeaderControl::SetArrow(int section, int state) {
    if (section < 0 || section >= kArrowSections) return;
    // The state is kept even if no such section exists yet; it takes effect at the first
    // CheckOwnerDraw after the section is added.
    ArrowState[section] = state;
    CheckOwnerDraw();
}

void IHeaderControl::SetBColor(TColor color) {
    bcolor_ = color;
    CheckOwnerDraw();
}

// Must be called after BackPicture is assigned or sections are added, since neither runs it.
void IHeaderControl::CheckOwnerDraw() {
    for (int i = 0; i < Sections()->Count() && i < kArrowSections; ++i) {
        const bool own = ArrowState[i] != 0 || bcolor_ != clBtnFace || BackPicture != nullptr;
        Sections()->Items(i)->SetStyle(own ? hsOwnerDraw : hsText);
    }
    OnDrawSection = TDrawSectionEvent(this, &IHeaderControl::DDrawSection);
}

void IHeaderControl::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND &&
        EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color()))
        return;
    THeaderControl::WndProc(message);
}

void IHeaderControl::DDrawSection(THeaderControl* control, THeaderSection* section,
                                  const TRect& rect, bool pressed) {
    TCanvas* c = control->Canvas();
    c->Brush()->SetColor(bcolor_);
    if (HasPicture(BackPicture.Get()))
        TilePicture(BackPicture.Get(), c, 0, 0, rect.Left, rect.Top, rect.Right, rect.Bottom, this,
                    Color());
    else
        c->FillRect(rect);
    TRect r = rect;
    // A section may reach past the control; its caption and arrow are fitted to the part inside.
    if (r.Right > Width()) r.Right = Width();
    const int index = section->Index();
    const int state = index >= 0 && index < kArrowSections ? ArrowState[index] : 0;
    // Six pixels are kept free on each side. A section 60 wide has room 48, or 39 with an arrow.
    int room = r.Width() - 12;
    if (state != 0) room -= 9;
    const AnsiString caption = FitSectionCaption(c, section->Text(), room);
    RECT text = SectionTextRect(r, pressed);
    const TBrushStyle brush = c->Brush()->Style();
    // A clear brush keeps the text from filling its own background over the picture.
    if (HasPicture(BackPicture.Get())) c->Brush()->SetStyle(bsClear);
    DrawText(c->Handle(), caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
    c->Brush()->SetStyle(brush);
    // The arrow is placed from r, not from text, so it stays put while pressed. In a section 60
    // wide it spans 47 to 55, right of the caption's limit of 45.
    if (state != 0)
        DrawArrowMark(c, state == 1, r.Right - 9, (r.Top + r.Bottom) / 2, 8, ArrowColor1,
                      ArrowColor2);
}
