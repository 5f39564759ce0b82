// Up-down buttons, track bars and progress bars over Qt widgets (see comctrls.h).
#include "platform/vcl/comctrls.h"

#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/sysutils.h"

namespace {

// Two arrow buttons, up over down (or left beside right), that repeat while held.
class UpDownWidget : public QWidget {
  public:
    explicit UpDownWidget(QWidget* parent) : QWidget(parent) {
        next = new QToolButton(this);
        prev = new QToolButton(this);
        next->setObjectName("next");
        prev->setObjectName("prev");
        for (QToolButton* b : {next, prev}) {
            // A held button emits clicked again at each repeat, so holding it runs TUpDown::Step
            // over and over.
            b->setAutoRepeat(true);
            // Without a focus policy a click on an arrow leaves the keyboard focus where it was,
            // for instance in the associate.
            b->setFocusPolicy(Qt::NoFocus);
        }
    }
    void SetVertical(bool on) {
        vertical_ = on;
        next->setArrowType(on ? Qt::UpArrow : Qt::RightArrow);
        prev->setArrowType(on ? Qt::DownArrow : Qt::LeftArrow);
        Place();
    }
    QToolButton* next;
    QToolButton* prev;

  protected:
    void resizeEvent(QResizeEvent*) override { Place(); }

  private:
    // Halves are rounded down for the first button and the second takes the rest, so an odd size
    // leaves no gap: a height of 25 gives 12 to the upper button and 13 to the lower. Lying down,
    // the pair changes order, with prev at the left.
    void Place() {
        int w = width(), h = height();
        if (vertical_) {
            next->setGeometry(0, 0, w, h / 2);
            prev->setGeometry(0, h / 2, w, h - h / 2);
        } else {
            prev->setGeometry(0, 0, w / 2, h);
            next->setGeometry(w / 2, 0, w - w / 2, h);
        }
    }
    bool vertical_ = true;
};

// The number as the up-down writes it: with a ',' between groups of three digits when
// thousands is set.
AnsiString FormatPosition(int value, bool thousands) {
    std::string digits = std::to_string(value);
    if (!thousands) return AnsiString(digits.c_str());
    // The sign is taken off before grouping; counted as a digit it would turn -123 into "-,123".
    bool negative = !digits.empty() && digits[0] == '-';
    std::string body = negative ? digits.substr(1) : digits;
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three. For 1234567
        // that is before index 1 (6 left) and index 4 (3 left), which gives "1,234,567".
        if (i > 0 && (body.size() - i) % 3 == 0) out += ',';
        out += body[i];
    }
    return AnsiString(((negative ? "-" : "") + out).c_str());
}

// A whole number as the up-down reads its associate's text (blanks around it and the group
// separators it writes are allowed); false for any other text or a number out of int's range.
bool ParsePosition(const AnsiString& text, int& value) {
    std::string s;
    // Every comma is dropped wherever it stands, so "1,2,3" reads as 123.
    for (const char c : text.str())
        if (c != ',') s += c;
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    s = s.substr(a, b - a + 1);
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // A lone sign is no number. Ten digits, leading zeros counted, are enough for any int and keep
    // the sum below far inside long long.
    if (i == s.size() || s.size() - i > 10) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    if (s[0] == '-') v = -v;
    // The range is checked after the sign is applied, since 2147483648 is valid only as a negative
    // number. The caller's value is left untouched on every false return.
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

// --- TUpDown --------------------------------------------------------------------------------

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
    width_ = 17;
    height_ = 25;
    TabStop = false;
}

TUpDown::~TUpDown() {
    // The associate may outlive this control and must not go on to notify it once it is gone.
    if (associate_) RemoveFreeNotification(associate_);
}

QWidget* TUpDown::CreateWidget(QWidget* parent_widget) {
    auto* w = new UpDownWidget(parent_widget);
    QObject::connect(w->next, &QToolButton::clicked,
                     [this] { qm::DispatchFrom(this, [this] { Step(btNext); }); });
    QObject::connect(w->prev, &QToolButton::clicked,
                     [this] { qm::DispatchFrom(this, [this] { Step(btPrev); }); });
    return w;
}

void TUpDown::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    static_cast<UpDownWidget*>(widget_)->SetVertical(orientation_ == udVertical);
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // The associate is being destroyed: forgetting it here keeps Position and WriteAssociate from
    // using a dead control.
    if (operation == opRemove && component == associate_) associate_ = nullptr;
}

// Null only detaches. A new associate is registered for the notice of its destruction, gives up
// part of its width to the buttons and has its text overwritten with the current position.
void TUpDown::SetAssociate(TWinControl* control) {
    if (control == associate_) return;
    if (associate_) RemoveFreeNotification(associate_);
    associate_ = control;
    if (!associate_) return;
    FreeNotification(associate_);
    PlaceAgainstAssociate();
    WriteAssociate();
}

