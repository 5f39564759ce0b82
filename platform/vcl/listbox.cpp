// The list box (see listbox.h).
#include "platform/vcl/listbox.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/gdi.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/input.h"

// The selection moves before the texts do, so that the box's change notice finds both in step.
void TListBox::ItemList::Put(int i, const AnsiString& text) {
    TStringList::Put(i, text);
    // In a multi-selection box, a line whose text is replaced loses its selection; the current
    // line and the anchor stay where they are.
    if (box_ && box_->multi_select_) box_->SetSelected(i, false);
}

void TListBox::ItemList::Insert(int i, const AnsiString& text) {
    // An index equal to Count() is an append and gets a flag too. Any other index outside the list
    // leaves the selection alone and goes to the base class as it is.
    if (box_ && i >= 0 && i <= Count()) box_->LineInserted(i);
    TStringList::Insert(i, text);
}

void TListBox::ItemList::Delete(int i) {
    if (box_ && i >= 0 && i < Count()) box_->LineDeleted(i);
    TStringList::Delete(i);
}

void TListBox::ItemList::Clear() {
    if (box_) box_->LinesCleared();
    TStringList::Clear();
}

int TListBox::ItemList::Add(const AnsiString& text) {
    if (!Sorted()) {
        if (box_) box_->LineInserted(Count());
        return TStringList::Add(text);
    }
    // A sorted list chooses the position itself, so the flag can go in only after the text. An
    // unchanged count means that no line was added, and then no flag may be added either.
    const int before = Count();
    const int i = TStringList::Add(text);
    if (box_ && Count() > before) box_->LineInserted(i);
    return i;
}

TListBox::TListBox(TComponent* owner) : TListBox(owner, std::make_unique<ItemList>()) {}

TListBox::TListBox(TComponent* owner, std::unique_ptr<ItemList> items)
    : TCustomControl(owner), items_(std::move(items)) {
    width_ = 121;
    height_ = 97;
    SetColor(clWindow);
    // Until box_ is set, the list's methods skip the selection work, which is why they test it.
    items_->box_ = this;
    items_->OnChange = TNotifyEvent(this, &TListBox::ItemsChanged);
}

TListBox::~TListBox() = default;

QWidget* TListBox::CreateWidget(QWidget* parent_widget) {
    QWidget* w = TCustomControl::CreateWidget(parent_widget);
    w->setFocusPolicy(Qt::StrongFocus);
    auto* bar = new QScrollBar(Qt::Vertical, w);
    bar->setFocusPolicy(Qt::NoFocus);
    // updating_bar_ tells a move by the user from the values that UpdateScrollBar sets, so only
    // the former scrolls the list.
    QObject::connect(bar, &QScrollBar::valueChanged, [this](int value) {
        if (!updating_bar_) qm::DispatchFrom(this, [&] { ScrollBarMoved(value); });
    });
    // The bar is a child of the widget and dies with it. Clearing the pointer makes later calls of
    // UpdateScrollBar return early instead of touching a deleted bar.
    QObject::connect(w, &QObject::destroyed, [this] { scroll_bar_ = nullptr; });
    scroll_bar_ = bar;
    UpdateScrollBar();
    return w;
}

void TListBox::UpdateScrollBar() {
    auto* bar = static_cast<QScrollBar*>(scroll_bar_);
    if (!bar) return;
    // Both setRange and setValue can emit valueChanged, which would come back through
    // ScrollBarMoved. The range goes first because setValue clamps to it: with an old maximum of
    // 5, a new top line of 8 would end up as 5.
    updating_bar_ = true;
    bool needed = NeedsScrollBar();
    bar->setGeometry(width_ - kListBoxScrollBarWidth, 0, kListBoxScrollBarWidth, height_);
    bar->setRange(0, MaxTopIndex());
    bar->setPageStep(std::max(1, VisibleItems()));
    bar->setValue(top_index_);
    bar->setVisible(needed);
    updating_bar_ = false;
}

void TListBox::ScrollBarMoved(int position) {
    SetTopIndex(position);
}

bool TListBox::NeedsScrollBar() const {
    return items_->Count() * item_height_ > height_;
}

int TListBox::ClientWidth() const {
    int w = width_ - (NeedsScrollBar() ? kListBoxScrollBarWidth : 0);
    return w < 0 ? 0 : w;
}

void TListBox::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    if (top_index_ > MaxTopIndex()) top_index_ = MaxTopIndex();
    UpdateScrollBar();
}

int TListBox::VisibleItems() const {
    return std::max(0, ClientHeight() / item_height_);
}

int TListBox::MaxTopIndex() const {
    // The last top line that still fills the box: 20 lines with 6 visible give 14, showing 14 to
    // 19. A box lower than one line counts as showing one, so the last line can still be reached.
    return std::max(0, items_->Count() - std::max(1, VisibleItems()));
}

