// The colour scheme group of the appearance page (see appearancepage.h).
#include "appearance/appearancepage.h"

#include <cstdlib>
#include <string>

#include "appearance/applyappearance.h"
#include "appearance/background.h"
#include "appearance/colorschemes.h"
#include "controls/ibutton.h"
#include "controls/icombobox.h"
#include "foundation/format.h"
#include "lang/controltree.h"
#include "lang/layout.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"
#include "runtime/confirm.h"
#include "runtime/dialogs.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

namespace {

// What the page is bound to; null boxes before the first binding.
struct Page {
    // A copy of the caller's control pointers. The page never deletes the controls;
    // AppearancePageUnbind only forgets them.
    BackgroundImageControlsType controls;
    TComboBox* scheme_box = nullptr;
    TComboBox* slot_box = nullptr;
    TButton* colour_button = nullptr;
    TGroupBox* group_box = nullptr;
    TWinControl* dialog_owner = nullptr;
    // Index into a scheme's colors. DoPreviewColors keeps it within 0 to COLOR_SLOTS - 1, which
    // lets PanelClick use it without a check of its own.
    int slot = 0;
    // Set while the page fills its own controls, whose changes by code fire their events.
    bool filling = false;
    // Set once the user has been told that the file edit's path is too long, until it fits.
    bool file_refused = false;
};
Page page;

void DoPreviewImagesNow(void*, TObject*) {
    DoPreviewImages();
}
void DoPreviewColorsNow(void*, TObject*) {
    DoPreviewColors();
}
// The same event value serves to schedule a call and to cancel it, so both sides must use these
// constants with the same null argument.
const TNotifyEvent kPreviewImagesNow(&DoPreviewImagesNow, nullptr);
const TNotifyEvent kPreviewColorsNow(&DoPreviewColorsNow, nullptr);

// A burst of clicks and keys gives one preview, a second after the last.
void DoPreviewImagesSoon() {
    // Enabling and disabling follows the click at once; only the picture work waits. Cancelling in
    // both queues before scheduling again restarts the second and leaves a single preview waiting.
    CheckBackgroundImageCheckControlsEnabled();
    CallMeCancel(kPreviewImagesNow, nullptr);
    MakeCallSoonCancel(kPreviewImagesNow, nullptr);
    CallMeIn(kPreviewImagesNow, 1, nullptr);
}
// For a finished choice, such as a picked scheme or a browsed file, where no further input is
// expected. It also replaces a delayed preview that is still waiting.
void DoPreviewImagesVerySoon() {
    CheckBackgroundImageCheckControlsEnabled();
    CallMeCancel(kPreviewImagesNow, nullptr);
    MakeCallSoonCancel(kPreviewImagesNow, nullptr);
    MakeCallSoon(kPreviewImagesNow, nullptr);
}
// No earlier request is cancelled first; AppearancePageUnbind therefore cancels in a loop until
// none is found.
void DoPreviewColorsSoon() {
    MakeCallSoon(kPreviewColorsNow, nullptr);
}

// A null pointer stands for a control that the page does not have, and it counts as unchecked.
bool Checked(TCheckBox* box) {
    return box && box->Checked();
}
void SetChecked(TCheckBox* box, bool on) {
    if (box) box->SetChecked(on);
}
void SetEnabled(TControl* control, bool on) {
    if (control) control->SetEnabled(on);
}

// The first scheme from index 1 on named exactly "Custom"; 1 when there is none.
int CustomSchemeIndex() {
    for (int i = 1; i < EditedColorSchemes.Count(); i++)
        if (EditedColorSchemes.Item(i).name == "Custom") return i;
    // LeaveWindowsDefault has already made sure that there are at least two schemes, so index 1
    // exists.
    return 1;
}

// "Windows Default" is never written to the user's file: an edit made on it goes to
// "Custom", which the scheme box then shows.
void LeaveWindowsDefault() {
    if (EditedSchemeIndex != 0 || EditedColorSchemes.Count() < 2) return;
    EditedSchemeIndex = CustomSchemeIndex();
    // The box has to move along with the index: DoPreviewColors takes the edited scheme from the
    // box and would otherwise go back to index 0.
    if (page.scheme_box) page.scheme_box->SetItemIndex(EditedSchemeIndex);
}

// Items are added in list order, so an item's index in the box is also its scheme's index. The
// names are translated only for display. Both callers set the selection again afterwards, because
// clearing the items loses it.
void FillSchemeBox() {
    page.scheme_box->Items()->Clear();
    for (int i = 0; i < EditedColorSchemes.Count(); i++)
        page.scheme_box->Items()->Add(alang_get(EditedColorSchemes.Item(i).name));
}

// A percentage that its edit still shows as the page wrote it keeps its stored value, so a
// value outside -100..100 is not clamped by merely looking at the page.
int ReadPercent(TEdit* edit, int stored) {
    if (!edit) return stored;
    // With 150 stored the edit shows "+100"; while it still reads "+100" the result is 150, and
    // once the user types "+90" it is 90.
    if (edit->Text() == AdjText(stored)) return stored;
    return ParseAdjText(edit->Text());
}

// The references carry the stored values in and the edited ones out, so a missing check box or
// edit leaves its value as it was.
void ReadGroup(const BackgroundImageGroupControls& g, int& on, int& red, int& green, int& blue) {
    if (g.check) on = g.check->Checked() ? 1 : 0;
    red = ReadPercent(g.red, red);
    green = ReadPercent(g.green, green);
    blue = ReadPercent(g.blue, blue);
}

void FillGroup(const BackgroundImageGroupControls& g, int on, int red, int green, int blue) {
    if (!g.check) return;
    g.check->SetChecked(on != 0);
    if (g.red) g.red->SetText(AdjText(red));
    if (g.green) g.green->SetText(AdjText(green));
    if (g.blue) g.blue->SetText(AdjText(blue));
}

void FillBackgroundImageControlsDo(const BackgroundImageControlsType& c,
                                   const BackgroundImageType& s) {
    if (!c.text.check) IgnoreTextAdjust = true;
    // Without the flag the assignments below would schedule previews through the change handlers,
    // and the file edit's handler could complain about a path that the user never typed.
    page.filling = true;
    SetChecked(c.BackgroundImageCheckbox, s.enabled);
    if (c.BackgroundImageFileName) c.BackgroundImageFileName->SetText(s.image_file);
    FillGroup(c.adjust, s.adjust_on, s.adjust_red, s.adjust_green, s.adjust_blue);
    FillGroup(c.button, s.button_on, s.button_red, s.button_green, s.button_blue);
    FillGroup(c.text, s.text_on, s.text_red, s.text_green, s.text_blue);
    FillGroup(c.highlight, s.highlight_on, s.highlight_red, s.highlight_green, s.highlight_blue);
    SetChecked(c.ApplyTextImage, s.apply_text_image);
    SetChecked(c.TileCheckbox, s.tile);
    page.filling = false;
}

void FillBackgroundImageControls() {
    if (!page.scheme_box) return;
    int index = page.scheme_box->ItemIndex();
    // No selection gives -1; the edited index and the controls then stay as they are.
    if (index < 0 || index >= EditedColorSchemes.Count()) return;
    EditedSchemeIndex = index;
    FillBackgroundImageControlsDo(page.controls, EditedColorSchemes.Item(index).background);
    // The click handlers were muted during the filling, so the enabled states are brought up to
    // date here.
    CheckBackgroundImageCheckControlsEnabled();
}

// --- the handlers ---------------------------------------------------------------------------

void ColorSchemeComboChange(void*, TObject*) {
    DoPreviewColorsSoon();
    // The controls must take the new scheme's values before the picture preview runs.
    // DoPreviewImages writes what the controls hold into the edited scheme, and would otherwise
    // store the previous scheme's picture settings in the newly chosen one.
    FillBackgroundImageControls();
    DoPreviewImagesVerySoon();
}

void ColorSchemeItemComboChange(void*, TObject*) {
    DoPreviewColorsSoon();
}

void ColorSchemeImagesChange(void*, TObject*) {
    if (page.filling) return;
    DoPreviewImagesSoon();
}

// Tells the user that the path cannot be kept (the scheme keeps the picture it had).
void SayPictureFileTooLong(const AnsiString& file) {
    ShowOKMessage(alang_getf("The picture's path has %d characters; a colour scheme keeps a path "
                             "of at most %d. The scheme keeps its picture.",
                             file.Length(), kMaxBackgroundImageFile));
}

// The file edit: a path that becomes too long is refused once, as it is typed or pasted.
void ImageFileChange(void*, TObject*) {
    if (page.filling) return;
    const AnsiString file = page.controls.BackgroundImageFileName->Text();
    const bool fits = BackgroundImageFileFits(file);
    // The first character over the limit shows the message and further ones stay silent.
    // Shortening the path until it fits clears the flag, so the next excess is reported again.
    if (!fits && !page.file_refused) {
        page.file_refused = true;
        SayPictureFileTooLong(file);
    }
    if (fits) page.file_refused = false;
    // The preview is scheduled for a refused path too; DoPreviewImages then puts the stored path
    // in its place.
    DoPreviewImagesSoon();
}

// A key press is reported before the edit takes the character, so the text cannot be read here;
// the delayed preview reads it later.
void ColorSchemeImageEditKeyPress(void*, TObject*, char&) {
    DoPreviewImagesSoon();
}

void PanelClick(void*, TObject*) {
    QM_TRACE();
    if (EditedSchemeIndex < 0 || EditedSchemeIndex >= EditedColorSchemes.Count()) return;
    // Read before LeaveWindowsDefault can change the index, so the dialog opens with the colour
    // the user clicked and not with the one "Custom" has in that slot. The switch to "Custom"
    // stays even when the dialog is cancelled.
    int colour = EditedColorSchemes.Item(EditedSchemeIndex).colors[page.slot];
    if (EditedSchemeIndex == 0) {
        LeaveWindowsDefault();
        DoPreviewColorsSoon();
    }
    if (MyColorDialog(page.dialog_owner, colour)) {
        // The index is read anew, since it may have moved from 0 to "Custom" above.
        EditedColorSchemes.Item(EditedSchemeIndex).colors[page.slot] = colour;
        DoPreviewColorsSoon();
    }
}

void ImageBrowseClick(void*, TObject*) {
    QM_TRACE();
    TEdit* file = page.controls.BackgroundImageFileName;
    AnsiString chosen = MyOpenDialog2(page.dialog_owner, file->Text(), false, true);
    if (chosen.IsEmpty()) return;
    // Checked before the edit is touched, so a refused choice leaves the old path on display.
    if (!BackgroundImageFileFits(chosen)) {
        SayPictureFileTooLong(chosen);
        return;
    }
    file->SetText(chosen);
    // If setting the text has scheduled a delayed preview through ImageFileChange, this call
    // cancels it and asks for an earlier one.
    DoPreviewImagesVerySoon();
}

void SetOnColorChanges(AnsiString caption, const BackgroundImageGroupControls& g,
                       bool set_handlers) {
    if (!g.check) return;
    // Untranslated, the first group's template is "Adjust Image: Red %s%%   Green: %s%%   Blue:
    // %s%%", with one %s for each of the three edits in the same order.
    AnsiString text = caption + ": " + alang_get("Red") + " %s%%   " + alang_get("Green") +
                      ": %s%%   " + alang_get("Blue") + ": %s%%";
    // The longest texts AdjText writes have four characters, such as "+100"; the sample has five,
    // which leaves room in whatever font the edit uses.
    for (TEdit* edit : {g.red, g.green, g.blue})
        if (edit) edit->SetWidth(TextWidth(edit, edit->Font(), "+9999") + 10);
    CheckboxSubEditAlign(g.check, g.red, g.green, g.blue, text);
    // Without handlers the call only lays out the group, which leaves the events of the controls
    // untouched.
    if (!set_handlers) return;
    g.check->OnClick = TNotifyEvent(&ColorSchemeImagesChange, nullptr);
    for (TEdit* edit : {g.red, g.green, g.blue})
        if (edit) edit->OnKeyPress = TKeyPressEvent(&ColorSchemeImageEditKeyPress, nullptr);
}

// One slot of the slot box: its name beside a swatch of the slot's colour in the edited
// scheme. Only a themed combo box is drawn so.
void ColorComboDrawItem(void*, TWinControl* control, int index, const TRect& rect,
                        TOwnerDrawState state) {
    auto* combo = dynamic_cast<IComboBox*>(control);
    if (!combo) return;
    TCanvas* canvas = combo->Canvas();
    ComboColorFix(canvas, state, combo, rect);
    const bool disabled = !combo->Enabled();
    TColor text_colour = canvas->Font()->Color();
    if (disabled) canvas->Font()->SetColor(ColorGetIndex(9));
    // Both indexes are checked before the colour is read. The colour comes from the edited scheme,
    // so the swatches show changes that are not yet applied.
    if (index >= 0 && index < COLOR_SLOTS && EditedSchemeIndex >= 0 &&
        EditedSchemeIndex < EditedColorSchemes.Count()) {
        // For an item at (0, 0) that is 20 high, the swatch runs from (2, 2) to (20, 18), and the
        // text starts at 22, two pixels to its right.
        const TRect swatch(rect.Left + 2, rect.Top + 2, rect.Left + 20, rect.Bottom - 2);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(
            static_cast<TColor>(EditedColorSchemes.Item(EditedSchemeIndex).colors[index]));
        canvas->FillRect(swatch);
        canvas->Brush()->SetColor(clBlack);
        canvas->FrameRect(swatch);
    }
    if (disabled) {
        // The disabled colour is kept across CanvasColorFix, so the text below is drawn in it
        // whatever font colour that call sets.
        TColor keep = canvas->Font()->Color();
        CanvasColorFix(canvas, state);
        canvas->Font()->SetColor(keep);
    } else {
        CanvasColorFix(canvas, state);
    }
    // A clear brush lets the picture behind the box show through around the letters.
    if (combo->BackPicture) canvas->Brush()->SetStyle(bsClear);
    if (index >= 0 && index < combo->Items()->Count())
        canvas->TextOut(rect.Left + 22, rect.Top, combo->Items()->Strings(index));
    if (disabled) canvas->Font()->SetColor(text_colour);
}

} // namespace

