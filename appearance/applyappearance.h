// Applying the colour scheme to windows: the themed controls of the control library carry
// colour properties and picture fields but choose none of them; this unit fills them from
// the applied colour scheme (colorschemes.h) and one picture set (background.h).
//
// Both walks visit a control and then, for a windowed control, each of its children in child
// order. At each control every class test below is made in the order written and every one
// that the control's class passes (a derived class passes its bases' tests too) is applied.
//
// ApplyTransparencyAndBackgroundImage: window surfaces (forms, panels, group boxes, pages,
// bars, check boxes, radio buttons, static texts, scroll boxes, caption bars, header
// controls) get background_image; text areas (edits, memos, list boxes, combo boxes, list and
// tree views) the text-area picture (selected items of list boxes, combo boxes and trees the
// text-area highlight picture), which exists only when the scheme applies its picture to text
// areas, and a combo box over it takes the picture's average colour; buttons the
// button picture and, under the mouse, the button highlight picture; labels become
// transparent. A rich edit with links shows the text-area picture through its own window
// only when it fills (alClient) a panel that holds nothing else, which then shows that picture
// too; other rich edits stay opaque (their picture field is set all the same, and a visible
// rich edit on a visible form gets a new window, as transparency changes only with one).
// Button and caption-bar images are loaded through the picture cache
// (pictures.h) from the program folder:
//   - a button's base name is its owner form's class name without a leading "T", "_" and the
//     button's Name ("TPreferences" + "ApplyButton" gives "Preferences_ApplyButton"); when
//     ImageName is set and base ".gif" does not exist beside the program, ImageName is the
//     base instead. The images are base ".gif", base "_highlight.gif" and base
//     "_disabled.gif", the last falling back to the greyed base ".gif". The right-hand set
//     comes the same way from ImageRightName (none when it is empty).
//   - a caption bar's close, expand and contract pictures are its CloseImageName,
//     ExpandImageName and ContractImageName files (an empty name gives none).
// A file that is missing or unreadable gives none. Pictures handed to controls stay owned
// by the picture set or the cache.
//
// ApplyColors: the scheme's colours by class (ColorLookup of the designed colour; "Text Area
// Text" is ColorGetIndex(3), "Window Text" ColorGetIndex(2), "Hyperlinks" ColorGetIndex(12)),
// and the owner form's font: a control that is not itself a TIForm and whose Owner is a TIForm
// takes a copy of that form's font before its colour is set. A themed button is then sized to
// its caption and pictures again (ControlFixSize) in the font it now draws with, as the
// pictures' walk sized it in the font it had before.
//
// Both walks (not the item colours below) change nothing before AppearanceInit
// (AppearanceInitialised false) and nothing for no control. They may run any number of times: every
// run overwrites what it sets.
//
// A rich edit that shows its parent's colour (ParentColor) takes background_image instead
// and keeps its Transparent value; nothing else of it changes.
//
// Not built here, and why:
//   - The hot key box paints its own background (ihotkey.h): it gets colours, no picture.
//   - The class library has no check list box and no double-buffered flag; their rows have
//     nothing to act on.
//
// User-interface thread only.
#pragma once

#include "appearance/background.h"
#include "platform/vcl/ownerdraw.h"

class TCanvas;
class TControl;
class TWinControl;

// ApplyTransparencyAndBackgroundImage(control), then ApplyColors(control).
void ApplyAppearance(TControl* control);
// The pictures of CurrentBackgroundImageData on the control and its descendants; its run time
// goes to the debug log.
void ApplyTransparencyAndBackgroundImage(TControl* control);
// The same with a given picture set (the appearance page passes its preview set).
void ApplyTransparencyAndBackgroundImage(TControl* control,
                                         const BackgroundImageDataType& pictures);
// The scheme's colours and the owner form's font on the control and its descendants.
void ApplyColors(TControl* control);
// True when the control and every parent up the chain are visible; true for no control.
bool RecursiveIsVisible(TControl* control);
// The canvas colours of one owner-drawn item by the selected bit of its state: selected,
// "Selected Text" on "Selected Text Background"; otherwise "Text Area Text" on "Text Area
// Background". Before the schemes are read these are the slots' defaults.
void CanvasColorFix(TCanvas* canvas, TOwnerDrawState state);
// The same, with the selection as DrawSelected (lang/layout.h) sees it: a themed list box
// that hides its selection shows its selected item plainly while it lacks the focus.
void CanvasColorFix(TCanvas* canvas, TOwnerDrawState state, TWinControl* control);
// The item colours of a list box (CanvasColorFix with the control); a themed list box then
// paints the item's background (its picture, or the brush) on its own canvas.
void ListBoxColorFix(TCanvas* canvas, TOwnerDrawState state, TWinControl* control,
                     const TRect& rect);
// The item colours by the selected bit; a themed combo box then paints the item's background
// (its picture, or the brush) on the canvas.
void ComboColorFix(TCanvas* canvas, TOwnerDrawState state, TWinControl* control, const TRect& rect);