void TListBox::SetItemIndex(int index) {
    // An index outside the list means no current line. Neither this nor the assignment below calls
    // Click; that is left to UserSelect.
    if (index < -1 || index >= items_->Count()) index = -1;
    if (index == item_index_) return;
    item_index_ = index;
    Invalidate();
}

void TListBox::SetMultiSelect(bool on) {
    if (on == multi_select_) return;
    multi_select_ = on;
    // selected_ holds one flag a line in multi-selection and is empty otherwise. The current line
    // carries over as the first selected one and as the anchor for Shift ranges.
    selected_.assign(on ? items_->Count() : 0, false);
    if (on && item_index_ >= 0) selected_[item_index_] = true;
    anchor_ = item_index_;
    Invalidate();
}

bool TListBox::Selected(int i) const {
    if (i < 0 || i >= items_->Count()) return false;
    if (!multi_select_) return i == item_index_;
    return i < static_cast<int>(selected_.size()) && selected_[i];
}

void TListBox::SetSelected(int i, bool on) {
    if (i < 0 || i >= items_->Count()) return;
    if (!multi_select_) {
        if (on)
            SetItemIndex(i);
        else if (i == item_index_)
            SetItemIndex(-1);
        return;
    }
    if (static_cast<int>(selected_.size()) != items_->Count()) selected_.resize(items_->Count());
    if (selected_[i] == on) return;
    selected_[i] = on;
    Invalidate();
}

