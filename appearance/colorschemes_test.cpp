// Tests of the colour schemes: the slot table and ColorLookup, the colours that a background
// picture turns black, the schemes files (which wins, starring, short and long colour lists,
// picture lines) and their writer's round trip, a failed save keeping the old file, and the
// tinted-picture cache, and a window keeping the picture it shows when the scheme changes.
#include "appearance/colorschemes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "appearance/pictures.h"
#include "controls/iform.h"
#include "platform/vcl/application.h"
#include "platform/win/wndmgr.h"
#include "runtime/scheduler.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A colours line giving every slot a colour of its own: 1000 + slot.
std::string DistinctColours() {
    std::string line = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i)
        line += " " + std::to_string(1000 + i);
    return line;
}

// A 4 x 4 bitmap file of one colour; its path.
std::string WriteBitmap(const char* name, TColor colour) {
    TBitmap b;
    b.SetSize(4, 4);
    b.Canvas()->Brush()->SetColor(colour);
    b.Canvas()->FillRect(Rect(0, 0, 4, 4));
    b.SaveToFile(Temp(name).c_str());
    return Temp(name);
}

// Starts from the two files (either may be missing) with no applied picture.
void Init(const std::string& user, const std::string& defaults) {
    PreviewingColors = false;
    Write(Temp("user.txt"), user);
    Write(Temp("default.txt"), defaults);
    AppearanceInit(Temp("user.txt").c_str(), Temp("default.txt").c_str());
}

int IndexOf(const char* name) {
    for (int i = 0; i < ColorSchemes.Count(); ++i)
        if (ColorSchemes.Item(i).name == name) return i;
    return -1;
}

TEST(ColorSchemes, SlotDefaultsBeforeInitAndTheTable) {
    EXPECT_EQ(kColorSlots[0].default_color, clBtnFace);
    EXPECT_STREQ(kColorSlots[20].name, "Alternative Important Text Area Text");
    EXPECT_EQ(static_cast<unsigned>(kColorSlots[0].default_color), 0x8000000Fu);
    EXPECT_EQ(kColorSlots[6].default_color, 0x00007FFF);
}

TEST(ColorSchemes, LookupAnswersTheFirstSlotWithThatDefault) {
    Init("*name Mine\n" + DistinctColours() + "\n", "");
    ASSERT_EQ(ColorSchemes.Item(CurrentSchemeIndex).name, "Mine");
    struct Case {
        TColor colour;
        TColor answer;
    } cases[] = {
        {clBtnFace, 1000},       {clWindow, 1001},   {clWindowText, 1002}, {clHighlight, 1004},
        {clHighlightText, 1005}, {clGrayText, 1008}, {clMenu, 1010},       {clMenuText, 1011},
        {clInfoBk, 1015},        {0, 1014},          {0x00007FFF, 1006},   {0x000000FF, 1019},
        {0x00FF0000, 1012},      {0x0000FFFF, 1013}, {0x00008000, 1016},   {0x123456, 0x123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorLookup(c.colour), c.answer) << std::hex << c.colour;
    EXPECT_EQ(ColorHyperlinks(), 1012);
    EXPECT_EQ(ColorIdleUsers(), 1017);
    EXPECT_EQ(ColorAlternativeImportantTextAreaText(), 1020);
}

TEST(ColorSchemes, APictureTurnsDefaultTextBlack) {
    std::string picture = WriteBitmap("scheme.bmp", clYellow);
    std::string colours = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i)
        colours += " " + std::to_string(static_cast<int>(kColorSlots[i].default_color));
    Init("*name Pictured\n" + colours + "\nbackground_image 1 " + picture +
             "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 1 1 0 0 0 0\n" +
             "name Plain\ncolors -2147483633 255\n",
         "");
    ASSERT_NE(ColorSchemeBackgroundImage(), nullptr);
    EXPECT_EQ(ColorGetIndex(2), 0);  // Window Text at clWindowText over a picture
    EXPECT_EQ(ColorGetIndex(3), 0);  // Text Area Text over the text-area picture
    EXPECT_EQ(ColorGetIndex(11), 0); // clMenuText over a tiled picture
    EXPECT_EQ(ColorGetIndex(17), clWindowText);
    EXPECT_EQ(ColorLookup(clWindowText), 0);
    // Without a picture the colours are what the scheme says.
    ColorSchemeSet(IndexOf("Plain"));
    EXPECT_EQ(ColorSchemeBackgroundImage(), nullptr);
    EXPECT_EQ(ColorGetIndex(1), 255);
    EXPECT_EQ(ColorGetIndex(2), clWindowText);
    ColorSchemeSet(0);
    DeleteSoonDo();
}

