// The themed check box, radio button and group box: the class library's controls made to show
// the background picture (formpaint.h) behind them, their captions drawn transparently, and
// repainted at once when their caption or enabled state changes so that no old text stays on
// the picture. Check boxes and radio buttons laid out for more than one line (LineCount) wrap
// their caption and align it to the top. A radio button may show its caption in a static text
// (Label) placed 17 pixels right of its own left edge, leaving its own text empty. The group
// box draws its frame and caption over the picture, the frame line stopping 3 pixels before
// and after the caption.
//
// Pictures are held by counted references (dpicture.h). User-interface thread only.
#pragma once

#include "controls/formpaint.h"
#include "controls/iedit.h"
#include "platform/vcl/stdctrls.h"

class ICheckBox : public TCheckBox {
  public:
    explicit ICheckBox(TComponent* owner);
    // Published: the caption lines the check box is laid out for.
    int LineCount = 1;
    DPictureRef BackPicture;
    bool AlignToForm = true;
    void WndProc(TMessage& message) override;

  protected:
    void CreateParams(TCreateParams& params) override;
};

class IRadioButton : public TRadioButton {
  public:
    explicit IRadioButton(TComponent* owner);
    int LineCount = 1;
    DPictureRef BackPicture;
    bool AlignToForm = true;
    IStaticText* Label() const { return label_; }
    // The static text that shows the caption (none allowed).
    void SetFLabel(IStaticText* label) { label_ = label; }
    void WndProc(TMessage& message) override;

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    void PlaceLabel();
    IStaticText* label_ = nullptr;
};

class IGroupBox : public TGroupBox {
  public:
    explicit IGroupBox(TComponent* owner);
    DPictureRef BackPicture;
    bool AlignToForm = true;
    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;
};