int TListBox::SelCount() const {
    if (!multi_select_) return item_index_ >= 0 ? 1 : 0;
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

// Keeps the flags, the current line and the anchor on their own texts. With the current line at 3,
// an insertion at 3 moves it to 4, while one at 4 leaves it.
void TListBox::LineInserted(int i) {
    if (!multi_select_) return;
    if (i <= static_cast<int>(selected_.size())) selected_.insert(selected_.begin() + i, false);
    if (item_index_ >= i) item_index_++;
    if (anchor_ >= i) anchor_++;
}

void TListBox::LineDeleted(int i) {
    if (!multi_select_) return;
    if (i < static_cast<int>(selected_.size())) selected_.erase(selected_.begin() + i);
    const int count = items_->Count() - 1;
    if (item_index_ > i || item_index_ >= count) item_index_--;
    if (anchor_ > i || anchor_ >= count) anchor_--;
}

void TListBox::LinesCleared() {
    if (!multi_select_) return;
    selected_.clear();
    item_index_ = -1;
    anchor_ = -1;
}

void TListBox::SetTopIndex(int index) {
    index = std::clamp(index, 0, MaxTopIndex());
    if (index == top_index_) return;
    top_index_ = index;
    UpdateScrollBar();
    Invalidate();
}

void TListBox::SetItemHeight(int height) {
    // A height of at least 1 keeps the divisions in VisibleItems and ItemAtPos from dividing by
    // zero.
    item_height_ = std::max(1, height);
    if (top_index_ > MaxTopIndex()) top_index_ = MaxTopIndex();
    UpdateScrollBar();
    Invalidate();
}

void TListBox::SetStyle(TListBoxStyle style) {
    if (style == style_) return;
    style_ = style;
    Invalidate();
}

void TListBox::ItemsChanged(TObject*) {
    // After a change the indexes may point past the end. They are corrected before
    // UpdateScrollBar, which hands top_index_ to the bar.
    if (item_index_ >= items_->Count()) item_index_ = -1;
    if (top_index_ > MaxTopIndex()) top_index_ = MaxTopIndex();
    UpdateScrollBar();
    Invalidate();
}

TRect TListBox::ItemRect(int i) const {
    if (i < 0 || i >= items_->Count()) return TRect();
    int top = (i - top_index_) * item_height_;
    return TRect(0, top, ClientWidth(), top + item_height_);
}

int TListBox::ItemAtPos(const TPoint& pos, bool existing) const {
    // The scroll bar's strip lies outside ClientWidth, so a point on it hits no line.
    if (pos.x < 0 || pos.x >= ClientWidth() || pos.y < 0 || pos.y >= ClientHeight())
        return existing ? -1 : items_->Count();
    int i = top_index_ + pos.y / item_height_;
    if (i < items_->Count()) return i;
    return existing ? -1 : items_->Count();
}

void TListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    // A handler replaces the standard drawing entirely, but finds the brush and font already set
    // by Paint.
    if (style_ != lbStandard && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* c = Canvas();
    c->FillRect(rect);
    c->TextOut(rect.Left + 2, rect.Top, items_->Get(index));
}

void TListBox::Paint() {
    TCanvas* c = Canvas();
    bool focused = Focused();
    for (int i = top_index_; i < items_->Count(); ++i) {
        TRect r = ItemRect(i);
        if (r.Top >= ClientHeight()) break;
        TOwnerDrawState state = 0;
        // In multi-selection the focus mark follows the current line, selected or not; in single
        // selection the two coincide.
        if (multi_select_) {
            if (Selected(i)) state |= odSelected;
            if (i == item_index_ && focused) state |= odFocused;
        } else if (i == item_index_) {
            state |= focused ? odSelected | odFocused : unsigned(odSelected);
        }
        if (!Enabled()) state |= odDisabled;
        // Font and brush are set afresh for each line, since a selected line before it, or a
        // drawing handler, may have changed them.
        c->Font()->Assign(Font());
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        if (state & odSelected) {
            c->Brush()->SetColor(clHighlight);
            c->Font()->SetColor(clHighlightText);
        }
        DrawItem(i, r, state);
        if (state & odFocused) {
            RECT fr{r.Left, r.Top, r.Right, r.Bottom};
            DrawFocusRect(c->Handle(), &fr);
        }
    }
}

void TListBox::WndProc(TMessage& message) {
    TCustomControl::WndProc(message);
    if (message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS) Invalidate();
}

void TListBox::UserSelect(int index) {
    if (index < 0 || index >= items_->Count()) return;
    if (index < top_index_)
        SetTopIndex(index);
    else if (index >= top_index_ + std::max(1, VisibleItems()))
        SetTopIndex(index - std::max(1, VisibleItems()) + 1);
    bool changed = index != item_index_;
    SetItemIndex(index);
    if (changed) Click();
}

void TListBox::UserSelectMulti(int index, TShiftState shift, bool click) {
    if (index < 0 || index >= items_->Count()) return;
    std::vector<bool> before = selected_;
    before.resize(items_->Count());
    std::vector<bool> now = before;
    // Shift selects from the anchor, which stays put: with anchor 2, Shift to 5 selects 2 to 5,
    // and Shift to 3 then leaves 2 and 3. With Ctrl as well, the range is added to what was
    // selected. Ctrl alone toggles one line, a plain choice selects just that line, and both move
    // the anchor.
    if (shift & ssShift) {
        const int from = anchor_ >= 0 && anchor_ < items_->Count() ? anchor_ : index;
        if (!(shift & ssCtrl)) now.assign(items_->Count(), false);
        for (int i = std::min(from, index); i <= std::max(from, index); ++i)
            now[i] = true;
    } else if (shift & ssCtrl) {
        now[index] = !now[index];
        anchor_ = index;
    } else {
        now.assign(items_->Count(), false);
        now[index] = true;
        anchor_ = index;
    }
    const bool moved = index != item_index_;
    selected_ = now;
    item_index_ = index;
    if (index < top_index_)
        SetTopIndex(index);
    else if (index >= top_index_ + std::max(1, VisibleItems()))
        SetTopIndex(index - std::max(1, VisibleItems()) + 1);
    Invalidate();
    if (click && (now != before || moved)) Click();
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && multi_select_) {
        if (CanFocus() && !Focused()) SetFocus();
        // The press selects; its release inside is the click.
        UserSelectMulti(ItemAtPos(TPoint(x, y), true), shift, false);
        TCustomControl::MouseDown(button, shift, x, y);
        return;
    }
    if (button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        int i = ItemAtPos(TPoint(x, y), true);
        if (i >= 0 && i != item_index_) {
            // Set directly rather than through UserSelect, so the press neither scrolls nor calls
            // Click. The base class runs afterwards and finds the new line in place.
            item_index_ = i;
            Invalidate();
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TListBox::KeyDown(WORD& key, TShiftState shift) {
    // The base class goes first and gets key by reference, so the switches below act on whatever
    // it leaves there.
    TCustomControl::KeyDown(key, shift);
    int page = std::max(1, VisibleItems());
    int last = items_->Count() - 1;
    int at = item_index_;
    if (multi_select_) {
        int to = -1;
        switch (key) {
        case VK_UP: to = std::max(0, at - 1); break;
        case VK_DOWN: to = std::min(last, at + 1); break;
        case VK_PRIOR: to = std::max(0, at - page + 1); break;
        case VK_NEXT: to = std::min(last, std::max(0, at) + page - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = last; break;
        default: break;
        }
        // Ctrl is masked out, so keys never toggle. In an empty list Down and End give -1 and stop
        // here, while Up and Home give 0, which UserSelectMulti refuses.
        if (to >= 0) UserSelectMulti(to, shift & ssShift, true);
        return;
    }
    switch (key) {
    case VK_UP:
        UserSelect(std::max(0, at - 1));
        break;
    case VK_DOWN:
        UserSelect(std::min(last, at + 1));
        break;
    case VK_PRIOR:
        UserSelect(std::max(0, at - page + 1));
        break;
    case VK_NEXT:
        UserSelect(std::min(last, std::max(0, at) + page - 1));
        break;
    case VK_HOME:
        UserSelect(0);
        break;
    case VK_END:
        UserSelect(last);
        break;
    default:
        break;
    }
}

bool TListBox::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
    if (TCustomControl::DoMouseWheel(shift, wheel_delta, mouse_pos)) return true;
    SetTopIndex(top_index_ - wheel_delta / 120 * 3);
    return true;
}