TEST(ColorSchemes, LinksTakeAColourThatReadsOnTheirGround) {
    // Slots 4 (selected text background) and 12 (hyperlinks) of a scheme, the ground, and
    // whether the scheme's own link colour is kept.
    struct Case {
        TColor highlight, link, ground;
        bool kept_link;
    } cases[] = {
        {clHighlight, 0x00FF0000, clBtnFace, true},                             // the defaults
        {clHighlight, 0x00FF0000, static_cast<TColor>(RGB(16, 16, 24)), false}, // blue on black
        {clHighlight, 0x00FFC080, static_cast<TColor>(RGB(16, 16, 24)), true},  // a light blue
        {0x00FFFF00, 0x00FF0000, clBlack, false},                               // cyan highlight
        {clHighlight, 0x00C0FFFF, clWhite, false},                              // pale on white
    };
    for (const Case& c : cases) {
        std::string line = "colors";
        for (int i = 0; i < COLOR_SLOTS; ++i) {
            TColor v = kColorSlots[i].default_color;
            if (i == 4) v = c.highlight;
            if (i == 12) v = c.link;
            line += " " + std::to_string(static_cast<int>(v));
        }
        Init("*name Links\n" + line + "\n", "");
        const TColor shown = ColorHyperlinksOn(c.ground);
        SCOPED_TRACE(std::to_string(static_cast<unsigned>(c.link)));
        EXPECT_GE(ColorContrast(shown, c.ground), 3.0);
        EXPECT_EQ(shown == ColorToRGB(c.link), c.kept_link);
        if (c.highlight == 0x00FFFF00) {
            EXPECT_EQ(shown, c.highlight) << "the highlight reads";
        }
    }
    AppearanceInitialised = false;
}

TEST(ColorSchemes, WhichFileWins) {
    Init("name Custom\ncolors 1\n"
         "name Shared\ncolors 2\n"
         "*name Starred\ncolors 3\n",
         "name Windows Default\ncolors 9\n"
         "name Shared\ncolors 8\n"
         "*name Other\ncolors 7\n"
         "name Default Only\ncolors 6\n");
    ASSERT_EQ(ColorSchemes.Count(), 6);
    EXPECT_EQ(ColorSchemes.Item(0).name, "Windows Default");
    EXPECT_EQ(ColorSchemes.Item(0).colors[0], clBtnFace);
    EXPECT_EQ(ColorSchemes.Item(IndexOf("Custom")).colors[0], 1);
    EXPECT_EQ(IndexOf("Custom"), 1); // the user's Custom replaced the built-in one
    EXPECT_EQ(ColorSchemes.Item(IndexOf("Shared")).colors[0], 2);
    EXPECT_EQ(ColorSchemes.Item(CurrentSchemeIndex).name, "Starred");
    EXPECT_EQ(ColorSchemes.Item(IndexOf("Default Only")).colors[0], 6);
    EXPECT_TRUE(ColorSchemes.Item(IndexOf("Other")).highlight_links);

    // A starred name that is already there is not starred; the next starred one is.
    Init("name A\ncolors 1\n", "*name A\ncolors 2\n*name B\ncolors 3\n");
    EXPECT_EQ(ColorSchemes.Item(CurrentSchemeIndex).name, "B");
    // No starred scheme: Windows Default; the built-in Custom comes after the user's file.
    Init("", "");
    ASSERT_EQ(ColorSchemes.Count(), 2);
    EXPECT_EQ(CurrentSchemeIndex, 0);
    EXPECT_EQ(ColorSchemes.Item(1).name, "Custom");
}

