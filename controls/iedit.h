// The themed edits and labels: the single-line edit IEdit, the memo IMemo, the label ILabel
// and the static text IStaticText, made to work over the background pictures (formpaint.h).
//
// Edits and memos draw their text transparently over the picture and have themselves redrawn
// whole, picture first, after every change that the edit control would paint only in part:
// they post WM_MYINVALIDATE (icommon.h) to themselves, so that the redraw comes after the edit
// control's own painting. An edit or memo without a picture never posts it. Labels and static
// texts have the picture behind them painted again when their text, place or enabled state
// changes, so that no old text stays on it. A static text can look like a link (UrlStyle:
// UrlColor, underlined while the mouse is over it; needs TrackMouseEvent, icommon.h).
//
// Pictures are held by counted references (dpicture.h). User-interface thread only.
#pragma once

#include "controls/formpaint.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/stdctrls.h"

using TMouseOverEvent = Closure<void(TObject* sender, bool over)>;

class IEdit : public TEdit {
  public:
    explicit IEdit(TComponent* owner);
    // Always aligned to the top form.
    DPictureRef BackPicture;

    // Posts WM_MYINVALIDATE to the edit while it has a picture.
    void MyInvalidateSoon();
    // Paints the edit's background (the picture, or the edit's colour) on its window.
    void MyDraw();
    void WndProc(TMessage& message) override;
};

class IMemo : public TMemo {
  public:
    explicit IMemo(TComponent* owner);
    DPictureRef BackPicture;
    bool AlignToForm = true;
    // True only while a vertical scroll runs with redrawing off.
    bool RedrawSuspended = false;

    void MyInvalidateSoon();
    // As MyInvalidateSoon, but handled before it returns.
    void MyInvalidateNow();
    void WndProc(TMessage& message) override;
};

class ILabel : public TLabel {
  public:
    explicit ILabel(TComponent* owner);
    void WndProc(TMessage& message) override;

  private:
    void RepaintBehind();
};

class IStaticText : public TStaticText {
  public:
    explicit IStaticText(TComponent* owner);
    // Published.
    bool UrlStyle = false;
    TColor UrlColor = static_cast<TColor>(0xFF0000);
    TMouseOverEvent OnMouseOver;

    DPictureRef BackPicture;
    bool AlignToForm = true;
    bool MouseOver = false;
    bool Tracking = false;

    // Sets MouseOver; on a change runs LocalMouseOver, reports OnMouseOver and repaints.
    void MouseOverDo(bool over);
    // A link is underlined while the mouse is over it.
    void LocalMouseOver(bool over);
    // Arms a leave request unless one is armed.
    void BeginTracking();
    void WndProc(TMessage& message) override;

  private:
    void InvalidateNow();
};
