// The themed edits and labels (see iedit.h).
#include "controls/iedit.h"

#include "controls/icommon.h"
#include "controls/mouseover.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
#include "platform/win/messages.h"

namespace {

// The colour answer of an edit over a picture: its text drawn transparently.
void AnswerHollow(TMessage& message, const TColor* text) {
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    // With no text colour given, the context keeps the one the inherited handling left in it; the
    // callers run that handling first.
    if (text) SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(*text)));
    SetBkMode(dc, TRANSPARENT);
    // The answer to a colour message is the brush for the background. The null brush paints
    // nothing, so the picture stays, and as a stock object it needs no deleting.
    message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

} // namespace

// --- IEdit -----------------------------------------------------------------------------------

IEdit::IEdit(TComponent* owner) : TEdit(owner) {}

void IEdit::MyInvalidateSoon() {
    if (BackPicture && HandleAllocated()) PostMessage(Handle(), WM_MYINVALIDATE, 0, 0);
}

// Draws through GetDC, not BeginPaint: the update region stays invalid, so the inherited WM_PAINT
// handling that follows still draws the text over this background. The context is not clipped to
// that region, so the whole client area is covered.
void IEdit::MyDraw() {
    HWND window = Handle();
    HDC dc = GetDC(window);
    if (!dc) return;
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    if (HasPicture(BackPicture.Get())) {
        TCanvas canvas;
        canvas.SetHandle(dc);
        TilePicture(BackPicture.Get(), &canvas, 0, 0, r.left, r.top, r.right, r.bottom, this,
                    Color());
        // The context goes back through ReleaseDC, so the canvas gives it up before it is
        // destroyed.
        canvas.SetHandle(nullptr);
        SetBkMode(dc, TRANSPARENT);
    } else {
        // BackPicture can be set while HasPicture is false. WM_ERASEBKGND has then been answered
        // as done without painting, so the plain colour has to be laid down here.
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color())));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ReleaseDC(window, dc);
}

void IEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        if (BackPicture) MyDraw();
        break;
    case WM_ERASEBKGND:
        if (BackPicture) {
            // Result 1 reports the background as erased although nothing is painted yet; MyDraw
            // lays it down at WM_PAINT.
            message.Result = 1;
            MyInvalidateSoon();
            return;
        }
        break;
    case WM_SETTEXT:
        // Posting ahead of the inherited handling is enough: the message waits in the queue while
        // the new text is set.
        MyInvalidateSoon();
        break;
    case WM_KEYDOWN:
    case EM_SETSEL:
        TEdit::WndProc(message);
        MyInvalidateSoon();
        return;
    case WM_MYINVALIDATE:
        // Without RDW_ERASE this redraw asks for no WM_ERASEBKGND. The handling of that message
        // posts WM_MYINVALIDATE again, so adding the flag would keep the edit redrawing without
        // end.
        if (BackPicture) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return;
    case CN_CTLCOLOREDIT:
    case WM_CTLCOLOREDIT: {
        TEdit::WndProc(message);
        TColor text = Font()->Color();
        if (HasPicture(BackPicture.Get())) AnswerHollow(message, &text);
        return;
    }
    // A read-only or disabled edit asks for its colours with the static message; the text colour
    // is then left as the inherited handling chose it.
    case CN_CTLCOLORSTATIC:
    case WM_CTLCOLORSTATIC:
        TEdit::WndProc(message);
        if (HasPicture(BackPicture.Get())) AnswerHollow(message, nullptr);
        return;
    default:
        break;
    }
    TEdit::WndProc(message);
}

// --- IMemo -----------------------------------------------------------------------------------

IMemo::IMemo(TComponent* owner) : TMemo(owner) {}

void IMemo::MyInvalidateSoon() {
    if (BackPicture && HandleAllocated()) PostMessage(Handle(), WM_MYINVALIDATE, 0, 0);
}

// SendMessage has the area invalidated before it returns; the painting itself still waits for the
// next WM_PAINT.
void IMemo::MyInvalidateNow() {
    if (BackPicture && HandleAllocated()) SendMessage(Handle(), WM_MYINVALIDATE, 0, 0);
}

