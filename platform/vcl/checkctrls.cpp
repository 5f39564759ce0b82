// Check boxes, radio buttons and group boxes over Qt widgets (see stdctrls.h).
//
// The Qt buttons never change their own state: a click asks the control, which works out the
// new state by the class library's rules (grayed steps, the radio group of one parent), fires
// its events and then shows the state on the widget. So Qt's own exclusivity and toggling play
// no part, and a state set by code is shown the same way.
#include "platform/vcl/stdctrls.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>

#include "platform/vcl/qtbridge_private.h"

namespace {

// A Qt check box or radio button that leaves its state to the control, and that can wrap its
// caption over several lines (top-aligned, in a label beside the mark: Qt's buttons draw one
// line only).
template <class Base> class LayerButton : public Base {
  public:
    explicit LayerButton(QWidget* parent) : Base(parent) {}

    void SetCaption(const QString& text, bool multi_line) {
        if (multi_line) {
            if (!label_) {
                label_ = new QLabel(this);
                label_->setWordWrap(true);
                label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // Clicks on the caption are clicks on the button.
                label_->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            label_->setText(text);
            Base::setText(QString());
            PlaceLabel();
            label_->show();
        } else {
            if (label_) label_->hide();
            Base::setText(text);
        }
    }

  protected:
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override {
        return label_ && label_->isVisible() ? this->rect().contains(pos) : Base::hitButton(pos);
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        PlaceLabel();
    }

  private:
    void PlaceLabel() {
        if (!label_) return;
        bool radio = std::is_same_v<Base, QRadioButton>;
        QStyle* s = this->style();
        int mark =
            s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                           nullptr, this) +
            s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                 : QStyle::PM_CheckBoxLabelSpacing,
                           nullptr, this);
        if (this->layoutDirection() == Qt::RightToLeft)
            label_->setGeometry(0, 0, std::max(0, this->width() - mark), this->height());
        else
            label_->setGeometry(mark, 0, std::max(0, this->width() - mark), this->height());
    }
    QLabel* label_ = nullptr;
};

using LayerCheckBox = LayerButton<QCheckBox>;
using LayerRadioButton = LayerButton<QRadioButton>;

bool MultiLineStyle(LONG style) {
    return (style & BS_MULTILINE) != 0;
}

} // namespace

// --- TCheckBox ----------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    width_ = 97;
    height_ = 17;
    SetParentColor(true);
}

QWidget* TCheckBox::CreateWidget(QWidget* parent_widget) {
    auto* b = new LayerCheckBox(parent_widget);
    b->setTristate(true);
    QObject::connect(b, &QCheckBox::clicked,
                     [this] { qm::DispatchFrom(this, [this] { Toggle(); }); });
    return b;
}

void TCheckBox::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* b = static_cast<LayerCheckBox*>(widget_);
    b->setLayoutDirection(alignment_ == taLeftOfBox ? Qt::RightToLeft : Qt::LeftToRight);
    b->SetCaption(qm::ToQString(text_), multi_line_);
    PushToWidget();
}

void TCheckBox::HandleCreated(const TCreateParams& params) {
    TWinControl::HandleCreated(params);
    bool multi = MultiLineStyle(params.Style);
    if (multi == multi_line_) return;
    multi_line_ = multi;
    if (auto* b = dynamic_cast<LayerCheckBox*>(widget_))
        b->SetCaption(qm::ToQString(text_), multi_line_);
}

void TCheckBox::PushToWidget() {
    auto* b = dynamic_cast<LayerCheckBox*>(widget_);
    if (!b) return;
    b->setCheckState(state_ == cbChecked  ? Qt::Checked
                     : state_ == cbGrayed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
}

void TCheckBox::TextChanged() {
    if (auto* b = dynamic_cast<LayerCheckBox*>(widget_))
        b->SetCaption(qm::ToQString(text_), multi_line_);
}

void TCheckBox::SetState(TCheckBoxState state) {
    if (state == state_) return;
    state_ = state;
    PushToWidget();
    Click();
}

void TCheckBox::SetAlignment(TLeftRight a) {
    alignment_ = a;
    if (widget_) ApplyToWidget();
}

void TCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        SetState(AllowGrayed ? cbGrayed : cbChecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    }
}

// --- TRadioButton -------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
    width_ = 113;
    height_ = 17;
    SetParentColor(true);
}

QWidget* TRadioButton::CreateWidget(QWidget* parent_widget) {
    auto* b = new LayerRadioButton(parent_widget);
    // The group is the parent's radio buttons, kept by SetChecked; Qt's exclusivity would also
    // refuse a group with none checked.
    b->setAutoExclusive(false);
    QObject::connect(b, &QRadioButton::clicked,
                     [this] { qm::DispatchFrom(this, [this] { SetChecked(true); }); });
    return b;
}

void TRadioButton::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* b = static_cast<LayerRadioButton*>(widget_);
    b->setLayoutDirection(alignment_ == taLeftOfBox ? Qt::RightToLeft : Qt::LeftToRight);
    b->SetCaption(qm::ToQString(text_), multi_line_);
    PushToWidget();
}

void TRadioButton::HandleCreated(const TCreateParams& params) {
    TWinControl::HandleCreated(params);
    bool multi = MultiLineStyle(params.Style);
    if (multi == multi_line_) return;
    multi_line_ = multi;
    if (auto* b = dynamic_cast<LayerRadioButton*>(widget_))
        b->SetCaption(qm::ToQString(text_), multi_line_);
}

void TRadioButton::PushToWidget() {
    if (auto* b = dynamic_cast<LayerRadioButton*>(widget_)) b->setChecked(checked_);
}

void TRadioButton::TextChanged() {
    if (auto* b = dynamic_cast<LayerRadioButton*>(widget_))
        b->SetCaption(qm::ToQString(text_), multi_line_);
}

void TRadioButton::SetChecked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    PushToWidget();
    if (!on) return;
    if (parent_) {
        for (int i = 0; i < parent_->ControlCount(); ++i) {
            auto* other = dynamic_cast<TRadioButton*>(parent_->Controls(i));
            if (other && other != this) other->SetChecked(false);
        }
    }
    Click();
}

void TRadioButton::SetAlignment(TLeftRight a) {
    alignment_ = a;
    if (widget_) ApplyToWidget();
}

// --- TGroupBox ----------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
    width_ = 185;
    height_ = 105;
}

TRect TGroupBox::AlignRect() {
    TCanvas measure;
    measure.Font()->Assign(Font());
    TRect r = ClientRect();
    r.Top += measure.TextHeight("0");
    int inset = Ctl3D ? 2 : 1;
    return TRect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

void TGroupBox::Paint() {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    int h = c->TextHeight("0");
    TRect frame(0, h / 2 - 1, width_, height_);
    c->Brush()->SetStyle(bsClear);
    if (Ctl3D) {
        frame.Left += 1;
        frame.Top += 1;
        c->Brush()->SetColor(clBtnHighlight);
        c->FrameRect(frame);
        frame = TRect(frame.Left - 1, frame.Top - 1, frame.Right - 1, frame.Bottom - 1);
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(frame);
    } else {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(frame);
    }
    AnsiString caption = Caption();
    if (caption.IsEmpty()) return;
    // The caption stands in the frame's top line on the box's own colour.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->TextOut(8, 0, caption);
}

void TGroupBox::TextChanged() {
    Invalidate();
}

void TGroupBox::FontChanged() {
    TCustomControl::FontChanged();
    Realign();
}