// Limits the value to -100..100 and always writes a sign: 0 gives "+0", -5 gives "-5" and 150
// gives "+100". ReadPercent compares with this exact form, so a change of format must keep it the
// same when filling and reading.
AnsiString AdjText(int n) {
    if (n < -100) n = -100;
    if (n > 100) n = 100;
    return (n >= 0 ? "+" : "") + AnsiString(n);
}

// Reads a whole number with an optional sign and limits it to -100..100: "+50" gives 50 and "-250"
// gives -100. Empty text gives 0.
int ParseAdjText(AnsiString text) {
    const std::string t = text.Trim().c_str();
    char* end = nullptr;
    long n = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    // Anything left after the number makes the whole text count as 0, so "12a" is 0 and not 12.
    // The trimming above keeps trailing blanks from having that effect.
    if (end && *end) n = 0;
    if (n < -100) n = -100;
    if (n > 100) n = 100;
    return static_cast<int>(n);
}

int ParseAdjTextbox(TEdit* edit) {
    return edit ? ParseAdjText(edit->Text()) : 0;
}

void CheckBackgroundImageCheckControlsEnabled() {
    const BackgroundImageControlsType& c = page.controls;
    if (!c.BackgroundImageCheckbox) return;
    const bool on = Checked(c.BackgroundImageCheckbox);
    const bool text = Checked(c.ApplyTextImage);
    SetEnabled(c.BackgroundImageFileName, on);
    SetEnabled(c.BackgroundImageBrowse, on);
    SetEnabled(c.ApplyTextImage, on);
    SetEnabled(c.TileCheckbox, on);
    // A group's edits need more than its check box does: the group must be available and its own
    // box ticked.
    auto group = [](const BackgroundImageGroupControls& g, bool box, bool edits) {
        SetEnabled(g.check, box);
        for (TEdit* edit : {g.red, g.green, g.blue})
            SetEnabled(edit, edits && Checked(g.check));
    };
    group(c.adjust, on, on);
    group(c.button, on, on);
    group(c.highlight, on, on);
    // The text group depends on two boxes: with the picture on but ApplyTextImage unticked, it is
    // disabled while the other three groups stay usable.
    group(c.text, on && text, on && text);
}

