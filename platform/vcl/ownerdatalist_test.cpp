// Tests of the owner-data list view: rows asked for through OnData (a million of them, only
// those shown asked for by the window), selection and focus kept by row index through a
// change of the row count, GetNextItem walks, the events of code's and the user's selection
// changes (one event for a change of many rows), and rows drawn in the font and colour that
// the custom-draw handler chose, as the screen shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/listview.h"

namespace {

// The rows' source: row r reads "row r" with sub-items "from r" and "subject r"; its data
// value is r * 10.
struct Rows : TObject {
    std::vector<int> asked;
    std::vector<std::string> events;
    int red_row = -1;
    AnsiString prefix = "row ";
    void Data(TObject*, TListItem* item) {
        const int r = item->Index();
        asked.push_back(r);
        item->SetCaption(prefix + AnsiString(r));
        item->SubItems()->Add(AnsiString("from ") + AnsiString(r));
        item->SubItems()->Add(AnsiString("subject ") + AnsiString(r));
        item->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(r * 10)));
    }
    void SelectItem(TObject*, TListItem* item, bool on) {
        events.push_back((on ? "on " : "off ") + std::to_string(item->Index()));
    }
    void DrawItem(TListView* sender, TListItem* item, TCustomDrawState, bool&) {
        if (item->Index() != red_row) return;
        sender->Canvas()->Font()->SetColor(static_cast<TColor>(0x0000FF));
        sender->Canvas()->Font()->SetStyle(TFontStyles() << fsBold);
    }
};

void AddColumns(TListView& list) {
    const char* captions[] = {"Date", "From/To", "Subject"};
    for (const char* caption : captions) {
        TListColumn* column = list.Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(120);
    }
}

std::vector<int> SelectedRows(TListView& list) {
    std::vector<int> rows;
    for (TListItem* item = list.GetNextItem(nullptr, sdAll, isSelected); item;
         item = list.GetNextItem(item, sdBelow, isSelected))
        rows.push_back(item->Index());
    return rows;
}

TEST(OwnerDataList, RowsComeFromOnDataAndAMillionCostNothingUntilAsked) {
    Rows rows;
    TListView list(nullptr);
    list.SetOwnerData(true);
    AddColumns(list);
    list.OnData = TLVOwnerDataEvent(&rows, &Rows::Data);
    list.Items()->SetCount(1000000);
    EXPECT_EQ(1000000, list.Items()->Count());
    EXPECT_TRUE(rows.asked.empty());
    TListItem* last = list.Items()->Item(999999);
    EXPECT_EQ(std::vector<int>{999999}, rows.asked);
    EXPECT_EQ("row 999999", last->Caption());
    EXPECT_EQ("subject 999999", last->SubItems()->Get(1));
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<std::intptr_t>(9999990)), last->Data());
    // Each read asks again and fills the item afresh (no sub-items left over).
    TListItem* first = list.Items()->Item(0);
    EXPECT_EQ(2, first->SubItems()->Count());
    EXPECT_EQ("row 0", first->Caption());
    EXPECT_THROW(list.Items()->Item(1000000), EListError);
    EXPECT_THROW(list.Items()->Add(), EListError);
    EXPECT_THROW(list.Items()->Delete(3), EListError);
    // Counts outside the range are taken as its ends.
    list.Items()->SetCount(-5);
    EXPECT_EQ(0, list.Items()->Count());
    list.Items()->SetCount(TListView::kMaxOwnerDataRows + 1);
    EXPECT_EQ(TListView::kMaxOwnerDataRows, list.Items()->Count());
}

TEST(OwnerDataList, SelectionAndFocusAreKeptByRowAndFollowTheCount) {
    Rows rows;
    TListView list(nullptr);
    list.SetOwnerData(true);
    AddColumns(list);
    list.OnData = TLVOwnerDataEvent(&rows, &Rows::Data);
    list.OnSelectItem = TLVSelectItemEvent(&rows, &Rows::SelectItem);
    list.Items()->SetCount(1000000);
    // Single selection: selecting another row deselects the first, each change told once.
    list.Items()->Item(5)->SetSelected(true);
    list.Items()->Item(7)->SetSelected(true);
    list.Items()->Item(7)->SetSelected(true);
    EXPECT_EQ((std::vector<std::string>{"on 5", "off 5", "on 7"}), rows.events);
    ASSERT_NE(nullptr, list.Selected());
    EXPECT_EQ(7, list.Selected()->Index());
    EXPECT_TRUE(list.Selected()->Selected());
    EXPECT_FALSE(list.Items()->Item(5)->Selected());
    EXPECT_EQ(1, list.SelCount());
    // Several rows, walked downwards and upwards.
    list.SetMultiSelect(true);
    list.Items()->Item(3)->SetSelected(true);
    list.Items()->Item(500000)->SetSelected(true);
    list.Items()->Item(999999)->SetSelected(true);
    EXPECT_EQ((std::vector<int>{3, 7, 500000, 999999}), SelectedRows(list));
    TListItem* above = list.GetNextItem(list.Items()->Item(500000), sdAbove, isSelected);
    ASSERT_NE(nullptr, above);
    EXPECT_EQ(7, above->Index());
    EXPECT_EQ(4, list.SelCount());
    // Focus is one row; a focused-state walk finds it.
    list.Items()->Item(500000)->SetFocused(true);
    ASSERT_NE(nullptr, list.ItemFocused());
    EXPECT_EQ(500000, list.ItemFocused()->Index());
    EXPECT_EQ(500000, list.GetNextItem(nullptr, sdAll, isFocused)->Index());
    // A smaller count keeps what lies below it.
    list.Items()->SetCount(600000);
    EXPECT_EQ((std::vector<int>{3, 7, 500000}), SelectedRows(list));
    EXPECT_EQ(3, list.SelCount());
    EXPECT_EQ(500000, list.ItemFocused()->Index());
    list.Items()->SetCount(400000);
    EXPECT_EQ(nullptr, list.ItemFocused());
    rows.events.clear();
    list.ClearSelection();
    EXPECT_EQ((std::vector<std::string>{"off 3", "off 7"}), rows.events);
    EXPECT_EQ(nullptr, list.Selected());
    EXPECT_EQ(nullptr, list.GetNextItem(nullptr, sdAll, isSelected));
}

