// Sizing and aligning controls (see layout.h).
#include "lang/layout.h"

#include <cstdarg>
#include <vector>

#include "controls/ibutton.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "foundation/format.h"
#include "lang/lang.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"

namespace {

// The controls of a null-ended argument list, the first one included.
std::vector<TControl*> TakeList(TControl* first, va_list args) {
    std::vector<TControl*> list;
    // Nothing but the closing null pointer stops the reading, so every caller must pass one. A
    // null first gives an empty list without touching args, and va_end stays with the caller.
    for (TControl* c = first; c; c = va_arg(args, TControl*))
        list.push_back(c);
    return list;
}

bool AnchoredLeft(TControl* c) {
    return c->Anchors().Contains(akLeft);
}
bool AnchoredRight(TControl* c) {
    return c->Anchors().Contains(akRight);
}

// Moves the left edge and keeps the right edge where it is.
void SetLeftKeepRight(TControl* c, int left) {
    // The right edge is taken before the bounds change: a control at 0 with width 100 that is
    // moved to 32 becomes 68 wide.
    int right = c->Left() + c->Width();
    c->SetBounds(left, c->Top(), right - left, c->Height());
}

} // namespace

int ButtonWidthFor(TWinControl* measuring, TFont* font, AnsiString caption, int picture_width,
                   int right_picture_width, bool compact) {
    int gap = compact ? 1 : 4;
    int w = 0;
    // Arrow captions are dropped only beside a picture, for one more gap: ">>" with a 16 pixel
    // left picture gives 16 + 4 + 4 = 24. Without pictures the same caption is measured as
    // ordinary text.
    if (picture_width > 0 || right_picture_width > 0) {
        if (picture_width > 0) w += picture_width + gap;
        if (right_picture_width > 0) w += gap + right_picture_width;
        if (caption.IsEmpty() || caption == "<<" || caption == ">>" || caption == ">" ||
            caption == "<") {
            caption = "";
            w += gap;
        } else {
            caption = IButton::CaptionTrim(caption);
        }
    }
    if (!caption.IsEmpty()) w += TextWidth(measuring, font, caption) + (compact ? 5 : 9);
    // The floor applies after everything is added up: a compact "<" beside a 10 pixel picture
    // comes to 10 + 1 + 1 = 12 and is raised to 20.
    return w < 20 ? 20 : w;
}

int ButtonWidthDo(TButton* button, const AnsiString& caption) {
    auto* themed = dynamic_cast<IButton*>(button);
    // A button that is not an IButton has no pictures or compact flag to read, so its caption
    // alone counts, with the wide margin of 9.
    if (!themed) return ButtonWidthFor(button, button->Font(), caption, 0, 0, false);
    // The pictures the button draws beside its caption: none that is empty.
    auto width = [](const DPictureRef& picture) {
        return HasPicture(picture.Get()) ? picture->Width() : 0;
    };
    return ButtonWidthFor(button, button->Font(), caption, width(themed->ImagePicture),
                          width(themed->ImageRightPicture), themed->CompactWidth);
}

int ButtonWidth(TButton* button) {
    return ButtonWidthDo(button, button->Caption());
}

int CheckBoxWidth(TCheckBox* box) {
    AnsiString caption = box->Caption();
    // A box without a caption takes 17, not the 19 that would be added to a text of no width.
    if (caption.IsEmpty()) return 17;
    return TextWidth(box, box->Font(), caption) + 19;
}

int RadioButtonWidth(TRadioButton* button) {
    return TextWidth(button, button->Font(), button->Caption()) + 19;
}

int LabelWidth(TLabel* label) {
    // A TLabel is not a windowed control, so its parent does the measuring; the label must
    // therefore have one.
    return TextWidth(label->Parent(), label->Font(), label->Caption()) + 5;
}

int StaticTextWidth(TStaticText* text) {
    return TextWidth(text, text->Font(), text->Caption()) + 5;
}

int DateTimePickerWidth(TDateTimePicker* picker) {
    // The longest texts the picker shows in English; a translation of the date may be longer.
    AnsiString widest = picker->Kind() == dtkTime ? AnsiString("23:23 p.m.")
                                                  : alang_get("Wednesday, 23 September 2004");
    return TextWidth(picker, picker->Font(), widest) + 30;
}

int ComboBoxWidth(TCustomComboBox* box) {
    int widest = 0;
    TStrings* items = box->Items();
    for (int i = 0; i < items->Count(); i++) {
        int w = TextWidth(box, box->Font(), items->Strings(i));
        if (w > widest) widest = w;
    }
    // An empty list leaves widest at 0 and gets 40. Since 10 + 30 is 40 as well, the result never
    // falls below 40 and does not jump at the limit.
    return widest < 10 ? 40 : widest + 30;
}

