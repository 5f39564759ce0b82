// Tests of the list view with saved column settings: the settings text written and applied
// (a table of texts), the rules that keep an unchanged window's preference empty, sorting
// by header clicks with the lock and the starting directions, the check-box hit box on a
// shown list, the sort of a list whose form is not shown yet (no window made for it), and the
// removal of a data index.
#include "controls/ilistview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/win/windowtypes.h"

namespace {

// Reaches the header click, as the user's click on a header does.
struct ClickableList : IListView {
    using IListView::IListView;
    void ClickHeader(int column) { ColumnClick(column); }
};

void AddColumns(IListView& list, const std::vector<int>& widths) {
    for (int w : widths)
        list.Columns()->Add()->SetWidth(w);
}

TEST(ColumnSettings, TheExampleTextIsWrittenAndReadBack) {
    IListView list(nullptr);
    AddColumns(list, {120, 80, 60});
    const int order[] = {0, 2, 1};
    ASSERT_TRUE(list.SetColumnOrder(order, 3));
    list.show_sorting_arrows = true;
    list.sort_column = 2;
    list.sort_up = false;
    EXPECT_EQ("1,1,2,0,0,120,0,80,2,60,1,", list.GetColumnSettings());

    IListView other(nullptr);
    AddColumns(other, {50, 50, 50});
    other.SetColumnSettings("1,1,2,0,0,120,0,80,2,60,1,");
    EXPECT_EQ("1,1,2,0,0,120,0,80,2,60,1,", other.GetColumnSettings());
    EXPECT_EQ(2, other.SortArrows[2]);
    EXPECT_EQ(0, other.SortArrows[0]);
    EXPECT_EQ(1, other.GetRightMostIndex());
}

struct ApplyCase {
    const char* name;
    const char* text;
    const char* after; // the settings text afterwards, of a list of three 50-wide columns
};

void PrintTo(const ApplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ColumnSettingsApply : public testing::TestWithParam<ApplyCase> {};

TEST_P(ColumnSettingsApply, AsTheRulesSay) {
    IListView list(nullptr);
    AddColumns(list, {50, 50, 50});
    list.SetColumnSettings(GetParam().text);
    EXPECT_EQ(GetParam().after, list.GetColumnSettings());
    EXPECT_EQ("1,0,-1,1,0,50,0,50,1,50,2,", list.default_settings);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColumnSettingsApply,
    testing::Values(
        ApplyCase{"empty", "", "1,0,-1,1,0,50,0,50,1,50,2,"},
        ApplyCase{"version 2", "2,1,2,0,0,120,0,80,2,60,1,", "1,0,-1,1,0,50,0,50,1,50,2,"},
        ApplyCase{"four numbers", "1,1,2,0,", "1,0,-1,1,0,50,0,50,1,50,2,"},
        ApplyCase{"five numbers: sort state only", "1,1,1,0,1,", "1,1,1,0,1,50,0,50,1,50,2,"},
        ApplyCase{"empty pieces skipped, blanks and signs read", "1,,1, 2,,+0,0, 70,0,80,2,90,1",
                  "1,1,2,0,0,70,0,80,2,90,1,"},
        ApplyCase{"a piece without a number reads 0", "1,x,1,1,0,", "1,0,1,1,0,50,0,50,1,50,2,"},
        ApplyCase{"fewer pairs: widths set, order kept", "1,0,-1,1,0,70,2,80,1,",
                  "1,0,-1,1,0,70,0,80,1,50,2,"},
        ApplyCase{"more pairs than columns: widths set, order kept",
                  "1,0,-1,1,0,70,2,80,1,90,0,99,3,", "1,0,-1,1,0,70,0,80,1,90,2,"},
        ApplyCase{"an order naming a column twice is refused", "1,0,-1,1,0,70,1,80,1,90,1,",
                  "1,0,-1,1,0,70,0,80,1,90,2,"},
        ApplyCase{"width in the low 16 bits", "1,0,-1,1,0,65606,0,80,1,90,2,",
                  "1,0,-1,1,0,70,0,80,1,90,2,"}));

TEST(ColumnSettings, FarMorePairsThanTheOrderHoldsAreReadSafely) {
    IListView list(nullptr);
    AddColumns(list, {50, 50});
    std::string text = "1,1,0,1,0,";
    for (int i = 0; i < 5000; ++i)
        text += "30," + std::to_string(i) + ",";
    list.SetColumnSettings(text.c_str()); // 9,999 characters of it are read
    EXPECT_EQ("1,1,0,1,0,30,0,30,1,", list.GetColumnSettings());
}

TEST(ColumnSettings, AnUnchangedWindowKeepsAnEmptyPreference) {
    IListView list(nullptr);
    AddColumns(list, {50, 60});
    list.SetColumnSettings(""); // the preference was empty
    AnsiString preference;
    list.GetColumnSettings(preference);
    EXPECT_EQ("", preference);
    // A change is written.
    list.Columns()->Items(1)->SetWidth(99);
    list.GetColumnSettings(preference);
    EXPECT_EQ("1,0,-1,1,0,50,0,99,1,", preference);
    // The text as loaded is not written again.
    IListView loaded(nullptr);
    AddColumns(loaded, {50, 60});
    loaded.SetColumnSettings("1,0,-1,1,0,50,0,99,1,");
    AnsiString kept = "kept";
    loaded.GetColumnSettings(kept);
    EXPECT_EQ("kept", kept);
    // After restoring the default, the default differs from what was loaded: written.
    loaded.RestoreDefaultColumnSettings();
    loaded.GetColumnSettings(kept);
    EXPECT_EQ("1,0,-1,1,0,50,0,60,1,", kept);
}

std::vector<std::string> Captions(IListView& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Items()->Count(); ++i)
        out.push_back(list.Items()->Item(i)->Caption().c_str());
    return out;
}

// A shown list of two columns: names and a second text.
class ShownList : public testing::Test {
  protected:
    void SetUp() override {
        form.SetBounds(0, 0, 400, 300);
        list = new ClickableList(&form);
        list->SetBounds(0, 0, 300, 200);
        AddColumns(*list, {100, 100, 100});
        const std::vector<std::pair<const char*, const char*>> rows = {
            {"beta", "2"}, {"Alpha", "3"}, {"gamma", "1"}};
        for (const auto& [name, second] : rows) {
            TListItem* item = list->Items()->Add();
            item->SetCaption(name);
            item->SubItems()->Add(second);
        }
        list->SetParent(&form);
        form.Show();
        Application->ProcessMessages();
    }
    TForm form{nullptr};
    ClickableList* list = nullptr;
};

TEST_F(ShownList, HeaderClicksSortReverseAndRespectTheLock) {
    list->SetShowColumnSortingArrows(true);
    list->SetSortColumn(0);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), Captions(*list));
    list->ClickHeader(0); // the sort column again: reversed
    EXPECT_FALSE(list->sort_up);
    EXPECT_EQ((std::vector<std::string>{"gamma", "beta", "Alpha"}), Captions(*list));
    EXPECT_EQ(2, list->SortArrows[0]);
    list->SetDefaultSortUp(1, false);
    list->sort_up = true;
    list->ClickHeader(1); // another column: its own starting direction
    EXPECT_EQ(1, list->sort_column);
    EXPECT_FALSE(list->sort_up);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), Captions(*list));
    EXPECT_EQ(2, list->SortArrows[1]);
    EXPECT_EQ(0, list->SortArrows[0]);
    list->lock_column_sorting = true;
    list->ClickHeader(0);
    list->ClickHeader(1);
    EXPECT_EQ(1, list->sort_column);
    EXPECT_FALSE(list->sort_up);
    // A column without text in some rows sorts them as empty.
    list->lock_column_sorting = false;
    list->ClickHeader(2);
    EXPECT_EQ(2, list->sort_column);
}

