// The Appearance page of the preferences window: the colour scheme group (ColorBox: the
// scheme box ColorCombo1, the slot box ColorCombo2, the colour button ColorPanel and the
// background picture controls), the button that restores the default colour schemes, and the
// font choice (FontName, FontSize; the fixed-width row FontPanel2 with FontName2 and FontSize2,
// which the window never shows). The appearance layer (appearance/appearancepage.h) edits and
// previews the schemes; the window applies them.
//
// The chosen font is applied whenever the window reads its controls and when the window is
// made (FontsChangeStuff): a font that differs from the applied one translates every window
// again, and so gives each the new font.
//
// User-interface thread only.
#pragma once

#include "appearance/appearancepage.h"

class TPreferences;
class TComponent;
class TObject;
class TWinControl;
class TIForm;

// Sets every control of the record to none.
void BackgroundImageControlsTypeClear(BackgroundImageControlsType& record);
// Hands the store's font choice to the appearance and applies it; when it changed, every
// window is translated again.
void FontsChangeStuff(const TPreferences& store);
// Asks whether to restore the default colour schemes ("OK" first, "Cancel" second) and on OK
// restores them into the page's edited schemes; they are written only when the window is
// applied. Gives whether they were restored.
bool ColorSchemeRestoreDefaultsConfirm(TIForm* window);

class AppearanceTab {
  public:
    // Builds the page's controls on page; window owns them, store holds the fonts.
    AppearanceTab(TIForm* window, TWinControl* page, TPreferences* store);
    // The appearance layer forgets the page's controls and its pending previews.
    ~AppearanceTab();
    AppearanceTab(const AppearanceTab&) = delete;
    AppearanceTab& operator=(const AppearanceTab&) = delete;

    // The page's background picture controls, the highlight group left none.
    BackgroundImageControlsType GetBackgroundImageControls() const;
    // The window's fill: the scheme controls from the applied schemes and the two font
    // choices from the store (a refill leaves the page as the user left it).
    void Fill(bool refill);
    // The window's read-back: the two font choices into the store, then applied.
    void Parse();
    // The window's translation: the picture controls laid out to their captions.
    void DoLang();
    void ColorRestoreDefaultsButtonClick(TObject* sender);

  private:
    // Lays out the colour scheme row to the lists' texts and the button's caption.
    void SchemeRowAlign();
    TIForm* window_;
    TPreferences* store_;
};