int ControlCaptionWidth(TControl* control) {
    // Each cast also accepts derived classes, so a themed control takes the branch of its base
    // class. The control must not be null, since the fallback reads its Width; ControlFixSize
    // checks that before it calls.
    if (auto* b = dynamic_cast<TButton*>(control)) return ButtonWidth(b);
    if (auto* c = dynamic_cast<TCheckBox*>(control)) return CheckBoxWidth(c);
    if (auto* r = dynamic_cast<TRadioButton*>(control)) return RadioButtonWidth(r);
    if (auto* l = dynamic_cast<TLabel*>(control)) return LabelWidth(l);
    if (auto* s = dynamic_cast<TStaticText*>(control)) return StaticTextWidth(s);
    if (auto* cb = dynamic_cast<TCustomComboBox*>(control)) return ComboBoxWidth(cb);
    if (auto* p = dynamic_cast<TDateTimePicker*>(control)) return DateTimePickerWidth(p);
    return control->Width();
}

int GetLineHeight(TFont* font) {
    // A negative font height is the character height, hence the sign change. Both steps drop
    // fractions: -11 gives 55 / 4 = 13, and at 120 pixels per inch 13 * 1.25 = 16.25 gives 16.
    int h = -font->Height() * 5 / 4;
    return static_cast<int>(static_cast<float>(h) *
                            (static_cast<float>(font->PixelsPerInch) / 96.0f));
}

void ControlFixSize(TControl* control) {
    if (!control) return;
    if (AnchoredLeft(control) && AnchoredRight(control)) return;
    int width = ControlCaptionWidth(control);
    int left = control->Left();
    // The shift is the difference between old and new width, so it has to be worked out before
    // SetBounds: Left 400 and width 100 shrinking to 17 moves Left to 483, and the right edge
    // stays at 500.
    if (AnchoredRight(control) && !AnchoredLeft(control)) left += control->Width() - width;
    control->SetBounds(left, control->Top(), width, control->Height());
}

void ControlsAlign(TControl* first, ...) {
    va_list args;
    va_start(args, first);
    std::vector<TControl*> list = TakeList(first, args);
    va_end(args);
    if (list.empty()) return;
    // The row starts at the first entry's Left even when that entry is hidden and otherwise
    // skipped.
    int x = list.front()->Left();
    TControl* previous = nullptr;
    for (TControl* c : list) {
        if (!c->Visible()) continue;
        if (AnchoredLeft(c) && AnchoredRight(c)) {
            SetLeftKeepRight(c, x);
        } else if (AnchoredRight(c)) {
            ControlFixSize(c);
            // ControlFixSize may just have moved this control's Left, so the previous one is
            // stretched only now: with Lefts of 20 and 483 it becomes 483 - 5 - 20 = 458 wide.
            if (previous) previous->SetWidth(c->Left() - kLayoutGap - previous->Left());
        } else {
            // Left is set first because ControlFixSize keeps the Left it finds for a control that
            // is not anchored right.
            c->SetLeft(x);
            ControlFixSize(c);
        }
        x += c->Width() + kLayoutGap;
        previous = c;
    }
}

void PanelControlsAlign(TControl* panel, TControl* first, ...) {
    va_list args;
    va_start(args, first);
    std::vector<TControl*> list = TakeList(first, args);
    va_end(args);
    if (list.empty()) return;
    int x = list.front()->Left();
    for (TControl* c : list) {
        if (!c->Visible()) continue;
        c->SetLeft(x);
        ControlFixSize(c);
        x += c->Width() + kLayoutGap;
    }
    // x already includes the gap after the last visible control: two boxes 17 wide, starting at 8,
    // give 8 + 17 + 5 + 17 + 5 = 52. If all are hidden, the panel gets the first one's Left as its
    // width.
    if (panel) panel->SetWidth(x);
}

void PanelFixWidth(TWinControl* panel, bool same_width) {
    int widest = 0;
    for (int i = 0; i < panel->ControlCount(); i++) {
        TControl* c = panel->Controls(i);
        // Hidden children are sized and counted too. One anchored left and right keeps its width,
        // which still takes part in the maximum.
        ControlFixSize(c);
        if (c->Width() > widest) widest = c->Width();
    }
    // This needs a second pass, since the widest child is known only after all have been sized.
    if (same_width)
        for (int i = 0; i < panel->ControlCount(); i++)
            panel->Controls(i)->SetWidth(widest);
    // A panel without children keeps its width.
    if (widest > 0) panel->SetWidth(widest + 10);
}

