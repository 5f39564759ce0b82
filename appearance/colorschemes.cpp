// Colour schemes: the slot table, the two scheme lists, the schemes file with its reader and
// writer, the applied scheme and the colour and picture queries (see colorschemes.h).
#include "appearance/colorschemes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "appearance/pictures.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "platform/rtl/atomicfile.h"
#include "platform/vcl/gdi.h"
#include "runtime/log.h"

// The position in this table is the meaning of a slot. The accessors below pass fixed positions,
// ColorGetIndex treats 2 and 3 specially, and a "colors" line stores its values by position, so
// reordering or inserting rows would change what saved files mean. Plain values are 0x00BBGGRR:
// 0x00007FFF is red 255, green 127, blue 0.
const ColorSlot kColorSlots[COLOR_SLOTS] = {
    {"Window Background", clBtnFace},
    {"Text Area Background", clWindow},
    {"Window Text", clWindowText},
    {"Text Area Text", clWindowText},
    {"Selected Text Background", clHighlight},
    {"Selected Text", clHighlightText},
    {"Important Window Text", 0x00007FFF},
    // A darker orange than the window text's: on the white of a text area the brighter one
    // reads at 2.5:1 (today's heading in the calendar), this one at 3.6:1.
    {"Important Text Area Text", 0x000064DC},
    {"Unimportant Window Text", clGrayText},
    {"Unimportant Text Area Text", clGrayText},
    {"Menu Bar", clMenu},
    {"Menu Text", clMenuText},
    {"Hyperlinks", 0x00FF0000},
    {"Popup Background", 0x0000FFFF},
    {"Popup Text", 0x00000000},
    {"Hint Background", clInfoBk},
    {"Online Users", 0x00008000},
    {"Idle Users", clWindowText},
    {"Offline Users", clGrayText},
    {"Alternative Important Window Text", 0x000000FF},
    {"Alternative Important Text Area Text", 0x000000FF},
};

AList<ChatoraColorScheme> ColorSchemes;
AList<ChatoraColorScheme> EditedColorSchemes;
int CurrentSchemeIndex = 0;
int EditedSchemeIndex = 0;
int StarredSchemeIndex = -1;
bool AppearanceInitialised = false;
bool PreviewingColors = false;
AnsiString ColorSchemesUserFile;
AnsiString ColorSchemesDefaultFile;
// What ColorSchemeSetImages compares new settings with. It has to change together with the applied
// pictures, or a later change could be taken for no change.
BackgroundImageType CurrentBackgroundSettings;
BackgroundImageType PreviewBackgroundSettings;

namespace {

// The longest picture text the settings take; a longer one is refused, never cut.
constexpr int kMaxPictureText = 999;
// The longest piece of a line read at once; a longer line goes on as the next line.
constexpr int kMaxLinePiece = 9998;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number as the picture lines read it: leading blanks skipped, an optional sign,
// the digits up to the first other character; 0 when there are none. Clamped to int.
int LeadingInt(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    // Stops once the value is past 2147483648, so even a very long run of digits cannot overflow
    // the 64-bit value. "99999999999" stops after ten digits at 9999999999 and is clamped to
    // INT_MAX below.
    while (IsDigit(*p) && value <= INT_MAX + 1LL)
        value = value * 10 + (*p++ - '0');
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// A colour token converted whole: an optional sign and decimal digits within 32 bits; 0 for
// anything else.
TColor WholeInt(const AnsiString& token) {
    // Stricter than LeadingInt: "12x" gives 0 here and 12 there, and a leading blank also gives 0.
    const char* p = token.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(*p)) return 0;
    long long value = 0;
    for (; *p; ++p) {
        if (!IsDigit(*p)) return 0;
        value = value * 10 + (*p - '0');
        // The limit is one above INT_MAX so that "-2147483648" still converts. The same digits
        // without the sign are turned into 0 by the last line.
        if (value > INT_MAX + 1LL) return 0;
    }
    if (negative) value = -value;
    return value > INT_MAX ? 0 : static_cast<TColor>(value);
}

ChatoraColorScheme DefaultScheme() {
    ChatoraColorScheme scheme;
    for (int i = 0; i < COLOR_SLOTS; ++i)
        scheme.colors[i] = kColorSlots[i].default_color;
    return scheme;
}

// One line as the file holds it, with CR and LF taken out of a text that must stay on it.
AnsiString OneLine(const AnsiString& text) {
    // A line break left in a name or path would start a new line in the file, which the reader
    // could take for a keyword. One blank replaces each character, so the length that was checked
    // earlier stays right.
    std::string s(text.c_str(), static_cast<std::size_t>(text.Length()));
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return AnsiString(s.c_str(), static_cast<int>(s.size()));
}

// Keeps the pictures in step with the scheme the colour queries read, so that a previewed scheme's
// text colours are judged against the preview's pictures.
BackgroundImageDataType& PictureData() {
    return PreviewingColors ? PreviewBackgroundImageData : CurrentBackgroundImageData;
}

} // namespace

