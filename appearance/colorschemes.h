// Colour schemes: every colour the program paints with is one of 21 named slots of the
// applied scheme. A scheme is a name, 21 colours and the settings of an optional background
// picture (appearance/background.h). Schemes come from two files of the same format: the
// user's "ColorSchemes.txt" (written by the program, read first) and "ColorSchemes.default"
// beside the program (read only); the starred scheme ("*name") is the applied one.
//
// The schemes file, lines of 8-bit text (the writer ends lines with CR LF, the reader takes
// LF alone too; '#' starts a comment line):
//   name <text>                     the name of the next scheme ("*name": the starred one)
//   colors <n> <n> ...              creates the scheme: up to 21 signed decimal colours
//   background_image <mode> <file>  mode 0 off, 1 on, 2 on with more than 256 colours
//   background_image_adjust <18 numbers>  the four recolouring groups and the two flags
// The 18 numbers are adjust on/red/green/blue, button ..., text ..., apply_text_image, tile,
// highlight ... (the flags between the text and the highlight groups). System colours are
// written as negative numbers (clBtnFace is -2147483633).
//
// Everything runs on the user-interface thread; no locks.
//
// Choices, and why:
//   - The user's file is replaced atomically (platform/rtl/atomicfile.h): a save that fails
//     (a full disk, a name too long, a kill) leaves the old file whole. A file truncated
//     before the write would lose every scheme when the write failed.
//   - A picture path longer than the reader takes (kMaxBackgroundImageFile) is never written:
//     it used to be written and then refused when read back, so that the scheme lost its
//     picture at the next start.
#pragma once

#include "appearance/background.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "runtime/alist.h"

constexpr int COLOR_SLOTS = 21;

// The longest picture path a scheme keeps: the reader takes a "background_image" value of at
// most 999 characters, and the mode and its blank take two of them. A longer path is refused
// where it is set (the appearance page says so) and never written.
constexpr int kMaxBackgroundImageFile = 997;
// Whether the path fits a scheme's picture line (line breaks count as the blanks they become).
bool BackgroundImageFileFits(const AnsiString& file);

// The slot table: the name the appearance page shows (translated) and a new scheme's colour.
struct ColorSlot {
    const char* name;
    TColor default_color;
};
extern const ColorSlot kColorSlots[COLOR_SLOTS];

// One colour scheme.
struct ChatoraColorScheme {
    // Unique within a list; compared exactly.
    AnsiString name;
    TColor colors[COLOR_SLOTS] = {};
    BackgroundImageType background;
    // Links are highlighted in rich-text displays: set for every scheme added to a list.
    bool highlight_links = false;
};

// Empty name, every colour 0, no picture settings, highlight_links false.
void ChatoraColorSchemeClear(ChatoraColorScheme& scheme);

// --- module state ----------------------------------------------------------------------------

// The applied list; index 0 is always "Windows Default".
extern AList<ChatoraColorScheme> ColorSchemes;
// The working copy that the appearance page edits and previews.
extern AList<ChatoraColorScheme> EditedColorSchemes;
extern int CurrentSchemeIndex;
extern int EditedSchemeIndex;
// The first scheme added from a "*name" line while reading; -1 when none.
extern int StarredSchemeIndex;
// Until AppearanceInit every colour query answers the slot's default.
extern bool AppearanceInitialised;
// While the appearance page previews: the queries read the edited scheme and the preview
// pictures.
extern bool PreviewingColors;
extern AnsiString ColorSchemesUserFile;
extern AnsiString ColorSchemesDefaultFile;
extern BackgroundImageType CurrentBackgroundSettings;
extern BackgroundImageType PreviewBackgroundSettings;

// --- building the lists ----------------------------------------------------------------------

// Builds ColorSchemes ("Windows Default", the user's file, "Custom", the default file) and
// applies the starred scheme (else "Windows Default"); logs the list. Called once at start.
void AppearanceInit(AnsiString userFile, AnsiString defaultFile);
// Appends a scheme: slot defaults, then the colours of colorText (blank-separated decimal
// tokens; one that does not convert gives 0; beyond 21 ignored), then the two picture texts.
// The new index, or -1 when the list already has a scheme of that name.
int AddColorScheme(AnsiString name, AnsiString colorText, AnsiString imageText,
                   AnsiString adjustText, AList<ChatoraColorScheme>& list);
