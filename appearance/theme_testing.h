// For tests that look at a whole window in a colour scheme: a dark scheme of known colours
// applied from a file (with the translation layer's windows wired to the appearance), button
// pictures of one colour beside the program, and counts of the pixels of a colour in a grab.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/gif_testing.h"
#include "appearance/langhooks.h"
#include "appearance/pictures.h"
#include "foundation/paths.h"
#include "lang/appearancehooks.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/hints.h"
#include "platform/win/process.h"

namespace themetest {

// The scheme's colours; none is a slot's default or a colour the class library draws itself.
constexpr TColor kBack = static_cast<TColor>(RGB(24, 40, 96));      // "Window Background"
constexpr TColor kArea = static_cast<TColor>(RGB(40, 8, 40));       // "Text Area Background"
constexpr TColor kText = static_cast<TColor>(RGB(255, 230, 0));     // "Window Text"
constexpr TColor kAreaText = static_cast<TColor>(RGB(0, 255, 120)); // "Text Area Text"

inline std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// The dark scheme applied for the test's lifetime, the lower layers' windows wired to the
// appearance; afterwards the fonts are forgotten (the first window themed lent its font), the
// hint colour is the standard one again, and the picture cache and the files are gone.
class DarkScheme {
  public:
    explicit DarkScheme(const std::string& prefix) {
        std::string colours = "colors";
        for (int i = 0; i < COLOR_SLOTS; ++i) {
            TColor c = static_cast<TColor>(RGB(60 + i, 60, 60));
            if (i == 0) c = kBack;
            if (i == 1) c = kArea;
            if (i == 2) c = kText;
            if (i == 3) c = kAreaText;
            colours += " " + std::to_string(static_cast<int>(c));
        }
        user_ = Temp(prefix + "-user.txt");
        defaults_ = Temp(prefix + "-default.txt");
        std::ofstream(user_, std::ios::binary) << "";
        std::ofstream(defaults_, std::ios::binary) << "*name Dark\n" + colours + "\n";
        FontsForget();
        PreviewingColors = false;
        EditedSchemeIndex = -1;
        AppearanceInit(user_.c_str(), defaults_.c_str());
        AppearanceInstallLangHooks();
    }
    ~DarkScheme() {
        LangAppearance() = LangAppearanceHooks();
        FontsForget();
        SetHintColor(clInfoBk);
        FreePictureCache();
        for (const std::string& file : files_)
            std::remove(file.c_str());
        std::remove(user_.c_str());
        std::remove(defaults_.c_str());
    }
    DarkScheme(const DarkScheme&) = delete;
    DarkScheme& operator=(const DarkScheme&) = delete;

    // Writes a width by height GIF of one colour (0xRRGGBB) beside the program under a name
    // that no other test process uses; gives the image name (the file name without ".gif").
    std::string ButtonPicture(const std::string& name, giftest::Rgb colour, int width = 12,
                              int height = 12) {
        std::string image = name + std::to_string(GetCurrentProcessId());
        giftest::Gif gif;
        gif.global = {colour, 0x000000};
        gif.frames.push_back(giftest::Solid(0, 0, width, height, 0));
        std::string path = PathFile((image + ".gif").c_str()).c_str();
        std::ofstream(path, std::ios::binary) << giftest::Encode(gif);
        files_.push_back(path);
        return image;
    }

  private:
    std::string user_, defaults_;
    std::vector<std::string> files_;
};

// Whether a shown pixel is of the colour, give or take the smoothing of text edges.
inline bool Near(TColor shown, TColor colour, int tolerance = 40) {
    return std::abs(GetRValue(shown) - GetRValue(colour)) <= tolerance &&
           std::abs(GetGValue(shown) - GetGValue(colour)) <= tolerance &&
           std::abs(GetBValue(shown) - GetBValue(colour)) <= tolerance;
}

// The pixels of the rectangle (clipped to the grab) near the colour.
inline int CountNear(TBitmap* grab, TRect r, TColor colour, int tolerance = 40) {
    int count = 0;
    for (int y = std::max(0, r.Top); y < std::min(grab->Height(), r.Bottom); y++)
        for (int x = std::max(0, r.Left); x < std::min(grab->Width(), r.Right); x++)
            if (Near(grab->Canvas()->Pixel(x, y), colour, tolerance)) count++;
    return count;
}

} // namespace themetest
