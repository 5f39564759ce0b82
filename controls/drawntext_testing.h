// For the tests of the program's windows: whether a text is seen in a grabbed picture of a
// window, as a person reading it would see it. The text is drawn in the given font on a
// bitmap of its own; it is seen at a place of the area where every solid pixel of its glyphs
// shows one colour and every clear pixel between them shows a colour far from it, whatever
// the two colours are (dark text on a light row, light text on a selected one). Where it is
// seen (the point at which the text was drawn) is given when asked for, so that a test can
// click it as a person who read it would.
#pragma once

#include "platform/vcl/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace drawn_text_testing {

struct Rgb {
    int r, g, b;
};

inline Rgb At(TBitmap* bitmap, int x, int y) {
    const std::uint8_t* p = bitmap->ScanLine(y) + 4 * x;
    return Rgb{p[2], p[1], p[0]};
}

inline int Distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The text in black on white on a bitmap of its own, drawn at (2, 2) with a margin of 2.
inline void DrawAlone(TBitmap& ref, const AnsiString& text, TFont* font) {
    ref.Canvas()->Font()->Assign(font);
    const int w = ref.Canvas()->TextWidth(text) + 4, h = ref.Canvas()->TextHeight(text) + 4;
    ref.SetSize(w, h);
    ref.Canvas()->Font()->Assign(font);
    ref.Canvas()->Font()->SetColor(clBlack);
    ref.Canvas()->Brush()->SetColor(clWhite);
    ref.Canvas()->FillRect(TRect(0, 0, w, h));
    ref.Canvas()->TextOut(2, 2, text);
}

} // namespace drawn_text_testing

inline bool ShowsText(TBitmap* grab, TRect area, const AnsiString& text, TFont* font,
                      TPoint* at = nullptr) {
    using namespace drawn_text_testing;
    TBitmap ref;
    DrawAlone(ref, text, font);
    const int w = ref.Width(), h = ref.Height();
    struct Pt {
        int x, y;
    };
    std::vector<Pt> solid, clear;
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (At(&ref, x, y).r < 60) {
                solid.push_back({x, y});
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (solid.empty()) return false;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            if (At(&ref, x, y).r > 245) clear.push_back({x, y});
    // The grab's pixels, read once.
    const int gw = grab->Width(), gh = grab->Height();
    std::vector<Rgb> pixels(static_cast<size_t>(gw) * gh);
    for (int y = 0; y < gh; y++) {
        const std::uint8_t* row = grab->ScanLine(y);
        for (int x = 0; x < gw; x++)
            pixels[static_cast<size_t>(y) * gw + x] =
                Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    }
    auto px = [&](int x, int y) { return pixels[static_cast<size_t>(y) * gw + x]; };
    area.Left = std::max(0, area.Left);
    area.Top = std::max(0, area.Top);
    area.Right = std::min(gw, area.Right);
    area.Bottom = std::min(gh, area.Bottom);
    // Glyph edges fall on other sub-pixel positions than in the reference: a few pixels of
    // each kind may miss.
    const size_t solid_budget = solid.size() / 12, clear_budget = clear.size() / 25;
    for (int oy = area.Top - top; oy + bottom < area.Bottom; oy++)
        for (int ox = area.Left - left; ox + right < area.Right; ox++) {
            if (oy + top < area.Top || ox + left < area.Left) continue;
            const Rgb ink = px(ox + solid[solid.size() / 2].x, oy + solid[solid.size() / 2].y);
            // A quick look at a few glyph and clear pixels first.
            size_t misses = 0;
            for (size_t i = 0; i < solid.size() && misses < 2; i += solid.size() / 8 + 1)
                if (Distance(px(ox + solid[i].x, oy + solid[i].y), ink) > 60) misses++;
            for (size_t i = 0; i < clear.size() && misses < 2; i += clear.size() / 8 + 1)
                if (Distance(px(ox + clear[i].x, oy + clear[i].y), ink) < 80) misses++;
            if (misses >= 2) continue;
            misses = 0;
            for (const Pt& p : solid)
                if (Distance(px(ox + p.x, oy + p.y), ink) > 60 && ++misses > solid_budget) break;
            if (misses > solid_budget) continue;
            misses = 0;
            for (const Pt& p : clear)
                if (Distance(px(ox + p.x, oy + p.y), ink) < 80 && ++misses > clear_budget) break;
            if (misses > clear_budget) continue;
            if (at) *at = TPoint(ox + 2, oy + 2);
            return true;
        }
    return false;
}

// How many pixels of the text, drawn in the font with its origin at the point of the grab,
// disagree with the grab under the rule above (glyph pixels unlike the ink, clear pixels
// near it); a large number when the text does not lie within the grab. Of several texts
// that might stand at one place (digits differ in few pixels) the one with the fewest is
// what is shown.
inline int TextMisses(TBitmap* grab, TPoint origin, const AnsiString& text, TFont* font) {
    using namespace drawn_text_testing;
    constexpr int kOutside = 1 << 30;
    TBitmap ref;
    DrawAlone(ref, text, font);
    const int w = ref.Width(), h = ref.Height();
    const int ox = origin.x - 2, oy = origin.y - 2;
    if (ox < 0 || oy < 0 || ox + w > grab->Width() || oy + h > grab->Height()) return kOutside;
    int left = w, top = h, right = -1, bottom = -1, mid_x = -1, mid_y = -1, solid = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (At(&ref, x, y).r < 60) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++solid;
            }
    if (solid == 0) return kOutside;
    int seen = 0;
    for (int y = 0; y < h && mid_x < 0; y++)
        for (int x = 0; x < w && mid_x < 0; x++)
            if (At(&ref, x, y).r < 60 && ++seen > solid / 2) mid_x = x, mid_y = y;
    const Rgb ink = At(grab, ox + mid_x, oy + mid_y);
    int misses = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            const int r = At(&ref, x, y).r;
            const int d = Distance(At(grab, ox + x, oy + y), ink);
            if (r < 60 && d > 60) ++misses;
            if (r > 245 && d < 80) ++misses;
        }
    return misses;
}

// The commonest colour of a part of a grab (the ground a text or a control stands on), read at
// every step-th pixel each way from the part's top left; of colours as common, the lowest.
inline TColor CommonestColour(TBitmap& grab, const TRect& part, int step = 1) {
    std::map<unsigned, int> counts;
    for (int y = std::max(0, part.Top); y < std::min(grab.Height(), part.Bottom); y += step)
        for (int x = std::max(0, part.Left); x < std::min(grab.Width(), part.Right); x += step)
            counts[static_cast<unsigned>(grab.Canvas()->Pixel(x, y))]++;
    unsigned best = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) best = colour, most = n;
    return static_cast<TColor>(best);
}
