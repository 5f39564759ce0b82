// The program's own pictures as the build draws them beside the program (and so beside this
// test program) from pictures/: every picture a window loads by name is there and is read by
// the program's own loaders: each GIF through LoadPicture at the size its window lays out, with
// a clear ground (its corners are the transparent colour, so the panel's colour shows through),
// and each icon through the icon cache with a 32 by 32 image for the window and a 16 by 16
// one for the tray and the title bar. Drawn over a dark ground, each GIF shows what its
// drawings paint, to its edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/pictures.h"
#include "foundation/paths.h"
#include "foundation/setaside_testing.h"
#include "platform/vcl/graphics.h"
#include "runtime/iconcache.h"

namespace {

struct GifCase {
    const char* name;
    int width, height;
};

TEST(ProgramPictures, EveryGifLoadsAtItsSizeWithAClearGround) {
    const GifCase cases[] = {
        {"SharedByMe.gif", 16, 16},      {"SharedByOthers.gif", 16, 16},
        {"Repeat.gif", 16, 16},          {"CloseButton.gif", 12, 12},
        {"ButtonExpand.gif", 11, 11},    {"ButtonContact.gif", 11, 11},
        {"MessageUnRead.gif", 16, 13},   {"MessageRead.gif", 16, 13},
        {"MessageSent.gif", 16, 13},     {"MessageReplied.gif", 16, 13},
        {"MessageReminder.gif", 16, 13}, {"InboxFolder.gif", 16, 13},
        {"NormalFolder.gif", 16, 13},    {"UnReadFolder.gif", 16, 13},
        {"SentFolder.gif", 16, 13},      {"ReminderFolder.gif", 16, 13},
        {"TrashFolder.gif", 16, 13},
    };
    foundation_test::ProgramFilesSetAside in_place({}); // no other test has them aside meanwhile
    std::set<std::string> looks;
    for (const GifCase& c : cases) {
        SCOPED_TRACE(c.name);
        DPicture* picture = LoadPicture(PathFile(c.name));
        ASSERT_NE(picture, nullptr) << "built beside the test program (pictures/)";
        TBitmap* bitmap = picture->Bitmap();
        EXPECT_EQ(bitmap->Width(), c.width);
        EXPECT_EQ(bitmap->Height(), c.height);
        EXPECT_TRUE(picture->Graphic()->Transparent());
        EXPECT_EQ(bitmap->TransparentMode(), tmFixed);
        // The clear colour is at the corners (the drawings keep them free), and the picture
        // is drawn: at least a tenth of it is of other colours.
        const TColor clear = bitmap->TransparentColor();
        EXPECT_EQ(bitmap->Canvas()->Pixel(0, 0), clear);
        EXPECT_EQ(bitmap->Canvas()->Pixel(c.width - 1, 0), clear);
        int drawn = 0;
        std::string pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const TColor p = bitmap->Canvas()->Pixel(x, y);
                drawn += p != clear;
                pixels += p == clear ? std::string(".") : std::to_string(p) + ",";
            }
        EXPECT_GE(drawn * 10, c.width * c.height);
        EXPECT_TRUE(looks.insert(pixels).second) << "looks like another picture";
        DPicture::Release(picture);
    }
}

// The pictures' list and drawings in the source tree (pictures/): per GIF its name and the
// colours its drawings paint.
struct Drawn {
    std::string name;
    std::vector<TColor> colours;
};

std::vector<Drawn> GifsAndTheirColours() {
    const std::string folder = std::string(QM_SOURCE_DIR) + "/pictures/";
    std::ifstream list(folder + "pictures.txt");
    std::vector<Drawn> gifs;
    const std::regex colour("(?:fill|stroke)=\"#([0-9A-Fa-f]{6})\"");
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Drawn drawn;
        words >> drawn.name;
        if (drawn.name.size() < 4 || drawn.name.substr(drawn.name.size() - 4) != ".gif") continue;
        for (std::string word; words >> word;) {
            if (word.find(".svg") == std::string::npos) continue;
            std::ifstream svg(folder + word);
            std::stringstream text;
            text << svg.rdbuf();
            const std::string all = text.str();
            for (std::sregex_iterator m(all.begin(), all.end(), colour), end; m != end; ++m) {
                const long rgb = std::stol((*m)[1].str(), nullptr, 16);
                drawn.colours.push_back(
                    static_cast<TColor>(RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)));
            }
        }
        gifs.push_back(drawn);
    }
    return gifs;
}

int Lightness(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return (GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb)) / 3;
}

bool NearColour(TColor a, TColor b, int tolerance = 12) {
    const TColor x = ColorToRGB(a), y = ColorToRGB(b);
    return std::abs(GetRValue(x) - GetRValue(y)) <= tolerance &&
           std::abs(GetGValue(x) - GetGValue(y)) <= tolerance &&
           std::abs(GetBValue(x) - GetBValue(y)) <= tolerance;
}