bool BackgroundImageFileFits(const AnsiString& file) {
    return file.Length() <= kMaxBackgroundImageFile;
}

void ChatoraColorSchemeClear(ChatoraColorScheme& scheme) {
    scheme = ChatoraColorScheme();
}

// --- building the lists ----------------------------------------------------------------------

void ParseBackgroundImage(BackgroundImageType& settings, AnsiString text) {
    if (text.Length() > kMaxPictureText) {
        emsg("Background picture setting longer than %d characters skipped", kMaxPictureText);
        return;
    }
    // Only the first blank separates, so the path may contain blanks: "1 C:\My Pictures\a.jpg"
    // gives mode 1 and "C:\My Pictures\a.jpg".
    int blank = text.Pos(" ");
    // A text without a blank, the empty one that AddColorScheme gets from its callers here
    // included, leaves the settings as they were.
    if (blank == 0) return;
    int mode = LeadingInt(text.SubString(1, blank - 1).c_str());
    // Mode 2 is settled for the present screen while reading. The settings keep only on or off, so
    // the next save writes 1 or 0 in its place.
    if (mode == 2) mode = Is256ColorsOrMore() ? 1 : 0;
    settings.enabled = mode != 0;
    settings.image_file = text.SubString(blank + 1, text.Length() - blank);
}

void ParseBackgroundAdjust(BackgroundImageType& settings, AnsiString text) {
    int flag_text = 0, flag_tile = 0;
    // The order of these pointers is the order of the numbers in the file and must match the
    // values array in ColorSchemeWriteFile. The two flags are bool in the settings, so they are
    // read into local ints and carried over at positions 12 and 13.
    int* fields[18] = {&settings.adjust_on,
                       &settings.adjust_red,
                       &settings.adjust_green,
                       &settings.adjust_blue,
                       &settings.button_on,
                       &settings.button_red,
                       &settings.button_green,
                       &settings.button_blue,
                       &settings.text_on,
                       &settings.text_red,
                       &settings.text_green,
                       &settings.text_blue,
                       &flag_text,
                       &flag_tile,
                       &settings.highlight_on,
                       &settings.highlight_red,
                       &settings.highlight_green,
                       &settings.highlight_blue};
    const char* p = text.c_str();
    for (int i = 0; i < 18; ++i) {
        if (i > 0) {
            p = std::strchr(p, ' ');
            // A line with fewer numbers ends here and the remaining fields keep their values. An
            // empty text still reaches the first field and sets adjust_on to 0.
            if (!p) break;
            ++p;
        }
        *fields[i] = LeadingInt(p);
        if (i == 12) settings.apply_text_image = flag_text != 0;
        if (i == 13) settings.tile = flag_tile != 0;
    }
}

