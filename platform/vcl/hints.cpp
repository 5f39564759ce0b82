// The hints' colour and font (see hints.h), through Qt's tool tips.
#include "platform/vcl/hints.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include "platform/vcl/qtbridge_private.h"

namespace {

// Keeps one colour and one font for all hints and gives them to two kinds of window. The setters
// store the new value and pass it on at once to Qt's tool tips, both the defaults for later tips
// and the tip widgets that exist. THintWindow shows a label of its own instead, which takes the
// current colour and font each time ActivateHint runs. Its callers measure with CalcHintRect, then
// show with ActivateHint, and hide with ReleaseHandle.
TColor hint_color = clInfoBk;

// A local static is built at the first call, so the font does not depend on the order in which
// globals are initialised.
TFont& HintFont() {
    static TFont font;
    return font;
}

// The tool tip on the screen now, if any (Qt's own widget class for it).
template <class F> void ForShownTips(F apply) {
    if (!qApp) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel")) apply(w);
}

QPalette TipPalette() {
    QPalette palette = QToolTip::palette();
    // Both pairs of roles are set because the palette also serves the QLabel of THintWindow, which
    // paints with Window and WindowText.
    palette.setColor(QPalette::ToolTipBase, qm::ToQColor(hint_color));
    palette.setColor(QPalette::ToolTipText, qm::ToQColor(HintFont().Color()));
    palette.setColor(QPalette::Window, qm::ToQColor(hint_color));
    palette.setColor(QPalette::WindowText, qm::ToQColor(HintFont().Color()));
    return palette;
}

void ApplyToTips() {
    // Before there is a QApplication the values are only stored.
    if (!qApp) return;
    QPalette palette = TipPalette();
    QFont font = HintFont().ToQFont();
    QToolTip::setPalette(palette);
    QToolTip::setFont(font);
    ForShownTips([&](QWidget* tip) {
        tip->setPalette(palette);
        tip->setFont(font);
        // The new font changes the space the text needs, so the tip is sized again after it is
        // set.
        tip->adjustSize();
        tip->update();
    });
}

} // namespace

TColor GetHintColor() {
    return hint_color;
}

void SetHintColor(TColor color) {
    hint_color = color;
    ApplyToTips();
}

const TFont& GetHintFont() {
    return HintFont();
}

void SetHintFont(TFont* font) {
    // Null leaves the current hint font as it is.
    if (!font) return;
    HintFont().Assign(font);
    ApplyToTips();
}

namespace {

constexpr int kHintMargin = 2;

// Used for both the measuring label and the shown one, so that CalcHintRect measures in the font
// that ActivateHint shows.
void StyleHintLabel(QLabel* label) {
    label->setPalette(TipPalette());
    label->setAutoFillBackground(true);
    label->setFont(HintFont().ToQFont());
    label->setWordWrap(true);
    // Markup in a hint is shown as typed instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setMargin(kHintMargin);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

THintWindow::THintWindow() = default;

THintWindow::~THintWindow() = default;

TRect THintWindow::CalcHintRect(int max_width, const AnsiString& text) {
    qm::EnsureGuiApplication();
    QLabel measure;
    StyleHintLabel(&measure);
    measure.setText(qm::ToQString(text));
    // Margin and border line on both sides: 2 * (2 + 1) = 6. The 1 must match setLineWidth in
    // StyleHintLabel.
    const int frame = 2 * (kHintMargin + 1);
    const QFontMetrics metrics(measure.font());
    // A max_width of 200 wraps the text at 194; the width never falls below 1, however small
    // max_width is.
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, std::max(1, max_width - frame), 100000),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qm::ToQString(text));
    return TRect(0, 0, bounds.width() + frame + 1, bounds.height() + frame);
}

void THintWindow::ActivateHint(const TRect& rect, const AnsiString& text) {
    qm::EnsureGuiApplication();
    // The label is made once and reused; its flags and attribute keep a hint from taking the focus
    // from the window being used.
    if (!label_) {
        label_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                       Qt::WindowStaysOnTopHint |
                                                       Qt::WindowDoesNotAcceptFocus);
        label_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    StyleHintLabel(label_.get());
    text_ = text;
    label_->setText(qm::ToQString(text));
    label_->setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    label_->show();
    label_->raise();
}

void THintWindow::ReleaseHandle() {
    text_ = "";
    // The label is only hidden, so BoundsRect still gives its last place.
    if (label_) label_->hide();
}

bool THintWindow::Visible() const {
    return label_ && label_->isVisible();
}

AnsiString THintWindow::Text() const {
    return Visible() ? text_ : AnsiString();
}

TRect THintWindow::BoundsRect() const {
    if (!label_) return TRect(0, 0, 0, 0);
    const QRect g = label_->geometry();
    // Left plus width, because QRect::right() is one less than the exclusive right side a TRect
    // holds.
    return TRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}