void ColorSchemeControlsAlign(const BackgroundImageControlsType& c, TGroupBox* group_box,
                              bool set_handlers) {
    QM_TRACE();
    // The order matters, as each step uses the one before. In a group 400 wide with a button 75
    // wide, the button goes to 320; if the edit is then aligned to 120, it becomes 195 wide and
    // ends 5 before the button.
    ControlFixSize(c.BackgroundImageBrowse);
    c.BackgroundImageBrowse->SetLeft(group_box->Width() - c.BackgroundImageBrowse->Width() - 5);
    ControlsAlign(c.BackgroundImageCheckbox, c.BackgroundImageFileName, nullptr);
    c.BackgroundImageFileName->SetWidth(c.BackgroundImageBrowse->Left() -
                                        c.BackgroundImageFileName->Left() - 5);
    SetOnColorChanges(alang_get("Adjust Image"), c.adjust, set_handlers);
    SetOnColorChanges(alang_get("Button Image"), c.button, set_handlers);
    SetOnColorChanges(alang_get("Highlight Image"), c.highlight, set_handlers);
    SetOnColorChanges(alang_get("Text Image"), c.text, set_handlers);
}

void ColorSchemeSetComboBox(TComboBox* scheme_box, TComboBox* slot_box, TButton* colour_button,
                            TGroupBox* group_box, const BackgroundImageControlsType& controls) {
    QM_TRACE();
    page.controls = controls;
    // A preview that was never applied may still differ from the applied settings, so the preview
    // starts again from the current ones.
    if (!BackgroundImageCompare(PreviewBackgroundSettings, CurrentBackgroundSettings)) {
        BackgroundImageCopy(PreviewBackgroundSettings, CurrentBackgroundSettings);
        BackgroundImageDataInit(&PreviewBackgroundImageData, PreviewBackgroundSettings);
    }
    ColorSchemeControlsAlign(controls, group_box, true);
    const TNotifyEvent images_change(&ColorSchemeImagesChange, nullptr);
    controls.ApplyTextImage->OnClick = images_change;
    controls.TileCheckbox->OnClick = images_change;
    // The page edits a copy; the applied schemes stay unchanged until ColorSchemeApply copies the
    // list back.
    EditedColorSchemes = ColorSchemes;
    EditedSchemeIndex = CurrentSchemeIndex;
    page.dialog_owner = dynamic_cast<TCustomForm*>(scheme_box->Owner());

    // The change handlers are off while the boxes are filled, so a half-filled box cannot start a
    // preview.
    scheme_box->OnChange = nullptr;
    slot_box->OnChange = nullptr;
    slot_box->OnDrawItem = TDrawItemEvent(&ColorComboDrawItem, nullptr);
    slot_box->SetStyle(csOwnerDrawFixed);
    page.scheme_box = scheme_box;
    FillSchemeBox();
    scheme_box->SetItemIndex(CurrentSchemeIndex);
    // Noted before the clearing, which loses the selection. A valid slot is chosen again after the
    // refill; otherwise the first one is.
    int noted = slot_box->ItemIndex();
    slot_box->Items()->Clear();
    for (const ColorSlot& slot : kColorSlots)
        slot_box->Items()->Add(alang_get(slot.name));
    slot_box->SetItemIndex(noted >= 0 && noted < COLOR_SLOTS ? noted : 0);

    page.slot_box = slot_box;
    page.colour_button = colour_button;
    page.group_box = group_box;
    scheme_box->OnChange = TNotifyEvent(&ColorSchemeComboChange, nullptr);
    slot_box->OnChange = TNotifyEvent(&ColorSchemeItemComboChange, nullptr);
    colour_button->OnClick = TNotifyEvent(&PanelClick, nullptr);
    controls.BackgroundImageFileName->OnChange = TNotifyEvent(&ImageFileChange, nullptr);
    controls.BackgroundImageCheckbox->OnClick = images_change;
    controls.BackgroundImageBrowse->OnClick = TNotifyEvent(&ImageBrowseClick, nullptr);

    // The controls are filled first because DoPreviewImages reads them back into the edited
    // scheme.
    FillBackgroundImageControls();
    DoPreviewColors();
    DoPreviewImages();
}

