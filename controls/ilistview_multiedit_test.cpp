// Tests of the list view's multi-column editing on a shown list: the column under a point (a
// table of positions, also after a column was sized or moved), a mouse press that starts the
// edit of the cell under it with that cell's text, the accepted text reaching that cell once
// and a cancelled edit changing nothing, and the rows as the list draws them, read back from
// the form's image.
#include "controls/ilistview.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/win/windowtypes.h"

// Rectangles print as their edges in failure messages.
static void PrintTo(const TRect& r, std::ostream* out) {
    *out << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}

namespace {

constexpr TColor kListColor = static_cast<TColor>(0xE8D0B0);

// Records the list's change events as "row column-texts".
struct Changes : TObject {
    std::vector<std::string> got;
    void Changed(TObject*, TListItem* item, TItemChange change) {
        if (change != ctText) return;
        std::string line = item->Caption().c_str();
        for (int i = 0; i < item->SubItems()->Count(); ++i)
            line += std::string("|") + item->SubItems()->Get(i).c_str();
        got.push_back(line);
    }
};

// A shown list of three columns (100, 60 and 80 wide) and four rows, multi-column editing on.
class MultiEdit : public testing::Test {
  protected:
    void SetUp() override {
        form.SetBounds(0, 0, 420, 300);
        list = new IListView(&form);
        list->SetBounds(10, 10, 380, 240);
        list->SetColor(kListColor);
        for (int w : {100, 60, 80})
            list->Columns()->Add()->SetWidth(w);
        for (const char* name : {"zero", "one", "two", "three"}) {
            TListItem* row = list->Items()->Add();
            row->SetCaption(name);
            row->SubItems()->Add(std::string(name).append("-1").c_str());
            row->SubItems()->Add(std::string(name).append("-2").c_str());
        }
        list->SetMultiColumnEditing(true);
        list->SetParent(&form);
        form.Show();
        Application->ProcessMessages();
    }
    TListItem* Row(int i) { return list->Items()->Item(i); }
    // The row's bounds: its left edge is where the first column shown starts.
    TRect RowBounds(int i) {
        TRect r;
        EXPECT_TRUE(list->SubItemRect(i, 0, r));
        return r;
    }
    // A press of the left button at a point of the list, as the widget hands it on.
    void PressAt(int x, int y) {
        list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        Application->ProcessMessages();
    }
    void PressInCell(int row, int column) {
        TRect cell;
        ASSERT_TRUE(list->GetColumnRect(Row(row), column, cell));
        PressAt(cell.Left + 10, (cell.Top + cell.Bottom) / 2);
    }
    TColor At(int x, int y) {
        std::unique_ptr<TBitmap> image(form.GetFormImage());
        return image->Canvas()->Pixel(list->Left() + x, list->Top() + y);
    }
    TForm form{nullptr};
    IListView* list = nullptr;
};

struct AtCase {
    const char* name;
    std::vector<int> widths; // of columns 0, 1, 2
    std::vector<int> order;  // the columns as shown, left to right
    int dx;                  // from the row's left edge
    int column;              // expected
};

void PrintTo(const AtCase& c, std::ostream* out) {
    *out << c.name;
}

class MultiEditColumnAt : public MultiEdit, public testing::WithParamInterface<AtCase> {};

TEST_P(MultiEditColumnAt, IsTheColumnShownThere) {
    const AtCase& c = GetParam();
    for (int i = 0; i < 3; ++i)
        list->Columns()->Items(i)->SetWidth(c.widths[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(list->SetColumnOrder(c.order.data(), 3));
    const TRect row = RowBounds(1);
    const int y = (row.Top + row.Bottom) / 2;
    EXPECT_EQ(c.column, list->GetColumnAt(Row(1), row.Left + c.dx, y));
    // The row's own height only: the same x in the next row is not in this row.
    EXPECT_EQ(-1, list->GetColumnAt(Row(1), row.Left + c.dx, row.Bottom));
    if (c.column >= 0) {
        EXPECT_EQ(c.column, list->GetColumnAt(Row(1), row.Left + c.dx, row.Top));
        EXPECT_EQ(c.column, list->GetColumnAt(Row(2), row.Left + c.dx, row.Bottom));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MultiEditColumnAt,
    testing::Values(AtCase{"first pixel of column 0", {100, 60, 80}, {0, 1, 2}, 0, 0},
                    AtCase{"last pixel of column 0", {100, 60, 80}, {0, 1, 2}, 99, 0},
                    AtCase{"first pixel of column 1", {100, 60, 80}, {0, 1, 2}, 100, 1},
                    AtCase{"last pixel of column 1", {100, 60, 80}, {0, 1, 2}, 159, 1},
                    AtCase{"column 2", {100, 60, 80}, {0, 1, 2}, 160, 2},
                    AtCase{"last pixel of column 2", {100, 60, 80}, {0, 1, 2}, 239, 2},
                    AtCase{"right of every column", {100, 60, 80}, {0, 1, 2}, 240, -1},
                    AtCase{"left of the row", {100, 60, 80}, {0, 1, 2}, -1, -1},
                    AtCase{"column 0 sized to 40: column 1", {40, 60, 80}, {0, 1, 2}, 50, 1},
                    AtCase{"column 0 sized to 40: column 2", {40, 60, 80}, {0, 1, 2}, 100, 2},
                    AtCase{"column 0 sized to 40: the end moved", {40, 60, 80}, {0, 1, 2}, 180, -1},
                    AtCase{"column 2 moved between: column 2", {100, 60, 80}, {0, 2, 1}, 100, 2},
                    AtCase{
                        "column 2 moved between: its last pixel", {100, 60, 80}, {0, 2, 1}, 179, 2},
                    AtCase{"column 2 moved between: column 1", {100, 60, 80}, {0, 2, 1}, 180, 1},
                    AtCase{"column 2 moved first", {100, 60, 80}, {2, 0, 1}, 30, 2},
                    AtCase{"column 2 moved first: column 0", {100, 60, 80}, {2, 0, 1}, 80, 0},
                    AtCase{"moved and sized", {100, 20, 80}, {1, 2, 0}, 25, 2},
                    AtCase{"a zero width column is never hit", {100, 0, 80}, {0, 1, 2}, 100, 2}));

TEST_F(MultiEdit, ColumnRectanglesAreTheShownCellsAndUnknownColumnsHaveNone) {
    const int order[] = {0, 2, 1};
    ASSERT_TRUE(list->SetColumnOrder(order, 3));
    const TRect row = RowBounds(2);
    TRect cell;
    ASSERT_TRUE(list->GetColumnRect(Row(2), 1, cell));
    EXPECT_EQ(TRect(row.Left + 180, row.Top, row.Left + 240, row.Bottom), cell);
    ASSERT_TRUE(list->GetColumnRect(Row(2), 2, cell));
    EXPECT_EQ(TRect(row.Left + 100, row.Top, row.Left + 180, row.Bottom), cell);
    // What the list itself gives for the cell agrees.
    TRect own;
    ASSERT_TRUE(list->SubItemRect(2, 2, own));
    EXPECT_EQ(own, cell);
    EXPECT_FALSE(list->GetColumnRect(Row(2), 3, cell));
    EXPECT_FALSE(list->GetColumnRect(Row(2), -1, cell));
    EXPECT_FALSE(list->GetColumnRect(nullptr, 0, cell));
    // Without a window no row has bounds.
    IListView alone(nullptr);
    alone.Columns()->Add();
    TListItem* item = alone.Items()->Add();
    EXPECT_FALSE(alone.GetColumnRect(item, 0, cell));
    EXPECT_EQ(-1, alone.GetColumnAt(item, 0, 0));
}

TEST_F(MultiEdit, APressOnACellEditsThatCellAndEnterPutsTheTextThereOnce) {
    Changes changes;
    list->OnChange = TLVChangeEvent(&changes, &Changes::Changed);
    PressInCell(1, 2);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ(2, list->edit_column);
    EXPECT_TRUE(list->editing_label);
    EXPECT_EQ("one-2", list->EditorText());
    // Over the cell: 2 pixels in, the cell's width, 4 pixels more than its height.
    TRect cell;
    ASSERT_TRUE(list->GetColumnRect(Row(1), 2, cell));
    EXPECT_EQ(TRect(cell.Left + 2, cell.Top, cell.Right + 2, cell.Bottom + 4),
              list->EditorBounds());
    // Sizing a column makes the list place its editor again; this one stays over its cell.
    list->Columns()->Items(0)->SetWidth(90);
    Application->ProcessMessages();
    EXPECT_EQ(TRect(cell.Left + 2, cell.Top, cell.Right + 2, cell.Bottom + 4),
              list->EditorBounds());

    list->SetEditorText("new text");
    list->FinishEditing(true);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_FALSE(list->editing_label);
    EXPECT_EQ(-1, list->edit_column);
    EXPECT_EQ("one", Row(1)->Caption());
    EXPECT_EQ("one-1", Row(1)->SubItems()->Get(0));
    EXPECT_EQ("new text", Row(1)->SubItems()->Get(1));
    EXPECT_EQ(std::vector<std::string>{"one|one-1|new text"}, changes.got);
}

TEST_F(MultiEdit, EscapeChangesNothing) {
    Changes changes;
    list->OnChange = TLVChangeEvent(&changes, &Changes::Changed);
    PressInCell(2, 1);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ("two-1", list->EditorText());
    list->SetEditorText("thrown away");
    list->FinishEditing(false);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ("two", Row(2)->Caption());
    EXPECT_EQ("two-1", Row(2)->SubItems()->Get(0));
    EXPECT_EQ("two-2", Row(2)->SubItems()->Get(1));
    EXPECT_TRUE(changes.got.empty());
}

TEST_F(MultiEdit, APressOnColumnZeroEditsTheCaptionAndOneBelowTheRowsChoosesNothing) {
    PressInCell(3, 0);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ(0, list->edit_column);
    EXPECT_EQ("three", list->EditorText());
    list->SetEditorText("drei");
    list->FinishEditing(true);
    EXPECT_EQ("drei", Row(3)->Caption());
    EXPECT_EQ("three-1", Row(3)->SubItems()->Get(0));
    EXPECT_EQ("three-2", Row(3)->SubItems()->Get(1));

    const TRect last = RowBounds(3);
    PressAt(last.Left + 120, last.Bottom + 30);
    EXPECT_EQ(-1, list->edit_column);
    EXPECT_FALSE(list->IsEditing());
}

TEST_F(MultiEdit, ARowWithoutTheCellsTextGetsItInItsOwnColumn) {
    TListItem* shorter = list->Items()->Add();
    shorter->SetCaption("four");
    Application->ProcessMessages();
    PressInCell(4, 2);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ("", list->EditorText());
    list->SetEditorText("late");
    list->FinishEditing(true);
    ASSERT_EQ(2, shorter->SubItems()->Count());
    EXPECT_EQ("", shorter->SubItems()->Get(0));
    EXPECT_EQ("late", shorter->SubItems()->Get(1));
}

TEST_F(MultiEdit, TheListDrawsItsRowsAndTheChosenCellOfTheSelectedRow) {
    Row(1)->SetSelected(true);
    list->edit_column = 1;
    list->Invalidate();
    TRect chosen, other, caption;
    ASSERT_TRUE(list->GetColumnRect(Row(1), 1, chosen));
    ASSERT_TRUE(list->GetColumnRect(Row(1), 2, other));
    ASSERT_TRUE(list->GetColumnRect(Row(1), 0, caption));
    const int y = chosen.Top + 1;
    EXPECT_EQ(ColorToRGB(clHighlight), ColorToRGB(At(chosen.Right - 3, y)));
    // The selected row's other cells are in the list's colour, not the selection's.
    EXPECT_EQ(kListColor, At(other.Right - 3, y));
    EXPECT_EQ(kListColor, At(caption.Right - 3, y));
    // Another row's cell of that column is not chosen.
    TRect below;
    ASSERT_TRUE(list->GetColumnRect(Row(2), 1, below));
    EXPECT_EQ(kListColor, At(below.Right - 3, below.Top + 1));
    // Texts start 2 pixels into their cells: the first two pixel columns are bare, the text
    // is there after them.
    auto inked = [&](const TRect& cell, int from, int to, TColor fill) {
        std::unique_ptr<TBitmap> image(form.GetFormImage());
        int n = 0;
        for (int x = cell.Left + from; x < cell.Left + to; ++x)
            for (int yy = cell.Top; yy < cell.Bottom; ++yy)
                if (image->Canvas()->Pixel(list->Left() + x, list->Top() + yy) != fill) ++n;
        return n;
    };
    EXPECT_EQ(0, inked(chosen, 0, 2, static_cast<TColor>(ColorToRGB(clHighlight))));
    EXPECT_LT(0, inked(chosen, 2, 30, static_cast<TColor>(ColorToRGB(clHighlight))));
    EXPECT_EQ(0, inked(other, 0, 2, kListColor));
    EXPECT_LT(0, inked(other, 2, 30, kListColor));
}

TEST_F(MultiEdit, WhileEditingTheCellShowsTheEditorAndNoHighlight) {
    PressInCell(1, 1);
    ASSERT_TRUE(list->IsEditing());
    Row(1)->SetSelected(true);
    list->Invalidate();
    const TRect editor = list->EditorBounds();
    TRect cell, caption;
    ASSERT_TRUE(list->GetColumnRect(Row(1), 1, cell));
    ASSERT_TRUE(list->GetColumnRect(Row(1), 0, caption));
    const int middle = (cell.Top + cell.Bottom) / 2;
    const TColor inside = At(editor.Right - 4, middle);
    EXPECT_NE(kListColor, inside);
    EXPECT_NE(static_cast<TColor>(ColorToRGB(clHighlight)), inside);
    // The editor reaches 4 pixels below the cell, over the next row.
    EXPECT_EQ(inside, At(editor.Right - 4, cell.Bottom + 1));
    // Left of it the cell's own 2 pixels, and the row's other cells, are the list's colour.
    EXPECT_EQ(kListColor, At(cell.Left, cell.Top + 1));
    EXPECT_EQ(kListColor, At(caption.Right - 3, cell.Top + 1));
    list->FinishEditing(false);
}

} // namespace
