#include "prefs/window/appearancetab.h"

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/listitems.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"
#include "runtime/confirm.h"
#include "runtime/translate.h"

#include <algorithm>
#include <vector>

namespace {

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left,
        int top, int width, int height) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    if (caption) control->SetCaption(caption);
    control->SetBounds(left, top, width, height);
    return control;
}

template <class T> T* Find(TComponent* owner, const char* name) {
    return dynamic_cast<T*>(owner->FindComponent(name));
}

// One recolouring row: its check box and the red, green and blue edits.
void Group(TComponent* owner, TWinControl* box, const char* check, const char* caption,
           const char* prefix, int top) {
    // Wide enough for the caption that the edits are laid into (ColorSchemeControlsAlign).
    Make<ICheckBox>(owner, box, check, caption, 8, top, 450, 20);
    const char* colours[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; i++) {
        const std::string name = std::string(prefix) + colours[i];
        Make<IEdit>(owner, box, name.c_str(), nullptr, 240 + 60 * i, top, 50, 21);
    }
}

} // namespace

void BackgroundImageControlsTypeClear(BackgroundImageControlsType& record) {
    record = BackgroundImageControlsType();
}

void FontsChangeStuff(const TPreferences& store) {
    SetCurrentFontName(store.font_name);
    SetCurrentFontSize(store.font_size);
    if (FontChangeCheck()) lang_changed();
}

bool ColorSchemeRestoreDefaultsConfirm(TIForm* window) {
    const int answer = ShowConfirmOKFirst(
        window,
        alang_get("Are you sure you want to restore all the default color schemes? You will loose "
                  "any schemes you have created or modified if you do."),
        alang_get("OK"), alang_get("Cancel"));
    if (answer != 1) return false;
    ColorSchemeRestoreDefaults();
    return true;
}

namespace {

// The colour scheme row: its margin inside the group box, the box's and the lists' design
// widths, and the swatch the slot list draws before each name (appearance/appearancepage.cpp).
constexpr int kRowMargin = 8;
constexpr int kBoxWidth = 470;
constexpr int kSchemeListWidth = 200;
constexpr int kSlotListWidth = 150;
constexpr int kSwatchWidth = 22;

// The width a drop-down list needs for the longest of the texts (as ComboBoxWidth measures).
int ListWidth(TComboBox* box, const std::vector<AnsiString>& texts) {
    int widest = 0;
    for (const AnsiString& text : texts)
        widest = std::max(widest, TextWidth(box, box->Font(), text));
    return widest + 30;
}

} // namespace

AppearanceTab::AppearanceTab(TIForm* window, TWinControl* page, TPreferences* store)
    : window_(window), store_(store) {
    auto* box = Make<IGroupBox>(window, page, "ColorBox", "Color Scheme", 8, 30, 470, 250);
    auto* schemes = Make<IComboBox>(window, box, "ColorCombo1", nullptr, 8, 20, 200, 21);
    schemes->SetStyle(csDropDownList);
    auto* slots = Make<IComboBox>(window, box, "ColorCombo2", nullptr, 216, 20, 150, 21);
    slots->SetStyle(csDropDownList);
    Make<IButton>(window, box, "ColorPanel", "Choose Color ...", 372, 18, 90, 25);
    Make<ICheckBox>(window, box, "BackgroundImageCheckbox", "Background Image", 8, 54, 130, 20);
    Make<IEdit>(window, box, "BackgroundImageFileName", nullptr, 140, 52, 220, 21);
    Make<IButton>(window, box, "BackgroundImageBrowse", "Choose Image ...", 366, 50, 96, 25);
    Group(window, box, "ImageAdjustCheckbox", "Adjust background colors", "a_", 84);
    Group(window, box, "ButtonImageCheckbox", "Adjust button colors", "bi_", 110);
    Group(window, box, "TextAdjustCheckbox", "Adjust text area colors", "t_", 136);
    Make<ICheckBox>(window, box, "ApplyTextImage",
                    "Apply background image to text areas (slow and causes flickering on some "
                    "computers)",
                    8, 162, 450, 20);
    Make<ICheckBox>(window, box, "TileCheckbox", "Tile background image", 8, 188, 250, 20);
    Make<IButton>(window, box, "ColorRestoreDefaultsButton", "Restore Default Color Schemes", 8,
                  214, 200, 25)
        ->OnClick = TNotifyEvent(this, &AppearanceTab::ColorRestoreDefaultsButtonClick);

    auto* fonts = Make<IGroupBox>(window, page, "FontBox", "Font", 8, 286, 470, 80);
    Make<ILabel>(window, fonts, "FontLabel", "Font", 8, 24, 60, 17);
    Make<IComboBox>(window, fonts, "FontName", nullptr, 70, 20, 220, 21);
    Make<IComboBox>(window, fonts, "FontSize", nullptr, 296, 20, 80, 21);
    auto* second = Make<IPanel>(window, fonts, "FontPanel2", nullptr, 8, 46, 440, 26);
    second->SetBevelOuter(bvNone);
    Make<ILabel>(window, second, "FontLabel2", "Fixed width font", 0, 4, 60, 17);
    Make<IComboBox>(window, second, "FontName2", nullptr, 62, 0, 220, 21);
    Make<IComboBox>(window, second, "FontSize2", nullptr, 288, 0, 80, 21);
}

