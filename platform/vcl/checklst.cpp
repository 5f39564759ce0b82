// The check list box (see checklst.h).
#include "platform/vcl/checklst.h"

#include <algorithm>
#include <memory>

#include "platform/win/input.h"

// The list box's items with a state per item. The object slot of each stored item holds the
// item's Mark, which carries the caller's object; a sort moves the marks with their items.
class TCheckListBox::CheckItems : public TListBox::ItemList {
  public:
    struct Mark : TObject {
        TCheckBoxState state = cbUnchecked;
        bool enabled = true;
        TObject* object = nullptr;
    };

    CheckItems() = default;
    CheckItems(const CheckItems&) = delete;
    CheckItems& operator=(const CheckItems&) = delete;
    // No change notice: the list box is already going.
    ~CheckItems() override {
        for (int i = 0; i < Count(); ++i)
            delete RawMark(i);
    }

    TObject* GetObject(int i) const override {
        const Mark* m = RawMark(i);
        return m ? m->object : nullptr;
    }
    void PutObject(int i, TObject* object) override {
        CheckIndex(i, Count());
        Mark* m = MarkFor(i);
        m->object = object;
        TStringList::PutObject(i, m);
    }
    void Delete(int i) override {
        CheckIndex(i, Count());
        std::unique_ptr<Mark> gone(RawMark(i));
        ItemList::Delete(i);
    }
    void Clear() override {
        std::vector<std::unique_ptr<Mark>> gone;
        for (int i = 0; i < Count(); ++i)
            gone.emplace_back(RawMark(i));
        ItemList::Clear();
    }

    // Item i's mark, or null while it has the defaults; i must be in range.
    const Mark* Peek(int i) const {
        CheckIndex(i, Count());
        return RawMark(i);
    }
    // Item i's mark, made when it has none yet (the list box hears of a change and repaints).
    Mark* MarkFor(int i) {
        CheckIndex(i, Count());
        Mark* m = RawMark(i);
        if (!m) {
            m = new Mark;
            TStringList::PutObject(i, m);
        }
        return m;
    }

  private:
    Mark* RawMark(int i) const { return static_cast<Mark*>(TStringList::GetObject(i)); }
};

TCheckListBox::TCheckListBox(TComponent* owner)
    : TListBox(owner, std::make_unique<CheckItems>()),
      items_(static_cast<CheckItems*>(static_cast<TListBox*>(this)->Items())) {}

TCheckListBox::~TCheckListBox() = default;

TCheckBoxState TCheckListBox::State(int i) const {
    const CheckItems::Mark* m = items_->Peek(i);
    return m ? m->state : cbUnchecked;
}

void TCheckListBox::SetState(int i, TCheckBoxState state) {
    CheckItems::Mark* m = items_->MarkFor(i);
    if (m->state == state) return;
    m->state = state;
    Invalidate();
}

bool TCheckListBox::ItemEnabled(int i) const {
    const CheckItems::Mark* m = items_->Peek(i);
    return m ? m->enabled : true;
}

void TCheckListBox::SetItemEnabled(int i, bool on) {
    CheckItems::Mark* m = items_->MarkFor(i);
    if (m->enabled == on) return;
    m->enabled = on;
    Invalidate();
}

int TCheckListBox::CheckAreaWidth() const {
    // The box (ItemHeight - 2) with 2 pixels either side.
    return std::max(1, ItemHeight() - 2) + 4;
}

TRect TCheckListBox::CheckRect(int i) const {
    TRect row = ItemRect(i);
    if (row.Right <= row.Left) return TRect();
    int size = std::max(1, ItemHeight() - 2);
    return TRect(row.Left + 2, row.Top + 1, row.Left + 2 + size, row.Top + 1 + size);
}

void TCheckListBox::DrawCheck(const TRect& box, TCheckBoxState state, bool enabled) {
    TCanvas* c = Canvas();
    TColor ink = enabled ? Font()->Color() : clGrayText;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(state == cbGrayed ? clBtnFace : Color());
    c->FillRect(box);
    c->Brush()->SetColor(ink);
    c->FrameRect(box);
    if (state == cbUnchecked) return;
    // A tick from the left middle down to the bottom third and up to the top right corner.
    int x = box.Left, y = box.Top, size = box.Right - box.Left;
    TPoint tick[3] = {TPoint(x + size * 2 / 9, y + size / 2),
                      TPoint(x + size * 4 / 10, y + size * 7 / 10),
                      TPoint(x + size * 7 / 9, y + size * 1 / 4)};
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(state == cbGrayed ? clGrayText : ink);
    c->Pen()->SetWidth(std::max(1, size / 6));
    c->Polyline(tick, 2);
    c->Pen()->SetWidth(1);
}

void TCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas* c = Canvas();
    const TColor brush = c->Brush()->Color();
    const TColor text = c->Font()->Color();
    const bool enabled = ItemEnabled(index);
    TRect area(rect.Left, rect.Top, std::min(rect.Right, rect.Left + CheckAreaWidth()),
               rect.Bottom);
    c->Brush()->SetColor(Color());
    c->FillRect(area);
    DrawCheck(CheckRect(index), State(index), enabled);

    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(brush);
    c->Font()->SetColor(enabled || (state & odSelected) ? text : clGrayText);
    if (!enabled) state |= odDisabled;
    TListBox::DrawItem(index, TRect(area.Right, rect.Top, rect.Right, rect.Bottom), state);
}

void TCheckListBox::Toggle(int i) {
    if (i < 0 || i >= Items()->Count() || !ItemEnabled(i)) return;
    TCheckBoxState s = State(i);
    SetState(i, s == cbUnchecked ? cbChecked
                : s == cbChecked ? (AllowGrayed ? cbGrayed : cbUnchecked)
                                 : cbUnchecked);
    if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    int on_box = -1;
    if (button == mbLeft) {
        int i = ItemAtPos(TPoint(x, y), true);
        if (i >= 0 && x < ItemRect(i).Left + CheckAreaWidth()) on_box = i;
    }
    TListBox::MouseDown(button, shift, x, y);
    if (on_box >= 0) Toggle(on_box);
}

void TCheckListBox::KeyDown(WORD& key, TShiftState shift) {
    TListBox::KeyDown(key, shift);
    if (key == VK_SPACE && !(shift & (ssCtrl | ssAlt))) Toggle(ItemIndex());
}