int ControlsMaxRight(TControl* first, ...) {
    va_list args;
    va_start(args, first);
    std::vector<TControl*> list = TakeList(first, args);
    va_end(args);
    int right = 0;
    for (TControl* c : list) {
        if (!c->Visible()) continue;
        // Asking for the right edge also resizes the visible controls, so the answer holds for
        // their new widths. It is 0 for an empty list or when all are hidden.
        ControlFixSize(c);
        if (c->Left() + c->Width() > right) right = c->Left() + c->Width();
    }
    return right;
}

// Gives the visible controls a common left edge and leaves each right edge alone, so the widths
// come out equal only where the right edges already line up.
void ControlsMakeSameWidth(int left, TControl* first, ...) {
    va_list args;
    va_start(args, first);
    std::vector<TControl*> list = TakeList(first, args);
    va_end(args);
    for (TControl* c : list)
        if (c->Visible()) SetLeftKeepRight(c, left);
}

void LabelControlAlign(TControl* label, TControl* control) {
    int right = control->Left() + control->Width();
    int left = label->Left() + label->Width() + kLayoutGap;
    // The control keeps at least 20 pixels even if it then overlaps the label: a label ending at
    // 210 asks for 215, but a control ending at 200 starts at 180.
    if (right - left < 20) left = right - 20;
    SetLeftKeepRight(control, left);
}

void ControlControlAlign(TControl* first, TControl* second) {
    // The first control's new width decides where the second one starts, so it is sized before the
    // pair is aligned.
    ControlFixSize(first);
    LabelControlAlign(first, second);
}

void EditButtonAlign(TControl* edit, TControl* button) {
    // Sizing can move the Left of a button anchored right, and the edit's width is derived from
    // that Left.
    ControlFixSize(button);
    edit->SetWidth(button->Left() - edit->Left() - kLayoutGap);
}

void VAlignControls(TControl* reference, TControl* control) {
    // Each half is rounded down by itself: a reference at 100 with height 21 puts a control 13
    // high at 100 + 10 - 6 = 104.
    control->SetTop(reference->Top() + reference->Height() / 2 - control->Height() / 2);
}

void VAlignControlList(TControl* reference, ...) {
    va_list args;
    va_start(args, reference);
    for (TControl* c = va_arg(args, TControl*); c; c = va_arg(args, TControl*))
        VAlignControls(reference, c);
    va_end(args);
}

void VAlignControlList(int top, TControl* reference, ...) {
    va_list args;
    va_start(args, reference);
    std::vector<TControl*> list;
    // The list is kept because it is walked twice, once to find the highest top and once to place
    // the controls.
    for (TControl* c = va_arg(args, TControl*); c; c = va_arg(args, TControl*))
        list.push_back(c);
    va_end(args);
    int highest = reference->Top();
    for (TControl* c : list) {
        // This must stay the same formula as in VAlignControls, or the highest control would miss
        // the wanted top.
        int t = reference->Top() + reference->Height() / 2 - c->Height() / 2;
        if (t < highest) highest = t;
    }
    // For top 30, a reference at 100 with height 21 and a control 41 high: the highest top is 90,
    // the reference moves to 100 + 30 - 90 = 40, and the tall control lands at 40 + 10 - 20 = 30.
    reference->SetTop(reference->Top() + top - highest);
    for (TControl* c : list)
        VAlignControls(reference, c);
}

AnsiString ControlSubEditAlign(TWinControl* control, int x, TFont* font, TControl* edit1,
                               TControl* edit2, TControl* edit3, AnsiString caption) {
    TControl* edits[3] = {edit1, edit2, edit3};
    AnsiString spaces[3];
    for (int i = 0; i < 3; i++)
        if (edits[i]) spaces[i] = MakeSpacesFor(control, font, edits[i]);
    // Positions are measured on the text as it is drawn, without the accelerator mark and with
    // "%%" as one sign.
    std::string measured = RemoveDoublePercents(RemoveAmpersand(caption)).c_str();
    size_t slot = measured.find("%s");
    if (edit1 && slot != std::string::npos) {
        edit1->SetLeft(x + TextWidth(control, font, AnsiString(measured.substr(0, slot).c_str())));
        for (int i = 1; i < 3 && edits[i]; i++) {
            size_t next = measured.find("%s", slot + 2);
            if (next == std::string::npos) break;
            std::string between = measured.substr(slot + 2, next - slot - 2);
            // The step from one edit to the next uses the width of the blanks, not of the edit
            // itself, so each edit stands where the shown caption leaves its hole.
            AnsiString run = AnsiString(between.c_str()) + spaces[i - 1];
            edits[i]->SetLeft(edits[i - 1]->Left() + TextWidth(control, font, run));
            slot = next;
        }
    }
    // The shown caption: the format filled in, each slot with its edit's blanks (a slot
    // without an edit left empty) and each "%%" read as the one '%' it stands for, as it was
    // measured above.
    std::string shown = caption.c_str();
    // This is built from the untouched caption, so the '&' of the accelerator survives.
    std::string out;
    int index = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        if (shown[i] == '%' && i + 1 < shown.size() && shown[i + 1] == '%') {
            out += '%';
            i++;
        } else if (shown[i] == '%' && i + 1 < shown.size() && shown[i + 1] == 's') {
            // index counts on past the third slot, so any further "%s" is removed without a
            // replacement.
            if (index < 3) out += spaces[index].c_str();
            index++;
            i++;
        } else {
            out += shown[i];
        }
    }
    return AnsiString(out.c_str());
}

