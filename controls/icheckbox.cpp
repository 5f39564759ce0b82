// The themed check box, radio button and group box (see icheckbox.h).
#include "controls/icheckbox.h"

#include <algorithm>
#include <cstring>

#include "controls/icommon.h"
#include "platform/win/messages.h"

namespace {

// The answer to the caption's colour request over a picture: drawn transparently.
void AnswerHollow(TMessage& message) {
    // For a colour request WParam carries the device context the caption is about to be drawn
    // with, and Result is the brush Windows paints behind it. The null brush paints nothing, so
    // the picture already there stays visible. It is a stock object and must not be deleted.
    SetBkMode(reinterpret_cast<HDC>(message.WParam), TRANSPARENT);
    message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

} // namespace

// --- ICheckBox -------------------------------------------------------------------------------

ICheckBox::ICheckBox(TComponent* owner) : TCheckBox(owner) {}

void ICheckBox::CreateParams(TCreateParams& params) {
    TCheckBox::CreateParams(params);
    // In this class LineCount is read only here, so it has to be set before the window is made; a
    // later change shows only once the window is made again.
    if (LineCount > 1) params.Style |= BS_MULTILINE | BS_TOP;
}

void ICheckBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        // A false answer means there was no picture or no device context. The message then goes on
        // to the class library's own erasing at the end of the procedure.
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case CN_CTLCOLORSTATIC:
        // The class library answers first, because AnswerHollow has to replace its Result; the
        // other way round its brush would cover the picture.
        TCheckBox::WndProc(message);
        if (HasPicture(BackPicture.Get())) AnswerHollow(message);
        return;
    case WM_SETTEXT:
    case CM_ENABLEDCHANGED:
        // The new text or state must be in place before the repaint. A transparently drawn caption
        // does not wipe what was there, so the whole control is painted again, background
        // included.
        TCheckBox::WndProc(message);
        Repaint();
        return;
    default:
        break;
    }
    TCheckBox::WndProc(message);
}

// --- IRadioButton ----------------------------------------------------------------------------

IRadioButton::IRadioButton(TComponent* owner) : TRadioButton(owner) {}

void IRadioButton::CreateParams(TCreateParams& params) {
    TRadioButton::CreateParams(params);
    if (LineCount > 1) params.Style |= BS_MULTILINE | BS_TOP;
}

// Needs a label, so callers check label_ first. The bounds are in the coordinates of the radio
// button's parent, which means the label lines up only when it has the same parent. A button at 30
// that is 150 wide puts its label at 47 with a width of 133.
void IRadioButton::PlaceLabel() {
    // 17 pixels stay free for the radio mark.
    label_->SetBounds(Left() + 17, Top(), Width() - 17, Height());
}

void IRadioButton::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case CN_CTLCOLORSTATIC:
        TRadioButton::WndProc(message);
        if (HasPicture(BackPicture.Get())) AnswerHollow(message);
        return;
    case WM_SETTEXT:
        // With a label the caption goes there and the button's own window gets an empty text,
        // otherwise the caption would show twice. A null text counts as empty. SetFLabel only
        // stores the pointer, so a caption set before it is not carried over to the label.
        if (label_) {
            label_->SetText(message.LParam ? reinterpret_cast<const char*>(message.LParam) : "");
            TMessage empty{WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""), 0};
            TRadioButton::WndProc(empty);
            message.Result = empty.Result;
            return;
        }
        break;
    case WM_GETTEXT:
        TRadioButton::WndProc(message);
        // WParam is the buffer's size including the closing zero, hence n - 1. With "Every day"
        // and a size of 5, k is min(9, 4) = 4: the buffer receives "Ever" and a zero, and Result
        // is 4. A null buffer or a size of zero keeps the class library's answer.
        if (label_ && message.LParam && static_cast<int>(message.WParam) > 0) {
            auto* buffer = reinterpret_cast<char*>(message.LParam);
            const int n = static_cast<int>(message.WParam);
            AnsiString text = label_->Text();
            const int k = std::min(text.Length(), n - 1);
            std::memcpy(buffer, text.c_str(), static_cast<size_t>(k));
            buffer[k] = '\0';
            message.Result = k;
        }
        return;
    case WM_SIZE:
    case WM_MOVE:
        TRadioButton::WndProc(message);
        // The label is a separate control that does not move along by itself, so each move or size
        // places it again from the button's bounds.
        if (label_) PlaceLabel();
        return;
    case CM_ENABLEDCHANGED:
        TRadioButton::WndProc(message);
        if (label_) label_->SetEnabled(Enabled());
        Repaint();
        return;
    default:
        break;
    }
    TRadioButton::WndProc(message);
}

// --- IGroupBox -------------------------------------------------------------------------------

IGroupBox::IGroupBox(TComponent* owner) : TGroupBox(owner) {}

void IGroupBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color())) return;
        break;
    case WM_MOVE:
    case WM_SIZE:
        TGroupBox::WndProc(message);
        // When the box moves, the part of the form's picture behind it and behind the controls
        // inside it changes, so the whole tree is painted again and not just the box.
        InvalidateControlTree(this);
        return;
    default:
        break;
    }
    TGroupBox::WndProc(message);
}

void IGroupBox::Paint() {
    if (!HasPicture(BackPicture.Get())) {
        TGroupBox::Paint();
        return;
    }
    TCanvas* c = Canvas();
    ExcludeTransparentRichEdits(this, c->Handle());
    c->Font()->Assign(Font());
    const int h = c->TextHeight("0");
    // The top line runs through the middle of the caption's first line: a text height of 16 puts
    // it at 7.
    TRect frame(0, h / 2 - 1, Width(), Height());
    AnsiString caption = Caption();
    RECT text{8, 0, 8, 0};
    const UINT flags = DT_SINGLELINE;
    HDC dc = c->Handle();
    // The clipping set below must not outlast the frame. It covers the caption's own rectangle, so
    // without RestoreDC the caption could not be drawn.
    const int saved = SaveDC(dc);
    if (!caption.IsEmpty()) {
        // DT_CALCRECT draws nothing; it only widens the rectangle from its left edge at 8 to fit
        // the caption, which gives the gap its size.
        DrawText(dc, caption.c_str(), -1, &text, flags | DT_CALCRECT);
        // The frame line stops short of the caption.
        ExcludeClipRect(dc, text.left - 3, text.top, text.right + 3, text.bottom);
    }
    c->Brush()->SetStyle(bsSolid);
    // The etched look is two frames one pixel apart, the light one lower right and the dark one
    // upper left. The dark one comes second so that it wins where they cross. In a box 300 wide
    // the light frame spans 1 to 300 and the dark one 0 to 299.
    if (Ctl3D) {
        frame.Left += 1;
        frame.Top += 1;
        c->Brush()->SetColor(clBtnHighlight);
        c->FrameRect(frame);
        frame = TRect(frame.Left - 1, frame.Top - 1, frame.Right - 1, frame.Bottom - 1);
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(frame);
    } else {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(frame);
    }
    RestoreDC(dc, saved);
    if (caption.IsEmpty()) return;
    c->Brush()->SetColor(Color());
    // A clear brush keeps the text from filling its background over the picture.
    c->Brush()->SetStyle(bsClear);
    DrawText(c->Handle(), caption.c_str(), -1, &text, flags);
}
