#include "prefs/window/appearancetab.h"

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
#include "prefs/store/preferences.h"
#include "runtime/confirm.h"
#include "runtime/translate.h"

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
}

void AppearanceTab::Parse() {
    ParseFonts(Find<TComboBox>(window_, "FontName"), Find<TComboBox>(window_, "FontSize"),
               store_->font_name, store_->font_size);
    ParseFonts(Find<TComboBox>(window_, "FontName2"), Find<TComboBox>(window_, "FontSize2"),
               store_->font_name2, store_->font_size2);
    FontsChangeStuff(*store_);
}

void AppearanceTab::DoLang() {
    ColorSchemeControlsAlign(GetBackgroundImageControls(), Find<TGroupBox>(window_, "ColorBox"),
                             false);
    // The colour button takes the width of its caption; the slot list ends before it.
    EditButtonAlign(Find<TControl>(window_, "ColorCombo2"), Find<TControl>(window_, "ColorPanel"));
}

void AppearanceTab::ColorRestoreDefaultsButtonClick(TObject*) {
    ColorSchemeRestoreDefaultsConfirm(window_);
}