int AddColorScheme(AnsiString name, AnsiString colorText, AnsiString imageText,
                   AnsiString adjustText, AList<ChatoraColorScheme>& list) {
    // The first scheme of a name wins. AppearanceInit builds its order of precedence on this, and
    // ColorSchemeReadFile uses the -1 to drop the picture lines of a rejected scheme.
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).name == name) return -1;
    ChatoraColorScheme scheme = DefaultScheme();
    scheme.name = name;
    AnsiString rest = colorText;
    // Slots without a token keep their defaults. The slot number goes on counting past the table,
    // so surplus tokens are consumed and dropped.
    for (int slot = 0; rest.Length() > 0; ++slot) {
        AnsiString token;
        int blank = rest.Pos(" ");
        // With no blank left, or with one at the very front, the whole rest becomes the last
        // token. "1  2 3", with two blanks after the 1, therefore sets slot 0 to 1 and slot 1 to 0
        // and leaves the others at their defaults.
        if (blank <= 1) {
            token = rest;
            rest = "";
        } else {
            token = rest.SubString(1, blank - 1);
            rest = rest.SubString(blank + 1, rest.Length() - blank);
        }
        if (slot < COLOR_SLOTS) scheme.colors[slot] = WholeInt(token);
    }
    ParseBackgroundImage(scheme.background, imageText);
    ParseBackgroundAdjust(scheme.background, adjustText);
    scheme.highlight_links = true;
    list.Add(scheme);
    return list.Count() - 1;
}

// The reader keeps state between lines: a name line is only remembered, a colors line creates the
// scheme, and the picture lines go to the scheme created last. A colors line must therefore come
// before the picture lines of its scheme.
void ColorSchemeReadFile(AnsiString path, AList<ChatoraColorScheme>& list) {
    AnsiString data;
    if (!LoadFile(path, data)) return;
    AnsiString pending_name;
    bool starred = false;
    int last = -1;
    const char* text = data.c_str();
    const int size = data.Length();
    for (int at = 0; at < size;) {
        // One piece: through the next line feed, at most kMaxLinePiece characters.
        int end = at;
        while (end < size && end - at < kMaxLinePiece && text[end] != '\n')
            ++end;
        // Takes the line feed into the piece when there is room. When a piece is exactly full, the
        // line feed becomes a piece of its own and is skipped below as too short.
        if (end < size && text[end] == '\n' && end - at < kMaxLinePiece) ++end;
        AnsiString line(text + at, end - at);
        at = end;
        // AnsiString counts characters from 1, so this is the first one. The length is tested
        // before it because an empty line has no first character.
        if (line.Length() < 2 || line[1] == '#') continue;
        for (const char* cut : {"\r", "\n"}) {
            int pos = line.Pos(cut);
            if (pos) line.SetLength(pos - 1);
        }
        int blank = line.Pos(" ");
        // A keyword without a blank has an empty value. A bare "name" thus clears the pending
        // name, and the colors line after it creates nothing.
        AnsiString keyword = blank ? line.SubString(1, blank - 1) : line;
        AnsiString value = blank ? line.SubString(blank + 1, line.Length() - blank) : AnsiString();
        if (keyword == "name" || keyword == "*name") {
            pending_name = value;
            starred = keyword == "*name";
        } else if (keyword == "colors") {
            if (pending_name.Length() == 0) continue;
            // A name already in the list makes this -1, and the picture lines that follow are then
            // skipped instead of changing the scheme that holds the name.
            last = AddColorScheme(pending_name, value, "", "", list);
            // Only the first star counts, across files too, since the index is global and
            // AppearanceInit resets it once before both reads. A starred scheme that was rejected
            // as a duplicate does not set it.
            if (last >= 0 && starred && StarredSchemeIndex == -1) StarredSchemeIndex = last;
        } else if (keyword == "background_image") {
            if (last >= 0) ParseBackgroundImage(list.Item(last).background, value);
        } else if (keyword == "background_image_adjust") {
            if (last >= 0) ParseBackgroundAdjust(list.Item(last).background, value);
        }
    }
}