AppearanceTab::~AppearanceTab() {
    // The controls go with the window; no preview may reach them afterwards.
    AppearancePageUnbind();
}

BackgroundImageControlsType AppearanceTab::GetBackgroundImageControls() const {
    BackgroundImageControlsType c;
    BackgroundImageControlsTypeClear(c);
    TComponent* w = window_;
    c.BackgroundImageCheckbox = Find<TCheckBox>(w, "BackgroundImageCheckbox");
    c.BackgroundImageFileName = Find<TEdit>(w, "BackgroundImageFileName");
    c.BackgroundImageBrowse = Find<TButton>(w, "BackgroundImageBrowse");
    c.adjust = {Find<TCheckBox>(w, "ImageAdjustCheckbox"), Find<TEdit>(w, "a_red"),
                Find<TEdit>(w, "a_green"), Find<TEdit>(w, "a_blue")};
    c.button = {Find<TCheckBox>(w, "ButtonImageCheckbox"), Find<TEdit>(w, "bi_red"),
                Find<TEdit>(w, "bi_green"), Find<TEdit>(w, "bi_blue")};
    c.text = {Find<TCheckBox>(w, "TextAdjustCheckbox"), Find<TEdit>(w, "t_red"),
              Find<TEdit>(w, "t_green"), Find<TEdit>(w, "t_blue")};
    c.ApplyTextImage = Find<TCheckBox>(w, "ApplyTextImage");
    c.TileCheckbox = Find<TCheckBox>(w, "TileCheckbox");
    return c;
}

void AppearanceTab::Fill(bool refill) {
    if (refill) return;
    auto* box = Find<TGroupBox>(window_, "ColorBox");
    box->ParentFont = true;
    ColorSchemeSetComboBox(Find<TComboBox>(window_, "ColorCombo1"),
                           Find<TComboBox>(window_, "ColorCombo2"),
                           Find<TButton>(window_, "ColorPanel"), box, GetBackgroundImageControls());
    FillFonts(Find<TComboBox>(window_, "FontName"), Find<TComboBox>(window_, "FontSize"),
              store_->font_name, store_->font_size, false);
    FillFonts(Find<TComboBox>(window_, "FontName2"), Find<TComboBox>(window_, "FontSize2"),
              store_->font_name2, store_->font_size2, true);
    FixItemHeight(Find<TControl>(window_, "ColorCombo2"));
    // The lists hold their texts now: the row and the rows below it are laid out to them.
    DoLang();
}

void AppearanceTab::Parse() {
    ParseFonts(Find<TComboBox>(window_, "FontName"), Find<TComboBox>(window_, "FontSize"),
               store_->font_name, store_->font_size);
    ParseFonts(Find<TComboBox>(window_, "FontName2"), Find<TComboBox>(window_, "FontSize2"),
               store_->font_name2, store_->font_size2);
    FontsChangeStuff(*store_);
}

void AppearanceTab::DoLang() {
    // The row first: the box may grow, and the rows below align to its right edge.
    SchemeRowAlign();
    ColorSchemeControlsAlign(GetBackgroundImageControls(), Find<TGroupBox>(window_, "ColorBox"),
                             false);
}

void AppearanceTab::SchemeRowAlign() {
    // The row of the scheme list, the slot list and the colour button, left to right: each list
    // as wide as its longest text (the slot list also holds the swatch it draws before each
    // name), the button as wide as its caption; the group box, and the font box below it, grow
    // to hold the row, and the window fits its pages to them.
    auto* box = Find<TGroupBox>(window_, "ColorBox");
    auto* schemes = Find<TComboBox>(window_, "ColorCombo1");
    auto* slots = Find<TComboBox>(window_, "ColorCombo2");
    auto* button = Find<TControl>(window_, "ColorPanel");
    // Measured from the names the lists are filled with, so that the window's first size,
    // made before they are filled, already holds them.
    std::vector<AnsiString> scheme_names, slot_names;
    for (int i = 0; i < ColorSchemes.Count(); i++)
        scheme_names.push_back(alang_get(ColorSchemes.Item(i).name));
    for (const ColorSlot& slot : kColorSlots)
        slot_names.push_back(alang_get(slot.name));
    schemes->SetLeft(kRowMargin);
    schemes->SetWidth(std::max({kSchemeListWidth, ComboBoxWidth(schemes),
                                ListWidth(schemes, scheme_names)}));
    slots->SetLeft(schemes->Left() + schemes->Width() + kLayoutGap);
    slots->SetWidth(std::max({kSlotListWidth, ComboBoxWidth(slots) + kSwatchWidth,
                              ListWidth(slots, slot_names) + kSwatchWidth}));
    ControlFixSize(button);
    button->SetLeft(slots->Left() + slots->Width() + kLayoutGap);
    // Set anew each time from what the row needs, never grown on what it was: the window's
    // fitting widens the box for the controls at its right edge, and a width grown from that
    // would grow again at every translation.
    const int needed = button->Left() + button->Width() + kRowMargin;
    box->SetWidth(std::max(kBoxWidth, needed + box->Width() - box->ClientWidth()));
    if (auto* fonts = Find<TControl>(window_, "FontBox")) fonts->SetWidth(box->Width());
}

void AppearanceTab::ColorRestoreDefaultsButtonClick(TObject*) {
    ColorSchemeRestoreDefaultsConfirm(window_);
}
