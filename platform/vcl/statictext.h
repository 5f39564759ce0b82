// The static text: a text with a window of its own (unlike TLabel, which is drawn on its
// parent). Its erase fills it with Color (WM_ERASEBKGND, controls.h); Paint then writes the
// caption over what the erase left, in the font, from the top-left corner (or centred or
// right-justified by Alignment). With AutoSize (the default) it takes the size of its text.
// Events: OnClick from the user or Click(); none on changes made by code.
#pragma once

#include "platform/vcl/stdctrls.h"

class TStaticText : public TCustomControl {
  public:
    explicit TStaticText(TComponent* owner);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

  protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;

  private:
    void AdjustSize();
    bool auto_size_ = true;
    TAlignment alignment_ = taLeftJustify;
};
