// What the menu bar's offscreen and X tests share: a scheme whose menu colours differ from the
// system colours, applied from files in the test's temporary folder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "appearance/colorschemes.h"

namespace menubar_testing {

constexpr TColor kMenuBar = 0x00336699;
constexpr TColor kMenuText = 0x00000080;

inline std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// Writes the scheme files as "<prefix>-schemes.txt" and "<prefix>-defaults.txt" and applies them;
// each test program names its own files.
inline void ApplyBarScheme(const std::string& prefix) {
    std::string colours = "colors";
    for (int i = 0; i < COLOR_SLOTS; i++) {
        TColor c = kColorSlots[i].default_color;
        if (i == 10) c = kMenuBar;
        if (i == 11) c = kMenuText;
        colours += " " + std::to_string(c);
    }
    const std::string schemes = Temp(prefix + "-schemes.txt");
    const std::string defaults = Temp(prefix + "-defaults.txt");
    std::ofstream(schemes, std::ios::binary) << "*name Bars\r\n" << colours << "\r\n";
    std::ofstream(defaults, std::ios::binary) << "";
    PreviewingColors = false;
    AppearanceInit(schemes.c_str(), defaults.c_str());
}

} // namespace menubar_testing
