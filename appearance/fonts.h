// Fonts: the one font the user chooses for the whole program (a family or "Windows Default",
// a size in points or "Default"), the font height in pixels that it gives every window, the
// font objects from which windows, rich edits, memos, status bars and hints take their font,
// the two font boxes of the preferences window, and list item heights.
//
// The preference store hands the choice in with SetCurrentFontName, SetCurrentFontSize and
// FontChangeCheck whenever it loads or saves the preferences; when FontChangeCheck answers
// true it translates every window again, and each window's fix-up (fixform.h) runs
// FontFixForm.
//
// Heights are the class library's font heights: negative for the character height in pixels.
// The default height is the desktop's message font height held between -16 and -11 (one of
// -5 or more, and a failed query, give -11). A size in points gives -MulDiv(points, screen
// pixels per inch, 72), so 9 points are -12 at 96 pixels per inch and -15 at 120.
//
// The first form whose font is fixed (FontFixForm) lends its own font object as CurrentFont
// for the rest of the run, so that form must live as long as the program (the shell's
// hidden dummy form does). Before that there are no font objects: FontChangeCheck answers
// false, GetCurrentFont and GetPrefFont answer none, and the rich edit and memo fixes do
// nothing.
//
// Choices, and why:
//   - A status bar with a custom family but the default size gets the default height (and
//     its bar height from it): the unset height 0 would give a bar 10 pixels high in a font
//     of no size.
//   - Status bars have no system font to switch to here: without custom fonts a bar keeps its
//     font (its form's) and is 20 pixels high.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/ownerdraw.h"
#include "runtime/alist.h"

class TFont;
class TForm;
class TMemo;
class TRichEdit;
class TStatusBar;
class TWinControl;
class TCustomComboBox;

// Every installed font family, in the order the system lists them.
extern AList<AnsiString> FontNames;
// The fixed-pitch families among them (all of them when there is none).
extern AList<AnsiString> FixedPitchFontNames;
// The fixed-pitch family offered when none is chosen.
extern AnsiString DefaultFixedPitchFontName;
// The sizes the size box offers, in this order.
constexpr int kFontSizeChoiceCount = 16;
extern const int FontSizeChoices[kFontSizeChoiceCount];

// --- height and choice -----------------------------------------------------------------------

// The default font height (see the top of this file).
int DefaultFontSize();
// A size in points (0: the default size) as the height every form gets from now on.
void SetFontSize(int points);
// The height every form gets; the default height when none is set.
int GetFontSize();
// After a desktop settings change: takes the new default height when no size is chosen and
// it differs from the one in use; gives whether it did (windows are then translated again).
bool ResetFontSize();
// Store the choice; nothing is applied before FontChangeCheck.
void SetCurrentFontName(AnsiString name);
void SetCurrentFontSize(int points);
AnsiString GetCurrentFontName();
int GetCurrentFontSize();
// The second, fixed-pitch font is not applied: these answer the first font's name and size.
AnsiString GetCurrentFont2Name();
int GetCurrentFont2Size();
// Applies the stored choice when it differs from the applied one (exact comparison): the work
// font becomes the first form's designed font with the chosen family, the chosen size sets the
// height, the forms' font and the hints take it. Gives whether anything changed; false before
// the first form's font was fixed. The pop-up menu's item height is worked out again at its
// next use.
bool FontChangeCheck();
// Whether a family or a size other than the default is applied.
bool CustomFontsEnabled();

// --- font objects ----------------------------------------------------------------------------

// The font that forms copy (the first fixed form's own font object), or none.
TFont* GetCurrentFont();
// Initialises the font objects and lists from a form (done by the first FontFixForm).
void FontsInit(TForm* form);
// Gives the hints the font.
void AssignFonts(TFont* font);
// Gives a form the chosen font and height (the first call initialises from the form instead).
void FontFixForm(TForm* form);
// The font for a kind of text (a control's Tag): every kind gets the work font, set to the
// applied size when one is; none before the initialisation.
TFont* GetPrefFont(int kind);
// GetPrefFont(0): the confirmation window's message font.
TFont* GetMessageFont();
// The family last applied (empty: the designed one) and the work font itself (none before the
// initialisation), as the owner-drawn menus measure and draw with them.
AnsiString GetAppliedFontName();
TFont* GetWorkFont();

// --- fonts of controls ----------------------------------------------------------------------

// A rich edit: without custom fonts it takes its parent's font (its colour unchanged);
// otherwise the work font in "Text Area Text", and the face (and, with a size applied, the
// size) written into all its text's character format.
void FontsFixRichEdit(TRichEdit* control);
// A memo takes GetPrefFont(its Tag) in "Text Area Text".
void FontsFixMemo(TMemo* memo);
// A status bar: with custom fonts the applied family and height, 10 pixels more than the
// character height high; otherwise 20 pixels high. An IStatusBar without a panel drawing
// handler gets its own MyDrawStatusPanel.
void status_fix_font(TStatusBar* bar);
// The height of one list item in the font: tmHeight, plus tmInternalLeading - 3 when that is
// above 0; 16 (with the error line "GetTextMetrics Failed-") when the metrics cannot be read.
int FontItemHeight(TFont* font);
// The rule of FontItemHeight for given metrics.
int FontItemHeightFor(const TEXTMETRICA& metrics);

// --- font lists and the preferences page --------------------------------------------------

// Fills FontNames, FixedPitchFontNames and DefaultFixedPitchFontName from the installed
// families: the default fixed-pitch family is "Courier New", else the first holding "Courier",
// else the first. Without any family both lists hold "Could not find any installed fonts".
void InitFontList(HDC dc);
// Fills a family box and a size box and selects name and size. The family box lists
// FixedPitchFontNames (fixed_pitch, an empty name selecting DefaultFixedPitchFontName) or
// the translated "Windows Default" and FontNames; the size box the translated "Default" and
// FontSizeChoices. A name or size not offered selects the first item. The family box becomes
// owner-drawn (csOwnerDrawFixed) with FontComboDrawItem as its OnDrawItem.
void FillFonts(TCustomComboBox* name_box, TCustomComboBox* size_box, AnsiString name, int size,
               bool fixed_pitch);
// Draws one item of a themed family box (IComboBox; nothing for another control) in its own
// family: the item's colours and background (ComboColorFix, applyappearance.h), the family
// name in that family at the box's item height as the cell height, 2 pixels in from the
// left at the top, in "Unimportant Text Area Text" while the box is disabled.
void FontComboDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state);
// Reads the two boxes back: the family (empty for "Windows Default") and the size (0 for a
// text that is not a number, "Default" among them).
void ParseFonts(TCustomComboBox* name_box, TCustomComboBox* size_box, AnsiString& name, int& size);

// --- shutdown --------------------------------------------------------------------------------

// Empties the font lists, the default fixed-pitch family and both scheme lists, frees the
// picture cache and the applied scheme's pictures. The font objects are not freed.
void GuiFontsAndColorsFreeAll();

// Test support: forgets the choice and the font objects (the work and base fonts are freed),
// as before the first FontFixForm.
void FontsForget();
