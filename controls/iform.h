// The base form of every window of the program: an optional background picture, painted on the
// grid that the form's controls continue (formpaint.h), repainting of the whole control tree
// on a resize while it has one, and DoLang, the method that puts the form's texts into the
// current language.
//
// The runtime's hidden forms (runtime/instance.h) derive from it, and the runtime sits below
// the control library: so this header stays complete in itself (no .cpp), and the runtime
// includes it without linking the control library.
#pragma once

#include "controls/formpaint.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/forms.h"

// Every visible windowed control of the tree is repainted at once, erasing included, so that
// aligned and centred backgrounds follow a new size. A rich edit paints its own background: it
// gets its drawing switched off and on and a repaint instead.
inline void RepaintControlTree(TControl* control) {
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win || !win->Visible()) return;
    if (dynamic_cast<TRichEdit*>(win)) {
        win->Perform(WM_SETREDRAW, FALSE, 0);
        win->Perform(WM_SETREDRAW, TRUE, 0);
        win->Repaint();
    } else {
        win->Invalidate();
        win->Update();
    }
    for (int i = 0; i < win->ControlCount(); i++)
        RepaintControlTree(win->Controls(i));
}

// Calls PaintPictureAligned (formpaint.h) with the same arguments.
inline void PaintFormPicture(TForm* form, DPicture* picture, HDC dc, TWinControl* control,
                             bool align, int x, int y, TColor fill) {
    PaintPictureAligned(form, picture, dc, control, align, x, y, fill);
}

class TIForm : public TForm {
  public:
    // A form with the given owner (none for hidden forms) and no background picture.
    explicit TIForm(TComponent* owner) : TForm(owner) {}
    // The picture behind the client area, or none. The form holds a reference of its own, so
    // a colour scheme change that lets go of its pictures never frees the one shown here.
    DPictureRef BackPicture;
    // Puts the form's texts into the current language and lays the controls out again: true
    // from the form's own constructor, false when every open window is translated again (no
    // form treats the two differently). The base form has no texts.
    virtual void DoLang(bool) {}

    // WM_ERASEBKGND paints the picture on the form's grid (the window's outer corner in client
    // coordinates), else the default erase; WM_SIZE repaints the control tree after the
    // default handling while a picture is set.
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_ERASEBKGND && HasPicture(BackPicture.Get()) && message.WParam) {
            TPoint origin = ClientOrigin();
            PaintFormPicture(this, BackPicture.Get(), reinterpret_cast<HDC>(message.WParam),
                             nullptr, false, Left() - origin.x, Top() - origin.y, Color());
            message.Result = 1;
            return;
        }
        TForm::WndProc(message);
        if (message.Msg == WM_SIZE && BackPicture) RepaintControlTree(this);
    }
};