void DoPreviewImages() {
    QM_TRACE();
    const BackgroundImageControlsType& c = page.controls;
    if (!page.scheme_box || EditedSchemeIndex < 0 ||
        EditedSchemeIndex >= EditedColorSchemes.Count())
        return;
    // A copy and not a reference: the entry is overwritten below, and the comparison needs the
    // values from before the edit.
    const BackgroundImageType stored = EditedColorSchemes.Item(EditedSchemeIndex).background;
    // Values without a control on the page stay as they are.
    BackgroundImageType s = stored;
    s.enabled = Checked(c.BackgroundImageCheckbox);
    s.image_file = c.BackgroundImageFileName->Text();
    if (!BackgroundImageFileFits(s.image_file)) {
        emsg("background picture path of %d characters refused", s.image_file.Length());
        s.image_file = stored.image_file;
    }
    ReadGroup(c.adjust, s.adjust_on, s.adjust_red, s.adjust_green, s.adjust_blue);
    ReadGroup(c.button, s.button_on, s.button_red, s.button_green, s.button_blue);
    ReadGroup(c.text, s.text_on, s.text_red, s.text_green, s.text_blue);
    ReadGroup(c.highlight, s.highlight_on, s.highlight_red, s.highlight_green, s.highlight_blue);
    s.apply_text_image = Checked(c.ApplyTextImage);
    s.tile = Checked(c.TileCheckbox);
    // Must come before the copy into the list, which then lands in "Custom" and leaves "Windows
    // Default" as it was. Comparing first means that merely looking at index 0 does not switch
    // schemes.
    if (BackgroundImageCompareDo(s, stored) != 0) LeaveWindowsDefault();

    BackgroundImageCopy(PreviewBackgroundSettings, s);
    BackgroundImageCopy(EditedColorSchemes.Item(EditedSchemeIndex).background, s);
    CheckBackgroundImageCheckControlsEnabled();
    BackgroundImageDataInit(&PreviewBackgroundImageData, PreviewBackgroundSettings);
    if (page.group_box) {
        ApplyTransparencyAndBackgroundImage(page.group_box, PreviewBackgroundImageData);
        RecursiveComponentInvalidateAndUpdate(page.group_box);
    }
    // The colours follow the pictures, because the colour queries use the preview picture data
    // that was just rebuilt.
    DoPreviewColorsSoon();
}

