// Applying colours, pictures and transparency (see applyappearance.h).
#include "appearance/applyappearance.h"

#include "appearance/colorschemes.h"
#include "appearance/menudraw.h"
#include "appearance/pictures.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/iheader.h"
#include "controls/ihotkey.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/istringgrid.h"
#include "controls/itreeview.h"
#include "controls/zrichedit.h"
#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "lang/controltree.h"
#include "lang/layout.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/messages.h"
#include "runtime/assertions.h"
#include "runtime/modal.h"
#include "runtime/translate.h"

namespace {

// A disabled caption of a button drawn in the scheme's colours: the system's etched white and
// grey read as an enabled caption on a dark ground, so it is drawn flat halfway between the
// scheme's text and ground instead. The system's own colours keep the system's etching.
void SchemeDisabledColours(IButton* button) {
    const TColor back = button->BackgroundColor, text = button->Font()->Color();
    if (back == clBtnFace && text == clWindowText) {
        button->DisabledColorA = clBtnHighlight;
        button->DisabledColorB = clBtnShadow;
        return;
    }
    const auto b = static_cast<unsigned>(ColorToRGB(back));
    const auto t = static_cast<unsigned>(ColorToRGB(text));
    auto half = [&](int shift) {
        return static_cast<int>((((b >> shift) & 255) + ((t >> shift) & 255)) / 2);
    };
    button->DisabledColorA = ColorToRGB(back);
    button->DisabledColorB = static_cast<TColor>(RGB(half(0), half(8), half(16)));
}

// A cached picture beside the program, or none for an empty name.
DPictureRef CachedPicture(const AnsiString& name, bool disabled = false) {
    if (name.IsEmpty()) return DPictureRef();
    return LoadPictureAndCache(PathFile(name), disabled);
}

// The normal, highlight and disabled images of one base name; the disabled one falls back to
// the greyed normal picture.
void LoadButtonImages(const AnsiString& base, DPictureRef& normal, DPictureRef& highlight,
                      DPictureRef& disabled) {
    normal = CachedPicture(base.IsEmpty() ? base : base + ".gif");
    highlight = CachedPicture(base.IsEmpty() ? base : base + "_highlight.gif");
    disabled = CachedPicture(base.IsEmpty() ? base : base + "_disabled.gif");
    if (!disabled && !base.IsEmpty()) disabled = CachedPicture(base + ".gif", true);
}

void ApplyButtonImages(IButton* button) {
    AnsiString form_class = button->Owner() ? button->Owner()->ClassName() : AnsiString();
    AnsiString base = form_class + "_" + button->Name;
    if (base.Length() > 0 && base[1] == 'T') base = base.SubString(2, base.Length() - 1);
    if (!button->ImageName.IsEmpty() && !LibExists(PathFile(base + ".gif")))
        base = button->ImageName;
    LoadButtonImages(base, button->ImagePicture, button->ImageHighlightPicture,
                     button->ImageDisabledPicture);
    LoadButtonImages(button->ImageRightName, button->ImageRightPicture,
                     button->ImageRightHighlightPicture, button->ImageRightDisabledPicture);
}

// A memo's new picture, and a rich edit's change of transparency, show only through a new
// window: the edit control paints its own background otherwise.
void RepaintWhole(TWinControl* control) {
    if (!control->HandleAllocated()) return;
    PaintEnabled(control, 0);
    InvalidateRect(control->Handle(), nullptr, TRUE);
    PaintEnabled(control, 1);
    control->Repaint();
}

void RemakeWindow(TWinControl* control) {
    MyDestroyHandle(control);
    MyCreateHandle(control);
    RepaintWhole(control);
}

// A rich edit is transparent over the text-area picture only when it fills a panel of its
// own, which then shows that picture; any other rich edit stays opaque.
void ApplyRichEditPictures(ZRichEdit* rich, const BackgroundImageDataType& p) {
    // One that shows its parent's colour stands on a window surface: it takes that surface's
    // picture and keeps its transparency as it is.
    if (rich->ParentColor()) {
        rich->BackPicture = p.background_image;
        return;
    }
    bool transparent = false;
    if (p.effective_text_area_image) {
        auto* panel = dynamic_cast<IPanel*>(rich->Parent());
        if (panel && rich->Align() == alClient && panel->ControlCount() == 1) {
            panel->BackPicture = p.effective_text_area_image;
            transparent = true;
        }
    }
    rich->SetTransparent(transparent);
    rich->BackPicture = p.effective_text_area_image;
    rich->PaintedOnce = false;
    auto* form = dynamic_cast<TCustomForm*>(rich->Owner());
    if (rich->Visible() && form && form->Visible()) {
        rich->BackgroundDirty = true;
        rich->MyDestroyHandle();
        rich->MyCreateHandle();
        RepaintWhole(rich);
    }
}

void ApplyPictures(TControl* control, const BackgroundImageDataType& p) {
    if (auto* label = dynamic_cast<ILabel*>(control)) label->Transparent = true;
    if (auto* splitter = dynamic_cast<TSplitter*>(control)) CustomFontsSplitterFix(splitter);
    if (auto* rich = dynamic_cast<ZRichEdit*>(control)) ApplyRichEditPictures(rich, p);
    if (auto* form = dynamic_cast<TIForm*>(control)) form->BackPicture = p.background_image;
    if (auto* list = dynamic_cast<IListBox*>(control)) {
        list->SetBImage(p.effective_text_area_image);
        list->SetHImage(p.text_area_highlight_image);
    }
    if (auto* list = dynamic_cast<IListView*>(control)) {
        list->BackPicture = p.effective_text_area_image;
        list->header_picture = p.background_image;
    }
    if (auto* combo = dynamic_cast<IComboBox*>(control)) {
        combo->BackPicture = p.effective_text_area_image;
        combo->HighlightBackPicture = p.text_area_highlight_image;
        if (p.effective_text_area_image)
            combo->SetColor(static_cast<TColor>(p.text_area_average_color));
    }
    if (auto* tree = dynamic_cast<ITreeView*>(control)) {
        tree->SetBImage(p.effective_text_area_image);
        tree->SetHImage(p.text_area_highlight_image);
    }
    if (auto* edit = dynamic_cast<IEdit*>(control)) edit->BackPicture = p.effective_text_area_image;
    if (auto* memo = dynamic_cast<IMemo*>(control)) {
        memo->BackPicture = p.effective_text_area_image;
        if (RecursiveIsVisible(memo)) RemakeWindow(memo);
        memo->DoubleBuffered = true;
    }
    if (auto* text = dynamic_cast<IStaticText*>(control)) text->BackPicture = p.background_image;
    if (auto* box = dynamic_cast<IScrollBox*>(control)) box->BackPicture = p.background_image;
    if (auto* button = dynamic_cast<IButton*>(control)) {
        button->BackPicture = p.effective_button_image;
        button->HoverBackPicture = p.button_highlight_image;
        ApplyButtonImages(button);
        ControlFixSize(button);
    }
    if (auto* header = dynamic_cast<IHeader*>(control)) {
        header->CloseImage = CachedPicture(header->CloseImageName);
        header->ExpandImage = CachedPicture(header->ExpandImageName);
        header->ContractImage = CachedPicture(header->ContractImageName);
        header->BackPicture = p.background_image;
        header->HoverBackPicture = p.button_highlight_image;
    }
    if (auto* bar = dynamic_cast<IStatusBar*>(control)) bar->BackPicture = p.background_image;
    if (auto* header = dynamic_cast<IHeaderControl*>(control)) {
        header->BackPicture = p.background_image;
        // Whether sections draw themselves depends on the picture.
        header->CheckOwnerDraw();
    }
    if (auto* panel = dynamic_cast<IPanel*>(control)) panel->BackPicture = p.background_image;
    if (auto* group = dynamic_cast<IGroupBox*>(control)) group->BackPicture = p.background_image;
    if (auto* pages = dynamic_cast<IPageControl*>(control)) pages->BackPicture = p.background_image;
    if (auto* sheet = dynamic_cast<ITabSheet*>(control)) sheet->BackPicture = p.background_image;
    if (auto* box = dynamic_cast<ICheckBox*>(control)) box->BackPicture = p.background_image;
    if (auto* radio = dynamic_cast<IRadioButton*>(control)) radio->BackPicture = p.background_image;
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->ControlCount(); i++)
            ApplyPictures(win->Controls(i), p);
}