AnsiString ControlSubEditAlign(TWinControl* control, int x, TFont* font, TControl* edit1,
                               TControl* edit2, AnsiString caption) {
    return ControlSubEditAlign(control, x, font, edit1, edit2, nullptr, caption);
}

void CheckboxSubEditAlign(TCheckBox* box, TControl* edit1, TControl* edit2, TControl* edit3,
                          AnsiString caption) {
    // The edits are placed in the coordinates of the box's Left, so they must have the same parent
    // as the box. The box itself is not resized.
    box->SetCaption(
        ControlSubEditAlign(box, box->Left() + 20, box->Font(), edit1, edit2, edit3, caption));
}

void CheckboxSubEditAlign(TCheckBox* box, TControl* edit, AnsiString caption) {
    CheckboxSubEditAlign(box, edit, nullptr, nullptr, caption);
}

void LabelSubEditAlign(TWinControl* window, TLabel* label, TControl* edit, AnsiString caption) {
    // The label cannot measure for itself, so the window does; the text is taken to start 5 pixels
    // right of the label's Left.
    label->SetCaption(ControlSubEditAlign(window, label->Left() + 5, label->Font(), edit, nullptr,
                                          nullptr, caption));
}

void FixTabOrder(TControl* window) {
    auto* win = dynamic_cast<TWinControl*>(window);
    if (!win) return;
    std::vector<TWinControl*> children;
    for (int i = 0; i < win->ControlCount(); i++)
        if (auto* child = dynamic_cast<TWinControl*>(win->Controls(i))) {
            children.push_back(child);
            // Each level is numbered from 0 on its own; a child that is not a windowed control
            // takes no part.
            FixTabOrder(child);
        }
    std::vector<bool> numbered(children.size(), false);
    for (size_t step = 0; step < children.size(); step++) {
        int best = -1;
        int top = 9999;
        int left = 9999;
        for (size_t i = 0; i < children.size(); i++) {
            if (numbered[i]) continue;
            TWinControl* c = children[i];
            // Both comparisons are strict, so of two children at the same place the one earlier in
            // Controls comes first. A Top above 9999 never beats the starting value.
            if (c->Top() < top || (c->Top() == top && c->Left() < left)) {
                best = static_cast<int>(i);
                top = c->Top();
                left = c->Left();
            }
        }
        // Once no child qualifies, none will in the later steps either, so the numbers given run
        // from 0 without holes.
        if (best < 0) continue;
        children[static_cast<size_t>(best)]->TabOrder = static_cast<int>(step);
        numbered[static_cast<size_t>(best)] = true;
    }
}

void ComboFixDropDownCount(TCustomComboBox* box) {
    // The lower limit also keeps the division below from meeting a zero height.
    int item_height = box->ItemHeight < 10 ? 10 : box->ItemHeight;
    int count = (box->ClientOrigin().y - 2) / item_height;
    if (count < 10) count = 10;
    if (count > 100) count = 100;
    if (box->DropDownCount != count) box->DropDownCount = count;
}

intptr_t GetMenuTag(TObject* object) {
    auto* item = dynamic_cast<TMenuItem*>(object);
    // A null object fails the cast and gives -1 too; an item whose own Tag is -1 cannot be told
    // apart from that.
    return item ? item->Tag : -1;
}

bool DrawSelected(TOwnerDrawState state, TWinControl* control) {
    if (!(state & odSelected)) return false;
    if (control && control->Focused()) return true;
    // A null control and one of another class, such as a combo box, both fail this cast and so
    // count as selected.
    auto* list = dynamic_cast<IListBox*>(control);
    return !(list && list->HideSelection);
}

IPanel* LayoutPanel(TComponent* owner, TWinControl* parent, TAlign align, int height) {
    // The owner deletes the panel, while the parent only shows it; with a null owner that duty
    // falls to the caller.
    auto* panel = new IPanel(owner);
    panel->SetParent(parent);
    panel->SetBevelOuter(bvNone);
    // The height is set before the alignment, so a panel aligned to the top or bottom takes its
    // place with its final height.
    panel->SetHeight(height);
    panel->SetAlign(align);
    return panel;
}