void DoPreviewColors() {
    if (!AppearanceInitialised || !page.scheme_box) return;
    int index = page.scheme_box->ItemIndex();
    if (index < 0 || index >= EditedColorSchemes.Count()) return;
    EditedSchemeIndex = index;
    // The colour queries answer from the edited scheme and the preview pictures meanwhile.
    PreviewingColors = true;
    // The flag surrounds this one call, so colour queries made outside it do not answer from the
    // edited scheme.
    ApplyColors(page.group_box);
    PreviewingColors = false;
    int slot = page.slot_box->ItemIndex();
    page.slot = slot >= 0 && slot < COLOR_SLOTS ? slot : 0;
    const auto colour = static_cast<TColor>(EditedColorSchemes.Item(index).colors[page.slot]);
    // A themed button has a background colour of its own, which is set in addition to the ordinary
    // control colour.
    if (auto* themed = dynamic_cast<IButton*>(page.colour_button)) themed->BackgroundColor = colour;
    page.colour_button->SetColor(colour);
    page.colour_button->Invalidate();
    page.scheme_box->Invalidate();
    page.slot_box->Invalidate();
}

void ColorSchemeRestoreDefaults() {
    QM_TRACE();
    // -1 marks that no starred scheme has been seen. If it is still there after the default file
    // has been read, index 0 is used.
    StarredSchemeIndex = -1;
    EditedColorSchemes.Clear();
    // This scheme has to be added first, since index 0 is what the rest of the page treats as
    // "Windows Default".
    AddColorScheme("Windows Default", "", "", "", EditedColorSchemes);
    ColorSchemeReadFile(ColorSchemesDefaultFile, EditedColorSchemes);
    AddColorScheme("Custom", "", "", "", EditedColorSchemes);
    if (StarredSchemeIndex == -1) StarredSchemeIndex = 0;
    EditedSchemeIndex = StarredSchemeIndex;
    // With no page bound the restored list is still in place and ColorSchemeApply can apply it;
    // only the display is skipped.
    if (!page.scheme_box) return;
    page.scheme_box->OnChange = nullptr;
    FillSchemeBox();
    page.scheme_box->SetItemIndex(StarredSchemeIndex);
    page.scheme_box->OnChange = TNotifyEvent(&ColorSchemeComboChange, nullptr);
    DoPreviewColors();
    FillBackgroundImageControls();
    DoPreviewImagesVerySoon();
}

