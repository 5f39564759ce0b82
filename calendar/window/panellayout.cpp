// The event panels' layout (see panellayout.h).
#include "calendar/window/panellayout.h"

#include <algorithm>

namespace {

constexpr int kMonthView = 3;

// Inside the month cell, below its day number: one per line while they fit (each at most
// 2L + 2 high), else tiled row by row.
void PlaceInMonthCell(const PanelGrid& g, int row, int s, int n, PanelBounds& b) {
    const int L = g.line;
    const int A = g.row_height - L;
    int h = n > 0 ? A / n : A;
    if (h > 2 * L + 2) h = 2 * L + 2;
    int cols = 1;
    if (h < L + 2) {
        h = L + 2;
        const int rows = std::max(1, A / (L + 2));
        cols = (n + rows - 1) / rows;
        h = A / rows;
    }
    if (h < L + 2) h = L + 2;
    if (h > A) h = A;
    b.top = (g.row_height + 1) * row + L + (s / cols) * h;
    b.height = h;
    if (cols > 1) {
        const int sub = b.width / cols;
        b.left += (s % cols) * sub;
        b.width = sub;
    }
}

// In proportion to the time of day: every hour takes hour_parts rows of R pixels plus a grid
// line each.
void PlaceByTime(const PanelGrid& g, const PanelTime& t, PanelBounds& b) {
    const int d = std::max(0, t.duration);
    const int s2 = t.second + d;
    int m2 = t.minute + s2 / 60;
    const int h2 = t.hour + m2 / 60;
    m2 %= 60;
    const double y1 = (t.hour - g.first_hour) + t.minute / 60.0;
    const double y2 = (h2 - g.first_hour) + m2 / 60.0;
    b.top = static_cast<int>((g.row_height + 1) * y1 * g.hour_parts);
    b.height = static_cast<int>((y2 - y1) * (g.row_height + 1) * g.hour_parts - 1);
    if (b.height < 1) b.height = 1;
}

// Kept inside the grid and at least L + 2 high.
void ClipToGrid(const PanelGrid& g, PanelBounds& b) {
    const int least = g.line + 2;
    if (b.top + b.height > g.height) b.height = g.height - b.top;
    if (b.top < 0) {
        b.height += b.top;
        b.top = 0;
    }
    if (b.height < least) b.height = least;
    if (b.top + b.height > g.height) b.top = g.height - b.height;
    if (b.top < 0) b.top = 0;
}

// The entry s against the earlier entries of its column: it shares the width with the nearest
// one that overlaps it, or goes below the half that frees first.
void Overlap(const PanelGrid& g, std::vector<PanelBounds>& column, int s) {
    PanelBounds& e = column[s];
    int left_low = 0, right_low = 0, nearest = -1;
    for (int i = s - 1; i >= 0; --i) {
        const PanelBounds& o = column[i];
        const int bottom = o.top + o.height;
        if (bottom <= e.top) continue;
        if (nearest < 0) nearest = i;
        if (o.half == 1) left_low = std::max(left_low, bottom);
        if (o.half == 2) right_low = std::max(right_low, bottom);
    }
    if (nearest < 0) return;
    if (left_low == 0) left_low = e.top;
    if (right_low == 0) right_low = e.top;
    PanelBounds& f = column[nearest];
    if (f.half == 0) {
        f.half = 1;
        f.width = f.width / 2;
        e.half = 2;
        e.left += f.width;
        e.width -= f.width;
        return;
    }
    int to = 0;
    if (left_low < right_low) {
        e.half = 1;
        to = left_low;
    } else {
        e.half = 2;
        to = right_low;
        e.left += f.width;
    }
    e.width -= f.width;
    e.height = std::max(g.line + 2, e.height - (to - e.top));
    e.top = to;
}

} // namespace

std::vector<PanelBounds> LayOutDayColumn(const PanelGrid& g, int column,
                                         const std::vector<PanelTime>& times) {
    std::vector<PanelBounds> out(times.size());
    const int col = column % 7, row = column / 7;
    const int n = static_cast<int>(times.size());
    for (int s = 0; s < n; ++s) {
        PanelBounds& b = out[s];
        b.left = (g.col_width + 1) * col;
        b.width = g.col_width;
        if (g.mode == kMonthView)
            PlaceInMonthCell(g, row, s, n, b);
        else
            PlaceByTime(g, times[s], b);
        ClipToGrid(g, b);
        b.half = 0;
        if (g.mode != kMonthView) Overlap(g, out, s);
    }
    return out;
}