// Each GIF drawn as the windows draw it (the class library's canvas, its clear colour left
// out) over a dark ground, as a dark colour scheme lays it. What its drawings paint shows:
// its clear colour is none the drawings paint (else that paint would vanish too). And where
// a picture paints nothing light, no pixel at its edge (one beside the ground) is lighter than
// every painted colour around it (by more than a fifth of the scale): a picture whose edges were
// smoothed into a light ground when it was made shows a pale ring on a dark one. (A picture that
// paints white, such as a badge's outline, has light edges by design.)
TEST(ProgramPictures, EveryGifShowsItsOwnColoursToTheEdgeOverADarkGround) {
    const TColor ground = static_cast<TColor>(RGB(24, 40, 96));
    foundation_test::ProgramFilesSetAside in_place({});
    const std::vector<Drawn> gifs = GifsAndTheirColours();
    ASSERT_GE(gifs.size(), 17u) << "read from pictures/pictures.txt";
    for (const Drawn& gif : gifs) {
        SCOPED_TRACE(gif.name);
        ASSERT_FALSE(gif.colours.empty());
        DPicture* picture = LoadPicture(PathFile(gif.name.c_str()));
        ASSERT_NE(picture, nullptr) << "built beside the test program (pictures/)";
        const TColor clear = picture->Bitmap()->TransparentColor();
        for (TColor painted : gif.colours)
            EXPECT_FALSE(NearColour(clear, painted, 0)) << "the clear colour is painted";
        const int w = picture->Bitmap()->Width(), h = picture->Bitmap()->Height();
        TBitmap seen;
        seen.SetSize(w + 2, h + 2);
        seen.Canvas()->Brush()->SetColor(ground);
        seen.Canvas()->FillRect(TRect(0, 0, w + 2, h + 2));
        seen.Canvas()->Draw(1, 1, picture->Graphic());
        DPicture::Release(picture);
        TCanvas* c = seen.Canvas();
        auto painted = [&](TColor p) {
            return std::any_of(gif.colours.begin(), gif.colours.end(),
                               [&](TColor q) { return NearColour(p, q); });
        };
        const bool paints_light = std::any_of(gif.colours.begin(), gif.colours.end(),
                                              [](TColor q) { return Lightness(q) >= 220; });
        std::string pale;
        int edges = 0;
        for (int y = 1; y <= h; ++y)
            for (int x = 1; x <= w; ++x) {
                const TColor p = c->Pixel(x, y);
                if (p == ground) continue;
                const bool edge = c->Pixel(x - 1, y) == ground || c->Pixel(x + 1, y) == ground ||
                                  c->Pixel(x, y - 1) == ground || c->Pixel(x, y + 1) == ground;
                if (!edge) continue;
                ++edges;
                if (paints_light) continue;
                int lightest = -1;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const TColor q = c->Pixel(x + dx, y + dy);
                        if (q != ground && painted(q)) lightest = std::max(lightest, Lightness(q));
                    }
                if (lightest >= 0 && Lightness(p) > lightest + 48)
                    pale += " (" + std::to_string(x - 1) + "," + std::to_string(y - 1) + ")";
            }
        EXPECT_GT(edges, 0);
        EXPECT_EQ(pale, "") << "edge pixels lighter than the paint around them";
    }
}

TEST(ProgramPictures, EveryIconHasAWindowAndASmallImage) {
    foundation_test::ProgramFilesSetAside in_place({}); // no other test has them aside meanwhile
    for (const char* name :
         {"Quillmate.ico", "Main.ico", "Calendar.ico", "Upload.ico", "Uninstall.ico",
          "TrayNotConnected.ico", "TrayConnected.ico", "TrayIdle.ico", "TrayOffline.ico",
          "TrayConnecting.ico", "TrayConnecting2.ico", "TrayCalendar.ico", "TrayMessage.ico",
          "TrayAlert1.ico", "TrayAlert2.ico"}) {
        SCOPED_TRACE(name);
        HICON big = nullptr, small = nullptr;
        ASSERT_EQ(ExtractIconEx(PathFile(name).c_str(), 0, &big, &small, 1), 1u)
            << "built beside the test program (pictures/)";
        TIcon large_icon, small_icon;
        large_icon.SetHandle(big);
        small_icon.SetHandle(small);
        EXPECT_EQ(large_icon.Width(), 32);
        EXPECT_EQ(large_icon.Height(), 32);
        EXPECT_EQ(small_icon.Width(), 16);
        EXPECT_EQ(small_icon.Height(), 16);
    }
}

} // namespace
