// The per-form appearance fix-up (see fixform.h).
#include "appearance/fixform.h"

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/icheckbox.h"
#include "controls/iform.h"
#include "controls/zrichedit.h"
#include "lang/controltree.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/hints.h"

namespace {

// One slot for the whole program: setting another observer replaces the one before.
FixFormStepObserver step_observer = nullptr;

void StepFixTabOrder(TIForm* form) {
    FixTabOrder(form);
}
void StepPictures(TIForm* form) {
    ApplyTransparencyAndBackgroundImage(form);
}
void StepRepaint(TIForm* form) {
    RecursiveComponentInvalidateAndUpdate(form);
}
void StepFont(TIForm* form) {
    FontFixForm(form);
}
void StepColors(TIForm* form) {
    ApplyColors(form);
}
// The form goes unused because the hint colour is not kept per form; the wrapper only gives this
// step the signature the table needs.
void StepHintColor(TIForm*) {
    SetHintColor(ColorLookup(clInfoBk));
}
void StepHeights(TIForm* form) {
    // Measures the form's font as it is now, so FontFixForm must have run. A line of 16 passes on
    // 18: a check box with LineCount 2 becomes 36 high, a status strip 22.
    GuiAppearanceFixCheckboxHeight(form, GetLineHeight(form->Font()) + 2);
}

bool SidePanel(TAlign align) {
    return align == alClient || align == alLeft || align == alRight;
}

// The control whose height a status bar's height is: the bar, the panel it fills, or that
// panel's panel (see fixform.h).
TControl* StatusStrip(TStatusBar* bar) {
    // A control aligned alClient gets its height from its parent, so a height set on the bar
    // itself would not last; hence the climb to the panel.
    if (bar->Align() != alClient) return bar;
    auto* panel = dynamic_cast<TPanel*>(bar->Parent());
    if (!panel) return bar;
    // The same holds for a panel aligned to the client area or a side. The climb stops after this
    // second level, and stays at the inner panel if its parent is not a TPanel.
    if (SidePanel(panel->Align()))
        if (auto* outer = dynamic_cast<TPanel*>(panel->Parent())) return outer;
    return panel;
}

} // namespace

// Array order is run order. Raising kFixFormStepCount without adding an entry would leave a null
// run, which GuiAppearanceFixForm calls unchecked.
const FixFormStep kFixFormSteps[kFixFormStepCount] = {
    {"FixTabOrder", StepFixTabOrder},
    {"ApplyTransparencyAndBackgroundImage", StepPictures},
    {"RecursiveComponentInvalidateAndUpdate", StepRepaint},
    {"FontFixForm", StepFont},
    {"ApplyColors", StepColors},
    {"HintColor", StepHintColor},
    {"GuiAppearanceFixCheckboxHeight", StepHeights},
};

void SetFixFormStepObserver(FixFormStepObserver observer) {
    step_observer = observer;
}

void GuiAppearanceFixForm(TIForm* form) {
    if (!form) return;
    for (const FixFormStep& step : kFixFormSteps) {
        step.run(form);
        if (step_observer) step_observer(step.name, form);
    }
}

void GuiAppearanceFixCheckboxHeight(TControl* control, int line_height) {
    if (!control) return;
    if (auto* box = dynamic_cast<ICheckBox*>(control)) box->SetHeight(line_height * box->LineCount);
    if (auto* radio = dynamic_cast<IRadioButton*>(control))
        radio->SetHeight(line_height * radio->LineCount);
    if (auto* bar = dynamic_cast<TStatusBar*>(control))
        StatusStrip(bar)->SetHeight(line_height + 4);
    // Children get the same line_height, unscaled, however deep they lie.
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->ControlCount(); i++)
            GuiAppearanceFixCheckboxHeight(win->Controls(i), line_height);
}

namespace {

// The font change may leave a transparent rich edit's picture unpainted until its window is
// made again.
void FixRichEditFont(ZRichEdit* rich_edit) {
    // Painting is still off on return; each caller must set PaintingAllowed again.
    rich_edit->PaintingAllowed = false;
    FontsFixRichEdit(rich_edit);
    if (rich_edit->Transparent() && !rich_edit->PaintedOnce) {
        rich_edit->MyDestroyHandle();
        rich_edit->MyCreateHandle();
    }
}

} // namespace

void GuiAppearanceRichEditSetText(ZRichEdit* rich_edit, AnsiString text) {
    if (!rich_edit || !lang_do_change()) return;
    FixRichEditFont(rich_edit);
    // Cleared only after the font fix, which reads it. Until it is set again, another call remakes
    // a transparent edit's window once more.
    rich_edit->PaintedOnce = false;
    rich_edit->PaintingAllowed = true;
    bool highlight = GetCurrentColorScheme().highlight_links;
    // The text goes in last, so it lands in the window that stays. ColorGetIndex is used because
    // it can turn a default text colour black over a background picture.
    rich_edit->LinksSetText(text, highlight, highlight, false, ColorGetIndex(3), ColorGetIndex(9),
                            ColorGetIndex(12));
}

void GuiAppearanceRichEditSetLabelText(ZRichEdit* rich_edit, AnsiString text, TColor colour,
                                       bool label_mode) {
    if (!rich_edit || !lang_do_change()) return;
    TColor link = ColorGetIndex(12);
    // Being disabled overrides the caller's colour too, so text and links look alike.
    if (!rich_edit->Enabled()) colour = link = ColorGetIndex(8);
    FixRichEditFont(rich_edit);
    rich_edit->PaintingAllowed = true;
    rich_edit->LinksSetText(text, GetCurrentColorScheme().highlight_links, false, label_mode,
                            colour, ColorGetIndex(8), link);
}

void GuiAppearanceRichEditSetLabelText(ZRichEdit* rich_edit, AnsiString text) {
    // The colour is looked up once, at this call; after a scheme change the label has to be set
    // again.
    GuiAppearanceRichEditSetLabelText(rich_edit, text, ColorLookup(clWindowText), true);
}
