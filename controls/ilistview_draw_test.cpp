// Tests of the list view's own drawing: header sections drawn on a bitmap (fill, the right-most
// section's run-on, the frame pressed and not, the sort arrows and a section too narrow for
// one, the header picture), the caption shortened to fit (a table), and on a shown list the
// header, the background picture behind the rows and the check-box cells in the states the
// owner gives, read back from the list's image.
#include "controls/ilistview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/iform.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"

namespace {

constexpr TColor kFill = static_cast<TColor>(0x3050A0);
constexpr TColor kPaper = static_cast<TColor>(0xF0F0F0);
constexpr TColor kLight = static_cast<TColor>(0x00FF00);
constexpr TColor kDark = static_cast<TColor>(0x0000FF);

TColor Rgb(TColor color) {
    return static_cast<TColor>(ColorToRGB(color));
}

// A bitmap of 300 by 20 pixels in kPaper, and a list of two columns drawn on it.
struct HeaderBitmap {
    HeaderBitmap() {
        bitmap.SetSize(300, 20);
        bitmap.Canvas()->Brush()->SetColor(kPaper);
        bitmap.Canvas()->FillRect(TRect(0, 0, 300, 20));
        list.Columns()->Add()->SetWidth(100);
        list.Columns()->Add()->SetWidth(100);
        list.BColor = kFill;
        list.ArrowLightColor = kLight;
        list.ArrowDarkColor = kDark;
    }
    TColor At(int x, int y) { return bitmap.Canvas()->Pixel(x, y); }
    bool RowHas(int y, int from, int to, TColor color) {
        for (int x = from; x <= to; ++x)
            if (At(x, y) == color) return true;
        return false;
    }
    TBitmap bitmap;
    IListView list{nullptr};
};

TEST(ListHeader, ASectionIsFilledFramedAndTheRightMostOneRunsOn) {
    HeaderBitmap h;
    ASSERT_TRUE(h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(0, 0, 100, 20), 0, false));
    EXPECT_EQ(Rgb(kFill), h.At(60, 10));
    EXPECT_EQ(Rgb(kPaper), h.At(150, 10)) << "not the right-most column";
    // Raised: light at the top and left, dark at the bottom and right.
    EXPECT_EQ(Rgb(clBtnHighlight), h.At(0, 10));
    EXPECT_EQ(Rgb(clBtnHighlight), h.At(50, 0));
    EXPECT_EQ(Rgb(clBlack), h.At(98, 10));
    EXPECT_EQ(Rgb(clBlack), h.At(50, 19));
    EXPECT_TRUE(h.list.headers_redrawn);

    ASSERT_TRUE(h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(100, 0, 200, 20), 1, true));
    EXPECT_EQ(Rgb(kFill), h.At(250, 10)) << "the right-most section covers the empty header";
    EXPECT_EQ(Rgb(clBlack), h.At(100, 10)) << "pressed: sunken";
    EXPECT_EQ(Rgb(clBtnHighlight), h.At(198, 10));
}

TEST(ListHeader, ArrowsPointTheSortDirectionAndANarrowSectionShowsNone) {
    HeaderBitmap h;
    h.list.SetArrow(0, 1); // ascending: the light base line at the bottom
    h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(0, 0, 100, 20), 0, false);
    EXPECT_TRUE(h.RowHas(14, 88, 94, kLight));
    EXPECT_FALSE(h.RowHas(6, 80, 97, kLight));
    h.list.SetArrow(0, 2); // descending: the dark base line at the top
    h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(0, 0, 100, 20), 0, false);
    EXPECT_TRUE(h.RowHas(6, 88, 94, kDark));

    // 12 pixels: the arrow would start left of the text.
    h.list.SetArrow(1, 1);
    h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(120, 0, 132, 20), 1, false);
    EXPECT_FALSE(h.RowHas(14, 118, 131, kLight));
    h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(140, 0, 154, 20), 1, false);
    EXPECT_TRUE(h.RowHas(14, 141, 153, kLight)) << "14 pixels hold it";
}

TEST(ListHeader, TheHeaderPictureIsTiledBehindTheSection) {
    HeaderBitmap h;
    TBitmap tile;
    tile.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile.Canvas()->SetPixel(x, y, static_cast<TColor>(RGB(40 * x, 40 * y, 200)));
    DPictureRef picture = DPictureRef::Adopt(new DPicture);
    picture->SetGraphic(&tile);
    h.list.header_picture = picture;
    h.list.DrawHeaderSection(h.bitmap.Canvas(), TRect(0, 0, 100, 20), 0, false);
    for (int x : {50, 61, 75})
        EXPECT_EQ(static_cast<TColor>(RGB(40 * (x % 4), 40 * (10 % 4), 200)), h.At(x, 10)) << x;
}

struct FitCase {
    const char* caption;
    int available;
    const char* shown; // "" means: the caption itself
};

class HeaderCaptions : public testing::TestWithParam<FitCase> {};

