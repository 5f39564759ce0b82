// The hints' colour and font (see hints.h), through Qt's tool tips.
#include "platform/vcl/hints.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include "platform/vcl/qtbridge_private.h"

namespace {

TColor hint_color = clInfoBk;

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
    palette.setColor(QPalette::ToolTipBase, qm::ToQColor(hint_color));
    palette.setColor(QPalette::ToolTipText, qm::ToQColor(HintFont().Color()));
    palette.setColor(QPalette::Window, qm::ToQColor(hint_color));
    palette.setColor(QPalette::WindowText, qm::ToQColor(HintFont().Color()));
    return palette;
}

void ApplyToTips() {
    if (!qApp) return;
    QPalette palette = TipPalette();
    QFont font = HintFont().ToQFont();
    QToolTip::setPalette(palette);
    QToolTip::setFont(font);
    ForShownTips([&](QWidget* tip) {
        tip->setPalette(palette);
        tip->setFont(font);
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
    if (!font) return;
    HintFont().Assign(font);
    ApplyToTips();
}
