// The event panels' layout: the place of each occurrence in the day and week views (by its
// time, clipped to the grid, sharing the width when it overlaps) and inside a month cell
// (stacked or tiled).
#include "calendar/window/panellayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten hours of two rows of 8 pixels (and a grid line each) from 8 AM, W 85, L 14.
PanelGrid Week() {
    PanelGrid g;
    g.mode = 2;
    g.col_width = 85;
    g.row_height = 8;
    g.height = 20 * 9;
    g.line = 14;
    g.first_hour = 8;
    g.hour_parts = 2;
    return g;
}

PanelTime At(int hour, int minute, int duration) {
    PanelTime t;
    t.hour = hour;
    t.minute = minute;
    t.duration = duration;
    return t;
}

struct OneCase {
    const char* what;
    PanelTime time;
    int top, height;
};

TEST(PanelLayout, OneOccurrenceSitsAtItsTimeInsideTheGrid) {
    const OneCase cases[] = {
        {"10:00 for an hour", At(10, 0, 3600), 36, 17},
        {"starts before the first hour: cut at the top", At(7, 0, 7200), 0, 17},
        {"ends before the first hour: at the top, L + 2 high", At(6, 0, 3600), 0, 16},
        {"starts after the last hour: at the bottom, L + 2 high", At(19, 0, 3600), 164, 16},
        {"runs past midnight: down to the bottom", At(17, 0, 8 * 3600), 162, 18},
        {"no duration: L + 2 at its start", At(10, 0, 0), 36, 16},
        {"no time of day (negative duration): L + 2", At(10, 0, -1), 36, 16},
        {"seconds of the start carry into the end", At(10, 0, 3599), 36, 16},
    };
    for (const OneCase& c : cases) {
        const std::vector<PanelBounds> b = LayOutDayColumn(Week(), 3, {c.time});
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].top, c.top) << c.what;
        EXPECT_EQ(b[0].height, c.height) << c.what;
        EXPECT_EQ(b[0].left, 86 * 3) << c.what;
        EXPECT_EQ(b[0].width, 85) << c.what;
        EXPECT_EQ(b[0].half, 0) << c.what;
    }
}

TEST(PanelLayout, TwoOverlappingOccurrencesShareTheColumn) {
    const std::vector<PanelBounds> b =
        LayOutDayColumn(Week(), 0, {At(10, 0, 3600), At(10, 30, 3600)});
    // The first the left half rounded down, the second the rest, each at its own time.
    EXPECT_EQ(b[0].half, 1);
    EXPECT_EQ(b[0].left, 0);
    EXPECT_EQ(b[0].width, 42);
    EXPECT_EQ(b[0].top, 36);
    EXPECT_EQ(b[1].half, 2);
    EXPECT_EQ(b[1].left, 42);
    EXPECT_EQ(b[1].width, 43);
    EXPECT_EQ(b[1].top, 45);
}

TEST(PanelLayout, AThirdGoesBelowTheHalfThatFreesFirst) {
    // The left half (10:00 for two hours) ends at 71, the right (10:30 for an hour) at 62:
    // 11:00 goes right, starting at 62.
    std::vector<PanelBounds> b =
        LayOutDayColumn(Week(), 0, {At(10, 0, 7200), At(10, 30, 3600), At(11, 0, 3600)});
    EXPECT_EQ(b[2].half, 2);
    EXPECT_EQ(b[2].top, 62);
    EXPECT_EQ(b[2].height, 16);
    EXPECT_EQ(b[2].width, 42);
    // The right half ends later (10:30 for two hours): it goes left, below the first.
    b = LayOutDayColumn(Week(), 0, {At(10, 0, 3600), At(10, 30, 7200), At(10, 45, 3600)});
    EXPECT_EQ(b[2].half, 1);
    EXPECT_EQ(b[2].top, 53);
    EXPECT_EQ(b[2].left, 0);
    // Equal ends: the right half.
    b = LayOutDayColumn(Week(), 0, {At(10, 0, 7200), At(10, 0, 7200), At(10, 30, 3600)});
    EXPECT_EQ(b[2].half, 2);
    EXPECT_EQ(b[2].top, 71);
}

TEST(PanelLayout, BackToBackOccurrencesOverlapOnlyWhenTheFirstIsStretched) {
    std::vector<PanelBounds> b = LayOutDayColumn(Week(), 0, {At(10, 0, 3600), At(11, 0, 3600)});
    EXPECT_EQ(b[0].half, 0);
    EXPECT_EQ(b[1].half, 0);
    EXPECT_EQ(b[1].width, 85);
    // Half an hour is 8 pixels, stretched to 16, so it reaches past 10:30.
    b = LayOutDayColumn(Week(), 0, {At(10, 0, 1800), At(10, 30, 1800)});
    EXPECT_EQ(b[0].height, 16);
    EXPECT_EQ(b[0].half, 1);
    EXPECT_EQ(b[1].half, 2);
}

TEST(PanelLayout, NeverMoreThanTwoSideBySide) {
    std::vector<PanelTime> times;
    for (int i = 0; i < 6; i++)
        times.push_back(At(10, 0, 7200));
    const std::vector<PanelBounds> b = LayOutDayColumn(Week(), 0, times);
    for (int y = 0; y < Week().height; y++) {
        int covering = 0;
        for (const PanelBounds& p : b)
            if (p.top <= y && y < p.top + p.height) covering++;
        EXPECT_LE(covering, 2) << "row " << y;
    }
    for (const PanelBounds& p : b)
        EXPECT_NE(p.half, 0);
}

struct MonthCase {
    const char* what;
    int events, row_height;
    std::vector<PanelBounds> expected; // left, top, width, height
};

TEST(PanelLayout, MonthCellsStackOrTileTheirOccurrences) {
    // Column 9: the second week row, the third day; W 85, L 16 (L + 2 = 18).
    const MonthCase cases[] = {
        {"one: at most 2L + 2 high", 1, 56, {{172, 73, 85, 34}}},
        {"two: one per line", 2, 56, {{172, 73, 85, 20}, {172, 93, 85, 20}}},
        {"three in A = 40: two rows of two tiles",
         3,
         56,
         {{172, 73, 42, 20}, {214, 73, 42, 20}, {172, 93, 42, 20}}},
        {"a cell lower than L + 2 under its number: still L + 2", 1, 30, {{172, 47, 85, 18}}},
    };
    for (const MonthCase& c : cases) {
        PanelGrid g;
        g.mode = 3;
        g.col_width = 85;
        g.row_height = c.row_height;
        g.height = (c.row_height + 1) * 5;
        g.line = 16;
        const std::vector<PanelBounds> b =
            LayOutDayColumn(g, 9, std::vector<PanelTime>(c.events, At(10, 0, 3600)));
        ASSERT_EQ(b.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < b.size(); i++) {
            EXPECT_EQ(b[i].left, c.expected[i].left) << c.what << " #" << i;
            EXPECT_EQ(b[i].top, c.expected[i].top) << c.what << " #" << i;
            EXPECT_EQ(b[i].width, c.expected[i].width) << c.what << " #" << i;
            EXPECT_EQ(b[i].height, c.expected[i].height) << c.what << " #" << i;
            EXPECT_EQ(b[i].half, 0) << c.what;
        }
    }
}

} // namespace