// Copies the owner form's font into a control that is not a form itself.
void OwnerFont(TControl* control, TFont* into = nullptr) {
    if (dynamic_cast<TIForm*>(control)) return;
    auto* form = dynamic_cast<TIForm*>(control->Owner());
    if (!form) return;
    (into ? into : control->Font())->Assign(form->Font());
}

TColor TextAreaText() {
    return ColorGetIndex(3);
}

// Background and text colour of a window surface.
void SurfaceColors(TControl* control) {
    OwnerFont(control);
    control->SetColor(ColorLookup(clBtnFace));
    control->Font()->SetColor(ColorLookup(clWindowText));
}

void ApplyControlColors(TControl* control) {
    if (dynamic_cast<IPanel*>(control)) SurfaceColors(control);
    if (dynamic_cast<IHeader*>(control)) SurfaceColors(control);
    if (dynamic_cast<IGroupBox*>(control)) SurfaceColors(control);
    if (dynamic_cast<TIForm*>(control)) {
        control->SetColor(ColorLookup(clBtnFace));
        control->Font()->SetColor(ColorLookup(clWindowText));
    }
    if (dynamic_cast<IMemo*>(control)) {
        OwnerFont(control);
        control->SetColor(ColorLookup(clWindow));
        control->Font()->SetColor(ColorLookup(clWindowText));
    }
    if (dynamic_cast<IStatusBar*>(control)) SurfaceColors(control);
    if (auto* list = dynamic_cast<IListView*>(control)) {
        OwnerFont(control);
        list->SetColor(ColorLookup(clWindow));
        list->Font()->SetColor(TextAreaText());
        list->header_text_color = ColorLookup(ColorGetIndex(2));
        // The header sections are a window surface: their text is the window text.
        list->SetBColor(ColorLookup(clBtnFace));
    }
    if (auto* button = dynamic_cast<IButton*>(control)) {
        OwnerFont(control);
        button->BackgroundColor = ColorLookup(clBtnFace);
        button->Font()->SetColor(ColorLookup(clWindowText));
        SchemeDisabledColours(button);
        // The pictures' pass sized the button in the font it had then; a form's fix-up sets
        // the form's font only after that pass, and the button takes it here.
        ControlFixSize(button);
    }
    if (auto* pages = dynamic_cast<IPageControl*>(control)) {
        OwnerFont(control);
        pages->SetBColor(ColorLookup(clBtnFace));
        pages->Font()->SetColor(ColorLookup(clWindowText));
    }
    // A page is a window surface too: without a picture it is erased in its own colour, which
    // must be the scheme's, or the captions on it (in the scheme's text colour) are lost on
    // the system's grey.
    if (dynamic_cast<ITabSheet*>(control)) SurfaceColors(control);
    if (auto* header = dynamic_cast<IHeaderControl*>(control)) {
        OwnerFont(control);
        header->SetBColor(ColorLookup(clBtnFace));
        header->Font()->SetColor(ColorLookup(clWindowText));
    }
    if (dynamic_cast<TCheckListBox*>(control)) {
        OwnerFont(control);
        control->SetColor(ColorLookup(clWindow));
        control->Font()->SetColor(TextAreaText());
    }
    if (dynamic_cast<IEdit*>(control)) {
        OwnerFont(control);
        control->SetColor(ColorLookup(clWindow));
        control->Font()->SetColor(TextAreaText());
    }
    if (auto* hotkey = dynamic_cast<IHotKey*>(control)) {
        OwnerFont(control, hotkey->GetMyFont());
        hotkey->SetBColor(ColorLookup(clWindow));
        hotkey->GetMyFont()->SetColor(TextAreaText());
        hotkey->SetFColor(TextAreaText());
        hotkey->Translate = alang_get;
    }
    if (auto* text = dynamic_cast<IStaticText*>(control)) {
        OwnerFont(control);
        text->UrlColor = ColorGetIndex(12);
    }
    if (auto* combo = dynamic_cast<TComboBox*>(control)) ComboFixDropDownCount(combo);
    if (auto* grid = dynamic_cast<IStringGrid*>(control)) {
        OwnerFont(control);
        grid->SetBColor(ColorLookup(clWindow));
        grid->Font()->SetColor(TextAreaText());
        grid->SetFColor(ColorLookup(TextAreaText()));
    }
    if (dynamic_cast<TDateTimePicker*>(control))
        control->Font()->SetColor(ColorLookup(TextAreaText()));
    if (auto* list = dynamic_cast<IListBox*>(control)) {
        OwnerFont(control);
        list->SetColor(ColorLookup(clWindow));
        list->Font()->SetColor(TextAreaText());
        list->SetBColor(ColorLookup(clHighlight));
        list->SetFColor(ColorLookup(clHighlightText));
    }
    if (dynamic_cast<ITreeView*>(control)) {
        OwnerFont(control);
        control->SetColor(ColorLookup(clWindow));
        control->Font()->SetColor(TextAreaText());
    }
    if (auto* combo = dynamic_cast<IComboBox*>(control)) {
        OwnerFont(control);
        // The preview's pictures while the appearance page previews a scheme.
        const BackgroundImageDataType& p =
            PreviewingColors ? PreviewBackgroundImageData : CurrentBackgroundImageData;
        combo->SetColor(p.effective_text_area_image ? static_cast<TColor>(p.text_area_average_color)
                                                    : ColorLookup(clWindow));
        combo->Font()->SetColor(TextAreaText());
        combo->SetBColor(ColorLookup(clHighlight));
        combo->SetFColor(ColorLookup(clHighlightText));
        combo->SetDColor(ColorLookup(clGrayText));
    }
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->ControlCount(); i++)
            ApplyControlColors(win->Controls(i));
}

} // namespace

