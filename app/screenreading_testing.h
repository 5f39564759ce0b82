// For the tests that read the running program from the screen as a person does: its texts
// found in a grab in the fonts the program draws them in (and where), a time picker's
// "hh:mm AM" read exactly, the buttons of a window's foot, the whole screen grabbed.
#pragma once

#include "appearance/fonts.h"
#include "controls/drawntext_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/wndmgr.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace screen_reading_testing {

// The fonts the program draws its texts in: the class library's default (the editor's, a
// menu's) and the same at the desktop's message font size (what the first window's font is
// set to).
struct ProgramFonts {
    TFont plain, sized;
    ProgramFonts() { sized.SetHeight(DefaultFontSize()); }
};

// Whether the text is seen in the area of the grab in one of the program's fonts; where it
// was drawn when asked for.
// The font most of the program's texts are drawn in (the size its windows are given).
inline TFont& ProgramFont() {
    static TFont* font = [] {
        auto* sized = new TFont;
        sized->SetHeight(DefaultFontSize());
        return sized;
    }();
    return *font;
}

inline bool Reads(TBitmap& grab, const TRect& area, const std::string& text, TPoint* at = nullptr) {
    static ProgramFonts* fonts = new ProgramFonts;
    return ShowsText(&grab, area, text.c_str(), &fonts->sized, at) ||
           ShowsText(&grab, area, text.c_str(), &fonts->plain, at);
}

inline TRect Whole(TBitmap& grab) {
    return TRect(0, 0, grab.Width(), grab.Height());
}

// A local time of day in minutes from midnight as the pickers show it: "09:05 PM".
inline std::string Clock12(int minutes) {
    minutes = ((minutes % 1440) + 1440) % 1440;
    const int hour = minutes / 60, twelve = hour % 12 == 0 ? 12 : hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d %s", twelve, minutes % 60, hour < 12 ? "AM" : "PM");
    return text;
}

// The time of day a picker shows with its text drawn at about the point: of every minute's
// "hh:mm AM" text, the one that agrees best with the grab there.
inline int ReadClock(TBitmap& grab, TPoint at) {
    TFont* font = &ProgramFont();
    int best = -1, fewest = 1 << 30;
    for (int minutes = 0; minutes < 1440; ++minutes)
        for (int dx = -1; dx <= 1; ++dx) {
            const int misses =
                TextMisses(&grab, TPoint(at.x + dx, at.y), Clock12(minutes).c_str(), font);
            if (misses < fewest) fewest = misses, best = minutes;
        }
    return best;
}

// The screen as a grab.
inline std::unique_ptr<TBitmap> GrabScreen() {
    return GrabScreenRect(TRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
}

// The middle of a button of the row at the foot of the grab, counted from the left: the
// lowest row whose runs of pixels unlike the row's right end, at least 30 wide, start at the
// left edge (the buttons' bottom frames), 8 pixels up. (-1, -1) when there is none.
inline TPoint FootButton(TBitmap& grab, size_t index) {
    for (int y = grab.Height() - 2; y > grab.Height() - 80 && y > 0; --y) {
        const TColor back = grab.Canvas()->Pixel(grab.Width() - 3, y);
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < grab.Width(); ++x) {
            if (grab.Canvas()->Pixel(x, y) == back) continue;
            if (!runs.empty() && runs.back().second == x)
                runs.back().second = x + 1;
            else
                runs.push_back({x, x + 1});
        }
        std::vector<std::pair<int, int>> wide;
        for (const auto& run : runs)
            if (run.second - run.first >= 30) wide.push_back(run);
        if (wide.size() > index && wide[0].first < 12)
            return TPoint((wide[index].first + wide[index].second) / 2, y - 8);
    }
    return TPoint(-1, -1);
}

} // namespace screen_reading_testing