TEST_P(HeaderCaptions, AreShortenedByWholeCharactersToFit) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    TCanvas* canvas = bitmap.Canvas();
    const FitCase& c = GetParam();
    const std::string shown = IListView::FitHeaderCaption(canvas, c.caption, c.available).c_str();
    if (*c.shown) {
        EXPECT_EQ(c.shown, shown);
        return;
    }
    if (canvas->TextWidth(c.caption) <= c.available) {
        EXPECT_EQ(c.caption, shown);
        return;
    }
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ("...", shown.substr(shown.size() - 3));
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(0u, std::string(c.caption).find(kept)) << "a beginning of the caption";
    // Whole characters: the kept part is valid UTF-8 up to its end.
    EXPECT_NE(0xC3, static_cast<unsigned char>(kept.back()));
    if (kept.size() > 1) {
        EXPECT_LE(canvas->TextWidth(kept.c_str()), c.available - canvas->TextWidth("..."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ListHeader, HeaderCaptions,
    testing::Values(FitCase{"Name", 200, ""}, FitCase{"Modified Time", 40, ""},
                    FitCase{"Modified Time", 1, ""},
                    FitCase{"W", 0, "W"}, // one character is never shortened
                    FitCase{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 30, ""},
                    FitCase{"", 0, ""}));

// A shown list with a header of two columns (the second of check boxes), four rows and room
// below them. Row 0 is the widget's current row, over which the style draws its focus; the
// cells are read on the other rows.
class DrawnList : public testing::Test {
  protected:
    void SetUp() override {
        form.SetBounds(0, 0, 400, 300);
        list = new IListView(&form);
        list->SetBounds(10, 10, 300, 240);
        list->Columns()->Add()->SetWidth(120);
        list->Columns()->Add()->SetWidth(60);
        list->Columns()->Items(0)->SetCaption("Name");
        for (const char* name : {"zero", "one", "two", "three"}) {
            TListItem* row = list->Items()->Add();
            row->SetCaption(name);
            row->SubItems()->Add("");
        }
        list->SetCheckboxColumn(1, true);
        list->BColor = kFill;
        list->SetParent(&form);
        form.Show();
        Application->ProcessMessages();
    }
    // The list's pixel at a point of its client area, as the form shows it.
    TColor At(int x, int y) {
        std::unique_ptr<TBitmap> image(form.GetFormImage());
        return image->Canvas()->Pixel(list->Left() + x, list->Top() + y);
    }
    TForm form{nullptr};
    IListView* list = nullptr;
};

struct CheckStates : TObject {
    std::vector<std::pair<int, int>> asked;
    void Get(int row, int column, bool& checked, bool& enabled) {
        asked.emplace_back(row, column);
        checked = row != 2;
        enabled = row == 1 || row == 2;
    }
};

TEST_F(DrawnList, CheckBoxCellsShowTheOwnersStatesWhereTheirClicksHit) {
    CheckStates states;
    list->OnGetCheckState = TCheckStateEvent(&states, &CheckStates::Get);
    list->Invalidate();
    std::unique_ptr<TBitmap> image(form.GetFormImage());
    auto at = [&](int x, int y) {
        return image->Canvas()->Pixel(list->Left() + x, list->Top() + y);
    };
    struct Expect {
        int row;
        TColor inside, tick;
    };
    const std::vector<Expect> expected = {
        {1, Rgb(clWindow), Rgb(clBlack)},
        {2, Rgb(clWindow), Rgb(clWindow)},
        {3, static_cast<TColor>(0xC0C0C0), static_cast<TColor>(0x808080)}};
    for (const Expect& e : expected) {
        TRect cell;
        ASSERT_TRUE(list->GetSubItemRect(e.row, 1, cell));
        const int x = cell.Left + 2;
        const int y = cell.Top + (cell.Bottom - cell.Top) / 2 - 5;
        EXPECT_EQ(static_cast<TColor>(0x808080), at(x, y)) << "frame, row " << e.row;
        EXPECT_EQ(static_cast<TColor>(0x808080), at(x + 10, y + 10)) << "frame, row " << e.row;
        EXPECT_EQ(e.inside, at(x + 1, y + 1)) << "inside, row " << e.row;
        EXPECT_EQ(e.tick, at(x + 3, y + 5)) << "tick, row " << e.row;
    }
    for (int row = 0; row < 4; ++row)
        EXPECT_NE(states.asked.end(),
                  std::find(states.asked.begin(), states.asked.end(), std::make_pair(row, 1)));
    for (const auto& asked : states.asked)
        EXPECT_EQ(1, asked.second) << "only check-box cells are asked";
}

TEST_F(DrawnList, TheHeaderIsDrawnByTheListAndTheRowsShowTheBackgroundPicture) {
    const TRect header = list->HeaderRect();
    ASSERT_GT(header.Bottom, header.Top);
    const int middle = (header.Top + header.Bottom) / 2;
    EXPECT_EQ(Rgb(kFill), At(100, middle)) << "section 0, right of its caption";
    EXPECT_EQ(Rgb(kFill), At(250, middle)) << "the empty header area";

    TRect last_row;
    ASSERT_TRUE(list->GetSubItemRect(3, 0, last_row));
    const int below = last_row.Bottom + 20;
    EXPECT_EQ(Rgb(clWindow), At(100, below)) << "no picture: the list's colour";

    TBitmap tile;
    tile.SetSize(8, 8);
    tile.Canvas()->Brush()->SetColor(static_cast<TColor>(0x20C040));
    tile.Canvas()->FillRect(TRect(0, 0, 8, 8));
    DPictureRef picture = DPictureRef::Adopt(new DPicture);
    picture->SetGraphic(&tile);
    list->BackPicture = picture;
    list->Invalidate();
    EXPECT_EQ(static_cast<TColor>(0x20C040), At(100, below));
    EXPECT_EQ(static_cast<TColor>(0x20C040), At(200, last_row.Top + 2)) << "behind a row";
    list->BackPicture.Reset();
}

} // namespace
