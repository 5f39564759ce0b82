// The themed list box (see ilistbox.h).
#include "controls/ilistbox.h"

#include "controls/icommon.h"
#include "platform/vcl/gdi.h"

// Draws list items in chosen highlight colours over a picture that scrolls with them. The setters
// store a value and let CheckMyOwnerDraw switch between standard and owner drawing. While
// MyDrawItem is the handler, it sets font and brush, has DrawBackground paint behind the item,
// then writes the text. Fields assigned directly do not switch the mode.
IListBox::IListBox(TComponent* owner) : TListBox(owner) {}

void IListBox::SetBColor(TColor color) {
    HighlightColor = color;
    CheckMyOwnerDraw();
}

void IListBox::SetFColor(TColor color) {
    HighlightTextColor = color;
    CheckMyOwnerDraw();
}

void IListBox::SetBImage(DPicture* picture) {
    BackPicture = picture;
    CheckMyOwnerDraw();
}

void IListBox::SetHImage(DPicture* picture) {
    HighlightBackPicture = picture;
    CheckMyOwnerDraw();
}

void IListBox::SetPathEllipsis(bool on) {
    PathEllipsis = on;
    CheckMyOwnerDraw();
}

void IListBox::CheckMyOwnerDraw() {
    // Comparing with this closure tells the list's own handler from one a window installed.
    const TDrawItemEvent mine(this, &IListBox::MyDrawItem);
    if (HighlightColor != clHighlight || HighlightTextColor != clHighlightText || BackPicture ||
        PathEllipsis) {
        if (!OnDrawItem) OnDrawItem = mine;
        // Set even when a window's own handler stays in place, so that handler is called too.
        SetStyle(lbOwnerDrawFixed);
    } else if (OnDrawItem == mine) {
        OnDrawItem = TDrawItemEvent();
        SetStyle(lbStandard);
    }
}

// Used for both the text colours and the background, so that the two agree.
bool IListBox::ShowsSelected(TOwnerDrawState state) {
    return (state & odSelected) && (!HideSelection || Focused());
}

void IListBox::MyDrawItem(TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    // DrawBackground may have left the brush clear after the previous item.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (ShowsSelected(state)) {
        c->Font()->SetColor(HighlightTextColor);
        c->Brush()->SetColor(HighlightColor);
    }
    DrawBackground(this, rect, state);
    AnsiString text = Items()->Get(index);
    if (PathEllipsis) {
        RECT r{rect.Left + 5, rect.Top, rect.Right - 5, rect.Bottom};
        DrawText(c->Handle(), text.c_str(), -1, &r, DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_NOPREFIX);
    } else {
        c->TextOut(rect.Left + 5, rect.Top, text);
    }
}

void IListBox::DrawBackground(TWinControl*, const TRect& rect, TOwnerDrawState state) {
    TCanvas* c = Canvas();
    DPicture* picture = BackPicture.Get();
    if (ShowsSelected(state)) {
        picture = HighlightBackPicture.Get();
        // An untiled highlight picture is dropped, and the item is filled with HighlightColor
        // instead.
        if (picture && !picture->Tiled) picture = nullptr;
    }
    if (HasPicture(picture)) {
        // With item 3 on top and items 16 high the shift is -48; WM_ERASEBKGND uses the same
        // shift, so items and erased area join up.
        TilePicture(picture, c, 0, ScrollShift(), rect.Left, rect.Top, rect.Right, rect.Bottom,
                    AlignToForm ? this : nullptr, Color());
        c->Brush()->SetStyle(bsClear);
    } else {
        c->FillRect(rect);
    }
}

void IListBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, ScrollShift(),
                             Color()))
            return;
        break;
    case WM_PAINT:
        // Nothing to draw over the picture: an empty list draws no focus frame over it.
        if (BackPicture && Items()->Count() == 0) {
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TListBox::WndProc(message);
}
