// The themed push button (see ibutton.h).
#include "controls/ibutton.h"

#include "controls/icommon.h"

#include <string>

// Draws the themed push button and follows the mouse for its hover look. WndProc is the entry: it
// hands a draw request to MyDrawButton112 when the button differs from the standard look, and
// otherwise to TBitBtn. The drawing goes from back to front: picture, edges, face colour, focus
// rectangle, images, caption. Each image narrows the rectangle left for what follows. The mouse
// messages keep MouseOver and Tracking up to date, and the drawing reads MouseOver to choose its
// pictures.
IButton::IButton(TComponent* owner) : TBitBtn(owner) {}

void IButton::SetButtonSelected(bool selected) {
    button_selected_ = selected;
    Repaint();
}

// Longer marks are tried before shorter ones, or "<< Back" would lose only "<" and keep the rest.
// The first match returns, so "<< Both >>" becomes "Both >>". Positions count from 1, and a count
// of n past the end just takes the rest.
AnsiString IButton::CaptionTrim(const AnsiString& caption) {
    const int n = caption.Length();
    auto starts = [&](const char* s) { return caption.Pos(s) == 1; };
    auto ends = [&](const char* s) {
        const int k = static_cast<int>(std::char_traits<char>::length(s));
        // The length test comes first so that a caption shorter than the mark never gives a start
        // position below 1.
        return n >= k && caption.SubString(n - k + 1, k) == s;
    };
    if (starts("<< ")) return caption.SubString(4, n);
    if (starts("<<") || starts("< ")) return caption.SubString(3, n);
    if (starts("<")) return caption.SubString(2, n);
    if (ends(" >>")) return caption.SubString(1, n - 3);
    if (ends(">>") || ends(" >")) return caption.SubString(1, n - 2);
    if (ends(">")) return caption.SubString(1, n - 1);
    return caption;
}

// Falls back to the normal picture, which may be none, so callers test the result with HasPicture.
DPicture* IButton::ChooseImage(DPicture* normal, DPicture* highlight, DPicture* disabled) {
    if (Enabled() && MouseOver && HasPicture(highlight)) return highlight;
    if (!Enabled() && HasPicture(disabled)) return disabled;
    return normal;
}

