// Tests of wrapping to a pixel width on a real canvas. Widths are taken from the canvas's
// own measurements, so the tests hold for any font.
#include "foundation/linesplit.h"

#include <gtest/gtest.h>

#include "controls/linktext.h"
#include "foundation/tokenize.h"
#include "platform/vcl/application.h"

namespace {

// Wraps short texts on a real canvas and compares the resulting lines. SetUp initializes the
// application before each test body, and limits come from Width on the same canvas that does the
// wrapping. The link test also changes the link finder, which is shared state that it must put
// back.
class LineSplitTest : public testing::Test {
  protected:
    void SetUp() override { Application->Initialize(); }
    int Width(const char* text) { return canvas_.TextWidth(text); }
    TCanvas canvas_;
};

TEST_F(LineSplitTest, BreaksBetweenPiecesAtTheWidth) {
    const int width = Width("aaa aaa ");
    EXPECT_EQ(SplitToLines("aaa aaa aaa", &canvas_, width, false, false), "aaa aaa \naaa\n");
    // One pixel less and the second piece, with its closing blank, no longer fits. The last two
    // pieces share a line because "aaa aaa" lacks that blank.
    EXPECT_EQ(SplitToLines("aaa aaa aaa", &canvas_, width - 1, false, false), "aaa \naaa aaa\n");
}

TEST_F(LineSplitTest, AWidePieceStandsAloneUnbroken) {
    EXPECT_EQ(SplitToLines("averyveryverylongword", &canvas_, Width("ab"), false, false),
              "averyveryverylongword\n");
    EXPECT_EQ(SplitToLines("a averyveryverylongword b", &canvas_, Width("a b"), false, false),
              "a \naveryveryverylongword \nb\n");
}

TEST_F(LineSplitTest, EmptyLinesKeptOnlyWhenAsked) {
    const int wide = Width("a very long line of text that fits");
    EXPECT_EQ(SplitToLines("a\r\n\r\nb", &canvas_, wide, true, false), "a\n\nb\n");
    EXPECT_EQ(SplitToLines("a\r\n\r\nb", &canvas_, wide, false, false), "a\nb\n");
    AList<AnsiString> lines;
    // This old entry must be gone afterwards; an empty text gives no lines, even with empty ones
    // kept.
    lines.Add("old");
    SplitDataToLines("", wide, &canvas_, lines, true, false);
    EXPECT_EQ(lines.Count(), 0);
}

TEST_F(LineSplitTest, LinksStayWhole) {
    const char* text = "see C:\\My Files\\x.txt now";
    // Wide enough for the first half of the path, so only link handling decides whether the path
    // is cut at its blank.
    const int width = Width("see C:\\My ");
    SetLinkLengthFinder(&LinkLengthAt); // as the program's entry installs it
    EXPECT_EQ(SplitToLines(text, &canvas_, width, false, true),
              "see \nC:\\My Files\\x.txt\n now\n");
    // Removes the finder so that later tests do not inherit it.
    SetLinkLengthFinder(nullptr);
    EXPECT_EQ(SplitToLines(text, &canvas_, width, false, false),
              "see C:\\My \nFiles\\x.txt \nnow\n");
}

} // namespace
