// The header control: a row of sections side by side (column captions), each as wide as its
// Width, the first at the left edge. A section of style hsOwnerDraw is drawn by OnDrawSection
// on Canvas, with the section's rectangle and whether the left button holds it down; the
// others show their text on the control's face. A click on a section fires OnSectionClick.
// Changing a section's text, width or style repaints the control.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

class THeaderControl;

enum THeaderSectionStyle { hsText, hsOwnerDraw };

class THeaderSection : public TPersistent {
  public:
    explicit THeaderSection(THeaderControl* control) : control_(control) {}
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& text);
    int Width() const { return width_; }
    void SetWidth(int width);
    THeaderSectionStyle Style() const { return style_; }
    void SetStyle(THeaderSectionStyle style);
    int Index() const;

  private:
    THeaderControl* control_;
    AnsiString text_;
    int width_ = 50;
    THeaderSectionStyle style_ = hsText;
};

class THeaderSections : public TPersistent {
  public:
    explicit THeaderSections(THeaderControl* control) : control_(control) {}
    THeaderSection* Add();
    int Count() const { return static_cast<int>(sections_.size()); }
    // Raises EListError for an index out of range.
    THeaderSection* Items(int i) const;
    THeaderSection* operator[](int i) const { return Items(i); }
    int IndexOf(const THeaderSection* section) const;

  private:
    THeaderControl* control_;
    std::vector<std::unique_ptr<THeaderSection>> sections_;
};

using TDrawSectionEvent = Closure<void(THeaderControl* HeaderControl, THeaderSection* Section,
                                       const TRect& Rect, bool Pressed)>;
using TSectionNotifyEvent = Closure<void(THeaderControl* HeaderControl, THeaderSection* Section)>;

class THeaderControl : public TCustomControl {
  public:
    explicit THeaderControl(TComponent* owner);
    ~THeaderControl() override;
    THeaderSections* Sections() { return &sections_; }
    TDrawSectionEvent OnDrawSection;
    TSectionNotifyEvent OnSectionClick;
    // The rectangle of section i in client coordinates.
    TRect SectionRect(int i);

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

  private:
    int SectionAt(int x);
    THeaderSections sections_;
    int pressed_ = -1;
};