void IButton::MyDrawButton112(DRAWITEMSTRUCT* item, TColor back, TColor text, TColor disabled_a,
                              TColor disabled_b) {
    TCanvas canvas;
    canvas.SetHandle(item->hDC);
    canvas.Font()->Assign(Font());
    HDC dc = item->hDC;
    const bool pressed = button_selected_ || (item->itemState & ODS_SELECTED);
    DPicture* background = BackPicture.Get();
    if (Enabled() && MouseOver && HoverBackPicture) background = HoverBackPicture.Get();
    // The picture's grid shifts by one pixel either way, so the face moves two pixels between
    // raised and pressed, as far as the caption does.
    const int d = pressed ? 1 : -1;
    const bool painted = PaintControlPicture(this, background, AlignToForm, dc, d, d, Color());
    canvas.Brush()->SetColor(back);
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Handle();
    RECT r = item->rcItem;
    // Over a painted picture the edges must leave the middle alone, or DrawEdge would fill it and
    // hide the picture.
    const UINT middle = painted ? 0 : BF_MIDDLE;
    if (pressed) {
        DrawEdge(dc, &r, BDR_SUNKENINNER, BF_TOPLEFT);
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_BOTTOMRIGHT);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        DrawEdge(dc, &r, BDR_SUNKENOUTER, middle | BF_TOPLEFT);
    } else {
        // Each call draws two sides, and the rectangle then shrinks on just those sides, so the
        // next line lies inside the last.
        DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_SOFT | BF_BOTTOMRIGHT);
        r.right -= 1;
        r.bottom -= 1;
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_SOFT | BF_TOPLEFT);
        r.left += 1;
        r.top += 1;
        DrawEdge(dc, &r, BDR_RAISEDINNER, middle | BF_SOFT | BF_BOTTOMRIGHT);
    }
    // Both branches leave the same face: a 120 by 30 button gives (2, 2) to (118, 28).
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (!painted) canvas.FillRect(TRect(r.left, r.top, r.right, r.bottom));
    if (item->itemState & ODS_FOCUS) {
        // Measured from the item's rectangle and not from the text's, so it stays in place when
        // the button is pressed.
        RECT focus{item->rcItem.left + 4, item->rcItem.top + 4, item->rcItem.right - 4,
                   item->rcItem.bottom - 4};
        DrawFocusRect(dc, &focus);
    }
    RECT t{item->rcItem.left + 1, item->rcItem.top + 1, item->rcItem.right - 2,
           item->rcItem.bottom - 2};
    if (pressed) {
        t.left += 2;
        t.top += 2;
        t.right += 2;
        t.bottom += 2;
    }
    // A clear brush lets the text be drawn without a filled box behind it.
    canvas.Brush()->SetStyle(bsClear);
    const int m = CompactWidth ? 1 : 4;
    bool drew_image = false;
    DPicture* image =
        ChooseImage(ImagePicture.Get(), ImageHighlightPicture.Get(), ImageDisabledPicture.Get());
    if (HasPicture(image)) {
        // With a 120 by 30 button, a 10 by 10 image and m = 4, y is (1 + 28) / 2 - 5 = 9. At the
        // left the image covers x from 5 to 15, and t.left becomes 15.
        const int y = (t.top + t.bottom) / 2 - image->Height() / 2;
        if (ImageAlignRight) {
            canvas.Draw(t.right - m - image->Width(), y, image->Graphic());
            t.right -= image->Width() + 4;
        } else {
            canvas.Draw(t.left + m, y, image->Graphic());
            t.left += image->Width() + m;
        }
        drew_image = true;
    }
    image = ChooseImage(ImageRightPicture.Get(), ImageRightHighlightPicture.Get(),
                        ImageRightDisabledPicture.Get());
    if (HasPicture(image)) {
        const int y = (t.top + t.bottom) / 2 - image->Height() / 2;
        // Uses the already narrowed t.right, so it lands to the left of a first image that was
        // aligned right.
        canvas.Draw(t.right - m - image->Width(), y, image->Graphic());
        t.right -= image->Width() + m;
        drew_image = true;
    }
    AnsiString caption = Caption();
    if (drew_image) {
        if (caption == ">>" || caption == "<<" || caption == ">" || caption == "<")
            caption = "";
        else
            caption = CaptionTrim(caption);
    }
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (item->itemState & ODS_DISABLED) {
        // The copy one pixel lower right goes first; the second text must cover it to look
        // embossed.
        RECT lower{t.left + 1, t.top + 1, t.right + 1, t.bottom + 1};
        canvas.Font()->SetColor(disabled_a);
        DrawText(canvas.Handle(), caption.c_str(), -1, &lower, flags);
        canvas.Font()->SetColor(disabled_b);
        DrawText(canvas.Handle(), caption.c_str(), -1, &t, flags);
    } else {
        canvas.Font()->SetColor(text);
        DrawText(canvas.Handle(), caption.c_str(), -1, &t, flags);
    }
    // The context came with the item, so the canvas lets go of it before it is destroyed.
    canvas.SetHandle(nullptr);
}

void IButton::BeginTracking() {
    BeginMouseTracking(Handle(), Tracking, true, HoverTime);
}

void IButton::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        // The drawing covers the whole button.
        if (HasPicture(BackPicture.Get())) {
            message.Result = 1;
            return;
        }
        break;
    case WM_MOUSEMOVE:
        // Only the first move over the button repaints; later moves just make sure that a request
        // is armed.
        if (HoverBackPicture && LoadTrackMouseEvent()) {
            const bool was = MouseOver;
            MouseOver = true;
            if (!was) Repaint();
            BeginTracking();
        }
        break;
    case WM_MOUSEHOVER:
        // Cleared first, since BeginTracking does nothing while a request counts as armed.
        Tracking = false;
        BeginTracking();
        break;
    case WM_MOUSELEAVE:
        Tracking = false;
        MouseOver = false;
        Repaint();
        break;
    case CN_DRAWITEM:
        // Includes the picture test of WM_ERASEBKGND, so a button whose erase was skipped is also
        // drawn here.
        if (button_selected_ || BackgroundColor != clBtnFace || Font()->Color() != clWindowText ||
            HasPicture(BackPicture.Get())) {
            MyDrawButton112(reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam), BackgroundColor,
                            Font()->Color(), DisabledColorA, DisabledColorB);
            message.Result = TRUE;
            return;
        }
        break;
    default:
        break;
    }
    TBitBtn::WndProc(message);
}
