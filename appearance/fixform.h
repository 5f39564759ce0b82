// The per-form appearance fix-up: every window puts its appearance right in one call,
// GuiAppearanceFixForm, made first thing in its translation routine (DoLang), which runs when
// the window is made and again whenever the language, the font or the colour scheme changes.
// Beside it: the heights that follow the font, and rich edits that show a text or a label in
// the scheme's colours.
//
// The fix-up's steps, in this order (kFixFormSteps):
//   1. "FixTabOrder": the tab order follows the controls' positions (lang/layout.h);
//   2. "ApplyTransparencyAndBackgroundImage": the scheme's pictures (applyappearance.h);
//   3. "RecursiveComponentInvalidateAndUpdate": every visible windowed control repaints at
//      once (lang/controltree.h);
//   4. "FontFixForm": the chosen font and height (fonts.h);
//   5. "ApplyColors": the scheme's colours by class, and the form's font for its controls;
//   6. "HintColor": the hints take the scheme's colour for clInfoBk ("Hint Background"), the
//      hint on the screen too;
//   7. "GuiAppearanceFixCheckboxHeight": check boxes, radio buttons and status bars take the
//      height of a line of the form's (new) font plus 2.
// The colours come after the font because ApplyColors hands the form's font to its controls;
// the heights come last because they measure that font. A form's translation routine returns
// before this call while the phrase generator runs; the fix-up itself does not ask.
//
// The owner drawing of list box items and the item heights of list and combo boxes, which
// windows call for single controls, are in listitems.h.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"

class TControl;
class TIForm;
class ZRichEdit;

// The whole fix-up of a window (the steps above); nothing for no form.
void GuiAppearanceFixForm(TIForm* form);

// One step of the fix-up.
struct FixFormStep {
    const char* name;
    void (*run)(TIForm* form);
};
constexpr int kFixFormStepCount = 7;
extern const FixFormStep kFixFormSteps[kFixFormStepCount];
// Called after each step with its name (tests record the order and what each step left);
// null removes it.
using FixFormStepObserver = void (*)(const char* step, TIForm* form);
void SetFixFormStepObserver(FixFormStepObserver observer);

// On the control and then, for a windowed control, on each child in index order: a themed
// check box or radio button becomes line_height times its LineCount high; a status bar
// becomes line_height + 4 high, or, when it fills (alClient) a panel, that panel does, or,
// when that panel itself is aligned alClient, alLeft or alRight inside another panel, the
// outer panel does. Other controls are left alone.
void GuiAppearanceFixCheckboxHeight(TControl* control, int line_height);

// Shows a text in a rich edit with links: the chosen font (FontsFixRichEdit), then the text
// with its links and quoted lines coloured ("Text Area Text", "Unimportant Text Area Text",
// "Hyperlinks") as the current scheme's highlight_links says. A transparent rich edit not yet
// painted gets a new window first, so that its picture shows under the new font; painting is
// held off meanwhile. Nothing while the phrase generator runs.
void GuiAppearanceRichEditSetText(ZRichEdit* rich_edit, AnsiString text);
// Shows a text in a rich edit used as a label: the chosen font, the text in colour with links
// in "Hyperlinks", quotes not coloured; a disabled rich edit shows its text and its links in
// "Unimportant Window Text". Nothing while the phrase generator runs.
void GuiAppearanceRichEditSetLabelText(ZRichEdit* rich_edit, AnsiString text, TColor colour,
                                       bool label_mode);
// The same in the scheme's "Window Text" (ColorLookup(clWindowText)), as a label.
void GuiAppearanceRichEditSetLabelText(ZRichEdit* rich_edit, AnsiString text);
