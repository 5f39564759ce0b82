// The list box: a column of one-line items, one of which may be selected, drawn by the control
// itself or, in an owner-drawn style, by OnDrawItem on Canvas.
//
// Items are ItemHeight pixels high (also in lbStandard, where the API takes the font's
// height) and stand from TopIndex down. A vertical scroll bar (kListBoxScrollBarWidth pixels)
// appears at the right while the items are higher than the control; the client area (Canvas,
// ItemRect) ends left of it. A repaint erases the client area (WM_ERASEBKGND) and then draws
// every visible item (WM_PAINT): the area below the last item keeps what the erase painted.
//
// Events on changes, as in the class library: setting ItemIndex or TopIndex from code fires
// nothing; the user's press on an item, or a key that moves the selection (Up, Down, Page Up,
// Page Down, Home, End), selects it and fires OnClick; a double click fires OnDblClick; the
// wheel scrolls three items per notch. Changing Items repaints and keeps the selection while
// its index still exists.
//
// MultiSelect (extended selection, as the class library's default): any set of lines is
// selected (Selected, SetSelected) and ItemIndex is the line that has the focus, which setting
// it moves without selecting anything. The user's press selects that line alone, Ctrl+press
// toggles it, Shift+press selects the lines from the last plain or Ctrl press to it; the
// moving keys select the line they reach alone, or with Shift the lines from that anchor.
// Each line carries its selection: inserting or deleting a line moves the later lines'
// selection with them, and replacing a line's text (Items()->Put) drops its selection, as the
// system's list box does. Without MultiSelect a replaced text keeps the selection.
//
// Where the layer departs from the API, and why: lbOwnerDrawVariable draws as lbOwnerDrawFixed
// (no OnMeasureItem).
//
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/ownerdraw.h"

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

constexpr int kListBoxScrollBarWidth = 17;

class TListBox : public TCustomControl {
  public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;

    TStrings* Items() { return items_.get(); }
    // -1 when no item is selected (with MultiSelect: no line has the focus); an index out of
    // range selects none.
    int ItemIndex() const { return item_index_; }
    void SetItemIndex(int index);
    bool MultiSelect() const { return multi_select_; }
    // Turning it off keeps only the focused line selected.
    void SetMultiSelect(bool on);
    // Whether line i is selected (false for an index out of range). Without MultiSelect,
    // selecting a line makes it ItemIndex and deselecting ItemIndex leaves none.
    bool Selected(int i) const;
    void SetSelected(int i, bool on);
    // How many lines are selected.
    int SelCount() const;
    // The first item shown; kept between 0 and the last index that still fills the control.
    int TopIndex() const { return top_index_; }
    void SetTopIndex(int index);
    int ItemHeight() const { return item_height_; }
    // At least 1.
    void SetItemHeight(int height);
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle style);
    // Draws the items of the owner-drawn styles; unset, they are drawn as in lbStandard.
    TDrawItemEvent OnDrawItem;

    // The rectangle of item i in client coordinates (above or below the client area when it
    // is scrolled out of view); empty for an index out of range.
    TRect ItemRect(int i) const;
    // The item at a client position; -1 where there is none, or with existing false the
    // index of the place after the last item.
    int ItemAtPos(const TPoint& pos, bool existing) const;
    // How many whole items the client area shows.
    int VisibleItems() const;

    int ClientWidth() const override;
    // Gaining or losing the focus repaints (the selection's look depends on it).
    void WndProc(TMessage& message) override;
    void SetBounds(int left, int top, int width, int height) override;

    // --- layer only ---------------------------------------------------------------------
    void ScrollBarMoved(int position);

  protected:
    // The lines of a list box: a string list that tells its box of each line inserted,
    // deleted or replaced, so that the selection follows the lines.
    class ItemList : public TStringList {
      public:
        void Put(int i, const AnsiString& text) override;
        void Insert(int i, const AnsiString& text) override;
        void Delete(int i) override;
        void Clear() override;
        int Add(const AnsiString& text) override;

      private:
        friend class TListBox;
        TListBox* box_ = nullptr;
    };
    // For a list box that keeps more per item than its text and object: items is the list it
    // holds instead of a plain one.
    TListBox(TComponent* owner, std::unique_ptr<ItemList> items);
    // Draws one item: OnDrawItem in the owner-drawn styles (when set), otherwise the brush
    // fills the rectangle and the text stands 2 pixels right of its left edge. The canvas has
    // been prepared as ownerdraw.h says; a focused item gets a focus rectangle afterwards.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    void Paint() override;
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) override;

  private:
    bool NeedsScrollBar() const;
    int MaxTopIndex() const;
    void ItemsChanged(TObject* sender);
    // Selects the item as the user does: scrolled into view, OnClick fired.
    void UserSelect(int index);
    void UpdateScrollBar();
    // The selection of a multi-select box as the lines change.
    void LineInserted(int i);
    void LineDeleted(int i);
    void LinesCleared();
    // A user's press or key on line i with these keys held (multi-select boxes); with click,
    // OnClick follows when the selection or the focused line changed.
    void UserSelectMulti(int index, TShiftState shift, bool click);
    std::unique_ptr<ItemList> items_;
    int item_index_ = -1;
    bool multi_select_ = false;
    // One flag per line while MultiSelect is on; the line where a Shift selection starts.
    std::vector<bool> selected_;
    int anchor_ = -1;
    int top_index_ = 0;
    int item_height_ = 13;
    TListBoxStyle style_ = lbStandard;
    QWidget* scroll_bar_ = nullptr;
    bool updating_bar_ = false;
};