TEST(ColorSchemes, ColourListsAndPictureLines) {
    Init("# a comment\n"
         "background_image 1 before.bmp\n"
         "name Three\r\ncolors 10 20 30\r\n"
         "name Many\ncolors 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25\n"
         "name Blanks\ncolors  \n"
         "name Bad\ncolors 12x 0x10 -5\n"
         "name Adjusted\ncolors 1\nbackground_image_adjust 1 20\n"
         "name Between\n"
         "background_image 0 late.bmp\n"
         "colors 1\n"
         "nameless line\n"
         "name\ncolors 5\n",
         "");
    const ChatoraColorScheme& three = ColorSchemes.Item(IndexOf("Three"));
    EXPECT_EQ(three.colors[2], 30);
    EXPECT_EQ(three.colors[3], kColorSlots[3].default_color);
    EXPECT_TRUE(three.background.image_file.IsEmpty());
    EXPECT_EQ(ColorSchemes.Item(IndexOf("Many")).colors[20], 21);
    const ChatoraColorScheme& blanks = ColorSchemes.Item(IndexOf("Blanks"));
    EXPECT_EQ(blanks.colors[0], 0);
    EXPECT_EQ(blanks.colors[1], kColorSlots[1].default_color);
    const ChatoraColorScheme& bad = ColorSchemes.Item(IndexOf("Bad"));
    EXPECT_EQ(bad.colors[0], 0);
    EXPECT_EQ(bad.colors[1], 0);
    EXPECT_EQ(bad.colors[2], -5);
    const BackgroundImageType& adjusted = ColorSchemes.Item(IndexOf("Adjusted")).background;
    EXPECT_EQ(adjusted.adjust_on, 1);
    EXPECT_EQ(adjusted.adjust_red, 20);
    EXPECT_EQ(adjusted.adjust_green, 0);
    // A picture line between a name and its colours changes the scheme made before.
    EXPECT_EQ(adjusted.image_file, "late.bmp");
    EXPECT_TRUE(ColorSchemes.Item(IndexOf("Between")).background.image_file.IsEmpty());
    EXPECT_EQ(IndexOf(""), -1);
}

TEST(ColorSchemes, PictureLineParsers) {
    BackgroundImageType s;
    ParseBackgroundImage(s, "2 folder/with blank.jpg");
    EXPECT_TRUE(s.enabled); // mode 2 on a screen of more than 256 colours
    EXPECT_EQ(s.image_file, "folder/with blank.jpg");
    ParseBackgroundImage(s, "nonumber");
    EXPECT_EQ(s.image_file, "folder/with blank.jpg"); // no blank: unchanged
    ParseBackgroundImage(s, "0 x.jpg");
    EXPECT_FALSE(s.enabled);
    ParseBackgroundImage(s, "1 " + AnsiString(std::string(1200, 'a').c_str()));
    EXPECT_EQ(s.image_file, "x.jpg"); // too long: refused, not cut
    ParseBackgroundAdjust(s, "1 2 3 4 5 6 7 8 9 10 11 12 1 0 13 14 15 16");
    EXPECT_EQ(s.button_on, 5);
    EXPECT_EQ(s.text_blue, 12);
    EXPECT_TRUE(s.apply_text_image);
    EXPECT_FALSE(s.tile);
    EXPECT_EQ(s.highlight_blue, 16);
    ParseBackgroundAdjust(s, "");
    EXPECT_EQ(s.adjust_on, 0);
    EXPECT_EQ(s.adjust_red, 2);
}

