// The themed combo box (see icombobox.h).
#include "controls/icombobox.h"

#include <algorithm>

#include "controls/icommon.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"
#include "platform/win/messages.h"

IComboBox::IComboBox(TComponent* owner) : TComboBox(owner) {
    // This takes the box's single OnDropDown slot: a window that assigns its own handler loses the
    // fitting unless that handler calls MyOnDropDown.
    OnDropDown = TNotifyEvent(this, &IComboBox::MyOnDropDown);
}

void IComboBox::SetBColor(TColor color) {
    HighlightColor = color;
    CheckMyOwnerDraw();
}

void IComboBox::SetFColor(TColor color) {
    HighlightTextColor = color;
    CheckMyOwnerDraw();
}

void IComboBox::SetDColor(TColor color) {
    DisabledTextColor = color;
    CheckMyOwnerDraw();
}

void IComboBox::SetMyOwnerDraw(bool on) {
    const TDrawItemEvent mine(this, &IComboBox::MyDrawItem);
    if (on) {
        if (!OnDrawItem) OnDrawItem = mine;
    } else if (OnDrawItem == mine) {
        OnDrawItem = TDrawItemEvent();
    }
}

void IComboBox::CreateParams(TCreateParams& params) {
    TComboBox::CreateParams(params);
    // Style is chosen after construction, so the decision waits until the window is made. The
    // owner-draw style is added even when a window's own OnDrawItem was kept, since that handler
    // needs it too.
    if (Style() == csDropDown || Style() == csDropDownList) {
        SetMyOwnerDraw(true);
        params.Style |= CBS_OWNERDRAWFIXED;
    }
}

void IComboBox::MyDrawItem(TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (state & odSelected) {
        c->Font()->SetColor(HighlightTextColor);
        c->Brush()->SetColor(HighlightColor);
    }
    // Comes after the selected case so that it wins: an item both selected and disabled has the
    // highlight background with the disabled text colour.
    if (state & odDisabled) c->Font()->SetColor(DisabledTextColor);
    DrawBackground(c, rect, state);
    // An index of -1, as for a box with nothing selected, gets its background but no text.
    if (index >= 0 && index < Items()->Count())
        c->TextOut(rect.Left + 2, rect.Top, Items()->Get(index));
}

void IComboBox::DrawBackground(TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
    if (BackPicture) {
        DPicture* picture = (state & odSelected) && HighlightBackPicture
                                ? HighlightBackPicture.Get()
                                : BackPicture.Get();
        // Without AlignToForm no control is passed, and the tiles then start at the canvas's own
        // origin instead of the form's corner.
        TilePicture(picture, canvas, 0, 0, rect.Left, rect.Top, rect.Right, rect.Bottom,
                    AlignToForm ? this : nullptr, Color());
        canvas->Brush()->SetStyle(bsClear);
    } else {
        canvas->FillRect(rect);
    }
}

void IComboBox::MyInvalidateSoon() {
    // Posted, so the redraw comes after the message now being handled. HandleAllocated is asked
    // first because reading Handle would make the window.
    if (BackPicture && HandleAllocated()) PostMessage(Handle(), WM_MYINVALIDATE, 0, 0);
}

void IComboBox::MyInvalidateNow() {
    if (BackPicture && HandleAllocated()) SendMessage(Handle(), WM_MYINVALIDATE, 0, 0);
}

void IComboBox::MyOnDropDown(TObject*) {
    const int screen = Screen->Height();
    const int top = ClientToScreen(TPoint(0, 0)).y;
    const int bottom = ClientToScreen(TPoint(0, Height())).y;
    // Takes the larger of the room below and above, less 5 pixels. On a screen 600 high, a box
    // from 400 to 424 has 176 below and 400 above, so 395 / 16 gives 24 items. The least item
    // height of 10 also rules out a division by zero, and the list gets at least 10 items even
    // where they do not fit.
    int room = screen - bottom;
    if (top > room) room = top;
    room -= 5;
    const int item_height = std::max(10, ItemHeight);
    DropDownCount = std::clamp(room / item_height, 10, 1000);
}

void IComboBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case WM_KEYDOWN:
        TComboBox::WndProc(message);
        MyInvalidateSoon();
        return;
    case WM_MYINVALIDATE:
        // This only marks the box and its frame as needing paint; the drawing follows with the
        // next paint message, even when the request was sent and not posted.
        if (BackPicture) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return;
    case CN_CTLCOLOREDIT:
        // The class library goes first because its text colour, background mode and brush are
        // replaced below.
        TComboBox::WndProc(message);
        if (HasPicture(BackPicture.Get())) {
            HDC dc = reinterpret_cast<HDC>(message.WParam);
            SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
            SetBkMode(dc, TRANSPARENT);
            message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        return;
    default:
        break;
    }
    TComboBox::WndProc(message);
}