// Adds the schemes of one file to the list; a file that cannot be read adds nothing.
void ColorSchemeReadFile(AnsiString path, AList<ChatoraColorScheme>& list);
// Writes every scheme of the list but the first (index 0, "Windows Default") to the file,
// starring the one at starred, with missing folders created. An empty path writes nothing.
// True when the file now holds the list; false (with an error line in the log) when it could
// not be written, or when a scheme's picture path does not fit (BackgroundImageFileFits: it
// could not be read back), and the old file is then as it was.
bool ColorSchemeWriteFile(AnsiString path, const AList<ChatoraColorScheme>& list, int starred);
// ColorSchemeWriteFile of ColorSchemes to ColorSchemesUserFile, starring CurrentSchemeIndex:
// the file step of applying the edited schemes.
bool ColorSchemeSaveUserFile();

// The value parsers of the two picture lines.
void ParseBackgroundImage(BackgroundImageType& settings, AnsiString text);
void ParseBackgroundAdjust(BackgroundImageType& settings, AnsiString text);

// --- the applied scheme ----------------------------------------------------------------------

// Makes ColorSchemes[index] the applied scheme; nothing for an index outside the list.
void ColorSchemeSet(int index);
// Makes settings the applied picture settings, making the applied pictures again when they
// differ from CurrentBackgroundSettings.
void ColorSchemeSetImages(BackgroundImageType settings);
// A copy of the scheme the queries read: the edited one while previewing, else the applied
// one (slot defaults before AppearanceInit).
ChatoraColorScheme GetCurrentColorScheme();
// The picture settings of the applied scheme.
BackgroundImageType& GetBackgroundImageInfo();

// The colour of a slot (0 to 20). "Window Text" left at clWindowText reads black over a
// background picture, "Text Area Text" black over a text-area picture, and clMenuText black
// over a tiled background picture.
TColor ColorGetIndex(int slot);
// The scheme's colour for a colour that is a slot's default (the first such slot), else the
// colour itself.
TColor ColorLookup(TColor color);

TColor ColorWindowBackground();
TColor ColorWindowText();
TColor ColorTextAreaText();
TColor ColorSelectedText();
TColor ColorImportantWindowText();
TColor ColorImportantTextAreaText();
TColor ColorUnimportantWindowText();
TColor ColorUnimportantTextAreaText();
TColor ColorHyperlinks();
// The contrast ratio of two colours (system colours resolved): 1 for the same colour, 21 for
// black and white, from their relative luminances.
double ColorContrast(TColor a, TColor b);
// A link's colour for text drawn on the ground: the scheme's "Hyperlinks" colour when it reads
// at 3:1 on the ground, else its "Selected Text Background" colour when that does, else the
// link colour taken towards white on a dark ground (black on a light one) just far enough to
// read (a scheme's dark blue links on a black ground become a light blue).
TColor ColorHyperlinksOn(TColor ground);
// A text colour that says something by itself (a contact's state in a menu) as drawn on the
// ground: the colour when it reads there at 3:1 with room to spare, else the colour taken
// towards white on a dark ground (black on a light one) just far enough to read.
TColor ColorReadableOn(TColor colour, TColor ground);
TColor ColorPopupBackground();
TColor ColorPopupText();
TColor ColorOnlineUsers();
TColor ColorIdleUsers();
TColor ColorOfflineUsers();
TColor ColorAlternativeImportantTextAreaText();

// The applied scheme's pictures (never the preview's); null when the picture does not exist.
// Each answer is a counted reference of its own (dpicture.h): a window that keeps it shows the
// picture for as long as it likes, even after the scheme changes and lets go of its set.
DPictureRef ColorSchemeBackgroundImage();
DPictureRef ColorSchemeButtonImage();
DPictureRef GetBackgroundButtonImage();
DPictureRef GetBackgroundImage();
DPictureRef ColorSchemeButtonHighlightImage();
DPictureRef ColorSchemeTextAreaImage();
// Average colours, computed once per picture set: of the background picture
// (ColorGetIndex(0) without one) and of the effective button picture.
int ColorSchemeBackgroundAverageColor();
int ColorSchemeButtonAverageColor();

// A reference to the cached copy of the background picture tinted toward the colour, or none.
DPictureRef ColorSchemeAdjustedTowardsImageFind(int color);
// The tinted copy, made and cached on first use; none when there is no background picture.
DPictureRef ColorSchemeAdjustedTowardsImage(int color);

// True when the screen has more than 256 colours (the screen context reports no palette).
bool Is256ColorsOrMore();
// Called when the applied picture settings change; does nothing.
void BackgroundImageChanged();
