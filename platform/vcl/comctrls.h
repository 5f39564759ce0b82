// The common controls: the status bar and its panels, page controls and their tab sheets,
// up-down buttons, track bars and progress bars.
//
// Events on changes made by code, as in the class library:
//   - TPageControl: setting ActivePage (or ActivePageIndex) fires neither OnChanging nor
//     OnChange; only the user's change of tab does, OnChanging first (which may refuse it),
//     then OnChange after the new page shows.
//   - TTabSheet: OnShow fires whenever the sheet comes on screen: it becomes the active page
//     (by code or by the user) while its form shows, or its form is shown with it active;
//     OnHide when it goes off screen.
//   - TUpDown: setting Position fires no event of its own (the associated edit's text follows
//     it, which fires the edit's OnChange); the user's click on an arrow fires OnChanging
//     (which may refuse the step) and then OnClick.
//   - TTrackBar: any change of Position fires OnChange, made by code or by the user (also when
//     a new Min or Max moves it); setting the position it has fires nothing.
//   - TProgressBar: no events.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

class QTabBar;
class QImage;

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
// at the next repaint and lasts until the bar is painted again, as in the API.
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

// --- tab controls and pages ---------------------------------------------------------------

class TCustomTabControl;
class TPageControl;

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

using TTabChangingEvent = Closure<void(TObject* Sender, bool& AllowChange)>;
// Draws tab TabIndex (counted over the visible tabs) in Rect on the control's Canvas.
using TDrawTabEvent =
    Closure<void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;

// A strip of tabs over a display area. With OwnerDraw, OnDrawTab draws each tab's face on
// Canvas (the tab's frame is drawn by the layer first); without it the tabs show their texts.
//
// Where the layer departs from the API: MultiLine is kept but the tabs always stand in one row (they
// scroll when they do not fit); the tab styles tsButtons and tsFlatButtons draw the tabs
// without the base line under them.
class TCustomTabControl : public TWinControl {
  public:
    explicit TCustomTabControl(TComponent* owner);
    ~TCustomTabControl() override;
    // The height of the tabs; 0 (the default) takes the height that fits the font.
    int TabHeight() const { return tab_height_; }
    void SetTabHeight(int h);
    // The width of each tab; 0 (the default) fits each tab to its text.
    int TabWidth() const { return tab_width_; }
    void SetTabWidth(int w);
    bool MultiLine() const { return multi_line_; }
    void SetMultiLine(bool on) { multi_line_ = on; }
    TTabStyle Style() const { return style_; }
    void SetStyle(TTabStyle style);
    bool OwnerDraw() const { return owner_draw_; }
    void SetOwnerDraw(bool on);
    TDrawTabEvent OnDrawTab;
    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;
    // The canvas that OnDrawTab draws on.
    TCanvas* Canvas();
    // The area below the tabs that the pages fill, in the control's client coordinates.
    TRect DisplayRect();
    // The rectangle of visible tab i (0 when there is no such tab or no window).
    TRect TabRect(int index);

    // --- layer only ---------------------------------------------------------------------
    // The tabs' height in pixels (TabHeight, or the one that fits the font).
    int StripHeight();
    // Whether the tab bar's faces are drawn by OnDrawTab.
    bool DrawsTabs() const { return owner_draw_ && OnDrawTab; }
    // The image of the tab bar that Canvas draws on, made w x h.
    QImage* TabImage(int w, int h);
    // Runs OnDrawTab for one tab (through the dispatch point).
    void DrawTab(int visible_index, const TRect& rect, bool active);

  protected:
    // Asks OnChanging whether the current tab may change; runs OnChange after a change.
    virtual bool CanChange();
    virtual void Change();
    QTabBar* Bar() const;
    // Places the tab bar over the top of the control.
    void PlaceBar();
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void FontChanged() override;
    // The user chose tab index (counted over all tabs, hidden ones too).
    virtual void UserChoseTab(int index) = 0;
    // Puts the tabs (texts, visibility, the current one) on the tab bar.
    virtual void PushTabs() = 0;
    bool pushing_ = false;

  private:
    struct TabCanvas;
    std::unique_ptr<TabCanvas> tab_canvas_;
    int tab_height_ = 0;
    int tab_width_ = 0;
    bool multi_line_ = false;
    TTabStyle style_ = tsTabs;
    bool owner_draw_ = false;
};

// One page of a page control. Its parent is its page control (SetPageControl and SetParent
// mean the same); the page control places it over its display area. Only the active page is
// Visible.
class TTabSheet : public TWinControl {
  public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return page_control_; }
    void SetPageControl(TPageControl* page_control);
    void SetParent(TWinControl* parent) override;
    // The page's place among all pages of its page control (-1 without one); setting it moves
    // the page.
    int PageIndex() const;
    void SetPageIndex(int index);
    // The page's place among the visible tabs; -1 when its tab is hidden or it has no page
    // control.
    int TabIndex() const;
    // Whether the page has a tab. A page without one can still be made active by code.
    // Hiding the active page's tab makes the page with the next tab active (or, at the end,
    // the one before; none when no tab is left).
    bool TabVisible() const { return tab_visible_; }
    void SetTabVisible(bool on);
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

    bool WidgetEvent(QEvent* event) override;
    void DestroyWidgetTree() override;

  protected:
    void TextChanged() override;
    virtual void DoShow();
    virtual void DoHide();

  private:
    friend class TPageControl;
    TPageControl* page_control_ = nullptr;
    bool tab_visible_ = true;
    bool showing_ = false;
};

