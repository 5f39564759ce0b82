// The static text: a text with a window of its own (unlike TLabel, which is drawn on its
// parent). TCustomStaticText is the class; TStaticText the one that forms place.
//
// Painting follows a static control: the erase fills it with Color (WM_ERASEBKGND,
// controls.h); then, as it paints, the control asks for its colours with CN_CTLCOLORSTATIC
// (ctlmsgs.h), WPARAM the context, which holds the font colour as text colour, Color as
// background colour and the opaque background mode. An answer of a brush other than the
// hollow stock brush fills the control with it first; the default answer (0) and the hollow
// brush keep what the erase left. The border (BorderStyle) and the caption follow, the
// caption in the context's text colour and background mode as the answer left them, 1 pixel
// inside the border, from the top-left corner (or centred or right-justified by Alignment);
// a line break starts a new line. A disabled static text shows its caption embossed:
// clBtnHighlight one pixel right and down, clBtnShadow over it.
//
// With ShowAccelChar (the default) an ampersand underlines the character after it and "&&"
// shows one ampersand; without it every ampersand is shown. With AutoSize (the default) the
// control takes the size of its caption so shown, plus the border.
//
// Events: OnClick from the user's click or Click(), OnMouseEnter and OnMouseLeave as the
// pointer comes and goes (controls.h); none on changes made by code.
#pragma once

#include "platform/vcl/stdctrls.h"

enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

class TCustomStaticText : public TCustomControl {
  public:
    explicit TCustomStaticText(TComponent* owner);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    // sbsSingle: a 1-pixel frame in clWindowFrame; sbsSunken: a 1-pixel sunken edge
    // (clBtnShadow above and left, clBtnHighlight below and right).
    TStaticBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TStaticBorderStyle style);
    bool ShowAccelChar() const { return show_accel_char_; }
    void SetShowAccelChar(bool on);

  protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;

  private:
    void AdjustSize();
    int BorderWidth() const { return border_style_ == sbsNone ? 0 : 1; }
    UINT TextFormat() const;
    bool auto_size_ = true;
    TAlignment alignment_ = taLeftJustify;
    TStaticBorderStyle border_style_ = sbsNone;
    bool show_accel_char_ = true;
};

class TStaticText : public TCustomStaticText {
  public:
    explicit TStaticText(TComponent* owner) : TCustomStaticText(owner) {}
};
