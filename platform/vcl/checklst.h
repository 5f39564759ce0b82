// The check list box: a list box (listbox.h) whose every item carries a check box at the left
// of its row.
//
// The box is a square ItemHeight - 2 pixels wide, 2 pixels in from the row's left edge and 1
// pixel down; the item's text, or the owner drawing of lbOwnerDrawFixed (OnDrawItem), gets the
// rest of the row from CheckAreaWidth on. The box is filled with the control's Color and framed
// in its font colour; a checked box shows a tick in the font colour, a greyed one (cbGrayed) a
// grey tick on the button face colour. A disabled item draws its frame, tick and standard text
// in clGrayText, and its owner drawing is told odDisabled.
//
// Every item has a state (cbUnchecked, cbChecked, cbGrayed) and an enabled flag, new items
// unchecked and enabled. They belong to the item: they move with it when items are inserted
// or deleted before it, when the list is sorted, and go with it when it is deleted or the
// list is cleared. The item's object (Items()->Objects) stays the caller's own.
//
// Events on changes, as in the class library: setting a state from code fires nothing (it
// repaints). The user toggles an enabled item's box with a left press on the box (which also
// selects the item, as a press on its text does; a press on the text does not toggle) or with
// Space on the selected item; each toggle fires OnClickCheck once. A toggle goes from unchecked
// to checked, from checked to greyed when AllowGrayed is set and to unchecked otherwise, and
// from greyed to unchecked.
//
// Where the layer departs from the API, and why: Exchange and Move work on texts and objects only
// (the class library's TStrings does them with Put, Delete and Insert), so Exchange leaves
// the two states where they were and Move's item arrives unchecked and enabled; the sort, the
// one reordering the program uses, carries them. The focus rectangle of the selected item
// spans the whole row, box included.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/listbox.h"
#include "platform/vcl/stdctrls.h"

class TCheckListBox : public TListBox {
  public:
    explicit TCheckListBox(TComponent* owner);
    ~TCheckListBox() override;

    // An index out of range raises EStringListError ("List index out of bounds (i)"), as
    // Items() does.
    bool Checked(int i) const { return State(i) == cbChecked; }
    // Checks (cbChecked) or clears (cbUnchecked) item i.
    void SetChecked(int i, bool on) { SetState(i, on ? cbChecked : cbUnchecked); }
    TCheckBoxState State(int i) const;
    // Any state, also cbGrayed without AllowGrayed (AllowGrayed only steers the user's toggles).
    void SetState(int i, TCheckBoxState state);
    bool ItemEnabled(int i) const;
    void SetItemEnabled(int i, bool on);
    // The user's toggles pass through cbGrayed (off by default).
    bool AllowGrayed = false;
    // The user toggled an item's box; the item is the selected one (ItemIndex).
    TNotifyEvent OnClickCheck;

    // Where an item's text starts in its row: right of its check box.
    int CheckAreaWidth() const;
    // The check box of item i in client coordinates (empty for an index out of range).
    TRect CheckRect(int i) const;

  protected:
    // Draws the check box, then the text or the owner drawing right of it.
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;

  private:
    class CheckItems;
    // The user's toggle of item i: the next state, a repaint and OnClickCheck; nothing for a
    // disabled item.
    void Toggle(int i);
    void DrawCheck(const TRect& box, TCheckBoxState state, bool enabled);
    CheckItems* items_;
};
