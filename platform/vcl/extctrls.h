// Panels, images and paint boxes.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A raised (or lowered) area that holds other controls; its caption is drawn in the middle.
// Aligned children share the area inside the bevels and the border.
class TPanel : public TCustomControl {
  public:
    explicit TPanel(TComponent* owner);
    TPanelBevel BevelOuter() const { return bevel_outer_; }
    void SetBevelOuter(TPanelBevel b);
    TPanelBevel BevelInner() const { return bevel_inner_; }
    void SetBevelInner(TPanelBevel b);
    int BevelWidth() const { return bevel_width_; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return border_width_; }
    void SetBorderWidth(int w);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TRect AlignRect() override;

  protected:
    void Paint() override;

  private:
    TPanelBevel bevel_outer_ = bvRaised;
    TPanelBevel bevel_inner_ = bvNone;
    int bevel_width_ = 1;
    int border_width_ = 0;
    TAlignment alignment_ = taCenter;
};

// Shows a picture. Canvas draws on the picture's bitmap (made at the image's size when the
// picture holds none), and the image shows the drawing.
class TImage : public TGraphicControl {
  public:
    explicit TImage(TComponent* owner);
    TPicture* Picture() { return &picture_; }
    TCanvas* Canvas();
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool Center() const { return center_; }
    void SetCenter(bool on);
    bool AutoSize = false;

  protected:
    void Paint() override;

  private:
    void PictureChanged(TObject* sender);
    TPicture picture_;
    bool stretch_ = false;
    bool center_ = false;
};

// A surface that the program paints in OnPaint (and at any other time on Canvas).
class TPaintBox : public TGraphicControl {
  public:
    explicit TPaintBox(TComponent* owner);
    TNotifyEvent OnPaint;

  protected:
    void Paint() override;
};

// Draws a bevelled frame in the box: raised (light top-left) or lowered (dark top-left).
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_left, TColor bottom_right, int width);