bool RecursiveIsVisible(TControl* control) {
    for (; control; control = control->Parent())
        if (!control->Visible()) return false;
    return true;
}

void ApplyAppearance(TControl* control) {
    ApplyTransparencyAndBackgroundImage(control);
    ApplyColors(control);
}

void ApplyTransparencyAndBackgroundImage(TControl* control) {
    ApplyTransparencyAndBackgroundImage(control, CurrentBackgroundImageData);
}

void ApplyTransparencyAndBackgroundImage(TControl* control,
                                         const BackgroundImageDataType& pictures) {
    if (!control || !AppearanceInitialised) return;
    int start = lib_timer_start();
    ApplyPictures(control, pictures);
    lib_timer_end("ApplyTransparencyAndBackgroundImage", start);
}

void ApplyColors(TControl* control) {
    if (!control || !AppearanceInitialised) return;
    ApplyControlColors(control);
}

namespace {

void ItemColors(TCanvas* canvas, bool selected) {
    if (!canvas) return;
    canvas->Brush()->SetColor(ColorLookup(selected ? clHighlight : clWindow));
    canvas->Font()->SetColor(selected ? ColorLookup(clHighlightText) : TextAreaText());
}

} // namespace

void CanvasColorFix(TCanvas* canvas, TOwnerDrawState state) {
    ItemColors(canvas, (state & odSelected) != 0);
}

void CanvasColorFix(TCanvas* canvas, TOwnerDrawState state, TWinControl* control) {
    ItemColors(canvas, DrawSelected(state, control));
}

void ListBoxColorFix(TCanvas* canvas, TOwnerDrawState state, TWinControl* control,
                     const TRect& rect) {
    CanvasColorFix(canvas, state, control);
    if (auto* list = dynamic_cast<IListBox*>(control)) list->DrawBackground(control, rect, state);
}

void ComboColorFix(TCanvas* canvas, TOwnerDrawState state, TWinControl* control,
                   const TRect& rect) {
    CanvasColorFix(canvas, state);
    if (auto* combo = dynamic_cast<IComboBox*>(control)) combo->DrawBackground(canvas, rect, state);
}
