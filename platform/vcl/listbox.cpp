// The list box (see listbox.h).
#include "platform/vcl/listbox.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/gdi.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/input.h"

TListBox::TListBox(TComponent* owner) : TListBox(owner, std::make_unique<TStringList>()) {}

TListBox::TListBox(TComponent* owner, std::unique_ptr<TStringList> items)
    : TCustomControl(owner), items_(std::move(items)) {
    width_ = 121;
    height_ = 97;
    SetColor(clWindow);
    items_->OnChange = TNotifyEvent(this, &TListBox::ItemsChanged);
}

TListBox::~TListBox() = default;

QWidget* TListBox::CreateWidget(QWidget* parent_widget) {
    QWidget* w = TCustomControl::CreateWidget(parent_widget);
    w->setFocusPolicy(Qt::StrongFocus);
    auto* bar = new QScrollBar(Qt::Vertical, w);
    bar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(bar, &QScrollBar::valueChanged, [this](int value) {
        if (!updating_bar_) qm::DispatchFrom(this, [&] { ScrollBarMoved(value); });
    });
    QObject::connect(w, &QObject::destroyed, [this] { scroll_bar_ = nullptr; });
    scroll_bar_ = bar;
    UpdateScrollBar();
    return w;
}

void TListBox::UpdateScrollBar() {
    auto* bar = static_cast<QScrollBar*>(scroll_bar_);
    if (!bar) return;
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
    return std::max(0, items_->Count() - std::max(1, VisibleItems()));
}

void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_->Count()) index = -1;
    if (index == item_index_) return;
    item_index_ = index;
    Invalidate();
}

void TListBox::SetTopIndex(int index) {
    index = std::clamp(index, 0, MaxTopIndex());
    if (index == top_index_) return;
    top_index_ = index;
    UpdateScrollBar();
    Invalidate();
}

void TListBox::SetItemHeight(int height) {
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
    if (pos.x < 0 || pos.x >= ClientWidth() || pos.y < 0 || pos.y >= ClientHeight())
        return existing ? -1 : items_->Count();
    int i = top_index_ + pos.y / item_height_;
    if (i < items_->Count()) return i;
    return existing ? -1 : items_->Count();
}

void TListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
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
        if (i == item_index_) state |= focused ? odSelected | odFocused : unsigned(odSelected);
        if (!Enabled()) state |= odDisabled;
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

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        int i = ItemAtPos(TPoint(x, y), true);
        if (i >= 0 && i != item_index_) {
            item_index_ = i;
            Invalidate();
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TListBox::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    int page = std::max(1, VisibleItems());
    int last = items_->Count() - 1;
    int at = item_index_;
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