// Returns whether the applied picture settings or the chosen scheme's colours changed. False does
// not mean that nothing was stored: an edit to a scheme that is not selected is saved but not
// reported.
bool ColorSchemeApply() {
    QM_TRACE();
    // Nothing was ever bound or restored: there is nothing to apply, and the applied schemes
    // must not be replaced by an empty list.
    if (EditedColorSchemes.Count() == 0) return false;
    bool changed = false;
    // The last edits count, also those whose preview is still waiting.
    bool pending = CallMeCancel(kPreviewImagesNow, nullptr);
    if (MakeCallSoonCancel(kPreviewImagesNow, nullptr)) pending = true;
    // The preview reads the page's controls, so applying has to happen before
    // AppearancePageUnbind, which drops waiting previews.
    if (pending) DoPreviewImages();
    if (!BackgroundImageCompare(PreviewBackgroundSettings, CurrentBackgroundSettings)) {
        BackgroundImageCopy(CurrentBackgroundSettings, PreviewBackgroundSettings);
        BackgroundImageDataInit(&CurrentBackgroundImageData, CurrentBackgroundSettings);
        changed = true;
    }
    // The old colours are copied out because the list they come from is replaced below. An index
    // out of range leaves them all zero.
    TColor before[COLOR_SLOTS] = {};
    if (CurrentSchemeIndex >= 0 && CurrentSchemeIndex < ColorSchemes.Count())
        for (int i = 0; i < COLOR_SLOTS; i++)
            before[i] = ColorSchemes.Item(CurrentSchemeIndex).colors[i];
    CurrentSchemeIndex = EditedSchemeIndex;
    ColorSchemes = EditedColorSchemes;
    ColorSchemeSaveUserFile();
    if (CurrentSchemeIndex >= 0 && CurrentSchemeIndex < ColorSchemes.Count())
        for (int i = 0; i < COLOR_SLOTS; i++)
            if (ColorSchemes.Item(CurrentSchemeIndex).colors[i] != before[i]) changed = true;
    return changed;
}

// Call this while the controls still exist, so that no waiting preview reaches one that has been
// destroyed.
void AppearancePageUnbind() {
    CallMeCancel(kPreviewImagesNow, nullptr);
    while (MakeCallSoonCancel(kPreviewImagesNow, nullptr)) {
    }
    while (MakeCallSoonCancel(kPreviewColorsNow, nullptr)) {
    }
    // With the boxes null again, DoPreviewImages, DoPreviewColors and FillBackgroundImageControls
    // return at once. The edited schemes are globals outside this structure and are not cleared.
    page = Page();
}