// A list on a form not shown yet: its sort arrows and sort make no window (the program's
// windows are made when first shown, not at start-up), and the rows are in the sorted order
// once the form is shown.
TEST(UnshownList, SortingArrowsAndSortMakeNoWindowAndTheRowsShowSorted) {
    TForm form{nullptr};
    form.SetBounds(0, 0, 400, 300);
    auto* list = new ClickableList(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 300, 200);
    AddColumns(*list, {100, 100});
    for (const char* name : {"beta", "Alpha", "gamma"})
        list->Items()->Add()->SetCaption(name);
    list->SetShowColumnSortingArrows(true);
    list->SetSortColumn(0);
    list->SetSortColumnUp(false);
    EXPECT_FALSE(form.HandleAllocated());
    EXPECT_FALSE(list->HandleAllocated());
    EXPECT_EQ(2, list->SortArrows[0]);
    EXPECT_EQ((std::vector<std::string>{"gamma", "beta", "Alpha"}), Captions(*list));
    form.Show();
    Application->ProcessMessages();
    EXPECT_TRUE(list->HandleAllocated());
    EXPECT_EQ((std::vector<std::string>{"gamma", "beta", "Alpha"}), Captions(*list));
    list->ClickHeader(0);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), Captions(*list));
}

struct Clicks : TObject {
    std::vector<std::pair<int, int>> got;
    void Clicked(int column, int row) { got.emplace_back(column, row); }
};