// Pages with a tab each, one of them showing. A page added to a page control that has no
// active page becomes the active page.
class TPageControl : public TCustomTabControl {
  public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    // All pages, hidden tabs included, in page order.
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Page i; raises EListError for an index out of range.
    TTabSheet* Pages(int i) const;
    TTabSheet* ActivePage() const { return active_; }
    // Makes the page (one of this control's, or null for none) the active one; see the top of
    // this file for the events.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // -1 for no page; an index out of range raises EListError.
    void SetActivePageIndex(int index);
    // The visible tab of the active page, -1 when none.
    int TabIndex() const { return active_ ? active_->TabIndex() : -1; }
    void Realign() override;

  protected:
    void UserChoseTab(int index) override;
    void PushTabs() override;

  private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void MovePage(TTabSheet* page, int index);
    void PageTabChanged(TTabSheet* page);
    void ChangeActivePage(TTabSheet* page);
    // Changes the page as the user does: OnChanging may refuse it; OnChange after.
    void UserChangePage(TTabSheet* page);
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

// --- up-down, track bar, progress bar -----------------------------------------------------

enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };

using TUDClickEvent = Closure<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = Closure<void(TObject* Sender, bool& AllowChange)>;

// A pair of arrow buttons that step a number, shown in an associated control (an edit).
//
// With an Associate the up-down stands against the associate's side (AlignButton): the
// associate becomes narrower by the up-down's width and the up-down takes its place, its top
// and height, as in the API. Setting Position writes it into the associate's text (with
// thousands separators unless Thousands is off, the API's default); reading Position
// reads the associate's text when it holds a whole number between Min and Max, and gives the
// last position otherwise.
class TUpDown : public TWinControl {
  public:
    explicit TUpDown(TComponent* owner);
    ~TUpDown() override;
    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* control);
    TUDAlignButton AlignButton() const { return align_button_; }
    void SetAlignButton(TUDAlignButton a);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position();
    // Limited to Min..Max.
    void SetPosition(int v);
    int Increment = 1;
    // Whether a step past one end goes on from the other.
    bool Wrap = false;
    bool Thousands() const { return thousands_; }
    void SetThousands(bool on);
    TUDOrientation Orientation() const { return orientation_; }
    void SetOrientation(TUDOrientation o);
    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;

    // What the user's click on an arrow does: asks OnChanging, steps the position (wrapping or
    // stopping at the ends) and fires OnClick.
    void Step(TUDBtnType button);
    // The control's own Click stays callable beside the arrows' Click below.
    using TWinControl::Click;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual bool CanChange();
    virtual void Click(TUDBtnType button);

  private:
    void PlaceAgainstAssociate();
    void WriteAssociate();
    TWinControl* associate_ = nullptr;
    TUDAlignButton align_button_ = udRight;
    TUDOrientation orientation_ = udVertical;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool thousands_ = true;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

// A slider over a range. Vertical track bars have Min at the top, as in the API.
class TTrackBar : public TWinControl {
  public:
    explicit TTrackBar(TComponent* owner);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    // Limited to Min..Max.
    void SetPosition(int v);
    // One tick mark every Frequency steps (with TickStyle tsAuto).
    int Frequency() const { return frequency_; }
    void SetFrequency(int f);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation o);
    TTickMark TickMarks() const { return tick_marks_; }
    void SetTickMarks(TTickMark t);
    TTickStyle TickStyle() const { return tick_style_; }
    void SetTickStyle(TTickStyle t);
    // The steps of the arrow keys and of Page Up/Down.
    int LineSize() const { return line_size_; }
    void SetLineSize(int v);
    int PageSize() const { return page_size_; }
    void SetPageSize(int v);
    TNotifyEvent OnChange;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    virtual void Changed();

  private:
    void Clamp();
    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
    int frequency_ = 1;
    int line_size_ = 1;
    int page_size_ = 2;
    TTrackBarOrientation orientation_ = trHorizontal;
    TTickMark tick_marks_ = tmBottomRight;
    TTickStyle tick_style_ = tsAuto;
    bool pushing_ = false;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

// A bar that fills as Position goes from Min to Max (no text on it, as in the API).
class TProgressBar : public TWinControl {
  public:
    explicit TProgressBar(TComponent* owner);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    // Limited to Min..Max.
    void SetPosition(int v);
    int Step = 10;
    // Moves the position by Step; past Max it starts again from Min (the API's rule).
    void StepIt();
    // Moves the position by delta, stopping at the ends.
    void StepBy(int delta);
    TProgressBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TProgressBarOrientation o);
    bool Smooth = false;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;

  private:
    void Push();
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    TProgressBarOrientation orientation_ = pbHorizontal;
};