void TUpDown::PlaceAgainstAssociate() {
    if (!associate_) return;
    TWinControl* a = associate_;
    int w = width_;
    if (align_button_ == udRight) {
        // The associate is narrowed first because the next line reads its new width. With Left 10,
        // Width 100 and buttons 17 wide, it shrinks to 83 and the buttons start at 93, so the pair
        // still ends at 110.
        a->SetWidth(std::max(0, a->Width() - w));
        SetBounds(a->Left() + a->Width(), a->Top(), w, a->Height());
    } else {
        // Here the buttons take the associate's old left edge before it moves: at Left 10 they
        // stand at 10, and the associate goes to 27 with 17 less width.
        SetBounds(a->Left(), a->Top(), w, a->Height());
        a->SetBounds(a->Left() + w, a->Top(), std::max(0, a->Width() - w), a->Height());
    }
}

void TUpDown::SetAlignButton(TUDAlignButton a) {
    align_button_ = a;
}

void TUpDown::WriteAssociate() {
    if (associate_) associate_->SetText(FormatPosition(position_, thousands_));
}

void TUpDown::SetMin(int v) {
    min_ = v;
    // Min and Max may stand in either order, so the bounds are sorted before the test. A position
    // still inside them is left alone, and the associate's text is not rewritten.
    if (position_ < std::min(min_, max_) || position_ > std::max(min_, max_))
        SetPosition(position_);
}

void TUpDown::SetMax(int v) {
    max_ = v;
    if (position_ < std::min(min_, max_) || position_ > std::max(min_, max_))
        SetPosition(position_);
}

// Reading has a side effect: a number typed into the associate becomes the position if it parses
// and lies in range. Otherwise the last position is returned, and the text stays as it is.
int TUpDown::Position() {
    int v;
    if (associate_ && ParsePosition(associate_->Text(), v) && v >= std::min(min_, max_) &&
        v <= std::max(min_, max_))
        position_ = v;
    return position_;
}

void TUpDown::SetPosition(int v) {
    position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    WriteAssociate();
}

void TUpDown::SetThousands(bool on) {
    thousands_ = on;
    WriteAssociate();
}

void TUpDown::SetOrientation(TUDOrientation o) {
    orientation_ = o;
    // Before the widget exists the cast gives null; ApplyToWidget passes the stored orientation on
    // later.
    if (auto* w = dynamic_cast<UpDownWidget*>(widget_)) w->SetVertical(o == udVertical);
}

bool TUpDown::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TUpDown::Click(TUDBtnType button) {
    if (OnClick) OnClick(this, button);
}

void TUpDown::Step(TUDBtnType button) {
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    // A Min above Max turns the arrows round, as in the API.
    bool up = (button == btNext) == (min_ <= max_);
    // Position() takes in a typed number first, so the step starts from what the user sees. The
    // sum is done in long long so that a step near the ends of int cannot overflow.
    long long next = static_cast<long long>(Position()) + (up ? Increment : -Increment);
    // Wrapping lands on the opposite end and carries nothing over: from 98 in 0 to 100 with
    // Increment 5, the sum 103 becomes 0 with Wrap and 100 without.
    if (next > hi) next = Wrap ? lo : hi;
    if (next < lo) next = Wrap ? hi : lo;
    if (!CanChange()) return;
    // At a limit without Wrap the position stays, yet OnClick still follows; only a refusal by
    // OnChanging suppresses it.
    if (next != position_) SetPosition(static_cast<int>(next));
    Click(button);
}

// --- TTrackBar ------------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
    width_ = 150;
    height_ = 45;
}

QWidget* TTrackBar::CreateWidget(QWidget* parent_widget) {
    auto* s = new QSlider(parent_widget);
    QObject::connect(s, &QSlider::valueChanged, [this](int v) {
        // Values the control itself pushes are ignored here, so only the user's moves go on. The
        // position is stored before OnChange runs, so the handler reads the new one.
        if (pushing_ || v == position_) return;
        position_ = v;
        qm::DispatchFrom(this, [this] { Changed(); });
    });
    return s;
}

void TTrackBar::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* s = static_cast<QSlider*>(widget_);
    // Setting the range can make the slider clamp its value and signal a change, which must not
    // pass for the user's move.
    pushing_ = true;
    s->setOrientation(orientation_ == trHorizontal ? Qt::Horizontal : Qt::Vertical);
    // The API's vertical track bar has its Min at the top; Qt's at the bottom.
    s->setInvertedAppearance(orientation_ == trVertical);
    // Keys and wheel are reversed along with the picture, so the Up key still moves the thumb
    // upwards.
    s->setInvertedControls(orientation_ == trVertical);
    s->setRange(min_, max_);
    // The value follows the range, because the slider clamps it to the limits in force at that
    // moment.
    s->setValue(position_);
    s->setSingleStep(line_size_);
    s->setPageStep(page_size_);
    s->setTickInterval(frequency_);
    QSlider::TickPosition ticks = QSlider::NoTicks;
    if (tick_style_ != tsNone) {
        bool vertical = orientation_ == trVertical;
        ticks = tick_marks_ == tmBoth      ? QSlider::TicksBothSides
                : tick_marks_ == tmTopLeft ? (vertical ? QSlider::TicksLeft : QSlider::TicksAbove)
                                           : (vertical ? QSlider::TicksRight : QSlider::TicksBelow);
    }
    s->setTickPosition(ticks);
    pushing_ = false;
}