void IMemo::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        if (RedrawSuspended) return;
        break;
    case WM_ERASEBKGND:
        if (RedrawSuspended) {
            message.Result = 1;
            return;
        }
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case WM_VSCROLL:
        if (BackPicture) {
            RedrawSuspended = true;
            // The edit control scrolls by moving pixels already on the screen, which would drag
            // the picture along with the text, so redrawing is off while the position changes.
            Perform(WM_SETREDRAW, FALSE, 0);
            TMemo::WndProc(message);
            Perform(WM_SETREDRAW, TRUE, 0);
            // Cleared before MyInvalidateNow, since the WM_MYINVALIDATE handling does nothing
            // while the flag is set.
            RedrawSuspended = false;
        } else {
            TMemo::WndProc(message);
        }
        MyInvalidateNow();
        return;
    case WM_SETTEXT:
    case WM_HSCROLL:
    case EM_LINESCROLL:
        MyInvalidateSoon();
        break;
    case WM_KEYDOWN:
    case EM_SETSEL:
    case EM_SCROLLCARET:
    case WM_USER + 222: // EM_SETSCROLLPOS
    case 0x0118:        // the system's caret and selection timer
        TMemo::WndProc(message);
        MyInvalidateSoon();
        return;
    case WM_MYINVALIDATE:
        if (BackPicture && !RedrawSuspended)
            RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return;
    case CN_CTLCOLOREDIT: {
        TMemo::WndProc(message);
        if (HasPicture(BackPicture.Get())) {
            TColor text = Font()->Color();
            AnswerHollow(message, &text);
        }
        return;
    }
    case CN_CTLCOLORSTATIC:
        TMemo::WndProc(message);
        if (BackPicture) AnswerHollow(message, nullptr);
        return;
    default:
        break;
    }
    TMemo::WndProc(message);
}

// --- ILabel ----------------------------------------------------------------------------------

ILabel::ILabel(TComponent* owner) : TLabel(owner) {}

// A label has no window of its own: its old text lies in the parent's pixels, so the parent is
// invalidated over the label's rectangle, erasing included. Nothing happens unless the topmost
// parent is a form or a frame.
void ILabel::RepaintBehind() {
    TWinControl* parent = Parent();
    if (!parent) return;
    TWinControl* top = parent;
    while (top->Parent())
        top = top->Parent();
    if (!dynamic_cast<TForm*>(top) && !dynamic_cast<TFrame*>(top)) return;
    if (parent->HandleAllocated()) {
        RECT r{Left(), Top(), Left() + Width(), Top() + Height()};
        InvalidateRect(parent->Handle(), &r, TRUE);
    }
    Repaint();
}

void ILabel::WndProc(TMessage& message) {
    // The inherited handling comes first, so that RepaintBehind works from the text and bounds it
    // leaves.
    TLabel::WndProc(message);
    if (message.Msg == WM_SETTEXT || message.Msg == WM_WINDOWPOSCHANGED ||
        message.Msg == CM_ENABLEDCHANGED)
        RepaintBehind();
}

// --- IStaticText -----------------------------------------------------------------------------

IStaticText::IStaticText(TComponent* owner) : TStaticText(owner) {}

void IStaticText::InvalidateNow() {
    if (!Visible() || !Parent() || !HandleAllocated()) return;
    InvalidateRect(Handle(), nullptr, TRUE);
    Update();
}

void IStaticText::MouseOverDo(bool over) {
    if (MouseOver == over) return;
    // Set before the calls below, so that a handler reading MouseOver finds the new state.
    MouseOver = over;
    LocalMouseOver(over);
    if (OnMouseOver) OnMouseOver(this, over);
    Repaint();
}

void IStaticText::LocalMouseOver(bool over) {
    if (!UrlStyle) return;
    TFontStyles style = Font()->Style();
    if (over)
        style << fsUnderline;
    else
        style >> fsUnderline;
    Font()->SetStyle(style);
    if (Visible() && HandleAllocated()) {
        InvalidateRect(Handle(), nullptr, TRUE);
        Update();
    }
}

void IStaticText::BeginTracking() {
    BeginMouseTracking(Handle(), Tracking);
}

void IStaticText::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case CN_CTLCOLORSTATIC:
        TStaticText::WndProc(message);
        if (HasPicture(BackPicture.Get())) AnswerHollow(message, nullptr);
        return;
    case WM_SETTEXT:
    case CM_TEXTCHANGED:
        TStaticText::WndProc(message);
        InvalidateNow();
        // The link colour is applied here, on a text change; setting UrlStyle or UrlColor alone
        // does not recolour a text already shown.
        if (UrlStyle) Font()->SetColor(UrlColor);
        return;
    case CM_ENABLEDCHANGED:
        TStaticText::WndProc(message);
        InvalidateNow();
        return;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        LeaveOnlyMouseOver(this, message.Msg);
        break;
    default:
        break;
    }
    TStaticText::WndProc(message);
}