// An owner-data list of a million rows on a shown form.
class OwnerDataWindow : public testing::Test {
  protected:
    void SetUp() override {
        form.SetBounds(0, 0, 500, 400);
        list = new TListView(&form);
        list->SetOwnerData(true);
        list->SetMultiSelect(true);
        list->SetBounds(0, 0, 400, 300);
        AddColumns(*list);
        list->OnData = TLVOwnerDataEvent(&rows, &Rows::Data);
        list->OnSelectItem = TLVSelectItemEvent(&rows, &Rows::SelectItem);
        list->Items()->SetCount(1000000);
        list->Items()->Item(2)->SetSelected(true);
        list->SetParent(&form);
        form.Show();
        Application->ProcessMessages();
        std::unique_ptr<TBitmap> painted(form.GetFormImage());
        rows.events.clear();
    }
    QTreeView* View() { return static_cast<QTreeView*>(list->Widget()); }
    void Click(int row, Qt::KeyboardModifiers modifiers) {
        TRect cell;
        ASSERT_TRUE(list->SubItemRect(row, 1, cell));
        const QPoint at = View()->viewport()->mapFrom(
            View(), QPoint(cell.Left + 5, (cell.Top + cell.Bottom) / 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, View()->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, modifiers);
        QMouseEvent release(QEvent::MouseButtonRelease, at, View()->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(View()->viewport(), &press);
        QApplication::sendEvent(View()->viewport(), &release);
    }
    // Pixels of the form image inside a row's bounds that are pure red.
    int RedPixels(TBitmap* image, int row) {
        TRect bounds;
        if (!list->SubItemRect(row, 0, bounds)) return -1;
        int red = 0;
        for (int y = bounds.Top; y < bounds.Bottom; ++y)
            for (int x = bounds.Left; x < bounds.Right; ++x)
                if (image->Canvas()->Pixel(list->Left() + x, list->Top() + y) == 0x0000FF) ++red;
        return red;
    }
    Rows rows;
    TForm form{nullptr};
    TListView* list = nullptr;
};

TEST_F(OwnerDataWindow, OnlyTheRowsShownAreAskedForAndTheSelectionMadeBeforeIsShown) {
    ASSERT_FALSE(rows.asked.empty());
    const std::set<int> asked(rows.asked.begin(), rows.asked.end());
    // A 300-pixel list shows some tens of rows, from the top.
    EXPECT_EQ(0, *asked.begin());
    EXPECT_LT(*asked.rbegin(), 100);
    EXPECT_TRUE(View()->selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_EQ("row 1", View()->model()->index(1, 0).data().toString().toStdString());
    EXPECT_EQ("subject 1", View()->model()->index(1, 2).data().toString().toStdString());
}

TEST_F(OwnerDataWindow, TheUsersClicksSelectByRowAndAChangeOfManyRowsIsToldOnce) {
    Click(4, Qt::NoModifier);
    EXPECT_EQ((std::vector<std::string>{"off 2", "on 4"}), rows.events);
    EXPECT_EQ((std::vector<int>{4}), SelectedRows(*list));
    EXPECT_EQ(4, list->ItemFocused()->Index());
    Click(6, Qt::ControlModifier);
    EXPECT_EQ((std::vector<int>{4, 6}), SelectedRows(*list));
    // Every row at once: one event, with the row the user was on.
    rows.events.clear();
    View()->selectAll();
    EXPECT_EQ(1000000, list->SelCount());
    EXPECT_EQ((std::vector<std::string>{"on 6"}), rows.events);
    // Code's new count keeps the selection in the window too.
    list->Items()->SetCount(10);
    EXPECT_EQ(10, list->SelCount());
    EXPECT_TRUE(View()->selectionModel()->isRowSelected(9, QModelIndex()));
    EXPECT_EQ(10, View()->model()->rowCount());
}

TEST_F(OwnerDataWindow, ARowIsDrawnInTheColourItsHandlerChoseAndUpdateItemsAsksAgain) {
    list->OnCustomDrawItem = TLVCustomDrawItemEvent(&rows, &Rows::DrawItem);
    rows.red_row = 1;
    list->UpdateItems(0, 5);
    std::unique_ptr<TBitmap> image(form.GetFormImage());
    EXPECT_GT(RedPixels(image.get(), 1), 20) << "row 1's texts are red";
    EXPECT_EQ(0, RedPixels(image.get(), 0));
    EXPECT_EQ(0, RedPixels(image.get(), 3));
    // A selected row keeps the highlight colours.
    rows.red_row = 2;
    rows.asked.clear();
    list->UpdateItems(1, 2);
    image.reset(form.GetFormImage());
    EXPECT_EQ(0, RedPixels(image.get(), 2));
    EXPECT_EQ(0, RedPixels(image.get(), 1));
    // The rows were asked for again, with what their source now says.
    EXPECT_NE(rows.asked.end(), std::find(rows.asked.begin(), rows.asked.end(), 1));
    rows.prefix = "changed ";
    list->UpdateItems(0, 0);
    EXPECT_EQ("changed 0", View()->model()->index(0, 0).data().toString().toStdString());
}

} // namespace