void TTrackBar::Changed() {
    if (OnChange) OnChange(this);
}

// The slider gets the new range silently, then SetPosition brings the stored position into it and
// reports the change. Lowering Max from 100 to 50 at position 80 gives 50 and one OnChange. A Max
// below Min is raised to Min, whichever of the two was set.
void TTrackBar::Clamp() {
    if (max_ < min_) max_ = min_;
    if (widget_) ApplyToWidget();
    SetPosition(position_);
}

void TTrackBar::SetMin(int v) {
    min_ = v;
    Clamp();
}

void TTrackBar::SetMax(int v) {
    max_ = v;
    Clamp();
}

// A change made by the program fires OnChange too, but directly and not through the dispatch
// point; setting the same value again does nothing.
void TTrackBar::SetPosition(int v) {
    v = std::clamp(v, min_, max_);
    if (v == position_) return;
    position_ = v;
    if (auto* s = dynamic_cast<QSlider*>(widget_)) {
        pushing_ = true;
        s->setValue(v);
        pushing_ = false;
    }
    Changed();
}

void TTrackBar::SetFrequency(int f) {
    frequency_ = std::max(1, f);
    if (widget_) ApplyToWidget();
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
    orientation_ = o;
    if (widget_) ApplyToWidget();
}

void TTrackBar::SetTickMarks(TTickMark t) {
    tick_marks_ = t;
    if (widget_) ApplyToWidget();
}

void TTrackBar::SetTickStyle(TTickStyle t) {
    tick_style_ = t;
    if (widget_) ApplyToWidget();
}

void TTrackBar::SetLineSize(int v) {
    line_size_ = std::max(1, v);
    if (widget_) ApplyToWidget();
}

void TTrackBar::SetPageSize(int v) {
    page_size_ = std::max(1, v);
    if (widget_) ApplyToWidget();
}

// --- TProgressBar ---------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    width_ = 150;
    height_ = 16;
    TabStop = false;
}

QWidget* TProgressBar::CreateWidget(QWidget* parent_widget) {
    auto* p = new QProgressBar(parent_widget);
    p->setTextVisible(false);
    return p;
}

void TProgressBar::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    Push();
}

void TProgressBar::Push() {
    auto* p = dynamic_cast<QProgressBar*>(widget_);
    if (!p) return;
    p->setOrientation(orientation_ == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
    // The range goes before the value, since QProgressBar ignores a value outside its current
    // range.
    p->setRange(min_, max_);
    p->setValue(position_);
}

void TProgressBar::SetMin(int v) {
    min_ = v;
    if (max_ < min_) max_ = min_;
    position_ = std::clamp(position_, min_, max_);
    Push();
}

void TProgressBar::SetMax(int v) {
    max_ = v;
    // The limit set last wins: a Max below Min pulls Min down, as SetMin pushes Max up. So min_ <=
    // max_ holds for the clamp that follows.
    if (max_ < min_) min_ = max_;
    position_ = std::clamp(position_, min_, max_);
    Push();
}

void TProgressBar::SetPosition(int v) {
    position_ = std::clamp(v, min_, max_);
    Push();
}

void TProgressBar::StepIt() {
    long long next = static_cast<long long>(position_) + Step;
    long long span = static_cast<long long>(max_) - min_;
    // Passing Max carries the excess over from Min: in 0 to 100, position 95 with Step 10 gives
    // 105 and then 5. Landing exactly on Max stays there. An empty range has no span to divide by
    // and yields Min.
    if (next > max_) next = span > 0 ? min_ + (next - min_) % span : min_;
    // A negative Step mirrors this: 5 with Step -10 gives -5, then 100 - 105 % 100 = 95.
    if (next < min_) next = span > 0 ? max_ - (max_ - next) % span : max_;
    position_ = static_cast<int>(next);
    Push();
}

// Unlike StepIt this stops at the limits; the sum is clamped in long long before it is narrowed to
// int.
void TProgressBar::StepBy(int delta) {
    SetPosition(static_cast<int>(
        std::clamp<long long>(static_cast<long long>(position_) + delta, min_, max_)));
}

void TProgressBar::SetOrientation(TProgressBarOrientation o) {
    orientation_ = o;
    Push();
}
