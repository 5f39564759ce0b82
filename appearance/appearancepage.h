// The colour scheme group of the preferences window's appearance page.
//
// The window hands over its controls (a scheme box, a slot box, a colour button, the group box
// and the picture controls) and calls this module from its fill, translation, apply and
// restore routines. The user's edits live in EditedColorSchemes (colorschemes.h) and the
// preview pictures; only the group box shows them until the window applies, which makes them
// the applied schemes and writes the user's schemes file. Picture previews follow typing by
// one second (one preview after the last key), choices from dialogs and the scheme box on the
// next pass of the message loop.
//
// Differences from the page's first design, and why:
//   - "Windows Default" (index 0) is never written to the user's file. A colour edit on it
//     switches to "Custom" first; a picture edit now does the same, where it used to go to
//     "Windows Default" and be lost at the next start.
//   - Reading the page back keeps the values that have no control on it (the text-area
//     group, any group the window leaves out) and a stored percentage that its edit still
//     shows unchanged (one outside -100..100 shows clamped): they used to be overwritten
//     with 0 or the clamped value at every preview.
//   - A picture path longer than a scheme keeps (kMaxBackgroundImageFile, colorschemes.h) is
//     refused where it is set: typing or pasting it into the file edit, or choosing it in the
//     file dialog, shows a message once and the scheme keeps the picture it had. It used to be
//     taken, written, and then refused when the file was read at the next start.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;

// One recolouring group: its check box and its red, green and blue percentage edits; any may
// be missing (a missing check box reads unchecked, a missing edit 0).
struct BackgroundImageGroupControls {
    TCheckBox* check = nullptr;
    TEdit* red = nullptr;
    TEdit* green = nullptr;
    TEdit* blue = nullptr;
};

// The page's picture controls. The first three and the last two are always given.
struct BackgroundImageControlsType {
    TCheckBox* BackgroundImageCheckbox = nullptr;
    TEdit* BackgroundImageFileName = nullptr;
    TButton* BackgroundImageBrowse = nullptr;
    BackgroundImageGroupControls adjust;    // recolours the background picture
    BackgroundImageGroupControls button;    // the button picture
    BackgroundImageGroupControls text;      // the text-area picture (no controls on the page)
    BackgroundImageGroupControls highlight; // the button highlight picture
    TCheckBox* ApplyTextImage = nullptr;
    TCheckBox* TileCheckbox = nullptr;
};

// Binds the page from the window's fill routine: copies the applied schemes into the edited
// ones (edits not yet applied are discarded), fills the scheme box with the translated scheme
// names and the slot box with the translated slot names (keeping its selection), fills the
// picture controls from the selected scheme, attaches the handlers and previews. The slot box
// becomes owner-drawn: a themed one (IComboBox) shows each slot's colour in the edited scheme
// as a swatch before its name.
void ColorSchemeSetComboBox(TComboBox* scheme_box, TComboBox* slot_box, TButton* colour_button,
                            TGroupBox* group_box, const BackgroundImageControlsType& controls);
// Lays the picture controls out after translation: the browse button at the group box's right
// edge, the file edit up to it, and each group's caption with its three edits in its slots.
// With set_handlers the group check boxes and the edits get the page's handlers.
void ColorSchemeControlsAlign(const BackgroundImageControlsType& controls, TGroupBox* group_box,
                              bool set_handlers);
// Puts "Windows Default", the shipped schemes and "Custom" into the edited schemes (nothing is
// applied or written before ColorSchemeApply).
void ColorSchemeRestoreDefaults();
// Makes the edited schemes the applied ones and writes the user's file; true when the applied
// colours or picture settings changed (the window then translates every window again).
bool ColorSchemeApply();

// Enables the picture controls by the check boxes: everything with the background picture on,
// a group's edits only with its box checked, the text-area group only with text areas on.
void CheckBackgroundImageCheckControlsEnabled();
// Reads the controls into the preview settings and the edited scheme, makes the preview
// pictures and puts them on the group box and its controls. DoPreviewColors gives the group
// box and its controls the edited scheme's colours and shows the selected slot's colour on the
// colour button (its BackgroundColor when it is a themed button).
void DoPreviewImages();
void DoPreviewColors();

// A percentage as the page shows it: clamped to -100..100, "+" before 0 and up.
AnsiString AdjText(int n);
// A percentage read back: the whole text as a decimal number (0 when it is none), clamped.
int ParseAdjText(AnsiString text);
int ParseAdjTextbox(TEdit* edit);

// Test support: forgets the bound controls and cancels pending previews.
void AppearancePageUnbind();
