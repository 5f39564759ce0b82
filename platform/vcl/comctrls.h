// The status bar and its panels.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

class TStatusBar;

enum TStatusPanelStyle { psText, psOwnerDraw };

// One panel of a status bar. Changing its text or width repaints the bar.
class TStatusPanel : public TPersistent {
  public:
    explicit TStatusPanel(TStatusBar* bar) : bar_(bar) {}
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& text);
    int Width() const { return width_; }
    void SetWidth(int width);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle style);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    int Index() const;

  private:
    TStatusBar* bar_;
    AnsiString text_;
    int width_ = 50;
    TStatusPanelStyle style_ = psText;
    TAlignment alignment_ = taLeftJustify;
};

class TStatusPanels : public TPersistent {
  public:
    explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
    TStatusPanel* Add();
    int Count() const { return static_cast<int>(panels_.size()); }
    // The panel at i; raises EListError for an index out of range.
    TStatusPanel* Items(int i) const;
    TStatusPanel* operator[](int i) const { return Items(i); }
    void Delete(int i);
    void Clear();
    int IndexOf(const TStatusPanel* panel) const;

  private:
    TStatusBar* bar_;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

using TDrawPanelEvent =
    Closure<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

// A bar along the bottom of a form (Align alBottom) that shows panels side by side, each as
// wide as its Width, the last one taking the rest; or, with SimplePanel, one text. Panels of
// style psOwnerDraw are drawn by OnDrawPanel on Canvas. Drawing on Canvas at other times shows
// at the next repaint and lasts until the bar is painted again, as on the original.
class TStatusBar : public TCustomControl {
  public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;
    TStatusPanels* Panels() { return &panels_; }
    bool SimplePanel() const { return simple_panel_; }
    void SetSimplePanel(bool on);
    AnsiString SimpleText() const { return simple_text_; }
    void SetSimpleText(const AnsiString& text);
    bool SizeGrip = true;
    TDrawPanelEvent OnDrawPanel;
    // The rectangle of panel i in the bar's client coordinates.
    TRect PanelRect(int i);

  protected:
    void Paint() override;

  private:
    TStatusPanels panels_;
    bool simple_panel_ = false;
    AnsiString simple_text_;
};