// Mode 2 ("on where the screen shows more than 256 colours") follows the display's depth.
TEST(ColorSchemes, ModeTwoFollowsTheDisplaysDepth) {
    struct Case {
        int depth;
        bool more_than_256;
    } cases[] = {{1, false}, {4, false}, {8, false}, {15, true},
                 {16, true}, {24, true}, {32, true}};
    for (const Case& c : cases) {
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.depth = c.depth;
        qm::SetScreenLayout(layout);
        EXPECT_EQ(Is256ColorsOrMore(), c.more_than_256) << c.depth;
        BackgroundImageType s;
        ParseBackgroundImage(s, "2 back.jpg");
        EXPECT_EQ(s.enabled, c.more_than_256) << c.depth;
        ParseBackgroundImage(s, "1 back.jpg");
        EXPECT_TRUE(s.enabled) << c.depth; // mode 1 is on at any depth
    }
    qm::ResetScreenLayout();
}

TEST(ColorSchemes, FileRoundTrip) {
    Init("name First\n" + DistinctColours() +
             "\nbackground_image 2 back.jpg\n"
             "background_image_adjust 1 -20 30 -40 1 5 6 7 1 8 9 10 1 1 1 11 12 13\n"
             "*name Second\ncolors -2147483633 -2147483640 255\n"
             "name Third\ncolors 1\nbackground_image 0 off.jpg\n",
         "");
    const std::string saved = Temp("deeper/folder/ColorSchemes.txt");
    std::remove(saved.c_str());
    ASSERT_TRUE(ColorSchemeWriteFile(saved.c_str(), ColorSchemes, CurrentSchemeIndex));
    std::string text = Read(saved);
    EXPECT_EQ(text.find("Windows Default"), std::string::npos);
    EXPECT_NE(text.find("*name Second\r\ncolors -2147483633 -2147483640 255 "), std::string::npos);
    EXPECT_NE(text.find("background_image 1 back.jpg\r\n"), std::string::npos); // mode 2 as 1
    EXPECT_NE(text.find("background_image_adjust 1 -20 30 -40 1 5 6 7 1 8 9 10 1 1 1 11 12 13\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("background_image 0 off.jpg\r\n"), std::string::npos);

    AList<ChatoraColorScheme> before = ColorSchemes;
    AppearanceInit(saved.c_str(), "");
    ASSERT_EQ(ColorSchemes.Count(), before.Count());
    for (int i = 0; i < before.Count(); ++i) {
        const ChatoraColorScheme &a = before.Item(i), &b = ColorSchemes.Item(i);
        EXPECT_EQ(a.name, b.name);
        for (int slot = 0; slot < COLOR_SLOTS; ++slot)
            EXPECT_EQ(a.colors[slot], b.colors[slot]) << a.name.c_str() << " " << slot;
        EXPECT_EQ(BackgroundImageCompareDo(a.background, b.background), 0) << a.name.c_str();
    }
    EXPECT_EQ(ColorSchemes.Item(CurrentSchemeIndex).name, "Second");
    ColorSchemeSet(0);
    DeleteSoonDo();
}

TEST(ColorSchemes, NamesCannotBreakTheFile) {
    Init("", "");
    AddColorScheme("Two\nlines", "1", "", "", ColorSchemes);
    ASSERT_TRUE(ColorSchemeWriteFile(Temp("names.txt").c_str(), ColorSchemes, 0));
    AppearanceInit(Temp("names.txt").c_str(), "");
    EXPECT_NE(IndexOf("Two lines"), -1);
}

TEST(ColorSchemes, AFailedSaveKeepsTheOldFile) {
    // A target whose temporary file's name would pass the file system's limit: the save
    // fails whoever runs it (root too), after the old file was found.
    const std::string target = Temp(std::string(245, 's') + ".txt");
    Write(target, "name Old\r\ncolors 1\r\n\r\n");
    Init("", "");
    AddColorScheme("New", "2", "", "", ColorSchemes);
    EXPECT_FALSE(ColorSchemeWriteFile(target.c_str(), ColorSchemes, 0));
    EXPECT_EQ(Read(target), "name Old\r\ncolors 1\r\n\r\n");
    EXPECT_FALSE(ColorSchemeWriteFile("", ColorSchemes, 0));
}

TEST(ColorSchemes, TintedCopiesAreMadeOncePerColour) {
    std::string picture = WriteBitmap("tint.bmp", static_cast<TColor>(RGB(100, 100, 100)));
    Init("*name Tinted\ncolors 1\nbackground_image 1 " + picture + "\n", "");
    ASSERT_NE(ColorSchemeBackgroundImage(), nullptr);
    EXPECT_EQ(ColorSchemeBackgroundAverageColor(), static_cast<int>(RGB(100, 100, 100)));
    EXPECT_EQ(ColorSchemeAdjustedTowardsImageFind(0xFF), nullptr);
    DPictureRef red = ColorSchemeAdjustedTowardsImage(static_cast<int>(RGB(200, 0, 100)));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(ColorSchemeAdjustedTowardsImage(static_cast<int>(RGB(200, 0, 100))), red);
    EXPECT_EQ(ColorSchemeAdjustedTowardsImageFind(static_cast<int>(RGB(200, 0, 100))), red);
    EXPECT_NE(ColorSchemeAdjustedTowardsImage(0x00FF00), red);
    EXPECT_EQ(CurrentBackgroundImageData.adjusted_images.Count(), 2);
    EXPECT_EQ(red->Bitmap()->Canvas()->Pixel(0, 0), static_cast<TColor>(RGB(166, 56, 100)));
    ColorSchemeSet(0); // another picture set: the cache is emptied
    EXPECT_EQ(CurrentBackgroundImageData.adjusted_images.Count(), 0);
    DeleteSoonDo();
}

// A window given the applied scheme's picture shows it on after the scheme changes and lets go
// of its set, also once the next scheme's pictures have been made in the freed place.
TEST(ColorSchemes, AWindowShowsItsPictureOnAfterTheSchemeChanges) {
    const std::string tiled = "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0\n";
    Init("*name Shown\ncolors 1\nbackground_image 1 " + WriteBitmap("shown.bmp", clYellow) + tiled +
             "name Next\ncolors 1\nbackground_image 1 " + WriteBitmap("next.bmp", clRed) + tiled +
             "name Plain\ncolors 1\n",
         "");
    TIForm form(nullptr);
    form.SetBounds(100, 100, 200, 150);
    form.SetColor(clBlue);
    form.BackPicture = ColorSchemeBackgroundImage();
    ASSERT_TRUE(form.BackPicture);
    form.Show();
    auto shown = [&form] {
        form.Invalidate();
        Application->ProcessMessages();
        std::unique_ptr<TBitmap> image(form.GetFormImage());
        return image->Canvas()->Pixel(30, 20);
    };
    EXPECT_EQ(shown(), clYellow);
    for (const char* next : {"Plain", "Next", "Shown", "Plain"}) {
        ColorSchemeSet(IndexOf(next));
        DeleteSoonDo(); // the replaced set's deferred deletions
        EXPECT_EQ(shown(), clYellow) << next;
        EXPECT_EQ(form.BackPicture->References(), 1) << next; // the window's own
    }
    ColorSchemeSet(IndexOf("Next"));
    form.BackPicture = ColorSchemeBackgroundImage();
    EXPECT_EQ(shown(), clRed);
    EXPECT_EQ(form.BackPicture->References(), 2); // the set's and the window's
    ColorSchemeSet(IndexOf("Plain"));
    DeleteSoonDo();
}

} // namespace