bool ColorSchemeWriteFile(AnsiString path, const AList<ChatoraColorScheme>& list, int starred) {
    if (path.Length() == 0) return false;
    // Every path is checked before anything is built or written, so one that does not fit stops
    // the save with the old file untouched.
    for (int i = 1; i < list.Count(); ++i)
        if (!BackgroundImageFileFits(list.Item(i).background.image_file)) {
            emsg("Colour schemes not saved to %s: the picture path of scheme %s is longer than "
                 "%d characters",
                 path.c_str(), list.Item(i).name.c_str(), kMaxBackgroundImageFile);
            return false;
        }
    std::string out;
    char number[32];
    // Index 0 is left out because AppearanceInit adds it itself. When it is the applied scheme no
    // line gets a star, and the next start falls back to index 0, the same scheme, unless the
    // default file stars one.
    for (int i = 1; i < list.Count(); ++i) {
        const ChatoraColorScheme& s = list.Item(i);
        out += i == starred ? "*name " : "name ";
        out += OneLine(s.name).c_str();
        out += "\ncolors";
        for (TColor c : s.colors) {
            std::snprintf(number, sizeof number, " %d", static_cast<int>(c));
            out += number;
        }
        out += "\n";
        const BackgroundImageType& b = s.background;
        // Without a picture both lines are left out, the recolouring numbers included. A picture
        // that is switched off but has a path is still written, so the path is not lost.
        if (b.enabled || b.image_file.Length() > 0) {
            out += b.enabled ? "background_image 1 " : "background_image 0 ";
            out += OneLine(b.image_file).c_str();
            out += "\nbackground_image_adjust";
            // Must stay in the order of the fields array in ParseBackgroundAdjust, which assigns
            // the numbers by position alone.
            const int values[18] = {b.adjust_on,
                                    b.adjust_red,
                                    b.adjust_green,
                                    b.adjust_blue,
                                    b.button_on,
                                    b.button_red,
                                    b.button_green,
                                    b.button_blue,
                                    b.text_on,
                                    b.text_red,
                                    b.text_green,
                                    b.text_blue,
                                    b.apply_text_image ? 1 : 0,
                                    b.tile ? 1 : 0,
                                    b.highlight_on,
                                    b.highlight_red,
                                    b.highlight_green,
                                    b.highlight_blue};
            for (int v : values) {
                std::snprintf(number, sizeof number, " %d", v);
                out += number;
            }
            out += "\n";
        }
        out += "\n";
    }
    // The folder has to exist before the save, which creates a file in it.
    LibMkDirFor(path);
    int error = rtl_save_bytes(path.c_str(), "w", out.data(), out.size());
    if (error != 0) {
        emsg("Colour schemes not saved to %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

// Starring the applied scheme is what brings it back: AppearanceInit applies the starred one at
// the next start.
bool ColorSchemeSaveUserFile() {
    return ColorSchemeWriteFile(ColorSchemesUserFile, ColorSchemes, CurrentSchemeIndex);
}

void AppearanceInit(AnsiString userFile, AnsiString defaultFile) {
    AppearanceInitialised = true;
    ColorSchemesUserFile = userFile;
    ColorSchemesDefaultFile = defaultFile;
    // Must come before the reads, because ColorSchemeReadFile accepts a star only while this is
    // -1.
    StarredSchemeIndex = -1;
    ColorSchemes.Clear();
    // The order of these four steps decides which scheme keeps a name. "Windows Default" is added
    // first, so no file can replace it or move it from index 0. The user's schemes come before
    // those of the default file, and "Custom" is added only if the user's file has not already
    // supplied one. With neither file readable, the list is "Windows Default" and "Custom".
    AddColorScheme("Windows Default", "", "", "", ColorSchemes);
    ColorSchemeReadFile(userFile, ColorSchemes);
    AddColorScheme("Custom", "", "", "", ColorSchemes);
    ColorSchemeReadFile(defaultFile, ColorSchemes);
    if (StarredSchemeIndex == -1) StarredSchemeIndex = 0;
    ColorSchemeSet(StarredSchemeIndex);
    imsg("%d colour schemes", ColorSchemes.Count());
    for (int i = 0; i < ColorSchemes.Count(); ++i) {
        const ChatoraColorScheme& s = ColorSchemes.Item(i);
        imsg("colour scheme %d {%s} picture %d {%s}", i, s.name.c_str(),
             s.background.enabled ? 1 : 0, s.background.image_file.c_str());
    }
}

// --- the applied scheme ----------------------------------------------------------------------

void ColorSchemeSet(int index) {
    if (index < 0 || index >= ColorSchemes.Count()) return;
    CurrentSchemeIndex = index;
    ColorSchemeSetImages(ColorSchemes.Item(index).background);
}

void ColorSchemeSetImages(BackgroundImageType settings) {
    static bool first_change = true;
    // Equal settings return before first_change is touched. A start with a scheme that has no
    // picture settings therefore leaves the flag set, and the first real change later is still the
    // one that goes without the call below.
    if (BackgroundImageCompare(CurrentBackgroundSettings, settings)) return;
    BackgroundImageLog(CurrentBackgroundSettings);
    BackgroundImageLog(settings);
    // Remembers the settings and makes the pictures before BackgroundImageChanged is called, so
    // that whatever it runs would find the new state.
    BackgroundImageCopy(CurrentBackgroundSettings, settings);
    BackgroundImageDataInit(&CurrentBackgroundImageData, settings);
    if (!first_change) BackgroundImageChanged();
    first_change = false;
}

ChatoraColorScheme GetCurrentColorScheme() {
    // Both indexes are checked against their lists, since neither has to be valid: before
    // AppearanceInit the applied list is empty and the defaults answer.
    if (PreviewingColors && EditedSchemeIndex >= 0 &&
        EditedSchemeIndex < EditedColorSchemes.Count())
        return EditedColorSchemes.Get(EditedSchemeIndex);
    if (CurrentSchemeIndex >= 0 && CurrentSchemeIndex < ColorSchemes.Count())
        return ColorSchemes.Get(CurrentSchemeIndex);
    return DefaultScheme();
}

BackgroundImageType& GetBackgroundImageInfo() {
    static BackgroundImageType none;
    // Gives a reference into the list, so a change made through it changes the applied scheme
    // itself. Unlike GetCurrentColorScheme, it does not look at the preview.
    if (CurrentSchemeIndex >= 0 && CurrentSchemeIndex < ColorSchemes.Count())
        return ColorSchemes.Item(CurrentSchemeIndex).background;
    // Reset on each call, so that what one caller writes into the fallback does not reach the
    // next.
    none = BackgroundImageType();
    return none;
}

TColor ColorGetIndex(int slot) {
    if (slot < 0 || slot >= COLOR_SLOTS) return clBlack;
    if (!AppearanceInitialised) return kColorSlots[slot].default_color;
    TColor color = GetCurrentColorScheme().colors[slot];
    const BackgroundImageDataType& data = PictureData();
    // Only a slot still holding the system constant is changed; a scheme that names its own colour
    // keeps it over a picture. Slot 17 also defaults to clWindowText but is not replaced.
    if (color == clWindowText) {
        if (slot == 2 && data.background_image) return clBlack;
        if (slot == 3 && data.effective_text_area_image) return clBlack;
    }
    // Tests the colour and not the slot, so any slot that holds clMenuText turns black over a
    // tiled picture.
    if (color == clMenuText && data.background_image && data.background_image->Tiled)
        return clBlack;
    return color;
}

TColor ColorLookup(TColor color) {
    if (!AppearanceInitialised) return color;
    // Several slots share a default, and the lowest one answers: clWindowText is found at slot 2,
    // never at 3 or 17. The result also goes through ColorGetIndex, so it is black while a
    // background picture is shown and slot 2 still holds clWindowText.
    for (int slot = 0; slot < COLOR_SLOTS; ++slot)
        if (kColorSlots[slot].default_color == color) return ColorGetIndex(slot);
    return color;
}

TColor ColorWindowBackground() {
    return ColorGetIndex(0);
}
TColor ColorWindowText() {
    return ColorGetIndex(2);
}
TColor ColorTextAreaText() {
    return ColorGetIndex(3);
}
TColor ColorSelectedText() {
    return ColorGetIndex(5);
}
TColor ColorImportantWindowText() {
    return ColorGetIndex(6);
}
TColor ColorImportantTextAreaText() {
    return ColorGetIndex(7);
}
TColor ColorUnimportantWindowText() {
    return ColorGetIndex(8);
}
TColor ColorUnimportantTextAreaText() {
    return ColorGetIndex(9);
}
TColor ColorHyperlinks() {
    return ColorGetIndex(12);
}

namespace {

double Luminance(TColor colour) {
    // Resolves system colours first, since their constants are not colour values. The low byte is
    // red and the third blue, which fixes the weights used below.
    const auto c = static_cast<std::uint32_t>(ColorToRGB(colour));
    auto channel = [](std::uint32_t v) {
        const double x = v / 255.0;
        // Undoes the sRGB curve, which is linear near black and a power above it. The weights add
        // up to 1, so white gives 1 and black 0.
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c & 255) + 0.7152 * channel((c >> 8) & 255) +
           0.0722 * channel((c >> 16) & 255);
}

// A little above 3:1, so that the smoothed edges of thin letters still read.
constexpr double kLinkContrast = 3.5;

} // namespace

double ColorContrast(TColor a, TColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero and sets the largest ratio, 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ColorHyperlinksOn(TColor ground) {
    const TColor link = ColorToRGB(ColorHyperlinks());
    // Pure blue has luminance 0.0722. On white that is 1.05 / 0.1222, about 8.6, and the link is
    // kept; on black it is 0.1222 / 0.05, about 2.4, and the next choice is tried.
    if (ColorContrast(link, ground) >= kLinkContrast) return link;
    const TColor highlight = ColorToRGB(ColorGetIndex(4));
    if (ColorContrast(highlight, ground) >= kLinkContrast) return highlight;
    return ColorReadableOn(link, ground);
}

TColor ColorReadableOn(TColor colour, TColor ground) {
    const TColor own = ColorToRGB(colour);
    if (ColorContrast(own, ground) >= kLinkContrast) return own;
    // Near a luminance of 0.18, black and white contrast equally with the ground, at about 4.6:1.
    // Choosing the target on this side of it means that the full step always passes kLinkContrast,
    // so the loop ends with a readable colour.
    const bool dark_ground = Luminance(ground) < 0.18;
    const auto c = static_cast<std::uint32_t>(own);
    const int target = dark_ground ? 255 : 0;
    TColor mixed = own;
    // Pure blue on black: step 4 gives RGB(63, 63, 255) at about 3.4:1, not enough, and step 5
    // gives RGB(79, 79, 255) at about 3.9:1, where it stops. Step 16 would be the target itself.
    for (int step = 1; step <= 16; ++step) {
        auto mix = [&](std::uint32_t v) {
            // Signed arithmetic is needed because the difference is negative when mixing towards
            // black: 255 at step 4 becomes 255 - 63 = 192.
            return static_cast<int>(v) + (target - static_cast<int>(v)) * step / 16;
        };
        mixed = static_cast<TColor>(RGB(mix(c & 255), mix((c >> 8) & 255), mix((c >> 16) & 255)));
        if (ColorContrast(mixed, ground) >= kLinkContrast) break;
    }
    return mixed;
}
TColor ColorPopupBackground() {
    return ColorGetIndex(13);
}
TColor ColorPopupText() {
    return ColorGetIndex(14);
}
TColor ColorOnlineUsers() {
    return ColorGetIndex(16);
}
TColor ColorIdleUsers() {
    return ColorGetIndex(17);
}
TColor ColorOfflineUsers() {
    return ColorGetIndex(18);
}
TColor ColorAlternativeImportantTextAreaText() {
    return ColorGetIndex(20);
}

DPictureRef ColorSchemeBackgroundImage() {
    return DPictureRef(CurrentBackgroundImageData.background_image);
}
DPictureRef ColorSchemeButtonImage() {
    return DPictureRef(CurrentBackgroundImageData.effective_button_image);
}
DPictureRef GetBackgroundButtonImage() {
    return ColorSchemeButtonImage();
}
// Answers with the effective button picture, just as GetBackgroundButtonImage does. The background
// picture itself comes from ColorSchemeBackgroundImage.
DPictureRef GetBackgroundImage() {
    return ColorSchemeButtonImage();
}
DPictureRef ColorSchemeButtonHighlightImage() {
    return DPictureRef(CurrentBackgroundImageData.effective_button_highlight_image);
}
DPictureRef ColorSchemeTextAreaImage() {
    return DPictureRef(CurrentBackgroundImageData.effective_text_area_image);
}

int ColorSchemeBackgroundAverageColor() {
    BackgroundImageDataType& data = CurrentBackgroundImageData;
    // This answer is not cached, so it follows the scheme's colour. It can be a system colour
    // constant such as clBtnFace, which a caller must resolve before taking it apart into
    // channels.
    if (!data.background_image) return ColorGetIndex(0);
    // A separate flag marks the value as known, since no number could be set aside to mean "not
    // yet computed" without clashing with a possible colour.
    if (!data.background_average_known) {
        data.background_average_color = AveragePictureColor(data.background_image);
        data.background_average_known = true;
    }
    return data.background_average_color;
}

int ColorSchemeButtonAverageColor() {
    BackgroundImageDataType& data = CurrentBackgroundImageData;
    // Depends on the effective button picture and has its own flag, so either average can be known
    // without the other.
    if (!data.effective_button_image) return ColorGetIndex(0);
    if (!data.button_average_known) {
        data.button_average_color = AveragePictureColor(data.effective_button_image);
        data.button_average_known = true;
    }
    return data.button_average_color;
}

DPictureRef ColorSchemeAdjustedTowardsImageFind(int color) {
    AList<AdjustedImage>& cache = CurrentBackgroundImageData.adjusted_images;
    // Matches the exact number, so a system colour and the RGB value it stands for are separate
    // entries.
    for (int i = 0; i < cache.Count(); ++i)
        if (cache.Item(i).color == color) return DPictureRef(cache.Item(i).picture);
    return DPictureRef();
}

DPictureRef ColorSchemeAdjustedTowardsImage(int color) {
    if (DPictureRef found = ColorSchemeAdjustedTowardsImageFind(color)) return found;
    if (!CurrentBackgroundImageData.background_image) return DPictureRef();
    // Works on a copy, because the background picture is still shown and its average is the
    // starting point for every other tint.
    DPicture* copy = CopyPicture(CurrentBackgroundImageData.background_image);
    AdjustPictureTowardsColor(copy, ColorSchemeBackgroundAverageColor(), color);
    // The list keeps the plain pointer and the caller gets a counted reference of its own. One
    // copy stays in the list for each different colour asked for.
    CurrentBackgroundImageData.adjusted_images.Add(AdjustedImage{color, copy});
    return DPictureRef(copy);
}

bool Is256ColorsOrMore() {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    int colours = GetDeviceCaps(screen, NUMCOLORS);
    if (screen) DeleteDC(screen);
    // Windows reports -1 for a device with more than 8 bits per pixel, so a screen with exactly
    // 256 colours gives false, and picture mode 2 is off there.
    return colours == -1;
}

void BackgroundImageChanged() {}