TEST_F(ShownList, TheCheckBoxHitBoxIsElevenPixelsNearTheCellsLeftEdge) {
    Clicks clicks;
    list->OnCheckboxClick = TCheckboxClickEvent(&clicks, &Clicks::Clicked);
    list->SetCheckboxColumn(1, true);
    TRect cell;
    ASSERT_TRUE(list->GetSubItemRect(1, 1, cell));
    const int middle = (cell.Top + cell.Bottom) / 2;
    struct Point {
        int dx, dy;
        bool hits;
    };
    const std::vector<Point> points = {{2, 0, true},  {13, 0, true}, {1, 0, false},  {14, 0, false},
                                       {7, -5, true}, {7, 5, true},  {7, -6, false}, {7, 6, false}};
    for (const Point& p : points) {
        clicks.got.clear();
        list->Perform(WM_LBUTTONDOWN, 0, MAKELPARAM(cell.Left + p.dx, middle + p.dy));
        if (p.hits)
            EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}}), clicks.got)
                << p.dx << "," << p.dy;
        else
            EXPECT_TRUE(clicks.got.empty()) << p.dx << "," << p.dy;
    }
    // Column 0 is no check-box column: nothing there.
    ASSERT_TRUE(list->GetSubItemRect(1, 0, cell));
    EXPECT_EQ(100, cell.Right - cell.Left);
    clicks.got.clear();
    list->Perform(WM_LBUTTONDOWN, 0, MAKELPARAM(cell.Left + 5, (cell.Top + cell.Bottom) / 2));
    EXPECT_TRUE(clicks.got.empty());
}

TEST(RemovedDataIndex, TheLastIndexTakesTheFreedPlaceAndAnUnknownIndexIsIgnored) {
    IListView list(nullptr);
    AddColumns(list, {50});
    for (int i = 0; i < 10; ++i) {
        TListItem* item = list.Items()->Add();
        item->SetCaption(AnsiString(i));
        item->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    }
    auto data = [&] {
        std::vector<int> out;
        for (int i = 0; i < list.Items()->Count(); ++i)
            out.push_back(
                static_cast<int>(reinterpret_cast<std::intptr_t>(list.Items()->Item(i)->Data())));
        return out;
    };
    list.RemovedDataIndex(3);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 3}), data());
    EXPECT_EQ("9", list.Items()->Item(8)->Caption());
    list.RemovedDataIndex(8);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 7, 3}), data());
    list.RemovedDataIndex(42);
    list.RemovedDataIndex(-1);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 7, 3}), data());
}

} // namespace
