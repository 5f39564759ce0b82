// The combo box's widget and its owner drawing (see stdctrls.h and combodraw_private.h).
//
// An owner-drawn combo box draws each item of its dropped list through an item delegate, and
// the face of a drop-down list (no edit) in its paint event: the style draws the frame and the
// arrow, and the item goes into the edit field's rectangle with odComboBoxEdit (and odSelected
// with odFocused while the box has the focus), as the API draws its face. Both run
// through the control's Canvas, pointed at the painter of the moment, at the dispatch point.
#include "platform/vcl/combodraw_private.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

#include "platform/vcl/gdi_private.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/stdctrls.h"

namespace {

TRect ToTRect(const QRect& r) {
    return TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

class ItemDelegate : public QStyledItemDelegate {
  public:
    ItemDelegate(TCustomComboBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!box_->OwnerDrawn()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        TOwnerDrawState state = 0;
        if (option.state & QStyle::State_Selected) state |= odSelected | odFocused;
        if (!(option.state & QStyle::State_Enabled)) state |= odDisabled;
        painter->save();
        qm::PainterTarget target(painter);
        TCanvas* canvas = box_->Canvas();
        canvas->SetTarget(&target);
        box_->DrawItemFromWidget(index.row(), ToTRect(option.rect), state);
        canvas->SetTarget(nullptr);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (box_->OwnerDrawn()) size.setHeight(std::max(1, box_->ItemHeight));
        return size;
    }

  private:
    TCustomComboBox* box_;
};

class ComboWidget : public QComboBox {
  public:
    ComboWidget(TCustomComboBox* box, QWidget* parent) : QComboBox(parent), box_(box) {
        setItemDelegate(new ItemDelegate(box, this));
        // Styles that drop a list as a menu show every item; this keeps DropDownCount.
        setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
    void showPopup() override {
        box_->DroppingDown();
        setMaxVisibleItems(std::max(1, box_->DropDownCount));
        QComboBox::showPopup();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (!box_->OwnerDrawn() || isEditable()) {
            QComboBox::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, this);
        TOwnerDrawState state = odComboBoxEdit;
        if (hasFocus()) state |= odSelected | odFocused;
        if (!isEnabled()) state |= odDisabled;
        painter.save();
        painter.setClipRect(field);
        qm::PainterTarget target(&painter);
        TCanvas* canvas = box_->Canvas();
        canvas->SetTarget(&target);
        box_->DrawItemFromWidget(currentIndex(), ToTRect(field), state);
        canvas->SetTarget(nullptr);
        painter.restore();
    }

  private:
    TCustomComboBox* box_;
};

} // namespace

QComboBox* qm::NewComboWidget(TCustomComboBox* box, QWidget* parent) {
    return new ComboWidget(box, parent);
}

bool TCustomComboBox::OwnerDrawn() const {
    return style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable || owner_draw_window_;
}

void TCustomComboBox::HandleCreated(const TCreateParams& params) {
    TWinControl::HandleCreated(params);
    owner_draw_window_ = (params.Style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
    if (widget_) widget_->update();
}

bool TCustomComboBox::DroppedDown() const {
    auto* c = qobject_cast<QComboBox*>(widget_);
    return c && c->view() && c->view()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool down) {
    auto* c = qobject_cast<QComboBox*>(widget_);
    if (!c || down == DroppedDown()) return;
    if (down)
        c->showPopup();
    else
        c->hidePopup();
}

void TCustomComboBox::DroppingDown() {
    qm::DispatchFrom(this, [this] {
        if (OnDropDown) OnDropDown(this);
    });
}

void TCustomComboBox::DrawItemFromWidget(int index, const TRect& rect, TOwnerDrawState state) {
    qm::DispatchFrom(this, [&] {
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetStyle(bsSolid);
        canvas_.Brush()->SetColor(Color());
        if (state & odSelected) {
            canvas_.Brush()->SetColor(clHighlight);
            canvas_.Font()->SetColor(clHighlightText);
        }
        if (index >= 0 && index < Items()->Count())
            DrawItem(index, rect, state);
        else
            canvas_.FillRect(rect);
    });
}

void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas_.FillRect(rect);
    canvas_.TextOut(rect.Left + 2, rect.Top, Items()->Get(index));
}
